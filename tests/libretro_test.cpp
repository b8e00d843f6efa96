// The libretro core through a small frontend of the tests' own, as RetroArch drives it: it loads
// the core, starts it with no content, plays key scripts through the joypad and takes the core's
// pictures and states. Each is held against the runner's for the same keys: the same pictures,
// pixel for pixel, and the same states, byte for byte, both ways.
#include "host/colour.h"
#include "host/files/png.h"
#include "host/keyscript.h"
#include "tests/joypad.h"
#include "tests/loaded_core.h"
#include "tests/support.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <libretro.h>
#include <optional>

namespace {

// A core's XRGB8888 picture as the console's colours.
void copyPicture(const void *data, unsigned width, unsigned height, size_t pitch,
                 host::Frame &picture) {
    for (unsigned row = 0; row < height; ++row) {
        const auto *line = reinterpret_cast<const std::uint32_t *>(
            static_cast<const unsigned char *>(data) + row * pitch);
        for (unsigned col = 0; col < width; ++col) {
            const unsigned char rgb[3] = {static_cast<unsigned char>(line[col] >> 16),
                                          static_cast<unsigned char>(line[col] >> 8),
                                          static_cast<unsigned char>(line[col])};
            picture[row * width + col] = host::fromRgb(rgb);
        }
    }
}

// What the frontend keeps: the core's last picture, the keys its joypad holds, what the core
// asked of it.
struct Frontend {
    host::Frame picture{};
    u16 keys = 0;
    bool noContent = false;
    retro_pixel_format format = RETRO_PIXEL_FORMAT_0RGB1555;
    int pictures = 0;
    bool canDupe = false; // this frontend shows the last picture again when sent none
    int dupes = 0;        // frames sent no picture
};
Frontend frontend;

bool environment(unsigned command, void *data) {
    switch (command) {
    case RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME:
        frontend.noContent = *static_cast<const bool *>(data);
        return true;
    case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT:
        frontend.format = *static_cast<const retro_pixel_format *>(data);
        return true;
    case RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS:
        return true;
    case RETRO_ENVIRONMENT_GET_CAN_DUPE:
        *static_cast<bool *>(data) = frontend.canDupe;
        return true;
    default:
        return false;
    }
}

void showPicture(const void *data, unsigned width, unsigned height, size_t pitch) {
    if (data == nullptr) {
        ASSERT_TRUE(frontend.canDupe) << "no picture sent to a frontend that cannot show it again";
        ++frontend.dupes;
        return;
    }
    ASSERT_EQ(width, unsigned{SCREEN_WIDTH});
    ASSERT_EQ(height, unsigned{SCREEN_HEIGHT});
    copyPicture(data, width, height, pitch, frontend.picture);
    ++frontend.pictures;
}

void pollInput() {}

int16_t inputState(unsigned port, unsigned device, unsigned, unsigned id) {
    return test::joypadState(frontend.keys, port, device, id);
}

// The core's entry points, looked up as a frontend looks them up.
class Core : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = test::freshFolder("libretro");
        frontend = Frontend{};
        frontend.canDupe = canDupe;
        core.emplace(CORE_PATH,
                     test::FrontendCallbacks{environment, showPicture, pollInput, inputState});
        ASSERT_EQ(entry<unsigned (*)()>("retro_api_version")(), unsigned{RETRO_API_VERSION});
        ASSERT_TRUE(frontend.noContent) << "the game is built in: the core needs no content";
        ASSERT_TRUE(core->loadGame(nullptr));
        ASSERT_EQ(frontend.format, RETRO_PIXEL_FORMAT_XRGB8888);
    }
    void TearDown() override { core.reset(); }

    template <typename Function> Function entry(const char *name) {
        return core->entry<Function>(name);
    }

    // The frames of a key script, a display frame each, through the joypad.
    void play(const std::string &keys) {
        host::KeyScript script;
        std::string error;
        ASSERT_TRUE(host::parseKeyScript(keys, "keys", script, error)) << error;
        host::KeyCursor cursor(script);
        for (std::uint64_t frame = 0; frame < script.frames(); ++frame) {
            frontend.keys = cursor.next();
            core->run();
        }
    }

    std::string state() { return core->state(); }

    std::string file(const std::string &name, const std::string &text = "") const {
        std::string path = dir + "/" + name;
        if (!text.empty()) {
            std::ofstream(path, std::ios::binary) << text;
        }
        return path;
    }

    static std::string contents(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    host::Frame runnerPicture(const std::vector<std::string> &arguments) const {
        std::vector<std::string> all{RUNNER_PATH};
        all.insert(all.end(), arguments.begin(), arguments.end());
        all.insert(all.end(), {"--png", file("runner.png")});
        std::string errors;
        EXPECT_EQ(test::runChild(all, &errors), 0) << errors;
        std::vector<u16> pixels;
        int width = 0;
        int height = 0;
        std::string error;
        host::Frame frame{};
        EXPECT_TRUE(host::readPng(file("runner.png"), pixels, width, height, error)) << error;
        if (pixels.size() == frame.size()) {
            std::copy(pixels.begin(), pixels.end(), frame.begin());
        }
        return frame;
    }

    std::optional<test::LoadedCore> core;
    std::string dir;
    bool canDupe = false; // the frontend the test is
};

// A frontend that shows the last picture again when the core sends none, as RetroArch does.
class DupingCore : public Core {
  protected:
    DupingCore() { canDupe = true; }
};

const std::string GAME = "40 .\n1 S\n60 U\n5 A\n120 D\n40 UA\n300 .\n1 B\n30 .\n";

// A game played through the joypad shows the runner's pictures of the same keys, and its state is
// the runner's, byte for byte.
TEST_F(Core, PlaysTheRunnersGame) {
    play("5 .\n");
    EXPECT_TRUE(test::sameFrame(runnerPicture({"--frames", "5"}), frontend.picture,
                                test::currentTestName() + "-start"));
    play(GAME.substr(4));
    const std::string keys = file("game.txt", "5 .\n" + GAME.substr(4));
    EXPECT_TRUE(test::sameFrame(runnerPicture({"--keys", keys}), frontend.picture,
                                test::currentTestName() + "-game"));
    std::string errors;
    ASSERT_EQ(test::runChild({RUNNER_PATH, "--keys", keys, "--save-state", file("runner.state")},
                             &errors),
              0)
        << errors;
    EXPECT_TRUE(state() == contents(file("runner.state")))
        << "the core's state is not the runner's";
    EXPECT_GT(frontend.pictures, 500);
}

// The runner's state loads in the core and plays on as the runner plays on from it; the core's
// state loads in the runner.
TEST_F(Core, StatesGoBothWays) {
    const std::string first = file("first.txt", GAME);
    std::string errors;
    ASSERT_EQ(
        test::runChild({RUNNER_PATH, "--keys", first, "--save-state", file("mid.state")}, &errors),
        0)
        << errors;
    const std::string mid = contents(file("mid.state"));
    ASSERT_TRUE(entry<bool (*)(const void *, size_t)>("retro_unserialize")(mid.data(), mid.size()));
    const std::string more = "20 D\n1 S\n30 .\n1 S\n90 U\n60 D\n";
    play(more);
    EXPECT_TRUE(test::sameFrame(
        runnerPicture({"--load-state", file("mid.state"), "--keys", file("more.txt", more)}),
        frontend.picture, test::currentTestName() + "-from-the-runner"));

    play("70 A\n");
    const std::string path = file("core.state", state());
    const host::Frame inTheRunner =
        runnerPicture({"--load-state", path, "--keys", file("on.txt", "30 U\n")});
    play("30 U\n");
    EXPECT_TRUE(
        test::sameFrame(inTheRunner, frontend.picture, test::currentTestName() + "-in-the-runner"));
}

// retro_reset powers the console on again: after a game under way, the first frame is power-on's
// first frame, in its picture and in its whole state.
TEST_F(Core, AResetIsPowerOnAgain) {
    play("200 .\n1 S\n300 A\n");
    entry<void (*)()>("retro_reset")();
    play("1 .\n");
    EXPECT_TRUE(test::sameFrame(runnerPicture({"--frames", "1"}), frontend.picture,
                                test::currentTestName()));
    std::string errors;
    ASSERT_EQ(test::runChild({RUNNER_PATH, "--frames", "1", "--save-state", file("first.state")},
                             &errors),
              0)
        << errors;
    EXPECT_TRUE(state() == contents(file("first.state"))) << "the state after a reset";
}

// A state the loader refuses (damaged, cut short) leaves the core's game as it was.
TEST_F(Core, ARefusedStateChangesNothing) {
    play(GAME);
    const std::string before = state();
    std::string damaged = before;
    damaged[damaged.size() / 2] ^= 0x55;
    const auto unserialize = entry<bool (*)(const void *, size_t)>("retro_unserialize");
    EXPECT_FALSE(unserialize(damaged.data(), damaged.size()));
    EXPECT_FALSE(unserialize(before.data(), before.size() / 2));
    EXPECT_FALSE(unserialize(nullptr, 0));
    EXPECT_TRUE(state() == before);
}

// A still frame costs the frontend nothing: once the start screen is shown, its frames send no
// picture; a frame of play sends the console's, which is the runner's; and a state loaded is
// sent whole on its next frame.
TEST_F(DupingCore, StillFramesSendNoPicture) {
    play("1 .\n");
    const int shownFirst = frontend.pictures;
    play("30 .\n");
    EXPECT_EQ(frontend.pictures, shownFirst) << "the still start screen was sent again";
    EXPECT_EQ(frontend.dupes, 30);
    const std::string keys = "30 .\n1 S\n60 U\n5 A\n30 D\n";
    play("1 S\n60 U\n5 A\n30 D\n");
    EXPECT_GE(frontend.pictures, shownFirst + 90) << "frames of play were sent no picture";
    EXPECT_TRUE(test::sameFrame(runnerPicture({"--keys", file("keys.txt", "1 .\n" + keys)}),
                                frontend.picture, test::currentTestName()));
    const std::string middle = state();
    play("40 D\n");
    const int before = frontend.pictures;
    ASSERT_TRUE(
        entry<bool (*)(const void *, size_t)>("retro_unserialize")(middle.data(), middle.size()));
    play("1 .\n");
    EXPECT_EQ(frontend.pictures, before + 1) << "the frame after a load sent no picture";
}

// A buffer longer than a state, whose first bytes are one, is taken for that state.
TEST_F(Core, ABufferLongerThanAStateIsTakenForTheStateItBeginsWith) {
    play(GAME);
    const std::string saved = state();
    play("30 U\n");
    const std::string longer = saved + std::string(4096, '\x55');
    ASSERT_TRUE(
        entry<bool (*)(const void *, size_t)>("retro_unserialize")(longer.data(), longer.size()));
    EXPECT_TRUE(state() == saved) << "the state restored is not the one the buffer began with";
}

} // namespace

// --- run-ahead and netplay, as a frontend does them -----------------------------------------

namespace {

// One loaded copy of the core, with a frontend of its own: each instance is its own file, so that
// two of them in one process are two consoles (as RetroArch's second run-ahead instance and two
// netplay peers are). `Slot` gives each instance callbacks of its own.
template <int Slot> struct Instance {
    static inline u16 keys = 0;
    static inline host::Frame picture{};

    static bool environment(unsigned command, void *data) {
        switch (command) {
        case RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME:
        case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT:
        case RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS:
            return true;
        case RETRO_ENVIRONMENT_GET_CAN_DUPE:
            *static_cast<bool *>(data) = false;
            return true;
        default:
            return false;
        }
    }
    static void show(const void *data, unsigned width, unsigned height, size_t pitch) {
        copyPicture(data, width, height, pitch, picture);
    }
    static void poll() {}
    static int16_t input(unsigned port, unsigned device, unsigned, unsigned id) {
        return test::joypadState(keys, port, device, id);
    }

    explicit Instance(const std::string &folder)
        : core(copied(folder), test::FrontendCallbacks{environment, show, poll, input}) {
        core.loadGame(nullptr);
    }

    // Each instance its own file of the core, loaded apart from the others.
    static std::string copied(const std::string &folder) {
        std::string path = folder + "/instance-" + std::to_string(Slot) + ".so";
        std::filesystem::copy_file(CORE_PATH, path,
                                   std::filesystem::copy_options::overwrite_existing);
        return path;
    }
    void run(u16 held) {
        keys = held;
        core.run();
    }
    std::string state() { return core.state(); }
    bool load(const std::string &bytes) { return core.restore(bytes); }

    test::LoadedCore core;
};

// The keys of a game from power-on, a frame at a time: a start, swimming, eating, giving up.
std::vector<u16> gameKeys(int frames) {
    std::vector<u16> keys;
    for (int frame = 0; frame < frames; ++frame) {
        const int phase = frame % 50;
        keys.push_back(frame == 40       ? KEY_START
                       : frame == 560    ? KEY_B
                       : frame % 90 == 3 ? KEY_START
                                         : static_cast<u16>((phase < 25 ? KEY_UP : KEY_DOWN) |
                                                            (phase % 7 == 0 ? KEY_A : 0)));
    }
    return keys;
}

std::string scriptOf(const std::vector<u16> &keys) {
    host::KeyScript script;
    for (const u16 held : keys) {
        script.append(held);
    }
    return host::formatKeyScript(script);
}

// The runner's state after these keys from power-on.
std::string runnersState(const std::string &folder, const std::vector<u16> &keys) {
    const std::string script = folder + "/keys.txt";
    const std::string state = folder + "/runner.state";
    std::ofstream(script, std::ios::binary) << scriptOf(keys);
    std::string errors;
    EXPECT_EQ(test::runChild({RUNNER_PATH, "--keys", script, "--save-state", state}, &errors), 0)
        << errors;
    std::ifstream in(state, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Run-ahead as RetroArch does it with one instance: each display frame runs the real frame
// unseen, saves, runs `ahead` more with the same keys (the last shown), and loads the state back.
// The game underneath is the runner's, byte for byte, and the picture shown is the runner's `ahead`
// frames later.
TEST(RunAhead, OneInstancePlaysTheRunnersGameAndShowsItAhead) {
    const std::string folder = test::freshFolder("run-ahead-one");
    const std::vector<u16> keys = gameKeys(600);
    constexpr int AHEAD = 2;
    Instance<1> core(folder);
    for (const u16 held : keys) {
        core.run(held);
        const std::string now = core.state();
        for (int i = 0; i < AHEAD; ++i) {
            core.run(held);
        }
        ASSERT_TRUE(core.load(now));
    }
    EXPECT_TRUE(core.state() == runnersState(folder, keys)) << "the game under the run-ahead";
    std::vector<u16> later = keys;
    later.insert(later.end(), AHEAD, keys.back());
    const std::string ahead = runnersState(folder, later);
    Instance<2> shown(folder);
    ASSERT_TRUE(shown.load(ahead));
    shown.run(keys.back());
    core.run(keys.back());
    core.run(keys.back());
    core.run(keys.back());
    EXPECT_TRUE(
        test::sameFrame(Instance<2>::picture, Instance<1>::picture, test::currentTestName()))
        << "the picture shown ahead";
}

// Run-ahead with a second instance: the first plays the real frames; each display frame its state
// goes to the second, which runs ahead and shows. The first's game is the runner's, and the second
// shows what the first shows `ahead` frames later.
TEST(RunAhead, ASecondInstanceShowsWhatTheFirstShowsLater) {
    const std::string folder = test::freshFolder("run-ahead-two");
    const std::vector<u16> keys = gameKeys(600);
    constexpr int AHEAD = 2;
    Instance<3> main(folder);
    Instance<4> second(folder);
    std::vector<host::Frame> shownAhead;
    std::vector<host::Frame> shownByMain;
    for (const u16 held : keys) {
        main.run(held);
        shownByMain.push_back(Instance<3>::picture);
        ASSERT_TRUE(second.load(main.state()));
        for (int i = 0; i < AHEAD; ++i) {
            second.run(held);
        }
        shownAhead.push_back(Instance<4>::picture);
    }
    EXPECT_TRUE(main.state() == runnersState(folder, keys)) << "the first instance's game";
    // Where the keys held still for the frames ahead, the second showed the first's later frame.
    int compared = 0;
    for (std::size_t frame = 0; frame + AHEAD < keys.size(); ++frame) {
        if (std::all_of(keys.begin() + static_cast<long>(frame),
                        keys.begin() + static_cast<long>(frame + AHEAD + 1),
                        [&](u16 held) { return held == keys[frame]; })) {
            ASSERT_TRUE(test::sameFrame(shownAhead[frame], shownByMain[frame + AHEAD],
                                        test::currentTestName()))
                << "frame " << frame;
            ++compared;
        }
    }
    EXPECT_GT(compared, 200);
}

// Netplay as RetroArch plays it: the host plays with its own keys at once; the client gets them
// `late` frames late, plays on meanwhile with the last keys it has, and when the keys of a frame
// arrive other than it guessed it goes back to the state before that frame and plays it again.
// Every frame, once its keys are known, is the host's on the client, byte for byte; and both end
// on the runner's game.
TEST(Netplay, AClientThatRollsBackIsTheHostFrameForFrame) {
    const std::string folder = test::freshFolder("netplay");
    const std::vector<u16> keys = gameKeys(600);
    constexpr std::size_t LATE = 3;
    Instance<5> host(folder);
    Instance<6> client(folder);
    std::vector<std::string> hostStates;   // after each frame
    std::vector<std::string> clientBefore; // the client's state before each frame
    std::vector<u16> guessed;              // the keys the client played each frame with
    std::size_t known = 0;                 // frames whose keys the client has
    int rollbacks = 0;
    const auto confirm = [&](std::size_t frame) {
        // The keys of `frame` arrive: a wrong guess is played again from there.
        if (guessed[frame] != keys[frame]) {
            ++rollbacks;
            ASSERT_TRUE(client.load(clientBefore[frame]));
            for (std::size_t again = frame; again < guessed.size(); ++again) {
                guessed[again] = again <= frame ? keys[again] : keys[frame];
                clientBefore[again] = client.state();
                client.run(guessed[again]);
            }
        }
        known = frame + 1;
        const std::string after =
            frame + 1 < clientBefore.size() ? clientBefore[frame + 1] : client.state();
        ASSERT_TRUE(after == hostStates[frame]) << "frame " << frame << " differs on the client";
    };
    for (std::size_t frame = 0; frame < keys.size(); ++frame) {
        host.run(keys[frame]);
        hostStates.push_back(host.state());
        if (frame >= LATE) {
            confirm(frame - LATE);
        }
        clientBefore.push_back(client.state());
        guessed.push_back(known > 0 ? keys[known - 1] : 0);
        client.run(guessed.back());
    }
    while (known < keys.size()) {
        confirm(known);
    }
    EXPECT_GT(rollbacks, 10) << "the client guessed every frame right: nothing was rolled back";
    EXPECT_TRUE(client.state() == host.state());
    EXPECT_TRUE(host.state() == runnersState(folder, keys)) << "the host's game";
    EXPECT_TRUE(
        test::sameFrame(Instance<5>::picture, Instance<6>::picture, test::currentTestName()));
}

} // namespace
