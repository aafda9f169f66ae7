#pragma once
// Smart filters (named filter expressions, kept as text and never evaluated here) and the in-app
// notification centre of the workspace store.
//
// A notification is active until dismissed and then stays dismissed; it leaves the store only
// when a later push prunes it: a dismissed one more than a day after its last dismissal, an
// active one more than seven days after its creation. Refusals are AppError Invalid, thrown
// before any lock; a failed save throws the save's error with the change kept in memory.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "features/workspace/records.hpp"

namespace qm::workspace {

inline constexpr std::int64_t kNotificationListAgeMs = 604'800'000;  // 7 days
inline constexpr std::int64_t kDismissedKeepMs = 86'400'000;         // 1 day

std::vector<SmartFilter> smart_filter_list();

// Trimmed name (not empty, any length) and expression (1 to 256 bytes).
SmartFilter smart_filter_add(const std::string& name, const std::string& expression);

// Removes every filter with the id.
void smart_filter_remove(const std::string& id);

// Whether the default list shows the entry at time `now`: active and created at or after
// now minus 7 days. With include_dismissed every stored entry is listed.
bool notification_listed(const NotificationEntry& entry, bool include_dismissed, std::int64_t now);

// Removes, keeping the order of the rest, every entry dismissed more than a day before `now` and
// every active one created more than 7 days before it; an entry exactly at a limit stays.
void prune_notifications(std::vector<NotificationEntry>& list, std::int64_t now);

// A copy of the notifications notification_listed selects, in stored order.
std::vector<NotificationEntry> list_workspace_notifications(bool include_dismissed);

// Adds a notification (title trimmed, 1 to 200 bytes; body at most 2000 bytes, kept as given;
// a blank link becomes none) and prunes the list, then saves. Takes the store's lock itself: the
// caller must hold none. Every call adds a new entry; nothing checks for repeats.
NotificationEntry push_workspace_notification(const std::string& kind, const std::string& title,
                                              const std::string& body, const std::optional<std::string>& repo,
                                              const std::optional<std::string>& link);

// Stamps the first notification with the id as dismissed now (again, when it already was).
void notification_dismiss(const std::string& id);

}  // namespace qm::workspace
