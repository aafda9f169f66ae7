/*
 * Finds the source lines that match a question by plain text comparison, and reorders them by what
 * an answer cites. A question is first reduced to lower-case terms; the repository's files are
 * then walked and each line is lower-cased and scored against those terms, so both sides must be
 * lower-cased the same way to meet. Once an answer exists, its path and line mentions are parsed
 * and compared with the hits. Apart from the patterns, compiled once, no state is kept between
 * calls.
 */
#include "features/ai/assist/search.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "core/platform/regex.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"
#include "features/ai/assist/repo_source_files.hpp"

namespace qm::ai {
namespace {

// The term minimum counts bytes while the two cut lengths count characters: "ui" is too short to
// be a term, but a single character of three UTF-8 bytes is long enough.
constexpr std::size_t kMaxTerms = 8;
constexpr std::size_t kMinTermBytes = 3;
constexpr std::size_t kPreviewChars = 320;
constexpr std::size_t kErrorChars = 200;

constexpr std::array<std::string_view, 33> kStopWords = {
    "the",  "and",  "for",  "with", "that",  "this", "from", "where", "what",     "which",  "have",
    "has",  "are",  "was",  "were", "but",   "not",  "you",  "your",  "all",      "any",    "can",
    "into", "show", "find", "list", "give",  "tell", "look", "code",  "function", "method", "called"};

// Every pattern here is fixed; one that failed to compile would be a fault of this file.
regex::Regex compiled(std::string_view pattern) { return std::move(regex::Regex::compile(pattern).value()); }

// Runs of letters, digits, "_" and "-": the pieces a question is split into.
const regex::Regex& term_pieces() {
    // A local static, so the pattern is compiled on the first call and the later ones share it.
    static const regex::Regex re = compiled(R"([\p{Alphabetic}\p{N}_\-]+)");
    return re;
}

// Runs of letters and digits: the words of a line.
const regex::Regex& line_words() {
    static const regex::Regex re = compiled(R"([\p{Alphabetic}\p{N}]+)");
    return re;
}

const regex::Regex& citation_pattern() {
    static const regex::Regex re = compiled(R"(["']?([\w./\\\-]+)["']?\s*[:,]\s*(\d{1,7}))");
    return re;
}

// The first `n` characters of valid UTF-8 text and "...", or the text itself when it is no longer.
std::string cut_chars(std::string_view text, std::size_t n) {
    std::size_t at = 0;
    for (std::size_t count = 0; at < text.size(); ++count) {
        // Tested only while text remains, so a text of exactly `n` characters comes back whole,
        // without the dots.
        if (count == n) return std::string(text.substr(0, at)) + "...";
        const auto len = utf8::sequence_length(reinterpret_cast<const unsigned char*>(text.data()) + at, text.size() - at);
        // A length of 0 still moves on by one byte; otherwise the loop would stay at the same
        // place until the count ran out.
        at += len == 0 ? 1 : len;
    }
    return std::string(text);
}

std::string slashes(std::string text) {
    std::ranges::replace(text, '\\', '/');
    return text;
}

bool is_quote(char c) { return c == '"' || c == '\''; }

}  // namespace

std::vector<std::string> question_terms(std::string_view question, std::span<const std::string_view> stop_words) {
    std::vector<std::string> terms;
    term_pieces().for_each_match(question, [&](const regex::Match& m) {
        // The callback does not stop the matching, so once the list is full the remaining pieces
        // are just ignored.
        if (terms.size() >= kMaxTerms) return;
        const auto piece = utf8::trim_white_space(question.substr(m.begin, m.end - m.begin));
        if (piece.size() < kMinTermBytes) return;
        std::string term = utf8::to_lower(piece);
        // Compared after lower-casing, since the stop words are lower-case: "The" is dropped like
        // "the".
        if (std::ranges::find(stop_words, term) != stop_words.end()) return;
        if (std::ranges::find(terms, term) != terms.end()) return;
        terms.push_back(std::move(term));
    });
    return terms;
}

std::vector<std::string> rank_search_candidates(std::string_view question) {
    std::vector<std::string> terms = question_terms(question, kStopWords);
    // "is it ok" has only two-byte pieces, so the whole phrase becomes the single term. A blank
    // question would give an empty term, which is found in every line; hence callers refuse it
    // first.
    if (terms.empty()) terms.push_back(utf8::to_lower(utf8::trim_white_space(question)));
    return terms;
}

// For the terms "parse" and "config", the line "parse config file" scores 1.5 for each term and
// 1.5 for the phrase, 4.5 in all; "parser config" scores 1.0 + 1.5 and no phrase, 2.5.
float score_search_line(std::string_view lower_line, const std::vector<std::string>& terms) {
    float score = 0;
    std::vector<std::string_view> words;
    bool words_split = false;
    for (const auto& term : terms) {
        if (lower_line.find(term) == std::string_view::npos) continue;
        score += 1.0f;
        // The line is split into words at the first term it holds, and that list serves the later
        // terms; a line without a match is never split.
        if (!words_split) {
            line_words().for_each_match(lower_line, [&](const regex::Match& m) {
                words.push_back(lower_line.substr(m.begin, m.end - m.begin));
            });
            words_split = true;
        }
        // Words break at "_" and "-", so a term such as "read_file" can never earn this half
        // point.
        if (std::ranges::find(words, std::string_view(term)) != words.end()) score += 0.5f;
    }
    std::string phrase;
    for (const auto& term : terms) {
        if (!phrase.empty()) phrase += ' ';
        phrase += term;
    }
    // With a single term the phrase is that term, so every line holding it gets this bonus too.
    if (lower_line.find(phrase) != std::string_view::npos) score += 1.5f;
    return score;
}

std::vector<AiSearchNlHit> collect_search_context_files(const std::string& repo, std::string_view repo_name,
                                                        const std::vector<std::string>& terms, std::size_t max_hits) {
    std::vector<AiSearchNlHit> hits;
    const std::string repo_text = utf8::lossy(repo);
    for (const auto& file : walk_source_files(repo, kSearchFileSizeLimit)) {
        // The cap applies before the sort: collecting ends at `max_hits` matching lines, and a
        // better line further on is never scored.
        if (hits.size() >= max_hits) break;
        const auto text = read_source_text(file, kSearchFileSizeLimit);
        if (!text) continue;
        const auto lines = text_lines(*text);
        for (std::size_t i = 0; i < lines.size() && hits.size() < max_hits; ++i) {
            const std::string_view line = lines[i];
            const auto number = static_cast<std::uint32_t>(i + 1);
            // Only a lower-cased copy is scored; the preview below is cut from the original line
            // and keeps its case.
            const float score = score_search_line(utf8::to_lower(line), terms);
            if (score <= 0) continue;
            hits.push_back({repo_text, std::string(repo_name), slashes(utf8::lossy(file.rel)), number,
                            cut_chars(utf8::trim_white_space(line), kPreviewChars), score});
        }
    }
    std::ranges::stable_sort(hits, [](const AiSearchNlHit& a, const AiSearchNlHit& b) { return a.score > b.score; });
    return hits;
}

std::vector<PathLineCitation> extract_path_line_citations(std::string_view answer) {
    std::vector<PathLineCitation> out;
    citation_pattern().for_each_match(answer, [&](const regex::Match& m) {
        // The path's characters never include a quote, white space, ":" or ",", so the path runs
        // from after an opening quote to the first of them, and the line is what follows the last
        // ":" or "," (digits only).
        std::string_view found = answer.substr(m.begin, m.end - m.begin);
        if (!found.empty() && is_quote(found.front())) found.remove_prefix(1);
        std::size_t path_end = 0;
        while (path_end < found.size() && !is_quote(found[path_end]) && found[path_end] != ':' &&
               found[path_end] != ',' && utf8::white_space_at(found, path_end) == 0)
            ++path_end;
        const auto sep = found.find_last_of(":,");
        if (path_end == 0 || sep == std::string_view::npos) return;
        const auto digits = utf8::trim_white_space(found.substr(sep + 1));
        std::uint32_t line = 0;
        auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), line);
        // The number must be used up to its last character; the pattern's limit of seven digits
        // keeps it well within 32 bits.
        if (ec != std::errc{} || ptr != digits.data() + digits.size() || line == 0) return;
        out.push_back({slashes(std::string(found.substr(0, path_end))), line});
    });
    return out;
}

std::vector<AiSearchNlHit> collect_answer_citations(const std::vector<AiSearchNlHit>& hits, std::string_view answer) {
    const auto citations = extract_path_line_citations(answer);
    if (citations.empty()) return hits;
    std::vector<AiSearchNlHit> cited;
    std::vector<AiSearchNlHit> rest;
    for (const auto& hit : hits) {
        const std::string file = slashes(hit.file);
        const bool is_cited = std::ranges::any_of(citations, [&](const PathLineCitation& c) {
            return c.line == hit.line && file.ends_with(c.path);
        });
        (is_cited ? cited : rest).push_back(hit);
    }
    cited.insert(cited.end(), rest.begin(), rest.end());
    return cited;
}

std::string ai_search_nl_step(const AiError& error) { return cut_chars(error.display(), kErrorChars); }

}  // namespace qm::ai
