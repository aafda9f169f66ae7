#pragma once
// Noting a finished repository operation among the user's recent actions without making the
// command wait for the workspace store.
#include <future>
#include <string>

namespace qm::workspace {

// Stamps the current time (milliseconds, UTC) and hands one blocking-pool job that adds the
// action {ts, op, repo, detail} to the workspace store's recent actions (push_recent_action),
// then returns at once. The job never fails towards the caller: a failure to save is logged as
// the warning "a recent action was not saved: {}". The returned future only tells when the job
// has ended (commands drop it; nothing orders two such jobs).
// Callers: repo_commit ("commit", the message's summary), repo_checkout ("switch", the branch).
std::future<void> record_recent_action_async(const std::string& op, const std::string& repo, const std::string& detail);

}  // namespace qm::workspace
