#pragma once
// A repository turned into a portable snapshot of every reference: a plain Git bundle file, an
// uncompressed ustar archive holding the bundle and a manifest, a bundle and manifest pair left in
// a shared folder, or the bundle as base64 text small enough for a QR code.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/records/fields.hpp"
#include "features/backup/snapshot_request_records.hpp"

namespace qm::backup {

struct SnapshotExportResult {
    std::string flavor;
    std::string output_path;                   // the bundle file, the archive, or the hand-off bundle
    std::optional<std::string> manifest_path;  // none for a plain bundle
    std::uint64_t bytes = 0;                   // the bundle's length; the archive's size for "tar_gz"
    std::string sha256_hex;                    // of the bundle, never of the archive

    bool operator==(const SnapshotExportResult&) const = default;
};

constexpr auto record_fields(const SnapshotExportResult*) {
    using namespace records;
    using R = SnapshotExportResult;
    return record<R>("SnapshotExportResult", req("flavor", &R::flavor), req("output_path", &R::output_path),
                     opt("manifest_path", &R::manifest_path), req("bytes", &R::bytes),
                     req("sha256_hex", &R::sha256_hex));
}

struct QrSnapshotResult {
    bool fits = false;
    std::uint64_t bundle_bytes = 0;
    std::string bundle_sha256_hex;
    std::optional<std::string> base64;  // the whole bundle, only when it fits
    std::string message;

    bool operator==(const QrSnapshotResult&) const = default;
};

constexpr auto record_fields(const QrSnapshotResult*) {
    using namespace records;
    using R = QrSnapshotResult;
    return record<R>("QrSnapshotResult", req("fits", &R::fits), req("bundle_bytes", &R::bundle_bytes),
                     req("bundle_sha256_hex", &R::bundle_sha256_hex), opt("base64", &R::base64),
                     req("message", &R::message));
}

// The manifest written beside (and into) a snapshot; its keys are in byte order as written.
struct SnapshotManifest {
    std::uint64_t bundle_bytes = 0;
    std::string bundle_filename;
    std::string bundle_sha256_hex;
    std::int64_t created_ms = 0;
    std::string format;  // "snapshot_tar_gz_v1" or "shared_folder_handoff_v1"
    std::string repo_path;

    bool operator==(const SnapshotManifest&) const = default;
};

constexpr auto record_fields(const SnapshotManifest*) {
    using namespace records;
    using R = SnapshotManifest;
    return record<R>("SnapshotManifest", req("bundle_bytes", &R::bundle_bytes),
                     req("bundle_filename", &R::bundle_filename), req("bundle_sha256_hex", &R::bundle_sha256_hex),
                     req("created_ms", &R::created_ms), req("format", &R::format), req("repo_path", &R::repo_path));
}

// The lower-case hexadecimal SHA-256 of a bundle (the one digest of stored data in sync).
std::string bundle_sha256_hex(std::string_view bytes);


// A manifest or hand-off record as its file holds it: two-space indent, no newline at the end.
std::string manifest_file_text(const SnapshotManifest& manifest);

// The three export flavours, matched exactly.
bool is_export_flavor(std::string_view flavor);

// Appends one ustar member to the open file: a header (mode 0644, owner 0, the current time),
// the data, zero padding to 512. Throws AppError Invalid "tar entry name too long" for a name of
// 100 bytes or more and Other for data of 8 GiB or more (the size field cannot hold it), both
// before anything is written; Io "failed to write whole buffer" or the system's text.
void write_tar_entry(int fd, std::string_view name, std::string_view data);

// "tar_gz": the archive at `target_path` (".tar.gz" and ".tgz" become ".tar": it is not
// compressed), created new and never over an existing file, with "snapshot.bundle" (which git
// writes to a private folder beside the archive first, removed after) and "manifest.json", and
// "{archive}.manifest.json" beside it.
SnapshotExportResult write_snapshot_tar(const std::string& repo_path, const std::string& target_path,
                                        const std::string& flavor);

// "airdrop": "{name}-{stamp}.bundle" (written by git) and "{name}-{stamp}.manifest.json" in the
// folder `target_path`, made with its parents.
SnapshotExportResult write_shared_folder_handoff(const std::string& repo_path, const std::string& target_path,
                                                 const std::string& flavor);

// Bundles the repository and writes the flavour asked for; git writes each bundle to its file
// itself and the program reads it back once for its digest, so no bundle is held in memory.
// Throws AppError Other "unknown flavor '{}'" before git runs, then what bundling and writing
// throw.
SnapshotExportResult export_snapshot(const SnapshotExportRequest& req);

// The bundle as base64 when its raw length is at most `max_bytes`, else why not.
QrSnapshotResult qr_snapshot_of(std::string_view bundle, std::uint64_t max_bytes);
QrSnapshotResult qr_snapshot(const QrSnapshotRequest& req);

}  // namespace qm::backup
