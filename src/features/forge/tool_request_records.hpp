/*
 * Gives each command argument a plain struct and a constexpr record_fields overload that binds
 * JSON keys to its members. The overload's pointer parameter is unnamed and serves to select the
 * overload by type. Inside an overload, req marks a key that must be present, opt one that may be
 * none, and def one that falls back to the member's initialiser. The order of the entries is also
 * the order of the array form, so moving an entry changes what positional callers send. A member
 * without an entry would still take part in operator== but would not be filled from JSON.
 */
#pragma once
// The "req" arguments of the forge power tools and multi-forge commands: auto-merge, branch
// protection, trusted certificates, coverage, GraphQL, migration plans, pipelines and their
// artifacts, project boards, releases, repository settings, stars and watches, webhooks, wikis,
// cloud-IDE links, organisations, templates, remote URLs, transfers and milestones.
//
// Each is read from a JSON object (unknown keys skipped, a key given twice or a missing required
// key refused) or from an array of its values in key order, where trailing optional keys may be
// left out. Optional keys take null as none; flags and texts with a default refuse null.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/config/app_config.hpp"
#include "core/records/fields.hpp"
#include "features/forge/account_records.hpp"

namespace qm::forge {

// The forges a migration plan names.
enum class MigrationForge { git_hub, git_lab, gitea, bitbucket, forgejo, codeberg, other };

// Pairs each enumerator with its JSON text. GitHub and GitLab carry an underscore here, so
// "github" is not one of the spellings. A new enumerator needs its own row to have a spelling.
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

// forge_automerge_set
struct AutomergeReq {
    std::string account_id;
    std::string repo;
    // The initialiser serves structs built in code. The key is required, so leaving it out of the
    // JSON is refused instead of being read as "turn off".
    bool enabled = false;

    bool operator==(const AutomergeReq&) const = default;
};

constexpr auto record_fields(const AutomergeReq*) {
    using namespace records;
    using R = AutomergeReq;
    // In array form the flag comes third, as in ["a1", "group/app", true].
    return record<R>("AutomergeReq", req("account_id", &R::account_id),
                                     req("repo", &R::repo),
                                     req("enabled", &R::enabled))
        .settings_rules();
}

// forge_branch_protection_set
struct BranchProtectionSetReq {
    std::string account_id;
    std::string repo;
    std::string branch;
    // Required like the three names before it, so a request cannot name a branch without also
    // saying which protection it wants.
    BranchProtection protection;

    bool operator==(const BranchProtectionSetReq&) const = default;
};

constexpr auto record_fields(const BranchProtectionSetReq*) {
    using namespace records;
    using R = BranchProtectionSetReq;
    // The first three values are all strings, so a positional caller who swaps repo and branch
    // still passes the reading; the order has to be kept with care.
    return record<R>("BranchProtectionSetReq", req("account_id", &R::account_id),
                                               req("repo", &R::repo),
                                               req("branch", &R::branch),
                                               req("protection", &R::protection))
        .settings_rules();
}

// forge_cert_trust_set
struct CertTrustReq {
    std::string host;
    // Required, so a request that names just a host is refused and is never taken as withdrawing
    // trust.
    bool trusted = false;

    bool operator==(const CertTrustReq&) const = default;
};

constexpr auto record_fields(const CertTrustReq*) {
    using namespace records;
    using R = CertTrustReq;
    return record<R>("CertTrustReq", req("host", &R::host),
                                     req("trusted", &R::trusted))
        .settings_rules();
}

// forge_coverage_trend
struct CoverageReq {
    std::string account_id;
    std::string repo;
    // None when the key is absent or null. An empty string is a value of its own and does not
    // become none.
    std::optional<std::string> ref_filter;

    bool operator==(const CoverageReq&) const = default;
};

constexpr auto record_fields(const CoverageReq*) {
    using namespace records;
    using R = CoverageReq;
    // The filter is last and optional, so ["a1", "group/app"] is a complete array form.
    return record<R>("CoverageReq", req("account_id", &R::account_id),
                                    req("repo", &R::repo),
                                    opt("ref_filter", &R::ref_filter))
        .settings_rules();
}

// devcontainer_detect
struct DevcontainerReq {
    std::string repo_path;

    bool operator==(const DevcontainerReq&) const = default;
};

constexpr auto record_fields(const DevcontainerReq*) {
    using namespace records;
    using R = DevcontainerReq;
    // With a single required key, the array form is a list holding one path.
    return record<R>("DevcontainerReq", req("repo_path", &R::repo_path))
        .settings_rules();
}

// forge_graphql_run; absent or null variables are sent as null
struct GraphQlRunReq {
    std::string account_id;
    std::string query;
    // Holds a JSON value as it was given, with no shape imposed at this level. GraphQlSaveReq
    // keeps its variables as text instead, so one cannot be assigned to the other directly.
    std::optional<nlohmann::json> variables;

    bool operator==(const GraphQlRunReq&) const = default;
};

constexpr auto record_fields(const GraphQlRunReq*) {
    using namespace records;
    using R = GraphQlRunReq;
    // Being last, variables can be dropped from the array form, which leaves the account and the
    // query.
    return record<R>("GraphQlRunReq", req("account_id", &R::account_id),
                                      req("query", &R::query),
                                      opt("variables", &R::variables))
        .settings_rules();
}

// forge_graphql_save
struct GraphQlSaveReq {
    std::string name;
    std::string query;
    // Text, not a parsed JSON value: reading this record does not show whether the text is valid
    // JSON.
    std::optional<std::string> variables;
    // The gitlab initialiser matters to structs built in code. From JSON the provider must be
    // given, so a saved query does not silently become a GitLab one.
    state::ForgeKind provider = state::ForgeKind::gitlab;

    bool operator==(const GraphQlSaveReq&) const = default;
};

constexpr auto record_fields(const GraphQlSaveReq*) {
    using namespace records;
    using R = GraphQlSaveReq;
    // The optional variables sit before the required provider, so the array form cannot skip them:
    // a query without variables is written as ["name", "query", null, "provider"], with a real
    // provider spelling in the last place.
    return record<R>("GraphQlSaveReq", req("name", &R::name),
                                       req("query", &R::query),
                                       opt("variables", &R::variables),
                                       req("provider", &R::provider))
        .settings_rules();
}

// forge_migration_plan
struct ForgeMigrationRequest {
    std::string repo_path;
    // Source and target start out equal, but both are required in JSON, so the shared initialiser
    // is not a fallback. Nothing here compares the two.
    MigrationForge source = MigrationForge::git_hub;
    std::string source_url;
    MigrationForge target = MigrationForge::git_hub;
    std::string target_url;
    // These three flags may be left out and then stay false, so a plan covers issues, labels and
    // releases just when the request asks for them. An explicit null is refused, unlike for an
    // optional member.
    bool include_issues = false;
    bool include_labels = false;
    bool include_releases = false;

    bool operator==(const ForgeMigrationRequest&) const = default;
};

constexpr auto record_fields(const ForgeMigrationRequest*) {
    using namespace records;
    using R = ForgeMigrationRequest;
    // The array form needs the first five values. The flags follow in order, so asking for
    // releases alone means writing the two before it: ..., false, false, true.
    return record<R>("ForgeMigrationRequest", req("repo_path", &R::repo_path),
                                              req("source", &R::source),
                                              req("source_url", &R::source_url),
                                              req("target", &R::target),
                                              req("target_url", &R::target_url),
                                              def("include_issues", &R::include_issues),
                                              def("include_labels", &R::include_labels),
                                              def("include_releases", &R::include_releases))
        .settings_rules();
}

// forge_pipeline_artifacts; job_id is accepted and not used
struct ArtifactsReq {
    std::string account_id;
    std::string repo;
    // An identifier kept as text, so the JSON value is the string "77" and not the number 77.
    std::string run_id;
    std::optional<std::string> job_id;

    bool operator==(const ArtifactsReq&) const = default;
};

constexpr auto record_fields(const ArtifactsReq*) {
    using namespace records;
    using R = ArtifactsReq;
    // The unused job_id stays in the list so that callers who send it, by key or as a fourth
    // value, are still understood. ["a1", "group/app", "77"] reads with job_id none.
    return record<R>("ArtifactsReq", req("account_id", &R::account_id),
                                     req("repo", &R::repo),
                                     req("run_id", &R::run_id),
                                     opt("job_id", &R::job_id))
        .settings_rules();
}

// forge_pipeline_jobs
struct PipelineJobsReq {
    std::string repo_path;
    // Text here, while PipelineRetryReq takes its job_id as a number; the two requests quote their
    // identifiers differently.
    std::string pipeline_id;

    bool operator==(const PipelineJobsReq&) const = default;
};

constexpr auto record_fields(const PipelineJobsReq*) {
    using namespace records;
    using R = PipelineJobsReq;
    // This request names a local repository path and no account, unlike the requests above that
    // carry account_id and repo.
    return record<R>("PipelineJobsReq", req("repo_path", &R::repo_path),
                                        req("pipeline_id", &R::pipeline_id))
        .settings_rules();
}

// multiforge_pipeline_retry
struct PipelineRetryReq {
    std::string repo_path;
    // An unsigned 64-bit number, so a negative id has no representation. The key is required, and
    // 0 is just the starting value of a struct built in code.
    std::uint64_t job_id = 0;

    bool operator==(const PipelineRetryReq&) const = default;
};

constexpr auto record_fields(const PipelineRetryReq*) {
    using namespace records;
    using R = PipelineRetryReq;
    return record<R>("PipelineRetryReq", req("repo_path", &R::repo_path),
                                         req("job_id", &R::job_id))
        .settings_rules();
}

// forge_pipelines_sync
struct PipelineWatchReq {
    // May be left out, which gives an empty list. The record does not tell an absent list from an
    // empty one, because the member is no optional.
    std::vector<std::string> paths;
    bool include_jobs = false;

    bool operator==(const PipelineWatchReq&) const = default;
};

constexpr auto record_fields(const PipelineWatchReq*) {
    using namespace records;
    using R = PipelineWatchReq;
    // Both keys have defaults, so {} is a complete request: no paths and include_jobs false. Null
    // is refused for either.
    return record<R>("PipelineWatchReq", def("paths", &R::paths),
                                         def("include_jobs", &R::include_jobs))
        .settings_rules();
}

// forge_project_boards_list
struct ProjectBoardsReq {
    std::string account_id;
    // Owner, scope and repo are independent here: the reading accepts any mix of them, including
    // none at all, and leaves their combination to the command.
    std::optional<std::string> owner;
    std::optional<std::string> scope;
    std::optional<std::string> repo;

    bool operator==(const ProjectBoardsReq&) const = default;
};

constexpr auto record_fields(const ProjectBoardsReq*) {
    using namespace records;
    using R = ProjectBoardsReq;
    // To give a repo without owner or scope in array form, fill their places with null: ["a1",
    // null, null, "group/app"].
    return record<R>("ProjectBoardsReq", req("account_id", &R::account_id),
                                         opt("owner", &R::owner),
                                         opt("scope", &R::scope),
                                         opt("repo", &R::repo))
        .settings_rules();
}

// forge_release_list
struct ReleaseListReq {
    std::string account_id;
    std::string repo;
    // None and 0 are different values: none means the caller set no limit, while 0 is a limit that
    // was given. The unsigned type leaves no room for a negative one.
    std::optional<std::uint32_t> limit;

    bool operator==(const ReleaseListReq&) const = default;
};

constexpr auto record_fields(const ReleaseListReq*) {
    using namespace records;
    using R = ReleaseListReq;
    return record<R>("ReleaseListReq", req("account_id", &R::account_id),
                                       req("repo", &R::repo),
                                       opt("limit", &R::limit))
        .settings_rules();
}

// forge_release_delete: by tag, or by release_id when the tag is empty
struct ReleaseDeleteReq {
    std::string account_id;
    std::string repo;
    std::string tag;
    // A signed number with 0 as its default. An absent id therefore looks the same as an id of 0.
    std::int64_t release_id = 0;

    bool operator==(const ReleaseDeleteReq&) const = default;
};

constexpr auto record_fields(const ReleaseDeleteReq*) {
    using namespace records;
    using R = ReleaseDeleteReq;
    // Tag and release_id have defaults instead of being optional, so null is refused for both.
    // Deleting release 42 by id in array form needs an empty tag in third place: ["a1",
    // "group/app", "", 42].
    return record<R>("ReleaseDeleteReq", req("account_id", &R::account_id),
                                         req("repo", &R::repo),
                                         def("tag", &R::tag),
                                         def("release_id", &R::release_id))
        .settings_rules();
}

// forge_repo_homepage_set
struct HomepageReq {
    std::string account_id;
    std::string repo;
    // Required, unlike the optional homepage of RepoEditFullReq: this request exists to set that
    // one value. An empty string passes the reading as an ordinary value.
    std::string homepage;

    bool operator==(const HomepageReq&) const = default;
};

constexpr auto record_fields(const HomepageReq*) {
    using namespace records;
    using R = HomepageReq;
    return record<R>("HomepageReq", req("account_id", &R::account_id),
                                    req("repo", &R::repo),
                                    req("homepage", &R::homepage))
        .settings_rules();
}

// forge_star_set
struct StarReq {
    std::string account_id;
    std::string repo;
    // Says which state is wanted, and must be given: a request without it is refused, so removing
    // a star takes an explicit false.
    bool starred = false;

    bool operator==(const StarReq&) const = default;
};

constexpr auto record_fields(const StarReq*) {
    using namespace records;
    using R = StarReq;
    return record<R>("StarReq", req("account_id", &R::account_id),
                                req("repo", &R::repo),
                                req("starred", &R::starred))
        .settings_rules();
}

// forge_watch_set; state "subscribed" or "ignored", any other text neither
struct WatchReq {
    std::string account_id;
    std::string repo;
    // A plain string instead of a keyword enum, so a misspelt state passes the reading and its
    // meaning is decided later, by the command.
    std::string state;

    bool operator==(const WatchReq&) const = default;
};

constexpr auto record_fields(const WatchReq*) {
    using namespace records;
    using R = WatchReq;
    return record<R>("WatchReq", req("account_id", &R::account_id),
                                 req("repo", &R::repo),
                                 req("state", &R::state))
        .settings_rules();
}

// forge_webhooks_list
struct WebhookListReq {
    std::string account_id;
    std::string repo;

    bool operator==(const WebhookListReq&) const = default;
};

constexpr auto record_fields(const WebhookListReq*) {
    using namespace records;
    using R = WebhookListReq;
    // Both values are strings, so the array form depends on their order alone: account first, then
    // repository.
    return record<R>("WebhookListReq", req("account_id", &R::account_id),
                                       req("repo", &R::repo))
        .settings_rules();
}

// forge_webhook_deliveries
struct WebhookDeliveriesReq {
    std::string account_id;
    std::string repo;
    // Text, so a hook number has to arrive quoted, in contrast to the numeric release_id of
    // ReleaseDeleteReq.
    std::string hook_id;

    bool operator==(const WebhookDeliveriesReq&) const = default;
};

constexpr auto record_fields(const WebhookDeliveriesReq*) {
    using namespace records;
    using R = WebhookDeliveriesReq;
    // All three keys are required: a hook id is looked up within the repository named next to it.
    return record<R>("WebhookDeliveriesReq", req("account_id", &R::account_id),
                                             req("repo", &R::repo),
                                             req("hook_id", &R::hook_id))
        .settings_rules();
}

// forge_wiki_clone_url and forge_wiki_pages
struct WikiReq {
    std::string account_id;
    std::string repo;

    bool operator==(const WikiReq&) const = default;
};

constexpr auto record_fields(const WikiReq*) {
    using namespace records;
    using R = WikiReq;
    // Two commands read this record, so a key added or made required here changes the arguments of
    // both.
    return record<R>("WikiReq", req("account_id", &R::account_id),
                                req("repo", &R::repo))
        .settings_rules();
}

// gitpod_url and codespaces_url
struct LauncherReq {
    std::string account_id;
    std::string repo;
    // None when the caller names no branch, which stays distinct from an empty branch name. Both
    // link commands share this member.
    std::optional<std::string> branch;

    bool operator==(const LauncherReq&) const = default;
};

constexpr auto record_fields(const LauncherReq*) {
    using namespace records;
    using R = LauncherReq;
    // The branch comes last, so ["a1", "group/app"] is enough when none is meant.
    return record<R>("LauncherReq", req("account_id", &R::account_id),
                                    req("repo", &R::repo),
                                    opt("branch", &R::branch))
        .settings_rules();
}

// multiforge_orgs_repos
struct OrgsReposReq {
    std::string account_id;
    std::string org;

    bool operator==(const OrgsReposReq&) const = default;
};

constexpr auto record_fields(const OrgsReposReq*) {
    using namespace records;
    using R = OrgsReposReq;
    // The second value is an organisation, where most account-based requests here have a
    // repository.
    return record<R>("OrgsReposReq", req("account_id", &R::account_id),
                                     req("org", &R::org))
        .settings_rules();
}

// multiforge_template_license_get
struct LicenseGetReq {
    std::string id;
    std::optional<std::string> holder;
    // Optional, so a missing year stays none instead of turning into 0, and the code that fills
    // the template can tell that none was given.
    std::optional<std::int32_t> year;

    bool operator==(const LicenseGetReq&) const = default;
};

constexpr auto record_fields(const LicenseGetReq*) {
    using namespace records;
    using R = LicenseGetReq;
    // Giving a year without a holder in array form takes a null in second place, because values
    // are matched by position.
    return record<R>("LicenseGetReq", req("id", &R::id),
                                      opt("holder", &R::holder),
                                      opt("year", &R::year))
        .settings_rules();
}

// multiforge_template_readme_get
struct ReadmeGetReq {
    std::string id;
    std::optional<std::string> project;
    std::optional<std::string> holder;

    bool operator==(const ReadmeGetReq&) const = default;
};

constexpr auto record_fields(const ReadmeGetReq*) {
    using namespace records;
    using R = ReadmeGetReq;
    // Here project comes second and holder third, whereas LicenseGetReq has holder second. An
    // array written for one template request therefore puts the holder in the wrong place for the
    // other.
    return record<R>("ReadmeGetReq", req("id", &R::id),
                                     opt("project", &R::project),
                                     opt("holder", &R::holder))
        .settings_rules();
}

// origin_url_scheme_apply
struct RemoteUrlApplyReq {
    std::string repo_path;
    // Taken as plain text; reading the record does not check that it has the form of a remote URL.
    std::string new_url;

    bool operator==(const RemoteUrlApplyReq&) const = default;
};

constexpr auto record_fields(const RemoteUrlApplyReq*) {
    using namespace records;
    using R = RemoteUrlApplyReq;
    return record<R>("RemoteUrlApplyReq", req("repo_path", &R::repo_path),
                                          req("new_url", &R::new_url))
        .settings_rules();
}

// repo_transfer_checklist
struct TransferChecklistReq {
    std::string account_id;
    std::string repo;
    // The key must be present, but a blank value passes the reading. transfer_checklist then
    // reports it as a "fail" item, so the user sees the gap in the checklist instead of an error.
    std::string new_owner;

    bool operator==(const TransferChecklistReq&) const = default;
};

constexpr auto record_fields(const TransferChecklistReq*) {
    using namespace records;
    using R = TransferChecklistReq;
    return record<R>("TransferChecklistReq", req("account_id", &R::account_id),
                                             req("repo", &R::repo),
                                             req("new_owner", &R::new_owner))
        .settings_rules();
}

// repo_transfer_execute; refused unless confirm is true
struct TransferExecuteReq {
    std::string account_id;
    std::string repo;
    std::string new_owner;
    // Starts as false, so a struct built in code does not confirm by accident. transfer_repository
    // takes no such flag, so it has to be tested before that call.
    bool confirm = false;

    bool operator==(const TransferExecuteReq&) const = default;
};

constexpr auto record_fields(const TransferExecuteReq*) {
    using namespace records;
    using R = TransferExecuteReq;
    // Confirm is required, which makes two cases: a missing key already fails the reading, while
    // an explicit false is read normally and is refused afterwards.
    return record<R>("TransferExecuteReq", req("account_id", &R::account_id),
                                           req("repo", &R::repo),
                                           req("new_owner", &R::new_owner),
                                           req("confirm", &R::confirm))
        .settings_rules();
}

// unified_forge_milestones; none means "open"
struct MilestonesReq {
    std::string account_id;
    std::string repo;
    // Free text, so the reading accepts any state name. An empty string is still a value, not
    // none, and so is not the case that stands for "open".
    std::optional<std::string> state;

    bool operator==(const MilestonesReq&) const = default;
};

constexpr auto record_fields(const MilestonesReq*) {
    using namespace records;
    using R = MilestonesReq;
    // Since state is last, ["a1", "group/app"] leaves it none.
    return record<R>("MilestonesReq", req("account_id", &R::account_id),
                                      req("repo", &R::repo),
                                      opt("state", &R::state))
        .settings_rules();
}
}  // namespace qm::forge
