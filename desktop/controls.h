// The desktop player's controls: which keyboard keys stand for which console keys, from the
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

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace desktop {

// Console key mask -> names of the keyboard keys that stand for it.
using KeyNames = std::map<u16, std::vector<std::string>>;

// The console's keys by the names the config file and the --key- flags give them.
struct ConsoleKeyName {
    const char *name;
    u16 key;
};
inline constexpr ConsoleKeyName CONSOLE_KEYS[] = {
    {"up", KEY_UP}, {"down", KEY_DOWN}, {"left", KEY_LEFT},   {"right", KEY_RIGHT},
    {"a", KEY_A},   {"b", KEY_B},       {"start", KEY_START}, {"select", KEY_SELECT}};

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

// The player's own keys, by SDL's key names: what each does, both for the player's dispatch
// and --help, and so that none of them can stand for a console key.
enum class PlayerAction { Quit, FullScreen, Picture, Gif, Pause, Slot, Undo, Rewind, FastForward };
struct PlayerKey {
    const char *name;
    PlayerAction action;
    int slot; // for Slot: 1 to 4
    const char *does;
};
inline constexpr PlayerKey PLAYER_KEYS[] = {
    {"P", PlayerAction::Pause, 0, "pause and go on (also when the window loses focus)"},
    {"F1", PlayerAction::Slot, 1, "load state slot 1 (Shift+F1 saves it)"},
    {"F2", PlayerAction::Slot, 2, "load state slot 2 (Shift+F2 saves it)"},
    {"F3", PlayerAction::Slot, 3, "load state slot 3 (Shift+F3 saves it)"},
    {"F4", PlayerAction::Slot, 4, "load state slot 4 (Shift+F4 saves it)"},
    {"F5", PlayerAction::Undo, 0, "undo the last load (Shift+F5 undoes the last save)"},
    {"Backspace", PlayerAction::Rewind, 0, "held, rewind (up to 75 s, never back past a load)"},
    {"Tab", PlayerAction::FastForward, 0, "held, fast-forward"},
    {"F9", PlayerAction::Gif, 0, "start and stop an animated GIF"},
    {"F12", PlayerAction::Picture, 0, "save a picture"},
    {"F11", PlayerAction::FullScreen, 0, "full screen on and off (Alt+Enter too)"},
    {"Escape", PlayerAction::Quit, 0, "quit (as does closing the window)"}};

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
    int fastForward = 8;         // frames a display frame while Tab is held; 0 = as fast as it goes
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
