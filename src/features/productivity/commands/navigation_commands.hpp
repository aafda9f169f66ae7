#pragma once
// The navigation commands: a workspace's sort mode and hand-made order, the hotkey slots 1 to 9,
// what a drop onto the application holds, one list of recent actions and repository windows.
#include "core/call/wrapper.hpp"

namespace qm::commands_repo_navigation {

ipc::Answer prod_repo_sort_mode_set(ipc::Call& call);
ipc::Answer prod_repo_order_set(ipc::Call& call);
ipc::Answer prod_hotkey_slot_set(ipc::Call& call);
ipc::Answer prod_hotkey_slot_clear(ipc::Call& call);
ipc::Answer prod_hotkey_slots_list(ipc::Call& call);
ipc::Answer prod_hotkey_resolve(ipc::Call& call);
ipc::Answer prod_drop_classify(ipc::Call& call);
ipc::Answer prod_recall_unified(ipc::Call& call);
ipc::Answer prod_window_open_for_repo(ipc::Call& call);

}  // namespace qm::commands_repo_navigation
