// The console on the host.
#include "host/console.h"

#include "host/world.h"
#include "main.h"

#include <algorithm>
#include <cstring>

namespace host {

// A global missing from GAME_GLOBALS would keep its value from the last run, unless initialize()
// sets it.
void powerOn() {
    sim::reset();
    for (const GameGlobal &global : GAME_GLOBALS) {
        std::memset(global.host, 0, global.size);
    }
    initialize();
}

void pass() {
    loopPass();
}

void runFrames(std::uint64_t count) {
    // The target is an absolute count, so a `count` of 0 runs no pass.
    const std::uint64_t target = sim::vblanks() + count;
    while (sim::vblanks() < target) {
        pass();
    }
}

bool beginSeededGame(u32 gameSeed, std::string &error) {
    // Refused before powerOn(), so the running console is left as it was.
    if (gameSeed < 2) {
        error = "a game's seed is at least 2: the start screen's first pass cannot begin one";
        return false;
    }
    powerOn();
    sim::holdKeys(0);
    // Each start-screen pass counts one; a count that falls behind will never get there.
    for (u32 passes = 1; seed + 1 < gameSeed; ++passes) {
        if (state != START || seed != passes - 1) {
            error = "the start screen stopped counting at " + std::to_string(seed) +
                    ", short of seed " + std::to_string(gameSeed);
            return false;
        }
        pass();
    }
    // The loop stops one short because the START pass counts too: for seed 5, four idle passes
    // reach 4 and this one makes it 5.
    sim::holdKeys(KEY_START);
    pass();
    // Released before the check, so no key stays held whether the game began or not.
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
