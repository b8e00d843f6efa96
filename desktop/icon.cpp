// bubblefish-icon: the desktop icon, drawn by the game itself: the player's fish in the water,
// 32 pixels square, written at 1, 2, 4 and 8 times as bubblefish-SIZE.png in FOLDER (the desktop's
// sizes), and at 6 and 16 times (the web page's home-screen icons, 192 and 512).
//   bubblefish-icon FOLDER
#include "session/icon.h"
#include "host/command_line/command_line.h"
#include "host/files/png.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int SIZE = 32;

} // namespace

int programMain(int argc, char **argv) {
    host::CommandLine line("bubblefish-icon",
                           "Draws the game's icon, the player's fish in the water, as "
                           "bubblefish-SIZE.png in FOLDER at 32, 64, 128, 192, 256 and 512 "
                           "pixels square.");
    std::string folder;
    line.positional("FOLDER", folder, "where the pictures go");
    int exitCode = 0;
    if (!line.parseMain(argc, argv, exitCode)) {
        return exitCode;
    }
    // The fish spans columns 36 to 54 and rows 80 to 89: the square around it.
    const int left = 45 - SIZE / 2;
    const int top = 85 - SIZE / 2;
    const host::Frame picture = session::iconPicture();
    for (const int times : {1, 2, 4, 6, 8, 16}) {
        const int side = SIZE * times;
        std::vector<u16> pixels(static_cast<std::size_t>(side * side));
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                pixels[static_cast<std::size_t>(y * side + x)] = picture[static_cast<std::size_t>(
                    (top + y / times) * SCREEN_WIDTH + left + x / times)];
            }
        }
        std::string error;
        const std::string path = folder + "/bubblefish-" + std::to_string(side) + ".png";
        if (!host::writePng(path, pixels.data(), side, side, error)) {
            std::fprintf(stderr, "bubblefish-icon: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}

int main(int argc, char **argv) {
    return host::CommandLine::guarded("bubblefish-icon", [&] { return programMain(argc, argv); });
}
