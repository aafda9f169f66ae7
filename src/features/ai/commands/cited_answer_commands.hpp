#pragma once
// Answers about one repository with citation chips, the bounded chat history of the panel, and
// the Git tutor's reading of a command line.
#include "core/call/wrapper.hpp"

namespace qm::commands_ai {

// `repo`, `question`. A CodeQaTurn ("local") from the lines holding the question's words.
ipc::Answer ai_qna_with_citations(ipc::Call& call);
// `repo`, `question`, `provider`, `model` (optional). A CodeQaTurn ("ai") from that provider.
ipc::Answer ai_qna_with_citations_ai(ipc::Call& call);
// `history`: ChatHistory. The newest 20 turns.
ipc::Answer ai_qna_clamp_history(ipc::Call& call);
// `command`. The CommandExplanation: plain English and whether it is safe as written.
ipc::Answer ai_tutor_explain(ipc::Call& call);
// `command`. The TutorAnswer: the explanation, its verdict in words, the concepts it touches.
ipc::Answer ai_tutor_with_citations(ipc::Call& call);

}  // namespace qm::commands_ai
