// Whole-file reads and writes.
#include "host/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

bool readTextFile(const std::string &path, std::string &text, std::string &error,
                  std::size_t limit) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        error = path + ": cannot read: " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = path + ": not a file";
        return false;
    }
    if (static_cast<std::size_t>(info.st_size) > limit) {
        error = path + ": too large (over " + std::to_string(limit) + " bytes)";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot read: " + std::strerror(errno);
        return false;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = path + ": cannot read";
        return false;
    }
    return true;
}

std::string partPath(const std::string &path) {
    return path + ".part" + std::to_string(getpid());
}

bool finishPart(const std::string &path, std::string &error) {
    const std::string part = partPath(path);
    if (std::rename(part.c_str(), path.c_str()) != 0) {
        error = path + ": cannot write: " + std::strerror(errno);
        std::remove(part.c_str());
        return false;
    }
    return true;
}

bool writeFileWhole(const std::string &path, const std::string &contents, std::string &error) {
    const std::string part = partPath(path);
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        if (!out) {
            error = path + ": cannot write: " + std::strerror(errno);
            return false;
        }
        out << contents;
        out.close();
        if (!out) {
            error = path + ": cannot write";
            std::remove(part.c_str());
            return false;
        }
    }
    return finishPart(path, error);
}

} // namespace host
