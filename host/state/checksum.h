// The CRC-32 of saved states (the one of zip and PNG files): zlib's on the host, and the web
// build's own, since emscripten has no zlib here.
#pragma once

#include <cstdint>
#include <string_view>

namespace host {

std::uint32_t crc32Of(std::string_view bytes);

} // namespace host
