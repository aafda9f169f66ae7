/*
 * Answers questions about accounts, inboxes, remote schemes and project templates with a "result"
 * reply. Handlers that go through result_of turn an AppError into an error reply; the remote
 * scheme and the three template lists build their reply directly. No handler uses its RouteCall,
 * so the answers depend on no tracked repository.
 */
#include "features/bridge/routes/multiforge_routes.hpp"

#include "core/error/app_error.hpp"
#include "features/forge/account_selection.hpp"
#include "features/forge/forgejo_detect.hpp"
#include "features/forge/multiforge.hpp"
#include "features/forge/origin_scheme.hpp"
#include "features/forge/project_templates.hpp"
#include "features/forge/releases.hpp"
#include "features/forge/unified_inbox.hpp"

namespace qm::bridge {
namespace {

constexpr std::int64_t kDefaultExpiryWindowDays = 14;

// The work's value as the result reply; its AppError as the result error reply (Invalid and
// RepoNotFound 400 with their own text, anything else 500).
template <class Work>
BridgeReply result_of(Work&& work) {
    // record_value runs inside the try as well, so an AppError from the work or from the
    // conversion becomes a reply; other exception types pass on to the caller.
    try {
        return mcp_result_reply(record_value(std::forward<Work>(work)()));
    } catch (const AppError& e) {
        return error_reply(e, ErrorReply::Result);
    }
}

}  // namespace

BridgeReply multiforge_accounts_route(RouteCall&) {
    return result_of([] { return multiforge::multiforge_config_load(); });
}

BridgeReply multiforge_expiring_route(RouteCall&, ExpiringQuery& query) {
    // Only an absent windowDays becomes 14; an explicit 0 stays 0.
    const std::int64_t window = query.windowDays.value_or(kDefaultExpiryWindowDays);
    return result_of([window] { return multiforge::list_expiring_accounts(window); });
}

BridgeReply multiforge_unified_prs_route(RouteCall&, UnifiedListBody& body) {
    // The sources are gathered anew for each request, and inside the work, so an AppError raised
    // while gathering them is answered too.
    return result_of([&] { return forge::unified_pull_requests(body.opts, forge::default_inbox_sources()); });
}

BridgeReply multiforge_unified_issues_route(RouteCall&, UnifiedListBody& body) {
    return result_of([&] { return forge::unified_issues_body(body.opts, forge::default_inbox_sources()); });
}

BridgeReply multiforge_unified_releases_route(RouteCall&, UnifiedListBody& body) {
    return result_of([&] { return forge::unified_releases(body.opts, forge::default_inbox_sources()); });
}

BridgeReply multiforge_remote_scheme_route(RouteCall&, RemoteSchemeBody& body) {
    return mcp_result_reply(record_value(forge::remote_scheme_recommend(body.remote_url)));
}

BridgeReply multiforge_forgejo_detect_route(RouteCall&, ForgejoDetectBody& body) {
    return result_of([&] { return forge::detect_forgejo_server(body.host); });
}

BridgeReply multiforge_readme_templates_route(RouteCall&) {
    return mcp_result_reply(record_value(forge::template_list(forge::readme_templates())));
}

BridgeReply multiforge_license_templates_route(RouteCall&) {
    return mcp_result_reply(record_value(forge::template_list(forge::license_templates())));
}

BridgeReply multiforge_gitignore_templates_route(RouteCall&) {
    return mcp_result_reply(record_value(forge::template_list(forge::gitignore_templates())));
}

}  // namespace qm::bridge
