#include "features/account/signed_request.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include <fmt/format.h>

#include "core/platform/base64.hpp"
#include "core/platform/digest.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/time_text.hpp"
#include "core/platform/utf8.hpp"
#include "core/platform/uuid.hpp"
#include "core/records/record.hpp"
#include "features/account/endpoint.hpp"

namespace qm::account {

namespace {

constexpr std::string_view kUnsupportedContract = "The QVX account service returned an unsupported device-signing contract.";

// Error codes by which the service says the device credential itself is dead.
constexpr std::array<std::string_view, 7> kRejectedCredentialCodes = {
    "expired_token",    "device_revoked",   "invalid_device",          "invalid_refresh",
    "refresh_replayed", "rotation_required", "refresh_already_rotated",
};

std::string ascii_upper(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string status_text(long status) {
    switch (status) {
        case 401: return "The saved QVX account credential is invalid, expired, revoked, or rejected.";
        case 403:
            return "The QVX account must be active, verified, and approved in the browser before this device can "
                   "connect.";
        case 422: return "The QVX account request was invalid, expired, or already used.";
        case 429: return "The QVX account service is busy. Try again shortly.";
        default: return fmt::format("QVX account service returned HTTP {}.", status);
    }
}

}  // namespace

std::optional<std::uint64_t> AccountReply::content_length() const {
    for (const auto& h : headers) {
        if (!utf8::ascii_iequals(h.name, "Content-Length")) continue;
        std::string_view v = h.value;
        while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
        while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
        std::uint64_t n = 0;
        auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
        if (v.empty() || ec != std::errc() || end != v.data() + v.size()) return std::nullopt;
        return n;
    }
    return std::nullopt;
}

std::string sign_account_request(std::string_view device_secret, std::string_view method, std::string_view path,
                                 std::string_view timestamp, std::string_view nonce, std::string_view body,
                                 const std::optional<StaffRequestContext>& staff,
                                 const std::optional<std::string>& admin_token) {
    std::string canonical = fmt::format("{}\n{}\n{}\n{}\n{}\n{}", kSigningProtocol, ascii_upper(method), path, timestamp,
                                        nonce, digest::sha256_hex(body));
    if (staff)
        canonical += fmt::format("\n{}\n{}\n{}", utf8::ascii_lower(staff->request_id),
                                 utf8::ascii_lower(staff->installation_id), admin_token ? *admin_token : std::string());
    return digest::lower_hex(digest::hmac_sha256(device_secret, canonical));
}

std::string new_account_nonce() {
    std::string seed;
    for (int i = 0; i < 3; ++i) {
        const uuid::Bytes b = uuid::new_v4_bytes();
        seed.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
    return base64::encode_url_unpadded(digest::sha256(seed));
}

AccountReply account_reply(http::Response response) {
    AccountReply reply;
    reply.status = response.status;
    reply.headers = std::move(response.headers);
    reply.read_body = [body = std::move(response.body)](std::size_t limit) -> std::expected<std::string, AppError> {
        return body.substr(0, limit);
    };
    return reply;
}

std::expected<AccountReply, AppError> send_signed_account_request(const SignedAccountRequest& request,
                                                                  std::string_view origin, const http::Client& client,
                                                                  const ActiveAccountCredential& credential) {
    try {
        const std::string timestamp = std::to_string(time_text::unix_now());
        const std::string nonce = new_account_nonce();
        const std::string signature =
            sign_account_request(credential.device_secret, request.method, request.path, timestamp, nonce, request.body,
                                 request.staff_context, request.admin_token);
        http::Request r = account_http_request(request.method, join_account_url(origin, request.path));
        r.connect_timeout = request.options.connect_timeout;
        r.timeout = request.options.timeout;
        r.follow_redirects = request.options.follow_redirects;
        r.max_body_bytes = request.options.max_body_bytes;
        r.stall_timeout = request.options.stall_timeout;
        r.on_head = request.on_head;
        r.headers = {{"Accept", "application/json"},
                     {"X-QVX-Device-ID", credential.device_id},
                     {"X-QVX-Timestamp", timestamp},
                     {"X-QVX-Nonce", nonce},
                     {"X-QVX-Signature", signature}};
        if (request.send_bearer) r.headers.push_back({"Authorization", "Bearer " + credential.access_token});
        if (request.admin_token) r.headers.push_back({"X-QVX-Admin-Token", *request.admin_token});
        if (request.staff_context) {
            r.headers.push_back({"X-QVX-Request-ID", request.staff_context->request_id});
            r.headers.push_back({"X-QVX-Installation-ID", request.staff_context->installation_id});
        }
        if (!request.body.empty()) {
            r.headers.push_back({"Content-Type", "application/json"});
            r.body = request.body;
        }
        return account_reply(client.send(r));
    } catch (const std::exception& e) {
        return std::unexpected(account_transport_error(e));
    }
}

void check_signing_contract(const AccountDeviceSigning& s) {
    static const std::vector<std::string> kOrder = {"protocol", "method", "request_target",
                                                    "timestamp", "nonce",  "sha256_body"};
    const bool supported =
        s.algorithm == "HMAC-SHA256" && s.protocol == kSigningProtocol && s.clock_window_seconds == 300 &&
        s.headers.device_id == "X-QVX-Device-ID" && s.headers.timestamp == "X-QVX-Timestamp" &&
        s.headers.nonce == "X-QVX-Nonce" && s.headers.signature == "X-QVX-Signature" && s.canonical_order == kOrder &&
        s.canonical_separator == "\n" && s.secret_key_encoding == "UTF-8 bytes of device_secret" &&
        s.signature_encoding == "lowercase hexadecimal" &&
        s.request_target ==
            "Exact origin-form path plus optional query string, preserving encoding, parameter order, and duplicates.";
    if (!supported) throw AppError::other(std::string(kUnsupportedContract));
}

std::optional<AuthorizationError> read_authorization_error(AccountReply& reply) {
    if (!reply.read_body) return std::nullopt;
    try {
        auto body = reply.read_body(std::string::npos);
        if (!body) return std::nullopt;
        return records::from_json<AuthorizationError>(*body);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

AccountHttpError account_http_error(AccountReply& reply) {
    if (auto object = read_authorization_error(reply)) {
        const std::string message = object->error_description ? std::string(utf8::first_chars(*object->error_description, 240))
                                                              : "The QVX account request was rejected.";
        const bool rejected = std::find(kRejectedCredentialCodes.begin(), kRejectedCredentialCodes.end(),
                                        object->error) != kRejectedCredentialCodes.end();
        return {fmt::format("{} ({})", message, object->error), rejected};
    }
    return {status_text(reply.status), reply.status == 401};
}

AppError account_transport_error(const std::exception& failure) {
    if (const auto* t = dynamic_cast<const http::TransportError*>(&failure)) {
        if (t->kind() == http::TransportError::Kind::timeout)
            return AppError::other("The QVX account service timed out. Try again.");
        if (t->kind() == http::TransportError::Kind::connect)
            return AppError::other("Could not reach the QVX account service. Try again.");
        if (t->kind() == http::TransportError::Kind::too_large) return AppError::other(std::string(kAccountBodyOverCapText));
    }
    return AppError::other("The QVX account request could not be completed. Try again.");
}

}  // namespace qm::account
