// The board over HTTP. Every request is checked before its body is read: one Host header naming
// this board, no chunked body, a declared size under the limit. Submissions come from anywhere
// but a page elsewhere (a request whose Origin is not the board's own is refused), each address
// at a rate and with a few runs waiting at most. The API is api.cpp, the page's files
// page_files.cpp, the workers workers.cpp.
#include "board/server.h"

#include "board/api.h"
#include "host/command_line/text.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace board {

// Wall-clock time, not a steady clock, because the values are handed to the store as lease ends
// and submission times, and utcText reads them as time since 1970.
std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// For times from 1970 on: 1500 gives "1970-01-01T00:00:01.500Z". gmtime_r fills a local struct,
// where gmtime would share one between the threads answering requests.
std::string utcText(std::int64_t ms) {
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  static_cast<int>(ms % 1000));
    return text;
}

Server::Server(Store *store, Settings settings)
    : store_(store), settings_(std::move(settings)), limits_(settings_.submissionsPerMinute) {}

Server::~Server() {
    // Joins the workers, as destroying a thread that is still joinable ends the process.
    stop();
}

bool Server::bind(std::string &error) {
    if (!settings_.page.empty() && !page_.load(settings_.page, store_ != nullptr, error)) {
        return false;
    }
    http::Limits limits;
    limits.bodyBytes = MOST_BODY_BYTES;
    limits.perAddress = settings_.connectionsPerAddress;
    // A proxy speaks for many clients: its connections are not capped as one client's.
    limits.unlimited.insert(settings_.trustedProxies.begin(), settings_.trustedProxies.end());
    http::Handlers handlers;
    handlers.admit = [this](const http::Request &request) { return admitted(request); };
    handlers.answer = [this](const http::Request &request) { return route(request); };
    handlers.refusal = refuse;
    http_ = std::make_unique<http::Listener>(std::move(limits), std::move(handlers));
    if (!http_->bind(settings_.host, settings_.port, error)) {
        return false;
    }
    settings_.port = http_->port();
    const std::string port = ":" + std::to_string(settings_.port);
    hosts_ = {settings_.host + port};
    if (settings_.host == "127.0.0.1" || settings_.host == "::1" || settings_.host == "localhost") {
        hosts_.insert("localhost" + port);
        hosts_.insert("127.0.0.1" + port);
    }
    for (const std::string &name : settings_.names) {
        hosts_.insert(name);
        hosts_.insert(name + port);
    }
    return true;
}

http::Response Server::route(const http::Request &request) {
    const std::string &path = request.path;
    const std::string runs = "/api/v1/runs";
    if (store_ == nullptr) {
        // The page alone: what it sends is its files.
        if (path.rfind("/api/", 0) == 0) {
            return refuse(404, "no board here: this server serves the page alone");
        }
        return pageFile(request);
    }
    if (request.method == "POST") {
        return path == runs ? submit(request) : refuse(404, "no such page");
    }
    if (path == "/api/v1/categories") {
        return showCategories();
    }
    if (path == "/api/v1/board") {
        return showBoard(request);
    }
    if (path == "/api/v1/records") {
        return showRecords(request);
    }
    if (path.rfind(runs + "/", 0) == 0 && path.find('/', runs.size() + 1) == std::string::npos) {
        return showRun(path.substr(runs.size() + 1));
    }
    return pageFile(request);
}

http::Response Server::pageFile(const http::Request &request) const {
    std::optional<http::Response> file = page_.answer(request);
    return file ? std::move(*file) : refuse(404, "no such page");
}

// Before the body is read: the Host, the body's framing and size, the method, and where a
// submission comes from.
std::optional<http::Response> Server::admitted(const http::Request &request) const {
    if (request.count("Host") != 1) {
        return refuse(400, "a request names one Host");
    }
    if (hosts_.count(request.value("Host")) == 0) {
        return refuse(403, "this board is not reached by that name");
    }
    if (request.has("Transfer-Encoding")) {
        return refuse(411, "a body is sent whole, with its Content-Length, not in chunks");
    }
    // One number, no larger than 12 digits, as the HTTP layer has already made sure.
    const std::string length = request.value("Content-Length");
    if (!length.empty() && (length.size() > 12 || std::stoull(length) > MOST_BODY_BYTES)) {
        return refuse(413, "the body is larger than the board takes (a link is " +
                               host::sizeInWords(MOST_LINK_BYTES) + " at most)");
    }
    // The page alone takes nothing: GET and HEAD.
    const bool posts = store_ != nullptr;
    if (request.method != "GET" && request.method != "HEAD" &&
        (!posts || request.method != "POST")) {
        http::Response refusal = refuse(405, posts ? "the board answers GET, HEAD and POST"
                                                   : "the page answers GET and HEAD");
        refusal.set("Allow", posts ? "GET, HEAD, POST" : "GET, HEAD");
        return refusal;
    }
    if (request.method == "POST" && request.has("Origin")) {
        const std::string origin = request.value("Origin");
        bool own = false;
        for (const std::string &name : hosts_) {
            own = own || origin == "http://" + name || origin == "https://" + name;
        }
        if (!own) {
            return refuse(403, "runs are submitted from the board's own page");
        }
    }
    return std::nullopt;
}

} // namespace board
