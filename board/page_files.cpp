// The page's files as the board sends them, read once from the page's folder.
#include "board/page_files.h"

#include "host/command_line/text.h"
#include "host/files/deflate.h"
#include "host/files/files.h"

#include <map>
#include <sys/stat.h>
#include <tuple>

namespace board {
namespace {

// Looks up the text from the last dot, case and all: app.min.js gives .js, while A.PNG or a name
// without a dot gives an empty string, and load() skips such a file.
std::string typeOf(const std::string &name) {
    static const std::map<std::string, std::string> TYPES = {
        {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
        {".wasm", "application/wasm"},         {".png", "image/png"},
        {".txt", "text/plain; charset=utf-8"}, {".webmanifest", "application/manifest+json"}};
    const auto dot = name.rfind('.');
    const auto found = TYPES.find(dot == std::string::npos ? "" : name.substr(dot));
    return found == TYPES.end() ? "" : found->second;
}

// The build's gzip copy of a file, if there is one no older than the file: a copy left from an
// older build is not the file.
bool gzipCopy(const std::string &path, std::string &bytes) {
    struct stat plain {};
    struct stat packed {};
    std::string unread;
    // Seconds are compared first, then nanoseconds: a copy at 100 s 400 ns loses to a file at 100
    // s 500 ns, and equal times pass. The copy is read only after these tests.
    if (stat(path.c_str(), &plain) != 0 || stat((path + ".gz").c_str(), &packed) != 0 ||
        !S_ISREG(packed.st_mode) ||
        std::tie(packed.st_mtim.tv_sec, packed.st_mtim.tv_nsec) <
            std::tie(plain.st_mtim.tv_sec, plain.st_mtim.tv_nsec) ||
        !host::readTextFile(path + ".gz", bytes, unread)) {
        // load() ignores the result and tests the bytes, so they must be empty when no copy is
        // used.
        bytes.clear();
        return false;
    }
    return true;
}

} // namespace

bool PageFiles::load(const std::string &folder, bool boardHere, std::string &error) {
    std::string list;
    if (!host::readTextFile(folder + "/page-files.txt", list, error, 64 * 1024)) {
        error =
            "--page: " + error + " (the page's folder holds page-files.txt: make web builds it)";
        return false;
    }
    std::size_t at = 0;
    while (at < list.size()) {
        // Without a last newline the line ends at the list's size: in a 9-byte list of two 4-byte
        // names, end is 4 then 9, and at becomes 10, which stops the loop.
        const auto end = std::min(list.find('\n', at), list.size());
        const std::string name = list.substr(at, end - at);
        at = end + 1;
        if (name.empty()) {
            continue;
        }
        File file;
        file.type = typeOf(name);
        // A leading '/' or a '..' could name something outside the folder. Empty names went above,
        // so name[0] exists.
        if (file.type.empty() || name.find("..") != std::string::npos || name[0] == '/') {
            continue;
        }
        std::string path = folder;
        path += '/';
        path += name;
        if (!host::readTextFile(path, file.body, error)) {
            error.insert(0, "--page: ");
            return false;
        }
        if (name == "index.html" && boardHere) {
            // The page learns from its own markup that a board serves it, and asks nothing of a
            // server that has none.
            const auto head = file.body.find("<head>");
            if (head == std::string::npos) {
                error = "--page: index.html has no <head>";
                return false;
            }
            file.body.insert(head + 6, "\n<meta name=\"bubblefish-board\" content=\"api/v1/\">");
            // Packed afresh, since the copy on disk lacks the tag just inserted.
            file.gzipped = host::deflated(file.body, host::Wrapping::Gzip);
        } else {
            gzipCopy(path, file.gzipped);
        }
        if (!file.gzipped.empty()) {
            file.gzipTag = http::etagOf(file.gzipped);
        }
        file.tag = http::etagOf(file.body);
        files_["/" + name] = std::move(file);
    }
    if (files_.count("/index.html") == 0) {
        error = "--page: " + host::shownName(folder) + " holds no index.html";
        return false;
    }
    // Copied after the loop, so that / has the finished index.html.
    files_["/"] = files_["/index.html"];
    return true;
}

std::optional<http::Response> PageFiles::answer(const http::Request &request) const {
    const auto found = files_.find(request.path);
    if (found == files_.end()) {
        return std::nullopt;
    }
    const File &file = found->second;
    const bool packed =
        !file.gzipped.empty() && http::acceptsGzip(request.value("Accept-Encoding"));
    // Each form has its own tag, so holding the gzip bytes earns no 304 for the plain ones.
    const std::string &tag = packed ? file.gzipTag : file.tag;
    http::Response response;
    // Set before the 304 returns, so that it carries them too. Vary keeps a shared cache from
    // handing gzip to a client that did not ask for it; no-cache makes a browser check its copy
    // before use.
    response.set("ETag", tag);
    response.set("Vary", "Accept-Encoding");
    response.set("Cache-Control", "no-cache");
    response.set("X-Content-Type-Options", "nosniff");
    if (http::heldAlready(request, tag)) {
        response.status = 304;
        return response;
    }
    response.set("Content-Type", file.type);
    if (packed) {
        response.set("Content-Encoding", "gzip");
    }
    response.body = packed ? file.gzipped : file.body;
    return response;
}

} // namespace board
