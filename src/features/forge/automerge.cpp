#include "features/forge/automerge.hpp"

#include "core/error/app_error.hpp"
#include "features/forge/forge_request_context.hpp"

namespace qm::forge {

using nlohmann::json;

namespace {
bool is_true(const json& value, std::string_view key) { return json_bool(value, key).value_or(false); }
}  // namespace

AutomergeState automerge_from_github(const json& a) {
    AutomergeState s;
    s.enabled = is_true(a, "allow_auto_merge");
    if (is_true(a, "allow_merge_commit")) s.allowed_merge_methods.emplace_back("merge");
    if (is_true(a, "allow_squash_merge")) s.allowed_merge_methods.emplace_back("squash");
    if (is_true(a, "allow_rebase_merge")) s.allowed_merge_methods.emplace_back("rebase");
    return s;
}

AutomergeState automerge_from_gitlab(const json& a) {
    return {is_true(a, "merge_pipelines_enabled"), {json_text(a, "merge_method").value_or("merge")}};
}

std::string github_automerge_body(bool enabled) { return compact_json({{"allow_auto_merge", enabled}}); }

AutomergeState read_automerge(const ForgeRequestContext& ctx, std::string_view repo) {
    if (ctx.provider() != ForgeKind::github && ctx.provider() != ForgeKind::gitlab) return {};
    http::Response response = ctx.send("GET", ctx.repo_url(repo));
    if (!is_success(response.status)) return {};
    json body = parse_body(response).value_or(json(nullptr));
    return ctx.provider() == ForgeKind::github ? automerge_from_github(body) : automerge_from_gitlab(body);
}

AutomergeState set_automerge(const ForgeRequestContext& ctx, std::string_view repo, bool enabled) {
    if (ctx.provider() != ForgeKind::github) throw AppError::invalid("auto-merge toggle only available on GitHub");
    http::Response response = ctx.send("PATCH", ctx.repo_url(repo), github_automerge_body(enabled));
    if (!is_success(response.status))
        throw AppError::other("github auto-merge toggle failed: " + status_reason(response.status));
    return read_automerge(ctx, repo);
}

}  // namespace qm::forge
