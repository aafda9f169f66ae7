#include "features/forge/multiforge.hpp"

#include <filesystem>
#include <mutex>
#include <system_error>

#include "core/error/app_error.hpp"
#include <fmt/format.h>

#include "core/platform/utf8.hpp"
#include "core/records/store.hpp"
#include "core/records/toml_reader.hpp"
#include "core/config/paths.hpp"

namespace qm::forge {
namespace {

struct Cache {
    std::mutex lock;
    MultiForgeConfig config;
};

Cache& cache() {
    static Cache c;
    return c;
}

}  // namespace

MultiForgeConfig multiforge_config_load() {
    auto path = state::config_file_path().replace_filename("multiforge.toml");
    MultiForgeConfig config;
    // A file that cannot even be looked at (missing, or a folder on the way that is none or
    // cannot be searched) is no configuration yet; one that is there but does not read is an error.
    std::error_code ec;
    const bool present = std::filesystem::exists(std::filesystem::status(path, ec)) && !ec;
    auto text = present ? records::read_store_file(path) : std::nullopt;
    if (text) {
        // Bytes that are not text are a read failure, never a damaged configuration.
        if (!utf8::is_valid(*text))
            throw AppError::io(fmt::format("{}: stream did not contain valid UTF-8", path.string()));
        try {
            config = records::from_toml_text<MultiForgeConfig>(*text);
        } catch (const records::ReadError& e) {
            throw AppError::other("multiforge.toml parse: " + std::string(e.what()));
        }
    }
    std::lock_guard guard(cache().lock);
    cache().config = config;
    return config;
}

MultiForgeConfig multiforge_config_cached() {
    std::lock_guard guard(cache().lock);
    return cache().config;
}

void multiforge_config_remember(const MultiForgeConfig& config) {
    std::lock_guard guard(cache().lock);
    cache().config = config;
}

void init_multiforge() noexcept {
    try {
        (void)multiforge_config_load();
    } catch (...) {
        // The accounts file is optional at start-up; its commands report its failures.
    }
}

}  // namespace qm::forge
