#pragma once
// The recent actions of the workspace store: a short list of the last things the user did (a
// commit, a branch switch, whatever the front end reports), oldest first, at most 25.
#include <cstddef>
#include <vector>

#include "features/workspace/records.hpp"

namespace qm::workspace {

inline constexpr std::size_t kMaxRecentActions = 25;

// Appends `action` to the list: an identical last entry (same op, repo and detail; the time is
// not compared) is dropped first, so repeating an action moves it to the end with its new time;
// then the oldest entries go until at most 25 remain.
void add_recent_action(std::vector<RecentAction>& actions, RecentAction action);

// add_recent_action on the process-wide store, saved to workspace.json, all under the store's
// write lock. Takes the lock itself: the caller holds none.
// Throws the save's AppError; the change then stays in memory and goes out with the next save.
void push_recent_action(const RecentAction& action);

// A copy of the list as stored, oldest first (a hand-written file may hold more than 25 until
// the next push).
std::vector<RecentAction> recent_actions_get();

}  // namespace qm::workspace
