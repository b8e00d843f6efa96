// board-keys: key scripts from power-on for the board's tests, played by the test hands:
//   board-keys win|lose|give-up IDLE
// waits IDLE frames on the start screen, presses START, then plays until the game ends (win: the
// hungry hands, lose: the careless ones, give-up: the hungry hands for a second, then B), and
// prints the keys of every frame as a script.
#include "host/console/console.h"
#include "host/keyscript.h"
#include "main.h"
#include "tests/hands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fputs("usage: board-keys win|lose|give-up IDLE\n", stderr);
        return 2;
    }
    const std::string ending = argv[1];
    u16 (*hands)(int) = ending == "lose" ? host::carelessHands : host::hungryHands;
    const long idle = std::strtol(argv[2], nullptr, 10);
    host::KeyScript script;
    host::powerOn();
    const auto frame = [&](u16 held) {
        script.append(held);
        sim::holdKeys(held);
        host::runFrames(1);
    };
    for (long i = 0; i < idle; ++i) {
        frame(0);
    }
    frame(KEY_START);
    for (int pass = 0; state == GAME && pass < 100000; ++pass) {
        frame(ending == "give-up" && pass == 60 ? KEY_B : hands(pass));
    }
    const s32 wanted = ending == "win" ? WIN : LOSE;
    if (state != wanted) {
        std::fprintf(stderr, "board-keys: the game ended on state %d, not %d\n", state, wanted);
        return 1;
    }
    std::fputs(host::keyScriptLines(script).c_str(), stdout);
    return 0;
}
