// The CRC-32 of saved states in the web build.
#include "host/state/checksum.h"
#include "web/crc32.h"

namespace host {

std::uint32_t crc32Of(std::string_view bytes) {
    return web::crc32(bytes);
}

} // namespace host
