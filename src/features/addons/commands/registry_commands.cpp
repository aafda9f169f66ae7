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

namespace qm::commands_addons {

namespace {

// The most audit entries one request returns.
constexpr std::uint64_t kAuditLimit = 1000;

ipc::Answer removal(ipc::Call& call) {
    auto host = extension_host(call);
    const auto addon_id = ipc::Args(call).req<std::string>("addonId");
    return commands::answer_on_pool(call, [host, addon_id] {
        return addons::AddonRemovalResult{addons::host_remove_addon(*host, addon_id)};
    });
}

ipc::Answer quarantine(ipc::Call& call) {
    auto host = extension_host(call);
    const auto addon_id = ipc::Args(call).req<std::string>("addonId");
    return commands::answer_on_pool(call, [host, addon_id] {
        return addons::host_quarantine(*host, addon_id);
    });
}

}  // namespace

ipc::Answer addon_registry_list(ipc::Call& call) {
    auto host = extension_host(call);
    return ipc::record_answer(
        under_registry_lock(*host, [](addons::RegistryCore& core) { return addons::addon_registry_listing(core); }));
}

ipc::Answer addon_registry_audit(ipc::Call& call) {
    auto host = extension_host(call);
    const ipc::Args args(call);
    const auto addon_id = args.opt<std::string>("addonId");
    const auto limit = args.req<std::uint64_t>("limit");
    if (limit > kAuditLimit) throw AppError::invalid(fmt::format("audit limit cannot exceed {}", kAuditLimit));
    return commands::answer_on_pool(call, [host, addon_id, limit] {
        return under_registry_lock(*host, [&](addons::RegistryCore& core) {
            return addons::read_addon_audit_log(core.audit_log(), addon_id, static_cast<std::size_t>(limit));
        });
    });
}

ipc::Answer addon_registry_import_manifest(ipc::Call& call) {
    auto host = extension_host(call);
    const auto manifest_path = ipc::Args(call).abs_path("manifestPath");
    return commands::answer_on_pool(call, [host, manifest_path] {
        return under_registry_lock(
            *host, [&](addons::RegistryCore& core) { return addons::import_addon_manifest(core, manifest_path); });
    });
}

ipc::Answer addon_registry_set_permissions(ipc::Call& call) {
    auto host = extension_host(call);
    const ipc::Args args(call);
    const auto addon_id = args.req<std::string>("addonId");
    const auto approved = args.req<std::vector<addons::CapabilityId>>("approvedCapabilities");
    return commands::answer_on_pool(call, [host, addon_id, approved] {
        return addons::host_registry_set_permissions(*host, addon_id, approved);
    });
}

ipc::Answer addon_registry_set_enabled(ipc::Call& call) {
    auto host = extension_host(call);
    const ipc::Args args(call);
    const auto addon_id = args.req<std::string>("addonId");
    const auto enabled = args.req<bool>("enabled");
    return ipc::record_answer(addons::host_registry_set_enabled(*host, addon_id, enabled));
}

ipc::Answer addon_registry_recover(ipc::Call& call) {
    auto host = extension_host(call);
    const auto addon_id = ipc::Args(call).req<std::string>("addonId");
    return ipc::record_answer(addons::host_registry_recover(*host, addon_id));
}

ipc::Answer addon_registry_remove(ipc::Call& call) { return removal(call); }
ipc::Answer addon_package_uninstall(ipc::Call& call) { return removal(call); }
ipc::Answer addon_package_quarantine(ipc::Call& call) { return quarantine(call); }
ipc::Answer addon_trusted_catalog_quarantine(ipc::Call& call) { return quarantine(call); }

}  // namespace qm::commands_addons
