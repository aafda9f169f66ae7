// The push (of branches and tags), pull and fetch commands and the security guardrail commands end
// to end: through the dispatcher, on repositories made by git with local bare repositories as remotes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "git_env.hpp"
#include "features/offline/offline_queue.hpp"
#include "command_call.hpp"
#include "core/call/sanitize.hpp"
#include "core/error/app_error.hpp"
#include "git/push_target.hpp"
#include "core/platform/process.hpp"
#include "fifo_guard.hpp"
#include "git_repo.hpp"
#include "invoke.hpp"
#include "merge_watch.hpp"
#include "features/security/enforce/enforce.hpp"
#include "features/security/gate/push_gate.hpp"
#include "features/security/policy_set.hpp"
#include "text.hpp"
#include "clock.hpp"

namespace qm::repo::commands {
namespace {
namespace fs = std::filesystem;
using call::Json;
using test::call;
using test::failure;
using test::GitRepo;
using test::Ordered;
using test::result;
using test::today;
using test::trimmed;

// The full key text does not occur in this source, because it is joined at run time. Its 20
// characters start with AKIA and end with MPLE, the two ends that the masked snippet of a finding
// keeps further down.
const std::string kAwsKey = std::string("AKIA") + "IOSFODNN7EXAMPLE";

// Each test: its own configuration and data folders (policy files, audit trail, offline queue),
// a bare "origin" and a working repository on "main" that has pushed its first commit.
class PushCommands : public ::testing::Test {
protected:
    // Members are initialised in declaration order, so the folders and environment behind dir_,
    // config_ and data_ are in place before the two repositories are made. The second argument
    // makes origin_ bare, and work_ is a normal repository.
    PushCommands() : origin_(dir_.path() / "origin.git", true), work_(dir_.path() / "work") {
        security::reset_policy_cache_for_tests();
        security::reset_enforce_cache_for_tests();
        security::reset_push_confirmations_for_tests();
        work_.commit_file("README", "hello\n", "first");
        work_.git({"remote", "add", "origin", origin_.path().string()});
        // With -u, main tracks origin/main, so a later repo_push on main needs no remote or branch
        // name and a pull knows its source. It also gives the remote a first id for main that the
        // tests can compare with.
        work_.git({"push", "-q", "-u", "origin", "main"});
    }
    // A destructor's body runs before the members are destroyed, so these resets happen while
    // XDG_CONFIG_HOME still points at this test's folder.
    ~PushCommands() override {
        security::reset_policy_cache_for_tests();
        security::reset_enforce_cache_for_tests();
        security::reset_push_confirmations_for_tests();
    }

    // The same string names the repository in the commands and is the key of its entry in
    // repo_policies, so a test that compares or looks up a policy must use exactly this form.
    std::string path() const { return work_.path().string(); }
    // The id a remote holds for a branch as `git ls-remote` sees it, or "" when it has none.
    static std::string remote_ref(const GitRepo& bare, const std::string& branch) {
        // Each line of ls-remote is the id, a tab and the ref name, so the text before the first
        // tab is the id. With no match the output is empty, find gives npos and substr returns "".
        // The exit code is 0 in both cases, so a nonzero one means that the remote could not be
        // read.
        auto r = test::run_command({"git", "ls-remote", bare.path().string(), "refs/heads/" + branch});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return r.out.substr(0, r.out.find('\t'));
    }
    // The line end of rev-parse is trimmed off, because the result is compared directly with
    // remote_ref, which has none.
    std::string head() const { return trimmed(work_.git({"rev-parse", "HEAD"})); }
    // Expects the folder that holds a "work" repository, not the repository itself. Existing opens
    // what is already there.
    static std::string head_of(const fs::path& copy) {
        return trimmed(GitRepo(copy / "work", GitRepo::Existing{}).git({"rev-parse", "HEAD"}));
    }
    // Goes through the command, so each call also writes an "ok" line to the audit trail, which
    // the audit tests count. Keys left out of the policy read false: passing only read_only also
    // switches off the two force-push guards of the standard policy.
    void set_policy(const Json& policy) { result("sec_policy_set_repo", {{"repo", path()}, {"policy", policy}}); }

    // Must stay the first member: config_, origin_ and work_ take their paths from it, and since
    // destruction runs in reverse, the folder outlives them.
    test::TempDir dir_{"qm-push"};
    test::ScopedVar config_{"XDG_CONFIG_HOME", (dir_.path() / "config").string()};
    test::OfflineStoreScope data_;
    GitRepo origin_;
    GitRepo work_;
};

// Covers three ways to find a remote: "origin" among several, the single remote under another
// name, and no choice at all. The first push also has to record its choice, since the second one
// relies on it.
TEST_F(PushCommands, APushWithoutUpstreamChoosesItsRemoteAndSetsIt) {
    GitRepo other(dir_.path() / "upstream.git", true);
    work_.git({"remote", "add", "upstream", other.path().string()});
    work_.git({"checkout", "-q", "-b", "feature"});
    work_.commit_file("f.txt", "f\n", "feature");

    Ordered out = result("repo_push", {{"path", path()}, {"force", false}});
    EXPECT_EQ(out["command"], "git push -u origin feature");
    EXPECT_EQ(out["exit_code"], 0) << out.dump();
    EXPECT_EQ(remote_ref(origin_, "feature"), head());
    // The second remote must stay empty, which shows that the push went to one chosen remote and
    // not to both.
    EXPECT_EQ(remote_ref(other, "feature"), "");
    EXPECT_EQ(trimmed(work_.git({"config", "branch.feature.remote"})), "origin");
    // With an upstream the push names nothing more.
    work_.commit_file("f.txt", "g\n", "more");
    // The -u of the first push wrote branch.feature.remote, so the command now carries no
    // arguments and git resolves the target itself.
    EXPECT_EQ(result("repo_push", {{"path", path()}, {"force", false}})["command"], "git push");
    EXPECT_EQ(remote_ref(origin_, "feature"), head());

    // The only remote, whatever its name.
    GitRepo fork_remote(dir_.path() / "fork.git", true);
    GitRepo solo(dir_.path() / "solo");
    solo.commit_file("a", "a\n", "a");
    solo.git({"remote", "add", "fork", fork_remote.path().string()});
    EXPECT_EQ(result("repo_push", {{"path", solo.path().string()}, {"force", false}})["command"], "git push -u fork main");
    EXPECT_NE(remote_ref(fork_remote, "main"), "");

    // Two remotes and neither is "origin": no choice, a plain `git push` that Git refuses.
    GitRepo pair(dir_.path() / "pair");
    pair.commit_file("a", "a\n", "a");
    pair.git({"remote", "add", "a", fork_remote.path().string()});
    pair.git({"remote", "add", "b", other.path().string()});
    Ordered plain = result("repo_push", {{"path", pair.path().string()}, {"force", false}});
    EXPECT_EQ(plain["command"], "git push");
    // A refusal by git is still a successful call: the command answers with git's exit code and
    // output. Refusals by the policy gate are errors instead, which is why those are read through
    // failure() and not result().
    EXPECT_NE(plain["exit_code"], 0);
}

// The user's settings of where and whether a branch without upstream is pushed, against git's own
// `git push` on an identical copy with the same settings: the same remote gets the branch (or
// none does, in git's words), and where git sets an upstream the program sets the same.
TEST_F(PushCommands, APushWithoutUpstreamGoesWhereTheUsersSettingsSendGitsPush) {
    // Each row is one set of git settings. An empty refusal means that git is expected to push,
    // and a filled one is looked for in the output of both git and the program.
    const struct Row {
        const char* name;
        std::vector<std::pair<std::string, std::string>> settings;
        std::string refusal;  // git's words where it pushes nothing
    } rows[] = {
        {"push.default nothing", {{"push.default", "nothing"}}, R"(push.default is "nothing")"},
        {"remote.pushDefault", {{"remote.pushDefault", "fork"}, {"push.autoSetupRemote", "true"}}, ""},
        {"the branch's pushRemote over remote.pushDefault",
         {{"remote.pushDefault", "origin"}, {"branch.topic.pushRemote", "fork"}, {"push.default", "current"}}, ""},
        {"push.autoSetupRemote", {{"push.autoSetupRemote", "true"}}, ""},
    };
    int round = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A copy with an "origin" holding main and a "fork", on a new branch "topic".
        auto copy = [&](const std::string& side) {
            // The counter rises with each copy, so no two share a folder: the first row uses
            // "1program" and "2git", the second "3program" and "4git".
            const fs::path at = dir_.path() / (std::to_string(++round) + side);
            GitRepo origin(at / "origin.git", true), fork(at / "fork.git", true), work(at / "work");
            work.commit_file("README", "hello\n", "first");
            work.git({"remote", "add", "origin", origin.path().string()});
            work.git({"remote", "add", "fork", fork.path().string()});
            // There is no -u here, and topic is created afterwards, so topic starts without an
            // upstream and the settings of the row decide where it goes.
            work.git({"push", "-q", "origin", "main"});
            work.git({"checkout", "-q", "-b", "topic"});
            work.commit_file("t.txt", "t\n", "topic");
            // The settings are applied last, so the preparation above runs the same way for each
            // row.
            for (const auto& [key, value] : row.settings) work.git({"config", key, value});
            return at;
        };
        const fs::path mine = copy("program"), theirs = copy("git");
        const Ordered out = result("repo_push", {{"path", (mine / "work").string()}, {"force", false}});
        const test::CommandResult git_push = test::run_command({"git", "push", "-q"}, theirs / "work");
        // Compares success with success, not the exit codes themselves, so the two may fail with
        // different numbers.
        EXPECT_EQ(out["exit_code"] == 0, git_push.exit_code == 0) << out.dump() << "\n" << git_push.err;
        for (const char* remote : {"origin.git", "fork.git"}) {
            // The two copies make their commits separately, so their ids need not match. Git's
            // remote therefore only answers whether topic arrived, and the program's remote is
            // then compared with the head of the program's own copy.
            const std::string theirs_got = remote_ref(GitRepo(theirs / remote, GitRepo::Existing{}), "topic");
            EXPECT_EQ(remote_ref(GitRepo(mine / remote, GitRepo::Existing{}), "topic"),
                      theirs_got.empty() ? "" : head_of(mine))
                << remote;
        }
        // git config exits with an error and prints nothing when the key is not set, so this reads
        // the output through git_result and treats "" as no upstream.
        const auto upstream = [](const fs::path& at) {
            return GitRepo(at / "work", GitRepo::Existing{}).git_result({"config", "branch.topic.remote"}).out;
        };
        // The check goes one way: where git sets an upstream the program must set the same, but an
        // upstream set by the program alone passes. With a refusal, the stricter check below wants
        // none.
        if (!upstream(theirs).empty()) EXPECT_EQ(upstream(mine), upstream(theirs));
        if (!row.refusal.empty()) {
            EXPECT_NE(git_push.err.find(row.refusal), std::string::npos) << git_push.err;
            EXPECT_NE(out["stderr"].get<std::string>().find(row.refusal), std::string::npos) << out.dump();
            EXPECT_EQ(upstream(mine), "");
        }
    }
}

// Walks one confirmation through its life: refused without it, not satisfied by one for another
// branch or a plain push, accepted once, then refused again. The remote id is read after each
// refusal to show that nothing was pushed.
TEST_F(PushCommands, AForcePushWaitsForItsOwnConfirmationAndUsesItOnce) {
    work_.git({"checkout", "-q", "-b", "feature"});
    work_.commit_file("f.txt", "one\n", "feature");
    work_.git({"push", "-q", "-u", "origin", "feature"});
    const std::string before = remote_ref(origin_, "feature");
    // Amending replaces the pushed commit with one of another id, so the remote's tip is no longer
    // an ancestor of the local branch and a plain push would be rejected as not a fast-forward.
    work_.git({"commit", "-q", "--amend", "-m", "rewritten"});
    const Json force_push = {{"path", path()}, {"force", true}};
    const std::string refused = "push blocked by security policy: Force-push requires explicit confirmation.";

    EXPECT_EQ(failure("repo_push", force_push), refused);
    EXPECT_EQ(remote_ref(origin_, "feature"), before);

    // The check command reports a refusal as an ordinary answer with allow set to false, while
    // repo_push turns the same reason into an error. With confirmed false it leaves no
    // confirmation behind.
    Ordered check = result("sec_check_push", {{"path", path()}, {"branch", "feature"}, {"force", true}, {"confirmed", false}});
    EXPECT_EQ(check.dump(),
              R"({"allow":false,"error":{"kind":null,"reasons":["Force-push requires explicit confirmation."],)"
              R"("require_confirm":true,"require_2fa":false,"secret_findings":[],"branch":"feature","force":true}})");
    // A confirmation for another branch, or for a plain push, does not count for this one.
    EXPECT_EQ(result("sec_check_push", {{"path", path()}, {"branch", "other"}, {"force", true}, {"confirmed", true}}).dump(),
              R"({"allow":true,"error":null})");
    result("sec_check_push", {{"path", path()}, {"branch", "feature"}, {"force", false}, {"confirmed", true}});
    EXPECT_EQ(failure("repo_push", force_push), refused);
    EXPECT_EQ(remote_ref(origin_, "feature"), before);

    // Branch and force flag both match the coming push here, so this is the confirmation that
    // counts. It has to come before repo_push, which takes no confirmation argument of its own.
    result("sec_check_push", {{"path", path()}, {"branch", "feature"}, {"force", true}, {"confirmed", true}});
    Ordered pushed = result("repo_push", force_push);
    // A lease makes git refuse when the remote branch is not where the remote-tracking ref last
    // saw it. The earlier push from this repository left that ref up to date, so the lease holds.
    EXPECT_EQ(pushed["command"], "git push --force-with-lease");
    EXPECT_EQ(pushed["exit_code"], 0) << pushed.dump();
    EXPECT_EQ(remote_ref(origin_, "feature"), head());

    // Used up: the next force-push needs a confirmation of its own.
    const std::string second = remote_ref(origin_, "feature");
    // A second rewrite makes another force-push necessary, with the same arguments as the one that
    // has just passed. Only the used-up confirmation differs.
    work_.git({"commit", "-q", "--amend", "-m", "again"});
    EXPECT_EQ(failure("repo_push", force_push), refused);
    EXPECT_EQ(remote_ref(origin_, "feature"), second);
}

// Tries the same protected branch by three routes: as the checked-out branch, as a named branch,
// and hidden in a refspec. Afterwards an unprotected branch still has to go through under the same
// policy.
TEST_F(PushCommands, ProtectedBranchesAndRefspecsLeaveTheRemoteAlone) {
    // The branch is made before the new commit, so feature stays at the pushed commit while main
    // is one commit ahead and has something to push.
    work_.git({"branch", "feature"});
    work_.commit_file("m.txt", "m\n", "on main");
    const std::string main_before = remote_ref(origin_, "main");
    set_policy({{"block_push_to_main", true}});

    // repo_push gets no branch name, so the gate has to judge the checked-out branch, while
    // push_branch below is judged by its argument. Both give the same words.
    EXPECT_EQ(failure("repo_push", {{"path", path()}, {"force", false}}),
              "push blocked by security policy: Direct pushes to protected branch 'main' are blocked. Open a merge "
              "request instead.");
    EXPECT_EQ(failure("push_branch", {{"path", path()}, {"branch", "main"}, {"setUpstream", false}}),
              "push blocked by security policy: Direct pushes to protected branch 'main' are blocked. Open a merge "
              "request instead.");
    // A refspec in place of a branch name would force "feature" over "main".
    EXPECT_EQ(failure("push_branch", {{"path", path()}, {"branch", "+feature:main"}, {"setUpstream", false}}),
              "invalid argument: the branch must be a plain branch name, not a refspec");
    // The sanitiser trims the closing "-" of "invalid argument: the branch cannot start with -".
    EXPECT_EQ(failure("push_branch", {{"path", path()}, {"branch", " -x"}, {"setUpstream", false}}),
              sanitize_user_error("invalid argument: the branch cannot start with -"));
    // One comparison covers all the refusals above, since a push let through by any of them to
    // main would have moved this id.
    EXPECT_EQ(remote_ref(origin_, "main"), main_before);

    Ordered ok = result("push_branch", {{"path", path()}, {"branch", "feature"}, {"setUpstream", true}});
    EXPECT_EQ(ok["command"], "git push -u origin feature");
    EXPECT_NE(remote_ref(origin_, "feature"), "");
    // A dash is refused at the start of a name, not at the end. No branch "x-" exists, so git
    // itself cannot push it. What matters is that the command was built, so the exit code is not
    // looked at.
    EXPECT_EQ(result("push_branch", {{"path", path()}, {"branch", "x-"}, {"setUpstream", false}})["command"],
              "git push origin x-");
}

// A pre-receive hook in the bare repository plays the part of the forge: it prints a known refusal
// and rejects the push. The same words from a hook that accepts must not be explained.
TEST_F(PushCommands, SmartPushExplainsAForgesProtectedBranchRefusal) {
    fs::path marker = dir_.path() / "hook-ran";
    // Git runs pre-receive in the receiving repository before any ref is updated, and exit 1
    // rejects the whole push. Its error output reaches the pusher as "remote:" lines, where the
    // detection finds GH006. Git skips a hook that is not executable, hence the chmod.
    test::write_file(origin_.path() / "hooks" / "pre-receive",
                     "#!/bin/sh\ntouch '" + marker.string() + "'\n"
                     "echo 'error: GH006: Protected branch update failed for refs/heads/main.' >&2\nexit 1\n");
    ::chmod((origin_.path() / "hooks" / "pre-receive").c_str(), 0755);
    work_.commit_file("m.txt", "m\n", "on main");
    const std::string before = remote_ref(origin_, "main");

    Ordered out = result("smart_push", {{"path", path()}});
    // Ordered keeps the keys in the order in which they were added, so this fixes the order of the
    // answer as well as its names.
    EXPECT_EQ(test::keys_of(out), (std::vector<std::string>{"ok", "stdout", "stderr", "exit_code",
                                                             "protected_branch_detected", "detection_reason",
                                                             "current_branch"}));
    EXPECT_EQ(out["ok"], false);
    EXPECT_EQ(out["exit_code"], 1);
    EXPECT_EQ(out["protected_branch_detected"], true);
    EXPECT_EQ(out["detection_reason"], "GitHub: protected branch rejected the push");
    EXPECT_EQ(out["current_branch"], "main");
    EXPECT_EQ(remote_ref(origin_, "main"), before);
    EXPECT_TRUE(fs::exists(marker));

    // A push that succeeds is not explained, whatever the remote printed.
    test::write_file(origin_.path() / "hooks" / "pre-receive", "#!/bin/sh\necho 'GH006 is only a word here' >&2\nexit 0\n");
    ::chmod((origin_.path() / "hooks" / "pre-receive").c_str(), 0755);
    // The commit refused before is still unpushed, so this push has real work to do and must move
    // main on the remote.
    Ordered accepted = result("smart_push", {{"path", path()}});
    EXPECT_EQ(accepted["ok"], true);
    EXPECT_NE(accepted["stderr"].get<std::string>().find("GH006"), std::string::npos);
    EXPECT_EQ(accepted["protected_branch_detected"], false);
    EXPECT_EQ(accepted["detection_reason"], nullptr);
    EXPECT_EQ(remote_ref(origin_, "main"), head());

    // Refused by the gate: Git never reaches the remote.
    fs::remove(marker);
    set_policy({{"read_only", true}});
    EXPECT_EQ(failure("smart_push", {{"path", path()}}), "push blocked by security policy: Repo is marked read-only.");
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(PushCommands, SecretsInOutgoingCommitsBlockThePushButDeletingOneDoesNot) {
    // The set command refuses a view with missing keys, so the current view is read first and one
    // flag is changed in it. This also keeps the force-push guard on, as the check below shows.
    Json view = result("sec_push_protection_get", {{"repo", path()}});
    // Despite its name, this flag also makes the push gate scan the outgoing commits, which is
    // what the rest of the test depends on.
    view["scan_on_pre_commit"] = true;
    Ordered shown = result("sec_push_protection_set", {{"repo", path()}, {"view", view}});
    EXPECT_EQ(shown["scan_on_pre_commit"], true);
    EXPECT_EQ(shown["force_push_requires_confirm"], true);

    work_.commit_file("app.env", "A=1\nKEY=" + kAwsKey + "\n", "configure");
    const std::string before = remote_ref(origin_, "main");
    EXPECT_EQ(failure("repo_push", {{"path", path()}, {"force", false}}),
              "push blocked by security policy: Pre-push scan flagged 1 potential secret(s). Review them before pushing.");
    EXPECT_EQ(remote_ref(origin_, "main"), before);
    Ordered check = result("sec_check_push", {{"path", path()}, {"branch", "main"}, {"force", false}, {"confirmed", false}});
    // A push held back by findings has a kind of its own, whereas the unconfirmed force-push above
    // has null there.
    EXPECT_EQ(check["error"]["kind"], "SecretsFound");
    // The finding shows the first and last four characters of the key, so the whole secret does
    // not travel in the answer.
    EXPECT_EQ(check["error"]["secret_findings"][0].dump(),
              R"({"file":"app.env","line":2,"column":5,"pattern":"aws_access_key","snippet":"AKIA...MPLE","severity":"high"})");

    // The leak went out another way; the commit that deletes it is not blocked.
    work_.git({"push", "-q", "origin", "main"});
    // The git push just before went round the gate and moved origin/main to the leaking commit.
    // The deletion is thus the one outgoing commit, and the key appears in its diff on a removed
    // line, which must not count as a leak.
    work_.commit_file("app.env", "A=1\n", "remove the key");
    Ordered pushed = result("repo_push", {{"path", path()}, {"force", false}});
    EXPECT_EQ(pushed["exit_code"], 0) << pushed.dump();
    EXPECT_EQ(remote_ref(origin_, "main"), head());
}

// Three commands are refused in turn, then the trail is read back by day, by count and as an
// exported file. The policy change itself comes first in the trail.
TEST_F(PushCommands, EveryRefusalIsOneAuditLineListedByDay) {
    set_policy({{"read_only", true}});
    work_.commit_file("m.txt", "m\n", "on main");
    failure("repo_push", {{"path", path()}, {"force", false}});
    failure("push_branch", {{"path", path()}, {"branch", "main"}, {"setUpstream", false}});
    failure("smart_push", {{"path", path()}});

    EXPECT_EQ(result("sec_audit_list_dates", Json::object()), Ordered::array({today()}));
    Ordered day = result("sec_audit_day", {{"day", today()}});
    // One line for set_policy plus three for the refusals. The assertion stops the test here if
    // the number is wrong, because the entries are indexed below.
    ASSERT_EQ(day["entries"].size(), 4u);
    EXPECT_EQ(day["entries"][0]["action"], "set_repo");
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(day["entries"][i]["kind"], "policy");
        EXPECT_EQ(day["entries"][i]["action"], "push");
        EXPECT_EQ(day["entries"][i]["outcome"], "blocked");
        EXPECT_EQ(day["entries"][i]["repo"], path());
    }
    // The policy change and the refusals share the kind "policy" and differ in outcome, so the
    // kinds add up to 4 while the outcomes split into 3 blocked and 1 ok.
    EXPECT_EQ(day["kind_counts"].dump(), R"({"policy":4})");
    EXPECT_EQ(day["outcome_counts"].dump(), R"({"blocked":3,"ok":1})");
    // The limit cuts the list of entries: 1 of the 4 comes back.
    EXPECT_EQ(result("sec_audit_day", {{"day", today()}, {"limit", 1}})["entries"].size(), 1u);
    EXPECT_EQ(failure("sec_audit_day", {{"day", "../x"}}),
              "invalid argument: the day must be a date such as 2026-03-07, not a path");

    // The "export" folder does not exist yet, so the command has to create it.
    fs::path dest = dir_.path() / "export" / "audit.jsonl";
    Ordered bytes = result("sec_audit_export", {{"dest", dest.string()}});
    EXPECT_EQ(bytes.get<std::uint64_t>(), test::read_file(dest).size());
    EXPECT_TRUE(failure("sec_audit_export", {{"dest", dest.string()}}).starts_with("invalid argument: the file already exists"));
    // An existing file is replaced only on request. The byte count is the same as before, so
    // neither the first export nor the refused one added a line to the trail.
    EXPECT_EQ(result("sec_audit_export", {{"dest", dest.string()}, {"replace", true}}), bytes);
}

// A second repository moves main on the remote, and the pulls in work_ then show which flags come
// from the options and which from the policy file.
TEST_F(PushCommands, PullFollowsTheOptionsAndTheAutoCommitPolicy) {
    GitRepo peer(dir_.path() / "peer");
    peer.git({"remote", "add", "origin", origin_.path().string()});
    peer.git({"pull", "-q", "origin", "main"});
    // The text serves as file content and as commit message. It touches only peer.txt, which work_
    // does not change, so the pulls cannot run into a conflict.
    auto advance = [&](const std::string& text) {
        peer.commit_file("peer.txt", text, text);
        peer.git({"push", "-q", "origin", "HEAD:main"});
    };
    auto pull = [&](bool ff_only, bool rebase) {
        return result("repo_pull", {{"path", path()}, {"opts", {{"ff_only", ff_only}, {"rebase", rebase}}}});
    };

    advance("1\n");
    {
        test::MergeWatch watch;  // git fetches; the fast-forward is the work tree writer's
        Ordered ff = pull(true, false);
        EXPECT_EQ(ff["command"], "git pull --ff-only");
        EXPECT_EQ(ff["exit_code"], 0) << ff.dump();
        EXPECT_NE(ff["stdout"].get<std::string>().find("Fast-forward"), std::string::npos) << ff.dump();
        EXPECT_EQ(watch.calls(), "");
    }
    EXPECT_EQ(head(), remote_ref(origin_, "main"));
    // When both options are set, rebase wins and --ff-only is dropped, although the head already
    // matches the remote and there is nothing to pull.
    EXPECT_EQ(pull(true, true)["command"], "git pull --rebase");

    // The policy file is read from the root of the work tree and stays untracked here, so it
    // survives the checkouts between branches below.
    test::write_file(work_.path() / ".qvx-auto.toml", "auto_rebase_on_pull = true\nauto_stash_on_pull = true\n");
    advance("2\n");
    Ordered policy = pull(true, false);
    // The caller asked for fast-forward only, yet the policy's rebase replaces that flag, and its
    // stash setting adds --autostash.
    EXPECT_EQ(policy["command"], "git pull --rebase --autostash");
    EXPECT_EQ(policy["exit_code"], 0) << policy.dump();
    EXPECT_EQ(head(), remote_ref(origin_, "main"));
    // On feature, with the same policy file, no --rebase is added: --ff-only comes back as the
    // option asks, while --autostash still applies.
    work_.git({"checkout", "-q", "-b", "feature", "--track", "origin/main"});
    EXPECT_EQ(pull(true, false)["command"], "git pull --ff-only --autostash");
    EXPECT_EQ(pull(false, false)["command"], "git pull --autostash");

    // A policy file that cannot be read: the options alone.
    test::write_file(work_.path() / ".qvx-auto.toml", "auto_stash_on_pull = \"yes\"\n");
    // The file now holds a string where a boolean stood before. The pull must go on without any
    // policy flags instead of failing.
    work_.git({"checkout", "-q", "main"});
    EXPECT_EQ(pull(true, false)["command"], "git pull --ff-only");
    // Leaving ff_only out makes the call itself fail; it is not taken as false.
    EXPECT_FALSE(call("repo_pull", {{"path", path()}, {"opts", {{"rebase", false}}}}).ok);
}

// A named pipe made at the work tree's .gitattributes (git never commits one): a pull, whose
// fast-forward or merge checks the held index against the work tree and merges file contents,
// would have git wait on it for ever with index.lock held. Each pull runs in a process of its
// own, stopped after a bound; it must answer in the refusal's words and leave no lock behind.
TEST_F(PushCommands, APullBesideAPipedAttributesFileAnswersAndLeavesNoLock) {
    GitRepo peer(dir_.path() / "peer");
    peer.git({"remote", "add", "origin", origin_.path().string()});
    peer.git({"pull", "-q", "origin", "main"});
    peer.commit_file("README", "hello\ntheirs\n", "theirs");
    peer.git({"push", "-q", "origin", "HEAD:main"});
    // Recent versions of git refuse to pull a diverged branch unless told how to join the two
    // sides. This setting chooses a merge, so the second case is not stopped for that other
    // reason.
    work_.git({"config", "pull.rebase", "false"});
    // Made after the preparation, since a git command that reads the attributes would wait on the
    // pipe from here on.
    const fs::path pipe = test::make_fifo(work_.path() / ".gitattributes");

    // A null mine leaves the branch simply behind the remote. In the second row both sides change
    // README, so joining them needs a merge of the file's contents. The first pull must leave the
    // head alone for that row to start as described.
    const struct {
        const char* name;
        bool ff_only;
        const char* mine;  // a commit of its own first: the branch has diverged
    } pulls[] = {{"fast-forward", true, nullptr}, {"merge of a diverged branch", false, "mine\nhello\n"}};
    for (const auto& pull : pulls) {
        SCOPED_TRACE(pull.name);
        if (pull.mine) {
            // (Written and committed by git without the pipe, whose reading it would wait on.)
            fs::remove(pipe);
            work_.commit_file("README", pull.mine, "mine");
            test::make_fifo(pipe);
        }
        const std::string before = head();
        process::Command cmd;
        cmd.program = test::invoke_program().string();
        // The program takes the command name and its arguments as one JSON text, the same pair
        // that the other tests hand to the dispatcher inside this process.
        cmd.args = {"repo_pull",
                    Json{{"path", path()}, {"opts", {{"ff_only", pull.ff_only}, {"rebase", false}}}}.dump()};
        // The bound turns an endless wait into a timed_out result that the test can report.
        cmd.timeout = std::chrono::seconds(20);
        const auto run = process::run(cmd);
        ASSERT_TRUE(run);
        // A git child left waiting in a session of its own is released, so that nothing outlives
        // the test.
        for (int i = 0; i < 100; ++i) {
            // Opening a pipe for writing without blocking fails when nobody is reading. When it
            // succeeds, a reader stuck in open() goes on, and the close gives it end of file. The
            // loop repeats about 100 times at 10 ms, roughly one second, so a reader that arrives
            // late is released too.
            const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_FALSE(run->timed_out) << "the pull waited on the pipe";
        // The program ended by itself with status 1, as opposed to being stopped at the bound. The
        // message must name the pipe's full path.
        EXPECT_EQ(run->exit_code, std::optional<int>(1)) << run->out << run->err;
        EXPECT_NE(run->out.find(pipe.string() + " is not a regular file but a named pipe. git "), std::string::npos)
            << run->out;
        EXPECT_FALSE(fs::exists(work_.path() / ".git/index.lock"));
        // The expectation above does not stop the test, so a lock that was left behind is removed
        // here to keep it from failing the next row as well.
        fs::remove(work_.path() / ".git/index.lock");
        EXPECT_EQ(head(), before);
    }
    fs::remove(pipe);
    // The pipe goes first, since status could read the attributes as well. Empty output means that
    // the refused pulls left no tracked file changed.
    EXPECT_EQ(work_.git({"status", "--porcelain", "--untracked-files=no"}), "");
}

TEST_F(PushCommands, FetchPrunesBranchesGoneFromTheRemote) {
    work_.git({"push", "-q", "origin", "main:gone"});
    work_.git({"fetch", "-q", "origin"});
    // Shows that the tracking ref exists before the fetch. Without this, the last check would also
    // pass if the ref had never been made.
    ASSERT_EQ(work_.git_result({"rev-parse", "--verify", "-q", "refs/remotes/origin/gone"}).exit_code, 0);
    // Deleted inside the bare repository, so work_ still holds its tracking ref and learns of the
    // deletion only when it prunes.
    origin_.git({"branch", "-D", "gone"});

    Ordered out = result("repo_fetch", {{"path", path()}});
    EXPECT_EQ(out["command"], "git fetch --all --prune");
    EXPECT_EQ(out["exit_code"], 0) << out.dump();
    EXPECT_NE(work_.git_result({"rev-parse", "--verify", "-q", "refs/remotes/origin/gone"}).exit_code, 0);
}

// Each network command is answered with an error that says it was saved, and nothing reaches the
// remote. The helper remote_ref calls git directly, so it still works in offline mode.
TEST_F(PushCommands, OfflineModeQueuesPushPullAndFetch) {
    offline::set_offline_mode(true);
    work_.commit_file("m.txt", "m\n", "while offline");
    const std::string before = remote_ref(origin_, "main");
    auto text = [](const std::string& op) {
        return "Offline mode is on, so this " + op +
               " was saved for later. Replay it from Settings, Performance, when you are back online.";
    };
    EXPECT_EQ(failure("repo_push", {{"path", path()}, {"force", false}}), text("push"));
    EXPECT_EQ(failure("smart_push", {{"path", path()}}), text("push"));
    EXPECT_EQ(failure("repo_pull", {{"path", path()}, {"opts", {{"ff_only", true}, {"rebase", false}}}}), text("pull"));
    EXPECT_EQ(failure("repo_fetch", {{"path", path()}}), text("fetch"));
    EXPECT_EQ(remote_ref(origin_, "main"), before);

    std::vector<std::string> ops;
    // Only the operation names are compared, in the order in which they were queued.
    for (const auto& q : offline::offline_queue_snapshot().queue) ops.push_back(q.op);
    // The two pushes have the same arguments: one entry.
    EXPECT_EQ(ops, (std::vector<std::string>{"push", "pull", "fetch"}));
    // Switched off again so that the mode does not reach beyond this test. Failed expectations
    // above do not skip this line.
    offline::set_offline_mode(false);
}

// Compares two ways to write the same policy: the policy command, where missing keys read false,
// and the push-protection view, which must be complete and can change only part of what is stored.
TEST_F(PushCommands, PolicyCommandsShowAndChangeOneRepository) {
    Ordered standard = result("sec_policy_get_repo", {{"repo", path()}});
    EXPECT_EQ(standard.dump(),
              R"({"read_only":false,"confirm_before_push":false,"block_push_to_main":false,)"
              R"("force_push_requires_confirm":true,"block_force_push_to_protected":true,"require_signed_commits":false,)"
              R"("locked":false,"two_fa_destructive":false,"scan_on_pre_commit":false,"protected_branches":[]})");
    // Missing keys read false, the force guards included.
    Ordered set = result("sec_policy_set_repo", {{"repo", path()}, {"policy", {{"locked", true}}}});
    EXPECT_EQ(set["repo_policies"][path()]["force_push_requires_confirm"], false);
    EXPECT_EQ(set["repo_policies"][path()]["locked"], true);

    Json view = result("sec_push_protection_get", {{"repo", path()}});
    // The standard policy lists no protected branches of its own, and these five names then apply.
    EXPECT_EQ(view["effective_protected_branches"], Json({"main", "master", "trunk", "production", "release"}));
    // The view is changed in three places, of which one is to be stored. The repo argument decides
    // over the repo inside the view, and the global flag cannot be changed through this command.
    view["repo"] = "/another/repo";
    view["global_block_force_push"] = true;
    view["read_only"] = true;
    Ordered after = result("sec_push_protection_set", {{"repo", path()}, {"view", view}});
    EXPECT_EQ(after["repo"], path());
    EXPECT_EQ(after["read_only"], true);
    EXPECT_EQ(after["global_block_force_push"], false);
    EXPECT_EQ(result("sec_policy_get_repo", {{"repo", path()}})["locked"], true);  // kept, not shown in the view
    EXPECT_FALSE(result("sec_policy_load", Json::object())["repo_policies"].contains("/another/repo"));
    Json partial = view;
    // A view without one of its keys is refused, unlike a policy, because a missing flag would
    // otherwise be stored as false.
    partial.erase("read_only");
    EXPECT_FALSE(call("sec_push_protection_set", {{"repo", path()}, {"view", partial}}).ok);

    // The standard policy removes the entry and is still audited.
    Ordered removed = result("sec_policy_set_repo",
                             {{"repo", path()}, {"policy", {{"force_push_requires_confirm", true},
                                                            {"block_force_push_to_protected", true}}}});
    // Both guards had to be spelled out to equal the standard policy. An entry equal to it is
    // dropped from repo_policies, where its absence already means the standard.
    EXPECT_FALSE(removed["repo_policies"].contains(path()));
    Ordered day = result("sec_audit_day", {{"day", today()}});
    // Three changes succeeded: the locked policy, the complete view and the return to the
    // standard. The refused partial view adds nothing to "ok".
    EXPECT_EQ(day["outcome_counts"]["ok"], 3);
}

// A team rule is saved, read back and met by a push, and its refusal is then found in the
// violation list. The last part breaks the file on disk to see the load error.
TEST_F(PushCommands, TeamRulesAreSavedAndTheirRefusalsListed) {
    Json set = {{"rules", {{{"repo_pattern", "*"}, {"require_pr_review", true}, {"required_reviewers", {"alice", "bob"}}}}}};
    Ordered saved = result("enforcement_policy_save", {{"set", set}});
    // Fields that the rule left out come back with their defaults: false for the flags and "" for
    // the label.
    EXPECT_EQ(saved.dump(),
              R"({"rules":[{"repo_pattern":"*","require_scan":false,"require_pr_review":true,)"
              R"("required_reviewers":["alice","bob"],"forbid_force_push":false,"label":""}]})");
    EXPECT_EQ(result("enforcement_policy_load", Json::object()), saved);
    // A rule needs its repo_pattern; one with nothing but a label is refused as a whole set.
    EXPECT_FALSE(call("enforcement_policy_save", {{"set", {{"rules", {{{"label", "x"}}}}}}}).ok);

    work_.commit_file("m.txt", "m\n", "on main");
    EXPECT_EQ(failure("repo_push", {{"path", path()}, {"force", false}}),
              "push blocked by team enforcement: Rule '*' requires PR review for repos matching '*'. Required "
              "reviewers: alice, bob.");
    // A limit of 0 still returns the entry, so it does not mean an empty list.
    Ordered list = result("enforcement_violation_list", {{"limit", 0}});
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["kind"], "enforce");
    EXPECT_EQ(list[0]["action"], "Push");

    test::write_file(dir_.path() / "config" / "quillmoor" / "enforce.toml", "[[rules]]\nlabel = \"x\"\n");
    // The rules saved above may still be held in memory. The reset makes the next load read the
    // broken file, whose rule has no repo_pattern.
    security::reset_enforce_cache_for_tests();
    // Only the start is compared, since the text in brackets comes from the reader of the file.
    EXPECT_TRUE(failure("enforcement_policy_load", Json::object()).starts_with("enforce.toml could not be read ("));
}

TEST(ProtectedBranchRejection, TheFirstMatchingRuleGivesTheReason) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"remote: GH006: Protected branch update failed", "GitHub: protected branch rejected the push"},
        {"gh013 ... You are not allowed to push code to protected branches",
         "GitLab: this branch is protected against direct pushes"},
        {"Repository rule violations found", "GitHub: a repository rule requires changes through a pull request"},
        {"Permission denied to update branch main", "Bitbucket: this branch only takes changes through pull requests"},
        {"pre-receive: protected branch hooK declined", "Gitea: this branch is protected against direct pushes"},
        {"protected branch hoo\xE2\x84\xAA declined", "Gitea: this branch is protected against direct pushes"},  // KELVIN SIGN
        {"TF402455: Pushes to this branch are not permitted", "Azure DevOps: this branch only takes changes through pull requests"},
        {"! [rejected] main -> main (fetch first)", std::nullopt},
    };
    // Case does not matter: "gh013" and "hooK" are met in unusual case, and the Kelvin sign counts
    // as a k, which takes Unicode and not just ASCII folding. The second text also holds GitLab's
    // words and gets GitLab's reason. An ordinary rejection for being behind has no reason at all.
    for (const auto& [text, reason] : cases) EXPECT_EQ(git::detect_protected_branch_rejection(text), reason) << text;
}

TEST(HeadShorthand, NamesTheCheckedOutBranchOrHead) {
    test::TempDir dir;
    GitRepo repo(dir.path() / "r");
    EXPECT_EQ(git::head_shorthand(repo.path().string()), std::nullopt);  // unborn
    EXPECT_EQ(git::push_target_without_upstream(repo.path().string()), std::nullopt);
    repo.commit_file("a", "a\n", "a");
    EXPECT_EQ(git::head_shorthand(repo.path().string()), "main");
    repo.git({"checkout", "-q", "--detach"});
    // A detached head is named "HEAD", not left empty, so a caller that needs a branch must tell
    // that word apart. The push target treats it as no branch.
    EXPECT_EQ(git::head_shorthand(repo.path().string()), "HEAD");
    EXPECT_EQ(git::push_target_without_upstream(repo.path().string()), std::nullopt);
    // No folder "sub" was made, so there is nothing to open and no name comes back.
    EXPECT_EQ(git::head_shorthand((repo.path() / "sub").string()), std::nullopt);
}

// Tag pushes and remote tag deletions, which pass the push gate like every push.
class TagPushCommands : public PushCommands {
protected:
    // refs/tags/... -> id, as the remote has them.
    std::map<std::string, std::string> remote_tags() const {
        std::map<std::string, std::string> tags;
        // The two columns are swapped to give a map from ref to id. An annotated tag has two
        // lines: the tag object, and the same name with ^{} for the commit it points at.
        for (const auto& line : test::split(work_.git({"ls-remote", "--tags", origin_.path().string()}), '\n')) {
            auto cols = test::split(line, '\t');
            tags[cols[1]] = cols[0];
        }
        return tags;
    }
};

// "invalid argument: the remote cannot start with -" as the front end sees it: the sanitiser
// trims punctuation at the ends of every error text.
const std::string kRemoteRefusal = sanitize_user_error("invalid argument: the remote cannot start with -");

TEST_F(TagPushCommands, PushAndDeleteOnTheRemote) {
    work_.git({"tag", "release-1"});
    // The first tag is a plain ref to the commit, and this one is an object of its own, so the
    // remote lists it with an extra peeled entry.
    work_.git({"tag", "-a", "-m", "two", "release-2"});

    // An empty or blank remote means origin. The second round pushes a tag that is already there,
    // which git accepts with exit code 0.
    for (const char* remote : {"", "  "}) {
        const Ordered out = result("repo_tag_push", {{"path", path()}, {"remote", remote}, {"name", "release-1"}});
        EXPECT_EQ(test::keys_of(out), (std::vector<std::string>{"stdout", "stderr", "exit_code", "command"}));
        // The full ref name keeps a branch that happens to have the same name out of the push.
        EXPECT_EQ(out["command"], "git push origin refs/tags/release-1");
        EXPECT_EQ(out["exit_code"], 0) << out["stderr"];
    }
    EXPECT_EQ(remote_tags(), (std::map<std::string, std::string>{{"refs/tags/release-1", head()}}));

    // A blank name means all tags when pushing, while the delete command refuses a blank name.
    const Ordered all = result("repo_tag_push", {{"path", path()}, {"remote", ""}, {"name", " "}});
    EXPECT_EQ(all["command"], "git push origin --tags");
    EXPECT_EQ(remote_tags(), (std::map<std::string, std::string>{{"refs/tags/release-1", head()},
                                                                 {"refs/tags/release-2", trimmed(work_.git({"rev-parse", "refs/tags/release-2"}))},
                                                                 {"refs/tags/release-2^{}", head()}}));

    // A refspec with nothing before the colon deletes the ref after it on the remote.
    const Ordered gone = result("repo_tag_delete_remote", {{"path", path()}, {"remote", "origin"}, {"name", "release-1"}});
    EXPECT_EQ(gone["command"], "git push origin :refs/tags/release-1");
    EXPECT_EQ(gone["exit_code"], 0);
    EXPECT_FALSE(remote_tags().contains("refs/tags/release-1"));
    EXPECT_TRUE(fs::exists(work_.path() / ".git/refs/tags/release-1")) << "the local tag stays";

    // git's own refusals are answers, not failures.
    const Ordered again = result("repo_tag_delete_remote", {{"path", path()}, {"remote", ""}, {"name", "release-1"}});
    EXPECT_EQ(again["command"], "git push origin :refs/tags/release-1");
    // A name git would refuse is refused before anything is pushed.
    EXPECT_EQ(failure("repo_tag_push", {{"path", path()}, {"remote", ""}, {"name", " x"}}),
              "invalid argument: ' x' is not a valid tag name");
    // An unknown remote is left for git to refuse, so the answer carries git's exit code, unlike
    // an invalid tag name, which fails before git is asked to push.
    const Ordered unknown = result("repo_tag_push", {{"path", path()}, {"remote", "nowhere"}, {"name", "release-2"}});
    EXPECT_NE(unknown["exit_code"], 0);
}

// The read-only policy must stop both tag commands before anything is pushed. With the standard
// policy back, the same tag push goes through, so the policy was what refused it.
TEST_F(TagPushCommands, ThePushGateComesFirst) {
    work_.git({"tag", "v1"});
    // Starting from the standard policy changes one flag and leaves its force guards on, unlike a
    // policy given to the command with only read_only in it.
    security::RepoPolicy policy = security::standard_repo_policy();
    policy.read_only = true;
    security::update_repo_policy(path(), policy);
    for (const char* command : {"repo_tag_push", "repo_tag_delete_remote"}) {
        EXPECT_TRUE(failure(command, {{"path", path()}, {"remote", ""}, {"name", "v1"}})
                        .starts_with("push blocked by security policy: "))
            << command;
    }
    EXPECT_TRUE(remote_tags().empty());
    security::update_repo_policy(path(), security::standard_repo_policy());
    EXPECT_EQ(result("repo_tag_push", {{"path", path()}, {"remote", ""}, {"name", "v1"}})["exit_code"], 0);
}

// Each row holds a remote or a tag name that git would read as an option or as another ref, or an
// empty name for a deletion. Blanks in front of a dash do not hide it, as " --all" and " -v1"
// show.
TEST_F(TagPushCommands, RefusalsPushNothing) {
    work_.git({"tag", "v1"});
    const auto before = remote_tags();
    const std::string main_before = trimmed(work_.git({"ls-remote", origin_.path().string(), "refs/heads/main"}));
    const struct {
        std::string command;
        std::string remote;
        std::string name;
        std::string text;
    } cases[] = {
        {"repo_tag_push", " --all", "v1", kRemoteRefusal},
        {"repo_tag_push", "--receive-pack=touch pwned", "v1", kRemoteRefusal},
        {"repo_tag_push", "origin", "-x", "invalid argument: tag names starting with - are not allowed"},
        // Everything after a colon would name the remote reference to write: here, a branch.
        {"repo_tag_push", "origin", "v1:refs/heads/main", "invalid argument: tag names with : are not allowed"},
        {"repo_tag_delete_remote", "origin", "  ", "invalid argument: tag name is empty"},
        {"repo_tag_delete_remote", "-o", "v1", kRemoteRefusal},
        {"repo_tag_delete_remote", "origin", " -v1", "invalid argument: tag names starting with - are not allowed"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failure(c.command, {{"path", path()}, {"remote", c.remote}, {"name", c.name}}), c.text) << c.name;
    EXPECT_EQ(remote_tags(), before);
    EXPECT_EQ(trimmed(work_.git({"ls-remote", origin_.path().string(), "refs/heads/main"})), main_before);
    // --receive-pack names the program that git starts for the receiving side, so that remote
    // would have run touch if it had reached git. A file "pwned" in the work tree would give that
    // away.
    EXPECT_FALSE(fs::exists(work_.path() / "pwned"));
}

}  // namespace
}  // namespace qm::repo::commands
