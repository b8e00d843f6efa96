// Saved states and key scripts as files.
#include "host/files/saved_files.h"

#include "host/command_line/text.h"
#include "host/files/files.h"
#include "host/state/retroarch.h"
#include "host/state/state.h"

#include <zlib.h>

#include <algorithm>

namespace host {
namespace {

// A RetroArch compressed file's contents: the header (20 bytes), then chunks of a size and
// zlib's data, each at most the chunk size once inflated, to the size the header gives. False,
// with why, for one that is cut short, damaged or too large to hold a state.
bool unpackRzip(std::string_view packed, std::string &bytes, std::string &why) {
    constexpr std::size_t HEADER = 20;
    if (packed.size() < HEADER || packed[7] != '#') {
        why = "a compressed RetroArch state cut short";
        return false;
    }
    const std::uint64_t chunk = littleEndian(packed, 8, 4);
    const std::uint64_t total = littleEndian(packed, 12, 8);
    // The container around a state adds a few blocks' headers to it.
    if (total > MAX_STATE_BYTES + 64) {
        why = std::string("a compressed RetroArch state ") + std::string(TOO_LARGE);
        return false;
    }
    if (chunk == 0 && total != 0) {
        why = "a damaged compressed RetroArch state (chunks of no size)";
        return false;
    }
    bytes.clear();
    std::size_t at = HEADER;
    while (bytes.size() < total) {
        if (packed.size() - at < 4) {
            why = "a compressed RetroArch state cut short";
            return false;
        }
        const std::uint64_t size = littleEndian(packed, at, 4);
        at += 4;
        if (size > packed.size() - at) {
            why = "a compressed RetroArch state cut short";
            return false;
        }
        // Each chunk inflates straight onto the end of what is unpacked so far.
        const std::size_t had = bytes.size();
        const std::size_t room =
            static_cast<std::size_t>(std::min<std::uint64_t>(chunk, total - had));
        bytes.resize(had + room);
        uLongf made = static_cast<uLongf>(room);
        if (uncompress(reinterpret_cast<Bytef *>(bytes.data() + had), &made,
                       reinterpret_cast<const Bytef *>(packed.data() + at),
                       static_cast<uLong>(size)) != Z_OK ||
            made == 0) {
            why = "a damaged compressed RetroArch state";
            return false;
        }
        bytes.resize(had + made);
        at += static_cast<std::size_t>(size);
    }
    return true;
}

} // namespace

bool readStateFile(const std::string &path, std::string &bytes, std::string &error) {
    // A compressed RetroArch state is a few hundred bytes; the state it holds, at most a state's.
    if (!readTextFile(path, bytes, error, MAX_STATE_BYTES)) {
        return false;
    }
    if (!isRzip(bytes)) {
        return true;
    }
    std::string unpacked;
    std::string why;
    if (!unpackRzip(bytes, unpacked, why)) {
        error = shownName(path) + ": " + why;
        return false;
    }
    bytes = std::move(unpacked);
    return true;
}

// Joins whole-file reads and writes to the code for states and key scripts: a file is read whole
// before it is parsed, and contents are made whole before they are written.
bool saveStateFile(const std::string &path, std::string &error) {
    return writeFileWhole(path, saveState(), error);
}

bool loadStateFile(const std::string &path, std::string &error) {
    std::string bytes;
    return readStateFile(path, bytes, error) && restoreState(bytes, path, error);
}

bool readKeyScript(const std::string &path, KeyScript &script, std::string &error) {
    std::string text;
    if (!readTextFile(path, text, error)) {
        return false;
    }
    return parseKeyScript(text, path, script, error);
}

bool writeKeyScript(const std::string &path, const KeyScript &script, std::string &error) {
    return writeFileWhole(path, formatKeyScript(script), error);
}

} // namespace host
