#pragma once
// The capability and scope gates of the host services. An add-on never reaches a repository, a
// task runner, its stored state, the network or a database itself: a host service acts for it,
// and asks one of these gates first. A gate answers from the add-on's registry entry alone (the
// copy require_runnable_addon returned): the add-on must be active, the command must declare the
// input it wants, and the manifest must have asked for, and the user approved, the capability
// with the scope the service needs. Every refusal of the capability check is written to the
// audit log before it is returned (AppError Invalid, or the append's error when that fails);
// declaration mismatches are refused without an audit entry. The gates change nothing in the
// registry.
//
// Messages and audit entries name a repository by its label, never by its full path.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "features/addons/contribution_records.hpp"
#include "features/addons/registry/registry_core.hpp"
#include "features/addons/workbench_records.hpp"

namespace qm::addons {

// The last folder name of the canonical path ("repository" when there is none), "#", and the
// first 8 bytes of the SHA-256 of the canonical path as 16 lower-case hexadecimal digits; the
// path as given stands for its canonical form when it cannot be resolved.
std::string repository_audit_label(const std::filesystem::path& repository);

// Why the add-on may not use the capability with the scope, or none: "add-on is not active",
// "capability is not declared by the add-on", "capability has not been approved", "scope is not
// declared by the add-on".
std::optional<std::string> check_capability_scope(const AddonRegistryEntry& entry, CapabilityId capability,
                                                  std::optional<std::string_view> scope);

// The one refusal path: audits "{label} denied for {command}: {reason}" under `action` and
// refuses with "This extension cannot use {label}: {reason}.".
void require_approved_capability(RegistryCore& core, const AddonRegistryEntry& entry, std::string_view command_id,
                                 AddonAuditAction action, CapabilityId capability,
                                 std::optional<std::string_view> scope, std::string_view label);

// Opening a file of a command's result in a repository the command reads.
void check_navigation_scope(RegistryCore& core, const AddonRegistryEntry& entry, std::string_view command_id,
                            const std::filesystem::path& repository);

// The repository reads: authorize_*() checks the declaration and the capability (auditing a
// refusal) and returns the source; audit_*() audits the read's outcome and turns a failure into
// AppError Invalid with its sentence; check_*() does all three with the read in between.
WorkspaceSource authorize_workspace_read(RegistryCore& core, const AddonRegistryEntry& entry,
                                         std::string_view command_id, const std::filesystem::path& repository);
WorkspaceReadResult audit_workspace_read(RegistryCore& core, const AddonRegistryEntry& entry,
                                         std::string_view command_id, const std::filesystem::path& repository,
                                         std::expected<WorkspaceReadResult, SourceReadError> outcome);
WorkspaceReadResult check_workspace_read_scope(RegistryCore& core, const AddonRegistryEntry& entry,
                                               std::string_view command_id, const std::filesystem::path& repository);

ChangedSource authorize_git_read(RegistryCore& core, const AddonRegistryEntry& entry, std::string_view command_id,
                                 const std::filesystem::path& repository);
ChangedReadResult audit_git_read(RegistryCore& core, const AddonRegistryEntry& entry, std::string_view command_id,
                                 const std::filesystem::path& repository,
                                 std::expected<ChangedReadResult, SourceReadError> outcome);
ChangedReadResult check_git_read_scope(RegistryCore& core, const AddonRegistryEntry& entry,
                                       std::string_view command_id, const std::filesystem::path& repository);

FleetSource authorize_fleet_read(RegistryCore& core, const AddonRegistryEntry& entry, std::string_view command_id);
FleetReadResult audit_fleet_read(RegistryCore& core, const AddonRegistryEntry& entry, std::string_view command_id,
                                 std::expected<FleetReadResult, SourceReadError> outcome);
FleetReadResult check_fleet_scope(RegistryCore& core, const AddonRegistryEntry& entry, std::string_view command_id);

// A test run in the selected repository with a runner profile and selection the command's task
// source lists.
void check_task_scope(RegistryCore& core, const AddonRegistryEntry& entry, std::string_view command_id,
                      const std::filesystem::path& repository, TaskProfile profile, TaskRunSelection selection);

// Keeping the add-on's state between runs.
void check_state_storage(RegistryCore& core, const AddonRegistryEntry& entry);

void require_http_secret_access(RegistryCore& core, const AddonRegistryEntry& entry, std::string_view command_id);
void require_http_environment_storage(RegistryCore& core, const AddonRegistryEntry& entry,
                                      std::string_view command_id);
void require_http_request_access(RegistryCore& core, const AddonRegistryEntry& entry, std::string_view command_id,
                                 std::string_view domain);
void require_database_source_command(RegistryCore& core, const AddonRegistryEntry& entry, std::string_view command_id,
                                     addons::DatabaseDriver driver);
void require_database_export_access(RegistryCore& core, const AddonRegistryEntry& entry, std::string_view command_id,
                                    addons::DatabaseDriver driver, AddonAuditAction action);

// What the services did, audited.
void audit_navigation_opened(RegistryCore& core, const AddonRegistryEntry& entry, std::string_view path,
                             std::uint32_t line, std::string_view command_id, const std::filesystem::path& repository);
void audit_task_run(RegistryCore& core, const AddonRegistryEntry& entry, std::string_view command_id,
                    const std::filesystem::path& repository, std::optional<int> exit_status, std::uint64_t output_bytes,
                    bool truncated);
void audit_task_failure(RegistryCore& core, const AddonRegistryEntry& entry, std::string_view command_id,
                        const std::filesystem::path& repository, std::string_view failure_code);
void audit_state_write(RegistryCore& core, const AddonRegistryEntry& entry, std::uint64_t bytes,
                       std::string_view key, std::string_view command_id);
void audit_http_secret_change(RegistryCore& core, const AddonRegistryEntry& entry, std::string_view command_id,
                              bool configured);
void audit_http_environment_change(RegistryCore& core, const AddonRegistryEntry& entry, std::string_view command_id,
                                   std::uint64_t bytes);
void audit_http_request(RegistryCore& core, const AddonRegistryEntry& entry, std::string_view command_id,
                        std::string_view host, std::uint16_t status, std::uint64_t captured_bytes,
                        std::uint64_t history_bytes);
void audit_http_request_failure(RegistryCore& core, const AddonRegistryEntry& entry, std::string_view command_id,
                                std::string_view target);
void audit_addon_action(RegistryCore& core, const AddonRegistryEntry& entry, std::string_view command_id,
                        AddonAuditAction action, AddonAuditOutcome outcome, std::string_view description);

}  // namespace qm::addons
