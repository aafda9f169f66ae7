/*
 * Lists, saves and deletes an add-on's HTTP environments and sets or removes the vault values of
 * their declared secrets. Each host function first passes a gate that hands back the registry
 * entry, and the functions that change something use that entry for an audit record once the
 * change is made. Save and delete hold the add-on's state lock from the read of the store to the
 * last vault erase, and take the registry lock for the audit after releasing it. Summaries are
 * built from whether a value exists in the vault, not from the value.
 */
#include "features/addons/stores/http_environments.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/config/vault.hpp"
#include "core/error/app_error.hpp"
#include "features/addons/gates/gates.hpp"
#include "features/addons/registry/approvals.hpp"
#include "features/addons/state/extension_state.hpp"
#include "features/addons/stores/store_access.hpp"
#include "features/addons/workbench/http_request.hpp"
#include "features/addons/workbench_store.hpp"

namespace qm::addons {

namespace {

using addons::HttpEnvironmentInput;
using addons::HttpEnvironmentSummary;

constexpr std::string_view kStore = "http-environments";
constexpr std::string_view kSecretItem = "extension-http";

// The vault key of one value: add-on "a1", environment "dev" and secret "token" give
// "a1/dev/token". Set, read, erase and the existence test must all build it here, or a stored
// value would no longer be found.
std::string secret_scope(std::string_view addon_id, std::string_view environment, std::string_view secret) {
    return fmt::format("{}/{}/{}", addon_id, environment, secret);
}

HttpEnvironmentSummary summary(std::string_view addon_id, const HttpEnvironmentInput& environment) {
    return addons::summarize_http_environment(environment, [&](const std::string& name) {
        return credentials::vault_exists(kSecretItem, secret_scope(addon_id, environment.name, name));
    });
}

// The gate for the environment commands. The entry it returns is a copy, so it stays usable for
// the audit after the registry lock is released.
AddonRegistryEntry storage_gate(ExtensionHost& host, std::string_view addon_id, std::string_view command_id) {
    return gated(host, addon_id, [&](RegistryCore& core, const AddonRegistryEntry& e) {
        require_http_environment_storage(core, e, command_id);
    });
}

AddonRegistryEntry secret_gate(ExtensionHost& host, std::string_view addon_id, std::string_view command_id) {
    return gated(host, addon_id, [&](RegistryCore& core, const AddonRegistryEntry& e) {
        require_http_secret_access(core, e, command_id);
    });
}

addons::StoredHttpEnvironments load(const std::filesystem::path& dir, std::string_view addon_id) {
    return addons::decode_http_environments(read_extension_state(dir, addon_id, kStore));
}

// Compares the whole name byte for byte, so "Token" does not match a declared "token".
bool declares(const HttpEnvironmentInput& environment, std::string_view secret_name) {
    return std::ranges::find(environment.secretNames, secret_name) != environment.secretNames.end();
}

}  // namespace

HttpEnvironmentInput find_http_environment(ExtensionHost& host, std::string_view addon_id, std::string_view name) {
    // The loop keeps the decoded store alive while it runs, and the match is returned as a copy,
    // so the caller never holds a reference into it.
    for (auto& environment : load(extension_state_dir(host), addon_id).environments)
        if (environment.name == name) return environment;
    throw AppError::invalid("HTTP environment was not found.");
}

// Does not test that the environment declares the name; a caller that cares must look at
// secretNames itself.
std::optional<std::string> read_http_secret(std::string_view addon_id, std::string_view environment_name,
                                            std::string_view secret_name) {
    return credentials::vault_get(kSecretItem, secret_scope(addon_id, environment_name, secret_name));
}

std::vector<HttpEnvironmentSummary> host_http_environment_list(ExtensionHost& host, std::string_view addon_id,
                                                               std::string_view command_id) {
    storage_gate(host, addon_id, command_id);
    std::vector<HttpEnvironmentSummary> out;
    for (const auto& environment : load(extension_state_dir(host), addon_id).environments)
        out.push_back(summary(addon_id, environment));
    return out;
}

HttpEnvironmentSummary host_http_environment_save(ExtensionHost& host, std::string_view addon_id,
                                                  std::string_view command_id, HttpEnvironmentInput input) {
    const auto entry = storage_gate(host, addon_id, command_id);
    // Validation comes before the state lock and the store read, so refused input touches neither
    // the store nor the vault.
    HttpEnvironmentInput environment = addons::validate_http_environment(std::move(input));
    const auto dir = extension_state_dir(host);
    std::uint64_t written = 0;
    // Reading, planning, writing and erasing share one lock. Without it, two saves could start
    // from the same old text and the later write would drop the earlier one's change.
    with_extension_state_lock(dir, addon_id, [&] {
        const auto plan = addons::plan_http_environment_save(read_extension_state(dir, addon_id, kStore), environment);
        plan.carry_out([&](std::string_view text) { written = write_extension_state(dir, addon_id, kStore, text); },
                       [&](std::string_view name) {
                           credentials::vault_erase(kSecretItem, secret_scope(addon_id, plan.saved.name, name));
                       });
        // From here on the record the plan saved stands in for the input, so the summary below
        // describes what was stored.
        environment = plan.saved;
    });
    host.with_registry([&](RegistryCore& core) { audit_http_environment_change(core, entry, command_id, written); });
    return summary(addon_id, environment);
}

void host_http_environment_delete(ExtensionHost& host, std::string_view addon_id, std::string_view command_id,
                                  std::string_view environment_name) {
    const auto entry = storage_gate(host, addon_id, command_id);
    const auto dir = extension_state_dir(host);
    std::uint64_t written = 0;
    with_extension_state_lock(dir, addon_id, [&] {
        auto store = load(dir, addon_id);
        const auto it = std::ranges::find(store.environments, environment_name, &HttpEnvironmentInput::name);
        if (it == store.environments.end()) throw AppError::invalid("HTTP environment was not found.");
        // Copied before the erase, which invalidates the iterator; the name and secret names are
        // still needed to build the vault keys below.
        const HttpEnvironmentInput gone = *it;
        store.environments.erase(it);
        // The store is written before any value is erased: if the write throws, the environment is
        // still stored and its secrets are still in the vault.
        written = write_extension_state(dir, addon_id, kStore, addons::encode_http_environments(store));
        for (const auto& name : gone.secretNames)
            credentials::vault_erase(kSecretItem, secret_scope(addon_id, gone.name, name));
    });
    host.with_registry([&](RegistryCore& core) { audit_http_environment_change(core, entry, command_id, written); });
}

void host_http_secret_set(ExtensionHost& host, std::string_view addon_id, std::string_view command_id,
                          std::string_view environment_name, std::string_view secret_name, std::string_view value) {
    const auto entry = secret_gate(host, addon_id, command_id);
    const auto environment = find_http_environment(host, addon_id, environment_name);
    // Only a declared name may get a value. Save and delete find the values to erase through the
    // declared names, so a value under an undeclared name would be left behind.
    if (!declares(environment, secret_name))
        throw AppError::invalid("Declare the secret name in the environment before storing its value.");
    // A value is sent in a header: a line break in it would end that header and start another.
    if (value.find_first_of("\r\n") != std::string_view::npos)
        throw AppError::invalid("HTTP secret values cannot hold a carriage return or a line feed.");
    credentials::vault_set(kSecretItem, secret_scope(addon_id, environment.name, secret_name), value);
    // Recorded after the vault call, so a write that throws leaves no record of a change. The last
    // argument is true for a value set and false for one removed.
    host.with_registry([&](RegistryCore& core) { audit_http_secret_change(core, entry, command_id, true); });
}

void host_http_secret_remove(ExtensionHost& host, std::string_view addon_id, std::string_view command_id,
                             std::string_view environment_name, std::string_view secret_name) {
    const auto entry = secret_gate(host, addon_id, command_id);
    const auto environment = find_http_environment(host, addon_id, environment_name);
    // The declared names bound what this command can reach: an undeclared name is refused before
    // the vault is asked to erase anything.
    if (!declares(environment, secret_name)) throw AppError::invalid("HTTP secret was not found.");
    credentials::vault_erase(kSecretItem, secret_scope(addon_id, environment.name, secret_name));
    host.with_registry([&](RegistryCore& core) { audit_http_secret_change(core, entry, command_id, false); });
}

}  // namespace qm::addons
