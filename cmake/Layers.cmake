# Each library publishes its own headers, and nothing else, under their paths from the source root
# ("protocol/ic_tovik.h"): a folder of the build tree holds links to them, and that folder is the
# library's include directory. A target thus sees the headers of itself and of what it links, so
# that a higher layer's header cannot slip into a lower one: the include fails to compile.
#
#   ostrel_publish_headers(<target> [PRIVATE] <glob>...)
#
# The globs are relative to the calling folder. PRIVATE: the headers serve the target's own
# sources only (its internal headers), not those that link it.
# The source root, whichever project includes this file.
get_filename_component(OSTREL_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)

function(ostrel_publish_headers target)
    set(scope PUBLIC)
    set(view ${CMAKE_BINARY_DIR}/layers/${target})
    set(patterns ${ARGN})
    if(patterns)
        list(GET patterns 0 first)
        if(first STREQUAL "PRIVATE")
            set(scope PRIVATE)
            set(view ${CMAKE_BINARY_DIR}/layers/${target}.private)
            list(REMOVE_AT patterns 0)
        endif()
    endif()
    set(headers)
    foreach(pattern ${patterns})
        file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
        list(APPEND headers ${found})
    endforeach()
    if(NOT headers)
        message(FATAL_ERROR "ostrel_publish_headers(${target}): no header matches ${patterns}")
    endif()
    foreach(header ${headers})
        file(RELATIVE_PATH relative ${OSTREL_SOURCE_ROOT} ${header})
        get_filename_component(folder ${view}/${relative} DIRECTORY)
        file(MAKE_DIRECTORY ${folder})
        file(CREATE_LINK ${header} ${view}/${relative} SYMBOLIC)
    endforeach()
    target_include_directories(${target} ${scope} $<BUILD_INTERFACE:${view}>)
endfunction()
