/*
 * Runs integration calls for a client and records how each one ended. A route checks or adjusts
 * its request, then gives int2_call a piece of work that returns a detail for the record and a
 * JSON value for the reply. Keeping the two apart lets the record hold a short summary while the
 * client gets the full result. Requests refused for a blank field return before int2_call and so
 * are not recorded by it.
 */
#include "features/bridge/routes/int2_call_routes.hpp"

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "features/integrations/calls/provider_calls.hpp"
#include "features/integrations/settings_records.hpp"

namespace qm::bridge {
namespace {

// The work's (detail, member value) recorded under `op` with `target`, answered {member, "ok"};
// a failure recorded with its text and answered 500.
template <class Work>
BridgeReply int2_call(RouteCall& call, std::string_view op, const std::string& target, std::string_view member,
                      Work&& work) {
    // The work runs inside the try, so an AppError it throws is recorded as a failure under the
    // same operation and target as a success would be. Any other exception type passes through
    // without a record from here.
    try {
        auto [detail, value] = std::forward<Work>(work)();
        record_int2_op(call.state, op, target, ToolOutcome(std::move(detail)));
        return payload_reply(member, std::move(value));
    } catch (const AppError& e) {
        record_int2_op(call.state, op, target, std::unexpected(e.text()));
        return mcp_internal_error_reply(e);
    }
}

// Fields are tested in the order given and the first blank one decides the reply: a good
// provider_id with a locator of "  " answers "locator is required". Pointers are taken so that no
// value, a token among them, is copied for the check.
std::optional<BridgeReply> refuse_blank(std::initializer_list<std::pair<const std::string*, const char*>> fields) {
    for (const auto& [value, name] : fields)
        if (utf8::trim_white_space(*value).empty()) return mcp_text_error_reply(fmt::format("{} is required", name));
    return std::nullopt;
}

using Result = std::pair<std::string, nlohmann::json>;

}  // namespace

BridgeReply int2_deploy_bind_route(RouteCall& call, integrations::DeployBindRequest& body) {
    const TrackedRepo& repo = call.repo();
    return int2_call(call, "integration_deploy_bind", repo.as_sent, "settings", [&] {
        const auto settings = integrations::set_deploy_binding(repo.path, body.provider_id, body.project_locator);
        // The detail names the provider alone; the settings go only into the reply.
        return Result{"provider=" + body.provider_id, record_value(settings)};
    });
}

BridgeReply int2_deploy_list_route(RouteCall& call, integrations::DeployListRequest& body) {
    if (auto refused = refuse_blank({{&body.provider_id, "provider_id"},
                                     {&body.project_locator, "project_locator"},
                                     {&body.token, "token"}}))
        return std::move(*refused);
    return int2_call(call, "integration_deploy_list", body.provider_id, "deployments", [&] {
        const auto deployments = integrations::list_deployments(body);
        // Just the count is recorded, "3 deploys" for three, so neither the token nor the list
        // enters the detail.
        return Result{fmt::format("{} deploys", deployments.size()), record_value(deployments)};
    });
}

BridgeReply int2_secrets_pull_route(RouteCall& call, SecretsPullBody& body) {
    if (auto refused = refuse_blank({{&body.provider_id, "provider_id"}, {&body.locator, "locator"}}))
        return std::move(*refused);
    return int2_call(call, "integration_secrets_pull", body.provider_id, "resolved", [&] {
        const bool resolved = integrations::pull_secret(body.provider_id, body.locator);
        // The secret itself never reaches this route: pull_secret hands back a bool, and that is
        // all the reply and the detail carry. An unresolved secret is recorded as a success with
        // "resolved=false" unless pull_secret throws.
        return Result{fmt::format("resolved={}", resolved), nlohmann::json(resolved)};
    });
}

BridgeReply int2_registry_latest_route(RouteCall& call, integrations::RegistryLatestRequest& body) {
    integrations::RegistryLatestRequest req = body;
    // The work is done on a copy whose repo_path is replaced by the canonical path when the call
    // has a repository; a registry lookup can also run without one, hence the test before front().
    if (!call.repos.empty()) req.repo_path = call.repos.front().path;
    return int2_call(call, "integration_registry_latest", body.ecosystem + ":" + body.name, "published", [&] {
        const auto release = integrations::registry_latest(req);
        // A release without a published version is still a success, recorded as "(none)".
        return Result{release.published_version.value_or("(none)"), record_value(release)};
    });
}

BridgeReply int2_knowledge_export_route(RouteCall& call, integrations::KnowledgeExportRequest& body) {
    const TrackedRepo& repo = call.repo();
    integrations::KnowledgeExportRequest req = body;
    // The canonical path must replace the client's text before the export runs, so that the work
    // stays on the folder that was checked.
    req.repo_path = repo.path;
    return int2_call(call, "integration_knowledge_export", repo.as_sent, "result", [&] {
        const auto result = integrations::export_knowledge_note(req);
        return Result{fmt::format("via {}: {}", body.provider_id, result.destination), record_value(result)};
    });
}

BridgeReply int2_observability_link_route(RouteCall& call, integrations::ObservabilityLinkRequest& body) {
    return int2_call(call, "integration_observability_link", body.provider_id, "link", [&] {
        const auto link = integrations::observability_link(body);
        return Result{link.url, record_value(link)};
    });
}

}  // namespace qm::bridge
