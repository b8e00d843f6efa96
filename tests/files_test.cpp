// Whole-file writes through the programs that make them: a file being written has no name until
// it is complete, temporaries, kept modes and owners, links, permissions, quoted names and the
// named temporaries' signal handler.
#include "tests/outputs.h"

namespace {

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

} // namespace
