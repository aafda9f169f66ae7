#pragma once
// The three issue trackers' settings: an access token, a default project and an API base address
// each, all items of the secret vault (none in a settings file), and what the requests make of
// them: the checked base address, the GitHub owner and repository, the GitLab project as one path
// segment, an issue number fit for a path.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "features/integrations/tracker_records.hpp"

namespace qm::integrations {

enum class TrackerKind { github, gitlab, linear };

// What tells the trackers apart outside their requests.
struct TrackerNames {
    std::string_view id;            // "github-issues": also the token's vault item
    std::string_view project_item;  // "tracker-github-project"
    std::string_view baseurl_item;  // "tracker-github-baseurl"
    std::string_view default_base;  // the public API origin, used while no base address is stored
    std::string_view word;          // "github": the first word of every failure text of its requests
};

const TrackerNames& tracker_names(TrackerKind kind);

// "github-issues", "gitlab-issues" or "linear", exactly. Throws AppError Invalid "unknown tracker
// provider: {}" for any other text.
TrackerKind tracker_kind(std::string_view provider);

// The stored project and base address: vault_get's answer or failure as it is. Throw the unknown
// provider's AppError first.
std::optional<std::string> tracker_project_get(std::string_view provider);
std::optional<std::string> tracker_baseurl_get(std::string_view provider);
// The origin a tracker's token is bound to for this base address (none: the public host).
std::string tracker_token_origin(TrackerKind kind, const std::optional<std::string>& base_url);

// Store the value as given (vault_set: a blank one is refused).
void tracker_project_set(std::string_view provider, std::string_view value);
void tracker_baseurl_set(std::string_view provider, std::string_view value);

// The stored project and base address (null when none is stored or the vault refused) and
// whether the token is stored, which the vault answers even while locked.
IssueTrackerStatus issue_tracker_status(std::string_view provider);

// Stores the trimmed project and base address, each only when given and not blank; answers the
// status after. A base address must pass check_tracker_base_url, checked before anything is
// stored; a failing store ends the call (a project stored before it stays). A base address of
// another origin than the one the stored token was saved for forgets the token first (the status
// then says not configured): a token never goes to an address it was not given for.
IssueTrackerStatus issue_tracker_set_config(std::string_view provider, const std::optional<std::string>& project,
                                            const std::optional<std::string>& base_url);

// Stores the trimmed token, bound to the origin of the base address stored now (the public host
// while none is). Throws AppError Invalid "token is empty".
void issue_tracker_set_token(std::string_view provider, std::string_view token);

// A base address tokens may be sent to: https, a host, no login, query or fragment, and no white
// space or control character anywhere. Throws AppError Invalid "tracker base url must be an https
// address without login, query or fragment".
void check_tracker_base_url(std::string_view url);

// The GitHub project as two path segments, owner and repository, each checked as a forge name
// and percent-encoded. `project` is used when given (untrimmed, an empty text included), else the
// stored one (a failure of the credential store counts as none; a locked vault throws its own
// "vault is locked"). Throws AppError Invalid "github project (owner/repo) is not configured",
// "github project must be owner/repo" (no "/", or more than one), or the forge name check's text.
struct GithubProject {
    std::string owner;
    std::string repo;
};
GithubProject github_tracker_project(const std::optional<std::string>& project);

// The GitLab project (given, else stored) percent-encoded as one path segment, so "group/app" is
// "group%2Fapp". Throws AppError Invalid "gitlab project (id or group/repo) is not configured",
// or the locked vault's "vault is locked".
std::string gitlab_tracker_project(const std::optional<std::string>& project);

// The issue number of a GitHub or GitLab issue id: every leading "#" removed, then 1 to 19 ASCII
// digits. Throws AppError Invalid "issue id must be a number: {}" (the id as given).
std::string tracker_issue_number(std::string_view issue_id);

}  // namespace qm::integrations
