/*
 * Tracks running invocations by id and crash counts by add-on, all behind one mutex. An admitted
 * invocation shares its flag with the table and stays listed until finish is called with its id,
 * which wakes cancel_addon. Raising a flag only asks the code to end.
 */
#include "features/addons/host/invocation_table.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/error/app_error.hpp"

namespace qm::addons {

InvocationTable::Admission InvocationTable::admit(std::string_view addon_id) {
    std::lock_guard lock(mutex_);
    Admission admission{next_id_++, std::make_shared<std::atomic<bool>>(false)};
    active_.emplace(admission.id, Active{std::string(addon_id), admission.cancelled});
    return admission;
}

void InvocationTable::finish(std::uint64_t id) {
    {
        std::lock_guard lock(mutex_);
        active_.erase(id);
    }
    // Waiters may be waiting for different add-ons, so all are woken and each checks its own
    // condition.
    ended_.notify_all();
}

void InvocationTable::cancel_addon(std::string_view addon_id, std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    const auto any_left = [&] {
        return std::ranges::any_of(active_, [&](const auto& a) { return a.second.addon_id == addon_id; });
    };
    for (auto& [id, a] : active_)
        if (a.addon_id == addon_id) a.cancelled->store(true);
    // The wait releases the mutex, without which finish could not remove entries. An invocation
    // admitted meanwhile is waited for but its flag is not raised, so callers must keep new ones
    // out.
    if (!ended_.wait_for(lock, wait, [&] { return !any_left(); }))
        throw AppError::other(fmt::format("timed out while cancelling active add-on {} invocations", addon_id));
}

std::size_t InvocationTable::active(std::string_view addon_id) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::ranges::count_if(active_, [&](const auto& a) { return a.second.addon_id == addon_id; }));
}

std::uint32_t InvocationTable::record_crash(std::string_view addon_id) {
    std::lock_guard lock(mutex_);
    auto it = crash_counts_.find(addon_id);
    // Starting at 0 makes the first crash return 1.
    if (it == crash_counts_.end()) it = crash_counts_.emplace(std::string(addon_id), 0).first;
    return ++it->second;
}

std::uint32_t InvocationTable::crash_count(std::string_view addon_id) const {
    std::lock_guard lock(mutex_);
    const auto it = crash_counts_.find(addon_id);
    return it == crash_counts_.end() ? 0 : it->second;
}

void InvocationTable::reset_crash_count(std::string_view addon_id) {
    std::lock_guard lock(mutex_);
    if (const auto it = crash_counts_.find(addon_id); it != crash_counts_.end()) crash_counts_.erase(it);
}

}  // namespace qm::addons
