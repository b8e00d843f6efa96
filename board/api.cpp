// The board's API, JSON under /api/v1/: a run submitted, a run's state, a page of the board (the
// top page kept while the order stands), the first places and the categories.
#include "board/api.h"
#include "board/server.h"

#include "host/command_line/text.h"
#include "release.h"
#include "session/notice.h"

#include <cmath>

namespace board {

using nlohmann::json;

// Turns parsed requests into JSON responses, with this function and refuse giving them their
// common form. A submission passes its checks in turn, is handed to the store, and if queued wakes
// a waiter on wake_; its state is then read back by id. Board reads go two ways: the plain top
// page comes from a cache of finished text under topMutex_, while pages with a cursor or a name
// are built afresh from the store. The rate limits have a mutex of their own, limitsMutex_, and
// neither lock is held while the store is asked.
http::Response answer(int status, const json &body) {
    http::Response response;
    response.status = status;
    response.set("Content-Type", "application/json");
    // Ranks and run states change, so by default no response may be kept; showBoard sets a milder
    // rule for the top page.
    response.set("Cache-Control", "no-store");
    response.set("X-Content-Type-Options", "nosniff");
    // dump throws on text that is not valid UTF-8, so whatever a caller puts in the body must be
    // valid already.
    response.body = body.dump();
    return response;
}

http::Response refuse(int status, const std::string &why) {
    return answer(status, json{{"error", why}});
}

namespace {

// The id comes from the request, so it goes through shownText before it is echoed.
http::Response noCategory(const std::string &id) {
    return refuse(404, "the board has no category '" + host::shownText(id) + "'");
}

// Without a value for mine the key is left out, which tells "no viewer was named" apart from "not
// this viewer's run". Seconds are rounded to hundredths: 12.3456 becomes 1234.56, then 1235, then
// 12.35.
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
    // Whatever is not queued, refused or held is taken as verified, and frames is read without a
    // check. A new state therefore needs its own branch above this line, unless its runs have
    // frames too.
    const std::string frames = host::grouped(*run.frames) + " frames from power-on";
    if (run.rank) {
        return "Verified: " + host::ordinal(*run.rank) + " of " + host::grouped(run.ranked) + ", " +
               frames;
    }
    return "Verified, " + frames + ": your best is faster";
}

} // namespace

// submit reads a positive result as seconds to wait, and anything else as leave to go on. The lock
// is there because requests share limits_.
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
    // With exceptions turned off, a syntax error gives a discarded value, which is not an object
    // either. The one test below thus catches broken JSON as well as arrays, numbers and plain
    // text.
    const json body = json::parse(request.body, nullptr, false);
    if (!body.is_object()) {
        return refuse(400, "the body is not a JSON object: send {\"name\": …, \"link\": …}");
    }
    // The key's presence is enough, whatever its value, so even a null state is refused.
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
    // Leaving the category out is allowed, but a null one counts as present and not text, and is
    // refused. The check has to come before body.value below, which throws when the key holds
    // another type.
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
    const auto category = store_->category(categoryId);
    if (!category) {
        return noCategory(categoryId);
    }
    // A secret left out and an empty one stay different: the store gets no value for the first and
    // an empty string for the second.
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
    // One failure, two statuses: 413 when the link is longer than MOST_LINK_BYTES, and 422 for a
    // link within the limit that cannot be read as a run of this release.
    if (!readSubmission(link, BUBBLEFISH_VERSION, submission, error)) {
        return refuse(link.size() > MOST_LINK_BYTES ? 413 : 422, error);
    }
    const Store::Submitted done =
        store_->submit(name, *category, submission, client, settings_.queuedPerAddress, secret);
    // Each case returns its own answer except TooManyQueued, which breaks to the refusal below.
    // With no default, a new Outcome without a return would also end up as that 429.
    switch (done.outcome) {
    case Store::Outcome::Queued: {
        // One queued run needs one waiter. The 202 says that the run is accepted but not yet
        // verified, so the client has to ask for its state by the id.
        wake_.notify_one();
        json queued = {{"id", done.id}, {"state", done.state}};
        // This is the one answer that carries a secret, and only when the store gave one; the
        // client must keep it to use the name again.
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
    // Sending the same run again is no error: the player gets the id and state and can go on
    // following it.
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

// An id is 12 characters from 0-9 and a-z. Anything else is turned away without asking the store,
// with the same 404 as an unknown id.
http::Response Server::showRun(const std::string &id) {
    if (id.size() != 12 ||
        id.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz") != std::string::npos) {
        return refuse(404, "no such run");
    }
    const auto run = store_->run(id);
    if (!run) {
        return refuse(404, "no such run");
    }
    // frames, rank and reason are present in every answer, null until they apply, so a client can
    // read them without testing for the key. The keys added further down, such as seconds and
    // superseded_by, appear only when they have a value.
    json body = {{"id", run->id},
                 {"state", run->state},
                 {"name", run->name},
                 {"category", run->category},
                 {"frames", nullptr},
                 {"rank", nullptr},
                 {"reason", nullptr},
                 {"ranked", run->ranked},
                 {"message", messageOf(*run)}};
    // Having frames is what marks a run as verified here, so everything known from the replay is
    // added together with them.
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

// An empty mineKey means no viewer, and then no row has a mine key. Otherwise each row says
// whether its name key is the viewer's.
json pageJson(const Category &category, const Page &page, const std::string &mineKey,
              Store &store) {
    json body = {{"category", category.id}, {"title", category.title}};
    // Set to an array explicitly, so that an empty page gives [] and not null.
    body["entries"] = json::array();
    for (const Entry &entry : page.entries) {
        body["entries"].push_back(entryJson(
            entry, mineKey.empty() ? std::nullopt : std::optional<bool>(entry.nameKey == mineKey)));
    }
    // The next page continues from the last entry shown and the previous one from the first: for
    // places 11 to 20, next is made from 20 and prev from 11. Since back and front need an entry,
    // a page may claim later or earlier ones only when it is not empty.
    body["next"] =
        page.later ? json(store.cursorOf(category.id, page.entries.back())) : json(nullptr);
    body["prev"] =
        page.earlier ? json(store.cursorOf(category.id, page.entries.front())) : json(nullptr);
    body["ranked"] = page.ranked;
    return body;
}

} // namespace

// Checks the parameters first, then takes one of three ways: the kept top page when nothing but a
// category or limit is given, a page around a name, or a page by cursor. The latter two share
// pageJson at the end.
http::Response Server::showBoard(const http::Request &request) {
    const std::string categoryId = request.param("category").value_or(DEFAULT_CATEGORY);
    const auto category = store_->category(categoryId);
    if (!category) {
        return noCategory(categoryId);
    }
    const auto around = request.param("around");
    // A page around a name defaults to 10 entries, others to PAGE_ENTRIES. The default stands when
    // no limit is sent; a limit outside the range is refused, not clamped.
    std::uint64_t limit = around ? 10 : PAGE_ENTRIES;
    if (const auto text = request.param("limit");
        text && !host::parseWholeNumber(*text, 1, PAGE_ENTRIES, limit)) {
        return refuse(400, "limit is a whole number from 1 to " + std::to_string(PAGE_ENTRIES));
    }
    // A cursor from this board, of this category.
    std::optional<Entry> cursors[2];
    // Index 0 is after and index 1 is before, here and in cursors, so the two arrays must keep the
    // same order.
    const char *const sides[2] = {"after", "before"};
    for (int side = 0; side < 2; ++side) {
        const auto text = request.param(sides[side]);
        if (!text) {
            continue;
        }
        const auto cursor = store_->readCursor(*text);
        if (!cursor) {
            return refuse(400, std::string(sides[side]) + " is a cursor from an earlier page's \"" +
                                   (side == 0 ? "next" : "prev") + "\"");
        }
        // A cursor marks a place in one category's order and would mean nothing in another's.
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
        // Only the headers are wanted from answer. The kept body is already JSON text, and passing
        // it through would serialise it a second time, as one quoted string.
        http::Response response = answer(200, json(nullptr));
        // Unlike no-store, no-cache lets a browser keep its copy but makes it ask each time, which
        // is what gives the ETag its use.
        response.set("Cache-Control", "no-cache");
        response.set("ETag", tag);
        // A client that already holds this version gets 304, which must have no body.
        if (http::heldAlready(request, tag)) {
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
        // The store's key for the name comes first; a name it does not know falls back to the key
        // made by normaliseName.
        mineKey = store_->nameKeyOf(name).value_or(name.key);
        page = store_->around(category->id, mineKey, static_cast<std::size_t>(limit));
        aroundName = name.shown;
    } else {
        // The viewer's own name, to mark its entry.
        Name viewer;
        std::string unused;
        // A name that cannot be normalised is ignored here, since it only marks a row, whereas
        // around refuses it because the page depends on it.
        if (own && normaliseName(*own, viewer, unused)) {
            mineKey = store_->nameKeyOf(viewer).value_or(viewer.key);
        }
        page = store_->page(category->id, cursors[0], cursors[1], static_cast<std::size_t>(limit));
    }
    json body = pageJson(*category, page, mineKey, *store_);
    if (around) {
        body["around"] = aroundName;
    }
    return answer(200, body);
}

// Answers from the kept text in two steps. A page checked less than 100 ms ago is returned without
// asking the store: checked at 1,000 it serves until 1,099. After that the ranking count decides,
// and an equal count renews the page for another 100 ms. Each category and limit has its own
// entry, so the limit's range also bounds the size of the cache.
std::pair<std::string, std::string> Server::topPage(const Category &category, std::size_t limit) {
    const std::int64_t now = nowMs();
    const auto key = std::make_pair(category.id, limit);
    {
        std::lock_guard lock(topMutex_);
        const auto found = top_.find(key);
        if (found != top_.end() && now - found->second.checkedMs < 100) {
            // Both strings are copied while the lock is held, as another request may replace the
            // entry right afterwards.
            return {found->second.body, found->second.tag};
        }
    }
    // The count first: a page read after it is at least as new as the count says.
    const std::uint64_t count = store_->rankingCount();
    {
        std::lock_guard lock(topMutex_);
        // Looked up again because the lock was released for the store's count, and another request
        // may have added or replaced the entry meanwhile.
        const auto found = top_.find(key);
        if (found != top_.end() && found->second.count == count) {
            found->second.checkedMs = now;
            return {found->second.body, found->second.tag};
        }
    }
    TopPage kept;
    // If the ranking changes between the count and the page, a new page is kept under an old count
    // and is merely built once more. The other order could keep an old page under the new count,
    // and it would go on being served.
    kept.count = count;
    kept.checkedMs = now;
    // Built without a name key, since the same text goes to every visitor. The lock is not held
    // here, so two requests may build the page at once, and the later one to finish is kept.
    kept.body = pageJson(category, store_->page(category.id, std::nullopt, std::nullopt, limit), "",
                         *store_)
                    .dump();
    kept.tag = http::etagOf(kept.body);
    std::lock_guard lock(topMutex_);
    top_[key] = kept;
    return {kept.body, kept.tag};
}

// Lists the runs that held first place, in the store's order, which has to be oldest first: each
// is taken to hold until the next one was verified, and the last is the present holder.
http::Response Server::showRecords(const http::Request &request) {
    const std::string categoryId = request.param("category").value_or(DEFAULT_CATEGORY);
    const auto category = store_->category(categoryId);
    if (!category) {
        return noCategory(categoryId);
    }
    const Records records = store_->records(category->id);
    json list = json::array();
    for (std::size_t i = 0; i < records.runs.size(); ++i) {
        const Entry &run = records.runs[i];
        json row = entryJson(run, std::nullopt);
        // entryJson gives each row a rank, but this list goes by time, so it is taken out.
        row.erase("rank");
        const bool holds = i + 1 == records.runs.size();
        // The present holder is counted up to the time that came with the records, so its duration
        // fits the list it was read with.
        const std::int64_t until = holds ? records.nowMs : records.runs[i + 1].verifiedMs;
        row["held_until"] = holds ? json(nullptr) : json(utcText(until));
        // Whole seconds, rounded down: verified at 1,000 ms and passed at 4,500 ms gives 3. A
        // clock set back between two runs gives 0, not a negative time.
        row["held_seconds"] = std::max<std::int64_t>(0, until - run.verifiedMs) / 1000;
        row["holds"] = holds;
        list.push_back(row);
    }
    return answer(200,
                  json{{"category", category->id}, {"title", category->title}, {"records", list}});
}

http::Response Server::showCategories() {
    json list = json::array();
    for (const Category &category : store_->categories()) {
        list.push_back({{"id", category.id},
                        {"title", category.title},
                        {"ends_on", category.endsOn},
                        {"most_frames", category.mostFrames}});
    }
    // The release named is the one that submit reads links against, so a client can tell whether
    // its own runs fit before it sends them.
    return answer(
        200, json{{"release", BUBBLEFISH_VERSION},
                  {"categories", list},
                  {"proves", "that these keys, pressed from power-on, reach the win screen in the "
                             "frames shown, on this release; tools are allowed, as on every "
                             "board that replays its runs, and no run claims that a hand pressed "
                             "them"}});
}

} // namespace board
