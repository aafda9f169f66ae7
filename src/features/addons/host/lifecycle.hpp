#pragma once
// Every change of an add-on's life, carried out so that the add-on stops running first: the
// lifecycle lock keeps new invocations out for the whole change, the add-on's running
// invocations (and, where it stops for good, its test tasks) are cancelled and waited for with
// only that lock held, the registry core changes under the registry lock, and only after it
// succeeded is the runtime state the change made stale dropped (what its fleet reads keep). The
// registry core revokes the add-on's handles itself when the add-on stops.
//
// The crash count is the add-on's consecutive failures, and the third one quarantines it. It
// outlives turning the add-on off and on, recovering it, changing its approvals and quarantining
// it by hand, so none of these lets a crashing add-on run for ever; only a success, a change
// that puts another version in service, or one that takes the add-on out of quarantine (a
// rollback or an update of a quarantined add-on) starts it again, as does removal.
#include <span>
#include <string>
#include <string_view>

#include "features/addons/capability_records.hpp"
#include "features/addons/catalog/verified_catalog.hpp"
#include "features/addons/catalog_listing_records.hpp"
#include "features/addons/host/host.hpp"
#include "features/addons/registry_entry_records.hpp"

namespace qm::addons {

// What a change does besides the registry-core call.
struct LifecycleSteps {
    bool cancel_tasks = false;        // raise the flags of the add-on's test tasks first
    bool cancel_invocations = false;  // cancel and wait for its invocations
    bool drop_fleet_reads = false;    // after success: its commands' fleet reads are read afresh
};

// Forgets the fleet reads the add-on's commands keep, outside the registry lock.
void drop_addon_fleet_reads(ExtensionHost& host, std::string_view addon_id);

// Raises the cancel flags of the add-on's running invocations (the runtime's table, which every
// admitted invocation is in) and waits until they have left; throws AppError Other "timed out
// while cancelling active add-on {} invocations" when some still run after the time-out.
void stop_addon_invocations(ExtensionHost& host, std::string_view addon_id);
// The add-on's next crash counts from one again.
void forget_addon_crashes(ExtensionHost& host, std::string_view addon_id);

// Runs `operation` on the registry core as one lifecycle change of the add-on. A cancellation
// that times out, or the registry core's failure, is thrown and drops nothing.
template <class Operation>
decltype(auto) run_lifecycle_change(ExtensionHost& host, std::string_view addon_id, LifecycleSteps steps,
                                    Operation&& operation) {
    std::lock_guard lifecycle(host.lifecycle_lock());
    if (steps.cancel_tasks) host.tasks().cancel_addon(addon_id);
    if (steps.cancel_invocations) stop_addon_invocations(host, addon_id);
    decltype(auto) result = host.with_registry(std::forward<Operation>(operation));
    if (steps.drop_fleet_reads) drop_addon_fleet_reads(host, addon_id);
    return result;
}

AddonRegistryEntry host_registry_set_enabled(ExtensionHost& host, std::string_view addon_id, bool enabled);
AddonRegistryEntry host_package_update(ExtensionHost& host, std::string_view addon_id, std::string_view package_path);
AddonRegistryEntry host_registry_set_permissions(ExtensionHost& host, std::string_view addon_id,
                                                 std::span<const CapabilityId> approved);
AddonRegistryEntry host_rollback(ExtensionHost& host, std::string_view addon_id);
AddonRegistryEntry host_quarantine(ExtensionHost& host, std::string_view addon_id);
AddonRegistryEntry host_trusted_catalog_update(ExtensionHost& host, std::string_view addon_id,
                                               const CatalogPackage& selected, std::string_view bytes);
AddonRegistryEntry host_registry_recover(ExtensionHost& host, std::string_view addon_id);

// Stops the add-on, erases every secret its HTTP environments and database profiles keep in the
// credential store, removes it from the registry and deletes its state folder; the removed id.
// The secrets go before the registry is asked, so a refused removal (the built-in diagnostics
// add-on) keeps the add-on with its stores but not its secrets. A store that cannot be read, or
// a secret the credential store will not erase, ends the removal with its error and the add-on
// registered.
std::string host_remove_addon(ExtensionHost& host, std::string_view addon_id);

// Refreshes the signed catalog with the fetched document; every add-on the refresh disabled is
// stopped afterwards (its tasks and invocations cancelled; its crash count kept).
TrustedCatalogListing host_trusted_catalog_list(ExtensionHost& host, std::string_view document);

}  // namespace qm::addons
