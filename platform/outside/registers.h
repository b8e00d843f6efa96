// The console's registers as a program outside the console sees them: not at all. A face, the
// board and the host's libraries read the console's sizes and keys in hardware.h and reach the
// game through the session; only the console itself (the game and the play around it) and the
// tests that look inside it are built with the simulated registers of platform/sim.
#pragma once
