/*
 * Sends one report about a catalog add-on to the account service and returns the receipt. The
 * request is validated before a session is opened, then signed and posted, and the reply has to
 * pass status, decoding and content checks in turn. A failure at any of these steps leaves as an
 * exception, so a returned receipt has passed them all.
 */
#include "features/addons/commands/report_commands.hpp"

#include <fmt/format.h>

#include "core/call/args.hpp"
#include "core/call/record_answer.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/time_text.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/record.hpp"
#include "features/account/projection.hpp"
#include "features/account/session.hpp"
#include "features/account/signed_request.hpp"
#include "features/addons/catalog/signer_set.hpp"

namespace qm::addons::commands {

namespace {

constexpr std::string_view kReportsPath = "/api/v1/account/extensions/reports";

// The body the service takes, its members in this order.
struct ReportBody {
    std::string addon_id;
    std::string details;
    std::string reason;
};

constexpr auto record_fields(const ReportBody*) {
    using namespace records;
    using R = ReportBody;
    // These names become the JSON keys of the posted body, so renaming one changes what the
    // service receives.
    return record<R>("ReportBody", req("addon_id", &R::addon_id), req("details", &R::details),
                     req("reason", &R::reason));
}

}  // namespace

addons::TrustedCatalogReportReceipt report_catalog_addon(const addons::TrustedCatalogReportRequest& request) {
    addons::validate_catalog_report(request);
    account::AccountSession session = account::open_account_session(account::kAccountWriteScope);
    account::SignedAccountRequest post;
    post.method = "POST";
    post.path = std::string(kReportsPath);
    // Only the details are trimmed; the add-on ID and the reason are sent as they came.
    post.body = records::to_json(
        ReportBody{request.addon_id, std::string(utf8::trim_white_space(request.details)), request.reason});
    auto reply = account::send_signed_account_request(post, session.origin, session.client, session.credential);
    if (!reply) {
        // The oversized reply is recognised by its error text and reworded as an invalid response.
        // Other errors pass through unchanged.
        if (reply.error().text() == account::kAccountBodyOverCapText)
            throw AppError::other("extension report response was invalid: the answer was larger than 256 KiB");
        throw reply.error();
    }
    // Only 201 counts as success, so even a 200 is treated as a refusal.
    if (reply->status != 201) throw account::refused_account_answer(*reply, session.credential);
    auto body = reply->read_body(std::string::npos);
    if (!body) throw AppError::other("extension report response was invalid: " + body.error().text());
    addons::TrustedCatalogReportReceipt receipt;
    // Whatever the decoder throws is replaced by one fixed message, without the decoder's own
    // text.
    try {
        receipt = records::from_json<account::ExtensionReportEnvelope<addons::TrustedCatalogReportReceipt>>(*body).data;
    } catch (const std::exception&) {
        throw AppError::other("extension report response was invalid: error decoding response body");
    }
    // A reply can decode and still carry no usable receipt: a blank ID or a time that is not RFC
    // 3339 is refused here.
    if (utf8::trim_white_space(receipt.reportId).empty() || !time_text::parse_rfc3339(receipt.submittedAt))
        throw AppError::other("extension report response omitted its receipt identity or timestamp");
    return receipt;
}

call::Answer addon_trusted_catalog_report(call::Call& call) {
    const auto request = call::Args(call).req<addons::TrustedCatalogReportRequest>("request");
    return call::record_answer(report_catalog_addon(request));
}

}  // namespace qm::addons::commands
