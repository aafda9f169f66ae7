#include "features/bridge/routes/ai_commit_routes.hpp"

#include "core/platform/utf8.hpp"
#include "features/ai/assist/commit_inline.hpp"
#include "features/ai/assist/commit_message.hpp"
#include "features/ai/assist/commit_variants.hpp"

namespace qm::mcp_bridge {
namespace {

std::optional<BridgeReply> refuse_blank_provider(const std::string& provider) {
    if (utf8::trim_white_space(provider).empty()) return mcp_text_error_reply("provider is empty");
    return std::nullopt;
}

}  // namespace

BridgeReply ai_commit_generate_route(RouteCall& call, AiCommitGenerateBody& body) {
    if (auto refused = refuse_blank_provider(body.provider)) return std::move(*refused);
    const TrackedRepo& repo = call.repo();
    return run_ai_route(call, "ai_commit_generate", repo.as_sent, [&](const std::shared_ptr<ipc::AppHandle>& app) {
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
    return run_ai_route(call, "ai_commit_variants", repo.as_sent, [&](const std::shared_ptr<ipc::AppHandle>& app) {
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
    return run_ai_route(call, "ai_commit_inline", repo.as_sent, [&](const std::shared_ptr<ipc::AppHandle>& app) {
        const ai::AiCommitInlineReq req{.repo = repo.path,
                                        .provider = body.provider,
                                        .model = body.model,
                                        .partial = body.partial,
                                        .style = parse_commit_style(body.style),
                                        .custom_rule = body.custom_rule};
        return record_value(ai::inline_commit_subject(app, req));
    });
}

}  // namespace qm::mcp_bridge
