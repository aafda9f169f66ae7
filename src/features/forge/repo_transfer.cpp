/*
 * Builds the checklist shown before a repository changes owner, and sends the transfer request
 * itself. Both go through a ForgeRequestContext, which supplies the provider, the repository
 * address and the sending. The checklist sends GET requests and turns their counts into items,
 * while the transfer makes one PUT or POST. The transfer consults neither the checklist nor a
 * confirmation, so its caller settles both beforehand.
 */
#include "features/forge/repo_transfer.hpp"

#include <optional>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "features/forge/forge_request_context.hpp"

namespace qm::forge {
namespace {

// The number of elements of a listing the forge answered (0 for a body that is no JSON array),
// or nothing when it refused or could not be asked.
std::optional<std::size_t> listed_count(const ForgeRequestContext& ctx, const std::string& url) {
    http::Response response;
    try {
        response = ctx.send("GET", url);
    } catch (const AppError&) {
        // Nothing, rather than 0, keeps "could not find out" apart from "there are none".
        return std::nullopt;
    }
    if (!is_success(response.status)) return std::nullopt;
    auto body = parse_body(response);
    return body && body->is_array() ? body->size() : 0;
}

}  // namespace

std::vector<TransferCheckItem> transfer_checklist(const ForgeRequestContext& ctx, std::string_view repo,
                                                  std::string_view new_owner) {
    std::vector<TransferCheckItem> items;
    // An owner made of white space counts as missing. The remaining items are still built, so a
    // "fail" here does not cut the list short.
    if (utf8::trim_white_space(new_owner).empty())
        items.push_back({"new-owner-set", "New owner specified", "fail", "Required"});
    else
        items.push_back(
            {"new-owner-set", "New owner specified", "ok", fmt::format("Will transfer to `{}`", new_owner)});
    if (ctx.provider() == ForgeKind::github) {
        const std::string repo_url = ctx.repo_url(repo);
        // The condition tests whether a count exists, not whether it is above zero: 0 gives an
        // "ok" item, 2 a "warn" item, and a refused listing no item.
        if (auto n = listed_count(ctx, repo_url + "/branches?protected=true"))
            items.push_back({"protected-branches", "Protected branches", *n > 0 ? "warn" : "ok",
                             fmt::format("{} protected branch(es) detected; they will move with the repo.", *n)});
        if (auto n = listed_count(ctx, repo_url + "/hooks"))
            items.push_back({"webhooks", "Webhooks", *n > 0 ? "warn" : "ok",
                             fmt::format("{} webhook(s) configured; verify with new owner after transfer.", *n)});
    }
    // Added for every provider. The <repo> part is literal text for the reader to fill in.
    items.push_back({"local-remote", "Local clones", "warn",
                     fmt::format("Update local `origin` to https://{}/{}/<repo> after the transfer completes.",
                                 ctx.account().host, new_owner)});
    return items;
}

std::string transfer_repository(const ForgeRequestContext& ctx, std::string_view repo, std::string_view new_owner) {
    std::string url;
    std::string body;
    // The address ends alike on both forges, but the body key differs. Other providers throw here,
    // before a request is made.
    switch (ctx.provider()) {
        case ForgeKind::gitlab:
            url = ctx.repo_url(repo) + "/transfer";
            body = compact_json({{"namespace", std::string(new_owner)}});
            break;
        case ForgeKind::github:
            url = ctx.repo_url(repo) + "/transfer";
            body = compact_json({{"new_owner", std::string(new_owner)}});
            break;
        default: throw AppError::invalid("transfer only supported on GitHub and GitLab");
    }
    http::Response response = ctx.send(ctx.provider() == ForgeKind::gitlab ? "PUT" : "POST", url, body);
    // The body goes through utf8::lossy because a forge may answer bytes that are not valid UTF-8.
    if (!is_success(response.status))
        throw AppError::other(
            fmt::format("transfer failed: {} {}", status_reason(response.status), utf8::lossy(response.body)));
    // The new name is worked out locally, not read from the answer: "group/sub/app" moved to
    // "acme" gives "acme/app", and a repo without a slash is used whole.
    const std::size_t slash = repo.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? repo : repo.substr(slash + 1);
    return fmt::format("{}/{}", new_owner, name);
}

}  // namespace qm::forge
