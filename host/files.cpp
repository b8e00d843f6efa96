// Whole-file reads and writes.
#include "host/files.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {
namespace {

// Reads errno, so it has to be called before any other call can change it.
std::string reason() {
    return std::strerror(errno);
}

// Callers ask only once S_ISREG has failed, so the last branch covers whatever kind is left.
const char *kindOf(mode_t mode) {
    return S_ISDIR(mode)    ? "a folder"
           : S_ISCHR(mode)  ? "a character device"
           : S_ISBLK(mode)  ? "a block device"
           : S_ISFIFO(mode) ? "a FIFO"
           : S_ISSOCK(mode) ? "a socket"
                            : "not a regular file";
}

// The temporaries open now, for the signal handler: fixed storage, so that the handler only
// reads memory and calls unlink, which is safe in a handler.
constexpr int SLOTS = 16;
char slotPaths[SLOTS][PATH_MAX];
// Nonzero while the path of the same index in slotPaths names a temporary to remove; volatile
// sig_atomic_t because the handler reads it between any two steps of the program.
volatile std::sig_atomic_t slotUsed[SLOTS];
constexpr int SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
// What each signal did before installHandlers, at the same index as in SIGNALS.
struct sigaction previous[sizeof SIGNALS / sizeof SIGNALS[0]];
bool handlersInstalled = false;

// A program that handles the signal itself (the desktop player quits cleanly on it) keeps its
// handler, and its files are finished or removed as it ends. Otherwise the signal would end the
// program: the temporaries go first, then the signal does what it would have done.
void cleanUpAndStop(int signal) {
    for (std::size_t i = 0; i < sizeof SIGNALS / sizeof SIGNALS[0]; ++i) {
        if (SIGNALS[i] != signal) {
            continue;
        }
        if (previous[i].sa_handler != SIG_DFL && previous[i].sa_handler != SIG_IGN &&
            (previous[i].sa_flags & SA_SIGINFO) == 0) {
            previous[i].sa_handler(signal);
            return;
        }
        // A signal that was ignored before stays without effect: the program goes on, so its
        // temporaries must stay too.
        if (previous[i].sa_handler == SIG_IGN) {
            return;
        }
    }
    for (int slot = 0; slot < SLOTS; ++slot) {
        if (slotUsed[slot] != 0) {
            unlink(slotPaths[slot]);
        }
    }
    // The handler's mask holds this signal back while it runs, so the raised one stays pending and
    // ends the program once the handler returns, with the signal as the recorded cause.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Runs its body once only: a second pass would store cleanUpAndStop itself in `previous`, and the
// handler would then call itself without end.
void installHandlers() {
    if (handlersInstalled) {
        return;
    }
    handlersInstalled = true;
    for (std::size_t i = 0; i < sizeof SIGNALS / sizeof SIGNALS[0]; ++i) {
        struct sigaction action {};
        action.sa_handler = cleanUpAndStop;
        sigemptyset(&action.sa_mask);
        // All the signals are blocked while the handler runs, so a second one cannot interrupt the
        // cleaning up.
        for (int other : SIGNALS) {
            sigaddset(&action.sa_mask, other);
        }
        sigaction(SIGNALS[i], &action, &previous[i]);
    }
}

// Returns the slot's index, or -1 when the path with its closing zero does not fit or all 16 slots
// are taken. PartFile writes on without a slot; only the signal handler does not know of that
// temporary.
int takeSlot(const std::string &path) {
    if (path.size() >= PATH_MAX) {
        return -1;
    }
    for (int slot = 0; slot < SLOTS; ++slot) {
        if (slotUsed[slot] == 0) {
            // The path goes in before the slot is marked, since the handler unlinks the path of
            // every marked slot.
            std::memcpy(slotPaths[slot], path.c_str(), path.size() + 1);
            slotUsed[slot] = 1;
            return slot;
        }
    }
    return -1;
}

// Where a write to `path` lands: the path itself, or the file a link leads to.
bool resolveTarget(const std::string &path, std::string &resolved, std::string &error) {
    struct stat link {};
    // A path that lstat cannot find counts as a file still to be made, not as an error.
    if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
        resolved = path;
        return true;
    }
    char buffer[PATH_MAX];
    // A rename onto a link would replace the link itself, so the real file behind it is needed.
    // realpath fails if that file does not exist.
    if (realpath(path.c_str(), buffer) == nullptr) {
        error = path + ": a link to nothing that can be written (" + reason() + ")";
        return false;
    }
    resolved = buffer;
    return true;
}

} // namespace

std::string folderOf(const std::string &path) {
    const auto slash = path.rfind('/');
    // "out/a.bin" gives "out"; "/a.bin" gives "/", where the plain substring would be empty.
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string &path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool checkFolder(const std::string &folder, std::string &error) {
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        error = "no such folder '" + folder + "'";
        return false;
    }
    // Making or renaming an entry in a folder takes both write and search permission.
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        error = "cannot write in '" + folder + "'";
        return false;
    }
    return true;
}

bool readTextFile(const std::string &path, std::string &text, std::string &error,
                  std::size_t limit) {
    // O_NONBLOCK, so that a FIFO cannot hold the open; only a regular file is read from.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        error = path + ": cannot read: " + reason();
        return false;
    }
    struct stat info {};
    // Asks about the opened descriptor, not the path, so the answer is for the very file that is
    // read below.
    bool ok = fstat(descriptor, &info) == 0;
    if (ok && !S_ISREG(info.st_mode)) {
        error = path + ": " + kindOf(info.st_mode) + ", not a file to read";
        ok = false;
    } else if (ok && static_cast<std::uint64_t>(info.st_size) > limit) {
        error = path + ": too large (over " + std::to_string(limit) + " bytes)";
        ok = false;
    }
    // Cleared even when a check above has failed; only a failed open leaves the caller's text as
    // it was.
    text.clear();
    char buffer[65536];
    while (ok) {
        const ssize_t got = read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = path + ": cannot read: " + reason();
            ok = false;
        } else if (got == 0) {
            break;
        } else if (text.size() + static_cast<std::size_t>(got) > limit) {
            error = path + ": too large (over " + std::to_string(limit) + " bytes)";
            ok = false;
        } else {
            text.append(buffer, static_cast<std::size_t>(got));
        }
    }
    close(descriptor);
    return ok;
}

bool checkOutput(const std::string &path, std::string &error) {
    if (path.empty()) {
        error = "an empty file name";
        return false;
    }
    std::string target;
    if (!resolveTarget(path, target, error)) {
        return false;
    }
    struct stat info {};
    if (stat(target.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) {
            error = path + ": " + kindOf(info.st_mode) + ", not a file that can be written";
            return false;
        }
        if (access(target.c_str(), W_OK) != 0) {
            error = path + ": cannot write: " + reason();
            return false;
        }
    } else if (errno != ENOENT) {
        error = path + ": " + reason();
        return false;
    }
    // Needed for an existing file too: the temporary is made in this folder and renamed there.
    if (!checkFolder(folderOf(target), error)) {
        error.insert(0, path + ": ");
        return false;
    }
    return true;
}

bool sameFile(const std::string &a, const std::string &b) {
    // Leaves the name empty for a path that exists. So an existing folder "out" and a missing
    // "out/x" share device and inode but differ in name, "" against "x". Two missing files match
    // as "out/x" and "./out/x" do, by folder and name.
    const auto identity = [](const std::string &path, struct stat &info, std::string &name) {
        name.clear();
        if (stat(path.c_str(), &info) == 0) {
            return true;
        }
        name = nameOf(path);
        return stat(folderOf(path).c_str(), &info) == 0;
    };
    struct stat first {};
    struct stat second {};
    std::string firstName;
    std::string secondName;
    return identity(a, first, firstName) && identity(b, second, secondName) &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino &&
           firstName == secondName;
}

PartFile::~PartFile() {
    discard();
}

bool PartFile::open(const std::string &target, std::string &error) {
    // Drops an unfinished file from an earlier open, so one PartFile can be used again.
    discard();
    if (!checkOutput(target, error) || !resolveTarget(target, final_, error)) {
        return false;
    }
    target_ = target;
    // For "out/a.bin" this is "out/.a.bin.XXXXXX". Being in the same folder keeps the later rename
    // within one directory.
    std::string pattern = folderOf(final_) + "/." + nameOf(final_) + ".XXXXXX";
    // Replaces the Xs in `pattern` itself, which is why the name is kept only after this succeeds.
    descriptor_ = mkostemp(pattern.data(), O_CLOEXEC);
    if (descriptor_ < 0) {
        error = target + ": cannot write: " + reason();
        return false;
    }
    temporary_ = pattern;
    installHandlers();
    slot_ = takeSlot(temporary_);
    return true;
}

// A failure leaves the temporary open; discard or the destructor removes it.
bool PartFile::write(const void *data, std::size_t size, std::string &error) {
    const char *bytes = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t put = ::write(descriptor_, bytes, size);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put < 0) {
            error = target_ + ": cannot write: " + reason();
            return false;
        }
        // One call may take only part: of 10 bytes with 4 written, the next turn offers the
        // remaining 6.
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

bool PartFile::commit(std::string &error) {
    if (descriptor_ < 0) {
        error = target_ + ": nothing to write";
        return false;
    }
    struct stat info {};
    mode_t mode = 0;
    // mkostemp makes the file for its owner alone, so the permissions must be set before the
    // rename.
    if (stat(final_.c_str(), &info) == 0) {
        mode = info.st_mode & 07777;
    } else {
        // The mask can only be read by setting it, so it is put back at once. With 022 a new file
        // gets 0666 & ~022 = 0644.
        mode = umask(0);
        umask(mode);
        mode = 0666 & ~mode;
    }
    // The data is synced before the rename, so the final name is not given to contents still
    // waiting to be written out.
    const bool written = fchmod(descriptor_, mode) == 0 && fsync(descriptor_) == 0;
    const bool closed = close(descriptor_) == 0;
    // Cleared whether or not close succeeded, so that discard does not close the same number
    // again.
    descriptor_ = -1;
    if (!written || !closed || std::rename(temporary_.c_str(), final_.c_str()) != 0) {
        error = target_ + ": cannot write: " + reason();
        discard();
        return false;
    }
    temporary_.clear(); // renamed into place: nothing left to remove
    // With the descriptor and name already cleared, this only frees the slot.
    discard();
    return true;
}

// Each part is reset as it is released, so calling this again does nothing.
void PartFile::discard() {
    if (descriptor_ >= 0) {
        close(descriptor_);
        descriptor_ = -1;
    }
    if (!temporary_.empty()) {
        unlink(temporary_.c_str());
        temporary_.clear();
    }
    if (slot_ >= 0) {
        // Freed only after the unlink, so the handler still knows the file until it is gone.
        slotUsed[slot_] = 0;
        slot_ = -1;
    }
}

// The first step to fail sets the error and skips the rest; the destructor then removes the
// temporary, leaving any old file as it was.
bool writeFileWhole(const std::string &path, const std::string &contents, std::string &error) {
    PartFile file;
    return file.open(path, error) && file.write(contents.data(), contents.size(), error) &&
           file.commit(error);
}

} // namespace host
