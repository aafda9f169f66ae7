/*
 * Two routes with different wrappers: the scan checks the rate window and turns errors into
 * replies itself, while the template write leaves both jobs to run_changing.
 */
#include "features/bridge/routes/scan_template_routes.hpp"

#include "core/error/app_error.hpp"
#include "features/forge/project_templates.hpp"
#include "features/security/secrets/secret_scan.hpp"

namespace qm::bridge {

BridgeReply security_secrets_scan_repo_route(RouteCall& call, SecuritySecretsScanRepoBody& body) {
    constexpr std::string_view tool = "security_secrets_scan_repo";
    // Checked before the scan, so a call over the limit costs no file reading and leaves no audit
    // trail entry.
    if (auto wait = mcp_rate_limit_check(call.state, tool)) return mcp_rate_limited_reply(tool, *wait);
    try {
        // An absent max_files is passed on as 0, exactly as if the client had sent 0.
        return record_reply(security::scan_repo_and_audit(call.repo().path, body.max_files.value_or(0)));
    } catch (const AppError& e) {
        return mcp_internal_error_reply(e);
    }
}

BridgeReply multiforge_template_write_route(RouteCall& call, forge::TemplateWriteReq& body) {
    const TrackedRepo& repo = call.repo();
    return run_changing(call, {"multiforge_template_write", repo.as_sent, ErrorReply::Result, false}, [&] {
        // The returned path serves as both the recorded message and the client's result.
        const std::string path = forge::write_template_file(repo.path, body.filename, body.body, body.overwrite);
        return WorkResult{path, {200, nlohmann::json{{"ok", true}, {"result", path}}}};
    });
}

}  // namespace qm::bridge
