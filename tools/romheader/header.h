// The cartridge header: the first 192 bytes of a ROM image, and the checks the console's boot
// firmware makes on them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct HeaderFields {
    std::string title;     // up to 12 characters
    std::string gameCode;  // exactly 4
    std::string makerCode; // exactly 2
    std::uint8_t version = 0;
};

constexpr std::size_t HEADER_SIZE = 0xC0;

// A cartridge image runs from the cartridge's ROM; a multiboot image is sent over the link cable
// into EWRAM (at most 256 KB, in 16-byte units) and entered at 0xC0, where its header goes on with
// the RAM entry's branch, the boot mode and slave bytes the BIOS writes, and the joybus entry.
enum class ImageKind { Cartridge, Multiboot };
constexpr std::size_t MULTIBOOT_MOST_BYTES = 256 * 1024;
constexpr std::size_t MULTIBOOT_HEADER_SIZE = 0xE4;
// Multiboot when the word at 0xC0 is an ARM branch.
ImageKind kindOf(const std::vector<std::uint8_t> &image);

// Why the fields cannot go into a header, or an empty string when they can.
std::string checkFields(const HeaderFields &fields);

// Writes logo, title, codes, the fixed byte and the complement check into the image. The entry
// branch at offset 0 is the start-up code's and is left as it is. The fields must pass
// checkFields and the image must hold at least a header.
void writeHeader(std::vector<std::uint8_t> &image, const HeaderFields &fields);

// The complement check over bytes 0xA0-0xBC.
std::uint8_t complementCheck(const std::vector<std::uint8_t> &image);

// The title, codes and version an image's header holds (the title and codes without the zeros
// that pad them).
HeaderFields readFields(const std::vector<std::uint8_t> &image);

// Everything wrong with the header of an image, of either kind; empty when it passes.
std::vector<std::string> verifyHeader(const std::vector<std::uint8_t> &image);
