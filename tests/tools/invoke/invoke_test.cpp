// The headless driver run as a program, the way end-to-end tests and benchmarks use it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>
#include <sstream>
#include <thread>

#include <httplib.h>
#include <signal.h>
#include <sys/stat.h>

#include "app/command_bindings.hpp"
#include "features/bridge/capabilities.hpp"
#include "background.hpp"
#include "ports.hpp"
#include "git_repo.hpp"
#include "invoke.hpp"
#include "temp_env.hpp"

namespace qm::test {
namespace {

using Json = nlohmann::json;

// A command of this build whose area is not built yet (any will do); empty when none is left.
std::string unbound_name() {
    auto names = qm::app::unbound_commands();
    return names.empty() ? std::string() : std::string(names.front());
}

std::vector<Json> json_lines(const std::string& text) {
    std::vector<Json> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(Json::parse(line));
    return out;
}

TEST(Invoke, OneCommandPrintsItsAnswerAndExitStatus) {
    TempEnv env;
    const struct {
        std::vector<std::string> args;
        int exit_code;
        Json printed;
    } cases[] = {
        {{"distribution_channel"}, 0, "direct"},
        {{"autostart_supported", "{}"}, 0, true},
        {{"prepare_windows_update_relaunch", R"({"version":"3.0.3"})"}, 0, nullptr},
        {{"prepare_windows_update_relaunch", R"({"version":5})"}, 1,
         "invalid args `version` for command `prepare_windows_update_relaunch`: invalid type: integer `5`, "
         "expected a string"},
        {{"updater_trace"}, 1,
         "invalid args `message` for command `updater_trace`: command updater_trace missing required key message"},
        {{"no_such_command"}, 1, "Command no_such_command not found"},
        {{"Repo_log", "{}"}, 1, "Command Repo_log not found"},
    };
    if (auto name = unbound_name(); !name.empty()) {
        auto r = run_invoke({name, R"({"path":"/tmp"})"});
        EXPECT_EQ(r.exit_code, 1) << name;
        EXPECT_EQ(r.out, Json("Command " + name + " is not available in this build yet").dump() + "\n");
    }
    for (const auto& c : cases) {
        auto r = run_invoke(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.args[0] << "\n" << r.err;
        EXPECT_EQ(r.out, c.printed.dump() + "\n") << c.args[0];
    }
}

TEST(Invoke, BadUsageExitsWithStatusTwo) {
    TempEnv env;
    const std::vector<std::string> cases[] = {
        {},
        {"distribution_channel", "{not json"},
        {"distribution_channel", "{}", "extra"},
        {"--serve", "extra"},
        {"--serve", "--bridge", "extra"},
    };
    for (const auto& args : cases) {
        auto r = run_invoke(args);
        EXPECT_EQ(r.exit_code, 2) << (args.empty() ? "" : args[0]);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("usage: quillmoor-invoke"), std::string::npos) << r.err;
    }
    EXPECT_NE(run_invoke({"distribution_channel", "[1,"}).err.find("not valid JSON"), std::string::npos);
}

// With --bridge the driver serves the loopback bridge meanwhile, as the program does: a client
// reaches it while the driver answers commands about it.
TEST(Invoke, ServeWithTheBridgeListensMeanwhile) {
    if (!bridge::smoke_mode_compiled()) GTEST_SKIP() << "needs smoke mode to hand the tokens to the client";
    TempEnv env;
    const auto port = free_port();
    env.set("QVX_TEST_BRIDGE_PORT", std::to_string(port));
    // No keyring here: the tokens go to a smoke folder.
    env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    const auto caps = env.root() / "caps";
    env.set("QVX_SMOKE_CAP_DIR", caps.string());
    const auto fifo = env.root() / "requests";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    BackgroundProcess driver({"sh", "-c", "exec \"$0\" --serve --bridge < \"$1\"", invoke_program().string(), fifo.string()},
                             env.root() / "driver.log");
    std::FILE* requests = std::fopen(fifo.c_str(), "w");
    ASSERT_TRUE(requests);
    for (int i = 0; i < 400 && !std::filesystem::exists(caps / "ready"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_TRUE(std::filesystem::exists(caps / "ready")) << driver.output();
    httplib::Client client("127.0.0.1", port);
    auto health = client.Get("/health", {{"Authorization", "Bearer " + read_file(caps / "mcp-session-read")}});
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    std::fputs("{\"cmd\":\"mcp_security_status\",\"id\":1}\n", requests);
    std::fclose(requests);
    ASSERT_EQ(driver.wait_exit(std::chrono::seconds(20)), 0) << driver.output();
    EXPECT_NE(driver.output().find(R"("authenticated":true)"), std::string::npos) << driver.output();
    EXPECT_NE(driver.output().find(R"("smoke_mode":true)"), std::string::npos) << driver.output();
}

TEST(Invoke, UsesTheProcessFolders) {
    TempEnv env;
    env.set("QVX_UPDATER_TRACE", "1");
    auto r = run_invoke({"updater_trace", R"({"message":"from the driver"})"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "null\n");
    auto log = read_file(env.data_home() / "zorvharbor/quillmoor/updater.log");
    EXPECT_NE(log.find("from the driver"), std::string::npos) << log;
}

TEST(Invoke, ServeAnswersOneLinePerRequest) {
    TempEnv env;
    // A request with an id that answers a failure without waiting for anything.
    const std::string unbound = unbound_name().empty() ? "no_such_command_x" : unbound_name();
    const std::string input =
        R"({"cmd":"distribution_channel"})"
        "\n"
        R"({"cmd":")" + unbound + R"(","args":{"path":"/x"},"id":1})"
        "\n"
        R"({"cmd":"nope_command","id":"b"})"
        "\n"
        "\n"
        R"({"cmd":"prepare_windows_update_relaunch","args":{"version":5}})"
        "\n"
        "this is not json\n"
        R"({"cmd":"autostart_supported","args":{},"id":[3]})"
        "\n"
        R"({"cmd":"updater_trace","args":{"message":"m"}})";  // the last line has no newline
    auto r = run_invoke({"--serve"}, input);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    auto lines = json_lines(r.out);
    ASSERT_EQ(lines.size(), 7u) << r.out;

    // Requests without an id are answered in order, each before the next line is read.
    std::vector<Json> without_id;
    std::map<std::string, Json> by_id;
    for (const auto& line : lines) {
        if (line.contains("id")) by_id[line["id"].dump()] = line;
        else without_id.push_back(line);
    }
    ASSERT_EQ(without_id.size(), 4u) << r.out;
    EXPECT_EQ(without_id[0], Json::parse(R"({"ok":true,"value":"direct"})"));
    EXPECT_EQ(without_id[1]["ok"], false);
    EXPECT_EQ(without_id[1]["error"],
              "invalid args `version` for command `prepare_windows_update_relaunch`: invalid type: integer `5`, "
              "expected a string");
    EXPECT_EQ(without_id[2]["ok"], false);  // the line that is no JSON
    EXPECT_EQ(without_id[3], Json::parse(R"({"ok":true,"value":null})"));

    const std::string unbound_text = unbound_name().empty() ? "Command " + unbound + " not found"
                                                            : "Command " + unbound + " is not available in this build yet";
    EXPECT_EQ(by_id["1"], (Json{{"ok", false}, {"error", unbound_text}, {"id", 1}}));
    EXPECT_EQ(by_id["\"b\""], Json::parse(R"({"ok":false,"error":"Command nope_command not found","id":"b"})"));
    EXPECT_EQ(by_id["[3]"], Json::parse(R"({"ok":true,"value":true,"id":[3]})"));
}

// The arguments are read as sent: a key given twice fails the call instead of one of its values
// being taken (which made git_init create the second folder), in both forms of the driver.
TEST(Invoke, AKeyGivenTwiceFailsTheCallAndTouchesNothing) {
    TempEnv env;
    const auto base = env.root() / "made";
    const std::string first = (base / "first").string();
    const std::string second = (base / "second").string();
    const std::string args =
        R"({"req":{"destination":")" + first + R"(","destination":")" + second + R"("}})";
    const std::string failure = "invalid args `req` for command `git_init`: duplicate field `destination`";

    auto single = run_invoke({"git_init", args});
    EXPECT_EQ(single.exit_code, 1) << single.err;
    EXPECT_EQ(single.out, Json(failure).dump() + "\n");

    auto served = run_invoke({"--serve"}, R"({"cmd":"git_init","args":)" + args + R"(,"id":1})" "\n");
    EXPECT_EQ(served.exit_code, 0) << served.err;
    EXPECT_EQ(json_lines(served.out), std::vector<Json>{(Json{{"ok", false}, {"error", failure}, {"id", 1}})});

    EXPECT_FALSE(std::filesystem::exists(base / "first"));
    EXPECT_FALSE(std::filesystem::exists(base / "second"));
}

// A request nested far beyond the reader's limit is refused as it is read; the driver lives on.
TEST(Invoke, ServeRefusesOverDeepRequestsAndGoesOn) {
    TempEnv env;
    const std::string deep = std::string(90000, '[') + std::string(90000, ']');
    const std::string input = R"({"id":1,"cmd":"distribution_channel","args":{"x":)" + deep + "}}\n" +
                              R"({"id":2,"cmd":"distribution_channel","args":{"x":)" + deep.substr(0, 200) + "\n" +
                              R"({"id":3,"cmd":"distribution_channel"})" "\n" +
                              // A byte-order mark before a request: refused, and the answer says which.
                              "\xEF\xBB\xBF" R"({"id":4,"cmd":"distribution_channel"})" "\n";
    auto r = run_invoke({"--serve"}, input);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    auto lines = json_lines(r.out);
    ASSERT_EQ(lines.size(), 4u) << r.out.substr(0, 400);
    std::map<int, Json> by_id;
    for (const auto& line : lines) by_id[line["id"].get<int>()] = line;
    EXPECT_EQ(by_id[1]["ok"], false);
    EXPECT_EQ(by_id[1]["error"],
              "invalid request: arrays and objects are nested more than 128 levels deep (recursion limit exceeded at "
              "line 1 column 176)");
    EXPECT_EQ(by_id[2]["error"], by_id[1]["error"]);
    EXPECT_EQ(by_id[3], Json::parse(R"({"ok":true,"value":"direct","id":3})"));
    EXPECT_EQ(by_id[4],
              (Json{{"ok", false}, {"error", R"(invalid request: expected {"cmd":NAME,"args":{...}})"}, {"id", 4}}));

    // One argument of a program is at most 128 KiB long.
    const std::string deep_arg = std::string(60000, '[') + std::string(60000, ']');
    auto single = run_invoke({"distribution_channel", R"({"x":)" + deep_arg + "}"});
    EXPECT_EQ(single.exit_code, 2);
    EXPECT_NE(single.err.find("the argument cannot be read: arrays and objects are nested more than 128 levels deep"),
              std::string::npos)
        << single.err.substr(0, 400);
}

// An event whose payload is a record reaches the caller with the record's keys in their declared
// order, as a command's answer does, not sorted by a JSON value on the way.
TEST(Invoke, RecordEventsKeepTheirKeyOrder) {
    TempEnv env;
    GitRepo repo(env.root() / "r");
    repo.commit_file("a.txt", "a\n", "a");
    auto r = run_invoke({"batch_run", nlohmann::ordered_json{{"op", {{"kind", "fetch"}}}, {"paths", {repo.path().string()}}}.dump()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<nlohmann::ordered_json> progress;
    std::istringstream in(r.err);
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with("{\"event\"")) continue;
        auto event = nlohmann::ordered_json::parse(line);
        if (event["event"] == "batch::progress") progress.push_back(event["payload"]);
    }
    ASSERT_FALSE(progress.empty()) << r.err;
    for (const auto& p : progress) {
        std::vector<std::string> keys;
        for (const auto& [key, value] : p.items()) keys.push_back(key);
        EXPECT_EQ(keys, (std::vector<std::string>{"op", "path", "name", "stage", "stdout", "stderr", "exit_code", "error"}))
            << p.dump();
    }
}

// Once its input has closed, the driver waits for the answers still owed only up to its bound,
// then names on standard error what it abandons and exits with status 3: a job that never ends
// (here an image scan whose scanner sleeps) cannot keep it alive, with or without an id, and the lines
// still unread when a request without an id hangs are counted as not started.
TEST(Invoke, ServeShutdownAbandonsAJobThatDoesNotEnd) {
    struct Case {
        const char* what;
        std::string input;
        std::vector<Json> answers;
        std::string named;
    };
    TempEnv env;
    const auto bin = env.root() / "bin";
    std::filesystem::create_directories(bin);
    const auto pids = env.root() / "pids";
    write_file(bin / "trivy", "#!/bin/sh\necho $$ >> '" + pids.string() + "'\nexec sleep 120\n");
    ::chmod((bin / "trivy").c_str(), 0755);
    env.set("PATH", bin.string() + ":" + std::getenv("PATH"));
    env.set("QM_SERVE_SHUTDOWN_SECONDS", "1");
    const std::string build = Json{{"cmd", "image_vuln_scan"}, {"args", {{"image", "alpine:3"}}}}.dump();
    const std::string quick = R"({"cmd":"distribution_channel","id":2})";
    for (const Case& c : std::vector<Case>{
             {"with an id", build.substr(0, build.size() - 1) + R"(,"id":1})" "\n" + quick + "\n",
              {Json::parse(R"({"ok":true,"value":"direct","id":2})")},
              "stopping without the answers of: image_vuln_scan (id 1)"},
             {"without an id", build + "\n" + quick + "\n", {}, "stopping without the answers of: image_vuln_scan; and 1 request line(s) not started"},
         }) {
        SCOPED_TRACE(c.what);
        auto r = run_invoke({"--serve"}, c.input);
        EXPECT_EQ(r.exit_code, 3) << r.err;
        EXPECT_EQ(json_lines(r.out), c.answers) << r.out;
        EXPECT_NE(r.err.find("quillmoor-invoke: the input has closed; " + c.named + "\n"), std::string::npos) << r.err;
    }
    std::istringstream started(read_file(pids));
    for (std::string pid; std::getline(started, pid);) ::kill(std::stoi(pid), SIGKILL);
}

TEST(Invoke, ServeWithNoInputEndsAtOnce) {
    TempEnv env;
    auto r = run_invoke({"--serve"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace qm::test
