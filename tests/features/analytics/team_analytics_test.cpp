/*
 * Checks the team figures against real git repositories built with chosen commit dates, and where
 * possible against what git itself counts. The helpers write dated commits and merges; the
 * functions under test then read that history through a path and a window in days or weeks. Since
 * the windows end at the present, most histories are placed relative to unix_now and not at fixed
 * dates. Cycle statistics, the risk score and the report writers are also tested on plain values,
 * without a repository.
 */
#include "features/analytics/team_analytics.hpp"

#include <cmath>

#include "core/error/app_error.hpp"
#include "core/platform/time_text.hpp"
#include "error_text.hpp"
#include "files.hpp"
#include "git_numstat.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"

namespace fs = std::filesystem;
using namespace qm::analytics;
using qm::test::CommitDates;
using qm::test::GitRepo;
using qm::test::TempEnv;

namespace {

constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 86400;

// Git's raw date form: the leading @ makes it read the number as seconds since the epoch, whatever
// its size.
std::string at(std::int64_t unix_seconds) { return fmt::format("@{} +0000", unix_seconds); }

// Stages the whole work tree, so files a test wrote beforehand go into the same commit. Empty
// commits are allowed, because a test may write content that is already there.
void commit_at(const GitRepo& repo, std::int64_t when, const std::string& file, const std::string& content,
               const std::string& message) {
    // Must stay alive until the commit below has run, as the dates apply for the lifetime of this
    // object.
    CommitDates dates(at(when));
    repo.write(file, content);
    repo.git({"add", "-A"});
    repo.git({"commit", "-q", "--allow-empty", "-m", message});
}

// A shorter result is the beginning of a longer one, so going from lines(10) to lines(8) is a diff
// of exactly two deletions, and from 8 to 13 exactly five additions.
std::string lines(int n, const std::string& word = "l") {
    std::string out;
    for (int i = 0; i < n; ++i) out += word + std::to_string(i) + "\n";
    return out;
}

// A merge of a branch whose last commit was made at `tip`, merged at `merged`.
void merge_at(const GitRepo& repo, const std::string& branch, std::int64_t tip, std::int64_t merged) {
    // The branch starts at the current commit and the merge goes back into main, which has to be
    // the repository's main branch. Without --no-ff git would only move main forward, and there
    // would be no merge commit to measure.
    repo.git({"checkout", "-q", "-b", branch});
    commit_at(repo, tip, branch + ".txt", "x\n", "work on " + branch);
    repo.git({"checkout", "-q", "main"});
    CommitDates dates(at(merged));
    repo.git({"merge", "-q", "--no-ff", branch, "-m", "merge " + branch});
}

}  // namespace

TEST(TeamAnalytics, CycleStatsRankByRoundedIndexes) {
    // The expected percentiles are the sorted values at index (n - 1) * p, rounded with halves
    // going up. For the ten values 0 to 9, p50 is index 4.5, so 5, and p90 is index 8.1, so 8; for
    // {1, 3} p50 is index 0.5, so the second value, 3.
    const struct {
        std::vector<float> in;
        CycleStats out;
    } cases[] = {
        {{}, {0, 0, 0, 0}},
        {{3.0f}, {1, 3.0f, 3.0f, 3.0f}},
        {{4, 1, 3, 2}, {4, 2.5f, 3, 4}},
        {{1, 3}, {2, 2, 3, 3}},
        {{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, {10, 4.5f, 5, 8}},
        {{2, NAN, 1}, {3, NAN, 2, NAN}},
    };
    for (const auto& c : cases) {
        const CycleStats got = cycle_stats(c.in);
        EXPECT_EQ(got.samples, c.out.samples);
        // NaN is not equal to itself, so these two fields need isnan where EXPECT_EQ would fail.
        // The median is still a number here: sorted, the values are 1, 2, NaN, and index 1 holds
        // 2.
        if (std::isnan(c.out.avg_hours)) {
            EXPECT_TRUE(std::isnan(got.avg_hours));
            EXPECT_TRUE(std::isnan(got.p90_hours));  // a value that is no number sorts last
        } else {
            EXPECT_EQ(got.avg_hours, c.out.avg_hours);
            EXPECT_EQ(got.p90_hours, c.out.p90_hours);
        }
        EXPECT_EQ(got.p50_hours, c.out.p50_hours);
    }
}

TEST(TeamAnalytics, ChurnAndVelocityCountWhatGitNumstatLists) {
    TempEnv env;
    GitRepo repo(env.root() / "r");
    const std::int64_t now = qm::time_text::unix_now();
    commit_at(repo, now - 9 * kDay, "hot.txt", lines(10), "add hot");
    commit_at(repo, now - 8 * kDay, "hot.txt", lines(8), "cut two");
    commit_at(repo, now - 7 * kDay, "hot.txt", lines(13) , "grow");
    // The length is given because the text contains a NUL byte, where a plain literal would end.
    // That byte also makes git treat the file as binary and list no line counts for it. The file
    // is committed together with b.txt.
    repo.write("blob.bin", std::string("\x00\x01", 2));
    commit_at(repo, now - 7 * kDay, "b.txt", "1\n2\n3\n4\n5\n", "binary and b");
    commit_at(repo, now - 6 * kDay, "a.txt", "1\n2\n3\n4\n5\n", "equal to b");
    merge_at(repo, "side", now - 5 * kDay, now - 4 * kDay);
    // More files than the result has rows, so the limit takes effect. f00.txt is written again
    // with two lines by the commit below.
    for (int i = 0; i < 60; ++i) repo.write(fmt::format("many/f{:02}.txt", i), "x\n");
    commit_at(repo, now - 3 * kDay, "many/f00.txt", "x\ny\n", "many files");

    const auto churn = code_churn(repo.path().string(), 30);
    ASSERT_EQ(churn.size(), kChurnRows);
    // Sorted by added plus deleted lines: hot.txt has 15 + 2 = 17, ahead of the two files with 5
    // each.
    EXPECT_EQ(churn[0], (FileChurn{"hot.txt", 3, 15, 2}));  // 10/0, 0/2, 5/0
    EXPECT_EQ(churn[1], (FileChurn{"a.txt", 1, 5, 0}));     // equal sums: path order
    EXPECT_EQ(churn[2], (FileChurn{"b.txt", 1, 5, 0}));
    bool binary_seen = false;
    for (const auto& c : churn) binary_seen = binary_seen || c.file == "blob.bin";
    EXPECT_FALSE(binary_seen);  // 0 lines: it sorts behind the 50 largest

    // Every commit and line of the window, as git counts them, lands in some week.
    const auto weeks = velocity_burndown(repo.path().string(), 2);
    std::uint64_t commits = 0, added = 0, deleted = 0;
    for (const auto& w : weeks) {
        commits += w.commits;
        added += w.additions;
        deleted += w.deletions;
    }
    // Git ends its output with a newline, hence the one added to the count. The merge commit is
    // included on both sides.
    EXPECT_EQ(std::to_string(commits) + "\n", repo.git({"rev-list", "--count", "--since=2.weeks.ago", "HEAD"}));
    std::uint64_t git_added = 0, git_deleted = 0;
    for (const auto& [oid, files] : qm::test::git_numstat(repo))
        for (const auto& [path, n] : files) {
            git_added += n.first;
            git_deleted += n.second;
        }
    EXPECT_EQ(added, git_added);
    EXPECT_EQ(deleted, git_deleted);
    // The keys have a four-digit year and a two-digit week, so comparing them as text is comparing
    // them by time.
    EXPECT_TRUE(std::is_sorted(weeks.begin(), weeks.end(), [](auto& a, auto& b) { return a.week < b.week; }));

    // A folder that is no repository reads as nothing; one that is not there cannot run git.
    fs::create_directories(env.root() / "plain");
    EXPECT_TRUE(code_churn((env.root() / "plain").string(), 0).empty());
    EXPECT_TRUE(velocity_burndown((env.root() / "plain").string(), 0).empty());
    // Unlike the plain folder above, a missing one is an error, so a caller can tell "no history"
    // from "could not look".
    EXPECT_EQ(qm::test::app_error_of([&] { code_churn((env.root() / "gone").string(), 1); }).kind(), qm::ErrorKind::Io);
}

TEST(TeamAnalytics, VelocityWeeksFollowTheDateAsWritten) {
    TempEnv env;
    GitRepo repo(env.root() / "r");
    // An ISO week belongs to the year that holds its Thursday, so the days around New Year can
    // carry another year's number. The Monday 2024-12-30 counts to 2025, and the Sunday 2021-01-03
    // still to 2020.
    const struct {
        const char* when;
        const char* week;
    } stamps[] = {
        {"2024-12-30T10:00:00+00:00", "2025-W01"},  // a Monday
        {"2025-03-10T00:30:00+02:00", "2025-W11"},  // Monday as written, still Sunday in UTC
        {"2021-01-03T12:00:00+00:00", "2020-W53"},
    };
    for (const auto& s : stamps) {
        CommitDates dates(s.when);
        // The date doubles as the file's content, so each commit has a change to record.
        repo.write("f.txt", s.when);
        repo.git({"add", "-A"});
        repo.git({"commit", "-q", "-m", s.when});
    }
    std::vector<std::string> got;
    // 600 weeks are more than eleven years, wide enough for these fixed dates. The commits were
    // not made in date order, so the sorted result does not simply follow the history.
    for (const auto& w : velocity_burndown(repo.path().string(), 600)) got.push_back(w.week);
    EXPECT_EQ(got, (std::vector<std::string>{"2020-W53", "2025-W01", "2025-W11"}));
    // 31 December 2026 is a Thursday and 1 January 2027 the Friday after it, so both lie in the
    // same week, 53 of 2026.
    EXPECT_EQ(iso_week_key(2026, 12, 31), "2026-W53");
    EXPECT_EQ(iso_week_key(2027, 1, 1), "2026-W53");
    // The week is padded to two digits, which the order by text relies on.
    EXPECT_EQ(iso_week_key(2025, 2, 14), "2025-W07");
}

TEST(TeamAnalytics, RollupAddsAuthorsAcrossRepositoriesAsRevListCounts) {
    TempEnv env;
    GitRepo a(env.root() / "a"), b(env.root() / "b");
    const std::int64_t now = qm::time_text::unix_now();
    commit_at(a, now - kDay, "f", "1", "a1");
    commit_at(a, now - 2 * kDay, "f", "2", "a2");
    // Differs from the other commits only in the case of the author's name, to show that names are
    // compared exactly.
    a.git({"-c", "user.name=test user", "commit", "-q", "--allow-empty", "-m", "lower-case name"});
    // Outside the 30 days and made before b1, so b contributes one commit and not two.
    commit_at(b, now - 40 * kDay, "f", "old", "too old");
    commit_at(b, now - kDay, "f", "new", "b1");
    fs::create_directories(env.root() / "plain");
    // Repository a is listed twice, and the last two paths hold no repository. Each path counts
    // towards total_repos, a repeated one has its commits added again, and the unusable ones add
    // none without failing the rollup.
    const std::vector<std::string> repos = {a.path().string(), b.path().string(), a.path().string(),
                                            (env.root() / "plain").string(), (env.root() / "unmounted").string()};
    const TeamRollup r = team_rollup(repos);
    EXPECT_EQ(r.total_repos, 5u);
    auto count = [](const GitRepo& g) { return std::stoul(g.git({"rev-list", "--count", "--since=30.days.ago", "HEAD"})); };
    EXPECT_EQ(r.total_commits_30d, 2 * count(a) + count(b));
    // "Test User" has two commits in a, counted twice, and one in b: 2 * 2 + 1 = 5. The lower-case
    // name has one in a, counted twice.
    EXPECT_EQ(r.per_author, (std::vector<AuthorCommits>{{"Test User", 5}, {"test user", 2}}));
    EXPECT_EQ(r.active_authors, 2u);
    EXPECT_EQ(team_rollup({}), TeamRollup{});
}

TEST(TeamAnalytics, IssueAndMergeCycleTimes) {
    TempEnv env;
    GitRepo repo(env.root() / "r");
    // Twenty days back puts the issue commits inside the 30-day window and leaves room for merges
    // dated up to three days after t0.
    const std::int64_t t0 = qm::time_text::unix_now() - 20 * kDay;
    const struct {
        std::int64_t when;
        const char* subject;
    } log[] = {
        {t0, "start #12 and #7, also #30"},
        {t0 + 5 * kHour, "Fixes #12."},
        {t0 + 6 * kHour, "Closes: #7"},  // "#7," above is another key
        {t0 + 7 * kHour, "Fixes #3"},    // closes what only it mentions: 0 hours
        {t0 + 8 * kHour, "Resolves #30 for now"},
        {t0 + 9 * kHour, "fix #30 again"},    // "fix" does not close
        {t0 + 10 * kHour, "resolves #30 finally"},
        {t0 + 11 * kHour, "Close #40"},
    };
    for (const auto& l : log) commit_at(repo, l.when, "f.txt", l.subject, l.subject);
    const CycleStats issues = issue_cycle_time(repo.path().string(), 30);
    // 12: 5 h; 3 and 7 (mentioned by their closing commits only): 0 h; 30: from the first
    // mention to the older closing commit, 8 h; 40 is never closed.
    EXPECT_EQ(issues, (CycleStats{4, 3.25f, 5, 8}));
    // The newest of these commits is more than nineteen days old, so none falls inside.
    EXPECT_EQ(issue_cycle_time(repo.path().string(), 0).samples, 0u);  // a window of one day

    // A merge's duration runs from the last commit on the branch to the merge itself: 48 hours
    // here, 30 days and 12 hours for "two", and over 70 days for "slow".
    merge_at(repo, "one", t0 + kDay, t0 + kDay + 48 * kHour);
    merge_at(repo, "two", t0 - 30 * kDay, t0 + 12 * kHour);  // the merged line is older than the window
    merge_at(repo, "slow", t0 - 70 * kDay, t0 + 13 * kHour);  // 60 days or more: dropped
    const CycleStats prs = pr_cycle_time(repo.path().string(), 30);
    // The merge date decides whether a merge is in the window, so "two" counts although its branch
    // commit is 50 days old.
    EXPECT_EQ(prs.samples, 2u);
    EXPECT_EQ(prs.p90_hours, static_cast<float>(30 * 24 + 12));
    // With two samples, both percentiles round to index 1, the longer duration.
    EXPECT_EQ(prs.p50_hours, static_cast<float>(30 * 24 + 12));
    // Git sees three merges in the window; the one missing from samples is "slow".
    EXPECT_EQ(std::to_string(prs.samples + 1) + "\n",
              repo.git({"rev-list", "--merges", "--count", "--since=30.days.ago", "HEAD"}));

    // The name is only passed through to the result: the estimate comes from the merges in the
    // history, so the branch need not exist.
    const BranchEstimate e = branch_estimate(repo.path().string(), "no-such-branch");
    EXPECT_EQ(e.branch, "no-such-branch");
    EXPECT_EQ(e.sample_size, 3u);  // the slow merge is within 180 days
    // The durations are 2, 30.5 and about 70.5 days, and the median is the middle one.
    EXPECT_EQ(e.p50_days, 30.5f);
    EXPECT_EQ(e.note, "based on first-parent merge durations");
    GitRepo quiet(env.root() / "quiet");
    quiet.commit_file("f", "1", "one");
    EXPECT_EQ(branch_estimate(quiet.path().string(), "main"),
              (BranchEstimate{"main", 0, 0, 0, 0, "no merge history in last 180 days"}));
    EXPECT_EQ(pr_cycle_time((env.root() / "quiet").string(), 7), CycleStats{});
}

TEST(TeamAnalytics, RiskScoresTheShortstat) {
    // The cases sit on the edges of the levels, which follow the rounded score: 12 files with one
    // line each way give 24 + 0.2 + 0.3 = 24.5, rounded to 25 and medium, while 24.4 becomes 24
    // and low. Likewise 59.4 is medium as 59, and 59.6 is high as 60. An empty line is what git
    // prints when nothing differs.
    const struct {
        std::string line;
        std::uint32_t files, added, removed;
        int score;
        const char* level;
    } cases[] = {
        {" 1 file changed, 3 insertions(+)", 1, 3, 0, 3, "low"},
        {" 3 files changed, 1 deletion(-)", 3, 0, 1, 6, "low"},
        {" 10 files changed, 100 insertions(+), 50 deletions(-)", 10, 100, 50, 55, "medium"},
        {" 40 files changed, 1000 insertions(+)", 40, 1000, 0, 100, "high"},
        {" 12 files changed, 1 insertion(+), 1 deletion(-)", 12, 1, 1, 25, "medium"},
        {" 12 files changed, 2 insertions(+)", 12, 2, 0, 24, "low"},
        {" 29 files changed, 7 insertions(+)", 29, 7, 0, 59, "medium"},
        {" 29 files changed, 8 insertions(+)", 29, 8, 0, 60, "high"},
        {"", 0, 0, 0, 0, "low"},
    };
    for (const auto& c : cases) {
        const RiskSummary r = risk_from_shortstat(c.line);
        EXPECT_EQ((std::tuple{r.files_changed, r.lines_added, r.lines_removed, int{r.score}, r.level}),
                  (std::tuple{c.files, c.added, c.removed, c.score, std::string(c.level)}))
            << c.line;
        EXPECT_EQ(r.explanation, "files*2 + adds*0.2 + dels*0.3 (capped at 100) = " + std::to_string(c.score));
    }

    TempEnv env;
    GitRepo repo(env.root() / "r");
    repo.commit_file("a.txt", lines(20), "base");
    repo.write("b.txt", lines(4));
    // Staged here so that it goes into the "head" commit below, which then touches two files.
    repo.git({"add", "b.txt"});
    repo.commit_file("a.txt", lines(15) + "new\n", "head");
    const RiskSummary r = risk_summary(repo.path().string(), "HEAD~1", "HEAD");
    EXPECT_EQ(r, risk_from_shortstat(repo.git({"diff", "--shortstat", "HEAD~1..HEAD"})));
    EXPECT_EQ(r.files_changed, 2u);
    // An unknown revision gives a score of 0 and no exception, the same as no difference.
    EXPECT_EQ(risk_summary(repo.path().string(), "HEAD", "no-such-rev").score, 0);
    // Git would read a revision that begins with a dash as an option, so either argument in that
    // form is refused as invalid.
    for (const auto& [base, head] : {std::pair{"--output=/tmp/x", "HEAD"}, std::pair{"HEAD", "-p"}})
        EXPECT_EQ(qm::test::app_error_of([&] { risk_summary(repo.path().string(), base, head); }).kind(),
                  qm::ErrorKind::Invalid);
}

TEST(TeamAnalyticsReport, CsvQuotesFieldsAndDisarmsFormulas) {
    // The 86 characters are the title and header lines of the velocity and churn sections. Without
    // a cycle value its whole section is left out.
    EXPECT_EQ(analytics_report_csv({}, {}, std::nullopt).size(), 86u);
    // A field beginning with =, +, - or @ gets an apostrophe in front, so a spreadsheet shows it
    // as text. Quoting is separate: "-rf" needs only the apostrophe, while the HYPERLINK field
    // also contains quotes and so is wrapped with its quotes doubled.
    const std::string csv = analytics_report_csv(
        {{"2024-W05", 3, 10, 2}},
        {{"src/a,b.c", 1, 2, 3}, {"=HYPERLINK(\"x\")", 1, 1, 1}, {"-rf", 1, 0, 0}, {"say \"hi\"\nthere", 2, 0, 0},
         {"@sum", 1, 0, 0}, {"+1", 1, 0, 0}},
        CycleStats{4, 12.5f, 0.125f, 0.375f});
    // The cycle values have two decimals. 0.125 and 0.375 are exact in binary and lie halfway, so
    // they go to the even digit: 0.12 and 0.38.
    EXPECT_EQ(csv,
              "# velocity\nweek,commits,additions,deletions\n2024-W05,3,10,2\n"
              "\n# churn\nfile,commits,additions,deletions\n"
              "\"src/a,b.c\",1,2,3\n"
              "\"'=HYPERLINK(\"\"x\"\")\",1,1,1\n"
              "'-rf,1,0,0\n"
              "\"say \"\"hi\"\"\nthere\",2,0,0\n"
              "'@sum,1,0,0\n"
              "'+1,1,0,0\n"
              "\n# pr_cycle_time\nsamples,avg_hours,p50_hours,p90_hours\n4,12.50,0.12,0.38\n");
}

TEST(TeamAnalyticsReport, JsonSortsKeysAndWidensFloats) {
    // Unlike the CSV form, the JSON keeps its three keys: empty lists stay as [] and a missing
    // cycle is null.
    EXPECT_EQ(analytics_report_json({}, {}, std::nullopt), "{\n  \"churn\": [],\n  \"cycle\": null,\n  \"velocity\": []\n}");
    // 0.1f is not exactly 0.1, and as a double it prints with the digits the float really holds.
    // Whole values keep their ".0", so they stay floating-point numbers for a reader.
    const std::string json = analytics_report_json({{"2024-W05", 3, 10, 2}}, {{"a", 1, 2, 3}}, CycleStats{1, 0.1f, 2.0f, 0.0f});
    EXPECT_EQ(json,
              "{\n  \"churn\": [\n    {\n      \"additions\": 2,\n      \"commits\": 1,\n      \"deletions\": 3,\n"
              "      \"file\": \"a\"\n    }\n  ],\n  \"cycle\": {\n    \"avg_hours\": 0.10000000149011612,\n"
              "    \"p50_hours\": 2.0,\n    \"p90_hours\": 0.0,\n    \"samples\": 1\n  },\n  \"velocity\": [\n    {\n"
              "      \"additions\": 10,\n      \"commits\": 3,\n      \"deletions\": 2,\n      \"week\": \"2024-W05\"\n"
              "    }\n  ]\n}");
}

TEST(TeamAnalyticsReport, ExportWritesTheChosenFormatOrNothing) {
    TempEnv env;
    GitRepo repo(env.root() / "r");
    repo.commit_file("a.txt", "1\n", "one");
    const fs::path out = env.root() / "report.csv";
    // Longer than the report to come, so leftovers of the old file would show if it were not cut
    // to length.
    qm::test::write_file(out, std::string(500, 'x'));
    // The mixed case shows that the format name is matched without regard to case. With the three
    // sections switched off, the CSV is just the 86 characters of headers.
    ReportRequest req{repo.path().string(), "CsV", out.string(), false, false, false, 4, 30};
    auto r = analytics_report_export(req);
    EXPECT_EQ(r, (ReportExportResult{out.string(), 86}));
    EXPECT_EQ(qm::test::read_file(out), analytics_report_csv({}, {}, std::nullopt));

    // A format name other than csv, here "md", yields JSON, as the quoted keys below show.
    req.format = "md";
    req.include_churn = req.include_cycle = true;
    r = analytics_report_export(req);
    const std::string text = qm::test::read_file(out);
    EXPECT_EQ(r.bytes, text.size());
    EXPECT_NE(text.find("\"file\": \"a.txt\""), std::string::npos);
    // A section that was asked for appears even without data: the repository has no merges, so
    // cycle is an object with 0 samples and not null.
    EXPECT_NE(text.find("\"samples\": 0"), std::string::npos);

    // The folder for the report must already exist: the export fails with an I/O error and does
    // not create it.
    req.out_path = (env.root() / "missing" / "r.json").string();
    EXPECT_TRUE(qm::test::error_of([&] { analytics_report_export(req); }).starts_with("io error: "));
    EXPECT_FALSE(fs::exists(env.root() / "missing"));
}
