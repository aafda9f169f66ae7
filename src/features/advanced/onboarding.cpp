#include "features/advanced/onboarding.hpp"

#include <system_error>

#include "core/error/app_error.hpp"
#include "core/platform/dirs.hpp"
#include "core/platform/files.hpp"
#include "core/records/store.hpp"
#include "core/records/toml_reader.hpp"
#include "core/records/toml_writer.hpp"
#include "core/config/folders.hpp"

namespace qm::advanced {
namespace fs = std::filesystem;

fs::path onboarding_file_path() {
    auto base = dirs::config_dir();
    if (!base) throw AppError::other("could not resolve OS config dir");
    fs::path dir = *base / "quillmoor";
    state::create_folder_all(dir);
    return dir / "onboarding.toml";
}

namespace {

// The file's text; nothing when it is missing. A file that cannot even be looked at counts as
// missing: the defaults are saved over it.
std::optional<std::string> read_if_there(const fs::path& path) {
    std::error_code ec;
    (void)fs::status(path, ec);
    if (ec) return std::nullopt;
    return records::read_store_file(path);
}

// The caller holds the file's lock.
void write_state(const fs::path& path, const OnboardingState& state) {
    std::string text;
    try {
        text = records::to_toml(state);
    } catch (const records::WriteError& e) {
        throw AppError::toml_ser(e.what());
    }
    records::atomic_replace(path, text);
}

}  // namespace

OnboardingState load_onboarding_state() {
    fs::path path = onboarding_file_path();
    std::optional<std::string> text = read_if_there(path);
    if (!text) {
        // Looked at again under the file's lock: a process that is saving the state right now (or
        // starting at the same moment) must not have the defaults written over what it saves.
        files::FileLock lock = records::lock_store_file(path);
        text = read_if_there(path);
        if (!text) {
            OnboardingState defaults;
            write_state(path, defaults);
            return defaults;
        }
    }
    try {
        return records::from_toml_text<OnboardingState>(*text);
    } catch (const records::ReadError& e) {
        throw AppError::toml_de(e.what());
    }
}

void save_onboarding_state(const OnboardingState& state) {
    fs::path path = onboarding_file_path();
    files::FileLock lock = records::lock_store_file(path);
    // A file that did not load is kept for the user, beside the new one.
    records::set_aside_unless_readable(path,
                                       [](std::string_view text) { return records::from_toml_text<OnboardingState>(text); });
    write_state(path, state);
}

}  // namespace qm::advanced
