// retroarch-replay: a key script as RetroArch's own input replay, a BSV1 movie that
// `retroarch -P FILE` plays through the joypad, for the RetroArch test:
//   retroarch-replay core CORE KEYS OUT   the core's own questions of each frame, answered from
//                                         the keys, as RetroArch records them while the core runs
//   retroarch-replay netplay KEYS OUT     the sixteen buttons of each frame (ids 0 to 15), as
//                                         RetroArch's netplay asks for the host's joypad
// A movie is a header (the letters "BSV1", then three little-endian words: a serializer's
// version, the content's CRC and the size of a state to start from, all 0 here: the game needs no
// content and starts from power-on) and then each answer of each frame as a little-endian int16.
#include "host/keyscript.h"
#include "tests/joypad.h"
#include "tests/loaded_core.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::vector<int16_t> answers;
u16 held = 0;

// Every question the core asks is answered from the keys and written down.
int16_t answer(unsigned port, unsigned device, unsigned, unsigned id) {
    answers.push_back(test::joypadState(held, port, device, id));
    return answers.back();
}
bool environment(unsigned command, void *) {
    return command == RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME ||
           command == RETRO_ENVIRONMENT_SET_PIXEL_FORMAT ||
           command == RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS;
}
void show(const void *, unsigned, unsigned, size_t) {}
void poll() {}

void recordCore(const std::string &path, const host::KeyScript &script) {
    test::LoadedCore core(path, {environment, show, poll, answer});
    if (!core.loadGame(nullptr)) {
        throw std::runtime_error(path + ": the core did not start");
    }
    host::KeyCursor cursor(script);
    for (std::uint64_t frame = 0; frame < script.frames(); ++frame) {
        held = cursor.next();
        core.run();
    }
}

void recordNetplay(const host::KeyScript &script) {
    host::KeyCursor cursor(script);
    for (std::uint64_t frame = 0; frame < script.frames(); ++frame) {
        const u16 keys = cursor.next();
        for (unsigned id = 0; id < 16; ++id) {
            answers.push_back(test::joypadState(keys, 0, RETRO_DEVICE_JOYPAD, id));
        }
    }
}

void little(std::string &bytes, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) {
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

} // namespace

int main(int argc, char **argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (!((mode == "core" && argc == 5) || (mode == "netplay" && argc == 4))) {
        std::fputs("usage: retroarch-replay core CORE KEYS OUT | netplay KEYS OUT\n", stderr);
        return 2;
    }
    const std::string keysPath = argv[argc - 2];
    std::ifstream in(keysPath, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    host::KeyScript script;
    std::string error;
    if (!in || !host::parseKeyScript(text, keysPath, script, error)) {
        std::fprintf(stderr, "retroarch-replay: %s\n",
                     in ? error.c_str() : (keysPath + ": cannot be read").c_str());
        return 1;
    }
    if (mode == "core") {
        try {
            recordCore(argv[2], script);
        } catch (const std::runtime_error &problem) {
            std::fprintf(stderr, "retroarch-replay: %s\n", problem.what());
            return 1;
        }
    } else {
        recordNetplay(script);
    }
    std::string movie = "BSV1";
    for (int word = 0; word < 3; ++word) {
        little(movie, 0, 4);
    }
    for (const int16_t value : answers) {
        little(movie, static_cast<std::uint16_t>(value), 2);
    }
    std::ofstream out(argv[argc - 1], std::ios::binary);
    out.write(movie.data(), static_cast<std::streamsize>(movie.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "retroarch-replay: %s could not be written\n", argv[argc - 1]);
        return 1;
    }
    return 0;
}
