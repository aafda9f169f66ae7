/*
 * Builds manifest entries in memory and leaves appending them to the caller. A stored object's
 * entry takes its time from the receipt, while a failure has no receipt and reads the clock
 * itself.
 */
#include "features/sync/manifest_log.hpp"

#include <chrono>
#include <utility>

namespace qm::sync {

ManifestEntry new_manifest_entry(const std::string& repo_path, EngineKind engine, const StoredObject& receipt,
                                 std::optional<std::string> error) {
    ManifestEntry entry;
    entry.ts = receipt.ts;
    entry.repo_path = repo_path;
    entry.destination_id = receipt.destination_id;
    entry.engine = engine;
    entry.key = receipt.key;
    entry.bytes = receipt.bytes;
    entry.sha256_hex = receipt.sha256_hex;
    // The presence of an error decides, not its text: an empty string still gives ok false.
    entry.ok = !error.has_value();
    entry.error = std::move(error);
    return entry;
}

ManifestEntry new_failed_manifest_entry(const std::string& repo_path, const std::string& destination_id,
                                        EngineKind engine, const std::string& key, std::string error) {
    // bytes and sha256_hex are not set below, so they keep the defaults of ManifestEntry, 0 and
    // empty.
    ManifestEntry entry;
    entry.ts = std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
    entry.repo_path = repo_path;
    entry.destination_id = destination_id;
    entry.engine = engine;
    entry.key = key;
    entry.ok = false;
    entry.error = std::move(error);
    return entry;
}

}  // namespace qm::sync
