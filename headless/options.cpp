// The headless runner's command line.
#include "headless/options.h"

#include "host/command_line/command_line.h"
#include "host/command_line/text.h"
#include "host/keyscript.h"

namespace headless {
namespace {

// A bare word is most likely a key script given without its flag.
std::string unknownRunnerWord(const std::string &word) {
    // An empty word has no front character, so it is tested first and goes to the unknown-flag
    // message.
    if (!word.empty() && word.front() != '-') {
        return "unexpected argument '" + host::shownText(word) +
               "' (a key script goes with --keys FILE; see --help)";
    }
    return host::CommandLine::unknownFlag(word);
}

} // namespace

// Declares the flags, lets the command line parse them, then checks the rules that span several
// flags. A false result leaves the reason in `error`; a request for help counts as success.
bool parseRunnerOptions(const std::vector<std::string> &arguments, RunnerOptions &options,
                        std::string &error) {
    // Starts from defaults so that nothing from an earlier parse survives in the caller's object.
    options = RunnerOptions{};
    host::CommandLine line("bubblefish-run", "Plays the game with no display and writes pictures "
                                             "of it.");
    // These locals receive the raw values. They are copied into `options` only when their flag was
    // given, so an absent flag stays distinct from any number.
    std::uint64_t frames = 0;
    std::uint64_t seed = 0;
    std::vector<std::string> every;
    line.app().footer(
        "A key script is lines of a frame count and the keys held: '120 .', '3 S', '40 UA'.\n"
        "Keys: U D L R A B S (START) E (SELECT), '.' for none; # starts a comment. Without\n"
        "--seed the script runs from power-on, as the desktop player records it.");
    CLI::Option *framesFlag = line.number("--frames", frames, 1, host::MAX_SCRIPT_FRAMES,
                                          "frames to run (default: the key script's length)", "N");
    CLI::Option *keys = line.text("--keys", options.keys, "a file name",
                                  "the key script to play ('-': standard input)", "FILE");
    CLI::Option *link =
        line.text("--replay-link", options.replayLink, "a link",
                  "play the keys of a replay link from the web page's Share, from power-on", "URL");
    // The upper bound is the largest 32-bit unsigned value, which is what lets the seed be
    // narrowed further down without loss.
    CLI::Option *seedFlag = line.number(
        "--seed", seed, 2, 4294967295u,
        "begin a game with seed N (2 or more); the script runs from its first frame", "N",
        "--seed takes a whole number from 2 to 4294967295 (the start screen's first pass cannot "
        "begin a game)");
    line.text("--png", options.png, "a file name", "the last frame as a PNG", "FILE");
    // Both values arrive as text, since one is a number and the other a folder; the interval's
    // range is checked after parsing.
    line.values("--png-every", every, 2, "a frame interval and a folder",
                "every K-th frame as DIR/frame-NNNNNN.png (DIR made if missing)", "K DIR");
    line.text("--gif", options.gif, "a file name", "an animated GIF of the run", "FILE");
    CLI::Option *load = line.text("--load-state", options.loadState, "a file name",
                                  "start from a state saved by --save-state, not power-on", "FILE");
    line.text("--save-state", options.saveState, "a file name", "the state after the last frame",
              "FILE");
    CLI::Option *linkOut = line.text(
        "--replay-link-out", options.replayLinkOut, "a file name",
        "the web page's replay link of the frames run (#replay=..., after the page's address)",
        "FILE");
    CLI::Option *verify = line.flag(
        "--verify", options.verify,
        "play from power-on to the first end screen and say how it ended, as one line of JSON");
    line.excludes(seedFlag, load, "--seed and --load-state both say where to start: give one");
    line.excludes(keys, link, "--keys and --replay-link both give the keys: give one");
    // Pairs each of the two replay link flags with each of the two starting points, four
    // exclusions in all.
    for (CLI::Option *start : {seedFlag, load}) {
        line.excludes(link, start,
                      "a replay link plays from power-on: give it without --seed or --load-state");
        line.excludes(linkOut, start,
                      "a replay link plays from power-on: give --replay-link-out without --seed "
                      "or --load-state");
    }
    // Help and parse errors both leave here, before the later checks, so --help alone is not
    // refused for having nothing to run. The returned flag tells them apart: true for help, false
    // for an error.
    if (!line.parseOptions(arguments, options.help, options.printed, error, unknownRunnerWord) ||
        options.help) {
        host::CommandLine::keepOnlyPrinted(options);
        return options.help;
    }
    // This rule ties one flag to seven others, so it is tested by hand with a single message.
    // --frames, --keys and --replay-link are left out of the test because they remain allowed.
    if (verify->count() != 0 &&
        (seedFlag->count() != 0 || load->count() != 0 || !options.png.empty() || !every.empty() ||
         !options.gif.empty() || !options.saveState.empty() || !options.replayLinkOut.empty())) {
        error = "--verify plays from power-on and writes no file: give it only --keys or "
                "--replay-link, and --frames";
        return false;
    }
    // The optional is filled only when the flag was present; the check for something to run
    // depends on that.
    if (framesFlag->count() != 0) {
        options.frames = frames;
    }
    if (seedFlag->count() != 0) {
        options.seed = static_cast<std::uint32_t>(seed);
    }
    if (!every.empty()) {
        std::uint64_t number = 0;
        // With "--png-every 30 frames/", every[0] is "30" and every[1] is "frames/", giving an
        // interval of 30 and the folder "frames". An interval of 0 is refused.
        if (!host::parseWholeNumber(every[0], 1, 1000000, number)) {
            error = "--png-every takes a frame interval from 1 to 1000000 and a folder";
            return false;
        }
        options.pngEvery = static_cast<std::uint32_t>(number);
        options.pngDirectory = every[1];
        // "frames/" is the folder "frames".
        while (options.pngDirectory.size() > 1 && options.pngDirectory.back() == '/') {
            // Repeats for several trailing slashes, but the length test keeps the last character,
            // so the root folder "/" stays "/".
            options.pngDirectory.pop_back();
        }
    }
    // A starting point or an output file gives no length to run, so "--seed 5" alone is refused
    // here, as is --verify alone.
    if (!options.frames && options.keys.empty() && options.replayLink.empty()) {
        error = "nothing to run: give --frames, --keys, --replay-link or some of them (see --help)";
        return false;
    }
    return true;
}

} // namespace headless
