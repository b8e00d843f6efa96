// The page's files as the board sends them: the files the page's build lists (page-files.txt),
// read once, each with the gzip copy the build made beside it (FILE.gz) for a browser that takes
// gzip, and an ETag of the bytes sent, so that a browser asking again for what it holds gets 304.
#pragma once

#include "board/http.h"

#include <map>
#include <optional>
#include <string>

namespace board {

class PageFiles {
  public:
    // Reads the page in `folder`; with `boardHere`, its index.html says that a board serves it.
    // False, with why in one line (beginning "--page: "), for a folder that is not a page's.
    bool load(const std::string &folder, bool boardHere, std::string &error);
    // The answer to a GET or HEAD of one of the page's files; nothing for a path that is none.
    std::optional<http::Response> answer(const http::Request &request) const;

  private:
    struct File {
        std::string type;
        std::string body;
        std::string gzipped;
        std::string tag;
        std::string gzipTag;
    };
    std::map<std::string, File> files_;
};

} // namespace board
