#pragma once
// The editor's two answer commands: an explanation of the selected code, and an answer to a
// question about the repository from its index by meaning (built first when the repository has
// none usable). Both answer in prose with citations; neither changes a file.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/call/call.hpp"
#include "features/ai/ide/ide_ai_answer_records.hpp"
#include "features/ai/ide/ide_ai_request_records.hpp"

namespace qm::ai {

inline constexpr std::string_view kExplainSelectionFeature = "ide-ai-explain-selection";
inline constexpr std::string_view kRepoQuestionFeature = "ide-ai-repo-question";
inline constexpr std::uint32_t kIndexedContextHits = 8;

struct IndexedContext {
    std::vector<IdeAiContextSource> sources;  // best first
    std::string text;                         // "[n] file:line score 0.000\npreview\n\n" each, cut
};

// The best 8 hits of the index for the question; when the search fails (no index, another
// version, a damaged file) the index is built once and searched again. Throws the build's or the
// second search's AppError. Blocking.
IndexedContext gather_indexed_context(std::string_view repo_root, std::string_view question);

// The answer and citations of a reply: the JSON object read as an AnswerPayload, its answer when
// not blank (else the whole reply trimmed, citations kept); a reply without a readable object
// gives itself trimmed and no citations. Never fails.
AnswerPayload parse_ide_ai_answer(std::string_view reply);

// The prompts, filled.
std::string explain_selection_prompt(const IdeAiSelectionReq& req, std::string_view rel_path, std::string_view language,
                                     std::string_view selection, std::string_view window);
std::string repo_question_prompt(std::string_view repo_root, std::string_view question, std::string_view context);

// The commands' bodies, in their order of checks. Blocking: run them on the blocking pool.
IdeAiAnswerResult ide_ai_explain_selection(const std::shared_ptr<call::AppHandle>& app, const IdeAiSelectionReq& req);
IdeAiAnswerResult ide_ai_ask_repo_question(const std::shared_ptr<call::AppHandle>& app,
                                           const IdeAiRepoQuestionReq& req);

}  // namespace qm::ai
