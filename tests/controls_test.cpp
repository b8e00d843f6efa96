// The desktop player's controls: the config file, the --key- flags and the other flags, the
// one-key-one-console-key rule, and the player's own keys.
#include "desktop/controls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

bool anyName(const std::string &name) {
    return name == "X" || name == "Space" || name == "Return" || name == "Left Shift";
}

TEST(Controls, ConfigReplacesTheKeysItNames) {
    desktop::KeyNames keys = desktop::defaultKeys();
    desktop::KeyNames buttons = desktop::defaultButtons();
    std::string error;
    ASSERT_TRUE(desktop::parseControls(
        "# mine\nA = Space, Left Shift\n Start=Return \npad a = a, x\npad  B = y\n", "keys.cfg",
        keys, buttons, anyName, error))
        << error;
    EXPECT_EQ(keys[KEY_A], (std::vector<std::string>{"Space", "Left Shift"}));
    EXPECT_EQ(keys[KEY_START], (std::vector<std::string>{"Return"}));
    EXPECT_EQ(keys[KEY_B], (std::vector<std::string>{"Z"}));
    EXPECT_EQ(buttons[KEY_A], (std::vector<std::string>{"a", "x"}));
    EXPECT_EQ(buttons[KEY_B], (std::vector<std::string>{"y"}));
    EXPECT_EQ(buttons[KEY_START], (std::vector<std::string>{"start"}));
    EXPECT_TRUE(desktop::checkButtons(buttons, error)) << error;
    buttons[KEY_B] = {"a"};
    EXPECT_FALSE(desktop::checkButtons(buttons, error));
    EXPECT_EQ(error, "controller button 'a' stands for both a and b: give it to one of them");
}

TEST(Controls, BadConfigLinesAreNamed) {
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
    keys[KEY_A] = {"Z"};
    EXPECT_FALSE(desktop::checkBindings(keys, error));
    EXPECT_EQ(error, "keyboard key 'Z' stands for both a and b: give it to one of them");
    keys[KEY_A] = {"Space", "right shift"};
    EXPECT_FALSE(desktop::checkBindings(keys, error));
    EXPECT_NE(error.find("stands for both a and select"), std::string::npos) << error;
    // The player's own keys are its own.
    for (const char *own : {"P", "Tab", "backspace", "F1", "F9", "Escape"}) {
        keys[KEY_A] = {own};
        EXPECT_FALSE(desktop::checkBindings(keys, error)) << own;
        EXPECT_NE(error.find("is one of the player's own keys"), std::string::npos) << error;
    }
    keys[KEY_A] = {"Space", "Space"};
    EXPECT_TRUE(desktop::checkBindings(keys, error)) << error;
    // Every key of the player's own table, which its dispatch acts on, is kept from the game
    // and listed in --help.
    const std::string usage = desktop::playerUsage();
    for (const desktop::PlayerKey &own : desktop::PLAYER_KEYS) {
        keys[KEY_B] = {own.name};
        EXPECT_FALSE(desktop::checkBindings(keys, error)) << own.name;
        EXPECT_NE(usage.find(std::string("  ") + own.name + " "), std::string::npos) << own.name;
    }
}

TEST(Controls, PlayerFlags) {
    desktop::PlayerOptions options;
    std::string error;
    ASSERT_TRUE(desktop::parsePlayerOptions(
        {"--scale", "4", "--key-a", "Space", "--record", "r.txt"}, options, error));
    EXPECT_EQ(options.scale, 4);
    EXPECT_EQ(options.record, "r.txt");
    ASSERT_EQ(options.keyFlags.size(), 1u);
    EXPECT_EQ(options.keyFlags[0].first, KEY_A);
    for (const std::vector<std::string> &bad : {std::vector<std::string>{"--scale", "0"},
                                                {"--scale", "11"},
                                                {"--scale"},
                                                {"--key-jump", "X"},
                                                {"--key-a"},
                                                {"--record"},
                                                {"--loud"}}) {
        EXPECT_FALSE(desktop::parsePlayerOptions(bad, options, error)) << bad[0];
        EXPECT_FALSE(error.empty());
    }
}

} // namespace
