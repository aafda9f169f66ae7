/*
 * Passes the window's requests about the add-on registry on to registry functions or host
 * operations. Listing, audit and manifest import take the registry lock here, while permissions,
 * enabling, recovery, quarantine and removal call a host function with no lock taken by this code.
 * Listing, enabling and recovery finish within the command; the others run as pool jobs that hold
 * copies of their arguments.
 */
#include "features/addons/commands/registry_commands.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/call/pool_answer.hpp"
#include "core/call/args.hpp"
#include "core/call/record_answer.hpp"
#include "core/error/app_error.hpp"
#include "features/addons/commands/host_access.hpp"
#include "features/addons/host_result_records.hpp"
#include "features/addons/host/lifecycle.hpp"
#include "features/addons/registry/approvals.hpp"

namespace qm::addons::commands {

namespace {

// The most audit entries one request returns.
constexpr std::uint64_t kAuditLimit = 1000;

// Serves both the registry removal and the package uninstall command, so a change here affects the
// two alike.
call::Answer removal(call::Call& call) {
    auto host = extension_host(call);
    const auto addon_id = call::Args(call).req<std::string>("addonId");
    return call::answer_on_pool(call, [host, addon_id] {
        return addons::AddonRemovalResult{addons::host_remove_addon(*host, addon_id)};
    });
}

// Shared by the package and the catalog quarantine command, which differ in name only.
call::Answer quarantine(call::Call& call) {
    auto host = extension_host(call);
    const auto addon_id = call::Args(call).req<std::string>("addonId");
    return call::answer_on_pool(call, [host, addon_id] {
        return addons::host_quarantine(*host, addon_id);
    });
}

}  // namespace

call::Answer addon_registry_list(call::Call& call) {
    auto host = extension_host(call);
    return call::record_answer(
        under_registry_lock(*host, [](addons::RegistryCore& core) { return addons::addon_registry_listing(core); }));
}

call::Answer addon_registry_audit(call::Call& call) {
    auto host = extension_host(call);
    const call::Args args(call);
    // The add-on ID may be left out, and the empty optional is then handed to the log reader. The
    // limit has no default and must be sent.
    const auto addon_id = args.opt<std::string>("addonId");
    const auto limit = args.req<std::uint64_t>("limit");
    // Checked before a job is queued. A limit of 1000 passes, and 1001 is refused rather than cut
    // down to 1000. Zero is let through.
    if (limit > kAuditLimit) throw AppError::invalid(fmt::format("audit limit cannot exceed {}", kAuditLimit));
    return call::answer_on_pool(call, [host, addon_id, limit] {
        return under_registry_lock(*host, [&](addons::RegistryCore& core) {
            // The cast cannot lose digits, since the limit is at most 1000 by now.
            return addons::read_addon_audit_log(core.audit_log(), addon_id, static_cast<std::size_t>(limit));
        });
    });
}

call::Answer addon_registry_import_manifest(call::Call& call) {
    auto host = extension_host(call);
    const auto manifest_path = call::Args(call).abs_path("manifestPath");
    return call::answer_on_pool(call, [host, manifest_path] {
        // The inner lambda may capture by reference because it refers to the job's own copies,
        // which last until the lock helper has returned.
        return under_registry_lock(
            *host, [&](addons::RegistryCore& core) { return addons::import_addon_manifest(core, manifest_path); });
    });
}

call::Answer addon_registry_set_permissions(call::Call& call) {
    auto host = extension_host(call);
    const call::Args args(call);
    const auto addon_id = args.req<std::string>("addonId");
    const auto approved = args.req<std::vector<addons::CapabilityId>>("approvedCapabilities");
    return call::answer_on_pool(call, [host, addon_id, approved] {
        return addons::host_registry_set_permissions(*host, addon_id, approved);
    });
}

call::Answer addon_registry_set_enabled(call::Call& call) {
    auto host = extension_host(call);
    const call::Args args(call);
    const auto addon_id = args.req<std::string>("addonId");
    const auto enabled = args.req<bool>("enabled");
    // The host operation runs to its end before the answer is built, so an exception from it
    // leaves this command directly instead of a pool job.
    return call::record_answer(addons::host_registry_set_enabled(*host, addon_id, enabled));
}

call::Answer addon_registry_recover(call::Call& call) {
    auto host = extension_host(call);
    const auto addon_id = call::Args(call).req<std::string>("addonId");
    return call::record_answer(addons::host_registry_recover(*host, addon_id));
}

call::Answer addon_registry_remove(call::Call& call) { return removal(call); }
call::Answer addon_package_uninstall(call::Call& call) { return removal(call); }
call::Answer addon_package_quarantine(call::Call& call) { return quarantine(call); }
call::Answer addon_trusted_catalog_quarantine(call::Call& call) { return quarantine(call); }

}  // namespace qm::addons::commands
