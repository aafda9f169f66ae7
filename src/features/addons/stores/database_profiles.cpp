/*
 * A database profile is kept in two places: its metadata as text in the add-on's state store, its
 * password in the vault under a scope made from the add-on id and profile name. The host
 * operations check the add-on and command through the registry, do their work and, when they
 * change something, write an audit record last. Saving and deleting hold the state lock from read
 * to write. The password operations load the profile first, because its driver decides which
 * access is needed.
 */
#include "features/addons/stores/database_profiles.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/config/bound_secret.hpp"
#include "core/config/vault.hpp"
#include "core/error/app_error.hpp"
#include "features/addons/gates/gates.hpp"
#include "features/addons/registry/approvals.hpp"
#include "features/addons/state/extension_state.hpp"
#include "features/addons/stores/store_access.hpp"
#include "features/addons/workbench/database_profile.hpp"
#include "features/addons/workbench_store.hpp"

namespace qm::addons {

namespace {

using addons::DatabaseDriver;
using addons::DatabaseProfileInput;
using addons::DatabaseProfileSummary;

// This becomes a file name, so it has to satisfy the plain lowercase identifier rule.
constexpr std::string_view kStore = "database-profiles";
// Together with the scope this addresses a stored password; changing either text would leave
// existing entries unreachable.
constexpr std::string_view kPasswordItem = "extension-database";
constexpr std::size_t kPasswordLimit = 16384;

std::string password_scope(std::string_view addon_id, std::string_view profile_name) {
    // The add-on id leads, so two add-ons with a profile "prod" have separate entries, for example
    // "acme/prod/password".
    return fmt::format("{}/{}/password", addon_id, profile_name);
}

// Where the password goes: the same fields that keep a stored password when a profile is saved
// again, each length-prefixed so that no two servers share a text.
std::string password_server(const DatabaseProfileInput& profile) {
    // With driver value 1, host "db", user "me" and port 5432 the text is "1|2:db|2:me|5432";
    // without host and port it is "1|-|2:me|-". An absent field ("-") thus differs from an empty
    // one ("0:"). The driver enters as its enum number, so renumbering the enum would change the
    // text existing passwords are bound to.
    std::string out = fmt::format("{}", static_cast<int>(profile.driver));
    for (const std::optional<std::string>* field : {&profile.host, &profile.username}) {
        if (*field) out += fmt::format("|{}:{}", (*field)->size(), **field);
        else out += "|-";
    }
    out += profile.port ? fmt::format("|{}", *profile.port) : std::string("|-");
    return out;
}

bool password_stored(std::string_view addon_id, const DatabaseProfileInput& profile) {
    // SQLite stops here without asking the vault. For other drivers only existence is asked, not
    // which server the password is bound to.
    return profile.driver != DatabaseDriver::sqlite &&
           credentials::vault_exists(kPasswordItem, password_scope(addon_id, profile.name));
}

DatabaseProfileSummary summary(std::string_view addon_id, const DatabaseProfileInput& profile) {
    return addons::summarize_database_profile(profile, password_stored(addon_id, profile));
}

void require_database_command(const AddonRegistryEntry& entry, std::string_view command_id) {
    // No driver is checked at this stage, because the caller has not loaded the profiles yet. An
    // unknown command and one without a database source get the same error.
    const auto& commands = entry.manifest.commands;
    const auto it = std::ranges::find(commands, command_id, &CommandContribution::id);
    if (it == commands.end() || !it->database_source)
        throw AppError::invalid("command does not declare a database source");
}

void require_password_access(RegistryCore& core, const AddonRegistryEntry& entry, std::string_view command_id,
                             DatabaseDriver driver) {
    // Both conditions must hold: the command may reach this driver, and the use of secrets is
    // approved for it.
    require_database_source_command(core, entry, command_id, driver);
    require_approved_capability(core, entry, command_id, AddonAuditAction::DatabaseSecret, CapabilityId::SecretUse,
                                "database-workbench", "database secret access");
}

void audit(ExtensionHost& host, const AddonRegistryEntry& entry, std::string_view command_id, AddonAuditAction action,
           std::string_view what) {
    // The outcome is fixed to Success, so callers come here only after the work has finished
    // without throwing.
    host.with_registry([&](RegistryCore& core) {
        audit_addon_action(core, entry, command_id, action, AddonAuditOutcome::Success, what);
    });
}

std::vector<DatabaseProfileInput> load_profiles(const std::filesystem::path& dir, std::string_view addon_id) {
    // Reading needs no state lock by itself, since writes replace the file whole. A caller that
    // writes the profiles back must hold it.
    return addons::decode_database_profiles(read_extension_state(dir, addon_id, kStore)).profiles;
}

}  // namespace

std::optional<std::string> database_password_entry(std::string_view addon_id, const DatabaseProfileInput& profile) {
    // An empty result means that the driver takes no password; a missing password is an exception,
    // so callers can tell the two apart.
    if (profile.driver == DatabaseDriver::sqlite) return std::nullopt;
    // The password was given for one server; a profile whose server changed behind the settings'
    // back (its stored file edited) does not send it there.
    auto stored = credentials::vault_get_bound(
        kPasswordItem, password_scope(addon_id, profile.name), password_server(profile),
        "The stored database password belongs to another server. Store it again before connecting.");
    if (!stored) throw AppError::invalid("Store the database password in the operating-system vault before connecting.");
    return stored;
}

DatabaseProfileInput find_database_profile(ExtensionHost& host, std::string_view addon_id,
                                           std::string_view profile_name) {
    // The name must match exactly. No permission is checked here; that is left to the caller.
    for (auto& profile : load_profiles(extension_state_dir(host), addon_id))
        if (profile.name == profile_name) return profile;
    throw AppError::invalid("Database profile was not found.");
}

std::vector<DatabaseProfileSummary> host_database_profile_list(ExtensionHost& host, std::string_view addon_id,
                                                               std::string_view command_id) {
    // The drivers are unknown until the store is read, so this first gate covers the command alone
    // and the second check below covers each driver.
    const auto entry = gated(host, addon_id, [&](RegistryCore&, const AddonRegistryEntry& e) {
        require_database_command(e, command_id);
    });
    const auto profiles = load_profiles(extension_state_dir(host), addon_id);
    // One profile of a driver the add-on may not reach refuses the whole list.
    host.with_registry([&](RegistryCore& core) {
        for (const auto& p : profiles) require_database_source_command(core, entry, command_id, p.driver);
    });
    std::vector<DatabaseProfileSummary> out;
    out.reserve(profiles.size());
    // Each summary may ask the vault, which happens here after the registry callback has returned.
    for (const auto& p : profiles) out.push_back(summary(addon_id, p));
    return out;
}

DatabaseProfileSummary host_database_profile_save(ExtensionHost& host, std::string_view addon_id,
                                                  std::string_view command_id, DatabaseProfileInput input) {
    // An add-on that may not run is refused before its input is looked at.
    host.with_registry([&](RegistryCore& core) { require_runnable_addon(core, addon_id); });
    // Validation precedes the gate because the gate decides on the validated profile's driver.
    DatabaseProfileInput profile = addons::validate_database_profile(std::move(input));
    const auto entry = gated(host, addon_id, [&](RegistryCore& core, const AddonRegistryEntry& e) {
        require_database_source_command(core, e, command_id, profile.driver);
    });
    const auto dir = extension_state_dir(host);
    std::uint64_t written = 0;
    // The lock spans read, plan and write; otherwise two parallel saves could start from the same
    // text and the later one would drop the other's profile.
    with_extension_state_lock(dir, addon_id, [&] {
        const auto plan = addons::plan_database_profile_save(read_extension_state(dir, addon_id, kStore), profile);
        // The new store first; the password that no longer belongs to the profile only then.
        plan.carry_out([&](std::string_view text) { written = write_extension_state(dir, addon_id, kStore, text); },
                       [&] { credentials::vault_erase(kPasswordItem, password_scope(addon_id, profile.name)); });
        // The summary below must describe what was stored, which the plan decides, and not the
        // input.
        profile = plan.saved;
    });
    audit(host, entry, command_id, AddonAuditAction::DatabaseProfile,
          fmt::format("stored {} bytes of profile metadata", written));
    // The vault is asked after the plan has run, so a password erased by this save is reported as
    // not stored.
    return summary(addon_id, profile);
}

void host_database_profile_delete(ExtensionHost& host, std::string_view addon_id, std::string_view command_id,
                                  std::string_view profile_name) {
    host.with_registry([&](RegistryCore& core) { require_runnable_addon(core, addon_id); });
    const auto dir = extension_state_dir(host);
    std::uint64_t written = 0;
    // Declared out here because the gate fills it inside the locked section while the audit needs
    // it afterwards.
    AddonRegistryEntry entry;
    with_extension_state_lock(dir, addon_id, [&] {
        auto store = addons::decode_database_profiles(read_extension_state(dir, addon_id, kStore));
        const auto it = std::ranges::find(store.profiles, profile_name, &DatabaseProfileInput::name);
        if (it == store.profiles.end()) throw AppError::invalid("Database profile was not found.");
        // The gate runs inside the state lock, since the driver is known only once the profile is
        // found. The order is therefore state lock, then registry; code that nests them the other
        // way round could deadlock with this.
        entry = gated(host, addon_id, [&](RegistryCore& core, const AddonRegistryEntry& e) {
            require_database_source_command(core, e, command_id, it->driver);
        });
        // The gate reads the driver through this iterator, so the erase has to come after it.
        store.profiles.erase(it);
        // The metadata is written before the password is erased: if the write throws, the profile
        // is still there with its password.
        written = write_extension_state(dir, addon_id, kStore, addons::encode_database_profiles(store));
        credentials::vault_erase(kPasswordItem, password_scope(addon_id, profile_name));
    });
    audit(host, entry, command_id, AddonAuditAction::DatabaseProfile,
          fmt::format("removed a profile and retained {} bytes of profile metadata", written));
}

void host_database_password_set(ExtensionHost& host, std::string_view addon_id, std::string_view command_id,
                                std::string_view profile_name, std::string_view password) {
    // The limit is in bytes, and exactly 16384 is accepted.
    if (password.empty() || password.size() > kPasswordLimit)
        throw AppError::invalid("Database passwords must be non-empty and no larger than 16 KiB.");
    host.with_registry([&](RegistryCore& core) { require_runnable_addon(core, addon_id); });
    // Loaded before the gate, which needs the driver.
    const auto profile = find_database_profile(host, addon_id, profile_name);
    if (profile.driver == DatabaseDriver::sqlite) throw AppError::invalid("SQLite profiles do not use a stored password.");
    const auto entry = gated(host, addon_id, [&](RegistryCore& core, const AddonRegistryEntry& e) {
        require_password_access(core, e, command_id, profile.driver);
    });
    // The password is bound to the server fields as stored at this moment. If host, user, port or
    // driver later change in the file, database_password_entry presents a different text for the
    // same entry.
    credentials::vault_set_bound(kPasswordItem, password_scope(addon_id, profile.name), password, password_server(profile));
    // The audit text names neither the profile nor anything about the password.
    audit(host, entry, command_id, AddonAuditAction::DatabaseSecret, "configured a vault credential");
}

void host_database_password_remove(ExtensionHost& host, std::string_view addon_id, std::string_view command_id,
                                   std::string_view profile_name) {
    host.with_registry([&](RegistryCore& core) { require_runnable_addon(core, addon_id); });
    const auto profile = find_database_profile(host, addon_id, profile_name);
    const auto entry = gated(host, addon_id, [&](RegistryCore& core, const AddonRegistryEntry& e) {
        require_password_access(core, e, command_id, profile.driver);
    });
    // Only item and scope are passed, without the server text, so a password bound to an earlier
    // server is addressed too. The profile itself stays in the store.
    credentials::vault_erase(kPasswordItem, password_scope(addon_id, profile.name));
    audit(host, entry, command_id, AddonAuditAction::DatabaseSecret, "removed a vault credential");
}

}  // namespace qm::addons
