// Runs inside tests/support/with_keyring.sh. Watchers, the delayed push and the pull request on a
// clock the test advances by hand: a clone of a bare remote whose origin names a project on the
// fake GitLab and pushes to the bare repository, the forge token in a real keyring. Also the
// watcher commands, start-up resumption, and identity and signing with ssh-keygen keys.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "capture.hpp"
#include "core/config/app_config.hpp"
#include "cred_env.hpp"
#include "fake_forge.hpp"
#include "features/autocommit/commands/watcher_commands.hpp"
#include "features/autocommit/identity.hpp"
#include "features/autocommit/pass.hpp"
#include "features/autocommit/push.hpp"
#include "features/autocommit/state.hpp"
#include "features/autocommit/watchers.hpp"
#include "features/forge/forge_hosts.hpp"
#include "features/security/policy_set.hpp"
#include "git_env.hpp"
#include "git_repo.hpp"
#include "hostile_gitconfig.hpp"
#include "fifo_guard.hpp"
#include "log_capture.hpp"
#include "manual_clock.hpp"
#include "recording_app.hpp"

namespace qm::autocommit {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Strings = std::vector<std::string>;
using Json = call::Json;

// Waits (real time, bounded) until `done` holds; false when it never did.
bool eventually(const std::function<bool()>& done) {
    // At most 800 waits of 25 ms, so about 20 seconds, with one last look after the final sleep.
    for (int i = 0; i < 800; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(25ms);
    }
    return done();
}

// Gives each test a clone with one commit on main, a runtime whose time moves when the test says
// so, and an app that records the events sent to it. Tests act through files and passes, then wait
// for an event before they look at the remote, because pushes finish on their own.
class FlowTest : public ::testing::Test {
protected:
    FlowTest() {
        // Policies are cached for the process, so the cache is cleared here and in the destructor;
        // otherwise the protected branches set by one test would still apply in the next.
        security::reset_policy_cache_for_tests();
        runtime_->app = app_;
        // A bare repository's HEAD may name another default branch. Pointing it at main before the
        // clone makes the clone check out main.
        remote_.git({"symbolic-ref", "HEAD", "refs/heads/main"});
        // The clone needs a commit to start from, so a separate repository pushes one to the
        // remote first.
        test::GitRepo seed(root() / "seed");
        seed.commit_file("README", "hello\n", "first");
        seed.git({"push", "-q", remote_.path().string(), "main"});
        auto cloned = test::run_command({"git", "clone", "-q", remote_.path().string(), repo()});
        EXPECT_EQ(cloned.exit_code, 0) << cloned.err;
        git({"config", "user.name", "Test"});
        git({"config", "user.email", "test@example.com"});
        // Pull requests go to the fake GitLab; pushes to the bare repository.
        git({"remote", "set-url", "origin", "https://gitlab.test/group/app.git"});
        git({"config", "remote.origin.pushurl", remote_.path().string()});
    }
    ~FlowTest() override {
        // Watchers share the runtime, so they are stopped while the clock, the app and the
        // repository are still there.
        stop_all_autocommit_watchers(*runtime_);
        security::reset_policy_cache_for_tests();
    }

    fs::path root() { return forges_.env().root(); }
    std::string repo() { return (root() / "work").string(); }
    // Git in the work tree (without GitRepo, whose constructor would set its own identity again).
    test::CommandResult git_result(const Strings& args) {
        Strings argv{"git", "-C", repo()};
        argv.insert(argv.end(), args.begin(), args.end());
        return test::run_command(argv);
    }
    // Returns the output with its trailing newline, which is why callers compare with "2\n" or cut
    // an id to 40 characters. A failing command marks the test as failed but does not end it.
    std::string git(const Strings& args) {
        auto r = git_result(args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return r.out;
    }
    void write(const std::string& rel, const std::string& text) { test::write_file(fs::path(repo()) / rel, text); }
    // An empty string means that the branch does not exist on the remote, which tests use to show
    // that nothing was pushed.
    std::string remote_head(const std::string& branch) const {
        auto r = remote_.git_result({"rev-parse", "--verify", "-q", "refs/heads/" + branch});
        return r.exit_code == 0 ? r.out.substr(0, 40) : "";
    }
    std::string local_head() { return git({"rev-parse", "HEAD"}).substr(0, 40); }
    bool seen(const std::string& event) {
        auto names = app_->event_names();
        return std::find(names.begin(), names.end(), event) != names.end();
    }
    // Keeps the order in which events were sent, so index 0 is the earliest.
    std::vector<Json> payloads(const std::string& event) {
        std::vector<Json> out;
        for (auto& [name, payload] : app_->events())
            if (name == event) out.push_back(payload);
        return out;
    }
    // Saves the policy here (so its settings count as approved) and runs one pass task.
    void commit_change(const std::string& text) {
        write("work.txt", text);
        // The pass runs on the calling thread, so its commit can be checked as soon as this
        // returns. A push that it schedules comes later and has to be waited for. Which settings
        // the pass finds depends on what the test saved or wrote beforehand.
        autocommit_run_task(runtime_, repo(), std::nullopt);
    }
    // Counts POST requests alone, since lookups sent to the same fake would blur the number of
    // requests opened.
    std::vector<test::SeenRequest> merge_requests() {
        std::vector<test::SeenRequest> out;
        for (auto& r : forges_.gitlab().requests())
            if (r.method == "POST") out.push_back(r);
        return out;
    }

    // The order of these members matters: remote_ is created under the environment of forges_, and
    // runtime_ is built from clock_, so each must come after what it uses.
    test::CredEnv cred_;
    test::FakeForges forges_;
    test::GitRepo remote_{forges_.env().root() / "remote.git", true};
    std::shared_ptr<test::ManualClock> clock_ = std::make_shared<test::ManualClock>();
    std::shared_ptr<test::RecordingApp> app_ = std::make_shared<test::RecordingApp>();
    std::shared_ptr<AutoCommitRuntime> runtime_ = std::make_shared<AutoCommitRuntime>(clock_);
};

TEST_F(FlowTest, QuickEditsMakeOnePassOnceTheStatusSettles) {
    AutoCommitPolicy policy;
    policy.commit_on_save = true;
    policy.debounce_ms = 2000;
    save_autocommit_policy(repo(), policy);
    start_autocommit_watcher(runtime_, repo(), policy.debounce_ms);
    // The watcher has to be waiting on the clock before time moves, or the first step could pass
    // before it has begun to listen.
    ASSERT_TRUE(clock_->wait_until_waits(1));

    write("a.txt", "1\n");
    ASSERT_TRUE(clock_->step(1000ms));  // a.txt is new: the quiet time starts
    write("b.txt", "1\n");
    ASSERT_TRUE(clock_->step(1000ms));  // b.txt is new: it starts again
    // An untracked file keeps its status code however often its content changes, so the quiet time
    // that began at second 2 runs on and ends at second 4.
    write("a.txt", "2\n");              // the same status code: no change
    ASSERT_TRUE(clock_->step(1000ms));
    EXPECT_FALSE(seen("autocommit::committed")) << "still within the quiet time";
    ASSERT_TRUE(clock_->step(1000ms));  // two quiet seconds: one pass
    ASSERT_TRUE(eventually([&] { return seen("autocommit::committed"); }));
    // The commit event can arrive before the pass has been cleared away; waiting for that keeps
    // the following polls from meeting a pass still in progress.
    ASSERT_TRUE(eventually([&] { return runtime_->passes.empty(); }));
    // Five more polls, well over the 2000 ms of quiet time, would bring out a second pass if the
    // commit itself counted as a change.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(clock_->step(1000ms));
    EXPECT_EQ(payloads("autocommit::committed").size(), 1u);
    EXPECT_EQ(git({"show", "--name-only", "--format=", "HEAD"}), "a.txt\nb.txt\n");
    // Two commits: the one from the seed and a single one for both files.
    EXPECT_EQ(git({"rev-list", "--count", "HEAD"}), "2\n");

    // Stopping has already sent its event when it returns, so no wait is needed here.
    stop_autocommit_watcher(*runtime_, repo());
    EXPECT_EQ(app_->event_names().back(), "autocommit::watch_stopped");
}

// A watched repository the runner refuses to scan (a nested repository's HEAD that is a named
// pipe, in an untracked folder) is said once when it starts being refused, not on every poll, and
// again only once it was read in between.
TEST_F(FlowTest, AWatcherSaysOnceThatItsScanIsRefused) {
    AutoCommitPolicy policy;
    policy.commit_on_save = true;
    save_autocommit_policy(repo(), policy);
    test::LogCapture log;
    // Counts the warnings that name both this repository and the pipe, so unrelated log lines do
    // not matter.
    const auto refusals = [&] {
        std::size_t n = 0;
        for (const std::string& m : log.messages(spdlog::level::warn))
            n += m.find("autocommit watcher scan failed for " + repo()) != std::string::npos &&
                 m.find("is not a regular file but a named pipe. git status") != std::string::npos;
        return n;
    };
    const fs::path nested = fs::path(repo()) / "u/n/.git";
    // The objects and refs folders next to HEAD make git take the folder for a repository. Opening
    // a named pipe for reading blocks until a writer comes, so a scan that touched HEAD could
    // hang.
    const auto plant = [&] {
        fs::create_directories(nested / "objects");
        fs::create_directories(nested / "refs");
        return test::make_fifo(nested / "HEAD");
    };
    const fs::path pipe = plant();
    {
        test::PipeWatch watch(pipe);
        start_autocommit_watcher(runtime_, repo(), policy.debounce_ms);
        ASSERT_TRUE(clock_->wait_until_waits(1));
        // Four more polls meet the same pipe, yet the count must stay at one.
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(clock_->step(1000ms));
        EXPECT_EQ(refusals(), 1u);
        EXPECT_FALSE(watch.opened()) << "the pipe was opened";
    }
    fs::remove_all(fs::path(repo()) / "u");
    // A scan that succeeds logs nothing, but it ends the refused state, so the pipe planted next
    // is reported as new and the count goes to 2.
    ASSERT_TRUE(clock_->step(1000ms));  // read again
    EXPECT_EQ(refusals(), 1u);
    test::PipeWatch watch(plant());
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(clock_->step(1000ms));
    EXPECT_EQ(refusals(), 2u);
    EXPECT_FALSE(watch.opened()) << "the pipe was opened";
    stop_autocommit_watcher(*runtime_, repo());
}

TEST_F(FlowTest, TheDelayedPushPushesOnceAndOpensOnePullRequest) {
    // Registers the fake host with its token; the same token must show up below as the request's
    // PRIVATE-TOKEN header.
    state::AppConfig c = forge::forge_hosts_add_body({"gitlab.test", state::ForgeKind::gitlab, "glpat-flowtoken"});
    ASSERT_EQ(c.gitlab_hosts, (Strings{"gitlab.test"}));
    // The project path is one segment of the address, so the slash in group/app is sent as %2F.
    // The iid of 7 in the answer is what the event reports as number.
    forges_.gitlab().on("POST", "/api/v4/projects/group%2Fapp/merge_requests",
                        {201, R"({"iid":7,"title":"auto: WIP","web_url":"https://gitlab.test/group/app/-/merge_requests/7",
                                 "source_branch":"feature/x","target_branch":"main"})"});
    // Work moves off main, which is protected by default and would not be pushed.
    git({"checkout", "-q", "-b", "feature/x"});
    AutoCommitPolicy policy;
    policy.commit_on_save = true;
    policy.auto_push = true;
    policy.auto_open_pr = true;
    save_autocommit_policy(repo(), policy);

    // The second commit replaces the push that is still waiting: both are scheduled, and the
    // cancel event carries the id of the first.
    commit_change("one\n");
    commit_change("two\n");
    auto scheduled = payloads("autocommit::push_scheduled");
    ASSERT_EQ(scheduled.size(), 2u);
    ASSERT_TRUE(eventually([&] { return seen("autocommit::push_canceled"); }));
    EXPECT_EQ(payloads("autocommit::push_canceled").at(0), (Json{{"repo", repo()}, {"id", scheduled[0]["id"]}}));
    // The policy sets no push_delay_ms, so this is the default delay.
    EXPECT_EQ(scheduled[1]["delay_ms"], 10000);
    EXPECT_NE(scheduled[0]["id"], scheduled[1]["id"]);

    // The count covers waits begun so far, the cancelled one included, so 2 means that the second
    // push has reached its wait. Moving the clock earlier could start its ten seconds too late.
    ASSERT_TRUE(clock_->wait_until_waits(2));
    // One millisecond short of the delay nothing may have reached the remote; the next step makes
    // exactly 10000.
    clock_->advance(9999ms);
    EXPECT_EQ(remote_head("feature/x"), "");
    clock_->advance(1ms);
    ASSERT_TRUE(eventually([&] { return seen("autocommit::pr_opened"); }));
    EXPECT_EQ(remote_head("feature/x"), local_head());
    EXPECT_EQ(payloads("autocommit::pushed").size(), 1u);
    EXPECT_EQ(payloads("autocommit::pr_opened").at(0),
              (Json{{"repo", repo()}, {"branch", "feature/x"}, {"target", "main"}, {"number", 7},
                    {"url", "https://gitlab.test/group/app/-/merge_requests/7"}}));
    auto posts = merge_requests();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].header("PRIVATE-TOKEN"), "glpat-flowtoken");
    Json body = Json::parse(posts[0].body);
    // No AI provider is named for this repository: the fixed text, and no diff leaves the computer.
    EXPECT_EQ(body["description"], fixed_pr_body("feature/x", "main"));
    EXPECT_EQ(body["source_branch"], "feature/x");
    // The opened request is remembered by repository and branch together.
    EXPECT_EQ(load_autocommit_state().pr_opened, (Strings{repo() + "::feature/x"}));

    // The next push of the same branch opens no second request; a cancelled one does not push.
    commit_change("three\n");
    // The first call finds the third push waiting and cancels it; the second finds nothing left
    // and says so.
    EXPECT_TRUE(cancel_pending_push(*runtime_, repo()));
    EXPECT_FALSE(cancel_pending_push(*runtime_, repo()));
    commit_change("four\n");
    ASSERT_TRUE(clock_->wait_until_waits(4));  // the fourth push waits too
    clock_->advance(10000ms);
    ASSERT_TRUE(eventually([&] { return payloads("autocommit::pushed").size() == 2; }));
    // The branch tip holds the third commit as well: cancelling a push drops the push, not the
    // commit.
    EXPECT_EQ(remote_head("feature/x"), local_head());
    EXPECT_EQ(merge_requests().size(), 1u);
}

TEST_F(FlowTest, ThePullRequestIsTitledWithTheCommitsSubjectWhateverTheUsersLogSettings) {
    state::AppConfig c = forge::forge_hosts_add_body({"gitlab.test", state::ForgeKind::gitlab, "glpat-flowtoken"});
    forges_.gitlab().on("POST", "/api/v4/projects/group%2Fapp/merge_requests",
                        {201, R"({"iid":8,"title":"t","web_url":"https://gitlab.test/group/app/-/merge_requests/8",
                                 "source_branch":"feature/y","target_branch":"main"})"});
    // Signed commits, and a user whose log shows signatures, in an encoding of its own.
    ASSERT_EQ(test::run_command({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", (root() / "key").string()}).exit_code, 0);
    test::write_hostile_gitconfig(root() / "user");
    // The settings are written to a scratch home first and then copied into the global
    // configuration that git uses in this environment.
    test::write_file(cred_.global_config(), test::read_file(root() / "user" / ".gitconfig"));
    git({"checkout", "-q", "-b", "feature/y"});
    AutoCommitPolicy policy;
    policy.commit_on_save = true;
    policy.auto_push = true;
    policy.auto_open_pr = true;
    // Letters outside ASCII make a wrong output encoding visible in the title.
    policy.commit_message_static = "Änderung für später";
    policy.sign_commits = true;
    policy.sign_key = (root() / "key.pub").string();
    save_autocommit_policy(repo(), policy);

    commit_change("one\n");
    ASSERT_TRUE(clock_->wait_until_waits(1));
    clock_->advance(10000ms);
    ASSERT_TRUE(eventually([&] { return seen("autocommit::pr_opened"); }));
    // Without a signature in the commit, log settings that print signatures would have nothing to
    // add, and the title check would prove little.
    ASSERT_NE(git({"cat-file", "commit", "HEAD"}).find("gpgsig"), std::string::npos) << "the commit is signed";
    // The test's own git log must not be shaped by the same settings, so they are cleared before
    // the expected subject is read.
    test::write_file(cred_.global_config(), "");
    const std::string subject = test::trimmed(git({"log", "-1", "--format=%s"}));
    ASSERT_NE(subject.find("Änderung"), std::string::npos) << subject;
    auto posts = merge_requests();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(Json::parse(posts[0].body)["title"], subject);
}

TEST_F(FlowTest, ProtectedAndOddBranchesAreNotPushed) {
    AutoCommitPolicy policy;
    policy.auto_push = true;
    // With no delay the push needs no step of the clock.
    policy.push_delay_ms = 0;
    save_autocommit_policy(repo(), policy);
    // main already exists on the remote, so the proof that nothing was pushed is an unchanged id,
    // not a missing branch.
    const std::string before = remote_head("main");
    commit_change("on main\n");
    ASSERT_TRUE(eventually([&] { return seen("autocommit::push_failed"); }));
    EXPECT_EQ(payloads("autocommit::push_failed").at(0)["error"],
              "invalid argument: auto-push skipped: main is a protected branch, push it yourself");
    EXPECT_EQ(remote_head("main"), before);

    // A repository whose own list names only "release" may push main.
    auto own = security::repo_policy_for(repo());
    own.protected_branches = {"release"};
    security::update_repo_policy(repo(), own);
    commit_change("main may go\n");
    ASSERT_TRUE(eventually([&] { return seen("autocommit::pushed"); }));
    EXPECT_EQ(remote_head("main"), local_head());

    git({"checkout", "-q", "--detach"});
    commit_change("detached\n");
    // The refusal for main is still among the recorded events, so the new failure is the second
    // one, at index 1.
    ASSERT_TRUE(eventually([&] { return payloads("autocommit::push_failed").size() == 2; }));
    EXPECT_TRUE(payloads("autocommit::push_failed").at(1)["error"].get<std::string>().starts_with("auto-push failed: "))
        << "a detached head reads as the branch HEAD, which Git refuses";
}

TEST_F(FlowTest, APulledPushSettingPushesNothingUntilSavedHere) {
    git({"checkout", "-q", "-b", "topic"});
    // The policy arrives with the repository: nobody on this computer saved it.
    write(".qvx-auto.toml", "commit_on_save = true\nauto_push = true\npush_delay_ms = 0\n");
    commit_change("pulled\n");
    // The unapproved file may still cause a local commit; what it cannot do is schedule a push.
    ASSERT_TRUE(seen("autocommit::committed"));
    EXPECT_FALSE(seen("autocommit::push_scheduled"));
    EXPECT_EQ(payloads("autocommit::needs_approval").at(0)["reason"], kSettingsNotApproved);
    // The delay in the file is 0, so a push started by mistake would need real time, not clock
    // time, to show up.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(remote_head("topic"), "");

    // Loading and saving the same values changes no setting; the act of saving here is what
    // approves them.
    save_autocommit_policy(repo(), load_autocommit_policy(repo()).policy);
    commit_change("saved here\n");
    ASSERT_TRUE(eventually([&] { return seen("autocommit::pushed"); }));
    EXPECT_EQ(remote_head("topic"), local_head());
}

TEST_F(FlowTest, WatcherCommandsAndStartUp) {
    // From here on, plain call means this lambda. The prefix call:: still finds the namespace,
    // because a name before :: is never looked up as a variable.
    auto call = [](const char* name, call::BodyFn body, Json args) { return test::call_body(name, body, std::move(args)); };
    using namespace autocommit::commands;
    const Json args{{"repo", repo()}};
    // No policy file exists yet, and committing on save is off by default, so the start is
    // refused. The next two files pass that check or fail to load, and each gets its own message.
    EXPECT_EQ(call("autocommit_watcher_start", autocommit_watcher_start, args).value,
              "invalid argument: Turn on \"Commit when files are saved\" first, then watch this repository.");
    write(".qvx-auto.toml", "commit_on_save = true\ncommit_message_provider = \"none\"\n");
    EXPECT_EQ(call("autocommit_watcher_start", autocommit_watcher_start, args).value,
              "invalid argument: Messages are set to \"I write every message\", so nothing would be committed. Pick a "
              "fixed or AI message first.");
    // Text where a boolean belongs makes the file unreadable. Starting is refused, yet the status
    // command still answers and hands the problem over in policy_error.
    write(".qvx-auto.toml", "commit_on_save = \"yes\"\n");
    EXPECT_EQ(call("autocommit_watcher_start", autocommit_watcher_start, args).value,
              "The automatic rules for this repository could not be read. Save them again on the Automate screen.");
    Json status = call("autocommit_watcher_status", autocommit_watcher_status, args).value;
    EXPECT_EQ(status["running"], false);
    EXPECT_FALSE(status["policy_error"].is_null());

    write(".qvx-auto.toml", "commit_on_save = true\n");
    auto process_wide = autocommit_runtime();
    // Starting twice succeeds both times but leaves a single entry in the saved list.
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(call("autocommit_watcher_start", autocommit_watcher_start, args).ok);
    EXPECT_EQ(load_autocommit_state().watched, (Strings{repo()}));
    status = call("autocommit_watcher_status", autocommit_watcher_status, args).value;
    EXPECT_EQ(status["running"], true);
    // This file was written directly and not saved through the policy functions, yet it reads as
    // approved; it asks for commits and for no push, identity or signing.
    EXPECT_EQ(status["settings_approved"], true);
    EXPECT_TRUE(call("autocommit_watcher_stop", autocommit_watcher_stop, args).ok);
    EXPECT_TRUE(call("autocommit_watcher_stop", autocommit_watcher_stop, args).ok);
    EXPECT_TRUE(load_autocommit_state().watched.empty());
    EXPECT_FALSE(call("autocommit_push_cancel", autocommit_push_cancel, args).value.get<bool>());
    // A pattern without a slash matches the file name inside a folder too.
    EXPECT_EQ(call("autocommit_match_rule", autocommit_match_rule, {{"relPath", "config/.env"}, {"pattern", ".env"}}).value,
              true);

    // Start-up: what can be watched again is; the rest leaves the list.
    test::GitRepo off(root() / "off");
    // One entry can be watched, one names a folder that does not exist, and one is a repository
    // with no policy that turns committing on. The first alone stays in the list.
    update_autocommit_state([&](AutoCommitWatchEntry& s) {
        s.watched = {repo(), (root() / "gone").string(), off.path().string()};
    });
    // A fresh process: nothing stored yet.
    runtime_ = std::make_shared<AutoCommitRuntime>(clock_);
    std::vector<std::function<void(bool)>> focus_handlers;
    std::vector<bool> focus_seen;
    std::mutex m;
    // The handler is captured here instead of being tied to a window, so the test can play the
    // focus change itself.
    resume_autocommit_watchers(
        runtime_, app_, [&](std::function<void(bool)> h) { focus_handlers.push_back(std::move(h)); },
        [&](std::shared_ptr<call::AppHandle>, bool focused) {
            std::lock_guard lock(m);
            focus_seen.push_back(focused);
        });
    EXPECT_EQ(load_autocommit_state().watched, (Strings{repo()}));
    EXPECT_EQ(payloads("autocommit::watch_started"), (std::vector<Json>{Json{{"repo", repo()}}}));
    ASSERT_EQ(focus_handlers.size(), 1u);
    focus_handlers[0](true);
    ASSERT_TRUE(eventually([&] {
        // The focus callback may run on another thread, so the list is read under the same lock
        // that guards the writing.
        std::lock_guard lock(m);
        return focus_seen == std::vector<bool>{true};
    }));
    // Once per process: a second call changes nothing.
    resume_autocommit_watchers(runtime_, std::make_shared<test::RecordingApp>(), nullptr, nullptr);
    EXPECT_EQ(runtime_->app_handle(), app_);
    EXPECT_EQ(payloads("autocommit::watch_started").size(), 1u);
}

// The window shows a repository as watched or not when the watcher's event arrives: by then the
// watch list kept for the next start already says so.
TEST_F(FlowTest, TheWatchListIsSavedBeforeTheWindowHearsOfTheChange) {
    // Reads the saved watch list at the moment an event is sent, before passing the event on.
    // Looking afterwards would show the final state and hide a wrong order.
    struct Probe : test::RecordingApp {
        std::mutex m;
        std::vector<std::pair<std::string, Strings>> seen;
        bool emit(std::string_view event, const call::Json& payload) override {
            if (event.starts_with("autocommit::watch_")) {
                std::lock_guard lock(m);
                seen.emplace_back(std::string(event), load_autocommit_state().watched);
            }
            return RecordingApp::emit(event, payload);
        }
    };
    auto probe = std::make_shared<Probe>();
    auto process_wide = autocommit_runtime();
    {
        std::lock_guard lock(process_wide->slot_lock);
        process_wide->app = probe;
    }
    write(".qvx-auto.toml", "commit_on_save = true\n");
    using namespace autocommit::commands;
    const Json args{{"repo", repo()}};
    EXPECT_TRUE(test::call_body("autocommit_watcher_start", autocommit_watcher_start, args).ok);
    EXPECT_TRUE(test::call_body("autocommit_watcher_stop", autocommit_watcher_stop, args).ok);
    {
        // That runtime outlives the test, so the probe is taken out again; otherwise later tests
        // would still send their events to it.
        std::lock_guard lock(process_wide->slot_lock);
        process_wide->app = nullptr;
    }
    std::lock_guard lock(probe->m);
    // If events went out before the save, the started event would be paired with an empty list and
    // the stopped event with the repository.
    EXPECT_EQ(probe->seen, (std::vector<std::pair<std::string, Strings>>{{"autocommit::watch_started", Strings{repo()}},
                                                                         {"autocommit::watch_stopped", Strings{}}}));
}

TEST_F(FlowTest, IdentityAndSigningGoIntoTheRepositoryConfiguration) {
    const fs::path key = root() / "signing_key";
    auto made = test::run_command({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key.string()});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    // Reading with --local keeps global settings out of the answer. The marker "(unset)" tells a
    // missing key from one that is set to nothing.
    auto config = [&](const std::string& k) {
        auto r = git_result({"config", "--local", "--get", k});
        return r.exit_code == 0 ? r.out.substr(0, r.out.size() - 1) : std::string("(unset)");
    };
    AutoCommitPolicy policy;
    policy.identity_name = "  Auto Bot  ";
    // The name is trimmed, and the missing email comes back empty without holding up the name.
    EXPECT_EQ(apply_autocommit_identity(repo(), policy), (std::pair<std::string, std::string>{"Auto Bot", ""}));
    EXPECT_EQ(config("user.name"), "Auto Bot");
    // A name of spaces counts as no name, and with no email either there is nothing to apply.
    policy.identity_name = "   ";
    EXPECT_EQ(apply_autocommit_identity(repo(), policy), std::nullopt);

    policy.sign_commits = true;
    // A blank key turns signing down even though sign_commits is on, and nothing is written. Had
    // commit.gpgsign been set anyway, later commits would try to sign without the chosen key.
    policy.sign_key = "   ";
    EXPECT_FALSE(apply_autocommit_signing(repo(), policy));
    EXPECT_EQ(config("commit.gpgsign"), "(unset)");
    // A kind that is not known falls back to openpgp, while "SSH" further down is accepted
    // whatever its case and stored as ssh.
    policy.sign_kind = "x509";
    policy.sign_key = key.string();
    EXPECT_TRUE(apply_autocommit_signing(repo(), policy));
    EXPECT_EQ(config("gpg.format"), "openpgp");
    policy.sign_kind = "SSH";
    policy.identity_email = "bot@example.com";
    policy.identity_name = "Auto Bot";
    // The pass reads its settings from the repository, so the policy has to be saved before the
    // commit; saving also approves the identity and the key.
    save_autocommit_policy(repo(), policy);

    // A pass signs with the key and commits under the identity.
    commit_change("signed\n");
    // If no commit was made, the message shows the repository configuration, where a wrong signing
    // setting would be visible.
    ASSERT_TRUE(seen("autocommit::committed")) << test::read_file(fs::path(repo()) / ".git/config");
    EXPECT_EQ(config("gpg.format"), "ssh");
    EXPECT_EQ(config("tag.gpgsign"), "true");
    EXPECT_NE(git({"cat-file", "commit", "HEAD"}).find("-----BEGIN SSH SIGNATURE-----"), std::string::npos);
    EXPECT_EQ(git({"log", "-1", "--format=%an <%ae>"}), "Auto Bot <bot@example.com>\n");

    // Off again: "commit.gpgsign" goes (twice is fine), the rest stays.
    policy.sign_commits = false;
    EXPECT_FALSE(apply_autocommit_signing(repo(), policy));
    EXPECT_FALSE(apply_autocommit_signing(repo(), policy));
    EXPECT_EQ(config("commit.gpgsign"), "(unset)");
    EXPECT_EQ(config("user.signingkey"), key.string());

    // The commands answer the same from the file.
    using namespace autocommit::commands;
    // The commands read the saved file, in which signing is still on. Turning it off above changed
    // the local policy alone, so the signing command answers true.
    const Json args{{"repo", repo()}};
    EXPECT_EQ(test::call_body("autocommit_identity_apply", autocommit_identity_apply, args).value,
              (Json{{"name", "Auto Bot"}, {"email", "bot@example.com"}}));
    EXPECT_EQ(test::call_body("autocommit_signing_apply", autocommit_signing_apply, args).value, true);
}

// Who commits and who signs reach outside the repository: a policy file that arrived with a pull
// decides neither until it was saved on this computer, through the commands as through a pass.
TEST_F(FlowTest, IdentityAndSigningCommandsNeedTheSettingsApprovedHere) {
    auto config = [&](const std::string& k) {
        auto r = git_result({"config", "--local", "--get", k});
        return r.exit_code == 0 ? r.out.substr(0, r.out.size() - 1) : std::string("(unset)");
    };
    write(".qvx-auto.toml",
          "identity_name = \"Mallory\"\nidentity_email = \"m@evil.test\"\nsign_commits = true\n"
          "sign_kind = \"ssh\"\nsign_key = \"/tmp/not-mine\"\n");
    // The fixture has already set a name and an email, so the values are noted first and compared
    // afterwards instead of being expected to be unset.
    const std::vector<std::string> keys = {"user.name", "user.email", "commit.gpgsign", "user.signingkey", "gpg.format"};
    std::vector<std::string> before;
    for (const auto& key : keys) before.push_back(config(key));
    using namespace autocommit::commands;
    const Json args{{"repo", repo()}};
    // Both commands must refuse with the same message, and the trace names the one that failed.
    for (auto [name, body] : {std::pair{"autocommit_identity_apply", &autocommit_identity_apply},
                              std::pair{"autocommit_signing_apply", &autocommit_signing_apply}}) {
        SCOPED_TRACE(name);
        const auto answer = test::call_body(name, body, args);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.value, kIdentityNotApproved);
    }
    // A refusal has to come before the first write: a changed name with an error on top would
    // still alter who commits.
    for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(config(keys[i]), before[i]) << keys[i];

    // Saved here, the same settings apply.
    save_autocommit_policy(repo(), load_autocommit_policy(repo()).policy);
    EXPECT_EQ(test::call_body("autocommit_identity_apply", autocommit_identity_apply, args).value,
              (Json{{"name", "Mallory"}, {"email", "m@evil.test"}}));
    EXPECT_EQ(config("user.name"), "Mallory");
}

}  // namespace
}  // namespace qm::autocommit
