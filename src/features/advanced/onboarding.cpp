#include "features/advanced/onboarding.hpp"

#include <system_error>

#include "core/error/app_error.hpp"
#include "core/platform/dirs.hpp"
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

OnboardingState load_onboarding_state() {
    fs::path path = onboarding_file_path();
    // A file that cannot even be looked at counts as missing: the defaults are saved over it.
    std::error_code ec;
    (void)fs::status(path, ec);
    std::optional<std::string> text;
    if (!ec) text = records::read_store_file(path);
    if (!text) {
        OnboardingState defaults;
        save_onboarding_state(defaults);
        return defaults;
    }
    try {
        return records::from_toml_text<OnboardingState>(*text);
    } catch (const records::ReadError& e) {
        throw AppError::toml_de(e.what());
    }
}

void save_onboarding_state(const OnboardingState& state) {
    fs::path path = onboarding_file_path();
    std::string text;
    try {
        text = records::to_toml(state);
    } catch (const records::WriteError& e) {
        throw AppError::toml_ser(e.what());
    }
    records::atomic_replace(path, text);
}

}  // namespace qm::advanced
