// The history charts against git's own answers: days, ISO weeks, authors by file, file heat and
// freshness, and the pull-request age buckets.
#include "features/insights/charts/history_charts.hpp"

#include <limits>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "fast_history.hpp"
#include "core/platform/time_text.hpp"
#include "features/insights/charts/chart_walk.hpp"
#include "features/insights/charts/pr_aging.hpp"
#include "temp_env.hpp"

namespace qm::insights::charts {
namespace {
using test::FakeCommit;
using test::GitRepo;

// Asks date(1) to format the timestamp, so expected days and ISO weeks come from a source
// independent of the charts' own calendar arithmetic. The -u matters: without it the machine's
// time zone would shift days.
std::string sh_date(std::int64_t ts, const char* format) {
    auto r = test::run_command({"date", "-u", "-d", fmt::format("@{}", ts), format});
    // Cuts at the first newline; output without one is kept whole, since substr accepts npos.
    return r.out.substr(0, r.out.find('\n'));
}

// "23:30 UTC" on the day `days_ago` days before today, shown by a committer five hours east.
std::int64_t late_on(std::int64_t now, int days_ago) {
    // 84'600 seconds into the UTC day. Under a +0500 offset the committer's clock already shows
    // 04:30 of the next day, so a chart that counted by local date would put the commit one day
    // late.
    return (utc_day(now) - days_ago) * 86'400 + 23 * 3600 + 1800;
}

// One small history shared by the tests below, which mostly derive their expected values from git
// log and date(1) and compare them with the charts' answers.
class HistoryCharts : public ::testing::Test {
protected:
    // Commits run from oldest to newest, so a.txt is changed by all authors but Dee, b.txt ends
    // deleted, and the last commit lies eight days ahead, which is in a later ISO week whatever
    // weekday the test runs on.
    void SetUp() override {
        now_ = time_text::unix_now();
        std::vector<FakeCommit> c = {
            {late_on(now_, 40), "Ann", {"M a.txt 1", "M b.txt 1"}, "old"},
            {late_on(now_, 3), "Bob", {"M a.txt 2"}, "fix: a", "+0500"},
            {late_on(now_, 3), "Ann", {"M c.txt 1"}, "add c", "+0500"},
            {late_on(now_, 1), "Cid", {"D b.txt", "M a.txt 3"}, "drop b", "-0800"},
            {now_ - 60, "Ann", {"M a.txt 4", "M c.txt 2"}, "touch a c"},
            {now_ + 8 * 86'400, "Dee", {"M d.txt 1"}, "from the future"},
        };
        test::fast_history(repo_, c);
    }
    // git's commit times, authors and changed files, newest first.
    struct Logged {
        std::int64_t time;
        std::string author;
        std::vector<std::string> files;
    };
    // Each commit prints a header such as "@1700000000 Ann", then a blank line and its paths.
    // Splitting at the first space gives the time and leaves author names with spaces whole. A
    // path starting with '@' would be taken for a header, so the fixture must not use one.
    std::vector<Logged> git_log() const {
        std::vector<Logged> out;
        std::istringstream in(repo_.git({"log", "--no-renames", "--format=@%ct %an", "--name-only"}));
        for (std::string l; std::getline(in, l);) {
            if (l.empty()) continue;
            if (l[0] == '@') {
                auto sp = l.find(' ');
                out.push_back({std::stoll(l.substr(1, sp - 1)), l.substr(sp + 1), {}});
            } else {
                out.back().files.push_back(l);
            }
        }
        return out;
    }
    // Declaration order matters: repo_ is built from env_, and path_ from repo_. Destruction runs
    // the other way, so the environment outlives the repository inside it.
    test::TempEnv env_;
    GitRepo repo_{env_.root() / "r"};
    std::string path_ = repo_.path().string();
    std::int64_t now_ = 0;
};

TEST_F(HistoryCharts, CalendarCountsCommitsPerUtcDay) {
    auto cal = calendar_heatmap(path_, 30);
    ASSERT_EQ(cal.days.size(), 31u);
    std::map<std::string, std::uint64_t> want;
    for (const auto& c : git_log())
        if (c.time >= now_ - 30 * 86'400 && c.time <= now_) ++want[sh_date(c.time, "+%Y-%m-%d")];
    // Days without commits are dropped, because want only has entries for days on which git lists
    // one.
    std::map<std::string, std::uint64_t> got;
    for (const auto& d : cal.days)
        if (d.count) got[d.date] = d.count;
    EXPECT_EQ(got, want);
    EXPECT_EQ(cal.total, 4u) << "the future commit and the old one are in no day";
    // Bob's and Ann's commits three days ago share a UTC day.
    EXPECT_EQ(cal.max_in_day, 2u);
    EXPECT_EQ(cal.end_date, sh_date(now_, "+%Y-%m-%d"));
    EXPECT_EQ(cal.start_date, sh_date(now_ - 30 * 86'400, "+%Y-%m-%d"));
    // Weekdays from Sunday 0, as date(1) counts them.
    for (std::size_t i = 0; i < cal.days.size(); i += 5)
        EXPECT_EQ(std::to_string(cal.days[i].weekday), sh_date((utc_day(now_) - 30 + static_cast<std::int64_t>(i)) * 86'400, "+%w"));
    // A window of n days also lists today, so 365 gives 366 entries. Asking for 36'601 gives
    // 36'601 and not 36'602, which shows the window cut to 36'600 days.
    EXPECT_EQ(calendar_heatmap(path_, 365).days.size(), 366u);
    EXPECT_EQ(calendar_heatmap(path_, 36'601).days.size(), 36'601u) << "a century is the most";
}

TEST_F(HistoryCharts, WeeklyChartsUseIsoWeeks) {
    for (std::int64_t back : {0, 3, 4}) {
        auto w = contribution_waterfall(path_, back);
        // Five weeks of the window and the future commit's week after them.
        ASSERT_EQ(w.weeks.size(), 6u) << back;
        // Weeks run oldest first, with the current one at index 4. %G is the year that belongs to
        // %V; %Y would mislabel days near New Year, as 2024-12-30 is in 2025-W01.
        EXPECT_EQ(w.weeks[4], sh_date(now_, "+%G-W%V"));
        EXPECT_EQ(w.weeks[0], sh_date(now_ - 4 * 604'800, "+%G-W%V"));
    }
    // 26 weeks are 182 days, so even the commit of 40 days ago is counted and all six appear.
    auto w = contribution_waterfall(path_, 26);
    std::map<std::pair<std::string, std::string>, std::uint64_t> want;
    for (const auto& c : git_log())
        if (c.time >= now_ - 26 * 604'800) ++want[{sh_date(c.time, "+%G-W%V"), c.author}];
    std::map<std::pair<std::string, std::string>, std::uint64_t> got;
    ASSERT_EQ(w.series.size(), w.authors.size());
    for (const auto& s : w.series)
        for (std::size_t j = 0; j < w.weeks.size(); ++j)
            if (s.counts.at(j)) got[{w.weeks[j], s.author}] = s.counts[j];
    EXPECT_EQ(got, want);
    EXPECT_EQ(w.authors.front(), "Ann");

    auto v = velocity_chart(path_, 26);
    EXPECT_EQ(v.weeks, w.weeks);
    std::uint64_t sum = 0;
    for (auto n : v.commit_counts) sum += n;
    EXPECT_EQ(sum, 6u);
    // The mean divides by every listed week, including those without commits.
    EXPECT_DOUBLE_EQ(v.mean, 6.0 / static_cast<double>(v.weeks.size()));
}

TEST_F(HistoryCharts, AuthorsByFileAndFileHeatAreGitLogsCounts) {
    auto log = git_log();
    std::map<std::pair<std::string, std::string>, std::uint64_t> pairs;
    std::map<std::string, std::uint64_t> touches;
    for (const auto& c : log)
        if (c.time >= now_ - 7 * 86'400)
            for (const auto& f : c.files) ++pairs[{c.author, f}], ++touches[f];

    auto heat = file_tree_heatmap(path_, 7);
    std::map<std::string, std::uint64_t> got_touches;
    for (const auto& f : heat.files) got_touches[f.path] = f.touches;
    EXPECT_EQ(got_touches, touches);
    EXPECT_EQ(heat.files.front().path, "a.txt");
    // a.txt is touched by Bob, Cid and Ann; Ann's change of 40 days ago is outside the seven days.
    EXPECT_EQ(heat.max_touches, 3u);

    // Out-of-range arguments: the answer must equal the seven-day counts above, and a file limit
    // of 0 must still give all four files.
    auto ah = author_heatmap(path_, -10, 0);
    EXPECT_EQ(ah.files.size(), 4u) << "a, b, c and d: under five files";
    std::map<std::pair<std::string, std::string>, std::uint64_t> got_pairs;
    for (const auto& cell : ah.cells) got_pairs[{ah.authors.at(cell.author_index), ah.files.at(cell.file_index)}] = cell.count;
    EXPECT_EQ(got_pairs, pairs);
    EXPECT_EQ(ah.max_count, 2u) << "Ann changed c.txt twice";
    EXPECT_EQ(ah.authors.front(), "Ann") << "two paths of one commit count twice for its author";
}

TEST_F(HistoryCharts, FreshnessIsEachPathsNewestChange) {
    // Missing entries start at 0, so the maximum works in whatever order the commits are read.
    std::map<std::string, std::int64_t> want;
    for (const auto& c : git_log())
        for (const auto& f : c.files) want[f] = std::max(want[f], c.time);
    auto fm = freshness_map(path_);
    std::map<std::string, std::int64_t> got;
    for (const auto& f : fm.files) {
        got[f.path] = f.last_touched_ts;
        if (f.path == "b.txt") EXPECT_EQ(f.age_days, (now_ - late_on(now_, 1)) / 86'400) << "its deletion";
        // d.txt is dated eight days ahead, yet its age is 0 and not negative.
        if (f.path == "c.txt" || f.path == "d.txt") EXPECT_EQ(f.age_days, 0);
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(fm.files.front().path, "d.txt");
    EXPECT_EQ(fm.newest_ts, now_ + 8 * 86'400);
    EXPECT_EQ(fm.oldest_ts, fm.files.back().last_touched_ts);
}

// A history longer than one thread's share, touching more files than the map keeps: the newest
// 500 paths as git log names them, the files of one commit in path order.
TEST(Freshness, ALongHistoryGivesTheNewest500PathsAsGitLogDoes) {
    test::TempEnv env;
    test::GitRepo repo(env.root() / "r");
    const std::int64_t now = time_text::unix_now();
    std::vector<test::FakeCommit> commits;
    // Since 640 is not a multiple of 7, commits i and i + 640 use different directories. That
    // makes 900 distinct d paths and three s paths, well over the 500 kept.
    for (int i = 0; i < 900; ++i)
        commits.push_back({now - 900 * 60 + i * 60, "Ann",
                           {fmt::format("M d{}/f{}.txt {}", i % 7, i % 640, i), fmt::format("M s{}.txt {}", i % 3, i)}});
    test::fast_history(repo, commits);
    std::map<std::string, std::int64_t> newest;
    std::istringstream log(repo.git({"log", "-n", "5000", "--format=@%ct", "--name-only", "HEAD"}));
    std::int64_t time = 0;
    for (std::string line; std::getline(log, line);) {
        if (line.starts_with("@")) time = std::stoll(line.substr(1));
        else if (!line.empty()) newest[line] = std::max(newest[line], time);
    }
    std::vector<std::pair<std::string, std::int64_t>> want(newest.begin(), newest.end());
    // The map yields paths in order and the stable sort keeps that order for equal times. The last
    // commit, i = 899, thus gives d3/f259.txt before s2.txt.
    std::ranges::stable_sort(want, std::greater<>{}, &std::pair<std::string, std::int64_t>::second);
    want.resize(500);
    const FreshnessMap fm = freshness_map(repo.path().string(), now);
    std::vector<std::pair<std::string, std::int64_t>> got;
    for (const auto& f : fm.files) got.emplace_back(f.path, f.last_touched_ts);
    EXPECT_EQ(got, want);
    EXPECT_EQ(fm.newest_ts, want.front().second);
    EXPECT_EQ(fm.oldest_ts, want.back().second);
}

TEST(PrAging, SevenBucketsAtTheirEdges) {
    const std::int64_t now = 10'000'000'000;
    // A lower edge belongs to the older bucket: 86'399 seconds is under a day, 86'400 is "1-3
    // days", and exactly three days is "3-7 days". A time after now counts as under a day. For the
    // smallest int64 a plain now - t would overflow, and it must still land in the last bucket.
    auto b = pr_aging_buckets(now, {now - 86'399, now - 86'400, now - 604'799, now - 604'800, now - 7'775'999,
                                    now - 7'776'000, now + 50, now - 259'200, now - 259'200, now - 1'209'600,
                                    std::numeric_limits<std::int64_t>::min()});
    ASSERT_EQ(b.size(), 7u);
    const std::vector<std::uint64_t> counts = {2, 1, 3, 1, 1, 1, 2};
    const char* labels[] = {"<1 day", "1-3 days", "3-7 days", "1-2 weeks", "2-4 weeks", "1-3 months", ">3 months"};
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(b[i].label, labels[i]);
        EXPECT_EQ(b[i].count, counts[i]) << labels[i];
    }
    EXPECT_EQ(b[6].max_days, std::numeric_limits<std::int64_t>::max());
    for (const auto& x : pr_aging_buckets(now, {})) EXPECT_EQ(x.count, 0u);
}

}  // namespace
}  // namespace qm::insights::charts
