/*
 * Passes benchmark timings, test outcomes and drift baselines between callers and the toolbox's
 * trackers. Arguments are read first and then copied into a closure for answer_job, so an
 * exception while reading one means that no job starts. Listing the drift baselines is the
 * exception: it takes no arguments and answers directly.
 */
#include "features/toolbox/commands/tracker_commands.hpp"

#include <cstdint>
#include <optional>
#include <string>

#include "core/call/answer_job.hpp"
#include "core/call/args.hpp"
#include "core/call/record_answer.hpp"
#include "features/toolbox/trackers/benchmarks.hpp"
#include "features/toolbox/trackers/drift.hpp"

namespace qm::toolbox::commands {

// The label may be absent and is handed on as such; the duration is a floating-point number, so
// 12.5 ms keeps its fraction.
call::Answer bench_perf_record(call::Call& call) {
    call::Args args(call);
    const auto id = args.req<std::string>("benchId");
    const auto duration = args.req<double>("durationMs");
    const auto label = args.opt<std::string>("label");
    return call::answer_job([=] { return toolbox::bench_perf_record(id, duration, label); });
}

// Answers null, since the closure returns nothing; a caller that wants to see the effect of the
// budget asks bench_perf_report.
call::Answer bench_perf_set_budget(call::Call& call) {
    call::Args args(call);
    const auto id = args.req<std::string>("benchId");
    const auto budget = args.req<double>("budgetMs");
    return call::answer_job([=] { toolbox::bench_perf_set_budget(id, budget); });
}

call::Answer bench_perf_report(call::Call& call) {
    const auto id = call::Args(call).req<std::string>("benchId");
    return call::answer_job([=] { return toolbox::bench_perf_build_report(id); });
}

call::Answer flaky_test_record(call::Call& call) {
    call::Args args(call);
    const auto id = args.req<std::string>("testId");
    const auto passed = args.req<bool>("passed");
    return call::answer_job([=] { return toolbox::flaky_test_record(id, passed); });
}

call::Answer flaky_test_top(call::Call& call) {
    const auto limit = call::Args(call).req<std::uint32_t>("limit");
    return call::answer_job([=] { return toolbox::flaky_test_top(limit); });
}

// The name is a plain text, whereas the path goes through the path reader.
call::Answer drift_capture(call::Call& call) {
    call::Args args(call);
    const auto name = args.req<std::string>("name");
    const auto path = args.path("path");  // relative paths stay relative to the program's folder
    return call::answer_job([=] { return toolbox::drift_capture(name, path); });
}

call::Answer drift_baselines(call::Call&) { return call::record_answer(toolbox::drift_baselines()); }

call::Answer drift_check(call::Call& call) {
    const auto id = call::Args(call).req<std::string>("id");
    return call::answer_job([=] { return toolbox::drift_check(id); });
}

// Changes the baseline, where drift_check compares against it, so the two must not be swapped
// although they take the same id.
call::Answer drift_reconcile(call::Call& call) {
    const auto id = call::Args(call).req<std::string>("id");
    return call::answer_job([=] { return toolbox::drift_reconcile(id); });
}

}  // namespace qm::toolbox::commands
