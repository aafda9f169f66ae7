#include "features/analytics/commands/analytics_commands.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/call/answer_job.hpp"
#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/analytics/delight_records.hpp"
#include "features/analytics/team_analytics.hpp"

namespace qm::commands_analytics {
namespace an = qm::analytics;
using commands::answer_job;

ipc::Answer analytics_goals_get(ipc::Call&) {
    return answer_job([] { return an::analytics_file().goals; });
}

ipc::Answer analytics_goals_set(ipc::Call& call) {
    return answer_job([goals = ipc::Args(call).req<an::WeeklyGoals>("goals")] {
        return an::change_analytics_file([&](an::AnalyticsFile& f) { f.goals = goals; }).goals;
    });
}

ipc::Answer analytics_kpi_list(ipc::Call&) {
    return answer_job([] { return an::analytics_file().kpis; });
}

ipc::Answer analytics_kpi_upsert(ipc::Call& call) {
    return answer_job([kpi = ipc::Args(call).req<an::CustomKpi>("kpi")] {
        return an::change_analytics_file([&](an::AnalyticsFile& f) {
                   for (auto& k : f.kpis) {
                       if (k.id == kpi.id) {
                           k = kpi;
                           return;
                       }
                   }
                   f.kpis.push_back(kpi);
               })
            .kpis;
    });
}

ipc::Answer analytics_kpi_remove(ipc::Call& call) {
    return answer_job([id = ipc::Args(call).req<std::string>("id")] {
        return an::change_analytics_file([&](an::AnalyticsFile& f) {
                   std::erase_if(f.kpis, [&](const an::CustomKpi& k) { return k.id == id; });
               })
            .kpis;
    });
}

ipc::Answer analytics_report_export(ipc::Call& call) {
    const ipc::Args args(call);
    auto req = args.req<an::ReportRequest>("req");
    req.repo = args.repo_in("req", req.repo);
    (void)args.abs_path_in("req", req.out_path);
    return answer_job([req = std::move(req)] { return an::analytics_report_export(req); });
}

ipc::Answer analytics_issue_cycle_time(ipc::Call& call) {
    const ipc::Args args(call);
    return answer_job([repo = args.repo("repo"), days = args.req<std::uint32_t>("days")] {
        return an::issue_cycle_time(repo, days);
    });
}

ipc::Answer analytics_pr_cycle_time(ipc::Call& call) {
    const ipc::Args args(call);
    return answer_job([repo = args.repo("repo"), days = args.req<std::uint32_t>("days")] {
        return an::pr_cycle_time(repo, days);
    });
}

ipc::Answer analytics_code_churn(ipc::Call& call) {
    const ipc::Args args(call);
    return answer_job([repo = args.repo("repo"), days = args.req<std::uint32_t>("days")] {
        return an::code_churn(repo, days);
    });
}

ipc::Answer analytics_velocity_burndown(ipc::Call& call) {
    const ipc::Args args(call);
    return answer_job([repo = args.repo("repo"), weeks = args.req<std::uint32_t>("weeks")] {
        return an::velocity_burndown(repo, weeks);
    });
}

ipc::Answer analytics_team_rollup(ipc::Call& call) {
    return answer_job([repos = ipc::Args(call).repos("repos")] { return an::team_rollup(repos); });
}

ipc::Answer analytics_risk_summary(ipc::Call& call) {
    const ipc::Args args(call);
    return answer_job([repo = args.repo("repo"), base = args.req<std::string>("base"),
                       head = args.req<std::string>("head")] { return an::risk_summary(repo, base, head); });
}

ipc::Answer analytics_branch_estimate(ipc::Call& call) {
    const ipc::Args args(call);
    return answer_job([repo = args.repo("repo"), branch = args.req<std::string>("branch")] {
        return an::branch_estimate(repo, branch);
    });
}

}  // namespace qm::commands_analytics
