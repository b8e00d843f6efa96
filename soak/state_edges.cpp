// Saved states at the edges: every 32-bit global of the game, in turn, set to each value around
// the ends of the ranges the game keeps it in, in a state taken in the middle of a game and in one
// taken on the lose screen. Whatever the loader takes must play on under the sanitizers for 160
// frames, every key in turn, with no finding and no hang (the test's time limit), and every
// state it saves on the way must load again; what it refuses it refuses with one line and leaves
// the console as it was. The values that no range reaches, 2^31 - 1 and -2^31, are refused
// everywhere but in the seed.
#include "host/command_line/command_line.h"
#include "host/console/console.h"
#include "host/console/world.h"
#include "host/state/checksum.h"
#include "host/state/state.h"
#include "main.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t EDGES[] = {
    INT32_MIN, -1000, -4,  -3,  -2,  -1,  0,   1,      2,      3,      4,      5,    6,        7,
    8,         9,     10,  11,  14,  15,  16,  19,     20,     21,     29,     30,   31,       39,
    40,        41,    55,  56,  57,  69,  70,  99,     100,    109,    110,    118,  119,      120,
    139,       140,   149, 150, 151, 153, 154, 155,    168,    169,    170,    208,  209,      210,
    211,       218,   219, 220, 221, 239, 240, 0x031F, 0x7C00, 0x7C1F, 0x7FFF, 1000, INT32_MAX};

// The states to start from: the bytes of a state file, and where its globals begin.
struct Base {
    const char *name;
    std::string bytes;
};

std::size_t globalsSize() {
    std::size_t total = 0;
    for (const host::GameGlobal &global : host::GAME_GLOBALS) {
        total += global.size;
    }
    return total;
}

// Every field of the globals that holds a 32-bit number: the screen state, the seed, the lives
// and each number of the records (the key words and the colours are 16 bits).
struct Field {
    std::string name;
    std::size_t offset; // within the globals, as saved
};

// Where a member lies in its record.
template <typename Record> std::size_t offsetOf(s32 Record::*member) {
    static const Record record{};
    return static_cast<std::size_t>(reinterpret_cast<const char *>(&(record.*member)) -
                                    reinterpret_cast<const char *>(&record));
}

template <typename Record, std::size_t N>
void addRecords(std::vector<Field> &all, const host::GameGlobal &global, std::size_t at,
                const host::RecordField<Record> (&fields)[N]) {
    const std::size_t count = global.size / sizeof(Record);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string record = count == 1
                                       ? std::string(global.name)
                                       : std::string(global.name) + "[" + std::to_string(i) + "]";
        for (const auto &field : fields) {
            all.push_back(
                {record + "." + field.name, at + i * sizeof(Record) + offsetOf(field.member)});
        }
    }
}

std::vector<Field> fields() {
    std::vector<Field> all;
    std::size_t at = 0;
    for (const host::GameGlobal &global : host::GAME_GLOBALS) {
        const std::string name = global.name;
        if (name == "player") {
            addRecords(all, global, at, host::PLAYER_FIELDS);
        } else if (name == "bubbles" || name == "bfishes" || name == "sfishes") {
            addRecords(all, global, at, host::ENTITY_FIELDS);
        } else if (global.size == 4) {
            all.push_back({name, at});
        }
        at += global.size;
    }
    return all;
}

std::string withValue(const std::string &base, std::size_t offset, std::int32_t value) {
    std::string s = base;
    const std::size_t at = s.size() - 4 - globalsSize() + offset;
    const auto bits = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i) {
        s[at + i] = static_cast<char>(bits >> (8 * i));
    }
    const std::uint32_t sum = host::crc32Of(std::string_view(s).substr(0, s.size() - 4));
    for (std::size_t i = 0; i < 4; ++i) {
        s[s.size() - 4 + i] = static_cast<char>(sum >> (8 * i));
    }
    return s;
}

} // namespace

int programMain(int argc, char **argv) {
    host::CommandLine line("bubblefish-state-edges",
                           "Loads states at the edges of every range and plays them on.");
    int exitCode = 0;
    if (!line.parseMain(argc, argv, exitCode)) {
        return exitCode;
    }
    std::string error;
    std::vector<Base> bases;
    if (!host::beginSeededGame(4321, error)) {
        std::fprintf(stderr, "bubblefish-state-edges: %s\n", error.c_str());
        return 1;
    }
    sim::holdKeys(KEY_UP);
    host::runFrames(150);
    bases.push_back({"in play", host::saveState()});
    sim::holdKeys(KEY_B);
    host::runFrames(2);
    sim::holdKeys(0);
    host::runFrames(1);
    bases.push_back({"on the lose screen", host::saveState()});

    int taken = 0;
    int refused = 0;
    for (const Base &base : bases) {
        for (const Field &field : fields()) {
            for (const std::int32_t value : EDGES) {
                if (!host::restoreState(base.bytes, "base", error)) {
                    std::fprintf(stderr, "bubblefish-state-edges: %s\n", error.c_str());
                    return 1;
                }
                const std::string bytes = withValue(base.bytes, field.offset, value);
                const std::string where =
                    std::string(base.name) + ", " + field.name + " = " + std::to_string(value);
                if (!host::restoreState(bytes, "edge.state", error)) {
                    ++refused;
                    if (error.rfind("edge.state: ", 0) != 0 ||
                        error.find('\n') != std::string::npos || host::saveState() != base.bytes) {
                        std::fprintf(stderr, "bubblefish-state-edges: %s: refused badly: %s\n",
                                     where.c_str(), error.c_str());
                        return 1;
                    }
                    continue;
                }
                ++taken;
                const bool farOut = value == INT32_MIN || value == INT32_MAX;
                if (farOut && field.name.rfind("seed", 0) != 0) {
                    std::fprintf(stderr, "bubblefish-state-edges: %s: taken\n", where.c_str());
                    return 1;
                }
                // Every key in turn, so that every screen is left and every key's code runs; after
                // A and after START (which change the lives and the screen) the console is saved
                // and must load again, as the player's slots and the rewind would have it.
                for (const u16 keys :
                     {u16{0}, KEY_UP, KEY_DOWN, KEY_A, KEY_START, u16{0}, KEY_B, KEY_START}) {
                    sim::holdKeys(keys);
                    host::runFrames(20);
                    if ((keys == KEY_A || keys == KEY_START) &&
                        !host::restoreState(host::saveState(), "played on", error)) {
                        std::fprintf(stderr,
                                     "bubblefish-state-edges: %s: taken, and then its own save "
                                     "refused: %s\n",
                                     where.c_str(), error.c_str());
                        return 1;
                    }
                }
            }
        }
    }
    std::printf("states at the edges: %d taken and played on, %d refused\n", taken, refused);
    return 0;
}

int main(int argc, char **argv) {
    return host::CommandLine::guarded("bubblefish-state-edges",
                                      [&] { return programMain(argc, argv); });
}
