// The desktop player's notice bar as a picture, for the desktop test to hold against the window:
//   notice_picture TEXT ERROR WIDTH TEXT_SCALE OUT.ppm   (ERROR is 0 or 1)
#include "desktop/notices.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: notice_picture TEXT ERROR WIDTH TEXT_SCALE OUT.ppm\n");
        return 2;
    }
    const int width = std::atoi(argv[3]);
    const int scale = std::atoi(argv[4]);
    if (width < 1 || width > 10000 || scale < 1 || scale > 20) {
        std::fprintf(stderr, "notice_picture: a width of 1 to 10000 and a scale of 1 to 20\n");
        return 2;
    }
    const auto pixels = desktop::noticeBar(argv[1], std::string(argv[2]) == "1", width, scale);
    std::FILE *out = std::fopen(argv[5], "wb");
    if (out == nullptr) {
        std::perror(argv[5]);
        return 1;
    }
    std::fprintf(out, "P6\n%d %d\n255\n", width, desktop::noticeBarHeight(scale));
    for (const std::uint32_t pixel : pixels) {
        const unsigned char rgb[3] = {static_cast<unsigned char>(pixel >> 16),
                                      static_cast<unsigned char>(pixel >> 8),
                                      static_cast<unsigned char>(pixel)};
        std::fwrite(rgb, 1, 3, out);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
