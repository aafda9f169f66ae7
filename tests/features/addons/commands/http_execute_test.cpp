// The HTTP workbench run through the dispatcher, with a private keyring and a real add-on (the
// echo component, which answers the arguments it was given): the host sends the named request
// to a server on this machine with the environment's values and secrets, the add-on gets only
// the summary of the exchange, the history keeps each run and compares it with the one before,
// and every refusal leaves the history and the server untouched.
#include <gtest/gtest.h>

#include <atomic>

#include "addon_host_fixture.hpp"
#include "core/config/vault.hpp"
#include "core/platform/digest.hpp"
#include "cred_env.hpp"
#include "dispatch_call.hpp"
#include "features/addons/host/host.hpp"
#include "features/addons/sources/repository_reads.hpp"
#include "features/bridge/port.hpp"
#include "git_repo.hpp"
#include "local_server.hpp"
#include "recording_app.hpp"

namespace qm::test {
namespace {

using addons::CapabilityId;
using Json = nlohmann::json;

// Runs HTTP commands end to end against a local server whose handlers record what arrives. SetUp
// installs one package with three commands, approves its capabilities and stores the "dev"
// environment with its secret, so a test needs only run_args() and a request name. Results are
// checked from four sides: the summary echoed by the add-on, the server's counters and recorded
// values, the history file and the audit log. The server reads answer while a run is in progress,
// so tests change it only between calls, which ok() and failure() guarantee by waiting for each
// reply.
const std::string kId = "acme.probe";
const std::string kCommand = "acme.probe.check";
// Declares no HTTP source, for the refusal of a command that may not send requests.
const std::string kPlain = "acme.probe.plain";
// Takes its request bundle from the repository's files instead of from an argument.
const std::string kFiles = "acme.probe.files";

class HttpExecute : public ::testing::Test {
protected:
    CredEnv cred;
    NoProxy no_proxy;
    std::filesystem::path root = cred.root() / "extensions";
    TestHostServices doubles;
    std::shared_ptr<RecordingApp> app = std::make_shared<RecordingApp>();
    std::shared_ptr<addons::ExtensionHost> host;
    // Counts every request that arrives, whatever its path, so a value of 0 proves that nothing
    // was sent. Atomic because the server's threads write it while the test's thread reads it.
    std::atomic<int> hits{0};
    std::atomic<int> target_hits{0};
    // The body served by /ping. Changing it between runs is how a test makes the comparison with
    // the previous run differ.
    std::string answer = "pong";
    Seen seen;
    // Declared last on purpose: its handlers use the counters, answer and seen through this, so
    // those must exist before the server starts and must outlive it when the fixture is destroyed.
    LocalServer server{[this](httplib::Server& s) {
        s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
            ++hits;
            seen.put("authorization", req.get_header_value("Authorization"));
            // Unhandled lets the request go on to its normal route after it has been counted.
            return httplib::Server::HandlerResponse::Unhandled;
        });
        s.Post("/ping", [this](const httplib::Request& req, httplib::Response& res) {
            seen.put("body", req.body);
            res.set_content(answer, "text/plain");
        });
        // Sends the client on to /target, whose own counter tells whether the redirect was
        // followed.
        s.Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/target", 302); });
        s.Get("/target", [this](const httplib::Request&, httplib::Response& res) {
            ++target_hits;
            res.set_content("target", "text/plain");
        });
        s.Get("/large", [](const httplib::Request&, httplib::Response& res) {
            // One byte more than 1 MiB (1048576), the smallest body that crosses the capture
            // limit.
            res.set_content(std::string(1048577, 'x'), "application/octet-stream");
        });
    }};

    void SetUp() override {
        addons::HostServices services = doubles.services();
        // Replaces the test double with the host's own repository reader, because the command that
        // takes its bundle from files has to read a real repository.
        services.repository_reads = addons::host_repository_reads();
        host = addons::build_extension_runtime(root, services);
        app->managed().manage(host);
        TestPackage p(kId, "1.0.0");
        p.files["component.wasm"] = read_file(build_dir() / "wasm-components" / "echo.wasm");
        p.manifest.capabilities = {{CapabilityId::SecretUse, false, {"http-contract"}},
                                   {CapabilityId::EvidenceWrite, false, {}},
                                   {CapabilityId::WorkspaceRead, false, {"selected-repository"}},
                                   {CapabilityId::NetworkDomain, false, {"localhost"}}};
        // A copy of the default command. The plain command below is copied from the same unchanged
        // original, so it gets none of these settings.
        auto check = p.manifest.commands.at(0);
        check.id = kCommand;
        check.accepts_input = true;
        check.required_capabilities = {CapabilityId::SecretUse, CapabilityId::EvidenceWrite, CapabilityId::NetworkDomain,
                                       CapabilityId::WorkspaceRead};
        // The first name is the argument in which the summary reaches the add-on, the one
        // summary_of() looks for. The second names the history file, read by history() as
        // probe-history.txt.
        check.http_source = addons::HttpSource{"exchange", "probe-history"};
        auto plain = p.manifest.commands.at(0);
        plain.id = kPlain;
        // The same exchange with its request bundle read from the selected repository.
        auto files = check;
        files.id = kFiles;
        // Files matching *.http fill the argument "bundle", the same one that the other command
        // receives from its caller.
        files.workspace_source = addons::WorkspaceSource{"bundle", {"*.http"}};
        p.manifest.commands = {check, plain, files};
        ok("addon_package_enable_developer_mode", {{"durationMinutes", 30}, {"acknowledgedRisk", true}});
        ok("addon_package_install", {{"packagePath", p.write(cred.root() / "inbox").string()}});
        // The package must be installed before its capabilities can be approved, and the secret
        // below is set for an environment that has already been saved and declares TOKEN.
        approve({"secret.use", "evidence.write", "network.domain", "workspace.read"});
        ok("addon_http_environment_save",
           target({{"input", {{"name", "dev"}, {"variables", {{"BASE", base()}}}, {"secretNames", {"TOKEN"}}}}}));
        ok("addon_http_secret_set", target({{"environmentName", "dev"}, {"secretName", "TOKEN"}, {"value", "t-secret"}}));
    }

    std::string base() const { return "http://localhost:" + std::to_string(server.port()); }
    // The list replaces the earlier approvals instead of adding to them: the refusals test
    // withdraws network.domain by calling this again without it.
    void approve(const Json& capabilities) {
        ok("addon_registry_set_permissions", {{"addonId", kId}, {"approvedCapabilities", capabilities}});
        ok("addon_registry_set_enabled", {{"addonId", kId}, {"enabled", true}});
    }
    BasicWire<nlohmann::ordered_json> call(const std::string& name, Json args) {
        return start_call<nlohmann::ordered_json>(name, std::move(args), app)->wait();
    }
    // A failure is reported with the reply's text but does not stop the test; the caller then gets
    // a null value, and its own checks usually fail as well.
    nlohmann::ordered_json ok(const std::string& name, Json args) {
        auto w = call(name, std::move(args));
        EXPECT_TRUE(w.ok) << name << ": " << w.text;
        return w.ok ? w.value() : nlohmann::ordered_json();
    }
    // An error reply carries its message as a JSON string, which is returned without the quotes so
    // that tests can compare it directly.
    std::string failure(const std::string& name, Json args) {
        auto w = call(name, std::move(args));
        EXPECT_FALSE(w.ok) << name;
        return w.ok ? std::string() : w.value().get<std::string>();
    }
    static Json target(Json more = Json::object()) {
        more["addonId"] = kId;
        more["commandId"] = kCommand;
        return more;
    }
    static Json text(const std::string& name, const std::string& value) {
        return {{"name", name}, {"value", {{"type", "text"}, {"value", value}}}};
    }
    static const char* bundle() {
        return "### ping\n"
               "POST {{BASE}}/ping\n"
               "Authorization: Bearer {{secret:TOKEN}}\n"
               "\n"
               "team=core\n"
               "### moved\n"
               "GET {{BASE}}/moved\n"
               "### large\n"
               "GET {{BASE}}/large\n";
    }
    // The repository path is null because the bundle travels in the arguments. Passing an empty
    // array instead gives the run no bundle at all, which one refusal relies on.
    static Json run_args(const std::string& request, const std::string& environment = "dev",
                         Json arguments = Json::array({text("bundle", bundle())})) {
        return target({{"arguments", std::move(arguments)},
                       {"repositoryPath", nullptr},
                       {"run", {{"requestName", request}, {"environmentName", environment}}}});
    }
    // The summary the add-on was handed, as the echo add-on answers it.
    std::string summary_of(const nlohmann::ordered_json& output) {
        // The echo add-on returns its arguments as a list of named values, so the summary is found
        // by the argument name that the manifest gives it.
        for (const auto& v : output["values"])
            if (v["name"] == "exchange") return v["value"]["value"].get<std::string>();
        ADD_FAILURE() << "no summary in " << output.dump();
        return "";
    }
    std::string history() { return read_file(root / "extension-state" / kId / "probe-history.txt"); }
    bool history_exists() { return std::filesystem::exists(root / "extension-state" / kId / "probe-history.txt"); }
    std::string audit() { return read_file(root / "audit.jsonl"); }
};

// "Live exchange" up to the digest, then the elapsed time, then the comparison line.
void expect_summary(const std::string& summary, const std::string& head, const std::string& comparison) {
    // The elapsed time changes from run to run, so the text before it and the line after it are
    // compared exactly, and for the time itself only its unit is checked.
    EXPECT_TRUE(summary.starts_with(head)) << summary;
    EXPECT_TRUE(summary.ends_with("\n" + comparison)) << summary;
    EXPECT_NE(summary.find(" ms\n"), std::string::npos) << summary;
}

TEST_F(HttpExecute, SendsTheRequestAndHandsTheAddonOnlyTheSummary) {
    // Computed from the body that the server sends, so the digest is expected to cover the
    // response body alone. The 4 bytes in the summary are the length of "pong".
    const std::string digest = digest::sha256_hex("pong");
    const std::string head = "Live exchange\nRequest: ping\nEnvironment: dev\nStatus: 200\nResponse: 4 bytes\nSHA-256: " +
                             digest + "\nElapsed: ";
    // An argument already named like the summary is replaced by it.
    const auto output = ok("addon_http_execute", run_args(" ping ", "dev", {text("bundle", bundle()), text("exchange", "mine")}));
    EXPECT_EQ(output["message"], kCommand);
    // The bundle and the summary. Had the host added its summary beside the caller's "exchange"
    // argument, there would be three. The run asked for " ping " with spaces, and the summary
    // still says "ping".
    ASSERT_EQ(output["values"].size(), 2u) << output.dump();
    expect_summary(summary_of(output), head, "This is the first captured run for this request and environment.");
    EXPECT_EQ(seen.get("authorization"), "Bearer t-secret");
    EXPECT_EQ(seen.get("body"), "team=core");

    // Both the status and the digest equal those of the first run, so the comparison line reports
    // a match.
    expect_summary(summary_of(ok("addon_http_execute", run_args("ping"))), head,
                   "Response status and content match the previous run.");
    // The status stays 200 and the body grows to 5 bytes with another digest, so only the content
    // is reported as changed.
    answer = "pong!";
    expect_summary(summary_of(ok("addon_http_execute", run_args("ping"))), "Live exchange\nRequest: ping\n",
                   "Response content changed since the previous run.");

    // The same request in another environment is a first run again.
    ok("addon_http_environment_save",
       target({{"input", {{"name", "other"}, {"variables", {{"BASE", base()}}}, {"secretNames", {"TOKEN"}}}}}));
    ok("addon_http_secret_set", target({{"environmentName", "other"}, {"secretName", "TOKEN"}, {"value", "t-other"}}));
    // Runs are compared only with earlier ones of the same request and environment. Three runs of
    // ping in "dev" are already stored, yet this one counts as the first.
    expect_summary(summary_of(ok("addon_http_execute", run_args("ping", "other"))), "Live exchange\nRequest: ping\nEnvironment: other\n",
                   "This is the first captured run for this request and environment.");

    // The history holds the four exchanges; no file of the host holds a secret.
    const auto stored = Json::parse(history());
    // Three runs in "dev" and one in "other", oldest first, so index 0 is the first "pong" and
    // index 3 is the run in the other environment.
    ASSERT_EQ(stored["exchanges"].size(), 4u);
    EXPECT_EQ(stored["exchanges"][0]["responseSha256"], digest);
    EXPECT_EQ(stored["exchanges"][3]["environmentName"], "other");
    for (const auto& f : std::filesystem::recursive_directory_iterator(root)) {
        if (f.is_regular_file()) {
            EXPECT_EQ(read_file(f.path()).find("t-secret"), std::string::npos) << f.path();
        }
    }
    // The entry names the host, the status and the size, but not the path or the body of the
    // exchange.
    EXPECT_NE(audit().find("HTTP request for acme.probe.check reached localhost, returned status 200, captured 4 bytes, and "
                           "stored "),
              std::string::npos);
}

TEST_F(HttpExecute, ARedirectIsCapturedAsItCame) {
    // The 302 itself is the result. Had the redirect been followed, the status would be 200 and
    // /target would have been counted.
    const std::string summary = summary_of(ok("addon_http_execute", run_args("moved")));
    EXPECT_TRUE(summary.starts_with("Live exchange\nRequest: moved\nEnvironment: dev\nStatus: 302\n")) << summary;
    EXPECT_EQ(target_hits, 0);
}

TEST_F(HttpExecute, RefusalsChangeNoHistory) {
    // One good run gives the history some content to compare against at the end. The counter then
    // goes back to 0, so later checks count only what the refused runs send.
    ok("addon_http_execute", run_args("ping"));
    const std::string before = history();
    hits = 0;

    // The bridge's port, as this process sees it, is the server's.
    cred.env().set(bridge::kTestBridgePortVar, std::to_string(server.port()));
    Json plain = run_args("ping");
    plain["commandId"] = kPlain;
    // The bridge port stays set for the whole table. A command without a source, a missing bundle
    // and an unknown environment still give their own text, so they are judged before the target's
    // port is.
    const struct {
        const char* what;
        Json args;
        std::string text;
    } cases[] = {
        {"bridge port", run_args("ping"), "invalid argument: HTTP requests cannot reach the port of Quillmoor's local bridge."},
        {"no HTTP source", plain, "invalid argument: command does not declare an HTTP source"},
        {"no bundle", run_args("ping", "dev", Json::array()), "invalid argument: The HTTP command has no source bundle."},
        {"bundle not text", run_args("ping", "dev", Json::array({Json{{"name", "bundle"}, {"value", {{"type", "integer"}, {"value", 3}}}}})),
         "invalid argument: The HTTP command has no source bundle."},
        {"no environment", run_args("ping", "prod"), "invalid argument: HTTP environment was not found."},
        {"no request", run_args("missing"), "invalid argument: No HTTP request named 'missing' was found."},
    };
    for (const auto& c : cases) EXPECT_EQ(failure("addon_http_execute", c.args), c.text) << c.what;
    EXPECT_EQ(hits, 0) << "nothing was sent";
    // Has to be cleared again: the oversized request below goes to this same port and must reach
    // the server.
    cred.env().set(bridge::kTestBridgePortVar, std::nullopt);

    // A store changed outside the program cannot slip a header in through a line break.
    const auto store = root / "extension-state" / kId / "http-environments.txt";
    // Kept so that the working environment can be put back after the edit.
    const std::string saved = read_file(store);
    // The line break in BASE would end the request line and start a header of its own. The
    // variable rules are applied when the stored environment is read for a run, so an edit to the
    // file is caught without a new save.
    write_file(store, Json{{"environments", {{{"name", "dev"}, {"variables", {{"BASE", base() + "\r\nX-Evil: 1"}}},
                                              {"secretNames", {"TOKEN"}}}}}}.dump());
    EXPECT_EQ(failure("addon_http_execute", run_args("ping")),
              "invalid argument: Environment variables must use uppercase identifier names and bounded values.");
    EXPECT_EQ(hits, 0);
    write_file(store, saved);

    // A declared secret without a value is refused before anything is sent.
    ok("addon_http_secret_remove", target({{"environmentName", "dev"}, {"secretName", "TOKEN"}}));
    EXPECT_EQ(failure("addon_http_execute", run_args("ping")),
              "invalid argument: Secret 'TOKEN' is not configured for this environment.");
    EXPECT_EQ(hits, 0);
    // Restored because the next run must get past the secret check and reach the server.
    ok("addon_http_secret_set", target({{"environmentName", "dev"}, {"secretName", "TOKEN"}, {"value", "t-secret"}}));

    // A failed exchange is audited as failed.
    EXPECT_EQ(failure("addon_http_execute", run_args("large")),
              "invalid argument: The HTTP response is larger than the 1 MiB capture limit.");
    // Unlike the refusals above, this exchange was sent, so the log records a failure that names
    // the host it went to.
    EXPECT_NE(audit().find("HTTP request for acme.probe.check to localhost failed"), std::string::npos);

    // Without the approved domain the gate refuses and audits it.
    approve({"secret.use", "evidence.write", "workspace.read"});
    EXPECT_EQ(failure("addon_http_execute", run_args("ping")),
              "invalid argument: This extension cannot use HTTP domain access: capability has not been approved.");
    // Only the oversized answer was requested since the counter was reset. It adds nothing to the
    // history either, as the comparison below shows.
    EXPECT_EQ(hits, 1) << "only the refused large answer reached the server";
    EXPECT_EQ(history(), before);
}

TEST_F(HttpExecute, AHistoryThatDoesNotReadFailsTheRunAfterTheExchange) {
    EXPECT_FALSE(history_exists());
    // A file holding only blanks counts as an empty history, so the next run succeeds. The
    // directory is already there, since SetUp stored the environment in it.
    write_file(root / "extension-state" / kId / "probe-history.txt", "   ");
    ok("addon_http_execute", run_args("ping"));
    write_file(root / "extension-state" / kId / "probe-history.txt", "not json");
    const std::string refused = failure("addon_http_execute", run_args("ping"));
    EXPECT_TRUE(refused.starts_with("HTTP history decoding failed: ")) << refused;
    // One request for the good run and one for the refused run: the history is decoded only after
    // the exchange, so a file that does not parse cannot keep the request from being sent.
    EXPECT_EQ(hits, 2);
    // The unreadable file is left as it was and not overwritten with a new history.
    EXPECT_EQ(history(), "not json");

    // After 51 runs the history holds the newest 50.
    std::filesystem::remove(root / "extension-state" / kId / "probe-history.txt");
    // A different body on each run gives each entry its own digest, which lets the checks below
    // tell which run was dropped. Runs 0 to 50 make 51, so "pong 0" falls out, "pong 1" moves to
    // index 0 and "pong 50" is at index 49.
    for (int i = 0; i < 51; ++i) {
        answer = "pong " + std::to_string(i);
        ok("addon_http_execute", run_args("ping"));
    }
    const auto stored = Json::parse(history());
    ASSERT_EQ(stored["exchanges"].size(), 50u);
    EXPECT_EQ(stored["exchanges"][0]["responseSha256"], digest::sha256_hex("pong 1"));
    EXPECT_EQ(stored["exchanges"][49]["responseSha256"], digest::sha256_hex("pong 50"));
}

TEST_F(HttpExecute, TheBundleCanBeTheSelectedRepositorysRequestFile) {
    GitRepo repo(cred.root() / "api");
    repo.write("requests.http", bundle());
    // Does not match *.http, so it must not be read. It also defines a request named ping, aimed
    // at a host under the reserved .invalid domain, so taking it in would put a second ping in the
    // bundle.
    repo.write("notes.txt", "### ping\nPOST http://example.invalid/\n");
    auto args = target({{"arguments", Json::array()},
                        {"repositoryPath", repo.path().string()},
                        {"run", {{"requestName", "ping"}, {"environmentName", "dev"}}}});
    // target() always sets the first command, so the id is replaced here with the one that reads
    // files.
    args["commandId"] = kFiles;
    ok("addon_http_execute", args);
    EXPECT_EQ(hits, 1);
    EXPECT_EQ(seen.get("authorization"), "Bearer t-secret");

    // With neither a repository nor a pasted bundle there is no source for the request, and the
    // unchanged count below shows that nothing was sent.
    args["repositoryPath"] = nullptr;
    EXPECT_EQ(failure("addon_http_execute", args),
              "invalid argument: Open a repository in Quillmoor before running this analysis, or paste source into the "
              "fallback field.");
    EXPECT_EQ(hits, 1);
}

}  // namespace
}  // namespace qm::test
