// The last stretch of play, kept so that it can be run backwards one frame at a time: a saved
// state of the whole console every 60 frames and the keys of every frame since the oldest of
// them. A step back restores the nearest state before the frame wanted and plays the kept keys
// up to it, so the frames it shows are exactly the frames that were shown before.
#pragma once

#include "platform/hardware.h"

#include <cstdint>
#include <deque>
#include <string>

namespace host {

class History {
  public:
    // How far back it reaches: 75 seconds of play, at about 77 KB a state, some 6 MB in all.
    static constexpr std::uint64_t KEYFRAME_EVERY = 60;
    static constexpr std::uint64_t REACH = 75 * 60;

    // Forgets everything: the console as it is now is frame 0.
    void clear();
    // Before a frame of play runs with `held`: takes a state when one is due, and the keys.
    void beforeFrame(u16 held);
    // Puts the console back one frame; false when nothing older is kept.
    bool stepBack();

    std::uint64_t frame() const { return frame_; }
    std::uint64_t oldest() const { return keyframes_.empty() ? frame_ : keyframes_.front().frame; }
    std::size_t bytes() const;

  private:
    struct Keyframe {
        std::uint64_t frame;
        std::string state;
    };
    std::deque<Keyframe> keyframes_;
    std::deque<u16> keys_; // from the oldest keyframe's frame on
    std::uint64_t frame_ = 0;
};

// How many frames a rewind goes back in one display frame, once it has been held for `held`
// display frames: one a frame for the first second, two for the next, four after that, so the
// whole reach goes by in about 20 seconds instead of 75.
constexpr std::uint64_t rewindSteps(std::uint64_t held) {
    return held < 60 ? 1 : held < 120 ? 2 : 4;
}

} // namespace host
