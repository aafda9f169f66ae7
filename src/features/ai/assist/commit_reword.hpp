#pragma once
// New messages proposed for commits that already exist: for each commit its subject, body and a
// diff excerpt go to the model, which rewrites the message to the user's commit style without
// changing what it says. Only proposes: nothing here amends or rebases; applying a proposal is
// another command's business. One commit, or up to 50 one after another (one completion each).
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/call/call.hpp"
#include "core/records/fields.hpp"
#include "features/ai/commit_records.hpp"
#include "features/ai/commit_request_records.hpp"

namespace qm::ai {

// The answer of a bulk rewording: one proposal per requested revision, in request order, and the
// provider and model of the last one (each proposal carries its own audit id).
struct BulkRewordProposals {
    std::vector<RewordProposal> proposals;
    std::string provider;
    std::string model;

    bool operator==(const BulkRewordProposals&) const = default;
};

constexpr auto record_fields(const BulkRewordProposals*) {
    using namespace records;
    using R = BulkRewordProposals;
    return record<R>("BulkRewordProposals", req("proposals", &R::proposals), req("provider", &R::provider),
                     req("model", &R::model));
}

inline constexpr std::string_view kCommitRewordFeature = "ai-commit-reword";
inline constexpr std::size_t kBulkRewordLimit = 50;

inline constexpr std::string_view kCommitRewordSystemPrompt =
    "You rewrite git commit messages to a target style without changing intent. STRICT JSON output.";

// The user message: the style text, the instructions with the JSON shape asked for, then the
// commit's subject, body and diff excerpt, each inserted as it is (also when empty).
std::string commit_reword_user_prompt(std::string_view style_text, std::string_view subject, std::string_view body,
                                      std::string_view diff_excerpt);

struct ProposedMessage {
    std::string subject;
    std::string body;

    bool operator==(const ProposedMessage&) const = default;
};

// The model's answer read leniently; never fails. A JSON object gives its string members
// "subject" (clamped) and "body" (verbatim), an absent or non-string member the empty text; any
// other JSON value gives an empty message; an answer without JSON is read as a plain commit
// message (fence stripped, subject and body split, subject clamped).
ProposedMessage proposed_message_from_answer(std::string_view answer);

// One commit, in this order: the provider (AppError Invalid "unknown provider `{id}`", before the
// repository is read), the model, the commit (the AppError of commit_diff_for_oid, e.g. Invalid
// "could not resolve oid '{rev}': {reason}", before the engine is called), one completion
// (AppError Other with the engine's text), the answer read. `oid` of the proposal is the
// revision as given. Blocking.
RewordProposal reword_commit_messages(const std::shared_ptr<call::AppHandle>& app, const std::string& repo,
                                      const std::string& provider, const std::string& revision,
                                      const std::optional<std::string>& model,
                                      const std::optional<std::string>& custom_rule, CommitStyle style);

// Every revision of the request, one after another. Refused before anything else with AppError
// Invalid "oids is empty" or "refusing to bulk-reword more than 50 commits in one call"; the
// first commit that fails fails the whole call and no proposal is answered. Blocking.
BulkRewordProposals bulk_reword_commits(const std::shared_ptr<call::AppHandle>& app, const AiCommitBulkRewordReq& req);

}  // namespace qm::ai
