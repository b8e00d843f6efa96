// The cartridge in the emulator and the host build, run side by side on the same keys and the
// same seed, compared after every frame: the frame buffer and every global of the game.
#pragma once

#include "emulator/emulator.h"
#include "host/console/world.h"
#include "host/keyscript.h"
#include "world/game.h"

#include <optional>
#include <string>
#include <vector>

namespace emulator {

// Every global of the game, as it stands when a vertical blank begins.
using host::hostWorld;
using host::WorldState;

WorldState consoleWorld(const Console &console);

// The first field that differs, as "player.row: 80 on the console, 81 on the host", or "".
std::string worldDifference(const WorldState &console, const WorldState &host);

struct FrameDifference {
    int column;
    int row;
    u16 console;
    u16 host;
    int count;
};
std::optional<FrameDifference> frameDifference(const Frame &console, const Frame &host);

// A host game as the cartridge can replay it: its seed and the keys held in each pass from the
// START press that began it to its end.
struct GameRecording {
    u32 seed = 0;
    std::vector<u16> passKeys;
};

// Plays a key script (from power-on, as the desktop player records them) on the host alone and
// takes down its first game. False, with the reason, when the script begins no game.
bool recordGame(const host::KeyScript &script, GameRecording &game, std::string &error);

// Plays a key script from power-on on the cartridge, as the runner plays it on the host, and
// gives the picture the runner writes at its end. The cartridge's first frame is its start-up,
// before the game reads a key, so the script's frame N is the cartridge's N + 1; the runner's
// picture after frame N holds the drawing of the pass in which that frame's blank began, which
// the cartridge shows at the end of its next frame (run with no key held).
Frame playOnCartridge(Console &console, const host::KeyScript &script);

class Lockstep {
  public:
    // Loads the cartridge; bootToStartScreen powers both consoles on. Check ok() and error().
    Lockstep(const std::string &rom, const std::string &elf);
    bool ok() const { return error_.empty(); }
    const std::string &error() const { return error_; }

    // Powers the host on, lets the cartridge draw its start screen, and compares the two.
    bool bootToStartScreen();
    // Presses START on the start screen; the host begins its game with the seed the cartridge
    // passed to srand, and both are aligned on the first frame of play. `pressKeys` (START among
    // them) are held for the pass of the press, `firstKeys` for the game's first pass; a `seed`
    // is handed to the cartridge's srand in place of its own count.
    bool beginGame(u16 pressKeys = KEY_START, u16 firstKeys = 0, std::optional<u32> seed = {});
    // Replays a game recorded on the host (see recordGame) on both, frame for frame.
    bool replay(const struct GameRecording &game);
    // One frame of play with these keys held (KEY_ bits), compared on both.
    bool playFrame(u16 held);
    // After the game has ended: the end screens compared once the cartridge has drawn its own.
    bool compareEndScreen();
    // START on an end screen: both back on the start screen, compared.
    bool returnToStart();

    // From power-on with no seed given, as a key script plays: both consoles powered on, then a
    // frame at a time with the same keys on both. Each frame compares the screen state at the
    // blank and, once a game has begun, its seed: in play the whole world and the picture, on an
    // end screen the seed and the lives, and on a still screen held for two frames the picture.
    void powerOnBoth();
    bool scriptFrame(u16 held);

    s32 hostState() const;
    u32 consoleSeed() const;
    Console &console() { return console_; }

    // Where the last comparison failed, with PNGs written into `pictures` when it is not empty.
    const std::string &failure() const { return failure_; }
    void writePicturesTo(const std::string &directory) { pictures_ = directory; }

  private:
    bool compareFrames(const Frame &console, const Frame &host, const std::string &when);
    bool compareWorlds(const WorldState &console, const WorldState &host, const std::string &when);
    void hostPass(u16 held);
    bool settleConsoleOn(s32 wanted);

    Console console_;
    std::string error_;
    std::string failure_;
    std::string pictures_;
    std::uint64_t framesPlayed_ = 0;
    std::uint64_t scriptFrames_ = 0;
    s32 lastScreen_ = -1;
};

} // namespace emulator
