/*
 * Supplies the untemplated steps behind read_settings_file and CachedSettingsFile: locating the
 * folder, wording the errors and replacing the file. During a save, CachedSettingsFile reads the
 * old file first, and keep_damaged_aside runs only if that read throws, before write_settings_file
 * puts the new text in place.
 */
#include "features/security/settings_file.hpp"

#include "core/platform/log.hpp"
#include "core/config/folders.hpp"
#include "core/config/paths.hpp"

namespace qm::security::detail {
namespace fs = std::filesystem;

fs::path settings_folder() {
    fs::path folder = state::config_file_path().parent_path();
    state::create_folder_if_absent(folder);
    return folder;
}

AppError damaged_settings_file(std::string_view name, std::string_view reason) {
    return AppError::other(fmt::format(
        "{} could not be read ({}). Fix or remove the file; until then what it guards is refused.", name, reason));
}

std::string read_error_reason(const records::ReadError& e) {
    if (e.line() == 0) return e.message();
    return fmt::format("{} at line {} column {}", e.message(), e.line(), e.column());
}

void write_settings_file(const fs::path& path, std::string_view text) {
    state::create_folder_all(path.parent_path());
    records::atomic_replace(path, text);
}

void keep_damaged_aside(const fs::path& path, const AppError& damaged) {
    fs::path aside = records::move_aside_invalid(path);
    log::logger("quillmoor_lib::security").warn("{} Kept as {}.", damaged.text(), aside.filename().string());
}

}  // namespace qm::security::detail
