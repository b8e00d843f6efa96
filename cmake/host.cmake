# The host build: the game against the simulated console, the host-only support library, the
# programs and the tests.
add_library(game STATIC ${GAME_SOURCES} platform/host/simulator.cpp platform/host/random.cpp)
target_include_directories(game PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/platform/host)
target_compile_options(game PRIVATE ${WARNINGS})
# The console's start-up calls main; on the host the programs have their own, and call the game's
# under this name.
set_source_files_properties(main.cpp PROPERTIES COMPILE_DEFINITIONS main=gameMain)

enable_testing()
# The cartridge, built by the console build (make rom) into build/gba.
set(CARTRIDGE_DIR "${CMAKE_SOURCE_DIR}/build/gba" CACHE PATH "where the console build puts the cartridge")

# The game's sources by full path, for the programs that build their own copy of it.
list(TRANSFORM GAME_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/ OUTPUT_VARIABLE GAME_SOURCES_FULL)

add_subdirectory(tools/romheader)
add_subdirectory(host)
add_subdirectory(emulator)
add_subdirectory(benchmarks)
add_subdirectory(headless)
add_subdirectory(desktop)
add_subdirectory(soak)
include(cmake/fuzzers.cmake)

add_subdirectory(tests)
