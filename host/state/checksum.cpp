// The CRC-32 of saved states, from zlib.
#include "host/state/checksum.h"

#include <zlib.h>

namespace host {

std::uint32_t crc32Of(std::string_view bytes) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef *>(bytes.data()), static_cast<uInt>(bytes.size())));
}

} // namespace host
