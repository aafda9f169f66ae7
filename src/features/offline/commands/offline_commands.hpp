#pragma once
// The offline-mode commands: the state of the offline queue, the switch, dropping one entry and
// replaying the queue. Their bodies run on the command's own task.
#include <span>

#include "core/call/wrapper.hpp"

namespace qm::offline::commands {

// No arguments; the OfflineState.
call::Answer offline_queue_state(call::Call& call);
// `enabled` (boolean); switches offline mode, saves, answers the new value.
call::Answer offline_queue_set_enabled(call::Call& call);
// `id` (string); removes every entry with that id, saves, answers the OfflineState.
call::Answer offline_queue_drop(call::Call& call);
// No arguments; replays the queue through the runner without the offline gate and answers the
// OfflineReplayResult.
call::Answer offline_queue_replay(call::Call& call);

}  // namespace qm::offline::commands
