/*
 * Keeps one process-wide reader pointer that is called afresh on each query.
 */
#include "core/config/idle_lock.hpp"

#include <atomic>

namespace qm::config {
namespace {

std::atomic<IdleLockSource> g_source{nullptr};

}  // namespace

void set_idle_lock_source(IdleLockSource source) noexcept { g_source.store(source, std::memory_order_release); }

std::uint32_t idle_lock_minutes() noexcept {
    // Loaded once, so the pointer tested is the one called.
    IdleLockSource source = g_source.load(std::memory_order_acquire);
    return source ? source() : kDefaultIdleLockMinutes;
}

}  // namespace qm::config
