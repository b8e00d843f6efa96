// Saved states: whatever the bytes, the loader either takes them (and then the console they give
// saves back the very same bytes and plays on) or refuses them with one line naming the file and
// leaves the console as it was. The first byte picks the input: even, the rest as a file of its
// own; odd, changes to a real state taken in the middle of a game, three bytes a change (where,
// twice, and the new byte), with its checksum made good again when the byte is 1 modulo 4, so
// that the payload behind the checksum is tried too.
#include "host/console.h"
#include "host/state.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

std::string valid;

void fixChecksum(std::string &bytes) {
    if (bytes.size() < 4) {
        return;
    }
    const auto sum = crc32(0, reinterpret_cast<const Bytef *>(bytes.data()),
                           static_cast<uInt>(bytes.size() - 4));
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[bytes.size() - 4 + i] = static_cast<char>(sum >> (8 * i));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    std::string error;
    if (!host::beginSeededGame(4321, error)) {
        std::abort();
    }
    host::runFrames(100);
    valid = host::saveState();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    std::string bytes;
    if (data[0] % 2 == 0) {
        bytes.assign(reinterpret_cast<const char *>(data + 1), size - 1);
    } else {
        bytes = valid;
        for (std::size_t i = 1; i + 3 <= size; i += 3) {
            const std::size_t at = (data[i] | (std::size_t{data[i + 1]} << 8)) % bytes.size();
            bytes[at] = static_cast<char>(data[i + 2]);
        }
        if (data[0] % 4 == 1) {
            fixChecksum(bytes);
        }
    }
    std::string error;
    if (!host::restoreState(valid, "valid", error)) {
        std::abort();
    }
    if (!host::restoreState(bytes, "fuzz.state", error)) {
        if (error.rfind("fuzz.state: ", 0) != 0 || error.find('\n') != std::string::npos ||
            host::saveState() != valid) {
            std::abort();
        }
        return 0;
    }
    if (host::saveState() != bytes) {
        std::abort();
    }
    host::runFrames(1);
    return 0;
}
