// What the tests of the host programs' outputs share: a scratch folder with its files, the
// programs' command lines with DIR for the folder, and what a program writes.
#pragma once

#include "host/command_line/command_line.h"
#include "host/files/files.h"
#include "tests/support.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <map>
#include <pty.h>
#include <sstream>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class Outputs : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = test::freshFolder("outputs");
        fs::permissions(dir, fs::perms::all);
    }

    std::string at(const std::string &name) const { return (dir / name).string(); }

    void write(const std::string &name, const std::string &text) const {
        std::ofstream(dir / name, std::ios::binary) << text;
    }

    std::string read(const std::string &name) const {
        std::ifstream in(dir / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Files whose names start with a dot: where temporaries live, and nothing else does.
    std::vector<std::string> hidden(const fs::path &folder) const {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(folder)) {
            if (entry.path().filename().string().front() == '.') {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }

    // Every name in the folder, sorted.
    static std::vector<std::string> entries(const fs::path &folder) {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    static mode_t modeOf(const std::string &path) {
        struct stat info {};
        EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
        return info.st_mode;
    }

    // Bound by its bare name from inside the folder, since a socket's address holds at most 107
    // bytes and the folder's path can be longer than that.
    void makeSocket(const std::string &name) const {
        ASSERT_LT(name.size(), sizeof(sockaddr_un::sun_path));
        const int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(here, 0);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::copy(name.begin(), name.end(), address.sun_path);
        const int bound = bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        close(fd);
        ASSERT_EQ(fchdir(here), 0);
        close(here);
        ASSERT_EQ(bound, 0);
    }

    // The smallest image the header tool will write into.
    void writeBlankImage(const std::string &name) const {
        std::string image(0x200, '\0');
        image[3] = static_cast<char>(0xEA);
        write(name, image);
    }

    fs::path dir;
};

// DIR in `text` replaced by the folder (whose own name may hold DIR too).
inline std::string withFolder(std::string text, const fs::path &dir) {
    for (std::size_t found = 0; (found = text.find("DIR", found)) != std::string::npos;
         found += dir.string().size()) {
        text.replace(found, 3, dir.string());
    }
    return text;
}

// Replaces DIR in a line of arguments and splits it at spaces.
inline std::vector<std::string> argumentsOf(const std::string &program, const std::string &line,
                                            const fs::path &dir) {
    std::vector<std::string> arguments{program};
    std::string word;
    for (std::size_t i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == ' ') {
            if (!word.empty()) {
                arguments.push_back(withFolder(word, dir));
            }
            word.clear();
        } else {
            word += line[i];
        }
    }
    return arguments;
}

inline int lines(const std::string &text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// What a program writes to its standard output, whole however long (a path in it can be long),
// and its wait status.
inline std::string standardOutputOf(const std::vector<std::string> &arguments, int &status) {
    const int out = memfd_create("output", 0);
    if (out < 0) {
        return "";
    }
    const int pid = fork();
    if (pid == 0) {
        dup2(out, STDOUT_FILENO);
        test::execProgram(arguments);
    }
    waitpid(pid, &status, 0);
    std::string text;
    char buffer[4096];
    for (ssize_t got;
         (got = pread(out, buffer, sizeof buffer, static_cast<off_t>(text.size()))) > 0;) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(out);
    return text;
}

struct RefusedInput {
    const char *arguments;
    const char *message;
};

inline void PrintTo(const RefusedInput &input, std::ostream *out) {
    *out << "'" << input.arguments << "'";
}

// A program started under a file-size limit (ulimit -f) of `limit` bytes; the test's own limit
// is as it was once the child has started.
inline test::Child startUnderSizeLimit(const std::vector<std::string> &arguments, rlim_t limit) {
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    const rlimit small{limit, before.rlim_max};
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const test::Child child = test::startChild(arguments);
    setrlimit(RLIMIT_FSIZE, &before);
    return child;
}

} // namespace
