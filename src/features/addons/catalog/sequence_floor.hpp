#pragma once
// The sequence floor: the host's protection against a signed catalog being turned back to an
// older one. Every signed catalog the host accepts is kept on disk, per trust root (signer set),
// as one record file per sequence holding the whole signed document; the highest sequence of an
// audience is its floor. Every read verifies every record again, signature included: the history
// is evidence, never a cache that is trusted.
//
// Layout under the catalog folder (packages/catalog):
//   sequence-floor.lock                                       the lock every floor access holds
//   sequence-floors/<catalog identity>/<trust identity>/      one trust root's history
//       00000000000000000042.json                             the record of sequence 42
//       .next-<uuid>.json                                     a record being written
//   snapshot.json                                             a catalog to migrate into an empty history
//
// Refusals are AppError Invalid with fixed texts; file-system failures Io; unreadable records
// Json; errors of the catalog service pass through.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/platform/files.hpp"
#include "features/addons/catalog/catalog_service.hpp"
#include "features/addons/catalog/signer_set.hpp"
#include "features/addons/catalog/verified_catalog.hpp"
#include "features/addons/catalog_floor_records.hpp"
#include "features/addons/host_clock.hpp"

namespace qm::addons {

// How the host verifies catalogs: where their floors live, the signer set it trusts and the
// rotation authorisation it carries, if any.
struct CatalogTrustContext {
    std::filesystem::path catalog_dir;
    std::optional<std::string> rotation_authorization;
    CatalogSignerSet signers;
    std::string trust_identity;  // catalog_trust_identity(signers)
    std::shared_ptr<const SignedCatalogService> service;
    std::shared_ptr<const HostClock> clock;

    static CatalogTrustContext make(std::filesystem::path catalog_dir, CatalogSignerSet signers,
                                    std::optional<std::string> rotation_authorization,
                                    std::shared_ptr<const SignedCatalogService> service,
                                    std::shared_ptr<const HostClock> clock);
};

// One verified floor record.
struct VerifiedFloor {
    VerifiedCatalog catalog;
    std::string catalog_sha256;
    std::uint64_t sequence = 0;
};

// The most records one history may hold; and how many a write keeps (beside the newest record of
// each audience): older ones are removed, so the limit is never reached, while the history keeps
// a long record (a thousand accepted catalogs) of what the host has seen.
inline constexpr std::size_t kFloorHistoryLimit = 10000;
inline constexpr std::size_t kFloorHistoryKept = 1000;

// Creates the catalog folder and waits for the floor lock (AppError Io when it cannot). Floor
// files are read and written only while it is held; it is always taken after the host's lock.
files::FileLock take_floor_lock(const CatalogTrustContext& context);

// sequence-floors/<catalog identity>/<trust identity> under the catalog folder.
std::filesystem::path floor_history_dir(const std::filesystem::path& catalog_dir, std::string_view trust_identity);

// Checks one record against the signer set and trust identity it must belong to and verifies its
// embedded catalog.
VerifiedFloor verify_floor_record(const CatalogTrustContext& context, const CatalogSignerSet& signers,
                                  std::string_view trust_identity, const addons::CatalogSequenceFloorRecord& record);

// Reads and verifies a trust root's whole history (deleting leftover temporary files); the newest
// floor of `audience` (of any audience when none is given), or none.
std::optional<VerifiedFloor> read_floor_history(const CatalogTrustContext& context, const CatalogSignerSet& signers,
                                                std::string_view trust_identity,
                                                const std::optional<std::string>& audience);

// read_floor_history() of the context's own trust root.
std::optional<VerifiedFloor> latest_floor_for_current_root(const CatalogTrustContext& context,
                                                           const std::optional<std::string>& audience);

// Records an accepted signed catalog under the current trust root, with the floor lock held. The
// same sequence with the same digest writes nothing; with another digest it is refused ("signed
// catalog sequence {} conflicts with an existing floor record"). Afterwards the history keeps
// its newest kFloorHistoryKept records and the newest of each audience.
void persist_catalog_floor(const CatalogTrustContext& context, std::string_view document, std::uint64_t sequence,
                           std::string_view catalog_sha256);

// Moves a verified snapshot.json into an empty history; none when there is no snapshot.
std::optional<VerifiedCatalog> migrate_catalog_snapshot(const CatalogTrustContext& context);

// The newest verified catalog of the current trust root (of `audience` when given), taking the
// floor lock. With no history at all: a change of trust root must be authorised, else a
// snapshot is migrated.
std::optional<VerifiedCatalog> load_catalog_floor(const CatalogTrustContext& context,
                                                  const std::optional<std::string>& audience);

// load_catalog_floor() of every audience at once, the history read and verified once: the
// newest catalog of each audience it holds.
std::map<std::string, VerifiedCatalog> load_catalog_floors(const CatalogTrustContext& context);

}  // namespace qm::addons
