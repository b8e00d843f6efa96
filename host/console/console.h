// The whole console on the host: power it on, run passes of the game's main loop, and take the
// picture. Tests, the desktop player and the headless runner are built on this.
#pragma once

#include "host/frame.h"
#include "main.h"
#include "platform/sim/simulator.h"

#include <cstdint>
#include <string>

// The game's own main, renamed on the host: the start-up's call on the console. It returns here
// once sim::requestStop() has been called.
int gameMain();

namespace host {

// The start-up: every global of the game zero, the simulated console fresh, then the game's own
// first step (display mode and the start screen). The next pass is the loop's first.
void powerOn();

// One pass of the main loop: the key sample, then the handler of the current screen.
void pass();

// The passes of one display frame: passes until one more vertical blank has begun (the pass in
// which it begins finishes). After each pass, `afterPass(stateBefore)` is called with the screen
// state the pass began on; when it returns false the frame stops there, and so does this.
template <typename AfterPass> bool runFrame(AfterPass afterPass) {
    const std::uint64_t frameEnd = sim::vblanks() + 1;
    while (sim::vblanks() < frameEnd) {
        const s32 before = state;
        pass();
        if (!afterPass(before)) {
            return false;
        }
    }
    return true;
}

// Passes until `count` more vertical blanks have begun, then the pass that is running finishes.
void runFrames(std::uint64_t count);

// Powers on and begins a game with this seed: the start screen makes the passes that count up
// to it, the last one a START press. The next pass is the game's first frame of play. Seeds
// start at 2, since nothing is newly pressed on the first pass.
bool beginSeededGame(u32 gameSeed, std::string &error);

// The frame buffer now.
Frame frame();

} // namespace host
