// The board over HTTP: the page's files, the API (JSON under /api/v1/) and the workers that
// verify submitted runs.
#pragma once

#include "board/http.h"
#include "board/limits.h"
#include "board/page_files.h"
#include "board/store.h"
#include "board/verifier.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace board {

struct Settings {
    std::string host = "127.0.0.1";
    int port = 8080;
    std::vector<std::string> names; // the Host names the board is reached by, beyond its address
    std::string page;               // the page's folder; empty: the API alone
    std::string runner;
    std::size_t workers = 1;
    std::int64_t leaseMs = 10000;
    std::int64_t keepRefusedDays = 30; // how long a refused run is kept
    double submissionsPerMinute = 20;
    std::int64_t queuedPerAddress = 10;
    std::vector<std::string> trustedProxies; // canonical addresses whose X-Forwarded-For is read
    std::size_t connectionsPerAddress = 32;
    Limits limits;
};

class Server {
  public:
    // A board on `store`; with none, the page's files alone (make serve), and no API.
    Server(Store *store, Settings settings);
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    // Binds the address; false with why. The port (chosen by the system for port 0) is port().
    bool bind(std::string &error);
    int port() const { return settings_.port; }
    // Serves and verifies until stop().
    void run();
    void stop();

  private:
    std::optional<http::Response> admitted(const http::Request &request) const;
    http::Response route(const http::Request &request);
    http::Response pageFile(const http::Request &request) const;
    http::Response submit(const http::Request &request);
    http::Response showRun(const std::string &id);
    http::Response showBoard(const http::Request &request);
    http::Response showCategories();
    http::Response showRecords(const http::Request &request);
    // The top of a category, `limit` entries: the body kept from the last time it was read, as
    // long as the board's order has not changed since.
    std::pair<std::string, std::string> topPage(const Category &category, std::size_t limit);
    // Seconds until this client may submit again; 0 if it may now.
    long waitBefore(const std::string &client);
    void work(const std::string &worker);
    void verify(const Job &job, const std::string &worker);

    Store *store_;
    Settings settings_;
    std::unique_ptr<http::Listener> http_;
    PageFiles page_;
    std::set<std::string> hosts_;

    // The top pages as last read, by category and limit, with the ranking count they were read
    // at and when that was last checked (each server checks at most ten times a second; its own
    // rankings make them stale at once).
    struct TopPage {
        std::uint64_t count = 0;
        std::int64_t checkedMs = 0;
        std::string body;
        std::string tag;
    };
    std::mutex topMutex_;
    std::map<std::pair<std::string, std::size_t>, TopPage> top_;

    std::mutex limitsMutex_;
    SubmissionLimits limits_;

    std::atomic<bool> stopping_{false};
    std::atomic<std::int64_t> lastSweepMs_{0};
    std::mutex wakeMutex_;
    std::condition_variable wake_;
    std::vector<std::thread> workers_;
    std::vector<std::string> workerNames_;
};

std::int64_t nowMs();
// "2026-12-25T19:40:00.123Z"
std::string utcText(std::int64_t ms);

} // namespace board
