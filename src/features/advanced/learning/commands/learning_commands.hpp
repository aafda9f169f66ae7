#pragma once
// The Git learning aids.
#include "core/call/wrapper.hpp"

namespace qm::advanced::commands {

// `repo`, optional `limit`; WhatBrokeSummary.
call::Answer what_broke_summary(call::Call& call);

// CheatSheet.
call::Answer cheatsheet_get(call::Call& call);
// The ShortcutBinding rows.
call::Answer shortcut_bindings_list(call::Call& call);
// The VoiceIntent rows.
call::Answer voice_intents(call::Call& call);
// `command`; TutorExplanation.
call::Answer tutor_command_explain(call::Call& call);
// `key`; InlineExplainer, or null.
call::Answer inline_explainer_get(call::Call& call);

}  // namespace qm::advanced::commands
