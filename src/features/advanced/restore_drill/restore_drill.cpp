/*
 * Copies a limited number of regular files from a backup folder into a restore folder and reports
 * files, bytes and time. run_restore_drill makes its refusals before it creates the restore
 * folder, then walks the backup and copies each file from an open descriptor. backup_restore_drill
 * records the audit entry after the run returns, so a drill that throws leaves none.
 */
#include "features/advanced/restore_drill/restore_drill.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/error/app_error.hpp"
#include "core/platform/confine.hpp"
#include "core/platform/files.hpp"
#include "core/platform/walk.hpp"
#include "features/security/audit.hpp"

namespace qm::advanced {
namespace fs = std::filesystem;
namespace {

// True when `inner` is `outer` or lies below it, component by component.
bool within(const fs::path& inner, const fs::path& outer) {
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (o->empty()) continue;  // the trailing "" of "a/b/"
        // Comparing whole components keeps "/a/bc" from counting as inside "/a/b", which a plain
        // text prefix test would get wrong.
        if (i == inner.end() || *i != *o) return false;
    }
    return true;
}

}  // namespace

RestoreDrillReport run_restore_drill(const std::string& destination, const std::string& restore_to,
                                     std::uint32_t max_files) {
    // A steady clock keeps the elapsed time right when the system time is changed during the run.
    const auto start = std::chrono::steady_clock::now();
    RestoreDrillReport report{.destination = destination, .restored_to = restore_to};
    struct stat root {};
    if (destination.empty() || ::stat(destination.c_str(), &root) != 0)
        throw AppError::invalid(fmt::format("destination '{}' does not exist", destination));

    std::error_code ec;
    const fs::path backup = fs::canonical(destination, ec);
    // The weak form is needed because the restore folder may not exist yet; it resolves the part
    // that does.
    const fs::path target = fs::weakly_canonical(restore_to, ec);
    if (!ec && (within(target, backup) || within(backup, target)))
        throw AppError::invalid("the restore folder and the backup folder may not lie inside one another");
    // Git runs what its folder holds: a drill aimed at one (by name, through a link, or a nested
    // repository's) is refused before anything is made there.
    if (confine::lies_in_git_folder(restore_to))
        throw AppError::invalid("the restore folder may not be, or lie inside, a Git folder");
    fs::create_directories(restore_to, ec);
    if (ec || !fs::is_directory(restore_to)) throw AppError::io_errno(ec ? ec.value() : ENOTDIR);

    const std::uint32_t limit = max_files == 0 ? kDefaultDrillFiles : max_files;
    // Cut off each entry's path to get its place in the layout: with "/b" the prefix is "/b/", and
    // "/b/x/y" becomes "x/y".
    const std::string prefix = destination.ends_with('/') ? destination : destination + "/";
    walk::walk_tree(
        destination, walk::Options{},
        [&](const walk::Entry& e) {
            if (e.depth == 0 || e.kind != walk::Kind::File) return walk::Visit::Continue;
            const std::string relative = e.path.substr(prefix.size());
            // Opened by name in the walk's own directory descriptor. O_NOFOLLOW fails on a link
            // put there since the listing, and O_NONBLOCK keeps a FIFO from blocking the open.
            files::UniqueFd source(::openat(e.dir_fd, std::string(e.name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            struct stat st {};
            // The type is tested again on the open descriptor, since the entry may have changed
            // after the walk listed it.
            if (!source.valid() || ::fstat(source.get(), &st) != 0 || !S_ISREG(st.st_mode)) return walk::Visit::Continue;
            // The mask drops the file type from the mode, so 0100644 is passed as 0644.
            if (!confine::copy_file_beneath(restore_to, relative, source.get(), st.st_mode & 07777))
                return walk::Visit::Continue;
            // Only finished copies count towards the limit, so failed ones do not use it up. The
            // limit is at least 1 here, which is why testing it after the copy is enough.
            ++report.files_restored;
            report.bytes_restored += static_cast<std::uint64_t>(st.st_size);
            return report.files_restored >= limit ? walk::Visit::Stop : walk::Visit::Continue;
        },
        [](const walk::Failure&) { return walk::Visit::Continue; });
    report.elapsed_ms = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    return report;
}

RestoreDrillReport backup_restore_drill(const std::string& destination, const std::string& restore_to,
                                        std::uint32_t max_files) {
    RestoreDrillReport report = run_restore_drill(destination, restore_to, max_files);
    security::record_security_audit(
        "security", std::nullopt, "restore-drill", "ok",
        nlohmann::ordered_json{{"files_restored", report.files_restored}, {"bytes_restored", report.bytes_restored}});
    return report;
}

}  // namespace qm::advanced
