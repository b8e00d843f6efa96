// The runner's outputs against outside input: outputs that are not files or are inputs, names
// too long, picture series, signals, file-size limits, a failed run after a good one, and the
// progress line.
#include "tests/outputs.h"

namespace {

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
    const test::Child child =
        startUnderSizeLimit(argumentsOf(RUNNER_PATH, GetParam().arguments, dir), GetParam().limit);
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
    const test::Child child = startUnderSizeLimit(
        argumentsOf(RUNNER_PATH, std::string("--keys DIR/second.txt ") + GetParam().outputs, dir),
        GetParam().limit);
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

// --- the progress line -------------------------------------------------------------------------

// On a terminal a long run says how far it has got; with stderr anywhere else it says nothing.
// The longest run there is, on the start screen: seconds long, however fast the still screen's
// passes go.
TEST_F(Outputs, ALongRunShowsItsProgressOnATerminalOnly) {
    const auto arguments = argumentsOf(RUNNER_PATH, "--frames 100000000", dir);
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
    EXPECT_NE(shown.find("of 100000000 frames"), std::string::npos) << shown;
    EXPECT_NE(shown.find("frames a second"), std::string::npos) << shown;
    EXPECT_NE(shown.find("left"), std::string::npos) << shown;
    EXPECT_NE(shown.find("100000000 frames; start screen"), std::string::npos) << shown;
}

} // namespace
