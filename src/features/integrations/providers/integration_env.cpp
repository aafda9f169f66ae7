/*
 * Supplies the providers with settings, read either from the live process environment or from a
 * fixed map, and passes the same source on to the tools they start. One process-wide pointer,
 * guarded by a mutex, decides which a caller gets; while it is empty, the process environment is
 * used. Callers share ownership, so replacing the pointer leaves an environment already handed out
 * usable.
 */
#include "features/integrations/providers/integration_env.hpp"

#include <mutex>

#include "core/platform/env.hpp"
#include "core/platform/utf8.hpp"

namespace qm::integrations {
namespace {

std::mutex& env_lock() {
    static std::mutex m;
    return m;
}

// Returns a reference to the shared pointer itself, so env_lock() must be held for as long as that
// reference is used.
std::shared_ptr<const IntegrationEnv>& chosen_env() {
    static std::shared_ptr<const IntegrationEnv> env;
    return env;
}

}  // namespace

std::optional<std::string> IntegrationEnv::text(std::string_view name) const {
    auto value = get(name);
    if (!value || !utf8::is_valid(*value)) return std::nullopt;
    return value;
}

// A string_view need not end in a null byte, so the name is copied to get a C string.
std::optional<std::string> ProcessEnv::get(std::string_view name) const { return env::get(std::string(name).c_str()); }

void ProcessEnv::give_to(process::Command& command) const {
    command.inherit_env = true;
    command.env.clear();
}

std::optional<std::string> FixedEnv::get(std::string_view name) const {
    auto it = vars_.find(name);
    if (it == vars_.end()) return std::nullopt;
    return it->second;
}

void FixedEnv::give_to(process::Command& command) const {
    command.inherit_env = false;
    command.env.clear();
    for (const auto& [name, value] : vars_) command.env.emplace(name, value);
}

std::shared_ptr<const IntegrationEnv> integration_env() {
    std::lock_guard lock(env_lock());
    if (!chosen_env()) return std::make_shared<ProcessEnv>();
    return chosen_env();
}

void use_integration_env(std::shared_ptr<const IntegrationEnv> env) {
    std::lock_guard lock(env_lock());
    chosen_env() = std::move(env);
}

}  // namespace qm::integrations
