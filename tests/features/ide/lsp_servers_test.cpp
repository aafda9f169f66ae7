// The language-server client against a server that does what the test tells it (a Python stub:
// odd frames, late and repeated answers, its own requests, long standard-error lines, exits,
// signals, silence, an input it never reads): the registry's lifecycle and statuses, requests and
// notifications with their time-outs, the reader's records, a stuck server that holds up nobody
// else, and where each language's server is found.
#include <sys/stat.h>

#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "error_text.hpp"
#include "features/ide/lsp/registry.hpp"
#include "features/ide/lsp/requests.hpp"
#include "features/ide/lsp/server_command.hpp"
#include "features/ide/lsp/service.hpp"
#include "features/ide/trust.hpp"
#include "process_state.hpp"
#include "temp_env.hpp"

namespace qm::ide {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Polls `done` for up to 20 seconds (a server on a loaded machine may be slow to act).
template <class F>
bool within(F&& done, std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto until = Clock::now() + limit;
    while (Clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

class StubServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = fs::canonical(env_.root());
        root_ = base_ / "repo";
        fs::create_directories(root_);
        set_ide_trust(root_, true);
    }
    static LanguageServerCommand stub(std::vector<std::string> args = {}) {
        std::vector<std::string> command{"/usr/bin/python3", (test::source_dir() / "tests/support/lsp_stub_server.py").string()};
        command.insert(command.end(), args.begin(), args.end());
        return new_language_server_command("stub", std::move(command), "path", "the test's stub");
    }
    LanguageServerStatus start(const std::string& language = "stub", std::vector<std::string> args = {},
                               const fs::path* root = nullptr) {
        return start_language_server_with(root ? *root : root_, language, stub(std::move(args)));
    }
    LanguageServerStatus status(const std::string& language = "stub") { return language_server_status(root_, language); }
    IdeLspResponse request(const std::string& method, std::optional<json> params = std::nullopt,
                           std::optional<std::uint64_t> timeout = 10000, const std::string& language = "stub") {
        return lsp_send_request(root_, language, method, params, timeout);
    }
    // The stub carries out `steps` and then answers (unless a step answered).
    IdeLspResponse run(json steps, std::optional<std::uint64_t> timeout = 10000, const std::string& language = "stub") {
        return request("stub/run", json{{"steps", std::move(steps)}}, timeout, language);
    }
    // The requests still waiting on the entry's channel.
    std::size_t waiting(const std::string& language = "stub") {
        LanguageServerRegistry& r = language_server_registry();
        std::lock_guard guard(r.lock);
        auto& ch = *r.entries.at(lsp_registry_key(root_, language)).channel;
        std::lock_guard pending(ch.pending_lock);
        return ch.pending.size();
    }

    test::TempEnv env_;
    fs::path base_, root_;
};

TEST_F(StubServerTest, StartsOnceRestartsAfterAnExitAndCountsIdsPerStart) {
    LanguageServerStatus first = start();
    EXPECT_EQ(first.status, "running");
    ASSERT_TRUE(first.pid);
    EXPECT_EQ(first.restart_count, 0u);
    EXPECT_TRUE(first.trusted);
    EXPECT_EQ(first.started_at, first.last_activity_at);
    EXPECT_EQ(start().pid, first.pid) << "a running server is not started again";

    IdeLspResponse echo = request("stub/echo");
    EXPECT_EQ(echo.id, 1u);
    EXPECT_FALSE(echo.timed_out);
    EXPECT_EQ(echo.response->at("result"), (json{{"id", 1}, {"jsonrpc", "2.0"}, {"method", "stub/echo"}, {"params", nullptr}}));
    lsp_send_notification(root_, "stub", "note/x", json{{"b", 1}, {"a", 2}});
    EXPECT_EQ(request("stub/echo", json{{"z", 1}}).id, 2u) << "a notification takes no id";

    // It exits with 0: crashed, and said so.
    run(json::array({{{"do", "exit"}, {"code", 0}}}), 250);
    ASSERT_TRUE(within([&] { return status().status == "crashed"; }));
    LanguageServerStatus crashed = status();
    EXPECT_EQ(crashed.exit_code, 0);
    EXPECT_EQ(crashed.last_error, "language server exited with code 0");
    EXPECT_EQ(crashed.pid, first.pid);
    EXPECT_EQ(lsp_send_notification(root_, "stub", "note/x", std::nullopt).status, "crashed") << "nothing is sent";
    EXPECT_EQ(test::error_of([&] { request("stub/echo"); }), "invalid argument: stub language server is not running");

    LanguageServerStatus second = start();
    EXPECT_EQ(second.status, "running");
    EXPECT_NE(second.pid, first.pid);
    EXPECT_EQ(second.restart_count, 1u);
    EXPECT_EQ(second.last_error, std::nullopt);
    EXPECT_EQ(request("stub/echo").id, 1u) << "ids count again from 1";

    // Killed by a signal: no exit code.
    run(json::array({{{"do", "kill"}, {"signal", "SIGKILL"}}}), 250);
    ASSERT_TRUE(within([&] { return status().status == "crashed"; }));
    EXPECT_EQ(status().exit_code, std::nullopt);
    EXPECT_EQ(status().last_error, "language server exited without an exit code");
    EXPECT_EQ(start().restart_count, 2u);

    // One that cannot start leaves no entry behind (the crashed one it replaced stays removed).
    run(json::array({{{"do", "exit"}, {"code", 1}}}), 250);
    ASSERT_TRUE(within([&] { return status().status == "crashed"; }));
    LanguageServerCommand broken = stub();
    broken.command.front() = (base_ / "no-such-python").string();
    EXPECT_EQ(test::error_of([&] { start_language_server_with(root_, "stub", broken); }),
              "failed to start stub language server: No such file or directory (os error 2)");
    EXPECT_EQ(test::error_of([&] { request("stub/echo"); }), "invalid argument: stub language server is not running");
}

TEST_F(StubServerTest, RequestsWaitForTheirOwnAnswerWithinTheirTimeOut) {
    start();
    // A JSON-RPC error is an answer like any other.
    IdeLspResponse error = run(json::array({{{"do", "error"}, {"message", "no such thing"}}}));
    EXPECT_FALSE(error.timed_out);
    EXPECT_EQ(error.response->at("error").at("message"), "no such thing");

    // An answer that comes too late is dropped: nobody waits for it any more.
    auto started = Clock::now();
    IdeLspResponse late = run(json::array({{{"do", "later"}, {"ms", 800}, {"result", "late"}}}), 0);
    auto waited = Clock::now() - started;
    EXPECT_TRUE(late.timed_out);
    EXPECT_EQ(late.response, std::nullopt);
    EXPECT_GE(waited, std::chrono::milliseconds(250)) << "timeoutMs 0 waits the least time, 250 ms";
    EXPECT_LT(waited, std::chrono::milliseconds(4000)) << "not the default 5000 ms";
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(waiting(), 0u);
    IdeLspResponse next = request("stub/echo");
    EXPECT_EQ(next.id, late.id + 1);
    EXPECT_EQ(next.response->at("result").at("id"), next.id);

    // An answer under another id, and a second answer under the same one.
    EXPECT_TRUE(run(json::array({{{"do", "answer"}, {"id", 999}}}), 300).timed_out);
    IdeLspResponse twice = run(json::array({{{"do", "answer"}, {"result", 1}}, {{"do", "answer"}, {"result", 2}}}));
    EXPECT_FALSE(twice.timed_out);
    IdeLspResponse after = request("stub/echo");
    EXPECT_EQ(after.response->at("result").at("id"), after.id) << "the repeated answer went to nobody";
    EXPECT_EQ(waiting(), 0u);

    // A server that exits while a request waits: the request runs into its time-out.
    IdeLspResponse dying = run(json::array({{{"do", "exit"}, {"code", 2}}}), 300);
    EXPECT_TRUE(dying.timed_out);
    ASSERT_TRUE(within([&] { return status().status == "crashed"; }));
    EXPECT_EQ(status().exit_code, 2);
}

TEST_F(StubServerTest, TheServersOwnRequestsAreAnsweredAndItsMessagesRecorded) {
    start("css");
    IdeLspResponse asked = run(json::array({
                                   {{"do", "request"}, {"method", "workspace/configuration"},
                                    {"params", {{"items", json::array({{{"section", "css"}}, {{"section", "x"}}, json::object()})}}}},
                                   {{"do", "request"}, {"method", "workspace/applyEdit"}, {"params", {{"edit", json::object()}}}},
                                   {{"do", "request"}, {"method", "workspace/workspaceFolders"}},
                                   {{"do", "request"}, {"method", "window/workDoneProgress/create"}, {"params", {{"token", 1}}}},
                               }),
                               10000, "css");
    const json& reported = asked.response->at("result").at("reported");
    ASSERT_EQ(reported.size(), 4u) << asked.response->dump();
    EXPECT_EQ(reported[0]["result"], json::parse(R"([{"validate":true},null,null])"));
    EXPECT_EQ(reported[1]["result"]["applied"], false);
    EXPECT_EQ(reported[2]["result"], json::array());
    EXPECT_EQ(reported[3]["result"], nullptr);
    EXPECT_EQ(reported[3]["id"], 1004);

    // Its notifications: the last 500 kept.
    run(json::array({{{"do", "notify"}, {"method", "window/logMessage"}, {"count", 501}}}), 10000, "css");
    EXPECT_EQ(status("css").events_queued, 500u);

    // Published diagnostics: listed by path, then by time; filtered by language and path.
    auto publish = [&](const std::string& uri, int count) {
        json list = json::array();
        for (int i = 0; i < count; ++i) list.push_back({{"message", "m" + std::to_string(i)}});
        return json{{"do", "send"},
                    {"message", {{"jsonrpc", "2.0"}, {"method", "textDocument/publishDiagnostics"},
                                 {"params", {{"uri", uri}, {"diagnostics", list}}}}}};
    };
    const std::string file = "file://" + root_.string();
    run(json::array({publish(file + "/b.css", 1), publish(file + "/a.css", 2), publish("file:///elsewhere/c.css", 3)}),
        10000, "css");
    start("json");
    run(json::array({publish(file + "/a.json", 1)}), 10000, "json");
    auto all = list_lsp_diagnostics(root_, std::nullopt, std::nullopt);
    std::vector<std::optional<std::string>> order;
    for (const auto& d : all) order.push_back(d.rel_path);
    EXPECT_EQ(order, (std::vector<std::optional<std::string>>{std::nullopt, "a.css", "a.json", "b.css"}));
    EXPECT_EQ(list_lsp_diagnostics(root_, "json", std::nullopt).size(), 1u);
    auto one = list_lsp_diagnostics(root_, std::nullopt, "a.css");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].diagnostic_count, 2u);
    EXPECT_EQ(one[0].language, "css");
    EXPECT_TRUE(list_lsp_diagnostics(root_, std::nullopt, "none.css").empty());
    EXPECT_EQ(status("css").cached_diagnostic_files, 3u);
    EXPECT_EQ(status("css").events_queued, 500u);

    // A notification reaches the stub, which tells it back.
    lsp_send_notification(root_, "css", "textDocument/didSave", json{{"x", 1}});
    ASSERT_TRUE(within([&] {
        LanguageServerRegistry& r = language_server_registry();
        std::lock_guard guard(r.lock);
        auto& ch = *r.entries.at(lsp_registry_key(root_, "css")).channel;
        std::lock_guard events(ch.event_lock);
        return !ch.events.empty() && ch.events.back().method == "stub/received" &&
               ch.events.back().params->at("params") == json{{"x", 1}};
    }));
}

TEST_F(StubServerTest, TheLastStandardErrorLineAndReadFailuresShowInTheStatus) {
    start();
    // Blank lines never replace a line; a long one shows its first 200 bytes, never half a
    // character; a line of 100 KB does not hold the pump up.
    const std::string long_line = "  " + std::string(199, 'e') + "\u00e9" + std::string(100, 'f') + "  \n";
    run(json::array({{{"do", "stderr"}, {"text", "first problem\r\n   \n\n"}}}));
    ASSERT_TRUE(within([&] { return status().last_error == "first problem"; })) << status().last_error.value_or("");
    run(json::array({{{"do", "stderr"}, {"text", long_line}}}));
    ASSERT_TRUE(within([&] { return status().last_error == std::string(199, 'e'); })) << status().last_error.value_or("");
    run(json::array({{{"do", "stderr"}, {"text", std::string(100000, 'x') + "\nshort one\n\t\n"}}}));
    ASSERT_TRUE(within([&] { return status().last_error == "short one"; })) << status().last_error.value_or("");

    // Frames the reader cannot take end it with their reason: the process may still run, but no
    // answer can reach a caller any more, so the server is crashed and takes no request.
    struct Case {
        std::string raw;
        std::string error;
    };
    int n = 0;
    for (const Case& c : std::vector<Case>{
             {"Content-Length: 1073741824\\r\\n\\r\\n", "language server read failed: language server message missing Content-Length"},
             {"Content-Length: 3\\r\\n\\r\\n{x}", "language server read failed: invalid language server JSON: [json.exception.parse_error.101] parse error at line 1, column 2: syntax error while parsing object key - invalid literal; last read: '{x'; expected string literal"},
         }) {
        const std::string language = "raw" + std::to_string(++n);
        EXPECT_EQ(start(language, {"raw", c.raw}).status, "running");
        ASSERT_TRUE(within([&] { return status(language).last_error.has_value(); }));
        EXPECT_EQ(status(language).last_error, c.error);
        EXPECT_EQ(status(language).status, "crashed");
        EXPECT_FALSE(status(language).exit_code);
        EXPECT_EQ(test::error_of([&] { request("stub/echo", std::nullopt, 300, language); }),
                  "invalid argument: " + language + " language server is not running");
        // Starting it again replaces the unreadable one.
        EXPECT_EQ(start(language).status, "running");
    }
    // A body cut short by the end of the stream: the read failure stays the last error.
    run(json::array({{{"do", "raw"}, {"text", "Content-Length: 10\r\n\r\n{}"}}, {{"do", "exit"}, {"code", 3}}}), 300);
    ASSERT_TRUE(within([&] { return status().status == "crashed"; }));
    EXPECT_EQ(status().exit_code, 3);
    EXPECT_EQ(status().last_error, "language server read failed: failed to fill whole buffer");
}

TEST_F(StubServerTest, AServerThatStopsReadingHoldsUpOnlyItsOwnWriters) {
    const fs::path other = base_ / "other";
    fs::create_directories(other);
    set_ide_trust(other, true);
    start("stub", {"deaf"});
    start("stub", {}, &other);

    // A megabyte cannot go into a pipe nobody reads: the notification gives up at its time-out.
    const json open = {{"textDocument", {{"uri", "file:///x.ts"}, {"text", std::string(1 << 20, 'x')}}}};
    auto stuck = std::async(std::launch::async, [&] {
        return test::error_of([&] { lsp_send_notification(root_, "stub", "textDocument/didOpen", open); });
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the write is under way
    // Meanwhile the statuses of this repository and a request to another repository's server
    // answer: they wait neither for that write nor for the registry.
    EXPECT_EQ(list_language_server_statuses(root_).size(), 6u);
    EXPECT_EQ(status().status, "running");
    IdeLspResponse elsewhere = lsp_send_request(other, "stub", "stub/echo", std::nullopt, 10000);
    EXPECT_FALSE(elsewhere.timed_out);
    EXPECT_EQ(stuck.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "the write still waits";
    EXPECT_EQ(stuck.get(), "language server write failed: timed out after 5000 ms");
    EXPECT_EQ(status().last_error, "language server write failed: timed out after 5000 ms");

    // Half a message went in: the input is closed for good, and later writers are told why at once.
    const std::string closed = test::error_of([&] { lsp_send_notification(root_, "stub", "x", std::nullopt); });
    EXPECT_EQ(closed, "language server write failed: the server's standard input was closed after a message to it was "
                      "cut short (timed out after 5000 ms)");
    EXPECT_EQ(test::error_of([&] { request("x", std::nullopt, 250); }), closed);
    EXPECT_EQ(waiting(), 0u) << "a request whose write failed waits for nothing";
}

// Where each language's server comes from: the project's own copy first, then PATH folders
// that are absolute and outside the repository.
class ServerCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = fs::canonical(env_.root());
        root_ = base_ / "repo";
        bin_ = base_ / "bin";
        fs::create_directories(root_);
        fs::create_directories(bin_);
        env_.set("PATH", bin_.string());
    }
    static void program(const fs::path& p, mode_t mode = 0755) {
        fs::create_directories(p.parent_path());
        test::write_file(p, "#!/bin/sh\nexit 0\n");
        ::chmod(p.c_str(), mode);
    }
    std::string describe(std::string_view language) {
        auto c = resolve_language_server_command(root_, language);
        if (!c) return "none";
        return c->display_command + " | " + c->source + " | " + c->note + " | " + c->language;
    }

    test::TempEnv env_;
    fs::path base_, root_, bin_;
};

TEST_F(ServerCommandTest, TheProjectsCopyFirstThenPathFoldersOutsideTheRepository) {
    for (std::string_view language : kLspLanguages) EXPECT_EQ(describe(language), "none") << language;
    EXPECT_EQ(describe("TypeScript"), "none");
    EXPECT_EQ(describe("python"), "none");

    // On PATH: the bare name, found even when it may not run (the start then says so).
    program(bin_ / "typescript-language-server");
    program(bin_ / "intelephense", 0644);
    program(bin_ / "vscode-css-language-server");
    EXPECT_EQ(describe("typescript"),
              "typescript-language-server --stdio | path | global typescript-language-server detected | typescript");
    EXPECT_EQ(describe("javascript"),
              "typescript-language-server --stdio | path | global typescript-language-server detected | javascript");
    EXPECT_EQ(describe("php"), "intelephense --stdio | path | global intelephense detected | php");
    EXPECT_EQ(describe("css"), "vscode-css-language-server --stdio | path | global vscode-langservers-extracted command detected | css");
    EXPECT_EQ(command_on_path("intelephense", root_), bin_ / "intelephense");

    // The project's typescript-language-server counts only with its package.json and its .bin entry.
    program(root_ / "node_modules/.bin/typescript-language-server");
    EXPECT_EQ(describe("typescript").substr(0, 26), "typescript-language-server");
    test::write_file(root_ / "node_modules/typescript-language-server/package.json", "{}");
    const std::string local = (root_ / "node_modules/.bin/typescript-language-server").string();
    EXPECT_EQ(describe("typescript"),
              local + " --stdio | node_modules | project typescript-language-server package detected | typescript");
    fs::remove(root_ / "node_modules/.bin/typescript-language-server");
    EXPECT_EQ(describe("typescript").substr(0, 26), "typescript-language-server");

    // PHP: intelephense (the project's, then PATH's) before phpactor (vendor/bin, then PATH).
    fs::remove(bin_ / "intelephense");
    program(bin_ / "phpactor");
    EXPECT_EQ(describe("php"), "phpactor language-server | path | global phpactor detected | php");
    program(root_ / "vendor/bin/phpactor");
    EXPECT_EQ(describe("php"), (root_ / "vendor/bin/phpactor").string() +
                                   " language-server | vendor/bin | project phpactor command detected | php");
    program(root_ / "node_modules/.bin/intelephense");
    EXPECT_EQ(describe("php"), (root_ / "node_modules/.bin/intelephense").string() +
                                   " --stdio | node_modules | project intelephense command detected | php");
    program(root_ / "node_modules/.bin/vscode-json-language-server");
    EXPECT_EQ(describe("json"), (root_ / "node_modules/.bin/vscode-json-language-server").string() +
                                    " --stdio | node_modules | project vscode-langservers-extracted command detected | json");

    // Empty, relative and in-repository PATH entries are never searched.
    program(root_ / "tools/vscode-html-language-server");
    program(base_ / "vscode-html-language-server");
    fs::create_symlink(root_ / "tools", base_ / "link-into-repo");
    // (The relative entries would name the repository's folder from where this test runs.)
    const fs::path was = fs::current_path();
    fs::current_path(root_ / "tools");
    for (const std::string& path : {std::string(":"), std::string("."), std::string("../tools"),
                                    (root_ / "tools").string(), (base_ / "link-into-repo").string()}) {
        env_.set("PATH", path);
        EXPECT_EQ(describe("html"), "none") << path;
    }
    fs::current_path(was);
    env_.set("PATH", (root_ / "tools").string() + "::" + bin_.string() + ":" + base_.string());
    EXPECT_EQ(describe("html"), "vscode-html-language-server --stdio | path | global vscode-langservers-extracted command detected | html");
    EXPECT_EQ(command_on_path("vscode-html-language-server", root_), base_ / "vscode-html-language-server");
    env_.set("PATH", std::nullopt);
    EXPECT_EQ(describe("html"), "none") << "without PATH only the project's copies count";
    EXPECT_NE(describe("json"), "none");
}

TEST_F(ServerCommandTest, StatusesOfServersThatAreNotRunning) {
    program(bin_ / "vscode-json-language-server");
    auto statuses = list_language_server_statuses(root_);
    ASSERT_EQ(statuses.size(), 6u);
    std::vector<std::string> seen;
    for (const auto& s : statuses) seen.push_back(s.language + " " + s.status + " " + s.last_error.value_or("-"));
    EXPECT_EQ(seen, (std::vector<std::string>{"typescript missing no default typescript language server command was found",
                                              "javascript missing no default javascript language server command was found",
                                              "php missing no default php language server command was found",
                                              "json stopped -",
                                              "css missing no default css language server command was found",
                                              "html missing no default html language server command was found"}));
    EXPECT_FALSE(statuses[0].trusted);
    EXPECT_EQ(statuses[3].command->command, (std::vector<std::string>{"vscode-json-language-server", "--stdio"}));
    EXPECT_EQ(statuses[3].pid, std::nullopt);
    EXPECT_EQ(statuses[3].restart_count, 0u);

    // A start without a server answers "missing" and registers nothing.
    LanguageServerStatus missing = start_language_server(root_, "php");
    EXPECT_EQ(missing.status, "missing");
    EXPECT_EQ(missing.last_error, "no default php language server command was found");
    EXPECT_EQ(language_server_status(root_, "php").status, "missing");

    // A server that is found but may not run fails its start and stays "stopped".
    program(bin_ / "vscode-css-language-server", 0644);
    EXPECT_EQ(test::error_of([&] { start_language_server(root_, "css"); }),
              "failed to start css language server: Permission denied (os error 13)");
    EXPECT_EQ(language_server_status(root_, "css").status, "stopped");
}

}  // namespace
}  // namespace qm::ide
