// A whole text deflated by zlib.
#include "host/files/deflate.h"

#include <zlib.h>

namespace host {

std::string deflated(std::string_view text, Wrapping wrapping) {
    // zlib's window bits: negative for no wrapping, 16 more for gzip's.
    const int windowBits = wrapping == Wrapping::Raw ? -MAX_WBITS : MAX_WBITS + 16;
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY);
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

} // namespace host
