// The walk the history charts share: its cap, its order, what a window leaves out, an unborn HEAD,
// and the changed paths of each commit against git's own first-parent diff.
#include "features/insights/charts/chart_walk.hpp"

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "fast_history.hpp"
#include "core/config/paths.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/helper_process.hpp"
#include "core/platform/time_text.hpp"
#include "core/records/record.hpp"
#include "features/insights/charts/history_charts.hpp"
#include "features/insights/charts/word_cloud.hpp"
#include "temp_env.hpp"

namespace qm::insights::charts {
namespace {
using test::FakeCommit;
using test::GitRepo;

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (!l.empty()) out.push_back(l);
    return out;
}

TEST(ChartWalk, SixThousandCommitsGiveTheFirstFiveThousandInWalkOrder) {
    test::TempEnv env;
    GitRepo repo(env.root() / "r");
    const std::int64_t now = time_text::unix_now();
    std::vector<FakeCommit> commits;
    for (int i = 0; i < 6000; ++i) commits.push_back({now - 6000 * 30 + i * 30, "Ann", {fmt::format("M f.txt {}", i)}});
    test::fast_history(repo, commits);

    auto reader = git::HistoryReader::open(repo.path().string());
    std::vector<std::string> seen;
    ASSERT_TRUE(walk_chart_history(reader, [&](const ChartCommit& c) { seen.push_back(c.oid); }));
    EXPECT_EQ(seen, lines(repo.git({"rev-list", "-n", "5000", "HEAD"})));
    // All 6000 lie in the window; only the walked ones count.
    EXPECT_EQ(calendar_heatmap(repo.path().string(), 7).total, 5000u);
}

// Merged histories and dates out of order: the charts count the commits `git log -n` lists, in
// its order, whatever the cap.
TEST(ChartWalk, AMergedHistoryIsWalkedInGitsOrder) {
    test::TempEnv env;
    GitRepo repo(env.root() / "r");
    const std::int64_t t = time_text::unix_now() - 86'400;
    test::fast_history(repo, {{t + 100, "Ann", {"M a 1"}},
                              {t + 300, "Ann", {"M a 2"}},
                              {t + 200, "Bob", {"M b 1"}, "topic 1", "+0000", "topic"},
                              {t + 400, "Bob", {"M b 2"}, "topic 2", "+0000", "topic"},
                              {t + 50, "Bob", {"M b 3"}, "topic 3, dated before its parent", "+0000", "topic"},
                              {t + 500, "Ann", {"M a 3"}, "merge", "+0000", "main", "topic"},
                              {t + 450, "Cid", {"M a 4"}, "after the merge, dated before it"},
                              {t + 300, "Cid", {"M a 5"}, "same time as another"}});
    repo.git({"reset", "-q", "--hard", "main"});
    auto reader = git::HistoryReader::open(repo.path().string());
    for (const std::uint32_t limit : {3u, 5u, 8u, 100u}) {
        std::vector<std::string> seen;
        ASSERT_TRUE(walk_chart_history(reader, [&](const ChartCommit& c) { seen.push_back(c.oid); }, limit));
        EXPECT_EQ(seen, lines(repo.git({"rev-list", "-n", std::to_string(limit), "HEAD"}))) << "limit " << limit;
    }
}

// A window leaves out the walked commits older than it and nothing else: the cap counts every
// commit walked, and a commit of the window behind an older one is visited.
TEST(ChartWalk, AWindowLeavesOutOnlyTheOlderCommitsOfTheWalk) {
    test::TempEnv env;
    GitRepo repo(env.root() / "r");
    const std::int64_t t = time_text::unix_now() - 86'400;
    test::fast_history(repo, {{t + 100, "Ann", {"M a 1"}},
                              {t + 300, "Ann", {"M a 2"}},
                              {t + 200, "Bob", {"M b 1"}, "topic 1", "+0000", "topic"},
                              {t + 400, "Bob", {"M b 2"}, "topic 2", "+0000", "topic"},
                              {t + 50, "Bob", {"M b 3"}, "topic 3, dated before its parent", "+0000", "topic"},
                              {t + 500, "Ann", {"M a 3"}, "merge", "+0000", "main", "topic"},
                              {t + 450, "Cid", {"M a 4"}, "after the merge, dated before it"},
                              {t + 300, "Cid", {"M a 5"}, "same time as another"}});
    repo.git({"reset", "-q", "--hard", "main"});
    auto reader = git::HistoryReader::open(repo.path().string());
    for (const std::int64_t since : {t, t + 60, t + 150, t + 250, t + 300, t + 301, t + 460, t + 600}) {
        for (const std::uint32_t limit : {2u, 5u, 5000u}) {
            std::vector<std::string> seen, want;
            ASSERT_TRUE(walk_chart_history(reader, [&](const ChartCommit& c) { seen.push_back(c.oid); }, limit, since));
            for (const std::string& line : lines(repo.git({"log", "-n", std::to_string(limit), "--format=%H %ct", "HEAD"})))
                if (std::stoll(line.substr(41)) >= since) want.push_back(line.substr(0, 40));
            EXPECT_EQ(seen, want) << "since " << since - t << ", limit " << limit;
        }
    }
}

TEST(ChartWalk, AnOlderCommitBeforeANewerOneDoesNotEndTheWalk) {
    test::TempEnv env;
    GitRepo repo(env.root() / "r");
    const std::int64_t now = time_text::unix_now();
    test::fast_history(repo, {{now - 86'400, "Ann", {"M a 1"}},
                              {now - 30 * 86'400, "Bob", {"M a 2"}},  // outside a 7-day window
                              {now - 3600, "Cid", {"M b 1"}}});
    auto cal = calendar_heatmap(repo.path().string(), 7);
    EXPECT_EQ(cal.total, 2u);
    auto heat = file_tree_heatmap(repo.path().string(), 7);
    ASSERT_EQ(heat.files.size(), 2u);
    EXPECT_EQ(heat.max_touches, 1u) << "a's touch by Bob lies outside the window";
}

// The other windowed charts count the same commits: Ann's behind Bob's older one too. A window
// with no commit still draws its days and weeks, and commits dated after now are inside it.
TEST(ChartWalk, TheWindowedChartsCountEveryCommitOfTheWindowTheWalkReaches) {
    test::TempEnv env;
    GitRepo repo(env.root() / "r");
    const std::int64_t now = time_text::unix_now();
    test::fast_history(repo, {{now - 86'400, "Ann", {"M a 1"}},
                              {now - 30 * 86'400, "Bob", {"M a 2"}},
                              {now - 3600, "Cid", {"M b 1"}}});
    auto ah = author_heatmap(repo.path().string(), 7, 5);
    EXPECT_EQ(std::set<std::string>(ah.authors.begin(), ah.authors.end()), (std::set<std::string>{"Ann", "Cid"}));
    auto waterfall = contribution_waterfall(repo.path().string(), 4);
    EXPECT_EQ(std::set<std::string>(waterfall.authors.begin(), waterfall.authors.end()), (std::set<std::string>{"Ann", "Cid"}));
    EXPECT_EQ(word_cloud(repo.path().string(), 7).total_messages, 2u);
    GitRepo old(env.root() / "old");
    test::fast_history(old, {{now - 61 * 86'400, "Dee", {"M c 1"}}, {now - 60 * 86'400, "Dee", {"M c 2"}}});
    EXPECT_EQ(calendar_heatmap(old.path().string(), 7).total, 0u);
    EXPECT_EQ(calendar_heatmap(old.path().string(), 7).days.size(), 8u);
    EXPECT_GE(velocity_chart(old.path().string(), 4).weeks.size(), 4u) << "every week of the window";
    EXPECT_TRUE(author_heatmap(old.path().string(), 7, 5).authors.empty());
    GitRepo ahead(env.root() / "ahead");
    test::fast_history(ahead, {{now - 61 * 86'400, "Dee", {"M c 1"}}, {now + 86'400, "Eve", {"M c 2"}}});
    EXPECT_EQ(author_heatmap(ahead.path().string(), 7, 5).authors, std::vector<std::string>{"Eve"});
}

TEST(ChartWalk, AnAuthorNameThatIsNotUtf8IsUnknown) {
    test::TempEnv env;
    GitRepo repo(env.root() / "r");
    const std::int64_t now = time_text::unix_now();
    test::fast_history(repo, {{now - 60, "Ren\xe9", {"M a 1"}}, {now - 30, "Ann", {"M a 2"}}});
    auto ah = author_heatmap(repo.path().string(), 7, 5);
    std::set<std::string> authors(ah.authors.begin(), ah.authors.end());
    EXPECT_EQ(authors, (std::set<std::string>{"Ann", "unknown"}));
    EXPECT_EQ(contribution_waterfall(repo.path().string(), 4).series.size(), 2u);
}

TEST(ChartWalk, UnbornHeadGivesEachEmptyFormAndAMissingRepositoryFails) {
    test::TempEnv env;
    GitRepo repo(env.root() / "r");
    const auto p = repo.path().string();
    auto cal = calendar_heatmap(p, 0);
    EXPECT_EQ(cal.days.size(), 8u);
    EXPECT_EQ(cal.total, 0u);
    EXPECT_EQ(cal.days.front().date, cal.start_date);
    EXPECT_EQ(cal.days.back().date, cal.end_date);
    EXPECT_TRUE(freshness_map(p).files.empty());
    EXPECT_EQ(file_tree_heatmap(p, 90).max_touches, 0u);
    auto ah = author_heatmap(p, 90, 40);
    EXPECT_TRUE(ah.authors.empty() && ah.files.empty() && ah.cells.empty());
    EXPECT_TRUE(contribution_waterfall(p, 26).weeks.empty()) << "no week fill without a history";
    auto v = velocity_chart(p, 26);
    EXPECT_TRUE(v.weeks.empty());
    EXPECT_EQ(v.mean, 0.0);

    try {
        calendar_heatmap((env.root() / "nothing").string(), 7);
        FAIL() << "no repository";
    } catch (const AppError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::RepoNotFound);
    }
}

// A history of `count` commits two hours apart up to about `end`: a main line and a topic line of
// its own, merged into main every 50 commits ("c49", "c99", ...), each topic commit dated about a
// day before the main commit made just before it; three authors. No commit lies near a window's edge
// as the test's seconds go by.
std::vector<FakeCommit> long_history(std::int64_t end, int count) {
    std::vector<FakeCommit> commits;
    const char* authors[] = {"Ann", "Bob", "Cid"};
    for (int i = 0; i < count; ++i) {
        const std::int64_t t = end - 1800 - static_cast<std::int64_t>(count - i) * 7200;
        FakeCommit c{t, authors[i % 3], {fmt::format("M f{}.txt {}", i % 7, i)}, fmt::format("c{}", i)};
        if (i % 10 == 5) c.branch = "topic", c.time = t - 86'400 + 900;
        if (i % 50 == 49) c.merge = "topic";
        commits.push_back(std::move(c));
    }
    return commits;
}

// The program's commit files go: as for a fresh profile. (A file saved again is checked again
// before it is read; nothing else of the walks is kept.)
void fresh_cache() { std::filesystem::remove_all(state::app_cache_dir() / "commit-graphs"); }

std::vector<std::filesystem::path> saved_commit_files() {
    std::vector<std::filesystem::path> files;
    const auto dir = state::app_cache_dir() / "commit-graphs";
    if (std::filesystem::exists(dir))
        for (const auto& entry : std::filesystem::directory_iterator(dir)) files.push_back(entry.path());
    return files;
}

// What the charts answer over a few windows, as the window is sent them, and the walks by time
// the other insights take (newest first and in git log's order, with their times).
std::string chart_answers(const std::string& path) {
    std::string all;
    for (const auto& [days, weeks] : {std::pair{7, 4}, std::pair{30, 5}, std::pair{250, 36}, std::pair{36'600, 5'200}}) {
        all += records::to_json(calendar_heatmap(path, days)) + "\n";
        all += records::to_json(velocity_chart(path, weeks)) + "\n";
    }
    auto reader = git::HistoryReader::open(path);
    const std::string head = *reader.head_commit();
    for (const auto order : {git::WalkOrder::newest_first, git::WalkOrder::library_default}) {
        reader.walk_times(head, 5000, order, [&](const std::string& oid, std::int64_t time) {
            all += fmt::format("{} {}\n", oid, time);
            return git::WalkControl::next;
        }, time_text::unix_now() - 250 * 86'400);
    }
    return all;
}

// Without a commit-graph file of its own, the first chart of a long history reads every commit it
// walks as an object; it saves them, with the rest of the history, as the program's commit file
// (which git accepts), and later processes read that file, and the objects of commits made since
// (saved again once those are many), with the answers the objects give, which are git's. The walks
// newest first of the other insights save it too; the window's walks (whose helper saves it), a
// short history, or one with a commit-graph file of its own, none.
TEST(ChartWalk, AFirstChartOfALongHistorySavesItsCommitsForLaterOnesWithTheSameAnswers) {
    test::TempEnv env;
    GitRepo repo(env.root() / "r");
    const std::int64_t now = time_text::unix_now();
    test::fast_history(repo, long_history(now, 4800));
    const std::string path = repo.path().string();
    std::map<std::string, std::string> id_of;  // by message
    for (const std::string& line : lines(repo.git({"log", "--format=%s %H", "main"})))
        id_of[line.substr(0, line.find(' '))] = line.substr(line.find(' ') + 1);
    auto main_at = [&](int i) { repo.git({"reset", "-q", "--hard", id_of.at("c" + std::to_string(i))}); };
    main_at(2399);  // some 200 days ago: the commits after it are made "later"
    fresh_cache();

    auto reader = git::HistoryReader::open(path);
    std::vector<std::string> seen, want;
    const std::int64_t since = now - 230 * 86'400;
    ASSERT_TRUE(walk_chart_history(reader, [&](const ChartCommit& c) { seen.push_back(c.oid); }, kChartWalkCap, since));
    for (const std::string& line : lines(repo.git({"log", "-n", "5000", "--format=%H %ct", "HEAD"})))
        if (std::stoll(line.substr(41)) >= since) want.push_back(line.substr(0, 40));
    EXPECT_EQ(seen, want);
    ASSERT_GT(seen.size(), 100u);
    const auto files = saved_commit_files();
    ASSERT_EQ(files.size(), 1u) << "the first walk saves the history it read";
    const std::filesystem::path file = files[0], own = repo.path() / ".git/objects/info/commit-graph";
    EXPECT_FALSE(std::filesystem::exists(own)) << "the repository itself is never written";
    std::filesystem::copy_file(file, own);
    auto verified = repo.git_result({"commit-graph", "verify"});
    EXPECT_EQ(verified.exit_code, 0) << verified.err;
    std::filesystem::remove(own);

    // Each step: the answers of a fresh cache (read from the objects, saving the file), then those
    // of a later process that finds the file saved `before` (none: the one just saved).
    auto answers_with = [&](const std::optional<std::string>& before) {
        fresh_cache();
        const std::string from_objects = chart_answers(path);
        const std::string saved_now = test::read_file(file);
        if (before) {
            // Put in place as the program saves it: the file read so far stays mapped.
            test::write_file(file.string() + ".before", *before);
            std::filesystem::rename(file.string() + ".before", file);
        }
        EXPECT_EQ(chart_answers(path), from_objects);
        return saved_now;
    };
    const std::string at_2399 = answers_with(std::nullopt);
    main_at(3599);
    const std::string at_3599 = answers_with(at_2399);
    EXPECT_EQ(test::read_file(file), at_3599) << "1200 commits made since: saved again, whole";
    answers_with(at_3599);
    main_at(3999);
    answers_with(at_3599);
    EXPECT_EQ(test::read_file(file), at_3599) << "400 commits made since: read as objects";
    main_at(4799);
    answers_with(std::nullopt);

    // The window, which has a history helper for whole histories, leaves the saving to the
    // helper's first page of the History tab.
    fresh_cache();
    {
        struct InTheWindow {
            explicit InTheWindow(const std::filesystem::path& helper) { platform::set_history_helper(helper); }
            ~InTheWindow() { platform::set_history_helper(std::nullopt); }
        } window(env.root() / "helper");
        EXPECT_EQ(calendar_heatmap(path, 36'600).total, 4800u);
    }
    EXPECT_TRUE(saved_commit_files().empty()) << "in the window";

    GitRepo newest(env.root() / "newest");
    test::fast_history(newest, long_history(now, 2400));
    fresh_cache();
    auto newest_reader = git::HistoryReader::open(newest.path().string());
    newest_reader.walk_times(*newest_reader.head_commit(), 10, git::WalkOrder::newest_first,
                             [](const std::string&, std::int64_t) { return git::WalkControl::next; });
    EXPECT_EQ(saved_commit_files().size(), 1u) << "a walk newest first";

    GitRepo short_history(env.root() / "short"), own_file(env.root() / "own");
    test::fast_history(short_history, long_history(now, 600));
    test::fast_history(own_file, long_history(now, 2400));
    own_file.git({"commit-graph", "write", "--reachable"});
    for (const GitRepo* r : {&short_history, &own_file}) {
        fresh_cache();
        EXPECT_EQ(calendar_heatmap(r->path().string(), 30).total, lines(r->git({"log", "--since=30.days", "--format=%H"})).size());
        EXPECT_TRUE(saved_commit_files().empty()) << r->path();
    }
}

TEST(ChartWalk, ChangedPathsAreGitsFirstParentDiff) {
    test::TempEnv env;
    GitRepo repo(env.root() / "r");
    repo.commit_file("a.txt", "a\n", "root");
    repo.commit_file("dir/b.txt", "b\n", "b");
    repo.git({"mv", "a.txt", "c.txt"});
    repo.git({"commit", "-q", "-m", "rename"});
    repo.git({"rm", "-q", "dir/b.txt"});
    repo.git({"commit", "-q", "-m", "delete"});
    repo.git({"checkout", "-q", "-b", "side"});
    repo.commit_file("side.txt", "s\n", "side");
    repo.git({"checkout", "-q", "main"});
    repo.commit_file("main.txt", "m\n", "main");
    repo.git({"merge", "-q", "--no-edit", "side"});
    const auto tip = repo.git({"rev-parse", "HEAD"}).substr(0, 40);
    repo.git({"update-index", "--add", "--cacheinfo", "160000," + tip + ",mod"});
    repo.git({"commit", "-q", "-m", "gitlink"});

    auto reader = git::HistoryReader::open(repo.path().string());
    int commits = 0;
    walk_chart_history(reader, [&](const ChartCommit& c) {
        ++commits;
        auto parents = lines(repo.git({"rev-list", "--parents", "-n", "1", c.oid}));
        std::istringstream in(parents.at(0));
        std::vector<std::string> ids{std::istream_iterator<std::string>(in), {}};
        std::vector<std::string> args = {"diff-tree", "-r", "--no-renames", "--name-only", "--no-commit-id"};
        if (ids.size() == 1) args.push_back("--root");
        else args.push_back(ids[1]);
        args.push_back(c.oid);
        auto want = lines(repo.git(args));
        auto got = first_parent_changed_paths(reader, c.oid);
        EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), std::set<std::string>(want.begin(), want.end())) << c.summary;
        EXPECT_EQ(got.size(), want.size()) << c.summary;
        if (c.summary == "rename") EXPECT_EQ(want, (std::vector<std::string>{"a.txt", "c.txt"}));
        if (c.summary == "gitlink") EXPECT_EQ(want, std::vector<std::string>{"mod"});
        if (c.summary.starts_with("Merge")) EXPECT_EQ(want, std::vector<std::string>{"side.txt"});
    });
    EXPECT_EQ(commits, 8);
}

}  // namespace
}  // namespace qm::insights::charts
