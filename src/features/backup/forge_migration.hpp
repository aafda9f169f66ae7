#pragma once
// Moving a repository from one forge to another: the move is kept as a cross-account mirror
// flavor (one per pair of forges) and answered as a reviewed plan of git pushes and optional
// exports of issues, labels and releases. Nothing is run and no forge is called.
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"
#include "features/backup/mirror_flavors.hpp"
#include "features/forge/tool_request_records.hpp"

namespace qm::backup {

// The request and its forges are the forge feature's records.
using forge::ForgeMigrationRequest;
using forge::MigrationForge;

struct ForgeMigrationPlan {
    std::vector<MirrorPlanStep> steps;
    std::vector<std::string> warnings;
    std::string mirror_flavor_id;

    bool operator==(const ForgeMigrationPlan&) const = default;
};

constexpr auto record_fields(const ForgeMigrationPlan*) {
    using namespace records;
    using R = ForgeMigrationPlan;
    return record<R>("ForgeMigrationPlan", req("steps", &R::steps), req("warnings", &R::warnings),
                     req("mirror_flavor_id", &R::mirror_flavor_id));
}

// "github", "gitlab", ... as the flavor's id and label write a forge.
std::string_view migration_forge_short_name(MigrationForge forge);

// The flavor a migration keeps: "forge_migration_{source}_to_{target}", one way, cross account.
MirrorFlavor migration_flavor(const ForgeMigrationRequest& req, std::int64_t now_ms);

// The steps and warnings of a migration (the flavor's id filled in).
ForgeMigrationPlan plan_forge_migration(const ForgeMigrationRequest& req);

// Refuses a blank target_url (Invalid "target_url required") before the store is read, stores
// the migration flavor (replacing the pair's earlier one in place) and answers the plan.
ForgeMigrationPlan forge_migration_plan_now(const ForgeMigrationRequest& req);

}  // namespace qm::backup
