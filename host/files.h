// Files that host programs read and write: whole or not at all. An output is checked before
// anything runs, written to a temporary beside it with a name nobody can guess, and renamed into
// place only once it is complete; the temporary goes again if the program is stopped by SIGINT,
// SIGTERM or SIGHUP. The romheader tool, built on its own, compiles this file too.
#pragma once

#include <cstdint>
#include <string>

namespace host {

// Reads a whole regular file; refuses one larger than `limit` bytes, a folder, a device, a FIFO.
bool readTextFile(const std::string &path, std::string &text, std::string &error,
                  std::size_t limit = 64 * 1024 * 1024);

// Refuses, before anything is written: a path that exists and is not a regular file (a folder,
// device, FIFO or socket), a file that may not be written, a link that leads nowhere, and a
// folder that does not exist or cannot take a new file. A link to a file is written through.
bool checkOutput(const std::string &path, std::string &error);

// Refuses a folder that does not exist or cannot take a new file, saying "no such folder 'F'"
// or "cannot write in 'F'".
bool checkFolder(const std::string &folder, std::string &error);

// Whether two paths name the same file, by device and inode: the file's own for one that
// exists, else its folder's and its name.
bool sameFile(const std::string &a, const std::string &b);

// A file being written in a temporary beside its target (beside the file a link leads to). The
// temporary is made exclusively, never through a link. commit() gives it the target's
// permissions (the usual ones for a new file) and renames it over the target; otherwise it is
// removed, when discarded, destroyed, or the program is stopped by a signal.
class PartFile {
  public:
    PartFile() = default;
    ~PartFile();
    PartFile(const PartFile &) = delete;
    PartFile &operator=(const PartFile &) = delete;

    bool open(const std::string &target, std::string &error);
    int descriptor() const { return descriptor_; }
    bool write(const void *data, std::size_t size, std::string &error);
    bool commit(std::string &error);
    void discard();
    bool isOpen() const { return descriptor_ >= 0; }

  private:
    std::string target_;    // as given, for messages
    std::string final_;     // where the file goes: the target, or the file its link leads to
    std::string temporary_; // beside final_
    int descriptor_ = -1;
    int slot_ = -1; // in the list the signal handler cleans up
};

// Writes a whole file through a PartFile.
bool writeFileWhole(const std::string &path, const std::string &contents, std::string &error);

// The folder part of a path ("." for a bare name), and the name after the last slash.
std::string folderOf(const std::string &path);
std::string nameOf(const std::string &path);

} // namespace host
