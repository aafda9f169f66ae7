/*
 * Runs the large-file scan, the health score, the commit trends and the age of the last
 * documentation change against small repositories built in a temporary folder. The history tests
 * give their commits chosen dates and pass the current time in, so that ages, bucket starts and
 * window edges come out as exact numbers. The scan needs nothing but files on disk, while the
 * other reports need a Git repository. Two tests also index the same history into the analytics
 * store and ask again, since the stored rows must not change an answer.
 */
#include "features/analytics/repo_reports.hpp"

#include <sys/time.h>

#include <functional>

#include "core/error/app_error.hpp"
#include "analytics_fixture.hpp"
#include "core/platform/time_text.hpp"
#include "features/analytics/history_indexer.hpp"
#include "error_text.hpp"
#include "fast_history.hpp"
#include "files.hpp"
#include "git_numstat.hpp"
#include "git_repo.hpp"
#include "reader_race.hpp"
#include "temp_env.hpp"

namespace fs = std::filesystem;
using namespace qm::analytics;
using qm::test::CommitDates;
using qm::test::GitRepo;
using qm::test::TempEnv;
using qm::test::write_file;

namespace {

constexpr std::int64_t kDay = 86400;

// Sets access and modification time alike, in whole seconds. A failed assertion here leaves this
// helper but not the test that called it.
void set_mtime(const fs::path& p, std::int64_t t) {
    struct timeval tv[2] = {{static_cast<time_t>(t), 0}, {static_cast<time_t>(t), 0}};
    ASSERT_EQ(::utimes(p.c_str(), tv), 0);
}

// Puts one entry on a line so that a mismatch is readable. A missing extension prints as "(none)"
// and an empty one as nothing, which is why "notes." is expected with two spaces after its size.
std::string entry_text(const LargeFileEntry& e) {
    return fmt::format("{} {} {} {} {}", e.rel_path, e.size_bytes, e.extension.value_or("(none)"), e.is_binary,
                       e.suggested_lfs_pattern.value_or("-"));
}

}  // namespace

// Seven files count: Video.MP4, blob, "notes.", .gitignore, the two zero files and "empty". What
// lies under node_modules or a nested .git is passed over, and so is the link. "Build" with a
// capital is walked, although a folder named "build" is not.
TEST(RepoReports, LargeFilesFlagWhatReachesTheThreshold) {
    TempEnv env;
    const fs::path root = env.root() / "repo";
    write_file(root / "assets/Video.MP4", std::string(100, 'v'));
    write_file(root / "data/blob", std::string(100, 'b'));
    write_file(root / "notes.", std::string(99, 'n'));
    write_file(root / ".gitignore", "x\n");
    // The two files put a NUL byte on either side of the limit for telling binary from text. Index
    // 8191 is the last of the first 8192 bytes and makes the file binary; index 8192 lies just
    // past them and goes unnoticed.
    std::string at_8191(8192, 'a'), at_8192(9000, 'a');
    at_8191[8191] = '\0';
    at_8192[8192] = '\0';
    write_file(root / "Build/zero-at-8191.txt", at_8191);
    write_file(root / "zero-at-8192.txt", at_8192);
    write_file(root / "node_modules/pkg/huge.js", std::string(5000, 'x'));
    write_file(root / "src/.git/objects/x", std::string(5000, 'x'));
    write_file(root / "empty", "");
    fs::create_symlink("assets/Video.MP4", root / "link");

    const LargeFilesReport r = large_files_scan(root.string(), 99, 5);
    EXPECT_EQ(r.threshold_bytes, 99u);
    EXPECT_EQ(r.scanned_files, 7u);
    EXPECT_EQ(r.binary_count, 1u);
    // The threshold itself counts: "notes." has exactly 99 bytes and is the fifth file, after
    // those of 9000, 8192, 100 and 100 bytes.
    EXPECT_EQ(r.over_threshold_count, 5u);
    EXPECT_EQ(r.total_size_bytes, 100u + 100 + 99 + 2 + 8192 + 9000);
    ASSERT_EQ(r.entries.size(), 5u);
    EXPECT_EQ(entry_text(r.entries[0]), "zero-at-8192.txt 9000 txt false *.txt");
    EXPECT_EQ(entry_text(r.entries[1]), "Build/zero-at-8191.txt 8192 txt true *.txt");
    // Two of these files have the same size, so the remaining three entries are compared as a set
    // and their order stays open.
    std::set<std::string> rest;
    for (std::size_t i = 2; i < 5; ++i) rest.insert(entry_text(r.entries[i]));
    EXPECT_EQ(rest, (std::set<std::string>{"assets/Video.MP4 100 mp4 false *.mp4", "data/blob 100 (none) false data/blob",
                                           "notes. 99  false notes."}));

    // A limit of 0 still gives one entry, and a threshold of 0 stands for the default one.
    EXPECT_EQ(large_files_scan(root.string(), 0, 0).entries.size(), 1u);
    EXPECT_EQ(large_files_scan(root.string(), 0, 0).threshold_bytes, kDefaultLfsThreshold);
    EXPECT_EQ(large_files_scan((root / "none").string(), 0, 9), (LargeFilesReport{(root / "none").string(), 0}));
    // The skipped folder names hold for the scanned root as well: the file in it is not even
    // counted.
    write_file(env.root() / "build" / "a.txt", "x");
    EXPECT_EQ(large_files_scan((env.root() / "build").string(), 0, 9).scanned_files, 0u);
}

// The large-file walk lists each folder from its own descriptor and never follows a link: while
// a folder trades places with a link to a private folder, no file of the private folder is listed.
TEST(RepoReports, LargeFilesRacedByAFolderSwappedForALinkNeverListThroughIt) {
    TempEnv env;
    const fs::path root = env.root() / "repo";
    write_file(root / "data/blob", std::string(100, 'b'));
    // The reader returns the listed paths as one text, which the race helper checks while it keeps
    // swapping "data" for the link.
    const qm::test::ReaderRace race = qm::test::race_reader(root / "data", env.root() / "private", [&] {
        std::string listed;
        for (const LargeFileEntry& e : large_files_scan(root.string(), 1, 1000).entries) listed += e.rel_path + "\n";
        return listed;
    });
    EXPECT_EQ(race.leaks, 0);
    // No leak would prove nothing if the scan had not answered or the folder had not been swapped,
    // so both counts must be above zero.
    EXPECT_GT(race.answered, 0);
    EXPECT_GT(race.swaps, 0u);
}

// A README is dated only where it lies in the repository: a link (or a docs folder that is one)
// leading out of it dates nothing, one staying inside does.
TEST(RepoReports, AReadmeLeadingOutOfTheRepositoryDatesNothing) {
    TempEnv env;
    const std::int64_t now = qm::time_text::unix_now();
    write_file(env.root() / "outside/README.md", "# elsewhere\n");
    set_mtime(env.root() / "outside/README.md", now);
    // The relative targets are read from the repository's top folder: "../outside" climbs to the
    // neighbour of the repository, "notes/about.md" stays within. Both target files carry the time
    // now, so a link that was wrongly followed would show up as "docs touched 0d ago".
    const struct {
        const char* what;
        const char* at;      // where the link stands
        std::string target;  // its text
        std::string note;
    } cases[] = {
        {"README leading out", "README.md", (env.root() / "outside/README.md").string(), "no README found"},
        {"docs folder climbing out", "docs", "../outside", "no README found"},
        {"README linked inside", "README", "notes/about.md", "docs touched 0d ago"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GitRepo repo(env.root() / ("r" + std::to_string(n++)));
        // Present in all three repositories, yet the first two cases expect no README: this file
        // does not date the documentation by itself, only through the link named README.
        write_file(repo.path() / "notes/about.md", "x\n");
        set_mtime(repo.path() / "notes/about.md", now);
        fs::create_symlink(c.target, repo.path() / c.at);
        EXPECT_EQ(health_score(repo.path().string(), {}, now).dimensions[3].note, c.note);
    }
}

TEST(RepoReports, HealthScoreBandsAndNotes) {
    TempEnv env;
    GitRepo repo(env.root() / "r");
    const std::int64_t now = qm::time_text::unix_now();
    repo.commit_file("README.md", "# hi\n", "docs");
    set_mtime(repo.path() / "README.md", now);

    // With no inputs given, build, coverage, pull requests and security get a middling score (10,
    // 10, 7 and 5), while commit age and documentation are read from the repository and score in
    // full (20 and 15).
    const HealthScore plain = health_score(repo.path().string(), {}, now);
    EXPECT_EQ(plain.total, 67u);  // 10 + 10 + 20 + 15 + 7 + 5
    EXPECT_EQ(plain.grade, "D");
    std::vector<std::string> ids;
    // The maxima add up to 100, and the order matters because the tests pick dimensions by index.
    for (const auto& d : plain.dimensions) ids.push_back(d.id + "/" + std::to_string(d.max));
    EXPECT_EQ(ids, (std::vector<std::string>{"build/20", "coverage/20", "commit_age/20", "doc_freshness/15",
                                             "open_prs/15", "security/10"}));

    // Scores the repository with one set of inputs and returns a single dimension as "score note".
    // A time of 0 stands for now.
    auto dim = [&](const HealthInputs2& in, std::size_t i, std::int64_t at = 0) {
        const auto d = health_score(repo.path().string(), in, at ? at : now).dimensions[i];
        return std::to_string(d.score) + " " + d.note;
    };
    // Commit ages are counted from the commit's own committer time, not from now, so that the day
    // edges below are exact to the second.
    const std::int64_t head_time = std::stoll(repo.git({"log", "-1", "--format=%ct"}));
    // Ages are cut to whole days: 259200 seconds are 3 days, one second less is 2, and a commit
    // from the future is 0 days old. Coverage is held between 0 and 100 before scoring, and 62.5
    // percent of 20 points is 12.5, rounded to 13. Build states match in any letter case. The
    // documentation cases sit on both sides of the steps at 30 and 365 days, and a negative age
    // scores 0. With no open pull request the oldest age is ignored.
    const struct {
        HealthInputs2 in;
        std::size_t dimension;
        std::int64_t now;
        std::string want;
    } cases[] = {
        {{.build_status = "Passed"}, 0, 0, "20 CI passing"},
        {{.build_status = "Queued"}, 0, 0, "10 CI Queued"},
        {{.build_status = "Skipped"}, 0, 0, "10 CI skipped"},
        {{.build_status = ""}, 0, 0, "10 no CI data"},
        {{.build_status = "FAILURE"}, 0, 0, "0 CI failing"},
        {{.coverage_percent = -5.0f}, 1, 0, "0 0% coverage"},
        {{.coverage_percent = 150.0f}, 1, 0, "20 100% coverage"},
        {{.coverage_percent = 62.5f}, 1, 0, "13 63% coverage"},
        {{}, 2, head_time + 259200, "18 last commit 3d ago"},
        {{}, 2, head_time + 259199, "20 last commit 2d ago"},
        {{}, 2, head_time - 5000, "20 last commit 0d ago"},
        {{}, 2, head_time + 400 * kDay, "0 last commit 400d ago"},
        {{.doc_freshness_days = 30}, 3, 0, "15 docs touched 30d ago"},
        {{.doc_freshness_days = 31}, 3, 0, "11 docs touched 31d ago"},
        {{.doc_freshness_days = 365}, 3, 0, "4 docs touched 365d ago"},
        {{.doc_freshness_days = 366}, 3, 0, "0 docs touched 366d ago"},
        {{.doc_freshness_days = -2}, 3, 0, "0 docs touched -2d ago"},
        {{.open_pr_count = 0u, .oldest_open_pr_age_days = 200}, 4, 0, "15 no open PRs"},
        {{.open_pr_count = 2u}, 4, 0, "7 2 open PR(s)"},
        {{.open_pr_count = 2u, .oldest_open_pr_age_days = 3}, 4, 0, "15 2 open PR(s), oldest 3d"},
        {{.open_pr_count = 2u, .oldest_open_pr_age_days = 4}, 4, 0, "11 2 open PR(s), oldest 4d"},
        {{.security_findings_medium = 2u}, 5, 0, "7 0 high, 2 medium"},
        {{.security_findings_high = 1u, .security_findings_medium = 0u}, 5, 0, "0 1 high, 0 medium"},
        {{.security_findings_medium = 4u}, 5, 0, "3 0 high, 4 medium"},
    };
    for (const auto& c : cases) EXPECT_EQ(dim(c.in, c.dimension, c.now), c.want);

    // A path without a repository is an error, whereas a repository without commits still gets a
    // score with notes that say so.
    EXPECT_EQ(qm::test::app_error_of([&] { health_score((env.root() / "none").string(), {}, now); }).kind(),
              qm::ErrorKind::Git);
    GitRepo empty(env.root() / "empty");
    EXPECT_EQ(health_score(empty.path().string(), {}, now).dimensions[2].note, "no commits yet");
    EXPECT_EQ(health_score(empty.path().string(), {}, now).dimensions[3].note, "no README found");
}

TEST(RepoReports, DocumentationChangesFromHistory) {
    TempEnv env;
    GitRepo repo(env.root() / "r");
    const std::int64_t now = qm::time_text::unix_now();
    {
        CommitDates dates(fmt::format("@{} +0000", now - 12 * kDay));
        repo.commit_file("docs/guide.txt", "g\n", "guide");
    }
    {
        // Had the deletion not counted, the answer would be the 12 days of the commit that added
        // the guide.
        CommitDates dates(fmt::format("@{} +0000", now - 5 * kDay));
        repo.git({"rm", "-q", "docs/guide.txt"});
        repo.git({"commit", "-q", "-m", "drop the guide"});  // a deletion is a documentation change
        repo.commit_file("src/a.c", "int a;\n", "code");
    }
    EXPECT_EQ(health_git_signals(repo.path().string(), now), 5);
    // This report gives no value for a missing repository, where the health score throws. A
    // history without documentation gives the same empty answer.
    EXPECT_EQ(health_git_signals((env.root() / "none").string(), now), std::nullopt);
    GitRepo code(env.root() / "code");
    code.commit_file("main.c", "x\n", "only code");
    EXPECT_EQ(health_git_signals(code.path().string(), now), std::nullopt);
}

TEST(RepoReports, TrendSeriesFromHistory) {
    TempEnv env;
    GitRepo repo(env.root() / "r");
    // Sunday 2024-03-10 23:30 UTC and Monday 2024-03-11 00:00 UTC fall into two weeks.
    const std::int64_t sunday = 1710113400, monday = 1710115200;
    // Commits with a given time and author email; the file name serves as the message. The email
    // is set for the one command, so authors can change from commit to commit.
    auto commit = [&](std::int64_t when, const std::string& email, const std::string& file, const std::string& text) {
        CommitDates dates(fmt::format("@{} +0000", when));
        repo.write(file, text);
        repo.git({"add", "-A"});
        repo.git({"-c", "user.email=" + email, "commit", "-q", "-m", file});
    };
    commit(sunday - 10 * kDay, "old@x", "old.txt", "1\n");
    commit(sunday, "Dev@X", "a.txt", "1\n2\n");
    commit(monday, "dev@x", "a.txt", "1\n");
    commit(monday + 60, "Dev@X", "b.txt", "1\n2\n3\n");
    const std::int64_t now = monday + kDay;
    // The window opens one day before Monday 00:00, which takes in the Sunday 23:30 commit and
    // leaves out the one ten days older.
    const TrendSeries week = trend_series(repo.path().string(), Granularity::week, 2 * kDay, std::nullopt, now);
    ASSERT_EQ(week.points.size(), 2u);
    // Sunday 23:30 is 84600 seconds into its day, so taking those and six more days away gives
    // Monday 2024-03-04 00:00, the start of that week.
    EXPECT_EQ(week.points[0], (TrendPoint{sunday - 6 * kDay - 84600, 1, 2, 0, 1}));
    // Cutting a.txt from two lines to one is the deletion, b.txt brings the three additions. The
    // two spellings of the email count as two authors.
    EXPECT_EQ(week.points[1], (TrendPoint{monday, 2, 3, 1, 2}));
    EXPECT_EQ(std::tuple(week.total_commits, week.total_additions, week.total_deletions), std::tuple(3u, 5u, 1u));
    ASSERT_EQ(week.authors.size(), 2u);
    EXPECT_EQ(week.authors[0].email, "Dev@X");
    EXPECT_EQ(week.authors[0].commits, 2u);
    EXPECT_EQ(week.authors[0].first_ts, sunday);

    // A filter in other letter case takes both spellings, each its own row.
    const TrendSeries mine = trend_series(repo.path().string(), Granularity::day, 2 * kDay, "DEV@x", now);
    EXPECT_EQ(mine.total_commits, 3u);
    EXPECT_EQ(mine.authors.size(), 2u);
    // Exactly at the window's start counts; a second before does not.
    EXPECT_EQ(trend_series(repo.path().string(), Granularity::month, now - sunday, std::nullopt, now).total_commits, 3u);
    const TrendSeries later = trend_series(repo.path().string(), Granularity::month, now - sunday - 1, std::nullopt, now);
    EXPECT_EQ(later.total_commits, 2u);
    // A bucket starts at the first of its month, even though the window itself opens later.
    EXPECT_EQ(later.points[0].bucket_start_ts,
              1709251200);  // 2024-03-01

    EXPECT_EQ(qm::test::app_error_of([&] { trend_series((env.root() / "none").string(), Granularity::day, kDay, std::nullopt, now); })
                  .kind(),
              qm::ErrorKind::Git);
    // A repository without commits is no error here: the series is empty but still names its path
    // and bucket.
    GitRepo empty(env.root() / "empty");
    const TrendSeries none = trend_series(empty.path().string(), Granularity::month, kDay, std::nullopt, now);
    EXPECT_EQ(none, (TrendSeries{empty.path().string(), "month", {}, {}, 0, 0, 0}));
}

// The history reports answer from the history alone, whatever an analytics store of the same
// history holds: its rows are left as they were, changed, or counted under attributes that have
// changed since, and the answers stay the history's (a merge, stored without lines, counts too).
TEST(RepoReports, TheHistoryReportsAnswerFromTheHistoryWhateverTheStoreHolds) {
    qm::test::StoreEnv store;
    GitRepo repo(store.env.root() / "r");
    const std::int64_t now = qm::time_text::unix_now();
    auto commit = [&](std::int64_t days_ago, const std::string& file, const std::string& text) {
        CommitDates dates(fmt::format("@{} +0000", now - days_ago * kDay));
        repo.write(file, text);
        repo.git({"add", "-A"});
        repo.git({"commit", "-q", "-m", file});
    };
    commit(40, "src/a.c", "1\n2\n3\n");
    commit(30, "notes.md", "n\n");
    repo.git({"checkout", "-q", "-b", "topic"});
    commit(20, "src/b.c", "b\nb\n");
    commit(19, "src/a.c", "1\n3\n4\n5\n");
    repo.git({"checkout", "-q", "main"});
    // Main gets a commit of its own after the branch point, so the merge joins two lines of
    // history with different content.
    commit(15, "src/c.c", "c\n");
    {
        CommitDates dates(fmt::format("@{} +0000", now - 10 * kDay));
        repo.git({"merge", "-q", "--no-ff", "-m", "merge topic", "topic"});
    }
    commit(2, "src/c.c", "c\nd\n");
    const std::string path = repo.path().string();
    auto reports = [&] {
        return std::tuple(trend_series(path, Granularity::week, 25 * kDay, std::nullopt, now),
                          trend_series(path, Granularity::day, 365 * kDay, std::nullopt, now), health_git_signals(path, now));
    };
    // Taken before the store is filled, so this answer cannot come from it and can serve as the
    // measure for the later ones.
    const auto from_history = reports();
    EXPECT_EQ(std::get<0>(from_history).total_commits, 5u) << "the merge counts";
    // The additions by age are 2 (20 days), 2 (19), 1 (15), 4 for the merge and 1 (2 days), 10 in
    // all. The merge brings b.c with two lines and the two new lines of a.c to main.
    EXPECT_EQ(std::get<0>(from_history).total_additions, 10u) << "the merge's own lines against its first parent";
    EXPECT_EQ(std::get<2>(from_history), 30);

    ASSERT_GT(analytics_sync_repo(path), 0u);
    EXPECT_EQ(reports(), from_history);
    store.sql("UPDATE commits SET additions = additions + 1000");
    // With this row gone the store knows of no documentation change, while the history still has
    // the one 30 days old.
    store.sql("DELETE FROM file_changes WHERE file_path = 'notes.md'");
    forget_analytics_store();
    EXPECT_EQ(reports(), from_history);

    // C files are binary from now on: the history counts none of their lines, whatever the store
    // counted of them before.
    write_file(repo.path() / ".git" / "info" / "attributes", "*.c -diff\n");
    // The five commits of the 25-day window touch C files alone; notes.md is 30 days old and lies
    // outside it. So no line is left to count, but the commits remain.
    EXPECT_EQ(std::get<0>(reports()).total_additions, 0u);
    EXPECT_EQ(std::get<0>(reports()).total_commits, 5u);
}

// A commit whose only documentation change has no lines (an empty file, a binary document, a
// mode change, a deleted empty file) dates the documentation as any other does, with the history
// indexed in the analytics store too (which keeps no row for such a change).
TEST(RepoReports, ADocumentationChangeWithoutLinesDatesTheDocumentation) {
    qm::test::StoreEnv store;
    const std::int64_t now = qm::time_text::unix_now();
    // One way to change documentation without a line count, applied to the working tree or the
    // index before the second commit.
    struct Case {
        const char* what;
        std::function<void(const GitRepo&)> change;
    };
    // The binary text is built with its length, as it would otherwise end at its leading NUL. The
    // removal with --cached takes the file out of the index but leaves it on disk.
    const std::vector<Case> cases = {
        {"an empty file", [](const GitRepo& r) { r.write("docs/empty.txt", ""); }},
        {"a binary document", [](const GitRepo& r) { r.write("manual.md", std::string("\0\1\2", 3)); }},
        {"a mode change", [](const GitRepo& r) { fs::permissions(r.path() / "notes.md", fs::perms::owner_exec, fs::perm_options::add); }},
        {"a deleted empty file", [](const GitRepo& r) { r.git({"rm", "-q", "--cached", "README.empty"}); }},
    };
    for (const Case& c : cases) {
        GitRepo repo(store.env.root() / c.what);
        {
            // This commit touches documentation too, so a change that went unnoticed later would
            // show as 30 days instead of 5.
            CommitDates dates(fmt::format("@{} +0000", now - 30 * kDay));
            repo.write("notes.md", "n\n");
            repo.write("README.empty", "");
            repo.git({"add", "-A"});
            repo.git({"commit", "-q", "-m", "notes"});
        }
        {
            CommitDates dates(fmt::format("@{} +0000", now - 5 * kDay));
            c.change(repo);
            // README.empty is kept out because it still lies on disk in the last case: adding it
            // again would undo the deletion.
            repo.git({"add", "-A", "--", ".", ":!README.empty"});
            repo.git({"commit", "-q", "-m", c.what});
            // Puts a code commit on top, so that the newest commit is not the one that dates the
            // documentation.
            repo.commit_file("src/a.c", "int a;\n", "code");
        }
        const std::string path = repo.path().string();
        EXPECT_EQ(health_git_signals(path, now), 5) << c.what;
        ASSERT_GT(analytics_sync_repo(path), 0u);
        EXPECT_EQ(health_git_signals(path, now), 5) << c.what << ", indexed";
    }
}

// Both reports read the newest commits by committer time, as the library's walk sorted by time
// gives them, however their dates lie along the history: a commit of the window behind an older
// one counts, and of a long history the newest 500 by time are searched for documentation.
TEST(RepoReports, TheNewestCommitsByTimeWhereDatesGoAgainstTheHistory) {
    TempEnv env;
    GitRepo repo(env.root() / "r");
    const std::int64_t now = qm::time_text::unix_now();
    // Listed from the root to the newest. Going back along the parents, the documentation change
    // comes 502nd, behind the tip and 500 others, but by time it is second.
    std::vector<qm::test::FakeCommit> commits = {{now - 200 * kDay, "Ann", {"M docs/guide.md 1"}, "root"},
                                                  {now - 2 * kDay, "Ann", {"M docs/guide.md 2"}, "docs, newer than the 500 after it"}};
    // Each commit is a minute older than its parent. The 500 span little more than eight hours, so
    // they stay near 100 days and far outside the week asked for below.
    for (int i = 0; i < 500; ++i) commits.push_back({now - 100 * kDay - i * 60, "Bob", {fmt::format("M src/f{} x", i % 9)}, "old"});
    commits.push_back({now - kDay, "Cid", {"M src/a.c 1"}, "newest"});
    qm::test::fast_history(repo, commits);
    const std::string path = repo.path().string();
    // Taking the first 500 commits along the history would miss the change and give no 2 here.
    EXPECT_EQ(health_git_signals(path, now), 2);
    // A walk that stopped at the first commit older than the window would count the tip alone.
    const TrendSeries week = trend_series(path, Granularity::week, 7 * kDay, std::nullopt, now);
    EXPECT_EQ(week.total_commits, 2u) << "the docs change behind 500 older commits is in the window";
    EXPECT_EQ(week.total_additions, 2u);
}
