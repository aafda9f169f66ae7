#pragma once
// Two small files of the IDE workspace: the metadata of one local-history snapshot of an edited
// file, and the trust decision of a repository.
//
// Trust is read only from the user's own store, "ide-trust/<SHA-256 of the repository path>.json"
// in the program's configuration folder. A trust file inside the repository (its ".qvx" folder)
// is never read: a cloned repository must not be able to trust itself.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/records/fields.hpp"

namespace qm::ide {

// "<id>.json" beside "<id>.content" in the file's local-history folder.
struct IdeLocalHistorySnapshot {
    std::string id;
    std::string repo_path;
    std::string rel_path;
    std::string created_at;  // RFC 3339 in UTC with "+00:00"; any text reads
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

// The stored trust decision. Every key is required. The set command writes both flags with one
// value; the repository counts as trusted only when both are true and `repo_path` is the
// repository the file is looked up for (a copied file names another).
struct IdeTrustRecord {
    std::uint32_t schema_version = 1;
    std::string repo_path;
    bool trusted = false;
    bool read_write_trusted = false;
    std::string updated_at;  // RFC 3339 in UTC with "+00:00"

    bool operator==(const IdeTrustRecord&) const = default;
};

constexpr auto record_fields(const IdeTrustRecord*) {
    using namespace records;
    using R = IdeTrustRecord;
    return record<R>("IdeTrustRecord", req("schema_version", &R::schema_version), req("repo_path", &R::repo_path),
                     req("trusted", &R::trusted), req("read_write_trusted", &R::read_write_trusted),
                     req("updated_at", &R::updated_at));
}

// The lowercase hexadecimal SHA-256 of a repository path's bytes, as the trust store names files.
std::string repo_path_digest(std::string_view repo_path);

// "ide-trust/<digest>.json" in the program's configuration folder; creates nothing.
// Throws AppError Other "could not resolve OS config dir".
std::filesystem::path ide_trust_store_path(std::string_view repo_path);

// True only when the user's trust file for the repository reads and trusts it (both flags true,
// `repo_path` the same text). A missing, unreadable or damaged file, or no configuration folder,
// counts as not trusted.
bool ide_repo_write_trusted(std::string_view repo_path) noexcept;

// The snapshots of one file live in `history_root` (the "ide-local-history" folder), then a folder
// named by the digest of the repository path, then one named by the digest of the file's relative
// path.
std::filesystem::path local_history_folder(const std::filesystem::path& history_root, std::string_view repo_path,
                                           std::string_view rel_path);

}  // namespace qm::ide
