// The board's records, in the SQL that SQLite and PostgreSQL both take.
#include "board/store.h"

#include "host/replay_link.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>
#include <sys/random.h>

namespace board {
namespace {

// The counts of ranked entries, made afresh from the entries themselves.
const std::string RECOUNT_FRAMES = "INSERT INTO ranked_frames SELECT category, frames, COUNT(*) "
                                   "FROM runs WHERE best = 1 GROUP BY category, frames";
const std::string RECOUNT_SPANS = "INSERT INTO ranked_spans SELECT category, frames / 1024, "
                                  "COUNT(*) FROM runs WHERE best = 1 GROUP BY category, frames / "
                                  "1024";

// Each step of the schema, applied once and in order; a database records how far it has come.
// A later release adds steps at the end and never changes one that has shipped.
const std::vector<std::vector<std::string>> MIGRATIONS = {
    {
        R"(CREATE TABLE categories (id TEXT PRIMARY KEY, title TEXT NOT NULL,
               ends_on TEXT NOT NULL, most_frames BIGINT NOT NULL))",
        std::string("INSERT INTO categories VALUES ('") + DEFAULT_CATEGORY +
            "', 'Fastest win', 'win', 107514)",
        R"(CREATE TABLE names (name_key TEXT PRIMARY KEY, name TEXT NOT NULL,
               first_ms BIGINT NOT NULL))",
        R"(CREATE TABLE counters (counter TEXT PRIMARY KEY, value BIGINT NOT NULL))",
        R"(INSERT INTO counters VALUES ('submitted', 0), ('verified', 0))",
        // A run and its job: queued (claimed_by and lease_ms say by whom and until when), then
        // verified or refused. `digest` is of the keys as submitted (with only the keys the game
        // reads), `proven` of the keys up to the win; `best` marks a name's best run.
        R"(CREATE TABLE runs (
               id TEXT PRIMARY KEY,
               category TEXT NOT NULL REFERENCES categories(id),
               name_key TEXT NOT NULL REFERENCES names(name_key),
               release TEXT NOT NULL,
               keys TEXT NOT NULL,
               digest TEXT NOT NULL,
               script_frames BIGINT NOT NULL,
               address TEXT NOT NULL,
               submitted_ms BIGINT NOT NULL,
               submitted_order BIGINT NOT NULL,
               state TEXT NOT NULL,
               claimed_by TEXT,
               lease_ms BIGINT,
               attempts INTEGER NOT NULL DEFAULT 0,
               frames BIGINT,
               seed BIGINT,
               lives INTEGER,
               eaten INTEGER,
               proven TEXT,
               link TEXT,
               reason TEXT,
               verified_ms BIGINT,
               verified_order BIGINT,
               best INTEGER NOT NULL DEFAULT 0))",
        R"(CREATE UNIQUE INDEX runs_by_digest ON runs (category, digest))",
        R"(CREATE UNIQUE INDEX runs_by_proof ON runs (category, proven) WHERE state = 'verified')",
        R"(CREATE INDEX runs_queue ON runs (state, script_frames, submitted_order))",
        R"(CREATE INDEX runs_board ON runs (category, best, frames, verified_order))",
        R"(CREATE INDEX runs_of_name ON runs (name_key, category, state))",
        R"(CREATE INDEX runs_of_address ON runs (address, state))",
    },
    {
        // The same keys are one run only while it is queued or verified: a run refused, or held
        // for the operator, leaves its keys to whoever sends them next.
        R"(DROP INDEX runs_by_digest)",
        R"(CREATE UNIQUE INDEX runs_by_digest ON runs (category, digest)
               WHERE state IN ('queued', 'verified'))",
        // A run found, once replayed, to be its owner's verified run again (the same keys with
        // more after the win) is that run: `same_as` names it.
        R"(ALTER TABLE runs ADD COLUMN same_as TEXT)",
        // What the game did, frame by frame, up to the end screen: two runs that play the same
        // are one run, whatever keys the game read and did nothing with.
        R"(ALTER TABLE runs ADD COLUMN play TEXT)",
        R"(CREATE UNIQUE INDEX runs_by_play ON runs (category, play) WHERE state = 'verified')",
        // What the board keeps to itself: the key its cursors are signed with.
        R"(CREATE TABLE secrets (name TEXT PRIMARY KEY, value TEXT NOT NULL))",
    },
    {
        // How many entries are ranked at each count of frames, and in each span of 1,024 frames:
        // a run's rank is one more than the entries before it, summed from at most 105 spans and
        // 1,023 counts, however many entries the board holds.
        R"(CREATE TABLE ranked_frames (category TEXT NOT NULL, frames BIGINT NOT NULL,
               entries BIGINT NOT NULL, PRIMARY KEY (category, frames)))",
        R"(CREATE TABLE ranked_spans (category TEXT NOT NULL, span BIGINT NOT NULL,
               entries BIGINT NOT NULL, PRIMARY KEY (category, span)))",
        RECOUNT_FRAMES,
        RECOUNT_SPANS,
        // Names a reader could take for one another are one: two skeletons of each (see
        // board/names.h), and the digest of the secret its first run was answered with. A name
        // from before them has them filled once, in the order names were first used; one that
        // looks like an earlier name is left without, known by its case-folded form alone.
        R"(ALTER TABLE names ADD COLUMN skeleton TEXT)",
        R"(ALTER TABLE names ADD COLUMN looks TEXT)",
        R"(ALTER TABLE names ADD COLUMN secret_digest TEXT)",
        R"(CREATE UNIQUE INDEX names_by_skeleton ON names (skeleton))",
        R"(CREATE UNIQUE INDEX names_by_looks ON names (looks))",
        // The digests lead their indexes, so that no lookup by one digest walks the category
        // through another's index.
        R"(DROP INDEX runs_by_digest)",
        R"(DROP INDEX runs_by_proof)",
        R"(DROP INDEX runs_by_play)",
        R"(CREATE UNIQUE INDEX runs_by_digest ON runs (digest, category)
               WHERE state IN ('queued', 'verified'))",
        R"(CREATE UNIQUE INDEX runs_by_proof ON runs (proven, category) WHERE state = 'verified')",
        R"(CREATE UNIQUE INDEX runs_by_play ON runs (play, category) WHERE state = 'verified')",
        // A submission's keys looked up in every state a run answers from ('same' too).
        R"(CREATE INDEX runs_of_digest ON runs (digest, category))",
        // Counted up each time the board's order changes: a page kept since the same count is
        // the page still.
        R"(INSERT INTO counters VALUES ('ranking', 0))",
        // Every run that was first when it was verified, in the order they took the board.
        R"(CREATE TABLE records (category TEXT NOT NULL, run_id TEXT NOT NULL,
               verified_order BIGINT NOT NULL, PRIMARY KEY (category, verified_order)))",
        // The first places of the runs verified before, as they were taken.
        R"(INSERT INTO records SELECT r.category, r.id, r.verified_order FROM runs r
               WHERE r.state = 'verified' AND NOT EXISTS (SELECT 1 FROM runs e
                   WHERE e.category = r.category AND e.state = 'verified'
                   AND e.verified_order < r.verified_order AND e.frames <= r.frames))",
    },
};

// The database's clock, in milliseconds since 1970: one clock for the leases and the times of
// every server on the database, however far each one's own has drifted.
std::string now(Connection &c) {
    return c.postgres() ? "CAST(EXTRACT(EPOCH FROM clock_timestamp()) * 1000 AS BIGINT)"
                        : "CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER)";
}

// A job put back after a fault of the board's waits longer each time: 2, 4, 8 s… up to 5 minutes.
std::int64_t retryDelayMs(std::int64_t attempts) {
    return std::min<std::int64_t>(300000,
                                  std::int64_t{1000} << std::clamp<std::int64_t>(attempts, 1, 9));
}

// A queued run's priority: its frames, less a frame for each millisecond it has waited, so that
// shorter runs go first but none waits more than its own frames in milliseconds behind runs sent
// after it (107,514 frames, the longest the board takes: under two minutes).
std::string priority(Connection &c) {
    return "script_frames - (" + now(c) + " - submitted_ms)";
}

// The result is 12 characters out of 36, about 4.7e18 possible ids. Nothing here checks that an id
// is unused: the primary key of runs does, and submit() draws a new id when againOnRace() repeats
// its work.
std::string randomId() {
    // One generator per thread, seeded on that thread's first call, so concurrent submissions need
    // no lock around it.
    static thread_local std::mt19937_64 generator = [] {
        std::random_device device;
        std::seed_seq seeds{device(), device(), device(), device()};
        return std::mt19937_64(seeds);
    }();
    static constexpr char DIGITS[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string id;
    for (int i = 0; i < 12; ++i) {
        id += DIGITS[generator() % 36];
    }
    return id;
}

// Reads by position, so the order must match the SELECT in ENTRY_COLUMNS. The rank is not in the
// row; withRanks() fills it in.
Entry entryOf(const Row &row) {
    // name, frames, id, link, verified_ms, verified_order, name_key
    Entry entry;
    entry.name = row.text(0);
    entry.frames = static_cast<std::uint64_t>(row.number(1));
    entry.id = row.text(2);
    entry.link = row.text(3);
    entry.verifiedMs = row.number(4);
    entry.order = row.number(5);
    entry.nameKey = row.text(6);
    return entry;
}

// An unfinished query: callers append further AND conditions or the ORDER BY, hence the trailing
// space. $1 is taken by the category, so appended parameters start at $2.
const std::string ENTRY_COLUMNS = "SELECT n.name, r.frames, r.id, r.link, r.verified_ms, "
                                  "r.verified_order, r.name_key FROM runs r JOIN names n ON "
                                  "n.name_key = r.name_key WHERE r.category = $1 AND r.best = 1 ";

// The frames counted in spans of this many: a rank sums at most 105 spans and 1,023 counts.
constexpr std::int64_t SPAN_FRAMES = 1024;

// The entries ranked in a category (each name's best), and the rank of a run of `frames` among
// them: one more than those with fewer frames, so that equals share a rank.
std::uint64_t countRanked(Connection &c, const std::string &category) {
    return static_cast<std::uint64_t>(
        c.query("SELECT COALESCE(SUM(entries), 0) FROM ranked_spans WHERE category = $1",
                {category})[0]
            .number(0));
}

std::uint64_t rankOf(Connection &c, const std::string &category, std::uint64_t frames) {
    const auto count = static_cast<std::int64_t>(frames);
    const std::int64_t span = count / SPAN_FRAMES;
    return 1 + static_cast<std::uint64_t>(
                   c.query("SELECT (SELECT COALESCE(SUM(entries), 0) FROM ranked_spans WHERE "
                           "category = $1 AND span < $2) + (SELECT COALESCE(SUM(entries), 0) "
                           "FROM ranked_frames WHERE category = $1 AND frames >= $3 AND frames "
                           "< $4)",
                           {category, span, span * SPAN_FRAMES, count})[0]
                       .number(0));
}

// An entry's place: its rank (already found), and one more for each entry of its frames verified
// before it.
std::uint64_t placeOf(Connection &c, const std::string &category, const Entry &entry) {
    return entry.rank +
           static_cast<std::uint64_t>(
               c.query("SELECT COUNT(*) FROM runs WHERE category = $1 AND best = 1 AND frames = $2 "
                       "AND verified_order < $3",
                       {category, static_cast<std::int64_t>(entry.frames), entry.order})[0]
                   .number(0));
}

// One more (or one fewer) entry ranked at `frames`.
void countEntry(Connection &c, const std::string &category, std::int64_t frames,
                std::int64_t change) {
    c.query("INSERT INTO ranked_frames VALUES ($1, $2, $3) ON CONFLICT (category, frames) DO "
            "UPDATE SET entries = ranked_frames.entries + excluded.entries",
            {category, frames, change});
    c.query("INSERT INTO ranked_spans VALUES ($1, $2, $3) ON CONFLICT (category, span) DO "
            "UPDATE SET entries = ranked_spans.entries + excluded.entries",
            {category, frames / SPAN_FRAMES, change});
}

// The skeletons of the names kept before names had them, oldest first: a name the rules now
// refuse, or one that looks like an earlier one, keeps none.
void fillSkeletons(Connection &c) {
    for (const Row &row : c.query("SELECT name_key, name FROM names ORDER BY first_ms, name_key")) {
        Name name;
        std::string unused;
        if (!normaliseName(row.text(1), name, unused) ||
            !c.query("SELECT name_key FROM names WHERE skeleton = $1 OR looks = $2",
                     {name.skeleton, name.looks})
                 .empty()) {
            continue;
        }
        c.query("UPDATE names SET skeleton = $2, looks = $3 WHERE name_key = $1",
                {row.text(0), name.skeleton, name.looks});
    }
}

// The name already kept that `name` is: the same case-folded form, or either skeleton the same.
// Its key, shown form and secret's digest (empty when it has none).
std::optional<Row> nameKept(Connection &c, const Name &name) {
    auto rows = c.query("SELECT name_key, name, COALESCE(secret_digest, '') FROM names WHERE "
                        "name_key = $1 OR skeleton = $2 OR looks = $3 ORDER BY first_ms, name_key "
                        "LIMIT 1",
                        {name.key, name.skeleton, name.looks});
    return rows.empty() ? std::nullopt : std::optional<Row>(std::move(rows[0]));
}

// A name's secret: 24 random bytes from the kernel, as base64url.
std::string newSecret() {
    unsigned char bytes[24];
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        throw std::runtime_error("no random bytes for a name's secret");
    }
    return host::toBase64url(std::string(reinterpret_cast<const char *>(bytes), sizeof bytes));
}

// The secret's digest against the one kept, in time that does not depend on where they differ.
bool secretMatches(const std::string &given, const std::string &kept) {
    const std::string digest = host::sha256Hex(given);
    return digest.size() == kept.size() &&
           CRYPTO_memcmp(digest.data(), kept.data(), digest.size()) == 0;
}

// A transaction that another server's may have raced to the same unique row (the same keys
// submitted to two servers at once): run again, it sees the other's row and answers from it.
template <typename Work> auto againOnRace(Work work) {
    // The work may run twice, so whatever it changes outside the database must bear repeating. Its
    // captures must still be whole for the second call: nothing may be moved out of them.
    try {
        return work();
    } catch (const DatabaseError &error) {
        // Other failures are no sign of a race, and a second attempt would have no new row to
        // answer from.
        if (error.kind != DatabaseError::Kind::Unique) {
            throw;
        }
        // Outside the try's reach: a second failure, even on a unique row, goes to the caller.
        return work();
    }
}

} // namespace

void Store::migrate() {
    db_.transaction([&](Connection &c) {
        if (c.postgres()) {
            // Two servers starting together take turns.
            c.query("SELECT pg_advisory_xact_lock(7140353)");
        }
        c.query("CREATE TABLE IF NOT EXISTS board_schema (version INTEGER NOT NULL)");
        auto rows = c.query("SELECT version FROM board_schema");
        if (rows.empty()) {
            c.query("INSERT INTO board_schema VALUES (0)");
        }
        const auto version = rows.empty() ? 0 : static_cast<std::size_t>(rows[0].number(0));
        if (version > MIGRATIONS.size()) {
            throw DatabaseError(DatabaseError::Kind::Other,
                                "the database is of a newer board (schema " +
                                    std::to_string(version) + "): this one knows " +
                                    std::to_string(MIGRATIONS.size()));
        }
        for (std::size_t step = version; step < MIGRATIONS.size(); ++step) {
            for (const std::string &statement : MIGRATIONS[step]) {
                c.query(statement);
            }
            if (step == 2) {
                fillSkeletons(c);
            }
        }
        c.query("UPDATE board_schema SET version = $1",
                {static_cast<std::int64_t>(MIGRATIONS.size())});
    });
}

// The categories change only with the schema: they are read once.
const std::vector<Category> &Store::categories() {
    // Threads that arrive during the first read wait for it and then share the list, which is not
    // changed afterwards, so the returned reference can be used without a lock. If the query
    // throws, the next call tries again. The tables must exist by then, so migrate() comes first.
    std::call_once(categoriesRead_, [&] {
        db_.reading([&](Connection &c) {
            for (const Row &row :
                 c.query("SELECT id, title, ends_on, most_frames FROM categories ORDER BY id")) {
                categories_.push_back({row.text(0), row.text(1), row.text(2),
                                       static_cast<std::uint64_t>(row.number(3))});
            }
        });
    });
    return categories_;
}

std::optional<Category> Store::category(const std::string &id) {
    for (const Category &each : categories()) {
        if (each.id == id) {
            return each;
        }
    }
    return std::nullopt;
}

Store::Submitted Store::submit(const Name &name, const Category &category,
                               const Submission &submission, const std::string &address,
                               std::int64_t mostQueued, const std::optional<std::string> &secret) {
    const std::string keys = host::keyScriptLines(submission.keys);
    return againOnRace([&] {
        return db_.transaction([&](Connection &c) -> Submitted {
            // A name kept with a secret is its owner's: without the secret, nothing is sent.
            const auto kept = nameKept(c, name);
            if (kept && !kept->text(2).empty() &&
                !(secret && secretMatches(*secret, kept->text(2)))) {
                return {Outcome::NameTaken, "", "", kept->text(1), ""};
            }
            const std::string nameKey = kept ? kept->text(0) : name.key;
            const auto same =
                // A run that is its owner's run again answers as that run.
                c.query("SELECT COALESCE(r.same_as, r.id), CASE WHEN r.state = 'same' THEN "
                        "'verified' ELSE r.state END, r.name_key, n.name FROM runs r JOIN "
                        "names n ON n.name_key = r.name_key WHERE r.category = $1 AND "
                        "r.digest = $2 AND r.state IN ('queued', 'verified', 'same')",
                        {category.id, submission.digest});
            if (!same.empty()) {
                if (same[0].text(2) == nameKey) {
                    return {Outcome::AlreadyYours, same[0].text(0), same[0].text(1), "", ""};
                }
                return {Outcome::Taken, same[0].text(0), same[0].text(1), same[0].text(3), ""};
            }
            const auto waiting = c.query(
                "SELECT COUNT(*) FROM runs WHERE address = $1 AND state = 'queued'", {address});
            if (waiting[0].number(0) >= mostQueued) {
                return {Outcome::TooManyQueued, "", "", "", ""};
            }
            // The name's first run (or the first since names had secrets): the name is now its
            // sender's, and the answer carries the secret that proves it.
            std::string given;
            if (!kept) {
                given = newSecret();
                c.query("INSERT INTO names (name_key, name, first_ms, skeleton, looks, "
                        "secret_digest) VALUES ($1, $2, " +
                            now(c) + ", $3, $4, $5)",
                        {name.key, name.shown, name.skeleton, name.looks, host::sha256Hex(given)});
            } else if (kept->text(2).empty()) {
                given = newSecret();
                c.query("UPDATE names SET secret_digest = $2 WHERE name_key = $1",
                        {nameKey, host::sha256Hex(given)});
            }
            const auto order = c.query(
                "UPDATE counters SET value = value + 1 WHERE counter = 'submitted' RETURNING value");
            const std::string id = randomId();
            c.query(
                "INSERT INTO runs (id, category, name_key, release, keys, digest, script_frames, "
                "address, submitted_ms, submitted_order, state) VALUES ($1, $2, $3, $4, $5, $6, "
                "$7, $8, " +
                    now(c) + ", $9, 'queued')",
                {id, category.id, nameKey, release_, keys, submission.digest,
                 static_cast<std::int64_t>(std::min(submission.keys.frames(), category.mostFrames)),
                 address, order[0].number(0)});
            return {Outcome::Queued, id, "queued", "", given};
        });
    });
}

std::optional<std::string> Store::nameKeyOf(const Name &name) {
    return reads().reading([&](Connection &c) -> std::optional<std::string> {
        const auto kept = nameKept(c, name);
        return kept ? std::optional<std::string>(kept->text(0)) : std::nullopt;
    });
}

std::optional<Job> Store::claim(const std::string &worker, std::int64_t leaseMs) {
    return db_.transaction([&](Connection &c) -> std::optional<Job> {
        // PostgreSQL: a row another server is claiming is passed over, not waited for.
        const std::string sql =
            "SELECT id, category, keys, name_key, script_frames FROM runs WHERE state = 'queued' "
            "AND (lease_ms "
            "IS NULL OR lease_ms < " +
            now(c) + ") ORDER BY " + priority(c) + ", submitted_order LIMIT 1" +
            (c.postgres() ? " FOR UPDATE SKIP LOCKED" : "");
        const auto rows = c.query(sql);
        if (rows.empty()) {
            return std::nullopt;
        }
        const Row &row = rows[0];
        c.query("UPDATE runs SET claimed_by = $2, lease_ms = " + now(c) +
                    " + $3, attempts = attempts + 1 WHERE id = $1",
                {row.text(0), worker, leaseMs});
        return Job{row.text(0), row.text(1), row.text(2), row.text(3),
                   static_cast<std::uint64_t>(row.number(4))};
    });
}

bool Store::renew(const std::string &id, const std::string &worker, std::int64_t leaseMs) {
    return db_.transaction([&](Connection &c) {
        return !c.query("UPDATE runs SET lease_ms = " + now(c) +
                            " + $3 WHERE id = $1 AND claimed_by = $2 AND state = 'queued' "
                            "RETURNING id",
                        {id, worker, leaseMs})
                    .empty();
    });
}

// Frees the unfinished jobs held under this worker's name without waiting for their leases. Taking
// the attempt back keeps a server that stops in good order from using up the claims MOST_ATTEMPTS
// allows. A second call finds nothing claimed and changes nothing.
void Store::release(const std::string &worker) {
    db_.transaction([&](Connection &c) {
        c.query("UPDATE runs SET claimed_by = NULL, lease_ms = NULL, attempts = attempts - 1 "
                "WHERE claimed_by = $1 AND state = 'queued'",
                {worker});
    });
}

bool Store::retry(const Job &job, const std::string &worker) {
    return db_.transaction([&](Connection &c) {
        const auto rows = c.query("SELECT attempts FROM runs WHERE id = $1 AND claimed_by = $2 "
                                  "AND state = 'queued'",
                                  {job.id, worker});
        if (rows.empty()) {
            return false;
        }
        c.query("UPDATE runs SET claimed_by = NULL, lease_ms = " + now(c) + " + $2 WHERE id = $1",
                {job.id, retryDelayMs(rows[0].number(0))});
        return true;
    });
}

bool Store::hold(const Job &job, const std::string &worker, const std::string &why) {
    return endJob(job, worker, "held", why, std::nullopt);
}

bool Store::endJob(const Job &job, const std::string &worker, const std::string &state,
                   const std::string &reason, const std::optional<std::string> &linkForKeys) {
    return db_.transaction([&](Connection &c) {
        const std::string link = linkForKeys ? "link = $5, keys = '', " : "";
        std::vector<Value> values = {job.id, worker, state, reason};
        if (linkForKeys) {
            values.emplace_back(*linkForKeys);
        }
        return !c.query("UPDATE runs SET state = $3, reason = $4, " + link +
                            "claimed_by = NULL, lease_ms = NULL, verified_ms = " + now(c) +
                            " WHERE id = $1 AND claimed_by = $2 AND state = 'queued' "
                            "RETURNING id",
                        values)
                    .empty();
    });
}

std::uint64_t Store::forgetRefused(std::int64_t days) {
    return db_.transaction([&](Connection &c) {
        return static_cast<std::uint64_t>(
            c.query("DELETE FROM runs WHERE state = 'refused' AND verified_ms < " + now(c) +
                        " - $1 RETURNING id",
                    {days * 86400000})
                .size());
    });
}

std::vector<HeldRun> Store::held() {
    return db_.reading([&](Connection &c) {
        std::vector<HeldRun> runs;
        for (const Row &row :
             c.query("SELECT r.id, n.name, r.category, r.submitted_ms, r.verified_ms, r.reason "
                     "FROM runs r JOIN names n ON n.name_key = r.name_key WHERE r.state = "
                     "'held' ORDER BY r.verified_ms, r.id")) {
            runs.push_back(
                {row.text(0), row.text(1), row.text(2), row.number(3), row.number(4), row.text(5)});
        }
        return runs;
    });
}

bool Store::verified(const Job &job, const std::string &worker, const Ending &ending,
                     std::string &refusal) {
    host::KeyScript keys;
    std::string unused;
    host::parseKeyScript(job.keys, "the run", keys, unused);
    keys.truncate(ending.frames);
    const std::string proven = digestOf(keys);
    const std::string link = host::replayFragment(keys, release_);
    return againOnRace([&] {
        return db_.transaction([&](Connection &c) {
            // Verified runs are numbered one after another; the counter's row also makes the ends
            // of jobs wait for each other here, so that each sees the others' bests.
            const auto order = c.query(
                "UPDATE counters SET value = value + 1 WHERE counter = 'verified' RETURNING value");
            const auto mine =
                c.query("SELECT submitted_order FROM runs WHERE id = $1 AND claimed_by "
                        "= $2 AND state = 'queued'",
                        {job.id, worker});
            if (mine.empty()) {
                return false;
            }
            // The same play (the same keys to the win, reached through other keys after it, or
            // other keys the game did nothing with): the first to submit it keeps it.
            // Each digest looked up by its own index (an OR of the two would walk the category).
            const std::string sameBy = "SELECT r.id, r.submitted_order, n.name, r.name_key FROM "
                                       "runs r JOIN names n ON n.name_key = r.name_key WHERE "
                                       "r.category = $1 AND r.state = 'verified' AND ";
            const auto same =
                c.query(sameBy + "r.proven = $2 UNION " + sameBy + "r.play = $3 ORDER BY 2 LIMIT 1",
                        {job.category, proven, ending.play});
            if (!same.empty() && same[0].text(3) == job.nameKey) {
                // The owner's own run again: this one is that one.
                c.query("UPDATE runs SET state = 'same', same_as = $2, frames = $3, claimed_by = "
                        "NULL, lease_ms = NULL, verified_ms = " +
                            now(c) + " WHERE id = $1",
                        {job.id, same[0].text(0), static_cast<std::int64_t>(ending.frames)});
                return true;
            }
            if (!same.empty() && same[0].number(1) < mine[0].number(0)) {
                refusal = "the same play as " + same[0].text(2) + "'s run " + same[0].text(0) +
                          ", submitted first";
                c.query("UPDATE runs SET state = 'refused', reason = $2, frames = $3, claimed_by = "
                        "NULL, lease_ms = NULL, verified_ms = " +
                            now(c) + " WHERE id = $1",
                        {job.id, refusal, static_cast<std::int64_t>(ending.frames)});
                return true;
            }
            // First place taken: kept in the records, before this run is ranked beside the rest.
            const auto top = c.query("SELECT frames FROM runs WHERE category = $1 AND best = 1 "
                                     "ORDER BY frames, verified_order LIMIT 1",
                                     {job.category});
            if (top.empty() || static_cast<std::uint64_t>(top[0].number(0)) > ending.frames) {
                c.query(
                    "INSERT INTO records (category, run_id, verified_order) VALUES ($1, $2, $3)",
                    {job.category, job.id, order[0].number(0)});
            }
            if (!same.empty()) {
                c.query("UPDATE runs SET state = 'refused', reason = $2 WHERE id = $1",
                        {same[0].text(0), "the same play as run " + job.id + ", submitted first"});
                rankName(c, job.category, same[0].text(3));
            }
            c.query(
                "UPDATE runs SET state = 'verified', frames = $2, seed = $3, lives = $4, eaten = "
                "$5, proven = $6, link = $7, verified_ms = " +
                    now(c) +
                    ", verified_order = $8, play = $9, claimed_by = NULL, lease_ms = NULL WHERE id "
                    "= $1",
                {job.id, static_cast<std::int64_t>(ending.frames),
                 static_cast<std::int64_t>(ending.seed), static_cast<std::int64_t>(ending.lives),
                 static_cast<std::int64_t>(ending.eaten), proven, link, order[0].number(0),
                 ending.play});
            rankName(c, job.category, job.nameKey);
            return true;
        });
    });
}

bool Store::refused(const Job &job, const std::string &worker, const std::string &reason) {
    // A refused run keeps what its reason needs: its link (the keys deflated), not the keys'
    // lines, which are hundreds of times larger.
    host::KeyScript keys;
    std::string unused;
    host::parseKeyScript(job.keys, "the run", keys, unused);
    return endJob(job, worker, "refused", reason, host::replayFragment(keys, release_));
}

// A name's best run in a category is its fewest frames, the earlier verified of equals.
// The counts of entries at each frames follow the change.
void Store::rankName(Connection &c, const std::string &category, const std::string &nameKey) {
    const auto was =
        c.query("UPDATE runs SET best = 0 WHERE name_key = $1 AND category = $2 AND best = 1 "
                "RETURNING frames, id",
                {nameKey, category});
    const auto is =
        c.query("UPDATE runs SET best = 1 WHERE id = (SELECT id FROM runs WHERE name_key = $1 AND "
                "category = $2 AND state = 'verified' ORDER BY frames, verified_order LIMIT 1) "
                "RETURNING frames, id",
                {nameKey, category});
    if ((was.empty() ? "" : was[0].text(1)) != (is.empty() ? "" : is[0].text(1))) {
        c.query("UPDATE counters SET value = value + 1 WHERE counter = 'ranking'");
    }
    const auto framesOf = [](const std::vector<Row> &rows) {
        return rows.empty() ? std::optional<std::int64_t>() : rows[0].number(0);
    };
    const auto before = framesOf(was);
    const auto after = framesOf(is);
    if (before != after) {
        if (before) {
            countEntry(c, category, *before, -1);
        }
        if (after) {
            countEntry(c, category, *after, 1);
        }
    }
}

std::optional<RunView> Store::run(const std::string &id) {
    return db_.reading([&](Connection &c) -> std::optional<RunView> {
        const auto rows = c.query(
            "SELECT r.id, r.state, n.name, r.category, r.frames, r.reason, r.link, r.best, "
            "r.verified_ms, r.seed, r.eaten, r.name_key, r.verified_order FROM runs r JOIN names "
            "n ON n.name_key = r.name_key WHERE r.id = COALESCE((SELECT same_as FROM runs WHERE "
            "id = $1 AND state = 'same'), $1)",
            {id});
        if (rows.empty()) {
            return std::nullopt;
        }
        const Row &row = rows[0];
        RunView view;
        view.id = row.text(0);
        view.state = row.text(1);
        view.name = row.text(2);
        view.category = row.text(3);
        view.reason = row.text(5);
        if (view.state == "verified") {
            view.frames = static_cast<std::uint64_t>(row.number(4));
            view.link = row.text(6);
            view.verifiedMs = row.number(8);
            view.seed = static_cast<std::uint32_t>(row.number(9));
            view.eaten = static_cast<std::uint32_t>(row.number(10));
            if (row.number(7) == 1) {
                view.rank = rankOf(c, view.category, *view.frames);
            } else {
                const auto best = c.query("SELECT id FROM runs WHERE name_key = $1 AND category "
                                          "= $2 AND best = 1",
                                          {row.text(11), view.category});
                if (!best.empty()) {
                    view.supersededBy = best[0].text(0);
                }
            }
        }
        view.ranked = countRanked(c, view.category);
        return view;
    });
}

// Ranks and places for rows in board order, the first one's from `first` when a cursor gives
// it, else from counting those before it; the rest follow (equal frames, equal rank).
std::vector<Entry> Store::withRanks(Connection &c, const std::string &category,
                                    std::vector<Row> rows, std::optional<Entry> first) {
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        Entry entry = entryOf(rows[i]);
        if (i > 0) {
            const Entry &last = entries.back();
            entry.position = last.position + 1;
            entry.rank = entry.frames == last.frames ? last.rank : entry.position;
        } else if (first) {
            entry.position = first->position;
            entry.rank = first->rank;
        } else {
            entry.rank = rankOf(c, category, entry.frames);
            entry.position = placeOf(c, category, entry);
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

namespace {

// Row values, so that both databases walk the board's index from the cursor on.
const std::string AFTER = "AND (r.frames, r.verified_order) > ($2, $3) ";
const std::string BEFORE = "AND (r.frames, r.verified_order) < ($2, $3) ";
const std::string FORWARD = "ORDER BY r.frames, r.verified_order ";
const std::string BACKWARD = "ORDER BY r.frames DESC, r.verified_order DESC ";

// Whether the category has an entry before (or after) `entry` in board order.
bool anyBeside(Connection &c, const std::string &category, const Entry &entry, bool before) {
    return !c.query("SELECT r.id FROM runs r WHERE r.category = $1 AND r.best = 1 " +
                        (before ? BEFORE : AFTER) + "LIMIT 1",
                    {category, static_cast<std::int64_t>(entry.frames), entry.order})
                .empty();
}

} // namespace

Page Store::page(const std::string &category, std::optional<Entry> after,
                 std::optional<Entry> before, std::size_t limit) {
    return reads().reading([&](Connection &c) {
        Page page;
        const auto limitParameter = static_cast<std::int64_t>(limit);
        if (before) {
            auto rows = c.query(ENTRY_COLUMNS + BEFORE + BACKWARD + "LIMIT $4",
                                {category, static_cast<std::int64_t>(before->frames), before->order,
                                 limitParameter});
            std::reverse(rows.begin(), rows.end());
            page.entries = withRanks(c, category, std::move(rows), std::nullopt);
        } else if (after) {
            auto rows = c.query(
                ENTRY_COLUMNS + AFTER + FORWARD + "LIMIT $4",
                {category, static_cast<std::int64_t>(after->frames), after->order, limitParameter});
            // The entry after the cursor's: its rank is the cursor's when it ties with it, and
            // its place the next.
            std::optional<Entry> first;
            if (!rows.empty()) {
                first = entryOf(rows[0]);
                first->position = after->position + 1;
                first->rank = first->frames == after->frames ? after->rank : first->position;
            }
            page.entries = withRanks(c, category, std::move(rows), first);
        } else {
            auto rows = c.query(ENTRY_COLUMNS + FORWARD + "LIMIT $2", {category, limitParameter});
            std::optional<Entry> first;
            if (!rows.empty()) {
                first = entryOf(rows[0]);
                first->position = 1;
                first->rank = 1;
            }
            page.entries = withRanks(c, category, std::move(rows), first);
        }
        if (!page.entries.empty()) {
            page.earlier = anyBeside(c, category, page.entries.front(), true);
            page.later = anyBeside(c, category, page.entries.back(), false);
        }
        page.ranked = countRanked(c, category);
        return page;
    });
}

Page Store::around(const std::string &category, const std::string &nameKey, std::size_t either) {
    return reads().reading([&](Connection &c) {
        Page page;
        const auto mine = c.query("SELECT frames, verified_order FROM runs WHERE category = $1 "
                                  "AND name_key = $2 AND best = 1",
                                  {category, nameKey});
        if (!mine.empty()) {
            const std::int64_t frames = mine[0].number(0);
            const std::int64_t order = mine[0].number(1);
            const auto limit = static_cast<std::int64_t>(either);
            auto rows = c.query(ENTRY_COLUMNS + BEFORE + BACKWARD + "LIMIT $4",
                                {category, frames, order, limit});
            std::reverse(rows.begin(), rows.end());
            auto rest = c.query(ENTRY_COLUMNS + "AND (r.frames, r.verified_order) >= ($2, $3) " +
                                    FORWARD + "LIMIT $4",
                                {category, frames, order, limit + 1});
            rows.insert(rows.end(), rest.begin(), rest.end());
            page.entries = withRanks(c, category, std::move(rows), std::nullopt);
            page.earlier = anyBeside(c, category, page.entries.front(), true);
            page.later = anyBeside(c, category, page.entries.back(), false);
        }
        page.ranked = countRanked(c, category);
        return page;
    });
}

std::string Store::seedEntries(const std::string &category, std::uint64_t count,
                               const std::string &link) {
    constexpr std::uint64_t BATCH = 400;
    std::uint64_t state = 0x5eed;
    // SplitMix64: some 30 entries at each of count / 30 frames, spread from 80 frames over some
    // 30,000 (and so over some 30 spans, however few the entries).
    const std::uint64_t values = std::max<std::uint64_t>(1, count / 30);
    const std::uint64_t spacing = std::max<std::uint64_t>(1, 30000 / values);
    const auto nextFrames = [&] {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return static_cast<std::int64_t>(80 + ((z ^ (z >> 31)) % values) * spacing);
    };
    const auto at = [](std::size_t n) { return "$" + std::to_string(n); };
    // "(a, b, c)"
    const auto row = [](std::initializer_list<std::string> values) {
        std::string text = "(";
        for (const std::string &value : values) {
            text += text.size() > 1 ? ", " : "";
            text += value;
        }
        return text + ")";
    };
    // A statement of up to 400 entries: their names, then their runs.
    const auto seedBatch = [&](Connection &c, std::uint64_t first, std::uint64_t batch) {
        const std::int64_t last = c.query("UPDATE counters SET value = value + $1 WHERE counter = "
                                          "'verified' RETURNING value",
                                          {static_cast<std::int64_t>(batch)})[0]
                                      .number(0);
        std::string names = "INSERT INTO names (name_key, name, first_ms, skeleton, looks) VALUES ";
        std::string runs = "INSERT INTO runs (id, category, name_key, release, keys, digest, "
                           "script_frames, address, submitted_ms, submitted_order, state, frames, "
                           "seed, lives, eaten, proven, link, verified_ms, verified_order, play, "
                           "best) VALUES ";
        std::vector<Value> nameValues;
        std::vector<Value> runValues = {category, release_, link};
        for (std::uint64_t i = 0; i < batch; ++i) {
            char number[32];
            std::snprintf(number, sizeof number, "%07llu",
                          static_cast<unsigned long long>(first + i + 1));
            Name name;
            std::string unused;
            normaliseName(std::string("Seed ") + number, name, unused);
            const std::size_t n = nameValues.size();
            names += i > 0 ? ", " : "";
            names += row({at(n + 1), at(n + 2), now(c), at(n + 3), at(n + 4)});
            nameValues.insert(nameValues.end(), {name.key, name.shown, name.skeleton, name.looks});
            // The run's id is also its digests, which are each a run's own.
            const std::size_t r = runValues.size();
            const std::string id = at(r + 1);
            const std::string frames = at(r + 3);
            const std::string order = at(r + 4);
            runs += i > 0 ? ", " : "";
            runs += row({id,       "$1",   at(r + 2), "$2",         "''",   id,  frames,
                         "'seed'", now(c), order,     "'verified'", frames, "0", "3",
                         "0",      id,     "$3",      now(c),       order,  id,  "1"});
            runValues.insert(runValues.end(),
                             {std::string("seed0") + number, name.key, nextFrames(),
                              last - static_cast<std::int64_t>(batch - i) + 1});
        }
        c.query(names, nameValues);
        c.query(runs, runValues);
    };
    // 50 statements a transaction.
    for (std::uint64_t seeded = 0; seeded < count;) {
        db_.transaction([&](Connection &c) {
            for (int statement = 0; statement < 50 && seeded < count; ++statement) {
                const std::uint64_t batch = std::min(BATCH, count - seeded);
                seedBatch(c, seeded, batch);
                seeded += batch;
            }
        });
    }
    return db_.transaction([&](Connection &c) {
        c.query("DELETE FROM ranked_frames");
        c.query("DELETE FROM ranked_spans");
        c.query(RECOUNT_FRAMES);
        c.query(RECOUNT_SPANS);
        c.query("UPDATE counters SET value = value + 1 WHERE counter = 'ranking'");
        const auto ranked = static_cast<std::int64_t>(countRanked(c, category));
        const auto median =
            c.query("SELECT n.name FROM runs r JOIN names n ON n.name_key = r.name_key WHERE "
                    "r.category = $1 AND r.best = 1 ORDER BY r.frames, r.verified_order LIMIT 1 "
                    "OFFSET $2",
                    {category, ranked / 2});
        return median.empty() ? std::string() : median[0].text(0);
    });
}

std::uint64_t Store::rankingCount() {
    return reads().reading([&](Connection &c) {
        return static_cast<std::uint64_t>(
            c.query("SELECT value FROM counters WHERE counter = 'ranking'")[0].number(0));
    });
}

Records Store::records(const std::string &category) {
    return reads().reading([&](Connection &c) {
        Records records;
        records.nowMs = c.query("SELECT " + now(c))[0].number(0);
        for (const Row &row : c.query(
                 "SELECT n.name, r.frames, r.id, r.link, r.verified_ms, r.verified_order, "
                 "r.name_key FROM records k JOIN runs r ON r.id = k.run_id JOIN names n ON "
                 "n.name_key = r.name_key WHERE k.category = $1 AND r.state = 'verified' ORDER BY "
                 "k.verified_order",
                 {category})) {
            records.runs.push_back(entryOf(row));
        }
        return records;
    });
}

std::uint64_t Store::ranked(const std::string &category) {
    return reads().reading([&](Connection &c) { return countRanked(c, category); });
}

// A cursor's text: base64url of its fields, a dot, and their seal: the first half of the
// SHA-256 of the board's secret around them, so that a cursor the board did not give is known
// for one.
std::string Store::sealOf(const std::string &fields) {
    return host::sha256Hex(secret() + fields + secret()).substr(0, 32);
}

std::string Store::cursorOf(const std::string &category, const Entry &entry) {
    const std::string fields = category + "\n" + std::to_string(entry.frames) + "\n" +
                               std::to_string(entry.order) + "\n" + std::to_string(entry.rank) +
                               "\n" + std::to_string(entry.position);
    return host::toBase64url(fields) + "." + sealOf(fields);
}

std::optional<Cursor> Store::readCursor(const std::string &text) {
    const auto dot = text.find('.');
    std::string fields;
    if (text.size() > 200 || dot == std::string::npos ||
        !host::fromBase64url(std::string_view(text).substr(0, dot), fields) ||
        text.substr(dot + 1) != sealOf(fields)) {
        return std::nullopt;
    }
    std::vector<std::string> parts;
    for (std::size_t at = 0; at <= fields.size();) {
        const auto end = std::min(fields.find('\n', at), fields.size());
        parts.push_back(fields.substr(at, end - at));
        at = end + 1;
    }
    if (parts.size() != 5) {
        return std::nullopt;
    }
    Cursor cursor;
    cursor.category = parts[0];
    try {
        cursor.entry.frames = std::stoull(parts[1]);
        cursor.entry.order = std::stoll(parts[2]);
        cursor.entry.rank = std::stoull(parts[3]);
        cursor.entry.position = std::stoull(parts[4]);
    } catch (const std::exception &) {
        return std::nullopt;
    }
    return cursor;
}

// The board's own secret, made once for its database and shared by every server on it.
const std::string &Store::secret() {
    std::call_once(secretRead_, [&] {
        db_.transaction([&](Connection &c) {
            std::random_device device;
            std::string made;
            for (int i = 0; i < 8; ++i) {
                made += std::to_string(device()) + ".";
            }
            c.query("INSERT INTO secrets (name, value) VALUES ('cursor', $1) ON CONFLICT DO "
                    "NOTHING",
                    {made});
            secret_ = c.query("SELECT value FROM secrets WHERE name = 'cursor'")[0].text(0);
        });
    });
    return secret_;
}

} // namespace board
