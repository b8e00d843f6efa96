// The game's globals in one record, and their ranges.
#include "host/console/world.h"

#include "main.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace host {

// Each global has the same name as its field of WorldState.
// clang-format off
#define GAME_GLOBAL(name) GameGlobal{#name, &(name), sizeof(name), offsetof(WorldState, name)}
// clang-format on

const GameGlobal GAME_GLOBALS[9] = {
    GAME_GLOBAL(state),      GAME_GLOBAL(seed),    GAME_GLOBAL(buttons),
    GAME_GLOBAL(oldButtons), GAME_GLOBAL(lives),   GAME_GLOBAL(player),
    GAME_GLOBAL(bubbles),    GAME_GLOBAL(bfishes), GAME_GLOBAL(sfishes)};

#undef GAME_GLOBAL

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

std::vector<s32> worldNumbers(const WorldState &world) {
    std::vector<s32> numbers = {world.state, static_cast<s32>(world.seed), world.lives};
    for (const auto &field : PLAYER_FIELDS) {
        numbers.push_back(world.player.*field.member);
    }
    numbers.push_back(world.player.color);
    const auto entities = [&](const Entity *each, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            for (const auto &field : ENTITY_FIELDS) {
                numbers.push_back(each[i].*field.member);
            }
            numbers.push_back(each[i].color);
        }
    };
    entities(world.bubbles, std::size(world.bubbles));
    entities(world.bfishes, std::size(world.bfishes));
    entities(world.sfishes, std::size(world.sfishes));
    return numbers;
}

namespace {

// Checks one value after another and keeps the first that is out of its range, named by the
// object it belongs to (if any) and the field.
struct Ranges {
    std::string problem;
    const char *object = "";
    int index = -1;

    void check(const char *field, s32 value, s32 low, s32 high) {
        if (problem.empty() && (value < low || value > high)) {
            problem = object;
            if (index >= 0) {
                problem += "[" + std::to_string(index) + "] ";
            }
            problem += std::string(field) + " " + std::to_string(value);
        }
    }
    void exactly(const char *field, s32 value, s32 wanted) { check(field, value, wanted, wanted); }
    void flag(const char *field, s32 value) { check(field, value, 0, 1); }
};

// The size, colour and speed a kind is always given, and the columns and rows its records can
// stand on; an object in play stands within the tighter of them.
struct ObjectRanges {
    const char *kind;
    s32 width;
    s32 height;
    u16 color;
    s32 minCol;
    s32 maxCol;
    s32 minRow;
    s32 maxRow;
    s32 minOldCol;
    s32 maxOldCol;
    s32 minActiveCol;
    s32 maxActiveCol;
    s32 minActiveRow;
};

// Bubbles: waiting at column 0, row -3; spawned at column 56 in front of the mouth (rows 4 to
// 154 as the player moves); in play until the row above the screen. Their first erase is where
// the player starts, at column 40. Big and small fish: spawned at column 210 or 220 on rows 0 to
// 119 or 10 to 119, in play down to column 0, and out of play at -1 or wherever they touched.
constexpr ObjectRanges BUBBLE_RANGES{"bubbles", 3, 3, 0x7FFF, 0, 56, -3, 154, 0, 56, 56, 56, -1};
constexpr ObjectRanges BIG_FISH_RANGES{"bfishes", 20, 15,  0x7C00, -1,  210, 0,
                                       119,       -1, 210, 0,      209, 0};
constexpr ObjectRanges SMALL_FISH_RANGES{"sfishes", 8,  5,   0x7C1F, -1,  220, 10,
                                         119,       -1, 220, 0,      219, 10};

void checkObject(Ranges &r, const Entity &e, const ObjectRanges &k, int index) {
    r.object = k.kind;
    r.index = index;
    r.flag("active", e.active);
    r.flag("erased", e.erased);
    r.exactly("width", e.width, k.width);
    r.exactly("height", e.height, k.height);
    r.exactly("colour", e.color, k.color);
    r.exactly("velocity", e.velocity, -1);
    r.check("column", e.col, k.minCol, k.maxCol);
    r.check("row", e.row, k.minRow, k.maxRow);
    r.check("last column", e.oldCol, k.minOldCol, k.maxOldCol);
    r.check("last row", e.oldRow, k.minRow, k.maxRow);
    if (e.active == 1) {
        r.check("column in play", e.col, k.minActiveCol, k.maxActiveCol);
        r.check("row in play", e.row, k.minActiveRow, k.maxRow);
    }
}

bool allZero(const WorldState &w) {
    WorldState zero{};
    zero.state = w.state;
    zero.seed = w.seed;
    zero.buttons = w.buttons;
    zero.oldButtons = w.oldButtons;
    return std::memcmp(&zero.lives, &w.lives, sizeof(WorldState) - offsetof(WorldState, lives)) ==
           0;
}

// Everything but the count of lives, which is the same whether the world is looked at between
// passes or in the middle of one.
void checkWorld(Ranges &r, const WorldState &w) {
    const Player &p = w.player;
    r.check("player row", p.row, 0, 150);
    r.check("player last row", p.oldRow, 0, 150);
    r.exactly("player column", p.col, 40);
    r.exactly("player last column", p.oldCol, 40);
    r.exactly("player speed", p.speed, 1);
    r.exactly("player width", p.width, 15);
    r.exactly("player height", p.height, 10);
    r.exactly("player colour", p.color, 0x031F);
    // Timers count up from 1 after each spawn, and start at 40 in a new game.
    if (p.bubbleTimer != 40) {
        r.check("player bubble timer", p.bubbleTimer, 1, 30);
    }
    r.check("player big fish timer", p.bfishTimer, 1, 169);
    r.check("player small fish timer", p.sfishTimer, 1, 169);
    r.check("player big fish delay", p.bfishDelay, 0, 169);
    r.check("player small fish delay", p.sfishDelay, 0, 169);
    for (int i = 0; i < 3; ++i) {
        checkObject(r, w.bubbles[i], BUBBLE_RANGES, i);
    }
    for (int i = 0; i < 2; ++i) {
        checkObject(r, w.bfishes[i], BIG_FISH_RANGES, i);
    }
    for (int i = 0; i < 2; ++i) {
        checkObject(r, w.sfishes[i], SMALL_FISH_RANGES, i);
    }
}

} // namespace

// In the middle of a pass the end tests may not have run yet: the count can be anything one
// update gives, -1 to 6, on any screen.
std::string worldProblem(const WorldState &w, bool gameSeen) {
    Ranges r;
    r.check("state", w.state, START, LOSE);
    if (!gameSeen || !r.problem.empty()) {
        return r.problem;
    }
    r.check("buttons", w.buttons, 0, KEYS_ALL);
    r.check("oldButtons", w.oldButtons, 0, KEYS_ALL);
    r.check("lives", w.lives, -1, 6);
    checkWorld(r, w);
    return r.problem;
}

std::string savedWorldProblem(const WorldState &w) {
    Ranges r;
    r.check("state", w.state, START, LOSE);
    r.check("buttons", w.buttons, 0, KEYS_ALL);
    r.check("oldButtons", w.oldButtons, 0, KEYS_ALL);
    if (allZero(w)) {
        r.exactly("state before the first game", w.state, START);
        return r.problem;
    }
    // In play the count is 1 to 4 after a frame: the very pass that takes it to 0 or below, or to
    // 5 or above, leaves for an end screen. The pass of the START press runs an update with no end
    // tests, and can leave 5 there, by eating both small fish, which are then out of play. So one
    // frame takes the count at most to 6 (two small fish at 4) and at least to -1 (two big fish
    // at 1); a win is 5 or 6, and B can end a game on any count, the winning one too. The start
    // screen keeps the count the last game ended on.
    switch (w.state) {
    case GAME:
        if (r.problem.empty() && w.lives == 5 &&
            (w.sfishes[0].active != 0 || w.sfishes[1].active != 0)) {
            r.problem = "lives in play 5 with a small fish in play";
        }
        r.check("lives in play", w.lives, 1, 5);
        break;
    case WIN:
        r.check("lives on the win screen", w.lives, 5, 6);
        break;
    default:
        r.check("lives", w.lives, -1, 6);
        break;
    }
    checkWorld(r, w);
    return r.problem;
}

std::string frameProblem(const u16 *frame) {
    // Water, orange, black, white, blue, magenta, and the three screens' fills.
    constexpr u16 DRAWN[] = {0x7FE0, 0x031F, 0x0000, 0x7FFF, 0x7C00,
                             0x7C1F, 0x7760, 0x03E0, 0x001F};
    for (s32 i = 0; i < SCREEN_PIXELS; ++i) {
        if (std::find(std::begin(DRAWN), std::end(DRAWN), frame[i]) == std::end(DRAWN)) {
            char colour[8];
            std::snprintf(colour, sizeof colour, "0x%04X", frame[i]);
            return "pixel " + std::to_string(i) + " has colour " + colour;
        }
    }
    return "";
}

} // namespace host
