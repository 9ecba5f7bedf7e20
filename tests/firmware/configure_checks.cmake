# Configures configure_probe/ (the firmware folder alone) with the shipped image, images of the
# edge sizes, a missing image and a shipped image whose checksum file does not match, and checks
# that each configure succeeds or fails with its clear message.
# Run as: cmake -DOSTREL_ROOT=... -DPROBE_DIR=... -DWORK_DIR=... -DGENERATOR=... -DMAKE_PROGRAM=...
#               -DCXX_COMPILER=... -P configure_checks.cmake
foreach(var OSTREL_ROOT PROBE_DIR WORK_DIR GENERATOR CXX_COMPILER)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "configure_checks.cmake: ${var} is not set")
    endif()
endforeach()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/images)

# Images at and around the size limits (0x5FFE = 24574 bytes).
file(WRITE ${WORK_DIR}/images/empty.bin "")
file(WRITE ${WORK_DIR}/images/one.bin "A")
string(REPEAT "A" 24574 largest)
file(WRITE ${WORK_DIR}/images/largest.bin "${largest}")
file(WRITE ${WORK_DIR}/images/too_large.bin "${largest}A")

# A copy of the sources whose checksum file names another image.
set(tampered_root ${WORK_DIR}/tampered)
file(COPY ${OSTREL_ROOT}/cmake ${OSTREL_ROOT}/firmware DESTINATION ${tampered_root}
     PATTERN "src" EXCLUDE)
file(WRITE ${tampered_root}/firmware/embedded_firmware.bin.sha256
     "0000000000000000000000000000000000000000000000000000000000000000  embedded_firmware.bin\n")

set(failures "")

# expect: PASS, or a regular expression that the failing configure must print. Cases on the same
# source tree share one build folder, so the compiler is detected once per tree.
function(check_configure name root image expect)
    string(MD5 tree_tag "${root}")
    set(build_dir ${WORK_DIR}/build-${tree_tag})
    set(make_program_arg "")
    if(MAKE_PROGRAM)
        set(make_program_arg -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM})
    endif()
    execute_process(
        COMMAND ${CMAKE_COMMAND} -S ${PROBE_DIR} -B ${build_dir} -G ${GENERATOR}
                -DCMAKE_CXX_COMPILER=${CXX_COMPILER} ${make_program_arg}
                -DOSTREL_ROOT=${root} -DOSTREL_FIRMWARE_IMAGE=${image}
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    string(REGEX REPLACE "[ \t\r\n]+" " " flat "${output}")
    if(expect STREQUAL "PASS")
        if(NOT result EQUAL 0)
            set(failures "${failures}\n${name}: configure failed:\n${output}" PARENT_SCOPE)
        endif()
        return()
    endif()
    if(result EQUAL 0)
        set(failures "${failures}\n${name}: configure succeeded, expected a failure" PARENT_SCOPE)
    elseif(NOT flat MATCHES "${expect}")
        set(failures "${failures}\n${name}: message not found: ${expect}\n${output}" PARENT_SCOPE)
    endif()
endfunction()

set(images ${WORK_DIR}/images)
check_configure(shipped ${OSTREL_ROOT} "" PASS)
check_configure(one_byte ${OSTREL_ROOT} ${images}/one.bin PASS)
check_configure(largest ${OSTREL_ROOT} ${images}/largest.bin PASS)
check_configure(too_large ${OSTREL_ROOT} ${images}/too_large.bin
    "OSTREL_FIRMWARE_IMAGE .*too_large.bin is 24575 bytes; a firmware image must be 1 to 24574 \\(0x5FFE\\) bytes")
check_configure(empty ${OSTREL_ROOT} ${images}/empty.bin
    "OSTREL_FIRMWARE_IMAGE .*empty.bin is 0 bytes; a firmware image must be 1 to 24574")
check_configure(missing ${OSTREL_ROOT} ${images}/missing.bin
    "Firmware image not found: .*missing.bin")
check_configure(tampered ${tampered_root} "" "Firmware image SHA-256 mismatch: .*embedded_firmware.bin")

if(failures)
    message(FATAL_ERROR "firmware configure checks failed:${failures}")
endif()
message(STATUS "firmware configure checks passed")
