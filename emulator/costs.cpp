// Measuring the cartridge's costs in the mGBA core.
#include "emulator/costs.h"

#include "main.h"

#include <algorithm>
#include <limits>

namespace emulator {

bool measureNextCall(Console &console, std::uint32_t entry, Call &call, std::uint64_t limit) {
    if (!console.stepTo(entry, limit)) {
        return false;
    }
    const std::uint64_t start = console.cycles();
    const std::uint32_t back = console.linkRegister() & ~1u;
    while (console.programCounter() != back) {
        console.step();
    }
    call.cycles = console.cycles() - start;
    call.endLine = console.read16(VCOUNT_ADDRESS);
    return true;
}

bool stepToKeyRead(Console &console, std::uint64_t &cycle, std::uint64_t limit) {
    // The compiler has inlined the loop into main and made several copies of the read; the
    // player's own reads lie outside it.
    const Symbol &main = console.symbol("main");
    const auto isLoopRead = [&] {
        const std::uint32_t pc = console.programCounter();
        return pc >= main.address && pc < main.address + main.size &&
               console.loadsHalfwordFrom(KEYINPUT_ADDRESS);
    };
    for (std::uint64_t i = 0; !isLoopRead(); ++i) {
        if (i == limit) {
            return false;
        }
        console.step();
    }
    cycle = console.cycles();
    return true;
}

namespace {

// Walks the main loop from one pass's key read to the next: `at` is the cycle of the read the
// console is about to make.
class PassWalker {
  public:
    PassWalker(Console &console, std::uint64_t at) : console_(console), at_(at) {}

    // Makes the read with `held` down, runs to the next pass's read and gives the cycles between.
    bool pass(u16 held, std::uint64_t &cost) {
        console_.holdKeys(held);
        console_.step();
        std::uint64_t next = 0;
        if (!stepToKeyRead(console_, next)) {
            return false;
        }
        cost = next - at_;
        at_ = next;
        return true;
    }

  private:
    Console &console_;
    std::uint64_t at_;
};

// The core starts the image part of the way through a line. Each change of VCOUNT seen while
// stepping from the first instruction pins that down: the core begins whatever is due before it
// starts an instruction, so a line that is new after a step began after the previous step started
// and no later than this one did. The cycles since host cycle 0 (line 0 of frame 0) at the core's
// first instruction are those that every change allows. The start-up alone may not pin them (an
// instruction from EWRAM is slow, and the windows wide), so the steps go on past it, for up to
// four frames, until they do.
bool pinStart(Console &console, std::uint64_t &startLine, std::uint64_t &offset,
              std::string &error) {
    console.reset();
    console.holdKeys(0);
    startLine = console.read16(VCOUNT_ADDRESS);
    std::uint64_t lowest = 0;
    std::uint64_t highest = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t changes = 0;
    u16 line = static_cast<u16>(startLine);
    std::uint64_t previous = 0;
    bool first = true;
    const std::uint64_t reset = console.cycles();
    while (changes == 0 || lowest != highest) {
        if (console.cycles() - reset >= 4 * CYCLES_PER_FRAME) {
            error = "the cycle the core starts the image on is not pinned down: between " +
                    std::to_string(lowest) + " and " + std::to_string(highest);
            return false;
        }
        const std::uint64_t started = console.cycles() - reset;
        console.step();
        const u16 now = console.read16(VCOUNT_ADDRESS);
        if (now != line) {
            line = now;
            ++changes;
            const std::uint64_t lineStart = (startLine + changes) * CYCLES_PER_LINE;
            lowest = std::max(lowest, lineStart - started);
            if (!first) {
                highest = std::min(highest, lineStart - previous - 1);
            }
        }
        previous = started;
        first = false;
    }
    offset = lowest;
    return true;
}

// From the first instruction to main's; `reset` is the cycle the image began on.
bool stepStartUp(Console &console, std::uint64_t &reset, std::string &error) {
    console.reset();
    console.holdKeys(0);
    reset = console.cycles();
    const std::uint32_t main = console.symbol("main").address;
    for (std::uint64_t i = 0; console.programCounter() != main; ++i) {
        if (i == 4 * CYCLES_PER_FRAME) {
            error = "the image's start-up never reached main";
            return false;
        }
        console.step();
    }
    return true;
}

} // namespace

bool measureCartridgeCosts(Console &console, host::CartridgeCosts &costs, std::string &error) {
    costs = host::CartridgeCosts{};
    std::uint64_t offset = 0;
    if (!pinStart(console, costs.startLine, offset, error)) {
        return false;
    }
    std::uint64_t reset = 0;
    if (!stepStartUp(console, reset, error)) {
        return false;
    }
    costs.startLineCycle = offset - costs.startLine * CYCLES_PER_LINE;
    costs.startUp = console.cycles() - reset;

    Call fill{};
    Call pressStart{};
    std::uint64_t firstRead = 0;
    if (!measureNextCall(console, console.symbol("fillScreen").address, fill) ||
        !measureNextCall(console, console.symbol("drawString").address, pressStart) ||
        !stepToKeyRead(console, firstRead)) {
        error = "the cartridge drew no start screen";
        return false;
    }
    costs.fillScreen = fill.cycles;
    costs.pressStart = pressStart.cycles;
    costs.mainRest = firstRead - reset - costs.startUp - fill.cycles - pressStart.cycles;

    PassWalker walker(console, firstRead);
    // Each pass below is named for what it measures. A pass with START let go must cost what one
    // with it held does, since only the previous sample counts; `again` checks each such pair, and
    // that a copy of the read costs the same the next time. `game` and `press` are passes the
    // table does not need.
    std::uint64_t again = 0;
    std::uint64_t game = 0;
    std::uint64_t press = 0;
    std::uint64_t returnPass = 0;
    std::uint64_t firstReturnPass = 0;
    const u16 startAndB = KEY_START | KEY_B;
    const auto same = [&](u16 held, std::uint64_t cost) {
        return walker.pass(held, again) && again == cost;
    };
    const bool walked =
        // Power-on, START up; a game given up at once; the lose screen with START up, then
        // pressed, held on the start screen and let go.
        walker.pass(0, costs.firstPass) && walker.pass(0, costs.startPassIdle) &&
        same(0, costs.startPassIdle) && walker.pass(KEY_START, costs.pressPass) &&
        walker.pass(KEY_B, game) && walker.pass(0, costs.endFirstPassIdle) &&
        walker.pass(0, costs.endPassIdle) && same(0, costs.endPassIdle) &&
        walker.pass(KEY_START, returnPass) && walker.pass(KEY_START, costs.returnedPass) &&
        walker.pass(KEY_START, costs.startPassHeld) && same(KEY_START, costs.startPassHeld) &&
        same(0, costs.startPassHeld) && same(0, costs.startPassIdle) &&
        // START held into the lose screen, then let go there.
        walker.pass(KEY_START, press) && walker.pass(startAndB, game) &&
        walker.pass(startAndB, costs.endFirstPassHeld) &&
        walker.pass(startAndB, costs.endPassHeld) && same(startAndB, costs.endPassHeld) &&
        same(0, costs.endPassHeld) && same(0, costs.endPassIdle) &&
        // Back, and START let go at once; START held into the lose screen and let go on its
        // first pass.
        same(KEY_START, returnPass) && same(0, costs.returnedPass) &&
        same(0, costs.startPassIdle) && walker.pass(KEY_START, press) &&
        walker.pass(startAndB, game) && same(0, costs.endFirstPassHeld) &&
        same(0, costs.endPassIdle) &&
        // Back; a game given up with START up, and START pressed on the lose screen's first pass.
        same(KEY_START, returnPass) && walker.pass(0, again) && walker.pass(0, again) &&
        walker.pass(KEY_START, press) && walker.pass(KEY_B, game) &&
        walker.pass(KEY_START, firstReturnPass) && same(KEY_START, costs.returnedPass);
    if (!walked) {
        error = "the cartridge's passes are not the ones measured for: a copy of the key read "
                "cost " +
                std::to_string(again) + " cycles the next time";
        return false;
    }
    costs.returnRest = returnPass - costs.fillScreen - costs.pressStart;
    costs.endFirstReturnRest = firstReturnPass - costs.fillScreen - costs.pressStart;

    // Power-on again, START held from the first pass: the same first pass.
    console.reset();
    console.holdKeys(KEY_START);
    std::uint64_t heldFirstRead = 0;
    if (!stepToKeyRead(console, heldFirstRead, 8 * CYCLES_PER_FRAME)) {
        error = "the cartridge drew no start screen";
        return false;
    }
    PassWalker heldWalker(console, heldFirstRead);
    if (!heldWalker.pass(KEY_START, again) || again != costs.firstPass) {
        error = "the first pass costs " + std::to_string(again) + " cycles with START held, " +
                std::to_string(costs.firstPass) + " without";
        return false;
    }
    return true;
}

std::string costTable(const host::CartridgeCosts &costs) {
    std::string table;
    for (const host::CartridgeCost &entry : host::CARTRIDGE_COST_FIELDS) {
        table +=
            "    ." + std::string(entry.name) + " = " + std::to_string(costs.*entry.field) + ",\n";
    }
    return table;
}

} // namespace emulator
