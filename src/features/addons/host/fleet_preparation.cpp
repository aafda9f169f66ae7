/*
 * Replaces one argument of an add-on command with text read across repositories. The first
 * registry section copies out all that the read needs, the read runs on those copies, and the
 * second section books its outcome. The arguments are rewritten only once that has succeeded.
 */
#include "features/addons/host/fleet_preparation.hpp"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>

#include "features/addons/gates/gates.hpp"
#include "features/addons/sources/fleet_reads.hpp"
#include "features/discovery/configured_repos.hpp"

namespace qm::addons {

FleetPreparation prepare_fleet_source(ExtensionHost& host, std::string_view addon_id, std::string_view command_id,
                                      std::vector<NamedValue> arguments) {
    struct Authorized {
        AddonRegistryEntry entry;
        FleetSource source;
        std::shared_ptr<const RepositoryReads> reads;
    };
    auto authorized = host.with_registry([&](RegistryCore& core) -> std::optional<Authorized> {
        AddonRegistryEntry entry = addon_entry_view(core, find_stored_addon(core, addon_id));
        const auto& commands = entry.manifest.commands;
        const auto command = std::ranges::find(commands, command_id, &CommandContribution::id);
        // Leaving here keeps the gate from being asked about a command that reads no fleet.
        if (command == commands.end() || !command->fleet_source) return std::nullopt;
        FleetSource source = authorize_fleet_read(core, entry, command_id);
        return Authorized{std::move(entry), std::move(source), core.repository_reads};
    });
    if (!authorized) return {std::move(arguments), {}};

    auto outcome = authorized->reads->read_fleet_source(addon_id, command_id, authorized->source);
    const FleetReadResult read = host.with_registry(
        [&](RegistryCore& core) { return audit_fleet_read(core, authorized->entry, command_id, std::move(outcome)); });

    const std::string& name = authorized->source.argument;
    // Every caller-given value of that name goes, so one fleet value remains: a, repos, b becomes
    // a, b, repos.
    std::erase_if(arguments, [&](const NamedValue& v) { return v.name == name; });
    arguments.push_back({name, FieldValue::text(read.input)});
    FleetPreparation out{std::move(arguments), {}};
    for (const auto& path : discovery::list_configured_repos()) {
        std::error_code ec;
        // With the error code, a path that cannot be examined is left out instead of throwing.
        if (std::filesystem::is_directory(path, ec)) out.repositories.push_back({path, repository_label(path)});
    }
    return out;
}

}  // namespace qm::addons
