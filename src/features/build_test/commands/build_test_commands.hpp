#pragma once
// Build and test in a repository and across repositories: toolchain detection, lint and test
// runs, tasks and their streamed runs, the plain editor's file access, the terminal launch, the
// multi-repository search, builds, lints and smoke scripts.
#include "core/call/wrapper.hpp"

namespace qm::build_test::commands {

// `repo`: text. Toolchain.
call::Answer toolchain_detect(call::Call& call);
// `repo`: text; `cmd`: list of texts or null; `autoFix`: boolean. LintRunReply.
call::Answer repo_lint_run(call::Call& call);
// `repo`: text; `cmd`: list of texts or null. TestRunReply.
call::Answer repo_test_run(call::Call& call);
// `repo`: text. RepoTasksGrouped.
call::Answer repo_tasks_grouped(call::Call& call);
// `runId`, `repo`, `command`: texts; `extraEnv`: object of texts or null; `confirmed`: boolean
// or null (the user saw the line). TaskRunResult, after
// "task_run:line" and "task_run:exit" events.
call::Answer task_run_stream(call::Call& call);
// `runId`: text. True when a streamed run with that identifier was told to end.
call::Answer task_run_cancel(call::Call& call);
// `repo`: text. TerminalLaunch.
call::Answer repo_terminal_open(call::Call& call);
// `repoPath`, `relPath`: texts. EditorFile.
call::Answer editor_open(call::Call& call);
// `repoPath`, `relPath`, `content`: texts; `eol`: "lf", "crlf", "cr" or "unknown"; `hasBom`:
// boolean; `mode`: number or null. EditorSaveResult.
call::Answer editor_save(call::Call& call);
// `query`: text; `repos`: list of texts; `caseInsensitive`, `regexMode`: booleans. GrepResult.
call::Answer multi_repo_grep(call::Call& call);
// The same arguments. GrepSummary.
call::Answer multi_repo_grep_summary(call::Call& call);
// `repos`, `cmd`: lists of texts. RepoRunEntry list with TestRunResult.
call::Answer multi_repo_build(call::Call& call);
// `repos`, `cmd`: lists of texts; `autoFix`: boolean. LintRunSummary.
call::Answer multi_repo_lint(call::Call& call);
// `repos`: list of texts. RepoSmokeScripts list.
call::Answer multi_repo_smoke_list(call::Call& call);
// `repos`: list of texts; `scriptName`: text. RepoRunEntry list with SmokeRunResult.
call::Answer multi_repo_smoke_run(call::Call& call);

}  // namespace qm::build_test::commands
