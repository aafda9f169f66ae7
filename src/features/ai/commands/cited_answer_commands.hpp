#pragma once
// Answers about one repository with citation chips, the bounded chat history of the panel, and
// the Git tutor's reading of a command line.
#include "core/call/wrapper.hpp"

namespace qm::ai::commands {

// `repo`, `question`. A CodeQaTurn ("local") from the lines holding the question's words.
call::Answer ai_qna_with_citations(call::Call& call);
// `repo`, `question`, `provider`, `model` (optional). A CodeQaTurn ("ai") from that provider.
call::Answer ai_qna_with_citations_ai(call::Call& call);
// `history`: ChatHistory. The newest 20 turns.
call::Answer ai_qna_clamp_history(call::Call& call);
// `command`. The CommandExplanation: plain English and whether it is safe as written.
call::Answer ai_tutor_explain(call::Call& call);
// `command`. The TutorAnswer: the explanation, its verdict in words, the concepts it touches.
call::Answer ai_tutor_with_citations(call::Call& call);

}  // namespace qm::ai::commands
