// The insight reports: written key order, null for a value that is absent or not finite, and
// reading them back from a cache (extra keys skipped, required ones enforced).
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "core/records/record.hpp"
#include "features/insights/fleet_records.hpp"

namespace qm::insights {
namespace {

// Gives the full text of the error with its line and column, or an empty string when the text
// reads. An expected "" in a table therefore means success.
template <class T>
std::string failure(const char* text) {
    try {
        (void)records::from_json<T>(text);
        return {};
    } catch (const records::ReadError& e) {
        return e.what();
    }
}

// JSON has no way to write NaN, so the writer has to turn it into null.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(FleetRecords, WrittenInDeclarationOrderWithNullForWhatIsAbsent) {
    struct Case {
        // Written while the table is being built, so each row pairs finished text with the text
        // expected. The expected side pins the number format too: 100.0f keeps its ".0", and 0.1f
        // is written as 0.1, not with the digits of its binary value. A count of 0 stays 0, while
        // an absent one is null.
        std::string written;
        const char* expected;
    } cases[] = {
        {records::to_json(BusFactorReport{"/r", 90, 10, {{"Amy", "a@x", 7, 100, 5, -1, 2, 70.5f}}, 1, kNaN, 0.25f,
                                          70.5f, 100.0f}),
         R"({"repo_path":"/r","window_days":90,"total_commits":10,"contributors":[{"author":"Amy","email":"a@x",)"
         R"("commits":7,"additions":100,"deletions":5,"first_ts":-1,"last_ts":2,"share_pct":70.5}],"bus_factor":1,)"
         R"("bus_factor_cutoff_pct":null,"gini":0.25,"top1_share_pct":70.5,"top3_share_pct":100.0})"},
        {records::to_json(GlobalAnalytics{}),
         R"({"repos":0,"total_commits_window":0,"total_additions_window":0,"total_deletions_window":0,)"
         R"("mean_health_score":0.0,"worst_health_repo":null,"worst_health_score":0,"best_health_repo":null,)"
         R"("best_health_score":0,"repos_with_lfs_suggestions":0,"per_repo":[]})"},
        {records::to_json(RepoCard{"/r", "r", 88, "B", 1, 2, 3, std::nullopt, 0.1f, std::nullopt, 0}),
         R"({"repo_path":"/r","name":"r","health_score":88,"health_grade":"B","commits_window":1,)"
         R"("additions_window":2,"deletions_window":3,"hot_top_file":null,"deployment_frequency_per_day":0.1,)"
         R"("change_failure_rate":null,"large_files_over_threshold":0})"},
        {records::to_json(HealthInputs2{.build_status = "passing"}),
         R"({"build_status":"passing","coverage_percent":null,"open_pr_count":null,"oldest_open_pr_age_days":null,)"
         R"("security_findings_high":null,"security_findings_medium":null,"doc_freshness_days":null})"},
        {records::to_json(TimelineBucket{"2026-W01", 1, 2, 0, {}, std::nullopt}),
         R"({"key":"2026-W01","start_ts":1,"end_ts":2,"count":0,"authors":[],"top_author":null})"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.written, c.expected);

    // The count says 2 repositories but a single card follows: neither writing nor reading
    // compares the two. The card mixes present and absent optional values, so both kinds have to
    // survive the round trip. Its fractions, 61.5 and 0.5, are exact in binary, which makes plain
    // equality fair.
    const GlobalAnalytics fleet{2, 3, 4, 5, 61.5f, "/worst", 10, "/best", 99, 1,
                                {{"/a", "a", std::nullopt, std::nullopt, 1, 1, 1, "src/x", std::nullopt, 0.5f, 2}}};
    EXPECT_EQ(records::from_json<GlobalAnalytics>(records::to_json(fleet)), fleet);
}

TEST(FleetRecords, ReadingCachedReportsAndInputs) {
    struct Case {
        // Columns count from 1 and point at the last character read. In {"repo_path":"/r"} the
        // closing brace is character 18, where a missing field is noticed. A wrong type is
        // reported at the end of the value, as with "high" ending at column 26, and a duplicate at
        // the end of the second key, column 34, before its value is looked at.
        std::string got;
        // When several required keys are absent, the error names the first in declaration order: a
        // report with nothing but `repo_path` fails on `window_days`. Absent optional keys are
        // passed over, so the card without `health_score` fails on `deletions_window`.
        const char* expected;
    } cases[] = {
        // the health inputs: any subset, a key of a newer build skipped
        {failure<HealthInputs2>(R"({"build_status":"failing"})"), ""},
        {failure<HealthInputs2>(R"({"coverage_percent":"high"})"),
         "invalid type: string \"high\", expected f32 at line 1 column 26"},
        {failure<HealthInputs2>(R"({"open_pr_count":1,"open_pr_count":2})"),
         "duplicate field `open_pr_count` at line 1 column 34"},
        {failure<HealthInputs2>(R"({"zzz":1})"), ""},
        // a cached report needs its keys; one from a newer build with more of them still reads
        {failure<BusFactorReport>(R"({"repo_path":"/r","window_days":1,"total_commits":0,"contributors":[],)"
                                  R"("bus_factor":0,"bus_factor_cutoff_pct":50,"gini":0,"top1_share_pct":0,)"
                                  R"("top3_share_pct":0,"newer":true})"),
         ""},
        {failure<BusFactorReport>(R"({"repo_path":"/r"})"), "missing field `window_days` at line 1 column 18"},
        {failure<ContributorRow>(R"({"author":"a","email":"e","commits":1,"additions":1,"deletions":1,"first_ts":0,)"
                                 R"("last_ts":0})"),
         "missing field `share_pct` at line 1 column 91"},
        // the optional repository names of the fleet view may be missing
        {failure<GlobalAnalytics>(R"({"repos":0,"total_commits_window":0,"total_additions_window":0,)"
                                  R"("total_deletions_window":0,"mean_health_score":0,"worst_health_score":0,)"
                                  R"("best_health_score":0,"repos_with_lfs_suggestions":0,"per_repo":[]})"),
         ""},
        {failure<RepoCard>(R"({"repo_path":"/r","name":"r","commits_window":1,"additions_window":1})"),
         "missing field `deletions_window` at line 1 column 69"},
    };
    // Compares whole texts, position included, so reformatting a JSON literal in the table means
    // counting its columns again.
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

}  // namespace
}  // namespace qm::insights
