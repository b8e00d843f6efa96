/*
 * Holds the words for each notice code and turns a code, a number and a text into a finished
 * Notice. One constexpr table, filled from session/notices.def, serves every lookup: notice() and
 * nameOf index it by the code itself, which the compile-time check on its order allows, while
 * saidNamed walks it by name.
 */
#include "session/notice.h"
#include "release.h"

#include <array>

namespace session {
namespace {

struct Wording {
    Said said;
    std::string_view name; // the code's own name, as the page asks for it
    std::string_view words;
    bool error;
};

constexpr std::array WORDINGS = {
#define NOTICE(code, words, error) Wording{Said::code, #code, words, error},
#include "session/notices.def"
#undef NOTICE
};

// The table is in the order of the codes, so a code is its own index.
constexpr bool inOrder() {
    for (std::size_t i = 0; i < WORDINGS.size(); ++i) {
        if (static_cast<std::size_t>(WORDINGS[i].said) != i) {
            return false;
        }
    }
    // The loop alone would pass a table that stops short, so the size must also be one past the
    // last code.
    return static_cast<std::size_t>(Said::Failed) + 1 == WORDINGS.size();
}
static_assert(inOrder());

} // namespace

bool saidNamed(std::string_view name, Said &said) {
    for (const Wording &wording : WORDINGS) {
        if (wording.name == name) {
            said = wording.said;
            return true;
        }
    }
    return false;
}

std::string_view nameOf(Said said) {
    return WORDINGS[static_cast<std::size_t>(said)].name;
}

Notice notice(Said said, std::int64_t number, std::string_view text) {
    const Wording &wording = WORDINGS[static_cast<std::size_t>(said)];
    Notice made{said, "", wording.error};
    const std::string_view words = wording.words;
    for (std::size_t at = 0; at < words.size(); ++at) {
        // Near the end substr gives a shorter piece, which matches neither mark. Text put in is
        // not scanned again, so a name holding "{n}" stays as it is.
        if (words.substr(at, 3) == "{n}") {
            made.words += std::to_string(number);
            at += 2;
        } else if (words.substr(at, 3) == "{t}") {
            made.words += text;
            at += 2;
        } else {
            made.words += words[at];
        }
    }
    return made;
}

} // namespace session
