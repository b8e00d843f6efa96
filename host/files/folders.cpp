/*
 * Works out where the user's files go, makes or checks the folders on the way, and picks names for
 * new pictures. userFolder tries three sources in turn: an absolute path in the environment
 * variable, the line for that variable in user-dirs.dirs as userDirFrom reads it, then the
 * fallback under homeFolder. These lookups create nothing; makeFolders and checkFolders do their
 * work through one shared walk down the path. No state is kept between calls, so each one reads
 * the environment afresh.
 */
#include "host/files/folders.h"

#include "host/command_line/text.h"
#include "host/files/files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

std::string homeFolder() {
    const char *home = std::getenv("HOME");
    // An empty or relative HOME counts as unset, so what is returned is an absolute path or "".
    if (home != nullptr && home[0] == '/') {
        return home;
    }
    const passwd *entry = getpwuid(getuid());
    return entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/' ? entry->pw_dir
                                                                                   : "";
}

std::string userDirFrom(std::string_view text, std::string_view variable, const std::string &home) {
    std::string found;
    // Lines are VARIABLE="VALUE", the value quoted, as xdg-user-dirs-update writes them; the last
    // line for a variable counts.
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = trim(text.substr(0, end));
        // The line is taken off before any test on it, so every continue below still moves on and
        // the loop ends.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Only a prefix test: a longer name that starts with the variable passes here and is
        // dropped below, where '=' must come next.
        if (line.substr(0, variable.size()) != variable) {
            continue;
        }
        line = trim(line.substr(variable.size()));
        if (line.empty() || line[0] != '=') {
            continue;
        }
        line = trim(line.substr(1));
        if (line.size() < 2 || line.front() != '"' || line.back() != '"') {
            continue;
        }
        const std::string_view value = line.substr(1, line.size() - 2);
        std::string folder;
        // substr(5) keeps the slash: with home /home/a, "$HOME/Bilder" becomes /home/a/Bilder.
        if (value.substr(0, 6) == "$HOME/" && !home.empty()) {
            folder = home + std::string(value.substr(5));
        } else if (value.substr(0, 1) == "/") {
            folder = value;
        } else {
            continue;
        }
        // Trailing slashes go so that "$HOME/" compares equal to the home below; the size test
        // keeps a lone "/" whole.
        while (folder.size() > 1 && folder.back() == '/') {
            folder.pop_back();
        }
        // A folder set to the home itself means the user wants none of its own.
        found = folder == home ? "" : folder;
    }
    return found;
}

bool userFolder(const char *variable, const char *fallback, std::string &folder,
                std::string &error) {
    const char *set = std::getenv(variable);
    if (set != nullptr && set[0] == '/') {
        folder = std::string(set) + "/bubblefish";
        return true;
    }
    // An empty home is no failure yet: XDG_CONFIG_HOME may still lead to a file that gives an
    // absolute path.
    const std::string home = homeFolder();
    const char *config = std::getenv("XDG_CONFIG_HOME");
    const std::string configFolder = config != nullptr && config[0] == '/' ? config
                                     : home.empty()                        ? ""
                                                                           : home + "/.config";
    std::string text;
    std::string unread;
    // A file that is absent, unreadable or over 64 KiB is not an error: the reason in `unread` is
    // dropped and the fallback is used.
    if (!configFolder.empty() &&
        readTextFile(configFolder + "/user-dirs.dirs", text, unread, 64 * 1024)) {
        const std::string desktopFolder = userDirFrom(text, variable, home);
        if (!desktopFolder.empty()) {
            folder = desktopFolder + "/bubblefish";
            return true;
        }
    }
    if (home.empty()) {
        error = std::string("no home folder: HOME is not set and the user has none in the "
                            "passwd file (set HOME or ") +
                variable + ")";
        return false;
    }
    folder = home + "/" + fallback + "/bubblefish";
    return true;
}

bool dataFolder(std::string &folder, std::string &error) {
    return userFolder("XDG_DATA_HOME", ".local/share", folder, error);
}

namespace {
// Each folder of the path in turn: one that is there must be a folder; one that is not is made
// with `mode`, when `make` says so.
bool walkFolders(const std::string &folder, bool make, mode_t mode, std::string &error) {
    std::string path;
    // Each pass takes a longer prefix: /a/b gives /a, then /a/b, and `at` becomes npos after the
    // last. The search starts at at + 1, so a leading slash never makes a prefix of its own.
    for (std::size_t at = 0; at != std::string::npos;) {
        const std::size_t next = folder.find('/', at + 1);
        path = folder.substr(0, next);
        struct stat info {};
        if (path.empty()) {
            at = next;
            continue;
        }
        // When making, parents come before children, as mkdir makes one level only. When checking,
        // ENOENT is let through and the walk goes on.
        if (stat(path.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) {
                error = quotedName(path) + " is not a folder";
                return false;
            }
        } else if (errno == ENOENT && lstat(path.c_str(), &info) == 0) {
            // A symbolic link whose target is gone: no folder can be made in its place.
            error = quotedName(path) + " is a link to nothing, not a folder";
            return false;
        } else if (errno != ENOENT || (make && mkdir(path.c_str(), mode) != 0)) {
            error = "cannot make the folder " + quotedName(path) + ": " + std::strerror(errno);
            return false;
        }
        at = next;
    }
    return true;
}
} // namespace

bool makeFolders(const std::string &folder, std::string &error, mode_t mode) {
    return walkFolders(folder, true, mode, error);
}

bool checkFolders(const std::string &folder, std::string &error) {
    return walkFolders(folder, false, 0, error);
}

// `extension` brings its own dot. Gaps are filled: with 1 and 3 taken, the result is 2. lstat
// makes a link to nothing count as taken, and any lstat failure, such as a folder not made yet,
// counts as free.
std::string capturePath(const std::string &folder, const char *extension) {
    for (int n = 1;; ++n) {
        std::string path = folder + "/bubblefish-" + std::to_string(n) + extension;
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0) {
            return path;
        }
    }
}

} // namespace host
