#pragma once
// What interrupted package operations leave behind, settled: half-written state files, the work
// folders of installs, updates and uninstalls in staging (an uninstall that had not reached its
// point of no return is put back, everything else discarded), installed versions and cached
// package files that no state file names. Start-up runs them in this order (state files, staging,
// installed versions, cache); the user's clean-up of the package cache runs the last three.
//
// Only state files named <addonId>.json (for an id that may be a file name) count as state;
// every error ends a sweep, and what it did until then stays done.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qm::addons {

// The state files of the state folder, as (add-on id, path), in listing order.
std::vector<std::pair<std::string, std::filesystem::path>> package_state_files(const std::filesystem::path& packages_dir);

// A backup whose state file is missing becomes the state file again; other backups and every
// temporary ".next" file are deleted.
void settle_package_state_writes(const std::filesystem::path& packages_dir);

// Empties the staging folder, putting back the folders of uninstalls that had not moved the
// state file yet; the number of entries removed.
std::uint64_t recover_package_operations(const std::filesystem::path& packages_dir);

// Moves one staged folder back unless something already stands at the destination ("cannot
// recover interrupted uninstall because {} already exists").
void restore_staged_directory(const std::filesystem::path& source, const std::filesystem::path& destination);

// Removes installed versions no state file names (and add-on folders left empty); the number
// of version folders removed.
std::uint64_t prune_orphaned_installed_packages(const std::filesystem::path& packages_dir);

// Removes cache files that are not <digest>.qvx-addon of a digest some state file names; the
// number removed.
std::uint64_t prune_package_cache(const std::filesystem::path& packages_dir);

}  // namespace qm::addons
