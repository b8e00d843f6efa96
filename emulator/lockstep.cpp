// Lockstep between the cartridge in the emulator and the host build.
//
// The emulator's frame ends as the vertical blank begins; on both consoles a frame of play is
// then between its world update and its drawing pass: the frame buffer shows the previous
// frame's drawing and the records this frame's update. The host takes its picture at the same
// moment, from inside waitForVBlank, through the simulator's vertical-blank hook.
#include "emulator/lockstep.h"

#include "host/console/console.h"
#include "host/files/png.h"
#include "main.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <type_traits>

namespace emulator {
namespace {

// consoleWorld fills these records byte by byte through a raw pointer, which is defined only for
// trivially copyable types.
static_assert(std::is_trivially_copyable_v<Player> && std::is_trivially_copyable_v<Entity>);

// The host's side of a comparison. `on` lets the hook copy at all; `taken` is cleared before a
// host pass or frame and checked after it, so one without a vertical blank is reported instead of
// being compared with the copy left from an earlier one.
struct Capture {
    bool on = false;
    bool taken = false;
    Frame frame{};
    WorldState world{};
};
// The hook is a plain function with no object behind it, so its state lives here and is shared by
// all Lockstep objects, as the host's game globals are.
Capture capture;

// Runs inside the host's pass, while the game is still waiting. If a pass or frame has several
// blanks, the last one's copy stays.
void captureAtVBlank(void *) {
    if (capture.on) {
        std::copy_n(sim::frameBuffer(), SCREEN_PIXELS, capture.frame.begin());
        capture.world = hostWorld();
        capture.taken = true;
    }
}

// Walks the table of member pointers and adds a message for each field that differs, `a` being the
// console's record and `b` the host's. The color is compared apart from the table and reported
// without its values.
template <typename Record, std::size_t N>
void addDifferences(std::vector<std::string> &out, const std::string &name, const Record &a,
                    const Record &b, const host::RecordField<Record> (&fields)[N]) {
    for (const auto &f : fields) {
        if (a.*f.member != b.*f.member) {
            out.push_back(name + "." + f.name + ": " + std::to_string(a.*f.member) +
                          " on the console, " + std::to_string(b.*f.member) + " on the host");
        }
    }
    if (a.color != b.color) {
        out.push_back(name + ".color differs");
    }
}

} // namespace

// Rebuilds the host's WorldState from the cartridge's memory: each global is found by its symbol
// and its bytes go to the offset the table gives. This needs the same size and layout on both
// sides; the constructor checks the sizes. Bytes that no global covers stay zero.
WorldState consoleWorld(const Console &console) {
    WorldState w{};
    auto *bytes = reinterpret_cast<unsigned char *>(&w);
    for (const host::GameGlobal &global : host::GAME_GLOBALS) {
        const std::uint32_t address = console.symbol(global.name).address;
        for (std::size_t i = 0; i < global.size; ++i) {
            bytes[global.offset + i] = console.read8(address + static_cast<std::uint32_t>(i));
        }
    }
    return w;
}

// Gives an empty string when the worlds agree, otherwise the first difference alone. The order of
// the checks therefore decides what is reported: a wrong state or seed hides the differences in
// the records after it.
std::string worldDifference(const WorldState &a, const WorldState &b) {
    std::vector<std::string> out;
    const auto scalar = [&out](const char *name, long long x, long long y) {
        if (x != y) {
            out.push_back(std::string(name) + ": " + std::to_string(x) + " on the console, " +
                          std::to_string(y) + " on the host");
        }
    };
    scalar("state", a.state, b.state);
    scalar("seed", a.seed, b.seed);
    scalar("buttons", a.buttons, b.buttons);
    scalar("oldButtons", a.oldButtons, b.oldButtons);
    scalar("lives", a.lives, b.lives);
    addDifferences(out, "player", a.player, b.player, host::PLAYER_FIELDS);
    for (int i = 0; i < 3; ++i) {
        addDifferences(out, "bubbles[" + std::to_string(i) + "]", a.bubbles[i], b.bubbles[i],
                       host::ENTITY_FIELDS);
    }
    for (int i = 0; i < 2; ++i) {
        addDifferences(out, "bfishes[" + std::to_string(i) + "]", a.bfishes[i], b.bfishes[i],
                       host::ENTITY_FIELDS);
        addDifferences(out, "sfishes[" + std::to_string(i) + "]", a.sfishes[i], b.sfishes[i],
                       host::ENTITY_FIELDS);
    }
    return out.empty() ? "" : out.front();
}

std::optional<FrameDifference> frameDifference(const Frame &a, const Frame &b) {
    std::optional<FrameDifference> found;
    for (int i = 0; i < SCREEN_PIXELS; ++i) {
        const auto index = static_cast<std::size_t>(i);
        if (a[index] != b[index]) {
            if (!found) {
                // Pixels run row by row, so on a 240-pixel line index 245 is column 5 of row 1.
                // The count starts at 0 because the increment below counts this pixel too.
                found = FrameDifference{i % SCREEN_WIDTH, i / SCREEN_WIDTH, a[index], b[index], 0};
            }
            ++found->count;
        }
    }
    return found;
}

// A failed load or a size mismatch is left in error_ and ends the construction early, before the
// hook is installed. A global that the .elf lacks throws from symbol() instead.
Lockstep::Lockstep(const std::string &rom, const std::string &elf) {
    if (!console_.load(rom, elf, error_)) {
        return;
    }
    // Both builds must lay the game's globals out alike for their bytes to be compared.
    for (const host::GameGlobal &global : host::GAME_GLOBALS) {
        if (console_.symbol(global.name).size != global.size) {
            error_ = elf + ": " + global.name + " is " +
                     std::to_string(console_.symbol(global.name).size) +
                     " bytes on the cartridge, " + std::to_string(global.size) + " on the host";
            return;
        }
    }
    sim::setVBlankHandler(captureAtVBlank, nullptr);
}

// The host build links the game itself, so this is the game's own global.
s32 Lockstep::hostState() const {
    return state;
}
u32 Lockstep::consoleSeed() const {
    // global() sign-extends four bytes, so a seed of 0xFFFFFFFF arrives as -1; the cast brings the
    // unsigned value back.
    return static_cast<u32>(console_.global("seed"));
}

// On a difference, failure_ gets the count and the first pixel, and both pictures are written when
// a directory is set. `when` serves as message and as file name.
bool Lockstep::compareFrames(const Frame &consoleFrame, const Frame &hostFrame,
                             const std::string &when) {
    const auto difference = frameDifference(consoleFrame, hostFrame);
    if (!difference) {
        return true;
    }
    char text[200];
    std::snprintf(text, sizeof text,
                  "%s: %d pixels differ, the first at column %d, row %d: 0x%04X on the console, "
                  "0x%04X on the host",
                  when.c_str(), difference->count, difference->column, difference->row,
                  difference->console, difference->host);
    failure_ = text;
    if (!pictures_.empty()) {
        std::filesystem::create_directories(pictures_);
        std::string name = when;
        // "frame 12 of play" becomes "frame-12-of-play", so the text adds no directories to the
        // path.
        for (char &c : name) {
            if (c == ' ' || c == '/' || c == ':') {
                c = '-';
            }
        }
        // A picture that cannot be written does not replace the difference as the reported
        // failure.
        std::string ignored;
        host::writePng(pictures_ + "/" + name + "-console.png", consoleFrame.data(), SCREEN_WIDTH,
                       SCREEN_HEIGHT, ignored);
        host::writePng(pictures_ + "/" + name + "-host.png", hostFrame.data(), SCREEN_WIDTH,
                       SCREEN_HEIGHT, ignored);
        failure_ += " (pictures in " + pictures_ + ")";
    }
    return false;
}

bool Lockstep::compareWorlds(const WorldState &consoleState, const WorldState &hostState,
                             const std::string &when) {
    const std::string difference = worldDifference(consoleState, hostState);
    if (difference.empty()) {
        return true;
    }
    failure_ = when + ": " + difference;
    return false;
}

void Lockstep::hostPass(u16 held) {
    sim::holdKeys(held);
    host::pass();
}

// Runs the cartridge until it is in `wanted` and has finished drawing that screen: its picture
// holds still over two frames.
bool Lockstep::settleConsoleOn(s32 wanted) {
    // Empty at first, and an empty optional equals no frame, so at least two frames run before the
    // screen can count as settled.
    std::optional<Frame> previous;
    for (int frame = 0; frame < 30; ++frame) {
        console_.runFrame();
        const Frame now = console_.videoMemory();
        // The state alone is not enough: it can already have changed while the screen is still
        // being drawn.
        if (console_.global("state") == wanted && previous == now) {
            return true;
        }
        previous = now;
    }
    failure_ = "the cartridge did not settle on screen state " + std::to_string(wanted);
    return false;
}

// Only the host is powered on here; the cartridge relies on the reset that ended load(). Capturing
// is off because the host's finished screen is read directly, not at a vertical blank.
bool Lockstep::bootToStartScreen() {
    host::powerOn();
    capture.on = false;
    console_.holdKeys(0);
    if (!settleConsoleOn(START)) {
        return false;
    }
    return compareFrames(console_.videoMemory(), host::frame(), "start screen after power-on");
}

// The cartridge goes first, because the seed it reaches tells how many start-screen passes the
// host has to make. Both must be on the start screen with START up.
bool Lockstep::beginGame(u16 pressKeys, u16 firstKeys, std::optional<u32> forcedSeed) {
    // On the cartridge: the press's keys held until a pass has seen START and seeded the game,
    // then the first pass's keys, as on the host.
    console_.holdKeys(pressKeys);
    if (!console_.stepTo(console_.symbol("srand").address, 2 * CYCLES_PER_FRAME)) {
        failure_ = "START on the cartridge's start screen began no game";
        return false;
    }
    if (forcedSeed) {
        // At the entry of srand, r0 holds its argument. The global is changed as well, since the
        // host counts up to the value read from it and the worlds are compared with it.
        console_.setRegister(0, *forcedSeed);
        console_.write32(console_.symbol("seed").address, *forcedSeed);
    }
    console_.holdKeys(firstKeys);
    console_.runFrame();
    const u32 cartridgeSeed = consoleSeed();
    // On the host: the same number of start-screen passes, the last one the press. A press
    // needs the key up in the pass before it.
    if (seed + 1 >= cartridgeSeed) {
        // One idle pass has to fit before the press: from a host seed of 0, a cartridge seed of 1
        // is refused and 2 is the lowest within reach.
        failure_ = "the cartridge began its game with seed " + std::to_string(cartridgeSeed) +
                   ", which the host, at " + std::to_string(seed) + ", cannot reach";
        return false;
    }
    // From 0 to a cartridge seed of 5, four idle passes bring the host to 4 and the press below
    // makes it 5.
    while (seed + 1 < cartridgeSeed) {
        hostPass(0);
    }
    hostPass(pressKeys);
    if (state != GAME) {
        failure_ = "the host began no game";
        return false;
    }
    // The first frame of play on the host: the picture and records as its vertical blank began.
    capture.on = true;
    capture.taken = false;
    hostPass(firstKeys);
    if (!capture.taken) {
        failure_ = "the host's first frame of play had no vertical blank";
        return false;
    }
    // The cartridge's first frame of play is the one whose records match.
    for (int frame = 0; frame < 10; ++frame) {
        // The frame already run above is tried first; the cartridge may still be setting up its
        // game, so it gets further frames until its records match. Pictures are compared only
        // then.
        const WorldState consoleState = consoleWorld(console_);
        if (worldDifference(consoleState, capture.world).empty()) {
            ++framesPlayed_;
            return compareFrames(console_.videoMemory(), capture.frame, "first frame of play");
        }
        console_.runFrame();
    }
    failure_ = "the cartridge never reached the host's first frame of play: " +
               worldDifference(consoleWorld(console_), capture.world);
    return false;
}

// Plays the script on the host alone and keeps the first game's seed with the keys of each of its
// passes. A seed of 0 means that no game has begun. A script that ends in the middle of a game
// still gives a valid recording.
bool recordGame(const host::KeyScript &script, GameRecording &game, std::string &error) {
    game = GameRecording{};
    host::powerOn();
    host::KeyCursor cursor(script);
    for (std::uint64_t frame = 0; frame < script.frames(); ++frame) {
        const u16 keys = cursor.next();
        sim::holdKeys(keys);
        const bool going = host::runFrame([&](s32 before) {
            // `before` is the state ahead of the pass and `state` the one after it, so this
            // catches the very pass in which START began the game.
            if (before == START && state == GAME && game.passKeys.empty()) {
                game.seed = seed;
            }
            // The empty list lets in the START press, whose pass began outside the game. Later
            // entries need a pass that began in the game, so the pass that ends it is kept too:
            // passKeys[0] is the press and passKeys[1] the first pass of play.
            if (game.seed != 0 && (before == GAME || game.passKeys.empty())) {
                game.passKeys.push_back(keys);
            }
            return game.seed == 0 || state == GAME;
        });
        // The callback stopped the run because the game is over; the rest of the script is not
        // needed.
        if (!going) {
            return true;
        }
    }
    if (game.seed == 0) {
        error = "the key script begins no game";
        return false;
    }
    return true;
}

bool Lockstep::replay(const GameRecording &game) {
    if (game.passKeys.size() < 2) {
        failure_ = "a recorded game needs its START press and a frame of play";
        return false;
    }
    if (!beginGame(game.passKeys[0], game.passKeys[1], game.seed)) {
        return false;
    }
    // beginGame has used entries 0 and 1. The loop also stops when the host's game ends, and the
    // end screen is compared only in that case.
    for (std::size_t i = 2; i < game.passKeys.size() && state == GAME; ++i) {
        if (!playFrame(game.passKeys[i])) {
            return false;
        }
    }
    return state == GAME || compareEndScreen();
}

// One host pass against one cartridge frame. beginGame must have come first, as it switches
// capturing on. The records are compared before the pictures, so a pixel difference is reported
// only when the worlds agree.
bool Lockstep::playFrame(u16 held) {
    capture.taken = false;
    hostPass(held);
    console_.holdKeys(held);
    console_.runFrame();
    ++framesPlayed_;
    const std::string when = "frame " + std::to_string(framesPlayed_) + " of play";
    if (!capture.taken) {
        failure_ = when + ": the host's pass had no vertical blank";
        return false;
    }
    return compareWorlds(consoleWorld(console_), capture.world, when) &&
           compareFrames(console_.videoMemory(), capture.frame, when);
}

namespace {

// The cartridge on again and through its first frame, its start-up, which the host's power-on
// holds.
void runStartUp(Console &console) {
    console.reset();
    console.holdKeys(0);
    console.runFrame();
}

} // namespace

// Gives the cartridge's picture after the whole script, with one key sample for each frame. The
// console must be loaded; it is reset here, so earlier runs leave no trace in the game.
Frame playOnCartridge(Console &console, const host::KeyScript &script) {
    runStartUp(console);
    host::KeyCursor cursor(script);
    for (std::uint64_t frame = 0; frame < script.frames(); ++frame) {
        console.holdKeys(cursor.next());
        console.runFrame();
    }
    // At the vertical blank the frame buffer still shows the previous frame's drawing, so one more
    // frame without keys brings out that of the last scripted frame.
    console.holdKeys(0);
    console.runFrame();
    return console.videoMemory();
}

// Has to come before the first scriptFrame: it starts both sides together and leaves capturing on
// for the frames that follow.
void Lockstep::powerOnBoth() {
    host::powerOn();
    runStartUp(console_);
    capture.on = true;
    scriptFrames_ = 0;
    // Stands for no screen yet, so the first frame counts as a change of screen.
    lastScreen_ = -1;
}

// Steps both sides by a whole frame from power-on, on whatever screen they are, where playFrame
// counts host passes. How much is compared depends on the screen: everything in play, less
// elsewhere.
bool Lockstep::scriptFrame(u16 held) {
    capture.taken = false;
    sim::holdKeys(held);
    host::runFrames(1);
    console_.holdKeys(held);
    console_.runFrame();
    ++scriptFrames_;
    const std::string when = "frame " + std::to_string(scriptFrames_) + " from power-on";
    if (!capture.taken) {
        failure_ = when + ": the host began no blank";
        return false;
    }
    const WorldState consoleState = consoleWorld(console_);
    const WorldState &hostState = capture.world;
    const s32 screen = hostState.state;
    // Has to be worked out before lastScreen_ is overwritten on the next line.
    const bool still = screen == lastScreen_;
    lastScreen_ = screen;
    if (consoleState.state != screen) {
        failure_ = when + ": screen state " + std::to_string(consoleState.state) +
                   " on the console, " + std::to_string(screen) + " on the host";
        return false;
    }
    if (screen == GAME) {
        return compareWorlds(consoleState, hostState, when) &&
               compareFrames(console_.videoMemory(), capture.frame, when);
    }
    // The start screen is left out because its seed is still counting passes there. On the other
    // screens outside play, seed and lives must agree, but the records are not compared.
    if (screen != START &&
        (consoleState.seed != hostState.seed || consoleState.lives != hostState.lives)) {
        failure_ = when + ": seed " + std::to_string(consoleState.seed) + ", lives " +
                   std::to_string(consoleState.lives) + " on the console; seed " +
                   std::to_string(hostState.seed) + ", lives " + std::to_string(hostState.lives) +
                   " on the host";
        return false;
    }
    // On the first frame of a screen its drawing may be incomplete, so the picture is compared
    // only from the second frame in a row on it.
    return !still || compareFrames(console_.videoMemory(), capture.frame, when);
}

// Called once the host has left the game; its state names the screen the cartridge must settle on.
// Capturing is off because both sides are compared at rest.
bool Lockstep::compareEndScreen() {
    capture.on = false;
    const s32 wanted = state;
    console_.holdKeys(0);
    if (!settleConsoleOn(wanted)) {
        return false;
    }
    // Two passes with no key, so the host's key words are the cartridge's after its spin.
    hostPass(0);
    hostPass(0);
    return compareWorlds(consoleWorld(console_), hostWorld(), "end screen") &&
           compareFrames(console_.videoMemory(), host::frame(), "end screen");
}

// Expects both sides on an end screen. START is held for one cartridge frame, which can span many
// passes; the start screen does not take it for a new press, because the previous sample already
// had it down.
bool Lockstep::returnToStart() {
    console_.holdKeys(KEY_START);
    console_.runFrame();
    console_.holdKeys(0);
    if (!settleConsoleOn(START)) {
        return false;
    }
    // The host needs the key up, down and up again: the first pass makes the second a new press,
    // and the third leaves START released. Only the pictures are compared.
    hostPass(0);
    hostPass(KEY_START);
    hostPass(0);
    return compareFrames(console_.videoMemory(), host::frame(), "start screen again");
}

} // namespace emulator
