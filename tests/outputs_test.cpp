// Outside input against the host programs' files: outputs that are not files, outputs that are
// inputs, links, permissions, temporaries and signals, for the runner and the header tool.
#include "host/command_line/command_line.h"
#include "host/files/files.h"
#include "tests/support.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <map>
#include <pty.h>
#include <sstream>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class Outputs : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = test::freshFolder("outputs");
        fs::permissions(dir, fs::perms::all);
    }

    std::string at(const std::string &name) const { return (dir / name).string(); }

    void write(const std::string &name, const std::string &text) const {
        std::ofstream(dir / name, std::ios::binary) << text;
    }

    std::string read(const std::string &name) const {
        std::ifstream in(dir / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Files whose names start with a dot: where temporaries live, and nothing else does.
    std::vector<std::string> hidden(const fs::path &folder) const {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(folder)) {
            if (entry.path().filename().string().front() == '.') {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }

    // Every name in the folder, sorted.
    static std::vector<std::string> entries(const fs::path &folder) {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    static mode_t modeOf(const std::string &path) {
        struct stat info {};
        EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
        return info.st_mode;
    }

    // Bound by its bare name from inside the folder, since a socket's address holds at most 107
    // bytes and the folder's path can be longer than that.
    void makeSocket(const std::string &name) const {
        ASSERT_LT(name.size(), sizeof(sockaddr_un::sun_path));
        const int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(here, 0);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::copy(name.begin(), name.end(), address.sun_path);
        const int bound = bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        close(fd);
        ASSERT_EQ(fchdir(here), 0);
        close(here);
        ASSERT_EQ(bound, 0);
    }

    // The smallest image the header tool will write into.
    void writeBlankImage(const std::string &name) const {
        std::string image(0x200, '\0');
        image[3] = static_cast<char>(0xEA);
        write(name, image);
    }

    fs::path dir;
};

// DIR in `text` replaced by the folder (whose own name may hold DIR too).
std::string withFolder(std::string text, const fs::path &dir) {
    for (std::size_t found = 0; (found = text.find("DIR", found)) != std::string::npos;
         found += dir.string().size()) {
        text.replace(found, 3, dir.string());
    }
    return text;
}

// Replaces DIR in a line of arguments and splits it at spaces.
std::vector<std::string> argumentsOf(const std::string &program, const std::string &line,
                                     const fs::path &dir) {
    std::vector<std::string> arguments{program};
    std::string word;
    for (std::size_t i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == ' ') {
            if (!word.empty()) {
                arguments.push_back(withFolder(word, dir));
            }
            word.clear();
        } else {
            word += line[i];
        }
    }
    return arguments;
}

int lines(const std::string &text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// What a program writes to its standard output, whole however long (a path in it can be long),
// and its wait status.
std::string standardOutputOf(const std::vector<std::string> &arguments, int &status) {
    const int out = memfd_create("output", 0);
    if (out < 0) {
        return "";
    }
    const int pid = fork();
    if (pid == 0) {
        dup2(out, STDOUT_FILENO);
        test::execProgram(arguments);
    }
    waitpid(pid, &status, 0);
    std::string text;
    char buffer[4096];
    for (ssize_t got;
         (got = pread(out, buffer, sizeof buffer, static_cast<off_t>(text.size()))) > 0;) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(out);
    return text;
}

// --- the release's version ------------------------------------------------------------------

// Every program the build makes, by its path and the name it gives itself.
constexpr std::pair<const char *, const char *> PROGRAMS[] = {
    {RUNNER_PATH, "bubblefish-run"},
    {PLAYER_PATH, "bubblefish"},
    {ROMHEADER_PATH, "romheader"},
    {CARTRIDGE_RUN_PATH, "cartridge-run"},
    {ICON_PATH, "bubblefish-icon"},
    {CYCLE_BENCHMARK_PATH, "cycle_benchmark"},
    {SPEED_BENCHMARK_PATH, "speed_benchmark"},
    {SOAK_PATH, "bubblefish-soak"},
    {CONSOLE_SOAK_PATH, "bubblefish-console-soak"},
    {STATE_EDGES_PATH, "bubblefish-state-edges"},
};

TEST(Version, EveryProgramSaysTheRelease) {
    std::ifstream file(std::string(PROJECT_DIR) + "/VERSION");
    std::string version;
    std::getline(file, version);
    ASSERT_FALSE(version.empty());
    for (const auto &[path, name] : PROGRAMS) {
        int status = 0;
        EXPECT_EQ(standardOutputOf({path, "--version"}, status),
                  std::string(name) + " " + version + "\n");
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

// Every program lists its flags with --help, and refuses a flag it does not have in one line,
// with the one exit status every program gives a refused command line.
TEST(Usage, EveryProgramHasHelpAndRefusesAnUnknownFlagAlike) {
    for (const auto &[path, name] : PROGRAMS) {
        int status = 0;
        const std::string help = standardOutputOf({path, "--help"}, status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name;
        EXPECT_NE(help.find("Usage: " + std::string(name)), std::string::npos)
            << name << ": " << help;
        EXPECT_NE(help.find("--version"), std::string::npos) << name;
        std::string errors;
        EXPECT_EQ(test::runChild({path, "--no-such-flag"}, &errors), host::USAGE_ERROR) << name;
        EXPECT_EQ(errors.rfind(std::string(name) + ": ", 0), 0u) << errors;
        EXPECT_EQ(lines(errors), 1) << name << ": " << errors;
    }
}

// A command line refused is one line in the program's words that names the problem and points at
// --help, whatever CLI11 would have said; --help anywhere before "--" wins over a bad value.
struct RefusedLine {
    const char *program;
    std::vector<std::string> arguments;
    const char *said;
};

TEST(Usage, EveryRefusalIsOneLineOfOurOwn) {
    const RefusedLine cases[] = {
        {ROMHEADER_PATH, {"frob"}, "romheader: unknown command 'frob' (write, verify; see --help)"},
        {ROMHEADER_PATH, {}, "romheader: a command is needed (write, verify; see --help)"},
        {CARTRIDGE_RUN_PATH, {}, "cartridge-run: ROM is missing (see --help)"},
        {CYCLE_BENCHMARK_PATH, {}, "cycle_benchmark: ROM is missing (see --help)"},
        {CYCLE_BENCHMARK_PATH, {ROM_PATH, ELF_PATH, ""}, "cycle_benchmark: GAMES needs a number"},
        {SPEED_BENCHMARK_PATH, {ROM_PATH, ELF_PATH, ""}, "speed_benchmark: FRAMES needs a number"},
        {RUNNER_PATH,
         {"--", "--frames", "5"},
         "bubblefish-run: unexpected argument '--frames' (see --help)"},
        {RUNNER_PATH,
         {"--frames", "18446744073709551621"},
         "bubblefish-run: --frames takes a whole number from 1 to 100000000"},
        {RUNNER_PATH,
         {"--seed", "4294967296"},
         "bubblefish-run: --seed takes a whole number from 2 to 4294967295 (the start screen's "
         "first pass cannot begin a game)"},
        {ROMHEADER_PATH,
         {"verify", PROJECT_DIR "/README.md"},
         "romheader: " PROJECT_DIR "/README.md: offset 0x00 holds no ARM branch to the start-up "
         "code (and 5 more problems)"},
    };
    for (const RefusedLine &c : cases) {
        std::vector<std::string> arguments{c.program};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        std::string errors;
        EXPECT_EQ(test::runChild(arguments, &errors), host::USAGE_ERROR) << c.said;
        EXPECT_EQ(errors, std::string(c.said) + "\n");
    }
}

// What every program takes the same way: a flag given twice counts the last time, leading zeros
// count for nothing, "--" ends the flags, and --help before it prints the help.
TEST(Usage, EveryProgramReadsItsCommandLineAlike) {
    const std::vector<std::vector<std::string>> taken = {
        {RUNNER_PATH, "--png-every", "60", "DIR/a", "--png-every", "60", "DIR", "--frames", "5"},
        {RUNNER_PATH, "--frames", "0000000000000000000005"},
        {RUNNER_PATH, "--frames", "5", "--"},
    };
    const fs::path dir = test::freshFolder("usage");
    for (std::vector<std::string> arguments : taken) {
        for (std::string &word : arguments) {
            word = withFolder(word, dir);
        }
        std::string errors;
        int status = 0;
        const std::string said = standardOutputOf(arguments, status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << arguments[1] << ": " << said;
        EXPECT_EQ(said.rfind("5 frames; ", 0), 0u) << said;
    }
    for (const auto &[path, name] : PROGRAMS) {
        int status = 0;
        const std::string help =
            standardOutputOf({path, "--help", "--frames", "x", "--scale", ""}, status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name;
        EXPECT_NE(help.find("Usage: " + std::string(name)), std::string::npos) << name << help;
    }
}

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

// --- the temporary and the rename ----------------------------------------------------------

// Where the filesystem has unnamed files, a file being written shows no name at all until it is
// complete; then it is there whole, in its own name and no other.
TEST_F(Outputs, AFileBeingWrittenHasNoNameUntilItIsComplete) {
    write("out.png", "old");
    host::PartFile replacing;
    host::PartFile fresh;
    std::string error;
    ASSERT_TRUE(replacing.open(at("out.png"), error)) << error;
    ASSERT_TRUE(fresh.open(at("new.png"), error)) << error;
    ASSERT_TRUE(replacing.write("new", 3, error)) << error;
    ASSERT_TRUE(fresh.write("first", 5, error)) << error;
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"out.png"}));
    ASSERT_TRUE(replacing.commit(error)) << error;
    ASSERT_TRUE(fresh.commit(error)) << error;
    EXPECT_EQ(read("out.png"), "new");
    EXPECT_EQ(read("new.png"), "first");
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"new.png", "out.png"}));
}

// Where it has none, the temporary is a hidden file beside the target, with a name nobody can
// guess, and it is gone once the file is in place.
TEST_F(Outputs, NamedTemporariesAreBesideTheTargetWithNamesNobodyCanGuess) {
    host::useNamedTemporaries(true);
    host::PartFile first;
    host::PartFile second;
    std::string error;
    ASSERT_TRUE(first.open(at("out.png"), error)) << error;
    ASSERT_TRUE(second.open(at("out.png"), error)) << error;
    host::useNamedTemporaries(false);
    const auto temporaries = hidden(dir);
    ASSERT_EQ(temporaries.size(), 2u);
    EXPECT_NE(temporaries[0], temporaries[1]);
    for (const std::string &name : temporaries) {
        EXPECT_TRUE(S_ISREG(modeOf(at(name)))) << name;
        EXPECT_EQ(name.size(), std::string(".out.png.XXXXXX").size()) << name;
    }
    second.discard();
    ASSERT_TRUE(first.write("new", 3, error)) << error;
    ASSERT_TRUE(first.commit(error)) << error;
    EXPECT_EQ(read("out.png"), "new");
    EXPECT_TRUE(hidden(dir).empty());
}

// A write leaves the folder as it found it but for its target, whichever way the temporary is
// made, and goes through no link it finds there: links planted beside the target, at the names
// of the temporary's pattern, lead nowhere they can harm.
TEST_F(Outputs, AWriteLeavesNothingButItsTargetAndFollowsNoPlantedLink) {
    write("victim.txt", "keep me");
    for (const char *planted : {".s.png.AAAAAA", ".s.gba.XXXXXX", "s.png.tmp", ".s.png"}) {
        fs::create_symlink(dir / "victim.txt", dir / planted);
    }
    const auto before = entries(dir);
    writeBlankImage("s.gba");
    std::string errors;
    EXPECT_EQ(test::runChild(argumentsOf(ROMHEADER_PATH,
                                         "write DIR/s.gba --title NEW --code ABCD --maker 01", dir),
                             &errors),
              0)
        << errors;
    for (const bool named : {false, true}) {
        host::useNamedTemporaries(named);
        std::string error;
        EXPECT_TRUE(host::writeFileWhole(at("s.png"), named ? "named" : "unnamed", error)) << error;
        host::useNamedTemporaries(false);
        EXPECT_EQ(read("s.png"), named ? "named" : "unnamed");
    }
    auto expected = before;
    expected.push_back("s.gba");
    expected.push_back("s.png");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(dir), expected);
    EXPECT_EQ(read("victim.txt"), "keep me");
}

struct ModeCase {
    mode_t mode;
    bool rootOnly; // only root may write a file of this mode
};

class KeptModes : public Outputs, public ::testing::WithParamInterface<ModeCase> {};

// A rewritten ROM keeps its permissions, executable bit and read-only ones included.
TEST_P(KeptModes, RewritingAFileKeepsItsMode) {
    if (GetParam().rootOnly && geteuid() != 0) {
        GTEST_SKIP() << "only root may rewrite a read-only file";
    }
    writeBlankImage("rom.gba");
    fs::permissions(at("rom.gba"), static_cast<fs::perms>(GetParam().mode));
    std::string errors;
    ASSERT_EQ(test::runChild(argumentsOf(ROMHEADER_PATH,
                                         "write DIR/rom.gba --title T --code ABCD --maker 01", dir),
                             &errors),
              0)
        << errors;
    EXPECT_EQ(modeOf(at("rom.gba")) & 07777, GetParam().mode);
    EXPECT_TRUE(S_ISREG(modeOf(at("rom.gba"))));
}

INSTANTIATE_TEST_SUITE_P(Modes, KeptModes,
                         ::testing::Values(ModeCase{0444, true}, ModeCase{0750, false},
                                           ModeCase{0600, false}, ModeCase{0644, false}),
                         test::namedBy<ModeCase>([](const ModeCase &c) {
                             return "mode " + std::to_string(c.mode);
                         }));

// A ROM that is a link stays a link, and the file it leads to gets the header.
TEST_F(Outputs, ALinkIsWrittenThroughToItsTarget) {
    fs::create_directories(dir / "real");
    writeBlankImage("real/rom.gba");
    fs::create_symlink(dir / "real" / "rom.gba", dir / "link.gba");
    std::string errors;
    ASSERT_EQ(
        test::runChild(
            argumentsOf(ROMHEADER_PATH, "write DIR/link.gba --title T --code ABCD --maker 01", dir),
            &errors),
        0)
        << errors;
    EXPECT_TRUE(S_ISLNK(modeOf(at("link.gba"))));
    EXPECT_EQ(read("real/rom.gba").substr(0xA0, 1), "T");
    EXPECT_TRUE(hidden(dir / "real").empty());
}

// A file the user may not write is refused, not replaced (run as nobody when the tests run as
// root, who may write anything; then the tool and the file are where nobody can reach them).
TEST_F(Outputs, AFileTheUserMayNotWriteIsRefused) {
    writeBlankImage("rom.gba");
    const std::string before = read("rom.gba");
    const bool asNobody = geteuid() == 0;
    const test::OpenFolder open;
    const fs::path where = asNobody ? fs::path(open.path()) : dir;
    const std::string tool = asNobody ? open.copyOf(ROMHEADER_PATH) : ROMHEADER_PATH;
    if (asNobody) {
        fs::copy_file(at("rom.gba"), where / "rom.gba");
    }
    fs::permissions(where / "rom.gba", static_cast<fs::perms>(0444));
    std::string errors;
    EXPECT_EQ(test::runChild(
                  argumentsOf(tool, "write DIR/rom.gba --title T --code ABCD --maker 01", where),
                  &errors, asNobody),
              1);
    EXPECT_NE(errors.find("cannot write"), std::string::npos) << errors;
    EXPECT_EQ(lines(errors), 1) << errors;
    std::ifstream in(where / "rom.gba", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              before);
}

// cartridge-run writes its picture over none of what it reads, named or through a link; the
// inputs stay as they were, and a picture of its own name is written.
TEST_F(Outputs, TheCartridgeRunsPictureIsNoneOfItsInputs) {
    fs::copy_file(ROM_PATH, dir / "rom.gba");
    fs::copy_file(ELF_PATH, dir / "game.elf");
    write("keys.txt", "20 .\n");
    fs::create_symlink(dir / "rom.gba", dir / "link.png");
    const std::string rom = read("rom.gba");
    const std::string elf = read("game.elf");
    for (const auto &[png, input] : {std::pair{"rom.gba", "the cartridge image"},
                                     {"game.elf", "the .elf"},
                                     {"keys.txt", "the key script"},
                                     {"link.png", "the cartridge image"}}) {
        std::string errors;
        EXPECT_EQ(test::runChild(
                      {CARTRIDGE_RUN_PATH, at("rom.gba"), at("game.elf"), at("keys.txt"), at(png)},
                      &errors),
                  1)
            << png;
        EXPECT_NE(errors.find(std::string("is ") + input), std::string::npos) << errors;
        EXPECT_EQ(lines(errors), 1) << errors;
    }
    EXPECT_EQ(read("rom.gba"), rom);
    EXPECT_EQ(read("game.elf"), elf);
    EXPECT_EQ(read("keys.txt"), "20 .\n");
    std::string errors;
    EXPECT_EQ(test::runChild({CARTRIDGE_RUN_PATH, at("rom.gba"), at("game.elf"), at("keys.txt"),
                              at("last.png")},
                             &errors),
              0)
        << errors;
    EXPECT_TRUE(fs::is_regular_file(dir / "last.png"));
}

// A file of exactly the limit is read; one byte more is refused.
TEST_F(Outputs, AFileOfExactlyTheLimitIsRead) {
    write("limit.txt", std::string(1000, 'x'));
    write("over.txt", std::string(1001, 'x'));
    std::string text;
    std::string error;
    EXPECT_TRUE(host::readTextFile(at("limit.txt"), text, error, 1000)) << error;
    EXPECT_EQ(text.size(), 1000u);
    EXPECT_FALSE(host::readTextFile(at("over.txt"), text, error, 1000));
    EXPECT_NE(error.find("too large (over 1000 bytes)"), std::string::npos) << error;
}

// --- the header tool on what is not a small regular file -----------------------------------

struct RefusedInput {
    const char *arguments;
    const char *message;
};

void PrintTo(const RefusedInput &input, std::ostream *out) {
    *out << "'" << input.arguments << "'";
}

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

// --- the runner's outputs --------------------------------------------------------------------

class RunnerOutput : public Outputs, public ::testing::WithParamInterface<RefusedInput> {
  protected:
    void SetUp() override {
        Outputs::SetUp();
        write("ks.txt", "10 .\n");
        fs::create_directories(dir / "folder");
        ASSERT_EQ(mkfifo(at("fifo").c_str(), 0644), 0);
        makeSocket("sock");
        fs::create_symlink(dir / "ks.txt", dir / "link-to-ks.png");
        fs::create_symlink(dir / "nowhere" / "x", dir / "dangling.png");
        makeNode("node");
        // A folder of pictures that already holds a key script and a state under picture names.
        fs::create_directories(dir / "pe");
        write("pe/frame-000010.png", "10 .\n");
        write("pe/frame-000030.png", "a state");
        fs::create_directories(dir / "pe" / "frame-000077.png");
        fs::create_symlink(dir / "pe" / "frame-000010.png", dir / "ks-in-pe.txt");
        before = entries(dir / "pe");
    }

    // A character device of the test's own where one can be made (as root), else a FIFO: an
    // output that is no file, and that a broken check would replace.
    void makeNode(const std::string &name) const {
        if (mknod(at(name).c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
            ASSERT_EQ(mkfifo(at(name).c_str(), 0644), 0);
        }
    }

    std::vector<std::string> before;
};

// Refused before the first frame: each case asks for a run far longer than the test's time limit.
TEST_P(RunnerOutput, IsRefusedBeforeTheRun) {
    std::string errors;
    const auto arguments = argumentsOf(RUNNER_PATH, GetParam().arguments, dir);
    EXPECT_EQ(test::runChild(arguments, &errors), 1);
    EXPECT_NE(errors.find(withFolder(GetParam().message, dir)), std::string::npos) << errors;
    EXPECT_EQ(lines(errors), 1) << errors;
    EXPECT_EQ(read("ks.txt"), "10 .\n");
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
    EXPECT_TRUE(S_ISFIFO(modeOf(at("fifo"))));
    EXPECT_TRUE(S_ISSOCK(modeOf(at("sock"))));
    EXPECT_TRUE(S_ISCHR(modeOf(at("node"))) || S_ISFIFO(modeOf(at("node"))));
    EXPECT_FALSE(fs::exists(dir / "x"));
    EXPECT_TRUE(hidden(dir).empty());
    EXPECT_EQ(entries(dir / "pe"), before);
    EXPECT_EQ(read("pe/frame-000010.png"), "10 .\n");
    EXPECT_EQ(read("pe/frame-000030.png"), "a state");
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, RunnerOutput,
    ::testing::Values(
        RefusedInput{"--frames 100000000 --png DIR/folder", "--png: DIR/folder: a folder"},
        RefusedInput{"--frames 100000000 --png DIR/node", "not a file that can be written"},
        RefusedInput{"--frames 100000000 --gif DIR/fifo", "a FIFO"},
        RefusedInput{"--frames 100000000 --png DIR/sock", "a socket"},
        RefusedInput{"--frames 100000000 --gif DIR/folder", "a folder"},
        RefusedInput{"--keys DIR/ks.txt --frames 100000000 --png DIR/ks.txt", "is the key script"},
        RefusedInput{"--keys DIR/ks.txt --frames 100000000 --png DIR/link-to-ks.png",
                     "is the key script"},
        RefusedInput{"--frames 100000000 --png DIR/x --gif DIR/x", "name the same file"},
        RefusedInput{"--frames 100000000 --png DIR/dangling.png", "a link to nothing"},
        // Pictures of --png-every over an input, another output or what is no file (a run of
        // under a million frames names its pictures with six digits).
        RefusedInput{"--keys DIR/pe/frame-000010.png --frames 999999 --png-every 10 DIR/pe",
                     "DIR/pe/frame-000010.png would overwrite the key script"},
        RefusedInput{"--keys DIR/ks-in-pe.txt --frames 999999 --png-every 5 DIR/pe",
                     "DIR/pe/frame-000010.png would overwrite the key script"},
        RefusedInput{"--load-state DIR/pe/frame-000030.png --frames 999999 --png-every 30 DIR/pe",
                     "would overwrite the state loaded"},
        RefusedInput{"--frames 999999 --png-every 10 DIR/pe --save-state DIR/pe/frame-000020.png",
                     "would overwrite the file of --save-state"},
        RefusedInput{"--frames 999999 --png-every 20 DIR/pe --gif DIR/pe/frame-000020.png",
                     "would overwrite the file of --gif"},
        RefusedInput{"--frames 999999 --png-every 7 DIR/pe", "frame-000077.png: a folder"},
        RefusedInput{"--frames 100000000 --png-every 10 DIR/fifo", "'DIR/fifo' is not a folder"},
        RefusedInput{"--frames 100000000 --png-every 10 DIR/ks.txt",
                     "--png-every: 'DIR/ks.txt' is not a folder"},
        RefusedInput{"--frames 100000000 --png-every 10 DIR/nowhere/frames",
                     "--png-every: no such folder 'DIR/nowhere'"}),
    test::namedBy<RefusedInput>([](const RefusedInput &c) { return c.arguments; }));

// The picture folder is made when it is not there, in a folder that is.
TEST_F(Outputs, ThePictureFolderIsMadeWhenMissing) {
    std::string errors;
    ASSERT_EQ(test::runChild(argumentsOf(RUNNER_PATH, "--frames 10 --png-every 5 DIR/frames/", dir),
                             &errors),
              0)
        << errors;
    EXPECT_EQ(entries(dir / "frames"),
              (std::vector<std::string>{"frame-000005.png", "frame-000010.png"}));
}

// A device made for the test, where only root may make one: refused, and still a device.
TEST_F(Outputs, ADeviceAsAnOutputIsLeftADevice) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root can make a device node";
    }
    ASSERT_EQ(mknod(at("node").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    std::string errors;
    EXPECT_EQ(test::runChild(argumentsOf(RUNNER_PATH, "--frames 5 --png DIR/node", dir), &errors),
              1);
    EXPECT_NE(errors.find("a character device"), std::string::npos) << errors;
    EXPECT_TRUE(S_ISCHR(modeOf(at("node"))));
}

// The desktop player checks where --record will go before it opens a window, so this needs no
// display.
TEST_F(Outputs, ThePlayersRecordingIsCheckedBeforeAWindowOpens) {
    fs::create_directories(dir / "folder");
    if (mknod(at("node").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        ASSERT_EQ(mkfifo(at("node").c_str(), 0644), 0);
    }
    for (const std::string &target : {at("folder"), at("node")}) {
        std::string errors;
        EXPECT_EQ(test::runChild({PLAYER_PATH, "--record", target}, &errors), 1);
        EXPECT_NE(errors.find("bubblefish: --record: "), std::string::npos) << errors;
        EXPECT_NE(errors.find("not a file that can be written"), std::string::npos) << errors;
        EXPECT_EQ(lines(errors), 1) << errors;
    }
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
    EXPECT_TRUE(S_ISCHR(modeOf(at("node"))) || S_ISFIFO(modeOf(at("node"))));
}

// A captures folder that is a file, or lies under one, is refused before a window opens, as a
// recording that cannot be written is.
TEST_F(Outputs, ThePlayersCapturesFolderIsCheckedBeforeAWindowOpens) {
    write("afile", "not a folder");
    for (const std::string &captures : {at("afile"), at("afile") + "/under"}) {
        std::string errors;
        EXPECT_EQ(test::runChild({PLAYER_PATH, "--captures", captures}, &errors), 1);
        EXPECT_EQ(errors,
                  "bubblefish: --captures: " + host::quotedName(at("afile")) + " is not a folder\n")
            << errors;
    }
    EXPECT_EQ(read("afile"), "not a folder");
}

// The player run with only these variables set, as user `uid` when it is not -1 (for a test run
// as root): its exit status and what it wrote to stderr.
int runPlayerWith(const std::vector<std::string> &arguments,
                  const std::vector<std::pair<std::string, std::string>> &variables,
                  std::string &errors, int uid = -1, const std::string &player = PLAYER_PATH) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return -1;
    }
    const int pid = fork();
    if (pid == 0) {
        dup2(pipeEnds[1], STDERR_FILENO);
        close(pipeEnds[0]);
        clearenv();
        for (const auto &[name, value] : variables) {
            setenv(name.c_str(), value.c_str(), 1);
        }
        if (uid != -1 && (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(uid)) != 0 ||
                          setuid(static_cast<uid_t>(uid)) != 0)) {
            _exit(126);
        }
        std::vector<std::string> all{player};
        all.insert(all.end(), arguments.begin(), arguments.end());
        test::execProgram(all);
    }
    close(pipeEnds[1]);
    return test::waitChild({pid, pipeEnds[0]}, &errors);
}

// With no display to open, the player says so in one line instead of playing where nobody can
// see; a driver the user asks for by SDL_VIDEODRIVER is theirs to choose.
TEST_F(Outputs, ThePlayerWithNoDisplayRefusesToStart) {
    for (const auto &variables : {std::vector<std::pair<std::string, std::string>>{},
                                  {{"DISPLAY", ":9871"}},
                                  {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}}) {
        std::string errors;
        EXPECT_EQ(runPlayerWith({"--captures", at("shots")}, variables, errors), 1);
        EXPECT_EQ(errors.rfind("bubblefish: no display: ", 0), 0u) << errors;
        EXPECT_EQ(lines(errors), 1) << errors;
    }
    std::string errors;
    EXPECT_EQ(runPlayerWith({"--quit-after", "3", "--captures", at("shots")},
                            {{"SDL_VIDEODRIVER", "dummy"}, {"HOME", dir.string()}}, errors),
              0)
        << errors;
}

// With no HOME, states go under the home the passwd file gives; with none there either, the
// player says so instead of making folders where it was started.
TEST_F(Outputs, ThePlayerWithNoHomeAtAllRefusesToStart) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root can run as a user with no passwd entry";
    }
    // The user must reach the player, which the clone's folders may not let it do.
    const test::OpenFolder open;
    const std::string player = open.copyOf(PLAYER_PATH);
    std::string errors;
    EXPECT_EQ(runPlayerWith({"--captures", open.path() + "/shots"}, {{"DISPLAY", ":9871"}}, errors,
                            54321, player),
              1);
    EXPECT_EQ(errors.rfind("bubblefish: no home folder: ", 0), 0u) << errors;
    EXPECT_EQ(lines(errors), 1) << errors;
    // Root has a home in the passwd file: the player goes on to look for a display.
    EXPECT_EQ(runPlayerWith({"--captures", at("shots")}, {{"DISPLAY", ":9871"}}, errors), 1);
    EXPECT_EQ(errors.rfind("bubblefish: no display: ", 0), 0u) << errors;
    EXPECT_FALSE(fs::exists(".local"));
}

// --record over the config file it reads is refused, before the config is touched.
TEST_F(Outputs, ThePlayersRecordingIsNotItsConfig) {
    write("keys.cfg", "a = x\n");
    fs::create_symlink(dir / "keys.cfg", dir / "link.cfg");
    for (const char *record : {"keys.cfg", "link.cfg"}) {
        std::string errors;
        EXPECT_EQ(test::runChild({PLAYER_PATH, "--config", at("keys.cfg"), "--record", at(record)},
                                 &errors),
                  1);
        EXPECT_NE(errors.find("is the config file"), std::string::npos) << errors;
        EXPECT_EQ(lines(errors), 1) << errors;
        EXPECT_EQ(read("keys.cfg"), "a = x\n");
    }
}

// Two outputs of different names in one folder are two files, not one.
TEST_F(Outputs, TwoNewOutputsInOneFolderAreBothWritten) {
    std::string errors;
    EXPECT_EQ(
        test::runChild(
            argumentsOf(RUNNER_PATH,
                        "--frames 3 --png DIR/a.png --gif DIR/b.gif --save-state DIR/c.state", dir),
            &errors),
        0)
        << errors;
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"a.png", "b.gif", "c.state"}));
}

// The names an output is written through are checked before the run: the longest name a folder
// takes, less the temporary's 8 more bytes, and the longest path, likewise.
struct NameCase {
    const char *flag;
    std::size_t nameBytes;  // of the file's own name
    std::size_t extraBytes; // added to the path through folders, to reach this length in all
    bool taken;
};

class NameLengths : public Outputs, public ::testing::WithParamInterface<NameCase> {};

TEST_P(NameLengths, AreCheckedBeforeTheRun) {
    const NameCase c = GetParam();
    std::string folder = dir.string();
    // Folders of 200 bytes until the path is as long as the case asks.
    if (c.extraBytes > 0) {
        const std::size_t wanted = c.extraBytes - c.nameBytes - 1;
        while (folder.size() + 201 < wanted) {
            folder += "/" + std::string(200, 'f');
        }
        folder += "/" + std::string(wanted - folder.size() - 1, 'g');
        ASSERT_EQ(folder.size(), wanted);
        fs::create_directories(folder);
    }
    const std::string name = std::string(c.nameBytes - 4, 'a') + ".out";
    const std::string path = folder + "/" + name;
    ASSERT_EQ(path.size(), c.extraBytes > 0 ? c.extraBytes : path.size());
    std::string errors;
    const int status = test::runChild(
        {RUNNER_PATH, "--frames", c.taken ? "2" : "100000000", c.flag, path}, &errors);
    if (c.taken) {
        EXPECT_EQ(status, 0) << errors;
        EXPECT_TRUE(fs::exists(path));
    } else {
        EXPECT_EQ(status, 1);
        EXPECT_NE(errors.find("too long"), std::string::npos) << errors;
        EXPECT_EQ(lines(errors), 1) << errors;
    }
}

std::string nameCase(const ::testing::TestParamInfo<NameCase> &info) {
    return std::string(info.param.flag + 2 == std::string("png") ? "Png" : "SaveState") +
           (info.param.extraBytes > 0 ? "Path" + std::to_string(info.param.extraBytes)
                                      : "Name" + std::to_string(info.param.nameBytes));
}

INSTANTIATE_TEST_SUITE_P(Outputs, NameLengths,
                         ::testing::Values(NameCase{"--png", 247, 0, true},
                                           NameCase{"--png", 248, 0, false},
                                           NameCase{"--save-state", 247, 0, true},
                                           NameCase{"--save-state", 255, 0, false},
                                           NameCase{"--png", 100, 4087, true},
                                           NameCase{"--png", 100, 4088, false},
                                           NameCase{"--save-state", 100, 4095, false}),
                         nameCase);

// A file that is replaced keeps its owner and group, where the program may give them (as root).
TEST_F(Outputs, ARewrittenFileKeepsItsOwner) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root may give a file to another user";
    }
    writeBlankImage("rom.gba");
    ASSERT_EQ(chown(at("rom.gba").c_str(), 65534, 65534), 0);
    write("old.png", "old");
    ASSERT_EQ(chown(at("old.png").c_str(), 65534, 65534), 0);
    std::string errors;
    ASSERT_EQ(test::runChild(argumentsOf(ROMHEADER_PATH,
                                         "write DIR/rom.gba --title T --code ABCD --maker 01", dir),
                             &errors),
              0)
        << errors;
    ASSERT_EQ(
        test::runChild(argumentsOf(RUNNER_PATH, "--frames 2 --png DIR/old.png", dir), &errors), 0)
        << errors;
    for (const char *name : {"rom.gba", "old.png"}) {
        struct stat info {};
        ASSERT_EQ(stat(at(name).c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, 65534u) << name;
        EXPECT_EQ(info.st_gid, 65534u) << name;
    }
    EXPECT_NE(read("old.png"), "old");
}

// A link that another user planted in a shared sticky folder (as in /tmp) is not followed, as the
// kernel would not follow it; the owner's own links there are.
TEST_F(Outputs, ALinkAnotherUserPlantedInASharedFolderIsNotFollowed) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root can plant a link as another user";
    }
    fs::create_directories(dir / "shared");
    fs::permissions(dir / "shared", static_cast<fs::perms>(01777));
    write("secret.txt", "root's own");
    fs::permissions(at("secret.txt"), static_cast<fs::perms>(0600));
    fs::create_symlink(dir / "secret.txt", dir / "shared" / "planted.png");
    ASSERT_EQ(lchown(at("shared/planted.png").c_str(), 65534, 65534), 0);
    write("mine.png", "old");
    fs::create_symlink(dir / "mine.png", dir / "shared" / "own.png");
    std::string errors;
    EXPECT_EQ(test::runChild(
                  argumentsOf(RUNNER_PATH, "--frames 100000000 --png DIR/shared/planted.png", dir),
                  &errors),
              1);
    EXPECT_NE(errors.find("a link that another user made in a shared folder"), std::string::npos)
        << errors;
    EXPECT_EQ(lines(errors), 1) << errors;
    EXPECT_EQ(read("secret.txt"), "root's own");
    EXPECT_EQ(test::runChild(argumentsOf(RUNNER_PATH, "--frames 2 --png DIR/shared/own.png", dir),
                             &errors),
              0)
        << errors;
    EXPECT_NE(read("mine.png"), "old");
}

// Control characters in a name reach the terminal as escapes, in one line.
TEST_F(Outputs, NamesWithControlCharactersAreQuotedInMessages) {
    for (const std::vector<std::string> &arguments :
         {std::vector<std::string>{RUNNER_PATH, "--frames", "2", "--load-state", at("a\x1b[2J\nb")},
          {ROMHEADER_PATH, "verify", at("a\x1b]0;pwned\x07")},
          {RUNNER_PATH, "--frames", "2", "--png", at("none\x1b/x.png")}}) {
        std::string errors;
        EXPECT_EQ(test::runChild(arguments, &errors), 1);
        EXPECT_EQ(lines(errors), 1) << errors;
        EXPECT_EQ(std::count_if(errors.begin(), errors.end() - 1,
                                [](char c) { return static_cast<unsigned char>(c) < 0x20; }),
                  0)
            << errors;
        EXPECT_NE(errors.find("\\x1b"), std::string::npos) << errors;
    }
}

// Picture names are as wide as the run's last frame number, so that they sort in frame order.
TEST_F(Outputs, PictureNumbersSortPastAMillion) {
    fs::create_directories(dir / "frames");
    ASSERT_EQ(test::runChild(
                  argumentsOf(RUNNER_PATH, "--frames 1000000 --png-every 500000 DIR/frames", dir)),
              0);
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir / "frames")) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"frame-0500000.png", "frame-1000000.png"}));
}

// --- signals ----------------------------------------------------------------------------------

struct SignalCase {
    int signal;
    bool gif; // --gif, or else --png-every
};

class Interrupted : public Outputs, public ::testing::WithParamInterface<SignalCase> {
  protected:
    void SetUp() override {
        Outputs::SetUp();
        // QUIT and XCPU would leave a core dump.
        const rlimit none{0, 0};
        setrlimit(RLIMIT_CORE, &none);
    }

    // Whether the child holds a file open in `folder`: its GIF, being written.
    static bool writesIn(int pid, const fs::path &folder) {
        std::error_code failure;
        for (const auto &entry :
             fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", failure)) {
            const auto target = fs::read_symlink(entry.path(), failure).string();
            if (target.rfind(folder.string() + "/", 0) == 0) {
                return true;
            }
        }
        return false;
    }

    // The CPU time the child has spent, in clock ticks: a run of pictures writes none until it
    // is over, so the run is under way once it has played a while.
    static long ticksOf(int pid) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        const std::string line{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
        const std::size_t end = line.rfind(')');
        if (end == std::string::npos) {
            return 0;
        }
        std::istringstream fields(line.substr(end + 2));
        std::string field;
        long ticks = 0;
        for (int i = 3; fields >> field && i <= 15; ++i) {
            if (i == 14 || i == 15) {
                ticks += std::stol(field); // utime, stime
            }
        }
        return ticks;
    }
};

// A run ended by a signal leaves nothing half-written behind, and what was there before is
// untouched: KILL included, which no program can act on.
TEST_P(Interrupted, LeavesNoLitter) {
    const SignalCase c = GetParam();
    write("run.gif", "the old animation");
    fs::create_directories(dir / "frames");
    write("frames/frame-000000001.png", "an old picture");
    const auto arguments = argumentsOf(RUNNER_PATH,
                                       c.gif ? "--frames 100000000 --gif DIR/run.gif"
                                             : "--frames 100000000 --png-every 1 DIR/frames",
                                       dir);
    const test::Child child = test::startChild(arguments);
    const fs::path watched = c.gif ? dir : dir / "frames";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool underWay = false;
    int status = 0;
    bool ended = false;
    while (!underWay && !ended && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        underWay = c.gif ? writesIn(child.pid, dir) : ticksOf(child.pid) >= 20;
        ended = waitpid(child.pid, &status, WNOHANG) == child.pid;
    }
    if (!underWay) {
        if (!ended) {
            kill(child.pid, SIGKILL);
        }
        std::string errors;
        test::waitChild(child, &errors);
        FAIL() << "the run never got under way (" << (ended ? "it ended" : "killed")
               << "): " << errors;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(child.pid, c.signal);
    EXPECT_EQ(test::waitChild(child), 128 + c.signal);
    EXPECT_TRUE(hidden(watched).empty());
    EXPECT_EQ(read("run.gif"), "the old animation");
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"frames", "run.gif"}));
    EXPECT_EQ(entries(dir / "frames"), (std::vector<std::string>{"frame-000000001.png"}));
    EXPECT_EQ(read("frames/frame-000000001.png"), "an old picture");
}

std::string signalName(const ::testing::TestParamInfo<SignalCase> &info) {
    return std::string(sigabbrev_np(info.param.signal)) + (info.param.gif ? "Gif" : "PngEvery");
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted, ::testing::ValuesIn([] {
                             std::vector<SignalCase> cases;
                             for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1,
                                                      SIGALRM, SIGPIPE, SIGXCPU, SIGKILL}) {
                                 cases.push_back({signal, true});
                                 cases.push_back({signal, false});
                             }
                             return cases;
                         }()),
                         signalName);

// A file-size limit (ulimit -f) is a failed write like a full disk: one line that says so, the
// old file as it was, nothing left beside it, where it would otherwise end the program with
// SIGXFSZ. A run that fails so after some pictures of --png-every takes them away again (a
// picture of the start screen fits in 10 KB, a state does not), and the folder it made.
struct SizeLimited {
    const char *name;
    const char *arguments;
    rlim_t limit;
};

class FileSizeLimit : public Outputs, public ::testing::WithParamInterface<SizeLimited> {};

TEST_P(FileSizeLimit, IsAFailedWrite) {
    write("run.gif", "the old animation");
    fs::create_directories(dir / "frames");
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    const rlimit small{GetParam().limit, before.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const test::Child child = test::startChild(argumentsOf(RUNNER_PATH, GetParam().arguments, dir));
    setrlimit(RLIMIT_FSIZE, &before);
    std::string errors;
    EXPECT_EQ(test::waitChild(child, &errors), 1) << errors;
    EXPECT_NE(errors.find("cannot write: File too large"), std::string::npos) << errors;
    EXPECT_EQ(lines(errors), 1) << errors;
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"frames", "run.gif"}));
    EXPECT_TRUE(fs::is_empty(dir / "frames"));
    EXPECT_EQ(read("run.gif"), "the old animation");
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, FileSizeLimit,
    ::testing::Values(SizeLimited{"GifUnderNothing", "--frames 100 --gif DIR/run.gif", 0},
                      SizeLimited{"PngUnderNothing", "--frames 30 --png DIR/run.png", 0},
                      SizeLimited{"StateUnderNothing", "--frames 30 --save-state DIR/run.state", 0},
                      SizeLimited{"SeriesUnderNothing", "--frames 30 --png-every 10 DIR/frames", 0},
                      SizeLimited{"SeriesThenState",
                                  "--frames 30 --png-every 10 DIR/frames --save-state DIR/s",
                                  10240},
                      SizeLimited{"SeriesInANewFolderThenState",
                                  "--frames 30 --png-every 10 DIR/new --save-state DIR/s", 10240}),
    [](const ::testing::TestParamInfo<SizeLimited> &info) { return info.param.name; });

// A run that fails at its last output leaves every output of an earlier run as it was: the
// pictures of the series, the last picture, the animation and the state are put in place only
// once all of them are written.
struct Rerun {
    const char *name;
    const char *outputs;
    rlim_t limit;
};

class FailedRerun : public Outputs, public ::testing::WithParamInterface<Rerun> {};

TEST_P(FailedRerun, LeavesTheEarlierRunsOutputs) {
    write("first.txt", "30 .\n1 S\n40 .\n");
    write("second.txt", "60 .\n");
    std::string errors;
    ASSERT_EQ(
        test::runChild(argumentsOf(RUNNER_PATH,
                                   std::string("--keys DIR/first.txt ") + GetParam().outputs, dir),
                       &errors),
        0)
        << errors;
    std::map<std::string, std::string> before;
    for (const auto &entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file()) {
            before[entry.path().string()] = read(fs::relative(entry.path(), dir).string());
        }
    }
    rlimit was{};
    getrlimit(RLIMIT_FSIZE, &was);
    const rlimit small{GetParam().limit, was.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const test::Child child = test::startChild(
        argumentsOf(RUNNER_PATH, std::string("--keys DIR/second.txt ") + GetParam().outputs, dir));
    setrlimit(RLIMIT_FSIZE, &was);
    EXPECT_EQ(test::waitChild(child, &errors), 1) << errors;
    EXPECT_NE(errors.find("File too large"), std::string::npos) << errors;
    std::map<std::string, std::string> after;
    for (const auto &entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file()) {
            after[entry.path().string()] = read(fs::relative(entry.path(), dir).string());
        }
    }
    EXPECT_EQ(after.size(), before.size());
    for (const auto &[path, bytes] : before) {
        EXPECT_TRUE(after.count(path) == 1 && after[path] == bytes) << path << " changed";
    }
    EXPECT_TRUE(hidden(dir).empty());
}

// A picture of the start screen and a short animation fit in 10 KB; a state (77 KB) does not.
INSTANTIATE_TEST_SUITE_P(
    Outputs, FailedRerun,
    ::testing::Values(Rerun{"SeriesPictureAnimationThenState",
                            "--png-every 10 DIR/series --png DIR/out.png --gif DIR/out.gif "
                            "--save-state DIR/old.state",
                            10240},
                      Rerun{"PictureThenState", "--png DIR/last.png --save-state DIR/old.state",
                            50 * 1024}),
    [](const ::testing::TestParamInfo<Rerun> &info) { return info.param.name; });

// A write past the file-size limit fails in words in every program from its first line, not
// only from its first output: a library the player starts (a shader cache, say) may write first.
TEST_F(Outputs, TheFileSizeSignalIsIgnoredFromTheStart) {
    setenv("HOME", dir.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("XDG_CACHE_HOME", at("cache").c_str(), 1);
    for (const std::vector<std::string> &program :
         {std::vector<std::string>{RUNNER_PATH, "--frames", "100000000"},
          std::vector<std::string>{PLAYER_PATH, "--quit-after", "100000000", "--captures",
                                   at("shots")}}) {
        const test::Child child = test::startChild(program);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        bool ignored = false;
        while (!ignored && std::chrono::steady_clock::now() < deadline) {
            std::ifstream status("/proc/" + std::to_string(child.pid) + "/status");
            for (std::string line; std::getline(status, line);) {
                if (line.rfind("SigIgn:", 0) == 0) {
                    ignored = (std::stoull(line.substr(7), nullptr, 16) >> (SIGXFSZ - 1) & 1) != 0;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(child.pid, SIGKILL);
        test::waitChild(child);
        EXPECT_TRUE(ignored) << program[0];
    }
}

// The header tool under a file-size limit: one line, and the image as it was.
TEST_F(Outputs, TheHeaderToolUnderAFileSizeLimitSaysSo) {
    writeBlankImage("big.gba");
    const std::string image = read("big.gba") + std::string(64 * 1024, '\0');
    write("big.gba", image);
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    const rlimit small{10240, before.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const test::Child child = test::startChild(
        argumentsOf(ROMHEADER_PATH, "write DIR/big.gba --title T --code ABCD --maker 01", dir));
    setrlimit(RLIMIT_FSIZE, &before);
    std::string errors;
    EXPECT_EQ(test::waitChild(child, &errors), 1) << errors;
    EXPECT_NE(errors.find("File too large"), std::string::npos) << errors;
    EXPECT_EQ(lines(errors), 1) << errors;
    EXPECT_EQ(read("big.gba"), image);
    EXPECT_TRUE(hidden(dir).empty());
}

// Where temporaries have names, each signal that would end the program removes them first.
TEST_F(Outputs, NamedTemporariesGoOnEverySignalThatEndsTheProgram) {
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    for (const int signal : {SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                             SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                             SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS}) {
        const int pid = fork();
        if (pid == 0) {
            host::useNamedTemporaries(true);
            host::PartFile file;
            std::string error;
            if (!file.open(at("out.png"), error) || hidden(dir).size() != 1) {
                _exit(3);
            }
            kill(getpid(), signal);
            _exit(4);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
            << sigabbrev_np(signal) << ": status " << status;
        EXPECT_TRUE(hidden(dir).empty()) << sigabbrev_np(signal);
    }
}

// --- the progress line -------------------------------------------------------------------------

// On a terminal a long run says how far it has got; with stderr anywhere else it says nothing.
TEST_F(Outputs, ALongRunShowsItsProgressOnATerminalOnly) {
    const auto arguments = argumentsOf(RUNNER_PATH, "--frames 300000", dir);
    std::string quiet;
    ASSERT_EQ(test::runChild(arguments, &quiet), 0);
    EXPECT_EQ(quiet, "");

    int terminal = -1;
    const int pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        test::execProgram(arguments);
    }
    std::string shown;
    char buffer[4096];
    for (ssize_t got; (got = ::read(terminal, buffer, sizeof buffer)) > 0;) {
        shown.append(buffer, static_cast<std::size_t>(got));
    }
    close(terminal);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(shown.find("of 300000 frames"), std::string::npos) << shown;
    EXPECT_NE(shown.find("frames a second"), std::string::npos) << shown;
    EXPECT_NE(shown.find("left"), std::string::npos) << shown;
    EXPECT_NE(shown.find("300000 frames; start screen"), std::string::npos) << shown;
}

} // namespace
