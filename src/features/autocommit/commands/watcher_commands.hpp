#pragma once
// The auto-commit commands of the Automate screen: watching a repository, its status and policy,
// trying an auto-stage pattern, cancelling a pending push, and applying the identity and signing.
#include "core/call/wrapper.hpp"

namespace qm::autocommit::commands {

// `repo`: refuses an unreadable policy ("The automatic rules for this repository could not be
// read. ..."), committing on save off and messages set to "none"; otherwise starts the watcher,
// puts the repository on the watch list and answers null.
call::Answer autocommit_watcher_start(call::Call& call);
// `repo`: stops its watcher (if any), takes it off the watch list, answers null.
call::Answer autocommit_watcher_stop(call::Call& call);
// `repo`: AutoCommitWatcherStatus.
call::Answer autocommit_watcher_status(call::Call& call);
// `repo`: the policy and the reason it could not be read ({policy, error}).
call::Answer autocommit_policy_load(call::Call& call);
// `relPath`, `pattern`: whether the pattern matches the path.
call::Answer autocommit_match_rule(call::Call& call);
// `repo`: true when a pending push was cancelled.
call::Answer autocommit_push_cancel(call::Call& call);
// `repo`: the identity applied ({name, email}, both null when none is set).
call::Answer autocommit_identity_apply(call::Call& call);
// `repo`: whether commit signing is now configured.
call::Answer autocommit_signing_apply(call::Call& call);

}  // namespace qm::autocommit::commands
