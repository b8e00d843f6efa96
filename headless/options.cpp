// The headless runner's command line.
#include "headless/options.h"

#include "host/keyscript.h"
#include "host/text.h"

namespace headless {

const char *const RUNNER_USAGE =
    "usage: bubblefish-run [--frames N] [--keys FILE] [--seed N] [--png FILE]\n"
    "                      [--png-every K DIR] [--gif FILE] [--load-state FILE]\n"
    "                      [--save-state FILE] | --version\n"
    "Plays the game with no display and writes pictures of it.\n"
    "  --frames N         frames to run (default: the key script's length)\n"
    "  --keys FILE        key script: lines of a frame count and the keys held, e.g. '120 .',\n"
    "                     '3 S', '40 UA'; keys U D L R A B S(tart) E (select), '.' for none\n"
    "  --seed N           begin a game with seed N (2 or more) and run the script from its\n"
    "                     first frame of play; without it the script runs from power-on\n"
    "  --png FILE         the last frame as a PNG\n"
    "  --png-every K DIR  every K-th frame as DIR/frame-NNNNNN.png (DIR is made if it is\n"
    "                     not there)\n"
    "  --gif FILE         an animated GIF of the run\n"
    "  --load-state FILE  start from a state saved by --save-state instead of power-on; the\n"
    "                     script runs from there\n"
    "  --save-state FILE  the state after the last frame\n"
    "  --version          the release\n";

bool parseRunnerOptions(const std::vector<std::string> &arguments, RunnerOptions &options,
                        std::string &error) {
    options = RunnerOptions{};
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &flag = arguments[i];
        const auto value = [&](std::size_t ahead) -> const std::string * {
            return i + ahead < arguments.size() ? &arguments[i + ahead] : nullptr;
        };
        std::uint64_t number = 0;
        if (flag == "--help" || flag == "-h") {
            options.help = true;
        } else if (flag == "--frames") {
            if (value(1) == nullptr ||
                !host::parseWholeNumber(*value(1), 1, host::MAX_SCRIPT_FRAMES, number)) {
                error = "--frames takes a whole number from 1 to " +
                        std::to_string(host::MAX_SCRIPT_FRAMES);
                return false;
            }
            options.frames = number;
            ++i;
        } else if (flag == "--seed") {
            if (value(1) == nullptr || !host::parseWholeNumber(*value(1), 2, 4294967295u, number)) {
                error =
                    "--seed takes a whole number from 2 to 4294967295 (the start screen's first "
                    "pass cannot begin a game)";
                return false;
            }
            options.seed = static_cast<std::uint32_t>(number);
            ++i;
        } else if (flag == "--keys" || flag == "--png" || flag == "--gif" ||
                   flag == "--load-state" || flag == "--save-state") {
            if (value(1) == nullptr || value(1)->empty()) {
                error = flag + " needs a file name";
                return false;
            }
            (flag == "--keys"         ? options.keys
             : flag == "--png"        ? options.png
             : flag == "--gif"        ? options.gif
             : flag == "--load-state" ? options.loadState
                                      : options.saveState) = *value(1);
            ++i;
        } else if (flag == "--png-every") {
            if (value(1) == nullptr || !host::parseWholeNumber(*value(1), 1, 1000000, number)) {
                error = "--png-every takes a frame interval from 1 to 1000000 and a folder";
                return false;
            }
            if (value(2) == nullptr || value(2)->empty()) {
                error = "--png-every needs a folder after the interval";
                return false;
            }
            options.pngEvery = static_cast<std::uint32_t>(number);
            options.pngDirectory = *value(2);
            // "frames/" is the folder "frames".
            while (options.pngDirectory.size() > 1 && options.pngDirectory.back() == '/') {
                options.pngDirectory.pop_back();
            }
            i += 2;
        } else {
            error = "unknown flag '" + host::shownText(flag) + "' (see --help)";
            return false;
        }
    }
    if (options.seed && !options.loadState.empty()) {
        error = "--seed and --load-state both say where to start: give one";
        return false;
    }
    if (!options.help && !options.frames && options.keys.empty()) {
        error = "nothing to run: give --frames, --keys or both (see --help)";
        return false;
    }
    return true;
}

} // namespace headless
