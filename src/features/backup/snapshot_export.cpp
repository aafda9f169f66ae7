#include "features/backup/snapshot_export.hpp"

#include <fcntl.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "core/platform/base64.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/files.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/time_text.hpp"
#include "core/records/record.hpp"
#include "features/sync/bundle.hpp"
#include "features/sync/engines.hpp"
#include "features/sync/tar_writer.hpp"

namespace qm::backup {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kBlock = 512;

void write_or_throw(int fd, std::string_view bytes) {
    if (auto w = files::write_all(fd, bytes); !w) {
        if (w.error() == 0) throw AppError::io("failed to write whole buffer");
        throw AppError::io_errno(w.error());
    }
}

bool ends_with_lower(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && utf8::ascii_iequals(text.substr(text.size() - suffix.size()), suffix);
}

// ".tar.gz" and ".tgz" (in any case) name what is written as ".tar".
std::string archive_path_for(const std::string& target) {
    if (ends_with_lower(target, ".tar.gz")) return target.substr(0, target.size() - 7) + ".tar";
    if (ends_with_lower(target, ".tgz")) return target.substr(0, target.size() - 4) + ".tar";
    return target;
}

std::string path_text(const fs::path& p) { return p.string(); }

}  // namespace

std::string bundle_sha256_hex(std::string_view bytes) { return sync::blob_sha256_hex(bytes); }

std::string manifest_file_text(const SnapshotManifest& manifest) {
    try {
        return records::to_json(manifest, {.pretty = true});
    } catch (const records::WriteError& e) {
        throw AppError::json(e.what());
    }
}

bool is_export_flavor(std::string_view flavor) {
    return flavor == "bundle" || flavor == "tar_gz" || flavor == "airdrop";
}

void write_tar_entry(int fd, std::string_view name, std::string_view data) {
    if (name.size() >= 100) throw AppError::invalid("tar entry name too long");
    std::string header;
    sync::tar_write_header(header, name, data.size(), false, {.executable = false, .mtime = time_text::unix_now()});
    write_or_throw(fd, header);
    write_or_throw(fd, data);
    if (const std::size_t pad = (kBlock - data.size() % kBlock) % kBlock; pad > 0)
        write_or_throw(fd, std::string(pad, '\0'));
}

SnapshotExportResult write_snapshot_tar(std::string_view bundle, const std::string& repo_path,
                                        const std::string& target_path, const std::string& flavor) {
    const std::string sha = bundle_sha256_hex(bundle);
    const std::string manifest = manifest_file_text(
        {bundle.size(), "snapshot.bundle", sha, time_text::unix_now_ms(), "snapshot_tar_gz_v1", repo_path});
    const std::string archive = archive_path_for(target_path);
    // A new file only: an archive already there is never overwritten.
    files::UniqueFd fd(::open(archive.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!fd.valid()) throw AppError::io_errno(errno);
    write_tar_entry(fd.get(), "snapshot.bundle", bundle);
    write_tar_entry(fd.get(), "manifest.json", manifest);
    write_or_throw(fd.get(), std::string(2 * kBlock, '\0'));
    if (fd.close() != 0) throw AppError::io_errno(errno);
    const std::string sidecar = archive + ".manifest.json";
    if (auto w = files::write_file(sidecar, manifest, 0666); !w) throw AppError::io_errno(w.error());
    std::error_code ec;
    const auto size = fs::file_size(archive, ec);
    if (ec) throw AppError::io(ec.message());
    return {flavor, archive, sidecar, static_cast<std::uint64_t>(size), sha};
}

SnapshotExportResult write_shared_folder_handoff(std::string_view bundle, const std::string& repo_path,
                                                 const std::string& target_path, const std::string& flavor) {
    const fs::path folder(target_path);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw AppError::io(ec.message());
    const std::string base =
        fmt::format("{}-{}", sync::archive_repo_name(repo_path), sync::archive_stamp(time_text::unix_now()));
    const fs::path bundle_file = folder / (base + ".bundle");
    if (auto w = files::write_file(bundle_file, bundle, 0666); !w) throw AppError::io_errno(w.error());
    const std::string sha = bundle_sha256_hex(bundle);
    const fs::path manifest_file = folder / (base + ".manifest.json");
    const std::string manifest = manifest_file_text(
        {bundle.size(), bundle_file.filename().string(), sha, time_text::unix_now_ms(), "shared_folder_handoff_v1", repo_path});
    if (auto w = files::write_file(manifest_file, manifest, 0666); !w) throw AppError::io_errno(w.error());
    return {flavor, path_text(bundle_file), path_text(manifest_file), bundle.size(), sha};
}

SnapshotExportResult export_snapshot(const SnapshotExportRequest& req) {
    if (!is_export_flavor(req.flavor)) throw AppError::other(fmt::format("unknown flavor '{}'", req.flavor));
    const std::string bundle = sync::git_bundle_all_bytes(req.repo_path);
    if (req.flavor == "tar_gz") return write_snapshot_tar(bundle, req.repo_path, req.target_path, req.flavor);
    if (req.flavor == "airdrop") return write_shared_folder_handoff(bundle, req.repo_path, req.target_path, req.flavor);
    if (auto w = files::write_file(req.target_path, bundle, 0666); !w) throw AppError::io_errno(w.error());
    return {req.flavor, req.target_path, std::nullopt, bundle.size(), bundle_sha256_hex(bundle)};
}

QrSnapshotResult qr_snapshot_of(std::string_view bundle, std::uint64_t max_bytes) {
    QrSnapshotResult out;
    out.bundle_bytes = bundle.size();
    out.bundle_sha256_hex = bundle_sha256_hex(bundle);
    out.fits = bundle.size() <= max_bytes;
    if (out.fits) {
        out.base64 = base64::encode(bundle);
        out.message = "Bundle fits a QR payload; render the base64 string with any QR library.";
    } else {
        out.message = fmt::format("bundle is {} bytes, over QR budget of {}", bundle.size(), max_bytes);
    }
    return out;
}

QrSnapshotResult qr_snapshot(const QrSnapshotRequest& req) {
    return qr_snapshot_of(sync::git_bundle_all_bytes(req.repo_path), req.max_bytes);
}

}  // namespace qm::backup
