# Compiles one line, `#include "<header>"`, with the include folders that a target gives to its own
# sources, and checks the outcome: a header of the target itself or of what it links must be found
# (EXPECT=found), a header of a layer above it must not (EXPECT=hidden).
#
#   cmake -DCXX=... -DDIRS=a|b|c -DHEADER=app/ostrel_dlg.h -DEXPECT=hidden -DWORK=folder -P ...
foreach(variable CXX DIRS HEADER EXPECT WORK)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "check_layer: ${variable} is not set")
    endif()
endforeach()
string(REPLACE "|" ";" dirs "${DIRS}")
set(flags)
foreach(dir ${dirs})
    list(APPEND flags -I${dir})
endforeach()
string(MAKE_C_IDENTIFIER "${HEADER}" name)
file(MAKE_DIRECTORY ${WORK})
set(source ${WORK}/${name}.cpp)
file(WRITE ${source} "#include \"${HEADER}\"\n")
# Only the preprocessor: whether the header can be reached is what counts.
execute_process(COMMAND ${CXX} -std=c++20 -E ${flags} ${source} -o ${WORK}/${name}.i
                RESULT_VARIABLE result ERROR_VARIABLE errors)
if(EXPECT STREQUAL "found")
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${HEADER} should be reachable but is not:\n${errors}")
    endif()
    return()
endif()
if(result EQUAL 0)
    message(FATAL_ERROR "${HEADER} is reachable from a layer below it")
endif()
if(NOT errors MATCHES "No such file")
    message(FATAL_ERROR "the check failed for another reason than a missing header:\n${errors}")
endif()
