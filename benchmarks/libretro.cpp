// What a libretro core costs its frontend a frame: a frontend of the benchmark's own loads a core
// (ours with no content, or another with its content, the mGBA core with the cartridge), runs
// it a second at a time on a still start screen and in play, and gives the median time of
// retro_run, with what it sent: a picture, or none for a frontend that shows the last again.
//   libretro_benchmark CORE [CONTENT]
#include "tests/loaded_core.h"

#include <libretro.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

unsigned held = 0; // the joypad's buttons, as RETRO_DEVICE_ID_JOYPAD_ bits
int pictures = 0;
int dupes = 0;

bool environment(unsigned command, void *data) {
    switch (command) {
    case RETRO_ENVIRONMENT_GET_CAN_DUPE:
        *static_cast<bool *>(data) = true;
        return true;
    case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT:
    case RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME:
    case RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS:
        return true;
    default:
        return false;
    }
}
void showPicture(const void *data, unsigned, unsigned, size_t) {
    data == nullptr ? ++dupes : ++pictures;
}
void pollInput() {}
int16_t inputState(unsigned port, unsigned device, unsigned, unsigned id) {
    return port == 0 && device == RETRO_DEVICE_JOYPAD && (held >> id & 1) != 0 ? 1 : 0;
}
// One core measured, or the reason it could not be as a runtime_error.
void measureCore(const char *path, const char *contentPath) {
    test::LoadedCore core(path, {environment, showPicture, pollInput, inputState});
    retro_game_info content{};
    content.path = contentPath;
    if (!core.loadGame(contentPath != nullptr ? &content : nullptr)) {
        throw std::runtime_error(std::string(path) + ": the core loads no game");
    }
    const auto run = core.entry<void (*)()>("retro_run");
    // Microseconds of retro_run, the median over `frames`, with `keys` held on each.
    const auto measure = [&](int frames, unsigned (*keys)(int)) {
        std::vector<double> times;
        pictures = 0;
        dupes = 0;
        for (int frame = 0; frame < frames; ++frame) {
            held = keys(frame);
            const auto began = std::chrono::steady_clock::now();
            run();
            times.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - began)
                    .count());
        }
        std::nth_element(times.begin(), times.begin() + frames / 2, times.end());
        return times[static_cast<std::size_t>(frames / 2)];
    };
    measure(60, [](int) { return 0u; }); // the start-up and the start screen drawn
    const double still = measure(600, [](int) { return 0u; });
    const int stillPictures = pictures;
    measure(2, [](int frame) { return frame == 0 ? 1u << RETRO_DEVICE_ID_JOYPAD_START : 0u; });
    const double playing = measure(600, [](int frame) {
        return (frame % 60 < 30 ? 1u << RETRO_DEVICE_ID_JOYPAD_UP
                                : 1u << RETRO_DEVICE_ID_JOYPAD_DOWN) |
               (frame % 9 == 0 ? 1u << RETRO_DEVICE_ID_JOYPAD_A : 0u);
    });
    std::printf("%s: still start screen %.1f us a frame (%d of 600 frames sent a picture), in "
                "play %.1f us a frame\n",
                path, still, stillPictures, playing);
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: libretro_benchmark CORE [CONTENT]\n");
        return 2;
    }
    try {
        measureCore(argv[1], argc == 3 ? argv[2] : nullptr);
    } catch (const std::runtime_error &problem) {
        std::fprintf(stderr, "libretro_benchmark: %s\n", problem.what());
        return 1;
    }
    return 0;
}
