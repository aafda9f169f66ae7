#pragma once
// The secret scan of a repository's files, as the window's Security view runs it (its summary
// whole, one entry in the security audit trail per finished scan, nothing in the bridge's logs),
// and one repository template written into a project folder as the window's template picker
// writes it (never into the Git folder nor through a link; recorded, not counted).
#include "features/bridge/body_records.hpp"
#include "features/bridge/routes/route_frame.hpp"
#include "features/forge/list_request_records.hpp"

namespace qm::bridge {

// The SecretScanSummary, whole; counted by the rate windows though it only reads.
BridgeReply security_secrets_scan_repo_route(RouteCall& call, SecuritySecretsScanRepoBody& body);
// {"ok", "result": the written file's path}; a refusal answers 400 with its message.
BridgeReply multiforge_template_write_route(RouteCall& call, forge::TemplateWriteReq& body);

}  // namespace qm::bridge
