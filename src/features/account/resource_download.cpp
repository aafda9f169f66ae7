#include "features/account/resource_download.hpp"

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/http_status.hpp"
#include "features/account/account_client.hpp"
#include "features/account/endpoint.hpp"
#include "features/account/session.hpp"
#include "features/account/signed_request.hpp"

namespace qm::account {

namespace {

constexpr std::string_view kOverLimit = "extension resource exceeds the download limit";
constexpr std::string_view kEmpty = "extension resource response was empty";
constexpr std::string_view kReadFailed = "The extension package could not be downloaded. Try again.";
constexpr int kMaxSends = 3;
// Connecting and waiting for the head, and then every pause in the body, may take this long; a
// total limit would fail large packages on slower lines.
constexpr std::chrono::seconds kStallLimit{8};

// The same time limits for both kinds of download.
AccountHttpOptions download_options(std::uint64_t limit) {
    AccountHttpOptions o;
    o.timeout = std::chrono::milliseconds(0);
    o.stall_timeout = kStallLimit;
    o.max_body_bytes = limit;
    return o;
}

std::string checked_body(std::string body) {
    if (body.empty()) throw AppError::invalid(std::string(kEmpty));
    return body;
}

}  // namespace

void check_extension_resource_target(std::string_view target) {
    if (target == kPublicCatalogPath || target == kAccountCatalogPath) return;
    if (target.starts_with(kPackagesPathPrefix)) {
        try {
            require_canonical_uuid(target.substr(kPackagesPathPrefix.size()), "package");
            return;
        } catch (const AppError&) {
            throw AppError::invalid("extension package request target is invalid");
        }
    }
    throw AppError::invalid("extension resource request target is not allowed");
}

std::string download_extension_resource(std::string_view target, std::uint64_t limit) {
    check_extension_resource_target(target);
    AccountSession session = open_account_session(kAccountReadScope);
    AppError last = AppError::other("");
    for (int sends = 0; sends < kMaxSends; ++sends) {
        bool head_arrived = false;
        SignedAccountRequest request;
        request.method = "GET";
        request.path = std::string(target);
        request.options = download_options(limit);
        request.on_head = [&head_arrived](long) { head_arrived = true; };
        auto reply = send_signed_account_request(session, session.client, request);
        if (!reply) {
            if (reply.error().text() == kAccountBodyOverCapText) throw AppError::invalid(std::string(kOverLimit));
            // A body cut off after its head is no failed send: sending it again would fetch the
            // whole package again only to meet the same line.
            if (head_arrived) throw AppError::other(std::string(kReadFailed));
            last = reply.error();
            continue;
        }
        if (reply->status < 200 || reply->status > 299) throw refused_account_answer(*reply, session.credential);
        auto body = reply->read_body(std::string::npos);
        if (!body) throw AppError::other(std::string(kReadFailed));
        return checked_body(std::move(*body));
    }
    throw last;
}

std::string fetch_public_catalog(std::uint64_t limit) {
    check_extension_resource_target(kPublicCatalogPath);
    http::Client client = account_http_client();
    std::string origin(account_api_origin());
    while (origin.ends_with('/')) origin.pop_back();
    http::Request request = account_http_request("GET", join_account_url(origin, kPublicCatalogPath));
    const AccountHttpOptions o = download_options(limit);
    request.timeout = o.timeout;
    request.stall_timeout = o.stall_timeout;
    request.max_body_bytes = o.max_body_bytes;
    http::Response response;
    try {
        response = client.send(request);
    } catch (const http::TransportError& e) {
        if (e.kind() == http::TransportError::Kind::too_large) throw AppError::invalid(std::string(kOverLimit));
        throw AppError::other(fmt::format("public catalog download failed: {}", e.what()));
    } catch (const std::exception& e) {
        throw AppError::other(fmt::format("public catalog download failed: {}", e.what()));
    }
    if (response.status < 200 || response.status > 299)
        throw AppError::other(fmt::format("public catalog download returned HTTP {}.", http::status_text(response.status)));
    return checked_body(std::move(response.body));
}

}  // namespace qm::account
