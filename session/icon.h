// The game's icon as the game draws it: the player's fish in the water.
#pragma once

#include "host/frame.h"

namespace session {

// Powers on and draws the player's fish at its starting place on the water's colour, as the
// game's own drawing does: the whole screen, with the fish across columns 36 to 54 and rows 80
// to 89.
host::Frame iconPicture();

} // namespace session
