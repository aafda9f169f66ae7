/*
 * Checks signer keys and catalog identifiers, and derives the digests that name a trust root and a
 * catalog service. Key texts pass through parse_catalog_signer_key into a set of raw keys, which
 * collect_trusted_signers turns back into Base64 for records and for the trust identity. Both
 * digests hash a label, a zero byte and length-prefixed fields, so changing a label, a field or
 * their order gives a different identity and history folder.
 */
#include "features/addons/catalog/signer_set.hpp"

#include <sodium.h>

#include <algorithm>
#include <array>

#include <cstdint>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "core/platform/base64.hpp"
#include "core/platform/digest.hpp"
#include "features/addons/catalog/trust_root.hpp"

namespace qm::addons {
namespace {

// The length prefix keeps field borders distinct: "ab" then "c" hashes differently from "a" then
// "bc". "1.0" becomes seven zero bytes, a 3 and the three characters.
void append_field(std::string& out, std::string_view bytes) {
    const std::uint64_t n = bytes.size();
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<char>((n >> shift) & 0xFF));
    out.append(bytes);
}

std::string labelled(std::string_view label) {
    std::string out(label);
    out.push_back('\0');
    return out;
}

}  // namespace

void validate_catalog_token(std::string_view label, std::string_view text) {
    bool valid = !text.empty() && text.size() <= 128;
    for (char c : text)
        valid = valid && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_');
    if (!valid) throw AppError::invalid(fmt::format("catalog {} is invalid", label));
}

void validate_catalog_report(const addons::TrustedCatalogReportRequest& report) {
    validate_catalog_token("report add-on ID", report.addon_id);
    static constexpr std::array<std::string_view, 5> kReasons = {"policy", "privacy", "malware", "security", "other"};
    if (std::find(kReasons.begin(), kReasons.end(), report.reason) == kReasons.end())
        throw AppError::invalid("extension report reason is invalid");
    const std::string_view details = utf8::trim_white_space(report.details);
    std::size_t chars = 0;
    // Counts code points, not bytes, so nine two-byte letters count as 9 and are refused. An
    // undecodable byte counts as one character and moves on by one, which keeps the loop finite.
    for (std::size_t i = 0; i < details.size(); ++chars) {
        auto cp = utf8::decode_at(details, i);
        i += cp ? cp->length : 1;
    }
    if (chars < 10 || chars > 2000) throw AppError::invalid("extension report details must be between 10 and 2000 characters");
}

std::string parse_catalog_signer_key(std::string_view key_id, std::string_view base64_key) {
    validate_catalog_token("signer key ID", key_id);
    auto key = base64::decode(base64_key);
    if (!key) throw AppError::invalid(fmt::format("trusted signer {} is not valid base64", key_id));
    // The size must be settled before the point check, which reads 32 bytes whatever the string
    // holds.
    if (key->size() != crypto_core_ed25519_BYTES)
        throw AppError::invalid(fmt::format("trusted signer {} must be 32 bytes", key_id));
    // sodium_init returns 1 when the library is already initialised, so only a negative result is
    // a failure.
    if (sodium_init() < 0 ||
        crypto_core_ed25519_is_valid_point(reinterpret_cast<const unsigned char*>(key->data())) != 1)
        throw AppError::invalid("trusted Ed25519 public key is invalid");
    return *key;
}

CatalogSignerSet parse_catalog_signer_keys(const std::map<std::string, std::string>& texts) {
    CatalogSignerSet out;
    // The first bad key throws, so a partly parsed set is never returned.
    for (const auto& [id, text] : texts) out.emplace(id, parse_catalog_signer_key(id, text));
    if (out.empty()) throw AppError::invalid("at least one trusted catalog signer is required");
    return out;
}

// Without QM_TEST_TRUST_ROOT the pinned map is empty, and this call throws because a set needs at
// least one signer.
CatalogSignerSet pinned_catalog_keys() { return parse_catalog_signer_keys(trust_root::pinned_catalog_key_texts()); }

std::map<std::string, std::string> collect_trusted_signers(const CatalogSignerSet& signers) {
    std::map<std::string, std::string> out;
    for (const auto& [id, key] : signers) out.emplace(id, base64::encode(key));
    return out;
}

std::string catalog_trust_identity(const CatalogSignerSet& signers) {
    std::string input = labelled(trust_root::trust_identity_label());
    // The map iterates in key-id order, so the same keys give the same identity however the set
    // was filled.
    for (const auto& [id, key_text] : collect_trusted_signers(signers)) {
        append_field(input, id);
        append_field(input, key_text);
    }
    return digest::sha256_hex(input);
}

std::string catalog_identity_digest() {
    std::string input = labelled(trust_root::catalog_identity_label());
    append_field(input, "/api/v1/account/extensions/catalog");
    append_field(input, "qvx.extension.catalog");
    append_field(input, "1.0");
    return digest::sha256_hex(input);
}

}  // namespace qm::addons
