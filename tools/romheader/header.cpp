// Writing and checking the cartridge header.
#include "header.h"

#include "boot_logo.h"

#include <algorithm>
#include <cstdio>

namespace {

// Builds and checks the header at the front of a ROM image, held as a byte vector that the caller
// owns. Writing goes one way: checkFields accepts or refuses the text fields, writeHeader places
// them at the fixed offsets below, and the complement check is computed last from the bytes just
// written. Checking recomputes that value from the image, gathers problems as text instead of
// stopping at the first, and adds the multiboot rules when the word after the header is a branch.
constexpr std::size_t LOGO = 0x04;
constexpr std::size_t TITLE = 0xA0;
constexpr std::size_t GAME_CODE = 0xAC;
constexpr std::size_t MAKER_CODE = 0xB0;
constexpr std::size_t FIXED = 0xB2;
constexpr std::size_t UNIT_CODE = 0xB3;
constexpr std::size_t DEVICE_TYPE = 0xB4;
constexpr std::size_t RESERVED = 0xB5;
constexpr std::size_t VERSION = 0xBC;
constexpr std::size_t COMPLEMENT = 0xBD;
constexpr std::size_t RESERVED_END = 0xBE;
constexpr std::uint8_t FIXED_VALUE = 0x96;

bool headerCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Spaces are allowed here, for titles, but not by headerCharacter alone, which the game and maker
// codes use.
bool headerText(const std::string &text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return headerCharacter(c) || c == ' '; });
}

// Fills exactly `size` bytes: shorter text is padded with zeros and longer text is cut, so "AB"
// with size 4 gives 41 42 00 00. There is no bounds check; the image must already reach `at +
// size`.
void put(std::vector<std::uint8_t> &image, std::size_t at, const std::string &text,
         std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        image[at + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0;
    }
}

std::string hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

} // namespace

// Tests title, game code and maker code in that order and returns only the first failure. An empty
// title is refused, while a short one is fine because put pads it.
std::string checkFields(const HeaderFields &fields) {
    if (fields.title.empty() || fields.title.size() > 12 || !headerText(fields.title)) {
        return "the title must be 1 to 12 upper-case letters, digits or spaces";
    }
    if (fields.gameCode.size() != 4 ||
        !std::all_of(fields.gameCode.begin(), fields.gameCode.end(), headerCharacter)) {
        return "the game code must be 4 upper-case letters or digits";
    }
    if (fields.makerCode.size() != 2 ||
        !std::all_of(fields.makerCode.begin(), fields.makerCode.end(), headerCharacter)) {
        return "the maker code must be 2 upper-case letters or digits";
    }
    return "";
}

// Bytes 0xA0 to 0xBC are summed, and the result makes that sum, the check byte and 0x19 add up to
// zero modulo 256. With only the fixed byte 0x96 set, it is 0x00 - 0x96 - 0x19 = 0x51. Unsigned
// arithmetic makes the wrap-around well defined. The image must reach past 0xBC.
std::uint8_t complementCheck(const std::vector<std::uint8_t> &image) {
    unsigned sum = 0;
    for (std::size_t i = TITLE; i < COMPLEMENT; ++i) {
        sum += image[i];
    }
    return static_cast<std::uint8_t>(0u - sum - 0x19u);
}

void writeHeader(std::vector<std::uint8_t> &image, const HeaderFields &fields) {
    std::copy(BOOT_LOGO.begin(), BOOT_LOGO.end(), image.begin() + LOGO);
    put(image, TITLE, fields.title, 12);
    put(image, GAME_CODE, fields.gameCode, 4);
    put(image, MAKER_CODE, fields.makerCode, 2);
    image[FIXED] = FIXED_VALUE;
    image[UNIT_CODE] = 0;
    image[DEVICE_TYPE] = 0;
    std::fill(image.begin() + RESERVED, image.begin() + VERSION, 0);
    image[VERSION] = fields.version;
    image[RESERVED_END] = 0;
    image[RESERVED_END + 1] = 0;
    // Must stay after the writes to 0xA0-0xBC, since a later change to any of them would leave the
    // stored check stale.
    image[COMPLEMENT] = complementCheck(image);
}

// An image shorter than a header gives default fields: empty strings and version 0. Nothing is
// validated, so the text may hold characters that checkFields refuses.
HeaderFields readFields(const std::vector<std::uint8_t> &image) {
    HeaderFields fields;
    if (image.size() < HEADER_SIZE) {
        return fields;
    }
    const auto text = [&](std::size_t at, std::size_t size) {
        std::string out(image.begin() + static_cast<long>(at),
                        image.begin() + static_cast<long>(at + size));
        // Cuts at the first zero, so anything after it is dropped too; a full-length field has no
        // zero and is kept whole.
        out.erase(std::find(out.begin(), out.end(), '\0'), out.end());
        return out;
    };
    fields.title = text(TITLE, 12);
    fields.gameCode = text(GAME_CODE, 4);
    fields.makerCode = text(MAKER_CODE, 2);
    fields.version = image[VERSION];
    return fields;
}

// The target of the ARM branch whose word is at `at` (its top byte 0xEA: "always").
bool branchAt(const std::vector<std::uint8_t> &image, std::size_t at, std::size_t &target) {
    if (image.size() < at + 4 || image[at + 3] != 0xEA) {
        return false;
    }
    std::int32_t offset = image[at] | image[at + 1] << 8 | image[at + 2] << 16;
    // Sign-extends the 24-bit offset: 0xFFFFFE becomes -2.
    offset = offset >= 0x800000 ? offset - 0x1000000 : offset;
    // The offset counts 4-byte words from 8 bytes past the branch, as the ARM program counter
    // reads ahead. At 0xC0 an offset of 7 gives 0xC0 + 8 + 28 = 0xE4, and -2 gives the branch's
    // own address. A target before the image wraps to a huge value, which the callers' comparison
    // with the image size then rejects.
    target = static_cast<std::size_t>(static_cast<std::int64_t>(at) + 8 + offset * 4);
    return true;
}

// An image of exactly 192 bytes has no word at 0xC0, so it counts as a cartridge.
ImageKind kindOf(const std::vector<std::uint8_t> &image) {
    std::size_t target = 0;
    return branchAt(image, HEADER_SIZE, target) ? ImageKind::Multiboot : ImageKind::Cartridge;
}

// What a multiboot image needs beyond a cartridge's header: a size the BIOS can send, and entries
// that lead forward into the image (not to 0xE4, which emulators take for an old toolchain's idle
// loop, booting the image as a cartridge).
void verifyMultiboot(const std::vector<std::uint8_t> &image, std::vector<std::string> &problems) {
    if (image.size() > MULTIBOOT_MOST_BYTES) {
        problems.push_back("the image is " + std::to_string(image.size()) +
                           " bytes, more than the 262144 a multiboot transfer takes");
    }
    if (image.size() % 16 != 0) {
        problems.push_back("the image is " + std::to_string(image.size()) +
                           " bytes, not a whole number of the 16-byte units the BIOS sends");
    }
    std::size_t target = 0;
    // `target <= HEADER_SIZE` refuses a branch to itself or back into the header.
    if (!branchAt(image, HEADER_SIZE, target) || target <= HEADER_SIZE || target == 0xE4 ||
        target >= image.size()) {
        problems.push_back("the RAM entry at 0xC0 does not lead forward into the image");
    }
    // Unlike the RAM entry, this branch may lead backwards, as long as it lands inside the image.
    if (image.size() < MULTIBOOT_HEADER_SIZE || !branchAt(image, 0xE0, target) ||
        target >= image.size()) {
        problems.push_back("the joybus entry at 0xE0 holds no ARM branch into the image");
    }
}

std::vector<std::string> verifyHeader(const std::vector<std::uint8_t> &image) {
    std::vector<std::string> problems;
    // Returns at once because the checks below index up to 0xBF without testing the size again.
    if (image.size() < HEADER_SIZE) {
        problems.push_back("the image is " + std::to_string(image.size()) +
                           " bytes, shorter than a header");
        return problems;
    }
    // An ARM "b" with the condition "always": the top byte of the little-endian word is 0xEA.
    if (image[3] != 0xEA) {
        problems.push_back("offset 0x00 holds no ARM branch to the start-up code");
    }
    if (!std::equal(BOOT_LOGO.begin(), BOOT_LOGO.end(), image.begin() + LOGO)) {
        problems.push_back("the boot logo at 0x04 differs from the console's");
    }
    for (std::size_t i = TITLE; i < GAME_CODE; ++i) {
        // Zero passes because put pads short titles with it.
        if (image[i] != 0 && !headerCharacter(static_cast<char>(image[i])) && image[i] != ' ') {
            problems.push_back("the title holds a byte that is not upper-case ASCII: " +
                               hex(image[i]));
            // One bad byte is enough; without the break a garbage title would add up to 12
            // messages.
            break;
        }
    }
    if (image[FIXED] != FIXED_VALUE) {
        problems.push_back("the fixed byte at 0xB2 is " + hex(image[FIXED]) + ", not 0x96");
    }
    if (image[UNIT_CODE] != 0 || image[DEVICE_TYPE] != 0 ||
        !std::all_of(image.begin() + RESERVED, image.begin() + VERSION,
                     [](std::uint8_t b) { return b == 0; }) ||
        image[RESERVED_END] != 0 || image[RESERVED_END + 1] != 0) {
        problems.push_back("the unit code, device type or reserved bytes are not zero");
    }
    // Computed from the image's current bytes, so a single altered byte in 0xA0-0xBC shows up here
    // as well as in any check of its own.
    const std::uint8_t expected = complementCheck(image);
    if (image[COMPLEMENT] != expected) {
        problems.push_back("the complement check at 0xBD is " + hex(image[COMPLEMENT]) +
                           ", it should be " + hex(expected));
    }
    if (kindOf(image) == ImageKind::Multiboot) {
        verifyMultiboot(image, problems);
    }
    return problems;
}
