// A replay link as text: the mark, the release and the deflated data in base64url, read
// as the runner reads them. No zlib here: the page, which has the browser's deflate, uses this too.
#include "host/replay_link.h"

#include <cstdint>

namespace host {
namespace {

constexpr std::string_view BASE64URL =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

} // namespace

bool fromBase64url(std::string_view text, std::string &bytes) {
    bytes.clear();
    std::uint32_t bits = 0;
    int held = 0;
    for (char c : text) {
        const auto value = BASE64URL.find(c);
        if (value == std::string_view::npos) {
            return false;
        }
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        held += 6;
        if (held >= 8) {
            held -= 8;
            bytes += static_cast<char>((bits >> held) & 0xFF);
        }
    }
    // Left over: fewer than 8 bits, all of them 0; a lone sixth of a byte is no base64 at all.
    return text.size() % 4 != 1 && (bits & ((1u << held) - 1)) == 0;
}

std::string toBase64url(std::string_view bytes) {
    std::string text;
    std::uint32_t bits = 0;
    int held = 0;
    for (char c : bytes) {
        bits = (bits << 8) | static_cast<unsigned char>(c);
        held += 8;
        while (held >= 6) {
            held -= 6;
            text += BASE64URL[(bits >> held) & 63];
        }
    }
    if (held > 0) {
        text += BASE64URL[(bits << (6 - held)) & 63];
    }
    return text;
}

LinkFault unpackReplayLink(std::string_view link, std::string_view release, std::string &from,
                           std::string &packed) {
    const auto mark = link.find(REPLAY_MARK);
    if (mark == std::string_view::npos) {
        return LinkFault::NotALink;
    }
    const std::string_view rest = link.substr(mark + REPLAY_MARK.size());
    const auto colon = rest.find(':');
    from = std::string(rest.substr(0, colon));
    if (colon == std::string_view::npos) {
        return LinkFault::NoData;
    }
    if (from.empty()) {
        return LinkFault::NamesNoRelease;
    }
    if (from != release) {
        return LinkFault::AnotherRelease;
    }
    return fromBase64url(rest.substr(colon + 1), packed) ? LinkFault::None
                                                         : LinkFault::NotBase64url;
}

std::string packReplayLink(std::string_view release, std::string_view packed) {
    std::string fragment(REPLAY_MARK);
    fragment += release;
    fragment += ':';
    fragment += toBase64url(packed);
    return fragment;
}

} // namespace host
