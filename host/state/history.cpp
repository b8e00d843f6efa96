// Play kept for running backwards.
#include "host/state/history.h"

#include "host/console/console.h"
#include "host/state/state.h"

namespace host {

void History::clear() {
    keyframes_.clear();
    keys_.clear();
    frame_ = 0;
}

void History::beforeFrame(u16 held) {
    if (frame_ % KEYFRAME_EVERY == 0) {
        keyframes_.push_back({frame_, host::saveState()});
        // The oldest state goes once the next one still reaches back far enough.
        while (keyframes_.size() > 1 && frame_ - keyframes_[1].frame >= REACH) {
            keys_.erase(keys_.begin(), keys_.begin() + static_cast<long>(keyframes_[1].frame -
                                                                         keyframes_.front().frame));
            keyframes_.pop_front();
        }
    }
    keys_.push_back(held);
    ++frame_;
}

bool History::stepBack() {
    if (keyframes_.empty() || frame_ <= keyframes_.front().frame) {
        return false;
    }
    const std::uint64_t wanted = frame_ - 1;
    while (keyframes_.back().frame > wanted) {
        keyframes_.pop_back();
    }
    const Keyframe &from = keyframes_.back();
    std::string error;
    if (!host::restoreState(from.state, "rewind", error)) {
        return false;
    }
    const std::uint64_t base = keyframes_.front().frame;
    for (std::uint64_t f = from.frame; f < wanted; ++f) {
        sim::holdKeys(keys_[static_cast<std::size_t>(f - base)]);
        host::runFrames(1);
    }
    keys_.resize(static_cast<std::size_t>(wanted - base));
    frame_ = wanted;
    // The state of the frame now reached is taken again when play goes on from it.
    if (keyframes_.back().frame == wanted) {
        keyframes_.pop_back();
    }
    return true;
}

std::size_t History::bytes() const {
    std::size_t total = keys_.size() * sizeof(u16);
    for (const Keyframe &keyframe : keyframes_) {
        total += keyframe.state.size();
    }
    return total;
}

} // namespace host
