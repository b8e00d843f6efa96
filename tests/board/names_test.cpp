// Players' names: what the board takes, how it shows them, and which names are one.
#include "board/names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Taken {
    const char *given;
    const char *shown;
};

TEST(Names, TakenAsAReaderSeesThem) {
    const std::vector<Taken> cases = {
        {"  Dr.   Fish!  ", "Dr. Fish!"},
        {"\xef\xbd\x86\xef\xbd\x89\xef\xbd\x93\xef\xbd\x88", "fish"}, // full-width
        {"\xef\xac\x81sh", "fish"},                                   // the fi ligature
        // An astronaut: woman, joiner, rocket; a Persian name with its ZWNJ.
        {"\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x9a\x80",
         "\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x9a\x80"},
        {"\xd9\x85\xdb\x8c\xe2\x80\x8c\xd8\xae\xd9\x88\xd8\xa7\xd9\x87\xd9\x85",
         "\xd9\x85\xdb\x8c\xe2\x80\x8c\xd8\xae\xd9\x88\xd8\xa7\xd9\x87\xd9\x85"},
        // Devanagari with a half form: KA, VIRAMA, ZWJ, SSA.
        {"\xe0\xa4\x95\xe0\xa5\x8d\xe2\x80\x8d\xe0\xa4\xb7",
         "\xe0\xa4\x95\xe0\xa5\x8d\xe2\x80\x8d\xe0\xa4\xb7"},
        {"\xe5\xb1\xb1\xe7\x94\xb0 Taro", "\xe5\xb1\xb1\xe7\x94\xb0 Taro"}, // Han with Latin
        // Two U+FDFA are two characters to a reader, however long NFKC writes them.
        {"\xef\xb7\xba\xef\xb7\xba", nullptr},
    };
    for (const Taken &each : cases) {
        board::Name name;
        std::string error;
        ASSERT_TRUE(board::normaliseName(each.given, name, error)) << each.given << ": " << error;
        if (each.shown != nullptr) {
            EXPECT_EQ(name.shown, each.shown);
        }
    }
    board::Name accents;
    std::string error;
    // 24 é written as e and a combining accent: 24 characters.
    std::string decomposed;
    for (int i = 0; i < 24; ++i) {
        decomposed += "e\xcc\x81";
    }
    EXPECT_TRUE(board::normaliseName(decomposed, accents, error)) << error;
    EXPECT_FALSE(board::normaliseName(decomposed + "e", accents, error));
}

struct Refused {
    const char *given;
    const char *words;
};

TEST(Names, RefusedWithTheirReason) {
    const std::vector<Refused> cases = {
        {"", "empty"},
        {"   ", "empty"},
        {"a\x07"
         "b",
         "control"},
        {"\xe3\x85\xa4", "shows as nothing"}, // U+3164 HANGUL FILLER
        {"\xef\xbe\xa0", "shows as nothing"}, // U+FFA0 HALFWIDTH HANGUL FILLER
        {"\xe1\x85\x9f", "shows as nothing"}, // U+115F
        {"a\xe2\x80\x8b"
         "b",
         "shows as nothing"},                                // U+200B ZERO WIDTH SPACE
        {"\xe2\xa0\x80", "U+2800, which names do not take"}, // a blank Braille cell
        {"a\xe2\x80\x8d"
         "b",
         "joiner (U+200D) where nothing is joined"},
        {"a\xe2\x80\x8c"
         "b",
         "joiner (U+200C) where nothing is joined"},
        {"a\xe2\x80\xae"
         "b",
         "shows as nothing"},             // U+202E, a direction override
        {"f\xd1\x96sh", "mixes scripts"}, // a Cyrillic i among Latin letters
        {"xxxxxxxxxxxxxxxxxxxxxxxxx", "longer than 24"},
        {"\xff"
         "fish",
         "not UTF-8"},
        {"\xed\xa0\x80", "not UTF-8"}, // a surrogate's bytes
        {"12\xd9\xa3", "digits of two scripts"},
    };
    for (const Refused &each : cases) {
        board::Name name;
        std::string error;
        EXPECT_FALSE(board::normaliseName(each.given, name, error)) << each.given;
        EXPECT_NE(error.find(each.words), std::string::npos) << each.given << ": " << error;
    }
}

// Names a reader could take for one another share a skeleton, and so are one name; names that
// only look alike in a careless font do not.
TEST(Names, LookAlikesAreOneName) {
    const auto nameOf = [](const char *given) {
        board::Name name;
        std::string error;
        EXPECT_TRUE(board::normaliseName(given, name, error)) << given << ": " << error;
        return name;
    };
    const auto oneName = [&](const char *a, const char *b) {
        const board::Name first = nameOf(a);
        const board::Name second = nameOf(b);
        return first.key == second.key || first.skeleton == second.skeleton ||
               first.looks == second.looks;
    };
    EXPECT_TRUE(oneName("scope", "\xd1\x95\xd1\x81\xd0\xbe\xd1\x80\xd0\xb5")); // Cyrillic
    EXPECT_TRUE(oneName("Scope", "\xd0\x85\xd1\x81\xd0\xbe\xd1\x80\xd0\xb5"));
    EXPECT_TRUE(oneName("FISH", "fish"));
    EXPECT_TRUE(oneName("Bill", "BiII"));
    EXPECT_TRUE(oneName("rn", "m"));
    EXPECT_TRUE(oneName("paypal", "paypa1"));
    EXPECT_FALSE(oneName("fish", "fist"));
    EXPECT_FALSE(oneName("Bill", "Bell"));
    board::Name upper;
    board::Name lower;
    std::string error;
    ASSERT_TRUE(board::normaliseName("Fish", upper, error));
    ASSERT_TRUE(board::normaliseName("fish", lower, error));
    EXPECT_EQ(upper.key, lower.key);
    EXPECT_EQ(upper.shown, "Fish");
}

} // namespace
