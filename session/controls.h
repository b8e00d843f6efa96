// The player's hands as both faces know them, once: the console's keys by name, which keys and
// controller buttons stand for them unless the player says otherwise, the player's own keys (what
// each face does with them), how far a rewind reaches and how fast fast-forward goes. The desktop
// player reads these tables; the page's key table and its help are written from them when the
// page is built.
#pragma once

#include "host/state/history.h"
#include "platform/hardware.h"

#include <string>

namespace session {

// The console's keys by the names the config file, the --key- flags and the page give them.
struct ConsoleKeyName {
    const char *name;
    u16 key;
};
inline constexpr ConsoleKeyName CONSOLE_KEYS[] = {
    {"up", KEY_UP}, {"down", KEY_DOWN}, {"left", KEY_LEFT},   {"right", KEY_RIGHT},
    {"a", KEY_A},   {"b", KEY_B},       {"start", KEY_START}, {"select", KEY_SELECT}};

// What each console key does in the game, as the page's help and a libretro frontend's list of
// buttons say it.
struct KeyUse {
    u16 key;
    const char *does;
};
inline constexpr KeyUse KEY_USES[] = {{KEY_UP, "swim up"},  {KEY_DOWN, "swim down"},
                                      {KEY_A, "eat"},       {KEY_B, "give up"},
                                      {KEY_START, "start"}, {KEY_SELECT, "select"}};
constexpr const char *doesOf(u16 key) {
    for (const KeyUse &use : KEY_USES) {
        if (use.key == key) {
            return use.does;
        }
    }
    return "";
}

// How far a controller's stick leans, of its whole travel, before it swims: past half.
inline constexpr double STICK_DEAD_ZONE = 0.5;

// The keyboard keys that stand for the console's by default: by SDL's name on the desktop, by
// the browser's key code (KeyboardEvent.code) on the page.
struct DefaultKey {
    u16 key;
    const char *desktop;
    const char *page;
};
inline constexpr DefaultKey DEFAULT_KEYS[] = {{KEY_UP, "Up", "ArrowUp"},
                                              {KEY_DOWN, "Down", "ArrowDown"},
                                              {KEY_LEFT, "Left", "ArrowLeft"},
                                              {KEY_RIGHT, "Right", "ArrowRight"},
                                              {KEY_A, "X", "KeyX"},
                                              {KEY_B, "Z", "KeyZ"},
                                              {KEY_START, "Return", "Enter"},
                                              {KEY_START, "Keypad Enter", "NumpadEnter"},
                                              {KEY_SELECT, "Right Shift", "ShiftRight"}};

// A game controller's buttons for them: by SDL's name, the console key, and the button as the
// browser's standard gamepad numbers it (0 and 1 the bottom and right face buttons). The left stick
// swims as well.
struct DefaultButton {
    const char *desktop;
    u16 key;
    u16 page;
};
inline constexpr DefaultButton DEFAULT_BUTTONS[] = {
    {"dpup", KEY_UP, 12},       {"dpdown", KEY_DOWN, 13}, {"dpleft", KEY_LEFT, 14},
    {"dpright", KEY_RIGHT, 15}, {"a", KEY_A, 0},          {"b", KEY_B, 1},
    {"start", KEY_START, 9},    {"back", KEY_SELECT, 8}};

// The player's own keys: what each does, by SDL's key name on the desktop and the browser's key
// code on the page (none: that face has no such key), so that none of them can stand for a
// console key. With Shift, a slot's key saves it, F5 undoes the last save, F8 on the page
// downloads the recording. `does` is the desktop's --help, where {reach} is rewindReach().
enum class PlayerAction {
    Quit,
    FullScreen,
    Picture,
    Gif,
    Pause,
    Slot,
    Undo,
    Rewind,
    FastForward,
    Share,
    Submit
};
struct PlayerKey {
    const char *desktop;
    const char *page;
    PlayerAction action;
    int slot; // for Slot: 1 to 4
    const char *does;
};
inline constexpr PlayerKey PLAYER_KEYS[] = {
    {"P", "KeyP", PlayerAction::Pause, 0, "pause and go on (also when the window loses focus)"},
    {"F1", "F1", PlayerAction::Slot, 1, "load state slot 1 (Shift+F1 saves it)"},
    {"F2", "F2", PlayerAction::Slot, 2, "load state slot 2 (Shift+F2 saves it)"},
    {"F3", "F3", PlayerAction::Slot, 3, "load state slot 3 (Shift+F3 saves it)"},
    {"F4", "F4", PlayerAction::Slot, 4, "load state slot 4 (Shift+F4 saves it)"},
    {"F5", "F5", PlayerAction::Undo, 0, "undo the last load (Shift+F5 undoes the last save)"},
    {"Backspace", "Backspace", PlayerAction::Rewind, 0, "held, rewind ({reach})"},
    {"Tab", "Tab", PlayerAction::FastForward, 0, "held, fast-forward"},
    {nullptr, "F8", PlayerAction::Share, 0, nullptr},
    {nullptr, "F6", PlayerAction::Submit, 0, nullptr},
    {"F9", nullptr, PlayerAction::Gif, 0, "start and stop an animated GIF"},
    {"F12", "F12", PlayerAction::Picture, 0, "save a picture"},
    {"F11", nullptr, PlayerAction::FullScreen, 0, "full screen on and off (Alt+Enter too)"},
    {"Escape", nullptr, PlayerAction::Quit, 0, "quit (as does closing the window)"}};

// How far back a rewind reaches, in whole seconds as the help gives it.
inline constexpr int REWIND_SECONDS = static_cast<int>(host::History::REACH / 60);
// What a rewind reaches, as both faces' help says it.
inline std::string rewindReach() {
    return "up to " + std::to_string(REWIND_SECONDS) + " s, never back past a load";
}
// Frames of play a display frame while fast-forward is held, unless the player asks otherwise.
inline constexpr int FAST_FORWARD = 8;

} // namespace session
