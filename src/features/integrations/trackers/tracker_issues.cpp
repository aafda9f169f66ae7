#include "features/integrations/trackers/tracker_issues.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/config/vault.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/url.hpp"
#include "features/integrations/trackers/tracker_items.hpp"
#include "features/integrations/trackers/tracker_requests.hpp"

namespace qm::integrations {

using nlohmann::json;

const std::string_view kLinearIssuesQuery =
    "\n"
    "        query Issues($first: Int!, $filter: IssueFilter) {\n"
    "            issues(first: $first, filter: $filter) {\n"
    "                nodes {\n"
    "                    id identifier title url updatedAt\n"
    "                    state { name } assignee { name }\n"
    "                    labels { nodes { name } }\n"
    "                }\n"
    "            }\n"
    "        }\n"
    "    ";

const std::string_view kLinearCommentCreate =
    "\n"
    "        mutation CommentCreate($input: CommentCreateInput!) {\n"
    "            commentCreate(input: $input) { success comment { id url } }\n"
    "        }\n"
    "    ";

namespace {

void add_param(std::string& path, std::string_view name, const std::optional<std::string>& value) {
    if (value) path += fmt::format("&{}={}", name, url::encode_component(*value));
}

}  // namespace

std::uint32_t clamp_tracker_limit(std::uint32_t limit) { return std::clamp<std::uint32_t>(limit, 1, 100); }

std::vector<TrackerIssue> github_list_issues(const IssueTrackerQuery& query) {
    const GithubProject project = github_tracker_project(query.project);
    std::string path = fmt::format("/repos/{}/{}/issues?per_page={}", project.owner, project.repo, clamp_tracker_limit(query.limit));
    add_param(path, "state", query.state);
    add_param(path, "assignee", query.assignee);
    auto issues = github_tracker_issues(github_tracker_request("GET", path, std::nullopt));
    if (query.text) {
        const std::string wanted = utf8::to_lower(*query.text);
        std::erase_if(issues, [&](const TrackerIssue& i) { return utf8::to_lower(i.title).find(wanted) == std::string::npos; });
    }
    return issues;
}

std::vector<TrackerIssue> gitlab_list_issues(const IssueTrackerQuery& query) {
    std::string path = fmt::format("/projects/{}/issues?per_page={}", gitlab_tracker_project(query.project),
                                   clamp_tracker_limit(query.limit));
    add_param(path, "state", query.state);
    add_param(path, "assignee_username", query.assignee);
    add_param(path, "search", query.text);
    const json answer = gitlab_tracker_request("GET", path, std::nullopt);
    std::vector<TrackerIssue> issues;
    if (answer.is_array())
        for (const auto& element : answer) issues.push_back(gitlab_tracker_issue(element));
    return issues;
}

std::vector<TrackerIssue> linear_list_issues(const IssueTrackerQuery& query) {
    json filter = json::object();
    if (query.state) filter["state"] = {{"name", {{"eq", *query.state}}}};
    if (query.text) filter["title"] = {{"contains", *query.text}};
    std::optional<std::string> team = query.project;
    if (!team) {
        try {
            team = credentials::vault_get(tracker_names(TrackerKind::linear).project_item, std::nullopt);
        } catch (const AppError&) {
            // no team condition
        }
    }
    if (team) filter["team"] = {{"key", {{"eq", *team}}}};
    const json answer =
        linear_graphql_request(kLinearIssuesQuery, {{"first", clamp_tracker_limit(query.limit)}, {"filter", filter}});
    std::vector<TrackerIssue> issues;
    if (const json* nodes = tracker_value_at(answer, {"data", "issues", "nodes"}); nodes && nodes->is_array())
        for (const auto& node : *nodes) issues.push_back(linear_tracker_issue(node));
    return issues;
}

TrackerIssueRef github_post_issue_comment(std::string_view issue_id, std::string_view body) {
    const GithubProject project = github_tracker_project(std::nullopt);
    const std::string number = tracker_issue_number(issue_id);
    const json answer = github_tracker_request(
        "POST", fmt::format("/repos/{}/{}/issues/{}/comments", project.owner, project.repo, number), json{{"body", body}});
    return {.id = tracker_decimal_at(answer, {"id"}).value_or(""), .url = tracker_string_at(answer, {"html_url"})};
}

TrackerIssueRef gitlab_post_issue_note(std::string_view issue_id, std::string_view body) {
    const std::string project = gitlab_tracker_project(std::nullopt);
    const std::string number = tracker_issue_number(issue_id);
    const json answer =
        gitlab_tracker_request("POST", fmt::format("/projects/{}/issues/{}/notes", project, number), json{{"body", body}});
    return {.id = tracker_decimal_at(answer, {"id"}).value_or(""), .url = std::nullopt};
}

TrackerIssueRef linear_create_comment(std::string_view issue_id, std::string_view body) {
    const json answer = linear_graphql_request(kLinearCommentCreate, {{"input", {{"issueId", issue_id}, {"body", body}}}});
    const json* success = tracker_value_at(answer, {"data", "commentCreate", "success"});
    if (!success || *success != json(true))
        throw AppError::other("linear commentCreate returned success=false");
    return {.id = tracker_string_at(answer, {"data", "commentCreate", "comment", "id"}).value_or(""),
            .url = tracker_string_at(answer, {"data", "commentCreate", "comment", "url"})};
}

TrackerIssueRef post_tracker_comment(TrackerKind kind, std::string_view issue_id, std::string_view body) {
    switch (kind) {
        case TrackerKind::github: return github_post_issue_comment(issue_id, body);
        case TrackerKind::gitlab: return gitlab_post_issue_note(issue_id, body);
        case TrackerKind::linear: break;
    }
    return linear_create_comment(issue_id, body);
}

std::string commit_link_body(std::string_view commit, const std::optional<std::string>& note) {
    return fmt::format("Linked from commit `{}`.{}", commit, note ? "\n\n" + *note : std::string());
}

CommitLinkResult link_commit(TrackerKind kind, const std::string& issue_id, const std::string& commit,
                             const std::optional<std::string>& note) {
    TrackerIssueRef comment = post_tracker_comment(kind, issue_id, commit_link_body(commit, note));
    return {.provider = std::string(tracker_names(kind).id), .issue_id = issue_id, .commit = commit, .comment = std::move(comment)};
}

}  // namespace qm::integrations
