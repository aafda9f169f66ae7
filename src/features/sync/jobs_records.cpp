#include "features/sync/jobs_records.hpp"

#include <mutex>
#include <system_error>

#include "core/config/paths.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/files.hpp"
#include "core/records/store.hpp"
#include "core/records/toml_reader.hpp"
#include "core/records/toml_writer.hpp"

namespace qm::sync {
namespace fs = std::filesystem;
namespace {

std::mutex& save_mutex() {
    static auto* m = new std::mutex();  // saves may run from detached tasks until the process ends
    return *m;
}

// The file's text; nothing when it is missing or its status cannot be read. Throws AppError Io
// when it exists but cannot be read.
std::optional<std::string> read_if_there(const fs::path& path) {
    std::error_code ec;
    (void)fs::status(path, ec);
    if (ec) return std::nullopt;
    return records::read_store_file(path);
}

SyncJobsFile parse(const std::string& text) {
    try {
        return records::from_toml_text<SyncJobsFile>(text);
    } catch (const records::ReadError& e) {
        throw AppError::toml_de(e.what());
    }
}

SyncJobsFile load_at(const fs::path& path) {
    auto text = read_if_there(path);
    if (!text) return {};
    return parse(*text);
}

// The caller holds both locks.
void write_at(const fs::path& path, const SyncJobsFile& file) {
    std::string text;
    try {
        text = records::to_toml(file);
    } catch (const records::WriteError& e) {
        throw AppError::toml_ser(e.what());
    }
    // What stands there now must be readable: a file the user has still to mend is not replaced.
    (void)load_at(path);
    records::atomic_replace(path, text);
}

}  // namespace

fs::path sync_jobs_path() { return state::sync_state_dir() / "sync_jobs.toml"; }

SyncJobsFile load_sync_jobs() { return load_at(sync_jobs_path()); }

void save_sync_jobs(const SyncJobsFile& file) {
    fs::path path = sync_jobs_path();
    std::lock_guard order(save_mutex());
    files::FileLock lock = records::lock_store_file(path);
    write_at(path, file);
}

SyncJobsFile change_sync_jobs(const std::function<void(SyncJobsFile&)>& apply) {
    fs::path path = sync_jobs_path();
    std::lock_guard order(save_mutex());
    files::FileLock lock = records::lock_store_file(path);
    SyncJobsFile file = load_at(path);
    apply(file);
    write_at(path, file);
    return file;
}

}  // namespace qm::sync
