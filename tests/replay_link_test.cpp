// Replay links: a script goes into a link and comes out the same; a link of another release, or
// one damaged anywhere, is refused with a one-line reason.
#include "host/replay_link.h"

#include <gtest/gtest.h>

namespace {

// The release that every link made here carries and that decoding is asked to accept. The refusal
// table below spells it out in its expected messages, such as "not 1.0.0", so the two change
// together.
constexpr const char *RELEASE = "1.0.0";

host::KeyScript scriptOf(std::initializer_list<host::KeyRun> runs) {
    host::KeyScript script;
    script.runs = runs;
    return script;
}

// Encodes raw text rather than a KeyScript, so a test can wrap comments, unknown keys or oversized
// text in an otherwise well-formed link.
std::string linkHolding(const std::string &text) {
    return "https://example.org/bubblefish/" + host::replayFragmentOfText(text, RELEASE);
}

TEST(ReplayLink, HoldsTheScriptItWasMadeFrom) {
    const host::KeyScript scripts[] = {
        scriptOf({{1, 0}}),
        scriptOf({{120, 0}, {3, KEY_START}, {40, KEY_UP | KEY_A}, {1000000, KEY_DOWN}}),
        scriptOf({{7, KEY_LEFT | KEY_RIGHT | KEY_B | KEY_SELECT}, {2, 0}, {7, KEY_A}}),
    };
    for (const host::KeyScript &script : scripts) {
        // This address has colons of its own, in "http:" and before the port, which the decoder
        // must not take for the one between release and data.
        const std::string link = "http://127.0.0.1:8000/" + host::replayFragment(script, RELEASE);
        host::KeyScript back;
        std::string error;
        ASSERT_TRUE(host::decodeReplayLink(link, RELEASE, back, error)) << error;
        // The count is asserted first, so the loop cannot index past the end of a shorter result.
        ASSERT_EQ(back.runs.size(), script.runs.size()) << link;
        for (std::size_t i = 0; i < script.runs.size(); ++i) {
            EXPECT_EQ(back.runs[i].frames, script.runs[i].frames) << link;
            EXPECT_EQ(back.runs[i].held, script.runs[i].held) << link;
        }
    }
    host::KeyScript back;
    std::string error;
    ASSERT_TRUE(
        host::decodeReplayLink(linkHolding("# a comment\n120 .\n3 S\n"), RELEASE, back, error))
        << error;
    EXPECT_EQ(back.frames(), 123u);
}

TEST(ReplayLink, RefusesWhatIsNotOneOfThisRelease) {
    const std::string good = linkHolding("120 .\n3 S\n");
    // Searching from index 8 skips the colon of "https:", so the first one found follows the
    // release, and data is all that comes after it.
    const std::string data = good.substr(good.find(':', 8) + 1);
    std::string huge;
    while (huge.size() <= host::MAX_LINK_SCRIPT_BYTES) {
        huge += "1000000 .\n";
    }
    struct Case {
        std::string link;
        const char *message;
    };
    // Each message is a part of the expected error. Four base64url characters carry three whole
    // bytes, so dropping or adding four leaves the encoding well formed and the refusal must come
    // from the content. The escape byte in the release must come out as '?', so that a link cannot
    // send control sequences to a terminal.
    const Case cases[] = {
        {"https://example.org/bubblefish/", "not a replay link"},
        {"#replay=", "names no release"},
        {"#replay=" + data, "names no release"},
        {"#replay=0.9.0:" + data, "from release 0.9.0, not 1.0.0"},
        {"#replay=1.0.0\x1b[2J:" + data, "from release 1.0.0?[2J, not 1.0.0"},
        {"#replay=1.0.0:" + data + "=", "not base64url"},
        {"#replay=1.0.0:" + data + "+", "not base64url"},
        {"#replay=1.0.0:" + data + "A", "not base64url"}, // a lone sixth of a byte
        {"#replay=1.0.0:" + data.substr(0, data.size() - 4), "cut short or damaged"},
        {"#replay=1.0.0:" + data + "AAAA", "cut short or damaged"},
        {"#replay=1.0.0:AAAA", "cut short or damaged"},
        {linkHolding(huge), "too large"},
        {linkHolding("3 Q\n"), "the replay link:1: unknown key 'Q'"},
        {linkHolding("0 S\n"), "the replay link:1: the frame count"},
    };
    for (const Case &c : cases) {
        host::KeyScript script;
        std::string error;
        EXPECT_FALSE(host::decodeReplayLink(c.link, RELEASE, script, error)) << c.link;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.message << ": said " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

// The largest script a link may hold is taken whole: exactly the limit, one byte under it, and
// one over it is refused.
TEST(ReplayLink, TakesAScriptOfExactlyTheLimit) {
    std::string text;
    text.reserve(host::MAX_LINK_SCRIPT_BYTES + 1);
    // Each line is 4 bytes and one frame, so the text meets the limit exactly only if that is a
    // multiple of 4, which the assertion below checks. The frame count is then a quarter of the
    // limit.
    while (text.size() < host::MAX_LINK_SCRIPT_BYTES) {
        text += "1 .\n";
    }
    ASSERT_EQ(text.size(), host::MAX_LINK_SCRIPT_BYTES);
    host::KeyScript script;
    std::string error;
    EXPECT_TRUE(host::decodeReplayLink(linkHolding(text), RELEASE, script, error)) << error;
    EXPECT_EQ(script.frames(), host::MAX_LINK_SCRIPT_BYTES / 4);
    EXPECT_FALSE(host::decodeReplayLink(linkHolding(text + "\n"), RELEASE, script, error));
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
}

} // namespace
