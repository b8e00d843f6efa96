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
# Every host program's command line is CLI11's (Debian's libcli11-dev), through its own target.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Generic" AND NOT EMSCRIPTEN)
    find_package(CLI11 CONFIG REQUIRED)
endif()
# Every parser of outside input has a fuzzer, fuzz/fuzz_NAME.cpp; the Makefile reads this line.
set(FUZZERS keyscript replay_link runner_flags player_flags controls state)

# The game on the simulated console, added to a target: the game's sources, the simulator, the
# console's random generator, and the game's main built as gameMain, since the program around it
# has a main of its own. SCOPE is PUBLIC or PRIVATE, for the include folders.
function(add_simulated_game target scope)
    set(sources ${GAME_SOURCES} platform/sim/simulator.cpp platform/sim/random.cpp)
    list(TRANSFORM sources PREPEND ${BUBBLEFISH_TOP}/)
    target_sources(${target} PRIVATE ${sources})
    target_include_directories(${target} ${scope} ${BUBBLEFISH_TOP} ${BUBBLEFISH_TOP}/platform/sim)
    set_source_files_properties(${BUBBLEFISH_TOP}/main.cpp TARGET_DIRECTORY ${target}
                                PROPERTIES COMPILE_DEFINITIONS main=gameMain)
endfunction()

# The play on the simulated console for a face built from the sources it needs rather than the
# host's libraries (the page's program, the libretro core): the game, the console on the host,
# states and their rewind, key scripts and the session, with the release and the game's build
# identity. The face adds its own CRC-32 for states (zlib's, or the page's own).
function(add_session_sources target)
    set(sources host/console/console.cpp host/console/world.cpp host/state/state.cpp
        host/state/history.cpp host/keyscript.cpp session/notice.cpp session/play.cpp)
    list(TRANSFORM sources PREPEND ${BUBBLEFISH_TOP}/)
    target_sources(${target} PRIVATE ${sources})
    add_simulated_game(${target} PRIVATE)
    target_compile_definitions(${target} PRIVATE BUBBLEFISH_VERSION="${PROJECT_VERSION}"
                                                 GAME_BUILD_ID="${GAME_BUILD_ID}")
endfunction()

# The sanitizers the soaks and the fuzzers are built with: AddressSanitizer and
# UndefinedBehaviorSanitizer, each finding ending the run, with whole stacks to read.
set(SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
