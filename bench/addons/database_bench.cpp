// The database workbench's query command against psql on the same PostgreSQL server: a
// 500-row, five-column query through `addon_database_query` (the dispatcher, the registry and
// capability checks, the password from the keyring, a fresh connection, the read-only
// transaction, every cell rendered, the reply written) and through `psql -c` (a process started,
// connected and printing unaligned rows). The two run alternately; their best and median times
// and the ratio are printed; nothing is asserted about time. Run under tests/support/
// with_keyring.sh (run.sh does), which gives the password a private keyring.
//
//   qm_addons_database_bench [runs]   (default 15)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "addon_doubles.hpp"
#include "addon_packer.hpp"
#include "bench_timing.hpp"
#include "database_servers.hpp"
#include "dispatch_call.hpp"
#include "features/addons/host/construction.hpp"
#include "features/addons/host/host.hpp"
#include "recording_app.hpp"
#include "temp_env.hpp"

namespace fs = std::filesystem;
using namespace qm;
using Json = nlohmann::json;

namespace {

// Ordering by the primary key makes both sides return the same 500 of the 2,000 rows inserted
// below. The limit matches the `rowLimit` sent with the command and the count checked before
// timing.
const std::string kQuery =
    "SELECT id, name, amount, created, note FROM bench.items ORDER BY id LIMIT 500";

// Waits for the reply, so calls run strictly one after another. A refused call becomes an
// exception naming the command, which ends the benchmark through main's handler instead of leaving
// a half-prepared add-on to be timed.
Json call_ok(const std::shared_ptr<test::RecordingApp>& app, const std::string& name, Json args) {
    const auto w = test::start_call<Json>(name, std::move(args), app)->wait();
    if (!w.ok) throw std::runtime_error(name + ": " + w.text);
    return w.value();
}

struct Stats {
    double best = 0;
    double median = 0;
};

// Takes its own copy because it sorts. `times` must not be empty. With an even count the median is
// the upper of the two middle values: of 4 sorted times, index 2, the third.
Stats stats(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2]};
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number reads as 0 and is raised to 1, so `stats` gets at least one time.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    try {
        // Declared first, so it is destroyed last, after the app and host whose files lie under
        // its root.
        test::TempEnv env;
        auto& pg = test::postgres_server();
        // Sent to the `postgres` database because `benchdb` does not exist until this has run; the
        // schema and table then have to be created from inside `benchdb`.
        pg.sql("CREATE ROLE bench LOGIN PASSWORD 'bench-pw'; CREATE DATABASE benchdb OWNER bench;", "postgres");
        // Row g has a note of g % 40 characters, so lengths run from 0 (row 40) to 39, and an
        // amount of g * 1.25, 3.75 for row 3. The table is handed to `bench`, the role both sides
        // log in as.
        pg.sql("CREATE SCHEMA bench AUTHORIZATION bench;"
               "CREATE TABLE bench.items (id int PRIMARY KEY, name text, amount numeric(10,2), created timestamptz, note text);"
               "INSERT INTO bench.items SELECT g, 'item ' || g, g * 1.25, timestamptz '2024-01-01 00:00:00+00' + g * interval '1 hour',"
               " repeat('n', g % 40) FROM generate_series(1, 2000) g;"
               "ALTER TABLE bench.items OWNER TO bench;",
               "benchdb");

        test::TestHostServices doubles;
        auto app = std::make_shared<test::RecordingApp>();
        auto host = addons::build_extension_runtime(env.root() / "extensions", doubles.services());
        app->managed().manage(host);
        test::TestPackage p("acme.bench", "1.0.0");
        p.manifest.capabilities = {{addons::CapabilityId::DatabaseConnect, false, {"postgresql"}},
                                   {addons::CapabilityId::SecretUse, false, {"database-workbench"}}};
        // Reuses the command the test package already carries; `at` throws if there is none.
        auto& command = p.manifest.commands.at(0);
        command.id = "acme.bench.run";
        command.accepts_input = true;
        command.required_capabilities = {addons::CapabilityId::DatabaseConnect, addons::CapabilityId::SecretUse};
        command.database_source = addons::DatabaseSource{"schema"};
        call_ok(app, "addon_package_enable_developer_mode", {{"durationMinutes", 30}, {"acknowledgedRisk", true}});
        call_ok(app, "addon_package_install", {{"packagePath", p.write(env.root() / "inbox").string()}});
        call_ok(app, "addon_registry_set_permissions",
                {{"addonId", "acme.bench"}, {"approvedCapabilities", {"database.connect", "secret.use"}}});
        call_ok(app, "addon_registry_set_enabled", {{"addonId", "acme.bench"}, {"enabled", true}});
        // The shared part of the three requests below. Each copies it, so the fields one adds do
        // not reach the others.
        const Json target = {{"addonId", "acme.bench"}, {"commandId", "acme.bench.run"}};
        Json save = target;
        save["input"] = {{"name", "bench"}, {"driver", "postgresql"}, {"host", "127.0.0.1"}, {"port", pg.port()},
                         {"database", "benchdb"}, {"username", "bench"}, {"tls", false}};
        call_ok(app, "addon_database_profile_save", save);
        // The password goes in a call of its own, tied to the saved profile by `profileName`.
        Json password = target;
        password["profileName"] = "bench";
        password["password"] = "bench-pw";
        call_ok(app, "addon_database_password_set", password);
        Json query = target;
        query["repositoryPath"] = nullptr;
        query["run"] = {{"profileName", "bench"}, {"sql", kQuery}, {"mode", "query"}, {"rowLimit", 500}};

        // `-X` ignores any psqlrc, and `-A -t` drop alignment, headers and the row count, so each
        // row is one line and the line count is the row count.
        const std::vector<std::string> psql = {"psql", "-X", "-q", "-A", "-t", "-h", "127.0.0.1", "-p",
                                               std::to_string(pg.port()), "-U", "bench", "-d", "benchdb", "-c", kQuery};
        ::setenv("PGPASSWORD", "bench-pw", 1);
        // Both read the same rows.
        const Json first = call_ok(app, "addon_database_query", query);
        const std::size_t psql_rows = bench::run_lines(psql);
        // Checked before timing, and these first two reads are left out of the times.
        if (first["rowCount"] != 500 || psql_rows != 500)
            throw std::runtime_error(fmt::format("rows differ: {} and {}", first["rowCount"].dump(), psql_rows));

        std::vector<double> ours, theirs;
        // Alternating lets a change in the machine's load fall on both sides alike.
        for (int i = 0; i < runs; ++i) {
            auto t0 = bench::Clock::now();
            call_ok(app, "addon_database_query", query);
            ours.push_back(bench::ms_since(t0));
            t0 = bench::Clock::now();
            bench::run_lines(psql);
            theirs.push_back(bench::ms_since(t0));
        }
        const Stats a = stats(ours), b = stats(theirs);
        std::printf("database query, 500 rows x 5 columns (%d alternating runs)\n", runs);
        std::printf("  addon_database_query  best %8.2f ms  median %8.2f ms\n", a.best, a.median);
        std::printf("  psql -c               best %8.2f ms  median %8.2f ms\n", b.best, b.median);
        // Below 1 means the command was faster: 6 ms against 12 ms gives 0.50.
        std::printf("  ratio (ours / psql)   best %8.2f     median %8.2f\n", a.best / b.best, a.median / b.median);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "database benchmark failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
