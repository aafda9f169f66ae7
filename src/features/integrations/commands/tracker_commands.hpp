#pragma once
// The issue trackers (GitHub, GitLab, Linear): their settings, and listing, commenting on and
// linking commits to their issues.
#include "core/call/wrapper.hpp"

namespace qm::commands_integrations {

// `provider`: "github-issues", "gitlab-issues" or "linear". IssueTrackerStatus.
ipc::Answer issue_tracker_status(ipc::Call& call);
// `provider`; `project`, `baseUrl`: optional texts. IssueTrackerStatus after the change.
ipc::Answer issue_tracker_set_config(ipc::Call& call);
// `provider`, `token`: texts. null.
ipc::Answer issue_tracker_set_token(ipc::Call& call);

// `query`: IssueTrackerQuery. A list of TrackerIssue.
ipc::Answer github_list_issues(ipc::Call& call);
ipc::Answer gitlab_list_issues(ipc::Call& call);
ipc::Answer linear_list_issues(ipc::Call& call);

// `issueId`, `body`: texts. TrackerIssueRef.
ipc::Answer github_post_comment(ipc::Call& call);
ipc::Answer gitlab_post_comment(ipc::Call& call);
ipc::Answer linear_post_comment(ipc::Call& call);

// `issueId`, `commit`: texts; `note`: optional text. CommitLinkResult.
ipc::Answer github_link_commit(ipc::Call& call);
ipc::Answer gitlab_link_commit(ipc::Call& call);
ipc::Answer linear_link_commit(ipc::Call& call);

}  // namespace qm::commands_integrations
