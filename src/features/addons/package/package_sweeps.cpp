/*
 * Brings the packages folder back to a consistent state after an interruption and deletes what no
 * state file names. settle_package_state_writes has to run before the prunes: an add-on whose
 * state exists only as a backup is invisible to package_state_files, and its versions and cached
 * packages would be deleted as unreferenced. The prunes first gather the references from every
 * listed state file and only then delete. recover_package_operations empties the staging folder,
 * first putting back the folders of an uninstall that did not complete.
 */
#include "features/addons/package/package_sweeps.hpp"

#include <unistd.h>

#include <set>
#include <system_error>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "core/platform/uuid.hpp"
#include "features/addons/host_files.hpp"
#include "features/addons/package/package_paths.hpp"
#include "features/addons/package/package_store.hpp"

namespace qm::addons {
namespace fs = std::filesystem;
namespace {

struct Listed {
    fs::path path;
    std::string name;  // invalid bytes replaced
    fs::file_type type;  // not following links
};

// Returns a finished list rather than a live iterator, so callers can rename and remove entries
// while they go through it.
std::vector<Listed> list_folder(const fs::path& dir) {
    std::vector<Listed> out;
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    if (ec) throw AppError::io_errno(ec.value());
    for (; it != end; it.increment(ec)) {
        if (ec) throw AppError::io_errno(ec.value());
        auto type = it->symlink_status(ec).type();
        if (ec) throw AppError::io_errno(ec.value());
        out.push_back({it->path(), utf8::lossy(it->path().filename().native()), type});
    }
    // A failed increment turns the iterator into the end iterator, so the loop just stops and the
    // error shows only here. Without this check a partial listing would pass for a full one.
    if (ec) throw AppError::io_errno(ec.value());
    return out;
}

// The uninstall work folder's add-on id, when the name has the form
// "uninstall-<addonId>-<uuid>" with an id that may be a file name.
std::optional<std::string> uninstall_folder_addon(const fs::path& path) {
    const std::string name = path.filename().native();
    constexpr std::string_view prefix = "uninstall-";
    if (!utf8::is_valid(name) || !name.starts_with(prefix) || name.size() < prefix.size() + 1 + 37) return std::nullopt;
    // The id may hold dashes itself, so the split is counted from the end: a UUID's 36 characters
    // and one dash. For uninstall-acme.tool-<uuid>, 56 characters long, the dash is at 19 and the
    // id is the 9 characters from 10.
    const std::size_t dash = name.size() - 37;
    if (name[dash] != '-' || !uuid::parse(std::string_view(name).substr(dash + 1))) return std::nullopt;
    std::string id = name.substr(prefix.size(), dash - prefix.size());
    try {
        validate_addon_storage_id(id);
    } catch (const AppError&) {
        return std::nullopt;
    }
    return id;
}

// The type was read without following links, so a link to a folder goes to remove_file and its
// target is left alone.
void remove_listed(const Listed& entry) {
    if (entry.type == fs::file_type::directory) {
        remove_tree(entry.path);
    } else {
        remove_file(entry.path);
    }
}

// A state file that cannot be read or parsed throws out of the walk. Both prunes finish this walk
// before deleting, so they remove nothing in that case, rather than treat that add-on's files as
// unreferenced.
template <class Each>
void for_each_state_record(const fs::path& packages_dir, Each each) {
    for (const auto& [id, file] : package_state_files(packages_dir)) {
        const PackageSlot slot = read_package_state_file(file, id);
        if (slot.active) each(*slot.active);
        if (slot.rollback) each(*slot.rollback);
    }
}

}  // namespace

std::vector<std::pair<std::string, fs::path>> package_state_files(const fs::path& packages_dir) {
    std::vector<std::pair<std::string, fs::path>> out;
    for (const auto& entry : list_folder(packages_dir / "state")) {
        // Names such as acme.tool.json.backup or those ending in .next do not end in .json, so
        // unfinished writes are not taken for states.
        if (entry.type != fs::file_type::regular || !entry.name.ends_with(".json")) continue;
        std::string id = entry.name.substr(0, entry.name.size() - 5);
        try {
            validate_addon_storage_id(id);
        } catch (const AppError&) {
            continue;
        }
        out.emplace_back(std::move(id), entry.path);
    }
    return out;
}

void settle_package_state_writes(const fs::path& packages_dir) {
    for (const auto& entry : list_folder(packages_dir / "state")) {
        if (entry.type != fs::file_type::regular) continue;
        if (entry.name.ends_with(".backup")) {
            const fs::path original = entry.path.parent_path() / entry.name.substr(0, entry.name.size() - 7);
            // A missing original means that the write stopped between its two renames, so the old
            // state comes back. If the original is there, the backup is a leftover. Either way the
            // new text in a .next file is dropped.
            if (!exists_at(original, true)) {
                commit_rename(entry.path, original);
            } else {
                remove_file(entry.path);
            }
        } else if (entry.name.ends_with(".next")) {
            remove_file(entry.path);
        }
    }
}

std::uint64_t recover_package_operations(const fs::path& packages_dir) {
    const fs::path staging = packages_dir / "staging";
    if (!is_folder(staging, true)) return 0;
    std::uint64_t removed = 0;
    for (const auto& entry : list_folder(staging)) {
        if (entry.type == fs::file_type::directory) {
            // uninstall_package_files moves the state file last, so a work folder without
            // state.json belongs to a removal that never took effect. With state.json present the
            // removal stands, and the whole folder is deleted below.
            if (auto id = uninstall_folder_addon(entry.path); id && !exists_at(entry.path / "state.json", true)) {
                restore_staged_directory(entry.path / "installed", packages_dir / "installed" / *id);
                restore_staged_directory(entry.path / "quarantine", packages_dir / "quarantine" / *id);
            }
        }
        // Comes after the restore: if putting a folder back throws, the staged files are still
        // here. The count covers each entry cleared from staging, including work folders whose
        // contents were restored.
        remove_listed(entry);
        ++removed;
    }
    return removed;
}

void restore_staged_directory(const fs::path& source, const fs::path& destination) {
    // A missing source is normal, since the uninstall may have stopped before moving this folder
    // or the add-on had none.
    if (!exists_at(source, true)) return;
    if (exists_at(destination, true))
        throw AppError::invalid(
            fmt::format("cannot recover interrupted uninstall because {} already exists", destination.string()));
    commit_rename(source, destination);
}

std::uint64_t prune_orphaned_installed_packages(const fs::path& packages_dir) {
    std::set<fs::path> referenced;
    // Both the active and the rollback version count as referenced, so the version kept for
    // rollback survives.
    for_each_state_record(packages_dir,
                          [&](const InstalledPackageRecord& r) { referenced.insert(installed_version_dir(packages_dir, r)); });
    std::uint64_t removed = 0;
    for (const auto& addon : list_folder(packages_dir / "installed")) {
        if (addon.type != fs::file_type::directory)
            throw AppError::invalid("installed package root contains a non-directory entry");
        for (const auto& version : list_folder(addon.path)) {
            if (version.type != fs::file_type::directory)
                throw AppError::invalid("installed add-on directory contains a non-directory entry");
            if (referenced.contains(packages_dir / "installed" / addon.name / version.name)) continue;
            remove_tree(version.path);
            ++removed;
        }
        // The folder is listed again because the loop above may have emptied it; an add-on folder
        // that still holds a version stays.
        if (list_folder(addon.path).empty() && ::rmdir(addon.path.c_str()) != 0) throw AppError::io_errno(errno);
    }
    return removed;
}

std::uint64_t prune_package_cache(const fs::path& packages_dir) {
    std::set<std::string> referenced;
    for_each_state_record(packages_dir, [&](const InstalledPackageRecord& r) { referenced.insert(r.package_digest); });
    std::uint64_t removed = 0;
    for (const auto& entry : list_folder(packages_dir / "cache")) {
        if (entry.type != fs::file_type::regular) continue;
        // A name without the suffix gives an empty stem. That never matches, because records read
        // back must hold a 64-character digest, so a leftover .next file is removed too.
        constexpr std::string_view suffix = ".qvx-addon";
        const std::string stem =
            entry.name.ends_with(suffix) ? entry.name.substr(0, entry.name.size() - suffix.size()) : std::string();
        if (referenced.contains(stem)) continue;
        remove_file(entry.path);
        ++removed;
    }
    return removed;
}

}  // namespace qm::addons
