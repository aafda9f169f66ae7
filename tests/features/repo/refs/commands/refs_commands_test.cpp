// The stash, branch and tag commands end to end: through the dispatcher, on repositories made by
// git (bare ones as remotes), answered as the front end receives them.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "git_env.hpp"
#include "refs_test_support.hpp"
#include "command_call.hpp"
#include "features/repo/refs/commands/branch_commands.hpp"
#include "features/repo/push/tag_push.hpp"
#include "features/repo/refs/commands/tag_commands.hpp"
#include "core/call/sanitize.hpp"
#include "core/error/app_error.hpp"
#include "git/branches.hpp"
#include "git/stash.hpp"
#include "git/tags.hpp"
#include "git_repo.hpp"
#include "features/workspace/store.hpp"

namespace qm::repo::commands {
namespace {
namespace fs = std::filesystem;
using call::Json;
using test::app_error_of;
using test::call;
using test::failure;
using test::GitRepo;
using test::keys_of;
using test::Ordered;
using test::result;
using test::rev;
using test::split;
using test::stash_subjects;
using test::TempDir;
using test::trimmed;

// The newest recent action of the workspace store once it is `op` for `repo`. The note is
// written by a job the command does not await, so this waits for it (a failure, not a hang,
// when it never comes).
// The newest note of `op` on `repo` once it is another than `before`: the notes are written in
// the background, so a test reading the note of a second action waits for the newest note to be
// a new one, not only for any note of that kind.
std::optional<workspace::RecentAction> newest_recent_action(const std::string& op, const std::string& repo,
                                                            const std::optional<workspace::RecentAction>& before = {}) {
    // Looks at the store up to 2000 times with a 10 ms sleep after each miss, so a note that never
    // comes costs some 20 seconds before the caller gets an empty answer. A note that is already
    // there is returned on the first turn without sleeping.
    for (int i = 0; i < 2000; ++i) {
        {
            // The inner block ends the life of this handle before the sleep. Held across the
            // sleep, the lock would keep out the background job whose note is being waited for.
            auto write = workspace::lock_workspace_store();
            auto actions = write.store.recent_actions;
            // The empty check has to come first, since back() on an empty list is undefined. With
            // the default `before`, an empty optional equals no action, so the first matching note
            // will do. Only the last entry is looked at: a note of another kind or another
            // repository landing on top hides the wanted one, and a second note that compares
            // equal to `before` is never taken as new.
            if (!actions.empty() && actions.back() != before && actions.back().op == op && actions.back().repo == repo)
                return actions.back();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Callers assert on the optional before they read through it, so running out of time ends that
    // test with a failure.
    return std::nullopt;
}

// Each test gets its own fixture object, and with it a new folder and repository. The order of the
// members matters: repo_ builds its path from dir_, so dir_ must be declared first, which also
// means it is destroyed last. The repository starts with no commit, and some tests use that state
// before they make the first one.
class RefsCommands : public ::testing::Test {
protected:
    std::string path() const { return repo_.path().string(); }
    TempDir dir_{"qm-refs-cmd"};
    GitRepo repo_{dir_.path() / "repo"};
};

// ---- stashes ----

TEST_F(RefsCommands, StashArgumentErrorsComeBeforeTheJob) {
    // One stash and one uncommitted edit are put in place so that a command that ran in spite of
    // its bad arguments would leave a trace: a push would add a second stash, and an apply or a
    // move to a branch would meet the edit.
    repo_.commit_file("a.txt", "a\n", "first");
    repo_.write("a.txt", "edited\n");
    repo_.git({"stash", "push", "-q"});
    repo_.write("a.txt", "edited again\n");
    auto bad_index = [](const std::string& name, const std::string& reason) {
        return "invalid args `index` for command `" + name + "`: " + reason;
    };
    // The index must be a whole number from 0 to 4294967295. The cases take one step outside at
    // either end (-1 and 4294967296, which is 2^32), then a float whose value is whole, then a
    // digit inside a string. The last three leave out a required key, and the refusal names the
    // key in the spelling the front end uses, such as includeUntracked.
    const struct {
        std::string name;
        Json args;
        std::string text;
    } cases[] = {
        {"repo_stash_show", {{"index", -1}}, bad_index("repo_stash_show", "invalid value: integer `-1`, expected u32")},
        {"repo_stash_show", {{"index", 4294967296LL}},
         bad_index("repo_stash_show", "invalid value: integer `4294967296`, expected u32")},
        {"repo_stash_show", {{"index", Json::parse("2.0")}},
         bad_index("repo_stash_show", "invalid type: floating point `2.0`, expected u32")},
        {"repo_stash_show", {{"index", "0"}}, bad_index("repo_stash_show", "invalid type: string \"0\", expected u32")},
        {"repo_stash_push", {{"message", "m"}},
         "invalid args `includeUntracked` for command `repo_stash_push`: command repo_stash_push missing required key "
         "includeUntracked"},
        {"repo_stash_apply", {{"index", 0}},
         "invalid args `restoreIndex` for command `repo_stash_apply`: command repo_stash_apply missing required key "
         "restoreIndex"},
        {"repo_stash_to_branch", {{"index", 0}},
         "invalid args `branch` for command `repo_stash_to_branch`: command repo_stash_to_branch missing required key "
         "branch"},
    };
    for (const auto& c : cases) {
        Json args = c.args;
        // A good path goes into a copy of the arguments, so the bad or absent key is the one thing
        // left to refuse, and the failure message can still print the case as it was written.
        args["path"] = path();
        EXPECT_EQ(failure(c.name, args), c.text) << c.name << " " << c.args.dump();
    }
    EXPECT_EQ(stash_subjects(repo_).size(), 1u) << "nothing was saved, dropped or applied";
    EXPECT_EQ(test::read_file(repo_.path() / "a.txt"), "edited again\n");
}

TEST_F(RefsCommands, StashRoundTrip) {
    repo_.commit_file("a.txt", "a\n", "first");
    EXPECT_EQ(call("repo_stash_list", {{"path", path()}}).text, "[]");

    // The first stash takes the edit and the untracked file and leaves a.txt as committed, so the
    // second stash holds nothing but "two". Git numbers stashes from the newest: the one made
    // first is at index 1 from here on, and the one with "two" is at index 0.
    repo_.write("a.txt", "one\n");
    repo_.write("new.txt", "untracked\n");
    EXPECT_EQ(call("repo_stash_push", {{"path", path()}, {"message", nullptr}, {"includeUntracked", true}}).text, "null");
    repo_.write("a.txt", "two\n");
    EXPECT_EQ(call("repo_stash_push", {{"path", path()}, {"message", ""}, {"includeUntracked", false}}).text, "null");
    const auto subjects = stash_subjects(repo_);
    ASSERT_EQ(subjects.size(), 2u);
    // A null message gets the default label, while an empty string does not count as absent and
    // leads to another subject.
    EXPECT_NE(subjects[0], "On main: Quillmoor auto-stash");
    EXPECT_EQ(subjects[1], "On main: Quillmoor auto-stash");

    const Ordered list = result("repo_stash_list", {{"path", path()}});
    ASSERT_EQ(list.size(), 2u);
    // The keys are compared as a list, so their order is part of the answer that is checked, not
    // only their presence.
    EXPECT_EQ(keys_of(list[0]), (std::vector<std::string>{"index", "message", "oid", "branch", "branch_exists",
                                                          "timestamp", "files", "additions", "deletions", "parent_oid",
                                                          "stale"}));
    EXPECT_EQ(list[1]["oid"], rev(repo_, "stash@{1}"));
    // Two files, because the untracked new.txt is counted beside the edited a.txt.
    EXPECT_EQ(list[1]["files"], 2);
    EXPECT_EQ(list[1]["branch"], "main");

    const Ordered show = result("repo_stash_show", {{"path", path()}, {"index", 1}});
    EXPECT_EQ(keys_of(show), (std::vector<std::string>{"entry", "files", "diff"}));
    // The entry inside the detailed answer must equal the list's record for the same stash, field
    // for field. The untracked file follows as an added one, and the diff is the bare changed
    // lines of both files, with no file or hunk headers.
    EXPECT_EQ(show["entry"], list[1]);
    EXPECT_EQ(show["files"].size(), 2u);
    EXPECT_EQ(show["files"][1]["path"], "new.txt");
    EXPECT_EQ(show["files"][1]["status_code"], "A ");
    EXPECT_EQ(show["diff"], "-a\n+one\n+untracked\n");
    // 2 is a valid number but one past the last stash, so it gets beyond the argument check and is
    // refused by the command itself, in other words than a wrong type would be.
    EXPECT_EQ(failure("repo_stash_show", {{"path", path()}, {"index", 2}}), "invalid argument: stash 2 not found");

    // Applying brings the content back but keeps the entry, so there are still two stashes, where
    // a pop that succeeds would leave one.
    EXPECT_EQ(call("repo_stash_apply", {{"path", path()}, {"index", 0}, {"restoreIndex", false}}).text, "null");
    EXPECT_EQ(test::read_file(repo_.path() / "a.txt"), "two\n");
    EXPECT_EQ(stash_subjects(repo_).size(), 2u);

    // Popping onto an edit in the way fails and keeps the stash.
    repo_.write("a.txt", "in the way\n");
    EXPECT_TRUE(failure("repo_stash_pop", {{"path", path()}, {"index", 0}}).starts_with("git error: "));
    EXPECT_EQ(stash_subjects(repo_).size(), 2u);
    // The edit has to be undone first, or the next pop would fail like the last. That pop takes
    // index 1, the older stash, so a.txt becomes "one" and new.txt returns; the stash with "two"
    // stays behind at index 0.
    repo_.git({"checkout", "-q", "--", "a.txt"});
    EXPECT_EQ(call("repo_stash_pop", {{"path", path()}, {"index", 1}}).text, "null");
    EXPECT_EQ(test::read_file(repo_.path() / "a.txt"), "one\n");
    EXPECT_EQ(test::read_file(repo_.path() / "new.txt"), "untracked\n");
    EXPECT_EQ(stash_subjects(repo_).size(), 1u);

    // With one stash left, index 1 is now past the end and git refuses it. Only the prefix is
    // compared, so the test does not depend on git's own wording.
    EXPECT_TRUE(failure("repo_stash_drop", {{"path", path()}, {"index", 1}}).starts_with("git error: "));
    EXPECT_EQ(call("repo_stash_drop", {{"path", path()}, {"index", 0}}).text, "null");
    EXPECT_TRUE(stash_subjects(repo_).empty());
}

TEST_F(RefsCommands, StashToBranch) {
    repo_.commit_file("a.txt", "a\n", "first");
    repo_.write("a.txt", "stashed\n");
    repo_.git({"stash", "push", "-q"});
    // Both names are refused with the stash still in place. A name with a leading dash could be
    // read by git as an option instead of a branch.
    EXPECT_EQ(failure("repo_stash_to_branch", {{"path", path()}, {"index", 0}, {"branch", " "}}),
              "invalid argument: branch name is empty");
    EXPECT_EQ(failure("repo_stash_to_branch", {{"path", path()}, {"index", 0}, {"branch", "-f"}}),
              "invalid argument: branch names starting with - are not allowed");
    EXPECT_EQ(stash_subjects(repo_).size(), 1u);
    // On success three things have happened: the branch exists, it is checked out, and the stash
    // is used up.
    EXPECT_EQ(call("repo_stash_to_branch", {{"path", path()}, {"index", 0}, {"branch", "rescued"}}).text, "null");
    EXPECT_EQ(trimmed(repo_.git({"symbolic-ref", "--short", "HEAD"})), "rescued");
    EXPECT_TRUE(stash_subjects(repo_).empty());
}

TEST_F(RefsCommands, StashListOfNoRepository) {
    const std::string nowhere = (dir_.path() / "nowhere").string();
    // The expected text goes through sanitize_user_error because a command's own failure is
    // sanitised on its way out. Errors kept inside the records of branches_for_all are not.
    EXPECT_EQ(failure("repo_stash_list", {{"path", nowhere}}), sanitize_user_error("repo not found at " + nowhere));
}

// ---- branches ----

TEST_F(RefsCommands, BranchesForAllSortsByLowerCaseNameAndKeepsFailures) {
    EXPECT_EQ(call("branches_for_all", {{"paths", Json::array()}}).text, "[]");
    // The names are handed over out of order and in mixed case. Sorting by bytes would put "Beta"
    // first, as capitals come before small letters; comparing in lower case gives alpha, Beta,
    // delta, gamma. The missing folder takes its place by name too and is not moved to the end.
    std::vector<std::string> paths;
    for (const char* name : {"gamma", "Beta", "alpha"}) {
        GitRepo r(dir_.path() / name);
        r.commit_file("f.txt", name, name);
        paths.push_back(r.path().string());
    }
    const std::string missing = (dir_.path() / "delta").string();
    paths.push_back(missing);

    const Ordered all = result("branches_for_all", {{"paths", paths}});
    std::vector<std::string> names;
    for (const auto& r : all) names.push_back(r["name"]);
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Beta", "delta", "gamma"}));
    EXPECT_EQ(keys_of(all[0]), (std::vector<std::string>{"path", "name", "branches", "error"}));
    EXPECT_EQ(all[0]["error"], nullptr);
    EXPECT_EQ(all[0]["branches"]["local"][0]["name"], "main");
    EXPECT_EQ(all[2]["path"], missing);
    EXPECT_EQ(all[2]["error"], "repo not found at " + missing) << "texts inside records are not sanitised";
    // A repository that could not be read still carries both branch lists, empty, so a reader of
    // the answer finds the same shape in a failed record as in a good one.
    EXPECT_EQ(all[2]["branches"], Ordered::parse(R"({"local":[],"remote":[]})"));
}

TEST_F(RefsCommands, BranchesAndRefsAnswers) {
    // Without a commit there is nothing for a ref to point at, so the map is empty. After the
    // first commit it has a single key, the commit's id, with HEAD listed before the branch; both
    // are marked is_head because main is checked out.
    EXPECT_EQ(call("repo_refs", {{"path", path()}}).text, "{}");
    const std::string head = repo_.commit_file("a.txt", "a\n", "first");
    EXPECT_EQ(result("repo_refs", {{"path", path()}}),
              Ordered::parse(R"({")" + head +
                             R"(":[{"name":"HEAD","kind":"head","is_head":true},{"name":"main","kind":"branch","is_head":true}]})"));
    const Ordered branches = result("repo_branches", {{"path", path()}});
    EXPECT_EQ(keys_of(branches), (std::vector<std::string>{"local", "remote"}));
    EXPECT_EQ(keys_of(branches["local"][0]),
              (std::vector<std::string>{"name", "is_head", "is_remote", "upstream", "ahead", "behind",
                                        "last_commit_summary", "last_commit_timestamp"}));
    EXPECT_EQ(branches["local"][0]["upstream"], nullptr);
}

TEST_F(RefsCommands, CheckoutAnswers) {
    // Where HEAD names no commit the branch asked for comes to be HEAD's, yet to be born; a name
    // git refuses is refused in its words.
    EXPECT_EQ(failure("repo_checkout", {{"path", path()}, {"branch", "a..b"}, {"createIfMissing", true}}),
              "git error: fatal: 'a..b' is not a valid branch name");
    EXPECT_EQ(call("repo_checkout", {{"path", path()}, {"branch", "fresh"}, {"createIfMissing", true}}).text,
              R"({"branch":"fresh","tracking":null,"stashed":null})");
    // HEAD names the new branch although no such ref exists yet; it comes to be with the first
    // commit.
    EXPECT_EQ(trimmed(repo_.git({"symbolic-ref", "HEAD"})), "refs/heads/fresh");
    // Its note is the newest once it lands, before the next switch is made.
    auto made = newest_recent_action("switch", path());
    // This note is kept to be passed as `before` to the next wait. Both switches share the same op
    // and path, so without it the second wait could return this one.
    ASSERT_TRUE(made);
    EXPECT_EQ(made->detail, "fresh");
    // "fresh" was never born, so HEAD is simply pointed back at main, and the commit that follows
    // becomes main's first.
    repo_.git({"symbolic-ref", "HEAD", "refs/heads/main"});

    repo_.commit_file("a.txt", "a\n", "first");
    // The remote branch is made by writing its tracking ref, with no fetch. The remote's path does
    // not exist, so the checkout below can succeed only if it does not need to reach it.
    repo_.git({"update-ref", "refs/remotes/origin/feature", "HEAD"});
    repo_.git({"remote", "add", "origin", "/nonexistent"});
    EXPECT_EQ(call("repo_checkout", {{"path", path()}, {"branch", "origin/feature"}, {"createIfMissing", false}}).text,
              R"({"branch":"feature","tracking":"origin/feature","stashed":null})");
    // The switch is noted under the name as typed, not the local branch it became.
    auto noted = newest_recent_action("switch", path(), made);
    ASSERT_TRUE(noted);
    EXPECT_EQ(noted->detail, "origin/feature");

    // The commit makes a.txt differ between feature and main, so the uncommitted edit stands in
    // the way of the switch. The command stashes the edit and answers with the stash's message;
    // git puts "On feature: " before it, after the branch that was left.
    repo_.commit_file("a.txt", "changed on feature\n", "feature work");
    repo_.write("a.txt", "blocking edit\n");
    const Ordered r = result("repo_checkout", {{"path", path()}, {"branch", "main"}, {"createIfMissing", false}});
    EXPECT_EQ(keys_of(r), (std::vector<std::string>{"branch", "tracking", "stashed"}));
    EXPECT_EQ(r["tracking"], nullptr);
    ASSERT_TRUE(r["stashed"].is_string());
    EXPECT_EQ(stash_subjects(repo_), std::vector<std::string>{"On feature: " + r["stashed"].get<std::string>()});

    EXPECT_EQ(failure("repo_checkout", {{"path", path()}, {"branch", "nope"}, {"createIfMissing", false}}),
              "invalid argument: branch 'nope' does not exist");
}

TEST_F(RefsCommands, CreateBranchAtHead) {
    const std::string nowhere = (dir_.path() / "nowhere").string();
    // The folder does not exist either, yet the answer is about the name: a blank name is refused
    // before the repository is looked for.
    EXPECT_EQ(failure("create_branch_at_head", {{"path", nowhere}, {"name", " \t"}}), "invalid argument: branch name is empty");
    const std::string head = repo_.commit_file("a.txt", "a\n", "first");
    // The branch is made at HEAD's commit without switching to it, so main stays checked out.
    // Asking for the same name again fails and does not move the branch.
    EXPECT_EQ(call("create_branch_at_head", {{"path", path()}, {"name", "next"}}).text, "null");
    EXPECT_EQ(rev(repo_, "next"), head);
    EXPECT_EQ(trimmed(repo_.git({"symbolic-ref", "--short", "HEAD"})), "main");
    EXPECT_TRUE(failure("create_branch_at_head", {{"path", path()}, {"name", "next"}}).starts_with("git error: "));
}

// Starts its tests from histories that have parted: main and origin/main share the commit "base",
// then main has "local only" and origin/main has "theirs". A reset therefore has a commit to drop
// as well as one to take in.
class ResetToUpstream : public RefsCommands {
protected:
    void SetUp() override {
        GitRepo seed(dir_.path() / "seed");
        seed.commit_file("a.txt", "1\n", "base");
        seed.git({"push", "-q", origin_.path().string(), "main"});
        repo_.git({"remote", "add", "origin", origin_.path().string()});
        repo_.git({"fetch", "-q", "origin"});
        // The repository has no commit of its own yet, so this gives main the fetched "base" as
        // its start. The last fetch in this function matters as much: without it origin/main would
        // still stand at "base" and the reset would bring nothing new.
        repo_.git({"reset", "-q", "--hard", "origin/main"});
        repo_.commit_file("local.txt", "mine\n", "local only");
        seed.commit_file("b.txt", "2\n", "theirs");
        seed.git({"push", "-q", origin_.path().string(), "main"});
        repo_.git({"fetch", "-q", "origin"});
    }
    GitRepo origin_{dir_.path() / "origin.git", true};
};

TEST_F(ResetToUpstream, RefusesAnotherBranchOrEdits) {
    const std::string head = rev(repo_, "HEAD");
    EXPECT_EQ(failure("reset_branch_to_upstream", {{"path", path()}, {"branch", "other"}}),
              "invalid argument: other is not the branch checked out, so it was not reset");
    // The edit is staged, so it shows that changes in the index count as edits too. HEAD is
    // compared afterwards to prove that the refusal moved nothing.
    repo_.write("a.txt", "staged\n");
    repo_.git({"add", "a.txt"});
    EXPECT_EQ(failure("reset_branch_to_upstream", {{"path", path()}, {"branch", "main"}}),
              "invalid argument: This folder has edits that are not committed. Commit or set them aside first, so the "
              "reset cannot erase them.");
    EXPECT_EQ(rev(repo_, "HEAD"), head);
    repo_.git({"reset", "-q", "--hard"});
    // The edits are cleared first so that they cannot be the reason for the next refusal. HEAD is
    // still at main's commit, but detached it is on no branch, so even main is refused.
    repo_.git({"checkout", "-q", "--detach"});
    EXPECT_EQ(failure("reset_branch_to_upstream", {{"path", path()}, {"branch", "main"}}),
              "invalid argument: main is not the branch checked out, so it was not reset");
}

TEST_F(ResetToUpstream, ResetsToOriginLeavingUntrackedFiles) {
    // An untracked file does not count as an edit that blocks the reset, and it survives it.
    // local.txt goes because it was tracked in the commit that is dropped.
    repo_.write("untracked.txt", "stays\n");
    EXPECT_EQ(call("reset_branch_to_upstream", {{"path", path()}, {"branch", "main"}}).text, "null");
    EXPECT_EQ(rev(repo_, "HEAD"), rev(repo_, "origin/main"));
    EXPECT_FALSE(fs::exists(repo_.path() / "local.txt"));
    EXPECT_EQ(test::read_file(repo_.path() / "untracked.txt"), "stays\n");
}

TEST_F(ResetToUpstream, AlwaysOrigin) {
    // "side" follows another remote; the reset still looks for origin/side, which is missing.
    repo_.git({"remote", "add", "fork", origin_.path().string()});
    repo_.git({"update-ref", "refs/remotes/fork/side", "HEAD"});
    repo_.git({"checkout", "-q", "-b", "side", "--track", "fork/side"});
    // Git is asked first for the reset that must fail, and its own error text becomes part of the
    // expected one. The failed run changes nothing, so the same reset can be tried again.
    const std::string git_says = repo_.git_result({"reset", "--hard", "origin/side"}).err;
    // Called directly, past the dispatcher, to see the kind and the exact text of the error.
    // Through the dispatcher the test asks only for a failure with some text.
    AppError e = app_error_of([&] { git::reset_branch_to_upstream(path(), "side"); });
    EXPECT_EQ(e.kind(), ErrorKind::Other);
    EXPECT_EQ(e.text(), "reset --hard origin/side failed: " + git_says);
    EXPECT_FALSE(failure("reset_branch_to_upstream", {{"path", path()}, {"branch", "side"}}).empty());
}

// ---- tags ----

TEST(TagRemoteArgs, ArgumentListsAndRefusals) {
    using Args = std::vector<std::string>;
    // A blank remote means origin. A blank name means every tag when pushing, but is refused when
    // deleting. Surrounding blanks do not hide a leading dash (" --all", " -v1"), yet they are not
    // trimmed off a name to make it valid (" x"). A colon is refused because it splits a refspec:
    // "v1:refs/heads/main" would push the tag onto a branch. In the accepted deletions the colon
    // stands first, and an empty source tells git to delete the target.
    const struct {
        bool remove;
        std::string remote, name;
        Args args;         // when accepted
        std::string text;  // the refusal's display text otherwise
    } cases[] = {
        {false, "", "release-1", {"push", "origin", "refs/tags/release-1"}, ""},
        {false, "  ", "release-1", {"push", "origin", "refs/tags/release-1"}, ""},
        {false, "upstream", " \t", {"push", "upstream", "--tags"}, ""},
        {false, "", " x", {}, "invalid argument: ' x' is not a valid tag name"},
        {false, "origin", "v1^{}", {}, "invalid argument: 'v1^{}' is not a valid tag name"},
        {true, "origin", "a..b", {}, "invalid argument: 'a..b' is not a valid tag name"},
        {false, " --all", "v1", {}, "invalid argument: the remote cannot start with -"},
        {false, " --all", "", {}, "invalid argument: the remote cannot start with -"},
        {false, "origin", "-x", {}, "invalid argument: tag names starting with - are not allowed"},
        {false, "origin", "v1:refs/heads/main", {}, "invalid argument: tag names with : are not allowed"},
        {true, "upstream", "release-1", {"push", "upstream", ":refs/tags/release-1"}, ""},
        {true, "", "release-1", {"push", "origin", ":refs/tags/release-1"}, ""},
        // A blank name is refused before the remote is looked at.
        {true, "-o", "  ", {}, "invalid argument: tag name is empty"},
        {true, "-o", "v1", {}, "invalid argument: the remote cannot start with -"},
        {true, "origin", " -v1", {}, "invalid argument: tag names starting with - are not allowed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remote + "|" + c.name);
        // The call is wrapped so that nothing runs until it is wanted: a refusal is thrown, and it
        // has to be thrown inside app_error_of to be caught there.
        auto build = [&] { return c.remove ? push::tag_delete_remote_args(c.remote, c.name) : push::tag_push_args(c.remote, c.name); };
        // An empty text marks a case that must be accepted, so a refusal added to the table
        // without its text would be tested as an acceptance.
        if (c.text.empty()) {
            EXPECT_EQ(build(), c.args);
        } else {
            AppError e = app_error_of([&] { build(); });
            EXPECT_EQ(e.kind(), ErrorKind::Invalid);
            EXPECT_EQ(e.text(), c.text);
        }
    }
}

class TagCommands : public RefsCommands {
protected:
    void SetUp() override {
        // The commit's id is kept so that a tag made without a target can be compared with it.
        head_ = repo_.commit_file("a.txt", "a\n", "first");
        repo_.git({"remote", "add", "origin", origin_.path().string()});
        repo_.git({"push", "-q", "origin", "main"});
    }
    GitRepo origin_{dir_.path() / "origin.git", true};
    std::string head_;
};

TEST_F(TagCommands, LocalTags) {
    EXPECT_EQ(call("repo_tags_list", {{"path", path()}}).text, "[]");
    EXPECT_EQ(call("repo_tag_create", {{"path", path()}, {"name", "v1"}, {"oidOrRevspec", nullptr}, {"message", nullptr},
                                       {"annotated", false}, {"force", false}})
                  .text,
              "null");
    // A plain tag is a ref straight to the commit, so git reports the type "commit"; an annotated
    // one is an object of its own, reported as "tag". With the target null, as here, or left out,
    // as for v2, the tag can still be made; v1 lands on HEAD's commit.
    EXPECT_EQ(trimmed(repo_.git({"cat-file", "-t", "refs/tags/v1"})), "commit");
    EXPECT_EQ(rev(repo_, "refs/tags/v1"), head_);
    EXPECT_EQ(call("repo_tag_create", {{"path", path()}, {"name", "v2"}, {"message", "notes"}, {"annotated", true},
                                       {"force", false}})
                  .text,
              "null");
    EXPECT_EQ(trimmed(repo_.git({"cat-file", "-t", "refs/tags/v2"})), "tag");

    const Ordered tags = result("repo_tags_list", {{"path", path()}});
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(keys_of(tags[0]), (std::vector<std::string>{"name", "oid", "target_oid", "is_annotated", "message",
                                                          "tagger_name", "tagger_email", "tagger_timestamp",
                                                          "last_commit_summary"}));
    EXPECT_EQ(failure("repo_tag_create", {{"path", path()}, {"name", " "}, {"annotated", false}, {"force", false}}),
              "invalid argument: tag name is empty");

    EXPECT_EQ(call("repo_tag_delete", {{"path", path()}, {"name", "v1"}}).text, "null");
    EXPECT_EQ(repo_.git({"tag", "--list"}), "v2\n");
    // The tag is already gone, so deleting it again is an error and not a silent success.
    EXPECT_TRUE(failure("repo_tag_delete", {{"path", path()}, {"name", "v1"}}).starts_with("git error: "));
}

}  // namespace
}  // namespace qm::repo::commands
