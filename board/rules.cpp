// What the board takes and how it tells runs apart.
#include "board/rules.h"

#include "host/command_line/text.h"
#include "host/replay_link.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace board {

// Masks each run's keys, then joins it to the last kept run if their keys are equal, topping that
// one up to MAX_RUN_FRAMES before starting another. The total of frames stays the same, and for
// runs within that limit the result does not depend on how the input was cut: A for 10 frames,
// then A with LEFT for 5, gives A for 15.
host::KeyScript keysTheGameReads(const host::KeyScript &script) {
    host::KeyScript kept;
    for (const host::KeyRun &run : script.runs) {
        const u16 held = run.held & KEYS_READ;
        std::uint32_t frames = run.frames;
        if (!kept.runs.empty() && kept.runs.back().held == held) {
            const std::uint32_t room = host::MAX_RUN_FRAMES - kept.runs.back().frames;
            const std::uint32_t added = std::min(room, frames);
            kept.runs.back().frames += added;
            frames -= added;
        }
        // A run of no frames, or one wholly joined above, adds nothing: B for 0 frames between two
        // runs of A does not part them.
        if (frames > 0) {
            kept.runs.push_back({frames, held});
        }
    }
    return kept;
}

std::string digestOf(const host::KeyScript &script) {
    return host::sha256Hex(host::keyScriptLines(script));
}

bool readSubmission(std::string_view link, std::string_view release, Submission &submission,
                    std::string &error) {
    if (link.size() > MOST_LINK_BYTES) {
        error = "the link is over " + host::sizeInWords(MOST_LINK_BYTES);
        return false;
    }
    // The link whole, or only its fragment, with or without its '#'.
    std::string whole(link);
    // A bare fragment gets the '#' it lacks; a whole link, or a fragment with its '#', goes on as
    // it came.
    if (whole.rfind("replay=", 0) == 0) {
        whole.insert(0, "#");
    }
    host::KeyScript script;
    host::LinkFault fault = host::LinkFault::None;
    if (!host::decodeReplayLink(whole, release, script, error, fault, MOST_SCRIPT_BYTES)) {
        // Other faults keep the decoder's own words.
        if (fault == host::LinkFault::AnotherRelease) {
            error += ", and submit it to that release's board";
        } else if (fault == host::LinkFault::TooLarge) {
            error = "the replay link's script is over " + host::sizeInWords(MOST_SCRIPT_BYTES);
        }
        return false;
    }
    const std::uint64_t frames = script.frames();
    if (frames == 0) {
        error = "the replay link holds no keys";
        return false;
    }
    // The digest is of the reduced keys, so links that differ only in keys the game does not read
    // share one digest.
    submission.keys = keysTheGameReads(script);
    submission.digest = digestOf(submission.keys);
    return true;
}

bool readEnding(std::string_view line, Ending &ending) {
    // The play field must be 64 lowercase hex digits; one with uppercase letters is refused.
    return host::readVerificationLine(line, ending) && ending.play.size() == 64 &&
           ending.play.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::string playTime(std::uint64_t frames) {
    const double seconds = static_cast<double>(frames) / FRAMES_PER_SECOND;
    const auto count = [](double amount, const char *unit) {
        const auto whole = static_cast<std::uint64_t>(std::llround(amount));
        return host::grouped(whole) + " " + unit + (whole == 1 ? "" : "s") + " of play";
    };
    // Minutes start at 120 seconds: 7,167 frames (119.995 s) give 120 seconds, and 7,168 give 2
    // minutes.
    return seconds >= 120 ? count(seconds / 60, "minute") : count(seconds, "second");
}

std::string notAWin(const Ending &ending, std::uint64_t mostFrames) {
    const std::string at = "at frame " + host::grouped(ending.frames);
    // Only a replay that reached mostFrames is told of the limit; one with no end screen that
    // stopped sooner falls through to the last return, as its keys ran out first.
    if (ending.end == "none" && ending.frames >= mostFrames) {
        return "no end screen in the first " + host::grouped(mostFrames) + " frames (" +
               playTime(mostFrames) + "), as far as the board replays: no win";
    }
    if (ending.end == "lose") {
        return ending.lives > 0 ? "the game is given up with B " + at + ": no win"
                                : "the game is lost " + at + ": no win";
    }
    if (ending.end == "win") {
        return "the game is won " + at + ", which this category does not rank";
    }
    const std::string where = ending.state == "playing" ? "in play" : "on the " + ending.state;
    return "the keys end " + at + " " + where + ", before any end screen: no win";
}

} // namespace board
