# The wall around the game: a face (the desktop player, the runner, the page's program, the
# libretro core, the board) sees the game only through session/ and host/. Its sources, and every
# header of the project they include, however deep, may not include the game's own headers
# (main.h, world/, drawing/), the console on the host (host/console/) or the simulated console
# (platform/sim/), nor name the simulator (sim::). Configuring a build with such a face stops with
# the file and the line that reaches past the wall.
#
# In a build: keep_outside_the_console(TARGET) checks the target's sources. As a script (for its
# test): cmake -DFILES="a.cpp;b.h" -DTOP=FOLDER -P wall.cmake checks those files.

if(CMAKE_SCRIPT_MODE_FILE)
    cmake_minimum_required(VERSION 3.25)
endif()

# The project's headers that are past the wall, by their path from the project's root.
set(PAST_THE_WALL "^(main\\.h|world/|drawing/|host/console/|platform/sim/)")

# Checks `file` and, once each, every project header it includes; `top` is the project's root.
# A file past the wall is refused, with the chain of includes that reached it.
function(wall_check_file file top chain)
    file(RELATIVE_PATH name ${top} ${file})
    get_property(checked GLOBAL PROPERTY WALL_CHECKED)
    if(name IN_LIST checked)
        return()
    endif()
    set_property(GLOBAL APPEND PROPERTY WALL_CHECKED ${name})
    file(STRINGS ${file} lines)
    get_filename_component(folder ${file} DIRECTORY)
    set(number 0)
    foreach(line IN LISTS lines)
        math(EXPR number "${number} + 1")
        if(line MATCHES "(^|[^A-Za-z0-9_:])sim::")
            message(FATAL_ERROR "${chain}${name}:${number} names the simulated console (sim::): "
                                "a face reaches the game only through session/ and host/")
        endif()
        if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
            continue()
        endif()
        set(included ${CMAKE_MATCH_1})
        # As the compiler looks for it: beside the file, then from the project's root.
        if(EXISTS ${folder}/${included})
            get_filename_component(path ${folder}/${included} ABSOLUTE)
        elseif(EXISTS ${top}/${included})
            get_filename_component(path ${top}/${included} ABSOLUTE)
        else()
            continue() # not the project's (release.h is made by the build)
        endif()
        file(RELATIVE_PATH header ${top} ${path})
        if(header MATCHES "${PAST_THE_WALL}")
            message(FATAL_ERROR "${chain}${name}:${number} includes ${header}, past the wall around "
                                "the game: a face reaches it only through session/ and host/")
        endif()
        wall_check_file(${path} ${top} "${chain}${name}:${number} includes ${header}; ")
    endforeach()
endfunction()

function(keep_outside_the_console target)
    get_target_property(sources ${target} SOURCES)
    get_target_property(folder ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
        if(NOT IS_ABSOLUTE ${source})
            set(source ${folder}/${source})
        endif()
        wall_check_file(${source} ${BUBBLEFISH_TOP} "${target}: ")
    endforeach()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED FILES)
    foreach(file IN LISTS FILES)
        get_filename_component(file ${file} ABSOLUTE)
        wall_check_file(${file} ${TOP} "")
    endforeach()
endif()
