// The console on the host.
#include "host/console/console.h"

#include "drawing/myLib.h"
#include "host/console/cartridge_costs.h"
#include "host/console/world.h"
#include "main.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace host {

namespace {

// The costs charged (chargeAs).
const CartridgeCosts *charged = &CARTRIDGE_COSTS;

bool startDown(u16 keys) {
    return (keys & KEY_START) == 0;
}

// Whether no pass has run since power-on.
bool freshFromPowerOn() {
    return state == START && seed == 0 && buttons == 0 && oldButtons == 0;
}

// What a still screen's pass costs when it starts from the loop's usual copy of the key read: it
// turns on START in the previous sample alone.
std::uint64_t usualPassCost(bool endScreen, u16 previous) {
    if (endScreen) {
        return startDown(previous) ? charged->endPassHeld : charged->endPassIdle;
    }
    return startDown(previous) ? charged->startPassHeld : charged->startPassIdle;
}

// A pass whose cost is the cartridge's, as a whole: the screen it leads to is drawn, and the
// clock then moves on by `cycles`.
void chargedPass(std::uint64_t cycles) {
    sim::beginCharged();
    loopPass();
    sim::endCharged(cycles);
}

// A start-screen pass, priced by the copy of the key read it starts from and by START in the
// previous sample; a START press begins the game.
void startPass() {
    if (newlyPressed(KEY_START, buttons, sim::core.keys)) {
        chargedPass(charged->pressPass);
        return;
    }
    std::uint64_t cycles = usualPassCost(false, buttons);
    if (freshFromPowerOn()) {
        cycles = charged->firstPass;
    } else if (newlyPressed(KEY_START, oldButtons, buttons)) {
        cycles = charged->returnedPass; // the last pass was the end screen's, and saw the press
    }
    sim::setKeyReadCycles(cycles);
    loopPass();
}

// An end-screen pass; the first comes straight after the game's last pass, which read the beam.
void endPass() {
    const bool first = sim::polledSinceKeyRead();
    if (newlyPressed(KEY_START, buttons, sim::core.keys)) {
        chargedPass(charged->fillScreen + charged->pressStart +
                    (first ? charged->endFirstReturnRest : charged->returnRest));
        return;
    }
    if (first) {
        sim::setKeyReadCycles(startDown(buttons) ? charged->endFirstPassHeld
                                                 : charged->endFirstPassIdle);
    } else {
        sim::setKeyReadCycles(usualPassCost(true, buttons));
    }
    loopPass();
}

// Every pass of a still screen before the one on which the next blank begins, worked out rather
// than run: each starts from the loop's usual copy of the key read and costs `cost` cycles, sees
// the same keys as the pass before it (so none is newly pressed) and, on the start screen, counts
// one in `seed`; nothing else of the machine or the game changes. The pass that reaches the blank
// is left to run, so that the blank begins inside its key read, as on the cartridge. At most
// `most` passes are worked out; it gives how many were.
std::uint64_t spinUntilTheBlank(std::uint64_t cost,
                                std::uint64_t most = std::numeric_limits<std::uint64_t>::max()) {
    const std::uint64_t time = sim::now();
    const std::uint64_t blank = sim::core.nextVBlank;
    if (time >= blank) {
        return 0;
    }
    const std::uint64_t before = std::min((blank - time + cost - 1) / cost - 1, most);
    if (before == 0) {
        return 0;
    }
    sim::advance(before * cost);
    if (state == START) {
        seed += static_cast<u32>(before);
    }
    return before;
}

// The start-up zeroes every global of the game.
void clearGlobals() {
    for (const GameGlobal &global : GAME_GLOBALS) {
        std::memset(global.host, 0, global.size);
    }
}

} // namespace

void chargeAs(const CartridgeCosts &costs) {
    charged = &costs;
}

// The cartridge is started part of the way down the screen, and its start-up code runs before
// main draws the start screen. A blank begins during the start-up: the cartridge's first frame
// ends there, before the game has read a key, and the host's first frame is its second.
void powerOn() {
    sim::reset();
    clearGlobals();
    sim::advance(charged->startLine * CYCLES_PER_LINE + charged->startLineCycle);
    sim::advance(charged->startUp);
    sim::beginCharged();
    initialize();
    sim::endCharged(charged->fillScreen + charged->pressStart + charged->mainRest);
}

// The still screens cost what they cost on the cartridge; play keeps the host's own model of its
// reads and stores.
void pass() {
    switch (state) {
    case START:
        startPass();
        break;
    case WIN:
    case LOSE:
        endPass();
        break;
    default:
        sim::setKeyReadCycles(sim::KEY_READ_CYCLES);
        loopPass();
        break;
    }
}

// Keys change only between frames. Once a still screen's pass has seen the same keys as the one
// before it, every further pass of the frame starts from the loop's usual copy of the key read,
// costs the same and begins nothing: all but the last of them are worked out at once, and the
// last runs.
void runFrames(std::uint64_t count) {
    const std::uint64_t target = sim::vblanks() + count;
    while (sim::vblanks() < target) {
        pass();
        if (buttons != oldButtons || buttons != sim::core.keys) {
            continue;
        }
        const bool endScreen = state == WIN || state == LOSE;
        const bool usual =
            (state == START && !freshFromPowerOn()) || (endScreen && !sim::polledSinceKeyRead());
        if (!usual) {
            continue;
        }
        const std::uint64_t cost = usualPassCost(endScreen, buttons);
        sim::setKeyReadCycles(cost);
        while (sim::vblanks() < target) {
            spinUntilTheBlank(cost);
            loopPass();
        }
    }
}

bool beginSeededGame(u32 gameSeed, std::string &error) {
    if (gameSeed < 2) {
        error = "a game's seed is at least 2: the start screen's first pass cannot begin one";
        return false;
    }
    // A seeded game starts where it always has, so every seeded replay plays as it did: the
    // console on at line 0, and the start screen on the host's own model of its reads and
    // stores.
    sim::reset();
    clearGlobals();
    initialize();
    sim::holdKeys(0);
    // Each start-screen pass counts one; a count that falls behind will never get there. Past the
    // first two, with no key held, every pass is the one before it again: a key read and a count.
    // Those before the next blank are worked out at once (up to the seed), and the blank's own
    // pass runs, so that however high the seed it costs a pass a frame.
    for (u32 counted = 0; seed + 1 < gameSeed;) {
        if (state != START || seed != counted) {
            error = "the start screen stopped counting at " + std::to_string(seed) +
                    ", short of seed " + std::to_string(gameSeed);
            return false;
        }
        const std::uint64_t ahead =
            counted < 2 ? 0 : spinUntilTheBlank(sim::core.keyReadCycles, gameSeed - 1 - seed);
        if (ahead > 0) {
            counted += static_cast<u32>(ahead);
            continue;
        }
        loopPass();
        ++counted;
    }
    sim::holdKeys(KEY_START);
    loopPass();
    sim::holdKeys(0);
    if (state != GAME || seed != gameSeed) {
        error = "START began no game with seed " + std::to_string(gameSeed);
        return false;
    }
    return true;
}

Frame frame() {
    Frame copy;
    std::copy_n(sim::frameBuffer(), SCREEN_PIXELS, copy.begin());
    return copy;
}

} // namespace host
