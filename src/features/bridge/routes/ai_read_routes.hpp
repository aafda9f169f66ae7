#pragma once
// The AI routes that read across the user's repositories: the release blockers, stash names and
// search by meaning of one repository and the explanation of a Git command (no model involved),
// the search in plain words over every tracked repository, and a question about one repository
// answered with citations. Each answers {"ok": true, "result": value}; none changes anything.
#include "features/ai/assist_request_records.hpp"
#include "features/bridge/body_records.hpp"
#include "features/bridge/routes/route_frame.hpp"

namespace qm::bridge {

BridgeReply ai_release_blockers_route(RouteCall& call, AiRepoBody& body);
// The window's Git tutor: the command trimmed, its explanation and whether it is safe to run.
BridgeReply ai_tutor_route(RouteCall& call, AiTutorBody& body);
// {"candidates": [...]} for a stash of the repository's current changes.
BridgeReply ai_stash_name_route(RouteCall& call, AiRepoBody& body);
// The hits of the repository's embeddings index closest to the query, best first, at most 50;
// 500 "no embeddings cache for this repo" before the index was built.
BridgeReply ai_semantic_search_route(RouteCall& call, ai::AiSemanticSearchReq& body);
// Both need the window's application handle (400 "app handle not attached yet" without one); a
// failed model call leaves the search its literal hits and a note, and fails the question 500.
BridgeReply ai_search_route(RouteCall& call, ai::AiSearchNlReq& body);
BridgeReply ai_qna_route(RouteCall& call, ai::AiQnaReq& body);

}  // namespace qm::bridge
