/*
 * Keeps the workspace store's list of recent actions short and free of immediate repeats.
 * push_recent_action reads the list from the locked store, lets add_recent_action change this
 * copy, then puts it back and saves. add_recent_action itself touches just the vector it is given
 * and needs no lock.
 */
#include "workspace/recent_actions.hpp"

#include <utility>

#include "error/app_error.hpp"
#include "records/read_error.hpp"
#include "workspace/store.hpp"

namespace qm::workspace {

void add_recent_action(std::vector<RecentAction>& actions, RecentAction action) {
    if (!actions.empty()) {
        const RecentAction& last = actions.back();
        // Compares with the last entry alone: A, A becomes one A, while A, B, A stays three
        // entries.
        if (last.op == action.op && last.repo == action.repo && last.detail == action.detail) actions.pop_back();
    }
    // The action was taken by value, so it survives the pop_back even if the caller passed an
    // element of this list.
    actions.push_back(std::move(action));
    // Cuts from the front, where the oldest are, and copes with a longer list too: 30 entries lose
    // five.
    if (actions.size() > kMaxRecentActions)
        actions.erase(actions.begin(), actions.begin() + static_cast<std::ptrdiff_t>(actions.size() - kMaxRecentActions));
}

void push_recent_action(const RecentAction& action) {
    // Held to the end of the function, so no other writer can slip in between reading the list and
    // saving it.
    auto access = lock_workspace_store();
    std::vector<RecentAction> actions;
    try {
        actions = access.store.recent_actions();
    } catch (const records::ReadError& e) {
        // A list that cannot be read ends the call here, before the store is changed or saved.
        throw AppError::json(e.what());
    }
    add_recent_action(actions, action);
    // Has to come before the save, which writes out what the store holds at that moment.
    access.store.set_recent_actions(actions);
    workspace_store_save(access.store);
}

}  // namespace qm::workspace
