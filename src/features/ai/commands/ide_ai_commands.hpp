#pragma once
// The editor's AI commands: an explanation of the selection, a question about the repository, and
// four patch proposals (docblocks, a refactor, a diagnostic's fix, tests) shown, never applied.
#include "core/call/wrapper.hpp"

namespace qm::commands_ai {

// `req`: IdeAiSelectionReq. The IdeAiAnswerResult for the selected code.
ipc::Answer ide_ai_explain_selection(ipc::Call& call);
// `req`: IdeAiRepoQuestionReq. The IdeAiAnswerResult from the repository's index by meaning.
ipc::Answer ide_ai_ask_repo_question(ipc::Call& call);
// `req`: IdeAiDocblocksReq. An IdeAiPatchProposal of documentation comments for the selection.
ipc::Answer ide_ai_generate_docblocks(ipc::Call& call);
// `req`: IdeAiRefactorSelectionReq. An IdeAiPatchProposal refactoring the selection.
ipc::Answer ide_ai_refactor_selection(ipc::Call& call);
// `req`: IdeAiFixDiagnosticReq. An IdeAiPatchProposal fixing one diagnostic.
ipc::Answer ide_ai_fix_diagnostic(ipc::Call& call);
// `req`: IdeAiGenerateTestsReq. An IdeAiPatchProposal adding tests for the selection.
ipc::Answer ide_ai_generate_tests(ipc::Call& call);

}  // namespace qm::commands_ai
