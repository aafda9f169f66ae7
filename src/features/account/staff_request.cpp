#include "features/account/staff_request.hpp"

#include <memory>

#include "core/platform/log.hpp"
#include "core/platform/url.hpp"
#include "core/platform/uuid.hpp"
#include "features/account/account_client.hpp"
#include "features/account/endpoint.hpp"
#include "features/account/session.hpp"

namespace qm::account {

namespace {
spdlog::logger& lg() { return log::logger("quillmoor_lib::account"); }
}  // namespace

NativeAdminRequestContext native_admin_device_headers() {
    std::string request_id = uuid::new_v4();
    return {std::move(request_id), installation_identity(), std::string(account_api_origin())};
}

std::string append_query_params(std::string_view path, const std::optional<std::string>& q,
                                const std::optional<std::string>& cursor) {
    std::vector<std::pair<std::string_view, std::string_view>> pairs;
    if (q) pairs.emplace_back("q", *q);
    if (cursor) pairs.emplace_back("cursor", *cursor);
    if (pairs.empty()) return std::string(path);
    return std::string(path) + "?" + url::form_serialize(pairs);
}

std::expected<AccountReply, AppError> send_native_admin_request(const NativeAdminSend& send,
                                                                const NativeAdminRequestContext& context) {
    auto access = zorvai_core_request(kAccountReadScope);
    if (!access) return std::unexpected(access.error());
    SignedAccountRequest request{send.method, send.path, send.body, {}};
    request.options.max_body_bytes = send.max_body_bytes;
    request.admin_token = send.admin_token;
    request.staff_context = StaffRequestContext{context.request_id, context.installation_id};
    auto status = std::make_shared<long>(0);
    request.on_head = [status](long s) { *status = s; };
    // The query may carry what a staff member searched for: only the method and path are logged.
    lg().debug("native admin request {} {}", send.method, send.path.substr(0, send.path.find('?')));
    auto reply = send_signed_account_request(*access, access->client, std::move(request));
    if (!reply && *status != 0 && reply.error().text() == kAccountBodyOverCapText) {
        AccountReply over{*status, {}, {}};
        over.read_body = [](std::size_t) -> std::expected<std::string, AppError> {
            return std::unexpected(AppError::other(std::string(kAccountBodyOverCapText)));
        };
        return over;
    }
    return reply;
}

}  // namespace qm::account
