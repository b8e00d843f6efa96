# The host build: the game against the simulated console, the host-only support library and
# the programs; with BUILD_TESTING, the tests too, with the cartridge in the emulator, the
# benchmarks, the soaks and the fuzzers. Playing needs none of that: `cmake --preset host`
# alone configures what the desktop player and the runner need, and make test asks for the rest.
option(BUILD_TESTING "the tests, the cartridge in the emulator, the benchmarks, soaks and fuzzers" OFF)

add_release_library(${PROJECT_VERSION})
add_play_libraries()

add_subdirectory(tools/romheader)
add_subdirectory(host)
add_subdirectory(headless)
add_subdirectory(desktop)
# The libretro core, where Debian's libretro.h is installed (make test and make install ask for
# it; playing does without).
find_path(LIBRETRO_INCLUDE_DIR libretro.h PATH_SUFFIXES libretro-common)
if(LIBRETRO_INCLUDE_DIR OR BUILD_TESTING)
    add_subdirectory(libretro)
endif()

# The board server, where its libraries are installed (make board and make test ask for them).
find_file(BEAST_HEADER boost/beast/http.hpp)
if(BEAST_HEADER OR BUILD_TESTING)
    add_subdirectory(board)
endif()

if(BUILD_TESTING)
    enable_testing()
    # The cartridge and the page, built by their own presets (gba, web) into the folders the test
    # preset names, and the Node.js packages that drive headless Chromium: all before the tests.
    foreach(folder CARTRIDGE_DIR WEB_PAGE_DIR)
        if(NOT DEFINED ${folder})
            message(FATAL_ERROR "${folder} is not set: the test preset gives it (cmake --preset test)")
        endif()
    endforeach()
    foreach(build gba web)
        add_custom_target(${build}_build ALL
                          COMMAND ${CMAKE_COMMAND} --preset ${build}
                          COMMAND ${CMAKE_COMMAND} --build --preset ${build}
                          WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} USES_TERMINAL
                          COMMENT "The ${build} build, by its preset")
    endforeach()
    find_program(NPM npm REQUIRED)
    set(BROWSER_PACKAGES ${CMAKE_BINARY_DIR}/browser-packages.stamp)
    add_custom_command(OUTPUT ${BROWSER_PACKAGES}
                       COMMAND ${NPM} ci --no-audit --no-fund --loglevel=error
                       COMMAND ${CMAKE_COMMAND} -E touch ${BROWSER_PACKAGES}
                       WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/web
                       DEPENDS ${CMAKE_SOURCE_DIR}/tests/web/package-lock.json USES_TERMINAL
                       COMMENT "The page's test packages (npm ci in tests/web)")
    add_custom_target(browser_packages ALL DEPENDS ${BROWSER_PACKAGES})
    add_subdirectory(emulator)
    add_subdirectory(benchmarks)
    add_subdirectory(soak)
    include(cmake/fuzzers.cmake)
    add_subdirectory(tests)
endif()
include(cmake/install.cmake)
