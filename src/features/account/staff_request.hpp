#pragma once
// The staff console's road to the account service: each console request is an ordinary signed
// account request of the connected device (bearer token, "account:read") that also carries the
// console session's admin token and a per-request identity (request id and installation id),
// all covered by the signature. The console builds the method and path; this sends exactly them.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/error/app_error.hpp"
#include "features/account/signed_request.hpp"

namespace qm::account {

// One console call's identity: a fresh request id, this installation's id, and the account
// service's origin (what verification links are compared with).
struct NativeAdminRequestContext {
    std::string request_id;
    std::string installation_id;
    std::string origin;
};

// A new context. Throws the installation identity's AppError.
NativeAdminRequestContext native_admin_device_headers();

// `path` alone when neither is given; else "?" and q then cursor, form-encoded.
std::string append_query_params(std::string_view path, const std::optional<std::string>& q,
                                const std::optional<std::string>& cursor);

struct NativeAdminSend {
    std::string method;
    std::string path;  // with its query, exactly as signed and sent
    std::string body;  // JSON; empty sends none
    std::optional<std::string> admin_token;
    std::uint64_t max_body_bytes = 256 * 1024;
};

// Sends one console request; any answer is a reply, whatever its status. An answer whose body is
// over the cap is a reply too when its head arrived (its body then reads as the over-cap error).
// Fails, sending nothing, when the device is not connected; else with the exchange's texts.
std::expected<AccountReply, AppError> send_native_admin_request(const NativeAdminSend& send,
                                                                const NativeAdminRequestContext& context);

}  // namespace qm::account
