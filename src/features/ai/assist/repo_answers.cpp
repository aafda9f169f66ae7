/*
 * Answers a question about a repository in one of two ways, both returning the same kind of turn.
 * The local way scores file lines by the question's words and formats the best ones as text. The
 * AI way delegates to answer_with_citations and adds a line preview to each citation it returns.
 * Both trim the question first and stamp the turn with its mode and time. The history helper is
 * separate and only bounds a list of turns.
 */
#include "features/ai/assist/repo_answers.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"
#include "features/ai/assist/cited_answer.hpp"
#include "features/ai/assist/search.hpp"

namespace qm::ai {

namespace fs = std::filesystem;

namespace {

// Words kept from serving as search terms. The declared size must match the list: a larger number
// would pad the array with empty words.
constexpr std::array<std::string_view, 43> kStopWords = {
    "the",   "and",  "for",  "with",     "that", "this", "from", "where", "what", "when", "how",
    "why",   "are",  "was",  "were",     "has",  "have", "had",  "but",   "not",  "any",  "all",
    "set",   "get",  "use",  "let",      "var",  "const", "fn",  "function", "def", "class", "you",
    "your",  "our",  "they", "them",     "into", "over", "under", "code", "file", "line"};

std::int64_t now_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Returns the trimmed copy, so the stored question, the search and the answer text all use the
// same words.
std::string trimmed_question(std::string_view question) {
    std::string q(utf8::trim_white_space(question));
    if (q.empty()) throw AppError::invalid("question is empty");
    return q;
}

std::string slashes(std::string text) {
    std::ranges::replace(text, '\\', '/');
    return text;
}

}  // namespace

std::vector<SourceFile> walk_repo_files(const fs::path& root) {
    return walk_source_files(root, kSearchFileSizeLimit, kSourceExtensions);
}

std::vector<std::string> repo_answer_terms(std::string_view question) { return question_terms(question, kStopWords); }

std::vector<CodeCitation> search_repo_text(const std::string& repo, std::string_view question) {
    struct stat st {};
    // stat reads the path only up to the first NUL, so a string holding one would be checked as a
    // shorter, different path.
    if (repo.find('\0') != std::string::npos || ::stat(repo.c_str(), &st) != 0) throw AppError::repo_not_found(repo);
    const std::vector<std::string> terms = repo_answer_terms(question);
    std::vector<CodeCitation> hits;
    // Without terms no line could score, so the walk is skipped and the caller gets its "nothing
    // matches" answer.
    if (terms.empty()) return hits;
    const std::string repo_text = utf8::lossy(repo);
    for (const SourceFile& file : walk_repo_files(repo)) {
        // Stops before another file is read. The inner loop has the same bound, so a single file
        // cannot exceed it either.
        if (hits.size() >= kRepoAnswerHitsCollected) break;
        const std::optional<std::string> text = read_source_text(file, kSearchFileSizeLimit);
        if (!text) continue;
        const std::vector<std::string_view> lines = text_lines(*text);
        for (std::size_t i = 0; i < lines.size() && hits.size() < kRepoAnswerHitsCollected; ++i) {
            // Measured in bytes on the line as it stands. A line of exactly 800 bytes is still
            // searched.
            if (lines[i].size() > kRepoAnswerLineBytes) continue;
            const std::string lower = utf8::to_lower(lines[i]);
            float score = 0.0F;
            // A term counts once per line, however often it occurs. With the terms "parse" and
            // "token", a line holding one scores 1.25 and a line holding both scores 2.5.
            for (const std::string& term : terms)
                if (lower.find(term) != std::string::npos) score += 1.0F + 0.05F * static_cast<float>(term.size());
            if (score <= 0.0F) continue;
            hits.push_back({repo_text, slashes(utf8::lossy(file.rel)), static_cast<std::uint32_t>(i + 1),
                            clip_preview_line(lines[i]), score});
        }
    }
    // Ranks only the hits collected so far, not the whole repository. The stable sort keeps equal
    // scores in walk and line order.
    std::ranges::stable_sort(hits, [](const CodeCitation& a, const CodeCitation& b) { return a.score > b.score; });
    if (hits.size() > kRepoAnswerHitsKept) hits.resize(kRepoAnswerHitsKept);
    return hits;
}

std::string local_cited_answer_text(std::string_view question, const std::vector<CodeCitation>& hits) {
    std::string text =
        fmt::format("I found {} file:line reference(s) matching your question. The strongest hits:\n\n", hits.size());
    for (std::size_t i = 0; i < hits.size() && i < kRepoAnswerHitsListed; ++i)
        text += fmt::format("{}. {}:{}  -  {}\n", i + 1, hits[i].file, hits[i].line, hits[i].preview);
    text += fmt::format(
        "\nClick a citation chip to jump to the file. To get a synthesized AI answer about \"{}\", add a provider key "
        "in Settings.",
        question);
    return text;
}

CodeQaTurn ai_qna_with_citations(const std::string& repo, std::string_view question) {
    CodeQaTurn turn;
    turn.question = trimmed_question(question);
    turn.citations = search_repo_text(repo, turn.question);
    turn.answer = turn.citations.empty()
                      ? fmt::format("Nothing in this repository's files matches '{}'. Try other words, or pick an AI on "
                                    "the right to answer from the meaning instead of exact words.",
                                    turn.question)
                      : local_cited_answer_text(turn.question, turn.citations);
    turn.mode = std::string(kQaModeLocal);
    turn.generated_at = now_seconds();
    return turn;
}

CodeQaTurn ai_qna_with_citations_ai(const std::shared_ptr<call::AppHandle>& app, const std::string& repo,
                                    std::string_view question, const std::string& provider,
                                    const std::optional<std::string>& model) {
    CodeQaTurn turn;
    turn.question = trimmed_question(question);
    CitedAnswer answer = answer_with_citations(app, repo, turn.question, provider, model);
    for (AnswerCitation& c : answer.citations) {
        // Must run before the next statement, which moves the repository and file strings out of
        // the citation. The citations keep the order of the answer and share the score 1.0, as
        // nothing ranks them here.
        std::string preview = read_line_preview(c.repo, c.file, c.line);
        turn.citations.push_back({std::move(c.repo), std::move(c.file), c.line, std::move(preview), 1.0F});
    }
    turn.answer = std::move(answer.answer);
    // Falls back to the provider asked for when the answer names none.
    turn.used_provider = answer.used_provider ? std::move(answer.used_provider) : std::optional<std::string>(provider);
    turn.mode = std::string(kQaModeAi);
    turn.generated_at = now_seconds();
    return turn;
}

ChatHistory ai_qna_clamp_history(ChatHistory history) {
    // Drops turns from the front: of 23 turns the first three go. The check also keeps the
    // unsigned subtraction from wrapping around when there are fewer than 20.
    if (history.turns.size() > kChatHistoryTurns)
        history.turns.erase(history.turns.begin(),
                            history.turns.begin() + static_cast<std::ptrdiff_t>(history.turns.size() - kChatHistoryTurns));
    return history;
}

}  // namespace qm::ai
