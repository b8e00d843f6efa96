// Whole-file reads and writes.
#include "host/files/files.h"

#include "host/command_line/text.h"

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

std::string reason() {
    return std::strerror(errno);
}

const char *kindOf(mode_t mode) {
    return S_ISDIR(mode)    ? "a folder"
           : S_ISCHR(mode)  ? "a character device"
           : S_ISBLK(mode)  ? "a block device"
           : S_ISFIFO(mode) ? "a FIFO"
           : S_ISSOCK(mode) ? "a socket"
                            : "not a regular file";
}

// Named temporaries open now, for the signal handler: fixed storage, so that the handler only
// reads memory and calls unlink, which is safe in a handler. Only a filesystem without unnamed
// files needs them.
constexpr int SLOTS = 16;
char slotPaths[SLOTS][PATH_MAX];
volatile std::sig_atomic_t slotUsed[SLOTS];
// Every signal whose default is to end the program.
// (SIGXFSZ is not among them: every program turns it off, failWritesPastTheSizeLimit.)
constexpr int SIGNALS[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,
                           SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE,   SIGALRM, SIGTERM,
                           SIGXCPU, SIGPROF, SIGIO,   SIGPWR,  SIGVTALRM, SIGSYS,  SIGSTKFLT};
bool namedOnly = false;
bool handlersInstalled = false;

// Whether a signal does what it does by default: a program that handles or ignores it itself
// keeps its way (the desktop player quits cleanly on SIGHUP, and its files are finished or
// removed as it ends).
bool atDefault(int signal) {
    struct sigaction now {};
    return sigaction(signal, nullptr, &now) == 0 && (now.sa_flags & SA_SIGINFO) == 0 &&
           now.sa_handler == SIG_DFL;
}

// The signal would end the program: the temporaries go first, then the signal does what it
// would have done.
void cleanUpAndStop(int signal) {
    for (int slot = 0; slot < SLOTS; ++slot) {
        if (slotUsed[slot] != 0) {
            unlink(slotPaths[slot]);
        }
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void installHandlers() {
    if (handlersInstalled) {
        return;
    }
    handlersInstalled = true;
    struct sigaction action {};
    action.sa_handler = cleanUpAndStop;
    sigemptyset(&action.sa_mask);
    for (int signal : SIGNALS) {
        sigaddset(&action.sa_mask, signal);
    }
    for (int signal : SIGNALS) {
        if (atDefault(signal)) {
            sigaction(signal, &action, nullptr);
        }
    }
}

int takeSlot(const std::string &path) {
    if (path.size() >= PATH_MAX) {
        return -1;
    }
    for (int slot = 0; slot < SLOTS; ++slot) {
        if (slotUsed[slot] == 0) {
            std::memcpy(slotPaths[slot], path.c_str(), path.size() + 1);
            slotUsed[slot] = 1;
            return slot;
        }
    }
    return -1;
}

// The kernel's rule for links in shared folders (fs.protected_symlinks): a link in a sticky
// folder that anyone may write in is followed only by its owner or the folder's owner. A rename
// never asks the kernel to follow the link, so the rule is kept here.
bool linkMayBeFollowed(const std::string &link, const struct stat &info) {
    struct stat folder {};
    if (stat(folderOf(link).c_str(), &folder) != 0) {
        return true;
    }
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return !shared || info.st_uid == geteuid() || info.st_uid == folder.st_uid;
}

// Where a write to `path` lands: the path itself, or the file a link leads to.
bool resolveTarget(const std::string &path, std::string &resolved, std::string &error) {
    struct stat link {};
    if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
        resolved = path;
        return true;
    }
    // Each link of a chain, as the kernel would follow it.
    std::string step = path;
    for (int hops = 0; hops < 40 && lstat(step.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
         ++hops) {
        if (!linkMayBeFollowed(step, link)) {
            error = shownName(path) + ": a link that another user made in a shared folder; not "
                                      "followed";
            return false;
        }
        char to[PATH_MAX];
        const ssize_t size = readlink(step.c_str(), to, sizeof to - 1);
        if (size < 0) {
            break;
        }
        const std::string next(to, static_cast<std::size_t>(size));
        if (next.front() == '/') {
            step = next;
        } else {
            step = folderOf(step);
            step += '/';
            step += next;
        }
    }
    char buffer[PATH_MAX];
    if (realpath(path.c_str(), buffer) == nullptr) {
        error = shownName(path) + ": a link to nothing that can be written (" + reason() + ")";
        return false;
    }
    resolved = buffer;
    return true;
}

// The temporary's name beside the file, with six letters nobody can guess in place of the Xs.
std::string temporaryPattern(const std::string &file) {
    return folderOf(file) + "/." + nameOf(file) + ".XXXXXX";
}

// The names a write makes must fit the folder's limits: the temporary's is the longest.
bool namesFit(const std::string &file, std::string &error) {
    const long nameMax = pathconf(folderOf(file).c_str(), _PC_NAME_MAX);
    const std::size_t longestName = static_cast<std::size_t>(nameMax > 0 ? nameMax : NAME_MAX);
    const std::size_t extra = temporaryPattern(file).size() - file.size();
    if (nameOf(file).size() + extra > longestName) {
        error =
            "file name too long (at most " + std::to_string(longestName - extra) + " bytes here)";
        return false;
    }
    if (temporaryPattern(file).size() >= PATH_MAX) {
        error = "path too long (at most " + std::to_string(PATH_MAX - 1 - extra) + " bytes)";
        return false;
    }
    return true;
}

// Links an unnamed file into the folder under `path`, through its name in /proc (which open()
// made sure of); fails with EEXIST if the name is taken.
bool linkUnnamed(int descriptor, const std::string &path) {
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
    return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// A name nobody can guess beside `file`, not yet taken when it was made.
std::string unguessedName(const std::string &file) {
    constexpr char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = temporaryPattern(file);
    unsigned char noise[6] = {};
    if (getentropy(noise, sizeof noise) != 0) {
        // Without the kernel's noise the name is still never one that is taken: linking refuses it.
    }
    for (std::size_t i = 0; i < 6; ++i) {
        name[name.size() - 6 + i] = LETTERS[noise[i] % (sizeof LETTERS - 1)];
    }
    return name;
}

} // namespace

void failWritesPastTheSizeLimit() {
    if (atDefault(SIGXFSZ)) {
        std::signal(SIGXFSZ, SIG_IGN);
    }
}

SignalsHeld::SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before_);
}

SignalsHeld::~SignalsHeld() {
    sigprocmask(SIG_SETMASK, &before_, nullptr);
}

void useNamedTemporaries(bool on) {
    namedOnly = on;
}

std::string folderOf(const std::string &path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string &path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool checkOutputOverInputs(const std::string &label, const std::string &path,
                           const std::vector<InputFile> &inputs, std::string &error) {
    if (!checkOutput(path, error)) {
        error.insert(0, label + ": ");
        return false;
    }
    for (const InputFile &input : inputs) {
        if (!input.path.empty() && sameFile(path, input.path)) {
            error = label + ": " + shownName(path) + " is " + input.what;
            return false;
        }
    }
    return true;
}

bool checkFolder(const std::string &folder, std::string &error) {
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0) {
        error = "no such folder " + quotedName(folder);
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        error = quotedName(folder) + " is not a folder";
        return false;
    }
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        error = "cannot write in " + quotedName(folder);
        return false;
    }
    return true;
}

bool readTextFile(const std::string &path, std::string &text, std::string &error,
                  std::size_t limit) {
    // O_NONBLOCK, so that a FIFO cannot hold the open; only a regular file is read from.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        error = shownName(path) + ": cannot read: " + reason();
        return false;
    }
    struct stat info {};
    bool ok = fstat(descriptor, &info) == 0;
    if (ok && !S_ISREG(info.st_mode)) {
        error = shownName(path) + ": " + kindOf(info.st_mode) + ", not a file to read";
        ok = false;
    } else if (ok && static_cast<std::uint64_t>(info.st_size) > limit) {
        error = shownName(path) + ": too large (over " + std::to_string(limit) + " bytes)";
        ok = false;
    }
    text.clear();
    char buffer[65536];
    while (ok) {
        const ssize_t got = read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = shownName(path) + ": cannot read: " + reason();
            ok = false;
        } else if (got == 0) {
            break;
        } else if (text.size() + static_cast<std::size_t>(got) > limit) {
            error = shownName(path) + ": too large (over " + std::to_string(limit) + " bytes)";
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
    const std::string shown = shownName(path);
    struct stat info {};
    if (stat(target.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) {
            error = shown + ": " + kindOf(info.st_mode) + ", not a file that can be written";
            return false;
        }
        if (access(target.c_str(), W_OK) != 0) {
            error = shown + ": cannot write: " + reason();
            return false;
        }
    } else if (errno != ENOENT) {
        error = shown + ": " + reason();
        return false;
    }
    if (!checkFolder(folderOf(target), error) || !namesFit(target, error)) {
        error.insert(0, shown + ": ");
        return false;
    }
    return true;
}

bool sameFile(const std::string &a, const std::string &b) {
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

// An unnamed file in the target's folder where the filesystem has them (O_TMPFILE): until it is
// linked in, nothing of it can be left behind, whatever ends the program. Elsewhere a named
// temporary, registered for the signal handler before any signal can come between.
bool PartFile::open(const std::string &target, std::string &error) {
    discard();
    if (!checkOutput(target, error) || !resolveTarget(target, final_, error)) {
        return false;
    }
    target_ = target;
    failWritesPastTheSizeLimit();
    if (!namedOnly && access("/proc/self/fd", X_OK) == 0) {
        descriptor_ = ::open(folderOf(final_).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (descriptor_ >= 0) {
            return true;
        }
    }
    installHandlers();
    std::string pattern = temporaryPattern(final_);
    const SignalsHeld held;
    descriptor_ = mkostemp(pattern.data(), O_CLOEXEC);
    if (descriptor_ < 0) {
        error = shownName(target) + ": cannot write: " + reason();
        return false;
    }
    temporary_ = pattern;
    slot_ = takeSlot(temporary_);
    return true;
}

bool PartFile::write(const void *data, std::size_t size, std::string &error) {
    const char *bytes = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t put = ::write(descriptor_, bytes, size);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put < 0) {
            error = shownName(target_) + ": cannot write: " + reason();
            return false;
        }
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

// A file that is there keeps its permissions, and its owner and group where this process may
// give them; a new one gets the usual permissions for a new file.
bool PartFile::takeOver() {
    struct stat info {};
    mode_t mode = 0;
    if (stat(final_.c_str(), &info) == 0) {
        mode = info.st_mode & 07777;
        if (fchown(descriptor_, info.st_uid, info.st_gid) != 0) {
            // Not ours to give: the file becomes this user's, as any editor's would.
        }
    } else {
        mode = umask(0);
        umask(mode);
        mode = 0666 & ~mode;
    }
    return fchmod(descriptor_, mode) == 0 && fsync(descriptor_) == 0;
}

// An unnamed file goes straight to its name when that is free; over a file that is there it is
// linked in beside it and renamed over it, with signals held off between the two.
bool PartFile::placeUnnamed() {
    const SignalsHeld held;
    if (linkUnnamed(descriptor_, final_)) {
        return true;
    }
    if (errno != EEXIST) {
        return false;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string beside = unguessedName(final_);
        if (linkUnnamed(descriptor_, beside)) {
            if (std::rename(beside.c_str(), final_.c_str()) == 0) {
                return true;
            }
            const int failure = errno;
            unlink(beside.c_str());
            errno = failure;
            return false;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

bool PartFile::commit(std::string &error) {
    if (descriptor_ < 0) {
        error = shownName(target_) + ": nothing to write";
        return false;
    }
    bool placed = takeOver();
    if (placed && temporary_.empty()) {
        placed = placeUnnamed();
    } else if (placed) {
        placed = std::rename(temporary_.c_str(), final_.c_str()) == 0;
        if (placed) {
            temporary_.clear(); // renamed into place: nothing left to remove
        }
    }
    const int placeFailure = errno;
    const bool closed = close(descriptor_) == 0;
    descriptor_ = -1;
    if (!placed || !closed) {
        errno = placed ? errno : placeFailure;
        error = shownName(target_) + ": cannot write: " + reason();
        discard();
        return false;
    }
    discard();
    return true;
}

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
        slotUsed[slot_] = 0;
        slot_ = -1;
    }
}

bool writeFileWhole(const std::string &path, const std::string &contents, std::string &error) {
    PartFile file;
    return file.open(path, error) && file.write(contents.data(), contents.size(), error) &&
           file.commit(error);
}

} // namespace host
