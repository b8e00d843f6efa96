// The cartridge header tool: what it writes passes the console's checks, and what it verifies
// catches a broken header.
#include "boot_logo.h"
#include "header.h"
#include "host/digest.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <zlib.h>

namespace {

std::vector<std::uint8_t> blankImage() {
    std::vector<std::uint8_t> image(0x200, 0);
    image[3] = 0xEA; // "b" at offset 0, as the start-up code has it
    return image;
}

const HeaderFields FIELDS{"BUBBLEFISH", "ABFE", "00", 0};

// An ARM "b" at `at` to `target`, as the assembler writes it.
void branch(std::vector<std::uint8_t> &image, std::size_t at, std::size_t target) {
    const auto offset = static_cast<std::uint32_t>(
        (static_cast<std::int64_t>(target) - static_cast<std::int64_t>(at) - 8) / 4);
    image[at] = static_cast<std::uint8_t>(offset);
    image[at + 1] = static_cast<std::uint8_t>(offset >> 8);
    image[at + 2] = static_cast<std::uint8_t>(offset >> 16);
    image[at + 3] = 0xEA;
}

// A multiboot image's beginning, as its start-up has it: the RAM entry at 0xC0 and the joybus
// entry at 0xE0, both to the start-up at 0xE8.
std::vector<std::uint8_t> blankMultibootImage(std::size_t size = 0x200) {
    std::vector<std::uint8_t> image(size, 0);
    branch(image, 0, 0xE8);
    branch(image, 0xC0, 0xE8);
    branch(image, 0xE0, 0xE8);
    writeHeader(image, FIELDS);
    return image;
}

TEST(BootLogo, IsTheConsolesOwn) {
    EXPECT_EQ(crc32(0, BOOT_LOGO.data(), static_cast<uInt>(BOOT_LOGO.size())), 0xD0BEB55Eu);
}

TEST(Header, AllZeroFieldsGiveComplement0x51) {
    std::vector<std::uint8_t> image = blankImage();
    image[0xB2] = 0x96;
    EXPECT_EQ(complementCheck(image), 0x51);
}

TEST(Header, AWrittenHeaderPassesItsOwnChecksAndHoldsItsFields) {
    std::vector<std::uint8_t> image = blankImage();
    writeHeader(image, FIELDS);
    EXPECT_TRUE(verifyHeader(image).empty());
    EXPECT_EQ(image[0xB2], 0x96);
    EXPECT_EQ(std::string(image.begin() + 0xA0, image.begin() + 0xAA), "BUBBLEFISH");
    EXPECT_EQ(image[0xAA], 0);
    unsigned sum = 0;
    for (int i = 0xA0; i <= 0xBD; ++i) {
        sum += image[static_cast<std::size_t>(i)];
    }
    EXPECT_EQ((sum + 0x19) & 0xFF, 0u); // the byte makes the sum, with 0x19, come to zero
    EXPECT_EQ(image[3], 0xEA);
}

// What was written is what is read back; the title and codes lose only their padding.
TEST(Header, FieldsReadBackAsWritten) {
    std::vector<std::uint8_t> image = blankImage();
    writeHeader(image, {"FISH", "ABFE", "01", 0x21});
    const HeaderFields read = readFields(image);
    EXPECT_EQ(read.title, "FISH");
    EXPECT_EQ(read.gameCode, "ABFE");
    EXPECT_EQ(read.makerCode, "01");
    EXPECT_EQ(read.version, 0x21);
}

// The cartridge says which release it is: the major and minor numbers of the file VERSION.
TEST(Header, TheCartridgeHoldsItsRelease) {
    std::ifstream rom(ROM_PATH, std::ios::binary);
    const std::vector<std::uint8_t> image{std::istreambuf_iterator<char>(rom), {}};
    std::ifstream file(std::string(PROJECT_DIR) + "/VERSION");
    int major = 0;
    int minor = 0;
    char dot = 0;
    file >> major >> dot >> minor;
    const HeaderFields read = readFields(image);
    EXPECT_EQ(read.title, "BUBBLEFISH");
    EXPECT_EQ(read.gameCode, "ABFE");
    EXPECT_EQ(read.makerCode, "00");
    EXPECT_EQ(read.version, major * 16 + minor);
}

TEST(Header, VerifyFindsEachFault) {
    struct Fault {
        std::size_t offset;
        std::uint8_t value;
        const char *found;
    };
    for (const Fault &fault :
         {Fault{3, 0x00, "branch"}, Fault{0x10, 0x00, "logo"}, Fault{0xB2, 0x00, "fixed byte"},
          Fault{0xBD, 0x00, "complement"}, Fault{0xA1, 'a', "title"}, Fault{0xB7, 1, "reserved"}}) {
        std::vector<std::uint8_t> image = blankImage();
        writeHeader(image, FIELDS);
        image[fault.offset] = fault.value;
        const auto problems = verifyHeader(image);
        ASSERT_FALSE(problems.empty()) << fault.found;
        bool named = false;
        for (const auto &problem : problems) {
            named = named || problem.find(fault.found) != std::string::npos;
        }
        EXPECT_TRUE(named) << fault.found << ": " << problems.front();
    }
    EXPECT_FALSE(verifyHeader(std::vector<std::uint8_t>(100, 0)).empty());
}

TEST(Header, FieldsOutOfTheirFormAreRefusedBeforeTheyAreWritten) {
    EXPECT_EQ(checkFields(FIELDS), "");
    EXPECT_NE(checkFields({"", "ABFE", "00", 0}), "");
    EXPECT_NE(checkFields({"THIRTEENCHARS", "ABFE", "00", 0}), "");
    EXPECT_NE(checkFields({"lower", "ABFE", "00", 0}), "");
    EXPECT_NE(checkFields({"GAME", "ABF", "00", 0}), "");
    EXPECT_NE(checkFields({"GAME", "ABFE", "0", 0}), "");
}

// A multiboot image is told from a cartridge by its RAM entry, and checked for what the BIOS's
// transfer and an emulator's loader need.
TEST(Header, AMultibootImageIsCheckedForItsTransferAndItsEntries) {
    EXPECT_EQ(kindOf(blankMultibootImage()), ImageKind::Multiboot);
    EXPECT_TRUE(verifyHeader(blankMultibootImage()).empty());
    std::vector<std::uint8_t> cartridge = blankImage();
    writeHeader(cartridge, FIELDS);
    EXPECT_EQ(kindOf(cartridge), ImageKind::Cartridge);
    struct Fault {
        const char *what;
        std::vector<std::uint8_t> image;
        const char *found;
    };
    std::vector<Fault> faults = {
        {"a size of no 16-byte units", blankMultibootImage(0x208), "16-byte units"},
        {"more than EWRAM", blankMultibootImage(256 * 1024 + 16), "262144"},
    };
    for (const std::size_t target : {std::size_t{0xE4}, std::size_t{0x80}, std::size_t{0x400}}) {
        std::vector<std::uint8_t> image = blankMultibootImage();
        branch(image, 0xC0, target);
        faults.push_back({"an entry that leads nowhere", image, "RAM entry at 0xC0"});
    }
    std::vector<std::uint8_t> noJoybus = blankMultibootImage();
    noJoybus[0xE3] = 0;
    faults.push_back({"no joybus entry", noJoybus, "joybus entry"});
    for (const Fault &fault : faults) {
        const auto problems = verifyHeader(fault.image);
        ASSERT_FALSE(problems.empty()) << fault.what;
        EXPECT_NE(problems.front().find(fault.found), std::string::npos)
            << fault.what << ": " << problems.front();
    }
}

// The cartridge's bytes are the released ones: a change to the build around the game (the host,
// the multiboot image's link, the start-up both share) changes nothing of them. A change to the
// game itself changes them, and this figure with it.
TEST(Header, TheCartridgesBytesAreTheReleasedOnes) {
    std::ifstream rom(ROM_PATH, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(rom), {}};
    EXPECT_EQ(host::sha256Hex(bytes),
              "593c2152f48c06eddd64b2291c5801abb915db35bba68efe0cd0ab8dea7b466d");
}

// Both images the console build makes are what they say they are.
TEST(Header, TheBuildMakesACartridgeAndAMultibootImage) {
    for (const auto &[path, kind] : {std::pair{ROM_PATH, ImageKind::Cartridge},
                                     std::pair{MULTIBOOT_PATH, ImageKind::Multiboot}}) {
        std::ifstream file(path, std::ios::binary);
        const std::vector<std::uint8_t> image{std::istreambuf_iterator<char>(file), {}};
        EXPECT_EQ(kindOf(image), kind) << path;
        const auto problems = verifyHeader(image);
        EXPECT_TRUE(problems.empty()) << path << ": " << (problems.empty() ? "" : problems.front());
    }
}

} // namespace
