// Saved states and key scripts as files, through the whole-file writes and the checked reads of
// host/files/files.h: the host programs' side of them, which the web page, keeping its states in
// the browser, does without.
#pragma once

#include "host/keyscript.h"

#include <string>

namespace host {

bool saveStateFile(const std::string &path, std::string &error);
bool loadStateFile(const std::string &path, std::string &error);
// A state file's bytes: this game's own, or those of a state RetroArch saved of it, unpacked when
// RetroArch compressed it (RZIP); its RASTATE container is the loader's to open.
bool readStateFile(const std::string &path, std::string &bytes, std::string &error);

bool readKeyScript(const std::string &path, KeyScript &script, std::string &error);
// Writes a script whole or not at all.
bool writeKeyScript(const std::string &path, const KeyScript &script, std::string &error);

} // namespace host
