// The board over HTTP. Every request is checked before its body is read: one Host header naming
// this board, no chunked body, a declared size under the limit. Submissions come from anywhere
// but a page elsewhere (a request whose Origin is not the board's own is refused), each address
// at a rate and with a few runs waiting at most.
#include "board/server.h"

#include "host/command_line/text.h"
#include "host/files/deflate.h"
#include "host/files/files.h"
#include "release.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace board {
namespace {

using nlohmann::json;

// A body bigger than a link of the most the board takes, its name and the JSON around them.
constexpr std::size_t MOST_BODY_BYTES = MOST_LINK_BYTES + 16 * 1024;
// The console's frames a second, for the seconds a board shows.
constexpr double FRAMES_PER_SECOND = 59.7275;

void answer(httplib::Response &response, int status, const json &body) {
    response.status = status;
    response.set_header("Cache-Control", "no-store");
    response.set_header("X-Content-Type-Options", "nosniff");
    response.set_content(body.dump(), "application/json");
}

void refuse(httplib::Response &response, int status, const std::string &why) {
    answer(response, status, json{{"error", why}});
}

// A file's ETag: the first half of its SHA-256.
std::string tagOf(const std::string &bytes) {
    return "\"" + sha256Hex(bytes).substr(0, 32) + "\"";
}

std::string typeOf(const std::string &name) {
    static const std::map<std::string, std::string> TYPES = {
        {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
        {".wasm", "application/wasm"},         {".png", "image/png"},
        {".txt", "text/plain; charset=utf-8"}, {".webmanifest", "application/manifest+json"}};
    const auto dot = name.rfind('.');
    const auto found = TYPES.find(dot == std::string::npos ? "" : name.substr(dot));
    return found == TYPES.end() ? "" : found->second;
}

bool acceptsGzip(const std::string &header) {
    // "gzip" or "*" named, with no weight of 0.
    std::size_t at = 0;
    while (at <= header.size()) {
        const auto end = std::min(header.find(',', at), header.size());
        std::string item = header.substr(at, end - at);
        at = end + 1;
        item.erase(0, item.find_first_not_of(' '));
        const auto semicolon = item.find(';');
        std::string coding = item.substr(0, semicolon);
        coding.erase(coding.find_last_not_of(' ') + 1);
        if (coding != "gzip" && coding != "*") {
            continue;
        }
        if (semicolon == std::string::npos) {
            return true;
        }
        const auto q = item.find("q=", semicolon);
        return q == std::string::npos || std::strtod(item.c_str() + q + 2, nullptr) > 0;
    }
    return false;
}

json entryJson(const Entry &entry, std::optional<bool> mine) {
    json row = {
        {"rank", entry.rank},
        {"name", entry.name},
        {"frames", entry.frames},
        {"seconds", std::round(static_cast<double>(entry.frames) / FRAMES_PER_SECOND * 100) / 100},
        {"id", entry.id},
        {"link", entry.link},
        {"verified_at", utcText(entry.verifiedMs)}};
    if (mine) {
        row["mine"] = *mine;
    }
    return row;
}

// The line a player reads about a run.
std::string messageOf(const RunView &run) {
    if (run.state == "queued") {
        return "Verifying…";
    }
    if (run.state == "refused") {
        return "Refused: " + run.reason;
    }
    const std::string frames = grouped(*run.frames) + " frames from power-on";
    if (run.rank) {
        return "Verified: " + ordinal(*run.rank) + " of " + grouped(run.ranked) + ", " + frames;
    }
    return "Verified, " + frames + ": your best is faster";
}

std::string workerName() {
    std::random_device device;
    char host[256] = "";
    gethostname(host, sizeof host - 1);
    return std::string(host) + ":" + std::to_string(getpid()) + ":" + std::to_string(device());
}

} // namespace

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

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

Server::Server(Store &store, Settings settings)
    : store_(store), settings_(std::move(settings)), http_(std::make_unique<httplib::Server>()),
      limits_(settings_.submissionsPerMinute) {}

Server::~Server() {
    stop();
}

bool Server::loadPage(std::string &error) {
    if (settings_.page.empty()) {
        return true;
    }
    std::string list;
    if (!host::readTextFile(settings_.page + "/page-files.txt", list, error, 64 * 1024)) {
        error =
            "--page: " + error + " (the page's folder holds page-files.txt: make web builds it)";
        return false;
    }
    std::size_t at = 0;
    while (at < list.size()) {
        const auto end = std::min(list.find('\n', at), list.size());
        const std::string name = list.substr(at, end - at);
        at = end + 1;
        if (name.empty()) {
            continue;
        }
        PageFile file;
        file.type = typeOf(name);
        if (file.type.empty() || name.find("..") != std::string::npos || name[0] == '/') {
            continue;
        }
        if (!host::readTextFile(settings_.page + "/" + name, file.body, error)) {
            error.insert(0, "--page: ");
            return false;
        }
        std::string unread;
        if (name == "index.html") {
            // The page learns from its own markup that a board serves it, and asks nothing of a
            // server that has none.
            const auto head = file.body.find("<head>");
            if (head == std::string::npos) {
                error = "--page: index.html has no <head>";
                return false;
            }
            file.body.insert(head + 6, "\n<meta name=\"bubblefish-board\" content=\"api/v1/\">");
            file.gzipped = host::deflated(file.body, host::Wrapping::Gzip);
        } else if (!host::readTextFile(settings_.page + "/" + name + ".gz", file.gzipped, unread)) {
            file.gzipped.clear();
        }
        if (!file.gzipped.empty()) {
            file.gzipTag = tagOf(file.gzipped);
        }
        file.tag = tagOf(file.body);
        page_["/" + name] = std::move(file);
    }
    if (page_.count("/index.html") == 0) {
        error = "--page: " + host::shownName(settings_.page) + " holds no index.html";
        return false;
    }
    page_["/"] = page_["/index.html"];
    return true;
}

bool Server::bind(std::string &error) {
    if (!loadPage(error)) {
        return false;
    }
    // Before the socket is made, which takes its options from here: each answer goes out at
    // once, headers and body, with no wait for the client's acknowledgement between them.
    http_->set_tcp_nodelay(true);
    http_->set_socket_options([this](socket_t socket) {
        // SO_REUSEADDR alone, so that a board started again binds at once past the last one's
        // closing connections; never SO_REUSEPORT, with which a second board on a port already
        // in use would start and take half of the first one's connections.
        const int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listeningSocket_ = socket;
    });
    if (settings_.port == 0) {
        const int port = http_->bind_to_any_port(settings_.host);
        if (port <= 0) {
            error = "cannot listen on " + settings_.host;
            return false;
        }
        settings_.port = port;
    } else if (!http_->bind_to_port(settings_.host, settings_.port)) {
        error = "cannot listen on " + settings_.host + ":" + std::to_string(settings_.port) +
                " (in use, or not this machine's address)";
        return false;
    }
    // cpp-httplib listens with a queue of 5 connections not yet accepted: a burst of new
    // connections (a hundred clients at once) overflows it, and some of them are reset. Listening
    // again on the socket gives it the system's longest queue.
    ::listen(listeningSocket_, SOMAXCONN);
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
    route();
    return true;
}

void Server::route() {
    // cpp-httplib gives each connection a thread for as long as it stays open: enough threads
    // that clients holding theirs open keep no one else waiting long. Its keep-alive timeout is
    // also how long a new connection may take to send its first request (a slow link, a client
    // sending many at once), so it is the read timeout, not less: at a second, such requests
    // were hung up on unanswered.
    http_->new_task_queue = [] { return new httplib::ThreadPool(256); };
    http_->set_keep_alive_timeout(5);
    http_->set_read_timeout(5, 0);
    http_->set_write_timeout(5, 0);
    http_->set_keep_alive_max_count(100);
    http_->set_payload_max_length(MOST_BODY_BYTES);
    http_->set_pre_routing_handler(
        [this](const httplib::Request &request, httplib::Response &response) {
            return admitted(request, response) ? httplib::Server::HandlerResponse::Unhandled
                                               : httplib::Server::HandlerResponse::Handled;
        });
    http_->set_exception_handler([](const httplib::Request &, httplib::Response &response,
                                    const std::exception_ptr &thrown) {
        std::string why = "unknown";
        try {
            std::rethrow_exception(thrown);
        } catch (const std::exception &error) {
            why = error.what();
        } catch (...) {
        }
        std::fprintf(stderr, "bubblefish-board: %s\n", why.c_str());
        refuse(response, 503, "the board cannot answer now; try again soon");
    });
    http_->Get("/api/v1/categories", [this](const httplib::Request &, httplib::Response &response) {
        showCategories(response);
    });
    http_->Get("/api/v1/board",
               [this](const httplib::Request &request, httplib::Response &response) {
                   showBoard(request, response);
               });
    http_->Get(R"(/api/v1/runs/([^/]*))",
               [this](const httplib::Request &request, httplib::Response &response) {
                   showRun(request, response);
               });
    http_->Post("/api/v1/runs", [this](const httplib::Request &request,
                                       httplib::Response &response) { submit(request, response); });
    http_->Get(R"(/.*)", [this](const httplib::Request &request, httplib::Response &response) {
        servePage(request, response);
    });
}

// Before the body is read: the Host, the body's framing and size, the method, and where a
// submission comes from.
bool Server::admitted(const httplib::Request &request, httplib::Response &response) {
    if (request.get_header_value_count("Host") != 1) {
        refuse(response, 400, "a request names one Host");
        return false;
    }
    if (hosts_.count(request.get_header_value("Host")) == 0) {
        refuse(response, 403, "this board is not reached by that name");
        return false;
    }
    if (request.has_header("Transfer-Encoding")) {
        refuse(response, 411, "a body is sent whole, with its Content-Length, not in chunks");
        return false;
    }
    const std::string length = request.get_header_value("Content-Length");
    if (!length.empty() &&
        (length.size() > 12 || length.find_first_not_of("0123456789") != std::string::npos ||
         std::stoull(length) > MOST_BODY_BYTES)) {
        refuse(response, 413, "the body is larger than the board takes (a link is 64 KB at most)");
        return false;
    }
    if (request.method != "GET" && request.method != "HEAD" && request.method != "POST") {
        response.set_header("Allow", "GET, HEAD, POST");
        refuse(response, 405, "the board answers GET, HEAD and POST");
        return false;
    }
    if (request.method == "POST" && request.has_header("Origin")) {
        const std::string origin = request.get_header_value("Origin");
        bool own = false;
        for (const std::string &name : hosts_) {
            own = own || origin == "http://" + name || origin == "https://" + name;
        }
        if (!own) {
            refuse(response, 403, "runs are submitted from the board's own page");
            return false;
        }
    }
    return true;
}

void Server::servePage(const httplib::Request &request, httplib::Response &response) {
    const auto found = page_.find(request.path);
    if (found == page_.end()) {
        refuse(response, 404, "no such page");
        return;
    }
    const PageFile &file = found->second;
    const bool packed =
        !file.gzipped.empty() && acceptsGzip(request.get_header_value("Accept-Encoding"));
    const std::string &tag = packed ? file.gzipTag : file.tag;
    response.set_header("ETag", tag);
    response.set_header("Vary", "Accept-Encoding");
    response.set_header("Cache-Control", "no-cache");
    response.set_header("X-Content-Type-Options", "nosniff");
    const std::string held = request.get_header_value("If-None-Match");
    if (!held.empty() && (held.find(tag) != std::string::npos || held == "*")) {
        response.status = 304;
        return;
    }
    if (packed) {
        response.set_header("Content-Encoding", "gzip");
    }
    response.set_content(packed ? file.gzipped : file.body, file.type.c_str());
}

long Server::waitBefore(const std::string &client) {
    std::lock_guard lock(limitsMutex_);
    return limits_.waitBefore(client, nowMs());
}

void Server::submit(const httplib::Request &request, httplib::Response &response) {
    // Limits and the runs waiting count clients, not addresses: an IPv6 network by its /64, and
    // behind a trusted proxy the address it says it forwards for.
    std::vector<std::string> forwardedFor;
    const auto forwarded = request.headers.equal_range("X-Forwarded-For");
    for (auto header = forwarded.first; header != forwarded.second; ++header) {
        forwardedFor.push_back(header->second);
    }
    const std::string client =
        clientBehind(request.remote_addr, forwardedFor, settings_.trustedProxies);
    if (const long wait = waitBefore(client); wait > 0) {
        response.set_header("Retry-After", std::to_string(wait));
        refuse(response, 429,
               "too many runs from this address: try again in " + std::to_string(wait) +
                   " seconds");
        return;
    }
    const json body = json::parse(request.body, nullptr, false);
    if (!body.is_object()) {
        refuse(response, 400, "the body is not a JSON object: send {\"name\": …, \"link\": …}");
        return;
    }
    if (body.contains("state")) {
        refuse(response, 422,
               "the board takes runs from power-on only: a run from a saved state "
               "cannot be replayed");
        return;
    }
    if (!body.contains("name") || !body["name"].is_string()) {
        refuse(response, 400, "the body names no player: give \"name\" as text");
        return;
    }
    if (!body.contains("link") || !body["link"].is_string()) {
        refuse(response, 400, "the body has no replay link: give \"link\" as text");
        return;
    }
    const std::string categoryId = body.value("category", std::string("fastest-win"));
    const auto category = store_.category(categoryId);
    if (!category) {
        refuse(response, 404, "the board has no category '" + host::shownText(categoryId) + "'");
        return;
    }
    Name name;
    std::string error;
    if (!normaliseName(body["name"].get<std::string>(), name, error)) {
        refuse(response, 400, error);
        return;
    }
    const std::string link = body["link"].get<std::string>();
    Submission submission;
    if (!readSubmission(link, BUBBLEFISH_VERSION, category->mostFrames, submission, error)) {
        refuse(response, link.size() > MOST_LINK_BYTES ? 413 : 422, error);
        return;
    }
    const Store::Submitted done =
        store_.submit(name, *category, submission, client, nowMs(), settings_.queuedPerAddress);
    switch (done.outcome) {
    case Store::Outcome::Queued:
        wake_.notify_one();
        answer(response, 202, json{{"id", done.id}, {"state", done.state}});
        return;
    case Store::Outcome::AlreadyYours:
        answer(response, 200, json{{"id", done.id}, {"state", done.state}});
        return;
    case Store::Outcome::Taken:
        answer(
            response, 409,
            json{{"error", "these keys were submitted first by " + done.takenBy}, {"id", done.id}});
        return;
    case Store::Outcome::TooManyQueued:
        response.set_header("Retry-After", "5");
        refuse(response, 429,
               "this address has " + std::to_string(settings_.queuedPerAddress) +
                   " runs waiting to be verified: wait for them");
        return;
    }
}

void Server::showRun(const httplib::Request &request, httplib::Response &response) {
    const std::string id = request.matches[1];
    if (id.size() != 12 ||
        id.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz") != std::string::npos) {
        refuse(response, 404, "no such run");
        return;
    }
    const auto run = store_.run(id);
    if (!run) {
        refuse(response, 404, "no such run");
        return;
    }
    json body = {{"id", run->id},
                 {"state", run->state},
                 {"name", run->name},
                 {"category", run->category},
                 {"frames", nullptr},
                 {"rank", nullptr},
                 {"reason", nullptr},
                 {"ranked", run->ranked},
                 {"message", messageOf(*run)}};
    if (run->frames) {
        body["frames"] = *run->frames;
        body["seconds"] =
            std::round(static_cast<double>(*run->frames) / FRAMES_PER_SECOND * 100) / 100;
        body["link"] = run->link;
        body["verified_at"] = utcText(run->verifiedMs);
        body["seed"] = run->seed;
        body["eaten"] = run->eaten;
    }
    if (run->rank) {
        body["rank"] = *run->rank;
    }
    if (run->supersededBy) {
        body["superseded_by"] = *run->supersededBy;
    }
    if (run->state == "refused") {
        body["reason"] = run->reason;
    }
    answer(response, 200, body);
}

void Server::showBoard(const httplib::Request &request, httplib::Response &response) {
    const std::string categoryId =
        request.has_param("category") ? request.get_param_value("category") : "fastest-win";
    const auto category = store_.category(categoryId);
    if (!category) {
        refuse(response, 404, "the board has no category '" + host::shownText(categoryId) + "'");
        return;
    }
    std::uint64_t limit = 100;
    if (request.has_param("limit") &&
        !host::parseWholeNumber(request.get_param_value("limit"), 1, 100, limit)) {
        refuse(response, 400, "limit is a whole number from 1 to 100");
        return;
    }
    std::optional<Entry> after;
    if (request.has_param("after")) {
        after = readCursor(request.get_param_value("after"));
        if (!after) {
            refuse(response, 400, "after is a cursor from an earlier page's \"next\"");
            return;
        }
    }
    json body = {{"category", category->id}, {"title", category->title}};
    std::vector<Entry> entries;
    std::string mineKey;
    bool more = false;
    if (request.has_param("around")) {
        Name name;
        std::string error;
        if (!normaliseName(request.get_param_value("around"), name, error)) {
            refuse(response, 400, error);
            return;
        }
        entries = store_.around(category->id, name.key);
        mineKey = name.key;
        body["around"] = name.shown;
    } else {
        // The viewer's own name, to mark its entry.
        Name viewer;
        std::string unused;
        if (request.has_param("name") &&
            normaliseName(request.get_param_value("name"), viewer, unused)) {
            mineKey = viewer.key;
        }
        entries = store_.entries(category->id, after, static_cast<std::size_t>(limit) + 1);
        more = entries.size() > limit;
        if (more) {
            entries.pop_back();
        }
    }
    body["entries"] = json::array();
    for (const Entry &entry : entries) {
        body["entries"].push_back(entryJson(
            entry, mineKey.empty() ? std::nullopt : std::optional<bool>(entry.nameKey == mineKey)));
    }
    body["next"] = more ? json(cursorOf(entries.back())) : json(nullptr);
    body["ranked"] = store_.ranked(category->id);
    answer(response, 200, body);
}

void Server::showCategories(httplib::Response &response) {
    json list = json::array();
    for (const Category &category : store_.categories()) {
        list.push_back({{"id", category.id},
                        {"title", category.title},
                        {"ends_on", category.endsOn},
                        {"most_frames", category.mostFrames}});
    }
    answer(response, 200,
           json{{"release", BUBBLEFISH_VERSION},
                {"categories", list},
                {"proves", "that these keys, pressed from power-on, reach the win screen in the "
                           "frames shown, on this release; tools are allowed, as on every "
                           "board that replays its runs, and no run claims that a hand pressed "
                           "them"}});
}

void Server::run() {
    for (std::size_t i = 0; i < settings_.workers; ++i) {
        workerNames_.push_back(workerName());
    }
    for (const std::string &name : workerNames_) {
        workers_.emplace_back([this, name] { work(name); });
    }
    http_->listen_after_bind();
}

void Server::stop() {
    if (stopping_.exchange(true)) {
        return;
    }
    http_->stop();
    wake_.notify_all();
    for (std::thread &worker : workers_) {
        worker.join();
    }
    // A job this server was replaying when it stopped is left to the next at once.
    for (const std::string &name : workerNames_) {
        try {
            store_.release(name);
        } catch (const std::exception &) {
        }
    }
}

void Server::work(const std::string &worker) {
    while (!stopping_) {
        std::optional<Job> job;
        try {
            job = store_.claim(worker, nowMs(), nowMs() + settings_.leaseMs);
            if (job) {
                verify(*job, worker);
            }
        } catch (const std::exception &error) {
            std::fprintf(stderr, "bubblefish-board: %s\n", error.what());
            job.reset();
        }
        if (!job) {
            std::unique_lock lock(wakeMutex_);
            wake_.wait_for(lock, std::chrono::milliseconds(250));
        }
    }
}

void Server::verify(const Job &job, const std::string &worker) {
    Ending ending;
    std::string error;
    const auto renew = [&] { store_.renew(job.id, worker, nowMs() + settings_.leaseMs); };
    if (!replay(settings_.runner, job.keys, settings_.limits, renew, ending, error)) {
        store_.refused(job, worker, error, nowMs());
        return;
    }
    const auto category = store_.category(job.category);
    if (!category || ending.end != category->endsOn) {
        store_.refused(job, worker, notAWin(ending), nowMs());
        return;
    }
    std::string refusal;
    store_.verified(job, worker, ending, nowMs(), refusal);
}

} // namespace board
