// The game's globals in one record, and their ranges.
#include "host/world.h"

#include "main.h"

#include <cstring>

namespace host {
namespace {

// Both flags must be 0 or 1 even for an entity out of play, but the position is tested only while
// active is 1, so an idle one may hold any position. The bounds are inclusive.
std::string entityProblem(const Entity &e, const char *kind, int index, s32 minCol, s32 maxCol,
                          s32 minRow, s32 maxRow) {
    const std::string name = std::string(kind) + "[" + std::to_string(index) + "]";
    if ((e.active != 0 && e.active != 1) || (e.erased != 0 && e.erased != 1)) {
        return name + ": active " + std::to_string(e.active) + ", erased " +
               std::to_string(e.erased);
    }
    if (e.active == 1 && (e.col < minCol || e.col > maxCol || e.row < minRow || e.row > maxRow)) {
        return name + " in play at column " + std::to_string(e.col) + ", row " +
               std::to_string(e.row);
    }
    return "";
}

} // namespace

// Each global has the same name as its field of WorldState.
// clang-format off
#define GAME_GLOBAL(name) GameGlobal{#name, &(name), sizeof(name), offsetof(WorldState, name)}
// clang-format on

const GameGlobal GAME_GLOBALS[9] = {
    GAME_GLOBAL(state),      GAME_GLOBAL(seed),    GAME_GLOBAL(buttons),
    GAME_GLOBAL(oldButtons), GAME_GLOBAL(lives),   GAME_GLOBAL(player),
    GAME_GLOBAL(bubbles),    GAME_GLOBAL(bfishes), GAME_GLOBAL(sfishes)};

#undef GAME_GLOBAL

// hostWorld copies the global's full size to the field's offset, so a field smaller than its
// global would let the copy run over the next one.
static_assert(sizeof(WorldState::bubbles) == sizeof(bubbles) &&
              sizeof(WorldState::player) == sizeof(player) &&
              sizeof(WorldState::sfishes) == sizeof(sfishes));

WorldState hostWorld() {
    WorldState w{};
    for (const GameGlobal &global : GAME_GLOBALS) {
        std::memcpy(reinterpret_cast<char *>(&w) + global.offset, global.host, global.size);
    }
    return w;
}

// Tests in a fixed order and returns at the first failure, so one message may stand for several
// problems.
std::string worldProblem(const WorldState &w, bool gameSeen) {
    if (w.state < START || w.state > LOSE) {
        return "state " + std::to_string(w.state);
    }
    // An all-zero world would fail below, since the player's column must be 40.
    if (!gameSeen) {
        return "";
    }
    const Player &p = w.player;
    // Only the row has a range; the other values are fixed, and a change in one of them fails too,
    // though the message gives just row and column.
    if (p.row < 0 || p.row > 150 || p.col != 40 || p.oldCol != 40 || p.speed != 1 ||
        p.width != 15 || p.height != 10 || p.color != 0x031F) {
        return "player at row " + std::to_string(p.row) + ", column " + std::to_string(p.col);
    }
    // The bubble timer is 40 between a game's reset and its first update.
    if (((p.bubbleTimer < 1 || p.bubbleTimer > 30) && p.bubbleTimer != 40) || p.bfishDelay < 0 ||
        p.bfishDelay > 169 || p.sfishDelay < 0 || p.sfishDelay > 169) {
        return "player timer " + std::to_string(p.bubbleTimer) + ", delays " +
               std::to_string(p.bfishDelay) + " and " + std::to_string(p.sfishDelay);
    }
    for (int i = 0; i < 3; ++i) {
        // The two 56s fix the column: a bubble in play may differ only in its row, from -1 to 154.
        auto problem = entityProblem(w.bubbles[i], "bubbles", i, 56, 56, -1, 154);
        // The velocity is held to -1 only for a bubble in play.
        if (problem.empty() && w.bubbles[i].active == 1 && w.bubbles[i].velocity != -1) {
            problem = "bubbles[" + std::to_string(i) + "] velocity";
        }
        if (!problem.empty()) {
            return problem;
        }
    }
    for (int i = 0; i < 2; ++i) {
        // Column 215 is out of range for bfishes yet allowed for sfishes; row 5 is the reverse.
        auto problem = entityProblem(w.bfishes[i], "bfishes", i, 0, 209, 0, 119);
        if (problem.empty()) {
            problem = entityProblem(w.sfishes[i], "sfishes", i, 0, 219, 10, 119);
        }
        if (!problem.empty()) {
            return problem;
        }
    }
    if (w.lives < -1 || w.lives > 6) {
        return "lives " + std::to_string(w.lives);
    }
    return "";
}

} // namespace host
