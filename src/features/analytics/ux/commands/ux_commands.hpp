#pragma once
// The interface helpers' commands: recently closed tabs, the quick switcher, blame at a line,
// rename pairs, pasted stack traces and drop classification.
#include "core/call/wrapper.hpp"

namespace qm::analytics::commands {

call::Answer ux_closed_tabs_push(call::Call& call);
call::Answer ux_closed_tabs_pop(call::Call& call);
call::Answer ux_closed_tabs_list(call::Call& call);

call::Answer ux_quick_switch_index(call::Call& call);
call::Answer ux_blame_at_line(call::Call& call);
call::Answer ux_blame_dev_easter(call::Call& call);
call::Answer ux_rename_pairs(call::Call& call);

call::Answer ux_paste_stacktrace(call::Call& call);
call::Answer ux_dnd_classify(call::Call& call);

}  // namespace qm::analytics::commands
