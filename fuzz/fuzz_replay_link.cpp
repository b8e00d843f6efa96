// Replay links: any text either decodes, and then a link written from its script decodes to the
// same script, or is refused with a one-line reason.
#include "host/replay_link.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string link(reinterpret_cast<const char *>(data), size);
    host::KeyScript script;
    std::string error;
    if (!host::decodeReplayLink(link, "1.0.0", script, error)) {
        if (error.empty() || error.find('\n') != std::string::npos) {
            std::abort();
        }
        return 0;
    }
    host::KeyScript again;
    if (!host::decodeReplayLink(host::replayFragment(script, "1.0.0"), "1.0.0", again, error) ||
        again.runs != script.runs) {
        std::abort();
    }
    return 0;
}
