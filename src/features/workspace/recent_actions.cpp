/*
 * The list rules live in a function that touches neither lock nor file, and the push wraps it in
 * the store's lock and save.
 */
#include "features/workspace/recent_actions.hpp"

#include <utility>

#include "features/workspace/store.hpp"

namespace qm::workspace {

void add_recent_action(std::vector<RecentAction>& actions, RecentAction action) {
    if (!actions.empty()) {
        const RecentAction& last = actions.back();
        // Just the newest entry is compared: A, A leaves one entry, but A, B, A keeps all three.
        if (last.op == action.op && last.repo == action.repo && last.detail == action.detail) actions.pop_back();
    }
    actions.push_back(std::move(action));
    // Usually one entry goes; a loaded list of 30 grows to 31 here and loses its first six.
    if (actions.size() > kMaxRecentActions)
        actions.erase(actions.begin(), actions.begin() + static_cast<std::ptrdiff_t>(actions.size() - kMaxRecentActions));
}

void push_recent_action(const RecentAction& action) {
    auto access = lock_workspace_store();
    add_recent_action(access.store.recent_actions, action);
    workspace_store_save(access.store);
}

std::vector<RecentAction> recent_actions_get() {
    auto access = read_workspace_store();
    return access.store.recent_actions;
}

}  // namespace qm::workspace
