// The workspace store's changing routes through a real server and client: what a tool saves,
// activates, deletes, tags and notes is what the window's store then holds. The store is the
// process's own, so this binary holds one test of it.
#include "features/bridge/routes/confinement.hpp"
#include "features/workspace/recent_actions.hpp"
#include "features/workspace/workspaces.hpp"
#include "repo_routes_fixture.hpp"

namespace qm::bridge {
namespace {

// The test posts changes through the fixture's bridge and then reads the workspace functions
// directly, so a good reply alone is not enough: the store must have changed. The steps share that
// store and build on each other: "work" is saved, made active and then deleted, and the counts
// hold only in this order. Refused requests come in between, with 400 for a bad argument and 403
// for a repository that is not tracked. The operation log is read at its front, where the newest
// entry stands.
class BridgeWorkspaceWrites : public BridgeRepoRoutes {};

TEST_F(BridgeWorkspaceWrites, AToolChangesTheStoreTheWindowShows) {
    GitRepo app = cloned("app");
    const std::string repo = app.path().string();

    // Saved as sent; an absent sort key is "recent"; included repositories must be tracked.
    Reply saved = post("/workspace/save", {{"id", "work"}, {"name", "Work"}, {"included_repos", {repo}}});
    ASSERT_EQ(saved.status, 200) << saved.body;
    EXPECT_EQ(saved.body["workspace"]["sort_key"], "recent");
    EXPECT_EQ(saved.body["workspace"]["included_repos"], json::array({repo}));
    EXPECT_GT(saved.body["workspace"]["created_ts"].get<std::int64_t>(), 0);
    EXPECT_EQ(state_->op_log.front().stdout_text, "saved work");
    // This is a real repository outside the tracked folder, so the 403 comes from confinement and
    // not from a missing path.
    GitRepo elsewhere(env_.root() / "elsewhere");
    EXPECT_EQ(post("/workspace/save", {{"id", "x"}, {"name", "X"}, {"included_repos", {elsewhere.path().string()}}}).status,
              403);

    // The id of 65 characters is one past the limit. The row with both fields blank shows that the
    // id is checked before the name, since only the id is reported.
    const struct {
        const char* route;
        json body;
        std::string error;
    } refused[] = {
        {"/workspace/save", {{"id", "a/b"}, {"name", "A"}}, "invalid argument: workspace id must not contain slashes or newlines"},
        {"/workspace/save", {{"id", std::string(65, 'w')}, {"name", "A"}}, "invalid argument: workspace id must be 64 chars or fewer"},
        {"/workspace/save", {{"id", "   "}, {"name", "   "}}, "invalid argument: workspace id is required"},
        {"/workspace/save", {{"id", "b"}, {"name", "   "}}, "invalid argument: workspace name is required"},
        {"/workspace/set_active", {{"id", "nope"}}, "invalid argument: workspace `nope` not found"},
        {"/workspace/delete", {{"id", "default"}}, "invalid argument: the default workspace cannot be deleted"},
        {"/workspace/delete", {{"id", "nope"}}, "invalid argument: workspace `nope` not found"},
        {"/repo_meta/tag_add", {{"path", repo}, {"tag", "  "}}, "invalid argument: tag must not be empty"},
    };
    // A refusal is logged as well, with the same text the client receives.
    for (const auto& r : refused) {
        Reply reply = post(r.route, r.body);
        EXPECT_EQ(reply.status, 400) << r.route << " " << r.body;
        EXPECT_EQ(reply.body["error"], r.error) << r.route;
        EXPECT_EQ(state_->op_log.front().error, r.error) << "recorded first";
    }
    // These are the default workspace and "work"; none of the refused saves left an entry behind.
    EXPECT_EQ(workspace::workspace_list().size(), 2u);
    // 64 characters is the longest id that is accepted.
    EXPECT_EQ(post("/workspace/save", {{"id", std::string(64, 'w')}, {"name", "Long"}}).status, 200);

    ASSERT_EQ(post("/workspace/set_active", {{"id", "work"}}).status, 200);
    EXPECT_EQ(workspace::workspace_store_all().active_workspace_id, "work");
    // The counter is compared with its value just before the request, so approvals asked for by
    // earlier steps do not matter.
    const int approved = approvals_;
    Reply deleted = post("/workspace/delete", {{"id", "work"}});
    ASSERT_EQ(deleted.status, 200) << deleted.body;
    EXPECT_EQ(approvals_, approved + 1) << "deleting a workspace is approved in the window";
    // Deleting the active workspace makes the default one active, so the active id does not point
    // at a workspace that is gone.
    EXPECT_EQ(workspace::workspace_store_all().active_workspace_id, "default");

    // Tags are kept under the repository's real path, the message as the client sent the tag.
    Reply tagged = post("/repo_meta/tag_add", {{"path", repo + "/"}, {"tag", " ci "}});
    ASSERT_EQ(tagged.status, 200) << tagged.body;
    EXPECT_EQ(tagged.body["meta"]["tags"], json::array({"ci"}));
    // The logged text is a plus sign followed directly by the untrimmed tag: "+" and " ci " make
    // "+ ci ", while the stored tag is "ci".
    EXPECT_EQ(state_->op_log.front().stdout_text, "+ ci ");
    // Adding a tag that is already there succeeds and leaves one copy.
    EXPECT_EQ(post("/repo_meta/tag_add", {{"path", repo}, {"tag", "ci"}}).body["meta"]["tags"], json::array({"ci"}));
    const auto store = workspace::workspace_store_all();
    ASSERT_EQ(store.repo_meta.count(repo), 1u);
    // The path was sent once with a trailing slash and once without; both requests must end up
    // under a single key.
    EXPECT_EQ(store.repo_meta.size(), 1u);
    Reply untagged = post("/repo_meta/tag_remove", {{"path", repo}, {"tag", "ci"}});
    ASSERT_EQ(untagged.status, 200) << untagged.body;
    // Removing the last tag leaves an empty array in the reply, not null.
    EXPECT_EQ(untagged.body["meta"]["tags"], json::array());
    EXPECT_EQ(post("/repo_meta/tag_add", {{"path", elsewhere.path().string()}, {"tag", "x"}}).status, 403);

    // A repeated action replaces its previous copy.
    for (int i = 0; i < 2; ++i) {
        Reply pushed = post("/recent_action/push", {{"op", "review"}, {"repo", repo}, {"detail", "mr 7"}});
        ASSERT_EQ(pushed.status, 200) << pushed.body;
        EXPECT_EQ(pushed.body, (json{{"ok", true}}));
    }
    const auto actions = workspace::recent_actions_get();
    // One entry remains after two equal pushes, and the saves and tag changes before them added
    // none.
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].op, "review");
    EXPECT_EQ(actions[0].repo, repo);
    EXPECT_EQ(actions[0].detail, "mr 7");
    EXPECT_EQ(state_->op_log.front().op, "recent_action_push");
    EXPECT_EQ(post("/recent_action/push", {{"op", "x"}, {"repo", elsewhere.path().string()}}).status, 403);
}

}  // namespace
}  // namespace qm::bridge
