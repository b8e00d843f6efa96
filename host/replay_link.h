// Replay links: the web page's Share button puts the keys played since power-on in the link
// itself, after the page's address, as
//   #replay=RELEASE:DATA
// where DATA is the key script (the lines of host/keyscript.h, no comment) deflated with no zlib
// header or trailer (a browser's "deflate-raw") and written in base64url with no padding.
#pragma once

#include "host/keyscript.h"

#include <string>
#include <string_view>

namespace host {

// The mark a replay link's part begins with.
inline constexpr std::string_view REPLAY_MARK = "#replay=";

// The most a link's script may hold once inflated: far more than any game, far less than a
// link made to fill the memory.
constexpr std::size_t MAX_LINK_SCRIPT_BYTES = 16 * 1024 * 1024;

// A link as text, without its deflate (which the page leaves to the browser): where it fails, its
// release, and its data as the deflated bytes. NotALink: no #replay= part; NoData: no ':' after
// the release.
enum class LinkFault {
    None,
    NotALink,
    NoData,
    NamesNoRelease,
    AnotherRelease,
    NotBase64url,
    TooLarge,   // its script, once inflated, over the most taken
    Damaged,    // its data cut short or not deflated
    NotAScript, // what it holds is no key script
};
LinkFault unpackReplayLink(std::string_view link, std::string_view release, std::string &from,
                           std::string &packed);
// Base64url with no padding (RFC 4648's URL-safe alphabet), both ways; false for text that is
// not base64url.
std::string toBase64url(std::string_view bytes);
bool fromBase64url(std::string_view text, std::string &bytes);

// The #replay= part for a release and deflated bytes.
std::string packReplayLink(std::string_view release, std::string_view packed);

// The script a link holds. Refused, with a one-line reason: no #replay= part, a link of another
// release (`release` is this one), data that is not base64url or not deflated, a script too
// large (over `mostBytes` once inflated), or one that is not a key script.
bool decodeReplayLink(std::string_view link, std::string_view release, KeyScript &script,
                      std::string &error, std::size_t mostBytes = MAX_LINK_SCRIPT_BYTES);
// The same, with the fault by its code (None when the link is read).
bool decodeReplayLink(std::string_view link, std::string_view release, KeyScript &script,
                      std::string &error, LinkFault &fault,
                      std::size_t mostBytes = MAX_LINK_SCRIPT_BYTES);

// The link's #replay= part for a script: what the page's Share button writes. The second holds
// any text at all, for trying the reader.
std::string replayFragment(const KeyScript &script, std::string_view release);
std::string replayFragmentOfText(const std::string &text, std::string_view release);

} // namespace host
