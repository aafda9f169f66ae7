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

LowPowerState low_power_state() { return {.enabled = bandwidth_history_snapshot().low_power_mode}; }

}  // namespace

ipc::Answer low_power_get(ipc::Call&) {
    return qm::commands::answer_job([] { return low_power_state(); });
}

ipc::Answer low_power_set(ipc::Call& call) {
    const bool enabled = ipc::Args(call).req<bool>("enabled");
    qm::commands::blocking_job([enabled] {
        bandwidth_history_change([&](BandwidthHistory& h) { h.low_power_mode = enabled; });
    });
    security::record_security_audit("perf", std::nullopt, "low-power-mode", enabled ? "enabled" : "disabled");
    return ipc::record_answer(LowPowerState{.enabled = enabled});
}

ipc::Answer bandwidth_snapshot(ipc::Call&) {
    return qm::commands::answer_job([] { return bandwidth_history_snapshot(); });
}

ipc::Answer bandwidth_reset(ipc::Call&) {
    return qm::commands::answer_job([] {
        bandwidth_history_change([](BandwidthHistory& h) {
            h.samples.clear();
            h.total_bytes_received = 0;
            h.total_bytes_sent = 0;
            h.total_ops = 0;
        });
    });
}

ipc::Answer odb_summary(ipc::Call& call) {
    auto repo = ipc::Args(call).repo("repo");
    return qm::commands::answer_job([repo] { return advanced::odb_summary(repo); });
}

ipc::Answer pack_mmap_status(ipc::Call& call) {
    auto repo = ipc::Args(call).repo("repo");
    return qm::commands::answer_job([repo] { return collect_pack_status(repo); });
}

ipc::Answer disk_usage_analyze(ipc::Call& call) {
    auto repo = ipc::Args(call).repo("repo");
    return qm::commands::answer_job([repo] { return disk_usage_scan(repo); });
}

ipc::Answer reflog_read(ipc::Call& call) {
    ipc::Args args(call);
    auto repo = args.repo("repo");
    const auto limit = args.req<std::uint64_t>("limit");
    return qm::commands::answer_job([repo, limit] {
        require_git_folder(repo);
        return git::read_head_reflog(repo, limit);
    });
}

ipc::Answer gc_schedule_get(ipc::Call&) {
    return qm::commands::answer_job([] { return gc_schedule_load(); });
}

ipc::Answer gc_schedule_set(ipc::Call& call) {
    ipc::Args args(call);
    const bool enabled = args.req<bool>("enabled");
    auto cadence = args.req<std::string>("cadence");
    const auto hour = args.req<std::uint32_t>("hour");
    return qm::commands::answer_job(
        [enabled, cadence, hour] { return advanced::gc_schedule_set(enabled, cadence, hour); });
}

ipc::Answer repo_repack(ipc::Call& call) {
    ipc::Args args(call);
    auto repo = args.repo("repo");
    const bool aggressive = args.req<bool>("aggressive");
    return qm::commands::answer_job([repo, aggressive] { return advanced::repo_repack(repo, aggressive); });
}

ipc::Answer sparse_checkout_status(ipc::Call& call) {
    auto repo = ipc::Args(call).repo("repo");
    return qm::commands::answer_job([repo] { return read_sparse_status(repo); });
}

ipc::Answer sparse_checkout_enable(ipc::Call& call) {
    ipc::Args args(call);
    auto repo = args.repo("repo");
    const bool cone = args.req<bool>("coneMode");
    return qm::commands::answer_job([repo, cone] { return advanced::sparse_checkout_enable(repo, cone); });
}

ipc::Answer sparse_checkout_set_patterns(ipc::Call& call) {
    ipc::Args args(call);
    auto repo = args.repo("repo");
    auto patterns = args.req<std::vector<std::string>>("patterns");
    return qm::commands::answer_job(
        [repo, patterns] { return advanced::sparse_checkout_set_patterns(repo, patterns); });
}

ipc::Answer sparse_checkout_disable(ipc::Call& call) {
    auto repo = ipc::Args(call).repo("repo");
    return qm::commands::answer_job([repo] { return advanced::sparse_checkout_disable(repo); });
}

ipc::Answer shallow_fetch_get(ipc::Call&) {
    return qm::commands::answer_job([] { return shallow_fetch_load(); });
}

ipc::Answer shallow_fetch_set(ipc::Call& call) {
    ipc::Args args(call);
    const bool enabled = args.req<bool>("enabled");
    const auto depth = args.req<std::uint32_t>("depth");
    return qm::commands::answer_job([enabled, depth] { return advanced::shallow_fetch_set(enabled, depth); });
}

ipc::Answer shallow_fetch_run(ipc::Call& call) {
    ipc::Args args(call);
    auto repo = args.repo("repo");
    auto remote = args.opt<std::string>("remote");
    // Git runs on this task, as every fetch does; the offline gate may queue it.
    return ipc::record_answer(advanced::shallow_fetch_run(repo, remote));
}

ipc::Answer incremental_fetch(ipc::Call& call) {
    ipc::Args args(call);
    auto repo = args.repo("repo");
    auto remote = args.opt<std::string>("remote");
    auto refspec = args.opt<std::string>("refspecFilter");
    return ipc::record_answer(advanced::incremental_fetch(repo, remote, refspec));
}

}  // namespace qm::advanced::commands
