// Key scripts: which keys are held over runs of frames, one run a line, as the headless runner
// plays them and the desktop player records them.
//
//   # comment
//   120 .      120 frames with no key held
//   3 S        START
//   40 UA      UP and A together
//
// Keys: U D L R (the pad), A, B, S (START), E (SELECT); "." for none. A count is a whole number of
// frames from 1 to 1,000,000, and a script holds at most 100,000,000 frames.
#pragma once

#include "platform/hardware.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct KeyRun {
    std::uint32_t frames;
    u16 held; // KEY_ bits, 1 = held

    bool operator==(const KeyRun &) const = default;
};

struct KeyScript {
    std::vector<KeyRun> runs;

    std::uint64_t frames() const;
    // The keys held on frame `frame`, counting from 0; none after the script's end.
    u16 keysAt(std::uint64_t frame) const;
    // Adds one frame with these keys, extending the last run when it holds the same keys.
    void append(u16 held);
    // Keeps the first `frames` frames only.
    void truncate(std::uint64_t frames);
};

// The keys of a script's frames one after another, without searching from the start each time;
// no key after the script's end.
class KeyCursor {
  public:
    explicit KeyCursor(const KeyScript &script) : script_(script) {}
    u16 next();

  private:
    const KeyScript &script_;
    std::size_t run_ = 0;
    std::uint32_t used_ = 0; // frames of the current run already given
};

constexpr std::uint32_t MAX_RUN_FRAMES = 1000000;
constexpr std::uint64_t MAX_SCRIPT_FRAMES = 100000000;

// Parses a script; `name` (a file name) starts every error, as "keys.txt:3: ...".
bool parseKeyScript(std::string_view text, const std::string &name, KeyScript &script,
                    std::string &error);

std::string keysText(u16 held); // "UA", or "." for none
// A line for each run ("12 UA"), with no comment: what a replay link holds.
std::string keyScriptLines(const KeyScript &script);
// The lines under a comment line that says how to read them: what a script file holds.
std::string formatKeyScript(const KeyScript &script);

} // namespace host
