// The release's version (the file VERSION, handed to the build), which every host program prints
// for --version.
#pragma once

#include "release.h"

namespace host {

inline constexpr const char *RELEASE_VERSION = BUBBLEFISH_VERSION;

} // namespace host
