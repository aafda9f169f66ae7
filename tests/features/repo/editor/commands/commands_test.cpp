// The six editor Git commands as the front end calls them: arguments by key (records as objects
// or arrays), the checks before any work, and the answers' JSON form.
#include "features/repo/editor/commands/editor_commands.hpp"

#include "features/repo/editor/editor_records.hpp"
#include "editor_fixture.hpp"

namespace qm::repo {
namespace {
namespace fs = std::filesystem;
using Json = nlohmann::json;
using test::call_body;
using test::EditorRepo;

struct CommandRepo : EditorRepo {
    CommandRepo() {
        repo.commit_file("f.txt", test::numbered_lines(6), "one");
        repo.write("f.txt", test::with_changes(6, {4}));
    }
    Json base() const { return {{"repoPath", path()}, {"relPath", "f.txt"}}; }
};

TEST(EditorCommands, EachCommandAnswersItsRecordWithEveryKey) {
    CommandRepo fx;
    const struct {
        std::string name;
        call::BodyFn body;
        Json extra;
        std::vector<std::string> keys;
    } cases[] = {
        {"ide_git_editor_context", &ide_git_editor_context, {{"cursorLine", nullptr}},
         {"repo_path", "rel_path", "branch", "upstream", "ahead", "behind", "file_status", "default_target",
          "available_targets", "changed_lines", "current_blame", "history", "notes"}},
        {"ide_git_diff_for_target", &ide_git_diff_for_target, {{"target", {{"kind", "worktree"}}}, {"contextLines", 0}},
         {"repo_path", "rel_path", "target", "diff", "binary", "truncated", "exit_code", "stderr"}},
        {"ide_git_changed_lines", &ide_git_changed_lines, Json::object(),
         {"repo_path", "rel_path", "target", "lines", "hunks", "additions", "deletions", "binary", "truncated"}},
        {"ide_git_apply_hunk_action", &ide_git_apply_hunk_action,
         {{"action", "copy"}, {"hunk", {{"start_line", 4}, {"end_line", 4}}}},
         {"repo_path", "rel_path", "action", "hunk", "status", "patch", "changed"}},
        {"ide_git_inline_blame", &ide_git_inline_blame, {{"revspec", "  "}},
         {"repo_path", "rel_path", "revspec", "start_line", "end_line", "lines", "truncated"}},
        {"ide_git_editor_file_history", &ide_git_editor_file_history, Json::object(),
         {"repo_path", "rel_path", "entries", "limit", "follow_renames", "truncated"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json args = fx.base();
        args.update(c.extra);
        auto answer = call_body(c.name, c.body, args);
        ASSERT_TRUE(answer.ok) << answer.value;
        std::vector<std::string> keys;
        for (auto it = answer.value.begin(); it != answer.value.end(); ++it) keys.push_back(it.key());
        std::vector<std::string> want = c.keys;
        std::sort(want.begin(), want.end());  // nlohmann keeps objects sorted
        EXPECT_EQ(keys, want);
        EXPECT_EQ(answer.value["repo_path"], fx.root().string());
        EXPECT_EQ(answer.value["rel_path"], "f.txt");
    }
}

TEST(EditorCommands, RecordsWriteTheirKeysInOrderWithNullsAndEmptyLists) {
    IdeGitTargetDiff diff;
    diff.repo_path = "/r";
    diff.rel_path = "f";
    diff.target.kind = "index";
    diff.target.name = "Index";
    EXPECT_EQ(records::to_json(diff),
              R"({"repo_path":"/r","rel_path":"f","target":{"kind":"index","name":"Index","revspec":null},"diff":"",)"
              R"("binary":false,"truncated":false,"exit_code":null,"stderr":""})");
    diff.exit_code = -2;
    EXPECT_NE(records::to_json(diff).find(R"("exit_code":-2,)"), std::string::npos);

    IdeGitEditorContext ctx;
    ctx.default_target = {"head", "HEAD", "HEAD"};
    EXPECT_EQ(records::to_json(ctx),
              R"({"repo_path":"","rel_path":"","branch":null,"upstream":null,"ahead":0,"behind":0,"file_status":null,)"
              R"("default_target":{"kind":"head","name":"HEAD","revspec":"HEAD"},"available_targets":[],)"
              R"("changed_lines":null,"current_blame":null,"history":[],"notes":[]})");

    IdeGitHunkActionResult result;
    EXPECT_EQ(records::to_json(result),
              R"({"repo_path":"","rel_path":"","action":"","hunk":{"hunk_id":null,"start_line":0,"end_line":0,"patch":null},)"
              R"("status":{"repo_path":"","rel_path":"","status":"","index_status":"","worktree_status":"","raw":""},)"
              R"("patch":null,"changed":false})");
    EXPECT_EQ(records::to_json(IdeGitFileHistory{}),
              R"({"repo_path":"","rel_path":"","entries":[],"limit":null,"follow_renames":true,"truncated":false})");
    EXPECT_EQ(records::to_json(IdeGitInlineBlame{}),
              R"({"repo_path":"","rel_path":"","revspec":null,"start_line":null,"end_line":null,"lines":[],"truncated":false})");
    EXPECT_EQ(records::to_json(IdeGitChangedRange{"added", 3, 3, std::nullopt, std::nullopt, "f:3:2"}),
              R"({"kind":"added","start_line":3,"end_line":3,"old_start_line":null,"old_end_line":null,"hunk_id":"f:3:2"})");
}

TEST(EditorCommands, TargetsAndSelectionsAreReadAsObjectsOrArrays) {
    CommandRepo fx;
    Json args = fx.base();
    args["target"] = {"commit", nullptr, "HEAD"};
    auto as_array = call_body("ide_git_diff_for_target", &ide_git_diff_for_target, args);
    ASSERT_TRUE(as_array.ok) << as_array.value;
    EXPECT_EQ(as_array.value["target"], Json({{"kind", "commit"}, {"name", nullptr}, {"revspec", "HEAD"}}));
    EXPECT_NE(as_array.value["diff"].get<std::string>().find("+changed4"), std::string::npos);

    Json hunk_args = fx.base();
    hunk_args["action"] = "copy";
    hunk_args["hunk"] = {nullptr, 4, 4, nullptr};
    auto copied = call_body("ide_git_apply_hunk_action", &ide_git_apply_hunk_action, hunk_args);
    ASSERT_TRUE(copied.ok) << copied.value;
    EXPECT_EQ(copied.value["hunk"], Json({{"hunk_id", nullptr}, {"start_line", 4}, {"end_line", 4}, {"patch", nullptr}}));
    EXPECT_FALSE(copied.value["changed"].get<bool>());

    const struct {
        std::string name;
        call::BodyFn body;
        std::string key;
        Json value;
        std::string reason;  // the end of the argument error
    } refused[] = {
        {"ide_git_diff_for_target", &ide_git_diff_for_target, "target", Json::array({"commit", nullptr}),
         "expected struct IdeGitDiffTarget with 3 elements"},
        {"ide_git_diff_for_target", &ide_git_diff_for_target, "target", Json::array({"commit", nullptr, "HEAD", 1}),
         "fewer elements in array"},
        {"ide_git_diff_for_target", &ide_git_diff_for_target, "target", Json::object({{"name", "x"}}), "missing field `kind`"},
        {"ide_git_apply_hunk_action", &ide_git_apply_hunk_action, "hunk", Json::object(), "missing field `start_line`"},
        {"ide_git_apply_hunk_action", &ide_git_apply_hunk_action, "hunk", Json::array({nullptr, 1, 2}),
         "expected struct IdeGitHunkSelection with 4 elements"},
        {"ide_git_inline_blame", &ide_git_inline_blame, "startLine", -1, ""},
        {"ide_git_editor_file_history", &ide_git_editor_file_history, "limit", 4294967296, ""},
        {"ide_git_editor_context", &ide_git_editor_context, "cursorLine", 1.5, ""},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name + " " + c.key);
        Json bad = fx.base();
        bad["action"] = "copy";
        bad["target"] = {{"kind", "head"}};
        bad["hunk"] = {{"start_line", 1}, {"end_line", 1}};
        bad[c.key] = c.value;
        auto answer = call_body(c.name, c.body, bad);
        ASSERT_FALSE(answer.ok);
        std::string text = answer.value.get<std::string>();
        EXPECT_TRUE(text.starts_with("invalid args `" + c.key + "` for command `" + c.name + "`: ")) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    }
}

TEST(EditorCommands, RepositoryThenPathAreCheckedBeforeAnyWork) {
    CommandRepo fx;
    const std::string plain = (fx.dir.path()).string();
    const struct {
        Json args;
        std::string text;
    } cases[] = {
        {{{"repoPath", plain}, {"relPath", "../x"}}, "invalid argument: is not a git repo"},  // the path is sanitised away
        {{{"repoPath", fx.path()}, {"relPath", "a/../f.txt"}}, "invalid argument: invalid rel_path: a/../f.txt"},
        {{{"repoPath", fx.path()}, {"relPath", " "}}, "invalid argument: rel_path is required"},
    };
    for (const auto& c : cases) {
        auto answer = call_body("ide_git_changed_lines", &ide_git_changed_lines, c.args);
        ASSERT_FALSE(answer.ok);
        EXPECT_EQ(answer.value, c.text);
    }
    // Without a relative path argument at all, the argument error comes first.
    auto missing = call_body("ide_git_inline_blame", &ide_git_inline_blame, {{"repoPath", fx.path()}});
    EXPECT_EQ(missing.value,
              "invalid args `relPath` for command `ide_git_inline_blame`: command ide_git_inline_blame missing required key relPath");
}

TEST(EditorCommands, HunkStagedThroughTheCommandShowsInTheIndex) {
    CommandRepo fx;
    Json args = fx.base();
    args["action"] = "stage";
    args["hunk"] = {{"start_line", 4}, {"end_line", 4}};
    auto answer = call_body("ide_git_apply_hunk_action", &ide_git_apply_hunk_action, args);
    ASSERT_TRUE(answer.ok) << answer.value;
    EXPECT_TRUE(answer.value["changed"].get<bool>());
    EXPECT_EQ(answer.value["status"]["index_status"], "modified");
    EXPECT_EQ(answer.value["status"]["worktree_status"], "clean");
    EXPECT_EQ(fx.repo.git({"diff", "--cached", "--name-only"}), "f.txt\n");
}

}  // namespace
}  // namespace qm::repo
