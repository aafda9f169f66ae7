#include "features/account/projection.hpp"

#include "features/account/signed_request.hpp"

namespace qm::account {

AppError projection_contract_error(std::string_view projection) {
    return AppError::other(fmt::format("QVX account response was invalid: the {} projection did not match contract v{}.",
                                       projection, kAccountContractVersion));
}

std::string fetch_account_projection_body(const AccountSession& session, std::string_view method,
                                          std::string_view path, std::string body) {
    SignedAccountRequest request;
    request.method = std::string(method);
    request.path = std::string(path);
    request.body = std::move(body);
    auto reply = send_signed_account_request(request, session.origin, session.client, session.credential);
    if (!reply) {
        if (reply.error().text() == kAccountBodyOverCapText)
            throw AppError::other("QVX account response was invalid: the answer was larger than 256 KiB");
        throw reply.error();
    }
    if (reply->status < 200 || reply->status > 299) throw refused_account_answer(*reply, session.credential);
    auto read = reply->read_body(std::string::npos);
    if (!read) throw AppError::other("QVX account response was invalid: " + read.error().text());
    return std::move(*read);
}

}  // namespace qm::account
