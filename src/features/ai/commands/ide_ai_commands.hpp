#pragma once
// The editor's AI commands: an explanation of the selection and a question about the repository.
#include "core/call/wrapper.hpp"

namespace qm::commands_ai {

// `req`: IdeAiSelectionReq. The IdeAiAnswerResult for the selected code.
ipc::Answer ide_ai_explain_selection(ipc::Call& call);
// `req`: IdeAiRepoQuestionReq. The IdeAiAnswerResult from the repository's index by meaning.
ipc::Answer ide_ai_ask_repo_question(ipc::Call& call);

}  // namespace qm::commands_ai
