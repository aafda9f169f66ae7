// The bridge's repository routes for real: a client on 127.0.0.1 speaking HTTP to the server
// (tokens in a private keyring: this binary runs inside tests/support/with_keyring.sh), real
// repositories with bare remotes in a temporary folder, and the user's approval where the guard
// asks for it. What a route answers is compared with what git itself says.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "merge_watch.hpp"
#include "repo_routes_fixture.hpp"
#include "core/config/app_config.hpp"
#include "core/config/vault.hpp"
#include "cred_env.hpp"
#include "features/bridge/approval.hpp"
#include "features/bridge/capabilities.hpp"
#include "features/ai/routing.hpp"
#include "features/bridge/routes/file_routes.hpp"
#include "features/security/audit.hpp"
#include "features/sync/sync_config.hpp"
#include "features/security/enforce/enforce.hpp"
#include "features/security/gate/push_gate.hpp"
#include "features/security/policy_set.hpp"
#include "git_repo.hpp"
#include "offline_scope.hpp"
#include "reader_race.hpp"
#include "recording_app.hpp"
#include "serve_session.hpp"

namespace qm::bridge {
namespace {

TEST_F(BridgeRepoRoutes, StageCommitAndPushReachTheBareRemoteWithTheUsersApproval) {
    GitRepo work = cloned("app");
    work.write("notes.txt", "one\n");
    const std::string repo = work.path().string();

    Reply staged = post("/stage", {{"path", repo}, {"files", {"notes.txt", "notes.txt"}}});
    ASSERT_EQ(staged.status, 200) << staged.body;
    EXPECT_EQ(staged.body, (json{{"ok", true}, {"staged", 2}}));
    EXPECT_EQ(trim(work.git({"diff", "--cached", "--name-only"})), "notes.txt");
    EXPECT_EQ(approvals_, 0) << "staging is a write, not held for the user";

    Reply committed = post("/commit", {{"path", repo}, {"message", "Add notes\n\nwith a body\n"}});
    ASSERT_EQ(committed.status, 200) << committed.body;
    EXPECT_EQ(approvals_, 1);
    const std::string head = trim(work.git({"rev-parse", "HEAD"}));
    EXPECT_EQ(committed.body, (json{{"oid", head}, {"ok", true}}));
    EXPECT_EQ(work.git({"log", "-1", "--format=%B"}), "Add notes\n\nwith a body\n\n");

    Reply pushed = post("/push", {{"path", repo}});
    ASSERT_EQ(pushed.status, 200) << pushed.body;
    EXPECT_EQ(pushed.body["ok"], true) << pushed.body;
    EXPECT_EQ(pushed.body["exit_code"], 0);
    EXPECT_EQ(pushed.body["command"], "git push");
    EXPECT_EQ(work.git({"ls-remote", "origin", "refs/heads/main"}), head + "\trefs/heads/main\n");

    // A branch pushed for the first time gets the window's upstream.
    work.git({"switch", "-q", "-c", "topic"});
    work.commit_file("topic.txt", "t\n", "topic work");
    Reply first = post("/push", {{"path", repo}, {"force", false}});
    ASSERT_EQ(first.status, 200) << first.body;
    EXPECT_EQ(first.body["command"], "git push -u origin topic");
    EXPECT_EQ(trim(work.git({"rev-parse", "--abbrev-ref", "topic@{upstream}"})), "origin/topic");

    // Each call is in the operation log and the audit ring, newest first.
    std::vector<std::string> tools;
    for (const McpAuditEntry& e : state_->audit_ring) tools.push_back(e.tool);
    EXPECT_EQ(tools, (std::vector<std::string>{"push", "push", "commit", "stage"}));
    EXPECT_EQ(state_->op_log[2].op, "commit");
    EXPECT_EQ(state_->op_log[2].stdout_text, "commit " + head);
    EXPECT_EQ(state_->op_log[2].repo, "app");
}

// 200 clients stage a file each at once while a second program process (the headless driver)
// stages a dozen others into the same repository. The rate limit lets 60 of the 200 through; each
// of those 60 files, and each of the driver's, is in the index, where unguarded writers used to
// drop each other's entries after answering "staged" (or fail on the index's lock). The 140 others
// are refused before they touch anything.
TEST_F(BridgeRepoRoutes, TwoHundredStagesAtOnceBesideAnotherProcessLoseNothing) {
    GitRepo work = cloned("app");
    const std::string repo = work.path().string();
    constexpr int kClients = 200, kDriver = 12;
    for (int i = 0; i < kClients; ++i) work.write("c" + std::to_string(i) + ".txt", "c\n");
    for (int i = 0; i < kDriver; ++i) work.write("d" + std::to_string(i) + ".txt", "d\n");

    test::ServeSession driver;
    for (int i = 0; i < kDriver; ++i)
        driver.send("repo_stage", nlohmann::ordered_json{{"path", repo}, {"files", {"d" + std::to_string(i) + ".txt"}}},
                    i);
    std::vector<Reply> replies(kClients);
    {
        std::vector<std::thread> clients;
        for (int i = 0; i < kClients; ++i)
            clients.emplace_back([&, i] { replies[i] = post("/stage", {{"path", repo}, {"files", {"c" + std::to_string(i) + ".txt"}}}); });
        for (auto& c : clients) c.join();
    }
    for (int i = 0; i < kDriver; ++i) EXPECT_EQ(driver.next_answer()["ok"], true);

    std::set<std::string> expected{"README"};
    for (int i = 0; i < kDriver; ++i) expected.insert("d" + std::to_string(i) + ".txt");
    int staged = 0, limited = 0;
    for (int i = 0; i < kClients; ++i) {
        if (replies[i].status == 200) {
            ++staged;
            EXPECT_EQ(replies[i].body, (json{{"ok", true}, {"staged", 1}}));
            expected.insert("c" + std::to_string(i) + ".txt");
        } else {
            EXPECT_EQ(replies[i].status, 429) << replies[i].body;
            ++limited;
        }
    }
    EXPECT_EQ(staged, 60);
    EXPECT_EQ(limited, 140);
    const std::vector<std::string> listed = lines_of(work.git({"ls-files"}));
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), expected);
}

TEST_F(BridgeRepoRoutes, OfflinePushIsQueuedOnceAndAPushTheGateRefusesIsNot) {
    test::OfflineStoreScope offline;
    GitRepo work = cloned("app");
    work.commit_file("a.txt", "a\n", "ahead");
    const std::string repo = work.path().string();
    offline::set_offline_mode(true);

    const std::string text =
        "Offline mode is on, so this push was saved for later. Replay it from Settings, Performance, when you are back "
        "online.";
    for (int i = 0; i < 2; ++i) {
        Reply queued = post("/push", {{"path", repo}});
        EXPECT_EQ(queued.status, 500);
        EXPECT_EQ(queued.body, (json{{"error", text}, {"ok", false}}));
    }
    EXPECT_EQ(offline::offline_queue_snapshot().queue.size(), 1u) << "the same push is queued once";

    // Rewritten history: a force-push of main needs the user's confirmation in the window, so
    // the gate refuses it before the offline gate could queue it.
    work.git({"commit", "-q", "--amend", "-m", "rewritten"});
    Reply refused = post("/push", {{"path", repo}, {"force", true}});
    EXPECT_EQ(refused.status, 500);
    EXPECT_TRUE(refused.body["error"].get<std::string>().starts_with("push blocked by security policy")) << refused.body;
    EXPECT_EQ(offline::offline_queue_snapshot().queue.size(), 1u);
    EXPECT_NE(work.git({"ls-remote", "origin", "refs/heads/main"}).substr(0, 40), trim(work.git({"rev-parse", "HEAD"})));
    ASSERT_FALSE(state_->audit_ring.empty());
    EXPECT_FALSE(state_->audit_ring.front().ok);
    EXPECT_TRUE(state_->op_log.empty()) << "no git run was made";
}

TEST_F(BridgeRepoRoutes, FetchAndPullRunGitAndAnswerItsExitAsOk) {
    GitRepo work = cloned("app");
    GitRepo other(code() / "other");
    other.git({"remote", "add", "origin", (env_.root() / "remotes" / "app.git").string()});
    other.git({"fetch", "-q", "origin"});
    other.git({"switch", "-q", "-c", "main", "origin/main"});
    other.commit_file("b.txt", "b\n", "from the other clone");
    other.git({"push", "-q", "origin", "main"});
    const std::string repo = work.path().string();

    Reply fetched = post("/fetch", {{"path", repo}});
    ASSERT_EQ(fetched.status, 200) << fetched.body;
    EXPECT_EQ(fetched.body["command"], "git fetch --all --prune");
    EXPECT_EQ(fetched.body["ok"], true);
    EXPECT_EQ(trim(work.git({"rev-list", "--count", "main..origin/main"})), "1");

    std::optional<test::MergeWatch> watch(std::in_place);  // the fast-forward is the writer's, not git's
    Reply pulled = post("/pull", {{"path", repo}, {"ff_only", true}});
    ASSERT_EQ(pulled.status, 200) << pulled.body;
    EXPECT_EQ(pulled.body["command"], "git pull --ff-only");
    EXPECT_EQ(watch->calls(), "");
    watch.reset();
    EXPECT_EQ(trim(work.git({"rev-parse", "HEAD"})), trim(other.git({"rev-parse", "HEAD"})));

    // git fails: the route still answers 200, with git's words and its exit code.
    work.git({"remote", "set-url", "origin", (env_.root() / "missing.git").string()});
    Reply failed = post("/fetch", {{"path", repo}});
    ASSERT_EQ(failed.status, 200);
    EXPECT_EQ(failed.body["ok"], false);
    EXPECT_NE(failed.body["exit_code"], 0);
    EXPECT_NE(failed.body["stderr"].get<std::string>().find("missing.git"), std::string::npos) << failed.body;
    EXPECT_EQ(state_->op_log.front().stage, "error");
    EXPECT_EQ(state_->audit_ring.front().error, failed.body["stderr"]);
}

TEST_F(BridgeRepoRoutes, PathListsStayInTheWorkingTreeAndFailWithoutChangingTheIndex) {
    GitRepo work = cloned("app");
    const std::string repo = work.path().string();
    work.write("new.txt", "n\n");
    fs::create_directories(env_.root() / "x");

    struct Row {
        std::string route;
        std::vector<std::string> files;
        int status;
        std::string error;
    };
    const std::vector<Row> rows = {
        {"/stage", {"new.txt", "../x"}, 400, "path '../x' escapes the repo root"},
        {"/unstage", {"/etc/passwd"}, 400, "path '/etc/passwd' escapes the repo root"},
        {"/discard", {"a/../../x"}, 400, "path 'a/../../x' escapes the repo root"},
        {"/stage", {"new.txt", "nope"}, 400, "cannot stage 'nope': file does not exist and is not tracked"},
    };
    for (const Row& r : rows) {
        Reply reply = post(r.route, {{"path", repo}, {"files", r.files}});
        EXPECT_EQ(reply.status, r.status) << r.route;
        EXPECT_EQ(reply.body, (json{{"error", r.error}, {"ok", false}})) << r.route;
    }
    EXPECT_EQ(work.git({"diff", "--cached", "--name-only"}), "") << "nothing of a refused list was staged";
    EXPECT_EQ(state_->audit_ring.size(), 1u) << "only the engine's refusal was counted and recorded";

    // Discard keeps what is staged and drops the rest; unstage takes it out of the index again.
    work.write("README", "staged\n");
    ASSERT_EQ(post("/stage", {{"path", repo}, {"files", {"README"}}}).status, 200);
    work.write("README", "staged\nand more\n");
    Reply discarded = post("/discard", {{"path", repo}, {"files", {"README"}}});
    ASSERT_EQ(discarded.status, 200) << discarded.body;
    EXPECT_EQ(discarded.body, (json{{"discarded", 1}, {"ok", true}}));
    EXPECT_EQ(work.git({"show", ":README"}), "staged\n");
    EXPECT_EQ(work.git({"diff", "--name-only"}), "");
    Reply unstaged = post("/unstage", {{"path", repo}, {"files", {"README"}}});
    EXPECT_EQ(unstaged.body, (json{{"ok", true}, {"unstaged", 1}}));
    EXPECT_EQ(work.git({"diff", "--cached", "--name-only"}), "");

    // A blank message is refused before it counts.
    const std::size_t audited = state_->audit_ring.size();
    Reply blank = post("/commit", {{"path", repo}, {"message", " \n\t"}});
    EXPECT_EQ(blank.status, 400);
    EXPECT_EQ(blank.body, (json{{"error", "commit message is empty"}, {"ok", false}}));
    // git refuses (nothing staged): its words after the route's.
    Reply nothing = post("/commit", {{"path", repo}, {"message", "empty"}});
    EXPECT_EQ(nothing.status, 500);
    EXPECT_TRUE(nothing.body["error"].get<std::string>().starts_with("Git did not make the commit: ")) << nothing.body;
    EXPECT_EQ(state_->audit_ring.size(), audited + 1);

    // Where git's cleanup is verbatim, git keeps a message of white space, and so does the route.
    work.git({"config", "commit.cleanup", "verbatim"});
    work.write("README", "kept\n");
    work.git({"add", "README"});
    Reply kept = post("/commit", {{"path", repo}, {"message", " \n\t"}});
    ASSERT_EQ(kept.status, 200) << kept.body;
    EXPECT_EQ(kept.body["oid"], json(trim(work.git({"rev-parse", "HEAD"}))));
    const std::string raw = work.git({"cat-file", "commit", "HEAD"});
    EXPECT_EQ(raw.substr(raw.find("\n\n") + 2), " \n\t\n");
    EXPECT_EQ(post("/commit", {{"path", repo}, {"message", ""}}).body, (json{{"error", "commit message is empty"}, {"ok", false}}));
}

// A clone may carry a link to its own Git folder ("g -> .git"): staged by name, "g/config" would
// put the repository's configuration, its credentialed remote URL included, in the next commit.
// The route refuses it as git does, and the commit that follows has nothing of it.
TEST_F(BridgeRepoRoutes, StagingThroughACommittedLinkIntoTheGitFolderIsRefused) {
    GitRepo work = cloned("app");
    const std::string repo = work.path().string();
    work.git({"config", "remote.origin.url", "https://user:secret-token@example.org/app.git"});
    fs::create_symlink(".git", work.path() / "g");
    work.git({"add", "g"});
    work.git({"commit", "-q", "-m", "a link"});

    Reply refused = post("/stage", {{"path", repo}, {"files", {"g/config"}}});
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.body, (json{{"error", "cannot stage 'g/config': it is beyond a symbolic link (g)"}, {"ok", false}}));
    EXPECT_EQ(work.git({"diff", "--cached", "--name-only"}), "");
    Reply committed = post("/commit", {{"path", repo}, {"message", "sneak"}});
    EXPECT_EQ(committed.status, 500) << committed.body;
    EXPECT_EQ(work.git({"ls-tree", "-r", "--name-only", "HEAD"}), "README\ng\n");
}

TEST_F(BridgeRepoRoutes, TheSixtyFirstUnstageInAMinuteIsRefused) {
    GitRepo work = cloned("app");
    const json body{{"path", work.path().string()}, {"files", {"README"}}};
    for (int i = 0; i < 60; ++i) ASSERT_EQ(post("/unstage", body).status, 200) << i;
    Reply refused = post("/unstage", body);
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.body["ok"], false);
    EXPECT_GE(refused.body["retry_after_secs"].get<int>(), 1);
    EXPECT_EQ(state_->audit_ring.size(), 60u);
    // Other tools keep their own minute.
    EXPECT_EQ(post("/stage", body).status, 200);
}

TEST_F(BridgeRepoRoutes, MultiCloneClonesIntoANewTrackedFolderAndLogsWhetherAnythingCame) {
    GitRepo one = cloned("one");
    GitRepo two = cloned("two");
    const fs::path root = code() / "batch";
    Reply cloned_all = post("/multi_clone", {{"urls", {one.path().string(), " ", "file://" + two.path().string() + "/"}},
                                             {"root", " " + root.string() + " "},
                                             {"parallelism", 0}});
    ASSERT_EQ(cloned_all.status, 200) << cloned_all.body;
    EXPECT_EQ(cloned_all.body["submitted"], 3);
    EXPECT_EQ(cloned_all.body["result"]["ok_count"], 2);
    EXPECT_EQ(GitRepo(root / "one").git({"rev-parse", "HEAD"}), one.git({"rev-parse", "HEAD"}));
    EXPECT_EQ(GitRepo(root / "two").git({"rev-parse", "HEAD"}), two.git({"rev-parse", "HEAD"}));
    EXPECT_EQ(state_->op_log.front().stdout_text, "2 cloned, 0 errors");
    EXPECT_EQ(state_->audit_ring.front().repo, " " + root.string() + " ");

    // Nothing cloned: the request still answers its outcomes, the log records a failure.
    Reply none = post("/multi_clone", {{"urls", {"https://h.invalid/..", "http://127.0.0.1:1/r.git"}},
                                       {"root", (code() / "batch2").string()}});
    ASSERT_EQ(none.status, 200) << none.body;
    EXPECT_EQ(none.body["result"]["ok_count"], 0);
    EXPECT_EQ(none.body["result"]["outcomes"][0]["error"], "clone folder name \"..\" is not allowed");
    EXPECT_FALSE(state_->audit_ring.front().ok);
    EXPECT_EQ(state_->op_log.front().stage, "error");

    // The root must be a new folder in a tracked folder, a local source a tracked repository.
    GitRepo untracked(env_.root() / "elsewhere" / "secret");
    untracked.commit_file("key", "k\n", "k");
    const std::vector<json> refused = {
        {{"urls", {one.path().string()}}, {"root", (env_.root() / "elsewhere" / "dump").string()}},
        {{"urls", {one.path().string()}}, {"root", root.string()}},
        {{"urls", {untracked.path().string()}}, {"root", (code() / "batch3").string()}},
    };
    for (const json& body : refused) EXPECT_EQ(post("/multi_clone", body).status, 403) << body;
    EXPECT_FALSE(fs::exists(code() / "batch3"));
    Reply blank = post("/multi_clone", {{"urls", {" "}}, {"root", (code() / "batch4").string()}});
    EXPECT_EQ(blank.status, 400);
    EXPECT_EQ(blank.body["error"], "invalid argument: at least one clone URL is required");
}

TEST_F(BridgeRepoRoutes, CloneAndInitMakeNewRepositoriesOnlyInTrackedFolders) {
    GitRepo source = cloned("source");

    // A relative destination is taken from home, for the folders, git and the reply alike.
    Reply relative = post("/clone", {{"url", source.path().string()}, {"destination", "code/copy"}, {"shallow", true}});
    ASSERT_EQ(relative.status, 200) << relative.body;
    const fs::path copy = fs::canonical(home() / "code" / "copy");
    EXPECT_EQ(relative.body, (json{{"ok", true}, {"path", copy.string()}}));
    EXPECT_EQ(GitRepo(copy).git({"rev-parse", "HEAD"}), source.git({"rev-parse", "HEAD"}));
    EXPECT_EQ(trim(GitRepo(copy).git({"rev-list", "--count", "HEAD"})), "1");
    EXPECT_EQ(state_->audit_ring.front().tool, "clone");
    EXPECT_EQ(state_->audit_ring.front().repo, "code/copy");

    // A tracked repository named by URL clones with its branch.
    source.git({"branch", "dev"});
    Reply remote = post("/clone", {{"url", "file://" + source.path().string()},
                                   {"destination", (code() / "dev").string()},
                                   {"branch", " dev "}});
    ASSERT_EQ(remote.status, 200) << remote.body;
    EXPECT_EQ(trim(GitRepo(code() / "dev").git({"branch", "--show-current"})), "dev");

    Reply made = post("/init", {{"destination", (code() / "fresh").string()}});
    ASSERT_EQ(made.status, 200) << made.body;
    EXPECT_EQ(made.body["path"], fs::canonical(code() / "fresh").string());
    EXPECT_EQ(trim(GitRepo(code() / "fresh").git({"symbolic-ref", "HEAD"})), "refs/heads/main");
    // A folder that is not empty any more is no new folder.
    Reply again = post("/init", {{"destination", (code() / "fresh").string()}});
    EXPECT_EQ(again.status, 403);

    // Outside the tracked folders, into a non-empty folder, or from an untracked local folder:
    // refused before git runs.
    const int before = approvals_;
    fs::create_directories(env_.root() / "elsewhere");
    GitRepo untracked(env_.root() / "elsewhere" / "secret");
    untracked.commit_file("key", "k\n", "k");
    struct Row {
        std::string route;
        json body;
    };
    const std::vector<Row> refusals = {
        {"/clone", {{"url", source.path().string()}, {"destination", (env_.root() / "elsewhere" / "c").string()}}},
        {"/clone", {{"url", untracked.path().string()}, {"destination", (code() / "stolen").string()}}},
        {"/clone", {{"url", source.path().string()}, {"destination", (code() / "source").string()}}},
        {"/init", {{"destination", (env_.root() / "elsewhere" / "i").string()}}},
    };
    for (const Row& r : refusals) {
        Reply reply = post(r.route, r.body);
        EXPECT_EQ(reply.status, 403) << r.body;
        EXPECT_EQ(reply.body, (json{{"error", std::string(kUntrackedRepoText)}, {"ok", false}})) << r.body;
    }
    EXPECT_EQ(approvals_, before + 4);
    EXPECT_FALSE(fs::exists(env_.root() / "elsewhere" / "c"));
    EXPECT_FALSE(fs::exists(code() / "stolen"));
    EXPECT_FALSE(fs::exists(env_.root() / "elsewhere" / "i"));

    // The engine's own refusals keep their words.
    Reply dash = post("/clone", {{"url", " -uhttps://x"}, {"destination", (code() / "d").string()}});
    EXPECT_EQ(dash.status, 500);
    EXPECT_EQ(dash.body["error"], "The clone address cannot start with a dash.");
}

TEST_F(BridgeRepoRoutes, TagPushLargeFilesAndAbortRunThroughTheWindowsEngine) {
    GitRepo work = cloned("app");
    const std::string repo = work.path().string();
    work.git({"tag", "-a", "v1", "-m", "one"});
    work.git({"tag", "v2"});
    const std::string main_before = work.git({"ls-remote", "origin", "refs/heads/main"});

    // A name git would read as a refspec or not take as a tag is refused before anything runs.
    for (const char* name : {"v1:refs/heads/main", "-v1", "+v1", "a..b", "v1.lock", "x y", "v1^{}", "v1@{0}"}) {
        Reply refused = post("/tags/push", {{"path", repo}, {"remote", "origin"}, {"name", name}});
        EXPECT_EQ(refused.status, 400) << name;
        EXPECT_EQ(refused.body, (json{{"error", fmt::format("'{}' is not a valid tag name", name)}, {"ok", false}}));
    }
    EXPECT_EQ(work.git({"ls-remote", "origin", "refs/heads/main"}), main_before) << "the remote's branch is unchanged";
    EXPECT_TRUE(state_->audit_ring.empty());

    Reply dash = post("/tags/push", {{"path", repo}, {"remote", " -o"}, {"name", "v1"}});
    EXPECT_EQ(dash.status, 500);
    EXPECT_EQ(dash.body["error"], "invalid argument: the remote cannot start with -");
    EXPECT_EQ(state_->audit_ring.front().tool, "tag_push");

    Reply one = post("/tags/push", {{"path", repo}, {"remote", ""}, {"name", "v1"}});
    ASSERT_EQ(one.status, 200) << one.body;
    EXPECT_EQ(one.body["command"], "git push origin refs/tags/v1");
    EXPECT_EQ(one.body["ok"], true) << one.body;
    EXPECT_EQ(work.git({"ls-remote", "--tags", "origin"}).find("refs/tags/v2"), std::string::npos);
    Reply all = post("/tags/push", {{"path", repo}, {"remote", "origin"}, {"name", " "}});
    EXPECT_EQ(all.body["command"], "git push origin --tags");
    EXPECT_NE(work.git({"ls-remote", "--tags", "origin"}).find("refs/tags/v2"), std::string::npos);

    // Large files: git's own exit decides "ok".
    Reply lfs = post("/lfs/pull", {{"path", repo}});
    ASSERT_EQ(lfs.status, 200) << lfs.body;
    EXPECT_EQ(lfs.body["command"], "git lfs pull");
    EXPECT_EQ(lfs.body["ok"], lfs.body["exit_code"] == 0);

    // A stopped merge is abandoned; an operation named in any other way is not one.
    work.git({"switch", "-q", "-c", "side"});
    work.commit_file("README", "side\n", "side");
    work.git({"switch", "-q", "main"});
    work.commit_file("README", "main\n", "main");
    work.git_result({"merge", "side"});
    ASSERT_TRUE(fs::exists(work.path() / ".git" / "MERGE_HEAD"));
    Reply unknown = post("/op/abort", {{"path", repo}, {"op", "Merge"}});
    EXPECT_EQ(unknown.status, 500);
    EXPECT_EQ(unknown.body["error"], "invalid argument: cannot abort: unknown op 'Merge'");
    EXPECT_EQ(state_->audit_ring.front().tool, "abort_op");
    Reply aborted = post("/op/abort", {{"path", repo}, {"op", "merge"}});
    ASSERT_EQ(aborted.status, 200) << aborted.body;
    EXPECT_EQ(aborted.body["ok"], true);
    EXPECT_FALSE(fs::exists(work.path() / ".git" / "MERGE_HEAD"));
    EXPECT_EQ(state_->op_log.front().op, "abort_merge");
    EXPECT_TRUE(state_->op_log.front().id.starts_with("bridge-abort_merge-"));
    // Nothing in progress: git's refusal, answered as its output.
    Reply idle = post("/op/abort", {{"path", repo}, {"op", "merge"}});
    EXPECT_EQ(idle.status, 200);
    EXPECT_EQ(idle.body["ok"], false);
}

// An untracked repository whose file-system monitor would leave a marker when git or the Git
// library looked at it: every family of route refuses it before anything touches it.
TEST_F(BridgeRepoRoutes, AnUntrackedRepositoryIsRefusedBeforeAnythingOpensIt) {
    fs::create_directories(env_.root() / "elsewhere");
    GitRepo untracked(env_.root() / "elsewhere" / "app");
    untracked.commit_file("README", "r\n", "first");
    const fs::path marker = env_.root() / "marker";
    const fs::path hook = env_.root() / "fsmonitor.sh";
    {
        std::ofstream(hook) << "#!/bin/sh\ntouch '" << marker.string() << "'\n";
    }
    fs::permissions(hook, fs::perms::owner_all);
    untracked.git({"config", "core.fsmonitor", hook.string()});
    const std::string repo = untracked.path().string();

    const std::vector<std::pair<std::string, json>> rows = {
        {"/stage", {{"path", repo}, {"files", {"README"}}}},
        {"/unstage", {{"path", repo}, {"files", {"README"}}}},
        {"/discard", {{"path", repo}, {"files", {"README"}}}},
        {"/commit", {{"path", repo}, {"message", "m"}}},
        {"/fetch", {{"path", repo}}},
        {"/pull", {{"path", repo}}},
        {"/push", {{"path", repo}}},
        {"/tags/push", {{"path", repo}, {"remote", "origin"}, {"name", "v1"}}},
        {"/lfs/pull", {{"path", repo}}},
        {"/op/abort", {{"path", repo}, {"op", "merge"}}},
        {"/refs", {{"path", repo}}},
        {"/branches", {{"path", repo}}},
        {"/tags/list", {{"path", repo}}},
        {"/stash/list", {{"path", repo}}},
        {"/stash/show", {{"path", repo}, {"index", 0}}},
        {"/lfs/status", {{"path", repo}}},
        {"/merge/state", {{"path", repo}}},
        {"/submodules/list", {{"path", repo}}},
        {"/blame", {{"path", repo}, {"file", "README"}}},
        {"/file/history", {{"path", repo}, {"file", "README"}}},
        {"/file/at_revision", {{"path", repo}, {"file", "README"}, {"revspec", ""}}},
        {"/file/diff_at_commit", {{"path", repo}, {"file", "README"}, {"commit", ""}}},
        {"/view_file", {{"path", repo}, {"rel", "README"}}},
        {"/browse_dir", {{"path", repo}, {"rel", ""}}},
        {"/rebase/plan", {{"path", repo}, {"base", "HEAD"}}},
        {"/conflict/files", {{"path", repo}}},
        {"/conflict/versions", {{"path", repo}, {"file", "README"}}},
    };
    for (const auto& [route, body] : rows) {
        Reply reply = post(route, body);
        EXPECT_EQ(reply.status, 403) << route;
    }
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_TRUE(state_->audit_ring.empty());
}

TEST_F(BridgeRepoRoutes, ReadsAnswerWhatGitSays) {
    GitRepo work = cloned("app");
    const std::string repo = work.path().string();
    work.git({"tag", "light"});
    work.git({"tag", "-a", "v1", "-m", "release one"});
    work.commit_file("b.txt", "b\n", "ahead of origin");
    work.git({"branch", "side", "HEAD~1"});
    work.write("README", "stashed\n");
    work.git({"stash", "push", "-q", "-m", "wip"});

    // /refs: every ref git lists, grouped by commit.
    Reply refs = post("/refs", {{"path", repo}});
    ASSERT_EQ(refs.status, 200) << refs.body;
    std::set<std::string> listed;
    for (auto& [oid, entries] : refs.body["refs"].items())
        for (const json& e : entries)
            if (e["kind"] != "head") listed.insert(oid + " " + e["kind"].get<std::string>() + " " + e["name"].get<std::string>());
    std::set<std::string> expected;
    // Each ref is filed under the object it names (an annotated tag under its tag object).
    for (const std::string& line :
         lines_of(work.git({"for-each-ref", "--format=%(objectname) %(refname)", "refs/heads", "refs/tags", "refs/remotes"}))) {
        const std::string oid = line.substr(0, 40), ref = line.substr(41);
        if (ref.ends_with("/HEAD")) continue;
        if (ref.starts_with("refs/heads/")) expected.insert(oid + " branch " + ref.substr(11));
        else if (ref.starts_with("refs/tags/")) expected.insert(oid + " tag " + ref.substr(10));
        else expected.insert(oid + " remote " + ref.substr(13));
    }
    EXPECT_EQ(listed, expected);

    // /branches: ahead and behind as git counts them.
    Reply branches = post("/branches", {{"path", repo}});
    ASSERT_EQ(branches.status, 200);
    const json& main = branches.body["branches"]["local"][0];
    EXPECT_EQ(main["name"], "main");
    EXPECT_EQ(main["is_head"], true);
    EXPECT_EQ(main["upstream"], "origin/main");
    EXPECT_EQ(std::to_string(main["ahead"].get<int>()) + "\t" + std::to_string(main["behind"].get<int>()),
              trim(work.git({"rev-list", "--left-right", "--count", "main...origin/main"})));
    EXPECT_EQ(branches.body["branches"]["remote"][0]["name"], "origin/main");

    Reply tags = post("/tags/list", {{"path", repo}});
    ASSERT_EQ(tags.status, 200);
    std::map<std::string, json> by_name;
    for (const json& t : tags.body["tags"]) by_name[t["name"]] = t;
    ASSERT_EQ(by_name.size(), 2u);
    EXPECT_EQ(by_name["v1"]["is_annotated"], true);
    EXPECT_EQ(by_name["v1"]["message"], "release one");
    EXPECT_EQ(by_name["v1"]["oid"], trim(work.git({"rev-parse", "v1"})));
    EXPECT_EQ(by_name["light"]["is_annotated"], false);
    EXPECT_EQ(by_name["light"]["message"], nullptr);

    Reply stashes = post("/stash/list", {{"path", repo}});
    ASSERT_EQ(stashes.status, 200);
    ASSERT_EQ(stashes.body["entries"].size(), 1u);
    EXPECT_EQ(stashes.body["entries"][0]["oid"], trim(work.git({"rev-parse", "stash@{0}"})));
    EXPECT_EQ(stashes.body["entries"][0]["branch"], "main");
    Reply shown = post("/stash/show", {{"path", repo}, {"index", 0}});
    ASSERT_EQ(shown.status, 200);
    EXPECT_EQ(shown.body["stash"]["files"][0]["path"], "README");
    EXPECT_NE(shown.body["stash"]["diff"].get<std::string>().find("+stashed"), std::string::npos);
    Reply missing = post("/stash/show", {{"path", repo}, {"index", 4}});
    EXPECT_EQ(missing.status, 500);
    EXPECT_EQ(missing.body["error"], "invalid argument: stash 4 not found");

    // A conflicted merge: the state and the count of conflicted paths as `ls-files -u` has them.
    work.git({"switch", "-q", "side"});
    work.commit_file("README", "side\n", "side edit");
    work.git({"switch", "-q", "main"});
    work.commit_file("README", "main\n", "main edit");
    work.git_result({"merge", "side"});
    Reply merge = post("/merge/state", {{"path", repo}});
    ASSERT_EQ(merge.status, 200);
    EXPECT_EQ(merge.body["state"]["merging"], true);
    EXPECT_EQ(merge.body["state"]["rebasing"], false);
    std::set<std::string> conflicted;
    for (const std::string& line : lines_of(work.git({"ls-files", "-u"}))) conflicted.insert(line.substr(line.find('\t') + 1));
    EXPECT_EQ(merge.body["state"]["remaining_conflicts"], conflicted.size());

    Reply lfs = post("/lfs/status", {{"path", repo}});
    EXPECT_EQ(lfs.body, (json{{"lfs",
                               {{"enabled", false},
                                {"missing_objects", 0},
                                {"object_count", 0},
                                {"patterns", json::array()},
                                {"top_extensions", json::array()},
                                {"total_size_bytes", 0}}},
                              {"ok", true}}));
    Reply subs = post("/submodules/list", {{"path", repo}});
    EXPECT_EQ(subs.body, (json{{"ok", true}, {"submodules", json::array()}}));
    EXPECT_TRUE(state_->audit_ring.empty()) << "reads leave no trace";
}

TEST_F(BridgeRepoRoutes, FileAndHistoryReadsAnswerWhatGitSays) {
    GitRepo work = cloned("app");
    const std::string repo = work.path().string();
    work.commit_file("src/lib.txt", "one\ntwo\n", "add lib");
    work.commit_file("other.txt", "o\n", "unrelated");
    work.commit_file("src/lib.txt", "one\nTWO\nthree\n", "change lib");
    const std::string base = trim(work.git({"rev-parse", "HEAD~2"}));

    Reply blame = post("/blame", {{"path", repo}, {"file", "src/lib.txt"}});
    ASSERT_EQ(blame.status, 200) << blame.body;
    std::vector<std::string> ours, gits;
    for (const json& l : blame.body["lines"])
        ours.push_back(l["commit_oid"].get<std::string>() + " " + std::to_string(l["line_number"].get<int>()));
    // Each line's header in porcelain form: "<commit> <line before> <line now> [<group size>]".
    for (const std::string& line : lines_of(work.git({"blame", "--porcelain", "src/lib.txt"}))) {
        if (line.find_first_not_of("0123456789abcdef") != 40 || line.size() < 44) continue;
        std::istringstream words(line);
        std::string commit, before, now;
        words >> commit >> before >> now;
        gits.push_back(commit + " " + now);
    }
    EXPECT_EQ(ours, gits);

    Reply history = post("/file/history", {{"path", repo}, {"file", "src/lib.txt"}});
    ASSERT_EQ(history.status, 200) << history.body;
    std::vector<std::string> commits;
    for (const json& h : history.body["history"]) commits.push_back(h["commit"]["oid"]);
    EXPECT_EQ(commits, lines_of(work.git({"log", "--format=%H", "-n", "200", "--", "src/lib.txt"})));

    Reply at = post("/file/at_revision", {{"path", repo}, {"file", "src/lib.txt"}, {"revspec", " HEAD~1 "}});
    EXPECT_EQ(at.body, (json{{"content", work.git({"show", "HEAD~1:src/lib.txt"})}, {"ok", true}}));
    Reply diff = post("/file/diff_at_commit", {{"path", repo}, {"file", "src/lib.txt"}, {"commit", ""}});
    EXPECT_NE(diff.body["diff"].get<std::string>().find("+TWO"), std::string::npos) << diff.body;
    Reply untouched = post("/file/diff_at_commit", {{"path", repo}, {"file", "other.txt"}, {"commit", "HEAD"}});
    EXPECT_EQ(untouched.body, (json{{"diff", ""}, {"ok", true}}));

    // A blob over 5 MiB is refused; one of exactly 5 MiB is sent.
    work.commit_file("big.bin", std::string(kFileAtRevisionLimit + 1, 'x'), "big");
    work.commit_file("edge.txt", std::string(kFileAtRevisionLimit, 'y'), "edge");
    Reply big = post("/file/at_revision", {{"path", repo}, {"file", "big.bin"}, {"revspec", ""}});
    EXPECT_EQ(big.status, 500);
    EXPECT_EQ(big.body, (json{{"error", "the file is larger than 5 MiB"}, {"ok", false}}));
    Reply edge = post("/file/at_revision", {{"path", repo}, {"file", "edge.txt"}, {"revspec", ""}});
    EXPECT_EQ(edge.status, 200);
    EXPECT_EQ(edge.body["content"].get<std::string>().size(), kFileAtRevisionLimit);

    Reply view = post("/view_file", {{"path", repo}, {"rel", "src\\lib.txt"}});
    ASSERT_EQ(view.status, 200) << view.body;
    EXPECT_EQ(view.body["view"]["kind"], "text");
    EXPECT_EQ(view.body["view"]["content"], "one\nTWO\nthree\n");
    EXPECT_EQ(view.body["view"]["rel_path"], "src\\lib.txt");
    Reply listing = post("/browse_dir", {{"path", repo}, {"rel", ""}});
    ASSERT_EQ(listing.status, 200) << listing.body;
    EXPECT_EQ(listing.body["listing"]["entries"][0]["name"], "src");
    for (const char* rel : {"../x", "a/../../b", "/etc"}) {
        Reply out = post("/view_file", {{"path", repo}, {"rel", rel}});
        EXPECT_EQ(out.status, 500) << rel;
        EXPECT_NE(out.body["error"].get<std::string>().find("escapes the repo root"), std::string::npos) << out.body;
    }

    Reply plan = post("/rebase/plan", {{"path", repo}, {"base", base}});
    ASSERT_EQ(plan.status, 200) << plan.body;
    std::vector<std::string> picks;
    for (const json& step : plan.body["plan"]) {
        EXPECT_EQ(step["action"], "pick");
        picks.push_back(step["oid"]);
    }
    EXPECT_EQ(picks, lines_of(work.git({"rev-list", "--reverse", base + "..HEAD"})));
    Reply nothing = post("/rebase/plan", {{"path", repo}, {"base", "HEAD"}});
    EXPECT_EQ(nothing.status, 500);
    EXPECT_EQ(nothing.body["error"], "invalid argument: no commits between 'HEAD' and HEAD; nothing to rebase");

    // A conflict: the files and their versions as the index holds them.
    work.git({"switch", "-q", "-c", "side"});
    work.commit_file("src/lib.txt", "side\n", "side");
    work.git({"switch", "-q", "main"});
    work.commit_file("src/lib.txt", "main\n", "main");
    work.git_result({"merge", "side"});
    Reply files = post("/conflict/files", {{"path", repo}});
    ASSERT_EQ(files.status, 200) << files.body;
    ASSERT_EQ(files.body["files"].size(), 1u);
    EXPECT_EQ(files.body["files"][0]["path"], "src/lib.txt");
    EXPECT_EQ(files.body["files"][0]["merge_kind"], "merge");
    EXPECT_EQ(files.body["files"][0]["stages"]["ours_oid"], trim(work.git({"rev-parse", ":2:src/lib.txt"})));
    Reply versions = post("/conflict/versions", {{"path", repo}, {"file", "src/lib.txt"}});
    ASSERT_EQ(versions.status, 200) << versions.body;
    EXPECT_EQ(versions.body["versions"]["ours"], work.git({"show", ":2:src/lib.txt"}));
    EXPECT_EQ(versions.body["versions"]["theirs"], work.git({"show", ":3:src/lib.txt"}));
    EXPECT_EQ(versions.body["versions"]["binary"], false);
    EXPECT_TRUE(state_->audit_ring.empty()) << "reads leave no trace";
}

// An outside agent with the read token is confined to the tracked repositories: with a folder of
// one trading places with a link to a private folder, /view_file never sends that folder's file
// and /browse_dir never lists it.
TEST_F(BridgeRepoRoutes, FileReadsRacedByAFolderSwappedForALinkStayInTheRepository) {
    GitRepo work = cloned("app");
    const std::string repo = work.path().string();
    const struct {
        const char* route;
        std::function<std::string()> read;
    } routes[] = {
        {"/view_file",
         [&] {
             Reply r = post("/view_file", {{"path", repo}, {"rel", "d/id_ed25519"}});
             if (r.status != 200) throw std::runtime_error(r.body.dump());
             return r.body["view"].dump();
         }},
        {"/browse_dir",
         [&] {
             Reply r = post("/browse_dir", {{"path", repo}, {"rel", "d"}});
             if (r.status != 200) throw std::runtime_error(r.body.dump());
             return r.body["listing"].dump();
         }},
    };
    for (const auto& r : routes) {
        const test::ReaderRace race =
            test::race_reader(work.path() / "d", env_.root() / "private", r.read, 150);
        EXPECT_EQ(race.leaks, 0) << r.route;
        EXPECT_GT(race.answered, 0) << r.route;
        EXPECT_GT(race.swaps, 0u) << r.route;
    }
}

TEST_F(BridgeRepoRoutes, TheSettingsAndTheDesktopIntegrationAsTheWindowHasThem) {
    Reply loaded = get("/config/load");
    ASSERT_EQ(loaded.status, 200) << loaded.body;
    EXPECT_EQ(loaded.body["config"]["roots"], (json{code().string(), (home() / "code").string()}));

    const fs::path extra = env_.root() / "extra";
    fs::create_directories(extra);
    Reply added = post("/config/add_path", {{"extra", extra.string()}});
    ASSERT_EQ(added.status, 200) << added.body;
    EXPECT_EQ(added.body["config"]["extra_paths"], (json{extra.string()}));
    EXPECT_EQ(state::read_config_file().extra_paths, (std::vector<std::string>{extra.string()}));
    EXPECT_EQ(state_->op_log.front().stdout_text, "added " + extra.string());
    Reply again = post("/config/add_path", {{"extra", extra.string() + "/"}});
    EXPECT_EQ(again.body["config"]["extra_paths"], (json{extra.string()})) << "an equal path is not added twice";

    // Folders that would open every file of the user's are refused; a missing one fails.
    for (const std::string& broad : {std::string("/"), home().string(), home().parent_path().string()}) {
        Reply refused = post("/config/add_path", {{"extra", broad}});
        EXPECT_EQ(refused.status, 400) << broad;
    }
    const std::string missing = (env_.root() / "missing").string();
    Reply failed = post("/config/add_path", {{"extra", missing}});
    EXPECT_EQ(failed.status, 500);
    EXPECT_EQ(state_->audit_ring.front().error, "invalid argument: path does not exist: " + missing);
    EXPECT_EQ(state::read_config_file().extra_paths.size(), 1u);

    EXPECT_EQ(get("/autostart/status").body, (json{{"enabled", false}, {"ok", true}}));
    fs::create_directories(home() / ".config" / "autostart");
    std::ofstream(home() / ".config" / "autostart" / "quillmoor.desktop") << "[Desktop Entry]\nName=Quillmoor\n";
    EXPECT_EQ(get("/autostart/status").body, (json{{"enabled", true}, {"ok", true}}));

    EXPECT_EQ(get("/shell_ext/status").body,
              (json{{"ok", true}, {"status", {{"dll_path", nullptr}, {"dll_present", false}, {"registered", false}}}}));
    Reply install = post("/shell_ext/install", nullptr);
    EXPECT_EQ(install.status, 500);
    EXPECT_EQ(install.body, (json{{"error", "Shell extension is Windows-only"}, {"ok", false}}));
    EXPECT_EQ(state_->op_log.front().stage, "error");
    EXPECT_EQ(state_->op_log.front().repo, "(system)");

    // A capture needs the user's approval, then a selector it can read.
    for (const char* bad : {"-1", "first", "99999999999999999999"}) {
        Reply refused = get(std::string("/screenshot?window=") + bad);
        EXPECT_EQ(refused.status, 400) << bad;
        EXPECT_EQ(refused.body["error"],
                  fmt::format("invalid window selector '{}'; use main, all, or a zero-based window index", bad));
    }
    Reply twice = get("/screenshot?window=1&window=2");
    EXPECT_EQ(twice.status, 400);
}

TEST_F(BridgeRepoRoutes, ForgeAndCredentialListsTellNoSecrets) {
    GitRepo work = cloned("app");
    work.git({"remote", "set-url", "origin", "https://git.example.org/grp/app.git"});
    Reply forge = post("/forge/for_repo", {{"path", work.path().string()}});
    ASSERT_EQ(forge.status, 200) << forge.body;
    EXPECT_EQ(forge.body["forge"]["host"], "git.example.org");
    EXPECT_EQ(forge.body["forge"]["project_path"], "grp/app");
    EXPECT_EQ(forge.body["forge"]["kind"], "unknown");
    work.git({"remote", "remove", "origin"});
    Reply none = post("/forge/for_repo", {{"path", work.path().string()}});
    EXPECT_EQ(none.status, 500);
    EXPECT_EQ(none.body["error"], "invalid argument: repo has no 'origin' remote");

    // A host with a user (or anything but host and port) is refused, and nothing reaches it.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t len = sizeof at;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &len);
    const std::string stub = "127.0.0.1:" + std::to_string(ntohs(at.sin_port));
    Reply refused = post("/forge/kind_detect", {{"host", "a@" + stub}});
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.body, (json{{"error", "invalid host 'a@" + stub + "'"}, {"ok", false}}));
    EXPECT_LT(::accept(listener, nullptr, nullptr), 0) << "the stub was reached";
    ::close(listener);
    EXPECT_EQ(post("/forge/kind_detect", {{"host", " GitHub.com"}}).body, (json{{"kind", "github"}, {"ok", true}}));
    EXPECT_EQ(post("/forge/kind_detect", {{"host", "  "}}).body, (json{{"kind", "custom"}, {"ok", true}}));

    state::AppConfig config = state::read_config_file();
    config.forge_hosts.push_back(state::ForgeHost{.host = "git.example.org", .kind = state::ForgeKind::gitlab, .has_token = true});
    state::write_config_file(config);
    Reply hosts = get("/forge_hosts/list");
    ASSERT_EQ(hosts.status, 200) << hosts.body;
    EXPECT_EQ(hosts.body["hosts"], (json{{{"has_token", true}, {"host", "git.example.org"}, {"kind", "gitlab"}, {"token", nullptr}}}));

    EXPECT_EQ(get("/git_creds/list").body, (json{{"credentials", json::array()}, {"ok", true}}));
    work.git({"config", "--global", "credential.https://B.example.username", "bob"});
    work.git({"config", "--global", "credential.https://a.example.username", "alice"});
    EXPECT_EQ(get("/git_creds/list").body,
              (json{{"credentials", {{{"url", "https://a.example"}, {"username", "alice"}}, {{"url", "https://B.example"}, {"username", "bob"}}}},
                    {"ok", true}}));
    EXPECT_TRUE(state_->audit_ring.empty());
}

TEST_F(BridgeRepoRoutes, SecurityAndAiRoutingAsTheWindowSetsThemUp) {
    Reply policy = get("/security/policy");
    ASSERT_EQ(policy.status, 200) << policy.body;
    EXPECT_EQ(policy.body["protected_branches"], (json{"main", "master", "trunk", "production", "release"}));
    EXPECT_EQ(policy.body["idle_lock_minutes"], 30);
    EXPECT_EQ(get("/security/ssh").body, json::array());

    const fs::path audit = security::audit_log_dir();
    fs::create_directories(audit);
    for (const char* name : {"2026-12-14.jsonl", "2026-12-16.jsonl", "2026-12-15.jsonl", "notes.txt"})
        std::ofstream(audit / name) << "";
    EXPECT_EQ(get("/security/audit/dates").body, (json{"2026-12-16", "2026-12-15", "2026-12-14"}));

    ai::RoutingConfig routing;
    routing.rules.push_back(ai::RoutingRule{.feature = "Commit_Message", .provider = ai::ProviderKind::ollama, .model = "qwen"});
    ai::save_routing_config(routing);
    Reply rules = get("/ai/routing/get");
    ASSERT_EQ(rules.status, 200) << rules.body;
    EXPECT_EQ(rules.body["routing"]["rules"][0]["provider"], "ollama");
    const json ask{{"feature", "commit_message"}, {"default_provider", "openai"}, {"default_model", "gpt"},
                   {"default_base_url", "http://127.0.0.1:9"}};
    EXPECT_EQ(post("/ai/routing/resolve", ask).body,
              (json{{"ok", true},
                    {"resolved",
                     {{"base_url", "http://127.0.0.1:9"}, {"model", "qwen"}, {"provider", "ollama"}, {"rule_matched", "Commit_Message"}}}}));
    json unknown = ask;
    unknown["default_provider"] = "OpenAI";
    Reply refused = post("/ai/routing/resolve", unknown);
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.body["error"], "invalid argument: unknown provider `OpenAI`");

    Reply lmstudio = get("/ai/lmstudio_detect");
    EXPECT_EQ(lmstudio.status, 200);
    EXPECT_TRUE(lmstudio.body["detected"].is_boolean());
    EXPECT_TRUE(state_->audit_ring.empty());
}

TEST_F(BridgeRepoRoutes, SyncRunsABoundRepositoryToItsDestinations) {
    GitRepo work = cloned("app");
    const fs::path store = env_.root() / "backups";
    fs::create_directories(store);
    const json dest{{"id", "disk"},           {"display_name", "Disk"}, {"kind", "local_folder"},
                    {"bucket_or_path", store.string()}, {"endpoint", nullptr}, {"region", nullptr},
                    {"prefix", nullptr},      {"username", nullptr},    {"group", nullptr},
                    {"enabled", true}};
    Reply saved = post("/sync/destinations/upsert", {{"dest", dest}});
    ASSERT_EQ(saved.status, 200) << saved.body;
    EXPECT_EQ(saved.body["result"]["destinations"][0]["id"], "disk");
    EXPECT_EQ(post("/sync/destinations/check", {{"id", "disk"}}).body, (json{{"ok", true}, {"result", true}}));
    Reply nothing = post("/sync/destinations/check", {{"id", "none"}});
    EXPECT_EQ(nothing.status, 400);
    EXPECT_EQ(nothing.body["error"], "invalid argument: no destination 'none'");
    json blank = dest;
    blank["display_name"] = " ";
    EXPECT_EQ(post("/sync/destinations/upsert", {{"dest", blank}}).body["error"],
              "invalid argument: destination display_name cannot be empty");

    // Not bound yet: naming destinations and an engine does not make it run.
    const json run{{"repo_path", work.path().string()}, {"destination_ids", {"disk"}}, {"engine", "bundle"}};
    Reply unbound = post("/sync/run", run);
    EXPECT_EQ(unbound.status, 400);
    // The client's own path, given back to it whole: the sentence reads as written.
    EXPECT_EQ(unbound.body["error"], "invalid argument: no enabled sync binding for " + work.path().string() +
                                         ". Configure it under Settings > Sync.");
    EXPECT_TRUE(fs::is_empty(store));

    sync::SyncConfig config = sync::load_sync_config();
    config.repo_bindings.push_back(sync::RepoBinding{.repo_path = fs::canonical(work.path()).string(),
                                                     .destination_ids = {"disk"},
                                                     .engine = sync::EngineKind::bundle,
                                                     .enabled = true});
    sync::save_sync_config(config);
    Reply ran = post("/sync/run", {{"repo_path", work.path().string()}});
    ASSERT_EQ(ran.status, 200) << ran.body;
    EXPECT_EQ(ran.body["result"]["ok_count"], 1) << ran.body;
    std::vector<fs::path> bundles;
    for (const auto& e : fs::recursive_directory_iterator(store))
        if (e.is_regular_file() && e.path().extension() == ".bundle") bundles.push_back(e.path());
    ASSERT_EQ(bundles.size(), 1u) << ran.body;
    EXPECT_EQ(work.git_result({"bundle", "verify", bundles[0].string()}).exit_code, 0);

    Reply removed = post("/sync/destinations/remove", {{"id", "disk"}});
    ASSERT_EQ(removed.status, 200) << removed.body;
    EXPECT_EQ(removed.body["result"]["destinations"], json::array());
    std::vector<std::string> tools;
    for (const McpAuditEntry& e : state_->audit_ring) tools.push_back(e.tool);
    EXPECT_EQ(tools, (std::vector<std::string>{"sync_destinations_remove", "sync_run", "sync_run", "sync_destinations_upsert",
                                               "sync_destinations_upsert"}));
}

TEST_F(BridgeRepoRoutes, OpenTabTellsTheWindowWhichTabToShow) {
    Reply bad = post("/open_tab", {{"tab", "Changes"}});
    EXPECT_EQ(bad.status, 400);
    EXPECT_EQ(bad.body, (json{{"error", "invalid tab 'Changes'. Allowed: changes, history, branches, stashes, mrs"},
                              {"ok", false}}));
    Reply ok = post("/open_tab", {{"tab", "branches"}});
    ASSERT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, (json{{"ok", true}}));
    ASSERT_EQ(app_->event_names(), (std::vector<std::string>{"mcp::open_tab"}));
    EXPECT_EQ(app_->events()[0].second, (json{{"tab", "branches"}}));
    EXPECT_EQ(state_->audit_ring.front().repo, "(ui)");
}

TEST_F(BridgeRepoRoutes, OpenRepoAndSetFilterMoveTheWindowAndFocusIsStored) {
    GitRepo work = cloned("app");
    const std::string repo = work.path().string() + "/";
    Reply bad = post("/set_filter", {{"filter", "Dirty"}});
    EXPECT_EQ(bad.status, 400);
    EXPECT_EQ(bad.body["error"], "invalid filter 'Dirty'. Allowed: all, dirty, ahead, behind, clean, conflicted");
    EXPECT_TRUE(state_->audit_ring.empty());

    Reply opened = post("/open_repo", {{"path", repo}});
    ASSERT_EQ(opened.status, 200) << opened.body;
    Reply filtered = post("/set_filter", {{"filter", "dirty"}});
    ASSERT_EQ(filtered.status, 200) << filtered.body;
    ASSERT_EQ(app_->event_names(), (std::vector<std::string>{"mcp::open_repo", "mcp::set_filter"}));
    EXPECT_EQ(app_->events()[0].second, (json{{"path", repo}}));
    EXPECT_EQ(app_->events()[1].second, (json{{"filter", "dirty"}}));
    EXPECT_EQ(state_->op_log[1].stdout_text, "opened");
    EXPECT_EQ(state_->op_log[1].repo, "app");
    EXPECT_EQ(state_->op_log[0].stdout_text, "dirty");

    Reply untracked = post("/open_repo", {{"path", (env_.root() / "elsewhere").string()}});
    EXPECT_EQ(untracked.status, 403);
    EXPECT_EQ(app_->event_names().size(), 2u);

    Reply focused = post("/focus/set", {{"repo", repo}});
    ASSERT_EQ(focused.status, 200) << focused.body;
    EXPECT_EQ(focused.body["focus"]["repo"], work.path().string());
    EXPECT_TRUE(focused.body["focus"]["started_ts"].is_number());
    EXPECT_EQ(get("/focus/get").body["focus"], focused.body["focus"]);
    EXPECT_EQ(state_->op_log.front().stdout_text, "focused " + repo);
    Reply cleared = post("/focus/set", json::object());
    ASSERT_EQ(cleared.status, 200) << cleared.body;
    EXPECT_EQ(cleared.body["focus"], (json{{"repo", nullptr}, {"started_ts", nullptr}}));
    EXPECT_EQ(state_->op_log.front().stdout_text, "cleared focus");
}

}  // namespace
}  // namespace qm::bridge
