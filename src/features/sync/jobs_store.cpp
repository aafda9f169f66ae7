/*
 * Changes jobs and mirrors inside a SyncJobsFile and throws AppError when an id is unknown or a
 * mirror breaks a rule. Saving is left to the caller, except for the two functions that set states
 * by themselves: they go through change_states into change_sync_jobs, which calls back into
 * apply_sync_jobs_state. Lookups by id walk a list in file order and stop at the first match, so a
 * later entry with the same id is not reached.
 */
#include "features/sync/jobs_store.hpp"

#include <chrono>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/time_text.hpp"
#include "core/platform/utf8.hpp"
#include "features/sync/destination_kinds.hpp"

namespace qm::sync {
namespace {

// Finds the value's position in the keyword table and returns the text at the same position, so
// values and texts must stay in step. A value the table lacks gives an empty view.
template <class E>
std::string_view wire_name(E value) {
    const auto& def = records::keyword_def<E>;
    for (std::size_t i = 0; i < def.values.size(); ++i)
        if (def.values[i] == value) return def.texts[i];
    return {};
}

// Holds at the largest value, since unsigned wrap-around would turn a huge count back into 0.
void saturating_increment(std::uint64_t& count) {
    if (count != std::numeric_limits<std::uint64_t>::max()) ++count;
}

void record_run(JobStats& stats, bool ok, std::uint64_t bytes, std::optional<std::string> error) {
    stats.last_run_ms = time_text::unix_now_ms();
    stats.last_ok = ok;
    // A success drops any error passed in along with the one stored earlier.
    stats.last_error = ok ? std::nullopt : std::move(error);
    saturating_increment(stats.run_count);
    if (!ok) saturating_increment(stats.failure_count);
    stats.bytes_last_run = bytes;
}

bool blank(std::string_view text) { return utf8::trim_white_space(text).empty(); }

// Thrown out of a change that found nothing to do, so that nothing is written.
struct NothingChanged {};

PauseResumeResult change_states(const std::function<std::vector<std::string>(const SyncJobsFile&)>& select,
                                SyncJobState target) {
    // Lives outside the lambda so that the answer, with its unchanged ids, survives the
    // NothingChanged exception that abandons the save.
    PauseResumeResult result;
    try {
        (void)change_sync_jobs([&](SyncJobsFile& file) {
            result = apply_sync_jobs_state(file, target, select(file));
            if (result.changed.empty()) throw NothingChanged{};
        });
    } catch (const NothingChanged&) {
    }
    return result;
}

}  // namespace

std::string_view engine_wire_name(EngineKind engine) { return wire_name(engine); }

void record_sync_job_run(SyncJobsFile& file, std::string_view job_id, bool ok, std::uint64_t bytes,
                         std::optional<std::string> error) {
    for (auto& job : file.sync_jobs) {
        if (job.id == job_id) {
            record_run(job.stats, ok, bytes, std::move(error));
            return;
        }
    }
    throw AppError::invalid(fmt::format("no sync job '{}'", job_id));
}

void record_mirror_run(SyncJobsFile& file, std::string_view mirror_id, bool ok, std::uint64_t bytes,
                       std::optional<std::string> error) {
    for (auto& mirror : file.mirrors) {
        if (mirror.id == mirror_id) {
            record_run(mirror.stats, ok, bytes, std::move(error));
            return;
        }
    }
    throw AppError::invalid(fmt::format("no mirror '{}'", mirror_id));
}

std::optional<std::string> validate_mirror_config(const MirrorConfig& mirror) {
    if (blank(mirror.id)) return "mirror id required";
    if (blank(mirror.repo_path)) return "mirror repo_path required";
    // A mirror with only a local destination can be stored, but run_mirror reports it as having no
    // address.
    if (blank(mirror.remote_url) && !mirror.local_destination_id) return "mirror needs either remote_url or local_destination_id";
    // git would take such an address for one of its options.
    if (utf8::trim_white_space(mirror.remote_url).starts_with('-')) return "mirror remote_url must not start with '-'";
    return password_in_mirror_address(mirror.remote_url);
}

void upsert_mirror_config(SyncJobsFile& file, MirrorConfig mirror) {
    if (auto failure = validate_mirror_config(mirror)) throw AppError::invalid(*failure);
    for (auto& existing : file.mirrors) {
        if (existing.id == mirror.id) {
            // Taken over before the assignment below overwrites the entry, so editing a mirror
            // does not reset its counts.
            mirror.stats = std::move(existing.stats);
            existing = std::move(mirror);
            return;
        }
    }
    file.mirrors.push_back(std::move(mirror));
}

PauseResumeResult apply_sync_jobs_state(SyncJobsFile& file, SyncJobState target, const std::vector<std::string>& ids) {
    PauseResumeResult result;
    for (const auto& id : ids) {
        // Looked up afresh for each id: pausing the active job "a" with the ids a, a lists it in
        // changed and then in unchanged, because the second pass sees the new state.
        SyncJob* job = nullptr;
        for (auto& candidate : file.sync_jobs) {
            if (candidate.id == id) {
                job = &candidate;
                break;
            }
        }
        if (!job) throw AppError::invalid(fmt::format("no sync job '{}'", id));
        if (job->state == target) {
            result.unchanged.push_back(id);
        } else {
            // Must come before the assignment, as it keeps the state the job had.
            result.changed.push_back({id, job->state, target});
            job->state = target;
        }
    }
    return result;
}

PauseResumeResult set_sync_jobs_state(SyncJobState target, const std::vector<std::string>& ids) {
    return change_states([&](const SyncJobsFile&) { return ids; }, target);
}

PauseResumeResult set_all_sync_jobs_state(SyncJobState from, SyncJobState target) {
    return change_states(
        [from](const SyncJobsFile& file) {
            std::vector<std::string> ids;
            for (const auto& job : file.sync_jobs)
                if (job.state == from) ids.push_back(job.id);
            return ids;
        },
        target);
}

std::string job_display_label(const SyncJob& job) {
    if (job.display_name && !blank(*job.display_name)) return *job.display_name;
    // Trailing slashes go first so that "/srv/app/" yields "app"; the size check stops at a lone
    // "/".
    std::string_view path = job.repo_path;
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    std::string_view name;
    if (auto slash = path.rfind('/'); slash != std::string_view::npos) name = path.substr(slash + 1);
    else name = path;
    // For "/" the part after the slash is empty, and "." or ".." would tell the reader nothing, so
    // the whole repo_path is shown, as in "/ (tarball)".
    if (name.empty() || name == "." || name == "..") name = job.repo_path;
    return fmt::format("{} ({})", name, engine_wire_name(job.engine));
}

}  // namespace qm::sync
