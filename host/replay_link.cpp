// Replay links, read and written with zlib's raw deflate.
#include "host/replay_link.h"

#include "host/command_line/text.h"

#include <zlib.h>

#include <array>

namespace host {
namespace {

constexpr std::string_view MARK = "#replay=";
constexpr std::string_view BASE64URL =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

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

// Raw inflate of all of `packed`, to at most MAX_LINK_SCRIPT_BYTES.
bool inflateRaw(const std::string &packed, std::string &text, const char *&why) {
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        why = "zlib could not start";
        return false;
    }
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.data()));
    stream.avail_in = static_cast<uInt>(packed.size());
    std::array<char, 16384> chunk{};
    int result = Z_OK;
    text.clear();
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef *>(chunk.data());
        stream.avail_out = static_cast<uInt>(chunk.size());
        result = inflate(&stream, Z_NO_FLUSH);
        text.append(chunk.data(), chunk.size() - stream.avail_out);
        if (text.size() > MAX_LINK_SCRIPT_BYTES) {
            inflateEnd(&stream);
            why = "its script is too large";
            return false;
        }
        if (result == Z_BUF_ERROR && stream.avail_in == 0) {
            break; // the data stops before its end
        }
    }
    const bool whole = result == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    why = "its data is cut short or damaged";
    return whole;
}

// Raw deflate of all of `text`, at the best compression.
std::string deflateRaw(const std::string &text) {
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    std::string packed(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef *>(packed.data());
    stream.avail_out = static_cast<uInt>(packed.size());
    deflate(&stream, Z_FINISH);
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    return packed;
}

} // namespace

bool decodeReplayLink(std::string_view link, std::string_view release, KeyScript &script,
                      std::string &error) {
    const auto mark = link.find(MARK);
    if (mark == std::string_view::npos) {
        error = "not a replay link: it has no " + std::string(MARK) + " part";
        return false;
    }
    const std::string_view rest = link.substr(mark + MARK.size());
    const auto colon = rest.find(':');
    const std::string_view from = rest.substr(0, colon);
    if (colon == std::string_view::npos || from.empty()) {
        error = "the replay link is damaged: it names no release";
        return false;
    }
    if (from != release) {
        error = "the replay link is from release " + shownText(from) + ", not " +
                std::string(release) + ": open it with that release";
        return false;
    }
    std::string packed;
    if (!fromBase64url(rest.substr(colon + 1), packed)) {
        error = "the replay link is damaged: its data is not base64url";
        return false;
    }
    std::string text;
    const char *why = "";
    if (!inflateRaw(packed, text, why)) {
        error = std::string("the replay link is damaged: ") + why;
        return false;
    }
    return parseKeyScript(text, "the replay link", script, error);
}

std::string replayFragment(const KeyScript &script, std::string_view release) {
    return replayFragmentOfText(keyScriptLines(script), release);
}

std::string replayFragmentOfText(const std::string &text, std::string_view release) {
    std::string fragment(MARK);
    fragment += release;
    fragment += ':';
    fragment += toBase64url(deflateRaw(text));
    return fragment;
}

} // namespace host
