#pragma once
// Work items of issue trackers and boards (Jira, Bitbucket, Asana, Trello, ClickUp, Monday,
// Notion) read into one record, one request per call, nothing cached or paged. Each reads its
// provider's settings and token first and sends nothing when one is missing.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::toolbox {

struct TrackerItem {
    std::string key;
    std::string title;
    std::string state;
    std::string url;
    std::string provider;

    bool operator==(const TrackerItem&) const = default;
};

constexpr auto record_fields(const TrackerItem*) {
    using namespace records;
    return record<TrackerItem>("TrackerItem", req("key", &TrackerItem::key), req("title", &TrackerItem::title),
                               req("state", &TrackerItem::state), req("url", &TrackerItem::url),
                               req("provider", &TrackerItem::provider));
}

// Each throws AppError: Invalid (not configured, a missing setting or token, an address that is
// not https), the vault's failure, the HTTP texts, or Json for an answer that does not parse.
std::vector<TrackerItem> jira_list_issues(const std::optional<std::string>& jql, std::uint32_t limit);
std::vector<TrackerItem> bitbucket_list_issues(std::uint32_t limit);
std::vector<TrackerItem> asana_list_tasks(std::uint32_t limit);
std::vector<TrackerItem> trello_list_cards(std::uint32_t limit);
std::vector<TrackerItem> clickup_list_tasks(std::uint32_t limit);
std::vector<TrackerItem> monday_list_items(std::uint32_t limit);
std::vector<TrackerItem> notion_list_pages(std::uint32_t limit);

}  // namespace qm::toolbox
