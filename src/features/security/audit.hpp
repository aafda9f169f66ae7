#pragma once
// The security audit trail: one JSON line per security-relevant event, in one private file per
// UTC day ("YYYY-MM-DD.jsonl") in the "audit" folder of the program's data folder, at most
// 100 MiB in all. Every caller ignores a failed append: an audited operation never fails
// because of its audit entry.
//
// Files are private (0600 in a 0700 folder). Each entry and its line feed go out in one write on
// an append-only descriptor, so concurrent appends never interleave. A line that is not valid
// UTF-8 or not a valid entry is passed over by every reader, like any damaged line.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records/fields.hpp"

namespace qm::security {

struct SecurityAuditEntry {
    std::int64_t ts = 0;  // milliseconds since the Unix epoch
    std::string day;      // UTC "%Y-%m-%d" of ts
    std::string kind;
    std::optional<std::string> repo;
    std::string actor;  // always "quillmoor"
    std::string action;
    std::string outcome;
    std::optional<nlohmann::json> detail;

    bool operator==(const SecurityAuditEntry&) const = default;
};

constexpr auto record_fields(const SecurityAuditEntry*) {
    using namespace records;
    return record<SecurityAuditEntry>("SecurityAuditEntry",
                                      req("ts", &SecurityAuditEntry::ts),
                                      req("day", &SecurityAuditEntry::day),
                                      req("kind", &SecurityAuditEntry::kind),
                                      opt("repo", &SecurityAuditEntry::repo),
                                      req("actor", &SecurityAuditEntry::actor),
                                      req("action", &SecurityAuditEntry::action),
                                      req("outcome", &SecurityAuditEntry::outcome),
                                      opt("detail", &SecurityAuditEntry::detail));
}

// The result of sec_audit_day.
struct SecurityAuditDay {
    std::string day;
    std::vector<SecurityAuditEntry> entries;
    std::map<std::string, std::uint32_t> kind_counts;
    std::map<std::string, std::uint32_t> outcome_counts;
};

constexpr auto record_fields(const SecurityAuditDay*) {
    using namespace records;
    return record<SecurityAuditDay>("SecurityAuditDay",
                                    req("day", &SecurityAuditDay::day),
                                    req("entries", &SecurityAuditDay::entries),
                                    req("kind_counts", &SecurityAuditDay::kind_counts),
                                    req("outcome_counts", &SecurityAuditDay::outcome_counts));
}

// The whole trail may hold this many bytes; older days are removed past it (never today's).
inline constexpr std::uint64_t kAuditCapBytes = 104'857'600;

// "audit" in zorvharbor/quillmoor of the user's data folder, created (0700, with its parents)
// when nothing stands there. Throws AppError Other "could not resolve OS data dir", or Io.
std::filesystem::path audit_log_dir();

// Appends one entry (actor "quillmoor", the current time) to today's file, then enforces the
// size cap. Throws AppError (the folder's, Io, or Json when the entry cannot be written).
void append_security_audit(const std::string& kind, const std::optional<std::string>& repo, const std::string& action,
                           const std::string& outcome, std::optional<nlohmann::json> detail = std::nullopt);

// append_security_audit with every failure ignored (what every caller does).
void record_security_audit(const std::string& kind, const std::optional<std::string>& repo, const std::string& action,
                           const std::string& outcome, std::optional<nlohmann::json> detail = std::nullopt) noexcept;

// The day names (file names without ".jsonl"), newest first. Throws the folder's AppError, or Io
// when it cannot be listed.
std::vector<std::string> list_audit_days();

// The entries of the first `max_lines` lines of a day's file, in file order; blank and damaged
// lines count toward the limit and are passed over. No file, or a day holding "/", gives none.
// Throws the folder's AppError, or Io when the file exists but cannot be read.
std::vector<SecurityAuditEntry> read_security_audit_day(const std::string& day, std::uint32_t max_lines);

// Every entry of a day's file, in file order (damaged lines passed over).
std::vector<SecurityAuditEntry> read_whole_audit_day(const std::string& day);

// Writes the chosen day (or every day), newest day first, into `dest`, each day's part ending
// with a line feed; returns the bytes of day-file content copied (added line feeds not counted).
// The destination is replaced in one step once all the data is in hand, so a failure never
// empties an existing file. Throws AppError (the folder's, or Io).
std::uint64_t export_security_audit(const std::optional<std::string>& day, const std::string& dest);

// Enforces kAuditCapBytes: removes the oldest day files (never today's) until the trail fits.
// Every failure is silent.
void enforce_audit_cap() noexcept;

// Start-up step: makes sure the audit folder exists, caches the policy set (a damaged policy
// file is logged; every push and policy view reports it), then recovers the security-event
// spool. Throws the AppError of the folder or of the spool.
void init_security();

}  // namespace qm::security
