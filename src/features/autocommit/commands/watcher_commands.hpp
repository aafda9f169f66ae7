#pragma once
// The auto-commit commands of the Automate screen: watching a repository, its status and policy,
// trying an auto-stage pattern, cancelling a pending push, and applying the identity and signing.
#include "core/call/wrapper.hpp"

namespace qm::commands_commit_automation {

// `repo`: refuses an unreadable policy ("The automatic rules for this repository could not be
// read. ..."), committing on save off and messages set to "none"; otherwise starts the watcher,
// puts the repository on the watch list and answers null.
ipc::Answer autocommit_watcher_start(ipc::Call& call);
// `repo`: stops its watcher (if any), takes it off the watch list, answers null.
ipc::Answer autocommit_watcher_stop(ipc::Call& call);
// `repo`: AutoCommitWatcherStatus.
ipc::Answer autocommit_watcher_status(ipc::Call& call);
// `repo`: the policy and the reason it could not be read ({policy, error}).
ipc::Answer autocommit_policy_load(ipc::Call& call);
// `relPath`, `pattern`: whether the pattern matches the path.
ipc::Answer autocommit_match_rule(ipc::Call& call);
// `repo`: true when a pending push was cancelled.
ipc::Answer autocommit_push_cancel(ipc::Call& call);
// `repo`: the identity applied ({name, email}, both null when none is set).
ipc::Answer autocommit_identity_apply(ipc::Call& call);
// `repo`: whether commit signing is now configured.
ipc::Answer autocommit_signing_apply(ipc::Call& call);

}  // namespace qm::commands_commit_automation
