// The headless runner: pictures, animations and its refusals of bad input.
#include "headless/options.h"
#include "host/files/png.h"
#include "host/keyscript.h"
#include "release.h"
#include "tests/support.h"

#include <gif_lib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// --- the runner program ---------------------------------------------------------------------

class Runner : public ::testing::Test {
  protected:
    void SetUp() override { dir = test::freshFolder("runner"); }

    // Runs the runner; its exit code, and what it wrote to stderr.
    int run(const std::string &arguments, std::string *errors = nullptr) {
        // Each call overwrites stderr.txt and stdout.txt in the test's folder, so a test must read
        // what it needs from them before it runs the runner again.
        const fs::path err = dir / "stderr.txt";
        const std::string command = std::string(RUNNER_PATH) + " " + arguments + " >" +
                                    (dir / "stdout.txt").string() + " 2>" + err.string();
        const int status = std::system(command.c_str());
        std::ifstream in(err);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (errors != nullptr) {
            *errors = text;
        }
        // A command that did not exit normally gives -1, which no real exit code equals, so it
        // cannot pass for success.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The temporary stream closes at the end of the statement, so the text is in the file before a
    // runner starts. An existing file of that name is replaced.
    void write(const std::string &name, const std::string &text) {
        std::ofstream(dir / name) << text;
    }

    // Reads a picture back for comparison. It returns a value, so it has to use EXPECT, as ASSERT
    // works only in void functions. After a failed read or a picture of another size it goes on:
    // the size check keeps the copy inside the fixed-size frame.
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
    // The runs add up to 30 + 40 + 1 + 1 + 1 + 60 + 5 = 138 frames, the number in the committed
    // picture's name. With no --frames the script sets the length, so changing a run here calls
    // for a new picture and name.
    write("keys.txt", "30 .\n40 U\n1 A\n1 .\n1 A\n60 D\n5 UD\n");
    ASSERT_EQ(run("--seed 4321 --keys " + (dir / "keys.txt").string() + " --png " +
                  (dir / "last.png").string()),
              0);
    const host::Frame actual = readFrame(dir / "last.png");
    // With UPDATE_PICTURES set, the new picture replaces the committed one before the comparison,
    // which then compares the picture with its own copy.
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

// The last line says what the screen has: the start screen neither a seed nor lives (its count
// is no game's yet), a game both.
TEST_F(Runner, TheLastLineSaysWhatTheScreenHas) {
    const auto printed = [this] {
        std::ifstream in(dir / "stdout.txt");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    ASSERT_EQ(run("--frames 10"), 0);
    EXPECT_EQ(printed(), "10 frames; start screen\n");
    write("keys.txt", "40 .\n1 S\n20 .\n");
    ASSERT_EQ(run("--keys " + (dir / "keys.txt").string()), 0);
    EXPECT_EQ(printed(), "61 frames; playing, seed 87647, lives 3\n");
}

// --replay-link-out writes the page's replay link of the frames run, past the script's end too:
// played back, the link gives the very same picture after the same frames.
TEST_F(Runner, AReplayLinkOutPlaysBackToTheSamePicture) {
    write("keys.txt", "40 .\n1 S\n60 U\n5 A\n");
    ASSERT_EQ(run("--keys " + (dir / "keys.txt").string() + " --frames 200 --replay-link-out " +
                  (dir / "link.txt").string() + " --png " + (dir / "run.png").string()),
              0);
    std::ifstream in(dir / "link.txt");
    std::string link;
    std::getline(in, link);
    EXPECT_EQ(link.rfind(std::string("#replay=") + BUBBLEFISH_VERSION + ":", 0), 0u) << link;
    ASSERT_EQ(run("--replay-link 'http://x/" + link + "' --png " + (dir / "link.png").string()), 0);
    std::ifstream said(dir / "stdout.txt");
    std::string line;
    std::getline(said, line);
    EXPECT_EQ(line.rfind("200 frames; ", 0), 0u) << line;
    EXPECT_TRUE(test::sameFrame(readFrame(dir / "run.png"), readFrame(dir / "link.png"),
                                test::currentTestName()));
    // A link plays from power-on: not from a seed's game or a state.
    std::string errors;
    EXPECT_NE(run("--seed 5 --frames 3 --replay-link-out " + (dir / "no.txt").string(), &errors), 0);
    EXPECT_NE(errors.find("plays from power-on"), std::string::npos) << errors;
    EXPECT_FALSE(fs::exists(dir / "no.txt"));
}

// --verify: one line of JSON on the first end screen (or where the keys run out), on the very
// frame a plain run first shows it.
TEST_F(Runner, VerifySaysWhereTheFirstEndScreenIs) {
    struct Case {
        const char *keys;
        const char *flags;
        const char *said;
    };
    const Case cases[] = {
        {"600 .\n", "", R"({"end":"none","frames":600,"state":"start screen")"},
        {"600 .\n", "--frames 50", R"({"end":"none","frames":50,"state":"start screen")"},
        {"40 .\n1 S\n20 .\n1 B\n30 .\n", "",
         R"({"end":"lose","frames":62,"state":"lose screen","seed":87647,"lives":3,"eaten":0,)"
         R"("play":")"},
        {"40 .\n1 S\n100000 U\n", "",
         R"({"end":"lose","frames":4115,"state":"lose screen","seed":87647,"lives":0)"},
    };
    for (const Case &c : cases) {
        write("keys.txt", c.keys);
        const std::string keys = (dir / "keys.txt").string();
        ASSERT_EQ(run("--verify --keys " + keys + " " + c.flags), 0) << c.keys;
        std::ifstream in(dir / "stdout.txt");
        std::string line;
        std::getline(in, line);
        EXPECT_EQ(line.rfind(c.said, 0), 0u) << c.keys << " said " << line;
    }
    // The lose screen of the last case: first shown on frame 4115.
    ASSERT_EQ(run("--keys " + (dir / "keys.txt").string() + " --frames 4114"), 0);
    std::ifstream before(dir / "stdout.txt");
    std::string said((std::istreambuf_iterator<char>(before)), std::istreambuf_iterator<char>());
    EXPECT_NE(said.find("playing"), std::string::npos) << said;
}

// --verify's play: a digest of what the game did, frame by frame. Keys it read and did nothing
// with (A on the start screen, A with no small fish to eat) leave it as it was; a key that moved
// the fish for one frame does not, nor does a game of another seed.
TEST_F(Runner, VerifysPlayIsWhatTheGameDidNotTheKeys) {
    const auto playOf = [&](const std::string &keys) {
        write("keys.txt", keys);
        EXPECT_EQ(run("--verify --keys " + (dir / "keys.txt").string()), 0) << keys;
        std::ifstream in(dir / "stdout.txt");
        std::string line;
        std::getline(in, line);
        const auto at = line.find(R"("play":")");
        return at == std::string::npos ? line : line.substr(at + 8, 64);
    };
    const std::string plain = playOf("40 .\n1 S\n20 .\n1 B\n30 .\n");
    ASSERT_EQ(plain.size(), 64u) << plain;
    EXPECT_EQ(plain.find_first_not_of("0123456789abcdef"), std::string::npos) << plain;
    EXPECT_EQ(playOf("20 .\n1 A\n19 .\n1 S\n20 .\n1 B\n30 .\n"), plain) << "A on the start screen";
    EXPECT_EQ(playOf("40 .\n1 S\n3 .\n1 A\n16 .\n1 B\n30 .\n"), plain) << "A with nothing to eat";
    EXPECT_NE(playOf("40 .\n1 S\n3 .\n1 U\n16 .\n1 B\n30 .\n"), plain) << "a frame swimming up";
    EXPECT_NE(playOf("41 .\n1 S\n19 .\n1 B\n30 .\n"), plain) << "another seed";
}

TEST_F(Runner, GifHoldsEverySecondFrame) {
    write("keys.txt", "10 .\n1 S\n50 U\n");
    ASSERT_EQ(run("--keys " + (dir / "keys.txt").string() + " --gif " + (dir / "run.gif").string()),
              0);
    int error = 0;
    GifFileType *gif = DGifOpenFileName((dir / "run.gif").c_str(), &error);
    ASSERT_NE(gif, nullptr);
    // Slurping loads the whole file, which fills in the image count and the control blocks read
    // below.
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    EXPECT_EQ(gif->SWidth, 240);
    EXPECT_EQ(gif->SHeight, 160);
    // The script lasts 10 + 1 + 50 = 61 frames, and taking every second one from the first gives
    // 31 images.
    EXPECT_EQ(gif->ImageCount, 31); // 61 frames
    int centiseconds = 0;
    for (int i = 0; i < gif->ImageCount; ++i) {
        GraphicsControlBlock control;
        ASSERT_EQ(DGifSavedExtensionToGCB(gif, i, &control), GIF_OK);
        centiseconds += control.DelayTime;
    }
    // GIF delays are whole centiseconds, but two frames last about 3.35. The expected total is
    // about 102.1, while 31 delays of 3 would give 93 and of 4 would give 124, so the delays have
    // to vary to keep the animation at the game's speed.
    EXPECT_NEAR(centiseconds, 61 * 100 / 59.73, 2.0);
    DGifCloseFile(gif, &error);
}

TEST_F(Runner, PngSeriesIsNumberedByFrame) {
    // With 25 frames and an interval of 10, pictures fall on frames 10 and 20. The last five
    // frames do not fill an interval and add none.
    ASSERT_EQ(run("--frames 25 --png-every 10 " + dir.string()), 0);
    EXPECT_TRUE(fs::exists(dir / "frame-000010.png"));
    EXPECT_TRUE(fs::exists(dir / "frame-000020.png"));
    EXPECT_FALSE(fs::exists(dir / "frame-000030.png"));
}

// A number is read in decimal, whatever it begins with: seed 0100 is seed 100, not 64.
TEST_F(Runner, ANumberWithALeadingZeroIsDecimal) {
    // Gives the bytes of the PNG that a seed leads to. The file is named after the seed as typed,
    // so "100" and "0100" write separate files.
    const auto picture = [&](const std::string &seed) {
        const fs::path png = dir / ("seed-" + seed + ".png");
        EXPECT_EQ(run("--seed " + seed + " --frames 5 --png " + png.string()), 0) << seed;
        std::ifstream in(png, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string hundred = picture("100");
    EXPECT_EQ(picture("0100"), hundred);
    // Octal 0100 would be 64. This also shows that the seed changes the picture by frame 5,
    // without which the equality above would prove nothing.
    EXPECT_NE(picture("64"), hundred);
}

// One refused command line and a part of its error. DIR and OUT in either text stand for the
// test's folder and the output picture, and are filled in before the run.
struct BadRun {
    const char *arguments;
    const char *message;
};

// Bad input: a one-line error, a non-zero exit, and no output file, whole or half.
TEST_F(Runner, BadInputIsRefusedCleanly) {
    write("bad.txt", "10 .\n3 Q\n");
    write("good.txt", "10 .\n");
    fs::create_directories(dir / "locked");
    // The folder can be listed and entered but not written to. The scan at the end of the test
    // needs both of those rights to look inside it.
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    const std::string out = (dir / "out.png").string();
    // The shell sees these arguments, and a '#' inside a word does not begin a comment there,
    // hence the "x" before "#replay". Two cases pair a link with --keys or --seed and expect the
    // conflict to be reported, whatever the link holds. The case with BUBBLEFISH_VERSION carries
    // the runner's own release, so it gets past the release check and is refused for its data.
    const BadRun cases[] = {
        {"--keys DIR/bad.txt --png OUT", "DIR/bad.txt:2: unknown key 'Q'"},
        {"--keys DIR/missing.txt --png OUT", "DIR/missing.txt: cannot read"},
        {"--keys DIR --png OUT", "not a file"},
        {"--frames -5 --png OUT", "--frames takes a whole number"},
        {"--frames 100000001 --png OUT", "--frames takes a whole number"},
        {"--frames ten --png OUT", "--frames takes a whole number"},
        {"--frames 0x10 --png OUT", "--frames takes a whole number"},
        {"--frames 1e3 --png OUT", "--frames takes a whole number"},
        {"--frames --png OUT", "--frames needs a number"},
        {"--frames 5 --png OUT --frames", "--frames needs a number"},
        {"--seed 5 --load-state DIR/good.txt --png OUT", "--seed and --load-state both say"},
        {"--seed 1 --frames 5 --png OUT", "--seed takes a whole number from 2"},
        {"--frames 5 --png DIR/nowhere/x.png", "no such folder"},
        {"--frames 5 --gif DIR/nowhere/x.gif", "no such folder"},
        {"--frames 5 --png-every 0 DIR", "--png-every takes"},
        {"--frames 5 --png-every 2", "--png-every needs a frame interval and a folder"},
        {"--frames 5 --wobble", "unknown flag '--wobble'"},
        {"DIR/good.txt --frames 5", "' (a key script goes with --keys FILE; see --help)"},
        {"good.txt --frames 5", "unexpected argument 'good.txt' (a key script goes with --keys"},
        {"--png OUT", "nothing to run"},
        {"--keys", "--keys needs a file name"},
        {"--keys DIR/good.txt --replay-link x#replay=1.0.0:A --png OUT", "give one"},
        {"--seed 5 --replay-link x#replay=1.0.0:A --png OUT", "plays from power-on"},
        {"--replay-link https://example.org/ --png OUT", "not a replay link"},
        {"--replay-link x#replay=0.9.0:AAAA --png OUT", "from release 0.9.0, not"},
        {"--replay-link x#replay=" BUBBLEFISH_VERSION ":AAAA --png OUT", "is damaged"},
        {"--verify --keys DIR/good.txt --png OUT",
         "--verify plays from power-on and writes no file"},
        {"--verify --seed 5 --keys DIR/good.txt", "--verify plays from power-on"},
    };
    for (const BadRun &c : cases) {
        std::string arguments = c.arguments;
        std::string message = c.message;
        for (std::string *text : {&arguments, &message}) {
            // The search resumes after the inserted path, so a path that itself contains "DIR" is
            // not replaced again without end.
            for (std::size_t at = 0; (at = text->find("DIR", at)) != std::string::npos;
                 at += dir.string().size()) {
                text->replace(at, 3, dir.string());
            }
            for (std::size_t at = 0; (at = text->find("OUT", at)) != std::string::npos;
                 at += out.size()) {
                text->replace(at, 3, out);
            }
        }
        std::string errors;
        EXPECT_NE(run(arguments, &errors), 0) << arguments;
        EXPECT_NE(errors.find(message), std::string::npos) << arguments << " said: " << errors;
        // Exactly one newline means the error is a single, finished line.
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        // The cases share one output path, so a file left by one would also fail those after it;
        // the first failure names the culprit.
        EXPECT_FALSE(fs::exists(out)) << arguments;
    }
    if (geteuid() != 0) { // root writes anywhere
        std::string errors;
        // The folder exists, so this gets past the "no such folder" refusal and fails on the write
        // itself.
        EXPECT_NE(run("--frames 5 --png " + (dir / "locked" / "x.png").string(), &errors), 0);
        EXPECT_NE(errors.find("cannot write"), std::string::npos) << errors;
    }
    // What a refused or failed write could leave: a hidden temporary beside its target.
    for (const auto &entry : fs::recursive_directory_iterator(dir)) {
        // This runs after all the cases and goes into subfolders, so it covers whatever any of
        // them left.
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
    }
}

} // namespace
