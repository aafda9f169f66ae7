/*
 * Keeps two lists of the shared store, each changed under the write lock and saved before the lock
 * is released. Adding checks its input and builds the whole record first, so the lock covers just
 * the append, the pruning and the save. Removing and dismissing search by id under that same lock,
 * so the entry found is the one changed. Listing filters a copy and deletes nothing; old
 * notifications leave the store when a push prunes it.
 */
#include "features/workspace/notifications.hpp"

#include <algorithm>
#include <string_view>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "features/workspace/stamps.hpp"
#include "features/workspace/store.hpp"

namespace qm::workspace {

std::vector<SmartFilter> smart_filter_list() {
    auto access = read_workspace_store();
    return access.store.smart_filters;
}

SmartFilter smart_filter_add(const std::string& name, const std::string& expression) {
    std::string_view n = utf8::trim_white_space(name);
    std::string_view e = utf8::trim_white_space(expression);
    // Checked after trimming, so a text of nothing but blanks counts as empty and outer blanks do
    // not use up the 256 bytes.
    if (n.empty() || e.empty()) throw AppError::invalid("smart filter name and expression are required");
    if (e.size() > 256) throw AppError::invalid("smart filter expression must be 256 chars or fewer");
    SmartFilter filter;
    filter.id = new_item_id("filt");
    filter.name = std::string(n);
    filter.expression = std::string(e);
    filter.created_ts = now_ms();
    auto access = lock_workspace_store();
    access.store.smart_filters.push_back(filter);
    workspace_store_save(access.store);
    return filter;
}

void smart_filter_remove(const std::string& id) {
    auto access = lock_workspace_store();
    auto removed = std::erase_if(access.store.smart_filters, [&](const SmartFilter& f) { return f.id == id; });
    // Nothing was erased, so the throw also skips a save that would change nothing.
    if (removed == 0) throw AppError::invalid(fmt::format("filter `{}` not found", id));
    workspace_store_save(access.store);
}

bool notification_listed(const NotificationEntry& entry, bool include_dismissed, std::int64_t now) {
    if (include_dismissed) return true;
    // With `now` at 1,000,000,000 the limit is 395,200,000: an active entry created at that very
    // millisecond is listed, one created a millisecond earlier is not.
    return !entry.dismissed_ts && entry.created_ts >= now - kNotificationListAgeMs;
}

void prune_notifications(std::vector<NotificationEntry>& list, std::int64_t now) {
    std::erase_if(list, [&](const NotificationEntry& n) {
        // Once dismissed, an entry's creation time no longer counts: one created eight days ago
        // and dismissed an hour ago stays, while an active one of that age goes.
        if (n.dismissed_ts) return *n.dismissed_ts < now - kDismissedKeepMs;
        return n.created_ts < now - kNotificationListAgeMs;
    });
}

std::vector<NotificationEntry> list_workspace_notifications(bool include_dismissed) {
    // Read once, so that every entry is measured against the same moment.
    const std::int64_t now = now_ms();
    std::vector<NotificationEntry> out;
    auto access = read_workspace_store();
    for (const auto& n : access.store.notifications)
        if (notification_listed(n, include_dismissed, now)) out.push_back(n);
    return out;
}

NotificationEntry push_workspace_notification(const std::string& kind, const std::string& title,
                                              const std::string& body, const std::optional<std::string>& repo,
                                              const std::optional<std::string>& link) {
    std::string_view t = utf8::trim_white_space(title);
    if (t.empty()) throw AppError::invalid("notification title must not be empty");
    // Sizes are in bytes, so text outside ASCII reaches the limits with fewer characters.
    if (t.size() > 200 || body.size() > 2000) throw AppError::invalid("notification title/body too long");
    NotificationEntry entry;
    entry.id = new_item_id("notif");
    entry.kind = kind;
    entry.repo = repo;
    entry.title = std::string(t);
    entry.body = body;
    entry.created_ts = now_ms();
    if (link) {
        std::string_view l = utf8::trim_white_space(*link);
        if (!l.empty()) entry.link = std::string(l);
    }
    auto access = lock_workspace_store();
    auto& list = access.store.notifications;
    list.push_back(entry);
    // The new entry is younger than both limits, so pruning never takes it.
    prune_notifications(list, now_ms());
    workspace_store_save(access.store);
    return entry;
}

void notification_dismiss(const std::string& id) {
    auto access = lock_workspace_store();
    auto& list = access.store.notifications;
    auto it = std::find_if(list.begin(), list.end(), [&](const NotificationEntry& n) { return n.id == id; });
    if (it == list.end()) throw AppError::invalid(fmt::format("notification `{}` not found", id));
    // A repeated dismissal overwrites the earlier time, which starts the one-day keeping period
    // again.
    it->dismissed_ts = now_ms();
    workspace_store_save(access.store);
}

}  // namespace qm::workspace
