#include "features/account/account_client.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>

#include <fmt/format.h>

#include "core/config/os_store.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/record.hpp"

namespace qm::account {

namespace {

constexpr std::string_view kRequestNotCompleted = "The QVX account request could not be completed. Try again.";

// An error object or an availability answer is a few hundred bytes; a body past this is not
// one, and is not kept in memory whole.
constexpr std::size_t kSmallBodyLimit = 4u << 20;

// Error codes by which the service says the device credential itself is dead.
constexpr std::array<std::string_view, 7> kRejectedCredentialCodes = {
    "expired_token",    "device_revoked",   "invalid_device",          "invalid_refresh",
    "refresh_replayed", "rotation_required", "refresh_already_rotated",
};

// This build has no device sign-in: there is never a credential to sign with.
class UnconnectedGateway final : public AccountGateway {
public:
    std::expected<AccountAccess, AppError> open_session(std::string_view) const override {
        return std::unexpected(AppError::other(std::string(kNotConnectedText)));
    }
    std::expected<AccountReply, AppError> send(const AccountAccess&, const http::Client&,
                                               const SignedAccountRequest&) const override {
        return std::unexpected(AppError::other(std::string(kRequestNotCompleted)));
    }
};

const UnconnectedGateway kProgramGateway;
std::atomic<const AccountGateway*> g_override{nullptr};

// The first `count` Unicode scalar values of well-formed UTF-8 text.
std::string first_chars(std::string_view text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t n = 0; n < count && at < text.size(); ++n) {
        auto cp = utf8::decode_at(text, at);
        at += cp ? cp->length : 1;
    }
    return std::string(text.substr(0, at));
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

// The body when it could be read whole within the limit.
std::optional<std::string> read_small_body(AccountReply& reply) {
    if (!reply.read_body) return std::nullopt;
    try {
        auto body = reply.read_body(kSmallBodyLimit + 1);
        if (!body || body->size() > kSmallBodyLimit) return std::nullopt;
        return std::move(*body);
    } catch (const std::exception&) {
        return std::nullopt;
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

const AccountGateway& account_gateway() {
    if (const AccountGateway* g = g_override.load()) return *g;
    return kProgramGateway;
}

AccountGatewayOverride::AccountGatewayOverride(const AccountGateway& gateway) : previous_(g_override.exchange(&gateway)) {}

AccountGatewayOverride::~AccountGatewayOverride() { g_override.store(previous_); }

std::mutex& account_credential_lock() {
    static std::mutex lock;
    return lock;
}

std::expected<AccountAccess, AppError> zorvai_core_request(std::string_view scope, const AccountGateway& gateway) {
    try {
        return gateway.open_session(scope);
    } catch (const AppError& e) {
        return std::unexpected(e);
    } catch (const std::exception&) {
        return std::unexpected(AppError::other(std::string(kNotConnectedText)));
    }
}

std::expected<AccountReply, AppError> send_signed_account_request(const AccountAccess& access,
                                                                  const http::Client& client,
                                                                  SignedAccountRequest request,
                                                                  const AccountGateway& gateway) {
    try {
        return gateway.send(access, client, request);
    } catch (const AppError& e) {
        return std::unexpected(e);
    } catch (const std::exception&) {
        return std::unexpected(AppError::other(std::string(kRequestNotCompleted)));
    }
}

AccountHttpError zorvai_core_http_error(AccountReply& reply) {
    if (auto body = read_small_body(reply)) {
        try {
            auto object = records::from_json<AuthorizationError>(*body);
            const std::string message = object.error_description ? first_chars(*object.error_description, 240)
                                                                 : "The QVX account request was rejected.";
            const bool rejected = std::find(kRejectedCredentialCodes.begin(), kRejectedCredentialCodes.end(),
                                            object.error) != kRejectedCredentialCodes.end();
            return {fmt::format("{} ({})", message, object.error), rejected};
        } catch (const std::exception&) {
            // Not the service's error object: the status alone decides.
        }
    }
    return {status_text(reply.status), reply.status == 401};
}

std::expected<void, std::string> zorvai_core_complete_step() {
    std::lock_guard guard(account_credential_lock());
    try {
        credentials::os_credential_erase(kAccountCredentialKey, kAccountCredentialLabel);
    } catch (const AppError& e) {
        return std::unexpected(e.text());
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
    return {};
}

bool zorvai_core_status(const AccountGateway& gateway) {
    try {
        auto access = zorvai_core_request(kAccountReadScope, gateway);
        if (!access) return false;
        const http::Client client;
        auto reply = send_signed_account_request(*access, client, {"POST", std::string(kZorvAiCoreStatusPath), "{}", {}},
                                                 gateway);
        if (!reply || reply->status < 200 || reply->status > 299) return false;
        auto body = read_small_body(*reply);
        if (!body) return false;
        return records::from_json<ZorvAiCoreStatus>(*body).eligible;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace qm::account
