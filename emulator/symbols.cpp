// Symbols through libelf.
#include "emulator/symbols.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace emulator {
namespace {

// "drawRect(int, int, int, int, unsigned short)" -> "drawRect"; data names have no list.
std::string plainName(const char *mangled) {
    // Gives the name up to its first parenthesis: "_Z8drawRectiiiit" demangles to "drawRect(int,
    // int, int, int, unsigned short)" and comes back as "drawRect".
    int status = 0;
    // __cxa_demangle returns a buffer from malloc, so the pointer must release it with free, not
    // delete.
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    // A name that is not a mangled C++ one, such as a C function's, fails to demangle and is kept
    // as it stands.
    if (status != 0 || demangled == nullptr) {
        return mangled;
    }
    std::string name = demangled.get();
    const auto paren = name.find('(');
    return paren == std::string::npos ? name : name.substr(0, paren);
}

} // namespace

bool readSymbols(const std::string &path, std::map<std::string, Symbol> &symbols,
                 std::string &error) {
    // libelf requires this version handshake before elf_begin.
    if (elf_version(EV_CURRENT) == EV_NONE) {
        error = "libelf: " + std::string(elf_errmsg(-1));
        return false;
    }
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        error = path + ": cannot open: " + std::strerror(errno);
        return false;
    }
    Elf *elf = elf_begin(fd, ELF_C_READ, nullptr);
    bool found = false;
    for (Elf_Scn *section = nullptr;
         elf != nullptr && (section = elf_nextscn(elf, section)) != nullptr;) {
        GElf_Shdr header;
        if (gelf_getshdr(section, &header) == nullptr || header.sh_type != SHT_SYMTAB) {
            continue;
        }
        Elf_Data *data = elf_getdata(section, nullptr);
        // A section that states no entry size counts as empty, which avoids a division by zero.
        const std::size_t count = header.sh_entsize == 0 ? 0 : header.sh_size / header.sh_entsize;
        for (std::size_t i = 0; data != nullptr && i < count; ++i) {
            GElf_Sym symbol;
            if (gelf_getsym(data, static_cast<int>(i), &symbol) == nullptr) {
                continue;
            }
            // In a symbol table's header, sh_link is the index of the string section that holds
            // its names.
            const char *name = elf_strptr(elf, header.sh_link, symbol.st_name);
            const int type = GELF_ST_TYPE(symbol.st_info);
            if (name == nullptr || *name == '\0' || (type != STT_FUNC && type != STT_OBJECT)) {
                continue;
            }
            // A Thumb function's address has bit 0 set; the code starts one byte lower.
            const Symbol entry{static_cast<std::uint32_t>(symbol.st_value & ~1ull),
                               static_cast<std::uint32_t>(symbol.st_size), type == STT_FUNC};
            symbols[name] = entry;
            // Unlike the assignment above, emplace leaves an existing entry alone, so among
            // overloads sharing a plain name the first one entered keeps it.
            symbols.emplace(plainName(name), entry);
            found = true;
        }
    }
    if (elf == nullptr) {
        error = path + ": not an ELF file: " + elf_errmsg(-1);
    } else if (!found) {
        error = path + ": no symbol table";
    }
    // Failures reach this point too: elf_end accepts null, and the descriptor stays open until
    // libelf has finished with it.
    elf_end(elf);
    close(fd);
    return found;
}

} // namespace emulator
