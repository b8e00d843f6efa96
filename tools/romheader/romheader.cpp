// romheader: writes the cartridge header into a ROM image after objcopy, or verifies one.
//   romheader write ROM --title TITLE --code CODE --maker MAKER [--version N]
//   romheader verify ROM
#include "header.h"
#include "host/files.h"
#include "host/text.h"
#include "host/version.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Outside text in a one-line message: printable characters only.
std::string shown(const std::string &text) {
    std::string out;
    for (char c : text.substr(0, 40)) {
        out += c >= ' ' && c <= '~' ? c : '?';
    }
    return out;
}

int fail(const std::string &message) {
    std::fprintf(stderr, "romheader: %s\n", message.c_str());
    return 1;
}

// The largest cartridge there is: 32 MB.
constexpr std::size_t LARGEST_IMAGE = 32 * 1024 * 1024;

bool readImage(const std::string &path, std::vector<std::uint8_t> &image, std::string &error) {
    std::string bytes;
    if (!host::readTextFile(path, bytes, error, LARGEST_IMAGE)) {
        return false;
    }
    image.assign(bytes.begin(), bytes.end());
    return true;
}

// Written beside the image (beside the file a link leads to) and renamed over it with the same
// permissions, so a failed write never leaves half an image.
bool writeImage(const std::string &path, const std::vector<std::uint8_t> &image,
                std::string &error) {
    return host::writeFileWhole(path, std::string(image.begin(), image.end()), error);
}

int usage() {
    return fail("usage: romheader write ROM --title TITLE --code CODE --maker MAKER [--version N]"
                " | romheader verify ROM");
}

int verify(const std::string &path) {
    std::vector<std::uint8_t> image;
    std::string error;
    if (!readImage(path, image, error)) {
        return fail(error);
    }
    const auto problems = verifyHeader(image);
    for (const auto &problem : problems) {
        std::fprintf(stderr, "romheader: %s: %s\n", host::shownName(path).c_str(), problem.c_str());
    }
    if (!problems.empty()) {
        return 1;
    }
    // The version byte holds the release's major and minor numbers in its two halves.
    const HeaderFields fields = readFields(image);
    std::printf("%s: header good (logo, fixed byte 0x96, complement 0x%02X)\n"
                "  title %s, game code %s, maker code %s, version 0x%02X (release %d.%d)\n",
                host::shownName(path).c_str(), complementCheck(image),
                host::quotedName(fields.title).c_str(), host::quotedName(fields.gameCode).c_str(),
                host::quotedName(fields.makerCode).c_str(), fields.version, fields.version >> 4,
                fields.version & 15);
    return 0;
}

int write(const std::string &path, int argc, char **argv) {
    HeaderFields fields;
    for (int i = 0; i < argc; i += 2) {
        const std::string flag = argv[i];
        if (i + 1 >= argc) {
            return fail(shown(flag) + " needs a value");
        }
        const std::string value = argv[i + 1];
        if (flag == "--title") {
            fields.title = value;
        } else if (flag == "--code") {
            fields.gameCode = value;
        } else if (flag == "--maker") {
            fields.makerCode = value;
        } else if (flag == "--version") {
            char *end = nullptr;
            const long number = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || number < 0 || number > 255) {
                return fail("--version takes a whole number from 0 to 255, not '" + shown(value) +
                            "'");
            }
            fields.version = static_cast<std::uint8_t>(number);
        } else {
            return fail("unknown flag '" + shown(flag) + "'");
        }
    }
    const std::string problem = checkFields(fields);
    if (!problem.empty()) {
        return fail(problem);
    }
    std::vector<std::uint8_t> image;
    std::string error;
    if (!host::checkOutput(path, error) || !readImage(path, image, error)) {
        return fail(error);
    }
    if (image.size() < HEADER_SIZE) {
        return fail(host::shownName(path) + ": " + std::to_string(image.size()) +
                    " bytes, too short for a header");
    }
    writeHeader(image, fields);
    if (!writeImage(path, image, error)) {
        return fail(error);
    }
    return verify(path);
}

} // namespace

int main(int argc, char **argv) {
    if (host::printedVersion(argc, argv, "romheader")) {
        return 0;
    }
    if (argc < 3) {
        return usage();
    }
    const std::string command = argv[1];
    if (command == "verify" && argc == 3) {
        return verify(argv[2]);
    }
    if (command == "write") {
        return write(argv[2], argc - 3, argv + 3);
    }
    return usage();
}
