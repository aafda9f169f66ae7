/*
 * Finds the add-on host kept by the call's application and returns shared ownership, so a job that
 * captures it keeps it alive.
 */
#include "features/addons/commands/host_access.hpp"

#include "core/error/app_error.hpp"

namespace qm::addons::commands {

std::shared_ptr<addons::ExtensionHost> extension_host(const call::Call& call) {
    // A call without an application ends in the same error as one without a host.
    std::shared_ptr<addons::ExtensionHost> host = call.app ? call.app->state<addons::ExtensionHost>() : nullptr;
    if (!host) throw AppError::other("the add-on host is not running");
    return host;
}

}  // namespace qm::addons::commands
