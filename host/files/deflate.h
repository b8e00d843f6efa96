// A whole text deflated by zlib at its best compression, in one of two wrappings: none (raw
// deflate, as a replay link holds it) or gzip's (as a web server sends a file).
#pragma once

#include <string>
#include <string_view>

namespace host {

enum class Wrapping { Raw, Gzip };
std::string deflated(std::string_view text, Wrapping wrapping);

} // namespace host
