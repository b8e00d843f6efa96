# The cartridge: game code as Thumb in ROM, the pixel loops as ARM in IWRAM, our own start-up and
# linker script, then objcopy and the header tool.
enable_language(ASM)
include(ExternalProject)

set(ROM_TITLE "BUBBLEFISH")
set(ROM_GAME_CODE "ABFE")
set(ROM_MAKER_CODE "00")
# The header's version byte: the release's major and minor numbers in its two halves (0x10 for
# 1.0.x).
math(EXPR ROM_VERSION "${PROJECT_VERSION_MAJOR} * 16 + ${PROJECT_VERSION_MINOR}")

# The header tool runs on the build machine, so it is built with the host's compiler.
ExternalProject_Add(romheader_tool
    SOURCE_DIR ${CMAKE_SOURCE_DIR}/tools/romheader
    BINARY_DIR ${CMAKE_BINARY_DIR}/romheader
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${CMAKE_BINARY_DIR}/romheader/romheader)
set(ROMHEADER ${CMAKE_BINARY_DIR}/romheader/romheader)

# The optimisation level is set here alone (the gba preset's Release flags carry none): -O2 for
# the compile and for the link-time optimisation.
# The images, bubblefish.elf and bubblefish.gba, go to CARTRIDGE_DIR, which the presets give.
set(CARTRIDGE_DIR ${CMAKE_BINARY_DIR} CACHE PATH "where the cartridge's images are written")
add_executable(bubblefish ${GAME_SOURCES} platform/gba/crt0.s)
set_target_properties(bubblefish PROPERTIES OUTPUT_NAME bubblefish SUFFIX ".elf"
                                            RUNTIME_OUTPUT_DIRECTORY ${CARTRIDGE_DIR})
target_include_directories(bubblefish PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/platform/gba)
target_compile_options(bubblefish PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:${WARNINGS} -O2 -g -flto -ffunction-sections -fdata-sections>)
target_link_options(bubblefish PRIVATE
    -T ${CMAKE_SOURCE_DIR}/platform/gba/cartridge.ld
    -flto -O2
    -Wl,--gc-sections
    -Wl,-Map=${CMAKE_BINARY_DIR}/bubblefish.map)
set_target_properties(bubblefish PROPERTIES LINK_DEPENDS ${CMAKE_SOURCE_DIR}/platform/gba/cartridge.ld)

set(ROM ${CARTRIDGE_DIR}/bubblefish.gba)
add_custom_command(OUTPUT ${ROM}
    COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:bubblefish> ${ROM}
    COMMAND ${ROMHEADER} write ${ROM} --title ${ROM_TITLE} --code ${ROM_GAME_CODE} --maker ${ROM_MAKER_CODE} --version ${ROM_VERSION}
    DEPENDS bubblefish romheader_tool
    COMMENT "Cartridge image ${ROM}")
add_custom_target(rom ALL DEPENDS ${ROM})
