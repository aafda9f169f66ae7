/*
 * Turns calls from the window into calls of the maintenance functions and their results into
 * answers. A handler first reads its arguments from the call, then copies them into a lambda that
 * a job runs, so the work does not refer back to the call. The low-power and bandwidth handlers
 * share one stored record, the bandwidth history. The two fetches that run Git skip the job and
 * answer directly.
 */
#include "features/advanced/maintenance/commands/maintenance_commands.hpp"

#include "core/call/answer_job.hpp"
#include "core/call/args.hpp"
#include "core/call/record_answer.hpp"
#include "features/advanced/bandwidth_history.hpp"
#include "features/advanced/maintenance/maintenance_runs.hpp"
#include "features/advanced/maintenance/preferences.hpp"
#include "features/advanced/maintenance/repo_git.hpp"
#include "features/advanced/maintenance/storage.hpp"
#include "features/security/audit.hpp"
#include "git/reflog.hpp"

namespace qm::advanced::commands {
namespace {

// The low-power switch is a field of the bandwidth history, so reading it takes a snapshot of that
// record.
LowPowerState low_power_state() { return {.enabled = bandwidth_history_snapshot().low_power_mode}; }

}  // namespace

call::Answer low_power_get(call::Call&) {
    return qm::call::answer_job([] { return low_power_state(); });
}

call::Answer low_power_set(call::Call& call) {
    const bool enabled = call::Args(call).req<bool>("enabled");
    // The change comes before the audit entry and the answer: an exception leaving this job skips
    // both, so neither reports a switch that was not saved.
    qm::call::blocking_job([enabled] {
        bandwidth_history_change([&](BandwidthHistory& h) { h.low_power_mode = enabled; });
    });
    security::record_security_audit("perf", std::nullopt, "low-power-mode", enabled ? "enabled" : "disabled");
    return call::record_answer(LowPowerState{.enabled = enabled});
}

call::Answer bandwidth_snapshot(call::Call&) {
    return qm::call::answer_job([] { return bandwidth_history_snapshot(); });
}

call::Answer bandwidth_reset(call::Call&) {
    return qm::call::answer_job([] {
        // The figures are cleared one by one because assigning a fresh BandwidthHistory would also
        // reset low_power_mode, which is kept in the same record.
        bandwidth_history_change([](BandwidthHistory& h) {
            h.samples.clear();
            h.total_bytes_received = 0;
            h.total_bytes_sent = 0;
            h.total_ops = 0;
        });
    });
}

call::Answer odb_summary(call::Call& call) {
    auto repo = call::Args(call).repo("repo");
    // The qualifier is needed: inside this namespace the plain name finds the command handler
    // itself, which hides the function of the same name one level up. The same holds for the other
    // advanced:: calls below.
    return qm::call::answer_job([repo] { return advanced::odb_summary(repo); });
}

call::Answer pack_mmap_status(call::Call& call) {
    auto repo = call::Args(call).repo("repo");
    return qm::call::answer_job([repo] { return collect_pack_status(repo); });
}

call::Answer disk_usage_analyze(call::Call& call) {
    auto repo = call::Args(call).repo("repo");
    return qm::call::answer_job([repo] { return disk_usage_scan(repo); });
}

call::Answer reflog_read(call::Call& call) {
    call::Args args(call);
    auto repo = args.repo("repo");
    const auto limit = args.req<std::uint64_t>("limit");
    // The folder check shares the job with the read and must come first; its result is not used,
    // so throwing is its way to stop the read.
    return qm::call::answer_job([repo, limit] {
        require_git_folder(repo);
        return git::read_head_reflog(repo, limit);
    });
}

call::Answer gc_schedule_get(call::Call&) {
    return qm::call::answer_job([] { return gc_schedule_load(); });
}

call::Answer gc_schedule_set(call::Call& call) {
    call::Args args(call);
    const bool enabled = args.req<bool>("enabled");
    auto cadence = args.req<std::string>("cadence");
    const auto hour = args.req<std::uint32_t>("hour");
    // Cadence and hour go on as parsed, and the answer is the schedule that the inner function
    // returns, not an echo of the arguments.
    return qm::call::answer_job(
        [enabled, cadence, hour] { return advanced::gc_schedule_set(enabled, cadence, hour); });
}

call::Answer repo_repack(call::Call& call) {
    call::Args args(call);
    auto repo = args.repo("repo");
    const bool aggressive = args.req<bool>("aggressive");
    return qm::call::answer_job([repo, aggressive] { return advanced::repo_repack(repo, aggressive); });
}

call::Answer sparse_checkout_status(call::Call& call) {
    auto repo = call::Args(call).repo("repo");
    return qm::call::answer_job([repo] { return read_sparse_status(repo); });
}

call::Answer sparse_checkout_enable(call::Call& call) {
    call::Args args(call);
    auto repo = args.repo("repo");
    const bool cone = args.req<bool>("coneMode");
    return qm::call::answer_job([repo, cone] { return advanced::sparse_checkout_enable(repo, cone); });
}

call::Answer sparse_checkout_set_patterns(call::Call& call) {
    call::Args args(call);
    auto repo = args.repo("repo");
    // An argument that is not a list of strings is dealt with here, before the job starts;
    // trimming and dropping blank patterns happens in the function called below.
    auto patterns = args.req<std::vector<std::string>>("patterns");
    return qm::call::answer_job(
        [repo, patterns] { return advanced::sparse_checkout_set_patterns(repo, patterns); });
}

call::Answer sparse_checkout_disable(call::Call& call) {
    auto repo = call::Args(call).repo("repo");
    return qm::call::answer_job([repo] { return advanced::sparse_checkout_disable(repo); });
}

call::Answer shallow_fetch_get(call::Call&) {
    return qm::call::answer_job([] { return shallow_fetch_load(); });
}

call::Answer shallow_fetch_set(call::Call& call) {
    call::Args args(call);
    const bool enabled = args.req<bool>("enabled");
    const auto depth = args.req<std::uint32_t>("depth");
    return qm::call::answer_job([enabled, depth] { return advanced::shallow_fetch_set(enabled, depth); });
}

call::Answer shallow_fetch_run(call::Call& call) {
    call::Args args(call);
    auto repo = args.repo("repo");
    // An absent remote stays empty here; advanced::shallow_fetch_run replaces it with "origin".
    auto remote = args.opt_ref_name("remote");
    // Git runs on this task, as every fetch does; the offline gate may queue it.
    return call::record_answer(advanced::shallow_fetch_run(repo, remote));
}

call::Answer incremental_fetch(call::Call& call) {
    call::Args args(call);
    auto repo = args.repo("repo");
    auto remote = args.opt_ref_name("remote");
    // Read as a plain string, unlike the remote, since a refspec such as
    // "main:refs/remotes/origin/main" is not a single ref name. advanced::incremental_fetch trims
    // it and refuses a leading "-".
    auto refspec = args.opt<std::string>("refspecFilter");
    return call::record_answer(advanced::incremental_fetch(repo, remote, refspec));
}

}  // namespace qm::advanced::commands
