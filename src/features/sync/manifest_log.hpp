#pragma once
// The manifest lines a sync run makes: one for each object a destination stored, one for each
// destination a run could not store on. Reading and appending are manifest_records.hpp's.
#include <string>

#include "features/sync/manifest_records.hpp"
#include "features/sync/transport.hpp"

namespace qm::sync {

// The line of a stored object: destination, key, digest, size and time from the receipt; ok
// exactly when no error is given.
ManifestEntry new_manifest_entry(const std::string& repo_path, EngineKind engine, const StoredObject& receipt,
                                 std::optional<std::string> error = std::nullopt);

// The line of a failure, stamped now: no bytes, no digest, ok false, the error's text. `key` is the
// blob's key, or a label such as "(engine failed)" when no single object was meant.
ManifestEntry new_failed_manifest_entry(const std::string& repo_path, const std::string& destination_id,
                                        EngineKind engine, const std::string& key, std::string error);

}  // namespace qm::sync
