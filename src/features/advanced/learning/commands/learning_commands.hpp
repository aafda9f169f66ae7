#pragma once
// The Git learning aids.
#include "core/call/wrapper.hpp"

namespace qm::advanced::commands {

// `repo`, optional `limit`; WhatBrokeSummary.
ipc::Answer what_broke_summary(ipc::Call& call);

// CheatSheet.
ipc::Answer cheatsheet_get(ipc::Call& call);
// The ShortcutBinding rows.
ipc::Answer shortcut_bindings_list(ipc::Call& call);
// The VoiceIntent rows.
ipc::Answer voice_intents(ipc::Call& call);
// `command`; TutorExplanation.
ipc::Answer tutor_command_explain(ipc::Call& call);
// `key`; InlineExplainer, or null.
ipc::Answer inline_explainer_get(ipc::Call& call);

}  // namespace qm::advanced::commands
