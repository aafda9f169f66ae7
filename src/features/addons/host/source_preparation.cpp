/*
 * Fills in a command's declared input before it runs and stores the state its result returns. The
 * two repository preparations take one path: look up the declaration, test whether the arguments
 * leave something to gather, ask the gate under the registry lock, read with the lock released,
 * then lock again to audit the outcome. A command that is unknown or declares no such source gets
 * its arguments back unchanged.
 */
#include "features/addons/host/source_preparation.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <memory>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "features/addons/gates/gates.hpp"
#include "features/addons/sources/fleet_reads.hpp"
#include "features/addons/sources/repository_reads.hpp"
#include "features/addons/state/extension_state.hpp"

namespace qm::addons {

namespace fs = std::filesystem;

namespace {

// The pointer leads into the entry's own manifest, so it holds only while the entry lives and its
// commands stay unmodified; null means the id is unknown.
const CommandContribution* find_command(const AddonRegistryEntry& entry, std::string_view command_id) {
    const auto& commands = entry.manifest.commands;
    const auto it = std::ranges::find(commands, command_id, &CommandContribution::id);
    return it == commands.end() ? nullptr : &*it;
}

// Trimming serves the test alone: three spaces count as no selection, while a path with text in it
// is used with its spaces as given.
bool blank(const std::optional<std::string>& text) { return !text || utf8::trim_white_space(*text).empty(); }

}  // namespace

WorkspacePreparation prepare_workspace_source(ExtensionHost& host, const AddonRegistryEntry& entry,
                                              std::string_view command_id, std::vector<NamedValue> arguments,
                                              const std::optional<std::string>& repository) {
    const CommandContribution* command = find_command(entry, command_id);
    if (!command || !command->workspace_source) return {std::move(arguments), {}, {}, {}};
    const std::string& name = command->workspace_source->argument;
    if (!gathers_input(GatheredSource::Workspace, arguments, name)) return {std::move(arguments), {}, {}, {}};
    if (blank(repository))
        throw AppError::invalid("Open a repository in Quillmoor before running this analysis, or paste source into the fallback field.");
    const fs::path path(*repository);

    // Shared ownership is copied out under the lock, so the reader stays alive for the unlocked
    // read even if the core lets go of its own reference.
    std::shared_ptr<const RepositoryReads> reads;
    const WorkspaceSource source = host.with_registry([&](RegistryCore& core) {
        reads = core.repository_reads;
        return authorize_workspace_read(core, entry, command_id, path);
    });
    auto outcome = reads->read_workspace_source(path, source, WorkspaceReadLimits{});
    // The outcome is handed over without being looked at here, so a failed read reaches the audit
    // too; only what the audit returns is used below.
    const WorkspaceReadResult read = host.with_registry(
        [&](RegistryCore& core) { return audit_workspace_read(core, entry, command_id, path, std::move(outcome)); });

    // What can still stand under this name is an empty or blank value from the caller. It is
    // dropped, and the skipped-files entry is appended before the text is bound, which keeps that
    // entry ahead of the source.
    std::erase_if(arguments, [&](const NamedValue& v) { return v.name == name; });
    if (auto skipped = skipped_files_argument(read.skipped)) arguments.push_back({"qvx.skipped-files", FieldValue::text(std::move(*skipped))});
    bind_gathered_input(arguments, name, FieldValue::text(read.text));
    return {std::move(arguments), path, repository_label(path), skipped_files_note(read.skipped)};
}

std::vector<NamedValue> prepare_changed_source(ExtensionHost& host, const AddonRegistryEntry& entry,
                                               std::string_view command_id, std::vector<NamedValue> arguments,
                                               const std::optional<std::string>& repository) {
    const CommandContribution* command = find_command(entry, command_id);
    if (!command || !command->changed_source) return arguments;
    const std::string& name = command->changed_source->argument;
    if (!gathers_input(GatheredSource::Changed, arguments, name)) return arguments;
    if (blank(repository))
        throw AppError::invalid(
            "Open a repository in Quillmoor before selecting impacted tests, or paste a changed file list into the fallback field.");
    const fs::path path(*repository);

    std::shared_ptr<const RepositoryReads> reads;
    const ChangedSource source = host.with_registry([&](RegistryCore& core) {
        reads = core.repository_reads;
        return authorize_git_read(core, entry, command_id, path);
    });
    auto outcome = reads->read_changed_source(path, source, kChangedPathLimit);
    const ChangedReadResult read = host.with_registry(
        [&](RegistryCore& core) { return audit_git_read(core, entry, command_id, path, std::move(outcome)); });

    // Two paths a.cpp and b.cpp become one text with a single line break between them and none at
    // the end; no changed paths give an empty text, which is still bound.
    bind_gathered_input(arguments, name, FieldValue::text(fmt::format("{}", fmt::join(read.paths, "\n"))));
    return arguments;
}

std::vector<NamedValue> prepare_state_source(ExtensionHost& host, const AddonRegistryEntry& entry,
                                             std::string_view command_id, std::vector<NamedValue> arguments) {
    const CommandContribution* command = find_command(entry, command_id);
    if (!command || !command->state_source) return arguments;
    // Unlike the gates of the repository sources, the storage check comes before the look at the
    // arguments, so it applies even when the caller supplied the state.
    const fs::path state_dir = host.with_registry([&](RegistryCore& core) {
        check_state_storage(core, entry);
        return core.state_dir();
    });
    const StateSource& source = *command->state_source;
    if (!gathers_input(GatheredSource::State, arguments, source.argument)) return arguments;
    bind_gathered_input(arguments, source.argument, FieldValue::text(read_extension_state(state_dir, entry.id, source.key)));
    return arguments;
}

void persist_state_source(ExtensionHost& host, const AddonRegistryEntry& entry, std::string_view command_id,
                          const CommandResult& result) {
    const CommandContribution* command = find_command(entry, command_id);
    if (!command || !command->state_source) return;
    const StateSource& source = *command->state_source;
    const auto value = std::ranges::find(result.values, source.argument, &NamedValue::name);
    // A missing value and one that is not text both end here, before any lock is taken, and the
    // state stored earlier stays.
    if (value == result.values.end() || !value->value.as_text()) return;
    const fs::path state_dir = host.with_registry([](RegistryCore& core) { return core.state_dir(); });
    // The write fills this in through the captured reference, and the audit needs the number, so
    // it comes second. A write that throws leaves no audit entry from here.
    std::uint64_t written = 0;
    with_extension_state_lock(state_dir, entry.id,
                              [&] { written = write_extension_state(state_dir, entry.id, source.key, *value->value.as_text()); });
    host.with_registry([&](RegistryCore& core) { audit_state_write(core, entry, written, source.key, command_id); });
}

}  // namespace qm::addons
