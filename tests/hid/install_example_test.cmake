# Installs libostrelhid from the build into a fresh prefix, checks what was installed (header,
# CMake package, pkg-config file, udev rule, exported symbols), compiles the calls of a client
# against the installed header (and a C++23 client, which keeps its standard), builds the example
# client tools/hid-list against it with find_package(OstrelHid) and with pkg-config, and runs both
# on an empty fixture tree and on one with a controller (tests/hid/hid_fixture_tree.cpp). The
# test's own client (tests/hid/installed_client) then sets the library's root variables in main and
# goes through the table, feature reports, handles and the hardware database entry on that tree.
#
# Arguments: BUILD_DIR SOURCE_DIR WORK_DIR GENERATOR CXX_COMPILER LAUNCHER SANITIZE LIBDIR
#            FIXTURE_TOOL SHIM
cmake_minimum_required(VERSION 3.25)

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT result EQUAL 0)
        string(REPLACE ";" " " line "${ARGN}")
        message(FATAL_ERROR "failed (${result}): ${line}\n${out}\n${err}")
    endif()
    set(run_output "${out}" PARENT_SCOPE)
endfunction()

function(expect_file path)
    if(NOT EXISTS "${path}")
        message(FATAL_ERROR "not installed: ${path}")
    endif()
endfunction()

set(flags "")
if(SANITIZE STREQUAL "address")
    set(flags "-fsanitize=address,undefined -fno-omit-frame-pointer")
elseif(SANITIZE STREQUAL "thread")
    set(flags "-fsanitize=thread")
endif()

set(prefix "${WORK_DIR}/prefix")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

run(${CMAKE_COMMAND} --build "${BUILD_DIR}" --target ostrelhid hid_fixture_tree
    hid_fixture_node_shim)
run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}" --component OstrelHid)
run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}" --component udev)

set(lib "${prefix}/${LIBDIR}/libostrelhid.so")
expect_file("${lib}")
expect_file("${prefix}/include/ostrel/hid_client.h")
expect_file("${prefix}/include/ostrel/hid_export.h")
expect_file("${prefix}/${LIBDIR}/cmake/OstrelHid/OstrelHidConfig.cmake")
expect_file("${prefix}/${LIBDIR}/pkgconfig/ostrelhid.pc")
expect_file("${prefix}/lib/udev/rules.d/70-ostrel-controller.rules")

# Only the public API leaves the library. The standard library's own vague-linkage symbols
# (type information of its templates, which an instrumented build emits) may appear; nothing of
# our internal namespaces may.
run(nm -D --defined-only -C "${lib}")
string(REPLACE "\n" ";" symbols "${run_output}")
foreach(symbol IN LISTS symbols)
    if(symbol STREQUAL "")
        continue()
    endif()
    string(REGEX REPLACE "^[0-9a-fA-F]+ [A-Za-z] " "" name "${symbol}")
    if(NOT name MATCHES "^(CHidClient::|(typeinfo|typeinfo name|vtable) for (CHidClient(::[A-Za-z]+)?$|std::))")
        message(FATAL_ERROR "exported beyond the public API: ${symbol}")
    endif()
endforeach()

# The calls a client writes (tests/hid/client_calls.cpp) compile against the installed header
# alone, with the project's compiler and with g++ and clang++ where they are found.
set(client_compilers "${CXX_COMPILER}")
foreach(name g++ clang++)
    find_program(found_${name} ${name})
    if(found_${name})
        list(APPEND client_compilers "${found_${name}}")
    endif()
endforeach()
list(REMOVE_DUPLICATES client_compilers)
foreach(compiler IN LISTS client_compilers)
    run(${compiler} -std=c++20 -Wall -Wextra -Werror -fsyntax-only "-I${prefix}/include"
        "${SOURCE_DIR}/tests/hid/client_calls.cpp")
endforeach()

# The pkg-config file sets no language standard: a C++23 client keeps its own, and a client of a
# standard older than C++20 is told by the header what it needs.
set(ENV{PKG_CONFIG_PATH} "${prefix}/${LIBDIR}/pkgconfig")
run(pkg-config --cflags ostrelhid)
string(STRIP "${run_output}" pc_cflags)
separate_arguments(pc_cflags UNIX_COMMAND "${pc_cflags}")
set(cxx23_client "${SOURCE_DIR}/tests/hid/installed_client/cxx23_client.cpp")
foreach(compiler IN LISTS client_compilers)
    run(${compiler} -std=c++2b -Wall -Wextra -Werror -fsyntax-only ${pc_cflags} "${cxx23_client}")
    execute_process(COMMAND ${compiler} -std=c++17 -fsyntax-only ${pc_cflags} "${cxx23_client}"
        RESULT_VARIABLE old_result OUTPUT_VARIABLE old_out ERROR_VARIABLE old_err)
    if(old_result EQUAL 0 OR NOT old_err MATCHES "needs C\\+\\+20 or later")
        message(FATAL_ERROR
            "a C++17 client of the pkg-config flags (${compiler}, ${old_result}):\n${old_err}")
    endif()
endforeach()

# The example, through the CMake package.
set(example "${WORK_DIR}/example")
run(${CMAKE_COMMAND} -S "${SOURCE_DIR}/tools/hid-list" -B "${example}" -G "${GENERATOR}"
    "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
    "-DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER}" "-DCMAKE_CXX_FLAGS=${flags}")
run(${CMAKE_COMMAND} --build "${example}")
# The library reads an empty fixture tree in place of this machine's /sys and /dev: no test reaches
# the real devices.
set(fixture "${WORK_DIR}/fixture")
file(REMOVE_RECURSE "${fixture}")
file(MAKE_DIRECTORY "${fixture}/sys/class/hidraw" "${fixture}/dev")
set(ENV{OSTREL_SYSFS_ROOT} "${fixture}/sys")
set(ENV{OSTREL_DEV_ROOT} "${fixture}/dev")
run("${example}/hid-list")
message(STATUS "hid-list printed:\n${run_output}")
if(NOT run_output MATCHES "^HID interfaces: 0\n")
    message(FATAL_ERROR "unexpected output of hid-list:\n${run_output}")
endif()

# The watch on the hidraw bus: a udev monitor for a second; the fixture tree has no node, so
# nothing arrives. A machine without udev's netlink socket (some containers) cannot watch: the
# program says so and fails, which is all the test can ask of it there.
execute_process(COMMAND "${example}/hid-list" --watch 1
    RESULT_VARIABLE watch_result OUTPUT_VARIABLE watch_out ERROR_VARIABLE watch_err)
message(STATUS "hid-list --watch 1 (${watch_result}):\n${watch_out}${watch_err}")
if(watch_result EQUAL 0)
    if(NOT watch_out STREQUAL "watching; Ctrl-C ends\n")
        message(FATAL_ERROR "unexpected output of hid-list --watch:\n${watch_out}")
    endif()
elseif(NOT (watch_result EQUAL 1 AND watch_err MATCHES "cannot watch the HID interfaces"))
    message(FATAL_ERROR "hid-list --watch failed (${watch_result}):\n${watch_out}${watch_err}")
endif()

# Feature reports: no entry on the fixture tree, so both fail as they should; bad arguments are
# refused before anything is tried.
function(expect_exit code)
    execute_process(COMMAND "${example}/hid-list" ${ARGN}
        RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT result EQUAL code)
        string(REPLACE ";" " " line "${ARGN}")
        message(FATAL_ERROR "hid-list ${line}: exit ${result}, expected ${code}\n${out}${err}")
    endif()
endfunction()
expect_exit(1 --get-feature 0 5 9)
expect_exit(1 --set-feature 0 0x05 0xC4 0x08)
expect_exit(2 --get-feature 0 0x100 9)
expect_exit(2 --set-feature 0 5 zz)
expect_exit(2 --watch soon)
expect_exit(2 --frobnicate)

# A fixture tree with a controller and the partner product. The device nodes are plain files: the
# shim answers their feature reports from a store of its own (a report is read back as it was last
# written, also by another process) and stops a program that writes under this machine's /etc.
set(tree "${WORK_DIR}/tree")
set(store "${WORK_DIR}/feature-store")
set(hwdb "${WORK_DIR}/hwdb")
run("${FIXTURE_TOOL}" "${tree}")
file(MAKE_DIRECTORY "${store}" "${hwdb}")
set(shim_env LD_PRELOAD=${SHIM} OSTREL_TEST_FEATURE_STORE=${store})
if(SANITIZE STREQUAL "address")
    # The shim comes before the sanitizer's runtime in the list of loaded libraries.
    list(APPEND shim_env ASAN_OPTIONS=verify_asan_link_order=0)
endif()
set(on_tree ${CMAKE_COMMAND} -E env OSTREL_SYSFS_ROOT=${tree}/sys OSTREL_DEV_ROOT=${tree}/dev
    ${shim_env})

set(controller_listing "^HID interfaces: 6\n\\[0\\] VID=1A2B, PID=00C3 version 3301\n")
run(${on_tree} "${example}/hid-list")
message(STATUS "hid-list on the controller's tree printed:\n${run_output}")
if(NOT run_output MATCHES "${controller_listing}" OR
   NOT run_output MATCHES "\\[3\\] VID=1A2B, PID=00C3 version 3301\n    [^\n]*&mi_01&col03#4&1-3.4&0002#" OR
   NOT run_output MATCHES "\n    product: Gaming Mouse\n    manufacturer: Maker\n" OR
   NOT run_output MATCHES "\\[5\\] VID=1A2C, PID=C031 version 0100\n")
    message(FATAL_ERROR "unexpected output of hid-list on the controller's tree:\n${run_output}")
endif()

# Entry 3 is the vendor collection with feature report 3 (eight bytes after the id).
function(expect_on_tree code expected)
    execute_process(COMMAND ${on_tree} "${example}/hid-list" ${ARGN}
        RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    string(REPLACE ";" " " line "${ARGN}")
    if(NOT result EQUAL code OR NOT out STREQUAL expected)
        message(FATAL_ERROR
            "hid-list ${line} on the controller's tree: exit ${result}, expected ${code}\n${out}${err}")
    endif()
endfunction()
expect_on_tree(1 "" --get-feature 3 3 9)  # never written: the device stalls it
expect_on_tree(0 "sent 9 bytes\n" --set-feature 3 3 1 2 3 4 5 6 7 0xF8)
expect_on_tree(0 "03 01 02 03 04 05 06 07 f8\n" --get-feature 3 3 9)
expect_on_tree(1 "" --get-feature 3 5 9)   # another collection's report
expect_on_tree(1 "" --set-feature 3 5 1 2)
expect_on_tree(1 "" --read-input 3 0)      # opened and closed; the node sends nothing

# The test's client sets the three root variables itself, in main, after the library was loaded.
set(client "${WORK_DIR}/installed-client")
run(${CMAKE_COMMAND} -S "${SOURCE_DIR}/tests/hid/installed_client" -B "${client}" -G "${GENERATOR}"
    "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
    "-DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER}" "-DCMAKE_CXX_FLAGS=${flags}")
run(${CMAKE_COMMAND} --build "${client}")
file(REMOVE_RECURSE "${store}")
file(MAKE_DIRECTORY "${store}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=OSTREL_SYSFS_ROOT --unset=OSTREL_DEV_ROOT
        --unset=OSTREL_HWDB_ROOT ${shim_env}
        "${client}/hid-installed-client" "${tree}/sys" "${tree}/dev" "${hwdb}"
    RESULT_VARIABLE client_result OUTPUT_VARIABLE client_out ERROR_VARIABLE client_err)
message(STATUS "hid-installed-client (${client_result}):\n${client_out}${client_err}")
if(NOT client_result EQUAL 0)
    message(FATAL_ERROR "hid-installed-client failed (${client_result}):\n${client_out}${client_err}")
endif()

# The same program through pkg-config (the .pc file finds its prefix where it lies).
run(pkg-config --cflags --libs ostrelhid)
string(STRIP "${run_output}" pc_flags)
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
separate_arguments(san_flags UNIX_COMMAND "${flags}")
# The client chooses its standard (C++20 or later); the .pc file sets none.
run(${CXX_COMPILER} -std=c++20 ${san_flags} "${SOURCE_DIR}/tools/hid-list/main.cpp" ${pc_flags}
    "-Wl,-rpath,${prefix}/${LIBDIR}" -o "${WORK_DIR}/hid-list-pc")
run("${WORK_DIR}/hid-list-pc")
if(NOT run_output MATCHES "^HID interfaces: 0\n")
    message(FATAL_ERROR "unexpected output of hid-list built with pkg-config:\n${run_output}")
endif()
run(${on_tree} "${WORK_DIR}/hid-list-pc")
if(NOT run_output MATCHES "${controller_listing}")
    message(FATAL_ERROR
        "unexpected output of hid-list built with pkg-config on the controller's tree:\n${run_output}")
endif()
