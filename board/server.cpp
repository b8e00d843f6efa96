// The board over HTTP. Every request is checked before its body is read: one Host header naming
// this board, no chunked body, a declared size under the limit. Submissions come from anywhere
// but a page elsewhere (a request whose Origin is not the board's own is refused), each address
// at a rate and with a few runs waiting at most.
#include "board/server.h"

#include "host/command_line/text.h"
#include "host/files/deflate.h"
#include "host/files/files.h"
#include "release.h"
#include "session/notice.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>
#include <unistd.h>

namespace board {
namespace {

using nlohmann::json;

// A body bigger than a link of the most the board takes, its name and the JSON around them.
constexpr std::size_t MOST_BODY_BYTES = MOST_LINK_BYTES + 16 * 1024;

http::Response answer(int status, const json &body) {
    http::Response response;
    response.status = status;
    response.set("Content-Type", "application/json");
    response.set("Cache-Control", "no-store");
    response.set("X-Content-Type-Options", "nosniff");
    response.body = body.dump();
    return response;
}

http::Response refuse(int status, const std::string &why) {
    return answer(status, json{{"error", why}});
}

http::Response noCategory(const std::string &id) {
    return refuse(404, "the board has no category '" + host::shownText(id) + "'");
}

// Whether the client holds the answer tagged `tag` already: If-None-Match names it, or is *.
bool heldAlready(const http::Request &request, const std::string &tag) {
    const std::string held = request.value("If-None-Match");
    return !held.empty() && (held.find(tag) != std::string::npos || held == "*");
}

// A file's ETag: the first half of its SHA-256.
std::string tagOf(const std::string &bytes) {
    return "\"" + host::sha256Hex(bytes).substr(0, 32) + "\"";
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
        return session::notice(session::Said::Verifying).words;
    }
    if (run.state == "refused") {
        return "Refused: " + run.reason;
    }
    if (run.state == "held") {
        return "Held for the board's operator: " + run.reason;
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
    : store_(store), settings_(std::move(settings)), limits_(settings_.submissionsPerMinute) {}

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
    return servePage(request);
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
                               sizeInWords(MOST_LINK_BYTES) + " at most)");
    }
    if (request.method != "GET" && request.method != "HEAD" && request.method != "POST") {
        http::Response refusal = refuse(405, "the board answers GET, HEAD and POST");
        refusal.set("Allow", "GET, HEAD, POST");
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

http::Response Server::servePage(const http::Request &request) const {
    const auto found = page_.find(request.path);
    if (found == page_.end()) {
        return refuse(404, "no such page");
    }
    const PageFile &file = found->second;
    const bool packed =
        !file.gzipped.empty() && http::acceptsGzip(request.value("Accept-Encoding"));
    const std::string &tag = packed ? file.gzipTag : file.tag;
    http::Response response;
    response.set("ETag", tag);
    response.set("Vary", "Accept-Encoding");
    response.set("Cache-Control", "no-cache");
    response.set("X-Content-Type-Options", "nosniff");
    if (heldAlready(request, tag)) {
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

long Server::waitBefore(const std::string &client) {
    std::lock_guard lock(limitsMutex_);
    return limits_.waitBefore(client, nowMs());
}

http::Response Server::submit(const http::Request &request) {
    // Limits and the runs waiting count clients, not addresses: an IPv6 network by its /64, and
    // behind a trusted proxy the address it says it forwards for.
    const std::string client =
        clientBehind(request.peer, request.values("X-Forwarded-For"), settings_.trustedProxies);
    if (const long wait = waitBefore(client); wait > 0) {
        http::Response refusal = refuse(429, "too many runs from this address: try again in " +
                                                 std::to_string(wait) + " seconds");
        refusal.set("Retry-After", std::to_string(wait));
        return refusal;
    }
    const json body = json::parse(request.body, nullptr, false);
    if (!body.is_object()) {
        return refuse(400, "the body is not a JSON object: send {\"name\": …, \"link\": …}");
    }
    if (body.contains("state")) {
        return refuse(422, "the board takes runs from power-on only: a run from a saved state "
                           "cannot be replayed");
    }
    if (!body.contains("name") || !body["name"].is_string()) {
        return refuse(400, "the body names no player: give \"name\" as text");
    }
    if (!body.contains("link") || !body["link"].is_string()) {
        return refuse(400, "the body has no replay link: give \"link\" as text");
    }
    if (body.contains("category") && !body["category"].is_string()) {
        return refuse(400, std::string("the body's category is not text: give \"category\" as "
                                       "text, or leave it out for ") +
                               DEFAULT_CATEGORY);
    }
    if (body.contains("secret") && !body["secret"].is_string()) {
        return refuse(400, "the body's secret is not text: give the \"secret\" the board "
                           "answered the name's first run with");
    }
    const std::string categoryId = body.value("category", std::string(DEFAULT_CATEGORY));
    const auto category = store_.category(categoryId);
    if (!category) {
        return noCategory(categoryId);
    }
    const std::optional<std::string> secret =
        body.contains("secret") ? std::optional<std::string>(body["secret"].get<std::string>())
                                : std::nullopt;
    Name name;
    std::string error;
    if (!normaliseName(body["name"].get<std::string>(), name, error)) {
        return refuse(400, error);
    }
    const std::string link = body["link"].get<std::string>();
    Submission submission;
    if (!readSubmission(link, BUBBLEFISH_VERSION, submission, error)) {
        return refuse(link.size() > MOST_LINK_BYTES ? 413 : 422, error);
    }
    const Store::Submitted done =
        store_.submit(name, *category, submission, client, settings_.queuedPerAddress, secret);
    switch (done.outcome) {
    case Store::Outcome::Queued: {
        wake_.notify_one();
        json queued = {{"id", done.id}, {"state", done.state}};
        if (!done.secret.empty()) {
            queued["secret"] = done.secret;
        }
        return answer(202, queued);
    }
    case Store::Outcome::NameTaken:
        return refuse(409, "this name is taken: " + done.takenBy +
                               " is another player's (or looks the same as theirs); send the "
                               "name's secret, which its first run was answered with, or choose "
                               "another name");
    case Store::Outcome::AlreadyYours:
        return answer(200, json{{"id", done.id}, {"state", done.state}});
    case Store::Outcome::Taken:
        return answer(409, json{{"error", "these keys were submitted first by " + done.takenBy},
                                {"id", done.id}});
    case Store::Outcome::TooManyQueued:
        break;
    }
    http::Response refusal =
        refuse(429, "this address has " + std::to_string(settings_.queuedPerAddress) +
                        " runs waiting to be verified: wait for them");
    refusal.set("Retry-After", "5");
    return refusal;
}

http::Response Server::showRun(const std::string &id) {
    if (id.size() != 12 ||
        id.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz") != std::string::npos) {
        return refuse(404, "no such run");
    }
    const auto run = store_.run(id);
    if (!run) {
        return refuse(404, "no such run");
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
    if (run->state == "refused" || run->state == "held") {
        body["reason"] = run->reason;
    }
    return answer(200, body);
}

namespace {

json pageJson(const Category &category, const Page &page, const std::string &mineKey,
              Store &store) {
    json body = {{"category", category.id}, {"title", category.title}};
    body["entries"] = json::array();
    for (const Entry &entry : page.entries) {
        body["entries"].push_back(entryJson(
            entry, mineKey.empty() ? std::nullopt : std::optional<bool>(entry.nameKey == mineKey)));
    }
    body["next"] =
        page.later ? json(store.cursorOf(category.id, page.entries.back())) : json(nullptr);
    body["prev"] =
        page.earlier ? json(store.cursorOf(category.id, page.entries.front())) : json(nullptr);
    body["ranked"] = page.ranked;
    return body;
}

} // namespace

http::Response Server::showBoard(const http::Request &request) {
    const std::string categoryId = request.param("category").value_or(DEFAULT_CATEGORY);
    const auto category = store_.category(categoryId);
    if (!category) {
        return noCategory(categoryId);
    }
    const auto around = request.param("around");
    std::uint64_t limit = around ? 10 : PAGE_ENTRIES;
    if (const auto text = request.param("limit");
        text && !host::parseWholeNumber(*text, 1, PAGE_ENTRIES, limit)) {
        return refuse(400, "limit is a whole number from 1 to " + std::to_string(PAGE_ENTRIES));
    }
    // A cursor from this board, of this category.
    std::optional<Entry> cursors[2];
    const char *const sides[2] = {"after", "before"};
    for (int side = 0; side < 2; ++side) {
        const auto text = request.param(sides[side]);
        if (!text) {
            continue;
        }
        const auto cursor = store_.readCursor(*text);
        if (!cursor) {
            return refuse(400, std::string(sides[side]) + " is a cursor from an earlier page's \"" +
                                   (side == 0 ? "next" : "prev") + "\"");
        }
        if (cursor->category != category->id) {
            return refuse(400, std::string(sides[side]) + " is a cursor of another category");
        }
        cursors[side] = cursor->entry;
    }
    if (cursors[0] && cursors[1]) {
        return refuse(400, "give after or before, not both");
    }
    if (around && (cursors[0] || cursors[1])) {
        return refuse(400, "around gives its own page: no after or before with it");
    }
    const auto own = request.param("name");
    if (!around && !cursors[0] && !cursors[1] && !own) {
        // The read every visitor makes: kept, and answered as a file is.
        const auto [body, tag] = topPage(*category, static_cast<std::size_t>(limit));
        http::Response response = answer(200, json(nullptr));
        response.set("Cache-Control", "no-cache");
        response.set("ETag", tag);
        if (heldAlready(request, tag)) {
            response.status = 304;
            response.body.clear();
            return response;
        }
        response.body = body;
        return response;
    }
    Page page;
    std::string mineKey;
    std::string aroundName;
    if (around) {
        Name name;
        std::string error;
        if (!normaliseName(*around, name, error)) {
            return refuse(400, error);
        }
        mineKey = store_.nameKeyOf(name).value_or(name.key);
        page = store_.around(category->id, mineKey, static_cast<std::size_t>(limit));
        aroundName = name.shown;
    } else {
        // The viewer's own name, to mark its entry.
        Name viewer;
        std::string unused;
        if (own && normaliseName(*own, viewer, unused)) {
            mineKey = store_.nameKeyOf(viewer).value_or(viewer.key);
        }
        page = store_.page(category->id, cursors[0], cursors[1], static_cast<std::size_t>(limit));
    }
    json body = pageJson(*category, page, mineKey, store_);
    if (around) {
        body["around"] = aroundName;
    }
    return answer(200, body);
}

std::pair<std::string, std::string> Server::topPage(const Category &category, std::size_t limit) {
    const std::int64_t now = nowMs();
    const auto key = std::make_pair(category.id, limit);
    {
        std::lock_guard lock(topMutex_);
        const auto found = top_.find(key);
        if (found != top_.end() && now - found->second.checkedMs < 100) {
            return {found->second.body, found->second.tag};
        }
    }
    // The count first: a page read after it is at least as new as the count says.
    const std::uint64_t count = store_.rankingCount();
    {
        std::lock_guard lock(topMutex_);
        const auto found = top_.find(key);
        if (found != top_.end() && found->second.count == count) {
            found->second.checkedMs = now;
            return {found->second.body, found->second.tag};
        }
    }
    TopPage kept;
    kept.count = count;
    kept.checkedMs = now;
    kept.body =
        pageJson(category, store_.page(category.id, std::nullopt, std::nullopt, limit), "", store_)
            .dump();
    kept.tag = tagOf(kept.body);
    std::lock_guard lock(topMutex_);
    top_[key] = kept;
    return {kept.body, kept.tag};
}

http::Response Server::showRecords(const http::Request &request) {
    const std::string categoryId = request.param("category").value_or(DEFAULT_CATEGORY);
    const auto category = store_.category(categoryId);
    if (!category) {
        return noCategory(categoryId);
    }
    const Records records = store_.records(category->id);
    json list = json::array();
    for (std::size_t i = 0; i < records.runs.size(); ++i) {
        const Entry &run = records.runs[i];
        json row = entryJson(run, std::nullopt);
        row.erase("rank");
        const bool holds = i + 1 == records.runs.size();
        const std::int64_t until = holds ? records.nowMs : records.runs[i + 1].verifiedMs;
        row["held_until"] = holds ? json(nullptr) : json(utcText(until));
        row["held_seconds"] = std::max<std::int64_t>(0, until - run.verifiedMs) / 1000;
        row["holds"] = holds;
        list.push_back(row);
    }
    return answer(200,
                  json{{"category", category->id}, {"title", category->title}, {"records", list}});
}

http::Response Server::showCategories() {
    json list = json::array();
    for (const Category &category : store_.categories()) {
        list.push_back({{"id", category.id},
                        {"title", category.title},
                        {"ends_on", category.endsOn},
                        {"most_frames", category.mostFrames}});
    }
    return answer(
        200, json{{"release", BUBBLEFISH_VERSION},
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
    http_->run();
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
            job = store_.claim(worker, settings_.leaseMs);
            if (job) {
                verify(*job, worker);
            }
        } catch (const std::exception &error) {
            // The database failed (a full disk, a lost connection): the run stays queued, put
            // back to wait if the database takes that, else left to its lease.
            std::fprintf(stderr, "bubblefish-board: %s\n", error.what());
            if (job) {
                try {
                    store_.retry(*job, worker);
                } catch (const std::exception &) {
                }
            }
            job.reset();
        }
        // Once a minute, by whichever worker is first to see it due: refused runs past their
        // time are forgotten.
        if (std::int64_t last = lastSweepMs_;
            nowMs() - last >= 60000 && lastSweepMs_.compare_exchange_strong(last, nowMs())) {
            try {
                store_.forgetRefused(settings_.keepRefusedDays);
            } catch (const std::exception &error) {
                std::fprintf(stderr, "bubblefish-board: %s\n", error.what());
            }
        }
        if (!job) {
            std::unique_lock lock(wakeMutex_);
            wake_.wait_for(lock, std::chrono::milliseconds(250));
        }
    }
}

void Server::verify(const Job &job, const std::string &worker) {
    Ending ending;
    std::string why;
    const auto renew = [&] { store_.renew(job.id, worker, settings_.leaseMs); };
    const auto category = store_.category(job.category);
    switch (replay(settings_.runner, job.keys, job.frames, settings_.limits, renew, ending, why)) {
    case Replayed::Ended:
        break;
    case Replayed::Refused:
        store_.refused(job, worker, why);
        return;
    case Replayed::Fault:
        // Not the keys' doing: the run stays queued, and is tried again after a while.
        std::fprintf(stderr, "bubblefish-board: run %s: %s; it is tried again\n", job.id.c_str(),
                     why.c_str());
        store_.retry(job, worker);
        return;
    case Replayed::Crashed:
        std::fprintf(stderr, "bubblefish-board: run %s: %s; it is held (bubblefish-board --held)\n",
                     job.id.c_str(), why.c_str());
        store_.hold(job, worker, why);
        return;
    }
    if (!category || ending.end != category->endsOn) {
        store_.refused(job, worker, notAWin(ending, category ? category->mostFrames : 0));
        return;
    }
    std::string refusal;
    store_.verified(job, worker, ending, refusal);
    // This server's own ranking: its kept top pages are read again at the next request.
    std::lock_guard lock(topMutex_);
    top_.clear();
}

} // namespace board
