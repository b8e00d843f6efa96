// The user's folders, for every program of the game's that keeps files of its own: the home, the
// data folder (the desktop player's states, the board's database), the desktop's folders (where
// pictures go), the folders made on the way to them, and the names of new pictures.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace host {

// The user's home: $HOME, else the one the passwd file gives; "" when there is neither.
std::string homeFolder();

// A folder of the user's with "/bubblefish" after it: $VARIABLE, else the folder the desktop's
// user-dirs.dirs file gives for VARIABLE (in $XDG_CONFIG_HOME, else ~/.config), else
// HOME/FALLBACK. False, with the reason, when a home is needed and there is none.
bool userFolder(const char *variable, const char *fallback, std::string &folder,
                std::string &error);

// The user's data folder for the game: $XDG_DATA_HOME/bubblefish, else
// HOME/.local/share/bubblefish (HOME as homeFolder finds it). False, with the reason, when there
// is no home.
bool dataFolder(std::string &folder, std::string &error);

// The folder a user-dirs.dirs text gives for VARIABLE: a line VARIABLE="$HOME/Bilder" or
// VARIABLE="/absolute/path"; "" when it gives none, or one that is not a folder of its own.
std::string userDirFrom(std::string_view text, std::string_view variable, const std::string &home);

// The folder and every folder above it, made where missing, with `mode` (less the umask): 0700
// for a folder that is the user's alone.
bool makeFolders(const std::string &folder, std::string &error, mode_t mode = 0755);
// The same check without making anything: a part of the path that is there and is no folder
// ("'afile' is not a folder") is refused; what is not there yet is made when first needed.
bool checkFolders(const std::string &folder, std::string &error);

// FOLDER/bubblefish-N.EXTENSION for the first N that is free.
std::string capturePath(const std::string &folder, const char *extension);

} // namespace host
