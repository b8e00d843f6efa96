// The desktop player's config file: any text applies or is refused with a one-line error naming
// the file and line, and what it applies names only keyboard keys and controller buttons that
// exist.
#include "desktop/options.h"

#include <cstdlib>
#include <set>

namespace {

bool knownKey(const std::string &name) {
    static const std::set<std::string> names = {"X",      "Z",     "Up",        "Down",
                                                "Return", "Space", "Left Shift"};
    return names.count(name) != 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    desktop::KeyNames keys = desktop::defaultKeys();
    desktop::KeyNames buttons = desktop::defaultButtons();
    std::string error;
    if (!desktop::parseControls(text, "fuzz.cfg", keys, buttons, knownKey, error)) {
        if (error.rfind("fuzz.cfg:", 0) != 0 || error.find('\n') != std::string::npos) {
            std::abort();
        }
        return 0;
    }
    const desktop::KeyNames defaults = desktop::defaultKeys();
    for (const auto &[key, names] : keys) {
        if (names.empty()) {
            std::abort();
        }
        for (const std::string &name : names) {
            if (!knownKey(name) && defaults.at(key) != names) {
                std::abort();
            }
        }
    }
    for (const auto &[key, names] : buttons) {
        for (const std::string &name : names) {
            if (names.empty() || !desktop::isButtonName(name)) {
                std::abort();
            }
        }
    }
    return 0;
}
