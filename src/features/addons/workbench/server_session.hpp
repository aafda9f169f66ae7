#pragma once
// What the PostgreSQL and MySQL sides of the database workbench share: one open server
// connection behind a small interface, the watchdog that has the server stop a statement once
// its time is up (a statement abandoned only by the client would go on running, and holding its
// backend, until it ends by itself), and the two reads made through a connection: a bounded
// query inside a read-only transaction, and a catalog query read whole.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "features/addons/workbench/database_result.hpp"
#include "features/addons/workbench_records.hpp"

namespace qm::addons {

inline constexpr std::chrono::seconds kDatabaseConnectLimit{10};
// How long the watchdog waits for the server to take a cancel request.
inline constexpr std::chrono::seconds kDatabaseCancelWait{5};

// The raw text of each value of one row, none for SQL NULL.
using ServerRow = std::vector<std::optional<std::string>>;

struct ServerColumns {
    std::vector<std::string> names;
    std::vector<std::string> types;  // the client's upper-case type names
};

class ServerSession {
public:
    virtual ~ServerSession() = default;

    // "MySQL" or "PostgreSQL": the first word of every label.
    virtual std::string_view driver_label() const = 0;
    // The statement that opens a read-only transaction.
    virtual std::string_view begin_read_only() const = 0;
    // Runs a fixed statement and drops what it returns. Throws AppError Other with the label's
    // failure text.
    virtual void execute(std::string_view sql, std::string_view label) = 0;
    // Sends one statement (the server itself refuses a second one in the text) and hands each
    // row to `on_row` as it arrives, the columns with it; `on_row` returns false to stop
    // reading. True when every row was read. Throws AppError Other with the label's failure
    // text, or Invalid with the time-limit text when the server ended the statement for its time.
    virtual bool stream(std::string_view sql, std::string_view label,
                        const std::function<bool(const ServerColumns&, ServerRow&&)>& on_row) = 0;
    // Called from another thread while stream() runs: has the server stop the statement (waiting
    // at most kDatabaseCancelWait for it to take the request), and failing that cuts the
    // connection, so that stream() ends either way.
    virtual void cancel() = 0;
    // The display text of one value of a column of that type. Throws AppError Other with the
    // "… value decoding" failure text.
    virtual std::string render(std::string_view type, const std::optional<std::string>& value) const = 0;
};

// Opens the profile's connection (PostgreSQL or MySQL) with its password.
std::unique_ptr<ServerSession> connect_server_profile(const DatabaseProfileInput& profile,
                                                      const std::optional<std::string>& password);

// Calls `on_expiry` on a thread of its own once `limit` has passed, unless it is destroyed first;
// its destruction waits for a running `on_expiry`.
class StatementDeadline {
public:
    StatementDeadline(std::chrono::steady_clock::duration limit, std::function<void()> on_expiry);
    ~StatementDeadline();
    StatementDeadline(const StatementDeadline&) = delete;
    StatementDeadline& operator=(const StatementDeadline&) = delete;

    bool expired() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    bool expired_ = false;
    std::thread thread_;
};

// Runs `work` on a thread of its own and waits for it at most `limit`; false when it did not end
// in time (it then ends on its own, owning what it holds).
bool run_bounded(std::chrono::steady_clock::duration limit, std::function<void()> work);

// The trusted roots of a TLS connection to a database server: the system's (OpenSSL's default
// file, or the file SSL_CERT_FILE names).
std::string database_trust_roots();

// The text of a statement ended by the time limit.
inline constexpr std::string_view kDatabaseTimeLimitText = "The database query exceeded the 15 second limit.";

// One bounded read of the statement inside a read-only transaction that is rolled back: at most
// `row_limit` rows and the byte cap of cell text, each value rendered by the session, the whole
// under the 15-second limit. A read stopped early ends with the connection, not with ROLLBACK.
DatabaseQueryResult server_read_only_query(ServerSession& session, std::string_view sql, DatabaseQueryMode mode,
                                           std::uint64_t row_limit);

// Every row of a fixed catalog query, under the 15-second limit. Throws AppError Invalid "{label}
// exceeded the 15 second limit." or Other with the label's failure text.
std::vector<ServerRow> fetch_inspection_rows(ServerSession& session, std::string_view label, std::string_view query);

}  // namespace qm::addons
