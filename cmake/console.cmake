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

# The images go to CARTRIDGE_DIR, which the presets give: the cartridge (bubblefish.elf and
# bubblefish.gba) and the multiboot image (bubblefish_mb.elf and bubblefish_mb.gba), the same game
# linked to run from EWRAM, for a console with no cartridge, sent over the link cable.
set(CARTRIDGE_DIR ${CMAKE_BINARY_DIR} CACHE PATH "where the cartridge's images are written")

# One image: NAME.elf linked by the linker script LINK with the start-up STARTUP (each in
# platform/gba/), and NAME.gba made of it with its header written (and, for a multiboot image, its
# size rounded up to the 16-byte units the BIOS sends).
function(console_image name startup link)
    add_executable(${name} ${GAME_SOURCES} platform/gba/${startup})
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${name} SUFFIX ".elf"
                                             RUNTIME_OUTPUT_DIRECTORY ${CARTRIDGE_DIR}
                                             LINK_DEPENDS ${CMAKE_SOURCE_DIR}/platform/gba/${link})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/platform/gba)
    target_compile_options(${name} PRIVATE
        $<$<COMPILE_LANGUAGE:CXX>:${WARNINGS} -O2 -g -flto -ffunction-sections -fdata-sections>)
    target_link_options(${name} PRIVATE
        -T ${CMAKE_SOURCE_DIR}/platform/gba/${link}
        -flto -O2
        -Wl,--gc-sections
        -Wl,-Map=${CMAKE_BINARY_DIR}/${name}.map)
    set(image ${CARTRIDGE_DIR}/${name}.gba)
    set(pad)
    if(ARGN STREQUAL "MULTIBOOT")
        set(pad COMMAND truncate -s %16 ${image})
    endif()
    add_custom_command(OUTPUT ${image}
        COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${name}> ${image}
        ${pad}
        COMMAND ${ROMHEADER} write ${image} --title ${ROM_TITLE} --code ${ROM_GAME_CODE} --maker ${ROM_MAKER_CODE} --version ${ROM_VERSION}
        DEPENDS ${name} romheader_tool
        COMMENT "Console image ${image}")
    add_custom_target(${name}_image ALL DEPENDS ${image})
endfunction()

# The optimisation level is set here alone (the gba preset's Release flags carry none): -O2 for
# the compile and for the link-time optimisation.
console_image(bubblefish crt0.s cartridge.ld)
console_image(bubblefish_mb multiboot.s multiboot.ld MULTIBOOT)
