// Saved states: whatever the bytes, the loader either takes them (and then the console they give
// saves back the very same bytes and plays on, under the sanitizers, with no hang) or refuses
// them with one line naming the file and leaves the console as it was.
//
// The first byte picks the input. Even: the rest is a file of its own. Odd: the rest is a list of
// changes to a real state taken in the middle of a game, eight bytes a change (where, three
// bytes; how wide, 1, 2 or 4 bytes; the new value, four bytes, all little-endian), with the state's
// checksum made good again afterwards when the first byte is 1 modulo 4, so that what lies behind
// the checksum is tried too. The mutator below makes changes of that shape on purpose: most of them
// land on a field of the machine or of the game's globals and write a value at the edge of some
// range.
#include "host/console/console.h"
#include "host/console/world.h"
#include "host/state/state.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t *data, std::size_t size, std::size_t maxSize);

namespace {

std::string valid;
constexpr std::size_t CHANGE = 8;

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

std::string changed(const std::uint8_t *data, std::size_t size) {
    std::string bytes = valid;
    for (std::size_t i = 1; i + CHANGE <= size; i += CHANGE) {
        const std::size_t at =
            (data[i] | (std::size_t{data[i + 1]} << 8) | (std::size_t{data[i + 2]} << 16)) %
            bytes.size();
        const std::size_t width = std::size_t{1} << (data[i + 3] % 3);
        for (std::size_t k = 0; k < width && at + k < bytes.size(); ++k) {
            bytes[at + k] = static_cast<char>(data[i + 4 + k]);
        }
    }
    if (data[0] % 4 == 1) {
        fixChecksum(bytes);
    }
    return bytes;
}

// Values at the edges of what the console and the game hold.
constexpr std::int64_t EDGES[] = {
    0,      1,      2,      3,      4,       5,          6,          7,
    -1,     -2,     -3,     -4,     10,      15,         20,         29,
    30,     31,     40,     56,     57,      119,        120,        150,
    151,    154,    155,    159,    160,     169,        170,        209,
    210,    219,    220,    221,    227,     228,        239,        240,
    0x3FF,  0x400,  0x403,  1232,   280896,  0x031F,     0x7C00,     0x7C1F,
    0x7FE0, 0x7FFF, 0x8000, 0xFFFF, 0x10000, 2147483639, 2147483647, -2147483647 - 1};

// Where the fields are: the globals close the state, just before its checksum; the machine's
// numbers open the payload, after the word, format and identity.
std::size_t fieldOffset(std::mt19937 &random) {
    std::size_t globals = 0;
    for (const host::GameGlobal &global : host::GAME_GLOBALS) {
        globals += global.size;
    }
    const std::size_t globalsStart = valid.size() - 4 - globals;
    const std::size_t payloadStart = 8 + 4 + 4 + host::gameBuildIdentity().size() + 4;
    switch (random() % 4) {
    case 0:
        return payloadStart + 2 * (random() % 33); // the machine's numbers
    case 1:
        return payloadStart + 66 + 2 * (random() % SCREEN_PIXELS); // a pixel
    default:
        return globalsStart + 2 * (random() % (globals / 2)); // a global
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

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t *data, std::size_t size,
                                               std::size_t maxSize, unsigned int seed) {
    std::mt19937 random(seed);
    if (size == 0 || data[0] % 2 == 0 || random() % 8 == 0 || maxSize < 1 + CHANGE) {
        return LLVMFuzzerMutate(data, size, maxSize);
    }
    // A change of a field to an edge value: added, or put in place of one there already.
    std::size_t changes = (size - 1) / CHANGE;
    std::size_t slot = changes;
    if (changes > 0 && (random() % 2 == 0 || 1 + (changes + 1) * CHANGE > maxSize)) {
        slot = random() % changes;
    } else {
        ++changes;
    }
    std::uint8_t *change = data + 1 + slot * CHANGE;
    const std::size_t at = fieldOffset(random);
    const std::int64_t edge = EDGES[random() % (sizeof EDGES / sizeof EDGES[0])];
    const auto value = static_cast<std::uint32_t>(edge + static_cast<int>(random() % 3) - 1);
    change[0] = static_cast<std::uint8_t>(at);
    change[1] = static_cast<std::uint8_t>(at >> 8);
    change[2] = static_cast<std::uint8_t>(at >> 16);
    change[3] = static_cast<std::uint8_t>(random() % 2 == 0 ? 2 : 1); // 4 or 2 bytes
    for (std::size_t k = 0; k < 4; ++k) {
        change[4 + k] = static_cast<std::uint8_t>(value >> (8 * k));
    }
    if (random() % 4 != 0) {
        data[0] = static_cast<std::uint8_t>((data[0] & ~3u) | 1u); // with a good checksum
    }
    return 1 + changes * CHANGE;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string bytes = data[0] % 2 == 0
                                  ? std::string(reinterpret_cast<const char *>(data + 1), size - 1)
                                  : changed(data, size);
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
    // Long enough for every object on the screen to be drawn, erased and drawn again.
    host::runFrames(3);
    return 0;
}
