// Workflow triggers: which events each kind accepts, firing through the registered workflow
// runner (a fake here) with the stamp stored first, the commands' steps, the post-CI firing, and
// the tick's time, file and network checks (a loopback listener stands for the remote host).
#include "features/automation/smart/triggers.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <mutex>
#include <thread>

#include "error_text.hpp"
#include "features/automation/smart/repo_rules.hpp"
#include "features/automation/smart/rules_store.hpp"
#include "features/automation/smart/support.hpp"
#include "features/automation/smart/tick.hpp"
#include "features/automation/workflow_records.hpp"
#include "git_repo.hpp"
#include "recording_app.hpp"
#include "temp_env.hpp"

namespace qm::automation::smart {
namespace {
namespace fs = std::filesystem;

TriggerRule rule(std::string kind, std::map<std::string, std::string> params = {}, std::string id = "t1") {
    return {std::move(id), std::move(kind), std::move(params), "wf-1", true, 0};
}

TEST(TriggerMatch, EachKindAcceptsItsEvents) {
    struct Case {
        TriggerRule rule;
        TriggerEvent event;
        bool matches;
    } cases[] = {
        {rule("post_ci"), {{"status", "failed"}}, true},
        {rule("post_ci"), {}, false},
        {rule("post_ci", {{"status", " Success "}}), {{"status", "SUCCESS"}}, true},
        {rule("post_ci", {{"status", " Success "}}), {{"status", " success"}}, false},
        {rule("file_change", {{"path", "src/"}}), {{"path", "app/src/main.c"}}, true},
        {rule("file_change", {{"path", "src/"}}), {{"path", "docs/readme"}}, false},
        {rule("file_change", {{"path", "src/"}}), {}, false},
        {rule("file_change"), {}, true},
        {rule("network_online"), {}, true},
        {rule("network_online"), {{"online", "true"}}, true},
        {rule("network_online"), {{"online", "True"}}, false},
        {rule("network_online"), {{"online", "false"}}, false},
        {rule("focus_loss"), {{"any", "thing"}}, true},
        {rule("time_of_day"), {}, true},
        {rule("Post_CI"), {{"status", "failed"}}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(trigger_rule_matches(c.rule, c.event), c.matches) << c.rule.kind;
}

class Triggers : public ::testing::Test {
protected:
    void SetUp() override {
        automation::reset_automation_workflows_for_tests();
        reset_tick_state_for_tests();
        automation::change_automation_workflows([](automation::AutomationStore& s) {
            s.workflows.push_back({"wf-1", "Deploy", "steps: []", 0, 0, {}});
            return true;
        });
        set_workflow_runner([this](const std::shared_ptr<call::AppHandle>&, const std::string& id, const std::string&, const std::string& label,
                                   const nlohmann::json& vars) {
            std::lock_guard lock(mutex_);
            runs_.push_back({id, label, vars});
            return outcome_;
        });
        repo_ = (fs::canonical(env_.root()) / "repo").string();
        fs::create_directories(repo_);
    }
    void TearDown() override {
        set_workflow_runner(nullptr);
        automation::reset_automation_workflows_for_tests();
    }
    struct Run {
        std::string id, label;
        nlohmann::json vars;
    };
    std::vector<Run> runs() {
        std::lock_guard lock(mutex_);
        return runs_;
    }

    test::TempEnv env_;
    std::string repo_;
    std::mutex mutex_;
    std::vector<Run> runs_;
    WorkflowRunOutcome outcome_{true, std::nullopt};
};

TEST_F(Triggers, FiringStampsTheStoredRuleThenRunsTheWorkflowWithTheEvent) {
    const TriggerRule stored = workflow_triggers_upsert(repo_, rule("post_ci", {}, "   "));
    EXPECT_TRUE(stored.id.starts_with("trig-"));
    const TriggerFireResult fired = workflow_triggers_fire(nullptr, repo_, stored.id, {{"status", "failed"}, {"repo", "x"}});
    EXPECT_TRUE(fired.fired);
    EXPECT_EQ(fired.reason, "Deploy ran.");
    EXPECT_EQ(fired.workflow_id, "wf-1");
    ASSERT_EQ(runs().size(), 1u);
    EXPECT_EQ(runs()[0].label, "trigger:post_ci");
    EXPECT_EQ(runs()[0].vars, (nlohmann::json{{"repo", "x"}, {"status", "failed"}}));
    EXPECT_GT(workflow_triggers_list(repo_)[0].last_fired_epoch, 0);

    outcome_ = {false, std::nullopt};
    EXPECT_EQ(workflow_triggers_fire(nullptr, repo_, stored.id, {{"status", "x"}}).reason, "Deploy did not finish: a step failed");
    outcome_ = {false, "step 2 exited 3"};
    EXPECT_EQ(workflow_triggers_fire(nullptr, repo_, stored.id, {{"status", "x"}}).reason, "Deploy did not finish: step 2 exited 3");
    EXPECT_EQ(test::error_of([&] { (void)workflow_triggers_fire(nullptr, repo_, "nope", {}); }),
              "invalid argument: That trigger no longer exists.");
    // Before start-up has handed over the workflow engine, a firing says so.
    set_workflow_runner(nullptr);
    EXPECT_EQ(workflow_triggers_fire(nullptr, repo_, stored.id, {{"status", "x"}}).reason,
              "Deploy did not finish: Workflows cannot run yet: the workflow engine is not started.");
}

TEST_F(Triggers, WhatFiresNothingLeavesTheStampAlone) {
    TriggerRule off = rule("post_ci", {}, "off");
    off.enabled = false;
    TriggerRule orphan = rule("focus_loss", {}, "orphan");
    orphan.workflow_id = "wf-gone";
    for (const auto& r : {off, orphan, rule("post_ci", {}, "picky")}) workflow_triggers_upsert(repo_, r);
    EXPECT_EQ(workflow_triggers_fire(nullptr, repo_, "off", {{"status", "a"}}).reason, "This trigger is turned off.");
    EXPECT_EQ(workflow_triggers_fire(nullptr, repo_, "picky", {}).reason, "The event does not match this trigger.");
    EXPECT_EQ(workflow_triggers_fire(nullptr, repo_, "orphan", {}).reason, "The workflow for this trigger no longer exists.");
    for (const auto& r : workflow_triggers_list(repo_)) EXPECT_EQ(r.last_fired_epoch, 0) << r.id;
    EXPECT_TRUE(runs().empty());
}

TEST_F(Triggers, UpsertReplacesInPlaceAndRefusesUnknownKinds) {
    EXPECT_EQ(test::error_of([&] { (void)workflow_triggers_upsert(repo_, rule("Post_CI")); }),
              "invalid argument: unknown trigger kind: Post_CI");
    EXPECT_FALSE(fs::exists(repo_smart_rules_path(repo_)));
    workflow_triggers_upsert(repo_, rule("post_ci", {}, "a"));
    workflow_triggers_upsert(repo_, rule("post_ci", {}, "b"));
    TriggerRule again = rule("file_change", {{"path", "x"}}, "a");
    again.last_fired_epoch = 77;
    workflow_triggers_upsert(repo_, again);
    const auto list = workflow_triggers_list(repo_);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], again);
    // Two blank ids in one second still get two rules.
    const auto x = workflow_triggers_upsert(repo_, rule("focus_loss", {}, ""));
    const auto y = workflow_triggers_upsert(repo_, rule("focus_loss", {}, ""));
    EXPECT_NE(x.id, y.id);
    EXPECT_FALSE(workflow_triggers_delete(repo_, "zz"));
    EXPECT_TRUE(workflow_triggers_delete(repo_, "a"));
    EXPECT_EQ(workflow_triggers_list(repo_).size(), 3u);
}

TEST_F(Triggers, PostCiFiresEveryEnabledMatchingRuleAndReportsEach) {
    workflow_triggers_upsert(repo_, rule("post_ci", {{"status", "failed"}}, "f"));
    workflow_triggers_upsert(repo_, rule("post_ci", {{"status", "success"}}, "s"));
    workflow_triggers_upsert(repo_, rule("focus_loss", {}, "other"));
    auto app = std::make_shared<test::RecordingApp>();
    fire_post_ci_triggers(app, repo_, "FAILED");
    const auto events = app->events();
    ASSERT_EQ(events.size(), 2u);  // the other kind is not even looked at
    EXPECT_EQ(events[0].second, (nlohmann::json{{"repo", repo_}, {"rule", "Workflow"}, {"ok", true}, {"message", "Deploy ran."}}));
    EXPECT_EQ(events[1].second["message"], "The event does not match this trigger.");
    EXPECT_EQ(runs().size(), 1u);
}

TEST_F(Triggers, LosingFocusFiresFocusLossTriggersAtMostOnceAMinute) {
    workflow_triggers_upsert(repo_, rule("focus_loss", {}, "away"));
    workflow_triggers_upsert(repo_, rule("post_ci", {}, "ci"));
    auto app = std::make_shared<test::RecordingApp>();
    focus_pull_run_body(app, false);
    ASSERT_EQ(app->events().size(), 1u);
    EXPECT_EQ(app->events()[0].second, (nlohmann::json{{"repo", repo_}, {"rule", "Workflow"}, {"ok", true}, {"message", "Deploy ran."}}));
    EXPECT_EQ(runs().at(0).label, "trigger:focus_loss");
    focus_pull_run_body(app, false);  // fired less than a minute ago
    EXPECT_EQ(app->events().size(), 1u);
}

TEST_F(Triggers, TheTickAndTheCommandsWritingOneRulesFileAtOnceLoseNothing) {
    workflow_triggers_upsert(repo_, rule("time_of_day", {{"hhmm", "00:00"}}, "stamped"));
    const TriggerRule stamped = workflow_triggers_list(repo_)[0];
    std::thread tick([&] {
        for (int i = 0; i < 20; ++i) (void)fire_trigger_rule(nullptr, repo_, stamped, {});
    });
    std::thread window([&] {
        for (int i = 0; i < 20; ++i) workflow_triggers_upsert(repo_, rule("focus_loss", {}, "r" + std::to_string(i)));
    });
    tick.join();
    window.join();
    const auto list = workflow_triggers_list(repo_);
    EXPECT_EQ(list.size(), 21u);
    EXPECT_GT(list[0].last_fired_epoch, 0);
    EXPECT_EQ(runs().size(), 20u);
}

TEST(TriggerTime, HoursAndMinutesAndTheirWindow) {
    struct Hhmm {
        const char* text;
        std::optional<std::pair<int, int>> parsed;
    } texts[] = {
        {"17:30", std::pair{17, 30}}, {" 7 : 5 ", std::pair{7, 5}}, {"+9:+0", std::pair{9, 0}},
        {"24:00", std::nullopt},       {"12:60", std::nullopt},      {"1230", std::nullopt},
        {":30", std::nullopt},         {"12:", std::nullopt},        {"-1:30", std::nullopt},
    };
    for (const auto& t : texts) EXPECT_EQ(parse_hhmm(t.text), t.parsed) << t.text;

    test::TempEnv env;
    env.set("TZ", "Europe/Berlin");
    auto local = [](int y, int mo, int d, int h, int mi) {
        std::tm tm{};
        tm.tm_year = y - 1900;
        tm.tm_mon = mo - 1;
        tm.tm_mday = d;
        tm.tm_hour = h;
        tm.tm_min = mi;
        tm.tm_isdst = -1;
        return static_cast<std::int64_t>(::mktime(&tm));
    };
    struct Window {
        int h, m;
        std::int64_t since, now;
        bool in;
        const char* what;
    } windows[] = {
        {12, 0, local(2026, 6, 1, 11, 59), local(2026, 6, 1, 12, 0), true, "the minute ends the window"},
        {12, 0, local(2026, 6, 1, 12, 0), local(2026, 6, 1, 12, 1), false, "the window's start is not in it"},
        {0, 0, local(2026, 6, 1, 23, 59), local(2026, 6, 2, 0, 0), true, "midnight from the day before"},
        {23, 59, local(2026, 6, 1, 23, 58), local(2026, 6, 2, 0, 1), true, "just before midnight, seen after it"},
        {2, 30, local(2026, 3, 29, 1, 59), local(2026, 3, 29, 3, 5), false, "a time the clocks skip"},
        {2, 30, local(2026, 10, 25, 0, 0), local(2026, 10, 25, 4, 0), false, "a time the clocks repeat"},
    };
    for (const auto& w : windows) EXPECT_EQ(time_of_day_in_window(w.h, w.m, w.since, w.now), w.in) << w.what;
}

TEST(TriggerNetwork, RemoteAddresses) {
    using HP = std::pair<std::string, std::uint16_t>;
    struct Case {
        const char* url;
        std::optional<HP> target;
    } cases[] = {
        {"https://gitlab.test/group/app.git", HP{"gitlab.test", 443}},
        {"http://user:pw@host.test:8080/x", HP{"host.test", 8080}},
        {"ssh://git@host.test/x", HP{"host.test", 22}},
        {"git@github.test:org/app.git", HP{"github.test", 22}},
        {"C:\\repos\\app", std::nullopt},
        {"/srv/git/app.git", std::nullopt},
        {"https://host.test:99999/x", std::nullopt},
        {"https:///x", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(remote_host_port(c.url), c.target) << c.url;
}

// A TCP listener on 127.0.0.1 that can be closed and opened again on the same port.
class Listener {
public:
    Listener() { open(0); }
    ~Listener() { close(); }
    void open(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ASSERT_EQ(::listen(fd_, 4), 0);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    std::uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

TEST_F(Triggers, TheTickFiresFileAndNetworkTriggersOnlyOnAChangeItSaw) {
    test::GitRepo repo(repo_);
    repo.commit_file("src/a.c", "a", "c");
    Listener host;
    repo.git({"remote", "add", "origin", "ssh://git@127.0.0.1:" + std::to_string(host.port()) + "/app.git"});
    const std::vector<TriggerRule> triggers = {rule("file_change", {{"path", "/src"}}, "files"),
                                               rule("network_online", {}, "net")};
    auto app = std::make_shared<test::RecordingApp>();
    auto check = [&] { run_trigger_checks(app, repo_, triggers, epoch_now(), epoch_now() - 60, /*detach=*/false); };

    check();  // first sight: recorded only
    EXPECT_TRUE(app->events().empty());
    // An older copy does not fire and becomes the reference; a newer file does.
    fs::last_write_time(repo.path() / "src/a.c", fs::last_write_time(repo.path() / "src/a.c") - std::chrono::hours(1));
    check();
    EXPECT_TRUE(app->events().empty());
    test::write_file(repo.path() / "src" / "b.c", "b");
    host.close();
    check();
    ASSERT_EQ(app->events().size(), 1u);
    EXPECT_EQ(runs().back().vars["path"], "/src");
    // The host answers again after it did not: one firing, then none while it stays up.
    host.open(host.port());
    check();
    check();
    ASSERT_EQ(app->events().size(), 2u);
    EXPECT_EQ(runs().back().vars["online"], "true");
    EXPECT_EQ(runs().back().label, "trigger:network_online");
}

TEST(TriggerNetwork, AProbeEndsWithinItsLimits) {
    set_probe_limits({std::chrono::milliseconds(200), std::chrono::milliseconds(200)});
    Listener listener;
    EXPECT_TRUE(tcp_reachable("127.0.0.1", listener.port()));
    listener.close();
    EXPECT_FALSE(tcp_reachable("127.0.0.1", listener.port()));
    set_probe_limits({});
}

}  // namespace
}  // namespace qm::automation::smart
