#pragma once
// How the add-on command bodies reach the host the window keeps: the registry lock alone, or a
// lifecycle change (the lifecycle lock first, then the registry lock), always off the thread that
// dispatched the call.
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>

#include "core/call/args.hpp"
#include "core/call/call.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/addons/host/host.hpp"

namespace qm::addons::commands {

// The host kept for the call's application. Throws AppError Other when there is none.
std::shared_ptr<addons::ExtensionHost> extension_host(const call::Call& call);

// Runs `operation` on the registry core with the host's lock held.
template <class Operation>
decltype(auto) under_registry_lock(addons::ExtensionHost& host, Operation&& operation) {
    return host.with_registry(std::forward<Operation>(operation));
}

// The add-on and the command of it on whose behalf a workbench command acts.
struct WorkbenchTarget {
    std::string addon_id;
    std::string command_id;
};

inline WorkbenchTarget read_workbench_target(const call::Args& args) {
    return {args.req<std::string>("addonId"), args.req<std::string>("commandId")};
}

// The job's result (null for none), the job run on the blocking pool: the workbench stores are
// files and the vault a keyring helper, neither for the command's own thread.
template <class Job>
call::Answer answer_from_pool(Job job) {
    if constexpr (std::is_void_v<std::invoke_result_t<Job&>>) {
        call::blocking_job(std::move(job));
        return nullptr;
    } else {
        return call::record_answer(call::blocking_job(std::move(job)));
    }
}

}  // namespace qm::addons::commands
