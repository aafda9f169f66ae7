#pragma once
// The toolbox's release tools: dependency-bot, change-note and release-tool setups, version
// advice, commit lint, and managed Git hooks.
#include "core/call/wrapper.hpp"

namespace qm::toolbox::commands {

// `repo`: text. DependencyBotStatus list (never empty).
call::Answer renovate_dependabot_status(call::Call& call);
// `repo`: text. ChangesetEntry list.
call::Answer changesets_status(call::Call& call);
// `repo`: text. ReleasePleaseStatus.
call::Answer release_please_status(call::Call& call);
// `current`: text; `commits`: list of texts. SemverAdvice.
call::Answer semver_advise(call::Call& call);
// `message`: text. CommitLintResult.
call::Answer commit_lint(call::Call& call);
// `repo`, `hook`, `command`: texts. ManagedHookStatus.
call::Answer managed_git_hook_install(call::Call& call);
// `repo`, `hook`: texts. ManagedHookStatus.
call::Answer managed_git_hook_status(call::Call& call);
// `repo`, `hook`: texts. ManagedHookStatus.
call::Answer managed_git_hook_uninstall(call::Call& call);

}  // namespace qm::toolbox::commands
