#pragma once
// The issues of the three trackers in one shape. An answer of unexpected shape never fails: a
// member that is missing or of another type gives the field's empty value, an element that is no
// object gives a record of empty fields.
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "features/integrations/tracker_records.hpp"

namespace qm::integrations {

TrackerIssue github_tracker_issue(const nlohmann::json& issue);
TrackerIssue gitlab_tracker_issue(const nlohmann::json& issue);
TrackerIssue linear_tracker_issue(const nlohmann::json& node);

// The issues of a GitHub issue list in order, leaving out the pull requests GitHub lists among
// them (objects with a "pull_request" member, whatever it holds).
std::vector<TrackerIssue> github_tracker_issues(const nlohmann::json& elements);

// What the mapping reads from a tracker's answer, for the other readers of those answers:
// the value at a path of object keys ("assignee", "login"), nothing when a step is missing;
// the string there, nothing when it is none; an integer that fits a signed 64-bit value, in
// decimal.
const nlohmann::json* tracker_value_at(const nlohmann::json& value, std::initializer_list<const char*> path);
std::optional<std::string> tracker_string_at(const nlohmann::json& value, std::initializer_list<const char*> path);
std::optional<std::string> tracker_decimal_at(const nlohmann::json& value, std::initializer_list<const char*> path);

}  // namespace qm::integrations
