#pragma once
// The one road of every account view: one signed request for the view, a refused answer turned
// into the service's text (a dead credential forgotten first), and the answer's envelope read and
// held to the contract this client was built against. Each view then applies its own rules.
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/records/fields.hpp"
#include "core/records/record.hpp"
#include "features/account/session.hpp"

namespace qm::account {

inline constexpr std::string_view kAccountContractName = "qvx-account-center";
inline constexpr std::uint8_t kAccountContractVersion = 1;
inline constexpr std::string_view kAccountWriteScope = "account:write";

struct AccountContractMeta {
    std::string contract;
    std::uint8_t version = 0;

    bool operator==(const AccountContractMeta&) const = default;
};

constexpr auto record_fields(const AccountContractMeta*) {
    using namespace records;
    using R = AccountContractMeta;
    return record<R>("AccountContractMeta", req("contract", &R::contract), req("version", &R::version));
}

template <class T>
struct AccountContractEnvelope {
    T data;
    AccountContractMeta meta;
};

template <class T>
constexpr auto record_fields(const AccountContractEnvelope<T>*) {
    using namespace records;
    using R = AccountContractEnvelope<T>;
    return record<R>("AccountContractEnvelope", req("data", &R::data), req("meta", &R::meta));
}

// The answer to an add-on report: the receipt, and no other member.
template <class T>
struct ExtensionReportEnvelope {
    T data;
};

template <class T>
constexpr auto record_fields(const ExtensionReportEnvelope<T>*) {
    using namespace records;
    using R = ExtensionReportEnvelope<T>;
    return record<R>("ExtensionReportEnvelope", req("data", &R::data)).strict();
}

// Other "QVX account response was invalid: the {name} projection did not match contract v1."
AppError projection_contract_error(std::string_view projection);

// Sends the request and yields the answer body of a 2xx answer. Throws AppError.
std::string fetch_account_projection_body(const AccountSession& session, std::string_view method,
                                          std::string_view path, std::string body);

// The envelope's data once its contract is this client's. Throws AppError.
template <class T>
T decode_account_projection(std::string_view body) {
    AccountContractEnvelope<T> envelope;
    try {
        envelope = records::from_json<AccountContractEnvelope<T>>(body);
    } catch (const std::exception&) {
        throw AppError::other("QVX account response was invalid: error decoding response body");
    }
    if (envelope.meta.contract != kAccountContractName || envelope.meta.version != kAccountContractVersion)
        throw projection_contract_error("contract");
    return std::move(envelope.data);
}

// One view read (GET) or changed (PATCH, DELETE) with the caller's session. Throws AppError.
template <class T>
T fetch_account_projection(const AccountSession& session, std::string_view method, std::string_view path,
                           std::string body = {}) {
    return decode_account_projection<T>(fetch_account_projection_body(session, method, path, std::move(body)));
}

}  // namespace qm::account
