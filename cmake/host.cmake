# The host build: the game against the simulated console, the host-only support library, the
# programs and the tests.
add_library(game STATIC)
add_simulated_game(game PUBLIC)
target_compile_options(game PRIVATE ${WARNINGS})

enable_testing()
# The cartridge, built by the console build (make rom) into build/gba.
set(CARTRIDGE_DIR "${CMAKE_SOURCE_DIR}/build/gba" CACHE PATH "where the console build puts the cartridge")

add_subdirectory(tools/romheader)
add_subdirectory(host)
add_subdirectory(emulator)
add_subdirectory(benchmarks)
add_subdirectory(headless)
add_subdirectory(desktop)
add_subdirectory(soak)
include(cmake/fuzzers.cmake)

add_subdirectory(tests)
