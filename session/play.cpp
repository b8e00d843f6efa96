#include "session/play.h"

#include "host/command_line/text.h"
#include "host/console/console.h"
#include "host/state/state.h"

#include <cstdio>
#include <utility>

namespace session {

void Play::powerOn(bool record) {
    host::powerOn();
    history_.clear();
    recorded_.runs.clear();
    recording_ = record;
    beforeLoad_.clear();
    savedSlot_ = 0;
    frames_ = 0;
    rewinding_ = false;
    replaying_ = false;
}

void Play::playFrame(u16 held) {
    history_.beforeFrame(held);
    if (recording_) {
        recorded_.append(held);
    }
    sim::holdKeys(held);
    host::runFrames(1);
    ++frames_;
}

int Play::rewind() {
    if (!rewinding_) {
        rewinding_ = true;
        rewindTicks_ = 0;
        rewound_ = 0;
        // Rewinding a replay takes it over: the player plays on from where the rewind stops.
        replaying_ = false;
    }
    const std::uint64_t steps = host::rewindSteps(rewindTicks_++);
    int back = 0;
    while (static_cast<std::uint64_t>(back) < steps && history_.stepBack()) {
        ++back;
    }
    rewoundAll_ = static_cast<std::uint64_t>(back) == steps;
    frames_ -= static_cast<std::uint64_t>(back);
    rewound_ += static_cast<std::uint64_t>(back);
    if (recording_) {
        recorded_.truncate(frames_);
    }
    return back;
}

std::string Play::rewindWords() const {
    if (!rewoundAll_) {
        return "Rewound as far as it goes";
    }
    const double seconds =
        static_cast<double>(rewound_) * CYCLES_PER_FRAME / static_cast<double>(CPU_CLOCK_HZ);
    char text[40];
    std::snprintf(text, sizeof text, "Rewinding: %.1f s back", seconds);
    return text;
}

bool Play::load(std::string_view bytes, const std::string &what, const std::string &name,
                std::string &words, std::string &error) {
    host::Refusal why = host::Refusal::Other;
    std::string before = host::saveState();
    if (host::restoreState(bytes, name, error, &why)) {
        beforeLoad_ = std::move(before);
        beginStretch();
        return true;
    }
    const std::string named = host::shownName(name) + ": ";
    const std::string reason = error.rfind(named, 0) == 0 ? error.substr(named.size()) : error;
    words = why == host::Refusal::AnotherRelease ? what + " is from another release"
            : why == host::Refusal::AnotherBuild ? what + " is from another build of the game"
                                                 : what + " not loaded: " + reason;
    return false;
}

bool Play::undoLoad(std::string &words) {
    if (beforeLoad_.empty()) {
        words = "No load to undo";
        return false;
    }
    std::string now = host::saveState();
    std::string error;
    if (!host::restoreState(beforeLoad_, "the game before the load", error)) {
        words = "Load not undone: " + error;
        return false;
    }
    beforeLoad_ = std::move(now);
    beginStretch();
    words = "Load undone (F5 again loads it back)";
    return true;
}

void Play::saved(int slot, std::optional<std::string> before) {
    savedSlot_ = slot;
    slotBefore_ = std::move(before);
}

bool Play::saveToUndo(int &slot, const std::optional<std::string> *&before,
                      std::string &words) const {
    if (savedSlot_ == 0) {
        words = "No save to undo";
        return false;
    }
    slot = savedSlot_;
    before = &slotBefore_;
    return true;
}

std::string Play::saveUndone() {
    const std::string name = "State " + std::to_string(savedSlot_);
    const bool wasEmpty = !slotBefore_.has_value();
    savedSlot_ = 0;
    slotBefore_.reset();
    return wasEmpty ? "Save undone: " + name + " is empty again"
                    : "Save undone: " + name + " is as it was before";
}

void Play::beginStretch() {
    history_.clear();
    replaying_ = false;
    loadEndedRecording_ = recording_;
    recording_ = false;
}

void Play::startReplay(const host::KeyScript &script) {
    replay_ = script;
    replayRun_ = 0;
    replayUsed_ = 0;
    replaying_ = true;
}

bool Play::replayKeys(u16 &held) {
    while (replayRun_ < replay_.runs.size() && replayUsed_ == replay_.runs[replayRun_].frames) {
        ++replayRun_;
        replayUsed_ = 0;
    }
    if (!replaying_ || replayRun_ == replay_.runs.size()) {
        replaying_ = false;
        return false;
    }
    ++replayUsed_;
    held = replay_.runs[replayRun_].held;
    return true;
}

bool Play::takeOver() {
    const bool was = replaying_;
    replaying_ = false;
    return was;
}

} // namespace session
