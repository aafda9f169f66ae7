/*
 * Decides whether a registered add-on may use a capability for one of its commands, and writes
 * refusals and results to the add-on audit log. Capability decisions come down to
 * check_capability_scope, which looks at the registry entry alone; the gates turn its reason into
 * an audit entry followed by an AppError. Repository, Git and fleet reads run in three steps:
 * authorize, read through core.repository_reads, then audit, which also turns a failed read into
 * an AppError. Tasks, state, HTTP and database work have a gate to call before the action and a
 * recorder to call after it. No state is kept here: it comes in with the core and the entry.
 */
#include "features/addons/gates/gates.hpp"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/digest.hpp"
#include "core/platform/utf8.hpp"
#include "features/addons/sources/fleet_reads.hpp"
#include "features/addons/registry/registry_file.hpp"

namespace qm::addons {
namespace fs = std::filesystem;
namespace {

// Takes the add-on's id and display name from the entry, so callers supply just the action, the
// outcome and the sentence. An exception from the append passes through to the caller.
void audit(RegistryCore& core, const AddonRegistryEntry& entry, AddonAuditAction action, AddonAuditOutcome outcome,
           std::string message) {
    append_addon_audit_entry(core.root,
                             new_addon_audit_entry(core, entry.id, entry.manifest.name, action, outcome, std::move(message)));
}

// An audited refusal: the entry first, then the refusal (or the append's error).
[[noreturn]] void refuse_audited(RegistryCore& core, const AddonRegistryEntry& entry, AddonAuditAction action,
                                 std::string message, std::string refusal) {
    // Both texts are finished strings by now, so nothing is formatted between the audit entry and
    // the throw. `message` goes to the log, `refusal` to the person using the add-on.
    audit(core, entry, action, AddonAuditOutcome::Blocked, std::move(message));
    throw AppError::invalid(std::move(refusal));
}

// Returns a reference into the entry's manifest, valid only while the entry lives and its command
// list is unchanged. An unknown id throws with the caller's `missing` text and leaves no audit
// entry.
const CommandContribution& find_command(const AddonRegistryEntry& entry, std::string_view command_id,
                                        std::string_view missing) {
    const auto& commands = entry.manifest.commands;
    const auto it = std::ranges::find(commands, command_id, &CommandContribution::id);
    if (it == commands.end()) throw AppError::invalid(std::string(missing));
    return *it;
}

// The first refusal of the capabilities in order, or none.
std::optional<std::string> first_refusal(const AddonRegistryEntry& entry, std::initializer_list<CapabilityId> needed,
                                         std::optional<std::string_view> scope) {
    // Order decides which reason is reported: with WorkspaceRead and GitRead both unapproved, the
    // caller hears about WorkspaceRead only. The same scope is tested against each capability, so
    // each must have been requested with it.
    for (auto capability : needed)
        if (auto reason = check_capability_scope(entry, capability, scope)) return reason;
    return std::nullopt;
}

// An unknown command and a command without an HTTP source fail with the same text, so a caller
// cannot tell the two apart. Neither case is audited.
const CommandContribution& http_command(const AddonRegistryEntry& entry, std::string_view command_id) {
    const auto& commands = entry.manifest.commands;
    const auto it = std::ranges::find(commands, command_id, &CommandContribution::id);
    if (it == commands.end() || !it->http_source) throw AppError::invalid("command does not declare an HTTP source");
    return *it;
}

// The results are compared as scope strings with the scopes in the manifest, so changing a
// spelling here would refuse add-ons that declare the present one.
std::string_view driver_name(addons::DatabaseDriver driver) {
    switch (driver) {
    case addons::DatabaseDriver::postgresql: return "postgresql";
    case addons::DatabaseDriver::mysql: return "mysql";
    case addons::DatabaseDriver::sqlite: return "sqlite";
    }
    // Reached only by a value outside the three enumerators; without a return here, such a value
    // would run off the end of the function, which is undefined behaviour.
    return "sqlite";
}

}  // namespace

// Audit texts in this code name a repository through this one function, so entries about the same
// path carry the same label.
std::string repository_audit_label(const fs::path& repository) { return repository_label(repository); }

// Returns the reason for a refusal, or none when access is granted. The tests run from general to
// specific: active add-on, declared capability, approval, then scope. It neither throws a refusal
// nor writes an audit entry; both are left to the caller.
std::optional<std::string> check_capability_scope(const AddonRegistryEntry& entry, CapabilityId capability,
                                                  std::optional<std::string_view> scope) {
    // Both conditions must hold: an entry in the Enabled state with its flag off is refused, and
    // so is one with the flag on in another state.
    if (entry.state != AddonState::Enabled || !entry.enabled) return "add-on is not active";
    const auto& requests = entry.manifest.capabilities;
    // Finds the first request with this id; its scopes are the ones that count below.
    const auto request = std::ranges::find(requests, capability, &CapabilityRequest::id);
    if (request == requests.end()) return "capability is not declared by the add-on";
    // Declaring and approving are separate conditions, so an approval for a capability absent from
    // the manifest grants nothing. Approval is held per capability id, while the scopes come from
    // the manifest request.
    if (std::ranges::find(entry.approved_capabilities, capability) == entry.approved_capabilities.end())
        return "capability has not been approved";
    // A scoped request needs an exact match. With scopes {"sqlite"}, "sqlite" passes, while
    // "mysql" and a missing scope are both refused.
    if (!request->scopes.empty()) {
        if (scope && std::ranges::find(request->scopes, *scope) != request->scopes.end()) return std::nullopt;
        return "scope is not declared by the add-on";
    }
    // A request without scopes is not a wildcard: it grants only uses that name no scope. Asking
    // for "selected-repository" against an empty scope list is refused.
    if (!scope) return std::nullopt;
    return "scope is not declared by the add-on";
}

// The general gate: returns quietly when access is granted, otherwise audits under `action` and
// throws. `label` lands in both texts and must read well after "cannot use", as in "This extension
// cannot use HTTP secret access: capability has not been approved."
void require_approved_capability(RegistryCore& core, const AddonRegistryEntry& entry, std::string_view command_id,
                                 AddonAuditAction action, CapabilityId capability,
                                 std::optional<std::string_view> scope, std::string_view label) {
    const auto reason = check_capability_scope(entry, capability, scope);
    if (!reason) return;
    refuse_audited(core, entry, action, fmt::format("{} denied for {}: {}", label, command_id, *reason),
                   fmt::format("This extension cannot use {}: {}.", label, *reason));
}

void check_navigation_scope(RegistryCore& core, const AddonRegistryEntry& entry, std::string_view command_id,
                            const fs::path& repository) {
    const auto& command = find_command(entry, command_id, "command not found");
    // Opening a file needs a command with a fleet or workspace source; a changed source alone does
    // not count. Unlike an unknown command id, this refusal is audited.
    if (!command.fleet_source && !command.workspace_source)
        refuse_audited(core, entry, AddonAuditAction::WorkspaceNavigate,
                       fmt::format("navigation denied for {}: the command does not read a repository", command_id),
                       "This result cannot open a file because its command does not read a repository.");
    // The fleet rule wins when a command has both sources: it then needs workspace and Git read
    // for "saved-repositories", and a grant for "selected-repository" does not help.
    const auto reason = command.fleet_source
                            ? first_refusal(entry, {CapabilityId::WorkspaceRead, CapabilityId::GitRead}, "saved-repositories")
                            : first_refusal(entry, {CapabilityId::WorkspaceRead}, "selected-repository");
    if (!reason) return;
    refuse_audited(core, entry, AddonAuditAction::WorkspaceNavigate,
                   fmt::format("navigation denied for {} on repository {}: {}", command_id,
                               repository_audit_label(repository), *reason),
                   fmt::format("This extension cannot open files from this repository: {}.", *reason));
}

// First step of a workspace read: it checks the declaration before the capability, so a missing
// source throws without an audit entry while a denied capability is audited. The source is
// returned by value and does not depend on the entry afterwards.
WorkspaceSource authorize_workspace_read(RegistryCore& core, const AddonRegistryEntry& entry,
                                         std::string_view command_id, const fs::path& repository) {
    const auto& command = find_command(entry, command_id, "command is not declared by the add-on");
    if (!command.workspace_source) throw AppError::invalid("command does not declare a workspace source");
    if (auto reason = first_refusal(entry, {CapabilityId::WorkspaceRead}, "selected-repository"))
        refuse_audited(core, entry, AddonAuditAction::WorkspaceRead,
                       fmt::format("workspace.read denied for {} on repository {}: {}", command_id,
                                   repository_audit_label(repository), *reason),
                       fmt::format("This extension cannot read the selected repository: {}.", *reason));
    return *command.workspace_source;
}

// Last step of a workspace read, taking the result or the error of the read itself. If the success
// entry cannot be appended and the append throws, the files are not handed over.
WorkspaceReadResult audit_workspace_read(RegistryCore& core, const AddonRegistryEntry& entry,
                                         std::string_view command_id, const fs::path& repository,
                                         std::expected<WorkspaceReadResult, SourceReadError> outcome) {
    const std::string label = repository_audit_label(repository);
    if (!outcome) {
        // The log gets the short error code, the caller the readable message.
        audit(core, entry, AddonAuditAction::WorkspaceRead, AddonAuditOutcome::Failed,
              fmt::format("workspace.read stopped for {} on repository {} with {}", command_id, label, outcome.error().code));
        throw AppError::invalid(outcome.error().message);
    }
    audit(core, entry, AddonAuditAction::WorkspaceRead, AddonAuditOutcome::Success,
          fmt::format("workspace.read supplied {} files and {} bytes to {} from repository {} and skipped {} binary or "
                      "oversized files",
                      outcome->files.size(), outcome->total_bytes, command_id, label, outcome->skipped_files));
    // `*outcome` is not moved implicitly on return; without std::move the files read would be
    // copied.
    return std::move(*outcome);
}

// Runs the whole sequence in one call. The authorization is a statement of its own ahead of the
// read, so a refusal throws before the repository is touched.
WorkspaceReadResult check_workspace_read_scope(RegistryCore& core, const AddonRegistryEntry& entry,
                                               std::string_view command_id, const fs::path& repository) {
    const WorkspaceSource source = authorize_workspace_read(core, entry, command_id, repository);
    return audit_workspace_read(core, entry, command_id, repository,
                                core.repository_reads->read_workspace_source(repository, source, WorkspaceReadLimits{}));
}

// Git counterpart of authorize_workspace_read. It needs GitRead for "selected-repository"; a
// workspace read grant is neither required nor enough.
ChangedSource authorize_git_read(RegistryCore& core, const AddonRegistryEntry& entry, std::string_view command_id,
                                 const fs::path& repository) {
    const auto& command = find_command(entry, command_id, "command is not declared by the add-on");
    if (!command.changed_source) throw AppError::invalid("command does not declare a changed source");
    if (auto reason = first_refusal(entry, {CapabilityId::GitRead}, "selected-repository"))
        refuse_audited(core, entry, AddonAuditAction::GitRead,
                       fmt::format("git.read denied for {} on repository {}: {}", command_id,
                                   repository_audit_label(repository), *reason),
                       fmt::format("This extension cannot read Git data for the selected repository: {}.", *reason));
    return *command.changed_source;
}

// Records only how many changed paths were supplied, not the paths themselves. A failed read is
// logged as Failed with its code and then thrown with its message.
ChangedReadResult audit_git_read(RegistryCore& core, const AddonRegistryEntry& entry, std::string_view command_id,
                                 const fs::path& repository, std::expected<ChangedReadResult, SourceReadError> outcome) {
    const std::string label = repository_audit_label(repository);
    if (!outcome) {
        audit(core, entry, AddonAuditAction::GitRead, AddonAuditOutcome::Failed,
              fmt::format("git.read stopped for {} on repository {} with {}", command_id, label, outcome.error().code));
        throw AppError::invalid(outcome.error().message);
    }
    audit(core, entry, AddonAuditAction::GitRead, AddonAuditOutcome::Success,
          fmt::format("git.read supplied {} changed paths to {} from repository {}", outcome->paths.size(), command_id,
                      label));
    return std::move(*outcome);
}

ChangedReadResult check_git_read_scope(RegistryCore& core, const AddonRegistryEntry& entry,
                                       std::string_view command_id, const fs::path& repository) {
    // Must come before the read in the next statement: the read's limits come from
    // kChangedPathLimit, but permission is decided here.
    const ChangedSource source = authorize_git_read(core, entry, command_id, repository);
    return audit_git_read(core, entry, command_id, repository,
                          core.repository_reads->read_changed_source(repository, source, kChangedPathLimit));
}

// Takes no repository, because the grant covers the saved repositories as a group. Both
// capabilities are required with that scope, and the first one refused gives the reason.
FleetSource authorize_fleet_read(RegistryCore& core, const AddonRegistryEntry& entry, std::string_view command_id) {
    const auto& command = find_command(entry, command_id, "command is not declared by the add-on");
    if (!command.fleet_source) throw AppError::invalid("command does not declare a fleet source");
    if (auto reason = first_refusal(entry, {CapabilityId::WorkspaceRead, CapabilityId::GitRead}, "saved-repositories"))
        refuse_audited(core, entry, AddonAuditAction::FleetRead,
                       fmt::format("fleet read denied for {}: {}", command_id, *reason),
                       fmt::format("This extension cannot analyze saved repositories: {}.", *reason));
    return *command.fleet_source;
}

FleetReadResult audit_fleet_read(RegistryCore& core, const AddonRegistryEntry& entry, std::string_view command_id,
                                 std::expected<FleetReadResult, SourceReadError> outcome) {
    if (!outcome) {
        audit(core, entry, AddonAuditAction::FleetRead, AddonAuditOutcome::Failed,
              fmt::format("fleet read stopped for {} with {}", command_id, outcome.error().code));
        throw AppError::invalid(outcome.error().message);
    }
    // `r` refers into `outcome`, so the entry has to be formatted before the move in the return
    // statement empties it.
    const auto& r = *outcome;
    audit(core, entry, AddonAuditAction::FleetRead, AddonAuditOutcome::Success,
          fmt::format("fleet read supplied {} repositories, {} files, {} bytes, and {} changed paths to {}; refreshed {}, "
                      "reused {}, evicted {}, graph {}",
                      r.repositories, r.files, r.bytes, r.changed_paths, command_id, r.refreshed, r.reused, r.evicted,
                      r.graph_status));
    return std::move(*outcome);
}

// The add-on and command ids go to the read together with the source, whereas the workspace and
// Git reads receive a repository path instead.
FleetReadResult check_fleet_scope(RegistryCore& core, const AddonRegistryEntry& entry, std::string_view command_id) {
    const FleetSource source = authorize_fleet_read(core, entry, command_id);
    return audit_fleet_read(core, entry, command_id,
                            core.repository_reads->read_fleet_source(entry.id, command_id, source));
}

// Gate to pass before a test run starts. Capability denial is audited, whereas a profile or
// selection outside the declaration only throws.
void check_task_scope(RegistryCore& core, const AddonRegistryEntry& entry, std::string_view command_id,
                      const fs::path& repository, TaskProfile profile, TaskRunSelection selection) {
    const auto& command = find_command(entry, command_id, "command is not declared by the add-on");
    if (!command.task_source) throw AppError::invalid("command does not declare a task source");
    if (auto reason = first_refusal(entry, {CapabilityId::TaskRun}, "selected-repository"))
        refuse_audited(core, entry, AddonAuditAction::TaskRun,
                       fmt::format("task.run denied for {} on repository {}: {}", command_id,
                                   repository_audit_label(repository), *reason),
                       fmt::format("This extension cannot run tasks in the selected repository: {}.", *reason));
    const auto& source = *command.task_source;
    // Profile and selection are checked independently, so any listed pair is accepted. A source
    // with two profiles and one selection permits two combinations; an empty list in either place
    // permits none.
    if (std::ranges::find(source.profiles, profile) == source.profiles.end())
        throw AppError::invalid("The extension did not sign a declaration for that test runner profile.");
    if (std::ranges::find(source.selections, selection) == source.selections.end())
        throw AppError::invalid("The extension did not sign a declaration for that test selection.");
}

// Concerns the add-on as a whole, so no command is looked up. Passing no scope means the manifest
// must request EvidenceWrite without scopes; a scoped request is refused.
void check_state_storage(RegistryCore& core, const AddonRegistryEntry& entry) {
    if (auto reason = check_capability_scope(entry, CapabilityId::EvidenceWrite, std::nullopt))
        refuse_audited(core, entry, AddonAuditAction::StateWrite,
                       fmt::format("evidence.write denied for extension storage: {}", *reason),
                       fmt::format("This extension cannot keep history between runs: {}.", *reason));
}

void require_http_secret_access(RegistryCore& core, const AddonRegistryEntry& entry, std::string_view command_id) {
    // Called for its exception only: it stops an undeclared HTTP command before the capability is
    // considered. The returned command is not needed.
    http_command(entry, command_id);
    require_approved_capability(core, entry, command_id, AddonAuditAction::HttpSecret, CapabilityId::SecretUse,
                                "http-contract", "HTTP secret access");
}

// Environment data counts as stored evidence, so EvidenceWrite without a scope is the condition
// here, and SecretUse is not asked for.
void require_http_environment_storage(RegistryCore& core, const AddonRegistryEntry& entry,
                                      std::string_view command_id) {
    http_command(entry, command_id);
    require_approved_capability(core, entry, command_id, AddonAuditAction::HttpEnvironment, CapabilityId::EvidenceWrite,
                                std::nullopt, "HTTP environment storage");
}

// One request needs three grants: the domain, the secrets and the history. They are tested in that
// order and the first refusal throws, so a denied request leaves a single audit entry even if all
// three are missing.
void require_http_request_access(RegistryCore& core, const AddonRegistryEntry& entry, std::string_view command_id,
                                 std::string_view domain) {
    http_command(entry, command_id);
    // The domain is matched as an exact string against the declared scopes. A parent domain does
    // not cover its subdomains, and a different spelling or case does not match.
    require_approved_capability(core, entry, command_id, AddonAuditAction::HttpRequest, CapabilityId::NetworkDomain,
                                domain, "HTTP domain access");
    require_approved_capability(core, entry, command_id, AddonAuditAction::HttpRequest, CapabilityId::SecretUse,
                                "http-contract", "HTTP secret access");
    require_approved_capability(core, entry, command_id, AddonAuditAction::HttpRequest, CapabilityId::EvidenceWrite,
                                std::nullopt, "HTTP history storage");
}

// The driver's name serves as the scope: a manifest that requests DatabaseConnect for "postgresql"
// alone is refused when the profile uses mysql.
void require_database_source_command(RegistryCore& core, const AddonRegistryEntry& entry, std::string_view command_id,
                                     addons::DatabaseDriver driver) {
    const auto& commands = entry.manifest.commands;
    const auto it = std::ranges::find(commands, command_id, &CommandContribution::id);
    if (it == commands.end() || !it->database_source)
        throw AppError::invalid("command does not declare a database source");
    require_approved_capability(core, entry, command_id, AddonAuditAction::DatabaseProfile,
                                CapabilityId::DatabaseConnect, driver_name(driver), "database profile access");
}

// Builds on the profile gate and adds the secret grant for server databases. A denial in the first
// part is logged as DatabaseProfile, one in the second under the caller's `action`.
void require_database_export_access(RegistryCore& core, const AddonRegistryEntry& entry, std::string_view command_id,
                                    addons::DatabaseDriver driver, AddonAuditAction action) {
    require_database_source_command(core, entry, command_id, driver);
    // SQLite stops here, so an add-on limited to it needs no SecretUse grant.
    if (driver == addons::DatabaseDriver::sqlite) return;
    require_approved_capability(core, entry, command_id, action, CapabilityId::SecretUse, "database-workbench",
                                "database secret access");
}

// Call after the file has been opened, since the entry states it as done. The permission itself is
// check_navigation_scope's part.
void audit_navigation_opened(RegistryCore& core, const AddonRegistryEntry& entry, std::string_view path,
                             std::uint32_t line, std::string_view command_id, const fs::path& repository) {
    audit(core, entry, AddonAuditAction::WorkspaceNavigate, AddonAuditOutcome::Success,
          fmt::format("navigation opened {}:{} for {} in repository {}", path, line, command_id,
                      repository_audit_label(repository)));
}

// Records a run that came to an end, whatever the tests said. The audit outcome is Success even
// for a failing exit status; runs that stopped early belong to audit_task_failure.
void audit_task_run(RegistryCore& core, const AddonRegistryEntry& entry, std::string_view command_id,
                    const fs::path& repository, std::optional<int> exit_status, std::uint64_t output_bytes,
                    bool truncated) {
    // The missing status is tested first because dereferencing an empty optional is undefined.
    // Status 0 gives "passed", 2 gives "exit 2", and none gives "no exit status".
    const std::string result =
        !exit_status ? "no exit status" : *exit_status == 0 ? "passed" : fmt::format("exit {}", *exit_status);
    audit(core, entry, AddonAuditAction::TaskRun, AddonAuditOutcome::Success,
          fmt::format("task.run finished {} for {} in repository {} with {} bytes{}", result, command_id,
                      repository_audit_label(repository), output_bytes, truncated ? ", truncated" : ""));
}

// Takes a failure code rather than free text, so task output does not enter the log through this
// path.
void audit_task_failure(RegistryCore& core, const AddonRegistryEntry& entry, std::string_view command_id,
                        const fs::path& repository, std::string_view failure_code) {
    audit(core, entry, AddonAuditAction::TaskRun, AddonAuditOutcome::Failed,
          fmt::format("task.run stopped for {} on repository {} with {}", command_id, repository_audit_label(repository),
                      failure_code));
}

// Logs the size and the key of what was stored; the content is not a parameter and so cannot reach
// the entry.
void audit_state_write(RegistryCore& core, const AddonRegistryEntry& entry, std::uint64_t bytes, std::string_view key,
                       std::string_view command_id) {
    audit(core, entry, AddonAuditAction::StateWrite, AddonAuditOutcome::Success,
          fmt::format("evidence.write stored {} bytes under {} for {}", bytes, key, command_id));
}

// The secret's value is not passed in; only the fact that it was set or removed is recorded. Call
// it once the change has taken effect.
void audit_http_secret_change(RegistryCore& core, const AddonRegistryEntry& entry, std::string_view command_id,
                              bool configured) {
    audit(core, entry, AddonAuditAction::HttpSecret, AddonAuditOutcome::Success,
          fmt::format("HTTP secret {} for {}", configured ? "configured" : "removed", command_id));
}

void audit_http_environment_change(RegistryCore& core, const AddonRegistryEntry& entry, std::string_view command_id,
                                   std::uint64_t bytes) {
    audit(core, entry, AddonAuditAction::HttpEnvironment, AddonAuditOutcome::Success,
          fmt::format("stored {} bytes of HTTP environment metadata for {}", bytes, command_id));
}

// Success means a response came back, not that the server accepted the request: status 500 is
// logged as Success with its number. Captured bytes and history bytes are separate counts.
void audit_http_request(RegistryCore& core, const AddonRegistryEntry& entry, std::string_view command_id,
                        std::string_view host, std::uint16_t status, std::uint64_t captured_bytes,
                        std::uint64_t history_bytes) {
    audit(core, entry, AddonAuditAction::HttpRequest, AddonAuditOutcome::Success,
          fmt::format("HTTP request for {} reached {}, returned status {}, captured {} bytes, and stored {} bytes of "
                      "history",
                      command_id, host, status, captured_bytes, history_bytes));
}

// For a request that gave no status to report. It notes the target but no cause, and throws
// nothing of its own, so raising the error is up to the caller.
void audit_http_request_failure(RegistryCore& core, const AddonRegistryEntry& entry, std::string_view command_id,
                                std::string_view target) {
    audit(core, entry, AddonAuditAction::HttpRequest, AddonAuditOutcome::Failed,
          fmt::format("HTTP request for {} to {} failed", command_id, target));
}

// Action and outcome are the caller's choice, so this one recorder covers successes and failures.
// `description` must fit the sentence: "export finished" becomes "database workbench export
// finished for" and the command id.
void audit_addon_action(RegistryCore& core, const AddonRegistryEntry& entry, std::string_view command_id,
                        AddonAuditAction action, AddonAuditOutcome outcome, std::string_view description) {
    audit(core, entry, action, outcome, fmt::format("database workbench {} for {}", description, command_id));
}

}  // namespace qm::addons
