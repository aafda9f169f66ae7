/*
 * Turns a request to move a repository between forges into a plan of steps and warnings, and keeps
 * the move as a mirror flavor. migration_flavor is the one place where the flavor's id is formed,
 * and both the stored record and the plan take it from there, so the two agree.
 * forge_migration_plan_now ties the parts together: it checks the target, saves the flavor and
 * then builds the plan.
 */
#include "features/backup/forge_migration.hpp"


#include <fmt/format.h>

#include "core/platform/time_text.hpp"
#include "features/backup/policy_lists.hpp"

namespace qm::backup {
namespace {

// The git steps of a plan share this remote name: the first step adds it and the pushes refer to
// it. A plan made from the stored flavor uses "mirror-" plus the flavor's id instead.
constexpr const char* kRemote = "migration-target";

}  // namespace

// These names become part of stored flavor ids, so changing one would make a later migration miss
// the flavor saved earlier.
std::string_view migration_forge_short_name(MigrationForge forge) {
    switch (forge) {
        case MigrationForge::git_hub: return "github";
        case MigrationForge::git_lab: return "gitlab";
        case MigrationForge::gitea: return "gitea";
        case MigrationForge::bitbucket: return "bitbucket";
        case MigrationForge::forgejo: return "forgejo";
        case MigrationForge::codeberg: return "codeberg";
        case MigrationForge::other: return "other";
    }
    // Reached only by a value outside the enumerators; the switch itself has no default.
    return "other";
}

MirrorFlavor migration_flavor(const ForgeMigrationRequest& req, std::int64_t now_ms) {
    const auto from = migration_forge_short_name(req.source);
    const auto to = migration_forge_short_name(req.target);
    MirrorFlavor f;
    // GitHub to GitLab gives "forge_migration_github_to_gitlab". The repository is not part of the
    // id, so the pair of forges alone decides which stored flavor is replaced.
    f.id = fmt::format("forge_migration_{}_to_{}", from, to);
    f.repo_path = req.repo_path;
    f.target_url = req.target_url;
    f.direction = MirrorDirection::one_way;
    f.role = MirrorRole::cross_account;
    f.include_lfs = true;
    f.include_hooks = false;
    f.include_tags = true;
    f.tags_only = false;
    f.exclude_pr_refs = true;
    // Gives "github -> gitlab", never blank, so planning the stored flavor raises no warning about
    // a missing label.
    f.cross_account_label = fmt::format("{} -> {}", from, to);
    f.last_change_ms = now_ms;
    return f;
}

ForgeMigrationPlan plan_forge_migration(const ForgeMigrationRequest& req) {
    ForgeMigrationPlan plan;
    // Only the id is used here and it does not depend on the time, so 0 will do.
    plan.mirror_flavor_id = migration_flavor(req, 0).id;
    // Order matters: the remote must exist before anything is pushed to it. The leading "+" lets a
    // push overwrite refs on the target that are not ancestors.
    plan.steps = {
        {"git_remote_add",
         {"remote", "add", "--", kRemote, req.target_url},
         "Add the destination forge as a push-mirror."},
        {"git_push", {"push", "--", kRemote, "+refs/heads/*:refs/heads/*"}, "Push every branch."},
        {"git_push", {"push", "--", kRemote, "+refs/tags/*:refs/tags/*"}, "Push every tag."},
        {"git_lfs", {"lfs", "push", "--all", "--", kRemote}, "Push LFS objects."},
    };
    // Both ends are passed to the export steps as "source=..." and "target=...". With no export
    // chosen, source_url does not appear in the plan at all.
    const std::vector<std::string> ends = {"source=" + req.source_url, "target=" + req.target_url};
    if (req.include_issues)
        plan.steps.push_back({"api_issues_export", ends, "Export issues from source forge JSON, import on target forge."});
    if (req.include_labels) plan.steps.push_back({"api_labels_export", ends, "Export labels with colors and names."});
    if (req.include_releases)
        plan.steps.push_back(
            {"api_releases_export", ends, "Export releases with assets. Asset reupload required on target."});
    // Warnings follow the same flags as the steps; labels add a step but no warning.
    if (req.include_issues)
        plan.warnings.push_back("Issue export depends on source-forge API limits. Comments are best-effort.");
    if (req.include_releases) plan.warnings.push_back("Release assets must be re-uploaded; cross-host links break.");
    return plan;
}

ForgeMigrationPlan forge_migration_plan_now(const ForgeMigrationRequest& req) {
    require_key(req.target_url, "target_url required");
    const std::int64_t now = time_text::unix_now_ms();
    MirrorFlavor flavor = migration_flavor(req, now);
    change_backup_mirroring_store([&](BackupMirroringStore& s) {
        upsert_by_key(s.mirrors, flavor, &MirrorFlavor::id);
    });
    return plan_forge_migration(req);
}

}  // namespace qm::backup
