# The host build: the game against the simulated console, the host-only support library, the
# programs and the tests.
add_library(game STATIC)
add_simulated_game(game PUBLIC)
target_compile_options(game PRIVATE ${WARNINGS})

enable_testing()
# The cartridge and the page, built by the console and web builds (make rom, make web), for the
# tests: the Makefile says where.
foreach(folder CARTRIDGE_DIR WEB_PAGE_DIR)
    if(NOT DEFINED ${folder})
        message(FATAL_ERROR "${folder} is not set: make host gives it (or -D${folder}=FOLDER)")
    endif()
endforeach()

add_subdirectory(tools/romheader)
add_subdirectory(host)
add_subdirectory(session)
add_subdirectory(emulator)
add_subdirectory(benchmarks)
add_subdirectory(headless)
add_subdirectory(desktop)
add_subdirectory(soak)
include(cmake/fuzzers.cmake)

add_subdirectory(tests)
include(cmake/install.cmake)
