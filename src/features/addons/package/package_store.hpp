#pragma once
// The package store: the unpacked files of each installed package version
// (installed/<addonId>/<version>/), one state file per add-on naming its active version and at
// most one version kept for rollback (state/<addonId>.json), and the installed package files
// themselves by digest (cache/<packageDigest>.qvx-addon), from which an installed version is
// verified again. The state file is the store's only record of what is installed.
//
// Every write goes to a temporary name first, is flushed to disk and renamed into place;
// whatever an interruption leaves is named so that start-up recognises it (package_sweeps).
// The store decides no policy: the lifecycle operations call it with the host's lock held.
#include <filesystem>
#include <optional>
#include <string_view>

#include "features/addons/package/package_host.hpp"
#include "features/addons/package/package_validation.hpp"
#include "features/addons/package_records.hpp"

namespace qm::addons {

// installed/<record addonId>/<record version> under the packages folder.
std::filesystem::path installed_version_dir(const std::filesystem::path& packages_dir,
                                            const InstalledPackageRecord& record);

// Reads one state file: AppError Io when it cannot be read, Json when it is not a package state,
// or when a record in it belongs to another add-on or names a version or digest that cannot be a
// folder or file name of the store (checked before any path is built from them).
PackageSlot read_package_state_file(const std::filesystem::path& file, std::string_view addon_id);

// The add-on's package state; none when there is no state file (or no regular file) for it.
std::optional<PackageSlot> read_package_state(const std::filesystem::path& packages_dir, std::string_view addon_id);

// Replaces the add-on's state file (through state/<addonId>.json.<uuid>.next and the backup
// state/<addonId>.json.backup).
void write_package_state(const std::filesystem::path& packages_dir, std::string_view addon_id,
                         const PackageSlot& slot);

// Writes the validated package's files to installed/<addonId>/<version> (through a staging
// folder) and returns the record of the new version.
InstalledPackageRecord stage_package_files(const std::filesystem::path& packages_dir,
                                           const ValidatedPackage& package,
                                           std::optional<std::uint64_t> catalog_sequence);

// Makes sure cache/<packageDigest>.qvx-addon holds the package file.
void cache_package_file(const std::filesystem::path& packages_dir, const ValidatedPackage& package);

// Makes the retained rollback version active again (once it verifies) and returns its record;
// the two versions only exchange roles.
InstalledPackageRecord restore_rollback_slot(PackageHost& host, std::string_view addon_id);

// Swaps the two slots of the state as it stands, without any check: undoing a swap that a later
// step of the same operation could not complete.
void swap_package_slots(const std::filesystem::path& packages_dir, std::string_view addon_id);

// Removes everything the store holds for the add-on (its installed versions, quarantined
// packages and state), then the cache files no state names any more. Moving the state file away
// is the point of no return: before it a failure puts everything back and is thrown; after it
// the removal stands and a failure to tidy up is only logged.
void uninstall_package_files(PackageHost& host, std::string_view addon_id);

}  // namespace qm::addons
