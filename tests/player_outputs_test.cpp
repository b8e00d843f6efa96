// The desktop player's files and start-up against outside input: the recording and the captures
// folder checked before a window opens, no display, no home, and the file-size signal.
#include "tests/outputs.h"

namespace {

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
    // A link to nothing is refused there too, rather than failing at the first picture.
    fs::create_symlink(at("gone"), at("dangling"));
    std::string errors;
    EXPECT_EQ(test::runChild({PLAYER_PATH, "--captures", at("dangling")}, &errors), 1);
    EXPECT_EQ(errors, "bubblefish: --captures: " + host::quotedName(at("dangling")) +
                          " is a link to nothing, not a folder\n")
        << errors;
    EXPECT_FALSE(fs::exists(at("gone")));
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

} // namespace
