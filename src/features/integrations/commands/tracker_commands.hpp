#pragma once
// The issue trackers (GitHub, GitLab, Linear): their settings, and listing, commenting on and
// linking commits to their issues.
#include "core/call/wrapper.hpp"

namespace qm::integrations::commands {

// `provider`: "github-issues", "gitlab-issues" or "linear". IssueTrackerStatus.
call::Answer issue_tracker_status(call::Call& call);
// `provider`; `project`, `baseUrl`: optional texts. IssueTrackerStatus after the change.
call::Answer issue_tracker_set_config(call::Call& call);
// `provider`, `token`: texts. null.
call::Answer issue_tracker_set_token(call::Call& call);

// `query`: IssueTrackerQuery. A list of TrackerIssue.
call::Answer github_list_issues(call::Call& call);
call::Answer gitlab_list_issues(call::Call& call);
call::Answer linear_list_issues(call::Call& call);

// `issueId`, `body`: texts. TrackerIssueRef.
call::Answer github_post_comment(call::Call& call);
call::Answer gitlab_post_comment(call::Call& call);
call::Answer linear_post_comment(call::Call& call);

// `issueId`, `commit`: texts; `note`: optional text. CommitLinkResult.
call::Answer github_link_commit(call::Call& call);
call::Answer gitlab_link_commit(call::Call& call);
call::Answer linear_link_commit(call::Call& call);

}  // namespace qm::integrations::commands
