// The stash routes through a real server and client, each answer compared with `git stash list`
// and the working tree git sees.
#include <fstream>
#include <sstream>

#include "repo_routes_fixture.hpp"

namespace qm::bridge {
namespace {

// Each test sends requests with post() and then checks the effect from outside: stashes() gives
// the stash subjects as git lists them, newest first, and read() gives a file's text. The bridge's
// own record is checked beside it in op_log and audit_ring, where the newest entry is at the
// front, so a check on front() must come before the next request.
class BridgeStashRoutes : public BridgeRepoRoutes {
protected:
    std::string stashes(const GitRepo& work) const { return work.git({"stash", "list", "--format=%gs"}); }
    // A file that cannot be opened gives an empty string and no error, so a missing file shows up
    // as a failed comparison.
    static std::string read(const fs::path& file) {
        std::ifstream in(file);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(BridgeStashRoutes, PushApplyPopAndDropAgainstGit) {
    GitRepo work = cloned("app");
    const std::string repo = work.path().string();

    // Saved with the default message, an empty one, and untracked files only when asked.
    work.write("README", "one\n");
    // Never added to the index, so git's plain stash leaves it alone.
    work.write("new.txt", "untracked\n");
    // A null message counts as none given: the stash gets the default text, seen in the list
    // further down.
    Reply pushed = post("/stash/push", {{"path", repo}, {"message", nullptr}});
    ASSERT_EQ(pushed.status, 200) << pushed.body;
    EXPECT_EQ(pushed.body, (json{{"ok", true}}));
    EXPECT_TRUE(fs::exists(work.path() / "new.txt")) << "untracked files stay without include_untracked";
    EXPECT_EQ(read(work.path() / "README"), "app\n");

    // README is clean again after the first push, so new.txt is all there is to save; without
    // include_untracked this push would find nothing.
    Reply untracked = post("/stash/push", {{"path", repo}, {"message", ""}, {"include_untracked", true}});
    ASSERT_EQ(untracked.status, 200) << untracked.body;
    EXPECT_FALSE(fs::exists(work.path() / "new.txt"));
    // The newest stash is stash@{0}, so the one with the empty message comes before the default
    // one.
    EXPECT_EQ(stashes(work), "On main:\nOn main: Quillmoor auto-stash\n") << "an empty message is a message";

    // Nothing to stash: the library's error, recorded as an error.
    Reply nothing = post("/stash/push", {{"path", repo}});
    // The two pushes above left the tree clean.
    EXPECT_EQ(nothing.status, 500);
    EXPECT_FALSE(nothing.body["ok"].get<bool>());
    EXPECT_EQ(state_->op_log.front().op, "stash_push");
    EXPECT_EQ(state_->op_log.front().stage, "error");

    // Apply keeps the stash; restore_index brings back what was staged.
    work.git({"stash", "pop", "-q", "stash@{0}"});  // new.txt back, untracked
    // Both files are staged before the stash is made, so that it holds an index different from
    // HEAD; otherwise restore_index would have nothing to show.
    work.write("README", "staged\n");
    work.git({"add", "README", "new.txt"});
    work.git({"stash", "push", "-q", "-m", "staged work"});
    Reply applied = post("/stash/apply", {{"path", repo}, {"index", 0}, {"restore_index", true}});
    ASSERT_EQ(applied.status, 200) << applied.body;
    EXPECT_EQ(work.git({"diff", "--cached", "--name-only"}), "README\nnew.txt\n");
    EXPECT_EQ(stashes(work), "On main: staged work\nOn main: Quillmoor auto-stash\n");
    // The pop below needs a clean tree: README goes back to HEAD, and new.txt must not be in the
    // way when the stash creates it again. Removing a file that is already gone is not an error.
    work.git({"reset", "-q", "--hard"});
    fs::remove(work.path() / "new.txt");

    // Pop past the last stash changes nothing; pop of 0 applies and removes it.
    Reply past = post("/stash/pop", {{"path", repo}, {"index", 5}});
    // With two stashes the valid indexes are 0 and 1, so 5 finds none.
    EXPECT_EQ(past.status, 500);
    EXPECT_EQ(stashes(work), "On main: staged work\nOn main: Quillmoor auto-stash\n");
    Reply popped = post("/stash/pop", {{"path", repo}, {"index", 0}});
    ASSERT_EQ(popped.status, 200) << popped.body;
    EXPECT_EQ(read(work.path() / "README"), "staged\n");
    // No restore_index is sent here, so README comes back changed but unstaged, unlike after the
    // apply above.
    EXPECT_EQ(work.git({"diff", "--cached", "--name-only"}), "new.txt\n")
        << "a pop re-stages no change (a new file stays added, as git's own pop leaves it)";
    EXPECT_EQ(stashes(work), "On main: Quillmoor auto-stash\n");
    EXPECT_EQ(state_->op_log.front().stdout_text, "popped stash@{0}");

    Reply dropped = post("/stash/drop", {{"path", repo}, {"index", 0}});
    ASSERT_EQ(dropped.status, 200) << dropped.body;
    EXPECT_EQ(stashes(work), "");
    // The reference is read before another request is sent, so it still means the drop's entry.
    const LogEntry& log = state_->op_log.front();
    EXPECT_EQ(log.op, "stash_drop");
    EXPECT_EQ(log.stdout_text, "dropped stash@{0}");
    EXPECT_EQ(log.stderr_text, "");
    EXPECT_EQ(log.exit_code, 0);
    EXPECT_EQ(log.stage, "done");
    // The operation log keeps the repository's short name, the audit ring its full path.
    EXPECT_EQ(log.repo, "app");
    EXPECT_EQ(state_->audit_ring.front().repo, repo);
    // Pushes and the apply add nothing to the count. The pop of index 5 does, so approval comes
    // before the stash is looked up.
    EXPECT_EQ(approvals_, 3) << "the failed pop, the pop and the drop are destructive";
}

TEST_F(BridgeStashRoutes, ToBranchRunsGitAndRefusesNamesGitWouldMisread) {
    // One stash serves the whole test: each refused or failed call has to leave stash@{0} in place
    // for the last call to use up.
    GitRepo work = cloned("app");
    const std::string repo = work.path().string();
    work.write("README", "for the branch\n");
    work.git({"stash", "push", "-q"});

    // Refused before the rate check: not counted and not recorded.
    const std::vector<std::pair<std::string, std::string>> refused{
        {"   ", "branch name is empty"},
        {" -f", "the branch cannot start with -"},
        {"a..b", "'a..b' is not a valid branch name"},
        {"HEAD", "'HEAD' is not a valid branch name"},
        {"x:main", "'x:main' is not a valid branch name"},
    };
    // Names are trimmed before they are judged: three spaces become an empty name, and " -f" is
    // refused for its dash although it starts with a space.
    for (const auto& [branch, text] : refused) {
        Reply r = post("/stash/to_branch", {{"path", repo}, {"index", 0}, {"branch", branch}});
        EXPECT_EQ(r.status, 400) << branch;
        EXPECT_EQ(r.body, (json{{"error", text}, {"ok", false}})) << branch;
    }
    EXPECT_TRUE(state_->audit_ring.empty());
    {
        // The rate windows are read under the state's lock, since the server works on the same
        // state. The inner scope gives the lock back before the next request, whose handler could
        // otherwise wait on it for ever.
        std::shared_lock lock(state_->lock);
        EXPECT_EQ(state_->tool_rate_windows.count("stash_to_branch"), 0u);
    }

    // "main" is a valid name, so it passes the checks above and git itself refuses it because the
    // branch exists.
    Reply taken = post("/stash/to_branch", {{"path", repo}, {"index", 0}, {"branch", "main"}});
    EXPECT_EQ(taken.status, 500);
    EXPECT_TRUE(taken.body["error"].get<std::string>().starts_with("stash branch failed: ")) << taken.body;

    // `git stash branch` creates the branch, switches to it, applies the stash and drops it once
    // applied; the checks below take these in turn.
    Reply made = post("/stash/to_branch", {{"path", repo}, {"index", 0}, {"branch", "from-stash"}});
    ASSERT_EQ(made.status, 200) << made.body;
    EXPECT_EQ(made.body, (json{{"branch", "from-stash"}, {"ok", true}}));
    EXPECT_EQ(work.git({"branch", "--show-current"}), "from-stash\n");
    EXPECT_EQ(read(work.path() / "README"), "for the branch\n");
    EXPECT_EQ(stashes(work), "");
    EXPECT_EQ(state_->op_log.front().stdout_text, "stash@{0} -> from-stash");
}

TEST_F(BridgeStashRoutes, ANegativeOrFractionalIndexIsRefusedBeforeTheRateCheck) {
    GitRepo work = cloned("app");
    // The repository has no stash, so a drop would fail in any case. The 422, where a missing
    // stash gives 500, and the empty audit ring show that the value itself was refused.
    for (const json& index : {json(-1), json(1.5)}) {
        Reply r = post("/stash/drop", {{"path", work.path().string()}, {"index", index}});
        EXPECT_EQ(r.status, 422) << index;
    }
    EXPECT_TRUE(state_->audit_ring.empty());
}

}  // namespace
}  // namespace qm::bridge
