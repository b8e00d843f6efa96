// Hands that play the game.
#include "tests/hands.h"

#include "world/game.h"

namespace host {
namespace {

u16 towards(s32 targetRow) {
    if (targetRow < player.row) {
        return KEY_UP;
    }
    if (targetRow > player.row) {
        return KEY_DOWN;
    }
    return 0;
}

} // namespace

u16 hungryHands(int pass) {
    const Entity *food = nullptr;
    for (const Entity &fish : sfishes) {
        if (fish.active == 1 && fish.col >= 34 && (food == nullptr || fish.col < food->col)) {
            food = &fish;
        }
    }
    for (const Entity &fish : bfishes) {
        // A big fish close by on the player's rows: get out of its way.
        if (fish.active == 1 && fish.col < 90 && fish.col > 10 && fish.row - 12 < player.row &&
            player.row < fish.row + 15) {
            return fish.row + 7 > player.row + 5 || fish.row + 20 > 150 ? KEY_UP : KEY_DOWN;
        }
    }
    u16 keys = food != nullptr ? towards(food->row - 2) : towards(60);
    if (pass % 2 == 0) {
        keys |= KEY_A;
    }
    return keys;
}

u16 carelessHands(int) {
    for (const Entity &fish : bfishes) {
        if (fish.active == 1 && fish.col >= 22) {
            return towards(fish.row);
        }
    }
    return 0;
}

} // namespace host
