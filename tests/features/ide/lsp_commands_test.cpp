// The seven language-server commands as the front end calls them, with the real servers of this
// machine: typescript-language-server from start to shutdown, the css, json and html servers
// reporting a broken file, intelephense by its PATH row, pyright and clangd through a command
// built by hand (they have no row of their own). Around them the trust gate, the argument checks
// and the statuses of a repository whose PATH holds no server.
#include <thread>

#include <gtest/gtest.h>

#include "command_call.hpp"
#include "features/ide/lsp/registry.hpp"
#include "features/ide/lsp/requests.hpp"
#include "features/ide/lsp/server_command.hpp"
#include "features/ide/lsp/service.hpp"
#include "features/ide/trust.hpp"
#include "temp_env.hpp"

namespace qm::test {
namespace {
namespace fs = std::filesystem;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// Polls every 50 ms until the condition holds. The limit bounds when a new poll may begin, not how
// long one lasts: a condition that sends a request of its own can run past it.
template <class F>
bool within(F&& done, std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto until = Clock::now() + limit;
    while (Clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // One last look after the deadline, so that a condition which came true during the final sleep
    // still counts.
    return done();
}

const fs::path& npm_bin() {
    static const fs::path bin = source_dir() / "tests/support/npm/node_modules/.bin";
    return bin;
}

// Each test gets a repository and a program folder of its own under one temporary root. Commands
// are called by name through result() and failure(), so the JSON argument names and the error
// texts are pinned together with the behaviour.
class LspCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Symbolic links in the temporary path are resolved first, so that the file URIs built
        // from root_ are spelled like the resolved paths a server may report back.
        base_ = fs::canonical(env_.root());
        root_ = base_ / "repo";
        bin_ = base_ / "bin";
        fs::create_directories(root_);
        fs::create_directories(bin_);
        path_ = root_.string();
        // Servers on this PATH only: the test's own folder, then the system's for node itself.
        env_.set("PATH", bin_.string() + ":/usr/bin:/bin");
    }
    // Makes one npm-installed server findable through PATH. A failed ASSERT leaves this helper but
    // not the calling test, and create_symlink throws when the link exists, so call it once per
    // program in a test.
    void on_path(const std::string& name) {
        ASSERT_TRUE(fs::exists(npm_bin() / name)) << name << ": run scripts/setup.sh";
        fs::create_symlink(npm_bin() / name, bin_ / name);
    }
    void trust() { ide::set_ide_trust(root_, true); }
    // The arguments come by value, so the repository path is added to a copy and the caller's JSON
    // stays as it was.
    Json with_repo(Json args) {
        args["repoPath"] = path_;
        return args;
    }
    // The path is pasted in without percent-encoding, so rel must hold plain characters and
    // forward slashes.
    std::string uri(const std::string& rel) const { return "file://" + root_.string() + "/" + rel; }
    // The handshake a client makes, then the document opened.
    Json open(const std::string& language, const std::string& rel, const std::string& language_id) {
        // The time-out is the largest the client grants, because a server's first answer includes
        // its own start-up. Declaring the configuration capability lets the server ask for its
        // settings, which the client then answers by itself.
        Json init = result("ide_lsp_request",
                           with_repo({{"language", language},
                                      {"method", "initialize"},
                                      {"timeoutMs", 30000},
                                      {"params",
                                       {{"processId", nullptr},
                                        {"rootUri", "file://" + path_},
                                        {"workspaceFolders", Json::array({{{"uri", "file://" + path_}, {"name", "repo"}}})},
                                        {"capabilities",
                                         {{"workspace", {{"configuration", true}, {"workspaceFolders", true}}},
                                          {"textDocument",
                                           {{"publishDiagnostics", Json::object()},
                                            {"documentSymbol", {{"hierarchicalDocumentSymbolSupport", true}}}}}}}}}}));
        // The protocol wants this only after the answer to "initialize", which the call above has
        // waited for.
        result("ide_lsp_notify", with_repo({{"language", language}, {"method", "initialized"}, {"params", Json::object()}}));
        // The text travels in the message and the server works from it rather than from the disk,
        // so the file must be written before open() is called.
        result("ide_lsp_notify",
               with_repo({{"language", language},
                          {"method", "textDocument/didOpen"},
                          {"params",
                           {{"textDocument",
                             {{"uri", uri(rel)}, {"languageId", language_id}, {"version", 1},
                              {"text", read_file(root_ / rel)}}}}}}));
        return init;
    }
    Ordered diagnostics(const std::string& rel) { return result("ide_lsp_list_diagnostics", with_repo({{"relPath", rel}})); }
    // A server may first publish an empty list for a document and the real one later, so a cached
    // entry alone is not enough: there must be exactly one, and it must hold a problem.
    bool has_problems(const std::string& rel) {
        Ordered d = diagnostics(rel);
        return d.size() == 1 && !d[0]["diagnostics"].empty();
    }

    TempEnv env_;
    fs::path base_, root_, bin_;
    std::string path_;
};

// The server is installed on purpose: each refusal can then come from missing trust alone, and the
// status list can show a server that was found but not started.
TEST_F(LspCommandsTest, UntrustedRepositoriesRunNoServerButListTheirStatuses) {
    on_path("typescript-language-server");
    EXPECT_EQ(failure("ide_lsp_start", with_repo({{"language", "ts"}})),
              "invalid argument: IDE project trust is required for external language server start");
    EXPECT_EQ(failure("ide_lsp_notify", with_repo({{"language", "ts"}, {"method", "initialized"}})),
              "invalid argument: IDE project trust is required for external language server notification");
    EXPECT_EQ(failure("ide_lsp_request", with_repo({{"language", "ts"}, {"method", "initialize"}})),
              "invalid argument: IDE project trust is required for external language server request");
    EXPECT_EQ(failure("ide_lsp_document_symbols", with_repo({{"language", "ts"}, {"relPath", "a.ts"}})),
              "invalid argument: IDE project trust is required for external language server request");
    EXPECT_EQ(failure("ide_lsp_completion_item_resolve", with_repo({{"language", "ts"}, {"item", Json::object()}})),
              "invalid argument: IDE project trust is required for external language server request");
    // Trust is asked before the language.
    EXPECT_EQ(failure("ide_lsp_start", with_repo({{"language", "python"}})),
              "invalid argument: IDE project trust is required for external language server start");

    // Listing statuses needs no trust, since nothing is started for it. There is one row for each
    // supported language, whether or not its server is installed.
    Ordered statuses = result("ide_lsp_list_statuses", with_repo(Json::object()));
    ASSERT_EQ(statuses.size(), 6u);
    // The keys are compared as a list, so a renamed, added or reordered field fails here as well
    // as a missing one.
    EXPECT_EQ(keys_of(statuses[0]),
              (std::vector<std::string>{"repo_path", "language", "trusted", "status", "command", "pid", "started_at",
                                        "last_activity_at", "idle_ms", "last_error", "exit_code", "restart_count",
                                        "events_queued", "cached_diagnostic_files"}));
    EXPECT_EQ(keys_of(statuses[0]["command"]),
              (std::vector<std::string>{"language", "command", "display_command", "source", "available", "note"}));
    for (const auto& s : statuses) EXPECT_EQ(s["trusted"], false);
    // A row is "stopped" when its command was found but no process runs; without a command it is
    // "missing", as the second half of the test shows.
    EXPECT_EQ(statuses[0]["status"], "stopped");
    // Reading the diagnostics cache without trust gives an empty list, not a failure.
    EXPECT_EQ(result("ide_lsp_list_diagnostics", with_repo(Json::object())), Ordered::array());

    // A PATH that names nothing: six "missing", in their order.
    env_.set("PATH", "");
    statuses = result("ide_lsp_list_statuses", with_repo(Json::object()));
    std::vector<std::string> seen;
    // Language and status are joined into one string, so that a single comparison checks the order
    // of the rows along with their states.
    for (const auto& s : statuses) seen.push_back(s["language"].get<std::string>() + " " + s["status"].get<std::string>());
    EXPECT_EQ(seen, (std::vector<std::string>{"typescript missing", "javascript missing", "php missing", "json missing",
                                              "css missing", "html missing"}));
    // Index 4 is css in the order just checked. A missing server has a null command, and the
    // reason stands in last_error.
    EXPECT_EQ(statuses[4]["last_error"], "no default css language server command was found");
    EXPECT_TRUE(statuses[4]["command"].is_null());
}

TEST_F(LspCommandsTest, ArgumentsAreCheckedBeforeAnythingIsSent) {
    // Without trust every start, request and notification below would stop at the trust gate,
    // before reaching the check it is meant to show.
    trust();
    EXPECT_EQ(failure("ide_lsp_start", with_repo({{"language", "python"}})),
              "invalid argument: unsupported language server language 'python'");
    EXPECT_EQ(failure("ide_lsp_list_diagnostics", with_repo({{"language", "rust"}})),
              "invalid argument: unsupported language server language 'rust'");
    // The method name is checked before the server is looked up: no server runs here, yet "a b"
    // fails on its name, while the well-formed "initialize" further down gets as far as "not
    // running".
    EXPECT_EQ(failure("ide_lsp_request", with_repo({{"language", "ts"}, {"method", "a b"}})),
              "invalid argument: invalid language server method");
    EXPECT_EQ(failure("ide_lsp_notify", with_repo({{"language", "ts"}, {"method", ""}})),
              "invalid argument: invalid language server method");
    // The short name has been resolved by now: "ts" was asked for and the text says "typescript",
    // just as "js" becomes "javascript" below.
    EXPECT_EQ(failure("ide_lsp_request", with_repo({{"language", "ts"}, {"method", "initialize"}})),
              "invalid argument: typescript language server is not running");
    EXPECT_EQ(failure("ide_lsp_notify", with_repo({{"language", "js"}, {"method", "initialized"}})),
              "invalid argument: javascript language server is not running");
    // An explicit null passes the decoding of the arguments and is turned down by the command's
    // own check. Leaving the item out fails earlier, in the decoding, with the differently worded
    // "invalid args" text.
    EXPECT_EQ(failure("ide_lsp_completion_item_resolve", with_repo({{"language", "ts"}, {"item", nullptr}})),
              "invalid argument: completion item must be a JSON object");
    EXPECT_EQ(failure("ide_lsp_completion_item_resolve", with_repo({{"language", "ts"}, {"item", "label"}})),
              "invalid argument: completion item must be a JSON object");
    EXPECT_TRUE(failure("ide_lsp_completion_item_resolve", with_repo({{"language", "ts"}}))
                    .starts_with("invalid args `item` for command `ide_lsp_completion_item_resolve`: "));
    // No php server runs either, so this text also shows that the document is matched to the
    // language before a running server is required.
    EXPECT_EQ(failure("ide_lsp_document_symbols", with_repo({{"language", "php"}, {"relPath", "src/app.ts"}})),
              "invalid argument: path 'src/app.ts' is a typescript file, not a php language server document");
    // The path is checked even though nothing is cached that it could select.
    EXPECT_EQ(failure("ide_lsp_list_diagnostics", with_repo({{"relPath", ".git/x"}})),
              "invalid argument: path '.git/x' targets a reserved IDE directory");
    // A start without an installed server is no failure: its status says "missing".
    env_.set("PATH", "");
    Ordered missing = result("ide_lsp_start", with_repo({{"language", "css"}}));
    EXPECT_EQ(missing["status"], "missing");
    EXPECT_EQ(missing["trusted"], true);
}

TEST_F(LspCommandsTest, TypeScriptServerFromStartToShutdown) {
    trust();
    // The project's own copy of the server, as npm installs it.
    const fs::path npm = source_dir() / "tests/support/npm/node_modules";
    fs::create_directories(root_ / "node_modules/.bin");
    // Three links imitate an npm install: the server package, the TypeScript package whose
    // tsserver it drives, and the entry in .bin. Nothing is put into bin_, so the server has to be
    // found inside the project.
    fs::create_symlink(npm / "typescript-language-server", root_ / "node_modules/typescript-language-server");
    fs::create_symlink(npm / "typescript", root_ / "node_modules/typescript");
    fs::create_symlink(npm_bin() / "typescript-language-server", root_ / "node_modules/.bin/typescript-language-server");
    write_file(root_ / "tsconfig.json", R"({"compilerOptions":{"strict":true,"noEmit":true}})");
    write_file(root_ / "src/a.ts", "export class Parser {\n  parse(s: string): string { return s; }\n}\nlet v: string = 1;\n");

    // The padded capitals show that the name is trimmed and lowercased; the later start with
    // "typescript" must reach the same server.
    Ordered started = result("ide_lsp_start", with_repo({{"language", " TS "}}));
    EXPECT_EQ(started["status"], "running");
    EXPECT_EQ(started["command"]["source"], "node_modules");
    EXPECT_EQ(started["restart_count"], 0);
    // Kept to tell a server that is still running from a restarted one.
    const auto pid = started["pid"];

    Json init = open("typescript", "src/a.ts", "typescript");
    // Request ids count from 1 for each started server. Notifications take none, so the document
    // symbols asked for after two notifications get id 2.
    EXPECT_EQ(init["id"], 1);
    EXPECT_EQ(init["timed_out"], false);
    EXPECT_TRUE(init["response"]["result"]["capabilities"].contains("documentSymbolProvider")) << init.dump();

    // Diagnostics arrive as a notification at a time of the server's choosing, so the cache is
    // polled until they are there.
    ASSERT_TRUE(within([&] { return has_problems("src/a.ts"); })) << diagnostics("src/a.ts").dump();
    // The wait above has shown that exactly one entry exists, so taking the first is valid.
    Ordered published = diagnostics("src/a.ts")[0];
    EXPECT_EQ(keys_of(published), (std::vector<std::string>{"repo_path", "language", "uri", "rel_path", "version",
                                                            "diagnostics", "diagnostic_count", "truncated", "updated_at"}));
    bool ts2322 = false;
    // Searches the whole list, because the server may report further problems in the same file and
    // their order is not fixed.
    for (const auto& d : published["diagnostics"])
        ts2322 = ts2322 || (d["code"] == 2322 && d["range"]["start"]["line"] == 3);
    EXPECT_TRUE(ts2322) << published.dump();

    Ordered symbols = result("ide_lsp_document_symbols", with_repo({{"language", "typescript"}, {"relPath", "src/a.ts"}}));
    EXPECT_EQ(keys_of(symbols), (std::vector<std::string>{"repo_path", "language", "id", "response", "timed_out"}));
    EXPECT_EQ(symbols["id"], 2);
    EXPECT_EQ(symbols["response"]["result"][0]["name"], "Parser") << symbols.dump();

    // A start while the server runs gives back the running process instead of a second one.
    EXPECT_EQ(result("ide_lsp_start", with_repo({{"language", "typescript"}}))["pid"], pid) << "still the same server";
    Ordered running = result("ide_lsp_list_statuses", with_repo(Json::object()))[0];
    EXPECT_EQ(running["status"], "running");
    EXPECT_EQ(running["cached_diagnostic_files"], 1);

    // The protocol ends a session in two steps: the "shutdown" request, then the "exit"
    // notification. A server that gets "exit" without the request before it is meant to leave with
    // code 1, so the order matters for the exit code checked below.
    Ordered shutdown = result("ide_lsp_request", with_repo({{"language", "ts"}, {"method", "shutdown"}, {"timeoutMs", 30000}}));
    EXPECT_EQ(shutdown["response"]["result"], nullptr);
    result("ide_lsp_notify", with_repo({{"language", "ts"}, {"method", "exit"}}));
    // The process ends some time after the notification was sent, hence the wait. "crashed" is the
    // status of any ended process here, a clean end included; the exit code of 0 tells the two
    // apart.
    ASSERT_TRUE(within([&] { return result("ide_lsp_list_statuses", with_repo(Json::object()))[0]["status"] == "crashed"; }));
    Ordered ended = result("ide_lsp_list_statuses", with_repo(Json::object()))[0];
    EXPECT_EQ(ended["exit_code"], 0);
    EXPECT_EQ(failure("ide_lsp_request", with_repo({{"language", "ts"}, {"method", "shutdown"}})),
              "invalid argument: typescript language server is not running");

    // Starting after the end makes a new process and counts as a restart, so restart_count goes
    // from 0 to 1 while the pid changes.
    Ordered again = result("ide_lsp_start", with_repo({{"language", "typescript"}}));
    EXPECT_EQ(again["restart_count"], 1);
    EXPECT_NE(again["pid"], pid);
    EXPECT_EQ(open("typescript", "src/a.ts", "typescript")["id"], 1) << "ids count from 1 again";
}

// The servers are not shut down between the rounds, so by the last one three have been started for
// the same repository. They are told apart by language, and has_problems() selects by file, so one
// server's findings cannot pass for another's.
TEST_F(LspCommandsTest, CssJsonAndHtmlServersReportABrokenFile) {
    trust();
    struct Case {
        // The program name serves twice: as the link made in bin_ and as the first word expected
        // in the started command.
        std::string language, program, rel, text;
    };
    // Each text breaks its own language: a declaration without a colon in css, a doubled comma and
    // a missing value in json. In html the fault sits in a style attribute, so the server must
    // check embedded css to find it.
    for (const Case& c : std::vector<Case>{
             {"css", "vscode-css-language-server", "a.css", "a { color: red;; \n  foo }\n.b { colr: 1px }\n"},
             {"json", "vscode-json-language-server", "a.json", "{\"a\": 1,,\n \"b\": }\n"},
             {"html", "vscode-html-language-server", "a.html", "<html><body><div style=\"color: red;; foo\"></div></body></html>\n"},
         }) {
        on_path(c.program);
        write_file(root_ / c.rel, c.text);
        Ordered started = result("ide_lsp_start", with_repo({{"language", c.language}}));
        EXPECT_EQ(started["status"], "running") << c.language;
        // The command keeps the bare program name for a server found through PATH, and the source
        // says "path", where the TypeScript test sees "node_modules".
        EXPECT_EQ(started["command"]["command"][0], c.program);
        EXPECT_EQ(started["command"]["source"], "path");
        open(c.language, c.rel, c.language);
        EXPECT_TRUE(within([&] { return has_problems(c.rel); })) << c.language << ": " << diagnostics(c.rel).dump();
    }
}

// clangd is not linked into bin_, so it must be installed in one of the system folders that
// SetUp() leaves on PATH.
TEST_F(LspCommandsTest, IntelephensePyrightAndClangdAnswerTheirDocumentsSymbols) {
    trust();
    on_path("intelephense");
    on_path("pyright-langserver");
    write_file(root_ / "src/parser.php", "<?php\nclass Parser {\n  public function parse($s) { return $s; }\n}\n");
    write_file(root_ / "src/parser.py", "class Parser:\n    def parse(self, s):\n        return s\n");
    write_file(root_ / "src/parser.c", "struct Parser { int depth; };\nint parse(struct Parser *p) { return p->depth; }\n");

    // intelephense has its row; pyright and clangd are started with a command made by hand under
    // a language name of their own, and then driven like any other.
    ASSERT_EQ(result("ide_lsp_start", with_repo({{"language", "php"}}))["command"]["command"][0], "intelephense");
    // The commands would refuse "python" and "c" as unsupported languages, so this test calls the
    // functions beneath them, which take the language as a plain key.
    ide::start_language_server_with(root_, "python",
                                    ide::new_language_server_command("python", {"pyright-langserver", "--stdio"}, "path", "pyright"));
    ide::start_language_server_with(root_, "c", ide::new_language_server_command("c", {"clangd"}, "path", "clangd"));

    auto request = [&](const std::string& language, const std::string& method, Json params) {
        return ide::lsp_send_request(root_, language, method, params, 30000);
    };
    struct Case {
        std::string language, rel, language_id;
    };
    for (const Case& c : std::vector<Case>{{"php", "src/parser.php", "php"},
                                           {"python", "src/parser.py", "python"},
                                           {"c", "src/parser.c", "c"}}) {
        // Unlike open(), this handshake does not announce workspace/configuration, so it does not
        // invite these servers to ask for settings.
        ide::IdeLspResponse init = request(c.language, "initialize",
                                           {{"processId", nullptr},
                                            {"rootUri", "file://" + path_},
                                            {"capabilities", {{"textDocument", {{"documentSymbol", {{"hierarchicalDocumentSymbolSupport", true}}}}}}}});
        ASSERT_FALSE(init.timed_out) << c.language;
        // Ids are counted for each server separately, so all three begin at 1 although they belong
        // to one repository.
        EXPECT_EQ(init.id, 1u);
        ide::lsp_send_notification(root_, c.language, "initialized", Json::object());
        ide::lsp_send_notification(root_, c.language, "textDocument/didOpen",
                                   Json{{"textDocument",
                                     {{"uri", uri(c.rel)}, {"languageId", c.language_id}, {"version", 1},
                                      {"text", read_file(root_ / c.rel)}}}});
        const Json doc = {{"textDocument", {{"uri", uri(c.rel)}}}};
        // A server may still be reading the project when the first request comes: asked again.
        std::string names;
        // Every round sends a new request. Failing with ASSERT leaves the whole test, as the
        // shutdown below makes no sense for a server that never answered.
        ASSERT_TRUE(within([&] {
            ide::IdeLspResponse symbols = request(c.language, "textDocument/documentSymbol", doc);
            // Cleared in each round, so that a failure prints the names of the last answer and not
            // a pile of all of them.
            names.clear();
            // An answer may be absent after a time-out, carry an error instead of a result, or
            // have a null result; all of these count as "not yet" and are tried again.
            if (symbols.response && symbols.response->contains("result") && symbols.response->at("result").is_array())
                for (const Json& s : symbols.response->at("result")) names += s.value("name", std::string()) + " ";
            return names.find("Parser") != std::string::npos;
        })) << c.language << ": " << names;

        ide::IdeLspResponse shutdown = request(c.language, "shutdown", nullptr);
        EXPECT_FALSE(shutdown.timed_out) << c.language;
        ide::lsp_send_notification(root_, c.language, "exit", std::nullopt);
        // Each server must be seen to end before the next language begins, and before its exit
        // code is read.
        ASSERT_TRUE(within([&] { return ide::language_server_status(root_, c.language).status == "crashed"; })) << c.language;
        EXPECT_EQ(ide::language_server_status(root_, c.language).exit_code, 0) << c.language;
    }
}

// trust() is not called and no server is linked, so whatever is answered here comes from the
// built-in index.
TEST_F(LspCommandsTest, TheBuiltInIndexAnswersWithoutServerOrTrust) {
    write_file(root_ / "src/a.ts", "import { loadUser } from './b';\nloadUser(1);\n");
    write_file(root_ / "src/b.ts", "export function loadUser(id: number) {}\n");
    // An optional limit may be given as null, which is accepted like a value left out.
    Ordered symbols = result("ide_document_symbols", with_repo({{"relPath", "src/b.ts"}, {"maxSymbols", nullptr}}));
    EXPECT_EQ(keys_of(symbols), (std::vector<std::string>{"repo_path", "rel_path", "language", "symbols", "truncated"}));
    EXPECT_EQ(keys_of(symbols["symbols"][0]), (std::vector<std::string>{"name", "kind", "language", "rel_path", "line",
                                                                        "column", "end_line", "detail", "container_name"}));
    Ordered hover = result("ide_hover_info", with_repo({{"relPath", "src/a.ts"}, {"line", 2}, {"column", 3}}));
    EXPECT_EQ(keys_of(hover), (std::vector<std::string>{"repo_path", "rel_path", "language", "symbol", "line", "column",
                                                        "contents", "definitions"}));
    EXPECT_EQ(hover["contents"], Ordered::parse(R"(["function loadUser","function loadUser(id: number) {}","src/b.ts:1:17"])"));
    Ordered lookup = result("ide_definition_lookup", with_repo({{"relPath", "src/a.ts"}, {"line", 2}, {"column", 3}}));
    EXPECT_EQ(keys_of(lookup), (std::vector<std::string>{"repo_path", "rel_path", "language", "symbol", "definitions", "truncated"}));
    EXPECT_EQ(keys_of(lookup["definitions"][0]),
              (std::vector<std::string>{"rel_path", "line", "column", "name", "kind", "language", "detail"}));
    EXPECT_EQ(failure("ide_hover_info", with_repo({{"relPath", "src/a.ts"}, {"line", 9}, {"column", 1}})),
              "invalid argument: line 9 is outside the file");
    EXPECT_TRUE(failure("ide_hover_info", with_repo({{"relPath", "src/a.ts"}, {"line", -1}, {"column", 1}}))
                    .starts_with("invalid args `line` for command `ide_hover_info`"));
}

}  // namespace
}  // namespace qm::test
