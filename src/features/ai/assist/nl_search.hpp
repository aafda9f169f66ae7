#pragma once
// A question in plain words across the user's repositories: a literal search of their source
// lines always runs; when a provider is named and something matched, the model ranks the best
// hits and explains its choice, and the hits its answer cites move to the front. A failed model
// call leaves the literal hits with a note.
#include <memory>
#include <vector>

#include "core/call/call.hpp"
#include "features/ai/assist/search.hpp"
#include "features/ai/assist_request_records.hpp"
#include "features/discovery/find_repos.hpp"

namespace qm::ai {

inline constexpr std::size_t kSearchNlMaxHits = 250;
inline constexpr std::size_t kSearchNlPromptHits = 20;

// The user prompt: the question, then the first 20 hits numbered from 1.
std::string search_nl_prompt(std::string_view query, const std::vector<AiSearchNlHit>& hits);

// The search over `repos` (in their order) as the request narrows them. Throws AppError Invalid:
// "query is empty" before anything is read, "unknown provider" only when there are hits to send.
// Synchronous: run it on the blocking pool.
AiSearchNlResult search_nl_in(const std::shared_ptr<call::AppHandle>& app, const AiSearchNlReq& req,
                              const std::vector<discovery::DiscoveredRepo>& repos);

// The same over the configured repositories; the settings' error ends it.
AiSearchNlResult search_nl(const std::shared_ptr<call::AppHandle>& app, const AiSearchNlReq& req);

}  // namespace qm::ai
