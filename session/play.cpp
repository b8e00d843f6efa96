/*
 * Runs a play on the one simulated console: a display frame steps back through kept history or
 * plays forward, with keys from the player or a replay script, and a notice tells the outcome. The
 * console and the game live in globals behind host:: and sim::, while Play holds the counts, the
 * recording and the undo copies that must keep in step with them. Powering on goes through
 * begin(), which starts the counts again; a restored state goes through beginStretch(), which
 * drops the history but lets the frame count run on.
 */
#include "session/play.h"

#include "host/command_line/text.h"
#include "host/console/console.h"
#include "host/console/world.h"
#include "host/state/state.h"
#include "main.h"
#include "platform/sim/simulator.h"

#include <cmath>
#include <cstdio>
#include <utility>

namespace session {
namespace {

double secondsOf(std::uint64_t frames) {
    return static_cast<double>(frames) * CYCLES_PER_FRAME / static_cast<double>(CPU_CLOCK_HZ);
}

} // namespace

// screen() casts the game's state number straight to Screen, so the two sets of values have to
// match.
static_assert(static_cast<s32>(Screen::Start) == START &&
              static_cast<s32>(Screen::Playing) == GAME && static_cast<s32>(Screen::Win) == WIN &&
              static_cast<s32>(Screen::Lose) == LOSE);

// begin() resets both recording fields, so the arguments are stored after it. Recording is
// switched on nowhere else and therefore starts at frame 0, which rewind() relies on when it
// truncates.
void Play::powerOn(bool record, bool sayRecordingEnds) {
    host::powerOn();
    begin();
    sayRecordingEnds_ = sayRecordingEnds;
    recording_ = record;
}

bool Play::beginSeededGame(u32 gameSeed, std::string &error) {
    if (!host::beginSeededGame(gameSeed, error)) {
        return false;
    }
    begin();
    return true;
}

// loadUndone_ and slotBefore_ may keep old values: undoLoad() stops at an empty beforeLoad_,
// load() sets loadUndone_ afresh, and undoSave() stops at savedSlot_ 0.
void Play::begin() {
    notice_ = {};
    sayRecordingEnds_ = true;
    paused_ = false;
    waitingAfterReplay_ = false;
    history_.clear();
    recorded_.runs.clear();
    recording_ = false;
    beforeLoad_.clear();
    savedSlot_ = 0;
    frames_ = 0;
    eaten_ = 0;
    rewinding_ = false;
    replaying_ = false;
}

void Play::playFrame(u16 held) {
    if (rewindable_) {
        history_.beforeFrame(held);
    }
    if (recording_) {
        recorded_.append(held);
    }
    // Both are read before the frame runs because the game changes these globals in place: lives
    // going from 3 to 4 in play adds 1 to eaten_, and a drop adds nothing.
    const s32 before = state;
    const s32 livesBefore = lives;
    sim::holdKeys(held);
    host::runFrames(1);
    ++frames_;
    // A life gained in play is a small fish eaten (a new game's lives are no gain).
    if (before == GAME && state != START && lives > livesBefore) {
        eaten_ += static_cast<u32>(lives - livesBefore);
    }
}

Step Play::displayFrame(const Hands &hands, int fastForwardTimes, FrameWatcher &watcher) {
    Step step;
    // Tested ahead of the pause, so a paused game can still be rewound.
    if (hands.rewind) {
        step.rewound = rewind();
        return step;
    }
    if (rewinding_) {
        endRewind();
        step.rewindEnded = true;
    }
    const int times = hands.fastForward ? fastForward(fastForwardTimes) : 1;
    // With 0 the first frame runs without asking the watcher, so play advances even on a face with
    // no time to spare.
    for (int i = 0; !paused_ && (times == 0 ? i == 0 || watcher.timeForAnother() : i < times);
         ++i) {
        u16 keys = hands.keys;
        // The script's keys replace the hands' keys. With 3 replay frames left and times at 8,
        // three are played and the fourth pass finds the end, leaving step.played at 3.
        if (replaying_ && !replayKeys(keys)) {
            step.replayEnded = true;
            break;
        }
        playFrame(keys);
        watcher.played();
        ++step.played;
    }
    return step;
}

double Play::noticeSeconds() const {
    return notice_.error ? 6 : 2;
}

Notice Play::showing(double seconds) const {
    // An error first shown at 10 s stays while seconds is below 16. Nothing here moves
    // noticeSince_, so a face must call noticeShownAt() for a new notice or its time is measured
    // from an older one.
    if (!notice_.words.empty() && (seconds < noticeEnds() || noticeHolds())) {
        return notice_;
    }
    return paused_ ? session::notice(Said::Paused) : Notice{};
}

const u16 *Play::picture() const {
    return sim::frameBuffer();
}

std::uint64_t Play::pictureStores() const {
    return sim::pixelStores();
}

Screen Play::screen() const {
    return static_cast<Screen>(state);
}

Summary Play::summary() const {
    return {screen(), seed, lives, eaten_};
}

std::vector<s32> Play::worldNumbers() const {
    return host::worldNumbers(host::hostWorld());
}

std::string Play::savedState() const {
    return host::saveState();
}

void Play::setPaused(bool on) {
    paused_ = on;
    // Can clear the wait but not set it: going on ends it, pausing again during it keeps it.
    waitingAfterReplay_ = waitingAfterReplay_ && on;
    notice_ = session::notice(on ? Said::Paused : Said::Nothing);
}

int Play::fastForward(int times) {
    notice_ = times > 0 ? session::notice(Said::FastForward, times)
                        : session::notice(Said::FastForwardFlatOut);
    return times;
}

int Play::rewind() {
    if (!rewinding_) {
        rewinding_ = true;
        rewindTicks_ = 0;
        rewound_ = 0;
        // Rewinding a replay takes it over: the player plays on from where the rewind stops.
        replaying_ = false;
        waitingAfterReplay_ = false;
    }
    const std::uint64_t steps = host::rewindSteps(rewindTicks_++);
    int back = 0;
    while (static_cast<std::uint64_t>(back) < steps && history_.stepBack()) {
        ++back;
    }
    // False only when the history ran out first, as with 4 steps due and 3 kept; no steps due
    // still counts as complete.
    rewoundAll_ = static_cast<std::uint64_t>(back) == steps;
    frames_ -= static_cast<std::uint64_t>(back);
    rewound_ += static_cast<std::uint64_t>(back);
    if (recording_) {
        // The recording began at frame 0 and stops at a load, so while it runs frames_ is also its
        // length, and cutting to it drops just the undone frames.
        recorded_.truncate(frames_);
    }
    if (!rewoundAll_) {
        notice_ = session::notice(Said::RewoundAsFarAsItGoes);
    } else {
        // Tenths of a second, or hundredths for a tap that went back less than a tenth.
        char figure[24];
        const double seconds = secondsOf(rewound_);
        // Below 0.05 one decimal would print 0.0, so 0.03 shows as 0.03, while 0.07 shows as 0.1.
        std::snprintf(figure, sizeof figure, seconds < 0.05 ? "%.2f" : "%.1f", seconds);
        notice_ = session::notice(Said::Rewinding, 0, figure);
    }
    return back;
}

bool Play::load(std::string_view bytes, int slot, const std::string &name, std::string &error) {
    host::Refusal why = host::Refusal::Other;
    // Taken before the restore overwrites the console, but kept only on success, so a refused load
    // leaves the earlier undo in place.
    std::string before = host::saveState();
    if (host::restoreState(bytes, name, error, &why)) {
        beforeLoad_ = std::move(before);
        loadUndone_ = false;
        beginStretch();
        const bool sayEnds = loadEndedRecording_ && sayRecordingEnds_;
        notice_ = slot == 0
                      ? session::notice(Said::FileLoaded, 0, host::shownName(name))
                      : session::notice(
                            sayEnds ? Said::StateLoadedRecordingEnds : Said::StateLoaded, slot);
        return true;
    }
    const std::string reason = host::withoutName(error, name);
    if (slot == 0) {
        // A file of the player's: by its name, for the same reasons.
        const std::string file = host::shownName(name);
        notice_ = why == host::Refusal::AnotherRelease
                      ? session::notice(Said::FileFromAnotherRelease, 0, file)
                  : why == host::Refusal::AnotherBuild
                      ? session::notice(Said::FileFromAnotherBuild, 0, file)
                      : session::notice(Said::FileNotLoaded, 0, file + ": " + reason);
        return false;
    }
    notice_ = why == host::Refusal::AnotherRelease ? session::notice(Said::FromAnotherRelease, slot)
              : why == host::Refusal::AnotherBuild
                  ? session::notice(Said::FromAnotherBuild, slot)
                  : session::notice(Said::StateNotLoaded, slot, reason);
    return false;
}

bool Play::restore(std::string_view bytes, std::string &error) {
    if (!host::restoreState(bytes, "the state", error)) {
        return false;
    }
    // The notice and beforeLoad_ are left alone, so undoLoad() still returns to the game before
    // the last load().
    beginStretch();
    return true;
}

bool Play::undoLoad() {
    if (beforeLoad_.empty()) {
        notice_ = session::notice(Said::NoLoadToUndo);
        return false;
    }
    std::string now = host::saveState();
    std::string error;
    if (!host::restoreState(beforeLoad_, "the game before the load", error)) {
        notice_ = session::notice(Said::LoadNotUndone, 0, error);
        return false;
    }
    // The two states swap places: after loading B over A, the first undo restores A and keeps B,
    // the next restores B and keeps A. Swapping only after the restore succeeds lets a failed undo
    // be tried again.
    beforeLoad_ = std::move(now);
    beginStretch();
    // Each press undoes what the last did: the first the load, the next the undo.
    loadUndone_ = !loadUndone_;
    const bool sayEnds = loadEndedRecording_ && sayRecordingEnds_;
    notice_ = session::notice(loadUndone_
                                  ? (sayEnds ? Said::LoadUndoneRecordingEnds : Said::LoadUndone)
                                  : (sayEnds ? Said::LoadPutBackRecordingEnds : Said::LoadPutBack));
    return true;
}

bool Play::saveSlot(int slot, SlotStore &store, std::string &error) {
    error.clear();
    std::string kept;
    // The old contents must be in hand before the write destroys them. If either step fails,
    // savedSlot_ and slotBefore_ still describe the previous save.
    const SlotStore::Read held = store.keep(slot, kept, error);
    if (held == SlotStore::Read::Failed) {
        notice_ = session::notice(Said::StateNotKeptForUndo, slot,
                                  host::withoutName(error, store.name(slot)));
        return false;
    }
    if (!store.write(slot, host::saveState(), error)) {
        notice_ =
            session::notice(Said::StateNotSaved, slot, host::withoutName(error, store.name(slot)));
        return false;
    }
    savedSlot_ = slot;
    // No value means the slot was empty, which undoSave() answers by removing the slot instead of
    // writing to it.
    slotBefore_ =
        held == SlotStore::Read::Found ? std::optional<std::string>(std::move(kept)) : std::nullopt;
    notice_ = session::notice(Said::StateSaved, slot);
    return true;
}

bool Play::loadSlot(int slot, SlotStore &store, std::string &error) {
    error.clear();
    std::string bytes;
    switch (store.read(slot, bytes, error)) {
    case SlotStore::Read::Empty:
        notice_ = session::notice(Said::NothingSavedThere, slot);
        return false;
    case SlotStore::Read::Failed:
        notice_ =
            session::notice(Said::StateNotLoaded, slot, host::withoutName(error, store.name(slot)));
        return false;
    case SlotStore::Read::Found:
        break;
    }
    return load(bytes, slot, store.name(slot), error);
}

bool Play::undoSave(SlotStore &store, std::string &error) {
    error.clear();
    if (savedSlot_ == 0) {
        notice_ = session::notice(Said::NoSaveToUndo);
        return false;
    }
    const bool undone = slotBefore_.has_value() ? store.putBack(savedSlot_, *slotBefore_, error)
                                                : store.remove(savedSlot_, error);
    if (!undone) {
        notice_ = session::notice(Said::SaveNotUndone, 0,
                                  host::withoutName(error, store.name(savedSlot_)));
        return false;
    }
    notice_ = session::notice(slotBefore_.has_value() ? Said::SaveUndone : Said::SaveUndoneEmpty,
                              savedSlot_);
    // Cleared after the notice has used them, so one save is undone once; a failed undo returns
    // earlier and can be repeated.
    savedSlot_ = 0;
    slotBefore_.reset();
    return true;
}

void Play::beginStretch() {
    history_.clear();
    replaying_ = false;
    // The pause at a replay's end waited for a game key to play on from there; a load plays on
    // from elsewhere, so that pause is over too (a pause of the player's own stays).
    if (waitingAfterReplay_) {
        waitingAfterReplay_ = false;
        paused_ = false;
    }
    // Read before recording_ is cleared, or it would always be false. The keys already in
    // recorded_ stay.
    loadEndedRecording_ = recording_;
    recording_ = false;
}

void Play::startReplay(const host::KeyScript &script) {
    replay_ = script;
    replayRun_ = 0;
    replayUsed_ = 0;
    replaying_ = true;
    notice_ = session::notice(Said::ReplayStarted, std::llround(secondsOf(script.frames())));
}

bool Play::replayKeys(u16 &held) {
    // A finished run is left on the next call, and runs of no frames are skipped. Runs of 3, 0 and
    // 2 frames give keys five times; the sixth call reports the end, so the last frame is played
    // before the pause.
    while (replayRun_ < replay_.runs.size() && replayUsed_ == replay_.runs[replayRun_].frames) {
        ++replayRun_;
        replayUsed_ = 0;
    }
    if (!replaying_) {
        return false;
    }
    if (replayRun_ == replay_.runs.size()) {
        replaying_ = false;
        paused_ = true;
        waitingAfterReplay_ = true;
        notice_ = session::notice(Said::ReplayOver);
        return false;
    }
    ++replayUsed_;
    held = replay_.runs[replayRun_].held;
    return true;
}

// Taking over a running replay leaves a pause of the player's own in force; only the pause at the
// replay's end is lifted.
bool Play::takeOver() {
    if (replaying_) {
        replaying_ = false;
        notice_ = session::notice(Said::PlayingOn, static_cast<std::int64_t>(frames_));
        return true;
    }
    if (waitingAfterReplay_) {
        waitingAfterReplay_ = false;
        paused_ = false;
        notice_ = {};
        return true;
    }
    return false;
}

} // namespace session
