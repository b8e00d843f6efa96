// The desktop player's flags: any command line parses or is refused with a one-line reason.
#include "desktop/options.h"
#include "fuzz/arguments.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    desktop::PlayerOptions options;
    std::string error;
    if (!desktop::parsePlayerOptions(argumentsFrom(data, size), options, error)) {
        if (error.empty() || error.find('\n') != std::string::npos) {
            std::abort();
        }
        return 0;
    }
    if (options.scale < 1 || options.scale > 10) {
        std::abort();
    }
    for (const auto &[key, name] : options.keyFlags) {
        if (key == 0 || name.empty()) {
            std::abort();
        }
    }
    return 0;
}
