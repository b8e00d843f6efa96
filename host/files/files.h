// Files that host programs read and write: whole or not at all. An output is checked before
// anything runs, written to an unnamed file in its folder (or, where the filesystem has none, a
// temporary beside it with a name nobody can guess) and put in place only once it is complete.
// Nothing is left behind when the program ends half way: an unnamed file has nothing to leave, and
// a named temporary goes again on any signal that would end the program. The romheader tool,
// built on its own, compiles this file too.
#pragma once

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// Reads a whole regular file; refuses one larger than `limit` bytes, a folder, a device, a FIFO.
bool readTextFile(const std::string &path, std::string &text, std::string &error,
                  std::size_t limit = 64 * 1024 * 1024);

// Refuses, before anything is written: a path that exists and is not a regular file (a folder,
// device, FIFO or socket), a file that may not be written, a link that leads nowhere or that
// the kernel would not follow (another user's, in a shared sticky folder), a folder that does not
// exist or cannot take a new file, and a name too long for the temporary it is written through. A
// link to a file is written through; a file with other hard links is replaced, not written into.
bool checkOutput(const std::string &path, std::string &error);

// A file a program reads, with what it is to the program ("the key script").
struct InputFile {
    const char *what;
    std::string path;
};

// checkOutput, and then refuses an output that is one of the inputs (by name or through a link),
// saying "LABEL: 'F' is the key script". Inputs with no path are left out.
bool checkOutputOverInputs(const std::string &label, const std::string &path,
                           const std::vector<InputFile> &inputs, std::string &error);

// Refuses a folder that does not exist or cannot take a new file, saying "no such folder 'F'"
// or "cannot write in 'F'".
bool checkFolder(const std::string &folder, std::string &error);

// Whether two paths name the same file, by device and inode: the file's own for one that
// exists, else its folder's and its name.
bool sameFile(const std::string &a, const std::string &b);

// A file being written beside its target (beside the file a link leads to), unnamed or in a
// temporary made exclusively, never through a link. commit() gives it the target's permissions,
// owner and group (the usual ones for a new file) and puts it in the target's place; otherwise it
// is gone when discarded, destroyed, or the program is ended by a signal.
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
    bool takeOver();
    bool placeUnnamed();

    std::string target_;    // as given, for messages
    std::string final_;     // where the file goes: the target, or the file its link leads to
    std::string temporary_; // beside final_, when the file is not unnamed
    int descriptor_ = -1;
    int slot_ = -1; // in the list the signal handler cleans up
};

// Holds off every signal that can be held off, for as long as it lives: what it guards is done
// whole or not begun when a signal ends the program.
class SignalsHeld {
  public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld &) = delete;
    SignalsHeld &operator=(const SignalsHeld &) = delete;

  private:
    sigset_t before_;
};

// A write past the file-size limit (ulimit -f) would end the program with SIGXFSZ. Ignored, the
// write fails with "File too large" instead, and the program says so in its one line, as on a
// full disk. Every program calls it first thing; a handler of the program's own stays.
void failWritesPastTheSizeLimit();

// Named temporaries even where unnamed files can be made, for the tests of that way.
void useNamedTemporaries(bool on);

// Writes a whole file through a PartFile.
bool writeFileWhole(const std::string &path, const std::string &contents, std::string &error);

// The folder part of a path ("." for a bare name), and the name after the last slash.
std::string folderOf(const std::string &path);
std::string nameOf(const std::string &path);

} // namespace host
