/*
 * Pairs each request struct with a `record_fields` overload that names its keys and binds them to
 * members. The pointer parameter is unnamed and serves only to select the overload by type. Both
 * requests use `settings_rules()`, so the order of the fields matters for the positional form.
 */
#pragma once
// The requests of the issue-tracker lists and of sending a Slack message.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/records/fields.hpp"

namespace qm::integrations {

// gitlab_list_issues, github_list_issues and linear_list_issues; no project: the stored one
struct IssueTrackerQuery {
    std::optional<std::string> project;
    std::optional<std::string> state;
    std::optional<std::string> assignee;
    std::optional<std::string> text;
    // Unsigned, so a negative limit has no representation; a default-constructed query asks for
    // 50.
    std::uint32_t limit = 50;

    // An absent optional and a present empty string compare as different.
    bool operator==(const IssueTrackerQuery&) const = default;
};

// `limit` is a plain number with an initializer, not an optional, and is therefore declared with
// `def` where the filters use `opt`.
constexpr auto record_fields(const IssueTrackerQuery*) {
    using namespace records;
    using R = IssueTrackerQuery;
    return record<R>("IssueTrackerQuery", opt("project", &R::project),
                                          opt("state", &R::state),
                                          opt("assignee", &R::assignee),
                                          opt("text", &R::text),
                                          def("limit", &R::limit))
        .settings_rules();
}

// slack_send; blocks are passed through unchanged
struct SlackMessage {
    // The only required field, placed first so that the optional ones can trail it.
    std::string text;
    std::optional<std::string> channel;
    std::optional<std::string> username;
    std::optional<std::string> icon_emoji;
    // Held as raw JSON, so no block layout is modelled here.
    std::optional<nlohmann::json> blocks;

    bool operator==(const SlackMessage&) const = default;
};

constexpr auto record_fields(const SlackMessage*) {
    using namespace records;
    using R = SlackMessage;
    return record<R>("SlackMessage", req("text", &R::text),
                                     opt("channel", &R::channel),
                                     opt("username", &R::username),
                                     opt("icon_emoji", &R::icon_emoji),
                                     opt("blocks", &R::blocks))
        .settings_rules();
}
}  // namespace qm::integrations
