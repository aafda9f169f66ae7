/*
 * Keeps one JSON file per AI request, named by its audit id, in a folder for each UTC day. start
 * writes the entry as an unfinished error, and complete or fail later finds that file, changes the
 * entry and replaces it; blocked writes a refused request in one step. These writes pass through
 * for_disk, which redacts message contents, response and error. recent reads the day folders back,
 * newest first. An AuditLog holds just a root and a clock, so the files carry all state between
 * calls and the free functions can build a new log each time.
 */
#include "features/ai/audit_log.hpp"

#include <algorithm>
#include <cctype>
#include <optional>
#include <system_error>
#include <utility>

#include "core/config/folders.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/time_text.hpp"
#include "core/platform/uuid.hpp"
#include "core/records/store.hpp"

#include "features/ai/foundation.hpp"
#include "features/ai/provider_keys.hpp"
#include "features/ai/redaction.hpp"

namespace qm::ai {

namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

// The date a day folder's name stands for; nothing for any other name (2026-02-30 included).
std::optional<sys_days> day_of_name(const std::string& name) {
    // Length, dashes and digits are checked before any conversion because std::stoi throws on text
    // without a number and accepts a leading space or sign, so " 7" would otherwise pass as a
    // month.
    if (name.size() != 10 || name[4] != '-' || name[7] != '-') return std::nullopt;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return std::nullopt;
    }
    year_month_day date{year{std::stoi(name.substr(0, 4))},
                        month{static_cast<unsigned>(std::stoi(name.substr(5, 2)))},
                        day{static_cast<unsigned>(std::stoi(name.substr(8, 2)))}};
    if (!date.ok()) return std::nullopt;
    return sys_days(date);
}

// Removes the day folders dated before `cutoff`. Nothing here fails: whatever cannot be listed,
// read or removed is left where it is.
void prune_before(const fs::path& root, sys_days cutoff) {
    std::error_code ec;
    fs::directory_iterator it(root, ec);
    if (ec) return;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return;
        auto when = day_of_name(it->path().filename().string());
        if (!when || *when >= cutoff) continue;
        std::error_code kind_ec;
        // symlink_status looks at the entry itself, so a link with a date for a name is left alone
        // even when it points to a folder.
        if (!fs::is_directory(it->symlink_status(kind_ec)) || kind_ec) continue;
        // Kept apart from ec, which ends the whole pass: a folder that cannot be removed does not
        // stop the older ones after it from going.
        std::error_code remove_ec;
        fs::remove_all(it->path(), remove_ec);
    }
}

// Only the text is taken; entry.redaction keeps the figures the caller passed in.
std::string redacted(std::string_view text) { return redact_secrets(text).first; }

// The entry as it goes to disk: every stored text redacted, and an entry that claims success
// without the provider's counts (one written before the answer came) kept as unfinished.
AuditEntry for_disk(AuditEntry entry) {
    for (Message& message : entry.request.messages) message.content = redacted(message.content);
    if (entry.response_text) entry.response_text = redacted(*entry.response_text);
    if (entry.error) entry.error = redacted(*entry.error);
    if (entry.outcome == AuditOutcome::success && !entry.usage) {
        entry.outcome = AuditOutcome::error;
        entry.error = std::string(kUnfinishedRequest);
    }
    return entry;
}

std::string entry_text(const AuditEntry& entry) {
    try {
        return records::to_json(entry, {.pretty = true});
    } catch (const std::exception& e) {
        throw AppError::json(e.what());
    }
}

std::string now_text(const WallClock& clock) {
    return time_text::utc_offset_text(time_point_cast<nanoseconds>(clock()));
}

AuditEntry new_entry(ProviderKind provider, std::string_view model, const CompletionRequest& request,
                     const RedactionStats& redaction, const WallClock& clock) {
    AuditEntry entry;
    entry.audit_id = uuid::new_v4();
    entry.provider = std::string(provider_id(provider));
    entry.model = std::string(model);
    entry.feature = request.feature;
    entry.repo = request.repo;
    entry.template_id = request.template_id;
    entry.created_at = now_text(clock);
    entry.redaction = redaction;
    entry.request = request;
    return entry;
}

// An audit id names a file in a day folder and nothing else.
bool plain_file_name(std::string_view id) {
    // The id is joined onto a folder path, so "../x" would lead out of the day folder, and a NUL
    // would end the name early in the system call.
    return !id.empty() && id != "." && id != ".." && id.find('/') == std::string_view::npos &&
           id.find('\0') == std::string_view::npos;
}

}  // namespace

AuditLog::AuditLog(fs::path root, WallClock clock) : root_(std::move(root)), clock_(std::move(clock)) {}

fs::path AuditLog::prompts_dir() const {
    state::create_folder_if_absent(root_);
    return root_;
}

fs::path AuditLog::day_dir() const {
    const sys_days today = floor<days>(clock_());
    fs::path dir = prompts_dir() / utc_day_key(clock_());
    std::error_code ec;
    // An existing folder ends the call here, so pruning runs only when the day's folder has to be
    // made and not on each write.
    if (fs::is_directory(dir, ec)) return dir;
    state::create_folder_all(dir);
    // The cutoff day itself is kept. Were kAuditKeepDays 30, the cutoff on 2026-03-31 would be
    // 2026-03-01: that folder stays and 2026-02-28 goes.
    prune_before(root_, today - days(kAuditKeepDays));
    return dir;
}

void AuditLog::write(const AuditEntry& entry) const {
    if (!plain_file_name(entry.audit_id)) throw AppError::io("invalid audit id " + entry.audit_id);
    // The text is finished before day_dir() creates or prunes anything, so an entry that cannot be
    // serialized leaves the disk as it was.
    const std::string text = entry_text(for_disk(entry));
    records::atomic_replace(day_dir() / (entry.audit_id + ".json"), text);
}

std::string AuditLog::start(ProviderKind provider, std::string_view model, const CompletionRequest& request,
                            const RedactionStats& redaction, double estimated_cost_usd) const {
    AuditEntry entry = new_entry(provider, model, request, redaction, clock_);
    entry.estimated_cost_usd = estimated_cost_usd;
    // Recorded as an error from the start: if the program ends before complete or fail is called,
    // the file already tells the truth about the request.
    entry.outcome = AuditOutcome::error;
    entry.error = std::string(kUnfinishedRequest);
    write(entry);
    return entry.audit_id;
}

std::string AuditLog::blocked(ProviderKind provider, std::string_view model, const CompletionRequest& request,
                              const RedactionStats& redaction, std::string_view refusal) const {
    AuditEntry entry = new_entry(provider, model, request, redaction, clock_);
    entry.outcome = AuditOutcome::blocked;
    entry.error = std::string(refusal);
    write(entry);
    return entry.audit_id;
}

fs::path AuditLog::find_entry(std::string_view audit_id) const {
    const std::string name = std::string(audit_id) + ".json";
    if (!plain_file_name(audit_id)) throw AppError::io("invalid audit id " + std::string(audit_id));
    // day_dir() makes today's folder when it is absent, so even a lookup can create a folder and
    // set off pruning.
    fs::path today = day_dir() / name;
    std::error_code ec;
    if (fs::exists(today, ec)) return today;
    // Covers a request that runs past midnight UTC: started at 23:59 on 1 May and completed at
    // 00:01 on 2 May, its file lies in the folder of 1 May. Entries older than yesterday are not
    // found. The path is built from root_ directly, so no folder is created for yesterday.
    fs::path yesterday = root_ / utc_day_key(clock_() - days(1)) / name;
    if (fs::exists(yesterday, ec)) return yesterday;
    throw AppError::io("no audit entry " + std::string(audit_id));
}

template <class Change>
void AuditLog::update(std::string_view audit_id, Change&& change) const {
    const fs::path path = find_entry(audit_id);
    auto text = records::read_store_file(path);
    if (!text) throw AppError::io("no audit entry " + std::string(audit_id));
    AuditEntry entry;
    try {
        entry = records::from_json<AuditEntry>(*text);
    } catch (const records::ReadError& e) {
        throw AppError::json(e.what());
    }
    change(entry);
    // Writes back to the path that was found, so an entry stays in the folder of the day it was
    // started.
    records::atomic_replace(path, entry_text(for_disk(std::move(entry))));
}

void AuditLog::complete(std::string_view audit_id, std::string_view response_text, const Usage& usage,
                        std::uint64_t latency_ms) const {
    update(audit_id, [&](AuditEntry& entry) {
        entry.response_text = std::string(response_text);
        // Has to be set together with success: for_disk turns a success without usage back into an
        // unfinished error.
        entry.usage = usage;
        entry.latency_ms = latency_ms;
        entry.outcome = AuditOutcome::success;
        entry.error.reset();
    });
}

void AuditLog::fail(std::string_view audit_id, std::string_view error_text) const {
    update(audit_id, [&](AuditEntry& entry) {
        entry.outcome = AuditOutcome::error;
        entry.error = std::string(error_text);
    });
}

std::vector<AuditEntry> AuditLog::recent(std::size_t n) const {
    std::vector<AuditEntry> out;
    // Needed for the limit below, which is tested after an entry is added: with n = 0 the size
    // would never equal n and every entry would be returned.
    if (n == 0) return out;
    std::error_code ec;
    if (!fs::exists(root_, ec)) return out;
    std::vector<std::pair<sys_days, fs::path>> day_folders;
    fs::directory_iterator it(root_, ec);
    if (ec) throw AppError::io(ec.message());
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) throw AppError::io(ec.message());
        auto when = day_of_name(it->path().filename().string());
        std::error_code kind_ec;
        if (when && fs::is_directory(it->symlink_status(kind_ec))) day_folders.emplace_back(*when, it->path());
    }
    std::sort(day_folders.begin(), day_folders.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    auto newer = [](const AuditEntry& a, const AuditEntry& b) {
        // Compares instants and not texts, since offsets may differ: 12:00+02:00 is 10:00 UTC and
        // so older than 11:00Z. Entries without a readable time come after those with one, and
        // equal times fall back on the id, which keeps the order fixed.
        auto ta = time_text::parse_rfc3339(a.created_at), tb = time_text::parse_rfc3339(b.created_at);
        if (ta && tb && *ta != *tb) return *ta > *tb;
        if (ta.has_value() != tb.has_value()) return ta.has_value();
        return a.audit_id > b.audit_id;
    };
    // A day is read and sorted whole before any of it is taken, because files are listed in no set
    // order. With n = 5, three entries today and ten yesterday, all ten are read and the two
    // newest used.
    for (const auto& [when, folder] : day_folders) {
        std::vector<AuditEntry> day_entries;
        std::error_code list_ec;
        for (fs::directory_iterator files(folder, list_ec), end; !list_ec && files != end; files.increment(list_ec)) {
            if (files->path().extension() != ".json") continue;
            try {
                auto text = records::read_store_file(files->path());
                if (!text) continue;
                AuditEntry entry = records::from_json<AuditEntry>(*text);
                // Written by a build that recorded a pending entry as a success: its request
                // never got an answer.
                if (entry.outcome == AuditOutcome::success && !entry.usage) {
                    // Changes only the copy that is returned; the file on disk stays as it is.
                    entry.outcome = AuditOutcome::error;
                    entry.error = std::string(kUnfinishedRequest);
                }
                day_entries.push_back(std::move(entry));
            } catch (const std::exception&) {
                // A damaged or unreadable entry hides none of the others.
            }
        }
        std::sort(day_entries.begin(), day_entries.end(), newer);
        for (AuditEntry& entry : day_entries) {
            out.push_back(std::move(entry));
            if (out.size() == n) return out;
        }
    }
    return out;
}

AuditLog ai_audit_log() { return AuditLog(ai_prompts_dir()); }

fs::path ai_audit_day_dir() { return ai_audit_log().day_dir(); }

void ai_audit_write(const AuditEntry& entry) { ai_audit_log().write(entry); }

// Records a request that was refused: the entry is written as blocked, with the refusal as its
// error, and needs no later call to finish it.
std::string new_ai_audit_entry(ProviderKind provider, std::string_view model, const CompletionRequest& request,
                               const RedactionStats& redaction, std::string_view refusal) {
    return ai_audit_log().blocked(provider, model, request, redaction, refusal);
}

void ai_audit_append(std::string_view audit_id, std::string_view response_text, const Usage& usage,
                     std::uint64_t latency_ms) {
    ai_audit_log().complete(audit_id, response_text, usage, latency_ms);
}

void ai_audit_record_failure(std::string_view audit_id, std::string_view error_text) {
    ai_audit_log().fail(audit_id, error_text);
}

}  // namespace qm::ai
