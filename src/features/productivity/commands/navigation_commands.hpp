#pragma once
// The navigation commands: a workspace's sort mode and hand-made order, the hotkey slots 1 to 9,
// what a drop onto the application holds, one list of recent actions and repository windows.
#include "core/call/wrapper.hpp"

namespace qm::productivity::commands {

call::Answer prod_repo_sort_mode_set(call::Call& call);
call::Answer prod_repo_order_set(call::Call& call);
call::Answer prod_hotkey_slot_set(call::Call& call);
call::Answer prod_hotkey_slot_clear(call::Call& call);
call::Answer prod_hotkey_slots_list(call::Call& call);
call::Answer prod_hotkey_resolve(call::Call& call);
call::Answer prod_drop_classify(call::Call& call);
call::Answer prod_recall_unified(call::Call& call);
call::Answer prod_window_open_for_repo(call::Call& call);

}  // namespace qm::productivity::commands
