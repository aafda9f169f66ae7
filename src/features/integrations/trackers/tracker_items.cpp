#include "features/integrations/trackers/tracker_items.hpp"

#include <cstdint>
#include <limits>

namespace qm::integrations {
namespace {

using nlohmann::json;

std::string text_at(const json& value, std::initializer_list<const char*> path) {
    return tracker_string_at(value, path).value_or("");
}

}  // namespace

const json* tracker_value_at(const json& value, std::initializer_list<const char*> path) {
    const json* v = &value;
    for (const char* key : path) {
        if (!v->is_object()) return nullptr;
        auto it = v->find(key);
        if (it == v->end()) return nullptr;
        v = &*it;
    }
    return v;
}

std::optional<std::string> tracker_string_at(const json& value, std::initializer_list<const char*> path) {
    const json* v = tracker_value_at(value, path);
    return v && v->is_string() ? std::optional(v->get<std::string>()) : std::nullopt;
}

std::optional<std::string> tracker_decimal_at(const json& value, std::initializer_list<const char*> path) {
    const json* v = tracker_value_at(value, path);
    if (!v || !v->is_number_integer()) return std::nullopt;
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return std::to_string(u);
    }
    return std::to_string(v->get<std::int64_t>());
}

TrackerIssue github_tracker_issue(const json& issue) {
    const auto number = tracker_decimal_at(issue, {"number"});
    const json* labels = tracker_value_at(issue, {"labels"});
    return {
        .id = number.value_or(""),
        .key = number ? "#" + *number : "",
        .title = text_at(issue, {"title"}),
        .state = text_at(issue, {"state"}),
        .url = text_at(issue, {"html_url"}),
        .assignee = tracker_string_at(issue, {"assignee", "login"}),
        .labels = labels ? label_names(*labels) : std::vector<std::string>{},
        .updated_at = tracker_string_at(issue, {"updated_at"}),
        .provider = "github-issues",
    };
}

TrackerIssue gitlab_tracker_issue(const json& issue) {
    const std::string id = tracker_decimal_at(issue, {"iid"}).value_or("0");
    std::vector<std::string> labels;
    if (const json* list = tracker_value_at(issue, {"labels"}); list && list->is_array())
        for (const auto& label : *list)
            if (label.is_string()) labels.push_back(label.get<std::string>());
    return {
        .id = id,
        .key = "#" + id,
        .title = text_at(issue, {"title"}),
        .state = text_at(issue, {"state"}),
        .url = text_at(issue, {"web_url"}),
        .assignee = tracker_string_at(issue, {"assignee", "username"}),
        .labels = std::move(labels),
        .updated_at = tracker_string_at(issue, {"updated_at"}),
        .provider = "gitlab-issues",
    };
}

TrackerIssue linear_tracker_issue(const json& node) {
    const json* labels = tracker_value_at(node, {"labels", "nodes"});
    return {
        .id = text_at(node, {"id"}),
        .key = text_at(node, {"identifier"}),
        .title = text_at(node, {"title"}),
        .state = text_at(node, {"state", "name"}),
        .url = text_at(node, {"url"}),
        .assignee = tracker_string_at(node, {"assignee", "name"}),
        .labels = labels ? label_names(*labels) : std::vector<std::string>{},
        .updated_at = tracker_string_at(node, {"updatedAt"}),
        .provider = "linear",
    };
}

std::vector<TrackerIssue> github_tracker_issues(const json& elements) {
    std::vector<TrackerIssue> out;
    if (!elements.is_array()) return out;
    for (const auto& element : elements) {
        if (element.is_object() && element.contains("pull_request")) continue;
        out.push_back(github_tracker_issue(element));
    }
    return out;
}

}  // namespace qm::integrations
