#pragma once
// The recent actions of the workspace store: a short list of the last things the user did (a
// commit, a branch switch, whatever the front end reports), oldest first, at most 25.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/fields.hpp"

namespace qm::workspace {

struct RecentAction {
    std::int64_t ts = 0;  // milliseconds since the Unix epoch
    std::string op;       // a short word chosen by the caller: "commit", "switch", ...
    std::optional<std::string> repo;
    std::optional<std::string> detail;

    bool operator==(const RecentAction&) const = default;
};

constexpr auto record_fields(const RecentAction*) {
    using namespace records;
    using R = RecentAction;
    return record<R>("RecentAction", req("ts", &R::ts), req("op", &R::op), opt("repo", &R::repo),
                     opt("detail", &R::detail));
}

inline constexpr std::size_t kMaxRecentActions = 25;

// Appends `action` to the list: an identical last entry (same op, repo and detail; the time is
// not compared) is dropped first, so repeating an action moves it to the end with its new time;
// then the oldest entries go until at most 25 remain.
void add_recent_action(std::vector<RecentAction>& actions, RecentAction action);

// add_recent_action on the process-wide store, saved to workspace.json, all under the store's
// write lock. Takes the lock itself: the caller holds none.
// Throws the save's AppError; the change then stays in memory and goes out with the next save.
void push_recent_action(const RecentAction& action);

}  // namespace qm::workspace
