#pragma once
// What the front end does with a tracker's issues: list one page of a project's issues, comment
// on an issue, and link a commit to one (a comment that names the commit; nothing is kept on this
// side). Each is one request to the tracker.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/integrations/message_request_records.hpp"
#include "features/integrations/tracker_records.hpp"
#include "features/integrations/trackers/tracker_settings.hpp"

namespace qm::integrations {

// A page size the trackers take: 0 asks for 1, anything above 100 for 100.
std::uint32_t clamp_tracker_limit(std::uint32_t limit);

// GitHub: the project's issues (pull requests left out), filtered here by title when `text` is
// given (full Unicode lower case on both sides).
std::vector<TrackerIssue> github_list_issues(const IssueTrackerQuery& query);
// GitLab: state, assignee and text go to GitLab; nothing is filtered here.
std::vector<TrackerIssue> gitlab_list_issues(const IssueTrackerQuery& query);
// Linear: state, title and team key in the GraphQL filter; the assignee is not used.
std::vector<TrackerIssue> linear_list_issues(const IssueTrackerQuery& query);

// A comment on the issue. GitHub and GitLab take the stored project and the issue's number
// (tracker_issue_number); Linear takes the issue id as it is, in the request's variables only.
TrackerIssueRef github_post_issue_comment(std::string_view issue_id, std::string_view body);
TrackerIssueRef gitlab_post_issue_note(std::string_view issue_id, std::string_view body);
// Throws AppError Other "linear commentCreate returned success=false" unless Linear says true.
TrackerIssueRef linear_create_comment(std::string_view issue_id, std::string_view body);

TrackerIssueRef post_tracker_comment(TrackerKind kind, std::string_view issue_id, std::string_view body);

// "Linked from commit `<commit>`." and, with a note (an empty one too), two line breaks and it.
std::string commit_link_body(std::string_view commit, const std::optional<std::string>& note);

// Posts the link's comment; the answer names the issue and commit exactly as given.
CommitLinkResult link_commit(TrackerKind kind, const std::string& issue_id, const std::string& commit,
                             const std::optional<std::string>& note);

// The GraphQL documents sent to Linear, byte for byte.
extern const std::string_view kLinearIssuesQuery;
extern const std::string_view kLinearCommentCreate;

}  // namespace qm::integrations
