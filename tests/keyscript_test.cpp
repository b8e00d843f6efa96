// Key scripts (read, written, recorded and cut short) and the rules for outside text that they
// share with the desktop player's config file.
#include "desktop/options.h"
#include "host/keyscript.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One text and the runs it has to parse to, in order. A text with no runs, such as the empty one,
// expects an empty list.
struct GoodScript {
    const char *text;
    std::vector<host::KeyRun> runs;
};

class KeyScriptGood : public ::testing::TestWithParam<GoodScript> {};

TEST_P(KeyScriptGood, Parses) {
    host::KeyScript script;
    std::string error;
    ASSERT_TRUE(host::parseKeyScript(GetParam().text, "keys.txt", script, error)) << error;
    // This has to stop the test on a mismatch, because the loop below indexes the expected runs by
    // the parsed count.
    ASSERT_EQ(script.runs.size(), GetParam().runs.size());
    for (std::size_t i = 0; i < script.runs.size(); ++i) {
        EXPECT_EQ(script.runs[i].frames, GetParam().runs[i].frames) << "run " << i;
        EXPECT_EQ(script.runs[i].held, GetParam().runs[i].held) << "run " << i;
    }
}

// The cases cover comments, blank lines, a CRLF ending, spaces or a tab between the fields and a
// last line with no newline. Eight letters together set all eight low bits, 0x00FF, and 1000000 is
// the longest run a line may hold.
INSTANTIATE_TEST_SUITE_P(
    Lines, KeyScriptGood,
    ::testing::Values(GoodScript{"120 .\n3 S\n40 U\n2 A\n",
                                 {{120, 0}, {3, KEY_START}, {40, KEY_UP}, {2, KEY_A}}},
                      GoodScript{"# a comment\n\n  7   UA  # up and A\r\n", {{7, KEY_UP | KEY_A}}},
                      GoodScript{"1 UDLRABSE", {{1, 0x00FF}}},
                      GoodScript{"1 L\n2 R\n3 E\n4 S\n",
                                 {{1, KEY_LEFT}, {2, KEY_RIGHT}, {3, KEY_SELECT}, {4, KEY_START}}},
                      GoodScript{"1000000 .", {{1000000, 0}}}, GoodScript{"", {}},
                      GoodScript{"5\tB\n", {{5, KEY_B}}}),
    test::namedBy<GoodScript>([](const GoodScript &c) { return c.text; }));

// A text that must be refused, with a stretch of the error expected. The message need not be
// whole: it is searched for anywhere in the error.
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

// The counts 0 and 1000001 lie just outside the range on either side. Leading zeros don't hide a
// count that is too large, letters are case-sensitive, and an unprintable key is shown as a hex
// escape, so the message stays readable on its one line.
INSTANTIATE_TEST_SUITE_P(
    Lines, KeyScriptBad,
    ::testing::Values(BadScript{"10 Q", "keys.txt:1: unknown key 'Q'"},
                      BadScript{"1 .\n10 u", "keys.txt:2: unknown key 'u'"},
                      BadScript{"-3 .", "keys.txt:1: the frame count"},
                      BadScript{"0 .", "the frame count must be a whole number from 1"},
                      BadScript{"1000001 .", "from 1 to 1000000"},
                      BadScript{"99999999999 A", "the frame count"},
                      // 2^64 + 5: not 5, as a count that wrapped round would be.
                      BadScript{"18446744073709551621 A", "the frame count"},
                      BadScript{"00000000000000000000000000001000001 .", "from 1 to 1000000"},
                      BadScript{"12", "keys.txt:1: a line is a frame count and the keys"},
                      BadScript{"3 A B", "one group of keys a line"},
                      BadScript{"x A", "the frame count"},
                      BadScript{"1 \x01", "unknown key '\\x01'"},
                      BadScript{"1 S\xff", "keys.txt:1: unknown key '\\xff'"}),
    test::namedBy<BadScript>([](const BadScript &c) { return c.message; }));

// Text from other editors: a byte-order mark in front is skipped; a NUL byte is an error that
// names its line and column, in key scripts and in the player's config alike.
struct TextCase {
    bool config; // the player's config, or else a key script
    std::string text;
    std::string error; // "" when it parses
};

// The key-name check handed to parseControls. It knows just two names, so the config cases depend
// on no real keyboard's list.
bool anyKeyName(const std::string &name) {
    return name == "X" || name == "Y";
}

class TextQuirks : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextQuirks, AreReadAsText) {
    const TextCase c = GetParam();
    std::string error;
    bool parsed = false;
    if (c.config) {
        // Parsing starts from the defaults, so the check on KEY_A below also shows that a config
        // line replaces a key's default names instead of adding to them.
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
            // Every script case that parses has to add up to five frames, since this count is
            // shared by them all.
            EXPECT_EQ(script.frames(), 5u);
        }
    }
    EXPECT_EQ(parsed, c.error.empty()) << error;
    // Only the start of the error is compared, so a case may leave off its tail. For a case that
    // parses, this compares two empty strings and the check above does the work.
    EXPECT_EQ(error.substr(0, c.error.size()), c.error);
}

// Texts holding a NUL are built with an explicit length, as a plain literal would end at that
// byte. The mark's bytes stand in a literal of their own because a hex escape would swallow a
// following "5" or "a" as another digit. A mark on a later line is not skipped and spoils that
// line's frame count; a NUL is refused even within a comment.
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
                      TextCase{true, std::string("\0", 1), "keys.cfg:1:1: a NUL byte"}),
    test::namedBy<TextCase>([](const TextCase &c) {
        // The prefix keeps the two cases that parse apart, since test names within a suite must be
        // unique.
        return std::string(c.config ? "config " : "script ") +
               (c.error.empty() ? "parses" : c.error);
    }));

// Each key is written as its own letter, in the order the reader knows them.
TEST(KeyScript, EachKeyIsWrittenAsItsLetter) {
    host::KeyScript script;
    // Neighbouring values differ, so each append opens a new run of one frame. The casts give the
    // list a single element type: or-ing two u16 values yields an int.
    for (const u16 held : {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_A, KEY_B, KEY_START,
                           KEY_SELECT, u16{0}, static_cast<u16>(KEY_LEFT | KEY_A)}) {
        script.append(held);
    }
    const std::string text = host::formatKeyScript(script);
    // The first line written is not a run, so the comparison starts after its newline.
    EXPECT_EQ(text.substr(text.find('\n') + 1),
              "1 U\n1 D\n1 L\n1 R\n1 A\n1 B\n1 S\n1 E\n1 .\n1 LA\n");
}

// A recording never makes a line the reader would refuse: a run of the same keys longer than a
// line may hold goes on in a second line.
TEST(KeyScript, ARecordedRunIsSplitAtTheLongestLine) {
    host::KeyScript recorded;
    // The bound is inclusive, which records one frame more than a line may hold and leaves that
    // one for the second run.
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
    // Eight frames that collapse into five runs of 3, 1, 1, 2 and 1 frames: the idle frame after
    // START is a run apart from the first three.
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
    // Goes one frame past the end, so that looking up by frame number and stepping with the cursor
    // are also compared where the script has run out.
    for (std::uint64_t f = 0; f < 9; ++f) {
        EXPECT_EQ(read.keysAt(f), recorded.keysAt(f)) << f;
        EXPECT_EQ(cursor.next(), recorded.keysAt(f)) << f;
    }
    EXPECT_EQ(read.keysAt(100), 0);
    EXPECT_EQ(cursor.next(), 0);
}

TEST(KeyScriptTruncate, KeepsTheFirstFrames) {
    host::KeyScript script;
    script.runs = {{10, KEY_A}, {5, 0}, {7, KEY_UP}};
    // Of 10 + 5 + 7 frames, 12 keeps the first run whole, cuts the second from 5 to 2 and drops
    // the third.
    script.truncate(12);
    EXPECT_EQ(script.frames(), 12u);
    ASSERT_EQ(script.runs.size(), 2u);
    EXPECT_EQ(script.runs[1].frames, 2u);
    // The cut falls exactly between two runs, so the second must go altogether and not stay behind
    // with zero frames.
    script.truncate(10);
    EXPECT_EQ(script.runs.size(), 1u);
    script.truncate(0);
    EXPECT_TRUE(script.runs.empty());
}

} // namespace
