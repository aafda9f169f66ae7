#pragma once
// sync.toml: the user's backup destinations, destination groups and repository bindings, kept
// whole in one file of the program's configuration folder; and the in-memory changes and look-ups
// the destination commands and the runner make on it.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "features/sync/config_records.hpp"

namespace qm::sync {

// "sync.toml" in the "quillmoor" folder of the configuration folder, that folder created with its
// parents when missing. Throws AppError Other "could not resolve OS config dir", AppError Io.
std::filesystem::path sync_config_path();

// The configuration; the empty one when the file does not exist (nothing is written then).
// Throws AppError Io when the file cannot be read and AppError TomlDe when it does not read as a
// SyncConfig; nothing is partly loaded and the file is left as it is for the user to mend.
SyncConfig load_sync_config();

// Replaces sync.toml with the whole configuration in one step (a reader sees the old file or the
// new one), the file private to the user. A file there that does not read is not written over:
// its TomlDe error is thrown and it stays. Throws AppError TomlSer, Io.
void save_sync_config(const SyncConfig& config);

// Load, `apply`, save, with the file's lock held throughout so that no other save comes in
// between and is undone. Returns the saved configuration; nothing is saved when `apply` throws.
SyncConfig change_sync_config(const std::function<void(SyncConfig&)>& apply);

// The text of the first rule the destination breaks, nothing when it keeps them all: id,
// display_name and bucket_or_path not blank; no password typed into bucket_or_path or endpoint.
std::optional<std::string> validate_destination_config(const DestinationConfig& dest);

// Validates (AppError Invalid with the text), then replaces the first destination with the same
// id (compared exactly) in place, or appends. Groups and bindings are left alone. Does not save.
void upsert_destination_config(SyncConfig& config, DestinationConfig dest);

// The destinations the ids name, each at most once where first reached: an id is a group's first
// (its members looked up among the destinations; groups do not nest), else a destination's.
// Unknown ids are skipped; `enabled` and `group` are not consulted.
std::vector<DestinationConfig> resolve_binding_destinations(const SyncConfig& config,
                                                            const std::vector<std::string>& ids);

}  // namespace qm::sync
