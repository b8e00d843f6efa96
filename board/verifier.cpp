// The runner in a child process: the keys go in on its standard input, its one line of JSON
// comes out on its standard output, and nothing else of the board is open to it.
#include "board/verifier.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace board {
namespace {

// A started runner and the board's ends of its three pipes; -1 marks an end already closed.
// Whoever gets one from start() owns it: the pipe ends have to be closed and the pid waited for,
// or descriptors and a zombie process stay behind.
struct Child {
    pid_t pid = -1;
    int in = -1;  // its standard input
    int out = -1; // its standard output
    int err = -1; // its standard error
};

// Setting the descriptor to -1 makes a second close harmless, and it is also how replay() takes a
// finished pipe out of its poll.
void closeFd(int &fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

// Starts `argv` with its limits. Only async-signal-safe calls between fork and exec: this
// process has other threads.
bool start(const std::vector<std::string> &words, const Limits &limits, Child &child,
           std::string &error) {
    int in[2];
    int out[2];
    int err[2];
    // Close-on-exec keeps these ends out of a child that another thread starts at the same moment.
    // A stray copy of the write end would keep this runner from seeing the end of its input. dup2
    // clears the flag on the copies the runner does use.
    if (pipe2(in, O_CLOEXEC) != 0) {
        error = std::string("cannot start the replay: ") + std::strerror(errno);
        return false;
    }
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        error = std::string("cannot start the replay: ") + std::strerror(errno);
        return false;
    }
    if (pipe2(err, O_CLOEXEC) != 0) {
        for (int fd : {in[0], in[1], out[0], out[1]}) {
            close(fd);
        }
        error = std::string("cannot start the replay: ") + std::strerror(errno);
        return false;
    }
    // Built before the fork because allocating memory is not async-signal-safe. The pointers lead
    // into `words`, which outlives the exec.
    std::vector<char *> argv;
    argv.reserve(words.size() + 1);
    for (const std::string &word : words) {
        argv.push_back(const_cast<char *>(word.c_str()));
    }
    argv.push_back(nullptr);
    // The soft limit raises SIGXCPU and the hard one, a second later, SIGKILL: with cpuSeconds at
    // 10, the signals come at 10 and 11 seconds of processor time.
    const rlimit cpu{static_cast<rlim_t>(limits.cpuSeconds),
                     static_cast<rlim_t>(limits.cpuSeconds + 1)};
    const rlimit memory{limits.memoryBytes, limits.memoryBytes};
    const rlimit noFiles{0, 0};
    sigset_t none;
    sigemptyset(&none);
    const pid_t board = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // A replay ends with the board that started it, however the board ends (kill -9 too):
        // the kernel kills it when the thread that started it is gone, and a board that was
        // gone before this line leaves it nobody to answer to.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != board) {
            _exit(127);
        }
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        // Nothing else of the board's: not its sockets, not its database.
        close_range(3, ~0U, 0);
        // Limits set here survive the exec, so they bind the runner from its first instruction. A
        // file size of zero stops it writing regular files but leaves its pipes alone.
        setrlimit(RLIMIT_CPU, &cpu);
        setrlimit(RLIMIT_AS, &memory);
        setrlimit(RLIMIT_FSIZE, &noFiles);
        setrlimit(RLIMIT_CORE, &noFiles);
        // The board holds off its stopping signals and ignores broken pipes; the runner does not.
        signal(SIGPIPE, SIG_DFL);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and buffered output copied
        // from the board, which exit would run a second time.
        _exit(127);
    }
    // The child's ends must go from this process: while the board held a write end of its own,
    // reading the output would never come to an end.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (pid < 0) {
        close(in[1]);
        close(out[0]);
        close(err[0]);
        error = std::string("cannot start the replay: ") + std::strerror(errno);
        return false;
    }
    child = {pid, in[1], out[0], err[0]};
    // Only the input is non-blocking. A blocking write of long keys could stall on a full pipe
    // while the runner stalls on its own unread output.
    fcntl(child.in, F_SETFL, O_NONBLOCK);
    return true;
}

} // namespace

// Looks beside the running executable, then in two sibling folders: from /opt/build/board/server
// it tries /opt/build/board, then /opt/build/headless, then /opt/build/games. `program` serves
// only when /proc/self/exe cannot be read. When no candidate is a regular file the first path is
// returned anyway, so the failure shows when the runner is started.
std::string runnerBeside(const std::string &program) {
    char own[4096];
    const ssize_t size = readlink("/proc/self/exe", own, sizeof own - 1);
    std::string folder = size > 0 ? std::string(own, static_cast<std::size_t>(size)) : program;
    folder.resize(folder.rfind('/') == std::string::npos ? 0 : folder.rfind('/'));
    for (const std::string &candidate :
         {folder + "/bubblefish-run", folder + "/../headless/bubblefish-run",
          folder + "/../games/bubblefish-run"}) {
        struct stat info {};
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            return candidate;
        }
    }
    return folder + "/bubblefish-run";
}

// Feeds the keys and gathers both outputs in one loop on the calling thread, then reaps the runner
// and judges it by processor time, signal, exit status and output, in that order. `waiting` runs
// on this same thread, so the pipes stand still until it returns.
Replayed replay(const std::string &runner, const std::string &keys, std::uint64_t frames,
                const Limits &limits, const std::function<void()> &waiting, Ending &ending,
                std::string &why) {
    Child child;
    if (!start({runner, "--verify", "--frames", std::to_string(frames), "--keys", "-"}, limits,
               child, why)) {
        return Replayed::Fault;
    }
    const auto began = std::chrono::steady_clock::now();
    auto lastCall = began;
    std::size_t written = 0;
    std::string said;
    std::string complaint;
    bool timedOut = false;
    // Ends when both outputs are closed; unfinished input does not hold it, since a runner may
    // stop before reading all its keys.
    while (child.out >= 0 || child.err >= 0) {
        const auto now = std::chrono::steady_clock::now();
        if (now - began > limits.wall) {
            timedOut = true;
            kill(child.pid, SIGKILL);
            break;
        }
        if (now - lastCall >= limits.every) {
            lastCall = now;
            waiting();
        }
        // poll passes over descriptors of -1 and leaves their revents at 0. The 100 ms timeout
        // brings the loop back to the two clock checks even when the runner is silent.
        pollfd fds[3] = {{child.in, POLLOUT, 0}, {child.out, POLLIN, 0}, {child.err, POLLIN, 0}};
        if (poll(fds, 3, 100) < 0 && errno != EINTR) {
            kill(child.pid, SIGKILL);
            break;
        }
        if (child.in >= 0 && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            const ssize_t put = write(child.in, keys.data() + written, keys.size() - written);
            if (put > 0) {
                written += static_cast<std::size_t>(put);
            }
            // Closing the input tells the runner the keys are complete. Empty keys get here too,
            // with a write of 0 bytes, and so does a runner that has closed its end.
            if (written == keys.size() || (put < 0 && errno != EAGAIN && errno != EINTR)) {
                closeFd(child.in);
            }
        }
        for (int which : {1, 2}) {
            int &fd = which == 1 ? child.out : child.err;
            std::string &text = which == 1 ? said : complaint;
            if (fd >= 0 && (fds[which].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                char chunk[4096];
                const ssize_t got = read(fd, chunk, sizeof chunk);
                // The size is tested before appending, so a text can reach 16383 + 4096 bytes.
                // Past that, output is still read but dropped, so that the runner never blocks on
                // a full pipe.
                if (got > 0 && text.size() < 16384) {
                    text.append(chunk, static_cast<std::size_t>(got));
                } else if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
                    closeFd(fd);
                }
            }
        }
    }
    closeFd(child.in);
    closeFd(child.out);
    closeFd(child.err);
    int status = 0;
    rusage used{};
    // Reaps the child and takes the usage of that child alone; a wait broken off by a signal is
    // begun again.
    while (wait4(child.pid, &status, 0, &used) < 0 && errno == EINTR) {
    }
    // The processor time the replay had: at the runner's limit, the keys' own doing.
    const double seconds = static_cast<double>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
                           static_cast<double>(used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
    const bool atTheLimit = seconds >= limits.cpuSeconds - 0.5;
    const bool signaled = WIFSIGNALED(status);
    // Must come before the two tests below, as the board's own kill and the hard limit both show
    // as SIGKILL. With a limit of 10 seconds, a killed run that used 9.6 is refused, while one
    // that timed out after using 3 is a fault.
    if ((atTheLimit && (timedOut || signaled)) || (signaled && WTERMSIG(status) == SIGXCPU)) {
        why = "the replay took more processor time than the board allows";
        return Replayed::Refused;
    }
    if (timedOut) {
        why = "the replay was given too little of the processor to finish in time";
        return Replayed::Fault;
    }
    if (signaled) {
        const int signal = WTERMSIG(status);
        if (signal == SIGKILL || signal == SIGTERM || signal == SIGINT || signal == SIGHUP) {
            why = std::string("the runner was stopped from outside (") + strsignal(signal) + ")";
            return Replayed::Fault;
        }
        why = std::string("the runner crashed on these keys (") + strsignal(signal) + ")";
        return Replayed::Crashed;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        while (!complaint.empty() && complaint.back() == '\n') {
            complaint.pop_back();
        }
        // The runner's name is taken off the front, leaving only the reason, which is cut to 300
        // bytes.
        const std::string prefix = "bubblefish-run: ";
        if (complaint.rfind(prefix, 0) == 0) {
            complaint.erase(0, prefix.size());
        }
        if (complaint.empty()) {
            why = "the runner stopped with no word on these keys";
            return Replayed::Crashed;
        }
        why = complaint.substr(0, 300);
        return Replayed::Refused;
    }
    // Only the first line counts; without a newline, find gives npos and the whole text is taken.
    if (!readEnding(said.substr(0, said.find('\n')), ending)) {
        why = "the runner said nothing the board could read";
        return Replayed::Crashed;
    }
    return Replayed::Ended;
}

// Gives the word after the last space of the runner's answer, so "bubblefish-run 1.2.3" and a
// newline become "1.2.3". An empty string means it could not be started, ended badly or printed no
// space.
std::string runnerRelease(const std::string &runner) {
    Child child;
    std::string error;
    if (!start({runner, "--version"}, Limits{}, child, error)) {
        return "";
    }
    closeFd(child.in);
    std::string text;
    char chunk[256];
    for (ssize_t got = 0; (got = read(child.out, chunk, sizeof chunk)) > 0;) {
        text.append(chunk, static_cast<std::size_t>(got));
    }
    closeFd(child.out);
    closeFd(child.err);
    int status = 0;
    waitpid(child.pid, &status, 0);
    // "bubblefish-run 1.2.3"
    const auto space = text.rfind(' ');
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || space == std::string::npos) {
        return "";
    }
    std::string release = text.substr(space + 1);
    while (!release.empty() && (release.back() == '\n' || release.back() == '\r')) {
        release.pop_back();
    }
    return release;
}

} // namespace board
