#pragma once
// A repository's auto-merge setting: whether the repository allows auto-merge and which merge
// methods it allows (GitHub), or its merge method and merge-pipelines flag (GitLab).
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records/fields.hpp"

namespace qm::forge {

struct AutomergeState {
    bool enabled = false;
    std::vector<std::string> allowed_merge_methods;

    bool operator==(const AutomergeState&) const = default;
};

constexpr auto record_fields(const AutomergeState*) {
    using namespace records;
    using R = AutomergeState;
    return record<R>("AutomergeState", req("enabled", &R::enabled),
                     req("allowed_merge_methods", &R::allowed_merge_methods));
}

// A GitHub repository answer: the methods in the order merge, squash, rebase. Anything but an
// object is off with no methods.
AutomergeState automerge_from_github(const nlohmann::json& answer);
// A GitLab project answer: its one merge method ("merge" unless a text is given). Pass null for
// a body that could not be read: off, with "merge".
AutomergeState automerge_from_gitlab(const nlohmann::json& answer);

class ForgeRequestContext;

// The repository's setting as the forge reports it. Gitea, Bitbucket and custom accounts and a
// refused read give off with no methods; only a request that cannot be sent fails (Other), or a
// repository name the checked encoder refuses (Invalid, nothing sent).
AutomergeState read_automerge(const ForgeRequestContext& ctx, std::string_view repo);
// Switches auto-merge on GitHub and answers the setting read back. Throws Invalid "auto-merge
// toggle only available on GitHub" for other kinds, Other "github auto-merge toggle failed:
// {status}" when refused.
AutomergeState set_automerge(const ForgeRequestContext& ctx, std::string_view repo, bool enabled);

// The PATCH body that switches auto-merge on GitHub.
std::string github_automerge_body(bool enabled);

}  // namespace qm::forge
