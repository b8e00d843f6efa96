// Helpers for the game's tests.
#include "tests/support.h"

#include "tests/hands.h"

#include "drawing/font.h"
#include "host/files/png.h"
#include "world/game.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <zlib.h>

namespace test {

// Paints the pictures tests expect, runs the console pass by pass and runs programs as child
// processes. The painters end in paintArt, which writes into a frame the caller owns and not into
// the console's buffer, so an expected picture is built apart from the drawing it is compared
// with. sameFrame makes that comparison and leaves both pictures on disk when they differ. Key
// helpers go through passWith, one pass a call. A child from startChild has to be handed to
// waitChild, which drains and closes its error pipe and collects its exit status.
host::Frame filled(u16 color) {
    host::Frame frame;
    frame.fill(color);
    return frame;
}

void paintArt(host::Frame &frame, int x, int y, const std::vector<std::string> &rows,
              const std::map<char, u16> &palette) {
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            const char ch = rows[r][c];
            const int px = x + static_cast<int>(c);
            const int py = y + static_cast<int>(r);
            // The bounds are tested on column and row before they become one index: at x = -1, y =
            // 30 the index would be 30 * 240 - 1 = 7199, the last pixel of row 29. Skipping '.'
            // here also means no palette needs an entry for it.
            if (ch == '.' || px < 0 || px >= SCREEN_WIDTH || py < 0 || py >= SCREEN_HEIGHT) {
                continue;
            }
            // at() throws for a character the palette lacks, so a slip in the art stops the test
            // instead of painting some default colour.
            frame[static_cast<std::size_t>(py * SCREEN_WIDTH + px)] = palette.at(ch);
        }
    }
}

void paintText(host::Frame &frame, int x, int y, const std::string &text, u16 color) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Through unsigned char, codes from 128 up stay positive where char is signed: 0xE4 is
        // 228, not -28.
        const auto code = static_cast<unsigned char>(text[i]);
        std::vector<std::string> rows;
        for (int r = 0; r < 8; ++r) {
            std::string row;
            for (int k = 0; k < 6; ++k) {
                row += glyphInk(code, r, k) ? '#' : '.';
            }
            rows.push_back(row);
        }
        // Cells follow each other every 6 columns with no extra gap, so in a text at x = 80 the
        // character with index 3 starts at 98.
        paintArt(frame, x + 6 * static_cast<int>(i), y, rows, {{'#', color}});
    }
}

namespace {

// An erase keeps the palette's characters and turns each colour into water, so it covers the same
// cells as the image and leaves the '.' cells alone.
std::map<char, u16> erasing(const std::map<char, u16> &palette, Paint paint) {
    if (paint == Paint::Image) {
        return palette;
    }
    std::map<char, u16> water;
    for (const auto &entry : palette) {
        water[entry.first] = WATER;
    }
    return water;
}

} // namespace

void paintPlayer(host::Frame &frame, int col, int row, Paint paint) {
    // The first four columns of the art lie left of the body, so with col = 40 the art starts at
    // 36 and the body at 40. 'W' paints water even in the image, unlike '.', which leaves the
    // pixel as it was.
    paintArt(frame, col - 4, row,
             {"....FFFFFFFFFFFFFFF", "....FFFFFFFFFFFFFFF", "F...FFFFFFFFFFFKFFF",
              "FFF.FFFFFFKFFFFFFFF", "FFFFFFFFFKFFFFFFFFF", "FFF.FFFFFFKFFFFFFFW",
              "F...FFFFFFFFFFFFFFF", "....FFFFFFFFFFFFFFF", "....FFFFFFFFFFFFFFF",
              "....FFFFFFFFFFFFFFF"},
             erasing({{'F', ORANGE}, {'K', BLACK}, {'W', WATER}}, paint));
}

void paintLifeIcon(host::Frame &frame, int k, u16 color) {
    // k counts from 1: icon 1 starts at column 3 and icon 4 at column 33. Each is 7 wide, which
    // leaves 3 columns between neighbours.
    paintArt(frame, 10 * k - 7, 150, {"..XXXXX", "X.XXXXX", "XXXXXXX", "X.XXXXX", "..XXXXX"},
             {{'X', color}});
}

void paintBigFish(host::Frame &frame, int col, int row, Paint paint) {
    // The '-' cells are water but belong to the picture: with them it covers 15 rows of 20 and 12
    // more tail pixels, 312 in all. Turning them into '.' would let whatever lies beneath show
    // through.
    paintArt(frame, col, row,
             {"BBBBBBBBBBBBBBBBBBBB....", "BBBBBBBBBBBBBBBBBBBB....", "BBWWWWBBBBBBBBBBBBBB....",
              "BBWKWWBBBBBBBBBBBBBB....", "BBWWWWBBBBBBBBBBBBBB....", "BBWWWWBBBBBBBBBBBBBB...B",
              "BBBBBBBBBBKBBBBBBBBB.BBB", "BBBBBBBBBBBKBBBBBBBBBBBB", "-BBBBBBBBBKBBBBBBBBB.BBB",
              "-BBBBBBBBBBBBBBBBBBB...B", "-BBBBBBBBBBBBBBBBBBB....", "-BBBBBBBBBBBBBBBBBBB....",
              "BBBBBBBBBBBBBBBBBBBB....", "BBBBBBBBBBBBBBBBBBBB....", "BBBBBBBBBBBBBBBBBBBB...."},
             erasing({{'B', BLUE}, {'W', WHITE}, {'K', BLACK}, {'-', WATER}}, paint));
}

void paintSmallFish(host::Frame &frame, int col, int row, Paint paint) {
    paintArt(frame, col, row,
             {"BBBBBBBB..", "BBKBBBBB.B", "BBBBBBBBBB", "BBBBBBBB.B", "BBBBBBBB.."},
             erasing({{'B', MAGENTA}, {'K', BLACK}}, paint));
}

void paintBubble(host::Frame &frame, int col, int row, Paint paint) {
    paintArt(frame, col, row, {"BBB", "BBB", "BBB"}, erasing({{'B', WHITE}}, paint));
}

host::Frame startScreen() {
    host::Frame frame = filled(START_FILL);
    paintText(frame, 80, 70, "Press Start", BLUE);
    return frame;
}

host::Frame winScreen() {
    host::Frame frame = filled(WIN_FILL);
    paintText(frame, 90, 70, "You Win!", BLACK);
    return frame;
}

host::Frame loseScreen() {
    host::Frame frame = filled(LOSE_FILL);
    paintText(frame, 50, 70, "Better Luck Next Time", BLACK);
    return frame;
}

std::string currentTestName() {
    // There is no current test info outside a running test, so this must be called from within
    // one.
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char &c : name) {
        // Names of parameterised tests contain slashes, which would turn a file name into a path
        // through folders that do not exist.
        if (c == '/') {
            c = '_';
        }
    }
    return name;
}

::testing::AssertionResult sameFrame(const host::Frame &expected, const host::Frame &actual,
                                     const std::string &name) {
    int differences = 0;
    int first = -1;
    for (int i = 0; i < SCREEN_PIXELS; ++i) {
        if (expected[static_cast<std::size_t>(i)] != actual[static_cast<std::size_t>(i)]) {
            if (first < 0) {
                first = i;
            }
            ++differences;
        }
    }
    if (differences == 0) {
        return ::testing::AssertionSuccess();
    }
    std::filesystem::create_directories(TEST_OUTPUT_DIR);
    const std::string base = std::string(TEST_OUTPUT_DIR) + "/" + name;
    std::string error;
    host::writePng(base + "-expected.png", expected.data(), SCREEN_WIDTH, SCREEN_HEIGHT, error);
    host::writePng(base + "-actual.png", actual.data(), SCREEN_WIDTH, SCREEN_HEIGHT, error);
    char where[160];
    // The flat index is split back into a position: 7199 is column 239, row 29.
    std::snprintf(where, sizeof where,
                  "%d pixels differ; the first at column %d, row %d: expected 0x%04X, got 0x%04X",
                  differences, first % SCREEN_WIDTH, first / SCREEN_WIDTH,
                  expected[static_cast<std::size_t>(first)],
                  actual[static_cast<std::size_t>(first)]);
    return ::testing::AssertionFailure() << where << " (pictures: " << base << "-*.png)";
}

void passWith(u16 held) {
    sim::holdKeys(held);
    host::pass();
}

void passesWith(u16 held, int count) {
    for (int i = 0; i < count; ++i) {
        passWith(held);
    }
}

void beginGame(int startPasses) {
    host::powerOn();
    passesWith(0, startPasses);
    passWith(KEY_START);
}

u16 hungryHands(int pass) {
    // The qualification matters: a plain hungryHands(pass) would find this function itself and
    // recurse without end.
    return host::hungryHands(pass);
}

u16 carelessHands(int pass) {
    return host::carelessHands(pass);
}

void execProgram(const std::vector<std::string> &arguments) {
    std::vector<char *> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string &argument : arguments) {
        // The pointers borrow the strings' own storage, so arguments must stay alive and unchanged
        // until execv; the cast is there because execv takes pointers to non-const char.
        argv.push_back(const_cast<char *>(argument.c_str()));
    }
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached when execv fails. _exit skips the exit handlers and stdio buffers a forked child
    // inherited from the test process, which would otherwise run or be flushed twice.
    _exit(127);
}

std::string freshFolder(const std::string &prefix) {
    const auto folder = std::filesystem::path(TEST_OUTPUT_DIR) / (prefix + "-" + currentTestName());
    // Clears what an earlier run left. A second call with the same prefix in one test empties the
    // folder again.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder.string();
}

std::string caseName(std::size_t index, const std::string &text) {
    std::string name = std::to_string(index) + "_";
    bool wordStart = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool digitNext =
            i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])) != 0;
        // A minus sign counts as one at the start of a word and before a digit: case 1 with "lives
        // -1" becomes "1_LivesMinus1". wordStart stays true for the digit that follows.
        if (c == '-' && digitNext && wordStart) {
            name += "Minus";
            continue;
        }
        if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
            wordStart = true;
            continue;
        }
        // Two numbers in a row stay two.
        if (wordStart && std::isdigit(static_cast<unsigned char>(c)) != 0 &&
            std::isdigit(static_cast<unsigned char>(name.back())) != 0) {
            // "10 20" gives "10_20" rather than "1020". The name already ends in '_' after the
            // index, so the first number gets no second underscore.
            name += '_';
        }
        name += wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        wordStart = false;
        // Long texts are cut, and the index in front still keeps the names of one table distinct,
        // as GoogleTest requires.
        if (name.size() >= 60) {
            break;
        }
    }
    return name;
}

OpenFolder::OpenFolder() {
    const char *temporary = std::getenv("TMPDIR");
    std::string pattern =
        std::string(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp") +
        "/bubblefish-test-XXXXXX";
    // mkdtemp fills in the X's in place and makes the folder with mode 0700, so the chmod is what
    // lets other users in.
    if (mkdtemp(pattern.data()) == nullptr || chmod(pattern.c_str(), 0755) != 0) {
        ADD_FAILURE() << "cannot make a folder in " << pattern << ": " << std::strerror(errno);
        return;
    }
    path_ = pattern;
}

OpenFolder::~OpenFolder() {
    if (!path_.empty()) {
        // With an error code remove_all reports a failure instead of throwing, and a throw out of
        // a destructor would end the whole test run.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
}

std::string OpenFolder::copyOf(const std::string &program) const {
    const auto copy = std::filesystem::path(path_) / std::filesystem::path(program).filename();
    std::filesystem::copy_file(program, copy, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(copy, std::filesystem::perms(0755));
    return copy.string();
}

Child startChild(const std::vector<std::string> &arguments, bool asNobody) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return {};
    }
    const int pid = fork();
    if (pid == 0) {
        // Input at its end at once, and output into memory of the child's own: nothing the child
        // does to either can reach a file of the system's.
        const int nothing = memfd_create("child-stdio", 0);
        dup2(nothing, STDIN_FILENO);
        dup2(nothing, STDOUT_FILENO);
        dup2(pipeEnds[1], STDERR_FILENO);
        close(pipeEnds[0]);
        // The user goes last: once root is given up, setgroups and setgid would be refused.
        if (asNobody && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(126);
        }
        execProgram(arguments);
    }
    // The parent's copy of the write end has to go, or the read in waitChild would wait for an end
    // of file that cannot come.
    close(pipeEnds[1]);
    return {pid, pipeEnds[0]};
}

int waitChild(Child child, std::string *errors) {
    std::string text;
    char buffer[4096];
    // Reading to the end comes before waitpid: a child that fills the pipe blocks until someone
    // reads, and waiting for it first would hang both.
    for (ssize_t got; (got = read(child.errors, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(child.errors);
    int status = 0;
    waitpid(child.pid, &status, 0);
    if (errors != nullptr) {
        *errors = text;
    }
    // An exit with 3 gives 3; a death by signal 9 gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int runChild(const std::vector<std::string> &arguments, std::string *errors, bool asNobody) {
    return waitChild(startChild(arguments, asNobody), errors);
}

// A file changed on purpose, with its checksum made good again so that the fault behind it shows.
std::string withChecksum(const std::string &original) {
    std::string bytes = original;
    // The last four bytes are the checksum and are left out of the sum. The input needs at least
    // four bytes, since size() - 4 is unsigned and would wrap.
    const auto sum = crc32(0, reinterpret_cast<const Bytef *>(bytes.data()),
                           static_cast<uInt>(bytes.size() - 4));
    for (int i = 0; i < 4; ++i) {
        // Lowest byte first: a sum of 0x11223344 is stored as 44 33 22 11.
        bytes[bytes.size() - 4 + static_cast<std::size_t>(i)] = static_cast<char>(sum >> (8 * i));
    }
    return bytes;
}

} // namespace test
