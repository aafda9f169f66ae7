#pragma once
// The toolbox's release tools: dependency-bot, change-note and release-tool setups, version
// advice, commit lint, and managed Git hooks.
#include "core/call/wrapper.hpp"

namespace qm::commands_toolbox {

// `repo`: text. DependencyBotStatus list (never empty).
ipc::Answer renovate_dependabot_status(ipc::Call& call);
// `repo`: text. ChangesetEntry list.
ipc::Answer changesets_status(ipc::Call& call);
// `repo`: text. ReleasePleaseStatus.
ipc::Answer release_please_status(ipc::Call& call);
// `current`: text; `commits`: list of texts. SemverAdvice.
ipc::Answer semver_advise(ipc::Call& call);
// `message`: text. CommitLintResult.
ipc::Answer commit_lint(ipc::Call& call);
// `repo`, `hook`, `command`: texts. ManagedHookStatus.
ipc::Answer managed_git_hook_install(ipc::Call& call);
// `repo`, `hook`: texts. ManagedHookStatus.
ipc::Answer managed_git_hook_status(ipc::Call& call);
// `repo`, `hook`: texts. ManagedHookStatus.
ipc::Answer managed_git_hook_uninstall(ipc::Call& call);

}  // namespace qm::commands_toolbox
