/*
 * Keeps the add-on registry on disk so that a save cut short still leaves a document to load.
 * Saving writes the new document beside the old one, sets the old one aside as a backup, then
 * renames the new one into place. Loading tries the same three names in order and takes the first
 * that parses. The leftovers may be cleared only once the main file has loaded. Audit entries go
 * to a separate file that is only appended to.
 */
#include "features/addons/registry/registry_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/error/app_error.hpp"
#include "core/platform/files.hpp"
#include "core/platform/log.hpp"
#include "core/records/read_error.hpp"
#include "core/records/record.hpp"
#include "core/records/store.hpp"
#include "features/addons/host_files.hpp"

namespace qm::addons {
namespace fs = std::filesystem;
namespace {

spdlog::logger& lg() { return log::logger("quillmoor_lib::extensions"); }

}  // namespace

RegistryLoad load_addon_registry(const fs::path& root) {
    RegistryLoad load;
    for (const char* name : {"registry.json", "registry.json.next", "registry.json.backup"}) {
        const fs::path file = root / name;
        // A name that is missing is passed over without being recorded in set_aside.
        if (!is_regular(file, true)) continue;
        auto text = files::read_file(file);
        // An I/O failure ends the load instead of trying the next name: the content was never
        // judged, so the file is not moved aside and an older copy does not take its place.
        if (!text) throw AppError::io_errno(text.error());
        try {
            load.document = parse_registry_document(*text);
            load.source = file;
            return load;
        } catch (const records::ReadError& e) {
            lg().error("quarantining unreadable extension registry: {}", e.what());
            const fs::path moved = records::move_aside_invalid(file);
            // If registry.json does not parse but registry.json.next does, the result has one
            // set_aside element and source names the .next file.
            load.set_aside.push_back({file, moved, e.what()});
        }
    }
    // Here source stays empty; set_aside tells whether no file was found or none of them parsed.
    load.document = {};
    return load;
}

void save_addon_registry(const fs::path& root, const RegistryDocument& document) {
    std::string text;
    try {
        // The text is made before any file is touched, so a document that cannot be serialised
        // leaves the disk as it was.
        text = write_registry_document(document);
    } catch (const std::exception& e) {
        throw AppError::json(e.what());
    }
    const fs::path target = root / "registry.json", next = root / "registry.json.next",
                   backup = root / "registry.json.backup";
    write_host_file(next, text);
    // The new text is already in .next. Removing the old backup also ensures that the restore
    // below can only bring back the document this save moved, even when there is no target.
    if (exists_at(backup, true)) remove_file(backup);
    if (exists_at(target, true)) {
        // From here until the commit no registry.json exists; a load in between falls through to
        // .next.
        if (::rename(target.c_str(), backup.c_str()) != 0) throw AppError::io_errno(errno);
    }
    try {
        commit_rename(next, target);
    } catch (const AppError&) {
        // Puts the previous document back only when nothing stands at the target. The result is
        // ignored because the caller gets the commit's own error, and a load still looks at the
        // backup name.
        if (exists_at(backup, true) && !exists_at(target, true)) ::rename(backup.c_str(), target.c_str());
        throw;
    }
    // The new document is in place: a backup that stays is removed by the next save, and no load
    // prefers it, so failing here would only make the caller undo a change that was saved.
    if (exists_at(backup, true) && ::unlink(backup.c_str()) != 0)
        lg().warn("could not remove {}: {}", backup.string(), os_error_text(errno));
}

// Call this only when the load's source was registry.json; after a load from .next or .backup it
// would delete the copy just read.
void remove_interrupted_save(const fs::path& root) {
    bool removed = false;
    for (const char* name : {"registry.json.next", "registry.json.backup"}) {
        const fs::path file = root / name;
        if (!exists_at(file, false)) continue;
        remove_file(file);
        removed = true;
    }
    // One flush covers both removals.
    if (removed) sync_folder(root);
}

void append_addon_audit_entry(const fs::path& root, const AddonAuditEntry& entry) {
    std::string line;
    try {
        line = records::to_json(entry);
    } catch (const std::exception& e) {
        throw AppError::json(e.what());
    }
    // The line feed joins the buffer first, so entry and terminator go out in the same write_all
    // call.
    line.push_back('\n');
    // O_NOFOLLOW makes the open fail if audit.jsonl is a symbolic link; the mode 0600 applies only
    // when the file is created.
    files::UniqueFd fd(::open((root / "audit.jsonl").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid()) throw AppError::io_errno(errno);
    if (auto written = files::write_all(fd.get(), line); !written) throw AppError::io_errno(written.error());
    // A flush interrupted by a signal is tried again. Other failures throw with the line already
    // written, so a caller that repeats the append can store the entry twice.
    while (::fsync(fd.get()) != 0)
        if (errno != EINTR) throw AppError::io_errno(errno);
    if (fd.close() != 0) throw AppError::io_errno(errno);
}

}  // namespace qm::addons
