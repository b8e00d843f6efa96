// Saved states.
#include "host/state/state.h"

#include "host/state/retroarch.h"
#include "release.h"

#include "host/command_line/text.h"
#include "host/console/world.h"
#include "host/state/checksum.h"
#include "platform/sim/simulator.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace host {
namespace {

constexpr std::string_view MAGIC = "BFSTATE\n";
// How a state lays out the console and the game's globals. A change to what the machine's
// fields or the globals' table hold, or to their order, is a new format.
constexpr std::uint32_t FORMAT = 1;

// Until the identity was the game's code alone, it digested some of the host's files as well, so
// the builds of this release below have identities of their own, though their game is this one
// (its digest was RELEASE_GAME) and their states are of this format. Their states are this
// build's own for as long as the game is that game.
constexpr std::string_view RELEASE_GAME = "89e3ca2cbb48e138";
constexpr std::array<std::string_view, 9> EARLIER_BUILDS = {
    "1.0.0/5a39cae8420f6761", "1.0.0/c89a347b86a67db7", "1.0.0/5cfad0a84dbd328a",
    "1.0.0/eb93980657b85702", "1.0.0/9a9b91b8bc028d76", "1.0.0/2617d9d0a5b03684",
    "1.0.0/58c41e990b6d0f30", "1.0.0/adfbee43893e17f5", "1.0.0/b36db5ebf2cf0084"};

// An earlier build's identity passes only while GAME_BUILD_ID still equals RELEASE_GAME, so a
// change of that digest shuts out those states without an edit to the list.
bool thisBuilds(std::string_view identity) {
    if (identity == gameBuildIdentity()) {
        return true;
    }
    return std::string_view(GAME_BUILD_ID) == RELEASE_GAME &&
           std::find(EARLIER_BUILDS.begin(), EARLIER_BUILDS.end(), identity) !=
               EARLIER_BUILDS.end();
}

struct Writer {
    std::string bytes;
    void number(std::uint64_t value, int size) {
        // Lowest byte first: 0x1234 in size 2 goes out as 34, then 12.
        for (int i = 0; i < size; ++i) {
            bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
        }
    }
    void raw(const void *data, std::size_t size) {
        bytes.append(static_cast<const char *>(data), size);
    }
};

// Reads from the front of a buffer it does not own. A read past the end returns 0 or an empty
// view, leaves `at` where it was and clears ok, which no later read sets again, so a caller may
// make several reads and test ok once after them.
struct Reader {
    std::string_view bytes;
    std::size_t at = 0;
    bool ok = true;
    std::uint64_t number(int size) {
        if (bytes.size() - at < static_cast<std::size_t>(size)) {
            ok = false;
            return 0;
        }
        std::uint64_t value = 0;
        for (int i = 0; i < size; ++i) {
            value |= std::uint64_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
        }
        at += static_cast<std::size_t>(size);
        return value;
    }
    std::string_view take(std::size_t size) {
        // Written as a subtraction because at + size could wrap for a huge size, while `at` never
        // passes the end.
        if (bytes.size() - at < size) {
            ok = false;
            return {};
        }
        const std::string_view part = bytes.substr(at, size);
        at += size;
        return part;
    }
};

std::size_t globalBytes() {
    std::size_t total = 0;
    for (const GameGlobal &global : GAME_GLOBALS) {
        total += global.size;
    }
    return total;
}

// Each field of the machine in turn, each number of it little-endian in its own size.
static_assert(std::endian::native == std::endian::little, "states are copied as little-endian");
void writeMachine(Writer &w, const sim::MachineState &m) {
    for (const sim::MachineField &field : sim::MACHINE_FIELDS) {
        // A field of 8 bytes with count 4 is four numbers of 2 bytes. No number may be wider than
        // the 8 bytes of `value`.
        const std::size_t each = field.size / field.count;
        const auto *bytes = reinterpret_cast<const unsigned char *>(&m) + field.offset;
        for (std::size_t i = 0; i < field.count; ++i) {
            std::uint64_t value = 0;
            std::memcpy(&value, bytes + i * each, each); // a little-endian host
            w.number(value, static_cast<int>(each));
        }
    }
}

// Takes the fields in writeMachine's order. On a short payload some numbers come out as 0, so the
// result means nothing until the caller has looked at ok.
void readMachine(Reader &r, sim::MachineState &m) {
    for (const sim::MachineField &field : sim::MACHINE_FIELDS) {
        const std::size_t each = field.size / field.count;
        auto *bytes = reinterpret_cast<unsigned char *>(&m) + field.offset;
        for (std::size_t i = 0; i < field.count; ++i) {
            const std::uint64_t value = r.number(static_cast<int>(each));
            std::memcpy(bytes + i * each, &value, each);
        }
    }
}

} // namespace

std::string gameBuildIdentity() {
    return std::string(BUBBLEFISH_VERSION) + "/" + GAME_BUILD_ID;
}

std::string saveState() {
    Writer payload;
    // One static record serves every call, which keeps it off the stack but means that calls must
    // not overlap.
    static sim::MachineState machine;
    sim::saveMachine(machine);
    writeMachine(payload, machine);
    for (const GameGlobal &global : GAME_GLOBALS) {
        payload.raw(global.host, global.size);
    }
    Writer file;
    file.raw(MAGIC.data(), MAGIC.size());
    file.number(FORMAT, 4);
    const std::string identity = gameBuildIdentity();
    file.number(identity.size(), 4);
    file.raw(identity.data(), identity.size());
    file.number(payload.bytes.size(), 4);
    file.raw(payload.bytes.data(), payload.bytes.size());
    // The checksum is worked out before number() appends to the same string, so it covers
    // everything up to itself and not itself.
    file.number(crc32Of(file.bytes), 4);
    return file.bytes;
}

bool restoreState(std::string_view bytes, const std::string &name, std::string &error,
                  Refusal *why) {
    const auto refuse = [&](const std::string &problem, Refusal kind = Refusal::Other) {
        error = shownName(name) + ": " + problem;
        if (why != nullptr) {
            *why = kind;
        }
        return false;
    };
    if (bytes.size() > MAX_STATE_BYTES) {
        return refuse(std::string(TOO_LARGE));
    }
    // A state RetroArch saved holds the game's in a container of its own.
    if (std::string unwrapped; !unwrapRetroArchState(bytes, bytes, unwrapped)) {
        return refuse(unwrapped);
    }
    if (isRzip(bytes)) {
        // A good one is unpacked as its file is read: this one could not be.
        return refuse("a damaged compressed RetroArch state");
    }
    Reader r{bytes};
    if (r.take(MAGIC.size()) != MAGIC || !r.ok) {
        return refuse("not a Bubble Fish saved state");
    }
    const std::uint64_t format = r.number(4);
    if (!r.ok) {
        return refuse("cut short");
    }
    if (format != FORMAT) {
        return refuse("a saved state of format " + std::to_string(format) +
                      "; this build reads format " + std::to_string(FORMAT));
    }
    const std::string_view identity = r.take(static_cast<std::size_t>(r.number(4)));
    const std::uint64_t payloadSize = r.number(4);
    const std::string_view payload = r.take(static_cast<std::size_t>(payloadSize));
    const std::size_t covered = r.at;
    const std::uint64_t sum = r.number(4);
    if (!r.ok) {
        return refuse("cut short");
    }
    if (r.at != bytes.size()) {
        return refuse("more bytes than a saved state holds");
    }
    if (sum != crc32Of(bytes.substr(0, covered))) {
        return refuse("damaged (its checksum does not match)");
    }
    if (!thisBuilds(identity)) {
        // Said as every face says it: from another release (by the release it names), or, of
        // this release, from another build of the game.
        const std::string release = std::string(BUBBLEFISH_VERSION) + "/";
        if (identity.substr(0, release.size()) != release) {
            return refuse("from another release (" +
                              shownText(identity.substr(0, identity.find('/'))) + "), not " +
                              BUBBLEFISH_VERSION,
                          Refusal::AnotherRelease);
        }
        return refuse("from another build of the game (" + shownText(identity) +
                          "), not this one (" + gameBuildIdentity() + ")",
                      Refusal::AnotherBuild);
    }
    static sim::MachineState machine;
    Reader p{payload};
    readMachine(p, machine);
    const std::string_view globals = p.take(globalBytes());
    if (!p.ok || p.at != payload.size()) {
        return refuse("the wrong size for a saved state of this build");
    }
    WorldState world{};
    std::size_t at = 0;
    for (const GameGlobal &global : GAME_GLOBALS) {
        std::memcpy(reinterpret_cast<char *>(&world) + global.offset, globals.data() + at,
                    global.size);
        at += global.size;
    }
    std::string problem = sim::machineProblem(machine);
    if (problem.empty()) {
        problem = savedWorldProblem(world);
    }
    if (problem.empty()) {
        problem = frameProblem(machine.frame);
    }
    if (!problem.empty()) {
        return refuse("holds a console that could not be: " + problem);
    }
    sim::restoreMachine(machine);
    at = 0;
    for (const GameGlobal &global : GAME_GLOBALS) {
        std::memcpy(global.host, globals.data() + at, global.size);
        at += global.size;
    }
    return true;
}

} // namespace host
