// Replay links, read and written with zlib's raw deflate (the text around it is
// replay_link_text.cpp's).
#include "host/replay_link.h"

#include "host/command_line/text.h"
#include "host/files/deflate.h"

#include <zlib.h>

#include <array>

namespace host {
namespace {

// Raw inflate of all of `packed`, to at most `most` bytes.
LinkFault inflateRaw(const std::string &packed, std::size_t most, std::string &text,
                     const char *&why) {
    z_stream stream{};
    // Negative window bits tell zlib to expect raw deflate, with no header or checksum around it.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        why = "zlib could not start";
        return LinkFault::Damaged;
    }
    // zlib's next_in may be declared without const; inflate only reads through it, so the cast
    // does not let `packed` change.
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
        // Tested after each chunk, so a small input that inflates hugely is stopped at most one
        // chunk, 16384 bytes, past the limit.
        if (text.size() > most) {
            inflateEnd(&stream);
            why = "its script is too large";
            return LinkFault::TooLarge;
        }
        if (result == Z_BUF_ERROR && stream.avail_in == 0) {
            break; // the data stops before its end
        }
    }
    // Both conditions are needed: the deflate stream must reach its own end, and no bytes may
    // follow it.
    const bool whole = result == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    // Set on success too; `why` means something only when the result is not None.
    why = "its data is cut short or damaged";
    return whole ? LinkFault::None : LinkFault::Damaged;
}

} // namespace

bool decodeReplayLink(std::string_view link, std::string_view release, KeyScript &script,
                      std::string &error, std::size_t mostBytes) {
    // For callers that need only the message: the fault code is dropped.
    LinkFault fault = LinkFault::None;
    return decodeReplayLink(link, release, script, error, fault, mostBytes);
}

bool decodeReplayLink(std::string_view link, std::string_view release, KeyScript &script,
                      std::string &error, LinkFault &fault, std::size_t mostBytes) {
    std::string from;
    std::string packed;
    fault = unpackReplayLink(link, release, from, packed);
    switch (fault) {
    case LinkFault::NotALink:
        error = "not a replay link: it has no " + std::string(REPLAY_MARK) + " part";
        return false;
    case LinkFault::NoData:
    case LinkFault::NamesNoRelease:
        error = "the replay link is damaged: it names no release";
        return false;
    case LinkFault::AnotherRelease:
        error = "the replay link is from release " + shownText(from) + ", not " +
                std::string(release) + ": open it with that release";
        return false;
    case LinkFault::NotBase64url:
        error = "the replay link is damaged: its data is not base64url";
        return false;
    // These cases do not end the call here: the inflate step below sets `fault` anew.
    case LinkFault::None:
    case LinkFault::TooLarge:
    case LinkFault::Damaged:
    case LinkFault::NotAScript:
        break;
    }
    std::string text;
    const char *why = "";
    // `mostBytes` limits the inflated script, not the link's own length.
    fault = inflateRaw(packed, mostBytes, text, why);
    if (fault != LinkFault::None) {
        error = std::string("the replay link is damaged: ") + why;
        return false;
    }
    // parseKeyScript has already written the reason, starting with the name given here, so only
    // the code is set.
    if (!parseKeyScript(text, "the replay link", script, error)) {
        fault = LinkFault::NotAScript;
        return false;
    }
    return true;
}

std::string replayFragment(const KeyScript &script, std::string_view release) {
    // The lines go in without formatKeyScript's comment, which keeps the link shorter.
    return replayFragmentOfText(keyScriptLines(script), release);
}

std::string replayFragmentOfText(const std::string &text, std::string_view release) {
    // Raw has to match the negative window bits in inflateRaw; any other wrapping would make links
    // that decodeReplayLink cannot read. The text is not checked as a script here.
    return packReplayLink(release, deflated(text, Wrapping::Raw));
}

} // namespace host
