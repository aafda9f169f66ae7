/*
 * Answers two requests about a command of an installed add-on: running it, and turning a location
 * in its result into a file the window can open. Both read their arguments first and then hand the
 * work to a pool job that owns those values. Navigation visits the registry three times, each
 * under a lock of its own: to fetch the runnable add-on, to check the scope for the folder, and to
 * record the opening. The file is resolved between the last two, outside the lock.
 */
#include "features/addons/commands/invoke_commands.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/call/pool_answer.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "features/addons/commands/host_access.hpp"
#include "features/addons/contribution_records.hpp"
#include "features/addons/gates/gates.hpp"
#include "features/addons/invoke/invocation.hpp"
#include "features/addons/registry/approvals.hpp"
#include "features/addons/sources/fleet_reads.hpp"
#include "features/addons/sources/result_locations.hpp"
#include "features/discovery/configured_repos.hpp"

namespace qm::addons::commands {

namespace fs = std::filesystem;

namespace {

// An absent path and one made only of white space both count as no selection. Any other path is
// returned as given, without trimming.
std::optional<std::string> selected_repository(const call::Args& args) {
    auto path = args.opt_repo("repositoryPath");
    if (path && utf8::trim_white_space(*path).empty()) return std::nullopt;
    return path;
}

// The folder a finding of the command belongs to: the selected repository, or for a command
// reading every saved repository the saved one whose label the finding names.
std::string finding_repository(const addons::CommandContribution& command, const addons::SourceLocation& location,
                               const std::optional<std::string>& selected) {
    // Without a fleet source only the selected repository can be meant, so the repository named by
    // the location is not consulted.
    if (!command.fleet_source) {
        if (!selected) throw AppError::invalid("Select the repository that produced this finding before opening it.");
        return *selected;
    }
    if (location.repository.empty()) throw AppError::invalid("This fleet finding does not identify a saved repository.");
    // The first saved repository whose label equals the name exactly is taken. The saved path is
    // returned rather than the label, since the caller needs a folder.
    for (auto& saved : discovery::list_configured_repos())
        if (addons::repository_label(saved) == location.repository) return saved;
    throw AppError::invalid("This finding belongs to a repository that is no longer saved in Quillmoor.");
}

}  // namespace

call::Answer addon_registry_invoke_command(call::Call& call) {
    auto host = extension_host(call);
    const call::Args args(call);
    auto addon_id = args.req<std::string>("addonId");
    auto command_id = args.req<std::string>("commandId");
    auto arguments = args.req<std::vector<addons::NamedValue>>("arguments");
    auto repository = args.opt_repo("repositoryPath");
    // The lambda is mutable so that the captured arguments and repository can be moved into the
    // invocation instead of copied. That leaves the captures spent, so the job is good for one
    // run.
    return call::answer_on_pool(call, [host, addon_id = std::move(addon_id), command_id = std::move(command_id),
                                           arguments = std::move(arguments), repository = std::move(repository)]() mutable {
        return addons::invoke_addon_command(*host, addon_id, command_id, std::move(arguments), std::move(repository));
    });
}

call::Answer addon_registry_resolve_navigation(call::Call& call) {
    auto host = extension_host(call);
    const call::Args args(call);
    auto addon_id = args.req<std::string>("addonId");
    auto command_id = args.req<std::string>("commandId");
    auto selected = selected_repository(args);
    auto location = args.req<addons::SourceLocation>("location");
    return call::answer_on_pool(call, [host, addon_id = std::move(addon_id), command_id = std::move(command_id),
                                           selected = std::move(selected), location = std::move(location)] {
        // Each step takes the registry lock for itself alone; the later ones work on this copy.
        const addons::AddonRegistryEntry entry = host->with_registry(
            [&](addons::RegistryCore& core) { return addons::require_runnable_addon(core, addon_id); });
        const auto& commands = entry.manifest.commands;
        // The command ID comes from the request, so it may match nothing in this add-on's
        // manifest.
        const auto command = std::ranges::find(commands, command_id, &addons::CommandContribution::id);
        if (command == commands.end()) throw AppError::invalid("command not found");
        const std::string folder = finding_repository(*command, location, selected);
        host->with_registry(
            [&](addons::RegistryCore& core) { addons::check_navigation_scope(core, entry, command_id, folder); });
        // The label keeps the folder's case, as the invocation named the repository.
        const auto file = addons::resolve_result_location(folder, addons::repository_label(folder), location);
        if (!file) throw AppError::invalid(file.error().message);
        // Recorded only once the file is resolved, so a request refused by an earlier step adds no
        // opened entry here.
        host->with_registry([&](addons::RegistryCore& core) {
            addons::audit_navigation_opened(core, entry, location.path, location.line, command_id, folder);
        });
        // The lossy conversion is applied only to the reply; the steps above work with the folder
        // unconverted.
        return addons::NavigationTarget{utf8::lossy(folder), utf8::lossy(file->native())};
    });
}

}  // namespace qm::addons::commands
