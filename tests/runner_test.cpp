// Key scripts, the headless runner and the desktop player's controls.
#include "desktop/controls.h"
#include "headless/options.h"
#include "host/keyscript.h"
#include "host/png.h"
#include "tests/support.h"

#include <gif_lib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

struct GoodScript {
    const char *text;
    std::vector<host::KeyRun> runs;
};

class KeyScriptGood : public ::testing::TestWithParam<GoodScript> {};

TEST_P(KeyScriptGood, Parses) {
    host::KeyScript script;
    std::string error;
    ASSERT_TRUE(host::parseKeyScript(GetParam().text, "keys.txt", script, error)) << error;
    ASSERT_EQ(script.runs.size(), GetParam().runs.size());
    for (std::size_t i = 0; i < script.runs.size(); ++i) {
        EXPECT_EQ(script.runs[i].frames, GetParam().runs[i].frames) << "run " << i;
        EXPECT_EQ(script.runs[i].held, GetParam().runs[i].held) << "run " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, KeyScriptGood,
    ::testing::Values(GoodScript{"120 .\n3 S\n40 U\n2 A\n",
                                 {{120, 0}, {3, KEY_START}, {40, KEY_UP}, {2, KEY_A}}},
                      GoodScript{"# a comment\n\n  7   UA  # up and A\r\n", {{7, KEY_UP | KEY_A}}},
                      GoodScript{"1 UDLRABSE", {{1, 0x00FF}}},
                      GoodScript{"1 L\n2 R\n3 E\n4 S\n",
                                 {{1, KEY_LEFT}, {2, KEY_RIGHT}, {3, KEY_SELECT}, {4, KEY_START}}},
                      GoodScript{"1000000 .", {{1000000, 0}}}, GoodScript{"", {}},
                      GoodScript{"5\tB\n", {{5, KEY_B}}}));

struct BadScript {
    const char *text;
    const char *message;
};

class KeyScriptBad : public ::testing::TestWithParam<BadScript> {};

TEST_P(KeyScriptBad, NamesTheFileLineAndProblem) {
    host::KeyScript script;
    std::string error;
    EXPECT_FALSE(host::parseKeyScript(GetParam().text, "keys.txt", script, error));
    EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, KeyScriptBad,
    ::testing::Values(BadScript{"10 Q", "keys.txt:1: unknown key 'Q'"},
                      BadScript{"1 .\n10 u", "keys.txt:2: unknown key 'u'"},
                      BadScript{"-3 .", "keys.txt:1: the frame count"},
                      BadScript{"0 .", "the frame count must be a whole number from 1"},
                      BadScript{"1000001 .", "from 1 to 1000000"},
                      BadScript{"99999999999 A", "the frame count"},
                      BadScript{"12", "keys.txt:1: a line is a frame count and the keys"},
                      BadScript{"3 A B", "one group of keys a line"},
                      BadScript{"x A", "the frame count"}, BadScript{"1 \x01", "unknown key '?'"}));

// Text from other editors: a byte-order mark in front is skipped; a NUL byte is an error that
// names its line and column, in key scripts and in the player's config alike.
struct TextCase {
    bool config; // the player's config, or else a key script
    std::string text;
    std::string error; // "" when it parses
};

bool anyKeyName(const std::string &name) {
    return name == "X" || name == "Y";
}

class TextQuirks : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextQuirks, AreReadAsText) {
    const TextCase c = GetParam();
    std::string error;
    bool parsed = false;
    if (c.config) {
        desktop::KeyNames keys = desktop::defaultKeys();
        desktop::KeyNames buttons = desktop::defaultButtons();
        parsed = desktop::parseControls(c.text, "keys.cfg", keys, buttons, anyKeyName, error);
        if (parsed) {
            EXPECT_EQ(keys[KEY_A], std::vector<std::string>{"X"});
        }
    } else {
        host::KeyScript script;
        parsed = host::parseKeyScript(c.text, "keys.txt", script, error);
        if (parsed) {
            EXPECT_EQ(script.frames(), 5u);
        }
    }
    EXPECT_EQ(parsed, c.error.empty()) << error;
    EXPECT_EQ(error.substr(0, c.error.size()), c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TextQuirks,
    ::testing::Values(TextCase{false,
                               "\xEF\xBB\xBF"
                               "5 A\n",
                               ""},
                      TextCase{true,
                               "\xEF\xBB\xBF"
                               "a = X\n",
                               ""},
                      TextCase{false,
                               "2 .\n\xEF\xBB\xBF"
                               "3 A\n",
                               "keys.txt:2: the frame count"},
                      TextCase{false, std::string("5 .\0", 4), "keys.txt:1:4: a NUL byte"},
                      TextCase{false, std::string("1 .\n4 A\0B", 9), "keys.txt:2:4: a NUL byte"},
                      TextCase{false, std::string("5 A # \0", 7), "keys.txt:1:7: a NUL byte"},
                      TextCase{true, std::string("a = X\0Y", 7), "keys.cfg:1:6: a NUL byte"},
                      TextCase{true, std::string("\0", 1), "keys.cfg:1:1: a NUL byte"}));

// Each key is written as its own letter, in the order the reader knows them.
TEST(KeyScript, EachKeyIsWrittenAsItsLetter) {
    host::KeyScript script;
    for (const u16 held : {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_A, KEY_B, KEY_START,
                           KEY_SELECT, u16{0}, static_cast<u16>(KEY_LEFT | KEY_A)}) {
        script.append(held);
    }
    const std::string text = host::formatKeyScript(script);
    EXPECT_EQ(text.substr(text.find('\n') + 1),
              "1 U\n1 D\n1 L\n1 R\n1 A\n1 B\n1 S\n1 E\n1 .\n1 LA\n");
}

// A recording never makes a line the reader would refuse: a run of the same keys longer than a
// line may hold goes on in a second line.
TEST(KeyScript, ARecordedRunIsSplitAtTheLongestLine) {
    host::KeyScript recorded;
    for (std::uint32_t i = 0; i <= host::MAX_RUN_FRAMES; ++i) {
        recorded.append(KEY_UP);
    }
    ASSERT_EQ(recorded.runs.size(), 2u);
    EXPECT_EQ(recorded.runs[0].frames, host::MAX_RUN_FRAMES);
    EXPECT_EQ(recorded.runs[1].frames, 1u);
    host::KeyScript read;
    std::string error;
    ASSERT_TRUE(host::parseKeyScript(host::formatKeyScript(recorded), "x", read, error)) << error;
    EXPECT_EQ(read.frames(), host::MAX_RUN_FRAMES + 1u);
}

TEST(KeyScript, RefusesAbsurdlyLongScripts) {
    std::string text;
    for (int i = 0; i < 101; ++i) {
        text += "1000000 .\n";
    }
    host::KeyScript script;
    std::string error;
    EXPECT_FALSE(host::parseKeyScript(text, "long.txt", script, error));
    EXPECT_NE(error.find("long.txt:101:"), std::string::npos) << error;
}

TEST(KeyScript, RecordsAndReadsBack) {
    host::KeyScript recorded;
    for (u16 held :
         std::initializer_list<u16>{0, 0, 0, KEY_START, 0, KEY_UP, KEY_UP, KEY_UP | KEY_A}) {
        recorded.append(held);
    }
    EXPECT_EQ(recorded.runs.size(), 5u);
    host::KeyScript read;
    std::string error;
    ASSERT_TRUE(host::parseKeyScript(host::formatKeyScript(recorded), "x", read, error)) << error;
    EXPECT_EQ(read.frames(), 8u);
    host::KeyCursor cursor(read);
    for (std::uint64_t f = 0; f < 9; ++f) {
        EXPECT_EQ(read.keysAt(f), recorded.keysAt(f)) << f;
        EXPECT_EQ(cursor.next(), recorded.keysAt(f)) << f;
    }
    EXPECT_EQ(read.keysAt(100), 0);
    EXPECT_EQ(cursor.next(), 0);
}

// --- the runner program ---------------------------------------------------------------------

class Runner : public ::testing::Test {
  protected:
    void SetUp() override { dir = test::freshFolder("runner"); }

    // Runs the runner; its exit code, and what it wrote to stderr.
    int run(const std::string &arguments, std::string *errors = nullptr) {
        const fs::path err = dir / "stderr.txt";
        const std::string command =
            std::string(RUNNER_PATH) + " " + arguments + " >/dev/null 2>" + err.string();
        const int status = std::system(command.c_str());
        std::ifstream in(err);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (errors != nullptr) {
            *errors = text;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    void write(const std::string &name, const std::string &text) {
        std::ofstream(dir / name) << text;
    }

    host::Frame readFrame(const fs::path &path) {
        std::vector<u16> pixels;
        int width = 0, height = 0;
        std::string error;
        EXPECT_TRUE(host::readPng(path.string(), pixels, width, height, error)) << error;
        host::Frame frame{};
        if (pixels.size() == frame.size()) {
            std::copy(pixels.begin(), pixels.end(), frame.begin());
        }
        return frame;
    }

    fs::path dir;
};

// A seeded game replayed from a script comes out the same as its committed picture.
TEST_F(Runner, SeededReplayReproducesItsPicture) {
    write("keys.txt", "30 .\n40 U\n1 A\n1 .\n1 A\n60 D\n5 UD\n");
    ASSERT_EQ(run("--seed 4321 --keys " + (dir / "keys.txt").string() + " --png " +
                  (dir / "last.png").string()),
              0);
    const host::Frame actual = readFrame(dir / "last.png");
    if (std::getenv("UPDATE_PICTURES") != nullptr) {
        fs::copy_file(dir / "last.png", fs::path(PICTURE_DIR) / "seed-4321-frame-138.png",
                      fs::copy_options::overwrite_existing);
    }
    EXPECT_TRUE(test::sameFrame(readFrame(fs::path(PICTURE_DIR) / "seed-4321-frame-138.png"),
                                actual, test::currentTestName()));
}

TEST_F(Runner, StartScreenFromPowerOn) {
    ASSERT_EQ(run("--frames 3 --png " + (dir / "start.png").string()), 0);
    EXPECT_TRUE(test::sameFrame(test::startScreen(), readFrame(dir / "start.png"),
                                test::currentTestName()));
}

TEST_F(Runner, GifHoldsEverySecondFrame) {
    write("keys.txt", "10 .\n1 S\n50 U\n");
    ASSERT_EQ(run("--keys " + (dir / "keys.txt").string() + " --gif " + (dir / "run.gif").string()),
              0);
    int error = 0;
    GifFileType *gif = DGifOpenFileName((dir / "run.gif").c_str(), &error);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    EXPECT_EQ(gif->SWidth, 240);
    EXPECT_EQ(gif->SHeight, 160);
    EXPECT_EQ(gif->ImageCount, 31); // 61 frames
    int centiseconds = 0;
    for (int i = 0; i < gif->ImageCount; ++i) {
        GraphicsControlBlock control;
        ASSERT_EQ(DGifSavedExtensionToGCB(gif, i, &control), GIF_OK);
        centiseconds += control.DelayTime;
    }
    EXPECT_NEAR(centiseconds, 61 * 100 / 59.73, 2.0);
    DGifCloseFile(gif, &error);
}

TEST_F(Runner, PngSeriesIsNumberedByFrame) {
    ASSERT_EQ(run("--frames 25 --png-every 10 " + dir.string()), 0);
    EXPECT_TRUE(fs::exists(dir / "frame-000010.png"));
    EXPECT_TRUE(fs::exists(dir / "frame-000020.png"));
    EXPECT_FALSE(fs::exists(dir / "frame-000030.png"));
}

struct BadRun {
    const char *arguments;
    const char *message;
};

// Bad input: a one-line error, a non-zero exit, and no output file, whole or half.
TEST_F(Runner, BadInputIsRefusedCleanly) {
    write("bad.txt", "10 .\n3 Q\n");
    write("good.txt", "10 .\n");
    fs::create_directories(dir / "locked");
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    const std::string out = (dir / "out.png").string();
    const BadRun cases[] = {
        {"--keys DIR/bad.txt --png OUT", "DIR/bad.txt:2: unknown key 'Q'"},
        {"--keys DIR/missing.txt --png OUT", "DIR/missing.txt: cannot read"},
        {"--keys DIR --png OUT", "not a file"},
        {"--frames -5 --png OUT", "--frames takes a whole number"},
        {"--frames 100000001 --png OUT", "--frames takes a whole number"},
        {"--frames ten --png OUT", "--frames takes a whole number"},
        {"--seed 1 --frames 5 --png OUT", "--seed takes a whole number from 2"},
        {"--frames 5 --png DIR/nowhere/x.png", "no such folder"},
        {"--frames 5 --gif DIR/nowhere/x.gif", "no such folder"},
        {"--frames 5 --png-every 0 DIR", "--png-every takes"},
        {"--frames 5 --png-every 2", "--png-every needs a folder"},
        {"--frames 5 --wobble", "unknown flag '--wobble'"},
        {"--png OUT", "nothing to run"},
        {"--keys", "--keys needs a file name"},
    };
    for (const BadRun &c : cases) {
        std::string arguments = c.arguments;
        std::string message = c.message;
        for (std::string *text : {&arguments, &message}) {
            for (std::size_t at; (at = text->find("DIR")) != std::string::npos;) {
                text->replace(at, 3, dir.string());
            }
            for (std::size_t at; (at = text->find("OUT")) != std::string::npos;) {
                text->replace(at, 3, out);
            }
        }
        std::string errors;
        EXPECT_NE(run(arguments, &errors), 0) << arguments;
        EXPECT_NE(errors.find(message), std::string::npos) << arguments << " said: " << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        EXPECT_FALSE(fs::exists(out)) << arguments;
    }
    if (geteuid() != 0) { // root writes anywhere
        std::string errors;
        EXPECT_NE(run("--frames 5 --png " + (dir / "locked" / "x.png").string(), &errors), 0);
        EXPECT_NE(errors.find("cannot write"), std::string::npos) << errors;
    }
    // What a refused or failed write could leave: a hidden temporary beside its target.
    for (const auto &entry : fs::recursive_directory_iterator(dir)) {
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
    }
}

// --- the desktop player's controls ----------------------------------------------------------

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
