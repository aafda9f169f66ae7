#include "features/toolbox/commands/tracker_commands.hpp"

#include <cstdint>
#include <optional>
#include <string>

#include "core/call/answer_job.hpp"
#include "core/call/args.hpp"
#include "core/call/record_answer.hpp"
#include "features/toolbox/trackers/benchmarks.hpp"
#include "features/toolbox/trackers/drift.hpp"

namespace qm::commands_toolbox {

ipc::Answer bench_perf_record(ipc::Call& call) {
    ipc::Args args(call);
    const auto id = args.req<std::string>("benchId");
    const auto duration = args.req<double>("durationMs");
    const auto label = args.opt<std::string>("label");
    return commands::answer_job([=] { return toolbox::bench_perf_record(id, duration, label); });
}

ipc::Answer bench_perf_set_budget(ipc::Call& call) {
    ipc::Args args(call);
    const auto id = args.req<std::string>("benchId");
    const auto budget = args.req<double>("budgetMs");
    return commands::answer_job([=] { toolbox::bench_perf_set_budget(id, budget); });
}

ipc::Answer bench_perf_report(ipc::Call& call) {
    const auto id = ipc::Args(call).req<std::string>("benchId");
    return commands::answer_job([=] { return toolbox::bench_perf_build_report(id); });
}

ipc::Answer flaky_test_record(ipc::Call& call) {
    ipc::Args args(call);
    const auto id = args.req<std::string>("testId");
    const auto passed = args.req<bool>("passed");
    return commands::answer_job([=] { return toolbox::flaky_test_record(id, passed); });
}

ipc::Answer flaky_test_top(ipc::Call& call) {
    const auto limit = ipc::Args(call).req<std::uint32_t>("limit");
    return commands::answer_job([=] { return toolbox::flaky_test_top(limit); });
}

ipc::Answer drift_capture(ipc::Call& call) {
    ipc::Args args(call);
    const auto name = args.req<std::string>("name");
    const auto path = args.path("path");  // relative paths stay relative to the program's folder
    return commands::answer_job([=] { return toolbox::drift_capture(name, path); });
}

ipc::Answer drift_baselines(ipc::Call&) { return ipc::record_answer(toolbox::drift_baselines()); }

ipc::Answer drift_check(ipc::Call& call) {
    const auto id = ipc::Args(call).req<std::string>("id");
    return commands::answer_job([=] { return toolbox::drift_check(id); });
}

ipc::Answer drift_reconcile(ipc::Call& call) {
    const auto id = ipc::Args(call).req<std::string>("id");
    return commands::answer_job([=] { return toolbox::drift_reconcile(id); });
}

}  // namespace qm::commands_toolbox
