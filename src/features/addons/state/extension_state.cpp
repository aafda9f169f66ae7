/*
 * Named texts are kept as one file per store, and every path is built from names that passed the
 * identifier rule. Reads apply the size limit and require valid UTF-8; writes fill a temporary
 * file and rename it over the old one. Neither takes a lock, so a caller that reads, changes and
 * writes back must do all of it inside with_extension_state_lock. Removing a folder takes no lock
 * either.
 */
#include "features/addons/state/extension_state.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <map>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/files.hpp"
#include "core/platform/utf8.hpp"
#include "core/platform/uuid.hpp"

namespace qm::addons {
namespace {

namespace fs = std::filesystem;

std::string errno_text(int code) { return std::error_code(code, std::generic_category()).message(); }

void make_private_dirs(const fs::path& dir) {
    std::error_code ec;
    // An existing folder is no error here, and the chmod below then applies to it too. Parents
    // created on the way do not get the private mode, only the last folder does.
    fs::create_directories(dir, ec);
    if (ec) throw AppError::other(fmt::format("extension state directory failed: {}", ec.message()));
    ::chmod(dir.c_str(), 0700);
}

// The in-process half of an add-on's lock: a mutex per folder, so threads of this process wait
// for each other before the file lock, which serialises processes.
std::mutex& folder_mutex(const fs::path& folder) {
    static std::mutex table_lock;
    static std::map<std::string, std::unique_ptr<std::mutex>> table;
    // This lock covers only the table lookup and is released on return, so waiting for one add-on
    // does not hold up another. Entries are never erased, which keeps the returned reference
    // valid.
    std::lock_guard lock(table_lock);
    auto& slot = table[folder.string()];
    if (!slot) slot = std::make_unique<std::mutex>();
    return *slot;
}

}  // namespace

bool is_plain_lowercase_identifier(std::string_view name) {
    // The leading letter rules out the dot-prefixed names used for lock and temporary files, and
    // the character set below has no "/", so a name stays a single path component. "db.v1-a"
    // passes; ".a", "a..b" and "Db" do not.
    if (name.empty() || name.size() > 128 || name.front() < 'a' || name.front() > 'z') return false;
    if (name.find("..") != std::string_view::npos) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.')) return false;
    return true;
}

fs::path extension_state_file_path(const fs::path& state_dir, std::string_view addon_id, std::string_view store) {
    if (!is_plain_lowercase_identifier(addon_id) || !is_plain_lowercase_identifier(store))
        throw AppError::invalid("extension state names must be plain lowercase identifiers");
    return state_dir / std::string(addon_id) / (std::string(store) + ".txt");
}

std::string read_extension_state(const fs::path& state_dir, std::string_view addon_id, std::string_view store) {
    const fs::path path = extension_state_file_path(state_dir, addon_id, store);
    struct stat st {};
    // A store without a file reads as empty text, so first use needs no setup step.
    if (::stat(path.c_str(), &st) != 0) return {};
    if (static_cast<std::uint64_t>(st.st_size) > kExtensionStateBytes)
        throw AppError::invalid("stored extension state is larger than the extension state limit");
    auto text = files::read_regular_file(path, kExtensionStateBytes);
    if (!text)
        throw AppError::other(fmt::format("extension state could not be read: {}",
                                          text.error() == files::kNotRegularFile ? "not a regular file" : errno_text(text.error())));
    // The file may have grown since the stat call, so the limit is applied again to the bytes
    // actually read.
    if (text->size() > kExtensionStateBytes)
        throw AppError::invalid("stored extension state is larger than the extension state limit");
    if (!utf8::is_valid(*text))
        throw AppError::other("extension state could not be read: stream did not contain valid UTF-8");
    return std::move(*text);
}

std::uint64_t write_extension_state(const fs::path& state_dir, std::string_view addon_id, std::string_view store,
                                    std::string_view text) {
    // Exactly 262144 bytes still fit. The test comes before any folder or file is created.
    if (text.size() > kExtensionStateBytes)
        throw AppError::invalid("This analysis returned more history than an extension may store.");
    const fs::path path = extension_state_file_path(state_dir, addon_id, store);
    make_private_dirs(path.parent_path());
    // The temporary file sits in the same folder so that the rename stays on one file system, and
    // the random part keeps parallel writes apart.
    const fs::path temp = path.parent_path() / fmt::format(".{}.{}.next", store, uuid::new_v4_simple());
    // O_EXCL makes an existing name an error instead of overwriting it, and the mode is private
    // from creation on.
    if (auto written = files::write_file(temp, text, 0600, O_EXCL); !written) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        throw AppError::other(fmt::format("extension state write failed: {}", errno_text(written.error())));
    }
    std::error_code ec;
    // The rename swaps the whole file at once: a reader gets the old text or the new one, not a
    // mixture.
    fs::rename(temp, path, ec);
    if (ec) {
        fs::remove(temp, ec);
        throw AppError::other(fmt::format("extension state write failed: {}", ec.message()));
    }
    return text.size();
}

void with_extension_state_lock(const fs::path& state_dir, std::string_view addon_id, const std::function<void()>& work) {
    if (!is_plain_lowercase_identifier(addon_id))
        throw AppError::invalid("extension state names must be plain lowercase identifiers");
    const fs::path folder = state_dir / std::string(addon_id);
    // The mutex is taken before the file lock and released after it. It is not recursive, so the
    // work must not ask for the same add-on's lock again. An exception from the work releases both
    // and reaches the caller.
    std::lock_guard in_process(folder_mutex(folder));
    // The lock file lives directly in this folder, beside the add-on's own, so the folder must
    // exist first and removing the add-on's state leaves the lock file in place.
    make_private_dirs(state_dir);
    auto lock = files::FileLock::acquire(state_dir / ("." + std::string(addon_id) + ".lock"));
    if (!lock) throw AppError::other(fmt::format("extension state directory failed: {}", errno_text(lock.error())));
    work();
}

void remove_extension_state_dir(const fs::path& state_dir, std::string_view addon_id) {
    // This test must stay before the removal: an empty id would point at the state folder itself
    // and ".." at its parent.
    if (!is_plain_lowercase_identifier(addon_id)) return;
    std::error_code ignored;
    fs::remove_all(state_dir / std::string(addon_id), ignored);  // a link is removed, never followed
}

}  // namespace qm::addons
