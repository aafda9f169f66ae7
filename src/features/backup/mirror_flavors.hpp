#pragma once
// Mirror flavors: how a repository is mirrored to one push target (direction, role, which refs
// and extras go along), kept in the policy store, and each turned into a reviewed plan of git
// steps with warnings. Plans are shown to the user, never run by the program; every remote and
// address in them comes after "--" so that none can be read as an option.
#include <string>
#include <vector>

#include "core/records/fields.hpp"
#include "features/backup/mirroring_records.hpp"

namespace qm::backup {

struct MirrorPlanStep {
    std::string kind;  // "git_remote_add", "git_push", "git_lfs", "copy_hooks", "git_fetch", "api_..._export"
    std::vector<std::string> args;  // one git run's arguments without "git"; copy_hooks: from, to
    std::string explain;

    bool operator==(const MirrorPlanStep&) const = default;
};

constexpr auto record_fields(const MirrorPlanStep*) {
    using namespace records;
    using R = MirrorPlanStep;
    return record<R>("MirrorPlanStep", req("kind", &R::kind), req("args", &R::args), req("explain", &R::explain));
}

struct MirrorFlavorPlan {
    std::string id;
    std::vector<MirrorPlanStep> steps;  // remote, pushes, large files, hooks, fetch
    std::vector<std::string> warnings;

    bool operator==(const MirrorFlavorPlan&) const = default;
};

constexpr auto record_fields(const MirrorFlavorPlan*) {
    using namespace records;
    using R = MirrorFlavorPlan;
    return record<R>("MirrorFlavorPlan", req("id", &R::id), req("steps", &R::steps), req("warnings", &R::warnings));
}

// The plan of one flavor; its remote is "mirror-{id}".
MirrorFlavorPlan plan_mirror_flavor(const MirrorFlavor& flavor);

// Store operations, each answering the whole list as saved. Upsert refuses a blank id, repo_path
// or target_url ("mirror id required", "repo_path required", "target_url required", Invalid)
// before the store is read and stamps last_change_ms; remove saves even when nothing matched.
std::vector<MirrorFlavor> list_mirror_flavors();
std::vector<MirrorFlavor> upsert_mirror_flavor(MirrorFlavor flavor);
std::vector<MirrorFlavor> remove_mirror_flavor(const std::string& id);
// The plan of the stored flavor; Invalid "no mirror flavor {}" when there is none.
MirrorFlavorPlan mirror_flavor_plan_of(const std::string& id);

}  // namespace qm::backup
