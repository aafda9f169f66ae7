#pragma once
// The numbers behind the tray icon's badge, computed afresh on every call from the configured
// repositories and the workspace store's notifications.
#include <cstdint>

#include "core/records/fields.hpp"

namespace qm::productivity {

struct TrayBadgeSnapshot {
    std::uint32_t dirty_repos = 0;
    std::uint32_t ahead_repos = 0;
    std::uint32_t behind_repos = 0;
    std::uint32_t conflicted_repos = 0;
    std::uint32_t total_repos = 0;  // every repository found, readable or not
    std::uint32_t unseen_notifications = 0;
    bool update_available = false;

    bool operator==(const TrayBadgeSnapshot&) const = default;
};

constexpr auto record_fields(const TrayBadgeSnapshot*) {
    using namespace records;
    using R = TrayBadgeSnapshot;
    return record<R>("TrayBadgeSnapshot", req("dirty_repos", &R::dirty_repos), req("ahead_repos", &R::ahead_repos),
                     req("behind_repos", &R::behind_repos), req("conflicted_repos", &R::conflicted_repos),
                     req("total_repos", &R::total_repos), req("unseen_notifications", &R::unseen_notifications),
                     req("update_available", &R::update_available));
}

// Reads the settings, examines every discovered repository in turn (one whose status cannot be
// read counts only in total_repos), then counts the notifications the default list shows.
// Throws the AppError of reading the settings.
TrayBadgeSnapshot tray_badge_snapshot();

}  // namespace qm::productivity
