// Outside text quoted in a one-line message: printable characters only, and not too long.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace host {

inline std::string shownText(std::string_view text) {
    std::string out;
    for (char c : text.substr(0, 40)) {
        out += std::isprint(static_cast<unsigned char>(c)) != 0 ? c : '?';
    }
    return text.size() > 40 ? out + "..." : out;
}

} // namespace host
