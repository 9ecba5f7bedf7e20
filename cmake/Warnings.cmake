# Every target of the project builds with the same strict warnings. OSTREL_WERROR makes them
# errors: on for the project's own builds and CI; packagers with other compilers may turn it off.
option(OSTREL_WERROR "Treat compiler warnings as errors" ON)

function(ostrel_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    if(OSTREL_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
