/*
 * Answers repository reports through a cache. A handler settles its parameters, builds a key from
 * them and supplies a closure that computes the report; cached_answer joins these for a single
 * repository, while the fleet report does the same by hand for a list. Reports drawn from the
 * history store bring its index up to date before querying. For a single repository the path goes
 * to the cache beside the key, so the keys built here needn't name it. Progress sinks are made
 * while the call is at hand and travel inside the closure.
 */
#include "features/insights/commands/insight_commands.hpp"

#include <algorithm>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "core/platform/time_text.hpp"
#include "core/records/json_value_writer.hpp"
#include "core/records/record.hpp"
#include "features/analytics/history_indexer.hpp"
#include "features/analytics/repo_reports.hpp"
#include "features/analytics/store.hpp"
#include "features/analytics/store_queries.hpp"
#include "features/insights/bus_factor.hpp"
#include "features/insights/cached_insight.hpp"
#include "features/insights/fleet_overview.hpp"
#include "features/insights/helper_jobs.hpp"
#include "features/insights/tech_debt.hpp"
#include "git/snapshot_tree.hpp"

namespace qm::insights::commands {
namespace {

// Failed jobs read "repo insights join error: {}".
constexpr std::string_view kJobName = "repo insights";

// The index's progress goes to the window while a report waits for it: a first index of a long
// history takes a while.
analytics::SyncProgressSink progress_to(std::shared_ptr<call::AppHandle> app) {
    // Without an app there is no window to tell, and the caller gets a default-made sink.
    if (!app) return {};
    // The closure holds its own share of the handle, so the handle stays alive for as long as the
    // sink does.
    return [app = std::move(app)](const analytics::AnalyticsSyncProgress& p) {
        call::emit_record(*app, analytics::kSyncProgressEvent, p);
    };
}

// A report of the history index: the repository's new commits indexed first (their progress
// sent as the index goes), then the query on the store under its lock.
template <class Query>
auto from_store(const std::string& path, const analytics::SyncProgressSink& progress, Query query) {
    // Has to finish before the query, which would otherwise miss the newest commits. It also runs
    // before with_analytics_store is entered, so this function doesn't hold the store during the
    // indexing.
    analytics::analytics_sync_repo(path, progress);
    return analytics::with_analytics_store([&](sqlite::Database& db) { return query(db); });
}

// Runs the report of one repository through the cache on the blocking pool and answers it.
template <class T, class Compute>
call::Answer cached_answer(std::string key, std::string path, Compute compute) {
    // Key, path and computation are moved into the job, which therefore refers to nothing in this
    // function's frame. The inner lambda can capture by reference because it is used while the
    // job's own closure is alive. That closure is const when called, so `compute` must be callable
    // as const: a mutable lambda would not compile.
    return call::record_answer(call::named_blocking_job(kJobName, [key = std::move(key), path = std::move(path),
                                                                      compute = std::move(compute)] {
        // The path is used twice: in the list of repositories the report belongs to, and as the
        // argument of the computation.
        return insights::cached_insight<T>(key, {path}, [&] { return compute(path); });
    }));
}

}  // namespace

call::Answer repo_insights_bus_factor(call::Call& call) {
    call::Args a(call);
    auto path = a.repo("path");
    const std::uint32_t window_days = a.opt<std::uint32_t>("windowDays").value_or(180);
    // Clamped before the key is built, so requests that come to the same cutoff share a key: 150
    // and 99 both become 99, and 0 becomes 1.
    const float cutoff = std::clamp(a.opt<float>("cutoffPct").value_or(50.0f), 1.0f, 99.0f);
    const std::string key = insights::bus_factor_key(window_days, cutoff);
    // `call.app` is read here, in the handler, and only the finished sink goes along; the job
    // never touches `call`.
    return cached_answer<insights::BusFactorReport>(key, path, [=, progress = progress_to(call.app)](const std::string& p) {
        return insights::bus_factor_report(p, window_days, cutoff, time_text::unix_now(), progress);
    });
}

call::Answer repo_insights_global(call::Call& call) {
    call::Args a(call);
    auto repos = a.repos("repos");
    const std::uint32_t window_days = a.opt<std::uint32_t>("windowDays").value_or(30);
    // Must stay ahead of the job below, whose capture moves `repos` away and would leave an empty
    // list to build the key from.
    std::string key = insights::global_analytics_key(window_days, repos);
    // Written out because cached_answer takes a single path; here the cache is given the whole
    // list of repositories. No progress sink is passed, so this handler sends no progress to the
    // window.
    return call::record_answer(call::named_blocking_job(kJobName, [key = std::move(key), repos = std::move(repos),
                                                                      window_days] {
        return insights::cached_insight<insights::GlobalAnalytics>(
            key, repos, [&] { return insights::fleet_overview(repos, window_days); });
    }));
}

call::Answer repo_insights_tech_debt(call::Call& call) {
    call::Args a(call);
    auto path = a.repo("path");
    const std::uint32_t window_days = a.opt<std::uint32_t>("windowDays").value_or(90);
    return cached_answer<insights::TechDebtReport>(insights::tech_debt_key(window_days), path, [=](const std::string& p) {
        // Taken inside the computation, so it is the time the report is really worked out. It is
        // not part of the key: two requests a minute apart with the same window use the same key.
        // The helper job and the local computation get the same value.
        const std::int64_t now = time_text::unix_now();
        return insights::from_history_helper<insights::TechDebtReport>(
            p, insights::kTechDebtJob, {{"window_days", window_days}, {"now", now}},
            [&] { return insights::tech_debt_report(p, window_days, now); });
    });
}

call::Answer repo_insights_dora_metrics(call::Call& call) {
    call::Args a(call);
    auto path = a.repo("path");
    const std::uint32_t window_days = a.opt<std::uint32_t>("windowDays").value_or(90);
    return cached_answer<analytics::DoraMetrics>(insights::dora_metrics_key(window_days), path,
                                                 [=, progress = progress_to(call.app)](const std::string& p) {
        // The reference captures are sound because from_store calls the query before it returns,
        // while `p` and the window are still in scope.
        return from_store(p, progress, [&](sqlite::Database& db) { return analytics::dora_metrics_from_store(db, p, window_days); });
    });
}

call::Answer repo_insights_compare_last_week(call::Call& call) {
    auto path = call::Args(call).repo("path");
    // There are no parameters to tell reports apart, so the key is a constant and only the path
    // differs between repositories.
    return cached_answer<analytics::CompareLastWeek>(std::string(insights::kCompareLastWeekKey), path,
                                                     [progress = progress_to(call.app)](const std::string& p) {
        return from_store(p, progress, [&](sqlite::Database& db) { return analytics::store_compare_last_week(db, p); });
    });
}

call::Answer repo_insights_trends(call::Call& call) {
    call::Args a(call);
    auto path = a.repo("path");
    const std::string bucket = a.opt<std::string>("bucket").value_or("week");
    const std::optional<std::uint32_t> days = a.opt<std::uint32_t>("windowDays");
    const std::optional<std::string> email = a.opt<std::string>("authorEmail");
    // A window of 0 days is raised to 1, giving 86,400 seconds. The widening to 64 bits comes
    // before the multiplication: 50,000 days are 4,320,000,000 seconds, more than 32 bits hold.
    // With no window given the value is 7,776,000, which is 90 days, so leaving it out and asking
    // for 90 come to the same thing.
    const std::int64_t window_secs = days ? std::int64_t{std::max<std::uint32_t>(*days, 1)} * 86'400 : 7'776'000;
    // Compared exactly: "Month" or "" mean weeks.
    const analytics::Granularity granularity = bucket == "day"     ? analytics::Granularity::day
                                               : bucket == "month" ? analytics::Granularity::month
                                                                   : analytics::Granularity::week;
    // Built from the granularity that was chosen and not from the text received, so "week",
    // "Month" and a missing bucket don't produce separate keys.
    const std::string key =
        insights::trends_series_key(analytics::granularity_label(granularity), window_secs, email.value_or(""));
    return cached_answer<analytics::TrendSeries>(key, path, [=, progress = progress_to(call.app)](const std::string& p) {
        return from_store(p, progress, [&](sqlite::Database& db) {
            return analytics::store_trend_series(db, p, granularity, window_secs, email);
        });
    });
}

call::Answer repo_insights_hot_cold(call::Call& call) {
    call::Args a(call);
    auto path = a.repo("path");
    const std::uint32_t window_days = a.opt<std::uint32_t>("windowDays").value_or(30);
    const std::uint32_t top_n = a.opt<std::uint32_t>("topN").value_or(30);
    // The two steps of from_store are spelled out here because reading the tree has to fall
    // between them.
    return cached_answer<analytics::HotColdReport>(insights::hot_cold_key(window_days, top_n), path,
                                                   [=, progress = progress_to(call.app)](const std::string& p) {
        // The tree is read before the store's lock is taken: other reports need not wait for it.
        analytics::analytics_sync_repo(p, progress);
        // The paths in HEAD's tree, handed to the query so that it has the tracked files beside
        // what the store knows of their history.
        const std::vector<std::string> tracked = git::head_file_paths(p);
        return analytics::with_analytics_store([&](sqlite::Database& db) {
            return analytics::store_hot_cold_files(db, p, window_days, top_n, tracked);
        });
    });
}

call::Answer repo_insights_large_files(call::Call& call) {
    call::Args a(call);
    auto path = a.repo("path");
    // The 0 that stands for "not given" goes into the key as it is; the scan replaces it with the
    // real threshold later, out of the key's sight.
    const std::uint64_t threshold = a.opt<std::uint64_t>("thresholdBytes").value_or(0);
    const std::uint32_t top_n = a.opt<std::uint32_t>("topN").value_or(50);
    return cached_answer<analytics::LargeFilesReport>(insights::large_files_key(threshold, top_n), path,
                                                      [=](const std::string& p) {
        return analytics::large_files_scan(p, threshold, top_n);  // 0 is its default threshold
    });
}

call::Answer repo_insights_health_score(call::Call& call) {
    call::Args a(call);
    auto path = a.repo("path");
    const std::optional<analytics::HealthInputs2> inputs = a.opt<analytics::HealthInputs2>("inputs");
    // The inputs as received name the report: absent and an empty object are two keys.
    const std::string key = insights::health_score_key(inputs ? records::to_json(*inputs) : std::string());
    return cached_answer<analytics::HealthScore>(key, path, [=](const std::string& p) {
        const std::int64_t now = time_text::unix_now();
        // Missing inputs are sent to the helper as JSON null and given ones as their object, so
        // the two cases stay distinct there, as they do in the key. The local computation gets the
        // optional itself.
        const nlohmann::json given = inputs ? records::to_value(*inputs) : nlohmann::json();
        return insights::from_history_helper<analytics::HealthScore>(p, insights::kHealthJob, {{"inputs", given}, {"now", now}},
                                                                     [&] { return insights::health_report(p, inputs, now); });
    });
}

}  // namespace qm::insights::commands
