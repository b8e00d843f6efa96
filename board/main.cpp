// bubblefish-board: a board of the fastest wins, each proven by replaying its keys from power-on.
// It serves the web page and the board's API, and verifies what is submitted with the runner.
#include "board/server.h"
#include "host/command_line/command_line.h"
#include "host/command_line/text.h"
#include "host/files/folders.h"
#include "release.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

struct Options {
    std::string data;
    std::string database;
    std::string readDatabase;
    std::string listen = "127.0.0.1:8080";
    std::vector<std::string> names;
    std::vector<std::string> proxies; // --trusted-proxy
    std::string page;
    std::string runner;
    std::uint64_t workers = 0;
    std::uint64_t leaseSeconds = 10;
    std::uint64_t keepRefused = 30;
    std::uint64_t perMinute = 20;
    std::uint64_t queued = 10;
    std::uint64_t connections = 0; // 0: the workers and two more
    std::uint64_t perAddress = 32;
    bool help = false;
    bool held = false;
    bool pageOnly = false;
    std::string printed;
};

// The board's folder when none is given: in the user's data folder, beside the player's states.
bool defaultDataFolder(std::string &folder, std::string &error) {
    if (!host::dataFolder(folder, error)) {
        error += "; or give --data DIR";
        return false;
    }
    folder += "/board";
    return true;
}

// A password in a database address, written over in the program's own arguments once they are
// read, so that ps and /proc show no secret (the board keeps its own copy): the one after the
// user in postgresql://user:PASSWORD@host, and any password=PASSWORD among the parameters.
void hidePasswords(int argc, char **argv) {
    const auto hide = [](char *from, char *to) {
        for (char *at = from; at < to; ++at) {
            *at = 'x';
        }
    };
    for (int i = 1; i < argc; ++i) {
        char *address = std::strstr(argv[i], "://");
        if (address == nullptr) {
            continue;
        }
        address += 3;
        char *end = address + std::strcspn(address, "/?");
        char *at = std::find(address, end, '@');
        char *colon = std::find(address, at, ':');
        if (at != end && colon != at) {
            hide(colon + 1, at);
        }
        for (char *found = std::strstr(address, "password="); found != nullptr;
             found = std::strstr(found + 1, "password=")) {
            if (found[-1] == '?' || found[-1] == '&') {
                char *value = found + std::strlen("password=");
                hide(value, value + std::strcspn(value, "&"));
            }
        }
    }
}

bool postgresAddress(const std::string &where) {
    return where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0;
}

bool splitListen(const std::string &listen, std::string &host, int &port, std::string &error) {
    // The last colon parts the port, so an IPv6 address can hold others: [::1]:8080 gives port
    // 8080 and, without its brackets, the address ::1. A colon in first place means an empty
    // address and is refused. The parameter named host doesn't hide the namespace, since a name
    // before :: is looked up only among namespaces and types.
    const auto colon = listen.rfind(':');
    std::uint64_t number = 0;
    if (colon == std::string::npos || colon == 0 ||
        !host::parseWholeNumber(listen.substr(colon + 1), 0, 65535, number)) {
        error = "--listen takes ADDRESS:PORT, such as 127.0.0.1:8080 (port 0: any free one)";
        return false;
    }
    host = listen.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    port = static_cast<int>(number);
    return true;
}

// Serves until SIGINT or SIGTERM, which one thread waits for while every other has them held off,
// once a line has said where, and `what` is served there.
int serveUntilStopped(board::Server &server, const std::string &host, const std::string &what) {
    sigset_t stopping;
    sigemptyset(&stopping);
    sigaddset(&stopping, SIGINT);
    sigaddset(&stopping, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
    std::printf("bubblefish-board %s: http://%s:%d/ (%s)\n", BUBBLEFISH_VERSION, host.c_str(),
                server.port(), what.c_str());
    std::fflush(stdout);
    std::thread waiter([&] {
        int signal = 0;
        sigwait(&stopping, &signal);
        server.stop();
    });
    server.run();
    // A board that stopped on its own lets its waiter go too (the signal, held off in every
    // thread, waits for the one that asks for it).
    kill(getpid(), SIGTERM);
    waiter.join();
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    return host::CommandLine::guarded("bubblefish-board", [&] {
        Options options;
        host::CommandLine line("bubblefish-board",
                               "A board of the fastest wins, each proven by replaying its keys "
                               "from power-on: serves the page and the board's API.");
        CLI::Option *data = line.text("--data", options.data, "a folder",
                                      "keep the board in SQLite in DIR (default: "
                                      "$XDG_DATA_HOME/bubblefish/board)",
                                      "DIR");
        CLI::Option *database =
            line.text("--database", options.database, "an address",
                      "keep the board in PostgreSQL at this address (postgresql://…); give its "
                      "password in PGPASSWORD or a PGPASSFILE, not here",
                      "URL");
        CLI::Option *readDatabase = line.text(
            "--read-database", options.readDatabase, "an address",
            "read the board's pages from this PostgreSQL replica of --database (postgresql://…); "
            "runs, their verdicts and everything written stay on --database",
            "URL");
        line.text("--listen", options.listen, "an address and a port",
                  "where to answer (default 127.0.0.1:8080; port 0: any free one)", "ADDRESS:PORT");
        line.app()
            .add_option("--host", options.names,
                        "a name the board is reached by (behind a proxy), beside its address")
            ->type_name("NAME");
        line.app()
            .add_option("--trusted-proxy", options.proxies,
                        "a reverse proxy's address, whose X-Forwarded-For names the client "
                        "(again for each)")
            ->type_name("ADDRESS");
        CLI::Option *page =
            line.text("--page", options.page, "a folder", "the web page's folder to serve", "DIR");
        CLI::Option *pageOnly = line.app().add_flag(
            "--page-only", options.pageOnly,
            "serve the page of --page alone, with no board (make serve): no database, no runner");
        line.text("--runner", options.runner, "a file name",
                  "the bubblefish-run that replays runs (default: the one beside this program)",
                  "FILE");
        line.number("--workers", options.workers, 1, 64,
                    "runs verified at once (default: one a processor)", "N");
        line.number("--keep-refused", options.keepRefused, 0, 36500,
                    "days a refused run is kept, its link and its reason (default 30)", "DAYS");
        line.number("--job-lease", options.leaseSeconds, 1, 3600,
                    "seconds a job waits for a server that stopped before another takes it "
                    "(default 10)",
                    "SECONDS");
        line.number("--submissions-per-minute", options.perMinute, 1, 1000000,
                    "submissions taken from one address a minute (default 20)", "N");
        line.number("--queued-per-address", options.queued, 1, 1000000,
                    "runs one address may have waiting (default 10)", "N");
        line.number("--connections-per-address", options.perAddress, 1, 100000,
                    "connections one client may hold open; a trusted proxy has no cap "
                    "(default 32)",
                    "N");
        line.number("--database-connections", options.connections, 1, 1000,
                    "connections to the database, which requests and workers share "
                    "(default: the workers and two more)",
                    "N");
        line.app().add_flag("--held", options.held,
                            "list the runs held for the operator (their replay crashed the "
                            "runner) and stop");
        line.excludes(data, database,
                      "--data and --database both say where the board is kept: "
                      "give one");
        for (CLI::Option *board : {data, database, readDatabase}) {
            line.excludes(pageOnly, board, "--page-only serves the page alone: it keeps no board");
        }
        line.excludes(data, readDatabase,
                      "--read-database is a replica of a PostgreSQL --database, not of SQLite in "
                      "--data");
        std::string error;
        if (!line.parseOptions(std::vector<std::string>(argv + 1, argv + argc), options.help,
                               options.printed, error, host::CommandLine::unknownFlag)) {
            std::fprintf(stderr, "bubblefish-board: %s\n", error.c_str());
            return 2;
        }
        if (options.help) {
            std::fputs(options.printed.c_str(), stdout);
            return 0;
        }
        if (options.pageOnly && page->count() == 0) {
            std::fprintf(stderr, "bubblefish-board: --page-only serves the page of --page: give "
                                 "--page DIR\n");
            return 2;
        }
        hidePasswords(argc, argv);
        board::Settings settings;
        if (!splitListen(options.listen, settings.host, settings.port, error)) {
            std::fprintf(stderr, "bubblefish-board: %s\n", error.c_str());
            return 2;
        }
        settings.names = options.names;
        for (const std::string &proxy : options.proxies) {
            const std::string address = board::canonicalAddress(proxy);
            if (address.empty()) {
                std::fprintf(stderr,
                             "bubblefish-board: --trusted-proxy takes an IPv4 or IPv6 address, "
                             "not '%s'\n",
                             host::shownText(proxy).c_str());
                return 2;
            }
            settings.trustedProxies.push_back(address);
        }
        settings.page = options.page;
        settings.runner = options.runner.empty() ? board::runnerBeside(argv[0]) : options.runner;
        settings.workers = options.workers != 0 ? options.workers
                                                : std::max(1u, std::thread::hardware_concurrency());
        settings.leaseMs = static_cast<std::int64_t>(options.leaseSeconds) * 1000;
        settings.keepRefusedDays = static_cast<std::int64_t>(options.keepRefused);
        settings.submissionsPerMinute = static_cast<double>(options.perMinute);
        settings.queuedPerAddress = static_cast<std::int64_t>(options.queued);
        settings.connectionsPerAddress = static_cast<std::size_t>(options.perAddress);
        settings.limits.wall =
            std::chrono::milliseconds(std::min<std::int64_t>(30000, settings.leaseMs * 3));

        // SIGPIPE is no reason to stop: a client that went away is the connection's end.
        std::signal(SIGPIPE, SIG_IGN);
        if (options.pageOnly) {
            board::Server server(nullptr, settings);
            if (!server.bind(error)) {
                std::fprintf(stderr, "bubblefish-board: %s\n", error.c_str());
                return 1;
            }
            return serveUntilStopped(server, settings.host, "the page alone, no board");
        }

        const std::string release = board::runnerRelease(settings.runner);
        if (release != BUBBLEFISH_VERSION) {
            std::fprintf(stderr, "bubblefish-board: %s\n",
                         (release.empty()
                              ? "the runner " + host::shownName(settings.runner) +
                                    " does not run (give --runner FILE)"
                              : "the runner " + host::shownName(settings.runner) +
                                    " is of release " + release + ", not " + BUBBLEFISH_VERSION)
                             .c_str());
            return 1;
        }

        std::string where = options.database;
        std::string shown = "PostgreSQL";
        if (where.empty()) {
            if (options.data.empty() && !defaultDataFolder(options.data, error)) {
                std::fprintf(stderr, "bubblefish-board: %s\n", error.c_str());
                return 1;
            }
            // The database is the user's alone: the folders made for it are too.
            if (!host::makeFolders(options.data, error, 0700)) {
                std::fprintf(stderr, "bubblefish-board: --data: %s\n", error.c_str());
                return 1;
            }
            where = options.data + "/board.sqlite3";
            shown = "SQLite in " + host::shownName(options.data);
        } else if (!postgresAddress(where)) {
            std::fprintf(stderr, "bubblefish-board: --database takes a postgresql:// address\n");
            return 2;
        }
        if (!options.readDatabase.empty() && options.database.empty()) {
            std::fprintf(stderr, "bubblefish-board: --read-database is a replica of --database: "
                                 "give both\n");
            return 2;
        }
        if (!options.readDatabase.empty() && !postgresAddress(options.readDatabase)) {
            std::fprintf(stderr,
                         "bubblefish-board: --read-database takes a postgresql:// address\n");
            return 2;
        }

        std::unique_ptr<board::Database> db;
        std::unique_ptr<board::Database> replica;
        try {
            // Each worker holds one while it claims or records a run; the answers to requests
            // take turns on the rest, a short transaction each.
            const std::size_t connections =
                options.connections != 0 ? options.connections : settings.workers + 2;
            db = board::Database::open(where, connections);
            if (!options.readDatabase.empty()) {
                replica = board::Database::open(options.readDatabase, connections);
                shown += ", pages read from a replica";
            }
        } catch (const board::DatabaseError &failure) {
            std::fprintf(stderr, "bubblefish-board: %s\n", failure.what());
            return 1;
        }
        board::Store store(*db, BUBBLEFISH_VERSION, replica.get());
        store.migrate();
        if (options.held) {
            const auto runs = store.held();
            for (const board::HeldRun &run : runs) {
                std::printf("%s  %s  %s  held %s: %s\n", run.id.c_str(), run.category.c_str(),
                            host::shownText(run.name).c_str(), board::utcText(run.heldMs).c_str(),
                            run.why.c_str());
            }
            std::printf("%zu %s held\n", runs.size(), runs.size() == 1 ? "run" : "runs");
            return 0;
        }
        board::Server server(&store, settings);
        if (!server.bind(error)) {
            std::fprintf(stderr, "bubblefish-board: %s\n", error.c_str());
            return 1;
        }
        return serveUntilStopped(server, settings.host,
                                 shown + ", " + std::to_string(settings.workers) +
                                     " verifying at once");
    });
}
