// The database workbench's query, export and inspect commands through the dispatcher, for the
// echo add-on (a real component that answers its arguments) with a private keyring: SQLite
// files in a real repository (one in WAL mode) queried, explained, exported to CSV and
// inspected; the refusals of each command and the audit entries they leave; and a PostgreSQL
// statement left running at the server that holds up no other command.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "addon_command_calls.hpp"
#include "addon_host_fixture.hpp"
#include "core/platform/process.hpp"
#include "cred_env.hpp"
#include "database_servers.hpp"
#include "features/addons/host/host.hpp"
#include "silent_server.hpp"

namespace qm::test {
namespace {

using addons::CapabilityId;
using Json = nlohmann::json;
namespace fs = std::filesystem;

// Drives the database commands against a host that SetUp builds for each test, with the echo
// package enabled, two SQLite files in a repository and a saved profile for each file. Arguments
// are built in layers: run() gives the statement, query() wraps it with the repository, and
// target() adds the add-on and command ids before ok() or failure() sends them. The audit trail is
// read back through workbench_audit(), and tests compare its size before and after a call, or its
// last entry. Tests that log in to PostgreSQL start with waiter_profile(), which adds a third
// profile and its password.
const std::string kId = "acme.tools";
const std::string kCommand = "acme.tools.run";
// A second command of the same package that declares no database source, so the tests can show
// that the source is checked per command and not per add-on.
const std::string kPlain = "acme.tools.plain";

class DatabaseCommands : public ::testing::Test, protected AddonCommandCalls {
protected:
    // Declared first because root and repo are initialised from its directory, and members are
    // initialised in the order of their declaration.
    CredEnv cred;
    fs::path root = cred.root() / "extensions";
    fs::path repo = cred.root() / "repo";
    TestHostServices doubles;
    std::shared_ptr<addons::ExtensionHost> host;

    void SetUp() override {
        host = start_host(root, doubles.services());
        TestPackage p(kId, "1.0.0");
        // The component answers with the arguments it was given, which is how the inspect test can
        // see exactly what the host handed over.
        p.files["component.wasm"] = read_file(build_dir() / "wasm-components" / "echo.wasm");
        p.manifest.capabilities = {{CapabilityId::DatabaseConnect, false, {"sqlite", "postgresql", "mysql"}},
                                   {CapabilityId::SecretUse, false, {"database-workbench"}}};
        // A copy of the default command, so the changes below leave commands.at(0) as it was.
        // Inside SetUp this local also hides the static run() helper.
        auto run = p.manifest.commands.at(0);
        run.id = kCommand;
        run.accepts_input = true;
        run.required_capabilities = {CapabilityId::DatabaseConnect, CapabilityId::SecretUse};
        // "schema" is the name of the argument in which the inspected schema reaches the add-on.
        // The inspect test sends an argument of that same name to show that the host's own takes
        // its place.
        run.database_source = addons::DatabaseSource{"schema"};
        // Taken from the untouched default command, so it carries neither the database source nor
        // the required capabilities set on the copy above.
        auto plain = p.manifest.commands.at(0);
        plain.id = kPlain;
        p.manifest.commands = {run, plain};
        // Both capabilities that the run command requires are approved here, so the refusals
        // tested below come from the commands' own checks and not from a missing approval.
        install_enabled(p.write(cred.root() / "inbox"), kId, Json::array({"database.connect", "secret.use"}));

        // A repository with two SQLite files, one of them in WAL mode.
        fs::create_directories(repo / "data");
        sh({"git", "init", "-q", repo.string()});
        // The rows are picked for the export test: "=1+1" reads as a spreadsheet formula, "Bob,
        // Jr." holds the CSV separator and the last note holds quotes. The view gives inspect a
        // second kind of object, and note is the one column that is neither a key nor NOT NULL.
        sqlite((repo / "data" / "app.db").string(),
               "CREATE TABLE people (id INTEGER PRIMARY KEY, name TEXT NOT NULL, note TEXT);"
               "INSERT INTO people VALUES (1, 'Ada', '=1+1'), (2, 'Bob, Jr.', 'said \"hi\"');"
               "CREATE VIEW names AS SELECT name FROM people;");
        // WAL mode is recorded in the database file itself, so it still holds when the host opens
        // the file after this sqlite3 process has ended.
        sqlite((repo / "data" / "wal.db").string(), "PRAGMA journal_mode=WAL; CREATE TABLE t (x); INSERT INTO t VALUES (1);");
        // The SQLite paths are relative to the repository, which is why a query on these profiles
        // is refused when no repository path is sent.
        save({{"name", "local"}, {"driver", "sqlite"}, {"sqlitePath", "data/app.db"}, {"tls", false}});
        save({{"name", "wal"}, {"driver", "sqlite"}, {"sqlitePath", "data/wal.db"}, {"tls", false}});
    }

    // Runs argv[0] with the rest as its arguments, so argv must not be empty. The assertion
    // returns from this function alone: a failed step is reported as a fatal failure, but the
    // caller carries on with its next line.
    static void sh(const std::vector<std::string>& argv, const std::string& input = "") {
        process::Command c{argv.front(), {argv.begin() + 1, argv.end()}};
        if (!input.empty()) c.input = input;
        const auto out = process::run(c);
        ASSERT_TRUE(out && out->exit_code == 0) << argv.front() << (out ? out->err : "");
    }
    // The SQL goes in on standard input, so one call can hold several statements.
    static void sqlite(const std::string& file, const std::string& sql) { sh({"sqlite3", file}, sql); }

    // Both ids are written over whatever the caller passed. A test that wants another command
    // therefore has to change commandId on the result, as the refusals test does with kPlain.
    Json target(Json more = Json::object()) {
        more["addonId"] = kId;
        more["commandId"] = kCommand;
        return more;
    }
    void save(Json input) { ok("addon_database_profile_save", target({{"input", std::move(input)}})); }
    // The default limit of 500 is the highest the workbench accepts; the refusals test sends 501
    // to cross it.
    static Json run(const std::string& sql, const std::string& profile = "local", const std::string& mode = "query",
                    int limit = 500) {
        return {{"profileName", profile}, {"sql", sql}, {"mode", mode}, {"rowLimit", limit}};
    }
    // Without a repository the path is sent as an explicit null, not left out, so the request
    // still reads as complete and the refusal comes from the SQLite profile.
    Json query(const Json& r, bool with_repo = true) {
        return target({{"repositoryPath", with_repo ? Json(repo.string()) : Json(nullptr)}, {"run", r}});
    }
    // The PostgreSQL server with a login "waiter", a profile "pg" for it and its password stored.
    DatabaseServer& waiter_profile() {
        auto& pg = postgres_server();
        // More than one test calls this, and the role belongs to the whole server, not to a
        // database or a fixture. The existence check keeps a second call from failing on a role
        // that is already there.
        pg.sql("DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'waiter') THEN "
               "CREATE ROLE waiter LOGIN PASSWORD 'w'; END IF; END $$;",
               "postgres");
        save({{"name", "pg"}, {"driver", "postgresql"}, {"host", "127.0.0.1"}, {"port", pg.port()}, {"database", "postgres"},
              {"username", "waiter"}, {"tls", false}});
        // The password call names only the profile, so the profile has to be saved first with its
        // host and port: that is the server the password is then tied to.
        ok("addon_database_password_set", target({{"profileName", "pg"}, {"password", "w"}}));
        return pg;
    }
    // The audit messages of the database workbench, in order.
    std::vector<std::string> workbench_audit() const {
        std::vector<std::string> out;
        std::istringstream lines(read_file(root / "audit.jsonl"));
        // Each line of the log is one JSON object. getline yields no empty line after the final
        // newline, and a line that is not JSON would throw and fail the test.
        for (std::string line; std::getline(lines, line);) {
            const auto message = Json::parse(line).value("message", "");
            // Entries about profile metadata are left out, so the profiles saved by SetUp do not
            // count and a test sees just the entries of its own queries, exports and inspections.
            if (message.starts_with("database workbench") && message.find("profile metadata") == std::string::npos)
                out.push_back(message);
        }
        return out;
    }
};

TEST_F(DatabaseCommands, SqliteQueryExplainAndWal) {
    const auto r = ok("addon_database_query", query(run("SELECT id, name, note FROM people ORDER BY id")));
    // Comparing the dumped text pins the order of the keys as well as their values. The byte count
    // is the sum of the cell lengths, 1+3+4 for the first row and 1+8+9 for the second, 26 in all.
    // The elapsed time cannot be predicted, so it is copied from the reply.
    EXPECT_EQ(r.dump(),
              R"({"mode":"query","columns":["id","name","note"],"columnTypes":["dynamic","dynamic","dynamic"],)"
              R"("rows":[["1","Ada","=1+1"],["2","Bob, Jr.","said \"hi\""]],"rowCount":2,"truncated":false,"bytes":)" +
                  std::to_string(1 + 3 + 4 + 1 + 8 + 9) + R"(,"elapsedMs":)" + r["elapsedMs"].dump() + "}");
    // The stored integer 1 comes back as the text "1", since cells are returned as strings
    // whatever their type in the database.
    EXPECT_EQ(ok("addon_database_query", query(run("SELECT x FROM t", "wal")))["rows"], Json::parse(R"([["1"]])"));
    const auto plan = ok("addon_database_query", query(run("SELECT * FROM people", "local", "explain")));
    EXPECT_EQ(plan["mode"], "explain");
    // How many rows a plan has is up to SQLite, so the test asks only that there are some, and the
    // audit text below is built from the reply's own numbers.
    EXPECT_GT(plan["rowCount"].get<int>(), 0);
    // One entry for each of the three calls, in the order they were made. An explain is audited
    // with the same wording as a query.
    EXPECT_EQ(workbench_audit(),
              (std::vector<std::string>{"database workbench returned 2 rows and 26 bytes with bounded read-only execution for acme.tools.run",
                                        "database workbench returned 1 rows and 1 bytes with bounded read-only execution for acme.tools.run",
                                        "database workbench returned " + plan["rowCount"].dump() + " rows and " +
                                            plan["bytes"].dump() + " bytes with bounded read-only execution for acme.tools.run"}));
}

TEST_F(DatabaseCommands, ExportWritesNeutralisedCsvAndRefusesBadDestinations) {
    const fs::path out = cred.root() / "out.csv";
    const auto written = ok("addon_database_export",
                            target({{"repositoryPath", repo.string()},
                                    {"request", {{"run", run("SELECT id, name, note FROM people ORDER BY id")},
                                                 {"destinationPath", out.string()}}}}));
    // The formula cell gets a leading apostrophe so that a spreadsheet shows it as text, the cell
    // with a comma is quoted, and inner quotes are doubled. The lines take 13, 12 and 27 bytes, so
    // the reply and the audit entry both say 52: here separators, quotes and line ends count,
    // unlike in a query's byte count.
    const std::string csv = "id,name,note\n1,Ada,'=1+1\n2,\"Bob, Jr.\",\"said \"\"hi\"\"\"\n";
    EXPECT_EQ(read_file(out), csv);
    EXPECT_EQ(written.dump(), R"({"rows":2,"bytes":)" + std::to_string(csv.size()) + "}");
    EXPECT_EQ(workbench_audit().back(), "database workbench exported 2 rows and " + std::to_string(csv.size()) +
                                            " bytes for acme.tools.run");

    const auto audited = workbench_audit().size();
    // Covers a relative path, the extension in capitals, a bare ".csv" (which std::filesystem
    // treats as a name without an extension), no extension, a missing directory, an empty string
    // and two paths that name directories. They share one refusal text, so the path is streamed to
    // tell a failing case apart.
    for (const std::string destination :
         {std::string("reports/out.csv"), (cred.root() / "out.CSV").string(), (cred.root() / ".csv").string(),
          (cred.root() / "out").string(), (cred.root() / "missing" / "out.csv").string(), std::string(""),
          (cred.root() / "..").string(), std::string("/")}) {
        // A profile that does not exist shows that the destination is judged first.
        EXPECT_EQ(failure("addon_database_export",
                          target({{"repositoryPath", repo.string()},
                                  {"request", {{"run", run("SELECT 1", "nobody")}, {"destinationPath", destination}}}})),
                  "invalid argument: Choose an absolute .csv destination in an existing directory.")
            << destination;
    }
    EXPECT_FALSE(fs::exists(cred.root() / "out.CSV"));
    // A refused destination adds no entry, not even a failed one, because the run has not begun at
    // that point.
    EXPECT_EQ(workbench_audit().size(), audited);
}

TEST_F(DatabaseCommands, InspectHandsTheSchemaToTheAddon) {
    // The forged "schema" sits between two ordinary arguments, so the result shows both that it is
    // removed and that the others keep their order.
    const Json args = Json::array({{{"name", "a"}, {"value", {{"type", "text"}, {"value", "1"}}}},
                                   {{"name", "schema"}, {"value", {{"type", "text"}, {"value", "forged"}}}},
                                   {{"name", "b"}, {"value", {{"type", "boolean"}, {"value", true}}}}});
    const auto r = ok("addon_database_inspect",
                      target({{"arguments", args}, {"repositoryPath", repo.string()}, {"profileName", "local"}}));
    const auto& tables = r["schema"]["tables"];
    // The people table and the names view. The audit entry further down counts the same two as
    // schema objects.
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables[0]["name"], "names");
    EXPECT_EQ(tables[0]["objectType"], "view");
    EXPECT_EQ(tables[1]["columns"][2].dump(), R"({"name":"note","dataType":"TEXT","nullable":true,"defaultValue":null})");
    // The add-on got [a, b, schema]: the caller's "schema" dropped, the inspected one last.
    const auto& values = r["analysis"]["values"];
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0]["name"], "a");
    EXPECT_EQ(values[1]["name"], "b");
    EXPECT_EQ(values[2]["name"], "schema");
    // The add-on receives the schema as JSON text. Both sides are compared as plain Json, which
    // sorts its keys, so the order in which they were written does not matter.
    EXPECT_EQ(Json::parse(values[2]["value"]["value"].get<std::string>()), Json(r["schema"]));
    EXPECT_EQ(workbench_audit().back(), "database workbench inspected 2 schema objects for acme.tools.run");
    // A saved profile's entry reads once as the workbench's.
    const std::string log = read_file(root / "audit.jsonl");
    // The opening quote in the search text pins the prefix to the start of the message; the next
    // check makes sure it is not put there twice.
    EXPECT_NE(log.find("\"database workbench stored "), std::string::npos);
    EXPECT_EQ(log.find("database workbench database workbench"), std::string::npos);
}

TEST_F(DatabaseCommands, RefusalsAndWhatTheyAudit) {
    // No password is stored for this profile, and the query on it is refused for that reason
    // before a connection to port 1 is tried.
    save({{"name", "pg"}, {"driver", "postgresql"}, {"host", "127.0.0.1"}, {"port", 1}, {"database", "app"},
          {"username", "reader"}, {"tls", false}});
    Json plain = query(run("SELECT 1"));
    plain["commandId"] = kPlain;
    Json misspelt = query(run("SELECT 1"));
    // The correctly spelt rowLimit is still present, so what the reader refuses here is the
    // unknown key and not a missing one.
    misspelt["run"]["rowlimit"] = 5;
    const Json no_args = target({{"repositoryPath", repo.string()}, {"profileName", "local"}});
    struct Case {
        const char* command;
        Json args;
        std::string text;  // "…": the argument reader's own text
        bool audits_failure;
    };
    // The last column marks how far a call gets. Unreadable arguments, an unknown profile, a
    // command without a source and a missing password are refused without an audit entry. The
    // statement, the row limit and the repository are judged later, and those refusals are
    // recorded as failures. The final case names both a plain command and an unknown profile,
    // which shows that the command is judged before the profile.
    const Case cases[] = {
        {"addon_database_query", target({{"repositoryPath", repo.string()}}), "…", false},
        {"addon_database_query", misspelt, "…", false},
        {"addon_database_inspect", no_args, "…", false},
        {"addon_database_query", query(run("SELECT 1", "nobody")), "invalid argument: Database profile was not found.", false},
        {"addon_database_query", plain, "invalid argument: command does not declare a database source", false},
        {"addon_database_query", query(run("SELECT 1", "pg")),
         "invalid argument: Store the database password in the operating-system vault before connecting.", false},
        {"addon_database_query", query(run("DELETE FROM people")),
         "invalid argument: Only one read-only SELECT or WITH query is allowed.", true},
        {"addon_database_query", query(run("SELECT 1", "local", "query", 501)),
         "invalid argument: Database row limits must be between 1 and 500.", true},
        {"addon_database_query", query(run("SELECT 1"), false),
         "invalid argument: Open a repository before using a SQLite profile.", true},
        {"addon_database_inspect", target({{"arguments", Json::array()}, {"repositoryPath", nullptr}, {"profileName", "local"}}),
         "invalid argument: Open a repository before using a SQLite profile.", true},
        {"addon_database_inspect",
         {{"addonId", kId}, {"commandId", kPlain}, {"arguments", Json::array()}, {"profileName", "nobody"}},
         "invalid argument: command does not declare a database source", false},
    };
    for (const auto& c : cases) {
        const auto before = workbench_audit().size();
        const std::string text = failure(c.command, c.args);
        if (c.text == "…") EXPECT_FALSE(text.empty()) << c.command << " " << c.args.dump();
        else EXPECT_EQ(text, c.text) << c.command << " " << c.args.dump();
        const auto after = workbench_audit();
        // Fatal, because the check below reads the last entry and would otherwise look at one left
        // by an earlier case.
        ASSERT_EQ(after.size(), before + (c.audits_failure ? 1 : 0)) << c.command << " " << c.args.dump();
        if (c.audits_failure)
            EXPECT_TRUE(after.back() == "database workbench read-only query failed for acme.tools.run" ||
                        after.back() == "database workbench schema inspection failed for acme.tools.run")
                << after.back();
    }
}

TEST_F(DatabaseCommands, AStatementLeftRunningAtTheServerHoldsUpNoOtherCommand) {
    auto& pg = waiter_profile();

    // start_call returns while the statement is still running, where ok() would wait for it. The
    // sleep of 20 seconds is longer than the 15 second limit, so the statement can end only by
    // being stopped, and this test takes about that long.
    auto slow = start_call<nlohmann::ordered_json>("addon_database_query", query(run("SELECT pg_sleep(20)", "pg")), app);
    // While it runs (and while its cancel is waited for), other commands answer.
    const auto quick = ok("addon_database_query", query(run("SELECT 1 AS one", "pg")));
    EXPECT_EQ(quick["rows"], Json::parse(R"([["1"]])"));
    // The profiles are local and wal from SetUp, and pg.
    EXPECT_EQ(ok("addon_database_profile_list", target()).size(), 3u);
    EXPECT_EQ(ok("addon_database_query", query(run("SELECT 2")))["rows"], Json::parse(R"([["2"]])"));
    // Checked before wait(), since the answers above prove nothing unless the slow call was still
    // open when they came.
    EXPECT_FALSE(slow->done()) << "the slow statement ended before the others were answered";
    const auto w = slow->wait();
    ASSERT_FALSE(w.ok);
    EXPECT_EQ(w.value(), "invalid argument: The database query exceeded the 15 second limit.");
    // The slow call is the last to finish, so its failure stands after the entries of the quick
    // queries, although it was started first.
    EXPECT_EQ(workbench_audit().back(), "database workbench read-only query failed for acme.tools.run");
}

// The password goes only to the server it was saved for. Saved for the PostgreSQL server A, it
// connects there; once the profile's stored file is edited to name B (a server on 127.0.0.1 that
// counts who connects), nothing connects to B until the password is stored again for it.
TEST_F(DatabaseCommands, APasswordNeverFollowsAnEditedProfileToAnotherServer) {
    auto& pg = waiter_profile();
    // Proves that the stored password works for server A, so the later refusal can only come from
    // the edit.
    EXPECT_EQ(ok("addon_database_query", query(run("SELECT 1 AS one", "pg")))["rows"], Json::parse(R"([["1"]])"));

    SilentServer b;
    fs::path file;
    // The file is searched for by name, so the test does not depend on the directory in which the
    // host keeps it.
    for (const auto& entry : fs::recursive_directory_iterator(cred.root()))
        if (entry.path().filename() == "database-profiles.txt") file = entry.path();
    ASSERT_FALSE(file.empty());
    std::string text = read_file(file);
    const std::string port = "\"port\":" + std::to_string(pg.port());
    // replace() throws when given npos as its position, so a store written in another format has
    // to stop the test here with its text shown.
    ASSERT_NE(text.find(port), std::string::npos) << text;
    text.replace(text.find(port), port.size(), "\"port\":" + std::to_string(b.port()));
    write_file(file, text);

    EXPECT_EQ(failure("addon_database_query", query(run("SELECT 1", "pg"))),
              "invalid argument: The stored database password belongs to another server. Store it again before connecting.");
    EXPECT_EQ(b.connections(), 0u);
}

}  // namespace
}  // namespace qm::test
