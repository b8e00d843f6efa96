// Every global of the game in one record, and the ranges the game's rules keep them in: what
// the lockstep compares and what both soaks check, on the host and on the cartridge.
#pragma once

#include "world/game.h"

#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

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

// Each number of the world's two records, by the name the game gives it: the lockstep names a
// difference by these, and the state-edge soak sets each in turn. The colour, the one field of
// 16 bits, is not among them.
template <typename Record> struct RecordField {
    const char *name;
    s32 Record::*member;
};
inline constexpr RecordField<Player> PLAYER_FIELDS[] = {{"row", &Player::row},
                                                        {"col", &Player::col},
                                                        {"oldRow", &Player::oldRow},
                                                        {"oldCol", &Player::oldCol},
                                                        {"speed", &Player::speed},
                                                        {"height", &Player::height},
                                                        {"width", &Player::width},
                                                        {"bubbleTimer", &Player::bubbleTimer},
                                                        {"bfishTimer", &Player::bfishTimer},
                                                        {"sfishTimer", &Player::sfishTimer},
                                                        {"bfishDelay", &Player::bfishDelay},
                                                        {"sfishDelay", &Player::sfishDelay}};
inline constexpr RecordField<Entity> ENTITY_FIELDS[] = {
    {"row", &Entity::row},       {"col", &Entity::col},           {"oldRow", &Entity::oldRow},
    {"oldCol", &Entity::oldCol}, {"velocity", &Entity::velocity}, {"height", &Entity::height},
    {"width", &Entity::width},   {"active", &Entity::active},     {"erased", &Entity::erased}};

// The tables hold every field but the colour, which takes the room of one more number.
static_assert(sizeof(Player) == (std::size(PLAYER_FIELDS) + 1) * sizeof(s32) &&
              sizeof(Entity) == (std::size(ENTITY_FIELDS) + 1) * sizeof(s32));

// The host build's globals as they stand.
WorldState hostWorld();

// Every number of a world but the keys the game last read (buttons, oldButtons), field by field
// (no padding): what the game did, for a digest of a play frame by frame, so that keys the game
// read and did nothing with leave it as it was.
std::vector<s32> worldNumbers(const WorldState &world);

// The first value out of its range, as "bfishes[1] column in play 230", or "". These hold at
// every moment the main loop can be stopped at, mid-pass included (the cartridge is looked at
// wherever a frame ends): the ranges of savedWorldProblem, but for the count of lives, which the
// end tests of a pass may not have seen yet. Until the first game, the world is all zero and only
// the state is checked.
std::string worldProblem(const WorldState &world, bool gameSeen);

// The first value of a world between two passes of the main loop that the game's rules could
// never have given it, or "": every screen state, count, timer, delay, position, size, colour and
// flag in the range the rules keep it in. A saved state is taken between passes, and one whose
// world is outside these is refused, since the game trusts its own values (a fish's row near
// 2^31 would overflow as it is drawn). Until the first game the world is all zero.
std::string savedWorldProblem(const WorldState &world);

// The first pixel whose colour is none that the game draws, as "pixel 1234 has colour 0x1234",
// or "".
std::string frameProblem(const u16 *frame);

} // namespace host
