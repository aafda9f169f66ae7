#pragma once
// Answers about one repository with citation chips: a literal search of its source and text
// files for the question's words (no model asked), or the user's AI provider asked with the
// chips checked against the files; and the chat history the panel keeps, bounded.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/call/call.hpp"
#include "features/ai/answers/cited_answer_records.hpp"
#include "features/ai/assist/repo_source_files.hpp"
#include "features/ai/assist/what_broke.hpp"  // the line previews citations share

namespace qm::ai {

inline constexpr std::size_t kRepoAnswerHitsCollected = 36;
inline constexpr std::size_t kRepoAnswerHitsKept = 12;
inline constexpr std::size_t kRepoAnswerHitsListed = 5;
inline constexpr std::size_t kRepoAnswerLineBytes = 800;
inline constexpr std::size_t kChatHistoryTurns = 20;

// The files the literal answer reads: the source walk's files of the 35 extensions, at most
// 512 KiB each.
std::vector<SourceFile> walk_repo_files(const std::filesystem::path& root);

// The search terms of a question (the answer's own stop words); empty when none qualifies.
std::vector<std::string> repo_answer_terms(std::string_view question);

// The lines holding the question's words, best first: each term found in the lower-cased line
// adds 1 + 0.05 x its length; lines over 800 bytes are passed over; reading stops at the 36th
// hit and 12 are kept. Throws AppError RepoNotFound when the path does not exist.
std::vector<CodeCitation> search_repo_text(const std::string& repo, std::string_view question);

// The answer text of a local answer with at least one hit.
std::string local_cited_answer_text(std::string_view question, const std::vector<CodeCitation>& hits);

// The commands' bodies. Both throw Invalid "question is empty" for a blank question. Blocking.
CodeQaTurn ai_qna_with_citations(const std::string& repo, std::string_view question);
CodeQaTurn ai_qna_with_citations_ai(const std::shared_ptr<call::AppHandle>& app, const std::string& repo,
                                    std::string_view question, const std::string& provider,
                                    const std::optional<std::string>& model);

// The newest 20 turns, in their order.
ChatHistory ai_qna_clamp_history(ChatHistory history);

}  // namespace qm::ai
