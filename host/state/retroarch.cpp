/*
 * Finds a core's bytes inside RetroArch's container without copying them: the result is a view
 * into the caller's bytes, which must outlive it. Input without the container's word passes
 * through unchanged, a compressed file included, so isRzip still has to be asked about the result.
 */
#include "host/state/retroarch.h"

namespace host {
namespace {

constexpr std::string_view RASTATE = "RASTATE";

} // namespace

std::uint64_t littleEndian(std::string_view bytes, std::size_t at, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) {
        // Through unsigned char, or a byte from 0x80 up could be sign-extended over the higher
        // ones.
        value |= std::uint64_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
    }
    return value;
}

bool isRzip(std::string_view bytes) {
    return bytes.substr(0, 6) == "#RZIPv";
}

bool unwrapRetroArchState(std::string_view bytes, std::string_view &state, std::string &why) {
    if (bytes.substr(0, RASTATE.size()) != RASTATE) {
        state = bytes;
        return true;
    }
    // The word and its version byte, then the blocks, each padded to 8 bytes, to "END ".
    std::size_t at = RASTATE.size() + 1;
    while (at + 8 <= bytes.size()) {
        const std::string_view name = bytes.substr(at, 4);
        const std::uint64_t size = littleEndian(bytes, at + 4, 4);
        at += 8;
        if (name == "END ") {
            break;
        }
        // The loop's condition keeps `at` within the bytes, so the subtraction cannot wrap.
        if (size > bytes.size() - at) {
            why = "a RetroArch state cut short";
            return false;
        }
        if (name == "MEM ") {
            state = bytes.substr(at, static_cast<std::size_t>(size));
            return true;
        }
        // Rounded up to a multiple of 8: 13 bytes of data move on 16.
        at += static_cast<std::size_t>((size + 7) / 8 * 8);
    }
    why = "a RetroArch state that holds no game's state";
    return false;
}

} // namespace host
