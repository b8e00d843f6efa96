// Saved states: the whole console on the host, game and simulated hardware, as the bytes of one
// file (host/files/saved_files.h writes and reads them as files). A state restored and fed the same
// keys plays on exactly as the run it was taken from would have.
//
// The file: the word "BFSTATE" and a newline, the format (1), the identity of the game build
// that saved it, the payload (the machine, the frame buffer, the random generator and every
// global of the game) and a CRC-32 of all that comes before it. Numbers are little-endian.
#pragma once

#include <string>
#include <string_view>

namespace host {

// A state file is far smaller than this; anything larger is refused unread.
constexpr std::size_t MAX_STATE_BYTES = 1024 * 1024;
// What is said of a larger one.
constexpr std::string_view TOO_LARGE = "too large for a saved state";

// The build of the game a state belongs to: the release and a digest of the game's code.
std::string gameBuildIdentity();

// The console as it is now, as the bytes of a state file.
std::string saveState();

// Why a state was refused, where a notice says it in words of its own.
enum class Refusal {
    Other,          // the one-line error says it all
    AnotherBuild,   // of this release, saved by another build of the game
    AnotherRelease, // saved by another release
};

// Puts the console back as `bytes` say. A file that is cut short, damaged, of another format or
// from another build, or that holds a console that could not be, is refused with a one-line
// "NAME: problem" (and, given `why`, its kind) and changes nothing.
bool restoreState(std::string_view bytes, const std::string &name, std::string &error,
                  Refusal *why = nullptr);

} // namespace host
