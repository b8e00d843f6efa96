// Saved states and key scripts as files.
#include "host/files/saved_files.h"

#include "host/files/files.h"
#include "host/state/state.h"

namespace host {

// Joins whole-file reads and writes to the code for states and key scripts: a file is read whole
// before it is parsed, and contents are made whole before they are written.
bool saveStateFile(const std::string &path, std::string &error) {
    return writeFileWhole(path, saveState(), error);
}

bool loadStateFile(const std::string &path, std::string &error) {
    std::string bytes;
    // A file over MAX_STATE_BYTES fails in the read, so restoreState never sees it.
    return readTextFile(path, bytes, error, MAX_STATE_BYTES) && restoreState(bytes, path, error);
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
