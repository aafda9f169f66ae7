// Database profiles as they are stored, and the text of the first check a bad one fails.
#include "features/addons/workbench/database_profile.hpp"

#include <gtest/gtest.h>

#include "error_text.hpp"

namespace qm::addons {
namespace {

using D = DatabaseDriver;

// A profile that passes every check for an ordinary host, so a test can spoil one field at a time.
// The port is left out, which lets the driver's default show.
DatabaseProfileInput server(std::string host, bool tls = true, D driver = D::postgresql) {
    return {"main", driver, std::move(host), std::nullopt, std::string("app"), std::string("reader"), std::nullopt, tls};
}
// Fills the server fields and TLS on purpose, although SQLite uses none of them, so that the
// stored form can be seen to drop them.
DatabaseProfileInput sqlite(std::optional<std::string> path) {
    return {"local", D::sqlite, std::string("db.example.com"), 1, std::string("x"), std::string("y"), std::move(path), true};
}
// Text of the refusal; the validated profile that a successful call returns is thrown away.
std::string refusal(const DatabaseProfileInput& input) {
    return test::error_of([&] { validate_database_profile(input); });
}

TEST(DatabaseProfile, StoredForm) {
    auto pg = server("  DB.example.com ");
    pg.name = "  Main replica ";
    const auto stored = validate_database_profile(pg);
    // Spaces are cut from both ends, but the one between the words stays.
    EXPECT_EQ(stored.name, "Main replica");
    EXPECT_EQ(stored.host, "DB.example.com");
    // No port was given, so the driver decides: 5432 for PostgreSQL, 3306 for MySQL below.
    EXPECT_EQ(stored.port, 5432);
    EXPECT_TRUE(stored.tls);
    EXPECT_FALSE(stored.sqlitePath);
    EXPECT_EQ(validate_database_profile(server("db", true, D::mysql)).port, 3306);
    // Only an absent port gets the default. A zero that was given is a value and is kept.
    auto zero = server("db");
    zero.port = 0;
    EXPECT_EQ(validate_database_profile(zero).port, 0);
    // Plain connections are allowed to these hosts, and the name is compared without regard to
    // case.
    for (const char* loopback : {"LOCALHOST", "127.0.0.1"}) EXPECT_NO_THROW(validate_database_profile(server(loopback, false)));

    // SQLite: the server fields and TLS go, the path takes forward slashes.
    const auto file = validate_database_profile(sqlite("data\\app.db"));
    EXPECT_EQ(file.sqlitePath, "data/app.db");
    EXPECT_FALSE(file.host);
    EXPECT_FALSE(file.port);
    EXPECT_FALSE(file.database);
    EXPECT_FALSE(file.username);
    EXPECT_FALSE(file.tls);
}

TEST(DatabaseProfile, Refusals) {
    const std::string name = "Database profile names must use letters, numbers, spaces, dots, dashes, or underscores.";
    const std::string host_text = "Database hosts must be exact hostnames or IP addresses, not connection URLs.";
    const std::string host_required = "The database host is required and must be at most 253 characters.";
    const std::string path_text = "SQLite paths must be repository-relative and confined to the open repository.";
    // Starts from a valid server profile, so the name is the only thing that can fail.
    auto named = [](std::string n) {
        auto p = server("db");
        p.name = std::move(n);
        return p;
    };
    // The pointer to member chooses which optional field is emptied, so one helper serves host,
    // database and username.
    auto without = [](std::optional<std::string> DatabaseProfileInput::*field) {
        auto p = server("db");
        p.*field = std::nullopt;
        return p;
    };
    struct Case {
        DatabaseProfileInput input;
        std::string text;
    };
    const Case cases[] = {
        {named(std::string(65, 'a')), name},
        {named("   "), name},
        {named("caf\u00e9"), name},
        {named("a/b"), name},
        {named("a\tb"), name},
        {without(&DatabaseProfileInput::host), host_required},
        {server(std::string(254, 'h')), host_required},
        {server("db\nexample"), host_required},
        {server("db example"), host_text},
        {server("db:5432"), host_text},
        {server("me@db"), host_text},
        {server("postgres://db"), host_text},
        {server("db/app"), host_text},
        {server("::1", false), host_text},
        {without(&DatabaseProfileInput::database), "The database database name is required and must be at most 128 characters."},
        {without(&DatabaseProfileInput::username), "The database username is required and must be at most 128 characters."},
        {server("db.example.com", false), "TLS may be disabled only for a loopback database."},
        {server("127.0.0.2", false), "TLS may be disabled only for a loopback database."},
        {sqlite(std::nullopt), "The database SQLite path is required and must be at most 240 characters."},
        {sqlite("/etc/app.db"), path_text},
        {sqlite("\\share\\app.db"), path_text},
        {sqlite("data/../../app.db"), path_text},
        {sqlite("data/app..db"), path_text},
        {sqlite("C:\\app.db"), path_text},
        {sqlite("file:app.db"), path_text},
    };
    // error_of shows the kind of error before the text, so the prefix is added here once and not
    // in each row.
    for (const auto& c : cases) EXPECT_EQ(refusal(c.input), "invalid argument: " + c.text) << c.input.name << " " << c.input.host.value_or("");
    // The first failing check wins.
    auto both = server("db:1");
    // Now the name is empty and the host has a colon; the name is checked first, so its text is
    // the one reported.
    both.name = "";
    EXPECT_EQ(refusal(both), "invalid argument: " + name);
    // 64 characters is the longest name accepted, next to the 65 refused in the table.
    EXPECT_NO_THROW(validate_database_profile(named(std::string(64, 'a'))));
}

}  // namespace
}  // namespace qm::addons
