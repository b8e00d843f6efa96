// The headless runner's command line.
#include "headless/options.h"

#include "host/command_line/command_line.h"
#include "host/command_line/text.h"
#include "host/keyscript.h"

namespace headless {
namespace {

// A bare word is most likely a key script given without its flag.
std::string unknownRunnerWord(const std::string &word) {
    if (!word.empty() && word.front() != '-') {
        return "unexpected argument '" + host::shownText(word) +
               "' (a key script goes with --keys FILE; see --help)";
    }
    return host::CommandLine::unknownFlag(word);
}

} // namespace

bool parseRunnerOptions(const std::vector<std::string> &arguments, RunnerOptions &options,
                        std::string &error) {
    options = RunnerOptions{};
    host::CommandLine line("bubblefish-run", "Plays the game with no display and writes pictures "
                                             "of it.");
    std::string frames;
    std::string seed;
    std::vector<std::string> every;
    line.app().footer(
        "A key script is lines of a frame count and the keys held: '120 .', '3 S', '40 UA'.\n"
        "Keys: U D L R A B S (START) E (SELECT), '.' for none; # starts a comment. Without\n"
        "--seed the script runs from power-on, as the desktop player records it.");
    line.value("--frames", frames, "a number of frames",
               "frames to run (default: the key script's length)", "N");
    line.value("--keys", options.keys, "a file name", "the key script to play", "FILE");
    line.value("--replay-link", options.replayLink, "a link",
               "play the keys of a replay link from the web page's Share, from power-on", "URL");
    line.value("--seed", seed, "a number",
               "begin a game with seed N (2 or more); the script runs from its first frame", "N");
    line.value("--png", options.png, "a file name", "the last frame as a PNG", "FILE");
    line.values("--png-every", every, 2, "a frame interval and a folder",
                "every K-th frame as DIR/frame-NNNNNN.png (DIR made if missing)", "K DIR");
    line.value("--gif", options.gif, "a file name", "an animated GIF of the run", "FILE");
    line.value("--load-state", options.loadState, "a file name",
               "start from a state saved by --save-state, not power-on", "FILE");
    line.value("--save-state", options.saveState, "a file name", "the state after the last frame",
               "FILE");
    if (!line.parseOptions(arguments, options.help, options.printed, error, unknownRunnerWord) ||
        options.help) {
        return options.help;
    }
    std::uint64_t number = 0;
    if (!line.noneEmpty(error) ||
        !line.wholeNumber("--frames", 1, host::MAX_SCRIPT_FRAMES, number, error)) {
        return false;
    }
    if (line.app().count("--frames") != 0) {
        options.frames = number;
    }
    if (line.app().count("--seed") != 0) {
        if (!host::parseWholeNumber(seed, 2, 4294967295u, number)) {
            error = "--seed takes a whole number from 2 to 4294967295 (the start screen's first "
                    "pass cannot begin a game)";
            return false;
        }
        options.seed = static_cast<std::uint32_t>(number);
    }
    if (!every.empty()) {
        if (!host::parseWholeNumber(every[0], 1, 1000000, number)) {
            error = "--png-every takes a frame interval from 1 to 1000000 and a folder";
            return false;
        }
        if (every.size() < 2 || every[1].empty()) {
            error = "--png-every needs a folder after the interval";
            return false;
        }
        options.pngEvery = static_cast<std::uint32_t>(number);
        options.pngDirectory = every[1];
        // "frames/" is the folder "frames".
        while (options.pngDirectory.size() > 1 && options.pngDirectory.back() == '/') {
            options.pngDirectory.pop_back();
        }
    }
    if (options.seed && !options.loadState.empty()) {
        error = "--seed and --load-state both say where to start: give one";
        return false;
    }
    if (!options.replayLink.empty() && !options.keys.empty()) {
        error = "--keys and --replay-link both give the keys: give one";
        return false;
    }
    if (!options.replayLink.empty() && (options.seed || !options.loadState.empty())) {
        error = "a replay link plays from power-on: give it without --seed or --load-state";
        return false;
    }
    if (!options.frames && options.keys.empty() && options.replayLink.empty()) {
        error = "nothing to run: give --frames, --keys, --replay-link or some of them (see --help)";
        return false;
    }
    return true;
}

} // namespace headless
