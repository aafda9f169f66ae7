// One operation over many repositories: the events of each repository, the time-out, the stop
// request, and what a batch refuses per repository (checked custom commands, the push gate, the
// secret scan before a commit) while the other repositories go on.
#include "features/repo/batch/batch_runner.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <optional>
#include <thread>

#include "app/dispatcher.hpp"
#include "command_call.hpp"
#include "features/indexer/worker_pool.hpp"
#include "features/security/enforce/enforce.hpp"
#include "features/security/gate/push_gate.hpp"
#include "features/security/policy_set.hpp"
#include "git_env.hpp"
#include "git_repo.hpp"
#include "merge_watch.hpp"
#include "reader_race.hpp"
#include "recording_app.hpp"

namespace qm::repo_batch {
namespace {
namespace fs = std::filesystem;
using call::Json;
using test::GitRepo;
using test::TempDir;

const std::string kAwsKey = std::string("AKIA") + "IOSFODNN7EXAMPLE";

// The events of one batch, in the order they were sent.
struct Events {
    std::mutex mutex;
    std::vector<std::pair<std::string, Json>> sent;
    std::function<void(const Json&)> on_progress;  // called outside the lock

    BatchEmit sink() {
        return [this](std::string_view event, const std::string& text) {
            const Json payload = Json::parse(text);
            {
                std::lock_guard lock(mutex);
                sent.emplace_back(std::string(event), payload);
            }
            if (event == "batch::progress" && on_progress) on_progress(payload);
        };
    }
    // The last progress event of each path.
    std::map<std::string, Json> last() {
        std::lock_guard lock(mutex);
        std::map<std::string, Json> out;
        for (const auto& [event, p] : sent)
            if (event == "batch::progress") out[p["path"]] = p;
        return out;
    }
    std::vector<std::string> stages_of(const std::string& path) {
        std::lock_guard lock(mutex);
        std::vector<std::string> out;
        for (const auto& [event, p] : sent)
            if (event == "batch::progress" && p["path"] == path) out.push_back(p["stage"]);
        return out;
    }
};

// Each test: its own configuration folder (policies, enforcement) and a folder of repositories.
class BatchRunner : public ::testing::Test {
protected:
    BatchRunner() { reset(); }
    ~BatchRunner() override {
        reset();
        indexer::reset_worker_pool_for_tests();
    }
    static void reset() {
        security::reset_policy_cache_for_tests();
        security::reset_enforce_cache_for_tests();
        security::reset_push_confirmations_for_tests();
    }

    // A working repository `name` on "main" with one pushed commit, its bare "origin" beside it.
    GitRepo cloned(const std::string& name) {
        GitRepo origin(dir_.path() / (name + ".git"), true);
        GitRepo work(dir_.path() / name);
        work.commit_file("README", name + "\n", "first");
        work.git({"remote", "add", "origin", origin.path().string()});
        work.git({"push", "-q", "-u", "origin", "main"});
        return work;
    }
    static std::string remote_id(const GitRepo& work, const std::string& branch) {
        auto r = test::run_command({"git", "ls-remote", (work.path().string() + ".git"), "refs/heads/" + branch});
        return r.out.substr(0, r.out.find('\t'));
    }
    static std::string id_of(const GitRepo& repo, const std::string& revision) {
        return test::trimmed(repo.git({"rev-parse", revision}));
    }

    TempDir dir_{"qm-batch"};
    test::ScopedVar config_{"XDG_CONFIG_HOME", (dir_.path() / "config").string()};
};

TEST_F(BatchRunner, FetchAllOverThirtyRepositoriesReportsEachAndHoldsThePoolsLimit) {
    std::vector<std::string> paths;
    for (int i = 0; i < 30; ++i) {
        GitRepo work = cloned(fmt::format("r{:02}", i));
        // What the fetch has to bring back.
        work.git({"update-ref", "-d", "refs/remotes/origin/main"});
        paths.push_back(work.path().string());
    }
    Events events;
    std::mutex count_lock;
    int running = 0, most = 0;
    events.on_progress = [&](const Json& p) {
        std::lock_guard lock(count_lock);
        if (p["stage"] == "start") most = std::max(most, ++running);
        else --running;
    };
    run_batch(BatchFetch{}, paths, events.sink());

    ASSERT_EQ(events.sent.size(), 61u);
    EXPECT_EQ(events.sent.back(), std::make_pair(std::string("batch::done"), Json("fetch")));
    EXPECT_LE(most, 8);
    EXPECT_GE(most, 2);
    EXPECT_EQ(indexer::worker_pool_in_use(), 0u);
    for (const std::string& path : paths) {
        EXPECT_EQ(events.stages_of(path), (std::vector<std::string>{"start", "done"})) << path;
        const Json done = events.last()[path];
        EXPECT_EQ(done["op"], "fetch");
        EXPECT_EQ(done["name"], fs::path(path).filename().string());
        EXPECT_EQ(done["exit_code"], 0) << done.dump();
        EXPECT_TRUE(done["error"].is_null());
        EXPECT_EQ(test::run_command({"git", "rev-parse", "origin/main", "main"}, path).out.substr(0, 41),
                  test::run_command({"git", "rev-parse", "main"}, path).out);
    }
}

TEST_F(BatchRunner, ARepositoryPastTheTimeLimitIsGivenUpAndTheRestGoOn) {
    GitRepo slow = cloned("slow");
    GitRepo quick = cloned("quick");
    // The slow repository's commit hangs in its hook until the test lets it go (30 s at most).
    fs::path release = dir_.path() / "hook-release";
    fs::path marker = dir_.path() / "hook-done";
    test::executable(slow.path() / ".git/hooks/pre-commit",
                     "#!/bin/sh\ni=0\nwhile [ ! -e '" + release.string() + "' ] && [ $i -lt 600 ]; do sleep 0.05; "
                     "i=$((i+1)); done\ntouch '" + marker.string() + "'\n");
    slow.write("a.txt", "a\n");
    quick.write("b.txt", "b\n");
    indexer::worker_pool_resize(1);  // the quick one has to wait for the slow one's turn to end

    Events events;
    run_batch(BatchCommitPush{"batch"}, {slow.path().string(), quick.path().string()}, events.sink(),
              std::chrono::seconds(3));
    // The batch ended while the slow commit still hangs: it did not wait for it.
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_EQ(indexer::worker_pool_in_use(), 0u);

    auto last = events.last();
    EXPECT_EQ(last[slow.path().string()]["stage"], "error");
    EXPECT_EQ(last[slow.path().string()]["error"], std::string(kBatchTimeoutText));
    // The quick repository ran well within the limit.
    EXPECT_EQ(last[quick.path().string()]["stage"], "done") << last[quick.path().string()].dump();
    EXPECT_EQ(remote_id(quick, "main"), id_of(quick, "HEAD"));
    // The abandoned commit finishes in the background once its hook is let go.
    test::write_file(release, "");
    for (int i = 0; i < 200 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(fs::exists(marker));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

TEST_F(BatchRunner, TheTimeLimitCountsTheWaitForAWorkerPoolPermit) {
    GitRepo first = cloned("first");
    GitRepo second = cloned("second");
    first.write("a.txt", "a\n");
    second.write("b.txt", "b\n");
    const std::string first_head = id_of(first, "HEAD");
    const std::string second_head = id_of(second, "HEAD");
    indexer::worker_pool_resize(1);
    // Other work of the program holds the pool's only permit until the batch has ended.
    std::optional<indexer::WorkerPermit> elsewhere(indexer::worker_pool_acquire());

    Events events;
    run_batch(BatchCommitPush{"late"}, {first.path().string(), second.path().string()}, events.sink(),
              std::chrono::milliseconds(300));
    for (const GitRepo* repo : {&first, &second}) {
        EXPECT_EQ(events.stages_of(repo->path().string()), (std::vector<std::string>{"start", "error"}));
        EXPECT_EQ(events.last()[repo->path().string()]["error"], std::string(kBatchTimeoutText));
    }
    elsewhere.reset();
    // Operations given up while they waited never start once the permit is free.
    for (int i = 0; i < 100 && (indexer::worker_pool_waiting() > 0 || indexer::worker_pool_in_use() > 0); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(indexer::worker_pool_in_use(), 0u);
    EXPECT_EQ(id_of(first, "HEAD"), first_head);
    EXPECT_EQ(id_of(second, "HEAD"), second_head);
    EXPECT_EQ(remote_id(first, "main"), first_head);
}

TEST_F(BatchRunner, AStopSkipsEveryRepositoryWhoseTurnHasNotCome) {
    std::vector<std::string> paths;
    for (int i = 0; i < 4; ++i) paths.push_back(cloned(fmt::format("s{}", i)).path().string());
    // A stop asked for before the batch is cleared by it.
    request_batch_stop();
    indexer::worker_pool_resize(1);
    Events events;
    events.on_progress = [&](const Json& p) {
        if (p["stage"] == "done" && p["path"] == paths[1]) request_batch_stop();
    };
    run_batch(BatchFetch{}, paths, events.sink());
    EXPECT_EQ(events.stages_of(paths[0]), (std::vector<std::string>{"start", "done"}));
    EXPECT_EQ(events.stages_of(paths[1]), (std::vector<std::string>{"start", "done"}));
    for (int i : {2, 3}) {
        EXPECT_EQ(events.stages_of(paths[i]), std::vector<std::string>{"skipped"});
        const Json skipped = events.last()[paths[i]];
        EXPECT_TRUE(skipped["exit_code"].is_null());
        EXPECT_TRUE(skipped["error"].is_null());
        EXPECT_EQ(skipped["stdout"], "");
    }
    EXPECT_EQ(events.sent.back().first, "batch::done");
}

TEST_F(BatchRunner, ForbiddenCustomCommandsAreRefusedPerRepository) {
    GitRepo plain = cloned("plain");
    GitRepo config_alias = cloned("config-alias");
    GitRepo shell_alias = cloned("shell-alias");
    GitRepo branch_alias = cloned("branch-alias");
    config_alias.git({"config", "alias.go", "config core.fsmonitor"});
    shell_alias.git({"config", "alias.go", "  !touch PWNED"});
    branch_alias.git({"config", "alias.go", "branch topic"});

    Events events;
    run_batch(BatchCustom{{"go"}},
              {plain.path().string(), config_alias.path().string(), shell_alias.path().string(),
               branch_alias.path().string()},
              events.sink());
    auto last = events.last();
    EXPECT_EQ(last[plain.path().string()]["error"], "invalid argument: git go cannot be run from here");
    EXPECT_EQ(last[config_alias.path().string()]["error"], "invalid argument: git config cannot be run from here");
    EXPECT_EQ(last[shell_alias.path().string()]["error"],
              "invalid argument: git go runs a shell command, which is not allowed here");
    EXPECT_EQ(last[branch_alias.path().string()]["stage"], "done");
    EXPECT_EQ(branch_alias.git({"branch", "--list", "topic"}), "  topic\n");
    EXPECT_FALSE(fs::exists(shell_alias.path() / "PWNED"));

    // Commands that run other programs or change how git runs.
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"config", "core.fsmonitor", "touch PWNED"}, "invalid argument: git config cannot be run from here"},
        {{"submodule", "foreach", "touch PWNED"}, "invalid argument: git submodule cannot be run from here"},
        {{"bisect", "run", "touch PWNED"}, "invalid argument: git bisect cannot be run from here"},
        {{"difftool", "-x", "touch PWNED"}, "invalid argument: git difftool cannot be run from here"},
        {{"filter-branch", "--tree-filter", "touch PWNED"}, "invalid argument: git filter-branch cannot be run from here"},
        {{"-c", "core.pager=touch PWNED", "diff"},
         "invalid argument: start with the git command itself; options before it are not allowed here"},
        {{"rebase", "--exec", "touch PWNED", "HEAD"}, "invalid argument: the git option --exec is not allowed here"},
        {{}, "invalid argument: no git command was given"},
    };
    for (const auto& c : cases) {
        Events one;
        run_batch(BatchCustom{c.args}, {plain.path().string()}, one.sink());
        EXPECT_EQ(one.stages_of(plain.path().string()), (std::vector<std::string>{"start", "error"}));
        EXPECT_EQ(one.last()[plain.path().string()]["error"], c.error);
    }
    EXPECT_FALSE(fs::exists(plain.path() / "PWNED"));
    // After "--" nothing is examined.
    Events after;
    run_batch(BatchCustom{{"checkout", "--", "--exec"}}, {plain.path().string()}, after.sink());
    EXPECT_EQ(after.last()[plain.path().string()]["stage"], "done");
}

TEST_F(BatchRunner, PushesPassThePushGatePerRepository) {
    // "main" is protected without a policy file: force-pushing it is refused.
    GitRepo rewritten = cloned("rewritten");
    rewritten.git({"commit", "-q", "--amend", "-m", "rewritten"});
    GitRepo feature = cloned("feature");
    feature.git({"checkout", "-q", "-b", "topic"});
    feature.git({"push", "-q", "-u", "origin", "topic"});
    feature.git({"commit", "-q", "--amend", "-m", "rewritten topic"});
    const std::string rewritten_remote = remote_id(rewritten, "main");
    // Force-pushes need the user's confirmation; the one given is used once.
    security::grant_push_confirmation(feature.path().string(), "topic", true);

    Events events;
    run_batch(BatchPush{.force = true, .only_ahead = false}, {rewritten.path().string(), feature.path().string()},
              events.sink());
    auto last = events.last();
    EXPECT_TRUE(last[rewritten.path().string()]["error"].get<std::string>().starts_with(
        "push blocked by security policy: "))
        << last[rewritten.path().string()].dump();
    EXPECT_EQ(remote_id(rewritten, "main"), rewritten_remote);
    EXPECT_EQ(last[feature.path().string()]["exit_code"], 0) << last[feature.path().string()].dump();
    EXPECT_EQ(remote_id(feature, "topic"), id_of(feature, "HEAD"));

    // Pushes that reach every branch or delete one count as forced, even where git would only
    // fast-forward; a plain push of another branch goes ahead.
    GitRepo broad = cloned("broad");
    broad.git({"branch", "side"});
    broad.commit_file("more.txt", "more\n", "second");
    const std::string broad_remote = remote_id(broad, "main");
    const struct {
        std::vector<std::string> args;
        bool refused;
    } cases[] = {
        {{"push", "--all", "origin"}, true},
        {{"push", "origin", "--delete", "main"}, true},
        {{"push", "origin", ":main"}, true},
        {{"push", "origin", "side"}, false},
    };
    for (const auto& c : cases) {
        Events one;
        run_batch(BatchCustom{c.args}, {broad.path().string()}, one.sink());
        Json end = one.last()[broad.path().string()];
        if (c.refused)
            EXPECT_TRUE(end["error"].is_string() &&
                        end["error"].get<std::string>().starts_with("push blocked by security policy: "))
                << c.args[1] << ": " << end.dump();
        else
            EXPECT_EQ(end["exit_code"], 0) << end.dump();
    }
    EXPECT_EQ(remote_id(broad, "main"), broad_remote);
    EXPECT_EQ(remote_id(broad, "side"), id_of(broad, "side"));

    // Nothing ahead: no push and no gate.
    Events ahead;
    run_batch(BatchPush{.force = false, .only_ahead = true}, {feature.path().string()}, ahead.sink());
    Json end = ahead.last()[feature.path().string()];
    EXPECT_EQ(end["stdout"], "(skipped: no commits ahead)");
    EXPECT_EQ(end["exit_code"], 0);
}

TEST_F(BatchRunner, ABroadPushUsesEachConfirmationOnceAndIsRefusedWithoutOne) {
    // Both repositories have "side" on their remote; "confirmed" rewrote it, "plain" only added
    // to it. "main" is up to date in both, so "--all --force" writes "side" alone.
    auto with_side = [&](const std::string& name) {
        GitRepo work = cloned(name);
        work.git({"checkout", "-q", "-b", "side"});
        work.commit_file("side.txt", "side\n", "side");
        work.git({"push", "-q", "origin", "side"});
        return work;
    };
    GitRepo confirmed = with_side("confirmed");
    confirmed.git({"commit", "-q", "--amend", "-m", "rewritten side"});
    GitRepo plain = with_side("plain");
    plain.commit_file("more.txt", "more\n", "more on side");
    const std::string plain_remote = remote_id(plain, "side");
    security::grant_push_confirmation(confirmed.path().string(), "side", true);

    const std::string unconfirmed = "push blocked by security policy: Force-push requires explicit confirmation.";
    Events events;
    run_batch(BatchCustom{{"push", "--all", "--force", "origin"}}, {confirmed.path().string(), plain.path().string()},
              events.sink());
    auto last = events.last();
    EXPECT_EQ(last[confirmed.path().string()]["exit_code"], 0) << last[confirmed.path().string()].dump();
    EXPECT_EQ(remote_id(confirmed, "side"), id_of(confirmed, "side"));
    // Where git would only fast-forward, the broad push still counts as forced.
    EXPECT_EQ(last[plain.path().string()]["error"], unconfirmed) << last[plain.path().string()].dump();
    EXPECT_EQ(remote_id(plain, "side"), plain_remote);

    // The confirmation served one push.
    confirmed.git({"commit", "-q", "--amend", "-m", "rewritten again"});
    Events again;
    run_batch(BatchCustom{{"push", "--all", "--force", "origin"}}, {confirmed.path().string()}, again.sink());
    EXPECT_EQ(again.last()[confirmed.path().string()]["error"], unconfirmed);
    EXPECT_NE(remote_id(confirmed, "side"), id_of(confirmed, "side"));
}

// The scan before staging reads each file from the held work tree without following a link:
// while an untracked folder trades places with a link to a private folder, no private file is
// read (none is named in the refusal) and nothing is staged.
TEST_F(BatchRunner, TheSecretScanRacedByAFolderSwappedForALinkNeverReadsThroughIt) {
    GitRepo raced = cloned("raced");
    raced.write("flagged.env", "KEY=" + kAwsKey + "\n");  // keeps every round's commit refused
    const fs::path outside = dir_.path() / "private";
    test::write_file(outside / (std::string(test::kPrivateName) + ".env"), "KEY=" + kAwsKey + "\n");
    const test::ReaderRace race = test::race_reader(
        raced.path() / "conf", outside,
        [&] {
            Events events;
            run_batch(BatchCommitPush{"raced"}, {raced.path().string()}, events.sink());
            return events.last()[raced.path().string()].dump();
        },
        150);
    EXPECT_EQ(race.leaks, 0);
    EXPECT_GT(race.answered, 0);
    EXPECT_GT(race.swaps, 0u);
    EXPECT_EQ(raced.git({"diff", "--cached", "--name-only"}), "");
}

TEST_F(BatchRunner, CommitPushRefusesFilesTheSecretScanFlags) {
    GitRepo leaky = cloned("leaky");
    GitRepo clean = cloned("clean");
    GitRepo untouched = cloned("untouched");
    leaky.write("notes.txt", "fine\n");
    leaky.write("conf/app.env", "A=1\nKEY=" + kAwsKey + "\n");
    clean.write("notes.txt", "fine\n");
    clean.write("README", "changed\n");
    const std::string leaky_head = leaky.git({"rev-parse", "HEAD"});

    Events events;
    run_batch(BatchCommitPush{"batch commit"},
              {leaky.path().string(), clean.path().string(), untouched.path().string()}, events.sink());
    auto last = events.last();
    const std::string error = last[leaky.path().string()]["error"];
    EXPECT_TRUE(error.starts_with("commit blocked: the secret scan flagged conf/app.env line 2 (")) << error;
    EXPECT_TRUE(error.ends_with("; nothing was staged")) << error;
    EXPECT_EQ(error.find(kAwsKey), std::string::npos);
    EXPECT_EQ(leaky.git({"rev-parse", "HEAD"}), leaky_head);
    EXPECT_EQ(leaky.git({"diff", "--cached", "--name-only"}), "");

    const Json done = last[clean.path().string()];
    EXPECT_EQ(done["stage"], "done") << done.dump();
    EXPECT_EQ(done["exit_code"], 0);
    EXPECT_EQ(clean.git({"log", "-1", "--format=%s"}), "batch commit\n");
    EXPECT_EQ(clean.git({"status", "--porcelain"}), "");
    EXPECT_EQ(remote_id(clean, "main"), id_of(clean, "HEAD"));

    EXPECT_EQ(last[untouched.path().string()]["stdout"], "(nothing to commit)");

    // A repository whose policy forbids commits is refused before anything is staged.
    security::RepoPolicy locked;
    locked.locked = true;
    security::update_repo_policy(clean.path().string(), locked);
    clean.write("later.txt", "later\n");
    Events refused;
    run_batch(BatchCommitPush{"later"}, {clean.path().string()}, refused.sink());
    EXPECT_EQ(refused.last()[clean.path().string()]["error"], "commit blocked by security policy: Repo is locked.");
    EXPECT_EQ(clean.git({"status", "--porcelain"}), "?? later.txt\n");
}

TEST_F(BatchRunner, OutputsLoseTheCredentialsOfUrlsAndOddPathsAreNamedAndRefused) {
    GitRepo work = cloned("creds");
    work.commit_file("links.txt", "see\n", "links");
    work.write("links.txt", "see https://alice:hunter2@example.com/repo.git\n");
    Events events;
    const std::string with_nul = work.path().string() + std::string(1, '\0') + "/elsewhere";
    run_batch(BatchCustom{{"diff"}}, {work.path().string(), "/", work.path().string() + "/..", with_nul}, events.sink());
    EXPECT_EQ(events.last()[with_nul]["error"], "invalid argument: a path cannot contain a NUL character");
    const Json diff = events.last()[work.path().string()];
    EXPECT_NE(diff["stdout"].get<std::string>().find("https://example.com/repo.git"), std::string::npos) << diff.dump();
    EXPECT_EQ(diff["stdout"].get<std::string>().find("hunter2"), std::string::npos);
    EXPECT_EQ(events.last()["/"]["name"], "?");
    EXPECT_EQ(events.last()[work.path().string() + "/.."]["name"], "?");
}

// A batch pull: git fetches, the fetched work is merged (a fast-forward here, a merge with git's
// message where the branches diverged) through the work tree's writer, and --ff-only refuses a
// diverged branch in git's words.
TEST_F(BatchRunner, PullsMergeThroughTheWorkTreeWriter) {
    test::UpstreamAhead ahead(dir_.path() / "ahead");
    test::UpstreamAhead diverged(dir_.path() / "diverged");
    diverged.work.commit_file("local", "local\n", "local work");
    diverged.work.git({"config", "pull.rebase", "false"});
    test::MergeWatch watch;
    const git::GitOutput ff = run_batch_op(ahead.work.path().string(), BatchPull{.ff_only = true});
    EXPECT_EQ(ff.exit_code, 0) << ff.stderr;
    EXPECT_NE(ff.stdout.find("Fast-forward"), std::string::npos) << ff.stdout;
    EXPECT_EQ(id_of(ahead.work, "HEAD"), ahead.upstream);

    const git::GitOutput refused = run_batch_op(diverged.work.path().string(), BatchPull{.ff_only = true});
    EXPECT_EQ(refused.exit_code, 128);
    EXPECT_NE(refused.stderr.find("fatal: Not possible to fast-forward, aborting."), std::string::npos) << refused.stderr;

    const git::GitOutput merged = run_batch_op(diverged.work.path().string(), BatchPull{});
    EXPECT_EQ(merged.exit_code, 0) << merged.stderr;
    EXPECT_EQ(merged.command, "git pull");
    EXPECT_EQ(id_of(diverged.work, "HEAD^2"), diverged.upstream);
    EXPECT_EQ(diverged.work.git({"log", "-1", "--format=%s"}),
              "Merge branch 'main' of " + (diverged.remote.path().parent_path() / "remote").string() + "\n");
    EXPECT_EQ(diverged.work.git({"status", "--porcelain"}), "");
    EXPECT_EQ(watch.calls(), "");
}

// A custom command that merges, picks or reverts is landed by the work tree's writer as the typed
// command's is, git's answer and history as git's own: git's own merge, cherry-pick and revert
// are never asked.
TEST_F(BatchRunner, CustomMergesAndPicksGoThroughTheWorkTreeWriter) {
    GitRepo work = cloned("custom");
    work.git({"checkout", "-q", "-b", "side"});
    const std::string picked = work.commit_file("side.txt", "side\n", "on side");
    work.git({"checkout", "-q", "main"});
    work.commit_file("main.txt", "main\n", "on main");
    test::MergeWatch watch("merge|cherry-pick|revert");

    const git::GitOutput merged = run_batch_op(work.path().string(), BatchCustom{{"merge", "--no-edit", "side"}});
    EXPECT_EQ(merged.exit_code, 0) << merged.stderr;
    EXPECT_EQ(id_of(work, "HEAD^2"), picked);
    EXPECT_EQ(work.git({"log", "-1", "--format=%s"}), "Merge branch 'side'\n");
    work.git({"reset", "-q", "--hard", "HEAD~1"});

    const git::GitOutput cherry = run_batch_op(work.path().string(), BatchCustom{{"cherry-pick", "side"}});
    EXPECT_EQ(cherry.exit_code, 0) << cherry.stderr;
    EXPECT_EQ(work.git({"log", "-1", "--format=%s"}), "on side\n");
    const git::GitOutput reverted = run_batch_op(work.path().string(), BatchCustom{{"revert", "--no-edit", "HEAD"}});
    EXPECT_EQ(reverted.exit_code, 0) << reverted.stderr;
    EXPECT_EQ(work.git({"log", "-1", "--format=%s"}), "Revert \"on side\"\n");
    EXPECT_FALSE(fs::exists(work.path() / "side.txt"));
    EXPECT_EQ(work.git({"status", "--porcelain"}), "");
    EXPECT_EQ(watch.calls(), "");
}

TEST(BatchLabels, EveryOperationHasItsLabel) {
    const std::pair<BatchOp, std::string> cases[] = {
        {BatchFetch{}, "fetch"},           {BatchPull{}, "pull"},
        {BatchPush{}, "push"},             {BatchCommitPush{}, "commit+push"},
        {BatchStashPush{}, "stash"},       {BatchStashPop{}, "stash-pop"},
        {BatchSwitchBranch{}, "switch-branch"}, {BatchCustom{}, "custom"},
    };
    for (const auto& [op, label] : cases) EXPECT_EQ(batch_op_label(op), label);
}

// ---- the commands -------------------------------------------------------------------------------

test::Wire call_with(const std::shared_ptr<test::RecordingApp>& app, const std::string& name, Json args) {
    auto waiter = std::make_shared<test::WireWaiter>();
    auto reply = std::make_shared<call::Reply>(name, waiter);
    EXPECT_TRUE(app::dispatch_command(call::Call{name, call::Payload(std::move(args)), std::move(reply), app}));
    return waiter->wait();
}

TEST_F(BatchRunner, TheCommandsSendTheEventsAndAnswerNull) {
    GitRepo work = cloned("cmd");
    auto app = std::make_shared<test::RecordingApp>();
    auto run = call_with(app, "batch_run", {{"op", {{"kind", "stash_push"}, {"include_untracked", true}}},
                                            {"paths", {work.path().string()}}});
    EXPECT_TRUE(run.ok) << run.text;
    EXPECT_EQ(run.text, "null");
    auto sent = app->events();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1].second["stage"], "error");  // nothing to stash
    EXPECT_EQ(sent[2], std::make_pair(std::string("batch::done"), Json("stash")));

    // Unreadable arguments fail before any event; no repository: only "batch::done".
    app->clear();
    auto bad = call_with(app, "batch_run", {{"op", {{"kind", "pull"}, {"rebase", true}}}, {"paths", Json::array()}});
    EXPECT_FALSE(bad.ok);
    EXPECT_NE(bad.text.find("missing field `ff_only`"), std::string::npos) << bad.text;
    EXPECT_TRUE(app->events().empty());
    EXPECT_TRUE(call_with(app, "batch_run", {{"op", {{"kind", "fetch"}}}, {"paths", Json::array()}}).ok);
    EXPECT_EQ(app->event_names(), std::vector<std::string>{"batch::done"});

    auto stop = call_with(app, "batch_stop", Json::object());
    EXPECT_TRUE(stop.ok);
    EXPECT_EQ(stop.text, "null");
}

}  // namespace
}  // namespace qm::repo_batch
