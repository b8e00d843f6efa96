// The screens and the main loop. Each pass samples the keys and runs the handler of the screen
// that is showing; only play waits for the display, once per frame.
#include "main.h"

#include "drawing/myLib.h"
#include "drawing/text.h"
#include "world/game.h"

#include <cstdlib>

s32 state;
u32 seed;
u16 buttons;
u16 oldButtons;

int main() {
    initialize();
    while (keepRunning()) {
        loopPass();
    }
    return 0;
}

void initialize() {
    DISPCNT = MODE_3 | BG2_ENABLE;
    goToStart();
}

// Both key words start at 0, every key held, so nothing is newly pressed on the first pass.
void loopPass() {
    oldButtons = buttons;
    buttons = KEYINPUT;
    switch (state) {
    case START:
        start();
        break;
    case GAME:
        game();
        break;
    case WIN:
        win();
        break;
    case LOSE:
        lose();
        break;
    default:
        break;
    }
}

namespace {

// A screen of one colour with one line of text on row 70: the start and the end screens.
void showScreen(s32 screen, u16 fill, s32 x, const char *text, u16 ink) {
    state = screen;
    fillScreen(fill);
    drawString(x, 70, text, ink);
}

} // namespace

void goToStart() {
    showScreen(START, 0x7760, 80, "Press Start", 0x7C00);
}

// The world's first update runs here, in the pass of the START press; it is drawn, after a second
// update, in the next pass.
void goToGame() {
    state = GAME;
    fillScreen(0x7FE0);
    drawFirstLife(0x031F);
    drawSecondLife(0x031F);
    drawThirdLife(0x031F);
    updateGame();
}

void goToWin() {
    showScreen(WIN, 0x03E0, 90, "You Win!", 0x0000);
}

void goToLose() {
    showScreen(LOSE, 0x001F, 50, "Better Luck Next Time", 0x0000);
}

// The pass count since power-on seeds the game, so how long the player waits here decides it.
void start() {
    ++seed;
    if (newlyPressed(KEY_START, oldButtons, buttons)) {
        std::srand(seed);
        initGame();
        goToGame();
    }
}

// Two big fish can take the count past 0, and two small fish past 5, in one update; the game
// ends all the same. A B press in the same frame as a win still ends on the lose screen.
void game() {
    updateGame();
    waitForVBlank();
    drawGame();
    if (lives <= 0) {
        goToLose();
    }
    if (lives >= 5) {
        goToWin();
    }
    if (newlyPressed(KEY_B, oldButtons, buttons)) {
        goToLose();
    }
}

namespace {

// Both end screens wait for START, and it leads back to the start screen.
void leaveEndScreen() {
    if (newlyPressed(KEY_START, oldButtons, buttons)) {
        goToStart();
    }
}

} // namespace

void win() {
    leaveEndScreen();
}

void lose() {
    leaveEndScreen();
}
