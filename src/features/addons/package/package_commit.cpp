/*
 * Takes a package from a path or downloaded bytes through validation and then into the store as a
 * new installation or an update. Both commits follow one order: checks that write nothing, staging
 * of the version folder, caching of the archive, and the state record last, so the state does not
 * name a version before its files are in place. An AppError while caching or writing the state
 * removes the new version folder. The slot in that state holds an active and a rollback version,
 * and undo_package_update works by rewriting it.
 */
#include "features/addons/package/package_commit.hpp"

#include <unistd.h>

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/uuid.hpp"
#include "features/addons/host_files.hpp"
#include "features/addons/package/canonical_zip.hpp"
#include "features/addons/package/installed_verification.hpp"
#include "features/addons/package/package_paths.hpp"
#include "features/addons/package/package_store.hpp"

namespace qm::addons {
namespace fs = std::filesystem;

// Returns the sentence to show, or nothing if no refused capability is requested. Phrases follow
// the table's order, not the manifest's, and a capability requested twice is named once.
std::optional<std::string> refuse_unsupported_capabilities(std::span<const CapabilityRequest> capabilities) {
    static constexpr std::pair<CapabilityId, std::string_view> kRefused[] = {
        {CapabilityId::WorkspaceWrite, "change repository files"},
        {CapabilityId::GitWrite, "change Git data"},
        {CapabilityId::AiRequest, "send AI requests"},
    };
    std::vector<std::string_view> phrases;
    for (const auto& [id, phrase] : kRefused)
        if (std::ranges::any_of(capabilities, [&](const CapabilityRequest& r) { return r.id == id; }))
            phrases.push_back(phrase);
    if (phrases.empty()) return std::nullopt;
    // The joins cover one to three phrases, as many as the table has rows; a fourth row needs its
    // own case. Workspace and AI requests together read "change repository files and send AI
    // requests".
    std::string joined(phrases[0]);
    if (phrases.size() == 2) joined += fmt::format(" and {}", phrases[1]);
    if (phrases.size() == 3) joined += fmt::format(", {} and {}", phrases[1], phrases[2]);
    return fmt::format("This extension asks to {}, which this version of Quillmoor cannot do, so it was refused.",
                       joined);
}

ValidatedPackage open_and_validate_addon_package(PackageHost& host, std::string_view path) {
    ValidatedPackage package = validate_addon_package(host, path, false);
    if (auto refusal = refuse_unsupported_capabilities(package.manifest.capabilities))
        throw AppError::invalid(*refusal);
    return package;
}

ValidatedPackage validate_downloaded_package(PackageHost& host, std::string_view bytes) {
    // The size is tested before anything is written, so an empty or oversized download leaves no
    // file in staging.
    if (bytes.empty() || bytes.size() > kPackageArchiveLimit)
        throw AppError::invalid("downloaded extension package size is invalid");
    // A fresh UUID in the name keeps two downloads from sharing a staging file.
    const fs::path temporary = host.staging_dir() / ("download-" + uuid::new_v4() + ".qvx-addon");
    write_host_file(temporary, bytes, true);
    std::optional<ValidatedPackage> package;
    try {
        package = open_and_validate_addon_package(host, package_path_text(temporary));
    } catch (const AppError&) {
        ::unlink(temporary.c_str());
        // Passes on the original validation error; the result of unlink is ignored so that a
        // failed clean-up cannot replace it.
        throw;
    }
    remove_file(temporary);
    return std::move(*package);
}

InstalledPackageRecord commit_new_package(PackageHost& host, const ValidatedPackage& package) {
    const auto& id = package.manifest.id;
    // Runs before the first write, so a package its catalog does not support leaves the store
    // untouched. The sequence found here goes into the staged record.
    const auto catalog_sequence = match_package_to_catalog(host, package);
    if (read_package_state(host.packages_dir, id))
        throw AppError::invalid(fmt::format("add-on {} is already installed", id));
    InstalledPackageRecord record = stage_package_files(host.packages_dir, package, catalog_sequence);
    const fs::path version_dir = installed_version_dir(host.packages_dir, record);
    try {
        cache_package_file(host.packages_dir, package);
        write_package_state(host.packages_dir, id, PackageSlot{record, std::nullopt});
    } catch (const AppError&) {
        remove_quietly(version_dir);
        throw;
    }
    return record;
}

PackageUpdateCommit commit_package_update(PackageHost& host, std::string_view addon_id,
                                          const ValidatedPackage& package) {
    const auto state = read_package_state(host.packages_dir, addon_id);
    if (!state) throw AppError::invalid(fmt::format("add-on {} has no installed package", addon_id));
    const auto& manifest = package.manifest;
    const auto catalog_sequence = match_package_to_catalog(host, package);
    if (manifest.id != addon_id)
        throw AppError::invalid(
            fmt::format("package add-on ID {} does not match installed add-on {}", manifest.id, addon_id));
    // Strictly newer, so installing 1.2.0 over 1.2.0 is refused like a downgrade. Without an
    // active version there is nothing to compare, and any version is accepted.
    if (state->active && compare_addon_versions(manifest.version, state->active->version) != std::strong_ordering::greater)
        throw AppError::invalid(fmt::format("update version {} must be newer than installed version {}",
                                            manifest.version, state->active->version));
    InstalledPackageRecord record = stage_package_files(host.packages_dir, package, catalog_sequence);
    const fs::path version_dir = installed_version_dir(host.packages_dir, record);
    std::optional<InstalledPackageRecord> displaced;
    PackageSlot next;
    // The active version becomes the rollback and pushes out the older one: with 1.1 active and
    // 1.0 as rollback, an update to 1.2 stores 1.2 and 1.1 and displaces 1.0. With nothing active
    // the rollback stays and nothing is displaced.
    if (state->active) {
        next = {record, state->active};
        displaced = state->rollback;
    } else {
        next = {record, state->rollback};
    }
    try {
        cache_package_file(host.packages_dir, package);
        write_package_state(host.packages_dir, addon_id, next);
    } catch (const AppError&) {
        remove_quietly(version_dir);
        throw;
    }
    // Deleted only after the new state is written; until then the state on disk still names this
    // version as its rollback.
    if (displaced) remove_tree_if_present(installed_version_dir(host.packages_dir, *displaced));
    return {std::move(record), *state};
}

// Rewrites the state and leaves the files alone. Undoing 1.2 over 1.1 makes 1.1 active and keeps
// 1.2 as the rollback; the version displaced by the update does not return, since its folder is
// gone. If nothing was active before, the earlier slot is written back as it was.
void undo_package_update(const fs::path& packages_dir, std::string_view addon_id, const PackageUpdateCommit& commit) {
    const PackageSlot& previous = commit.previous;
    write_package_state(packages_dir, addon_id,
                        previous.active ? PackageSlot{previous.active, commit.record} : previous);
}

}  // namespace qm::addons
