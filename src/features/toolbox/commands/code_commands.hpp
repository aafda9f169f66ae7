#pragma once
// The toolbox's code tools: search in one repository, codemods and literal refactors across
// repositories, test suggestions and snapshots, and a file's coverage.
#include "core/call/wrapper.hpp"

namespace qm::toolbox::commands {

// `repo`, `query`: texts; `limit`: unsigned 32-bit. CodeSearchHit list.
call::Answer code_plaintext_search(call::Call& call);
// `repo`, `query`: texts; `limit`. CodeSymbolHit list.
call::Answer code_symbol_search(call::Call& call);
// `repo`, `pattern`: texts; `limit`. CodeSearchHit list.
call::Answer code_treesitter_search(call::Call& call);
// `repo`: text. CodeIntelStatus.
call::Answer code_intel_status(call::Call& call);

// `tool`, `repo`: texts; `args`: list of texts. CodemodRunResult.
call::Answer codemod_run(call::Call& call);
// `repos`: list of texts; `find`, `replace`: texts; `glob`: text or null. RefactorChange list.
call::Answer multi_repo_refactor_preview(call::Call& call);
// The same arguments. The number of files rewritten.
call::Answer multi_repo_refactor_apply(call::Call& call);

// `repo`: text; `changedFiles`: list of texts. TestImpactResult.
call::Answer test_impact(call::Call& call);
// `repo`: text. TestSnapshotFile list.
call::Answer test_snapshot_files(call::Call& call);
// `repo`, `file`: texts. CoverageOverlay.
call::Answer coverage_overlay(call::Call& call);

}  // namespace qm::toolbox::commands
