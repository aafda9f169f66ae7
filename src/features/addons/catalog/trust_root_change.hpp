#pragma once
// A change of the catalog's trust root (its pinned signer set). The new root starts without a
// floor history while the old root's history is still on disk; starting a fresh history then
// would let any old catalog of the new root become the floor. So the change is allowed only with
// a signed rotation authorisation, made by the previous root, that names this catalog, the
// previous root and the new one exactly, and only while the previous root's history verifies.
// Runs with the floor lock held, only while the current root has no record.
#include <string>
#include <string_view>
#include <vector>

#include "features/addons/catalog/sequence_floor.hpp"
#include "features/addons/catalog/signer_set.hpp"
#include "features/addons/catalog_records.hpp"

namespace qm::addons {

// The trust identities, other than the current one, that have a history folder; sorted.
std::vector<std::string> list_other_trust_roots(const CatalogTrustContext& context);

// The rotation the context carries, checked against the other roots; its payload, or an error
// ("catalog trust root changed without an explicit signed rotation authorization", ...).
addons::CatalogTrustRotationPayload authorize_trust_root_rotation(const CatalogTrustContext& context,
                                                                      const std::vector<std::string>& others);

// The previous root's signer set, rebuilt from its newest record, once its whole history
// verifies under it.
CatalogSignerSet previous_root_signers(const CatalogTrustContext& context, std::string_view previous_identity);

// A rotation document (1 to 65,536 bytes). Throws AppError Invalid "catalog trust-root rotation
// size is invalid" or "catalog trust-root rotation JSON is invalid: {}".
addons::SignedCatalogTrustRotation parse_trust_rotation(std::string_view document);

// The payload's schema and identities; throws AppError Invalid.
void verify_trust_rotation_payload(const addons::CatalogTrustRotationPayload& payload);

}  // namespace qm::addons
