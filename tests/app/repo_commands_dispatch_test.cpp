// The submodule, large-file storage and editor Git commands are reachable by name through the
// dispatcher, each reading its first argument before it does anything.
#include "dispatch_call.hpp"
#include "editor_fixture.hpp"

namespace qm {
namespace {
using Json = nlohmann::json;

using test::dispatch_call;

// An empty argument object makes each command stop at its first argument, so no repository is
// needed and none of them gets as far as its work. The failure names both the command and the key,
// which ties the name to a handler that reads that key first.
TEST(Dispatch, CommandsAreBoundByName) {
    const std::pair<const char*, const char*> commands[] = {
        {"submodules_list", "path"},        {"submodule_set_branch", "path"}, {"submodule_add", "path"},
        {"submodule_update", "path"},       {"submodule_sync", "path"},       {"submodule_deinit", "path"},
        {"repo_lfs_status", "path"},        {"lfs_install", "path"},          {"lfs_uninstall", "path"},
        {"lfs_track", "path"},              {"lfs_untrack", "path"},          {"lfs_fetch", "path"},
        {"lfs_fetch_all", "path"},          {"lfs_pull", "path"},             {"lfs_prune", "path"},
        {"lfs_migrate_import", "path"},     {"lfs_migrate_export", "path"},   {"ide_git_editor_context", "repoPath"},
        {"ide_git_diff_for_target", "repoPath"}, {"ide_git_changed_lines", "repoPath"},
        {"ide_git_apply_hunk_action", "repoPath"}, {"ide_git_inline_blame", "repoPath"},
        {"ide_git_editor_file_history", "repoPath"},
    };
    for (const auto& [name, first_key] : commands) {
        auto [ok, text] = dispatch_call(name, Json::object());
        EXPECT_FALSE(ok);
        // The error text is itself JSON, a quoted string, hence the parse. The numbered fields
        // reuse both values: lfs_pull with path ends in "command lfs_pull missing required key
        // path".
        EXPECT_EQ(Json::parse(text), fmt::format("invalid args `{1}` for command `{0}`: command {0} missing required key {1}",
                                                 name, first_key));
    }
}

TEST(Dispatch, SurveyAnswersThroughTheDispatcher) {
    test::EditorRepo fx;
    auto [ok, text] = dispatch_call("repo_lfs_status", {{"path", fx.path()}});
    EXPECT_TRUE(ok);
    // The raw text is compared, not parsed JSON, so key order and spacing count too.
    EXPECT_EQ(text, R"({"enabled":false,"object_count":0,"total_size_bytes":0,"missing_objects":0,"patterns":[],"top_extensions":[]})");
}

}  // namespace
}  // namespace qm
