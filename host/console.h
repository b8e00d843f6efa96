// The whole console on the host: power it on, run passes of the game's main loop, and take the
// picture. Tests, the desktop player and the headless runner are built on this.
#pragma once

#include "platform/host/simulator.h"

#include <array>
#include <cstdint>
#include <string>

// The game's own main, renamed on the host: the start-up's call on the console. It returns here
// once sim::requestStop() has been called.
int gameMain();

namespace host {

using Frame = std::array<u16, SCREEN_PIXELS>;

// The start-up: every global of the game zero, the simulated console fresh, then the game's own
// first step (display mode and the start screen). The next pass is the loop's first.
void powerOn();

// One pass of the main loop: the key sample, then the handler of the current screen.
void pass();

// Passes until `count` more vertical blanks have begun, then the pass that is running finishes.
void runFrames(std::uint64_t count);

// Powers on and begins a game with this seed: the start screen makes the passes that count up
// to it, the last one a START press. The next pass is the game's first frame of play. Seeds
// start at 2, since nothing is newly pressed on the first pass.
bool beginSeededGame(u32 gameSeed, std::string &error);

// The frame buffer now.
Frame frame();

} // namespace host
