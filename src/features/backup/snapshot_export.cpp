/*
 * Turns a repository into a portable snapshot: git produces the bundle, and the code here adds the
 * digest, manifest and archive around it. export_snapshot checks the flavour and picks the writer.
 * The archive writer streams the finished bundle out of a temporary folder through the tar
 * helpers, which append to an open descriptor and so must run in order: header, data, padding. The
 * QR path works on the bundle's bytes in memory instead.
 */
#include "features/backup/snapshot_export.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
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
        // An error value of 0 carries no system error to translate, so this case gets its own
        // text.
        if (w.error() == 0) throw AppError::io("failed to write whole buffer");
        throw AppError::io_errno(w.error());
    }
}

bool ends_with_lower(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && utf8::ascii_iequals(text.substr(text.size() - suffix.size()), suffix);
}

// ".tar.gz" and ".tgz" (in any case) name what is written as ".tar".
std::string archive_path_for(const std::string& target) {
    // The suffix lengths are cut off by count: "backup.tar.gz" has 13 characters, keeps the first
    // 6 and becomes "backup.tar"; "repo.tgz" keeps 4 and becomes "repo.tar". Any other name is
    // used unchanged.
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
        // Translated so that callers meet an AppError here as they do for the other failures.
        throw AppError::json(e.what());
    }
}

bool is_export_flavor(std::string_view flavor) {
    // export_snapshot treats an accepted name that is neither "tar_gz" nor "airdrop" as a plain
    // bundle, so a flavour added here needs its own branch there.
    return flavor == "bundle" || flavor == "tar_gz" || flavor == "airdrop";
}

void write_tar_header(int fd, std::string_view name, std::uint64_t size) {
    // A name of 99 bytes passes and one of 100 is refused. The header is then built whole in
    // memory, so a size it cannot hold is also refused before the descriptor is touched.
    if (name.size() >= 100) throw AppError::invalid("tar entry name too long");
    std::string header;
    sync::tar_write_header(header, name, size, false, {.executable = false, .mtime = time_text::unix_now()});
    write_or_throw(fd, header);
}

void write_tar_padding(int fd, std::uint64_t size) {
    // Tar data fills whole blocks. For 700 bytes, 700 % 512 is 188 and the padding is 324; for
    // 1024 the inner result is 512, which the outer remainder turns into 0 instead of a needless
    // extra block.
    if (const std::size_t pad = (kBlock - size % kBlock) % kBlock; pad > 0) write_or_throw(fd, std::string(pad, '\0'));
}

void write_tar_entry(int fd, std::string_view name, std::string_view data) {
    write_tar_header(fd, name, data.size());
    write_or_throw(fd, data);
    write_tar_padding(fd, data.size());
}

// An entry whose data is the file's, copied in pieces; exactly `size` bytes (the file's size when
// it was measured).
void write_tar_file_entry(int out, std::string_view name, const fs::path& file, std::uint64_t size) {
    files::UniqueFd in(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.valid()) throw AppError::io_errno(errno);
    write_tar_header(out, name, size);
    std::string chunk(1 << 20, '\0');
    for (std::uint64_t left = size; left > 0;) {
        // Never asks for more than is left, so a file that has grown since it was measured adds
        // just its first `size` bytes and the data still matches the length in the header.
        const ssize_t n = ::read(in.get(), chunk.data(), static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size())));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw AppError::io_errno(errno);
        // The header has already promised `size` bytes, so an early end of file must fail: going
        // on would make a reader take the next header for data.
        if (n == 0) throw AppError::io("the bundle became shorter while it was archived");
        write_or_throw(out, std::string_view(chunk.data(), static_cast<std::size_t>(n)));
        left -= static_cast<std::uint64_t>(n);
    }
    write_tar_padding(out, size);
}

// The bundle git writes for the archive goes to a private folder beside it and is removed after.
struct BundleBeside {
    fs::path folder;
    fs::path file;
    explicit BundleBeside(const fs::path& archive) {
        // The folder that will hold the archive must already exist, as mkdtemp makes just the last
        // component. The path is absolute, so it means the same place whatever directory git runs
        // in.
        std::string pattern = (fs::absolute(archive).parent_path() / ".snapshot-bundle.XXXXXX").string();
        // mkdtemp writes the chosen name into `pattern` itself. On failure the constructor throws,
        // the destructor does not run, and there is no folder to remove.
        if (!::mkdtemp(pattern.data())) throw AppError::io_errno(errno);
        folder = pattern;
        file = folder / "snapshot.bundle";
    }
    ~BundleBeside() {
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

SnapshotExportResult write_snapshot_tar(const std::string& repo_path, const std::string& target_path,
                                        const std::string& flavor) {
    const std::string archive = archive_path_for(target_path);
    // Lives until the function returns or throws, so the bundle is still there when it is copied
    // into the archive below.
    const BundleBeside bundle_file(archive);
    const sync::BundleFile bundle = sync::git_bundle_all_to_file(repo_path, bundle_file.file);
    // Needs the finished bundle's length and digest, so bundling comes first. The same text goes
    // into the archive and into the file beside it.
    const std::string manifest = manifest_file_text(
        {bundle.bytes, "snapshot.bundle", bundle.sha256_hex, time_text::unix_now_ms(), "snapshot_tar_gz_v1", repo_path});
    // A new file only: an archive already there is never overwritten.
    files::UniqueFd fd(::open(archive.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!fd.valid()) throw AppError::io_errno(errno);
    write_tar_file_entry(fd.get(), "snapshot.bundle", bundle_file.file, bundle.bytes);
    write_tar_entry(fd.get(), "manifest.json", manifest);
    // Two zero blocks mark the end of a tar archive.
    write_or_throw(fd.get(), std::string(2 * kBlock, '\0'));
    // Closed by hand because a delayed write error may surface only here, and the size below
    // should be that of a complete file.
    if (fd.close() != 0) throw AppError::io_errno(errno);
    const std::string sidecar = archive + ".manifest.json";
    if (auto w = files::write_file(sidecar, manifest, 0666); !w) throw AppError::io_errno(w.error());
    std::error_code ec;
    // Larger than the bundle: a 700-byte bundle and a 300-byte manifest give 512 + 1024 + 512 +
    // 512 + 1024 = 3584 bytes with headers, padding and end blocks.
    const auto size = fs::file_size(archive, ec);
    if (ec) throw AppError::io(ec.message());
    return {flavor, archive, sidecar, static_cast<std::uint64_t>(size), bundle.sha256_hex};
}

SnapshotExportResult write_shared_folder_handoff(const std::string& repo_path, const std::string& target_path,
                                                 const std::string& flavor) {
    const fs::path folder(target_path);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw AppError::io(ec.message());
    // Built once so that the bundle and its manifest share one name and stamp.
    const std::string base =
        fmt::format("{}-{}", sync::archive_repo_name(repo_path), sync::archive_stamp(time_text::unix_now()));
    const fs::path bundle_file = folder / (base + ".bundle");
    const sync::BundleFile bundle = sync::git_bundle_all_to_file(repo_path, bundle_file);
    const fs::path manifest_file = folder / (base + ".manifest.json");
    // Records the bundle's file name without its folder, so the entry still holds when the pair is
    // moved together.
    const std::string manifest = manifest_file_text({bundle.bytes, bundle_file.filename().string(), bundle.sha256_hex,
                                                     time_text::unix_now_ms(), "shared_folder_handoff_v1", repo_path});
    if (auto w = files::write_file(manifest_file, manifest, 0666); !w) throw AppError::io_errno(w.error());
    return {flavor, path_text(bundle_file), path_text(manifest_file), bundle.bytes, bundle.sha256_hex};
}

SnapshotExportResult export_snapshot(const SnapshotExportRequest& req) {
    if (!is_export_flavor(req.flavor)) throw AppError::other(fmt::format("unknown flavor '{}'", req.flavor));
    // git writes every bundle to its file itself, and it is read back once for its digest: a bundle
    // of a long history is never held in memory.
    if (req.flavor == "tar_gz") return write_snapshot_tar(req.repo_path, req.target_path, req.flavor);
    if (req.flavor == "airdrop") return write_shared_folder_handoff(req.repo_path, req.target_path, req.flavor);
    const sync::BundleFile bundle = sync::git_bundle_all_to_file(req.repo_path, req.target_path);
    return {req.flavor, req.target_path, std::nullopt, bundle.bytes, bundle.sha256_hex};
}

QrSnapshotResult qr_snapshot_of(std::string_view bundle, std::uint64_t max_bytes) {
    QrSnapshotResult out;
    out.bundle_bytes = bundle.size();
    out.bundle_sha256_hex = bundle_sha256_hex(bundle);
    // The limit applies to the raw length and is inclusive. The text is about a third longer: 2048
    // bytes become some 2,730 characters. Length and digest are filled in whether or not the
    // bundle fits.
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
