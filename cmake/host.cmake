# The host build: the game against the simulated console, the host-only support library, the
# programs and the tests.
add_library(game STATIC ${GAME_SOURCES} platform/host/simulator.cpp platform/host/random.cpp)
target_include_directories(game PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/platform/host)
target_compile_options(game PRIVATE ${WARNINGS})
# The console's start-up calls main; on the host the programs have their own, and call the game's
# under this name.
set_source_files_properties(main.cpp PROPERTIES COMPILE_DEFINITIONS main=gameMain)

add_subdirectory(tools/romheader)
add_subdirectory(host)
add_subdirectory(emulator)
add_subdirectory(benchmarks)
add_subdirectory(headless)
add_subdirectory(desktop)

enable_testing()
add_subdirectory(tests)
