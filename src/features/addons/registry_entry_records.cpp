/*
 * Creates lifecycle metadata and records version changes in it, in memory only.
 */
#include "features/addons/registry_entry_records.hpp"

#include <utility>

namespace qm::addons {

AddonLifecycleMetadata new_lifecycle_metadata(std::string version) { return {1, std::move(version), {}}; }

bool record_lifecycle_version(AddonLifecycleMetadata& lifecycle, std::string_view version, std::string_view now) {
    lifecycle.state_schema_version = 1;
    std::string previous = std::exchange(lifecycle.active_extension_version, std::string(version));
    // Even when the version is unchanged, the schema has already been set to 1.
    if (previous == version) return false;
    lifecycle.migrations.push_back({std::move(previous), std::string(version), std::string(now)});
    auto& m = lifecycle.migrations;
    // A 33rd migration erases the first, so the newest 32 remain in order.
    if (m.size() > kLifecycleMigrationLimit)
        m.erase(m.begin(), m.end() - static_cast<std::ptrdiff_t>(kLifecycleMigrationLimit));
    return true;
}

}  // namespace qm::addons
