// The screens and the main loop: which screen is showing, the sampled keys and the start-screen
// pass count that seeds each game.
#pragma once

#include "platform/hardware.h"

enum : s32 { START = 0, GAME = 1, WIN = 2, LOSE = 3 };

extern s32 state;
extern u32 seed;
extern u16 buttons;
extern u16 oldButtons;

void initialize();
void loopPass();

void goToStart();
void goToGame();
void goToWin();
void goToLose();

void start();
void game();
void win();
void lose();
