// The board's two databases behind one kind of connection: SQLite (WAL, a busy timeout, writes in
// immediate transactions) and PostgreSQL through libpq.
#include "board/database.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstring>
#include <unordered_map>

namespace board {

// Returns a reference into this Row, good only while the Row lives. NULL gives a shared empty
// string, so it reads like an empty text; null() tells the two apart. A column past the end throws
// std::out_of_range.
const std::string &Row::text(std::size_t column) const {
    static const std::string NONE;
    const auto &value = columns.at(column);
    return value ? *value : NONE;
}

// Reads the whole number at the start of the column's text. NULL becomes 0, so ask null() first
// where 0 means something; a text that doesn't start with a number makes std::stoll throw.
std::int64_t Row::number(std::size_t column) const {
    const auto &value = columns.at(column);
    return value ? std::stoll(*value) : 0;
}

namespace {

// One SQLite handle with its cache of prepared statements. It is opened without SQLite's own
// mutex, so two threads must not use it at once; a Lease of the pool hands it to one holder at a
// time.
class SqliteConnection final : public Connection {
  public:
    explicit SqliteConnection(const std::string &path) {
        if (sqlite3_open_v2(path.c_str(), &db_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            // Even a failed open usually leaves a handle that holds the reason, so the message is
            // copied before the handle is closed. The destructor doesn't run when a constructor
            // throws.
            const std::string why = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw DatabaseError(DatabaseError::Kind::Other, "cannot open " + path + ": " + why);
        }
        sqlite3_busy_timeout(db_, 10000);
        query("PRAGMA journal_mode = WAL", {});
        query("PRAGMA synchronous = FULL", {});
        query("PRAGMA foreign_keys = ON", {});
    }
    ~SqliteConnection() override {
        // Statements go first: sqlite3_close refuses to close a handle that still has unfinalized
        // ones.
        for (auto &[sql, statement] : statements_) {
            sqlite3_finalize(statement);
        }
        sqlite3_close(db_);
    }
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    std::vector<Row> query(std::string_view sql, const std::vector<Value> &values) override {
        sqlite3_stmt *statement = prepared(sql);
        // A cached statement keeps its last position and its last values. Both are cleared, so a
        // value not given this time is NULL and not one left by the call before.
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        for (std::size_t i = 0; i < values.size(); ++i) {
            // SQLite takes $1 for a name and numbers parameters by where they first appear. In
            // "SET a = $2 WHERE id = $1" the name $2 has index 1, so each value's place is looked
            // up by name.
            const std::string name = "$" + std::to_string(i + 1);
            const int at = sqlite3_bind_parameter_index(statement, name.c_str());
            // A value the SQL doesn't mention is passed over.
            if (at == 0) {
                continue;
            }
            if (const auto *number = std::get_if<std::int64_t>(&values[i])) {
                sqlite3_bind_int64(statement, at, *number);
            } else if (const auto *text = std::get_if<std::string>(&values[i])) {
                // SQLITE_TRANSIENT makes SQLite copy the text, since the binding stays in the
                // cached statement after the caller's values are gone.
                sqlite3_bind_text(statement, at, text->data(), static_cast<int>(text->size()),
                                  SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_null(statement, at);
            }
        }
        std::vector<Row> rows;
        for (;;) {
            const int result = sqlite3_step(statement);
            if (result == SQLITE_DONE) {
                break;
            }
            if (result != SQLITE_ROW) {
                // Code and message are taken before the reset, which may change what the handle
                // reports.
                const int code = sqlite3_extended_errcode(db_);
                const std::string why = sqlite3_errmsg(db_);
                sqlite3_reset(statement);
                fail(code, why);
            }
            Row row;
            const int count = sqlite3_column_count(statement);
            for (int column = 0; column < count; ++column) {
                if (sqlite3_column_type(statement, column) == SQLITE_NULL) {
                    row.columns.emplace_back();
                } else {
                    // The text is asked for before its length: sqlite3_column_text may convert the
                    // value, a number say, and sqlite3_column_bytes then counts the converted
                    // bytes.
                    const auto *text =
                        reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
                    row.columns.emplace_back(std::string(
                        text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))));
                }
            }
            rows.push_back(std::move(row));
        }
        // A statement left unreset could hold its read open beyond this call.
        sqlite3_reset(statement);
        return rows;
    }

    void begin(bool writes) override { query(writes ? "BEGIN IMMEDIATE" : "BEGIN", {}); }
    void commit() override { query("COMMIT", {}); }
    void rollback() override {
        // Autocommit is on when no transaction is open, as after a BEGIN that failed or one SQLite
        // has already rolled back. sqlite3_exec is used because query() would throw, and this runs
        // while another error is being handled.
        if (sqlite3_get_autocommit(db_) == 0) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    bool postgres() const override { return false; }

  private:
    sqlite3_stmt *prepared(std::string_view sql) {
        // The SQL text itself is the key, so each different text stays prepared until the
        // connection closes. Values belong in parameters, or the cache grows with every new one.
        const std::string key(sql);
        if (const auto found = statements_.find(key); found != statements_.end()) {
            return found->second;
        }
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v3(db_, key.c_str(), static_cast<int>(key.size()),
                               SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
            fail(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_));
        }
        statements_.emplace(key, statement);
        return statement;
    }

    [[noreturn]] static void fail(int code, const std::string &why) {
        // Sorts errors by what a caller can do. These two need the extended code, as the plain one
        // says only that some constraint failed.
        if (code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY) {
            throw DatabaseError(DatabaseError::Kind::Unique, why);
        }
        // The low byte is the primary code, so the variants count too: SQLITE_BUSY_SNAPSHOT is
        // 517, and 517 & 0xFF is 5, SQLITE_BUSY. Database::run tries again on Retry.
        if ((code & 0xFF) == SQLITE_BUSY || (code & 0xFF) == SQLITE_LOCKED) {
            throw DatabaseError(DatabaseError::Kind::Retry, why);
        }
        throw DatabaseError(DatabaseError::Kind::Other, "SQLite: " + why);
    }

    sqlite3 *db_ = nullptr;
    std::unordered_map<std::string, sqlite3_stmt *> statements_;
};

class PostgresConnection final : public Connection {
  public:
    explicit PostgresConnection(const std::string &address) : db_(PQconnectdb(address.c_str())) {
        if (PQstatus(db_) != CONNECTION_OK) {
            std::string why = PQerrorMessage(db_);
            PQfinish(db_);
            // libpq ends its messages with a line break.
            while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) {
                why.pop_back();
            }
            // libpq's own words name the server, never the password.
            throw DatabaseError(DatabaseError::Kind::Other,
                                "cannot reach PostgreSQL: " + firstLine(why));
        }
        query("SET client_min_messages = warning", {});
    }
    ~PostgresConnection() override { PQfinish(db_); }
    PostgresConnection(const PostgresConnection &) = delete;
    PostgresConnection &operator=(const PostgresConnection &) = delete;

    std::vector<Row> query(std::string_view sql, const std::vector<Value> &values) override {
        if (PQstatus(db_) != CONNECTION_OK) {
            PQreset(db_);
        }
        // Sized once and never grown, so the c_str() pointers taken below stay good until the
        // statement is sent. A pointer left null is sent as NULL.
        std::vector<std::string> texts(values.size());
        std::vector<const char *> pointers(values.size(), nullptr);
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (const auto *number = std::get_if<std::int64_t>(&values[i])) {
                texts[i] = std::to_string(*number);
                pointers[i] = texts[i].c_str();
            } else if (const auto *text = std::get_if<std::string>(&values[i])) {
                texts[i] = *text;
                pointers[i] = texts[i].c_str();
            }
        }
        const std::string text(sql);
        // No parameter types are given, so the server infers them from the SQL. The final 0 asks
        // for results as text, which is the form Row holds.
        PGresult *result = PQexecParams(db_, text.c_str(), static_cast<int>(values.size()), nullptr,
                                        pointers.data(), nullptr, nullptr, 0);
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            const char *state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
            // The state points into the result, so it is copied before PQclear frees it.
            const std::string code = state != nullptr ? state : "";
            const std::string why = firstLine(PQerrorMessage(db_));
            PQclear(result);
            // 23505 is PostgreSQL's unique violation.
            if (code == "23505") {
                throw DatabaseError(DatabaseError::Kind::Unique, why);
            }
            // 40001 is a serialization failure and 40P01 a deadlock; both can pass when the whole
            // transaction is run again.
            if (code == "40001" || code == "40P01") {
                throw DatabaseError(DatabaseError::Kind::Retry, why);
            }
            throw DatabaseError(DatabaseError::Kind::Other, "PostgreSQL: " + why);
        }
        std::vector<Row> rows;
        const int count = PQntuples(result);
        const int columns = PQnfields(result);
        rows.reserve(static_cast<std::size_t>(count));
        for (int r = 0; r < count; ++r) {
            Row row;
            for (int c = 0; c < columns; ++c) {
                if (PQgetisnull(result, r, c) != 0) {
                    row.columns.emplace_back();
                } else {
                    row.columns.emplace_back(
                        std::string(PQgetvalue(result, r, c),
                                    static_cast<std::size_t>(PQgetlength(result, r, c))));
                }
            }
            rows.push_back(std::move(row));
        }
        PQclear(result);
        return rows;
    }

    void begin(bool writes) override {
        // A read sees one moment of the database, however many statements it takes.
        query(writes ? "BEGIN" : "BEGIN TRANSACTION ISOLATION LEVEL REPEATABLE READ READ ONLY", {});
    }
    void commit() override { query("COMMIT", {}); }
    void rollback() override {
        // Also true of a transaction a failed statement has aborted, which takes nothing more
        // until it is rolled back. PQexec reports failure in its result and doesn't throw.
        if (PQtransactionStatus(db_) != PQTRANS_IDLE) {
            PQclear(PQexec(db_, "ROLLBACK"));
        }
    }
    bool postgres() const override { return true; }

  private:
    static std::string firstLine(const std::string &text) {
        return text.substr(0, text.find('\n'));
    }

    PGconn *db_;
};

// A test of the start only, and case matters: whatever begins otherwise is taken as a SQLite path.
bool isPostgresAddress(const std::string &where) {
    return where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0;
}

} // namespace

// Opens every connection up front, so a wrong address or path throws here and not at the first
// query. At least one is needed, or a Lease would wait forever.
std::unique_ptr<Database> Database::open(const std::string &where, std::size_t connections) {
    auto database = std::make_unique<Database>();
    database->postgres_ = isPostgresAddress(where);
    for (std::size_t i = 0; i < connections; ++i) {
        if (database->postgres_) {
            database->idle_.push_back(std::make_unique<PostgresConnection>(where));
        } else {
            database->idle_.push_back(std::make_unique<SqliteConnection>(where));
        }
    }
    return database;
}

// Waits without a time limit until a connection is idle. Work that starts a second transaction on
// the same Database while it holds one needs two, and on a pool of one would wait for itself.
Database::Lease::Lease(Database &database) : database(database) {
    std::unique_lock lock(database.mutex_);
    database.freed_.wait(lock, [&] { return !database.idle_.empty(); });
    connection = std::move(database.idle_.back());
    database.idle_.pop_back();
}

Database::Lease::~Lease() {
    {
        // The lock ends with this block, before the notice, so the woken thread doesn't run
        // straight into a held mutex.
        std::lock_guard lock(database.mutex_);
        database.idle_.push_back(std::move(connection));
    }
    database.freed_.notify_one();
}

} // namespace board
