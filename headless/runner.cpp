// bubblefish-run: plays the game with no display, from a key script, and writes what a person
// would want to look at: the last frame, a series of frames, an animated GIF.
#include "headless/gif.h"
#include "headless/options.h"
#include "host/console.h"
#include "host/keyscript.h"
#include "host/png.h"
#include "main.h"
#include "world/game.h"

#include <cmath>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int fail(const std::string &message) {
    std::fprintf(stderr, "bubblefish-run: %s\n", message.c_str());
    return 1;
}

std::string folderOf(const std::string &path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Refuses, before anything runs, an output that could not be written.
bool writableFolder(const std::string &folder, const std::string &what, std::string &error) {
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        error = what + ": no such folder '" + folder + "'";
        return false;
    }
    if (access(folder.c_str(), W_OK) != 0) {
        error = what + ": cannot write in '" + folder + "'";
        return false;
    }
    return true;
}

// GIF delays are whole hundredths of a second: every second frame goes in, shown for 3 or 4
// hundredths so that the animation keeps the console's 59.73 frames a second on average.
constexpr double GIF_CENTISECONDS_PER_PICTURE = 2.0 * 100.0 * CYCLES_PER_FRAME / 16777216.0;

int gifDelay(int picture) {
    return static_cast<int>(std::lround(GIF_CENTISECONDS_PER_PICTURE * (picture + 1)) -
                            std::lround(GIF_CENTISECONDS_PER_PICTURE * picture));
}

const char *stateName(s32 value) {
    switch (value) {
    case START:
        return "start screen";
    case GAME:
        return "playing";
    case WIN:
        return "win screen";
    case LOSE:
        return "lose screen";
    default:
        return "unknown";
    }
}

} // namespace

int main(int argc, char **argv) {
    headless::RunnerOptions options;
    std::string error;
    if (!headless::parseRunnerOptions(std::vector<std::string>(argv + 1, argv + argc), options,
                                      error)) {
        return fail(error);
    }
    if (options.help) {
        std::fputs(headless::RUNNER_USAGE, stdout);
        return 0;
    }
    host::KeyScript script;
    if (!options.keys.empty() && !host::readKeyScript(options.keys, script, error)) {
        return fail(error);
    }
    const std::uint64_t frames = options.frames.value_or(script.frames());
    if (frames == 0) {
        return fail(options.keys + ": the script holds no frames");
    }
    if ((!options.png.empty() && !writableFolder(folderOf(options.png), "--png", error)) ||
        (!options.gif.empty() && !writableFolder(folderOf(options.gif), "--gif", error)) ||
        (options.pngEvery != 0 && !writableFolder(options.pngDirectory, "--png-every", error))) {
        return fail(error);
    }

    headless::GifWriter gif;
    if (!options.gif.empty() && !gif.open(options.gif, error)) {
        return fail(error);
    }
    if (options.seed) {
        if (!host::beginSeededGame(*options.seed, error)) {
            return fail(error);
        }
    } else {
        host::powerOn();
    }
    host::KeyCursor keys(script);
    for (std::uint64_t frame = 0; frame < frames; ++frame) {
        sim::holdKeys(keys.next());
        host::runFrames(1);
        const std::uint64_t number = frame + 1;
        if (options.pngEvery != 0 && number % options.pngEvery == 0) {
            char name[32];
            std::snprintf(name, sizeof name, "/frame-%06llu.png",
                          static_cast<unsigned long long>(number));
            if (!host::writePng(options.pngDirectory + name, sim::frameBuffer(), SCREEN_WIDTH,
                                SCREEN_HEIGHT, error)) {
                return fail(error);
            }
        }
        if (!options.gif.empty() && frame % 2 == 0 &&
            !gif.addFrame(sim::frameBuffer(), gifDelay(gif.frames()), error)) {
            return fail(error);
        }
    }
    if (!options.gif.empty() && !gif.close(error)) {
        return fail(error);
    }
    if (!options.png.empty() &&
        !host::writePng(options.png, sim::frameBuffer(), SCREEN_WIDTH, SCREEN_HEIGHT, error)) {
        return fail(error);
    }
    std::printf("%llu frames; %s, seed %u, lives %d\n", static_cast<unsigned long long>(frames),
                stateName(state), seed, lives);
    return 0;
}
