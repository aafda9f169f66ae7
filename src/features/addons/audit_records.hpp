#pragma once
// The add-on audit log, audit.jsonl beside the add-on registry files: one AddonAuditEntry per
// line for every registry operation and every audited use of the host's services. Unlike most of
// the program's records its keys are camelCase.
//
// The log is read a line at a time; a damaged line is passed over so that it never hides the
// entries around it, and a listing gives the newest entries, not the first ones of the file.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::addons {

// What happened to an add-on, or what it did through the host's services.
enum class AddonAuditAction : std::uint8_t {
    Imported,
    Installed,
    Updated,
    RolledBack,
    PermissionsChanged,
    Enabled,
    Disabled,
    Blocked,
    Failed,
    Recovered,
    Quarantined,
    Migrated,
    StartupRecovered,
    SupportBundleGenerated,
    CacheCleaned,
    Removed,
    WorkspaceRead,
    WorkspaceNavigate,
    GitRead,
    FleetRead,
    TaskRun,
    StateWrite,
    HttpEnvironment,
    HttpSecret,
    HttpRequest,
    DatabaseProfile,
    DatabaseSecret,
    DatabaseSchema,
    DatabaseQuery,
    DatabaseExport,
};

constexpr auto keyword_spellings(const AddonAuditAction*) {
    using A = AddonAuditAction;
    return records::keyword<A>("AddonAuditAction", {
                                                       {A::Imported, "imported"},
                                                       {A::Installed, "installed"},
                                                       {A::Updated, "updated"},
                                                       {A::RolledBack, "rolledBack"},
                                                       {A::PermissionsChanged, "permissionsChanged"},
                                                       {A::Enabled, "enabled"},
                                                       {A::Disabled, "disabled"},
                                                       {A::Blocked, "blocked"},
                                                       {A::Failed, "failed"},
                                                       {A::Recovered, "recovered"},
                                                       {A::Quarantined, "quarantined"},
                                                       {A::Migrated, "migrated"},
                                                       {A::StartupRecovered, "startupRecovered"},
                                                       {A::SupportBundleGenerated, "supportBundleGenerated"},
                                                       {A::CacheCleaned, "cacheCleaned"},
                                                       {A::Removed, "removed"},
                                                       {A::WorkspaceRead, "workspaceRead"},
                                                       {A::WorkspaceNavigate, "workspaceNavigate"},
                                                       {A::GitRead, "gitRead"},
                                                       {A::FleetRead, "fleetRead"},
                                                       {A::TaskRun, "taskRun"},
                                                       {A::StateWrite, "stateWrite"},
                                                       {A::HttpEnvironment, "httpEnvironment"},
                                                       {A::HttpSecret, "httpSecret"},
                                                       {A::HttpRequest, "httpRequest"},
                                                       {A::DatabaseProfile, "databaseProfile"},
                                                       {A::DatabaseSecret, "databaseSecret"},
                                                       {A::DatabaseSchema, "databaseSchema"},
                                                       {A::DatabaseQuery, "databaseQuery"},
                                                       {A::DatabaseExport, "databaseExport"},
                                                   });
}

// How an audited operation ended.
enum class AddonAuditOutcome : std::uint8_t { Success, Blocked, Failed };

constexpr auto keyword_spellings(const AddonAuditOutcome*) {
    return records::keyword<AddonAuditOutcome>("AddonAuditOutcome", {
                                                                        {AddonAuditOutcome::Success, "success"},
                                                                        {AddonAuditOutcome::Blocked, "blocked"},
                                                                        {AddonAuditOutcome::Failed, "failed"},
                                                                    });
}

struct AddonAuditEntry {
    std::string id;  // a random version-4 UUID when the program writes it
    std::string addon_id;
    std::string addon_name;  // the add-on's name at the time
    AddonAuditAction action = AddonAuditAction::Imported;
    AddonAuditOutcome outcome = AddonAuditOutcome::Success;
    std::string message;
    std::string occurred_at;  // RFC 3339, UTC, to the millisecond; not checked on reading

    bool operator==(const AddonAuditEntry&) const = default;
};

constexpr auto record_fields(const AddonAuditEntry*) {
    using namespace records;
    return record<AddonAuditEntry>("AddonAuditEntry",
                                   req("id", &AddonAuditEntry::id),
                                   req("addonId", &AddonAuditEntry::addon_id),
                                   req("addonName", &AddonAuditEntry::addon_name),
                                   req("action", &AddonAuditEntry::action),
                                   req("outcome", &AddonAuditEntry::outcome),
                                   req("message", &AddonAuditEntry::message),
                                   req("occurredAt", &AddonAuditEntry::occurred_at));
}

// The newest `limit` entries of the log text (of one add-on when `addon_id` is given), oldest
// first. Blank lines and lines that do not read as an entry are passed over.
std::vector<AddonAuditEntry> newest_addon_audit_entries(std::string_view text,
                                                        const std::optional<std::string>& addon_id, std::size_t limit);

// The same for the log file at `path`: none when it is missing, is not a regular file, or
// `limit` is 0. Throws AppError Io when the file exists but cannot be read.
std::vector<AddonAuditEntry> read_addon_audit_log(const std::filesystem::path& path,
                                                  const std::optional<std::string>& addon_id, std::size_t limit);

}  // namespace qm::addons
