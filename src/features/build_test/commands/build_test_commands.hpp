#pragma once
// Build and test in a repository and across repositories: toolchain detection, lint and test
// runs, tasks and their streamed runs, the plain editor's file access, the terminal launch, the
// multi-repository search, builds, lints and smoke scripts.
#include "core/call/wrapper.hpp"

namespace qm::commands_build_test {

// `repo`: text. Toolchain.
ipc::Answer toolchain_detect(ipc::Call& call);
// `repo`: text; `cmd`: list of texts or null; `autoFix`: boolean. LintRunReply.
ipc::Answer repo_lint_run(ipc::Call& call);
// `repo`: text; `cmd`: list of texts or null. TestRunReply.
ipc::Answer repo_test_run(ipc::Call& call);
// `repo`: text. RepoTasksGrouped.
ipc::Answer repo_tasks_grouped(ipc::Call& call);
// `runId`, `repo`, `command`: texts; `extraEnv`: object of texts or null. TaskRunResult, after
// "task_run:line" and "task_run:exit" events.
ipc::Answer task_run_stream(ipc::Call& call);
// `repo`: text. TerminalLaunch.
ipc::Answer repo_terminal_open(ipc::Call& call);
// `repoPath`, `relPath`: texts. EditorFile.
ipc::Answer editor_open(ipc::Call& call);
// `repoPath`, `relPath`, `content`: texts; `eol`: "lf", "crlf", "cr" or "unknown"; `hasBom`:
// boolean; `mode`: number or null. EditorSaveResult.
ipc::Answer editor_save(ipc::Call& call);
// `query`: text; `repos`: list of texts; `caseInsensitive`, `regexMode`: booleans. GrepResult.
ipc::Answer multi_repo_grep(ipc::Call& call);
// The same arguments. GrepSummary.
ipc::Answer multi_repo_grep_summary(ipc::Call& call);
// `repos`, `cmd`: lists of texts. RepoRunEntry list with TestRunResult.
ipc::Answer multi_repo_build(ipc::Call& call);
// `repos`, `cmd`: lists of texts; `autoFix`: boolean. LintRunSummary.
ipc::Answer multi_repo_lint(ipc::Call& call);
// `repos`: list of texts. RepoSmokeScripts list.
ipc::Answer multi_repo_smoke_list(ipc::Call& call);
// `repos`: list of texts; `scriptName`: text. RepoRunEntry list with SmokeRunResult.
ipc::Answer multi_repo_smoke_run(ipc::Call& call);

}  // namespace qm::commands_build_test
