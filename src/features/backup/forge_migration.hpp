#pragma once
// Moving a repository from one forge to another: the move is kept as a cross-account mirror
// flavor (one per pair of forges) and answered as a reviewed plan of git pushes and optional
// exports of issues, labels and releases. Nothing is run and no forge is called.
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"
#include "features/backup/mirror_flavors.hpp"

namespace qm::backup {

enum class MigrationForge { git_hub, git_lab, gitea, bitbucket, forgejo, codeberg, other };

constexpr auto keyword_spellings(const MigrationForge*) {
    return records::keyword<MigrationForge>("MigrationForge", {
                                                                  {MigrationForge::git_hub, "git_hub"},
                                                                  {MigrationForge::git_lab, "git_lab"},
                                                                  {MigrationForge::gitea, "gitea"},
                                                                  {MigrationForge::bitbucket, "bitbucket"},
                                                                  {MigrationForge::forgejo, "forgejo"},
                                                                  {MigrationForge::codeberg, "codeberg"},
                                                                  {MigrationForge::other, "other"},
                                                              });
}

struct ForgeMigrationRequest {
    std::string repo_path;
    MigrationForge source = MigrationForge::other;
    std::string source_url;
    MigrationForge target = MigrationForge::other;
    std::string target_url;
    bool include_issues = false;
    bool include_labels = false;
    bool include_releases = false;

    bool operator==(const ForgeMigrationRequest&) const = default;
};

constexpr auto record_fields(const ForgeMigrationRequest*) {
    using namespace records;
    using R = ForgeMigrationRequest;
    return record<R>("ForgeMigrationRequest", req("repo_path", &R::repo_path), req("source", &R::source),
                     req("source_url", &R::source_url), req("target", &R::target), req("target_url", &R::target_url),
                     def("include_issues", &R::include_issues), def("include_labels", &R::include_labels),
                     def("include_releases", &R::include_releases));
}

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
