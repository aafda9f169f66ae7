#pragma once
// The delayed push after an automatic commit, and the pull request that may follow it. A newer
// commit or the user cancels a push that still waits; once its delay has run out the current
// branch is pushed to "origin" through the push gate, unless it is detached, protected or not a
// plain branch name. After a successful push one pull request per branch may be opened on the
// forge that hosts "origin". Everything reports through "autocommit::" events only.
#include <cstdint>
#include <memory>
#include <string>

#include "features/autocommit/runtime.hpp"

namespace qm::autocommit {

inline constexpr std::size_t kPrOpenedKept = 500;

// Cancels any pending push of the repository, records a new one with a fresh id, starts its task
// and emits "autocommit::push_scheduled" {repo, id, delay_ms}. Never fails.
void schedule_auto_push(const std::shared_ptr<AutoCommitRuntime>& runtime, const std::string& repo,
                        std::uint32_t delay_ms);

// Removes and wakes the repository's pending push: true when there was one.
bool cancel_pending_push(AutoCommitRuntime& runtime, const std::string& repo);

// The detached push task (see the file comment).
void autocommit_push_task(const std::shared_ptr<AutoCommitRuntime>& runtime, const std::string& repo,
                          const std::string& id, std::uint32_t delay_ms,
                          const std::shared_ptr<timing::WakeSignal>& cancel);

// Appends the key ("{repo}::{branch}") to the watch list's `pr_opened`, keeping the newest 500.
void record_pr_opened(const std::string& key);

// The body of a pull request whose description could not be written.
std::string fixed_pr_body(const std::string& head, const std::string& base);

}  // namespace qm::autocommit
