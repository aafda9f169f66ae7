#pragma once
// Noting a finished repository operation among the user's recent actions without making the
// command wait for the workspace store.
#include <future>
#include <string>

namespace qm::workspace {

// Stamps the current time (milliseconds, UTC), queues the action {ts, op, repo, detail} and hands
// one blocking-pool job that adds the queued actions to the workspace store's recent actions
// (push_recent_action) in the order they were queued, then returns at once: two actions noted
// one after the other land in that order, whichever job runs first. The job never fails towards
// the caller: a failure to save is logged as the warning "a recent action was not saved: {}".
// The returned future tells when this action has been written (commands drop it).
// Callers: repo_commit ("commit", the message's summary), repo_checkout ("switch", the branch).
std::future<void> record_recent_action_async(const std::string& op, const std::string& repo, const std::string& detail);

}  // namespace qm::workspace
