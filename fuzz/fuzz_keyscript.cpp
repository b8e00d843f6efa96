// Key scripts: any text either parses, and then reads back the same after formatting, or is
// refused with a one-line error naming the file and line.
#include "host/keyscript.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    host::KeyScript script;
    std::string error;
    if (!host::parseKeyScript(text, "fuzz.txt", script, error)) {
        if (error.rfind("fuzz.txt:", 0) != 0 || error.find('\n') != std::string::npos) {
            std::abort();
        }
        return 0;
    }
    host::KeyScript again;
    if (!host::parseKeyScript(host::formatKeyScript(script), "again", again, error) ||
        again.frames() != script.frames() || again.runs != script.runs ||
        script.frames() > host::MAX_SCRIPT_FRAMES) {
        std::abort();
    }
    return 0;
}
