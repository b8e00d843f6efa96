// The play both faces share: the recording from power-on (a rewind takes back what it undoes, a
// load ends it), the replay of a script and its take-over, and what a rewind says.
#include "host/state/state.h"
#include "release.h"
#include "session/play.h"
#include "tests/support.h"

#include <map>
#include <string>

namespace {

u16 keysFor(std::uint64_t frame) {
    const std::uint64_t phase = frame % 40;
    return static_cast<u16>((phase < 20 ? KEY_UP : KEY_DOWN) | (phase % 7 == 0 ? KEY_A : 0) |
                            (frame % 500 == 30 ? KEY_START : 0));
}

void play(session::Play &session, std::uint64_t frames) {
    for (std::uint64_t i = 0; i < frames; ++i) {
        session.playFrame(keysFor(session.frames()));
    }
}

// The keys of the first `frames` frames as keysFor plays them, as a key script.
host::KeyScript keysOf(std::uint64_t frames) {
    host::KeyScript script;
    for (std::uint64_t frame = 0; frame < frames; ++frame) {
        script.append(keysFor(frame));
    }
    return script;
}

TEST(Session, TheRecordingHoldsEveryFramePlayedAndRewoundFramesAreTakenBack) {
    session::Play session;
    session.powerOn(true);
    play(session, 300);
    EXPECT_EQ(session.recorded().runs, keysOf(300).runs);
    for (int held = 0; held < 70; ++held) {
        session.rewind();
    }
    session.endRewind();
    // Held 70 display frames: 60 of one frame back, then 10 of two.
    ASSERT_EQ(session.frames(), 300u - 80u);
    EXPECT_EQ(session.recorded().runs, keysOf(220).runs);
    play(session, 100);
    EXPECT_EQ(session.recorded().runs, keysOf(320).runs);
    // And the recording plays back to the very picture: the same frames from power-on.
    const host::Frame shown = host::frame();
    session::Play replay;
    replay.powerOn(false);
    replay.startReplay(session.recorded());
    u16 keys = 0;
    while (replay.replayKeys(keys)) {
        replay.playFrame(keys);
    }
    EXPECT_FALSE(replay.replaying());
    EXPECT_EQ(replay.frames(), 320u);
    EXPECT_TRUE(test::sameFrame(shown, host::frame(), test::currentTestName()));
}

TEST(Session, ALoadEndsTheRecordingAndTheReplayAndRewindsNoFurtherBack) {
    session::Play session;
    session.powerOn(true);
    play(session, 120);
    const std::string state = host::saveState();
    play(session, 60);
    session.startReplay(keysOf(500));
    std::string error;
    ASSERT_TRUE(session.load(state, 1, "state 1", error)) << error;
    EXPECT_EQ(session.notice(), session::notice(session::Said::StateLoadedRecordingEnds, 1));
    EXPECT_EQ(session.notice().words, "State 1 loaded; the recording ends before it");
    EXPECT_TRUE(session.loadEndedRecording());
    EXPECT_FALSE(session.recording());
    EXPECT_FALSE(session.replaying());
    EXPECT_EQ(session.recorded().frames(), 180u) << "what was recorded before the load is kept";
    play(session, 30);
    EXPECT_EQ(session.recorded().frames(), 180u);
    ASSERT_TRUE(session.undoLoad());
    EXPECT_EQ(session.notice().said, session::Said::LoadUndone);
    EXPECT_FALSE(session.loadEndedRecording()) << "no recording was going";
    EXPECT_EQ(session.recorded().frames(), 180u);
    EXPECT_EQ(session.rewind(), 0) << "nothing before the load";
    EXPECT_EQ(session.notice().words, "Rewound as far as it goes");
}

// The page records for its links without a word of it: its loads say only that they loaded.
TEST(Session, AFaceThatRecordsUnaskedIsNotToldALoadEndsTheRecording) {
    session::Play session;
    session.powerOn(true, false);
    play(session, 50);
    const std::string state = host::saveState();
    std::string error;
    ASSERT_TRUE(session.load(state, 3, "state 3", error)) << error;
    EXPECT_TRUE(session.loadEndedRecording());
    EXPECT_EQ(session.notice().words, "State 3 loaded");
}

// F5 undoes the last load, and F5 again puts it back; a load refused leaves nothing to undo.
TEST(Session, AnUndoPutsTheGameBeforeTheLoadBackAndASecondTheLoad) {
    session::Play session;
    session.powerOn(false);
    EXPECT_FALSE(session.undoLoad());
    EXPECT_EQ(session.notice(), session::notice(session::Said::NoLoadToUndo));
    EXPECT_EQ(session.notice().words, "No load to undo");
    EXPECT_FALSE(session.notice().error) << "nothing went wrong";
    play(session, 100);
    const std::string saved = host::saveState();
    const host::Frame atSave = host::frame();
    std::string error;
    ASSERT_FALSE(session.load("", 1, "state 1", error));
    EXPECT_TRUE(session.notice().error);
    EXPECT_FALSE(session.undoLoad()) << "a refused load is none to undo";
    play(session, 150);
    const host::Frame beforeLoad = host::frame();
    ASSERT_TRUE(session.load(saved, 1, "state 1", error)) << error;
    EXPECT_EQ(session.notice().words, "State 1 loaded") << "no recording to end";
    EXPECT_TRUE(test::sameFrame(atSave, host::frame(), test::currentTestName() + "-loaded"));
    ASSERT_TRUE(session.undoLoad());
    EXPECT_EQ(session.notice().words, "Load undone (undo again to load it back)");
    EXPECT_TRUE(test::sameFrame(beforeLoad, host::frame(), test::currentTestName() + "-undone"));
    ASSERT_TRUE(session.undoLoad());
    EXPECT_EQ(session.notice().words, "Load put back (undo again to undo it)")
        << "the second undo puts the load back, and says so";
    EXPECT_TRUE(test::sameFrame(atSave, host::frame(), test::currentTestName() + "-again"));
    ASSERT_TRUE(session.undoLoad());
    EXPECT_EQ(session.notice().words, "Load undone (undo again to load it back)");
}

// Slots kept in memory, as a face's store keeps them, with a failure to plant in each call.
class Slots : public session::SlotStore {
  public:
    std::map<int, std::string> held;
    bool readFails = false, writeFails = false, removeFails = false;
    std::string name(int slot) const override { return "slot " + std::to_string(slot); }
    Read read(int slot, std::string &bytes, std::string &error) override {
        if (readFails) {
            error = name(slot) + ": Permission denied";
            return Read::Failed;
        }
        const auto found = held.find(slot);
        if (found == held.end()) {
            return Read::Empty;
        }
        bytes = found->second;
        return Read::Found;
    }
    bool write(int slot, std::string_view bytes, std::string &error) override {
        if (writeFails) {
            error = name(slot) + ": No space left on device";
            return false;
        }
        held[slot] = std::string(bytes);
        return true;
    }
    bool remove(int slot, std::string &error) override {
        if (removeFails) {
            error = "Read-only file system";
            return false;
        }
        held.erase(slot);
        return true;
    }
};

// A save keeps what the slot held; Shift+F5 puts back the last save's slot once, as it was or
// empty again; whatever the store refuses leaves the slots and the undo as they were.
TEST(Session, TheLastSavesUndoPutsBackWhatTheSlotHeldOnce) {
    session::Play session;
    session.powerOn(false);
    Slots slots;
    std::string error;
    EXPECT_FALSE(session.undoSave(slots, error));
    EXPECT_EQ(session.notice().words, "No save to undo");
    slots.held[2] = "what slot 2 held";
    ASSERT_TRUE(session.saveSlot(3, slots, error));
    ASSERT_TRUE(session.saveSlot(2, slots, error));
    EXPECT_EQ(session.notice().words, "State 2 saved");
    EXPECT_EQ(slots.held[2], host::saveState());

    slots.removeFails = slots.writeFails = true;
    EXPECT_FALSE(session.undoSave(slots, error));
    EXPECT_EQ(session.notice().words, "Save not undone: No space left on device")
        << "the store's error, without the slot's name";
    EXPECT_EQ(error, "slot 2: No space left on device") << "whole, for a log";
    slots.removeFails = slots.writeFails = false;
    ASSERT_TRUE(session.undoSave(slots, error)) << "a refused undo is still there to do";
    EXPECT_EQ(session.notice().words, "Save undone: State 2 is as it was before");
    EXPECT_EQ(slots.held[2], "what slot 2 held");
    EXPECT_FALSE(session.undoSave(slots, error)) << "undone once";
    EXPECT_EQ(slots.held.count(3), 1U) << "only the last save is undone";

    ASSERT_TRUE(session.saveSlot(1, slots, error));
    ASSERT_TRUE(session.undoSave(slots, error));
    EXPECT_EQ(session.notice().words, "Save undone: State 1 is empty again");
    EXPECT_EQ(slots.held.count(1), 0U);

    slots.writeFails = true;
    EXPECT_FALSE(session.saveSlot(2, slots, error));
    EXPECT_EQ(session.notice().words, "State 2 not saved: No space left on device");
    EXPECT_FALSE(session.undoSave(slots, error)) << "a refused save leaves nothing to undo";
    slots.writeFails = false;
    slots.readFails = true;
    EXPECT_FALSE(session.saveSlot(2, slots, error));
    EXPECT_EQ(session.notice().words,
              "State 2 not saved: Permission denied (what is there could not be kept for an undo)");
    EXPECT_EQ(slots.held[2], "what slot 2 held") << "nothing written over what cannot be kept";
}

// A load reads the slot from the store: nothing there, a store that fails and a slot that holds
// no state are each said, and change nothing.
TEST(Session, ALoadFromTheStoreSaysWhyItWasRefused) {
    session::Play session;
    session.powerOn(false);
    Slots slots;
    std::string error;
    EXPECT_FALSE(session.loadSlot(4, slots, error));
    EXPECT_EQ(session.notice().words, "State 4 not loaded: nothing saved there");
    slots.held[4] = "no state";
    EXPECT_FALSE(session.loadSlot(4, slots, error));
    EXPECT_EQ(session.notice().words.rfind("State 4 not loaded: ", 0), 0U)
        << session.notice().words;
    slots.readFails = true;
    EXPECT_FALSE(session.loadSlot(4, slots, error));
    EXPECT_EQ(session.notice().words, "State 4 not loaded: Permission denied");
    slots.readFails = false;
    play(session, 100);
    ASSERT_TRUE(session.saveSlot(4, slots, error));
    const host::Frame saved = host::frame();
    play(session, 100);
    ASSERT_TRUE(session.loadSlot(4, slots, error));
    EXPECT_EQ(session.notice().words, "State 4 loaded");
    EXPECT_TRUE(test::sameFrame(saved, host::frame(), test::currentTestName()));
}

TEST(Session, AGameKeyOrARewindTakesAReplayOver) {
    session::Play session;
    session.powerOn(false);
    session.startReplay(keysOf(200));
    u16 keys = 0;
    for (int frame = 0; frame < 50; ++frame) {
        ASSERT_TRUE(session.replayKeys(keys));
        EXPECT_EQ(keys, keysFor(static_cast<std::uint64_t>(frame)));
        session.playFrame(keys);
    }
    EXPECT_TRUE(session.takeOver());
    EXPECT_EQ(session.notice().words, "You play on from frame 50");
    EXPECT_FALSE(session.takeOver()) << "over once";
    EXPECT_FALSE(session.replayKeys(keys));
    EXPECT_FALSE(session.paused()) << "taken over, it never reached its end";
    session.startReplay(keysOf(200));
    session.rewind();
    EXPECT_FALSE(session.replaying());
}

// At its end a replay leaves the game paused, waiting for a game key, which plays on; pausing
// and playing on by hand wakes it the same way.
TEST(Session, AReplaysEndWaitsPausedForAGameKey) {
    session::Play session;
    session.powerOn(false);
    session.startReplay(keysOf(90));
    EXPECT_EQ(session.notice().words, "Replay of 2 s: any game key takes over");
    u16 keys = 0;
    while (session.replayKeys(keys)) {
        session.playFrame(keys);
    }
    EXPECT_EQ(session.frames(), 90u);
    EXPECT_TRUE(session.paused());
    EXPECT_EQ(session.notice().words, "Replay over: any game key plays on");
    EXPECT_TRUE(session.takeOver());
    EXPECT_FALSE(session.paused());
    EXPECT_EQ(session.notice().said, session::Said::Nothing);
    EXPECT_FALSE(session.takeOver()) << "woken once";

    session.setPaused(true);
    EXPECT_EQ(session.notice().words, "Paused");
    EXPECT_FALSE(session.takeOver()) << "a pause by hand waits for a play-on by hand";
    EXPECT_TRUE(session.paused());
    session.setPaused(false);
    EXPECT_EQ(session.notice().words, "");

    session.startReplay(keysOf(10));
    while (session.replayKeys(keys)) {
        session.playFrame(keys);
    }
    session.rewind();
    EXPECT_TRUE(session.paused()) << "a rewind does not play on";
    EXPECT_FALSE(session.takeOver()) << "the rewind took the waiting replay over";
}

// A rewind that reaches the first frame part way through a display frame's steps says so: 131
// frames, then 60 display frames of one step and 35 of two go back 130; the 96th goes back the
// last one of its two.
TEST(Session, ARewindThatRunsOutPartWaySaysItWentAsFarAsItGoes) {
    session::Play session;
    session.powerOn(false);
    play(session, 131);
    for (int held = 0; held < 95; ++held) {
        EXPECT_GT(session.rewind(), 0) << held;
        EXPECT_NE(session.notice().said, session::Said::RewoundAsFarAsItGoes) << held;
    }
    EXPECT_EQ(session.frames(), 1u);
    EXPECT_EQ(session.rewind(), 1);
    EXPECT_EQ(session.notice().words, "Rewound as far as it goes");
    EXPECT_EQ(session.frames(), 0u);
}

// A face's display frame, as the play runs it: a frame with the hands' keys, fast-forward's
// frames (flat out for as long as the face allows), a rewind step and its end, and a replay's keys
// up to its end, after which the game waits paused and nothing more is played.
TEST(Session, ADisplayFramePlaysRewindsFastForwardsAndReplays) {
    struct Counted : session::FrameWatcher {
        int played_ = 0;
        int allowed = 0;
        void played() override { ++played_; }
        bool timeForAnother() override { return --allowed > 0; }
    } counted;
    session::Play session;
    session.powerOn(true);
    session::Step step = session.displayFrame({KEY_UP, false, false}, 8, counted);
    EXPECT_EQ(step.played, 1);
    EXPECT_EQ(session.recorded().frames(), 1u);
    step = session.displayFrame({KEY_DOWN, false, true}, 8, counted);
    EXPECT_EQ(step.played, 8);
    EXPECT_EQ(session.notice().words, "Fast-forward \u00D78");
    counted.allowed = 5;
    EXPECT_EQ(session.displayFrame({0, false, true}, 0, counted).played, 5) << "flat out";
    EXPECT_EQ(session.frames(), 14u);
    step = session.displayFrame({KEY_A, true, false}, 8, counted);
    EXPECT_EQ(step.rewound, 1);
    EXPECT_EQ(step.played, 0);
    EXPECT_EQ(session.frames(), 13u);
    EXPECT_EQ(session.recorded().frames(), 13u) << "the rewind took its frame back";
    step = session.displayFrame({0, false, false}, 8, counted);
    EXPECT_TRUE(step.rewindEnded);
    EXPECT_EQ(step.played, 1);
    EXPECT_EQ(counted.played_, 15);

    session.startReplay(keysOf(3));
    for (int frame = 0; frame < 3; ++frame) {
        step = session.displayFrame({KEY_B, false, false}, 8, counted);
        EXPECT_EQ(step.played, 1);
    }
    EXPECT_EQ(session.recorded().runs.back().held, keysFor(2))
        << "the replay's keys, not the hands'";
    step = session.displayFrame({KEY_B, false, true}, 8, counted);
    EXPECT_TRUE(step.replayEnded);
    EXPECT_EQ(step.played, 0);
    EXPECT_TRUE(session.paused());
    EXPECT_EQ(session.displayFrame({KEY_B, false, false}, 8, counted).played, 0) << "paused";
}

// What a face shows: a notice for two seconds from when it first showed it, or for as long as it
// holds; after that what stays true, "Paused" or nothing.
TEST(Session, ANoticeShowsForItsTimeThenWhatStaysTrue) {
    session::Play session;
    session.powerOn(false);
    session.say(session::Said::StateSaved, 2);
    session.noticeShownAt(100.0);
    EXPECT_EQ(session.showing(101.9).words, "State 2 saved");
    EXPECT_EQ(session.showing(102.1).words, "");
    session.setPaused(true);
    session.noticeShownAt(200.0);
    EXPECT_EQ(session.showing(200.5).words, "Paused");
    session.say(session::Said::StateSaved, 3);
    session.noticeShownAt(201.0);
    EXPECT_EQ(session.showing(202.0).words, "State 3 saved");
    EXPECT_EQ(session.showing(203.5).words, "Paused") << "paused, after the notice";
    session.setPaused(false);
    session.startReplay(keysOf(300));
    session.noticeShownAt(300.0);
    EXPECT_EQ(session.showing(330.0).words, "Replay of 5 s: any game key takes over")
        << "it holds while the replay plays";
    EXPECT_TRUE(session.takeOver());
    session.noticeShownAt(331.0);
    EXPECT_EQ(session.showing(334.0).words, "");
    // An error has a reason to read: it shows for six seconds, paused or not.
    session.setPaused(true);
    session.say(session::Said::BoardUnreachable);
    session.noticeShownAt(400.0);
    EXPECT_EQ(session.showing(405.9).words,
              "The board cannot be reached: the game plays on without it");
    EXPECT_EQ(session.showing(406.1).words, "Paused");
}

TEST(Session, FastForwardSaysHowFast) {
    session::Play session;
    session.powerOn(false);
    EXPECT_EQ(session.fastForward(8), 8);
    EXPECT_EQ(session.notice().words, "Fast-forward \u00D78");
    EXPECT_EQ(session.fastForward(0), 0);
    EXPECT_EQ(session.notice().words, "Fast-forward, as fast as it goes");
}

// Every code has a name of its own, by which the page asks for it, and its words take the
// number and the text they say.
TEST(Notices, EveryCodeHasItsOwnNameAndItsWordsTakeTheirParts) {
    for (int code = 0; code <= static_cast<int>(session::Said::Failed); ++code) {
        const auto said = static_cast<session::Said>(code);
        session::Said named = session::Said::Nothing;
        ASSERT_TRUE(session::saidNamed(session::nameOf(said), named)) << code;
        EXPECT_EQ(named, said) << session::nameOf(said);
        EXPECT_EQ(session::notice(said, 7, "x").words.find('{'), std::string::npos)
            << session::nameOf(said);
    }
    session::Said named = session::Said::Nothing;
    EXPECT_FALSE(session::saidNamed("StateSave", named));
    EXPECT_FALSE(session::saidNamed("", named));
    EXPECT_EQ(
        session::notice(session::Said::StateNotSaved, 4, "disk full"),
        (session::Notice{session::Said::StateNotSaved, "State 4 not saved: disk full", true}));
    EXPECT_EQ(session::notice(session::Said::LinkFromAnotherRelease, 0, "0.9").words,
              "This replay link is from release 0.9, not " BUBBLEFISH_VERSION);
}

TEST(Session, ARewindSaysHowFarBackItHasGone) {
    session::Play session;
    session.powerOn(false);
    play(session, 200);
    for (int held = 0; held < 60; ++held) {
        session.rewind();
    }
    EXPECT_EQ(session.notice().words, "Rewinding: 1.0 s back");
    // 60 display frames more of two frames back, then of four: 180 back after 120, 200 after 125.
    for (int held = 0; held < 65; ++held) {
        session.rewind();
    }
    EXPECT_EQ(session.notice().words, "Rewinding: 3.3 s back");
    session.rewind();
    EXPECT_EQ(session.notice().words, "Rewound as far as it goes");
    EXPECT_EQ(session.frames(), 0u);
    // Let go and held again, it counts from nothing, and a tap says how far it went.
    session.endRewind();
    play(session, 30);
    session.rewind();
    EXPECT_EQ(session.notice().words, "Rewinding: 0.02 s back");
}

// A state refused says why in a notice's words, the same on both faces: no build ids.
struct RefusedLoad {
    const char *name;
    std::string (*change)(const std::string &state);
    const char *words;
};

const RefusedLoad REFUSED_LOADS[] = {
    {"AnotherRelease",
     [](const std::string &state) {
         std::string s = state;
         s[16] = 'x'; // the release's first letter
         return test::withChecksum(s);
     },
     "State 2 is from another release"},
    {"AnotherBuild",
     [](const std::string &state) {
         std::string s = state;
         s[state.find('/') + 1] ^= 1; // the build's digest
         return test::withChecksum(s);
     },
     "State 2 is from another build of the game"},
    {"Damaged", [](const std::string &state) { return state.substr(0, state.size() - 1); },
     "State 2 not loaded: cut short"},
    {"NoStateAtAll", [](const std::string &) { return std::string(); },
     "State 2 not loaded: not a Bubble Fish saved state"},
};

class Refused : public ::testing::TestWithParam<RefusedLoad> {};

TEST_P(Refused, SaysWhyInTheNoticesWordsAndLeavesTheGameAsItWas) {
    session::Play session;
    session.powerOn(true);
    play(session, 100);
    const std::string state = host::saveState();
    play(session, 20);
    const host::Frame before = host::frame();
    std::string error;
    EXPECT_FALSE(session.load(GetParam().change(state), 2, "slot-2.state", error));
    EXPECT_EQ(session.notice().words, GetParam().words);
    EXPECT_TRUE(session.notice().error);
    EXPECT_EQ(error.rfind("slot-2.state: ", 0), 0u) << error;
    EXPECT_TRUE(session.recording());
    EXPECT_TRUE(test::sameFrame(before, host::frame(), test::currentTestName()));
}

INSTANTIATE_TEST_SUITE_P(Session, Refused, ::testing::ValuesIn(REFUSED_LOADS),
                         test::namedBy<RefusedLoad>([](const RefusedLoad &c) { return c.name; }));

} // namespace

namespace {

// The pause at a replay's end waits for a game key; a load there plays on from the state loaded,
// where the key would no longer wake it. A pause of the player's own outlasts a load.
TEST(Session, ALoadAtAReplaysEndPlaysOnAndThePlayersOwnPauseStays) {
    session::Play session;
    session.powerOn(true);
    play(session, 50);
    const std::string state = host::saveState();
    std::string error;
    for (const bool pausedByThePlayer : {false, true}) {
        SCOPED_TRACE(pausedByThePlayer ? "paused by the player" : "waiting at the replay's end");
        session.powerOn(true);
        if (pausedByThePlayer) {
            session.setPaused(true);
        } else {
            session.startReplay(keysOf(3));
            u16 keys = 0;
            while (session.replayKeys(keys)) {
                session.playFrame(keys);
            }
            ASSERT_TRUE(session.waitingAfterReplay());
        }
        ASSERT_TRUE(session.paused());
        ASSERT_TRUE(session.load(state, 1, "slot-1.state", error)) << error;
        EXPECT_EQ(session.paused(), pausedByThePlayer);
        EXPECT_FALSE(session.waitingAfterReplay());
        session::FrameWatcher counted;
        EXPECT_EQ(session.displayFrame({KEY_UP, false, false}, 8, counted).played,
                  pausedByThePlayer ? 0 : 1);
    }
}

// A state file refused is an error, in red on the desktop and the page alike, whatever its name.
TEST(Session, ARefusedStateFilesNoticeIsAnError) {
    session::Play session;
    session.powerOn(false);
    std::string error;
    EXPECT_FALSE(session.load("not a state", 0, "keys.state", error));
    EXPECT_TRUE(session.notice().error);
    EXPECT_EQ(session.notice().words, "Not loaded: keys.state: not a Bubble Fish saved state");
    // A name that would turn the words round is shown with that mark written out.
    EXPECT_FALSE(session.load("not a state", 0, "a\u202Eetats.txt", error));
    EXPECT_EQ(session.notice().words,
              "Not loaded: 'a\\xe2\\x80\\xaeetats.txt': not a Bubble Fish saved state");
}

} // namespace

namespace {

// Power on again, after a game, and it is a power-on: the whole console, byte for byte, as it is
// after the first power-on, after one frame and after a hundred (a libretro frontend's reset
// compares states with a fresh core's, in netplay and run-ahead).
TEST(Session, PowerOnAgainIsAFreshPowerOnByteForByte) {
    for (const std::uint64_t frames : {0u, 1u, 100u}) {
        session::Play fresh;
        fresh.powerOn(false);
        for (std::uint64_t i = 0; i < frames; ++i) {
            fresh.playFrame(0);
        }
        const std::string expected = fresh.savedState();
        session::Play again;
        again.powerOn(false);
        play(again, 3000);
        again.powerOn(false);
        for (std::uint64_t i = 0; i < frames; ++i) {
            again.playFrame(0);
        }
        const std::string got = again.savedState();
        ASSERT_EQ(got.size(), expected.size());
        std::size_t first = 0;
        while (first < got.size() && got[first] == expected[first]) {
            ++first;
        }
        EXPECT_EQ(first, got.size())
            << "after " << frames << " frames the states differ from byte " << first;
    }
}

} // namespace
