#pragma once
// The routes that show a client the user's forge accounts across hosts: the accounts, those
// whose sign-in expires soon, the pull requests, issues and releases of every account in one
// list, the remote scheme this machine signs in with best, whether a server runs Forgejo, and
// the built-in project templates. All only read; each answers {"ok": true, "result": value}.
#include "features/bridge/body_records.hpp"
#include "features/bridge/query_records.hpp"
#include "features/bridge/routes/route_frame.hpp"

namespace qm::bridge {

BridgeReply multiforge_accounts_route(RouteCall& call);  // the stored configuration, tokens aside
BridgeReply multiforge_expiring_route(RouteCall& call, ExpiringQuery& query);
BridgeReply multiforge_unified_prs_route(RouteCall& call, UnifiedListBody& body);
BridgeReply multiforge_unified_issues_route(RouteCall& call, UnifiedListBody& body);
BridgeReply multiforge_unified_releases_route(RouteCall& call, UnifiedListBody& body);
BridgeReply multiforge_remote_scheme_route(RouteCall& call, RemoteSchemeBody& body);  // always 200
// A host that is not "name[:port]" is refused (400) before anything is sent.
BridgeReply multiforge_forgejo_detect_route(RouteCall& call, ForgejoDetectBody& body);
BridgeReply multiforge_readme_templates_route(RouteCall& call);
BridgeReply multiforge_license_templates_route(RouteCall& call);
BridgeReply multiforge_gitignore_templates_route(RouteCall& call);

}  // namespace qm::bridge
