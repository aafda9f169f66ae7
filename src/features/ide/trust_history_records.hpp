#pragma once
// Two small files of the IDE workspace: the metadata of one local-history snapshot of an edited
// file, and the trust flags of a repository.
//
// Trust is read only from the user's own store, "ide-trust/<SHA-256 of the repository path>.json"
// in the program's configuration folder. A trust file inside the repository (its ".qvx" folder)
// is never read: a cloned repository must not be able to trust itself.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::ide {

// "<id>.json" beside "<id>.content" in the file's local-history folder.
struct IdeLocalHistorySnapshot {
    std::string id;
    std::string repo_path;
    std::string rel_path;
    std::string created_at;  // as the IDE workspace writes it; any text reads
    std::uint64_t byte_len = 0;
    std::string content_sha256;

    bool operator==(const IdeLocalHistorySnapshot&) const = default;
};

constexpr auto record_fields(const IdeLocalHistorySnapshot*) {
    using namespace records;
    return record<IdeLocalHistorySnapshot>(
        "IdeLocalHistorySnapshot", req("id", &IdeLocalHistorySnapshot::id),
        req("repo_path", &IdeLocalHistorySnapshot::repo_path), req("rel_path", &IdeLocalHistorySnapshot::rel_path),
        req("created_at", &IdeLocalHistorySnapshot::created_at), req("byte_len", &IdeLocalHistorySnapshot::byte_len),
        req("content_sha256", &IdeLocalHistorySnapshot::content_sha256));
}

// The two flags the tools act on; the trust file's other keys (schema_version, repo_path,
// updated_at) are passed over.
struct IdeTrustRecord {
    bool trusted = false;
    bool read_write_trusted = false;

    bool operator==(const IdeTrustRecord&) const = default;
};

constexpr auto record_fields(const IdeTrustRecord*) {
    using namespace records;
    return record<IdeTrustRecord>("IdeTrustRecord", req("trusted", &IdeTrustRecord::trusted),
                                  req("read_write_trusted", &IdeTrustRecord::read_write_trusted));
}

// The lowercase hexadecimal SHA-256 of a repository path's bytes, as the trust store names files.
std::string repo_path_digest(std::string_view repo_path);

// The snapshots of one file live in `history_root` (the "ide-local-history" folder), then a folder
// named by the digest of the repository path, then one named by the digest of the file's relative
// path.
std::filesystem::path local_history_folder(const std::filesystem::path& history_root, std::string_view repo_path,
                                           std::string_view rel_path);

// Every snapshot of the file, ordered by identifier. A ".json" file that does not read, or that
// names another repository or file, is left out without an error; no folder gives none. Throws
// AppError Io when the folder or a file exists but cannot be read.
std::vector<IdeLocalHistorySnapshot> list_local_history_snapshots(const std::filesystem::path& history_root,
                                                                  std::string_view repo_path, std::string_view rel_path);

// One snapshot by identifier. Throws AppError: Invalid "the snapshot id must be a plain file name"
// for an identifier holding "/" or naming "." or "..", Other "local-history snapshot {} not found",
// Json with the reader's text when the file does not read, Io when it cannot be read.
IdeLocalHistorySnapshot read_local_history_snapshot(const std::filesystem::path& history_root,
                                                    std::string_view repo_path, std::string_view rel_path,
                                                    std::string_view id);

// "ide-trust/<digest>.json" in the program's configuration folder (the folders are not created).
// Throws AppError Other "could not resolve OS config dir", or Io.
std::filesystem::path ide_trust_store_path(std::string_view repo_path);

// True only when the user's trust file for the repository reads and both flags are true. A
// missing, unreadable or damaged file, or no configuration folder, counts as not trusted.
bool ide_repo_write_trusted(std::string_view repo_path) noexcept;

}  // namespace qm::ide
