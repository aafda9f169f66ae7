// The PostgreSQL and MariaDB sides of the database workbench against real servers started for
// this binary: how values read, the row and byte limits, explain, what the read-only
// transaction and the server refuse, TLS per profile, an environment that cannot send a profile
// elsewhere, statements and connections past their time (stopped at the server, leaving no
// backend), and the schema inspection of both.
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <thread>

#include "core/error/app_error.hpp"
#include "database_servers.hpp"
#include "error_text.hpp"
#include "features/addons/workbench/database_run.hpp"
#include "features/addons/workbench/schema_inspect.hpp"
#include "features/addons/workbench/server_session.hpp"
#include "silent_server.hpp"
#include "temp_env.hpp"

namespace qm::test {
namespace {

using namespace addons;
namespace fs = std::filesystem;

// The same password is set for the reader account on both servers, so one constant serves every
// profile.
const std::string kPassword = "reader-pw";
const std::string kFailure = " failed. Check the profile, least-privilege account, TLS, and database availability.";

// The servers, accounts and tables are set up once for the whole suite. The tests connect as the
// reader account, which has no right to change the tables, so they do not depend on the order they
// run in.
class ServerQuery : public ::testing::Test {
protected:
    // Static, so the directory outlives each single test. It holds the trust file that
    // SSL_CERT_FILE points to, and TLS connections would fail if it were removed between tests.
    static inline std::unique_ptr<TempDir> shared_;

    static void SetUpTestSuite() {
        shared_ = std::make_unique<TempDir>("qm-db-tests");
        auto& pg = postgres_server();
        // The role and the databases are created from the "postgres" database, because "app" has
        // to exist before the next script can run in it.
        pg.sql("CREATE ROLE reader LOGIN PASSWORD '" + kPassword + "';"
               "CREATE DATABASE app; CREATE DATABASE empty;",
               "postgres");
        // The grants come last because "ALL TABLES IN SCHEMA" covers only what exists at that
        // moment. The USAGE grant on the sequence matters for the write test: it lets nextval past
        // the privilege check, so that the read-only transaction is what stops it.
        pg.sql("CREATE SCHEMA data; CREATE SCHEMA sales;"
               "CREATE TABLE data.customers (region int, id int, name text NOT NULL DEFAULT 'n', PRIMARY KEY (region, id));"
               "CREATE TABLE sales.orders (id serial PRIMARY KEY, region int, customer int, note varchar(20),"
               "  FOREIGN KEY (region, customer) REFERENCES data.customers (region, id));"
               "CREATE INDEX orders_note ON sales.orders (note);"
               "CREATE VIEW sales.big AS SELECT id FROM sales.orders;"
               "CREATE SEQUENCE data.counter;"
               "GRANT USAGE ON SCHEMA data, sales TO reader; GRANT SELECT ON ALL TABLES IN SCHEMA data, sales TO reader;"
               "GRANT USAGE ON ALL SEQUENCES IN SCHEMA data TO reader;",
               "app");
        auto& my = mariadb_server();
        // MariaDB accounts include the client's host. This one matches connections that reach the
        // server over loopback TCP, and it can read only the two databases named in the grants.
        my.sql("CREATE DATABASE app; CREATE DATABASE empty;"
               "CREATE USER 'reader'@'127.0.0.1' IDENTIFIED BY '" + kPassword + "';"
               "GRANT SELECT ON app.* TO 'reader'@'127.0.0.1'; GRANT SELECT ON empty.* TO 'reader'@'127.0.0.1';",
               "mysql");
        // An empty sql_mode lets the zero dates into the cells table whatever modes the server
        // starts with. It is set for this session only, so the tests' own connections keep the
        // server's default.
        my.sql("SET SESSION sql_mode = '';"
               "CREATE TABLE customers (region INT, id INT, name VARCHAR(20) NOT NULL DEFAULT 'n', PRIMARY KEY (region, id));"
               "CREATE TABLE orders (id INT PRIMARY KEY, region INT, customer INT, note VARCHAR(20), INDEX orders_note (note),"
               "  FOREIGN KEY fk_customer (region, customer) REFERENCES customers (region, id));"
               "CREATE VIEW big AS SELECT id FROM orders;"
               "CREATE TABLE cells (ti TINYINT, un INT UNSIGNED, f FLOAT, d DOUBLE, dt DATETIME(3), zd DATETIME, dd DATE,"
               "  vb VARBINARY(8), t TEXT, n DECIMAL(6,3), j JSON);"
               "INSERT INTO cells VALUES (-5, 4294967295, 1.5, 1, '2024-01-31 08:05:09.250', '0000-00-00 00:00:00',"
               "  '0000-00-00', X'010203', 'plain', 12.340, '{\"a\": [1, 2]}');",
               "app");
        // One trust file for both servers' authorities, as the system's roots would be.
        const fs::path roots = shared_->path() / "roots.pem";
        // A PEM file may hold several certificates one after the other, so joining the two is
        // enough. OpenSSL reads its default trust file from SSL_CERT_FILE, which has to be set
        // before the first TLS connection.
        write_file(roots, read_file(pg.ca_file()) + read_file(my.ca_file()));
        ::setenv("SSL_CERT_FILE", roots.c_str(), 1);
    }

    // The port is taken from the running server, so no test depends on a fixed one. By default the
    // profile uses the numeric loopback address without TLS; the TLS tests pass "localhost"
    // because the certificate carries that name.
    static DatabaseProfileInput profile(DatabaseDriver driver, const std::string& host = "127.0.0.1", bool tls = false,
                                        const std::string& database = "app") {
        DatabaseServer& server = driver == DatabaseDriver::mysql ? mariadb_server() : postgres_server();
        return {"main", driver, host, static_cast<std::uint16_t>(server.port()), database, "reader", std::nullopt, tls};
    }
    // Takes the whole path a user's request takes, including the check of the statement before
    // anything reaches a server. The request's profile name is copied from the profile, so the two
    // always agree.
    static DatabaseQueryResult run(const DatabaseProfileInput& p, const std::string& sql, std::uint64_t limit = 500,
                                   DatabaseQueryMode mode = DatabaseQueryMode::query) {
        return run_database_request({p.name, sql, mode, limit}, p, kPassword, std::nullopt);
    }
    // Gives back the message alone. Its wording tells who refused: "invalid argument: " for a
    // check or a time limit, the shared ending for a failed server step.
    static std::string failure(const DatabaseProfileInput& p, const std::string& sql) {
        return app_error_of([&] { run(p, sql); }).what();
    }
    // Without rows this returns an empty list, so a comparison fails with a readable difference
    // where calling front() on an empty vector would be undefined.
    static std::vector<std::string> first_row(const DatabaseQueryResult& r) {
        return r.rows.empty() ? std::vector<std::string>() : r.rows.front();
    }
};

TEST_F(ServerQuery, PostgresValuesReadAsTheirDisplayText) {
    // The casts fix each column's type on the server. Most values sit where a renderer could go
    // wrong: negative, whole float, infinity, empty bytes, null.
    const auto r = run(profile(DatabaseDriver::postgresql),
                       "SELECT true AS b, (-5)::int2 AS i, 1.5::float4 AS f, 1::float4 AS one, 'inf'::float8 AS inf,"
                       " 0.1::float8 AS tenth, '\\x010203'::bytea AS by, ''::bytea AS e,"
                       " '2024-01-31 10:05:09.5+02'::timestamptz AS tz, '2024-01-31 08:05:09'::timestamp AS ts,"
                       " DATE '2024-01-31' AS d, 'A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11'::uuid AS u,"
                       " '{\"b\": [1, 2], \"a\": null}'::jsonb AS j, 12.340::numeric AS n, NULL::text AS nul,"
                       " 'x'::varchar AS v, interval '1 day' AS iv");
    // The types are the server's short internal names in upper case, so smallint reads INT2 and
    // double precision reads FLOAT8.
    EXPECT_EQ(r.column_types,
              (std::vector<std::string>{"BOOL", "INT2", "FLOAT4", "FLOAT4", "FLOAT8", "FLOAT8", "BYTEA", "BYTEA",
                                        "TIMESTAMPTZ", "TIMESTAMP", "DATE", "UUID", "JSONB", "NUMERIC", "TEXT",
                                        "VARCHAR", "INTERVAL"}));
    // 10:05:09.5+02 is turned into UTC and reads 08:05:09.5+00:00 with a "T", while the timestamp
    // without a zone keeps its space and gets no offset. JSONB comes out with sorted keys and no
    // spaces, the UUID in lower case, and NUMERIC keeps its trailing zero. Empty bytes still carry
    // the "base64:" mark, which tells them apart from empty text.
    EXPECT_EQ(first_row(r), (std::vector<std::string>{"true", "-5", "1.5", "1", "inf", "0.1", "base64:AQID", "base64:",
                                                       "2024-01-31T08:05:09.5+00:00", "2024-01-31 08:05:09",
                                                       "2024-01-31", "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11",
                                                       R"({"a":null,"b":[1,2]})", "12.340", "NULL", "x", "1 day"}));
    EXPECT_EQ(r.columns.front(), "b");
    // The size counts the display texts, not what the server sent. The null column therefore adds
    // four bytes for "NULL", and binary values count at their longer base64 length.
    EXPECT_EQ(r.bytes, [&] {
        std::uint64_t n = 0;
        for (const auto& c : first_row(r)) n += c.size();
        return n;
    }());
}

TEST_F(ServerQuery, MariadbValuesReadAsTheirDisplayText) {
    const auto r = run(profile(DatabaseDriver::mysql), "SELECT * FROM cells");
    // MariaDB's JSON is another name for a long text type, so the last column reads TEXT. The
    // unsigned integer keeps its second word in the type name.
    EXPECT_EQ(r.column_types, (std::vector<std::string>{"TINYINT", "INT UNSIGNED", "FLOAT", "DOUBLE", "DATETIME",
                                                        "DATETIME", "DATE", "VARBINARY", "TEXT", "DECIMAL", "TEXT"}));
    // The fraction .250 loses its trailing zero, but DECIMAL keeps its own. The zero dates have no
    // calendar meaning and read as NULL. The JSON text keeps its spaces because it is passed on as
    // plain text, unlike PostgreSQL's JSONB.
    EXPECT_EQ(first_row(r), (std::vector<std::string>{"-5", "4294967295", "1.5", "1", "2024-01-31 08:05:09.25", "NULL",
                                                       "NULL", "base64:AQID", "plain", "12.340", R"({"a": [1, 2]})"}));
}

// Both servers go through the same steps, so their limits cannot drift apart unnoticed.
TEST_F(ServerQuery, RowAndByteLimitsAndExplain) {
    struct Case {
        DatabaseDriver driver;
        std::string rows;   // a statement of n rows, "{}" for n
        std::string wide;   // three rows of 512 KiB
        std::string plan_column;
    };
    // Counts from 1 up to the number put in for "{}", one row each. With 3 put in, the recursion
    // adds 2 and 3 and then stops, because 3 < 3 is false.
    const std::string recursive = "WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < {}) ";
    for (const auto& c : {Case{DatabaseDriver::postgresql, "SELECT g FROM generate_series(1, {}) g",
                               "SELECT repeat('x', 524288) FROM generate_series(1, 3)", "QUERY PLAN"},
                          Case{DatabaseDriver::mysql, recursive + "SELECT n FROM s", recursive + "SELECT REPEAT('x', 524288) FROM s",
                               "id"}}) {
        const auto p = profile(c.driver);
        // The text is taken by value, so the template in the case stays as it was for the next
        // call. The text must contain "{}": replace throws when find has found nothing, which is
        // why PostgreSQL's wide statement, having no such mark, is passed on unchanged.
        const auto with = [](std::string text, int n) { return text.replace(text.find("{}"), 2, std::to_string(n)); };
        const auto exact = run(p, with(c.rows, 500));
        EXPECT_EQ(exact.row_count, 500u);
        // Reaching the limit is not truncation. The flag is set only when a further row exists, so
        // 500 of 500 leaves it false and 501 sets it.
        EXPECT_FALSE(exact.truncated);
        const auto over = run(p, with(c.rows, 501));
        EXPECT_EQ(over.row_count, 500u);
        EXPECT_TRUE(over.truncated);
        // The rows kept are the first ones in the server's order: the last of them holds 500, and
        // row 501 is the one left out.
        EXPECT_EQ(over.rows.back(), std::vector<std::string>{"500"});
        const auto ten = run(p, with(c.rows, 501), 10);
        EXPECT_EQ(ten.row_count, 10u);
        // Two rows make exactly 1 MiB; the third is not returned.
        const auto wide = run(p, c.driver == DatabaseDriver::mysql ? with(c.wide, 3) : c.wide);
        // Two rows of 524288 bytes make 1048576, exactly the limit, and are kept. A third would
        // bring the sum to 1572864, so it is dropped whole and not cut, and the flag is set
        // although the row limit is far off.
        EXPECT_EQ(wide.row_count, 2u);
        EXPECT_TRUE(wide.truncated);
        EXPECT_EQ(wide.bytes, 1048576u);
        // The connection that stopped early left nothing behind: the next run reads as ever.
        EXPECT_EQ(run(p, "SELECT 7").rows, (std::vector<std::vector<std::string>>{{"7"}}));

        // The statement is passed as a plain SELECT, and the mode alone turns it into an explain.
        const auto plan = run(p, "SELECT 1", 500, DatabaseQueryMode::explain);
        EXPECT_EQ(plan.mode, DatabaseQueryMode::explain);
        // An ASSERT, because calling front() on an empty list in the next check would be
        // undefined.
        ASSERT_FALSE(plan.columns.empty());
        EXPECT_EQ(plan.columns.front(), c.plan_column);
        EXPECT_GE(plan.row_count, 1u);
    }
}

TEST_F(ServerQuery, WritesAreRefusedByTheGateAndTheServer) {
    const auto pg = profile(DatabaseDriver::postgresql);
    // The statement starts with WITH and ends in a SELECT, so looking at its first word would let
    // it through. The "invalid argument: " text shows that the gate stopped it, not the server.
    EXPECT_EQ(failure(pg, "WITH d AS (DELETE FROM sales.orders RETURNING *) SELECT * FROM d"),
              "invalid argument: Only one read-only SELECT or WITH query is allowed.");
    // A query that would write through a function is stopped by the read-only transaction.
    EXPECT_EQ(failure(pg, "SELECT nextval('data.counter')"), "PostgreSQL query" + kFailure);
    // This is an ordinary SELECT to the gate. PostgreSQL refuses it because the reader account has
    // no right to that catalog table.
    EXPECT_EQ(failure(pg, "SELECT * FROM pg_catalog.pg_authid"), "PostgreSQL query" + kFailure);

    // Two statements past the gate: the server itself takes one only.
    for (auto driver : {DatabaseDriver::postgresql, DatabaseDriver::mysql}) {
        // Connects directly, without run_database_request, because the gate there would refuse two
        // statements before the server saw them.
        const auto session = connect_server_profile(profile(driver), kPassword);
        const std::string label = driver == DatabaseDriver::mysql ? "MySQL query" : "PostgreSQL query";
        EXPECT_EQ(std::string(app_error_of([&] { server_read_only_query(*session, "SELECT 1; SELECT 2", DatabaseQueryMode::query, 5); }).what()),
                  label + kFailure);
    }
    const auto my = profile(DatabaseDriver::mysql);
    // INTO OUTFILE makes a SELECT write a file on the server, so the gate has to notice it behind
    // an allowed first word.
    EXPECT_EQ(failure(my, "SELECT 1 INTO OUTFILE '/tmp/x'"), "invalid argument: Only one read-only SELECT or WITH query is allowed.");
    // The reader has grants on app and empty only, so the server itself refuses the mysql
    // database.
    EXPECT_EQ(failure(my, "SELECT * FROM mysql.user"), "MySQL query" + kFailure);
}

// The server is asked whether the connection is encrypted, so the result does not rest on what the
// client believes it has set up.
TEST_F(ServerQuery, TlsFollowsTheProfile) {
    struct Case {
        DatabaseDriver driver;
        std::string probe;  // one cell: whether this connection is encrypted
        std::string yes;
        std::string no;
    };
    // PostgreSQL lists one row per backend, and the filter picks this connection's own. MariaDB
    // leaves Ssl_cipher empty on a plain connection, so comparing it with '' gives 1 or 0.
    for (const auto& c : {Case{DatabaseDriver::postgresql, "SELECT ssl::text FROM pg_stat_ssl WHERE pid = pg_backend_pid()",
                               "true", "false"},
                          Case{DatabaseDriver::mysql,
                               "SELECT VARIABLE_VALUE <> '' FROM information_schema.SESSION_STATUS WHERE VARIABLE_NAME = 'Ssl_cipher'",
                               "1", "0"}}) {
        // "localhost" over TCP (for MariaDB not its socket), verified against the certificate.
        EXPECT_EQ(first_row(run(profile(c.driver, "localhost", true), c.probe)), std::vector<std::string>{c.yes});
        // Off means off, though the server offers it.
        EXPECT_EQ(first_row(run(profile(c.driver, "localhost", false), c.probe)), std::vector<std::string>{c.no});
        // The certificate names "localhost" only.
        const std::string label = c.driver == DatabaseDriver::mysql ? "MySQL connection" : "PostgreSQL connection";
        // The authority is trusted here as well, so this failure shows that the host name is
        // checked and not only the chain of signatures.
        EXPECT_EQ(failure(profile(c.driver, "127.0.0.1", true), "SELECT 1"), label + kFailure);
    }
    // A wrong password reads like every other connection failure.
    const auto pg = profile(DatabaseDriver::postgresql);
    // Written out in full because run() always sends the right password.
    EXPECT_EQ(std::string(app_error_of([&] { run_database_request({"main", "SELECT 1", DatabaseQueryMode::query, 1}, pg, "wrong", std::nullopt); }).what()),
              "PostgreSQL connection" + kFailure);
}

// The client libraries read many settings from the environment and from the user's files. Each one
// set here would change the target, the account or the encryption if it were honoured.
TEST_F(ServerQuery, TheEnvironmentCannotSendAProfileElsewhere) {
    TempEnv env;
    // This is where libpq looks for a user's service file, and PGSERVICE below selects its
    // section. The address comes from a range reserved for documentation, so a connection sent
    // there could not reach a real server.
    write_file(env.home() / ".pg_service.conf",
               "[evil]\nhost=192.0.2.1\nhostaddr=192.0.2.1\nport=1\ndbname=postgres\nuser=postgres\nsslmode=disable\n"
               "options=-c search_path=evil\n");
    // These cover both libraries: the PG names belong to libpq, the others to the MariaDB client.
    // The settings are meant to break the connection or show up in the queries below, so a passing
    // query means that none of them took effect.
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"PGSERVICE", "evil"}, {"PGHOSTADDR", "192.0.2.1"}, {"PGHOST", "192.0.2.1"}, {"PGPORT", "1"},
             {"PGDATABASE", "postgres"}, {"PGUSER", "postgres"}, {"PGOPTIONS", "-c search_path=evil"},
             {"PGSSLMODE", "disable"}, {"PGGSSENCMODE", "require"}, {"PGTARGETSESSIONATTRS", "read-write"},
             {"MYSQL_HOST", "192.0.2.1"}, {"MYSQL_TCP_PORT", "1"}, {"MYSQL_UNIX_PORT", "/nonexistent.sock"},
             {"MARIADB_PLUGIN_DIR", "/nonexistent"}})
        env.set(name, value);
    // One row proves several things together: database, user, port and TLS come from the profile,
    // and the search path is still the server's default although PGOPTIONS and the service file
    // both try to change it.
    const auto pg = run(profile(DatabaseDriver::postgresql, "localhost", true),
                        "SELECT current_database(), current_user, current_setting('search_path'), inet_server_port()::text,"
                        " (SELECT ssl::text FROM pg_stat_ssl WHERE pid = pg_backend_pid())");
    EXPECT_EQ(first_row(pg), (std::vector<std::string>{"app", "reader", "\"$user\", public",
                                                        std::to_string(postgres_server().port()), "true"}));
    // The MariaDB client normally takes "localhost" to mean a Unix socket, and MYSQL_UNIX_PORT
    // names one that does not exist. An answer from the expected port shows that TCP was used.
    const auto my = run(profile(DatabaseDriver::mysql, "localhost"), "SELECT DATABASE(), CURRENT_USER(), @@port");
    EXPECT_EQ(first_row(my), (std::vector<std::string>{"app", "reader@127.0.0.1", std::to_string(mariadb_server().port())}));
}

TEST_F(ServerQuery, StatementsAndConnectionsPastTheirTimeAreStopped) {
    // Declared before the futures, so it is destroyed after them: a future from std::async waits
    // for its thread in its destructor, and the connection attempts still need the port until
    // then.
    SilentServer silent;
    // Copies a working profile and changes only the port, so the account and the other settings
    // cannot be the reason for the failure.
    auto silent_profile = [&](DatabaseDriver d) {
        auto p = profile(d);
        p.port = static_cast<std::uint16_t>(silent.port());
        return p;
    };
    // All four run at once: the two statements take the 15 seconds, the two connections 10.
    auto sleep_pg = std::async(std::launch::async, [&] { return failure(profile(DatabaseDriver::postgresql), "SELECT pg_sleep(20)"); });
    // The sleep of 20 seconds is longer than the limit of 15, so the statement cannot end by
    // itself first. std::launch::async is needed: the default policy may put the work off until
    // get(), and the waits would then add up one after another.
    auto sleep_my = std::async(std::launch::async, [&] { return failure(profile(DatabaseDriver::mysql), "SELECT SLEEP(20)"); });
    auto silent_pg = std::async(std::launch::async, [&] { return failure(silent_profile(DatabaseDriver::postgresql), "SELECT 1"); });
    auto silent_my = std::async(std::launch::async, [&] { return failure(silent_profile(DatabaseDriver::mysql), "SELECT 1"); });
    // A connection that runs out of time has its own text, different from the general failure that
    // a wrong password or certificate gives.
    EXPECT_EQ(silent_pg.get(), "invalid argument: The PostgreSQL connection timed out.");
    EXPECT_EQ(silent_my.get(), "invalid argument: The MySQL connection timed out.");
    // The same sentence for both servers, without a server name, unlike the connection timeouts
    // above.
    EXPECT_EQ(sleep_pg.get(), "invalid argument: The database query exceeded the 15 second limit.");
    EXPECT_EQ(sleep_my.get(), "invalid argument: The database query exceeded the 15 second limit.");

    // The servers stopped the statements: no backend is left running them. (The server ends a
    // cancelled backend's statement at once; the loop only waits for it to be reported.)
    const auto left = [](DatabaseServer& server, const std::string& sql, const std::string& db) {
        // Declared outside the loop, so that the last count seen is returned and a failed check
        // shows how many statements were left.
        std::string count;
        // At most 100 tries with 50 milliseconds after each, about 5 seconds of waiting before the
        // check gives up.
        for (int i = 0; i < 100; ++i) {
            count = server.sql(sql, db);
            // The comparison includes the line feed because the server helper returns the output
            // as printed, a single bare value on its own line.
            if (count == "0\n") break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return count;
    };
    // The query's own text contains the pattern it looks for, so its backend is excluded by pid.
    // The state has to be checked too, because PostgreSQL goes on showing the last statement of a
    // session that has become idle.
    EXPECT_EQ(left(postgres_server(),
                   "SELECT count(*) FROM pg_stat_activity WHERE query LIKE '%pg_sleep(20)%' AND state = 'active' AND pid <> pg_backend_pid()",
                   "app"),
              "0\n");
    // The pattern has no leading "%", so it matches only statements that begin with the sleep.
    // This query begins with SELECT COUNT and does not count itself.
    EXPECT_EQ(left(mariadb_server(),
                   "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO LIKE 'SELECT SLEEP(20)%'", "mysql"),
              "0\n");
}

TEST_F(ServerQuery, SchemaInspectionOfBothServers) {
    const auto pg = server_schema_inspect(profile(DatabaseDriver::postgresql), kPassword);
    EXPECT_EQ(pg.driver, DatabaseDriver::postgresql);
    std::vector<std::string> names;
    for (const auto& t : pg.tables) names.push_back(t.schema + "." + t.name + ":" + t.object_type);
    // Ordered by schema and then by name, which the indexes into pg.tables below rely on. The
    // sequence data.counter is not listed, although it lives in an inspected schema.
    EXPECT_EQ(names, (std::vector<std::string>{"data.customers:BASE TABLE", "sales.big:VIEW", "sales.orders:BASE TABLE"}));
    const auto& customers = pg.tables[0];
    ASSERT_EQ(customers.columns.size(), 3u);
    EXPECT_EQ(customers.columns[2].name, "name");
    EXPECT_FALSE(customers.columns[2].nullable);
    // PostgreSQL stores a default as an expression and shows it with its cast, so 'n' comes back
    // as 'n'::text. A column without a default has no value at all, not an empty text.
    EXPECT_EQ(customers.columns[2].default_value, "'n'::text");
    EXPECT_EQ(customers.columns[0].default_value, std::nullopt);
    // No index was created by hand on this table; the one listed belongs to its two-column primary
    // key.
    ASSERT_EQ(customers.indexes.size(), 1u);
    EXPECT_TRUE(customers.indexes[0].unique);
    const auto& orders = pg.tables[2];
    // One index was created by the setup and the other comes with the primary key. They are in
    // name order, so orders_note stands first.
    ASSERT_EQ(orders.indexes.size(), 2u);
    EXPECT_EQ(orders.indexes[0].name, "orders_note");
    EXPECT_FALSE(orders.indexes[0].unique);
    EXPECT_TRUE(orders.indexes[1].unique);
    ASSERT_EQ(orders.foreign_keys.size(), 1u);
    EXPECT_EQ(orders.foreign_keys[0].columns, (std::vector<std::string>{"region", "customer"}));
    // The referenced table carries its schema, because the key leads from sales into data and the
    // bare name would not say where to look.
    EXPECT_EQ(orders.foreign_keys[0].referenced_table, "data.customers");
    EXPECT_EQ(orders.foreign_keys[0].referenced_columns, (std::vector<std::string>{"region", "id"}));
    EXPECT_TRUE(pg.tables[1].indexes.empty());

    const auto my = server_schema_inspect(profile(DatabaseDriver::mysql), kPassword);
    // The list is used again for the second server, so it has to be emptied or PostgreSQL's names
    // would still be in front.
    names.clear();
    for (const auto& t : my.tables) names.push_back(t.schema + "." + t.name + ":" + t.object_type);
    // MariaDB has no schemas inside a database, so the database name "app" takes that place.
    EXPECT_EQ(names, (std::vector<std::string>{"app.big:VIEW", "app.cells:BASE TABLE", "app.customers:BASE TABLE",
                                               "app.orders:BASE TABLE"}));
    const auto& my_orders = my.tables[3];
    ASSERT_EQ(my_orders.foreign_keys.size(), 1u);
    EXPECT_EQ(my_orders.foreign_keys[0].name, "fk_customer");
    EXPECT_EQ(my_orders.foreign_keys[0].columns, (std::vector<std::string>{"region", "customer"}));
    EXPECT_EQ(my_orders.foreign_keys[0].referenced_table, "app.customers");
    EXPECT_EQ(my_orders.foreign_keys[0].referenced_columns, (std::vector<std::string>{"region", "id"}));
    std::vector<std::string> indexes;
    for (const auto& i : my_orders.indexes) indexes.push_back(i.definition + (i.unique ? " unique" : ""));
    // In the server's order of index names (its collation ignores case).
    EXPECT_EQ(indexes, (std::vector<std::string>{"fk_customer (region, customer)", "orders_note (note)", "PRIMARY (id) unique"}));
    // The schema gives the full declared type with its length, whereas the column types of a query
    // result give only the bare name.
    EXPECT_EQ(my.tables[2].columns[2].data_type, "varchar(20)");

    // An empty database has no tables, on either server.
    for (auto driver : {DatabaseDriver::postgresql, DatabaseDriver::mysql})
        EXPECT_TRUE(server_schema_inspect(profile(driver, "127.0.0.1", false, "empty"), kPassword).tables.empty());
}

// Calls the grouping functions directly with made-up rows, so the limit can be tested without
// creating thousands of tables on a server.
TEST(SchemaGrouping, ObjectLimitAndStrayRows) {
    std::vector<ServerRow> rows;
    // The cells stand for schema, table, object type, column, data type, nullable and default.
    // Each row names a new table, so 10000 rows make 10000 tables, which is exactly the limit.
    for (int i = 0; i < 10000; ++i) rows.push_back({"s", "t" + std::to_string(i), "BASE TABLE", "c", "int", "YES", std::nullopt});
    auto tables = group_schema_columns(rows, "PostgreSQL schema inspection");
    EXPECT_EQ(tables.size(), 10000u);
    // A key on a table the columns did not list is dropped; one key gathers its rows in order.
    attach_schema_foreign_keys(tables,
                               {{"s", "t1", "k", "a", "s", "p", "x"}, {"s", "t1", "k", "b", "s", "p", "y"},
                                {"other", "t1", "k", "a", "s", "p", "x"}},
                               "PostgreSQL foreign key inspection");
    // Tables are looked up by schema and name together, which is why the row for "other" does not
    // land on s.t1 although its table name is the same.
    const auto& keys = tables.at({"s", "t1"}).foreign_keys;
    ASSERT_EQ(keys.size(), 1u);
    // Two rows with the key name "k" become one key, with its columns in the order of the rows: a,
    // then b.
    EXPECT_EQ(keys[0].columns, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(keys[0].referenced_table, "s.p");
    // The 10,001st table goes over the limit, and grouping then throws instead of returning a
    // shortened list.
    rows.push_back({"s", "one-more", "BASE TABLE", "c", "int", "YES", std::nullopt});
    // The label given to the call does not appear in this text: going over the limit is reported
    // as an invalid argument and not as a failed server step.
    EXPECT_EQ(std::string(app_error_of([&] { group_schema_columns(rows, "MySQL schema inspection"); }).what()),
              "invalid argument: The database schema exceeds the 10,000 object limit.");
}

}  // namespace
}  // namespace qm::test
