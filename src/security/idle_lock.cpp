#include "security/idle_lock.hpp"

#include <limits>

#include <toml++/toml.h>

#include "state/paths.hpp"

namespace qm::security {
namespace {

constexpr std::uint32_t kDefaultIdleLockMinutes = 30;

}  // namespace

std::uint32_t idle_lock_minutes_from(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return kDefaultIdleLockMinutes;
    try {
        toml::table doc = toml::parse_file(file.string());
        const toml::node* node = doc.get("idle_lock_minutes");
        if (!node) return kDefaultIdleLockMinutes;
        // Any other type, a negative value or one past 32 bits makes the file unusable, and an
        // unusable file means the defaults.
        auto value = node->as_integer();
        if (!value) return kDefaultIdleLockMinutes;
        std::int64_t v = value->get();
        if (v < 0 || v > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max()))
            return kDefaultIdleLockMinutes;
        return static_cast<std::uint32_t>(v);
    } catch (const std::exception&) {
        return kDefaultIdleLockMinutes;
    }
}

std::uint32_t idle_lock_minutes() {
    try {
        return idle_lock_minutes_from(state::config_file_path().parent_path() / "security-policies.toml");
    } catch (const std::exception&) {
        return kDefaultIdleLockMinutes;
    }
}

}  // namespace qm::security
