// What the cartridge spends, in cycles, on the way to the start screen and back, as the mGBA core
// measures it (and what the multiboot image spends, below): where the core starts it, its start-up
// code, the screens it draws and the passes of the still screens. The host charges these figures in
// place of its own model on every pass that starts on the start screen or an end screen, and at
// power-on, so that the start screen counts the same passes on both consoles and a key script from
// power-on is the same game on both. Play keeps the host's own per-read and per-store model.
//
// A pass's cost runs from its key read to the next pass's key read. The figures are written by
// `cycle_benchmark ROM ELF --costs`; the cartridge test measures them again and names any entry
// that no longer matches.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

struct CartridgeCosts {
    // The line the core starts the cartridge on, and how many cycles of it have gone by: the
    // console's own firmware start-up is skipped.
    std::uint64_t startLine;
    std::uint64_t startLineCycle;
    // The cartridge's start-up code, from the first instruction to main's.
    std::uint64_t startUp;
    // From main's first instruction to the first pass's key read: the start screen's fillScreen
    // and "Press Start" (a call of each, to its return), and the rest of main's way there.
    std::uint64_t fillScreen;
    std::uint64_t pressStart;
    std::uint64_t mainRest;
    // Start-screen passes that begin no game. The compiler has given the loop several copies of
    // the key read, and what a pass costs depends on the copy it starts from and on whether START
    // was down in the previous sample (the test of a new press stops there): the first pass after
    // power-on (whose previous key word holds every key, so START counts as down), the first
    // after a return from an end screen (START down, since it was just pressed), and every other,
    // with START up before or down before.
    std::uint64_t firstPass;
    std::uint64_t returnedPass;
    std::uint64_t startPassIdle;
    std::uint64_t startPassHeld;
    // The start-screen pass of a START press, to the key read of the game's first pass.
    std::uint64_t pressPass;
    // End-screen passes that stay there, START up or down before: the first after the game's
    // last pass, and every other.
    std::uint64_t endFirstPassIdle;
    std::uint64_t endFirstPassHeld;
    std::uint64_t endPassIdle;
    std::uint64_t endPassHeld;
    // The end-screen pass of a START press, to the start screen's first key read, less its
    // fillScreen and "Press Start": from the first end-screen pass, and from any other.
    std::uint64_t endFirstReturnRest;
    std::uint64_t returnRest;
};

// Each entry by name, in order, for whoever measures or compares them.
struct CartridgeCost {
    const char *name;
    std::uint64_t CartridgeCosts::*field;
};
inline constexpr CartridgeCost CARTRIDGE_COST_FIELDS[] = {
    {"startLine", &CartridgeCosts::startLine},
    {"startLineCycle", &CartridgeCosts::startLineCycle},
    {"startUp", &CartridgeCosts::startUp},
    {"fillScreen", &CartridgeCosts::fillScreen},
    {"pressStart", &CartridgeCosts::pressStart},
    {"mainRest", &CartridgeCosts::mainRest},
    {"firstPass", &CartridgeCosts::firstPass},
    {"returnedPass", &CartridgeCosts::returnedPass},
    {"startPassIdle", &CartridgeCosts::startPassIdle},
    {"startPassHeld", &CartridgeCosts::startPassHeld},
    {"pressPass", &CartridgeCosts::pressPass},
    {"endFirstPassIdle", &CartridgeCosts::endFirstPassIdle},
    {"endFirstPassHeld", &CartridgeCosts::endFirstPassHeld},
    {"endPassIdle", &CartridgeCosts::endPassIdle},
    {"endPassHeld", &CartridgeCosts::endPassHeld},
    {"endFirstReturnRest", &CartridgeCosts::endFirstReturnRest},
    {"returnRest", &CartridgeCosts::returnRest},
};

// clang-format off
inline constexpr CartridgeCosts CARTRIDGE_COSTS = {
    .startLine = 126,
    .startLineCycle = 891,
    .startUp = 121632,
    .fillScreen = 84008,
    .pressStart = 27530,
    .mainRest = 300,
    .firstPass = 99,
    .returnedPass = 73,
    .startPassIdle = 126,
    .startPassHeld = 104,
    .pressPass = 106250,
    .endFirstPassIdle = 91,
    .endFirstPassHeld = 79,
    .endPassIdle = 111,
    .endPassHeld = 99,
    .endFirstReturnRest = 168,
    .returnRest = 188,
};

// The multiboot image's, the same game run from EWRAM: its code is fetched over EWRAM's 16-bit bus
// with 2 wait states, quicker than the cartridge's ROM at its power-on wait states, so its still
// screens count other passes. The host charges these only beside the multiboot image (chargeAs).
inline constexpr CartridgeCosts MULTIBOOT_COSTS = {
    .startLine = 126,
    .startLineCycle = 891,
    .startUp = 103024,
    .fillScreen = 84006,
    .pressStart = 23398,
    .mainRest = 236,
    .firstPass = 83,
    .returnedPass = 59,
    .startPassIdle = 104,
    .startPassHeld = 86,
    .pressPass = 104206,
    .endFirstPassIdle = 77,
    .endFirstPassHeld = 65,
    .endPassIdle = 95,
    .endPassHeld = 83,
    .endFirstReturnRest = 142,
    .returnRest = 160,
};
// clang-format on

// What the host charges from now on for the way to the start screen and back: the cartridge's
// (every program's, from the start) or another image's, for a test that runs beside it.
void chargeAs(const CartridgeCosts &costs);

} // namespace host
