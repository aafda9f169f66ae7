/*
 * Both lookups take one field of a policy set and answer a failed read with one fallback.
 */
#include "features/security/idle_lock.hpp"

#include "core/records/store.hpp"
#include "features/security/policy_set.hpp"

namespace qm::security {
namespace {

// Equals PolicySet's own initial value, so a missing key and a failed read agree.
constexpr std::uint32_t kDefaultIdleLockMinutes = 30;

}  // namespace

std::uint32_t idle_lock_minutes() noexcept {
    try {
        return load_policy_set().idle_lock_minutes;
    } catch (...) {
        return kDefaultIdleLockMinutes;
    }
}

std::uint32_t idle_lock_minutes_from(const std::filesystem::path& file) {
    try {
        // Goes around the cached policy set, neither using nor filling it.
        auto text = records::read_store_file(file);
        if (!text) return kDefaultIdleLockMinutes;
        return read_policy_set_text(*text).idle_lock_minutes;
    } catch (const std::exception&) {
        return kDefaultIdleLockMinutes;
    }
}

}  // namespace qm::security
