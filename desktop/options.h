// The desktop player's options: which keyboard keys stand for which console keys, from the
// defaults, a small config file and flags; and the rest of its command line.
//
// Config file, one console key a line (# starts a comment):
//   a = X            the A key is X on the keyboard
//   b = Z, Q         several keyboard keys may stand for one console key
//   start = Return
//   pad a = a, x     on a game controller, A is the bottom and the left face button
// Console keys: up, down, left, right, a, b, start, select, in any case. Keyboard keys by their SDL
// names
// ("Up", "Return", "Left Shift", "X").
#pragma once

#include "platform/hardware.h"
#include "session/controls.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace desktop {

// Console key mask -> names of the keyboard keys that stand for it.
using KeyNames = std::map<u16, std::vector<std::string>>;

// The console's keys by name, the defaults and the player's own keys are both faces' tables.
using session::CONSOLE_KEYS;
using session::ConsoleKeyName;
using session::PLAYER_KEYS;
using session::PlayerAction;
using session::PlayerKey;

// Game controller buttons by SDL's names: the face buttons (bottom, right, left, top), back,
// guide, start, the sticks pressed in, the shoulders and the D-pad.
inline constexpr const char *BUTTON_NAMES[] = {"a",
                                               "b",
                                               "x",
                                               "y",
                                               "back",
                                               "guide",
                                               "start",
                                               "leftstick",
                                               "rightstick",
                                               "leftshoulder",
                                               "rightshoulder",
                                               "dpup",
                                               "dpdown",
                                               "dpleft",
                                               "dpright"};

// "up, down, left, ..." and "a, b, x, ...", for messages and --help.
std::string consoleKeyList();
std::string buttonList();

KeyNames defaultKeys();
// Console key mask -> names of the game controller buttons for it, as SDL names them: a, b, x, y
// (the face buttons: bottom, right, left, top), back, guide, start, leftstick, rightstick,
// leftshoulder, rightshoulder, dpup, dpdown, dpleft, dpright. The left stick swims as well.
KeyNames defaultButtons();
bool isButtonName(const std::string &name);
// The console key a word names ("a", "start", in any case), or 0.
u16 consoleKey(std::string_view word);

// Applies a config file's text: a line "a = X, Space" replaces that console key's keyboard keys,
// a line "pad a = x" its controller buttons. `isKeyName` says whether a keyboard key name exists.
bool parseControls(std::string_view text, const std::string &name, KeyNames &keys,
                   KeyNames &buttons, bool (*isKeyName)(const std::string &), std::string &error);

// False, with the reason, when one keyboard key stands for two console keys (then one press
// would press both), or for a console key and one of the player's own keys (PLAYER_KEYS). Names
// are compared as SDL does, whatever their case.
bool checkBindings(const KeyNames &keys, std::string &error);
// The same for controller buttons: one console key a button.
bool checkButtons(const KeyNames &buttons, std::string &error);

struct PlayerOptions {
    int scale = 3;
    bool fullscreen = false;
    std::string record;
    std::string config;
    std::string captures;        // where F12 pictures go; "" for the user's pictures folder
    std::uint64_t quitAfter = 0; // frames; 0 = play until closed
    int fastForward =
        session::FAST_FORWARD; // frames a display frame while Tab is held; 0: flat out
    bool pauseOnFocusLoss = true;
    std::vector<std::pair<u16, std::string>> keyFlags;
    bool help = false; // --help or --version: print `printed` and do nothing more
    std::string printed;
};

bool parsePlayerOptions(const std::vector<std::string> &arguments, PlayerOptions &options,
                        std::string &error);

// What --help prints: the flags, the console keys and the player's own keys.
std::string playerUsage();

// The player's controls in the end: the defaults, then the config file's lines, then the --key-
// flags (each console key a flag names gets those keys alone), checked as checkBindings and
// checkButtons check them.
bool loadControls(const PlayerOptions &options, bool (*isKeyName)(const std::string &),
                  KeyNames &keys, KeyNames &buttons, std::string &error);

} // namespace desktop
