// RetroArch's own state files around the core's bytes. RetroArch keeps a core's state in a
// container of its own, "RASTATE" (the word, a version byte, then blocks of a four-letter name,
// a 32-bit size and the data padded to 8 bytes: the core's bytes are the block "MEM "), and by
// default compresses the file as "RZIP" ("#RZIPv", the version, "#", a 32-bit chunk size, the
// 64-bit size of the whole, then chunks of a 32-bit size and zlib's data). Numbers are
// little-endian. A state RetroArch saved of this game is read wherever a state file is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// The little-endian number of `size` bytes at `at` (at most 8; the bytes must be there).
std::uint64_t littleEndian(std::string_view bytes, std::size_t at, std::size_t size);

// The core's bytes inside a RASTATE container, or `bytes` as they are when they are none.
// False, with why, for a container that holds no state or is cut short.
bool unwrapRetroArchState(std::string_view bytes, std::string_view &state, std::string &why);

// Whether `bytes` are a RetroArch compressed file (unpacked by unpackRzip, host/files).
bool isRzip(std::string_view bytes);

} // namespace host
