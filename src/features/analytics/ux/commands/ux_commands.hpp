#pragma once
// The interface helpers' commands: recently closed tabs, the quick switcher, blame at a line,
// rename pairs, pasted stack traces and drop classification.
#include "core/call/wrapper.hpp"

namespace qm::commands_ux {

ipc::Answer ux_closed_tabs_push(ipc::Call& call);
ipc::Answer ux_closed_tabs_pop(ipc::Call& call);
ipc::Answer ux_closed_tabs_list(ipc::Call& call);

ipc::Answer ux_quick_switch_index(ipc::Call& call);
ipc::Answer ux_blame_at_line(ipc::Call& call);
ipc::Answer ux_blame_dev_easter(ipc::Call& call);
ipc::Answer ux_rename_pairs(ipc::Call& call);

ipc::Answer ux_paste_stacktrace(ipc::Call& call);
ipc::Answer ux_dnd_classify(ipc::Call& call);

}  // namespace qm::commands_ux
