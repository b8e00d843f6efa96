// The desktop player's controls: the config file, the --key- flags and the other flags, the
// one-key-one-console-key rule, and the player's own keys.
#include "desktop/options.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cctype>

#include <string>
#include <vector>

namespace {

// Takes the place of SDL's key lookup, so the parser is tested against four known names. The match
// is exact, case included.
bool anyName(const std::string &name) {
    return name == "X" || name == "Space" || name == "Return" || name == "Left Shift";
}

TEST(Controls, ConfigReplacesTheKeysItNames) {
    desktop::KeyNames keys = desktop::defaultKeys();
    desktop::KeyNames buttons = desktop::defaultButtons();
    std::string error;
    // One text covers a comment, loose spaces round names, lists split at commas, and `pad` lines,
    // which fill the buttons table while plain lines fill the keys table.
    ASSERT_TRUE(desktop::parseControls(
        "# mine\nA = Space, Left Shift\n Start=Return \npad a = a, x\npad  B = y\n", "keys.cfg",
        keys, buttons, anyName, error))
        << error;
    EXPECT_EQ(keys[KEY_A], (std::vector<std::string>{"Space", "Left Shift"}));
    EXPECT_EQ(keys[KEY_START], (std::vector<std::string>{"Return"}));
    // No plain line names B, so its default Z stays; `pad  B = y` touched only the buttons table.
    EXPECT_EQ(keys[KEY_B], (std::vector<std::string>{"Z"}));
    EXPECT_EQ(buttons[KEY_A], (std::vector<std::string>{"a", "x"}));
    EXPECT_EQ(buttons[KEY_B], (std::vector<std::string>{"y"}));
    EXPECT_EQ(buttons[KEY_START], (std::vector<std::string>{"start"}));
    EXPECT_TRUE(desktop::checkButtons(buttons, error)) << error;
    // A already holds "a" and "x" from the config, so giving B "a" makes one button serve two
    // console keys.
    buttons[KEY_B] = {"a"};
    EXPECT_FALSE(desktop::checkButtons(buttons, error));
    EXPECT_EQ(error, "controller button 'a' stands for both a and b: give it to one of them");
}

TEST(Controls, BadConfigLinesAreNamed) {
    // Lines count from 1 and blank ones are counted, so the text starting with a newline fails at
    // keys.cfg:2. A trailing comma leaves an empty last name, which is refused. Button names have
    // their own list and case matters there: `x` passes above, while `X` is refused here although
    // anyName knows it.
    for (const auto &[text, message] : {std::pair{"a X", "keys.cfg:1: a line is a console key"},
                                        {"\njump = X", "keys.cfg:2: unknown console key 'jump'"},
                                        {"a = Nope", "unknown keyboard key 'Nope'"},
                                        {"a = X,", "unknown keyboard key ''"},
                                        {"pad a = X", "unknown controller button 'X'"},
                                        {"pad jump = a", "unknown console key 'jump'"}}) {
        desktop::KeyNames keys = desktop::defaultKeys();
        desktop::KeyNames buttons = desktop::defaultButtons();
        std::string error;
        EXPECT_FALSE(desktop::parseControls(text, "keys.cfg", keys, buttons, anyName, error))
            << text;
        EXPECT_NE(error.find(message), std::string::npos) << error;
    }
}

// One keyboard key for two console keys would press both at once: refused, by flags or config.
TEST(Controls, AKeyboardKeyStandsForOneConsoleKeyOnly) {
    std::string error;
    EXPECT_TRUE(desktop::checkBindings(desktop::defaultKeys(), error)) << error;
    desktop::KeyNames keys = desktop::defaultKeys();
    // Z is B's default key, so this alone makes a clash.
    keys[KEY_A] = {"Z"};
    EXPECT_FALSE(desktop::checkBindings(keys, error));
    EXPECT_EQ(error, "keyboard key 'Z' stands for both a and b: give it to one of them");
    // Space is free, as the check further down shows, so the clash comes from "right shift", which
    // select holds by default. Every name in a list is checked, not just the first.
    keys[KEY_A] = {"Space", "right shift"};
    EXPECT_FALSE(desktop::checkBindings(keys, error));
    EXPECT_NE(error.find("stands for both a and select"), std::string::npos) << error;
    // The player's own keys are its own.
    for (const char *own : {"P", "Tab", "backspace", "F1", "F9", "Escape"}) {
        keys[KEY_A] = {own};
        EXPECT_FALSE(desktop::checkBindings(keys, error)) << own;
        EXPECT_NE(error.find("is one of the player's own keys"), std::string::npos) << error;
    }
    // A key listed twice for the same console key is no clash; only sharing between two console
    // keys is refused.
    keys[KEY_A] = {"Space", "Space"};
    EXPECT_TRUE(desktop::checkBindings(keys, error)) << error;
    // Every key of the player's own table, which its dispatch acts on, is kept from the game
    // and listed in --help.
    const std::string usage = desktop::playerUsage();
    for (const desktop::PlayerKey &own : desktop::PLAYER_KEYS) {
        // A table entry may have no desktop key. It must be skipped, because building a
        // std::string from a null pointer is undefined.
        if (own.desktop == nullptr) {
            continue;
        }
        keys[KEY_B] = {own.desktop};
        EXPECT_FALSE(desktop::checkBindings(keys, error)) << own.desktop;
        // The spaces on both sides make the whole name match, so F1 is not found inside F10.
        EXPECT_NE(usage.find(std::string("  ") + own.desktop + " "), std::string::npos)
            << own.desktop;
    }
    EXPECT_NE(usage.find("up to 75 s,"), std::string::npos) << "the rewind's reach, in seconds";
}

TEST(Controls, PlayerFlagsSetTheScaleTheKeysAndTheRecordingAndBadOnesAreRefused) {
    desktop::PlayerOptions options;
    std::string error;
    ASSERT_TRUE(desktop::parsePlayerOptions(
        {"--scale", "4", "--key-a", "Space", "--record", "r.txt"}, options, error));
    EXPECT_EQ(options.scale, 4);
    EXPECT_EQ(options.record, "r.txt");
    // The flag is kept as a pair and not yet applied to a key table; the keyboard name in it is
    // checked later, by loadControls.
    ASSERT_EQ(options.keyFlags.size(), 1u);
    EXPECT_EQ(options.keyFlags[0].first, KEY_A);
    // Values just outside the limits, flags lacking their value, and names that don't exist. For
    // fast-forward, 1 and 65 lie either side of 2 to 64.
    for (const std::vector<std::string> &bad : {std::vector<std::string>{"--scale", "0"},
                                                {"--scale", "11"},
                                                {"--scale"},
                                                {"--key-jump", "X"},
                                                {"--key-a"},
                                                {"--record"},
                                                {"--loud"},
                                                {"--fast-forward", "1"},
                                                {"--fast-forward", "65"}}) {
        EXPECT_FALSE(desktop::parsePlayerOptions(bad, options, error)) << bad[0];
        EXPECT_FALSE(error.empty());
    }
    // Fast-forward as fast as it goes is 0; 2 to 64 times as fast otherwise.
    for (const char *speed : {"0", "2", "64"}) {
        ASSERT_TRUE(desktop::parsePlayerOptions({"--fast-forward", speed}, options, error))
            << speed << ": " << error;
        EXPECT_EQ(options.fastForward, std::stoi(speed));
    }
    EXPECT_FALSE(desktop::parsePlayerOptions({"--fast-forward", "1"}, options, error));
    EXPECT_EQ(error, "--fast-forward takes a speed from 2 to 64, or 0 for as fast as it goes");
}

// Keys by the names the README and --help give them, in any case, as SDL knows them; an unknown
// name is shown as given, with where the names come from.
bool sdlKnows(const std::string &name) {
    // SDL ignores case when it looks up a name, so "left shift" is found as typed.
    return SDL_GetScancodeFromName(name.c_str()) != SDL_SCANCODE_UNKNOWN;
}

struct NamedKey {
    const char *given;
    const char *stored; // SDL's name, or nullptr for a name refused
};

class KeyNamesOfTheHelp : public ::testing::TestWithParam<NamedKey> {};

TEST_P(KeyNamesOfTheHelp, AreTakenInAnyCase) {
    desktop::PlayerOptions options;
    std::string error;
    // Parsing succeeds even for the names to be refused, since it is given no key lookup. The
    // refusal has to come from loadControls below.
    ASSERT_TRUE(desktop::parsePlayerOptions({"--key-start", GetParam().given}, options, error))
        << error;
    desktop::KeyNames keys;
    desktop::KeyNames buttons;
    const bool loaded = desktop::loadControls(options, sdlKnows, keys, buttons, error);
    if (GetParam().stored == nullptr) {
        EXPECT_FALSE(loaded);
        // Searching backwards from position 0 can match only at the very start, so a result of 0
        // means the message begins with this text.
        EXPECT_EQ(error.rfind(std::string("unknown keyboard key '") + GetParam().given + "' (", 0),
                  0u)
            << error;
        EXPECT_NE(error.find("Left Ctrl"), std::string::npos) << error;
        return;
    }
    ASSERT_TRUE(loaded) << error;
    EXPECT_EQ(keys[KEY_START], (std::vector<std::string>{GetParam().stored}));
    // The same name in the config file.
    keys = desktop::defaultKeys();
    // The keys were reset to the defaults first, so the result for select owes nothing to the flag
    // loaded above.
    ASSERT_TRUE(desktop::parseControls(std::string("select = ") + GetParam().given, "keys.cfg",
                                       keys, buttons, sdlKnows, error))
        << error;
    EXPECT_EQ(keys[KEY_SELECT], (std::vector<std::string>{GetParam().stored}));
}

// Everyday names such as "ctrl" are stored under SDL's name, here "Left Ctrl", but a name SDL
// already finds keeps the case it was typed in. The bytes C3 84 are one non-ASCII letter in UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Controls, KeyNamesOfTheHelp,
    ::testing::Values(NamedKey{"Enter", "Return"}, NamedKey{"enter", "Return"},
                      NamedKey{"ctrl", "Left Ctrl"}, NamedKey{"LCtrl", "Left Ctrl"},
                      NamedKey{"Left Ctrl", "Left Ctrl"}, NamedKey{"left shift", "left shift"},
                      NamedKey{"Space", "Space"}, NamedKey{"\xC3\x84", nullptr},
                      NamedKey{"Frob", nullptr}),
    [](const ::testing::TestParamInfo<NamedKey> &info) {
        std::string name;
        for (const char c : std::string(info.param.given)) {
            // GoogleTest takes only ASCII letters, digits and underscores in these names. The cast
            // is needed because isalnum is undefined for negative values, which bytes like C3
            // become where char is signed.
            name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
        }
        // The index keeps names unique once characters are replaced: "Left Ctrl", at index 4,
        // becomes Left_Ctrl4, and the two-byte letter at index 7 becomes __7.
        return name + std::to_string(info.index);
    });

// One of the player's own keys given to a console key says which console key needs another.
TEST(Controls, AnOwnKeyAsksForAnotherKeyForTheConsoleKey) {
    desktop::KeyNames keys = desktop::defaultKeys();
    keys[KEY_A] = {"P"};
    std::string error;
    EXPECT_FALSE(desktop::checkBindings(keys, error));
    // The whole message is compared, so its wording is fixed here. It gives the console key as a
    // capital A, where the clash message writes a small a.
    EXPECT_EQ(error, "keyboard key 'P' is one of the player's own keys (see --help): choose "
                     "another key for the console's A");
}

} // namespace
