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

// An entry's detail: written with its keys in the value's own order (a record's fields as its
// table declares them: callers build it with nlohmann::ordered_json::parse(records::to_json(r))),
// nested objects too, or in ascending order for a writer that sorts every key. Read back as any
// JSON value, its keys then in ascending order.
struct AuditDetailCodec {
    template <class Src>
    static void read(Src& src, std::optional<nlohmann::ordered_json>& out) {
        if (src.take_null()) {
            out.reset();
            return;
        }
        nlohmann::json value;
        src.read_any(value);
        out = nlohmann::ordered_json(value);
    }
    template <class W>
    static void write(W& w, const std::optional<nlohmann::ordered_json>& v) {
        if (!v) w.null();
        else if (w.sorted_keys()) w.any(nlohmann::json(*v));
        else write_in_order(w, *v);
    }
    template <class W>
    static void write_in_order(W& w, const nlohmann::ordered_json& v) {
        if (v.is_object()) {
            w.begin_object();
            for (auto it = v.begin(); it != v.end(); ++it) {
                w.key(it.key());
                write_in_order(w, it.value());
            }
            w.end_object();
        } else if (v.is_array()) {
            w.begin_array();
            for (const auto& item : v) write_in_order(w, item);
            w.end_array();
        } else {
            w.any(nlohmann::json(v));
        }
    }
};

struct SecurityAuditEntry {
    std::int64_t ts = 0;  // milliseconds since the Unix epoch
    std::string day;      // UTC "%Y-%m-%d" of ts
    std::string kind;
    std::optional<std::string> repo;
    std::string actor;  // always "quillmoor"
    std::string action;
    std::string outcome;
    std::optional<nlohmann::ordered_json> detail;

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
                                      opt("detail", &SecurityAuditEntry::detail).codec<AuditDetailCodec>());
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
                           const std::string& outcome, std::optional<nlohmann::ordered_json> detail = std::nullopt);

// append_security_audit with every failure ignored (what every caller does).
void record_security_audit(const std::string& kind, const std::optional<std::string>& repo, const std::string& action,
                           const std::string& outcome,
                           std::optional<nlohmann::ordered_json> detail = std::nullopt) noexcept;

// The day names (file names without ".jsonl"), newest first. Throws the folder's AppError, or Io
// when it cannot be listed.
std::vector<std::string> list_audit_days();

// The newest `max_lines` entries of a day's file, in file order; blank and damaged lines are
// passed over and do not count. No file, or a day holding "/", gives none.
// Throws the folder's AppError, or Io when the file exists but cannot be read.
std::vector<SecurityAuditEntry> read_security_audit_day(const std::string& day, std::uint32_t max_lines);

// Every entry of a day's file, in file order (damaged lines passed over).
std::vector<SecurityAuditEntry> read_whole_audit_day(const std::string& day);

// Writes the chosen day (or every day), newest day first, into `dest`, each day's part ending
// with a line feed; returns the bytes of day-file content copied (added line feeds not counted).
// The destination is opened (a symbolic link followed, so the link stays and its target gets the
// data), truncated and written, private (0600), once all the data is in hand, so a day that
// cannot be read never empties an existing file. Something already at `dest` (a file, a link) is
// written over only when `replace` says so; else Invalid "the file already exists: ..." and
// nothing is written. Throws AppError (the folder's, or Io).
std::uint64_t export_security_audit(const std::optional<std::string>& day, const std::string& dest,
                                    bool replace = false);

// Enforces kAuditCapBytes: removes the oldest day files (never today's) until the trail fits.
// Every failure is silent.
void enforce_audit_cap() noexcept;

// Start-up step: makes sure the audit folder exists, caches the policy set (a damaged policy
// file is logged; every push and policy view reports it), then recovers the security-event
// spool. Throws the AppError of the folder or of the spool.
void init_security();

}  // namespace qm::security
