/*
 * Checks the command table against figures written out here, and the lookup that serves it. The
 * first tests walk command_table() for name shape, length, order, kind and feature folder; the
 * later ones go through find_command, which turns a name into an optional index back into that
 * same table. Adding a command or changing one's kind therefore means changing these expectations
 * as well.
 */
#include "app/command_table.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

namespace qm::app {
namespace {

// The 23 names whose entries must be of kind Sync. The sets are compared whole, so a name listed
// here but not marked in the table fails just as the reverse does.
const std::set<std::string_view> kSyncNames = {
    "updater_trace",
    "autostart_supported",
    "distribution_channel",
    "prepare_windows_update_relaunch",
    "security_event_spool_status",
    "grok_local_settings_get",
    "claude_local_settings_get",
    "codex_local_settings_get",
    "load_config",
    "repo_indexer_snapshot",
    "addon_registry_audit",
    "addon_registry_remove",
    "addon_registry_set_permissions",
    "addon_registry_cancel_task",
    "addon_registry_import_manifest",
    "addon_trusted_catalog_quarantine",
    "addon_package_cleanup_cache",
    "addon_package_uninstall",
    "addon_package_quarantine",
    "addon_package_validate",
    "addon_package_policy",
    "addon_package_enable_developer_mode",
    "addon_package_disable_developer_mode",
};

TEST(CommandTable, NamesAreUniqueAndWellFormed) {
    auto table = command_table();
    ASSERT_EQ(table.size(), 978u);
    std::set<std::string_view> names;
    std::map<size_t, int> by_length;
    for (const auto& e : table) {
        EXPECT_TRUE(names.insert(e.name).second) << "twice: " << e.name;
        // Counts names per length. The map keeps its keys in order, so begin() below is the
        // shortest length and rbegin() the longest.
        ++by_length[e.name.size()];
        bool chars_ok = std::ranges::all_of(e.name, [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        });
        EXPECT_TRUE(chars_ok) << e.name;
        EXPECT_NE(e.name.front(), '_') << e.name;
        EXPECT_NE(e.name.back(), '_') << e.name;
        EXPECT_EQ(e.name.find("__"), std::string_view::npos) << e.name;
        if (std::ranges::any_of(e.name, [](char c) { return c >= '0' && c <= '9'; })) {
            EXPECT_TRUE(e.name.starts_with("a11y_") || e.name == "viz_commit_graph_3d") << e.name;
        }
    }
    EXPECT_EQ(by_length.begin()->first, 6u);
    EXPECT_EQ(by_length.rbegin()->first, 40u);
    EXPECT_EQ(by_length[40], 1);
    EXPECT_FALSE(by_length.contains(38));
    EXPECT_FALSE(by_length.contains(39));
    // Two steps back from end() is the second-longest length: with 38 and 39 unused, lengths jump
    // from 37 to the single name of 40.
    EXPECT_EQ(std::prev(by_length.end(), 2)->first, 37u);
    // Length decides first, bytes second: xp_get (6) comes before repo_log (8) although x sorts
    // after r. Equal neighbours would pass this check, so repeats are caught by the set insert
    // above.
    EXPECT_TRUE(std::ranges::is_sorted(table, [](const CommandEntry& a, const CommandEntry& b) {
        return a.name.size() != b.name.size() ? a.name.size() < b.name.size() : a.name < b.name;
    }));
}

TEST(CommandTable, ExactlyTheListedCommandsAreSynchronous) {
    std::set<std::string_view> sync;
    for (const auto& e : command_table()) {
        if (e.kind == CommandKind::Sync) sync.insert(e.name);
    }
    EXPECT_EQ(sync, kSyncNames);
    EXPECT_EQ(command_table().size() - sync.size(), 955u);
}

// Every entry names the feature folder whose commands.list holds it, so a command's body is one
// look away; names of areas not built yet are held by the area that will answer them.
TEST(CommandTable, EachCommandNamesTheFeatureThatAnswersIt) {
    const char* source = std::getenv("QM_SOURCE_DIR");
    // Stops here because a path cannot be built from a null pointer; the variable has to point at
    // the source tree.
    ASSERT_NE(source, nullptr);
    const std::filesystem::path features = std::filesystem::path(source) / "src" / "features";
    std::set<std::string_view> seen;
    for (const auto& e : command_table()) {
        // insert tells whether the folder is new, so each is looked up on disk once, however many
        // commands share it.
        if (seen.insert(e.feature).second) {
            EXPECT_TRUE(std::filesystem::is_regular_file(features / e.feature / "commands.list")) << e.feature;
        }
    }

    const std::pair<std::string_view, std::string_view> spot_checks[] = {
        {"repo_log", "repo/log"},      {"repo_view_file", "repo/files"}, {"discover_repos", "discovery"},
        {"list_mrs", "forge"},            {"distribution_channel", "settings"}, {"offline_queue_state", "offline"},
        {"xp_get", "toolbox"},            {"addon_registry_run_task", "addons"}, {"viz_commit_timeline", "insights"},
    };
    for (const auto& [name, feature] : spot_checks) {
        auto index = find_command(name);
        ASSERT_TRUE(index) << name;
        EXPECT_EQ(command_table()[*index].feature, feature) << name;
    }
}

TEST(CommandTable, EveryNameFindsItsOwnEntry) {
    auto table = command_table();
    // An empty result compares unequal to any index, so a name that is not found fails here too.
    for (size_t i = 0; i < table.size(); ++i) EXPECT_EQ(find_command(table[i].name), i) << table[i].name;
}

TEST(CommandTable, LookupIsExactBytes) {
    // Near misses: 5 and 41 bytes lie just outside the 6 to 40 range, no entry has 38 or 39, and
    // repo-log has the same 8 bytes of length as repo_log. The view holding a NUL needs its
    // explicit length of 9, or it would end at the NUL and become the valid repo_log.
    const std::string_view not_commands[] = {
        "",
        "ai_qn",                                      // 5 bytes
        "backup_destination_set_cloud_credentialsx",  // 41 bytes
        "backup_destination_set_cloud_credential",    // 39 bytes
        "backup_destination_set_cloud_credenti",      // 38 bytes
        "Repo_log",
        "REPO_LOG",
        "repo_log ",
        " repo_log",
        "repo_lo",
        "save_con",  // the first eight bytes of save_config
        std::string_view("repo_log\0", 9),
        "repo-log",
        "plugin:repo_log",
        "lfs_fetch_al",
    };
    for (auto name : not_commands) EXPECT_FALSE(find_command(name)) << "[" << name << "]";

    const std::string_view commands[] = {"ai_qna", "xp_get", "backup_destination_set_cloud_credentials", "repo_log",
                                         "save_config"};
    for (auto name : commands) {
        auto index = find_command(name);
        ASSERT_TRUE(index) << name;
        EXPECT_EQ(command_table()[*index].name, name);
    }

    // A shorter name never reaches the longer one's entry, nor the reverse.
    const std::pair<std::string_view, std::string_view> pairs[] = {
        {"lfs_fetch", "lfs_fetch_all"},
        {"commit_lint", "commit_lint_run"},
        {"ai_qna", "ai_qna_with_citations"},
        {"conflict_resolve_with", "conflict_resolve_with_content"},
    };
    for (const auto& [shorter, longer] : pairs) {
        auto a = find_command(shorter), b = find_command(longer);
        // Both lookups must succeed before either index is dereferenced.
        ASSERT_TRUE(a && b) << shorter;
        EXPECT_NE(*a, *b);
        EXPECT_EQ(command_table()[*a].name, shorter);
        EXPECT_EQ(command_table()[*b].name, longer);
    }
}

}  // namespace
}  // namespace qm::app
