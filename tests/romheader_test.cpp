// The cartridge header tool: what it writes passes the console's checks, and what it verifies
// catches a broken header.
#include "boot_logo.h"
#include "header.h"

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

} // namespace
