# The web build's compilers: emscripten's own toolchain, wherever emscripten is installed (Debian
# puts it in /usr/share/emscripten), found by asking its em-config.
find_program(EM_CONFIG em-config REQUIRED)
execute_process(COMMAND ${EM_CONFIG} EMSCRIPTEN_ROOT OUTPUT_VARIABLE EMSCRIPTEN_ROOT_PATH
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
if(failed OR NOT EXISTS ${EMSCRIPTEN_ROOT_PATH}/cmake/Modules/Platform/Emscripten.cmake)
    message(FATAL_ERROR "em-config names no emscripten with its CMake toolchain "
                        "('${EMSCRIPTEN_ROOT_PATH}'): make web installs Debian's emscripten")
endif()
include(${EMSCRIPTEN_ROOT_PATH}/cmake/Modules/Platform/Emscripten.cmake)
