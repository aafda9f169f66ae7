#pragma once
// The literal half of answering questions about repositories: a question turned into a few
// search terms, the lines of a repository's source files that hold them scored and kept, the
// "path:line" citations of an AI answer, and the hits an answer cites moved to the front. No AI
// call and nothing stored: the natural-language search and the cited answers call these once per
// question and repository.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"
#include "features/ai/completion_result.hpp"

namespace qm::ai {

// Hits asked for per repository by the search and the cited answers.
inline constexpr std::size_t kSearchHitsPerRepo = 50;

// One scored line of a repository's source.
struct AiSearchNlHit {
    std::string repo;       // the repository folder as the caller gave it (lossy UTF-8)
    std::string repo_name;  // the display name the caller gave
    std::string file;       // relative to the repository folder, "/" separators
    std::uint32_t line = 0;  // from 1
    std::string preview;    // the line trimmed; over 320 characters: the first 320 and "..."
    float score = 0;        // always above 0

    bool operator==(const AiSearchNlHit&) const = default;
};
using SearchHit = AiSearchNlHit;

constexpr auto record_fields(const AiSearchNlHit*) {
    using namespace records;
    using R = AiSearchNlHit;
    return record<R>("AiSearchNlHit",
                     req("repo", &R::repo),
                     req("repo_name", &R::repo_name),
                     req("file", &R::file),
                     req("line", &R::line),
                     req("preview", &R::preview),
                     req("score", &R::score));
}

// One "path:line" an answer mentions; the path never empty, the line at least 1.
struct PathLineCitation {
    std::string path;  // "/" separators
    std::uint32_t line = 0;

    bool operator==(const PathLineCitation&) const = default;
};

constexpr auto record_fields(const PathLineCitation*) {
    using namespace records;
    return record<PathLineCitation>("PathLineCitation",
                                    req("path", &PathLineCitation::path),
                                    req("line", &PathLineCitation::line));
}

// The answer of `ai_search_nl`.
struct AiSearchNlResult {
    std::string query;
    std::string mode;  // "nl-literal"
    std::vector<AiSearchNlHit> literal_hits;  // every searched repository, best first
    std::optional<std::string> ai_explanation;
    std::vector<AiSearchNlHit> ranked;  // cited hits first, or literal_hits without an AI answer
    std::optional<std::string> note;

    bool operator==(const AiSearchNlResult&) const = default;
};

constexpr auto record_fields(const AiSearchNlResult*) {
    using namespace records;
    using R = AiSearchNlResult;
    return record<R>("AiSearchNlResult",
                     req("query", &R::query),
                     req("mode", &R::mode),
                     req("literal_hits", &R::literal_hits),
                     opt("ai_explanation", &R::ai_explanation),
                     req("ranked", &R::ranked),
                     opt("note", &R::note));
}

// The search terms of a question (callers refuse an empty question first): its pieces between
// characters that are neither letters, digits, "_" nor "-", each of at least 3 bytes,
// lower-cased, no stop word and no repeat, at most 8. When nothing qualifies, the one term is the
// whole question trimmed and lower-cased. Never empty.
std::vector<std::string> rank_search_candidates(std::string_view question);

// The pieces of a question between characters that are neither letters, digits, "_" nor "-", of
// at least 3 bytes, lower-cased, not in `stop_words`, without repeats, at most 8 in the order met.
// Empty when none qualifies.
std::vector<std::string> question_terms(std::string_view question, std::span<const std::string_view> stop_words);
inline std::vector<std::string> query_search_terms(std::string_view question) { return rank_search_candidates(question); }

// The score of one line already lower-cased: per term 1.0 when the line holds it and 0.5 more
// when it is also a whole word of the line (a run of letters and digits); 1.5 when the line holds
// all terms joined by single spaces. 0 when nothing matched.
float score_search_line(std::string_view lower_line, const std::vector<std::string>& terms);

// The first `max_hits` matching lines of the repository's source files (walk order, then line
// order), sorted by score, highest first, equal scores keeping that order. Files that cannot be
// read or are not UTF-8 are passed over; never fails.
std::vector<AiSearchNlHit> collect_search_context_files(const std::string& repo, std::string_view repo_name,
                                                        const std::vector<std::string>& terms, std::size_t max_hits);

// The "path:line" (or "path, line") citations of an answer in text order, duplicates kept;
// backslashes become "/", a line of 0 is dropped, a longer number keeps its first 7 digits.
std::vector<PathLineCitation> extract_path_line_citations(std::string_view answer);

// The hits, those the answer cites first (a citation whose path ends the hit's file and whose
// line is the hit's), each group in the given order; a copy of the hits when nothing is cited.
std::vector<AiSearchNlHit> collect_answer_citations(const std::vector<AiSearchNlHit>& hits, std::string_view answer);

// An independent copy of the hits.
inline std::vector<AiSearchNlHit> ai_search_nl_shared_step(const std::vector<AiSearchNlHit>& hits) { return hits; }

// The error's display text, over 200 characters cut to its first 200 and "...".
std::string ai_search_nl_step(const AiError& error);

}  // namespace qm::ai
