/*
 * Builds reviewed git plans from mirror flavors and keeps the flavors in the backup mirroring
 * store. plan_mirror_flavor works on the flavor alone and touches no store, while the other
 * functions load or change the store's mirrors list, where the id is the key.
 * mirror_flavor_plan_of joins the two by looking a flavor up and planning it.
 */
#include "features/backup/mirror_flavors.hpp"


#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/time_text.hpp"
#include "core/platform/utf8.hpp"
#include "features/backup/policy_lists.hpp"

namespace qm::backup {
namespace {

// The leading "+" forces the update, so rewritten branches or moved tags replace those on the
// mirror.
constexpr const char* kAllBranches = "+refs/heads/*:refs/heads/*";
constexpr const char* kAllTags = "+refs/tags/*:refs/tags/*";

}  // namespace

MirrorFlavorPlan plan_mirror_flavor(const MirrorFlavor& flavor) {
    MirrorFlavorPlan plan{flavor.id, {}, {}};
    // An id "nas" gives the remote "mirror-nas". Every git step below uses this name, so the step
    // that adds it has to stay first.
    const std::string remote = "mirror-" + flavor.id;
    // A plain remote: git refuses refspecs on a push to a remote configured as a mirror, and a
    // mirror push would also carry the pull-request refs the plan leaves out.
    plan.steps.push_back({"git_remote_add",
                          {"remote", "add", "--", remote, flavor.target_url},
                          "Register the mirror target as a push-only mirror remote."});
    std::vector<std::string> refspecs;
    // tags_only wins over the other ref settings: branch globs and include_tags are then ignored,
    // though the LFS, hooks and fetch steps still follow their own flags.
    if (flavor.tags_only) {
        refspecs.push_back(kAllTags);
    } else {
        for (const std::string& glob : flavor.branch_globs)
            refspecs.push_back(fmt::format("+refs/heads/{}:refs/heads/{}", glob, glob));
        // An empty glob list means every branch, not none.
        if (flavor.branch_globs.empty()) refspecs.push_back(kAllBranches);
        if (flavor.include_tags) refspecs.push_back(kAllTags);
    }
    // The flag adds only this warning. The refspecs name refs/heads and refs/tags whatever its
    // value.
    if (flavor.exclude_pr_refs) plan.warnings.push_back("PR refs (refs/pull/*, refs/merge-requests/*) are excluded.");
    // One push step per refspec, so the three of the example above make three separate steps.
    for (const std::string& refspec : refspecs)
        plan.steps.push_back({"git_push", {"push", "--", remote, refspec}, "Push refs matching " + refspec});
    if (flavor.include_lfs)
        plan.steps.push_back({"git_lfs", {"lfs", "push", "--all", "--", remote}, "Push LFS objects to the mirror."});
    if (flavor.include_hooks)
        plan.steps.push_back({"copy_hooks",
                              {".git/hooks", flavor.target_url},
                              "Copy hooks/ folder into the mirror destination (best effort)."});
    // Placed after the pushes, so a two-way plan sends local refs before it fetches those of the
    // mirror.
    if (flavor.direction == MirrorDirection::two_way) {
        plan.warnings.push_back("Two-way mirror: incoming refs are merged. Conflicts will block sync.");
        plan.steps.push_back({"git_fetch", {"fetch", "--", remote}, "Fetch updates from the mirror side."});
    }
    // The role changes only the warnings; it neither adds steps nor switches on LFS or hooks,
    // which follow their own flags.
    switch (flavor.role) {
        case MirrorRole::standard:
            break;
        case MirrorRole::public_read_only:
            plan.warnings.push_back("Public read-only mirror: target should reject force-push from anyone but us.");
            break;
        case MirrorRole::disaster_recovery:
            plan.warnings.push_back("Disaster recovery mirror: full refs + LFS + hooks. Run weekly at minimum.");
            break;
        case MirrorRole::cross_account:
            // A label of white space alone counts as missing.
            if (utf8::trim_white_space(flavor.cross_account_label).empty())
                plan.warnings.push_back("Cross-account mirror without a label set. Label it for clarity.");
            break;
    }
    return plan;
}

std::vector<MirrorFlavor> list_mirror_flavors() { return load_backup_mirroring_store().mirrors; }

std::vector<MirrorFlavor> upsert_mirror_flavor(MirrorFlavor flavor) {
    require_key(flavor.id, "mirror id required");
    require_key(flavor.repo_path, "repo_path required");
    require_key(flavor.target_url, "target_url required");
    // Overwrites whatever time the caller sent. The flavor is taken by value, so the stamp lands
    // on this function's copy.
    flavor.last_change_ms = time_text::unix_now_ms();
    return change_backup_mirroring_store([&](BackupMirroringStore& s) {
               upsert_by_key(s.mirrors, flavor, &MirrorFlavor::id);
           })
        .mirrors;
}

std::vector<MirrorFlavor> remove_mirror_flavor(const std::string& id) {
    return change_backup_mirroring_store([&](BackupMirroringStore& s) {
               // Removes every entry with this id, and leaves the list as it was when there is
               // none.
               std::erase_if(s.mirrors, [&](const MirrorFlavor& m) { return m.id == id; });
           })
        .mirrors;
}

MirrorFlavorPlan mirror_flavor_plan_of(const std::string& id) {
    const auto store = load_backup_mirroring_store();
    // The first flavor with this id is planned; ids are compared exactly, without trimming or case
    // folding.
    for (const MirrorFlavor& m : store.mirrors) {
        if (m.id == id) return plan_mirror_flavor(m);
    }
    throw AppError::invalid(fmt::format("no mirror flavor {}", id));
}

}  // namespace qm::backup
