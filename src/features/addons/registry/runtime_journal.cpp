/*
 * Tracks running add-on invocations through one file per session. Beginning a session writes the
 * file under a temporary name and renames it; ending the session removes it. At start-up the
 * remaining files are read and checked, and they are deleted by a separate later call.
 */
#include "features/addons/registry/runtime_journal.hpp"

#include <unistd.h>

#include <system_error>

#include "core/error/app_error.hpp"
#include "core/platform/files.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/read_error.hpp"
#include "features/addons/host_files.hpp"
#include "features/addons/package/package_paths.hpp"

namespace qm::addons {
namespace fs = std::filesystem;

uuid::Bytes begin_runtime_session(RegistryCore& core, std::string_view addon_id) {
    // The id is checked before anything is written, with the same check that recovery applies to
    // it.
    validate_addon_storage_id(addon_id);
    const uuid::Bytes session = uuid::new_v4_bytes();
    const std::string name = uuid::format(session) + ".json";
    // A stop before the rename leaves only the .next name, which recovery deletes without reading.
    const fs::path file = core.runtime_dir() / name, temporary = core.runtime_dir() / (name + ".next");
    const RuntimeSessionRecord record{session, std::string(addon_id), core.now_text()};
    write_host_file(temporary, write_runtime_session_record(record));
    try {
        commit_rename(temporary, file);
    } catch (const AppError&) {
        ::unlink(temporary.c_str());
        throw;
    }
    return session;
}

void remove_runtime_session_file(RegistryCore& core, const uuid::Bytes& session_id) {
    const fs::path file = core.runtime_dir() / (uuid::format(session_id) + ".json");
    // A record that is already gone is no error, so ending a session twice is harmless.
    if (!is_regular(file, false)) return;
    remove_file(file);
}

std::vector<RecoveredSession> recover_runtime_sessions(const fs::path& packages_dir) {
    const fs::path dir = packages_dir / "runtime";
    // The listing is finished before any entry is handled, because the loop below deletes files
    // from this folder.
    std::vector<fs::directory_entry> entries;
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    if (ec) throw AppError::io_errno(ec.value());
    for (; it != end; it.increment(ec)) {
        if (ec) throw AppError::io_errno(ec.value());
        entries.push_back(*it);
    }
    // A failed increment turns the iterator into the end iterator, which leaves the loop before
    // its own check runs; this one catches that error.
    if (ec) throw AppError::io_errno(ec.value());
    // Temporary files count too: 256 entries pass, 257 fail before any is deleted.
    if (entries.size() > kRuntimeJournalLimit)
        throw AppError::invalid("extension runtime session journal exceeds its safety limit");

    std::vector<RecoveredSession> records;
    for (const auto& entry : entries) {
        // symlink_status does not follow links, so a link to a regular file is refused as well.
        const auto type = entry.symlink_status(ec).type();
        if (ec) throw AppError::io_errno(ec.value());
        if (type != fs::file_type::regular)
            throw AppError::invalid("extension runtime session journal contains a non-file entry");
        const std::string name = utf8::lossy(entry.path().filename().native());
        if (name.ends_with(".next")) {
            remove_file(entry.path());
            continue;
        }
        if (!name.ends_with(".json"))
            throw AppError::invalid("extension runtime session journal contains an unexpected file");
        // Drops the five characters of ".json" and parses the rest as the session id.
        const auto session = uuid::parse(std::string_view(name).substr(0, name.size() - 5));
        if (!session) throw AppError::invalid("extension runtime session filename is invalid");
        auto text = files::read_file(entry.path());
        if (!text) throw AppError::io_errno(text.error());
        RuntimeSessionRecord record;
        try {
            record = parse_runtime_session_record(*text);
        } catch (const records::ReadError& e) {
            throw AppError::json(e.what());
        }
        // The id is stored in both name and content; a copied or renamed record is refused here.
        if (record.session_id != *session)
            throw AppError::invalid("extension runtime session record does not match its filename");
        validate_addon_storage_id(record.addon_id);
        // The entry's own path is kept, so clearing deletes exactly the file that was read.
        records.push_back({std::move(record), entry.path()});
    }
    return records;
}

void clear_recovered_sessions(const std::vector<RecoveredSession>& sessions) {
    // Files already gone are skipped, so a clearing that failed midway can be repeated with the
    // same list.
    for (const auto& session : sessions)
        if (exists_at(session.file, false)) remove_file(session.file);
}

}  // namespace qm::addons
