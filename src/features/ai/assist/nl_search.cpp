/*
 * Answers a plain-language question with literal matches from several repositories, optionally
 * reordered by a model. Both entry points trim the query, refuse an empty one and share
 * `search_repos`, which gathers hits, sorts and caps them, and fills a complete literal result
 * first. The model step then only overwrites the ranking and adds an explanation, so every early
 * return or failed completion still leaves a usable result.
 */
#include "features/ai/assist/nl_search.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "features/ai/assist/call_frame.hpp"
#include "features/discovery/configured_repos.hpp"

namespace qm::ai {
namespace {

constexpr std::string_view kSearchSystem =
    "You are a code search assistant. Output a short JSON array, then a brief explanation. Be terse.";

bool folder_reachable(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

AiSearchNlResult search_repos(const std::shared_ptr<call::AppHandle>& app, const AiSearchNlReq& req,
                              std::string_view query, const std::vector<discovery::DiscoveredRepo>& repos) {
    const std::vector<std::string> terms = query_search_terms(query);
    // No list means every repository takes part, while a list that is present but empty excludes
    // them all. Paths are compared exactly.
    std::optional<std::set<std::string>> wanted;
    if (req.repos) wanted.emplace(req.repos->begin(), req.repos->end());

    std::vector<AiSearchNlHit> hits;
    for (const auto& repo : repos) {
        if (wanted && !wanted->contains(repo.path)) continue;
        if (!folder_reachable(repo.path)) continue;
        auto found = collect_search_context_files(repo.path, repo.name, terms, kSearchHitsPerRepo);
        hits.insert(hits.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
        // Checked after a repository's hits are added, so the total can pass the cap, and the
        // repositories after it are not searched at all.
        if (hits.size() >= kSearchNlMaxHits) break;
    }
    // A stable sort keeps equal scores in repository order. Cutting only afterwards drops the
    // weakest hits: of 270 gathered, the 20 at the end of the sorted list go.
    std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.score > b.score; });
    if (hits.size() > kSearchNlMaxHits) hits.resize(kSearchNlMaxHits);

    AiSearchNlResult out;
    out.query = std::string(query);
    out.mode = "nl-literal";
    // Reads `hits` before the next line moves them away. This ranking stands unless a completion
    // succeeds.
    out.ranked = ai_search_nl_shared_step(hits);
    out.literal_hits = std::move(hits);

    // The provider is not trimmed: one of blanks takes part and is then not recognised.
    if (!req.provider || req.provider->empty()) {
        out.note = "No provider selected. Showing literal matches only.";
        return out;
    }
    if (out.literal_hits.empty()) {
        out.note = "No literal matches; nothing to send to the AI.";
        return out;
    }
    // Outside the try block on purpose: an unknown provider is the caller's error and is thrown,
    // whereas a failed completion below becomes a note.
    const ProviderKind kind = resolve_feature_provider(*req.provider, FrameForm::other);
    FeaturePrompt prompt;
    prompt.feature = "ai-search";
    prompt.system = kSearchSystem;
    prompt.user = search_nl_prompt(query, out.literal_hits);
    prompt.max_tokens = 400;
    prompt.temperature = 0.2F;
    try {
        FeatureAnswer answer = complete_feature(app, kind, frame_model(FrameForm::other, req.model, kind), prompt);
        // The citations are read from the answer before its text is moved into the explanation.
        // They are matched against all literal hits, not just those listed in the prompt.
        out.ranked = collect_answer_citations(out.literal_hits, answer.text);
        out.ai_explanation = std::move(answer.text);
    } catch (const AppError& e) {
        out.note = "AI rerank failed: " + ai_search_nl_step(AiError::other(e.text()));
    }
    return out;
}

}  // namespace

std::string search_nl_prompt(std::string_view query, const std::vector<AiSearchNlHit>& hits) {
    std::string out = fmt::format("User question: {}", query);
    out += "\n\nCandidate hits (rank by relevance, return JSON list of {\"file\":..,\"line\":..,\"score\":..}):\n";
    // The hits arrive sorted by score, so the prompt carries the strongest ones; a shorter list is
    // shown whole.
    const std::size_t shown = std::min(hits.size(), kSearchNlPromptHits);
    for (std::size_t i = 0; i < shown; ++i) {
        const auto& hit = hits[i];
        out += fmt::format("{}. [{}] {}:{}  {}\n", i + 1, hit.repo_name, hit.file, hit.line, hit.preview);
    }
    out += "\nAlso write a 1-2 sentence explanation of which hits look most relevant and why.";
    return out;
}

AiSearchNlResult search_nl_in(const std::shared_ptr<call::AppHandle>& app, const AiSearchNlReq& req,
                              const std::vector<discovery::DiscoveredRepo>& repos) {
    const std::string_view query = utf8::trim_white_space(req.query);
    if (query.empty()) throw AppError::invalid("query is empty");
    return search_repos(app, req, query, repos);
}

AiSearchNlResult search_nl(const std::shared_ptr<call::AppHandle>& app, const AiSearchNlReq& req) {
    const std::string_view query = utf8::trim_white_space(req.query);
    // Checked here rather than left to `search_nl_in`, because the repository discovery would
    // otherwise run as its argument before the blank query was refused.
    if (query.empty()) throw AppError::invalid("query is empty");
    return search_repos(app, req, query, discovery::discover_configured_repos());
}

}  // namespace qm::ai
