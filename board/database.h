// The board's database: SQLite in a file, or PostgreSQL at a postgresql:// address, spoken to in
// one dialect of SQL that both take ($1, $2 … for the values, always bound, never written into
// the text). A pool of connections, one per thread that asks at a time.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace board {

using Value = std::variant<std::monostate, std::int64_t, std::string>;

// A row of an answer: each column as its text, or nothing for NULL.
struct Row {
    std::vector<std::optional<std::string>> columns;
    const std::string &text(std::size_t column) const;
    std::int64_t number(std::size_t column) const;
    bool null(std::size_t column) const { return !columns.at(column).has_value(); }
};

struct DatabaseError : std::runtime_error {
    enum class Kind { Other, Unique, Retry };
    DatabaseError(Kind kind, const std::string &what) : std::runtime_error(what), kind(kind) {}
    Kind kind;
};

class Connection {
  public:
    virtual ~Connection() = default;
    virtual std::vector<Row> query(std::string_view sql, const std::vector<Value> &values = {}) = 0;
    // A transaction. One that writes: SQLite takes its write lock at the start (so that two
    // writers never meet half-way); one that only reads takes none, and reads beside others.
    virtual void begin(bool writes) = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual bool postgres() const = 0;
};

class Database {
  public:
    // `where` is a postgresql:// (or postgres://) address, or the path of a SQLite file.
    static std::unique_ptr<Database> open(const std::string &where, std::size_t connections);

    // Runs `work` in one transaction on a connection of the pool, again (a few times) when the
    // database asks for it to be retried; what `work` throws rolls it back.
    template <typename Work> auto transaction(Work work) { return run(work, true); }
    // The same for work that only reads.
    template <typename Work> auto reading(Work work) { return run(work, false); }

    bool postgres() const { return postgres_; }

  private:
    template <typename Work> auto run(Work work, bool writes) {
        Lease lease(*this);
        for (int attempt = 1;; ++attempt) {
            try {
                lease.connection->begin(writes);
                if constexpr (std::is_void_v<decltype(work(*lease.connection))>) {
                    work(*lease.connection);
                    lease.connection->commit();
                    return;
                } else {
                    auto result = work(*lease.connection);
                    lease.connection->commit();
                    return result;
                }
            } catch (const DatabaseError &error) {
                lease.connection->rollback();
                if (error.kind != DatabaseError::Kind::Retry || attempt == 5) {
                    throw;
                }
            } catch (...) {
                lease.connection->rollback();
                throw;
            }
        }
    }

    struct Lease {
        explicit Lease(Database &database);
        ~Lease();
        Lease(const Lease &) = delete;
        Lease &operator=(const Lease &) = delete;
        Database &database;
        std::unique_ptr<Connection> connection;
    };

    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<std::unique_ptr<Connection>> idle_;
    bool postgres_ = false;
};

} // namespace board
