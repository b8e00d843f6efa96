// The cartridge header tool against outside input: what a header holds, inputs that are no
// small regular file, and a file-size limit.
#include "tests/outputs.h"

namespace {

// The header tool's verify says what the header holds, so a player can see the release.
TEST_F(Outputs, TheHeaderToolSaysWhatTheHeaderHolds) {
    writeBlankImage("rom.gba");
    std::string errors;
    ASSERT_EQ(test::runChild(argumentsOf(ROMHEADER_PATH,
                                         "write DIR/rom.gba --title FISH --code ABFE --maker 01 "
                                         "--version 33",
                                         dir),
                             &errors),
              0)
        << errors;
    int status = 0;
    const std::string text = standardOutputOf({ROMHEADER_PATH, "verify", at("rom.gba")}, status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    EXPECT_NE(text.find("  title 'FISH', game code 'ABFE', maker code '01', version "
                        "0x21 (release 2.1)\n"),
              std::string::npos)
        << text;
}

// --- the header tool on what is not a small regular file -----------------------------------

class HeaderToolInput : public Outputs, public ::testing::WithParamInterface<RefusedInput> {
  protected:
    void SetUp() override {
        Outputs::SetUp();
        fs::create_directories(dir / "folder");
        ASSERT_EQ(mkfifo(at("fifo").c_str(), 0644), 0);
        // 33 MB with no data in it: one byte more than the largest cartridge would do as well.
        std::ofstream(dir / "huge.gba").put('\0');
        fs::resize_file(dir / "huge.gba", 33u * 1024 * 1024);
    }
};

TEST_P(HeaderToolInput, GetsAOneLineError) {
    std::string errors;
    EXPECT_EQ(test::runChild(argumentsOf(ROMHEADER_PATH, GetParam().arguments, dir), &errors), 1);
    EXPECT_NE(errors.find(GetParam().message), std::string::npos) << errors;
    EXPECT_EQ(lines(errors), 1) << errors;
    EXPECT_TRUE(S_ISFIFO(modeOf(at("fifo"))));
    EXPECT_TRUE(hidden(dir).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, HeaderToolInput,
    ::testing::Values(RefusedInput{"verify DIR/folder", "a folder"},
                      RefusedInput{"verify /dev/zero", "a character device"},
                      RefusedInput{"verify DIR/fifo", "a FIFO"},
                      RefusedInput{"verify DIR/huge.gba", "too large"},
                      RefusedInput{"verify DIR/missing.gba", "No such file"},
                      RefusedInput{"write DIR/fifo --title T --code ABCD --maker 01", "a FIFO"},
                      RefusedInput{"write DIR/folder --title T --code ABCD --maker 01", "a folder"},
                      RefusedInput{"write DIR/huge.gba --title T --code ABCD --maker 01",
                                   "too large"}),
    test::namedBy<RefusedInput>([](const RefusedInput &c) { return c.arguments; }));

// The header tool under a file-size limit: one line, and the image as it was.
TEST_F(Outputs, TheHeaderToolUnderAFileSizeLimitSaysSo) {
    writeBlankImage("big.gba");
    const std::string image = read("big.gba") + std::string(64 * 1024, '\0');
    write("big.gba", image);
    const test::Child child = startUnderSizeLimit(
        argumentsOf(ROMHEADER_PATH, "write DIR/big.gba --title T --code ABCD --maker 01", dir),
        10240);
    std::string errors;
    EXPECT_EQ(test::waitChild(child, &errors), 1) << errors;
    EXPECT_NE(errors.find("File too large"), std::string::npos) << errors;
    EXPECT_EQ(lines(errors), 1) << errors;
    EXPECT_EQ(read("big.gba"), image);
    EXPECT_TRUE(hidden(dir).empty());
}

} // namespace
