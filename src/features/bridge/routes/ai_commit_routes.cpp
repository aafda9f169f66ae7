/*
 * Turns a client's request for commit text into one call of the AI assist features. Each route
 * checks its body first and answers a failed check at once; what passes goes to run_ai_route with
 * a tool name, a repository label and a callback that builds the feature's request. The callbacks
 * work on the repository's `path`, while the client's own spelling of it serves only as the label.
 * They borrow the body and the repository by reference, so they must finish before the route
 * returns.
 */
#include "features/bridge/routes/ai_commit_routes.hpp"

#include "core/platform/utf8.hpp"
#include "features/ai/assist/commit_inline.hpp"
#include "features/ai/assist/commit_lint.hpp"
#include "features/ai/assist/commit_message.hpp"
#include "features/ai/assist/commit_reword.hpp"
#include "features/ai/assist/commit_split.hpp"
#include "features/ai/assist/commit_variants.hpp"
#include "features/ai/assist/smart_stage.hpp"

namespace qm::bridge {
namespace {

// White space alone counts as blank, so "  " is refused just like "". The trimmed text is used for
// this test only; the features get the text as it was sent.
bool blank(std::string_view text) { return utf8::trim_white_space(text).empty(); }

// None means the route may go on; otherwise the reply is ready to return. A name that is not blank
// passes here even if no such provider exists.
std::optional<BridgeReply> refuse_blank_provider(const std::string& provider) {
    if (blank(provider)) return mcp_text_error_reply("provider is empty");
    return std::nullopt;
}

}  // namespace

BridgeReply ai_commit_generate_route(RouteCall& call, AiCommitGenerateBody& body) {
    // Returning before run_ai_route is what keeps a refused call uncounted, so checks of the body
    // belong above it.
    if (auto refused = refuse_blank_provider(body.provider)) return std::move(*refused);
    const TrackedRepo& repo = call.repo();
    return run_ai_route(call, "ai_commit_generate", repo.as_sent, [&](const std::shared_ptr<call::AppHandle>& app) {
        // Designated initialisers must follow the order in which the request declares its members,
        // so a new field has to go in at its declared place.
        const ai::AiCommitGenerateReq req{.repo = repo.path,
                                          .provider = body.provider,
                                          .model = body.model,
                                          .style = parse_commit_style(body.style),
                                          .custom_rule = body.custom_rule,
                                          .include_co_authors = body.include_co_authors,
                                          .issue_context = body.issue_context};
        return record_value(ai::generate_commit_message(app, req));
    });
}

BridgeReply ai_commit_variants_route(RouteCall& call, AiCommitVariantsBody& body) {
    if (auto refused = refuse_blank_provider(body.provider)) return std::move(*refused);
    const TrackedRepo& repo = call.repo();
    return run_ai_route(call, "ai_commit_variants", repo.as_sent, [&](const std::shared_ptr<call::AppHandle>& app) {
        // The style is parsed inside the callback, so an error raised there would surface within
        // run_ai_route, not ahead of it.
        const ai::AiCommitVariantsReq req{.repo = repo.path,
                                          .provider = body.provider,
                                          .model = body.model,
                                          .style = parse_commit_style(body.style),
                                          .custom_rule = body.custom_rule};
        return record_value(ai::commit_variants(app, req));
    });
}

BridgeReply ai_commit_inline_route(RouteCall& call, AiCommitInlineBody& body) {
    if (auto refused = refuse_blank_provider(body.provider)) return std::move(*refused);
    const TrackedRepo& repo = call.repo();
    return run_ai_route(call, "ai_commit_inline", repo.as_sent, [&](const std::shared_ptr<call::AppHandle>& app) {
        // `partial` is passed on unchecked: an empty one is not refused by this route.
        const ai::AiCommitInlineReq req{.repo = repo.path,
                                        .provider = body.provider,
                                        .model = body.model,
                                        .partial = body.partial,
                                        .style = parse_commit_style(body.style),
                                        .custom_rule = body.custom_rule};
        return record_value(ai::inline_commit_subject(app, req));
    });
}

BridgeReply ai_commit_from_issue_route(RouteCall& call, AiCommitFromIssueBody& body) {
    if (auto refused = refuse_blank_provider(body.provider)) return std::move(*refused);
    // Refused only when both are blank: the title "Fix login" with no description passes, and so
    // does a description alone. An `issue_id` does not make up for two blank texts.
    if (blank(body.issue_title) && blank(body.issue_description))
        return mcp_text_error_reply("issue title and description are both empty");
    const TrackedRepo& repo = call.repo();
    return run_ai_route(call, "ai_commit_from_issue", repo.as_sent, [&](const std::shared_ptr<call::AppHandle>& app) {
        const ai::AiCommitFromIssueReq req{.repo = repo.path,
                                           .provider = body.provider,
                                           .model = body.model,
                                           .style = parse_commit_style(body.style),
                                           .custom_rule = body.custom_rule,
                                           .issue_id = body.issue_id,
                                           .issue_title = body.issue_title,
                                           .issue_description = body.issue_description};
        // The issue request is first turned into an ordinary generation request, so this route
        // shares its generator with ai_commit_generate_route and a change to that generator
        // affects both.
        return record_value(ai::generate_commit_message(app, ai::commit_request_from_issue(req)));
    });
}

BridgeReply ai_commit_reword_route(RouteCall& call, AiCommitRewordBody& body) {
    if (auto refused = refuse_blank_provider(body.provider)) return std::move(*refused);
    // Only blankness is tested; an `oid` that names no commit still goes on to the feature.
    if (blank(body.oid)) return mcp_text_error_reply("oid is empty");
    const TrackedRepo& repo = call.repo();
    return run_ai_route(call, "ai_commit_reword", repo.as_sent, [&](const std::shared_ptr<call::AppHandle>& app) {
        // These arguments are positional, with the oid between provider and model; texts of the
        // same type swapped by mistake would still compile.
        return record_value(ai::reword_commit_messages(app, repo.path, body.provider, body.oid, body.model,
                                                       body.custom_rule, parse_commit_style(body.style)));
    });
}

BridgeReply ai_commit_bulk_reword_route(RouteCall& call, AiCommitBulkRewordBody& body) {
    if (auto refused = refuse_blank_provider(body.provider)) return std::move(*refused);
    // Only an empty list is refused here. A blank entry among others passes this check, and so
    // does a list above the limit of 50, which is why that one is answered with the feature's
    // name.
    if (body.oids.empty()) return mcp_text_error_reply("oids is empty");
    const TrackedRepo& repo = call.repo();
    return run_ai_route(call, "ai_commit_bulk_reword", repo.as_sent, [&](const std::shared_ptr<call::AppHandle>& app) {
        const ai::AiCommitBulkRewordReq req{.repo = repo.path,
                                            .provider = body.provider,
                                            .model = body.model,
                                            .style = parse_commit_style(body.style),
                                            .custom_rule = body.custom_rule,
                                            .oids = body.oids};
        return record_value(ai::bulk_reword_commits(app, req));
    });
}

BridgeReply ai_commit_split_route(RouteCall& call, AiCommitSplitBody& body) {
    if (auto refused = refuse_blank_provider(body.provider)) return std::move(*refused);
    const TrackedRepo& repo = call.repo();
    return run_ai_route(call, "ai_commit_split", repo.as_sent, [&](const std::shared_ptr<call::AppHandle>& app) {
        // The same five fields as the variants request, but in a type of its own, so a field added
        // to one does not reach the other.
        const ai::AiCommitSplitReq req{.repo = repo.path,
                                       .provider = body.provider,
                                       .model = body.model,
                                       .style = parse_commit_style(body.style),
                                       .custom_rule = body.custom_rule};
        return record_value(ai::commit_split(app, req));
    });
}

BridgeReply ai_commit_smart_stage_route(RouteCall& call, AiCommitSmartStageBody& body) {
    if (auto refused = refuse_blank_provider(body.provider)) return std::move(*refused);
    const TrackedRepo& repo = call.repo();
    return run_ai_route(call, "ai_commit_smart_stage", repo.as_sent, [&](const std::shared_ptr<call::AppHandle>& app) {
        // No style or custom rule goes along, unlike in the other requests here.
        const ai::AiCommitSmartStageReq req{.repo = repo.path, .provider = body.provider, .model = body.model};
        return record_value(ai::smart_stage(app, req));
    });
}

// The one route here that can run without a repository, so it looks into `call.repos` itself
// rather than calling `call.repo()` as the others do.
BridgeReply ai_commit_lint_route(RouteCall& call, AiCommitLintBody& body) {
    if (auto refused = refuse_blank_provider(body.provider)) return std::move(*refused);
    if (blank(body.message)) return mcp_text_error_reply("message is empty");
    std::optional<std::string> repo;
    // With no repository in the call, `repo` stays none and the message is scored without one.
    if (!call.repos.empty()) repo = call.repos.front().path;
    // The label comes from the body, not from `call.repos`: a body without a repository is
    // labelled "(no-repo)", any other keeps the client's own text.
    const std::string label = body.repo.value_or("(no-repo)");
    return run_ai_route(call, "ai_commit_lint", label, [&](const std::shared_ptr<call::AppHandle>& app) {
        const ai::AiCommitLintReq req{.repo = repo,
                                      .provider = body.provider,
                                      .model = body.model,
                                      .style = parse_commit_style(body.style),
                                      .custom_rule = body.custom_rule,
                                      .message = body.message};
        return record_value(ai::lint_commit_message(app, req));
    });
}

}  // namespace qm::bridge
