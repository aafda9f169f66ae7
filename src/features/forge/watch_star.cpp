/*
 * Sets a repository's watch or star state for one account. Both entry points take the same path:
 * the repository name is checked, the account is opened as a request context, the provider picks
 * verb and address, and one request goes out. The status is then the sole evidence of success, and
 * the requested value is returned as the answer.
 */
#include "features/forge/watch_star.hpp"

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "features/forge/forge_names.hpp"
#include "features/forge/forge_request_context.hpp"

namespace qm::forge {
namespace {

// `what` opens the error text, so "gitea star" yields "gitea star toggle failed: ..." followed by
// the reason for the status.
void expect_toggled(std::string_view what, const http::Response& response) {
    if (!is_success(response.status))
        throw AppError::other(fmt::format("{} toggle failed: {}", what, status_reason(response.status)));
}

}  // namespace

std::string forge_watch_set_body(const WatchReq& req) {
    check_forge_names({req.repo});
    auto ctx = ForgeRequestContext::open(req.account_id);
    // Refused before an address or header is built, so an account of another provider sends
    // nothing.
    if (ctx.provider() != ForgeKind::github) throw AppError::invalid("watch toggle only supported on GitHub");
    std::string url = ctx.repo_url(req.repo) + "/subscription";
    // Only the token and the media type: this request goes without the API version header.
    std::vector<http::Header> headers{{"Authorization", fmt::format("Bearer {}", ctx.token())},
                                      {"Accept", "application/vnd.github+json"}};
    http::Response response;
    if (req.state == "subscribed" || req.state == "ignored") {
        // The two flags are always opposites: "ignored" sends ignored=true and subscribed=false,
        // "subscribed" the reverse.
        bool ignored = req.state == "ignored";
        nlohmann::json body{{"ignored", ignored}, {"subscribed", !ignored}};
        response = ctx.send("PUT", std::move(url), std::move(headers), compact_json(body));
    } else {
        response = ctx.send("DELETE", std::move(url), std::move(headers));
    }
    expect_toggled("github watch", response);
    return req.state;
}

bool forge_star_set_body(const StarReq& req) {
    check_forge_names({req.repo});
    auto ctx = ForgeRequestContext::open(req.account_id);
    // Set in each case that leaves the switch normally; the default case throws, so the null never
    // reaches expect_toggled.
    const char* what = nullptr;
    http::Response response;
    switch (ctx.provider()) {
        // Both providers take the same path and verbs under their own API base; just the error
        // label differs.
        case ForgeKind::github:
        case ForgeKind::gitea: {
            what = ctx.provider() == ForgeKind::github ? "github star" : "gitea star";
            std::string url = fmt::format("{}/user/starred/{}", ctx.api_base(), forge_path_segments(req.repo));
            auto headers = ctx.auth_headers();
            // The PUT has no body, so its zero length is stated outright; the DELETE goes without
            // this header.
            if (req.starred) headers.push_back({"Content-Length", "0"});
            response = ctx.send(req.starred ? "PUT" : "DELETE", std::move(url), std::move(headers));
            break;
        }
        // GitLab uses POST both ways, and the last path segment carries the direction.
        case ForgeKind::gitlab:
            what = "gitlab star";
            response = ctx.send("POST", ctx.repo_url(req.repo) + (req.starred ? "/star" : "/unstar"));
            break;
        default: throw AppError::invalid("star not supported on this provider");
    }
    expect_toggled(what, response);
    return req.starred;
}

}  // namespace qm::forge
