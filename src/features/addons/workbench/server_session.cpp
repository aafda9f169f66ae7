/*
 * Runs statements on an open server session under a time limit. Both reads start a
 * StatementDeadline beside session.stream(); when time runs out, its thread marks itself expired
 * and cancels the session, which makes stream() end on the calling thread. The reader then asks
 * expired() to tell a timeout from an ordinary failure. The session must outlive the deadline,
 * whose callback refers to it.
 */
#include "features/addons/workbench/server_session.hpp"

#include <openssl/x509.h>

#include <cstdlib>
#include <future>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "features/addons/workbench/mysql_session.hpp"
#include "features/addons/workbench/postgres_session.hpp"
#include "features/addons/workbench/sqlite_query.hpp"

namespace qm::addons {

// Any driver but MySQL goes to PostgreSQL, so callers keep SQLite profiles away from here.
std::unique_ptr<ServerSession> connect_server_profile(const DatabaseProfileInput& profile,
                                                      const std::optional<std::string>& password) {
    if (profile.driver == DatabaseDriver::mysql) return connect_mysql_profile(profile, password);
    return connect_postgres_profile(profile, password);
}

StatementDeadline::StatementDeadline(std::chrono::steady_clock::duration limit, std::function<void()> on_expiry) {
    // Fixed before the thread starts, so a slow start does not lengthen the limit.
    const auto until = std::chrono::steady_clock::now() + limit;
    thread_ = std::thread([this, until, on_expiry = std::move(on_expiry)] {
        {
            std::unique_lock lock(mutex_);
            // Testing done_ covers both a spurious wake-up and a destructor that ran before the
            // wait began.
            if (wake_.wait_until(lock, until, [&] { return done_; })) return;
            // Set before the callback runs, so a stream() ended by the cancel already finds
            // expired() true. The lock is released first, so expired() does not block during a
            // slow cancel.
            expired_ = true;
        }
        try {
            on_expiry();
        } catch (...) {
            // A cancel that failed leaves the statement to the server's own time limit.
        }
    });
}

StatementDeadline::~StatementDeadline() {
    {
        std::lock_guard lock(mutex_);
        done_ = true;
    }
    wake_.notify_all();
    // Once this returns the callback can no longer run, so what it refers to may be destroyed.
    thread_.join();
}

bool StatementDeadline::expired() const {
    std::lock_guard lock(mutex_);
    return expired_;
}

// True means only that the work ended, even by an exception, which is swallowed; the work must
// record its own outcome.
bool run_bounded(std::chrono::steady_clock::duration limit, std::function<void()> work) {
    // Shared with the detached thread, which may still set it after this call has timed out and
    // returned.
    auto finished = std::make_shared<std::promise<void>>();
    auto ended = finished->get_future();
    std::thread([finished, work = std::move(work)] {
        try {
            work();
        } catch (...) {
        }
        finished->set_value();
    }).detach();
    return ended.wait_for(limit) == std::future_status::ready;
}

std::string database_trust_roots() {
    const char* variable = X509_get_default_cert_file_env();
    // A variable set to an empty string counts as unset.
    if (const char* named = variable ? std::getenv(variable) : nullptr; named && *named) return named;
    return X509_get_default_cert_file();
}

DatabaseQueryResult server_read_only_query(ServerSession& session, std::string_view sql, DatabaseQueryMode mode,
                                           std::uint64_t row_limit) {
    const std::string transaction = fmt::format("{} read-only transaction", session.driver_label());
    const std::string query = fmt::format("{} query", session.driver_label());
    session.execute(session.begin_read_only(), transaction);
    ResultBuilder builder(mode, row_limit);
    bool complete = false;
    {
        // This scope ends before ROLLBACK is sent, so the watchdog is joined and cannot call
        // cancel() during it.
        StatementDeadline deadline(kDatabaseQueryLimit, [&] { session.cancel(); });
        try {
            complete = session.stream(sql, query, [&](const ServerColumns& columns, ServerRow&& values) {
                // Columns arrive only with a row, so a result without rows never sets them.
                if (!builder.has_columns()) builder.set_columns(columns.names, columns.types);
                // Asked before rendering, so no work goes into a row that would be dropped;
                // add_row can still stop the read.
                if (!builder.room_for_row()) return false;
                std::vector<std::string> row;
                row.reserve(values.size());
                for (std::size_t i = 0; i < values.size(); ++i)
                    row.push_back(session.render(i < columns.types.size() ? columns.types[i] : "", values[i]));
                return builder.add_row(std::move(row));
            });
        } catch (const AppError&) {
            if (deadline.expired()) throw AppError::invalid(std::string(kDatabaseTimeLimitText));
            throw;
        }
        // A statement the server gave up on may still have answered (a sleep cut short).
        if (deadline.expired()) throw AppError::invalid(std::string(kDatabaseTimeLimitText));
    }
    // After an early stop, rows may still be pending on the connection, so no further statement is
    // sent.
    if (complete) session.execute("ROLLBACK", transaction);
    return std::move(builder).finish();
}

// Unlike the query above, this opens no transaction and sets no row cap, so it is meant for fixed
// catalog queries.
std::vector<ServerRow> fetch_inspection_rows(ServerSession& session, std::string_view label, std::string_view query) {
    std::vector<ServerRow> rows;
    const auto timed_out = [&] { return AppError::invalid(fmt::format("{} exceeded the 15 second limit.", label)); };
    StatementDeadline deadline(kDatabaseQueryLimit, [&] { session.cancel(); });
    try {
        session.stream(query, label, [&](const ServerColumns&, ServerRow&& row) {
            rows.push_back(std::move(row));
            return true;
        });
    } catch (const AppError& e) {
        // The server's own limit reads the same as the watchdog's.
        if (deadline.expired() || e.payload() == kDatabaseTimeLimitText) throw timed_out();
        throw;
    }
    // The server may have answered normally just as time ran out; that still counts as a timeout.
    if (deadline.expired()) throw timed_out();
    return rows;
}

}  // namespace qm::addons
