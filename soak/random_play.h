// The soak's random play: runs of random keys, mostly swimming and snapping, now and then START
// or B, so that games begin, end and are given up all the time. The speed benchmark plays the
// same runs as a key script.
#pragma once

#include "host/keyscript.h"
#include "platform/hardware.h"

#include <cstdint>
#include <random>

namespace random_play {

inline u16 randomKeys(std::mt19937_64 &random) {
    const auto roll = random() % 100;
    if (roll < 3) {
        return KEY_B;
    }
    if (roll < 12) {
        return KEY_START;
    }
    u16 keys = 0;
    keys |= random() % 3 == 0 ? KEY_UP : 0;
    keys |= random() % 3 == 0 ? KEY_DOWN : 0;
    keys |= random() % 4 == 0 ? KEY_A : 0;
    return keys;
}

// One run: its keys, its length (1 to 90 frames), and whether it snaps at everything, with A
// pressed anew every other frame.
struct RandomRun {
    u16 keys;
    std::uint64_t frames;
    bool snapping;
    u16 keysOn(std::uint64_t frame) const {
        return snapping && frame % 2 == 0 ? static_cast<u16>(keys | KEY_A) : keys;
    }
};

inline RandomRun randomRun(std::mt19937_64 &random) {
    const u16 keys = randomKeys(random);
    const std::uint64_t frames = 1 + random() % 90;
    const bool snapping = random() % 3 == 0;
    return {keys, frames, snapping};
}

// `frames` frames of random runs from `seed`, as a key script.
inline host::KeyScript randomPlay(std::uint64_t seed, std::uint64_t frames) {
    std::mt19937_64 random(seed);
    host::KeyScript script;
    for (std::uint64_t made = 0; made < frames;) {
        const RandomRun run = randomRun(random);
        for (std::uint64_t frame = 0; frame < run.frames && made < frames; ++frame, ++made) {
            script.append(run.keysOn(frame));
        }
    }
    return script;
}

} // namespace random_play
