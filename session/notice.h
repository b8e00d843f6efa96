// What the player says under the picture, on the desktop and on the page alike: a code for what
// happened, which a face can act on, and the words it shows. Every notice of both faces is made
// here, so they say the same thing the same way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace session {

// The codes, in the order of session/notices.def, which holds each one's words.
enum class Said : std::uint8_t {
#define NOTICE(code, words, error) code,
#include "session/notices.def"
#undef NOTICE
};

struct Notice {
    Said said = Said::Nothing;
    std::string words;
    bool error = false; // something asked for was not done

    bool operator==(const Notice &) const = default;
};

Notice notice(Said said, std::int64_t number = 0, std::string_view text = {});

// A code by its name in this header ("StateSaved"), for the page; false for no such code.
bool saidNamed(std::string_view name, Said &said);
std::string_view nameOf(Said said);

} // namespace session
