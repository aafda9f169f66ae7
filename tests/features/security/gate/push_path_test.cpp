// The one push path: every way a caller can spell a push is judged by what git would really
// push, on a working repository with a local bare remote, through the commands as the window
// calls them.
#include "features/security/gate/push_path.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "command_call.hpp"
#include "core/error/app_error.hpp"
#include "error_text.hpp"
#include "features/offline/offline_queue.hpp"
#include "features/security/enforce/enforce.hpp"
#include "features/security/gate/push_gate.hpp"
#include "features/security/policy_set.hpp"
#include "git/runner.hpp"
#include "git_repo.hpp"
#include "offline_scope.hpp"
#include "text.hpp"

namespace qm::security {
namespace {
namespace fs = std::filesystem;
using call::Json;
using test::failure;
using test::GitRepo;
using test::Ordered;
using test::result;
using test::trimmed;
using V = std::vector<std::string>;

// The two pieces are joined at run time, so the whole key does not stand in this source text. The
// scan test needs it whole inside a committed file.
const std::string kAwsKey = std::string("AKIA") + "IOSFODNN7EXAMPLE";
// This is the complete refusal, and the tests compare it with equality, so any change of the
// policy's wording must be made here too.
const std::string kBlockMain =
    "push blocked by security policy: Direct pushes to protected branch 'main' are blocked. Open a merge request "
    "instead.";

// This reads arguments only and needs no repository. In the refused rows the offending option must
// come last, because the expected message is built from bad.back(). Ambiguity counts as an error:
// --no-verif can only mean --no-verify and is accepted, while --no-ver also fits --no-verbose and
// is refused. A lone -o fails because no argument is left to be its value.
TEST(PushArgsReading, OptionsAreReadAsGitReadsThem) {
    struct Case {
        V args;
        PushArgs expected;
    };
    // Expected options are in git's long form whatever the caller typed, so -q comes back as
    // --quiet. Some options become fields instead: -fu splits into --force in selecting and
    // set_upstream = true. A field that a row leaves out must come back with its default, since
    // the whole structure is compared.
    const std::vector<Case> cases = {
        {{"push"}, {}},
        {{"push", "origin", "a", "b:c"}, {.remote = "origin", .refspecs = {"a", "b:c"}}},
        // Abbreviations git accepts mean the whole option.
        {{"push", "--mirr", "origin"}, {.selecting = {"--mirror"}, .remote = "origin"}},
        {{"push", "--al", "--del", "--prun"}, {.selecting = {"--all", "--delete", "--prune"}}},
        {{"push", "--force-with=main:abc", "o"}, {.selecting = {"--force-with-lease=main:abc"}, .remote = "o"}},
        {{"push", "--tags", "--no-verif", "-q"}, {.selecting = {"--tags"}, .passing = {"--no-verify", "--quiet"}}},
        // Clusters, and a short option whose value is the rest or the next argument.
        {{"push", "-fu", "origin", "x"},
         {.selecting = {"--force"}, .remote = "origin", .refspecs = {"x"}, .set_upstream = true}},
        {{"push", "-oci.skip", "-o", "a b", "origin"}, {.passing = {"--push-option=ci.skip", "--push-option=a b"}, .remote = "origin"}},
        {{"push", "-n", "--repo=up"}, {.remote = "up", .dry_run = true}},
        {{"push", "--recurse-submodules", "check"}, {.recurse = "--recurse-submodules=check"}},
        // After "--" everything is the repository and refspecs, options included.
        {{"push", "--", "-weird", "--all"}, {.remote = "-weird", .refspecs = {"--all"}}},
        // Options may follow the repository.
        {{"push", "origin", "--force", "main"}, {.selecting = {"--force"}, .remote = "origin", .refspecs = {"main"}}},
    };
    for (const auto& c : cases) {
        // The arguments are joined into a label so that a failing row of the table can be told
        // from the others.
        std::string label;
        for (const auto& a : c.args) label += a + " ";
        EXPECT_EQ(read_push_args(c.args), c.expected) << label;
    }
    // Unknown, ambiguous, other programs, other repositories: refused before git runs.
    for (const V& bad : std::vector<V>{{"push", "--bogus"},
                                       {"push", "--f"},
                                       {"push", "--forc"},
                                       {"push", "--no"},
                                       {"push", "--no-ver"},
                                       {"push", "--receive-pack=x"},
                                       {"push", "--ex=x"},
                                       {"push", "--recurse-submodules=on-demand"},
                                       {"push", "-z"},
                                       {"push", "-o"},
                                       {"push", "--all=yes"}})
        EXPECT_EQ(test::error_of([&] { read_push_args(bad); }),
                  "invalid argument: the git option " + bad.back() + " is not allowed here")
            << bad.back();
}

// The "To" and "Done" lines frame the report and must give no update. Lines for refs that did not
// change or were rejected are kept, so a caller sees what git decided about every ref.
TEST(PorcelainReading, EveryUpdateLineWithItsObjects) {
    // Full object ids are 40 hexadecimal digits in a SHA-1 repository, so these strings have the
    // length of real ones while staying easy to tell apart.
    const std::string a(40, 'a'), b(40, 'b');
    // An update line is a flag, a tab, source:destination, a tab and a summary. The flag of an
    // ordinary fast-forward is a space, so trimming the line before reading it would lose the
    // flag.
    std::string text = "To ../remote.git\n"
                       " \tHEAD:refs/heads/main\t" + a + ".." + b + "\n"
                       "+\tx:refs/heads/f\t" + b + "..." + a + " (forced update)\n"
                       "-\t:refs/heads/gone\t[deleted]\n"
                       "*\trefs/tags/v1:refs/tags/v1\t[new tag]\n"
                       "=\tmain:refs/heads/same\t[up to date]\n"
                       "!\ty:refs/heads/z\t[rejected] (non-fast-forward)\n"
                       "Done\n";
    // Only a summary with a range carries ids: two dots for a fast-forward, three for a forced
    // update, whose trailing note is dropped. The forced row therefore has b as the old value and
    // a as the new one. Bracketed summaries leave both ids empty, and a deletion has an empty
    // source as well.
    std::vector<PushUpdate> expected = {
        {' ', "HEAD", "refs/heads/main", a, b},
        {'+', "x", "refs/heads/f", b, a},
        {'-', "", "refs/heads/gone", {}, {}},
        {'*', "refs/tags/v1", "refs/tags/v1", {}, {}},
        {'=', "main", "refs/heads/same", {}, {}},
        {'!', "y", "refs/heads/z", {}, {}},
    };
    EXPECT_EQ(read_porcelain(text), expected);
}

// git's own options before the command take no push past the gate: it is found past them.
TEST(PushRunner, NoPushRunsAroundTheGate) {
    // The directory is declared before the repositories inside it, so it is destroyed after them.
    test::TempDir dir{"qm-push-runner"};
    test::GitRepo origin(dir.path() / "origin.git", true);
    test::GitRepo work(dir.path() / "work");
    work.commit_file("a.txt", "1\n", "first");
    work.git({"remote", "add", "origin", origin.path().string()});
    const std::string at = work.path().string();
    // Options such as -c, -C, --namespace and --git-dir can take the next argument as their value,
    // so the command word is not simply the first argument without a dash. In the last row, -C ..
    // followed by -C work leads back to the same repository, which makes it a push that could
    // really succeed.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"push", "origin", "main"},
             {"-c", "x=y", "push", "origin", "main"},
             {"-C", ".", "push", "origin", "main"},
             {"--no-pager", "--git-dir=.git", "push", "origin", "main"},
             {"--namespace", "n", "--literal-pathspecs", "push", "origin", "main"},
             {"-C", "..", "-C", "work", "--git-dir", ".git", "push", "origin", "main"},
         }) {
        SCOPED_TRACE(::testing::PrintToString(args));
        // Both ways of starting git are tried with the same arguments, because a check in only one
        // of them would leave the other open to a push.
        EXPECT_EQ(test::error_of([&] { git::run_git(at, args); }),
                  "invalid argument: a push runs only through the push gate");
        EXPECT_EQ(test::error_of([&] { git::spawn_git(at, args); }),
                  "invalid argument: a push runs only through the push gate");
    }
    // Nothing was pushed to this remote during setup, so a single push that got through would show
    // up here as a ref.
    EXPECT_EQ(origin.git({"for-each-ref"}), "");
}

// A working repository on "main" with a pushed first commit, a branch "feature", a tag "v1"
// on a newer commit, and a policy file of its own.
class PushPath : public ::testing::Test {
protected:
    // The order of the setup matters. The first push happens before the second commit, which
    // leaves local "main" one commit ahead, so a plain push has something to write. "feature" is
    // created in between and stays on the first commit, which later makes feature:main a step
    // backwards once "main" has been pushed.
    PushPath() : origin_(dir_.path() / "origin.git", true), work_(dir_.path() / "work") {
        security::reset_policy_cache_for_tests();
        security::reset_enforce_cache_for_tests();
        security::reset_push_confirmations_for_tests();
        work_.commit_file("README", "hello\n", "first");
        work_.git({"remote", "add", "origin", origin_.path().string()});
        work_.git({"push", "-q", "-u", "origin", "main"});
        work_.git({"branch", "feature"});
        work_.commit_file("m.txt", "m\n", "second");
        work_.git({"tag", "v1"});
        // Refusal tests compare the remote with this id of the first commit to show that "main"
        // did not move.
        main_before_ = remote_ref("refs/heads/main");
    }
    // The caches and confirmations outlive a fixture, so they are cleared on both sides: a policy
    // or confirmation left by one test could otherwise decide the next one.
    ~PushPath() override {
        security::reset_policy_cache_for_tests();
        security::reset_enforce_cache_for_tests();
        security::reset_push_confirmations_for_tests();
    }

    std::string path() const { return work_.path().string(); }
    // The remote is asked directly, so stale remote-tracking refs cannot mislead a test. ls-remote
    // prints the id, a tab and the ref name; for a ref that does not exist it prints nothing, and
    // the result is an empty string.
    std::string remote_ref(const std::string& ref) const {
        auto r = test::run_command({"git", "ls-remote", origin_.path().string(), ref});
        return r.out.substr(0, r.out.find('\t'));
    }
    // For an annotated tag this gives the id of the tag object, not of the commit it points to.
    std::string rev(const std::string& what) const { return trimmed(work_.git({"rev-parse", what})); }
    void set_policy(const Json& policy) { result("sec_policy_set_repo", {{"repo", path()}, {"policy", policy}}); }
    // For pushes that must be refused: it returns the error text. A push that is expected to run
    // uses result() and looks at the exit code instead.
    std::string raw(const V& args) { return failure("repo_run_raw", {{"path", path()}, {"args", args}}); }

    // Members are built in this order, and the ones below take their paths from dir_, so it must
    // stay first. XDG_CONFIG_HOME is redirected before any repository is made, which keeps the
    // user's own configuration under that variable out of the tests.
    test::TempDir dir_{"qm-push-path"};
    test::ScopedVar config_{"XDG_CONFIG_HOME", (dir_.path() / "config").string()};
    test::OfflineStoreScope data_;
    GitRepo origin_;
    GitRepo work_;
    std::string main_before_;
};

// Each row ends at refs/heads/main by another route: a shortened destination, a tag as the source,
// every ref at once, a wildcard, a deletion. The lone ":" means the branches that exist on both
// sides, which includes "main". Matching the text "main" in the arguments would miss several of
// them.
TEST_F(PushPath, EverySpellingOfAPushToAProtectedBranchIsRefused) {
    set_policy({{"block_push_to_main", true}});
    work_.git({"tag", "sometag"});
    // Each spelling reached "main" when the gate read the arguments itself.
    for (const V& args : std::vector<V>{{"push", "origin", "HEAD:heads/main"},
                                        {"push", "origin", "sometag:main"},
                                        {"push", "--mirr", "origin"},
                                        {"push", "--al", "origin"},
                                        {"push", "--prun", "origin", "refs/heads/*:refs/heads/*"},
                                        {"push", "origin", ":"},
                                        {"push", "--del", "origin", "main"},
                                        {"push", "origin", "-d", "main"}}) {
        std::string label;
        for (const auto& a : args) label += a + " ";
        EXPECT_EQ(raw(args), kBlockMain) << label;
    }
    // The same rule is checked through the command that takes a branch name, with a partial ref
    // that git would complete to refs/heads/main.
    EXPECT_EQ(failure("push_branch", {{"path", path()}, {"branch", "heads/main"}, {"setUpstream", false}}), kBlockMain);
    EXPECT_EQ(remote_ref("refs/heads/main"), main_before_);

    // The user's own configuration makes a plain push write "main" too.
    work_.git({"checkout", "-q", "feature"});
    // With "feature" checked out, tracking its own remote branch and one commit ahead, a default
    // push would not touch "main". Only the configuration set below brings "main" into it.
    work_.git({"push", "-q", "-u", "origin", "feature"});
    work_.commit_file("f.txt", "f\n", "on feature");
    // "matching" pushes each branch that has a namesake on the remote, so "main" goes along
    // although "feature" is checked out.
    work_.git({"config", "push.default", "matching"});
    EXPECT_EQ(failure("repo_push", {{"path", path()}, {"force", false}}), kBlockMain);
    // The first setting is removed before the next is made, so the second refusal can come only
    // from the mirror setting.
    work_.git({"config", "--unset", "push.default"});
    work_.git({"config", "remote.origin.mirror", "true"});
    EXPECT_EQ(failure("repo_push", {{"path", path()}, {"force", false}}), kBlockMain);
    EXPECT_EQ(remote_ref("refs/heads/main"), main_before_);
}

// A read-only repository refuses every push, so a spelling that failed to find this policy would
// show itself by not being refused.
TEST_F(PushPath, EverySpellingOfTheRepositoryMeetsItsPolicy) {
    set_policy({{"read_only", true}});
    fs::create_directories(work_.path() / "sub");
    // The link gives the repository a second name. Another spelling passes through a folder "x"
    // that is never created, so that path has to be reduced as text; asking the file system to
    // walk it would fail.
    fs::create_symlink(work_.path(), dir_.path() / "link");
    const std::string refused = "push blocked by security policy: Repo is marked read-only.";
    for (const std::string& spelling : {path() + "/", path() + "/.", path() + "//", dir_.path().string() + "/x/../work",
                                        (dir_.path() / "link").string(), path() + "/.git"}) {
        EXPECT_EQ(failure("repo_push", {{"path", spelling}, {"force", false}}), refused) << spelling;
    }
    // A folder inside the work tree is not the repository: git is not let search upward.
    Ordered inside = result("repo_run_raw", {{"path", path() + "/sub"}, {"args", V{"push", "origin", "main"}}});
    // This is a failure of git and not a refusal by policy: the command returns a result, and its
    // exit code is not zero.
    EXPECT_NE(inside["exit_code"], 0) << inside.dump();
    EXPECT_EQ(remote_ref("refs/heads/main"), main_before_);
}

TEST_F(PushPath, APushThatTheGateAllowsWritesExactlyWhatWasJudged) {
    // At this point "main" is one commit ahead and "feature" is new to the remote, so one push
    // both updates a branch and creates one.
    Ordered out = result("repo_run_raw", {{"path", path()}, {"args", V{"push", "--al", "-u", "origin"}}});
    EXPECT_EQ(out["exit_code"], 0) << out.dump();
    // The report shows the command as the caller typed it, with the abbreviation left as it was.
    EXPECT_EQ(out["command"], "git push --al -u origin");
    EXPECT_EQ(remote_ref("refs/heads/main"), rev("main"));
    EXPECT_EQ(remote_ref("refs/heads/feature"), rev("feature"));
    EXPECT_EQ(remote_ref("refs/tags/v1"), "");  // --all pushes branches only
    // The upstream must also be recorded for a branch that the arguments never name, here
    // "feature", which was chosen by --all.
    EXPECT_EQ(trimmed(work_.git({"config", "branch.feature.merge"})), "refs/heads/feature");
    EXPECT_EQ(trimmed(work_.git({"config", "branch.feature.remote"})), "origin");

    // A mirror remote takes the explicit refspecs of what its mirror push would write.
    work_.git({"config", "remote.origin.mirror", "true"});
    work_.commit_file("n.txt", "n\n", "third");
    // The arrival of "v1" is what shows that this was a mirror push: the --all push above left the
    // tag behind.
    Ordered mirrored = result("repo_push", {{"path", path()}, {"force", false}});
    EXPECT_EQ(mirrored["exit_code"], 0) << mirrored.dump();
    EXPECT_EQ(remote_ref("refs/heads/main"), rev("main"));
    EXPECT_EQ(remote_ref("refs/tags/v1"), rev("v1"));
    // The pushes below name their refs, and git does not accept refspecs together with a mirror
    // remote.
    work_.git({"config", "--unset", "remote.origin.mirror"});

    // Nothing left to push.
    Ordered same = result("repo_run_raw", {{"path", path()}, {"args", V{"push", "origin", "main"}}});
    EXPECT_EQ(same["exit_code"], 0);
    // git writes this message to standard error, and callers must find it there even when there
    // was nothing to send.
    EXPECT_EQ(same["stderr"], "Everything up-to-date\n");

    // An annotated tag goes as its own object; a rejected update pushes nothing and says why.
    work_.git({"tag", "-a", "v2", "-m", "two"});
    EXPECT_EQ(result("repo_tag_push", {{"path", path()}, {"remote", "origin"}, {"name", "v2"}})["exit_code"], 0);
    EXPECT_EQ(remote_ref("refs/tags/v2"), rev("refs/tags/v2"));
    work_.git({"tag", "v3"});
    // "feature" is still on the first commit while the remote's "main" has moved on, so
    // feature:main is not a fast-forward. The new tag "v3" could have gone on its own; it must
    // stay away because the push succeeds or fails as a whole.
    Ordered behind = result("repo_run_raw", {{"path", path()}, {"args", V{"push", "origin", "feature:main", "v3"}}});
    EXPECT_NE(behind["exit_code"], 0);
    EXPECT_NE(behind["stdout"].get<std::string>().find("[rejected]"), std::string::npos) << behind.dump();
    EXPECT_EQ(remote_ref("refs/tags/v3"), "");
    EXPECT_EQ(remote_ref("refs/heads/main"), rev("main"));
}

// gated_push is called directly here because the choice between BranchForce::Always and
// AsGitReports is an argument of it.
TEST_F(PushPath, APushJudgedAsForcedTakesOneConfirmationPerBranch) {
    const std::string unconfirmed = "push blocked by security policy: Force-push requires explicit confirmation.";
    auto push = [&](BranchForce force) { return gated_push(path(), {"push", "origin", "feature"}, true, force); };

    // A new branch that git would only create still needs what a force-push needs.
    EXPECT_EQ(test::error_of([&] { push(BranchForce::Always); }), unconfirmed);
    EXPECT_EQ(remote_ref("refs/heads/feature"), "");
    // The confirmation is given for one repository and one branch, and the next push judged as
    // forced uses it up.
    security::grant_push_confirmation(path(), "feature", true);
    EXPECT_EQ(push(BranchForce::Always).exit_code, 0);
    EXPECT_EQ(remote_ref("refs/heads/feature"), rev("feature"));

    // The confirmation served that one push; the same push judged as git reports it needs none.
    work_.git({"checkout", "-q", "feature"});
    // This is an ordinary fast-forward of "feature". It is refused under Always and allowed under
    // AsGitReports, so the only difference between the two calls is how the update is judged.
    work_.commit_file("f.txt", "f\n", "on feature");
    work_.git({"checkout", "-q", "main"});
    EXPECT_EQ(test::error_of([&] { push(BranchForce::Always); }), unconfirmed);
    EXPECT_EQ(push(BranchForce::AsGitReports).exit_code, 0);
    EXPECT_EQ(remote_ref("refs/heads/feature"), rev("feature"));

    // Tags are judged as git reports them.
    EXPECT_EQ(gated_push(path(), {"push", "origin", "v1"}, true, BranchForce::Always).exit_code, 0);
    EXPECT_EQ(remote_ref("refs/tags/v1"), rev("v1"));
}

TEST_F(PushPath, TheRemoteCannotChangeBetweenJudgementAndPush) {
    // The pre-push hook runs between the dry run and the push: it moves the remote's "main" and
    // commits more locally. The judged push must neither overwrite the remote's new value nor
    // send the new local commit.
    GitRepo other(dir_.path() / "other");
    // The first commit only gives this repository a "main". The fetch and hard reset then put it
    // on the remote's history, so the commit from elsewhere is a child of the remote's current
    // "main".
    other.commit_file("README", "hello\n", "first");
    other.git({"remote", "add", "origin", origin_.path().string()});
    other.git({"fetch", "-q", "origin"});
    other.git({"reset", "-q", "--hard", "origin/main"});
    other.commit_file("o.txt", "o\n", "from elsewhere");
    fs::path hook = work_.path() / ".git" / "hooks" / "pre-push";
    // git runs hooks with variables such as GIT_DIR set for the pushing repository. They would
    // override -C, and the inner push would then act on the wrong repository, so they are cleared
    // first.
    test::write_file(hook, "#!/bin/sh\nunset GIT_DIR GIT_INDEX_FILE GIT_WORK_TREE\ngit -C '" + other.path().string() +
                               "' push -q -f origin main >/dev/null 2>&1\n");
    ::chmod(hook.c_str(), 0755);

    Ordered out = result("repo_push", {{"path", path()}, {"force", false}});
    EXPECT_NE(out["exit_code"], 0) << out.dump();
    // The remote must hold the other repository's commit. Holding this repository's "main" would
    // mean that the newer value had been overwritten.
    EXPECT_EQ(remote_ref("refs/heads/main"), trimmed(other.git({"rev-parse", "HEAD"})))
        << "the lease must refuse, leaving the other push";
}

TEST_F(PushPath, TagsAndTagPushesAreScannedForSecrets) {
    set_policy({{"scan_on_pre_commit", true}});
    // After the reset below, the leaking commit can be reached only through its tag. A scan that
    // looked at branches alone would find nothing.
    work_.commit_file("app.env", "KEY=" + kAwsKey + "\n", "leak");
    work_.git({"tag", "leaky"});
    work_.git({"reset", "-q", "--hard", "HEAD~1"});
    const std::string refused =
        "push blocked by security policy: Pre-push scan flagged 1 potential secret(s). Review them before pushing.";
    // One tag by name, the tag command with an empty name and --tags must all give the same
    // refusal with the same count of findings.
    EXPECT_EQ(failure("repo_tag_push", {{"path", path()}, {"remote", "origin"}, {"name", "leaky"}}), refused);
    EXPECT_EQ(failure("repo_tag_push", {{"path", path()}, {"remote", "origin"}, {"name", ""}}), refused);
    EXPECT_EQ(raw({"push", "--tags", "origin"}), refused);
    EXPECT_EQ(remote_ref("refs/tags/leaky"), "");
    // "v1" contains no secret, yet it is held back as well, because one finding refuses the whole
    // push.
    EXPECT_EQ(remote_ref("refs/tags/v1"), "");
}

TEST_F(PushPath, AReplayedPushIsJudgedWhenItRuns) {
    // The starting policy is saved so that it can be put back later to unlock the repository.
    const Json standard = result("sec_policy_get_repo", {{"repo", path()}});
    offline::set_offline_mode(true);
    // While offline the push is not carried out; the call reports a failure and the push waits in
    // the queue for the replay.
    failure("repo_push", {{"path", path()}, {"force", false}});
    offline::set_offline_mode(false);
    // The lock is set after the push was queued and before it is replayed. A judgement made at
    // queueing time would have let it through.
    set_policy({{"locked", true}});
    Ordered replay = result("offline_queue_replay", Json::object());
    EXPECT_EQ(replay["failed"], 1) << replay.dump();
    EXPECT_EQ(replay["outputs"][0]["stderr"],
              "push blocked by security policy: Repo is locked. Unlock from the Security panel first.");
    EXPECT_EQ(remote_ref("refs/heads/main"), main_before_);

    // A hand-written entry that would rewrite "main" meets the force-push rules.
    set_policy(standard);
    // The entry is put together by hand and appended directly, so no command has looked at its
    // arguments before the replay.
    offline::QueuedOp op;
    op.id = "hand";
    op.repo_path = path();
    op.op = "push";
    op.args = {"push", "origin", "+feature:main"};
    ASSERT_TRUE(offline::append_queued_op(op));
    // The entry that failed is still in the queue and runs first. It moves the remote's "main" to
    // the second commit, and only then does +feature:main become a real rewrite back to the first.
    // In the other order it would have changed nothing.
    replay = result("offline_queue_replay", Json::object());
    EXPECT_EQ(replay["outputs"][0]["ok"], true) << replay.dump();  // the queued push, now unlocked
    // Both reasons are reported together, joined by a semicolon, and the entry before it still
    // went through.
    EXPECT_EQ(replay["outputs"][1]["stderr"],
              "push blocked by security policy: Force-pushes to protected branch 'main' are blocked.; Force-push "
              "requires explicit confirmation.")
        << replay.dump();
    EXPECT_EQ(remote_ref("refs/heads/main"), rev("main"));
}

}  // namespace
}  // namespace qm::security
