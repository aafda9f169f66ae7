/*
 * Keeps installed package versions on disk and the state file that says which one is active and
 * which is kept for rollback. An install runs through stage_package_files, cache_package_file and
 * write_package_state; until the state is written, the new version's folder is one that no state
 * names, and a prune would remove it. Rollback and swap rewrite only the state and move no version
 * folders. Uninstall moves everything into one staging folder, the state file last. Add-on ids and
 * records read back are checked before paths are built from them.
 */
#include "features/addons/package/package_store.hpp"

#include <set>
#include <system_error>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/digest.hpp"
#include "core/platform/files.hpp"
#include "core/platform/log.hpp"
#include "core/platform/uuid.hpp"
#include "core/records/read_error.hpp"
#include "features/addons/host_files.hpp"
#include "features/addons/manifest_validation.hpp"
#include "features/addons/package/installed_verification.hpp"
#include "features/addons/package/package_paths.hpp"
#include "features/addons/package/package_sweeps.hpp"

namespace qm::addons {
namespace fs = std::filesystem;
namespace {

// SHA-256 in hex is 64 characters. Upper case is refused because digests are compared as text and
// serve as cache file names, so each digest must have one spelling.
bool is_lower_hex_digest(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// A record read back must name this add-on, a version that validation could have admitted (so
// it is a plain folder name) and a digest that is a plain file name.
void check_record(const InstalledPackageRecord& record, std::string_view addon_id) {
    const bool sound = record.addon_id == addon_id && parse_bounded_semver("version", record.version).has_value() &&
                       is_lower_hex_digest(record.package_digest);
    if (!sound)
        throw AppError::json(fmt::format("package state of add-on {} holds a record of another add-on, version or "
                                         "digest than the store can hold",
                                         addon_id));
}

// Does not check the id itself: callers must have passed it through validate_addon_storage_id
// first, directly or by way of read_package_state.
fs::path state_file(const fs::path& packages_dir, std::string_view addon_id) {
    return packages_dir / "state" / (std::string(addon_id) + ".json");
}

std::string read_bytes(const fs::path& path) {
    auto text = files::read_file(path);
    if (!text) throw AppError::io_errno(text.error());
    return std::move(*text);
}

}  // namespace

fs::path installed_version_dir(const fs::path& packages_dir, const InstalledPackageRecord& record) {
    return packages_dir / "installed" / record.addon_id / record.version;
}

PackageSlot read_package_state_file(const fs::path& file, std::string_view addon_id) {
    const std::string text = read_bytes(file);
    PackageSlot slot;
    try {
        slot = parse_package_slot(text);
    } catch (const records::ReadError& e) {
        throw AppError::json(e.what());
    }
    // Either slot may be empty, so each is checked only when present; one bad record refuses the
    // whole state.
    if (slot.active) check_record(*slot.active, addon_id);
    if (slot.rollback) check_record(*slot.rollback, addon_id);
    return slot;
}

std::optional<PackageSlot> read_package_state(const fs::path& packages_dir, std::string_view addon_id) {
    // The id is checked before it becomes part of a path, so a bad id throws instead of reading as
    // "not installed".
    validate_addon_storage_id(addon_id);
    const fs::path file = state_file(packages_dir, addon_id);
    if (!is_regular(file, true)) return std::nullopt;
    return read_package_state_file(file, addon_id);
}

void write_package_state(const fs::path& packages_dir, std::string_view addon_id, const PackageSlot& slot) {
    validate_addon_storage_id(addon_id);
    const fs::path target = state_file(packages_dir, addon_id);
    const fs::path temporary = packages_dir / "state" / (std::string(addon_id) + ".json." + uuid::new_v4() + ".next");
    const fs::path backup = packages_dir / "state" / (std::string(addon_id) + ".json.backup");
    std::string text;
    try {
        // The text is made before any file is touched, so a slot that cannot be written out leaves
        // the old state as it was.
        text = write_package_slot(slot);
    } catch (const std::exception& e) {
        throw AppError::json(e.what());
    }
    // The new state is complete under its temporary name before the old one moves. If a later step
    // is interrupted, settle_package_state_writes drops this .next file.
    write_host_file(temporary, text);
    // A backup may be left from an earlier write, since the unlink at the end ignores failure. It
    // is older than the target and must not be the one that gets restored.
    if (exists_at(backup, false)) remove_file(backup);
    if (exists_at(target, false)) {
        // From here until the commit below no state file stands under its real name. An
        // interruption in between is settled at start-up by renaming the backup back.
        if (::rename(target.c_str(), backup.c_str()) != 0) throw AppError::io_errno(errno);
    }
    try {
        commit_rename(temporary, target);
    } catch (const AppError&) {
        ::unlink(temporary.c_str());
        // The old state returns only when the target is missing; if the new file did reach its
        // place, it is not overwritten.
        if (exists_at(backup, false) && !exists_at(target, false)) ::rename(backup.c_str(), target.c_str());
        throw;
    }
    ::unlink(backup.c_str());
}

InstalledPackageRecord stage_package_files(const fs::path& packages_dir, const ValidatedPackage& package,
                                           std::optional<std::uint64_t> catalog_sequence) {
    const auto& manifest = package.manifest;
    // The random suffix keeps this folder apart from one left by an earlier attempt at the same
    // add-on.
    const fs::path staging = packages_dir / "staging" / (manifest.id + "-" + uuid::new_v4());
    make_folder(staging);
    try {
        // Every folder made on the way, flushed once its files are in, so that the renamed
        // version is whole after a crash.
        std::set<fs::path> folders{staging};
        for (const auto& entry : package.entries) {
            const fs::path target = join_package_path(staging, entry.path);
            // Collects the parents between the file and the staging folder: lib/a/b.txt adds lib/a
            // and lib. The loop ends because join_package_path guarantees that the staging folder
            // is among the parents.
            for (fs::path dir = target.parent_path(); dir != staging; dir = dir.parent_path()) folders.insert(dir);
            make_folders(target.parent_path());
            write_host_file(target, entry.data, true);
        }
        // A parent path sorts before its children, so the reverse order flushes lib/a, then lib,
        // then the staging folder itself.
        for (auto it = folders.rbegin(); it != folders.rend(); ++it) sync_folder(*it);
    } catch (const AppError&) {
        remove_quietly(staging);
        throw;
    }
    const fs::path destination = packages_dir / "installed" / manifest.id / manifest.version;
    // A version already on disk is refused even when no state names it, so existing files are
    // never mixed with or replaced by new ones.
    if (exists_at(destination, false)) {
        remove_quietly(staging);
        throw AppError::invalid(fmt::format("add-on {} version {} is already present", manifest.id, manifest.version));
    }
    make_folders(destination.parent_path());
    // The move comes last, so a half-written version never stands under installed. If it fails,
    // the staging folder stays for recover_package_operations to remove.
    commit_rename(staging, destination);

    InstalledPackageRecord record;
    record.addon_id = manifest.id;
    record.version = manifest.version;
    record.package_digest = package.package_digest;
    record.content_digest = package.content_digest;
    record.trust = package.trust;
    record.signer_key_id = package.signer_key_id;
    record.catalog_sequence = catalog_sequence;
    // Built from the destination, since the staging path no longer exists after the rename.
    record.manifest_path = package_path_text(destination / "addon.toml");
    return record;
}

void cache_package_file(const fs::path& packages_dir, const ValidatedPackage& package) {
    const fs::path cache = packages_dir / "cache" / (package.package_digest + ".qvx-addon");
    if (is_regular(cache, false)) {
        // An existing file is not taken on its name: its bytes are hashed again. A match makes the
        // call a no-op, so caching the same package twice is harmless; a mismatch is thrown and
        // the file is left alone.
        if (digest::sha256_hex(read_bytes(cache)) == package.package_digest) return;
        throw AppError::other("package cache digest collision or corruption detected");
    }
    const fs::path temporary = packages_dir / "cache" / (package.package_digest + "." + uuid::new_v4() + ".next");
    write_host_file(temporary, package.archive);
    try {
        commit_rename(temporary, cache);
    } catch (const AppError&) {
        ::unlink(temporary.c_str());
        throw;
    }
}

InstalledPackageRecord restore_rollback_slot(PackageHost& host, std::string_view addon_id) {
    auto slot = read_package_state(host.packages_dir, addon_id);
    if (!slot) throw AppError::invalid(fmt::format("add-on {} has no installed package", addon_id));
    if (!slot->rollback) throw AppError::invalid(fmt::format("add-on {} has no retained rollback version", addon_id));
    const InstalledPackageRecord& rollback = *slot->rollback;
    if (!is_folder(installed_version_dir(host.packages_dir, rollback), true))
        throw AppError::other(
            fmt::format("rollback files for add-on {} version {} are missing", addon_id, rollback.version));
    // Called for its check alone, with the manifest dropped. It has to come before the state is
    // written, so that a version that fails it never becomes active.
    load_installed_manifest(host, rollback);
    // The slots trade places, so a second rollback returns to the version that was active before
    // the first.
    PackageSlot swapped{slot->rollback, slot->active};
    write_package_state(host.packages_dir, addon_id, swapped);
    return *swapped.active;
}

void swap_package_slots(const fs::path& packages_dir, std::string_view addon_id) {
    auto slot = read_package_state(packages_dir, addon_id);
    if (!slot) throw AppError::invalid(fmt::format("add-on {} has no installed package", addon_id));
    // The former rollback slot becomes active even when it is empty, which leaves the state
    // without an active version. Calling this twice gives back the first state.
    write_package_state(packages_dir, addon_id, PackageSlot{slot->rollback, slot->active});
}

void uninstall_package_files(PackageHost& host, std::string_view addon_id) {
    // This also validates the id, which the paths below are built from.
    const auto slot = read_package_state(host.packages_dir, addon_id);
    if (!slot) throw AppError::invalid(fmt::format("add-on {} has no installed package", addon_id));
    const std::string id(addon_id);
    // The name must keep the form that uninstall_folder_addon parses, or start-up could not tell
    // which add-on an interrupted removal belongs to.
    const fs::path operation = host.staging_dir() / ("uninstall-" + id + "-" + uuid::new_v4());
    make_folder(operation);
    const fs::path installed = host.installed_dir() / id, quarantined = host.quarantine_dir() / id;
    const fs::path staged_installed = operation / "installed", staged_quarantine = operation / "quarantine";
    // Moves back only what was staged, so it works after a failure at any of the three steps. The
    // rmdir removes an empty folder only: a part that could not be moved back stays in staging for
    // start-up recovery.
    auto put_back = [&] {
        if (exists_at(staged_installed, false)) ::rename(staged_installed.c_str(), installed.c_str());
        if (exists_at(staged_quarantine, false)) ::rename(staged_quarantine.c_str(), quarantined.c_str());
        ::rmdir(operation.c_str());
    };
    try {
        if (exists_at(installed, false)) commit_rename(installed, staged_installed);
        if (exists_at(quarantined, false)) commit_rename(quarantined, staged_quarantine);
        // Has to be the last of the three moves. Start-up recovery takes a missing state.json in
        // the work folder to mean that the removal never completed, and puts the folders back.
        commit_rename(state_file(host.packages_dir, id), operation / "state.json");
    } catch (const AppError&) {
        put_back();
        throw;
    }
    // Past the point of no return: the add-on is removed whatever follows, so a failure to tidy
    // up is logged, not reported (the next start sweeps what is left).
    remove_quietly(operation);
    host.developer_mode.unsigned_addon_active = false;
    try {
        // Runs after the state file has moved away, because the removed add-on's digests would
        // otherwise still count as referenced.
        prune_package_cache(host.packages_dir);
    } catch (const AppError& e) {
        log::logger("quillmoor_lib::extensions").warn("could not prune the package cache after a removal: {}", e.text());
    }
}

}  // namespace qm::addons
