#pragma once
// An answer to a question about one repository that cites its files: the literal search finds
// the best lines, the model is shown the first of them and asked to cite file:line, and only the
// citations that point at a file it was shown are kept. With nothing found the model is still
// asked, and the answer says that it comes from general knowledge.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/call/call.hpp"
#include "core/records/fields.hpp"
#include "features/ai/assist/search.hpp"

namespace qm::ai {

inline constexpr std::size_t kCitedAnswerPromptHits = 15;

struct AnswerCitation {
    std::string repo;  // the repository path as the caller gave it
    std::string file;  // the matched hit's file
    std::uint32_t line = 0;  // the line the answer named

    bool operator==(const AnswerCitation&) const = default;
};

constexpr auto record_fields(const AnswerCitation*) {
    using namespace records;
    using R = AnswerCitation;
    return record<R>("AnswerCitation", req("repo", &R::repo), req("file", &R::file), req("line", &R::line));
}

struct CitedAnswer {
    std::string question;  // trimmed
    std::string answer;
    std::vector<AnswerCitation> citations;  // in the answer's order, no repeats
    std::optional<std::string> used_provider;
    std::optional<std::string> note;

    bool operator==(const CitedAnswer&) const = default;
};

constexpr auto record_fields(const CitedAnswer*) {
    using namespace records;
    using R = CitedAnswer;
    return record<R>("CitedAnswer", req("question", &R::question), req("answer", &R::answer),
                     req("citations", &R::citations), opt("used_provider", &R::used_provider), opt("note", &R::note));
}

// The name the prompt gives a repository: the last component of the path when it is an ordinary
// name in UTF-8; "repo" otherwise (a path ending in ".." or ".", the root, the empty path).
std::string cited_answer_repo_name(std::string_view repo);

// The user prompt for the hits (only the first 15 are shown).
std::string cited_answer_prompt(std::string_view repo_name, std::string_view question,
                                const std::vector<AiSearchNlHit>& hits);

// The citations of `text` that point at one of the first 15 hits: for each file:line in text
// order, the first such hit whose file ends with the cited path gives the file, the answer gives
// the line; a file and line already listed is not listed again.
std::vector<AnswerCitation> checked_citations(std::string_view repo, const std::vector<AiSearchNlHit>& hits,
                                              std::string_view text);

// Checks in this order: the question (Invalid "question is empty"), the provider (Invalid
// "unknown provider"), the repository folder (RepoNotFound); then one completion, whose failure
// is AppError Other with the engine's text. Synchronous: run it on the blocking pool.
CitedAnswer answer_with_citations(const std::shared_ptr<call::AppHandle>& app, const std::string& repo,
                                  std::string_view question, const std::string& provider,
                                  const std::optional<std::string>& model);

}  // namespace qm::ai
