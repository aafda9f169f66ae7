#pragma once
// The sync manifest "manifest.jsonl" in the sync data folder: one line per attempt to store a
// repository's backup on one destination (engine, storage key, size, SHA-256, outcome). Lines are
// only ever appended; a damaged line is skipped and never hides the others.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"
#include "features/sync/jobs_records.hpp"

namespace qm::sync {

struct ManifestEntry {
    std::int64_t ts = 0;  // milliseconds since the Unix epoch (UTC)
    std::string repo_path;
    std::string destination_id;
    EngineKind engine = EngineKind::bundle;
    // Where the backup was stored; a label such as "(engine failed)" when no single object was.
    std::string key;
    std::uint64_t bytes = 0;
    std::string sha256_hex;  // empty when nothing was stored
    bool ok = false;
    std::optional<std::string> error;

    bool operator==(const ManifestEntry&) const = default;
};

constexpr auto record_fields(const ManifestEntry*) {
    using namespace records;
    using M = ManifestEntry;
    return record<M>("ManifestEntry",
                     req("ts", &M::ts),
                     req("repo_path", &M::repo_path),
                     req("destination_id", &M::destination_id),
                     req("engine", &M::engine),
                     req("key", &M::key),
                     req("bytes", &M::bytes),
                     req("sha256_hex", &M::sha256_hex),
                     req("ok", &M::ok),
                     def("error", &M::error));
}

// Reads one entry from the text of one line. Throws records::ReadError.
ManifestEntry parse_manifest_entry(std::string_view line);

// "manifest.jsonl" in the sync data folder (created when missing). Throws AppError.
std::filesystem::path manifest_path();

// Appends one entry as one line (one write, so concurrent appends never interleave). Throws
// AppError Io.
void append_manifest_entry(const ManifestEntry& entry);

// The newest `limit` entries of a manifest text, oldest first; lines that do not read are skipped.
std::vector<ManifestEntry> newest_manifest_entries(std::string_view text, std::size_t limit);

// The same for the manifest file; a missing file gives none. Throws AppError Io when the file
// exists but cannot be read.
std::vector<ManifestEntry> read_manifest_entries(std::size_t limit);

}  // namespace qm::sync
