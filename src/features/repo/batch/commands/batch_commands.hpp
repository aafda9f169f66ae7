#pragma once
// Running one operation over many repositories from the window (features/repo/batch/batch_runner.hpp).
#include "core/call/wrapper.hpp"

namespace qm::repo::commands {

// `op` (BatchOp object), `paths` (list of strings): null once every repository has ended; sends
// "batch::progress" per repository and step, then "batch::done" with the operation's label.
call::Answer batch_run(call::Call& call);

// Skips the repositories of running batches whose turn has not come yet; null at once.
call::Answer batch_stop(call::Call& call);

}  // namespace qm::repo::commands
