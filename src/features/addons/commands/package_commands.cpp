/*
 * Turns package requests into registry or host operations by one of two routes. registry_job
 * queues an operation on the pool and takes the registry lock there, while install, update and
 * rollback do their work within the command and wrap the finished result as the answer. Arguments
 * are read before either route starts, so a request that fails on them has changed nothing.
 */
#include "features/addons/commands/package_commands.hpp"

#include <cstdint>
#include <string>

#include "core/call/pool_answer.hpp"
#include "core/call/args.hpp"
#include "core/call/record_answer.hpp"
#include "features/addons/commands/host_access.hpp"
#include "features/addons/host/lifecycle.hpp"
#include "features/addons/registry/activation.hpp"
#include "features/addons/registry/install.hpp"
#include "features/addons/registry/lifecycle.hpp"

namespace qm::addons::commands {

namespace {

// One body for the package and the catalog rollback commands, so both take the same argument and
// give the same answer.
call::Answer rollback(call::Call& call) {
    auto host = extension_host(call);
    const auto addon_id = call::Args(call).req<std::string>("addonId");
    return call::record_answer(addons::host_rollback(*host, addon_id));
}

// A synchronous command that only reads or changes the registry under its lock.
template <class Operation>
call::Answer registry_job(call::Call& call, Operation operation) {
    // The job captures the host handle and the operation but not the call. An operation passed in
    // must therefore hold by value all that it uses, as the lambdas below do.
    auto host = extension_host(call);
    return call::answer_on_pool(call, [host, operation = std::move(operation)] {
        return under_registry_lock(*host, operation);
    });
}

}  // namespace

call::Answer addon_package_validate(call::Call& call) {
    const auto path = call::Args(call).abs_path("packagePath");
    return registry_job(call, [path](addons::RegistryCore& core) { return addons::validate_package_file(core, path); });
}

call::Answer addon_package_install(call::Call& call) {
    auto host = extension_host(call);
    const auto path = call::Args(call).abs_path("packagePath");
    // Capturing the path by reference is enough here: the lambda has finished before record_answer
    // receives its result, unlike the operations given to registry_job.
    return call::record_answer(
        under_registry_lock(*host, [&](addons::RegistryCore& core) { return addons::install_addon_package(core, path); }));
}

call::Answer addon_package_update(call::Call& call) {
    auto host = extension_host(call);
    const call::Args args(call);
    const auto addon_id = args.req<std::string>("addonId");
    const auto path = args.abs_path("packagePath");
    return call::record_answer(addons::host_package_update(*host, addon_id, path));
}

call::Answer addon_package_rollback(call::Call& call) { return rollback(call); }
call::Answer addon_trusted_catalog_rollback(call::Call& call) { return rollback(call); }

call::Answer addon_package_cleanup_cache(call::Call& call) {
    return registry_job(call, [](addons::RegistryCore& core) { return addons::clean_package_cache(core); });
}

call::Answer addon_package_enable_developer_mode(call::Call& call) {
    const call::Args args(call);
    // The type bounds the minutes to 0 through 65535. Neither the duration nor the acknowledgement
    // is judged here; both go to enable_developer_mode as sent.
    const auto minutes = args.req<std::uint16_t>("durationMinutes");
    const auto acknowledged = args.req<bool>("acknowledgedRisk");
    return registry_job(call, [minutes, acknowledged](addons::RegistryCore& core) {
        return addons::enable_developer_mode(core, minutes, acknowledged);
    });
}

call::Answer addon_package_disable_developer_mode(call::Call& call) {
    return registry_job(call, [](addons::RegistryCore& core) { return addons::disable_developer_mode(core); });
}

call::Answer addon_package_policy(call::Call& call) {
    return registry_job(call, [](addons::RegistryCore& core) { return addons::package_policy_status(core); });
}

}  // namespace qm::addons::commands
