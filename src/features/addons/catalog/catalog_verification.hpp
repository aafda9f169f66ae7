#pragma once
// A signed catalog document or trust-root rotation turned into what the host may rely on, or
// refused whole. Refusals are AppError Invalid with fixed texts, in the order the checks run.
#include <span>
#include <string_view>
#include <vector>

#include "core/platform/time_text.hpp"
#include "features/addons/catalog/signer_set.hpp"
#include "features/addons/catalog/verified_catalog.hpp"
#include "features/addons/catalog_records.hpp"

namespace qm::addons {

inline constexpr std::size_t kSignedCatalogMaxBytes = 4194304;
inline constexpr std::size_t kTrustRotationMaxBytes = 65536;

// "Ed25519", a key id of the identifier rule, a lower-case digest.
void parse_catalog_signature(const addons::CatalogSignature& signature);

// The revocations checked against the catalog's generation time.
std::vector<CatalogRevocation> parse_catalog_revocations(std::span<const addons::WebsiteCatalogRevocation> list,
                                                         time_text::UtcTime generated_at);

// The payload checked at `now`; the result lacks only the signature record.
VerifiedCatalog parse_catalog_payload(const addons::CatalogPayload& payload, time_text::UtcTime now);

// The whole document: size, envelope, signature record, payload digest, pinned key, signature,
// then the payload.
VerifiedCatalog verify_signed_catalog(const CatalogSignerSet& signers, std::string_view document,
                                      time_text::UtcTime now);

// A rotation signed by a key of the previous root that authorises exactly this transition.
addons::CatalogTrustRotationPayload verify_catalog_trust_rotation(const CatalogSignerSet& previous_signers,
                                                                      std::string_view document,
                                                                      std::string_view catalog_identity,
                                                                      std::string_view previous_identity,
                                                                      std::string_view next_identity);

}  // namespace qm::addons
