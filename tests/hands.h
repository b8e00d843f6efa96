// Hands that play the game by looking at the world: the keys of the next pass, decided from the
// globals as they stand. The tests use them for whole games, the soak for long ones.
#pragma once

#include "platform/hardware.h"

namespace host {

// Chases the nearest small fish (that has not passed it), snapping at it with A every other pass,
// and gets out of the way of a big fish close by.
u16 hungryHands(int pass);
// Swims into the nearest big fish.
u16 carelessHands(int pass);

} // namespace host
