/*
 * Carries snapshot text between the workspace feature, which produces and merges it, and folders
 * on disk; this code picks the path, limits the size and replaces files. One route uses a single
 * fixed name in the remembered shared folder, so a folder must be set before an export or import
 * succeeds. The other takes its root from the caller, names each file after the clock on a push
 * and picks by modification time on a pull.
 */
#include "features/productivity/shared_snapshot.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/files.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/store.hpp"
#include "features/productivity/suite_store.hpp"
#include "features/workspace/workspaces.hpp"

namespace qm::productivity {
namespace fs = std::filesystem;
namespace {

constexpr mode_t kSnapshotFileMode = 0644;
constexpr std::string_view kSharedName = "workspace.shared.json";

std::string shared_dir_or_fail() {
    std::optional<std::string> dir = productivity_suite_snapshot().shared_workspace_dir;
    if (!dir) throw AppError::invalid("shared workspace dir not configured");
    return *dir;
}

// The whole file, refused when it is larger than any snapshot should be.
std::string read_snapshot(const fs::path& path) {
    std::error_code ec;
    std::uintmax_t size = fs::file_size(path, ec);
    // Exactly 64 MiB still passes. When the size cannot be had, the test is skipped and the read
    // below reports the error.
    if (!ec && size > kSnapshotSizeLimit)
        throw AppError::invalid(fmt::format("snapshot file is larger than {} MiB", kSnapshotSizeLimit >> 20));
    auto text = files::read_file(path);
    if (!text) throw AppError::io_errno(text.error());
    return std::move(*text);
}

std::int64_t now_ms() { return suite_now_ms(); }

}  // namespace

std::string shared_workspace_set_dir(const std::string& dir) {
    struct stat st {};
    // Checked before the store is touched, so a missing folder leaves the earlier setting in
    // place.
    if (::stat(dir.c_str(), &st) != 0) throw AppError::invalid(fmt::format("dir does not exist: {}", dir));
    suite_shared_dir_set(dir);
    return dir;
}

std::string shared_workspace_export() {
    fs::path path = fs::path(shared_dir_or_fail()) / kSharedName;
    std::string text = workspace::shared_workspace_export_body();
    records::atomic_replace(path, text, kSnapshotFileMode);
    return utf8::lossy(path.string());
}

std::uint64_t shared_workspace_import() {
    fs::path path = fs::path(shared_dir_or_fail()) / kSharedName;
    struct stat st {};
    // Gives a missing snapshot its own message instead of the plain system error the read would
    // raise.
    if (::stat(path.c_str(), &st) != 0) throw AppError::invalid("no workspace.shared.json in shared dir");
    return workspace::shared_workspace_import_body(read_snapshot(path), false);
}

WorkspaceCloudReceipt workspace_cloud_push(const std::string& root) {
    std::string text = workspace::shared_workspace_export_body();
    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec) throw AppError::io_errno(ec.value());
    // One reading of the clock: the file's name and the receipt's time name the same second.
    const std::int64_t when = now_ms();
    // Whole seconds go into the name and milliseconds into the receipt: 1700000000123 gives
    // "workspace-1700000000.json".
    std::string key = fmt::format("workspace-{}.json", when / 1000);
    records::atomic_replace(fs::path(root) / key, text, kSnapshotFileMode);
    // Stamped only after the file is in place, so a failed write records no push.
    suite_cloud_push_stamp(when, root);
    return {root, key, text.size(), when};
}

std::uint64_t workspace_cloud_pull(const std::string& root) {
    const AppError none = AppError::invalid("no workspace blobs found at destination");
    struct stat root_st {};
    if (::stat(root.c_str(), &root_st) != 0) throw none;
    std::error_code ec;
    fs::directory_iterator it(root, ec);
    if (ec) throw AppError::io_errno(ec.value());
    std::optional<fs::path> chosen;
    std::pair<std::int64_t, std::int64_t> newest{0, 0};
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) throw AppError::io_errno(ec.value());
        std::string name = utf8::lossy(it->path().filename().string());
        // The hyphen matters: "workspace.shared.json" in the same folder does not match and is
        // never pulled.
        if (name.size() <= 9 || !name.starts_with("workspace-") || !name.ends_with(".json")) continue;
        struct stat st {};
        // Takes the time of a link itself, not of its target. An entry that vanishes after being
        // listed ends the pull with an error.
        if (::lstat(it->path().c_str(), &st) != 0) throw AppError::io_errno(errno);
        std::pair<std::int64_t, std::int64_t> mtime{st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
        // Seconds are compared first, then nanoseconds; on a full tie the entry listed later wins.
        // The test for no choice yet lets a file dated before 1970 be picked, though its time is
        // below the initial zeros.
        if (!chosen || mtime >= newest) {
            chosen = it->path();
            newest = mtime;
        }
    }
    // A failed increment turns the iterator into the end one, which stops the loop without running
    // its body again. This test keeps a listing cut short from passing as complete.
    if (ec) throw AppError::io_errno(ec.value());
    if (!chosen) throw none;
    return workspace::shared_workspace_import_body(read_snapshot(*chosen), false);
}

}  // namespace qm::productivity
