/*
 * Connects incoming calls to the analytics functions: a handler reads what it needs from the Call
 * and gives answer_job a lambda that produces the answer. Arguments are read in the handler or in
 * the lambda's captures, before answer_job is entered, so a read that throws leaves no job behind.
 * Goals and KPIs live in one AnalyticsFile, read through analytics_file and altered through
 * change_analytics_file.
 */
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

namespace qm::analytics::commands {
namespace an = qm::analytics;
using call::answer_job;

call::Answer analytics_goals_get(call::Call&) {
    return answer_job([] { return an::analytics_file().goals; });
}

call::Answer analytics_goals_set(call::Call& call) {
    return answer_job([goals = call::Args(call).req<an::WeeklyGoals>("goals")] {
        // Answers with the goals of the file that change_analytics_file returns, not with the
        // argument.
        return an::change_analytics_file([&](an::AnalyticsFile& f) { f.goals = goals; }).goals;
    });
}

call::Answer analytics_kpi_list(call::Call&) {
    return answer_job([] { return an::analytics_file().kpis; });
}

call::Answer analytics_kpi_upsert(call::Call& call) {
    return answer_job([kpi = call::Args(call).req<an::CustomKpi>("kpi")] {
        return an::change_analytics_file([&](an::AnalyticsFile& f) {
                   // A KPI with a known id is replaced in place and keeps its position; a new id
                   // goes to the end. With ids a and b stored, sending b changes the second entry
                   // and sending c adds a third. The return leaves only this callback, so the job
                   // still answers with the list.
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

call::Answer analytics_kpi_remove(call::Call& call) {
    return answer_job([id = call::Args(call).req<std::string>("id")] {
        // Removes every KPI with the id. An unknown id changes nothing and is no error here; the
        // answer is then the list as it stood.
        return an::change_analytics_file([&](an::AnalyticsFile& f) {
                   std::erase_if(f.kpis, [&](const an::CustomKpi& k) { return k.id == id; });
               })
            .kpis;
    });
}

call::Answer analytics_report_export(call::Call& call) {
    const call::Args args(call);
    auto req = args.req<an::ReportRequest>("req");
    // The request continues with the path repo_in gives back, whereas the result of abs_path_in is
    // dropped. Both must run before req is moved into the job.
    req.repo = args.repo_in("req", req.repo);
    (void)args.abs_path_in("req", req.out_path);
    return answer_job([req = std::move(req)] { return an::analytics_report_export(req); });
}

call::Answer analytics_issue_cycle_time(call::Call& call) {
    const call::Args args(call);
    // The captures hold their own values, so the job keeps no reference to `args` or `call`.
    return answer_job([repo = args.repo("repo"), days = args.req<std::uint32_t>("days")] {
        return an::issue_cycle_time(repo, days);
    });
}

call::Answer analytics_pr_cycle_time(call::Call& call) {
    const call::Args args(call);
    return answer_job([repo = args.repo("repo"), days = args.req<std::uint32_t>("days")] {
        return an::pr_cycle_time(repo, days);
    });
}

call::Answer analytics_code_churn(call::Call& call) {
    const call::Args args(call);
    return answer_job([repo = args.repo("repo"), days = args.req<std::uint32_t>("days")] {
        return an::code_churn(repo, days);
    });
}

call::Answer analytics_velocity_burndown(call::Call& call) {
    const call::Args args(call);
    // The span is counted in weeks here and passed on unconverted, unlike the `days` of the
    // handlers above.
    return answer_job([repo = args.repo("repo"), weeks = args.req<std::uint32_t>("weeks")] {
        return an::velocity_burndown(repo, weeks);
    });
}

call::Answer analytics_team_rollup(call::Call& call) {
    return answer_job([repos = call::Args(call).repos("repos")] { return an::team_rollup(repos); });
}

call::Answer analytics_risk_summary(call::Call& call) {
    const call::Args args(call);
    // Captures are initialised in the order written, so when several reads would throw, the first
    // of repo, base and head decides the error.
    return answer_job([repo = args.repo("repo"), base = args.ref_name("base"),
                       head = args.ref_name("head")] { return an::risk_summary(repo, base, head); });
}

call::Answer analytics_branch_estimate(call::Call& call) {
    const call::Args args(call);
    // The branch is read with ref_name, like base and head above, not as a plain string.
    return answer_job([repo = args.repo("repo"), branch = args.ref_name("branch")] {
        return an::branch_estimate(repo, branch);
    });
}

}  // namespace qm::analytics::commands
