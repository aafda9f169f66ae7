/*
 * Pairs each request struct with a constexpr record_fields overload that ties its text keys to its
 * members. The pointer parameter is unnamed and never read; its type alone selects the overload,
 * so no request object is needed to get the description. Renaming a member leaves its key as it
 * was, while editing a key string changes what a caller must send.
 */
#pragma once
// The requests of the repository-order, sort-mode and hotkey-slot commands of a workspace. Every
// key is required.
#include <cstdint>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::productivity {

// prod_repo_order_set
struct RepoOrderSetReq {
    std::string workspace_id;
    std::vector<std::string> order;

    // Equality follows the sequence of `order`: {"a", "b"} and {"b", "a"} are different requests.
    bool operator==(const RepoOrderSetReq&) const = default;
};

constexpr auto record_fields(const RepoOrderSetReq*) {
    using namespace records;
    using R = RepoOrderSetReq;
    return record<R>("RepoOrderSetReq", req("workspace_id", &R::workspace_id),
                                        req("order", &R::order))
        .settings_rules();
}

// prod_repo_sort_mode_set
struct RepoSortModeSetReq {
    std::string workspace_id;
    std::string mode;

    bool operator==(const RepoSortModeSetReq&) const = default;
};

constexpr auto record_fields(const RepoSortModeSetReq*) {
    using namespace records;
    using R = RepoSortModeSetReq;
    return record<R>("RepoSortModeSetReq", req("workspace_id", &R::workspace_id),
                                           req("mode", &R::mode))
        .settings_rules();
}

// prod_hotkey_slot_set; slots 1 to 9
struct HotkeySlotSetReq {
    // The initial 0 lies outside slots 1 to 9, so a default-built request names none of them.
    std::uint8_t slot = 0;
    std::string repo_path;

    bool operator==(const HotkeySlotSetReq&) const = default;
};

constexpr auto record_fields(const HotkeySlotSetReq*) {
    using namespace records;
    using R = HotkeySlotSetReq;
    return record<R>("HotkeySlotSetReq", req("slot", &R::slot),
                                         req("repo_path", &R::repo_path))
        .settings_rules();
}
}  // namespace qm::productivity
