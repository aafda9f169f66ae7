#pragma once
// The toolbox's code tools: search in one repository, codemods and literal refactors across
// repositories, test suggestions and snapshots, and a file's coverage.
#include "core/call/wrapper.hpp"

namespace qm::commands_toolbox {

// `repo`, `query`: texts; `limit`: unsigned 32-bit. CodeSearchHit list.
ipc::Answer code_plaintext_search(ipc::Call& call);
// `repo`, `query`: texts; `limit`. CodeSymbolHit list.
ipc::Answer code_symbol_search(ipc::Call& call);
// `repo`, `pattern`: texts; `limit`. CodeSearchHit list.
ipc::Answer code_treesitter_search(ipc::Call& call);
// `repo`: text. CodeIntelStatus.
ipc::Answer code_intel_status(ipc::Call& call);

// `tool`, `repo`: texts; `args`: list of texts. CodemodRunResult.
ipc::Answer codemod_run(ipc::Call& call);
// `repos`: list of texts; `find`, `replace`: texts; `glob`: text or null. RefactorChange list.
ipc::Answer multi_repo_refactor_preview(ipc::Call& call);
// The same arguments. The number of files rewritten.
ipc::Answer multi_repo_refactor_apply(ipc::Call& call);

// `repo`: text; `changedFiles`: list of texts. TestImpactResult.
ipc::Answer test_impact(ipc::Call& call);
// `repo`: text. TestSnapshotFile list.
ipc::Answer test_snapshot_files(ipc::Call& call);
// `repo`, `file`: texts. CoverageOverlay.
ipc::Answer coverage_overlay(ipc::Call& call);

}  // namespace qm::commands_toolbox
