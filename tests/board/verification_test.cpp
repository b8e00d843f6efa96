// The runner's --verify line and the board's reading of it: one record, written and read by the
// same code, and no other line taken for one.
#include "host/verification.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The text is compared byte for byte when the record is written back, so field order and spacing
// count. The second test cuts its bad lines from it.
const char *const LINE = R"({"end":"win","frames":318,"state":"win screen","seed":87647,"lives":5,)"
                         R"("eaten":2,"play":"4afa3d7d"})";

TEST(Verification, ALineWrittenIsReadBackWhole) {
    host::Verification read;
    ASSERT_TRUE(host::readVerificationLine(LINE, read));
    EXPECT_EQ(read.end, "win");
    EXPECT_EQ(read.state, "win screen");
    EXPECT_EQ(read.frames, 318U);
    EXPECT_EQ(read.seed, 87647U);
    EXPECT_EQ(read.lives, 5);
    EXPECT_EQ(read.eaten, 2U);
    EXPECT_EQ(read.play, "4afa3d7d");
    EXPECT_EQ(host::verificationLine(read), LINE);
}

TEST(Verification, AnyOtherLineIsRefusedAndLeavesTheRecordAsItWas) {
    const std::string line = LINE;
    // Changes the first match only. `from` must occur in LINE, since replace() throws when find()
    // gives npos.
    const auto with = [&](const std::string &from, const std::string &to) {
        std::string changed = line;
        changed.replace(changed.find(from), from.size(), to);
        return changed;
    };
    // Near misses, each one change from a good line: stray whitespace, an unknown end, a signed,
    // fractional or zero-padded number, a missing or extra field, and a seed above 4294967295, the
    // 32-bit limit.
    for (const std::string &bad :
         {std::string(), std::string("{}"), line + "\n", " " + line, with("\"win\"", "\"maybe\""),
          with("318", "-318"), with("318", "3.18"), with("318", "0318"),
          with("\"lives\":5,", "\"lives\": 5,"), with(",\"eaten\":2", ""),
          with("\"seed\":87647", "\"seed\":99999999999"), with("}", ",\"more\":1}")}) {
        host::Verification read;
        // A marker in the line's first field shows up a reader that stores values before the whole
        // line has passed.
        read.end = "untouched";
        EXPECT_FALSE(host::readVerificationLine(bad, read)) << bad;
        EXPECT_EQ(read.end, "untouched") << bad;
    }
}

} // namespace
