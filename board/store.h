// The board's records: categories, names, runs and their verification jobs, over either database.
// A run is a job until it is verified or refused; its row is the job, claimed by one worker at a
// time for a lease that the worker renews while its replay runs, so that a server that dies
// leaves its job to the next.
#pragma once

#include "board/database.h"
#include "board/rules.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace board {

struct Category {
    std::string id;
    std::string title;
    std::string endsOn;       // the end screen that is ranked: "win"
    std::uint64_t mostFrames; // the longest run replayed
};

struct Entry {
    std::uint64_t rank = 0;
    std::string name;
    std::string nameKey; // the name's case-folded form, which marks a viewer's own entry
    std::uint64_t frames = 0;
    std::string id;
    std::string link;
    std::int64_t verifiedMs = 0;
    std::int64_t order = 0;     // the order runs were verified in, for the cursor
    std::uint64_t position = 0; // its place in the board, from 1
};

// A page of entries in board order, whether the board goes on before and after it, and how many
// are ranked, all at one moment of the database.
struct Page {
    std::vector<Entry> entries;
    bool earlier = false;
    bool later = false;
    std::uint64_t ranked = 0;
};

// Every run that was first when it was verified, oldest first, and the database's time now
// (until which the last has held).
struct Records {
    std::vector<Entry> runs;
    std::int64_t nowMs = 0;
};

// Where a page ends (or begins): an entry of a category, its rank and its place.
struct Cursor {
    std::string category;
    Entry entry;
};

struct RunView {
    std::string id;
    std::string state; // queued, verified, refused
    std::string name;
    std::string category;
    std::optional<std::uint64_t> frames;
    std::optional<std::uint64_t> rank;
    std::uint64_t ranked = 0; // entries in the category
    std::string reason;
    std::string link;
    std::optional<std::string> supersededBy;
    std::int64_t verifiedMs = 0;
    std::uint32_t seed = 0;
    std::uint32_t eaten = 0;
};

// A run held for the board's operator: its replay crashed the runner.
struct HeldRun {
    std::string id;
    std::string name;
    std::string category;
    std::int64_t submittedMs;
    std::int64_t heldMs;
    std::string why;
};

struct Job {
    std::string id;
    std::string category;
    std::string keys; // the script's lines
    std::string nameKey;
    std::uint64_t frames; // the script's, up to the most the category replays
};

class Store {
  public:
    // Board reads (pages, records, names) from `reads` when given, a replica of `database`;
    // everything else, and a run's own state, from `database`.
    Store(Database &database, std::string release, Database *reads = nullptr)
        : db_(database), reads_(reads), release_(std::move(release)) {}

    // Makes or brings the schema up to date; throws, with the reason, when the database is newer
    // than this program or a step fails (the step's transaction is undone).
    void migrate();
    const std::vector<Category> &categories();
    std::optional<Category> category(const std::string &id);

    enum class Outcome { Queued, AlreadyYours, Taken, TooManyQueued, NameTaken };
    struct Submitted {
        Outcome outcome;
        std::string id;
        std::string state;
        std::string takenBy; // the name that has the keys, or the name itself (NameTaken)
        std::string secret;  // the name's secret, when this run made the name its sender's
    };
    // A name is its first sender's: later runs under it (or under a name that looks the same)
    // give the secret the first was answered with.
    Submitted submit(const Name &name, const Category &category, const Submission &submission,
                     const std::string &address, std::int64_t mostQueued,
                     const std::optional<std::string> &secret);
    // The key of the name kept that `name` is (or looks the same as), if any.
    std::optional<std::string> nameKeyOf(const Name &name);

    // Every time below is the database's clock, never this server's.
    // The next job, the shortest first with a frame counted off for each millisecond it has
    // waited, claimed by `worker` for `leaseMs`.
    std::optional<Job> claim(const std::string &worker, std::int64_t leaseMs);
    bool renew(const std::string &id, const std::string &worker, std::int64_t leaseMs);
    void release(const std::string &worker);
    // A job's end: a win ranked, or a reason. False when the job was no longer this worker's.
    bool verified(const Job &job, const std::string &worker, const Ending &ending,
                  std::string &refusal);
    bool refused(const Job &job, const std::string &worker, const std::string &reason);
    // A fault of the board's, not of the keys: the job waits and is tried again, a longer wait
    // each time.
    bool retry(const Job &job, const std::string &worker);
    // The runner crashed on the keys: the run waits for the operator, and its keys are free.
    bool hold(const Job &job, const std::string &worker, const std::string &why);
    std::vector<HeldRun> held();
    // Refused runs refused more than `days` ago are forgotten; how many were.
    std::uint64_t forgetRefused(std::int64_t days);

    std::optional<RunView> run(const std::string &id);
    // At most `limit` of the category's entries, after `after` or before `before` (neither:
    // from the top).
    Page page(const std::string &category, std::optional<Entry> after, std::optional<Entry> before,
              std::size_t limit);
    // A name's best and `either` entries either side of it; no entries when it has none.
    Page around(const std::string &category, const std::string &nameKey, std::size_t either);
    std::uint64_t ranked(const std::string &category);
    Records records(const std::string &category);
    // A count that grows each time any category's order changes (an entry ranked, or replaced by
    // its name's better run).
    std::uint64_t rankingCount();
    // For measuring: `count` made-up verified entries (names "Seed 0000001" on), each its name's
    // best, written straight into the database with `link` as each one's run. The name of the
    // entry at the middle of the board.
    std::string seedEntries(const std::string &category, std::uint64_t count,
                            const std::string &link);

    // A cursor as text, opaque and signed with the board's own secret; read back, or nothing
    // for one the board did not give.
    std::string cursorOf(const std::string &category, const Entry &entry);
    std::optional<Cursor> readCursor(const std::string &text);

  private:
    void rankName(Connection &c, const std::string &category, const std::string &nameKey);
    std::vector<Entry> withRanks(Connection &c, const std::string &category, std::vector<Row> rows,
                                 std::optional<Entry> first);
    // Ends a job this worker still holds, at the database's time: its state and reason, and for a
    // refused run its link in place of its keys. False when the job was no longer this worker's.
    bool endJob(const Job &job, const std::string &worker, const std::string &state,
                const std::string &reason, const std::optional<std::string> &linkForKeys);
    const std::string &secret();
    std::string sealOf(const std::string &fields);

    Database &reads() { return reads_ != nullptr ? *reads_ : db_; }

    Database &db_;
    Database *reads_;
    std::string release_;
    std::once_flag categoriesRead_;
    std::vector<Category> categories_;
    std::once_flag secretRead_;
    std::string secret_;
};

} // namespace board
