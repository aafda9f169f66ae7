/*
 * Runs statements on one MySQL or MariaDB connection and hands the rows to a callback one at a
 * time. connect_mysql_profile drives a non-blocking handshake against a deadline, prepares the
 * session and wraps the handle in a MysqlSession. While streaming, type_name labels the columns,
 * and render_mysql_cell later picks the display form by those same labels, so the two must change
 * together. Cancelling works beside a running statement from stored copies of the profile, thread
 * id and socket, without touching the client handle. Once the socket has been cut, by a cancel or
 * by a reader that stopped early, the session cannot be used again.
 */
#include "features/addons/workbench/mysql_session.hpp"

#include <mysql.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "features/addons/workbench/server_cells.hpp"
#include "features/addons/workbench/sqlite_query.hpp"

namespace qm::addons {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kConnection = "MySQL connection";
constexpr unsigned kBinaryCharset = 63;
// Reads and writes may wait past the statement's own limit and the cancel's: the watchdog, not
// the socket, ends a long statement.
constexpr unsigned kSocketTimeoutSeconds = 30;

// Takes only the label: the client library's own error text and number are not passed on.
[[noreturn]] void fail(std::string_view label) { throw AppError::other(database_failure_text(label)); }

// Closes the connection on every way out, so a throw halfway through connecting leaves nothing
// open.
struct MysqlClose {
    void operator()(MYSQL* m) const { mysql_close(m); }
};
using Handle = std::unique_ptr<MYSQL, MysqlClose>;

// A KILL QUERY sent by cancel surfaces here as 1317, so a cancelled statement reports the same
// time-limit text as one the server ended itself.
bool stopped_for_time(unsigned code) {
    // ER_QUERY_INTERRUPTED, MariaDB's ER_STATEMENT_TIMEOUT, MySQL's max_execution_time.
    return code == 1317 || code == 1969 || code == 3024;
}

// The label is also the key render_mysql_cell compares against. An unsigned column gets a suffix,
// for example "BIGINT UNSIGNED", which matches none of the numeric branches there and is therefore
// shown as the server's text.
std::string type_name(const MYSQL_FIELD& f) {
    const bool binary = f.charsetnr == kBinaryCharset;
    const auto number = [&](const char* name) {
        return (f.flags & UNSIGNED_FLAG) ? fmt::format("{} UNSIGNED", name) : std::string(name);
    };
    switch (f.type) {
        case MYSQL_TYPE_TINY: return number("TINYINT");
        case MYSQL_TYPE_SHORT: return number("SMALLINT");
        case MYSQL_TYPE_INT24: return number("MEDIUMINT");
        case MYSQL_TYPE_LONG: return number("INT");
        case MYSQL_TYPE_LONGLONG: return number("BIGINT");
        case MYSQL_TYPE_DECIMAL:
        case MYSQL_TYPE_NEWDECIMAL: return number("DECIMAL");
        case MYSQL_TYPE_FLOAT: return number("FLOAT");
        case MYSQL_TYPE_DOUBLE: return number("DOUBLE");
        case MYSQL_TYPE_NULL: return "NULL";
        case MYSQL_TYPE_TIMESTAMP:
        case MYSQL_TYPE_TIMESTAMP2: return "TIMESTAMP";
        case MYSQL_TYPE_DATE:
        case MYSQL_TYPE_NEWDATE: return "DATE";
        case MYSQL_TYPE_TIME:
        case MYSQL_TYPE_TIME2: return "TIME";
        case MYSQL_TYPE_DATETIME:
        case MYSQL_TYPE_DATETIME2: return "DATETIME";
        case MYSQL_TYPE_YEAR: return "YEAR";
        case MYSQL_TYPE_BIT: return "BIT";
        case MYSQL_TYPE_JSON: return "JSON";
        case MYSQL_TYPE_ENUM: return "ENUM";
        case MYSQL_TYPE_SET: return "SET";
        // The protocol uses the same type codes for BLOB and TEXT columns; only the character set
        // tells bytes from characters. The string types below are split the same way.
        case MYSQL_TYPE_TINY_BLOB:
        case MYSQL_TYPE_MEDIUM_BLOB:
        case MYSQL_TYPE_LONG_BLOB:
        case MYSQL_TYPE_BLOB: return binary ? "BLOB" : "TEXT";
        case MYSQL_TYPE_VARCHAR:
        case MYSQL_TYPE_VAR_STRING: return binary ? "VARBINARY" : "VARCHAR";
        case MYSQL_TYPE_STRING: return binary ? "BINARY" : "CHAR";
        case MYSQL_TYPE_GEOMETRY: return "GEOMETRY";
        default: return "UNKNOWN";
    }
}

// Waits on the connection's socket for what the client library asked; the flags it may go on
// with, or none once `deadline` has passed.
std::optional<int> wait_for(MYSQL* m, int status, Clock::time_point deadline) {
    // Whole milliseconds, rounded down: with 0.6 ms left this is 0 and counts as expired.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    long long timeout = left;
    // The library may want to wake earlier than the deadline. With 9000 ms left and a library
    // timeout of 3000 ms, poll waits 3000 ms.
    if (status & MYSQL_WAIT_TIMEOUT) timeout = std::min<long long>(timeout, mysql_get_timeout_value_ms(m));
    short events = 0;
    if (status & MYSQL_WAIT_READ) events |= POLLIN;
    if (status & MYSQL_WAIT_WRITE) events |= POLLOUT;
    if (status & MYSQL_WAIT_EXCEPT) events |= POLLPRI;
    pollfd fd{mysql_get_socket(m), events, 0};
    const int ready = ::poll(&fd, 1, static_cast<int>(timeout));
    if (ready < 0) return errno == EINTR ? status & ~MYSQL_WAIT_TIMEOUT : 0;
    // A quiet poll has two meanings: the overall deadline has passed, which ends the attempt, or
    // the library's own shorter timeout ran out, which it has to be told about.
    if (ready == 0) {
        if (Clock::now() >= deadline) return std::nullopt;
        return MYSQL_WAIT_TIMEOUT;
    }
    int go_on = 0;
    // A hang-up or socket error is passed on as readable, so that the library's next read meets
    // the error and reports it.
    if (fd.revents & (POLLIN | POLLHUP | POLLERR)) go_on |= MYSQL_WAIT_READ;
    if (fd.revents & POLLOUT) go_on |= MYSQL_WAIT_WRITE;
    if (fd.revents & POLLPRI) go_on |= MYSQL_WAIT_EXCEPT;
    return go_on;
}

class MysqlSession final : public ServerSession {
public:
    // The thread id and socket are read from handle_, not from the moved-from parameter, so
    // handle_ must stay declared before them.
    MysqlSession(Handle handle, DatabaseProfileInput profile, std::optional<std::string> password)
        : handle_(std::move(handle)),
          profile_(std::move(profile)),
          password_(std::move(password)),
          thread_id_(mysql_thread_id(handle_.get())),
          socket_(mysql_get_socket(handle_.get())) {}

    std::string_view driver_label() const override { return "MySQL"; }
    std::string_view begin_read_only() const override { return "START TRANSACTION READ ONLY"; }

    // For statements whose rows nobody wants. Every error gives the plain failure text here; only
    // stream tells a time limit apart.
    void execute(std::string_view sql, std::string_view label) override {
        if (mysql_real_query(handle_.get(), sql.data(), sql.size()) != 0) fail(label);
        // A result has to be taken and freed before the connection accepts another command. A null
        // result is normal for a statement without rows, so the error number decides whether it
        // was a failure.
        if (MYSQL_RES* r = mysql_store_result(handle_.get())) mysql_free_result(r);
        else if (mysql_errno(handle_.get()) != 0) fail(label);
    }

    // Returns true when the result was read to its end and false when on_row asked to stop. After
    // false, or after on_row throws, the connection has been cut.
    bool stream(std::string_view sql, std::string_view label,
                const std::function<bool(const ServerColumns&, ServerRow&&)>& on_row) override {
        MYSQL* m = handle_.get();
        if (mysql_real_query(m, sql.data(), sql.size()) != 0) failed(label);
        if (mysql_field_count(m) == 0) return true;
        // Unbuffered: rows stay on the wire until fetched, so memory use does not grow with the
        // result, but nothing else can run on this connection meanwhile.
        MYSQL_RES* result = mysql_use_result(m);
        if (!result) failed(label);
        const unsigned fields = mysql_num_fields(result);
        const MYSQL_FIELD* described = mysql_fetch_fields(result);
        ServerColumns columns;
        for (unsigned i = 0; i < fields; ++i) {
            columns.names.emplace_back(described[i].name ? described[i].name : "");
            columns.types.push_back(type_name(described[i]));
        }
        bool complete = true;
        try {
            while (MYSQL_ROW values = mysql_fetch_row(result)) {
                // Values may contain zero bytes, so the lengths are needed to copy them whole.
                // They belong to the row just fetched and must be asked for again after each
                // fetch.
                const unsigned long* lengths = mysql_fetch_lengths(result);
                ServerRow row;
                row.reserve(fields);
                for (unsigned i = 0; i < fields; ++i) {
                    // A null pointer is SQL NULL; an empty string comes as a valid pointer with
                    // length 0.
                    if (!values[i]) row.emplace_back(std::nullopt);
                    else row.emplace_back(std::string(values[i], lengths[i]));
                }
                if (!on_row(columns, std::move(row))) {
                    complete = false;
                    break;
                }
            }
        } catch (...) {
            abandon(result);
            throw;
        }
        if (!complete) {
            abandon(result);
            return false;
        }
        // mysql_fetch_row returns null both at the end and on an error, for example a kill midway.
        // The number is saved before the result is freed, since later library calls may overwrite
        // it.
        const unsigned code = mysql_errno(m);
        mysql_free_result(result);
        if (code != 0) failed(label, code);
        return true;
    }

    // Meant to be called while another thread waits in stream, hence no use of handle_.
    void cancel() override {
        auto killed = std::make_shared<std::atomic<bool>>(false);
        // The work gets its own copies and a shared flag, so they stay valid even if it goes on
        // after the wait is over. The flag is set only once the KILL has succeeded; with thread id
        // 42 the statement is "KILL QUERY 42".
        const bool ended = run_bounded(kDatabaseCancelWait, [profile = profile_, password = password_, id = thread_id_, killed] {
            auto other = connect_mysql_profile(profile, password);
            other->execute(fmt::format("KILL QUERY {}", id), "MySQL query");
            killed->store(true);
        });
        // Without a confirmed kill the socket is shut down, which wakes a blocked reader at the
        // cost of the session.
        if (!ended || !killed->load()) ::shutdown(socket_, SHUT_RDWR);
    }

    std::string render(std::string_view type, const std::optional<std::string>& value) const override {
        return render_mysql_cell(type, value);
    }

private:
    // A code of 0 means the caller has not saved one, so the handle's current error is used.
    [[noreturn]] void failed(std::string_view label, unsigned code = 0) {
        if (code == 0) code = mysql_errno(handle_.get());
        if (stopped_for_time(code)) throw AppError::invalid(std::string(kDatabaseTimeLimitText));
        fail(label);
    }

    // Rows left unread are not fetched: the connection is cut first, which ends the statement at
    // the server, and with it this session.
    void abandon(MYSQL_RES* result) {
        ::shutdown(socket_, SHUT_RDWR);
        // Freeing an unbuffered result reads it to the end; done before the shutdown, this would
        // pull in all the remaining rows.
        mysql_free_result(result);
    }

    Handle handle_;
    DatabaseProfileInput profile_;
    std::optional<std::string> password_;
    unsigned long thread_id_;
    // Owned by handle_, which closes it; this class only shuts it down.
    int socket_;
};

}  // namespace

std::unique_ptr<ServerSession> connect_mysql_profile(const DatabaseProfileInput& profile,
                                                     const std::optional<std::string>& password) {
    const auto deadline = Clock::now() + kDatabaseConnectLimit;
    // The library's one-time set-up, which its first mysql_init would otherwise race for.
    static std::once_flag library;
    std::call_once(library, [] { mysql_library_init(0, nullptr, nullptr); });
    Handle handle(mysql_init(nullptr));
    if (!handle) fail(kConnection);
    MYSQL* m = handle.get();
    const unsigned protocol = MYSQL_PROTOCOL_TCP;
    const unsigned connect_timeout = static_cast<unsigned>(kDatabaseConnectLimit.count());
    const unsigned socket_timeout = kSocketTimeoutSeconds;
    // The library reads options through untyped pointers, so the types matter: the local file
    // switch is an unsigned int, the TLS switches are my_bool.
    const unsigned no = 0;
    const my_bool on = 1;
    const my_bool off = 0;
    mysql_optionsv(m, MYSQL_OPT_PROTOCOL, &protocol);
    mysql_optionsv(m, MYSQL_OPT_CONNECT_TIMEOUT, &connect_timeout);
    mysql_optionsv(m, MYSQL_OPT_READ_TIMEOUT, &socket_timeout);
    mysql_optionsv(m, MYSQL_OPT_WRITE_TIMEOUT, &socket_timeout);
    mysql_optionsv(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    // A server may ask the client for a file of its choosing (LOAD DATA LOCAL): never.
    mysql_optionsv(m, MYSQL_OPT_LOCAL_INFILE, &no);
    // Client plug-ins only from the library's own folder, not one the environment names.
    mysql_optionsv(m, MYSQL_PLUGIN_DIR, MARIADB_PLUGINDIR);
    if (profile.tls) {
        const std::string roots = database_trust_roots();
        mysql_optionsv(m, MYSQL_OPT_SSL_ENFORCE, &on);
        mysql_optionsv(m, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on);
        mysql_optionsv(m, MYSQL_OPT_SSL_CA, roots.c_str());
        mysql_optionsv(m, MARIADB_OPT_TLS_VERSION, "TLSv1.2,TLSv1.3");
    } else {
        mysql_optionsv(m, MYSQL_OPT_SSL_ENFORCE, &off);
        mysql_optionsv(m, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &off);
    }
    // The start and cont calls below require this option; 0 selects the library's default stack
    // size.
    mysql_optionsv(m, MYSQL_OPT_NONBLOCK, 0);

    // Kept in locals until the handshake ends, because the suspended connect call may still read
    // these pointers when it is resumed.
    const std::string host = profile.host.value_or("");
    const std::string user = profile.username.value_or("");
    const std::string database = profile.database.value_or("");
    // Port 0 would mean the client's default, which the environment can change.
    const unsigned port = profile.port.value_or(3306) == 0 ? 3306 : *profile.port;
    MYSQL* connected = nullptr;
    int status = mysql_real_connect_start(&connected, m, host.c_str(), user.c_str(),
                                          password ? password->c_str() : nullptr, database.c_str(), port, nullptr, 0);
    // A non-zero status names the events the library is waiting for; 0 means it has finished, and
    // connected then tells success from failure.
    while (status != 0) {
        const auto go_on = wait_for(m, status, deadline);
        if (!go_on) throw AppError::invalid("The MySQL connection timed out.");
        status = mysql_real_connect_cont(&connected, m, *go_on);
    }
    if (!connected) fail(kConnection);

    // UTC for TIMESTAMP values, and the server's own end for a statement that outlives the
    // workbench's limit.
    const bool mariadb = std::string_view(mysql_get_server_info(m)).find("MariaDB") != std::string_view::npos;
    // Both limits are 16 seconds: MariaDB's variable counts seconds, MySQL's milliseconds. A
    // server that refuses either setting is treated as a failed connection.
    for (const char* setting : {"SET SESSION time_zone = '+00:00'",
                                mariadb ? "SET SESSION max_statement_time = 16" : "SET SESSION max_execution_time = 16000"})
        if (mysql_query(m, setting) != 0) fail(kConnection);
    return std::make_unique<MysqlSession>(std::move(handle), profile, password);
}

std::string render_mysql_cell(std::string_view type, const std::optional<std::string>& value) {
    if (!value) return "NULL";
    const std::string& text = *value;
    std::optional<std::string> out;
    if (type == "TINYINT" || type == "SMALLINT" || type == "MEDIUMINT" || type == "INT" || type == "BIGINT") {
        out = cells::integer(text);
    } else if (type == "FLOAT" || type == "DOUBLE") {
        out = cells::floating(text, type == "FLOAT");
    } else if (type == "JSON") {
        out = cells::compact_json(text);
    } else if (type == "DATE") {
        if (text.empty() || text == "0000-00-00") return "NULL";
        out = text;
    } else if (type == "DATETIME" || type == "TIMESTAMP") {
        // Matching the prefix also covers a zero date with fractional seconds, such as "0000-00-00
        // 00:00:00.000000".
        if (text.empty() || text.starts_with("0000-00-00 00:00:00")) return "NULL";
        out = cells::date_time(text);
    } else if (type == "BLOB" || type == "BINARY" || type == "VARBINARY") {
        out = format_binary_cell_base64(text);
    } else {
        // DECIMAL as the server writes it, exactly, and every other type as its text.
        out = utf8::lossy(text);
    }
    // Still empty when a helper could not read the text as its type.
    if (!out) fail("MySQL value decoding");
    return *out;
}

}  // namespace qm::addons
