#pragma once
// The records of "sync_jobs.toml" in the sync data folder: the user's sync jobs with their
// schedule, network, selection, retention and run record, the repository mirrors, the forge
// accounts cloned in bulk and the job templates; and the file's loader and saver. The file is not
// held in memory between uses: every use reads it again.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::sync {

// The engine that makes a job's backups.
enum class EngineKind { bundle, bare_mirror, restic, borg, rsync, tarball };

constexpr auto keyword_spellings(const EngineKind*) {
    return records::keyword<EngineKind>("EngineKind", {
                                                          {EngineKind::bundle, "bundle"},
                                                          {EngineKind::bare_mirror, "bare_mirror"},
                                                          {EngineKind::restic, "restic"},
                                                          {EngineKind::borg, "borg"},
                                                          {EngineKind::rsync, "rsync"},
                                                          {EngineKind::tarball, "tarball"},
                                                      })
        .settings_rules();
}

// Whether a job runs. Its keyword reader answers a keyless table with the store records' text
// ("expected table with exactly 1 entry, found empty table"), as the keyword readers' rules give
// it, unlike the other keywords of this file.
enum class SyncJobState { active, paused, cancelled };

constexpr auto keyword_spellings(const SyncJobState*) {
    return records::keyword<SyncJobState>("SyncJobState", {
                                                              {SyncJobState::active, "active"},
                                                              {SyncJobState::paused, "paused"},
                                                              {SyncJobState::cancelled, "cancelled"},
                                                          });
}

// The repository events after which a job runs.
enum class JobTriggers { post_commit, post_push, post_merge, post_pull, on_branch_switch };

constexpr auto keyword_spellings(const JobTriggers*) {
    return records::keyword<JobTriggers>("JobTriggers", {
                                                            {JobTriggers::post_commit, "post_commit"},
                                                            {JobTriggers::post_push, "post_push"},
                                                            {JobTriggers::post_merge, "post_merge"},
                                                            {JobTriggers::post_pull, "post_pull"},
                                                            {JobTriggers::on_branch_switch, "on_branch_switch"},
                                                        })
        .settings_rules();
}

// When a job runs by itself. `cron` and `preset` are kept as written; the scheduler gives them
// their meaning. The defaults of the nested records are given in their field tables too: a job's
// own member starts all empty (below), and a partial table read over it must still get them.
struct JobSchedule {
    std::string cron;
    std::string preset = "off";

    bool operator==(const JobSchedule&) const = default;
};

constexpr auto record_fields(const JobSchedule*) {
    using namespace records;
    return record<JobSchedule>("JobSchedule", def("cron", &JobSchedule::cron), def("preset", &JobSchedule::preset, "off"))
        .settings_rules();
}

struct JobNetwork {
    std::uint32_t max_kbps = 0;
    bool allow_metered = false;
    bool require_ac = true;

    bool operator==(const JobNetwork&) const = default;
};

constexpr auto record_fields(const JobNetwork*) {
    using namespace records;
    return record<JobNetwork>("JobNetwork", def("max_kbps", &JobNetwork::max_kbps),
                              def("allow_metered", &JobNetwork::allow_metered),
                              def("require_ac", &JobNetwork::require_ac, true))
        .settings_rules();
}

struct JobSelective {
    std::vector<std::string> include_branches;
    std::vector<std::string> exclude_branches;
    std::vector<std::string> include_globs;
    std::vector<std::string> exclude_globs;
    std::string branch_policy = "all";

    bool operator==(const JobSelective&) const = default;
};

constexpr auto record_fields(const JobSelective*) {
    using namespace records;
    return record<JobSelective>("JobSelective", def("include_branches", &JobSelective::include_branches),
                                def("exclude_branches", &JobSelective::exclude_branches),
                                def("include_globs", &JobSelective::include_globs),
                                def("exclude_globs", &JobSelective::exclude_globs),
                                def("branch_policy", &JobSelective::branch_policy, "all"))
        .settings_rules();
}

struct JobRetention {
    std::uint32_t keep_daily = 0;
    std::uint32_t keep_weekly = 0;
    std::uint32_t keep_monthly = 0;
    std::uint32_t keep_yearly = 0;

    bool operator==(const JobRetention&) const = default;
};

constexpr auto record_fields(const JobRetention*) {
    using namespace records;
    return record<JobRetention>("JobRetention", def("keep_daily", &JobRetention::keep_daily),
                                def("keep_weekly", &JobRetention::keep_weekly),
                                def("keep_monthly", &JobRetention::keep_monthly),
                                def("keep_yearly", &JobRetention::keep_yearly))
        .settings_rules();
}

// The run record of a job or mirror; `last_run_ms` none means never run.
struct JobStats {
    std::optional<std::int64_t> last_run_ms;
    std::optional<bool> last_ok;
    std::optional<std::string> last_error;
    std::uint64_t run_count = 0;
    std::uint64_t failure_count = 0;
    std::uint64_t bytes_last_run = 0;

    bool operator==(const JobStats&) const = default;
};

constexpr auto record_fields(const JobStats*) {
    using namespace records;
    return record<JobStats>("JobStats", opt("last_run_ms", &JobStats::last_run_ms),
                            opt("last_ok", &JobStats::last_ok), opt("last_error", &JobStats::last_error),
                            def("run_count", &JobStats::run_count), def("failure_count", &JobStats::failure_count),
                            def("bytes_last_run", &JobStats::bytes_last_run))
        .settings_rules();
}

// A job or template whose `schedule`, `network` or `selective` key is absent altogether gets
// these all-empty values, which differ from what a present but partial table gives (the nested
// records' own defaults: preset "off", require_ac true, branch_policy "all"). Files written by
// older versions rely on the difference, so it is kept.
inline constexpr auto kNoSchedule = [] { return JobSchedule{.cron = {}, .preset = {}}; };
inline constexpr auto kNoNetwork = [] { return JobNetwork{.max_kbps = 0, .allow_metered = false, .require_ac = false}; };
inline constexpr auto kNoSelective = [] { return JobSelective{.branch_policy = {}}; };

struct SyncJob {
    std::string id;
    std::string repo_path;
    std::vector<std::string> destination_ids;
    EngineKind engine = EngineKind::bundle;
    JobSchedule schedule = kNoSchedule();
    std::vector<JobTriggers> triggers;
    JobNetwork network = kNoNetwork();
    JobSelective selective = kNoSelective();
    JobRetention retention;
    SyncJobState state = SyncJobState::active;
    bool resumable = false;
    bool notify = true;
    JobStats stats;
    std::optional<std::string> display_name;
    std::optional<std::string> template_id;

    bool operator==(const SyncJob&) const = default;
};

constexpr auto record_fields(const SyncJob*) {
    using namespace records;
    return record<SyncJob>("SyncJob", req("id", &SyncJob::id), req("repo_path", &SyncJob::repo_path),
                           req("destination_ids", &SyncJob::destination_ids), req("engine", &SyncJob::engine),
                           def("schedule", &SyncJob::schedule), def("triggers", &SyncJob::triggers),
                           def("network", &SyncJob::network), def("selective", &SyncJob::selective),
                           def("retention", &SyncJob::retention), def("state", &SyncJob::state),
                           def("resumable", &SyncJob::resumable), def("notify", &SyncJob::notify),
                           def("stats", &SyncJob::stats), opt("display_name", &SyncJob::display_name),
                           opt("template_id", &SyncJob::template_id))
        .settings_rules();
}

// A repository mirror. `direction` ("push", "fetch", "two_way") and `role` are kept as written;
// whether a mirror names a remote or a local destination is checked where mirrors are changed,
// not when they are read.
struct MirrorConfig {
    std::string id;
    std::string repo_path;
    std::string remote_url;
    std::optional<std::string> local_destination_id;
    std::string direction = "push";
    std::vector<std::string> include_branches;
    std::vector<std::string> exclude_branches;
    std::string role = "private";
    bool enabled = true;
    JobStats stats;

    bool operator==(const MirrorConfig&) const = default;
};

constexpr auto record_fields(const MirrorConfig*) {
    using namespace records;
    return record<MirrorConfig>("MirrorConfig", req("id", &MirrorConfig::id),
                                req("repo_path", &MirrorConfig::repo_path),
                                def("remote_url", &MirrorConfig::remote_url),
                                opt("local_destination_id", &MirrorConfig::local_destination_id),
                                def("direction", &MirrorConfig::direction),
                                def("include_branches", &MirrorConfig::include_branches),
                                def("exclude_branches", &MirrorConfig::exclude_branches),
                                def("role", &MirrorConfig::role), def("enabled", &MirrorConfig::enabled),
                                def("stats", &MirrorConfig::stats))
        .settings_rules();
}

// A forge account whose repositories are cloned in bulk; `forge_kind` is kept as written.
struct BulkCloneAccount {
    std::string id;
    std::string forge_kind;
    std::string host;
    std::string account;
    std::string target_root;
    bool include_archived = false;
    std::optional<std::string> name_filter;

    bool operator==(const BulkCloneAccount&) const = default;
};

constexpr auto record_fields(const BulkCloneAccount*) {
    using namespace records;
    return record<BulkCloneAccount>("BulkCloneAccount", req("id", &BulkCloneAccount::id),
                                    req("forge_kind", &BulkCloneAccount::forge_kind),
                                    req("host", &BulkCloneAccount::host),
                                    req("account", &BulkCloneAccount::account),
                                    req("target_root", &BulkCloneAccount::target_root),
                                    def("include_archived", &BulkCloneAccount::include_archived),
                                    opt("name_filter", &BulkCloneAccount::name_filter))
        .settings_rules();
}

// The settings sync jobs are made from. Its order puts `notify` before `resumable` (a job has
// them the other way round), which the positional form of older files depends on.
struct SyncTemplate {
    std::string id;
    std::string display_name;
    EngineKind engine = EngineKind::bundle;
    std::vector<std::string> destination_ids;
    JobSchedule schedule = kNoSchedule();
    std::vector<JobTriggers> triggers;
    JobNetwork network = kNoNetwork();
    JobSelective selective = kNoSelective();
    JobRetention retention;
    bool notify = true;
    bool resumable = false;

    bool operator==(const SyncTemplate&) const = default;
};

constexpr auto record_fields(const SyncTemplate*) {
    using namespace records;
    return record<SyncTemplate>("SyncTemplate", req("id", &SyncTemplate::id),
                                req("display_name", &SyncTemplate::display_name),
                                req("engine", &SyncTemplate::engine),
                                def("destination_ids", &SyncTemplate::destination_ids),
                                def("schedule", &SyncTemplate::schedule), def("triggers", &SyncTemplate::triggers),
                                def("network", &SyncTemplate::network), def("selective", &SyncTemplate::selective),
                                def("retention", &SyncTemplate::retention), def("notify", &SyncTemplate::notify),
                                def("resumable", &SyncTemplate::resumable))
        .settings_rules();
}

// The whole of "sync_jobs.toml".
struct SyncJobsFile {
    std::vector<SyncJob> sync_jobs;
    std::vector<MirrorConfig> mirrors;
    std::vector<BulkCloneAccount> bulk_clone_accounts;
    std::vector<SyncTemplate> templates;

    bool operator==(const SyncJobsFile&) const = default;
};

constexpr auto record_fields(const SyncJobsFile*) {
    using namespace records;
    return record<SyncJobsFile>("SyncJobsFile", def("sync_jobs", &SyncJobsFile::sync_jobs),
                                def("mirrors", &SyncJobsFile::mirrors),
                                def("bulk_clone_accounts", &SyncJobsFile::bulk_clone_accounts),
                                def("templates", &SyncJobsFile::templates))
        .settings_rules();
}

// "sync_jobs.toml" in the sync data folder (state::sync_state_dir). Throws that folder's AppError.
std::filesystem::path sync_jobs_path();

// The file as it is now. A missing file (or one whose status cannot be read) gives four empty
// lists. Throws AppError: the folder's, Io when the file exists but cannot be read, TomlDe
// ("toml parse error: {}" around the reader's text with line and column) when it does not read
// as a SyncJobsFile. A damaged file is left where it is for the user to mend: the message names
// what is wrong, and no save replaces it (see save_sync_jobs).
SyncJobsFile load_sync_jobs();

// Replaces the whole file with `file` in one step (a temporary sibling renamed over it), under the
// file's cross-process lock and one lock of this process. Refuses to write over a file that exists
// but cannot be read (Io) or does not read as a SyncJobsFile (TomlDe, as load_sync_jobs), so a
// damaged file is never replaced by what a caller made without it. Throws AppError: the folder's,
// TomlSer when a text cannot be written as TOML, Io.
void save_sync_jobs(const SyncJobsFile& file);

// Loads the newest file, lets `apply` change it and saves it, holding the file's lock from the
// load to the save so that no other save comes in between and is undone. Returns what was saved.
// Throws what load_sync_jobs, `apply` and save_sync_jobs throw (nothing is written then).
SyncJobsFile change_sync_jobs(const std::function<void(SyncJobsFile&)>& apply);

}  // namespace qm::sync
