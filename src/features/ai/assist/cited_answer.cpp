/*
 * Answers a question about one repository with one complete_feature call, then holds the reply
 * against the search hits. answer_with_citations runs the chain: it rejects bad input, collects
 * hits, numbers the first of them into the prompt, and afterwards hands the same hit list to
 * checked_citations. Both ends cut that list at kCitedAnswerPromptHits, so a file the model was
 * not shown cannot become a citation. Nothing is kept between calls.
 */
#include "features/ai/assist/cited_answer.hpp"

#include <sys/stat.h>

#include <algorithm>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "features/ai/assist/call_frame.hpp"

namespace qm::ai {
namespace {

constexpr std::string_view kCitedAnswerSystem =
    "You are a code Q&A assistant. Answer precisely. Cite file paths and line numbers from the supplied context. "
    "Keep responses under 300 words.";

std::string forward_slashes(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

}  // namespace

std::string cited_answer_repo_name(std::string_view repo) {
    // The last ordinary component: a trailing "/" or "/." names the folder before it, while
    // "..", the root and an empty path name nothing.
    std::string_view last;
    std::size_t pos = 0;
    // "/work/app/." splits into "", "work", "app" and ".", which leaves "app". The last part sets
    // `pos` to size + 1, and that ends the loop, for an empty path too.
    while (pos <= repo.size()) {
        std::size_t slash = repo.find('/', pos);
        if (slash == std::string_view::npos) slash = repo.size();
        const std::string_view part = repo.substr(pos, slash - pos);
        if (!part.empty() && part != ".") last = part;
        pos = slash + 1;
    }
    // The loop lets ".." through on purpose: "/work/app/.." must not be named "app", so it ends
    // here as "repo".
    if (last.empty() || last == ".." || !utf8::is_valid(last)) return "repo";
    return std::string(last);
}

std::string cited_answer_prompt(std::string_view repo_name, std::string_view question,
                                const std::vector<AiSearchNlHit>& hits) {
    std::string context;
    const std::size_t shown = std::min(hits.size(), kCitedAnswerPromptHits);
    for (std::size_t i = 0; i < shown; ++i)
        context += fmt::format("[{}] {}:{}  {}\n", i + 1, hits[i].file, hits[i].line, hits[i].preview);
    if (hits.empty()) context = "(no literal matches; answer from general knowledge with caveats)";
    return fmt::format(
        "Repository: {}\nQuestion: {}\n\nLocal context (top file:line hits):\n{}\n\nAnswer the question concisely. "
        "Cite specific file:line references when possible. If unsure, say so.",
        repo_name, question, context);
}

std::vector<AnswerCitation> checked_citations(std::string_view repo, const std::vector<AiSearchNlHit>& hits,
                                              std::string_view text) {
    // Must stay the same cut as in cited_answer_prompt. With 20 hits, a file found only at hit 16
    // was not in the prompt, so citing it counts for nothing.
    const std::size_t shown = std::min(hits.size(), kCitedAnswerPromptHits);
    std::vector<AnswerCitation> out;
    for (const auto& cited : extract_path_line_citations(text)) {
        const AiSearchNlHit* match = nullptr;
        // Hits are tried in their given order: when hits 2 and 5 both end with the cited path, hit
        // 2 gives the file.
        for (std::size_t i = 0; i < shown && !match; ++i)
            if (forward_slashes(hits[i].file).ends_with(cited.path)) match = &hits[i];
        if (!match) continue;
        AnswerCitation citation{std::string(repo), match->file, cited.line};
        const bool listed = std::any_of(out.begin(), out.end(), [&](const AnswerCitation& c) {
            return c.file == citation.file && c.line == citation.line;
        });
        if (!listed) out.push_back(std::move(citation));
    }
    return out;
}

CitedAnswer answer_with_citations(const std::shared_ptr<call::AppHandle>& app, const std::string& repo,
                                  std::string_view question, const std::string& provider,
                                  const std::optional<std::string>& model) {
    // A view into `question`, not a copy; the result gets its own string further down.
    const std::string_view q = utf8::trim_white_space(question);
    if (q.empty()) throw AppError::invalid("question is empty");
    const ProviderKind kind = resolve_feature_provider(provider, FrameForm::other);
    const std::string chosen = frame_model(FrameForm::other, model, kind);
    struct stat st {};
    if (::stat(repo.c_str(), &st) != 0) throw AppError::repo_not_found(repo);

    const std::string name = cited_answer_repo_name(repo);
    const std::vector<AiSearchNlHit> hits =
        collect_search_context_files(repo, name, query_search_terms(q), kSearchHitsPerRepo);

    FeaturePrompt prompt;
    prompt.feature = "ai-qa";
    prompt.system = kCitedAnswerSystem;
    prompt.user = cited_answer_prompt(name, q, hits);
    prompt.max_tokens = 700;
    prompt.temperature = 0.2F;
    prompt.repo = repo;
    FeatureAnswer answer = complete_feature(app, kind, chosen, prompt);

    CitedAnswer out;
    out.question = std::string(q);
    // Has to come before the answer is built, since that step may move `answer.text` away. With no
    // hits the list is empty, whatever paths the text names.
    out.citations = checked_citations(repo, hits, answer.text);
    out.answer = hits.empty() ? fmt::format("Nothing in {} matched this question, so this answer comes from general "
                                            "knowledge, not from your files.\n\n{}",
                                            name, answer.text)
                              : std::move(answer.text);
    out.used_provider = provider;
    return out;
}

}  // namespace qm::ai
