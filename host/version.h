// The release's version (the file VERSION, handed to the build), which every host program prints
// when --version is its one argument.
#pragma once

#include <cstdio>
#include <cstring>

namespace host {

inline constexpr const char *RELEASE_VERSION = BUBBLEFISH_VERSION;

// Prints "PROGRAM VERSION" and says so when the arguments are --version alone.
inline bool printedVersion(int argc, char **argv, const char *program) {
    if (argc != 2 || std::strcmp(argv[1], "--version") != 0) {
        return false;
    }
    std::printf("%s %s\n", program, RELEASE_VERSION);
    return true;
}

} // namespace host
