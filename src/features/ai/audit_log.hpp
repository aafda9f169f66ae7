#pragma once
// The prompt audit log: one JSON file per AI request, named by its audit id, in a folder per UTC
// day under "prompts" in the AI data folder; day folders older than 30 days go when the first
// entry of a new day creates its folder.
//
// Every text an entry stores (each message, the answer, the error) passes the secret redaction
// again on its way to disk, so no secret the redaction knows reaches the log even when a caller
// hands over an unredacted text. Folders are private to the user (0700) and entry files 0600,
// each replaced in one step so a crash never leaves half an entry.
//
// An entry is written before the provider is called with the outcome "error" and the error
// kUnfinishedRequest, and completed with the real outcome afterwards. A request that is abandoned
// or cut short by the program stopping thus stays an error on disk: it never reads as a success
// it did not have.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "features/ai/audit_records.hpp"
#include "features/ai/cost_ledger.hpp"
#include "features/ai/usage_records.hpp"

namespace qm::ai {

// The error of an entry whose request has not (or never) finished.
inline constexpr std::string_view kUnfinishedRequest = "request did not finish";

// Day folders dated before today minus this many days are removed.
inline constexpr int kAuditKeepDays = 30;

class AuditLog {
public:
    // `root` is the audit root (created when missing, on first use); `clock` gives "now".
    explicit AuditLog(std::filesystem::path root, WallClock clock = &std::chrono::system_clock::now);

    // Today's day folder, created when missing; only its creation prunes the expired folders.
    // Throws AppError Io.
    std::filesystem::path day_dir() const;

    // Writes `entry` (redacted, see above) over its file in today's folder. Throws AppError
    // (Io, Json).
    void write(const AuditEntry& entry) const;

    // Writes the pending entry of a request about to be sent and returns its new audit id.
    std::string start(ProviderKind provider,
                      std::string_view model,
                      const CompletionRequest& request,
                      const RedactionStats& redaction,
                      double estimated_cost_usd) const;

    // Writes the entry of a request refused before any provider call ("blocked", the refusal as
    // its error, cost 0) and returns its new audit id.
    std::string blocked(ProviderKind provider,
                        std::string_view model,
                        const CompletionRequest& request,
                        const RedactionStats& redaction,
                        std::string_view refusal) const;

    // Completes a pending entry with the provider's answer: "success", no error. The entry is
    // looked for in today's folder and then in yesterday's, so a request that crosses UTC
    // midnight still gets its outcome. Throws AppError Io (no such entry, unreadable) or Json
    // (the file is not an entry); the file is then unchanged.
    void complete(std::string_view audit_id, std::string_view response_text, const Usage& usage,
                  std::uint64_t latency_ms) const;

    // Completes a pending entry with its failure: "error" and the error text. Throws as complete.
    void fail(std::string_view audit_id, std::string_view error_text) const;

    // The newest `n` entries, newest first by `created_at`. A file that does not read as an entry
    // is skipped, and so are folders and files whose names are not a day or an entry. A missing
    // root gives none. Throws AppError Io only when the root exists but cannot be listed.
    std::vector<AuditEntry> recent(std::size_t n) const;

private:
    std::filesystem::path prompts_dir() const;
    std::filesystem::path find_entry(std::string_view audit_id) const;
    template <class Change>
    void update(std::string_view audit_id, Change&& change) const;

    std::filesystem::path root_;
    WallClock clock_;
};

// The log in the user's AI data folder ("prompts" in ai_prompts_dir()). Each call resolves the
// folder again, so a test's changed data folder is honoured. Throws as ai_prompts_dir.
AuditLog ai_audit_log();

// The names the completion path uses, over ai_audit_log().
std::filesystem::path ai_audit_day_dir();
void ai_audit_write(const AuditEntry& entry);
std::string new_ai_audit_entry(ProviderKind provider,
                               std::string_view model,
                               const CompletionRequest& request,
                               const RedactionStats& redaction,
                               std::string_view refusal);
void ai_audit_append(std::string_view audit_id, std::string_view response_text, const Usage& usage,
                     std::uint64_t latency_ms);
void ai_audit_record_failure(std::string_view audit_id, std::string_view error_text);

}  // namespace qm::ai
