// The mGBA core behind emulator::Console.
#include "emulator/emulator.h"

#include <mgba/core/config.h>
#include <mgba/core/core.h>
#include <mgba/core/log.h>
#include <mgba/core/timing.h>
#include <mgba/internal/arm/arm.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <stdexcept>

namespace emulator {
namespace {

// Drives one mGBA core for callers that need to run a cartridge and look inside it. A successful
// load comes before anything that touches the core: it reads the ELF symbols, then creates,
// configures and resets the core. From then on callers advance it by frame or by instruction, and
// turn symbol names into addresses that the bus reads fetch. The error count below belongs to the
// whole process, so every Console adds to the same figure.
std::atomic<std::uint64_t> loggedErrors{0};

// Counts the core's error reports and keeps it quiet otherwise; MGBA_LOG=1 prints them.
void logMessage(mLogger *, int category, enum mLogLevel level, const char *format, va_list args) {
    if ((level & (mLOG_ERROR | mLOG_FATAL | mLOG_GAME_ERROR)) != 0) {
        ++loggedErrors;
    }
    // Looked up at each message: any value turns printing on, and then messages of every level are
    // printed.
    if (std::getenv("MGBA_LOG") != nullptr) {
        std::fprintf(stderr, "mgba %s: ", mLogCategoryName(category));
        std::vfprintf(stderr, format, args);
        std::fputc('\n', stderr);
    }
}

mLogger logger{logMessage, nullptr};

} // namespace

// Sized in full here because load() hands the core a raw pointer into this buffer; resizing it
// afterwards would leave the core drawing into freed memory.
Console::Console() : picture_(SCREEN_PIXELS) {
    mLogSetDefaultLogger(&logger);
}

Console::~Console() {
    if (core_ != nullptr) {
        // The config lives inside the core, so it has to go before deinit releases the core.
        mCoreConfigDeinit(&core_->config);
        core_->deinit(core_);
    }
}

bool Console::load(const std::string &rom, const std::string &elf, std::string &error) {
    if (!readSymbols(elf, symbols_, error)) {
        return false;
    }
    core_ = mCoreFind(rom.c_str());
    if (core_ == nullptr || !core_->init(core_)) {
        error = rom + ": not a cartridge the emulator knows";
        // Cleared so that the destructor does not deinitialise a core that never initialised.
        core_ = nullptr;
        return false;
    }
    core_->setVideoBuffer(core_, picture_.data(), SCREEN_WIDTH);
    mCoreInitConfig(core_, nullptr);
    // Run the game's polling loops instruction by instruction, as the console does, so cycle
    // counts are the console's.
    mCoreConfigSetValue(&core_->config, "idleOptimization", "ignore");
    // Settings reach the core only here, so the override has to be set after the config is
    // initialised and before this call.
    mCoreLoadConfig(core_);
    if (!mCoreLoadFile(core_, rom.c_str())) {
        error = rom + ": cannot load";
        return false;
    }
    core_->reset(core_);
    return true;
}

void Console::reset() {
    core_->reset(core_);
}

// A set bit means down, the opposite of the key samples newlyPressed() takes; 0 lets every key go.
void Console::holdKeys(u16 held) {
    core_->setKeys(core_, held);
}

void Console::runFrame() {
    core_->runFrame(core_);
}

void Console::step() {
    core_->step(core_);
}

std::uint32_t Console::read32(std::uint32_t address) const {
    return core_->busRead32(core_, address);
}
u16 Console::read16(std::uint32_t address) const {
    return static_cast<u16>(core_->busRead16(core_, address));
}
void Console::write32(std::uint32_t address, std::uint32_t value) {
    core_->busWrite32(core_, address, value);
}

std::uint8_t Console::read8(std::uint32_t address) const {
    return static_cast<std::uint8_t>(core_->busRead8(core_, address));
}

// Throws for an unknown name, so callers need no null test. The reference points into symbols_.
const Symbol &Console::symbol(const std::string &name) const {
    const auto found = symbols_.find(name);
    if (found == symbols_.end()) {
        throw std::runtime_error("the cartridge has no symbol '" + name + "'");
    }
    return found->second;
}

std::vector<std::string> Console::functionsInIwram() const {
    constexpr std::uint32_t IWRAM = 0x03000000;
    constexpr std::uint32_t IWRAM_END = 0x03008000;
    std::vector<std::string> names;
    for (const auto &[name, symbol] : symbols_) {
        // The names the game gives them: those the compiler wrote are entered demangled too.
        if (symbol.function && symbol.address >= IWRAM && symbol.address < IWRAM_END &&
            name.find_first_of("(_") != 0 && name.rfind("_Z", 0) != 0) {
            names.push_back(name);
        }
    }
    return names;
}

// A size of 0 takes the symbol's own; give one to read an element or field at an offset. Widths 1
// and 2 are zero-extended and 4 is signed: 0xFFFF gives 65535, 0xFFFFFFFF gives -1.
std::int64_t Console::global(const std::string &name, std::uint32_t offset,
                             std::uint32_t size) const {
    const Symbol &s = symbol(name);
    const std::uint32_t width = size != 0 ? size : s.size;
    const std::uint32_t address = s.address + offset;
    switch (width) {
    case 1:
        return read8(address);
    case 2:
        return read16(address);
    case 4:
        return static_cast<std::int32_t>(read32(address));
    default:
        throw std::runtime_error("'" + name + "' is not 1, 2 or 4 bytes wide");
    }
}

// Reads what is stored at this moment, not the picture the core last rendered; pixel 5 is the
// halfword at VRAM_ADDRESS + 10.
Frame Console::videoMemory() const {
    Frame frame;
    for (std::uint32_t i = 0; i < SCREEN_PIXELS; ++i) {
        frame[i] = read16(VRAM_ADDRESS + 2 * i);
    }
    return frame;
}

std::uint64_t Console::cycles() const {
    return mTimingGlobalTime(core_->timing);
}

// In Thumb state a register value of 0x08000102 gives 0x08000100; in ARM state 0x08000104 does.
std::uint32_t Console::programCounter() const {
    const auto *cpu = static_cast<const ARMCore *>(core_->cpu);
    // The core keeps two instructions fetched: the one about to run, and the one after it, which
    // the register points at.
    return static_cast<std::uint32_t>(cpu->gprs[ARM_PC]) - (cpu->cpsr.t ? 2u : 4u);
}

// Bit 0 can carry the Thumb state, so mask it before comparing with programCounter().
std::uint32_t Console::linkRegister() const {
    return static_cast<std::uint32_t>(static_cast<const ARMCore *>(core_->cpu)->gprs[ARM_LR]);
}

void Console::setRegister(int index, std::uint32_t value) {
    static_cast<ARMCore *>(core_->cpu)->gprs[index] = static_cast<std::int32_t>(value);
}

std::uint32_t Console::registerValue(int index) const {
    return static_cast<std::uint32_t>(static_cast<const ARMCore *>(core_->cpu)->gprs[index]);
}

// Judges the instruction about to run, so ask before step(): the load may overwrite its own base
// register. Only Thumb code can match. Opcode 0x8A4B has base r1 and imm5 9, so it matches when r1
// + 18 is the address.
bool Console::loadsHalfwordFrom(std::uint32_t address) const {
    if (static_cast<const ARMCore *>(core_->cpu)->cpsr.t == 0) {
        return false;
    }
    const u16 opcode = read16(programCounter());
    const auto low = [opcode](int shift) { return static_cast<int>((opcode >> shift) & 7u); };
    if ((opcode & 0xF800u) == 0x8800u) { // LDRH Rd, [Rn, #imm5 * 2]
        return registerValue(low(3)) + 2u * ((opcode >> 6) & 31u) == address;
    }
    if ((opcode & 0xFE00u) == 0x5A00u) { // LDRH Rd, [Rn, Rm]
        return registerValue(low(3)) + registerValue(low(6)) == address;
    }
    return false;
}

// Takes no step when already there. With a limit of 3 the address is still tested after the third
// step.
bool Console::stepTo(std::uint32_t address, std::uint64_t limit) {
    for (std::uint64_t i = 0; programCounter() != address; ++i) {
        if (i == limit) {
            return false;
        }
        step();
    }
    return true;
}

std::uint64_t Console::errorsLogged() const {
    return loggedErrors.load();
}

} // namespace emulator
