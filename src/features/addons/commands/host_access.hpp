#pragma once
// How the add-on command bodies reach the host the window keeps: the registry lock alone, or a
// lifecycle change (the lifecycle lock first, then the registry lock), always off the thread that
// dispatched the call.
#include <memory>
#include <mutex>
#include <utility>

#include "core/call/call.hpp"
#include "features/addons/host/host.hpp"

namespace qm::commands_addons {

// The host kept for the call's application. Throws AppError Other when there is none.
std::shared_ptr<addons::ExtensionHost> extension_host(const ipc::Call& call);

// Runs `operation` on the registry core with the host's lock held.
template <class Operation>
decltype(auto) under_registry_lock(addons::ExtensionHost& host, Operation&& operation) {
    return host.with_registry(std::forward<Operation>(operation));
}

// Runs `operation` on the registry core with the lifecycle lock held around the registry lock,
// so that one change of an add-on's life waits for the one before it.
template <class Operation>
decltype(auto) as_lifecycle_change(addons::ExtensionHost& host, Operation&& operation) {
    std::lock_guard lifecycle(host.lifecycle_lock());
    return host.with_registry(std::forward<Operation>(operation));
}

}  // namespace qm::commands_addons
