// The headless runner's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace headless {

struct RunnerOptions {
    std::optional<std::uint64_t> frames;
    std::string keys;
    std::string replayLink; // the page's Share link, played as its key script
    std::optional<std::uint32_t> seed;
    std::string png;
    std::uint32_t pngEvery = 0;
    std::string pngDirectory;
    std::string gif;
    std::string loadState;
    std::string saveState;
    std::string replayLinkOut; // the page's replay link (#replay=...) of the keys the run played
    // --verify: from power-on to the first end screen, said as one line of JSON for a program to
    // read (what the board checks a run with); no picture is written.
    bool verify = false;
    bool help = false; // --help or --version: print `printed` and do nothing more
    std::string printed;
};

// Parses the arguments after the program name. False with a one-line reason on any bad flag.
bool parseRunnerOptions(const std::vector<std::string> &arguments, RunnerOptions &options,
                        std::string &error);

} // namespace headless
