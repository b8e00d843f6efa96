// The headless runner's flags: any command line parses or is refused with a one-line reason.
#include "fuzz/arguments.h"
#include "headless/options.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    headless::RunnerOptions options;
    std::string error;
    if (!headless::parseRunnerOptions(argumentsFrom(data, size), options, error)) {
        if (error.empty() || error.find('\n') != std::string::npos) {
            std::abort();
        }
        return 0;
    }
    if ((options.seed && *options.seed < 2) ||
        (options.pngEvery != 0 && options.pngDirectory.empty()) ||
        (!options.help && !options.frames && options.keys.empty() && options.replayLink.empty())) {
        std::abort();
    }
    return 0;
}
