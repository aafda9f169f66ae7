#pragma once
// The milestones of one repository on GitHub, GitLab or Gitea, in one record shape.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records/fields.hpp"
#include "features/forge/multiforge_records.hpp"

namespace qm::forge {

struct UnifiedMilestone {
    state::ForgeKind provider = state::ForgeKind::github;
    std::string account_id;
    std::string host;
    std::string repo;
    std::int64_t number = 0;
    std::string title;
    std::string state;
    std::optional<std::string> due_on;
    std::int64_t open_issues = 0;
    std::int64_t closed_issues = 0;
    std::string web_url;

    bool operator==(const UnifiedMilestone&) const = default;
};

constexpr auto record_fields(const UnifiedMilestone*) {
    using namespace records;
    using R = UnifiedMilestone;
    return record<R>("UnifiedMilestone", req("provider", &R::provider), req("account_id", &R::account_id),
                     req("host", &R::host), req("repo", &R::repo), req("number", &R::number), req("title", &R::title),
                     req("state", &R::state), opt("due_on", &R::due_on), req("open_issues", &R::open_issues),
                     req("closed_issues", &R::closed_issues), req("web_url", &R::web_url));
}

// One element of the forge's milestone list; every element gives one record, an element of
// another shape one of defaults.
UnifiedMilestone milestone_from_github(const nlohmann::json& e, const forge::ForgeAccount& account,
                                       std::string_view repo);
UnifiedMilestone milestone_from_gitlab(const nlohmann::json& e, const forge::ForgeAccount& account,
                                       std::string_view repo);
UnifiedMilestone milestone_from_gitea(const nlohmann::json& e, const forge::ForgeAccount& account,
                                      std::string_view repo);

class ForgeRequestContext;

// One page of the repository's milestones in the forge's order (100 on GitHub and GitLab, the
// server's default page on Gitea); `state` none asks for "open". Bitbucket and custom accounts,
// a refused request and an answer that is no JSON array give none; only a request that cannot be
// sent fails (Other), or a repository name or state the checked encoder refuses (Invalid,
// nothing sent).
std::vector<UnifiedMilestone> list_milestones(const ForgeRequestContext& ctx, std::string_view repo,
                                              const std::optional<std::string>& state);

// The state GitLab is asked for: "closed" for exactly "closed", "active" for anything else.
std::string gitlab_milestone_state(std::string_view wanted);

}  // namespace qm::forge
