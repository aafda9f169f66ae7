// Step actions against real components: sh scripts (stderr only, exit 3, killed, hanging), a
// 127.0.0.1 HTTP recorder, the fake AI service, repository status of real repositories, and
// values that must never run as shell text or show a secret.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "fake_ai_server.hpp"
#include "features/automation/store.hpp"
#include "features/automation/workflow/run.hpp"
#include "git_repo.hpp"
#include "local_server.hpp"
#include "recording_app.hpp"
#include "temp_env.hpp"

namespace qm::automation {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace std::chrono_literals;

class Steps : public ::testing::Test {
protected:
    void SetUp() override {
        reset_automation_workflows_for_tests();
        work_ = fs::canonical(env_.root());
    }
    void TearDown() override { reset_automation_workflows_for_tests(); }

    WorkflowRunResult run(const std::string& yaml, const WorkflowVars& payload = {}) {
        return run_workflow_yaml(app_, "wf-test", yaml, "test", payload, options_);
    }
    // The only log entry of a one-step run.
    StepLogEntry only(const std::string& yaml) {
        auto r = run(yaml);
        EXPECT_EQ(r.log.size(), 1u) << yaml;
        return r.log.empty() ? StepLogEntry{} : r.log[0];
    }

    test::NoProxy no_proxy_;
    test::TempEnv env_;
    fs::path work_;
    std::shared_ptr<call::AppHandle> app_;
    RunOptions options_;
};

TEST_F(Steps, ShellCommandsReportTheirOutputsAndExitStatus) {
    struct Row {
        const char* shell;
        bool success;
        const char* text;  // output on success, error on failure
    };
    const Row rows[] = {
        {"echo hi", true, "hi\n"},
        {"echo only-err >&2", true, "only-err\n"},
        {"exit 3", false, "exit 3: "},
        {"echo out; exit 2", false, "exit 2: out\n"},
        {"echo out; echo err >&2; exit 2", false, "exit 2: err\n"},
        {"echo bye >&2; kill -KILL $$", false, "exit -1: bye\n"},
        {"read line; echo \"[$line]\"", true, "[]\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.shell);
        const StepLogEntry e = only(std::string("name: s\nsteps:\n  - shell: '") + r.shell + "'\n");
        EXPECT_EQ(e.kind, "shell");
        EXPECT_EQ(e.success, r.success);
        EXPECT_EQ(r.success ? e.output : e.error.value_or("<none>"), r.text);
    }
    const StepLogEntry missing = only("name: s\nsteps:\n  - shell: echo no\n    cwd: /no/such/folder\n");
    EXPECT_EQ(missing.error, "No such file or directory (os error 2)");
}

TEST_F(Steps, AHangingCommandIsStoppedWithEverythingItStarted) {
    options_.shell_time_limit = 2s;
    const fs::path pid_file = work_ / "child.pid";
    const auto result = run("name: hang\nsteps:\n  - shell: 'sleep 30 & echo $! > " + pid_file.string() +
                            "; echo started >&2; wait'\n");
    ASSERT_EQ(result.log.size(), 1u);
    EXPECT_EQ(result.log[0].error, "timed out after 2 s; the command and everything it started were stopped: started\n");
    EXPECT_EQ(result.error,
              "step 'shell' failed: timed out after 2 s; the command and everything it started were stopped: started\n");
    const pid_t child = std::stoi(test::read_file(pid_file));
    // The background child went with the group (gone, or a zombie awaiting its reaper).
    bool stopped = false;
    for (int i = 0; i < 200 && !stopped; ++i) {
        const std::string stat = test::read_file("/proc/" + std::to_string(child) + "/stat");
        stopped = stat.empty() || stat.find(") Z") != std::string::npos;
        if (!stopped) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(stopped) << "pid " << child << " still runs";
}

TEST_F(Steps, VariablesInShellLinesAreNeverRunAsShellText) {
    const std::string dir = work_.string();
    for (const char* value : {"$(touch X)", "`touch X`", "'; touch X; '", "\"; touch X; \""}) {
        SCOPED_TRACE(value);
        const auto r = run("name: s\nsteps:\n  - shell: 'echo ${v}; echo \"${v}\"'\n    cwd: " + dir + "\n",
                           {{"v", value}});
        ASSERT_TRUE(r.success) << r.error.value_or("");
        EXPECT_EQ(r.log[0].output, std::string(value) + "\n" + value + "\n");
        EXPECT_FALSE(fs::exists(work_ / "X"));
    }
    const auto lines = run("name: s\nsteps:\n  - shell: 'echo \"${v}\"'\n    cwd: " + dir + "\n", {{"v", "a\ntouch X"}});
    EXPECT_EQ(lines.log.at(0).output, "a\ntouch X\n");
    EXPECT_FALSE(fs::exists(work_ / "X"));
    // The same value through env stays a value too.
    const auto env = run("name: s\nsteps:\n  - shell: 'echo \"$GREETING\"'\n    cwd: " + dir + "\n    env:\n      GREETING: '${v}!'\n",
                         {{"v", "$(touch X)"}});
    EXPECT_EQ(env.log[0].output, "$(touch X)!\n");
    EXPECT_FALSE(fs::exists(work_ / "X"));
}

TEST_F(Steps, BuiltInRunSteps) {
    struct Row {
        const char* step;
        bool success;
        const char* text;
    };
    const Row rows[] = {
        {"run: qvx.echo\n    with:\n      text: hi ${who}", true, "hi Ann"},
        {"run: qvx.echo\n    with:\n      text: 5", true, ""},
        {"run: qvx.echo", true, ""},
        {"run: QVX.ECHO", false, "unknown run-step `QVX.ECHO`. Supported: qvx.bulk_status, qvx.echo, qvx.push"},
        {"run: ${who}", false, "unknown run-step `${who}`. Supported: qvx.bulk_status, qvx.echo, qvx.push"},
        {"run: qvx.push", false, "qvx.push needs `repo_path`: the repository to push"},
        {"run: qvx.push\n    with:\n      repo_path: work", false, "qvx.push needs an absolute `repo_path`, not work"},
        {"run: qvx.push\n    with:\n      repo_path: /x\n      args: --tags", false,
         "qvx.push takes `args` as a list of texts (the arguments after git push)"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.step);
        const auto result = run(std::string("name: s\nsteps:\n  - ") + r.step + "\n", {{"who", "Ann"}});
        ASSERT_EQ(result.log.size(), 1u);
        EXPECT_EQ(result.log[0].kind, "run");
        EXPECT_EQ(result.log[0].success, r.success);
        EXPECT_EQ(r.success ? result.log[0].output : result.log[0].error.value_or(""), r.text);
    }
}

TEST_F(Steps, BulkStatusListsTheConfiguredRepositoriesByFilter) {
    const fs::path root = work_ / "repos";
    test::GitRepo clean(root / "clean");
    clean.commit_file("a.txt", "a\n", "first");
    test::GitRepo dirty(root / "dirty");
    dirty.commit_file("a.txt", "a\n", "first");
    dirty.write("a.txt", "changed\n");
    const auto status = [&](const char* filter) {
        const auto r = run(std::string("name: s\nsteps:\n  - run: qvx.bulk_status\n    with:\n      filter: ") + filter +
                           "\n");
        return r.log.at(0).output;
    };
    EXPECT_EQ(status("all"), "[]") << "no settings, no repositories";
    test::write_file(env_.program_config_dir() / "config.toml",
                     "roots = [\"" + root.string() + "\"]\nextra_paths = []\nmax_depth = 2\nrefresh_interval_secs = 60\n"
                     "auto_fetch = false\ntheme = \"dark\"\n");
    const std::string c = fs::canonical(root / "clean").string(), d = fs::canonical(root / "dirty").string();
    EXPECT_EQ(status("dirty"), R"([{"ahead":0,"behind":0,"branch":"main","dirty":true,"name":"dirty","path":")" + d + "\"}]");
    EXPECT_EQ(status("clean"), R"([{"ahead":0,"behind":0,"branch":"main","dirty":false,"name":"clean","path":")" + c + "\"}]");
    EXPECT_EQ(Json::parse(status("Dirty")).size(), 2u) << "filters are exact; any other lists all";
    EXPECT_EQ(status("ahead"), "[]");
}

// A recorder on 127.0.0.1: every request is kept; the path decides the answer.
struct Recorder {
    struct Seen {
        std::string method, path, body, content_type, user_agent, token;
        bool has_user_agent = false;
    };
    std::mutex m;
    std::vector<Seen> seen;
    test::LocalServer server{[this](httplib::Server& s) {
        auto handler = [this](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard lock(m);
                seen.push_back({req.method, req.path, req.body, req.get_header_value("Content-Type"),
                                req.get_header_value("User-Agent"), req.get_header_value("X-Token"),
                                req.has_header("User-Agent")});
            }
            if (req.path == "/missing") {
                res.status = 404;
                res.set_content("Not Found", "text/plain");
            } else if (req.path == "/long-error") {
                res.status = 500;
                res.set_content(std::string(2000, 'e'), "text/plain");
            } else if (req.path == "/empty") {
                res.status = 204;
            } else if (req.path == "/echo-token") {
                res.set_content("token=" + req.get_header_value("X-Token"), "text/plain");
            } else {
                res.set_content("ok:" + req.body, "text/plain");
            }
        };
        s.Get(".*", handler);
        s.Post(".*", handler);
        s.Put(".*", handler);
        s.Patch(".*", handler);
        s.Delete(".*", handler);
        s.Options(".*", handler);
    }};
    Seen last() {
        std::lock_guard lock(m);
        return seen.empty() ? Seen{} : seen.back();
    }
    std::size_t count() {
        std::lock_guard lock(m);
        return seen.size();
    }
};

TEST_F(Steps, HttpRequestsSendOnlyWhatTheStepNames) {
    Recorder rec;
    const std::string base = rec.server.origin();
    const auto http = [&](const std::string& fields) {
        return run("name: h\nsteps:\n  - http:\n" + fields, {{"n", 7}}).log.at(0);
    };
    auto posted = http("      url: " + base + "/hook\n      method: post\n      body: hello\n");
    EXPECT_TRUE(posted.success);
    EXPECT_EQ(posted.output, "ok:\"hello\"");
    EXPECT_EQ(rec.last().method, "POST");
    EXPECT_EQ(rec.last().body, "\"hello\"");
    EXPECT_EQ(rec.last().content_type, "application/json");
    EXPECT_FALSE(rec.last().has_user_agent) << rec.last().user_agent;

    http("      url: " + base + "/hook\n      method: PUT\n      headers:\n        Content-Type: text/plain\n"
         "      body: {\"n\": \"${n}\"}\n");
    EXPECT_EQ(rec.last().content_type, "text/plain");
    EXPECT_EQ(rec.last().body, R"({"n":"7"})") << "the body is interpolated later";

    const std::size_t before = rec.count();
    auto head = http("      url: " + base + "/hook\n      method: HEAD\n");
    EXPECT_EQ(head.error, "unsupported HTTP method `HEAD`");
    auto file = http("      url: file:///etc/passwd\n");
    EXPECT_EQ(file.error, "only http:// and https:// addresses can be requested");
    EXPECT_EQ(rec.count(), before) << "refused requests send nothing";

    EXPECT_EQ(http("      url: " + base + "/missing\n").error, "HTTP 404: Not Found");
    EXPECT_EQ(http("      url: " + base + "/long-error\n").error,
              "HTTP 500: " + std::string(512, 'e') + "\n[... truncated]");
    auto empty = http("      url: " + base + "/empty\n      method: delete\n");
    EXPECT_TRUE(empty.success);
    EXPECT_EQ(empty.output, "");
}

TEST_F(Steps, SecretsComeFromTheStoreAndNeverShowInWhatTheRunReports) {
    Recorder rec;
    options_.secret = [](std::string_view name) -> std::optional<std::string> {
        if (name == "HOOK_TOKEN") return std::string("s3cr3t-value");
        return std::nullopt;
    };
    const std::string yaml = "name: h\nsteps:\n  - http:\n      url: " + rec.server.origin() +
                             "/echo-token\n      headers:\n        X-Token: ${secret:HOOK_TOKEN}\n    set: answer\n"
                             "  - shell: 'echo \"${secret:HOOK_TOKEN}\" >&2; exit 1'\n";
    const auto r = run(yaml);
    EXPECT_EQ(rec.last().token, "s3cr3t-value");
    ASSERT_EQ(r.log.size(), 2u);
    EXPECT_EQ(r.log[0].output, "token=***");
    EXPECT_EQ(r.vars.at("answer"), "token=***");
    EXPECT_EQ(r.error, "step 'shell' failed: exit 1: ***\n");
    const auto stored = automation_store_snapshot().run_log.front();
    EXPECT_EQ(stored.error, "step 'shell' failed: exit 1: ***\n");

    const auto unset = run("name: h\nsteps:\n  - shell: 'echo ${secret:NOPE}'\n");
    EXPECT_EQ(unset.log.at(0).error,
              "invalid argument: secret `NOPE` is not set: save it under Automate, Workflows, Secrets");
}

TEST_F(Steps, StoredErrorsAreRedactedAndCapped) {
    const auto r = run("name: leak\nsteps:\n  - shell: 'echo ghp_abcdefghijklmnopqrstuvwxyz0123456789 >&2; "
                       "head -c 6000 /dev/zero | tr \"\\\\0\" x >&2; exit 1'\n");
    ASSERT_TRUE(r.error);
    const auto stored = automation_store_snapshot().run_log.front().error.value_or("");
    EXPECT_EQ(stored.find("ghp_abcdefghijklmnopqrstuvwxyz0123456789"), std::string::npos) << stored;
    EXPECT_NE(stored.find("[REDACTED:"), std::string::npos);
    EXPECT_TRUE(stored.ends_with("\n[... truncated]"));
    EXPECT_LE(stored.size(), 4096u + 16u);
}

TEST_F(Steps, PausesAndEventWaitsUseTheRunsClock) {
    std::vector<std::chrono::milliseconds> waits;
    options_.wait = [&](std::chrono::milliseconds d) { waits.push_back(d); };
    EXPECT_EQ(only("name: p\nsteps:\n  - sleep: 0\n").output, "slept 0s");
    EXPECT_EQ(only("name: p\nsteps:\n  - sleep: 90\n").output, "slept 90s");
    EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{0ms, 90s}));

    waits.clear();
    const auto without = only("name: p\nsteps:\n  - wait_for_event: deploy-${n}\n");
    EXPECT_EQ(without.error, "timed out waiting for deploy-");
    EXPECT_EQ(waits.size(), 30u);

    waits.clear();
    app_ = std::make_shared<test::RecordingApp>();
    EXPECT_EQ(only("name: p\nsteps:\n  - wait_for_event: deploy\n").output, "waited for deploy");
    EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{1s}));
}

TEST_F(Steps, AiStepsGoThroughTheCompletionPath) {
    test::FakeAiServer ollama;
    ollama.set_default({200, R"({"message":{"content":"It looks fine."}})"});
    env_.set("QVX_TEST_HOST_MAP", "127.0.0.1=127.0.0.1:" + std::to_string(ollama.port()));
    const auto r = run("name: a\nsteps:\n  - ai:\n      provider: ollama\n      system: Be brief about ${n}.\n"
                       "      prompt: Review ${n}\n    set: review\n",
                       {{"n", "app"}});
    ASSERT_TRUE(r.success) << r.error.value_or("");
    EXPECT_EQ(r.log.at(0).kind, "ai");
    EXPECT_EQ(r.vars.at("review"), "It looks fine.");
    ASSERT_EQ(ollama.request_count(), 1u);
    const Json sent = Json::parse(ollama.last().body);
    EXPECT_EQ(sent["model"], "llama3.1:8b");
    EXPECT_EQ(sent["messages"][0]["content"], "Be brief about app.");
    EXPECT_EQ(sent["messages"][1]["content"], "Review app");

    EXPECT_EQ(only("name: a\nsteps:\n  - ai:\n      provider: OpenAI\n      prompt: x\n").error,
              "unknown provider `OpenAI`");
    EXPECT_EQ(ollama.request_count(), 1u);
}

}  // namespace
}  // namespace qm::automation
