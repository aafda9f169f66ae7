#pragma once
// The signed add-on catalog as the maker's web service sends it: the signed document with its
// signature, the catalog payload with its entries and revocations, the signed trust-rotation
// document, and the receipt of a catalog report.
//
// Every record here is strict: a key it does not know refuses the whole document, because a
// signed document this build does not fully understand must not be acted on in part. Keys are
// declared in byte order, the order the service signs them in, which is also the order of the
// positional form and of missing-key detection. The signature is checked over `data` as it
// arrived, so `data` is kept as a parsed value and read as a CatalogPayload only once verified.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records/fields.hpp"
#include "features/addons/catalog_version_records.hpp"

namespace qm::addons {

struct CatalogSignature {
    std::string algorithm;  // only "Ed25519" is accepted by the verifier
    std::string key_id;
    std::string payload_sha256;
    std::string public_key;  // standard Base64
    std::string signature;   // standard Base64

    bool operator==(const CatalogSignature&) const = default;
};

constexpr auto record_fields(const CatalogSignature*) {
    using namespace records;
    using R = CatalogSignature;
    return record<R>("CatalogSignature",
                     req("algorithm", &R::algorithm),
                     req("key_id", &R::key_id),
                     req("payload_sha256", &R::payload_sha256),
                     req("public_key", &R::public_key),
                     req("signature", &R::signature))
        .strict();
}

struct SignedCatalogWire {
    nlohmann::json data;  // the signed payload, unread until its signature is verified
    CatalogSignature signature;

    bool operator==(const SignedCatalogWire&) const = default;
};

constexpr auto record_fields(const SignedCatalogWire*) {
    using namespace records;
    using R = SignedCatalogWire;
    return record<R>("SignedCatalogWire", req("data", &R::data), req("signature", &R::signature)).strict();
}

// One add-on of the catalog. `access` holds the listing's access terms; it is accepted as part of
// the signed document and read by nothing here, so a catalog with or without it reads.
struct WebsiteCatalogEntry {
    std::optional<nlohmann::json> access;
    std::string name;
    std::string publisher;
    std::string slug;
    std::string summary;
    std::vector<WebsiteCatalogVersion> versions;
    std::string visibility;  // "public" or "private"

    bool operator==(const WebsiteCatalogEntry&) const = default;
};

constexpr auto record_fields(const WebsiteCatalogEntry*) {
    using namespace records;
    using R = WebsiteCatalogEntry;
    return record<R>("WebsiteCatalogEntry",
                     opt("access", &R::access),
                     req("name", &R::name),
                     req("publisher", &R::publisher),
                     req("slug", &R::slug),
                     req("summary", &R::summary),
                     req("versions", &R::versions),
                     req("visibility", &R::visibility))
        .strict();
}

// An add-on, or one of its packages or versions, withdrawn from use.
struct WebsiteCatalogRevocation {
    std::string addon_id;
    std::string effective_at;
    std::optional<std::string> package_sha256;
    std::string reason;
    std::string reason_code;
    std::optional<std::string> version;

    bool operator==(const WebsiteCatalogRevocation&) const = default;
};

constexpr auto record_fields(const WebsiteCatalogRevocation*) {
    using namespace records;
    using R = WebsiteCatalogRevocation;
    return record<R>("WebsiteCatalogRevocation",
                     req("addon_id", &R::addon_id),
                     req("effective_at", &R::effective_at),
                     opt("package_sha256", &R::package_sha256),
                     req("reason", &R::reason),
                     req("reason_code", &R::reason_code),
                     opt("version", &R::version))
        .strict();
}

struct CatalogPayload {
    std::string audience;  // "private" or "public"
    std::vector<WebsiteCatalogEntry> entries;
    std::string generated_at;
    std::vector<WebsiteCatalogRevocation> revocations;  // none when the key is missing
    std::string schema;
    std::string schema_version;  // a string: "1.0"
    std::uint64_t sequence = 0;

    bool operator==(const CatalogPayload&) const = default;
};

constexpr auto record_fields(const CatalogPayload*) {
    using namespace records;
    using R = CatalogPayload;
    return record<R>("CatalogPayload",
                     req("audience", &R::audience),
                     req("entries", &R::entries),
                     req("generated_at", &R::generated_at),
                     def("revocations", &R::revocations),
                     req("schema", &R::schema),
                     req("schema_version", &R::schema_version),
                     req("sequence", &R::sequence))
        .strict();
}

struct CatalogTrustRotationPayload {
    std::string catalog_identity;
    std::string next_trust_identity;
    std::string previous_trust_identity;
    std::uint64_t reset_sequence_to = 0;
    std::string schema;
    std::string schema_version;

    bool operator==(const CatalogTrustRotationPayload&) const = default;
};

constexpr auto record_fields(const CatalogTrustRotationPayload*) {
    using namespace records;
    using R = CatalogTrustRotationPayload;
    return record<R>("CatalogTrustRotationPayload",
                     req("catalog_identity", &R::catalog_identity),
                     req("next_trust_identity", &R::next_trust_identity),
                     req("previous_trust_identity", &R::previous_trust_identity),
                     req("reset_sequence_to", &R::reset_sequence_to),
                     req("schema", &R::schema),
                     req("schema_version", &R::schema_version))
        .strict();
}

// Signed by a signer of the previous trust root; its payload is read as a record directly.
struct SignedCatalogTrustRotation {
    CatalogTrustRotationPayload data;
    CatalogSignature signature;

    bool operator==(const SignedCatalogTrustRotation&) const = default;
};

constexpr auto record_fields(const SignedCatalogTrustRotation*) {
    using namespace records;
    using R = SignedCatalogTrustRotation;
    return record<R>("SignedCatalogTrustRotation", req("data", &R::data), req("signature", &R::signature)).strict();
}

// The canonical text of a signed document's payload, as parsed once from the document: what
// `payload_sha256` digests and the signature covers. A key repeated in the received text counts
// with its last value, as the parse kept it.
std::string canonical_payload_text(const nlohmann::json& data);
// The lower-case hexadecimal SHA-256 of that text.
std::string catalog_payload_sha256(const nlohmann::json& data);
// A rotation payload's canonical text: its six keys as one object, made canonical.
std::string canonical_rotation_payload_text(const CatalogTrustRotationPayload& payload);

// The payload read from the value its text was parsed into, never from the text again; throws
// records::ReadError.
CatalogPayload read_catalog_payload(const nlohmann::json& data);

// The service's receipt of a catalog report (camelCase, as the service names them).
struct TrustedCatalogReportReceipt {
    std::string reportId;
    std::string submittedAt;

    bool operator==(const TrustedCatalogReportReceipt&) const = default;
};

constexpr auto record_fields(const TrustedCatalogReportReceipt*) {
    using namespace records;
    using R = TrustedCatalogReportReceipt;
    // The service has spelled them both ways; both in one answer is a repeated field.
    return record<R>("TrustedCatalogReportReceipt", req("reportId", &R::reportId).alias("report_id"),
                     req("submittedAt", &R::submittedAt).alias("submitted_at"))
        .strict();
}

}  // namespace qm::addons
