/*
 * Proposes new messages for existing commits without rewriting any of them. For one commit, its
 * message and diff go into a prompt, the answer is read as JSON or, failing that, as a plain
 * commit message, and old and new text are returned side by side. The bulk entry point checks the
 * size of the list and then repeats this for one revision after another.
 */
#include "features/ai/assist/commit_reword.hpp"

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "features/ai/assist/call_frame.hpp"
#include "features/ai/assist/commit_context.hpp"
#include "features/ai/assist/commit_text.hpp"

namespace qm::ai {

namespace {

constexpr float kTemperature = 0.2F;
// The cap covers the JSON punctuation as well as the rewritten text, so a long body can push the
// closing brace past it.
constexpr std::uint32_t kMaxTokens = 450;

// A missing key and a wrong type look the same to the caller: subject "Fix" with a null body gives
// "Fix" and an empty body.
std::string string_member(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

}  // namespace

std::string commit_reword_user_prompt(std::string_view style_text, std::string_view subject, std::string_view body,
                                      std::string_view diff_excerpt) {
    std::string prompt(style_text);
    // The two keys named in this text are the ones proposed_message_from_answer looks up, so they
    // must be renamed in both places or not at all.
    prompt +=
        "\n\nRewrite this commit message to match the style policy. Preserve the original intent; do not invent new "
        "facts. Use the diff excerpt for context.\n\nReturn STRICT JSON, no fences:\n{\n  \"subject\": \"...\",\n  "
        "\"body\": \"...\"\n}\n\nOriginal subject:\n";
    prompt += subject;
    prompt += "\n\nOriginal body:\n";
    prompt += body;
    prompt += "\n\nDiff excerpt:\n";
    prompt += diff_excerpt;
    return prompt;
}

ProposedMessage proposed_message_from_answer(std::string_view answer) {
    std::optional<nlohmann::json> value = extract_json_value(answer);
    // A model that ignored the requested format may still have written a usable message, so the
    // text is split like an ordinary commit message. Trailers stay in the body, as nothing here
    // takes them off.
    if (!value) {
        ParsedCommitMessage parsed = parse_commit_message(strip_code_fence(answer));
        return {clamp_subject_line(parsed.subject), std::move(parsed.body)};
    }
    // JSON of another kind, such as an array holding "Fix", is not read again as plain text;
    // nothing in it is used.
    if (!value->is_object()) return {clamp_subject_line(""), ""};
    return {clamp_subject_line(string_member(*value, "subject")), string_member(*value, "body")};
}

RewordProposal reword_commit_messages(const std::shared_ptr<call::AppHandle>& app, const std::string& repo,
                                      const std::string& provider, const std::string& revision,
                                      const std::optional<std::string>& model,
                                      const std::optional<std::string>& custom_rule, CommitStyle style) {
    const ProviderKind kind = resolve_feature_provider(provider, FrameForm::commit);
    const std::string chosen_model = model_or_default(model, kind);
    const std::string style_text = commit_style_instruction(style, custom_rule);
    // A revision that cannot be resolved throws here, before any completion is paid for. The
    // result is not const because its strings are moved into the proposal once the prompt has been
    // used.
    CommitContext commit = commit_diff_for_oid(repo, revision);

    const FeaturePrompt prompt{
        .feature = std::string(kCommitRewordFeature),
        .system = std::string(kCommitRewordSystemPrompt),
        .user = commit_reword_user_prompt(style_text, commit.subject, commit.body, commit.diff),
        .max_tokens = kMaxTokens,
        .temperature = kTemperature,
        .repo = repo,
    };
    FeatureAnswer answer = complete_feature(app, kind, chosen_model, prompt);
    ProposedMessage proposed = proposed_message_from_answer(answer.text);

    RewordProposal proposal;
    // Keeps the revision as the caller wrote it, not the resolved id: a request for "HEAD~1" comes
    // back as "HEAD~1" and can be matched to its input.
    proposal.oid = revision;
    proposal.original_subject = std::move(commit.subject);
    proposal.original_body = std::move(commit.body);
    proposal.proposed_subject = std::move(proposed.subject);
    proposal.proposed_body = std::move(proposed.body);
    proposal.provider = std::move(answer.provider);
    proposal.model = std::move(answer.model);
    proposal.audit_id = std::move(answer.audit_id);
    return proposal;
}

BulkRewordProposals bulk_reword_commits(const std::shared_ptr<call::AppHandle>& app, const AiCommitBulkRewordReq& req) {
    if (req.oids.empty()) throw AppError::invalid("oids is empty");
    // A list of exactly kBulkRewordLimit entries is still accepted. Repeats count and are not
    // merged, so a revision listed twice is sent to the model twice.
    if (req.oids.size() > kBulkRewordLimit)
        throw AppError::invalid(
            fmt::format("refusing to bulk-reword more than {} commits in one call", kBulkRewordLimit));

    BulkRewordProposals answer;
    answer.proposals.reserve(req.oids.size());
    // Runs in request order, so proposals[i] belongs to oids[i]. If one revision throws, the whole
    // call fails and the proposals already made are lost with it.
    for (const std::string& revision : req.oids) {
        RewordProposal proposal =
            reword_commit_messages(app, req.repo, req.provider, revision, req.model, req.custom_rule, req.style);
        // Copied, since the proposal keeps its own values. Each round overwrites the last, so the
        // overall provider and model are those of the final commit.
        answer.provider = proposal.provider;
        answer.model = proposal.model;
        answer.proposals.push_back(std::move(proposal));
    }
    return answer;
}

}  // namespace qm::ai
