#pragma once
// The editor's AI commands: an explanation of the selection, a question about the repository, and
// four patch proposals (docblocks, a refactor, a diagnostic's fix, tests) shown, never applied.
#include "core/call/wrapper.hpp"

namespace qm::ai::commands {

// `req`: IdeAiSelectionReq. The IdeAiAnswerResult for the selected code.
call::Answer ide_ai_explain_selection(call::Call& call);
// `req`: IdeAiRepoQuestionReq. The IdeAiAnswerResult from the repository's index by meaning.
call::Answer ide_ai_ask_repo_question(call::Call& call);
// `req`: IdeAiDocblocksReq. An IdeAiPatchProposal of documentation comments for the selection.
call::Answer ide_ai_generate_docblocks(call::Call& call);
// `req`: IdeAiRefactorSelectionReq. An IdeAiPatchProposal refactoring the selection.
call::Answer ide_ai_refactor_selection(call::Call& call);
// `req`: IdeAiFixDiagnosticReq. An IdeAiPatchProposal fixing one diagnostic.
call::Answer ide_ai_fix_diagnostic(call::Call& call);
// `req`: IdeAiGenerateTestsReq. An IdeAiPatchProposal adding tests for the selection.
call::Answer ide_ai_generate_tests(call::Call& call);

}  // namespace qm::ai::commands
