#pragma once
// The offline-mode commands: the state of the offline queue, the switch, dropping one entry and
// replaying the queue. Their bodies run on the command's own task.
#include <span>

#include "core/call/wrapper.hpp"

namespace qm::commands_advanced_settings {

// No arguments; the OfflineState.
ipc::Answer offline_queue_state(ipc::Call& call);
// `enabled` (boolean); switches offline mode, saves, answers the new value.
ipc::Answer offline_queue_set_enabled(ipc::Call& call);
// `id` (string); removes every entry with that id, saves, answers the OfflineState.
ipc::Answer offline_queue_drop(ipc::Call& call);
// No arguments; replays the queue through the runner without the offline gate and answers the
// OfflineReplayResult.
ipc::Answer offline_queue_replay(ipc::Call& call);

}  // namespace qm::commands_advanced_settings
