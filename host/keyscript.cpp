// Key scripts.
#include "host/keyscript.h"

#include "host/command_line/text.h"

#include <cctype>

namespace host {
namespace {

// One key's letter in a script and its bit in a held mask.
struct KeyLetter {
    char letter;
    u16 key;
};

// Read in both directions, by parseKeys and keysText. The order here is the order in which letters
// are written out, so changing it changes the text of saved scripts.
constexpr KeyLetter KEY_LETTERS[] = {{'U', KEY_UP},    {'D', KEY_DOWN},  {'L', KEY_LEFT},
                                     {'R', KEY_RIGHT}, {'A', KEY_A},     {'B', KEY_B},
                                     {'S', KEY_START}, {'E', KEY_SELECT}};

// The key letters of one line, or the first letter that is not one.
bool parseKeys(std::string_view word, u16 &held, char &bad) {
    held = 0;
    if (word == ".") {
        return true;
    }
    for (char c : word) {
        bool known = false;
        for (const KeyLetter &k : KEY_LETTERS) {
            if (k.letter == c) {
                // Bits are combined, so order and repeats do not matter: "AU", "UA" and "UAA" give
                // the same mask.
                held |= k.key;
                known = true;
            }
        }
        if (!known) {
            bad = c;
            return false;
        }
    }
    return true;
}

} // namespace

std::uint64_t KeyScript::frames() const {
    std::uint64_t total = 0;
    for (const KeyRun &run : runs) {
        total += run.frames;
    }
    return total;
}

// `frame` is reduced to an offset within each run in turn: with runs of 3 and 2 frames, frame 4
// becomes 1 in the second run.
u16 KeyScript::keysAt(std::uint64_t frame) const {
    for (const KeyRun &run : runs) {
        if (frame < run.frames) {
            return run.held;
        }
        frame -= run.frames;
    }
    return 0;
}

u16 KeyCursor::next() {
    // A used-up run is left here, at the next call, and not when its last frame is given. The loop
    // also steps over runs of no frames.
    while (run_ < script_.runs.size() && used_ == script_.runs[run_].frames) {
        ++run_;
        used_ = 0;
    }
    if (run_ == script_.runs.size()) {
        return 0;
    }
    ++used_;
    return script_.runs[run_].held;
}

void KeyScript::truncate(std::uint64_t frames) {
    std::uint64_t kept = 0;
    std::size_t run = 0;
    // Whole runs that fit are kept. With runs of 5, 5 and 5 cut to 7 frames, this stops at the
    // second with 5 kept, and that run is then shortened to 2.
    for (; run < runs.size() && kept + runs[run].frames <= frames; ++run) {
        kept += runs[run].frames;
    }
    // When the cut falls exactly between two runs, kept equals frames and no run of zero frames is
    // left behind.
    if (run < runs.size() && kept < frames) {
        runs[run].frames = static_cast<std::uint32_t>(frames - kept);
        ++run;
    }
    runs.resize(run);
}

// A run already at MAX_RUN_FRAMES is not extended; a new one with the same keys starts instead,
// since parseKeyScript refuses a larger count.
void KeyScript::append(u16 held) {
    if (!runs.empty() && runs.back().held == held && runs.back().frames < MAX_RUN_FRAMES) {
        ++runs.back().frames;
    } else {
        runs.push_back({1, held});
    }
}

bool parseKeyScript(std::string_view text, const std::string &name, KeyScript &script,
                    std::string &error) {
    // Runs are added as lines are read, so after a failure the script holds those before the bad
    // line, not its former contents.
    script.runs.clear();
    std::uint64_t total = 0;
    return eachLine(text, name, error, [&](std::string_view line, const std::string &where) {
        const auto space = line.find_first_of(" \t");
        const std::string_view countWord = line.substr(0, space);
        const std::string_view rest =
            space == std::string_view::npos ? "" : trim(line.substr(space));
        if (rest.empty()) {
            error = where + "a line is a frame count and the keys held, such as '120 .' or '3 S'";
            return false;
        }
        if (rest.find_first_of(" \t") != std::string_view::npos) {
            error = where + "one group of keys a line: '" + shownText(rest) + "'";
            return false;
        }
        std::uint64_t count = 0;
        if (!parseWholeNumber(countWord, 1, MAX_RUN_FRAMES, count)) {
            error = where + "the frame count must be a whole number from 1 to " +
                    std::to_string(MAX_RUN_FRAMES) + ", not '" + shownText(countWord) + "'";
            return false;
        }
        u16 held = 0;
        char bad = 0;
        if (!parseKeys(rest, held, bad)) {
            // A byte that is no printable letter is written as \xNN, as in a file's name.
            error = where + "unknown key " + quotedName(std::string_view(&bad, 1)) +
                    " (keys are U D L R A B S E, or . for none)";
            return false;
        }
        // Checked on every line, so the sum cannot overflow: 100 lines of 1000000 frames just fit,
        // and one more frame is refused.
        total += count;
        if (total > MAX_SCRIPT_FRAMES) {
            error = where + "the script runs past " + std::to_string(MAX_SCRIPT_FRAMES) + " frames";
            return false;
        }
        // The count is at most MAX_RUN_FRAMES, so the cast loses nothing. Neighbouring lines with
        // the same keys stay separate runs here, unlike in append.
        script.runs.push_back({static_cast<std::uint32_t>(count), held});
        return true;
    });
}

// Bits that have no letter in the table are left out of the text.
std::string keysText(u16 held) {
    std::string text;
    for (const KeyLetter &k : KEY_LETTERS) {
        if ((held & k.key) != 0) {
            text += k.letter;
        }
    }
    return text.empty() ? "." : text;
}

std::string keyScriptLines(const KeyScript &script) {
    std::string text;
    for (const KeyRun &run : script.runs) {
        text += std::to_string(run.frames) + ' ' + keysText(run.held) + '\n';
    }
    return text;
}

std::string formatKeyScript(const KeyScript &script) {
    return "# Bubble Fish key script: frames, then the keys held (U D L R A B S E, . for none)\n" +
           keyScriptLines(script);
}

} // namespace host
