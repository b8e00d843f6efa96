// Pictures of the screen as PNG files.
#pragma once

#include "platform/hardware.h"

#include <string>
#include <vector>

namespace host {

// A 15-bit colour as 8-bit red, green and blue, each channel's 5 bits repeated into the low bits.
void toRgb(u16 color, unsigned char rgb[3]);
u16 fromRgb(const unsigned char rgb[3]);

// Writes width x height pixels of 15-bit colour. The file appears whole or not at all: it is
// written beside the target and renamed. On failure returns false and says why in `error`.
bool writePng(const std::string &path, const u16 *pixels, int width, int height,
              std::string &error);

// Reads a PNG written by writePng (or any 8-bit RGB or RGBA PNG) back into 15-bit colour.
bool readPng(const std::string &path, std::vector<u16> &pixels, int &width, int &height,
             std::string &error);

} // namespace host
