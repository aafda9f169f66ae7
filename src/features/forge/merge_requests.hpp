#pragma once
// Merge requests (GitHub: pull requests) on the forge that hosts a repository: listing, opening,
// merging, comments, approvals and the CI pipeline. Each operation builds its own client, makes
// one request (two for GitHub approvals and for pipelines), never retries and keeps nothing.
//
// Failures are AppError Other texts named after the operation (forge_client.hpp): "{op} failed:
// {}", "{op} returned {}: {}", "{op} parse error: {}". A project path (or a head commit from a
// reply) that is not a clean name fails with AppError Invalid "invalid forge name: {}" before it
// is used in a request. Every function blocks: call it from a runtime task or a blocking job.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/forge/mr_records.hpp"
#include "features/forge/repo_forge.hpp"

namespace qm::forge {

// The first 50 open merge requests, in the forge's order.
std::vector<MergeRequest> list_merge_requests(const ResolvedRepoForge& forge);

// Opens a merge request on `forge` (kind, base URL and project path are read). On GitLab a draft
// is a title prefixed "Draft: " and the source branch is always removed after the merge; on
// GitHub the "draft" member says it. Throws AppError Invalid "unknown forge" for a remote of
// unknown kind, before anything is sent.
MergeRequest forge_create_merge_request(std::string_view token, std::string_view source_branch,
                                        std::string_view target_branch, std::string_view title,
                                        std::string_view description, const RemoteForgeInfo& forge, bool draft);

// What a merge gave: the merged request's web address (GitHub: the repository's web address +
// "/pull/{number}"; GitLab: the reply's "web_url", or ""), and the commit the merge made when
// the reply names one as a full object id (GitHub "sha"; GitLab "merge_commit_sha", else
// "squash_commit_sha").
struct MergeOutcome {
    std::string web_url;
    std::optional<std::string> merge_sha;

    bool operator==(const MergeOutcome&) const = default;
};

// Merges merge request `number`. `delete_source` asks GitLab to remove the source branch;
// GitHub's merge has no such switch and no branch is deleted.
MergeOutcome merge_merge_request(const ResolvedRepoForge& forge, std::int64_t number, MergeMethod method,
                                 bool delete_source);

// The first 100 comments (GitHub: the conversation's issue comments; GitLab: every note, system
// notes included, oldest first).
std::vector<MrComment> list_mr_comments(const ResolvedRepoForge& forge, std::int64_t number);
// Posts `body` unchanged as a new comment and answers it as the forge created it.
MrComment post_mr_comment(const ResolvedRepoForge& forge, std::int64_t number, std::string_view body);

// Who approved. GitLab: the approvals resource as it stands. GitHub: the latest review of each
// reviewer among the first 100 decides, `required` is 1, and `can_approve` needs the signed-in
// user (a second request whose failure only makes `can_approve` false).
MrApprovals mr_approvals(const ResolvedRepoForge& forge, std::int64_t number);
// Approves in the name of the token's user; the reply's body is not read.
void mr_approve(const ResolvedRepoForge& forge, std::int64_t number);

// The CI state: GitHub from the check runs of the pull request's head commit (first 100),
// aggregated; GitLab the most recent pipeline's own status with its first 100 jobs. A missing
// pipeline or head commit, and a second request that is refused or unreadable, give an answer
// without jobs rather than an error.
MrPipeline mr_pipeline(const ResolvedRepoForge& forge, std::int64_t number);

}  // namespace qm::forge
