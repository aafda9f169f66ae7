#pragma once
// The issue-tracker rows and references the tracker commands answer, their connection state and
// commit links, and the two GraphQL reply nodes the deploy integrations read from Fly.io and
// Railway.
//
// The tracker records are written only, every key always and an absent optional value as null.
// The GraphQL nodes are read only, by the exchange rules: unknown members skipped, a repeated one
// refused, an optional member absent or null giving no value.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records/fields.hpp"

namespace qm::integrations {

// One issue of an issue tracker (`gitlab_list_issues`, `github_list_issues`, `linear_list_issues`).
struct TrackerIssue {
    std::string id;
    std::string key;
    std::string title;
    std::string state;
    std::string url;
    std::optional<std::string> assignee;
    std::vector<std::string> labels;
    std::optional<std::string> updated_at;
    std::string provider;
};

constexpr auto record_fields(const TrackerIssue*) {
    using namespace records;
    using R = TrackerIssue;
    return record<R>("TrackerIssue", req("id", &R::id), req("key", &R::key), req("title", &R::title),
                     req("state", &R::state), req("url", &R::url), opt("assignee", &R::assignee),
                     req("labels", &R::labels), opt("updated_at", &R::updated_at), req("provider", &R::provider));
}

// An item created on a tracker (a posted comment).
struct TrackerIssueRef {
    std::string id;
    std::optional<std::string> url;
};

constexpr auto record_fields(const TrackerIssueRef*) {
    using namespace records;
    using R = TrackerIssueRef;
    return record<R>("TrackerIssueRef", req("id", &R::id), opt("url", &R::url));
}

// The state of one issue-tracker connection (`issue_tracker_status`, `issue_tracker_set_config`).
struct IssueTrackerStatus {
    std::optional<std::string> project;
    std::optional<std::string> base_url;
    bool configured = false;  // the provider's token is in the secret vault
};

constexpr auto record_fields(const IssueTrackerStatus*) {
    using namespace records;
    using R = IssueTrackerStatus;
    return record<R>("IssueTrackerStatus", opt("project", &R::project), opt("base_url", &R::base_url),
                     req("configured", &R::configured));
}

// A commit linked to an issue (`*_link_commit`); `comment` is null when none was posted.
struct CommitLinkResult {
    std::string provider;
    std::string issue_id;
    std::string commit;
    std::optional<TrackerIssueRef> comment;
};

constexpr auto record_fields(const CommitLinkResult*) {
    using namespace records;
    using R = CommitLinkResult;
    return record<R>("CommitLinkResult", req("provider", &R::provider), req("issue_id", &R::issue_id),
                     req("commit", &R::commit), opt("comment", &R::comment));
}

// One release node of Fly.io's reply, at data.app.releases.nodes.
struct GqlRelease {
    std::int64_t version = 0;
    std::optional<std::string> status;
    std::optional<std::string> created_at;
};

constexpr auto record_fields(const GqlRelease*) {
    using namespace records;
    using R = GqlRelease;
    return record<R>("GqlRelease", req("version", &R::version), opt("status", &R::status),
                     opt("createdAt", &R::created_at));
}

// One deployment node of Railway's reply, at data.deployments.edges.node. `meta` is whatever
// JSON value the provider put there.
struct GqlNode {
    std::string id;
    std::optional<std::string> status;
    std::optional<std::string> static_url;
    std::optional<nlohmann::json> meta;
    std::optional<std::string> created_at;
};

constexpr auto record_fields(const GqlNode*) {
    using namespace records;
    using R = GqlNode;
    return record<R>("GqlNode", req("id", &R::id), opt("status", &R::status), opt("staticUrl", &R::static_url),
                     opt("meta", &R::meta), opt("createdAt", &R::created_at));
}

// The label names of a forge or tracker item: the "name" string of each object element of
// `labels`, in order; any other element is passed over. Empty when `labels` is no array.
std::vector<std::string> label_names(const nlohmann::json& labels);

}  // namespace qm::integrations
