/*
 * Turns the result of a replay into one line of JSON and back. The reader finds each value by
 * searching for its key, not by parsing JSON, then writes the record again and compares. The
 * helpers can therefore be lenient: reordered keys, stray spaces or a quoted number show up as a
 * difference there.
 */
#include "host/verification.h"

#include <cstdlib>

namespace host {
namespace {

// The text after "key": up to the next comma or brace, its quotes taken off.
bool field(std::string_view line, std::string_view key, std::string &value) {
    const std::string mark = "\"" + std::string(key) + "\":";
    const auto at = line.find(mark);
    if (at == std::string_view::npos) {
        return false;
    }
    std::string_view rest = line.substr(at + mark.size());
    if (!rest.empty() && rest[0] == '"') {
        const auto close = rest.find('"', 1);
        if (close == std::string_view::npos) {
            return false;
        }
        // The closing quote's index counts the opening one: for "win" it is 4, so 3 characters are
        // taken.
        value = std::string(rest.substr(1, close - 1));
        return true;
    }
    value = std::string(rest.substr(0, rest.find_first_of(",}")));
    return !value.empty();
}

template <typename Number> bool number(std::string_view line, std::string_view key, Number &out) {
    std::string text;
    if (!field(line, key, text) || text.size() > 20) {
        return false;
    }
    char *stop = nullptr;
    const long long value = std::strtoll(text.c_str(), &stop, 10);
    // The cast may drop high bits: 4294967297 for `lives` becomes 1, which is then written back
    // differently and refused.
    out = static_cast<Number>(value);
    return *stop == '\0';
}

} // namespace

// Strings go in unescaped, so they must hold no quote: the reader would end the value there and
// refuse the line.
std::string verificationLine(const Verification &v) {
    return "{\"end\":\"" + v.end + "\",\"frames\":" + std::to_string(v.frames) + ",\"state\":\"" +
           v.state + "\",\"seed\":" + std::to_string(v.seed) +
           ",\"lives\":" + std::to_string(v.lives) + ",\"eaten\":" + std::to_string(v.eaten) +
           ",\"play\":\"" + v.play + "\"}";
}

bool readVerificationLine(std::string_view line, Verification &verification) {
    Verification read;
    if (!field(line, "end", read.end) || !field(line, "state", read.state) ||
        !number(line, "frames", read.frames) || !number(line, "seed", read.seed) ||
        !number(line, "lives", read.lives) || !number(line, "eaten", read.eaten) ||
        !field(line, "play", read.play)) {
        return false;
    }
    // Only what the writer writes: the same record written again is the very line.
    if (verificationLine(read) != line ||
        (read.end != "win" && read.end != "lose" && read.end != "none")) {
        return false;
    }
    // Assigned only now, so a refused line leaves the caller's record as it was.
    verification = read;
    return true;
}

} // namespace host
