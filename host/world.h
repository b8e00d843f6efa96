// Every global of the game in one record, and the ranges the game's rules keep them in: what
// the lockstep compares and what both soaks check, on the host and on the cartridge.
#pragma once

#include "world/game.h"

#include <cstddef>
#include <string>

namespace host {

struct WorldState {
    s32 state;
    u32 seed;
    u16 buttons;
    u16 oldButtons;
    s32 lives;
    Player player;
    Entity bubbles[3];
    Entity bfishes[2];
    Entity sfishes[2];
};

// Every global of the game, once: its name (the symbol in the cartridge's .elf), the host
// build's variable, its size, and its place in a WorldState. Power-on, hostWorld and the
// cartridge's consoleWorld all walk this table.
struct GameGlobal {
    const char *name;
    void *host;
    std::size_t size;
    std::size_t offset;
};
extern const GameGlobal GAME_GLOBALS[9];

// The host build's globals as they stand.
WorldState hostWorld();

// The first value out of its range, as "bfishes[1] in play at column 230, row 40", or "". These
// hold at every moment the main loop can be stopped at, mid-pass included (the cartridge is
// looked at wherever a frame ends). Until the first game, the world is all zero and only the
// state is checked.
std::string worldProblem(const WorldState &world, bool gameSeen);

} // namespace host
