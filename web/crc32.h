// CRC-32 for the web build, where emscripten has no zlib: the same sum as zlib's crc32 (the
// reflected polynomial 0xEDB88320, starting from and ending with all bits flipped), a byte at a
// time from a table. A host test holds it to zlib's.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace web {

inline constexpr std::array<std::uint32_t, 256> CRC_TABLE = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        table[n] = c;
    }
    return table;
}();

inline std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        c = CRC_TABLE[(c ^ static_cast<unsigned char>(byte)) & 0xFF] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFu;
}

} // namespace web
