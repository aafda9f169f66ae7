/*
 * Opens a PostgreSQL connection within a deadline, streams the rows of prepared statements and
 * turns values into display text. connect_postgres_profile resolves the host itself, passes libpq
 * a full list of settings and polls the handshake before handing the connection to a
 * PostgresSession. Each stream prepares and describes its statement, looks up the column type
 * names in the catalog and only then starts the rows, since the connection runs one command at a
 * time. Those names select the branch in render_postgres_cell, which relies on the output formats
 * fixed in the connection options. Cancelling uses a separate cancel object and the stored socket,
 * so it can run beside a blocked reader.
 */
#include "features/addons/workbench/postgres_session.hpp"

#include <libpq-fe.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <vector>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/base64.hpp"
#include "features/addons/workbench/server_cells.hpp"
#include "features/addons/workbench/sqlite_query.hpp"

namespace qm::addons {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kConnection = "PostgreSQL connection";

// Only the label reaches the message; the text libpq keeps for the error is left out.
[[noreturn]] void fail(std::string_view label) { throw AppError::other(database_failure_text(label)); }

struct ResultClear {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultClear>;

struct ConnFinish {
    void operator()(PGconn* c) const { PQfinish(c); }
};

// The addresses the host name stands for, numeric, in the resolver's order without repeats:
// given as the host's address, they keep the environment's PGHOSTADDR from choosing another.
std::vector<std::string> host_addresses(const std::string& host) {
    addrinfo hints{};
    // Both IPv4 and IPv6 addresses are wanted. Fixing the socket type below keeps the resolver
    // from listing an address once for each type.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) fail(kConnection);
    std::vector<std::string> out;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        char text[NI_MAXHOST] = {};
        // An address that cannot be written as a number is skipped; the attempt fails only if none
        // is left.
        if (getnameinfo(a->ai_addr, a->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0) continue;
        if (std::find(out.begin(), out.end(), text) == out.end()) out.emplace_back(text);
    }
    freeaddrinfo(found);
    if (out.empty()) fail(kConnection);
    return out;
}

// The trusted roots of a verified connection: the user's own file for PostgreSQL servers when
// there is one, else the system's.
std::string postgres_trust_roots() {
    if (const char* home = std::getenv("HOME"); home && *home) {
        const std::filesystem::path own = std::filesystem::path(home) / ".postgresql" / "root.crt";
        // The error_code form makes a path that cannot be examined count as absent instead of
        // throwing, so the system's roots are used.
        std::error_code ec;
        if (std::filesystem::is_regular_file(own, ec)) return own.string();
    }
    return database_trust_roots();
}

// Builds the comma-separated lists libpq accepts for several hosts: "a" and "b" give "a,b".
std::string join(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : ",") + p;
    return out;
}

// SQLSTATE 57014 stands for a cancelled query, whether statement_timeout or a cancel request ended
// it, so both read as the time limit. Errors raised on the client side may carry no state, hence
// the null check.
bool timed_out_by_server(const PGresult* result) {
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    return state && std::string_view(state) == "57014";
}

class PostgresSession final : public ServerSession {
public:
    // conn_ has to be declared before the other two, which are read from it. The cancel object
    // holds its own copy of what a cancel needs, which lets another thread use it while this
    // connection is busy.
    explicit PostgresSession(std::unique_ptr<PGconn, ConnFinish> conn)
        : conn_(std::move(conn)), cancel_(PQgetCancel(conn_.get()), PQfreeCancel), socket_(PQsocket(conn_.get())) {}

    std::string_view driver_label() const override { return "PostgreSQL"; }
    std::string_view begin_read_only() const override { return "BEGIN READ ONLY"; }

    void execute(std::string_view sql, std::string_view label) override {
        // PQexec needs a zero-terminated string, which a string_view does not promise, so the text
        // is copied.
        Result r(PQexec(conn_.get(), std::string(sql).c_str()));
        // libpq can return no result at all, for example when memory runs out; that counts as a
        // fatal error.
        const auto status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) fail(label);
    }

    // Returns true after the whole result and false when on_row stops it. A statement that fails
    // after some rows throws, although on_row has already received those rows.
    bool stream(std::string_view sql, std::string_view label,
                const std::function<bool(const ServerColumns&, ServerRow&&)>& on_row) override {
        // Prepared first: the extended protocol parses exactly one statement, and the description
        // gives the column types before any row. Each statement of the connection has its own name.
        const std::string name = "workbench_" + std::to_string(++statements_);
        const char* kStatement = name.c_str();
        check(Result(PQprepare(conn_.get(), kStatement, std::string(sql).c_str(), 0, nullptr)), PGRES_COMMAND_OK, label);
        Result described(PQdescribePrepared(conn_.get(), kStatement));
        check_status(described.get(), PGRES_COMMAND_OK, label);
        ServerColumns columns;
        // Zero for a statement that returns no rows; the columns then stay empty and the type
        // lookup is skipped.
        const int fields = PQnfields(described.get());
        std::vector<Oid> oids;
        for (int i = 0; i < fields; ++i) {
            const char* name = PQfname(described.get(), i);
            columns.names.emplace_back(name ? name : "");
            oids.push_back(PQftype(described.get(), i));
        }
        // Runs a query of its own, so it has to come before the statement is sent: libpq refuses a
        // second command while results are pending.
        columns.types = type_names(oids, label);

        if (!PQsendQueryPrepared(conn_.get(), kStatement, 0, nullptr, nullptr, nullptr, 0)) fail(label);
        // Takes effect only between sending the query and fetching its first result. Without it
        // libpq would collect the whole result in memory first.
        PQsetSingleRowMode(conn_.get());
        std::optional<AppError> failure;
        // Results are fetched until null, which is how libpq marks the connection as ready for the
        // next command. An error is therefore kept and thrown after the loop, not inside it.
        while (Result r{PQgetResult(conn_.get())}) {
            const auto status = PQresultStatus(r.get());
            // Each such result holds exactly one row, hence row index 0 below. The end is marked
            // by a PGRES_TUPLES_OK result without rows, which needs no handling.
            if (status == PGRES_SINGLE_TUPLE) {
                if (failure) continue;
                ServerRow row;
                row.reserve(static_cast<std::size_t>(fields));
                for (int i = 0; i < fields; ++i) {
                    // PQgetvalue gives an empty string for NULL too, so the two have to be told
                    // apart first.
                    if (PQgetisnull(r.get(), 0, i)) row.emplace_back(std::nullopt);
                    else row.emplace_back(std::string(PQgetvalue(r.get(), 0, i), static_cast<std::size_t>(PQgetlength(r.get(), 0, i))));
                }
                // The rest is not wanted: the connection, which ends with the run, is left with it
                // unread.
                if (!on_row(columns, std::move(row))) return false;
            } else if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
                failure = error_of(r.get(), label);
            }
        }
        if (failure) throw *failure;
        return true;
    }

    void cancel() override {
        auto accepted = std::make_shared<std::atomic<bool>>(false);
        // The lambda shares ownership of the cancel object and the flag, so both outlive this call
        // if the request is still under way. A missing cancel object skips the attempt and leads
        // straight to the shutdown.
        const bool ended = cancel_ && run_bounded(kDatabaseCancelWait, [request = cancel_, accepted] {
            char error[256] = {};
            // PQcancel opens its own connection to the server. A result of 1 means the request was
            // sent, not that the statement has stopped; the reader learns that from its own error.
            accepted->store(PQcancel(request.get(), error, sizeof error) == 1);
        });
        // No answer to the request: cut the connection, so that the reader stops waiting.
        if (!ended || !accepted->load()) ::shutdown(socket_, SHUT_RDWR);
    }

    std::string render(std::string_view type, const std::optional<std::string>& value) const override {
        return render_postgres_cell(type, value);
    }

private:
    // Returns the error instead of throwing, so that stream can hold on to it while it reads the
    // remaining results.
    static AppError error_of(const PGresult* r, std::string_view label) {
        if (timed_out_by_server(r)) return AppError::invalid(std::string(kDatabaseTimeLimitText));
        return AppError::other(database_failure_text(label));
    }
    static void check_status(const PGresult* r, ExecStatusType want, std::string_view label) {
        if (!r) fail(label);
        if (PQresultStatus(r) != want) throw error_of(r, label);
    }
    // Takes the result by value, which clears it on return and on a throw alike.
    static void check(Result r, ExecStatusType want, std::string_view label) { check_status(r.get(), want, label); }

    // The catalog's upper-case name of each type ("INT4", "TIMESTAMPTZ", "_TEXT" for an array).
    std::vector<std::string> type_names(const std::vector<Oid>& oids, std::string_view label) {
        if (oids.empty()) return {};
        std::string list = "{";
        // Forms an array literal such as "{23,25}", sent as a single parameter so the statement
        // text stays the same for any number of columns.
        for (std::size_t i = 0; i < oids.size(); ++i) list += (i ? "," : "") + std::to_string(oids[i]);
        list += "}";
        const char* params[] = {list.c_str()};
        Result r(PQexecParams(conn_.get(),
                              "SELECT oid::text, upper(typname::text) FROM pg_catalog.pg_type WHERE oid = ANY($1::oid[])",
                              1, nullptr, params, nullptr, nullptr, 0));
        check_status(r.get(), PGRES_TUPLES_OK, label);
        std::map<std::string, std::string> by_oid;
        // The catalog answers in no set order and once per type: two INT4 columns yield one row.
        // The map brings the names back into column order.
        for (int i = 0; i < PQntuples(r.get()); ++i) by_oid[PQgetvalue(r.get(), i, 0)] = PQgetvalue(r.get(), i, 1);
        std::vector<std::string> out;
        for (Oid oid : oids) {
            const auto it = by_oid.find(std::to_string(oid));
            // A type missing from the catalog answer keeps its number as its name, and
            // render_postgres_cell then shows its values as plain text.
            out.push_back(it == by_oid.end() ? std::to_string(oid) : it->second);
        }
        return out;
    }

    std::unique_ptr<PGconn, ConnFinish> conn_;
    std::shared_ptr<PGcancel> cancel_;
    int socket_;
    // Raised before use, so the first statement is "workbench_1".
    unsigned statements_ = 0;
};

}  // namespace

std::unique_ptr<ServerSession> connect_postgres_profile(const DatabaseProfileInput& profile,
                                                        const std::optional<std::string>& password) {
    // One deadline for all addresses together. The connect_timeout setting is not applied by the
    // polling calls used here, so the loop below has to enforce the limit.
    const auto deadline = Clock::now() + kDatabaseConnectLimit;
    const std::string host = profile.host.value_or("");
    const auto addresses = host_addresses(host);
    // libpq wants as many host names as addresses, so the name is repeated: three addresses give
    // three copies. The name is still needed because verify-full compares it with the certificate.
    const std::vector<std::string> hosts(addresses.size(), host);
    const std::string port = std::to_string(profile.port.value_or(5432));
    const std::string hostname_list = join(hosts);
    const std::string address_list = join(addresses);
    const std::string roots = postgres_trust_roots();
    // The server runs the session in UTC with ISO dates, hexadecimal byte strings and shortest
    // floats, and ends a statement that outlives the workbench's own limit.
    const std::string options =
        "-c statement_timeout=16000 -c TimeZone=UTC -c DateStyle=ISO,MDY -c IntervalStyle=postgres "
        "-c extra_float_digits=1 -c bytea_output=hex -c client_min_messages=warning";
    // Owns the strings the key and value arrays point into, so nothing may be added once those are
    // filled. Values given here take precedence over the PG environment variables, and passfile
    // leaves no password file to read.
    std::vector<std::pair<const char*, std::string>> settings = {
        {"host", hostname_list},
        {"hostaddr", address_list},
        {"port", port},
        {"dbname", profile.database.value_or("")},
        {"user", profile.username.value_or("")},
        {"options", options},
        {"client_encoding", "UTF8"},
        {"application_name", "database workbench"},
        {"connect_timeout", "10"},
        {"sslmode", profile.tls ? "verify-full" : "disable"},
        {"gssencmode", "disable"},
        {"target_session_attrs", "any"},
        {"channel_binding", "prefer"},
        {"passfile", "/dev/null"},
    };
    if (profile.tls) {
        settings.emplace_back("sslrootcert", roots);
        settings.emplace_back("sslsni", "1");
        settings.emplace_back("ssl_min_protocol_version", "TLSv1.2");
    }
    if (password) settings.emplace_back("password", *password);
    std::vector<const char*> keys;
    std::vector<const char*> values;
    for (const auto& [k, v] : settings) {
        keys.push_back(k);
        values.push_back(v.c_str());
    }
    // libpq finds the end of both arrays by a null entry.
    keys.push_back(nullptr);
    values.push_back(nullptr);

    // The last argument, 0, makes libpq take dbname literally; otherwise a database name shaped
    // like a connection string could replace other settings.
    std::unique_ptr<PGconn, ConnFinish> conn(PQconnectStartParams(keys.data(), values.data(), 0));
    if (!conn || PQstatus(conn.get()) == CONNECTION_BAD) fail(kConnection);
    // libpq asks callers to begin as if the last poll had returned "writing".
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    while (state != PGRES_POLLING_OK) {
        if (state == PGRES_POLLING_FAILED) fail(kConnection);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) throw AppError::invalid("The PostgreSQL connection timed out.");
        // The socket is asked for in each round, since libpq may open a new one when it moves on
        // to the next address.
        pollfd wait{PQsocket(conn.get()), static_cast<short>(state == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(left));
        if (ready == 0) throw AppError::invalid("The PostgreSQL connection timed out.");
        if (ready < 0 && errno != EINTR) fail(kConnection);
        state = PQconnectPoll(conn.get());
    }
    return std::make_unique<PostgresSession>(std::move(conn));
}

std::string render_postgres_cell(std::string_view type, const std::optional<std::string>& value) {
    if (!value) return "NULL";
    const std::string& text = *value;
    std::optional<std::string> out;
    if (type == "BOOL") {
        // Any text other than "t" or "f" leaves out empty and ends in the decoding failure.
        if (text == "t") out = "true";
        else if (text == "f") out = "false";
    } else if (type == "INT2" || type == "INT4" || type == "INT8") {
        out = cells::integer(text);
    } else if (type == "FLOAT4" || type == "FLOAT8") {
        out = cells::floating(text, type == "FLOAT4");
    } else if (type == "UUID") {
        // Only the length is checked, 32 digits and 4 hyphens; the letters are then lower-cased.
        if (text.size() == 36) {
            out = text;
            for (char& c : *out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    } else if (type == "JSON" || type == "JSONB") {
        out = cells::compact_json(text);
    } else if (type == "DATE") {
        // Beside calendar dates the server has "infinity" and dates before the common era.
        out = text;
    } else if (type == "TIMESTAMP") {
        out = cells::date_time(text);
        // The server's unbounded timestamps are no calendar values, so they pass as they are once
        // date_time has declined them.
        if (!out && (text == "infinity" || text == "-infinity")) out = text;
    } else if (type == "TIMESTAMPTZ") {
        // The session runs in UTC, so every instant ends in "+00".
        if (text.size() > 3 && text.ends_with("+00"))
            if (auto local = cells::date_time(std::string_view(text).substr(0, text.size() - 3))) {
                (*local)[10] = 'T';
                // Index 10 is the place right after a ten-character date. The offset cut off above
                // returns with minutes, so "+00" becomes "+00:00".
                out = *local + "+00:00";
            }
        if (!out && (text == "infinity" || text == "-infinity")) out = text;
    } else if (type == "BYTEA") {
        // Two hexadecimal digits per byte after the prefix: "\x4869" has 6 characters and gives
        // the bytes 0x48 and 0x69. A bare prefix is an empty value.
        if (text.starts_with("\\x") && text.size() % 2 == 0) {
            std::string bytes;
            bool ok = true;
            for (std::size_t i = 2; i + 1 < text.size() && ok; i += 2) {
                unsigned v = 0;
                const auto done = std::from_chars(text.data() + i, text.data() + i + 2, v, 16);
                // from_chars stops at the first character that is no digit and still reports
                // success, so "4g" is caught only by checking that both characters were used.
                ok = done.ec == std::errc() && done.ptr == text.data() + i + 2;
                bytes.push_back(static_cast<char>(v));
            }
            if (ok) out = format_binary_cell_base64(bytes);
        }
    } else {
        // NUMERIC (exact as the server writes it) and every other type: the server's text.
        out = text;
    }
    // Reached when the text did not have the form its type calls for.
    if (!out) fail("PostgreSQL value decoding");
    return *out;
}

}  // namespace qm::addons
