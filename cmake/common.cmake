# What the project's three CMake projects share (the builds from the top, the fuzzers and the
# cartridge header tool): the game's sources, our warnings, the C++ standard, the fuzzers' names,
# and the game on the simulated console. Include it after project(); BUBBLEFISH_TOP is the
# project's root.
get_filename_component(BUBBLEFISH_TOP ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

# The game's own code, from the project's root.
set(GAME_SOURCES
    main.cpp
    world/game.cpp
    drawing/myLib.cpp
    drawing/text.cpp
    drawing/font.cpp)
set(WARNINGS -Wall -Wextra -Wpedantic -Werror)
# ... as a target that our own code links (the console build's flags name them as they are).
if(NOT TARGET warnings)
    add_library(warnings INTERFACE)
    target_compile_options(warnings INTERFACE ${WARNINGS})
endif()
# Every host program's command line is CLI11's (Debian's libcli11-dev), through its own target.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Generic" AND NOT EMSCRIPTEN)
    find_package(CLI11 CONFIG REQUIRED)
endif()
# Every parser of outside input has a fuzzer, fuzz/fuzz_NAME.cpp; the Makefile reads this line.
set(FUZZERS keyscript replay_link runner_flags player_flags controls state)

# The game on the simulated console, added to a target: the game's sources, the simulator, the
# console's random generator, and the game's main built as gameMain, since the program around it
# has a main of its own. SCOPE is PUBLIC or PRIVATE, for the project's root as an include folder;
# the simulated console's own folder is the target's alone.
function(add_simulated_game target scope)
    set(sources ${GAME_SOURCES} platform/sim/simulator.cpp platform/sim/random.cpp)
    list(TRANSFORM sources PREPEND ${BUBBLEFISH_TOP}/)
    target_sources(${target} PRIVATE ${sources})
    target_include_directories(${target} ${scope} ${BUBBLEFISH_TOP})
    reach_into_the_console(${target} PRIVATE)
    set_source_files_properties(${BUBBLEFISH_TOP}/main.cpp TARGET_DIRECTORY ${target}
                                PROPERTIES COMPILE_DEFINITIONS main=gameMain)
endfunction()

# The wall around the game. The game's registers on the host ("registers.h", which the console's
# hardware.h takes from the build's include folders) are in platform/sim, and only the targets
# that are the console, or test it from inside, see them: the game, the play every face links,
# and the tests, soaks, fuzzers and benchmarks. Everything else (the faces, the board, the host's
# libraries) sees platform/outside, the console's sizes and keys with no register, and reaches
# the game only through session/ and host/; a face that names more is refused (cmake/wall.cmake).
function(reach_into_the_console target scope)
    target_include_directories(${target} BEFORE ${scope} ${BUBBLEFISH_TOP}/platform/sim)
endfunction()

# The release's version in one header, release.h, for the targets that link `release`: RELEASE is
# the version (the fuzzers' own build says "fuzz").
function(add_release_library release)
    if(TARGET release)
        return() # the cartridge header tool's own project, inside the host build
    endif()
    set(RELEASE ${release})
    configure_file(${BUBBLEFISH_TOP}/cmake/release.h.in ${CMAKE_BINARY_DIR}/release/release.h @ONLY)
    add_library(release INTERFACE)
    target_include_directories(release INTERFACE ${CMAKE_BINARY_DIR}/release)
endfunction()

# The play on the simulated console that every face links (the desktop player, the runner, the
# page's program and the libretro core): `game`, the game itself, and `host_core`, the console on
# the host with the game's records, states and their rewind, key scripts, the picture a face
# shows, and the session. Neither needs a file, picture or compression library: a face links the
# CRC-32 its states are checked with (zlib's, host/state/checksum.cpp, or the page's own). Both
# are position-independent, for the libretro core's shared object, and show nothing of theirs
# from it: a program that loads the core (a test's own frontend) has the game too.
function(add_play_libraries)
    add_library(game STATIC)
    add_simulated_game(game PUBLIC)
    target_include_directories(game INTERFACE ${BUBBLEFISH_TOP}/platform/outside)
    target_link_libraries(game PRIVATE warnings)
    set(sources host/console/console.cpp host/console/world.cpp host/state/state.cpp
        host/state/retroarch.cpp host/state/history.cpp host/keyscript.cpp host/replay_link_text.cpp host/shown_picture.cpp
        session/icon.cpp session/letters.cpp session/notice.cpp session/play.cpp)
    list(TRANSFORM sources PREPEND ${BUBBLEFISH_TOP}/)
    add_library(host_core STATIC ${sources})
    target_link_libraries(host_core PUBLIC game release)
    reach_into_the_console(host_core PRIVATE)
    target_link_libraries(host_core PRIVATE warnings)
    set_source_files_properties(${BUBBLEFISH_TOP}/host/state/state.cpp TARGET_DIRECTORY host_core
                                PROPERTIES COMPILE_DEFINITIONS GAME_BUILD_ID="${GAME_BUILD_ID}")
    set_target_properties(game host_core PROPERTIES POSITION_INDEPENDENT_CODE ON
                          CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# The sanitizers the soaks and the fuzzers are built with: AddressSanitizer and
# UndefinedBehaviorSanitizer, each finding ending the run, with whole stacks to read; a target
# links `sanitizers` for them, compiled and linked.
set(SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
if(NOT TARGET sanitizers)
    add_library(sanitizers INTERFACE)
    target_compile_options(sanitizers INTERFACE ${SANITIZERS})
    target_link_options(sanitizers INTERFACE ${SANITIZERS})
endif()

include(${CMAKE_CURRENT_LIST_DIR}/wall.cmake)
