// bubblefish-run: plays the game with no display, from a key script, and writes what a person
// would want to look at: the last frame, a series of frames, an animated GIF.
#include "headless/options.h"
#include "host/console.h"
#include "host/files.h"
#include "host/gif.h"
#include "host/keyscript.h"
#include "host/png.h"
#include "host/state.h"
#include "host/version.h"
#include "main.h"
#include "world/game.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace {

int fail(const std::string &message) {
    std::fprintf(stderr, "bubblefish-run: %s\n", message.c_str());
    return 1;
}

// Every output, checked before the first frame: each must be a file that can be written (or a
// folder, for --png-every), and none may be the key script or another output.
bool checkOutputs(const headless::RunnerOptions &options, std::string &error) {
    struct Named {
        const char *flag;
        const std::string &path;
    };
    const Named outputs[] = {
        {"--png", options.png}, {"--gif", options.gif}, {"--save-state", options.saveState}};
    const Named inputs[] = {{"the key script", options.keys},
                            {"the state loaded", options.loadState}};
    for (const Named &output : outputs) {
        if (output.path.empty()) {
            continue;
        }
        if (!host::checkOutput(output.path, error)) {
            error.insert(0, std::string(output.flag) + ": ");
            return false;
        }
        for (const Named &input : inputs) {
            if (!input.path.empty() && host::sameFile(output.path, input.path)) {
                error = std::string(output.flag) + ": ";
                error += output.path + " is " + input.flag;
                return false;
            }
        }
        for (const Named &other : outputs) {
            if (&other < &output && !other.path.empty() &&
                host::sameFile(output.path, other.path)) {
                error = std::string(other.flag) + " and " + output.flag + " name the same file, " +
                        output.path;
                return false;
            }
        }
    }
    if (options.pngEvery != 0 && !host::checkFolder(options.pngDirectory, error)) {
        error.insert(0, "--png-every: ");
        return false;
    }
    return true;
}

// On a terminal, a line that says how far a long run has got; nothing anywhere else.
class Progress {
  public:
    explicit Progress(std::uint64_t frames)
        : frames_(frames), shown_(isatty(STDERR_FILENO) == 1),
          began_(std::chrono::steady_clock::now()), last_(began_) {}
    ~Progress() {
        if (printed_) {
            std::fputs("\r\x1b[K", stderr);
        }
    }
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    void update(std::uint64_t done) {
        if (!shown_ || done % 4096 != 0) {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < std::chrono::milliseconds(500)) {
            return;
        }
        last_ = now;
        const double seconds = std::chrono::duration<double>(now - began_).count();
        const double rate = static_cast<double>(done) / seconds;
        const auto left =
            static_cast<unsigned long long>(static_cast<double>(frames_ - done) / rate);
        std::fprintf(stderr, "\r%llu of %llu frames, %.0f frames a second, %llu:%02llu left\x1b[K",
                     static_cast<unsigned long long>(done),
                     static_cast<unsigned long long>(frames_), rate, left / 60, left % 60);
        printed_ = true;
    }

  private:
    std::uint64_t frames_;
    bool shown_;
    bool printed_ = false;
    std::chrono::steady_clock::time_point began_;
    std::chrono::steady_clock::time_point last_;
};

// Picture numbers as wide as the run's last frame number, six digits at least, so that the
// names sort in frame order.
std::size_t numberWidth(std::uint64_t frames) {
    return std::max<std::size_t>(6, std::to_string(frames).size());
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
    if (host::printedVersion(argc, argv, "bubblefish-run")) {
        return 0;
    }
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
    if (!checkOutputs(options, error)) {
        return fail(error);
    }

    host::GifWriter gif;
    if (!options.gif.empty() && !gif.open(options.gif, error)) {
        return fail(error);
    }
    if (options.seed) {
        if (!host::beginSeededGame(*options.seed, error)) {
            return fail(error);
        }
    } else {
        host::powerOn();
        if (!options.loadState.empty() && !host::loadStateFile(options.loadState, error)) {
            return fail(error);
        }
    }
    host::KeyCursor keys(script);
    Progress progress(frames);
    const std::size_t width = numberWidth(frames);
    for (std::uint64_t frame = 0; frame < frames; ++frame) {
        sim::holdKeys(keys.next());
        host::runFrames(1);
        const std::uint64_t number = frame + 1;
        progress.update(number);
        if (options.pngEvery != 0 && number % options.pngEvery == 0) {
            std::string digits = std::to_string(number);
            digits.insert(0, width - digits.size(), '0');
            const std::string name = "/frame-" + digits + ".png";
            if (!host::writePng(options.pngDirectory + name, sim::frameBuffer(), SCREEN_WIDTH,
                                SCREEN_HEIGHT, error)) {
                return fail(error);
            }
        }
        if (!options.gif.empty() && !gif.addPlayedFrame(sim::frameBuffer(), frame, error)) {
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
    if (!options.saveState.empty() && !host::saveStateFile(options.saveState, error)) {
        return fail(error);
    }
    std::printf("%llu frames; %s, seed %u, lives %d\n", static_cast<unsigned long long>(frames),
                stateName(state), seed, lives);
    return 0;
}
