// Helpers for the game's tests: pictures painted from art, frame comparison with PNGs on failure,
// and driving the keys pass by pass.
#pragma once

#include "host/console/console.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace test {

constexpr u16 WATER = 0x7FE0;
constexpr u16 ORANGE = 0x031F;
constexpr u16 BLUE = 0x7C00;
constexpr u16 MAGENTA = 0x7C1F;
constexpr u16 WHITE = 0x7FFF;
constexpr u16 BLACK = 0x0000;
constexpr u16 START_FILL = 0x7760;
constexpr u16 WIN_FILL = 0x03E0;
constexpr u16 LOSE_FILL = 0x001F;

host::Frame filled(u16 color);

// Paints rows of art with its top-left character at (x, y); '.' leaves a pixel as it is, every
// other character is looked up in the palette.
void paintArt(host::Frame &frame, int x, int y, const std::vector<std::string> &rows,
              const std::map<char, u16> &palette);

// Text as the font table says it looks: ink only, cells of 6 x 8.
void paintText(host::Frame &frame, int x, int y, const std::string &text, u16 color);

// The pictures of the game's things, with (col, row) the top-left of the body. An erase paints
// water over exactly the pixels of the picture.
enum class Paint { Image, Erase };
void paintPlayer(host::Frame &frame, int col, int row, Paint paint = Paint::Image);
void paintLifeIcon(host::Frame &frame, int k, u16 color);
void paintBigFish(host::Frame &frame, int col, int row, Paint paint = Paint::Image);
void paintSmallFish(host::Frame &frame, int col, int row, Paint paint = Paint::Image);
void paintBubble(host::Frame &frame, int col, int row, Paint paint = Paint::Image);

host::Frame startScreen();
host::Frame winScreen();
host::Frame loseScreen();

// Compares two frames pixel for pixel. On a difference it fails the test with the first
// differing pixel and the count, and writes NAME-expected.png and NAME-actual.png.
::testing::AssertionResult sameFrame(const host::Frame &expected, const host::Frame &actual,
                                     const std::string &name);

// A name for picture files from the running test.
std::string currentTestName();

// An empty folder of the running test's own under the test output, made afresh: PREFIX-NAME.
std::string freshFolder(const std::string &prefix);

// A readable name for a case of a table: its number, then the words of `text` with each word's
// first letter capitalised and everything but letters and digits left out ("3_UnknownKeyQ").
std::string caseName(std::size_t index, const std::string &text);

// The name generator for INSTANTIATE_TEST_SUITE_P from what describes a case.
template <typename Case, typename Describe> auto namedBy(Describe describe) {
    return [describe](const ::testing::TestParamInfo<Case> &info) {
        return caseName(info.index, describe(info.param));
    };
}

// A folder that every user may enter, made afresh under the system's temporary folder, for a
// test that runs a program as another user: the clone's own folders may be its owner's alone (a
// home of mode 700, say). Removed, with all in it, when it goes.
class OpenFolder {
  public:
    OpenFolder();
    ~OpenFolder();
    OpenFolder(const OpenFolder &) = delete;
    OpenFolder &operator=(const OpenFolder &) = delete;
    const std::string &path() const { return path_; }
    // A copy of the program in this folder, which any user may run: its path.
    std::string copyOf(const std::string &program) const;

  private:
    std::string path_;
};

// A program run as a child process, its standard input and output on /dev/null.
struct Child {
    int pid = -1;
    int errors = -1; // the read end of its standard error
};
// Starts it; with `asNobody`, under user and group 65534 (for a test run as root).
Child startChild(const std::vector<std::string> &arguments, bool asNobody = false);
// Waits for it: its exit code, or 128 + the signal that ended it; what it wrote to stderr.
int waitChild(Child child, std::string *errors = nullptr);
// Replaces this process with the program: the first argument is its path.
[[noreturn]] void execProgram(const std::vector<std::string> &arguments);
// Both at once.
int runChild(const std::vector<std::string> &arguments, std::string *errors = nullptr,
             bool asNobody = false);

// Runs one pass of the main loop with exactly these keys held.
void passWith(u16 held);
// Runs `count` passes with these keys held.
void passesWith(u16 held, int count);

// Power on, spend `startPasses` passes (at least 1) on the start screen with no key held, then
// press START: the game is seeded with startPasses + 1, the press's own pass counting too.
void beginGame(int startPasses = 10);

// Hands for whole games, deciding the keys of the next pass from the world as it stands.
// One chases small fish and snaps at them while it dodges big fish; the other swims into big fish.
u16 hungryHands(int pass);
u16 carelessHands(int pass);

// A state file changed on purpose, with its checksum made good again so that the fault behind
// it shows.
std::string withChecksum(const std::string &original);

} // namespace test
