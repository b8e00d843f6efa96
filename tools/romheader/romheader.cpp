// romheader: writes the cartridge header into a ROM image after objcopy, or verifies one.
#include "header.h"
#include "host/command_line/command_line.h"
#include "host/command_line/text.h"
#include "host/files/files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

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

int verify(const std::string &path) {
    std::vector<std::uint8_t> image;
    std::string error;
    if (!readImage(path, image, error)) {
        return fail(error);
    }
    // One line, however many problems: the first, and how many more there are.
    const auto problems = verifyHeader(image);
    if (!problems.empty()) {
        const std::size_t more = problems.size() - 1;
        return fail(host::shownName(path) + ": " + problems.front() +
                    (more == 0 ? ""
                               : " (and " + std::to_string(more) + " more problem" +
                                     (more == 1 ? ")" : "s)")));
    }
    // The version byte holds the release's major and minor numbers in its two halves.
    const HeaderFields fields = readFields(image);
    const bool multiboot = kindOf(image) == ImageKind::Multiboot;
    std::printf("%s: %s, header good (logo, fixed byte 0x96, complement 0x%02X%s)\n"
                "  title %s, game code %s, maker code %s, version 0x%02X (release %d.%d)\n",
                host::shownName(path).c_str(),
                multiboot ? "a multiboot image, for the link cable" : "a cartridge image",
                complementCheck(image), multiboot ? ", RAM entry at 0xC0" : "",
                host::quotedName(fields.title).c_str(), host::quotedName(fields.gameCode).c_str(),
                host::quotedName(fields.makerCode).c_str(), fields.version, fields.version >> 4,
                fields.version & 15);
    return 0;
}

int write(const std::string &path, const HeaderFields &fields) {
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

// romheader write ROM --title T --code C --maker M [--version N], or romheader verify ROM. The
// write command's --version is the header's version byte; the tool's own is before the command.
int programMain(int argc, char **argv) {
    host::CommandLine line("romheader", "Writes the cartridge header into a ROM image, or "
                                        "verifies one.");
    CLI::App &app = line.app();
    app.require_subcommand(1);
    CLI::App *writing = app.add_subcommand("write", "write the header into ROM");
    CLI::App *verifying = app.add_subcommand("verify", "check ROM's header as the console would");
    std::string path;
    HeaderFields fields;
    std::uint64_t version = 0;
    for (CLI::App *command : {writing, verifying}) {
        command->add_option("ROM", path, "the ROM image")->required();
    }
    // Given twice, the last one counts, as for every flag of every program.
    for (CLI::Option *field :
         {writing->add_option("--title", fields.title, "the title, up to 12 characters"),
          writing->add_option("--code", fields.gameCode, "the game code, 4 characters"),
          writing->add_option("--maker", fields.makerCode, "the maker code, 2 characters")}) {
        field->required()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    }
    line.number("--version", version, 0, 255, "the version byte, 0 to 255 (default 0)", "N", "",
                nullptr, writing);
    int exitCode = 0;
    if (!line.parseMain(argc, argv, exitCode)) {
        return exitCode;
    }
    fields.version = static_cast<std::uint8_t>(version);
    return writing->parsed() ? write(path, fields) : verify(path);
}

int main(int argc, char **argv) {
    return host::CommandLine::guarded("romheader", [&] { return programMain(argc, argv); });
}
