/*
 * Reads the idle-lock minutes from the policy file in two steps, parsing the file and then picking
 * and range-checking one key. Failure in either step becomes the default, so a caller cannot tell
 * it from a configured 30.
 */
#include "security/idle_lock.hpp"

#include <limits>

#include "security/policy_toml.hpp"
#include "state/paths.hpp"

namespace qm::security {

namespace detail {

std::optional<toml::table> read_policy_document(const std::filesystem::path& file) {
    std::error_code ec;
    // Passing ec makes a failed check return false instead of throwing, which matters because this
    // line is outside the try.
    if (!std::filesystem::exists(file, ec)) return std::nullopt;
    try {
        return toml::parse_file(file.string());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::uint32_t idle_lock_minutes_in(const toml::table& doc) {
    const toml::node* node = doc.get("idle_lock_minutes");
    if (!node) return kDefaultIdleLockMinutes;
    // Any other type, a negative value or one past 32 bits makes the file unusable, and an
    // unusable file means the defaults.
    auto value = node->as_integer();
    if (!value) return kDefaultIdleLockMinutes;
    std::int64_t v = value->get();
    // Checked while still 64 bits wide: 4294967296 cast straight to 32 bits would become 0, which
    // means never lock.
    if (v < 0 || v > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max()))
        return kDefaultIdleLockMinutes;
    return static_cast<std::uint32_t>(v);
}

}  // namespace detail

std::uint32_t idle_lock_minutes_from(const std::filesystem::path& file) {
    auto doc = detail::read_policy_document(file);
    return doc ? detail::idle_lock_minutes_in(*doc) : detail::kDefaultIdleLockMinutes;
}

std::uint32_t idle_lock_minutes() {
    try {
        return idle_lock_minutes_from(state::config_file_path().parent_path() / "security-policies.toml");
    } catch (const std::exception&) {
        return detail::kDefaultIdleLockMinutes;
    }
}

}  // namespace qm::security
