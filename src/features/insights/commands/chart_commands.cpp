#include "features/insights/commands/chart_commands.hpp"

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/insights/charts/history_charts.hpp"
#include "features/insights/charts/pr_aging.hpp"
#include "features/insights/viz_request_records.hpp"

namespace qm::commands_viz_views {

using namespace insights::charts;

ipc::Answer viz_calendar_heatmap(ipc::Call& call) {
    ipc::Args a(call);
    auto path = a.repo("path");
    auto days = a.opt<std::int64_t>("daysBack").value_or(365);
    return ipc::record_answer(commands::blocking_job([=] { return calendar_heatmap(path, days); }));
}

ipc::Answer viz_file_tree_heatmap(ipc::Call& call) {
    ipc::Args a(call);
    auto path = a.repo("path");
    auto days = a.opt<std::int64_t>("daysBack").value_or(90);
    return ipc::record_answer(commands::blocking_job([=] { return file_tree_heatmap(path, days); }));
}

ipc::Answer viz_author_heatmap(ipc::Call& call) {
    ipc::Args a(call);
    auto path = a.repo("path");
    auto days = a.opt<std::int64_t>("daysBack").value_or(90);
    auto top = a.opt<std::uint64_t>("topFiles").value_or(40);
    return ipc::record_answer(commands::blocking_job([=] { return author_heatmap(path, days, top); }));
}

ipc::Answer viz_contribution_waterfall(ipc::Call& call) {
    ipc::Args a(call);
    auto path = a.repo("path");
    auto weeks = a.opt<std::int64_t>("weeksBack").value_or(26);
    return ipc::record_answer(commands::blocking_job([=] { return contribution_waterfall(path, weeks); }));
}

ipc::Answer viz_velocity_chart(ipc::Call& call) {
    ipc::Args a(call);
    auto path = a.repo("path");
    auto weeks = a.opt<std::int64_t>("weeksBack").value_or(26);
    return ipc::record_answer(commands::blocking_job([=] { return velocity_chart(path, weeks); }));
}

ipc::Answer viz_freshness_map(ipc::Call& call) {
    auto path = ipc::Args(call).repo("path");
    return ipc::record_answer(commands::blocking_job([=] { return freshness_map(path); }));
}

ipc::Answer viz_pr_aging(ipc::Call& call) {
    auto req = ipc::Args(call).req<insights::PrAgingReq>("req");
    return ipc::record_answer(pr_aging_buckets(req.now_ts, req.opened_timestamps));
}

}  // namespace qm::commands_viz_views
