// Files that host programs read and write: whole or not at all.
#pragma once

#include <string>

namespace host {

// Reads a whole file; refuses one larger than `limit` bytes.
bool readTextFile(const std::string &path, std::string &text, std::string &error,
                  std::size_t limit = 64 * 1024 * 1024);

// Writes beside the target and renames it into place, so no half-written file is ever left.
bool writeFileWhole(const std::string &path, const std::string &contents, std::string &error);

// A path for writing a temporary next to `path`, and the rename that finishes it.
std::string partPath(const std::string &path);
bool finishPart(const std::string &path, std::string &error);

} // namespace host
