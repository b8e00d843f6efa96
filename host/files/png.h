// Pictures of the screen as PNG files.
#pragma once

#include "host/colour.h"
#include "platform/hardware.h"

#include <string>
#include <vector>

namespace host {

// Writes width x height pixels of 15-bit colour. The file appears whole or not at all: it is
// written beside the target and renamed. On failure returns false and says why in `error`.
bool writePng(const std::string &path, const u16 *pixels, int width, int height,
              std::string &error);

// The same picture as the bytes of a PNG file, for a program that writes it later.
bool encodePng(const u16 *pixels, int width, int height, std::string &bytes, std::string &error);

// Reads a PNG written by writePng (or any 8-bit RGB or RGBA PNG) back into 15-bit colour.
bool readPng(const std::string &path, std::vector<u16> &pixels, int &width, int &height,
             std::string &error);

} // namespace host
