// Plays a key script from power-on on the cartridge in the mGBA core and writes its last picture:
// the same picture the runner writes for the same script on the host.
//   cartridge-run ROM ELF KEYS PNG
#include "emulator/lockstep.h"
#include "host/command_line/command_line.h"
#include "host/files/files.h"
#include "host/files/png.h"
#include "host/files/saved_files.h"
#include "host/keyscript.h"

#include <cstdio>

int programMain(int argc, char **argv) {
    host::CommandLine line("cartridge-run",
                           "Plays a key script from power-on on the cartridge in the mGBA core and "
                           "writes its last picture as a PNG.");
    std::string rom;
    std::string elf;
    std::string keys;
    std::string png;
    line.positional("ROM", rom, "the cartridge image");
    line.positional("ELF", elf, "the cartridge's .elf, for its symbols");
    line.positional("KEYS", keys, "the key script, as bubblefish-run --keys takes it");
    line.positional("PNG", png, "where the last picture goes");
    int exitCode = 0;
    if (!line.parseMain(argc, argv, exitCode)) {
        return exitCode;
    }
    std::string error;
    // The picture never goes over what the run reads.
    if (!host::checkOutputOverInputs(
            "PNG", png, {{"the cartridge image", rom}, {"the .elf", elf}, {"the key script", keys}},
            error)) {
        std::fprintf(stderr, "cartridge-run: %s\n", error.c_str());
        return 1;
    }
    host::KeyScript script;
    if (!host::readKeyScript(keys, script, error)) {
        std::fprintf(stderr, "cartridge-run: %s\n", error.c_str());
        return 1;
    }
    emulator::Console console;
    if (!console.load(rom, elf, error)) {
        std::fprintf(stderr, "cartridge-run: %s\n", error.c_str());
        return 1;
    }
    const host::Frame picture = emulator::playOnCartridge(console, script);
    if (!host::writePng(png, picture.data(), SCREEN_WIDTH, SCREEN_HEIGHT, error)) {
        std::fprintf(stderr, "cartridge-run: %s\n", error.c_str());
        return 1;
    }
    std::printf("%llu frames on the cartridge\n", static_cast<unsigned long long>(script.frames()));
    return 0;
}

int main(int argc, char **argv) {
    return host::CommandLine::guarded("cartridge-run", [&] { return programMain(argc, argv); });
}
