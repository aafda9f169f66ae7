// Year in Git, achievements, the cross-repository streak, the weekly summary, the daily digest
// and the time tracker over repositories with dated commits, checked against git's own counts.
#include <gtest/gtest.h>

#include "history_fixture.hpp"

namespace qm::test {
namespace {

namespace fs = std::filesystem;

class Reviews : public HistoryDriver {
protected:
    static std::vector<std::string> paths(const std::vector<fs::path>& in) {
        std::vector<std::string> out;
        for (const auto& p : in) out.push_back(p.string());
        return out;
    }
    // A repository whose one commit's header carries a signature.
    fs::path signed_repo(const fs::path& path, const std::string& header_field) {
        // The commit is written as a raw object, so no signing key is needed. The signature text
        // is a dummy, which is enough because the tests look for the header and not for a valid
        // signature.
        GitRepo repo(path);
        // A SHA-1 object name is 40 hex digits; the cut drops the newline git prints after it.
        const std::string tree = repo.git({"mktree"}).substr(0, 40);
        // In a commit object the headers end at the first blank line, and the further lines of one
        // header begin with a space. Without those leading spaces the signature lines would be
        // read as headers of their own.
        const std::string raw = "tree " + tree +
                                "\nauthor Sig <sig@example.com> 1700000000 +0000\n"
                                "committer Sig <sig@example.com> 1700000000 +0000\n" +
                                header_field +
                                " -----BEGIN PGP SIGNATURE-----\n abc\n -----END PGP SIGNATURE-----\n\nsigned\n";
        CommandResult made = run_command({"git", "hash-object", "-t", "commit", "-w", "--stdin"}, path, raw);
        EXPECT_EQ(made.exit_code, 0) << made.err;
        // hash-object only stores the object; until a branch points at it, no history walk would
        // find the commit.
        repo.git({"update-ref", "refs/heads/main", made.out.substr(0, 40)});
        return path;
    }
};

constexpr std::int64_t k2023 = 1672531200;  // 2023-01-01T00:00:00Z
constexpr std::int64_t kDay = 86400;

TEST_F(Reviews, YearInGitCountsTheYearWindow) {
    const fs::path base = root();
    // /a/app: two commits on 1 March UTC (the second made at 01:00 on 2 March in +0200), one on
    // 2 and one on 4 March, and one from the year before, which ends the walk.
    const std::int64_t mar1 = k2023 + 59 * kDay;
    // January and February 2023 have 31 + 28 = 59 days, hence the offset of 1 March. The late
    // commit is made at 23:00 UTC, so it belongs to 1 March only if days are taken in UTC and not
    // in the author's zone. The oldest commit lies one second before the window.
    GitRepo a = dated_repo(base / "a" / "app", {
                                                   {.time = k2023 - 1, .message = "last year"},
                                                   {.time = mar1 + 10 * 3600, .message = "m1"},
                                                   {.time = mar1 + kDay - 3600, .message = "m1 late", .tz = "+0200"},
                                                   {.time = mar1 + kDay + 3600, .message = "m2"},
                                                   {.time = mar1 + 3 * kDay, .message = "m4"},
                                               });
    // /b/app/: a commit dated before the window ends the walk even though newer ones follow in
    // walk order; 1 January 2024 12:00 still counts for 2023 (366-day window), 2 January does
    // not but the walk goes on past it.
    const std::int64_t jan1_2024 = k2023 + 365 * kDay;
    // Walked from the newest, "too late" is passed over, "new year" and "b m1" count, and "older"
    // stops the walk before "hidden" is reached. This repository therefore adds 2 commits.
    dated_repo(base / "b" / "app", {
                                       {.time = k2023 + 100 * kDay, .message = "hidden"},
                                       {.time = k2023 - 10 * kDay, .message = "older"},
                                       {.time = mar1 + 10 * 3600, .message = "b m1"},
                                       {.time = jan1_2024 + 12 * 3600, .message = "new year"},
                                       {.time = jan1_2024 + kDay, .message = "too late"},
                                   });
    // A repository without commits, a plain folder and a path that does not exist add nothing to
    // the counts, and none of them makes the request fail.
    GitRepo unborn(base / "unborn");
    fs::create_directories(base / "plain");
    const std::vector<std::string> repo_paths = {(base / "a" / "app").string(), (base / "b" / "app/").string(),
                                                 (base / "unborn").string(), (base / "plain").string(),
                                                 (base / "nowhere").string()};

    // The order of requests matters: the first get must follow the compute that stores 2023. The
    // year 2022 is never computed, so its get answers null.
    auto r = serve({
        {"year_in_git_compute", {{"year", 2023}, {"repoPaths", repo_paths}}},
        {"year_in_git_get", {{"year", 2023}}},
        {"year_in_git_get", {{"year", 2022}}},
        {"year_in_git_compute", {{"year", 2021}, {"repoPaths", Json::array()}}},
        {"year_in_git_compute", {{"year", 999}, {"repoPaths", repo_paths}}},
    });
    for (const Reply& reply : r) ASSERT_TRUE(reply.ok) << reply.error;
    const Json& y = r[0].value;
    EXPECT_EQ(y["year"], 2023);
    // Four commits come from the first repository and two from the second.
    EXPECT_EQ(y["commits"], 6);
    EXPECT_EQ(y["repos"], 1);  // both folders are named app
    EXPECT_EQ(y["top_repos"].dump(), R"([["app",6]])");
    // 1 March has two commits from the first repository and one from the second. The three days
    // with one commit stand in the order in which a newest-first walk of the first repository,
    // then the second, meets them, not in date order.
    EXPECT_EQ(y["top_days"].dump(), R"([["2023-03-01",3],["2023-03-04",1],["2023-03-02",1],["2024-01-01",1]])");
    // 1 and 2 March are consecutive; 3 March has no commit, so 4 March starts a new run.
    EXPECT_EQ(y["longest_streak"], 2);
    EXPECT_EQ(y["summary_md"],
              "# Your year in git (2023)\n\n"
              "- **6** commits across **1** repos\n"
              "- Longest streak: **2** days\n\n"
              "## Top repos\n- app (6 commits)\n\n"
              "## Busiest days\n- 2023-03-01 (3 commits)\n- 2023-03-04 (1 commits)\n- 2023-03-02 (1 commits)\n"
              "- 2024-01-01 (1 commits)\n");
    // git agrees on the plain history of /a/app.
    EXPECT_EQ(4, git_count(a, {"--since=@" + std::to_string(k2023), "--until=@" + std::to_string(k2023 + 366 * kDay - 1)}));
    // The computed summary, the one read back and the one in the store are the same; the store
    // keys it by the year as text.
    EXPECT_EQ(r[1].value, y);
    EXPECT_EQ(suite()["year_in_git"]["2023"], y);
    EXPECT_TRUE(r[2].value.is_null());
    EXPECT_EQ(r[3].value["summary_md"],
              "# Your year in git (2021)\n\n- **0** commits across **0** repos\n- Longest streak: **0** days\n\n");
    EXPECT_EQ(r[3].value["top_repos"], Json::array());
    // A year without repositories is stored too, replacing nothing with a record of zeros.
    EXPECT_EQ(suite()["year_in_git"]["2021"]["commits"], 0);
    // A year outside 1000...9999 starts the window now: nothing counts.
    EXPECT_EQ(r[4].value["commits"], 0);
    // Finding the title at position 0 means the text starts with it.
    EXPECT_EQ(r[4].value["summary_md"].get<std::string>().rfind("# Your year in git (999)\n", 0), 0u);
    // Both arguments are checked: a compute without repository paths and a year sent as text are
    // refused.
    EXPECT_FALSE(call("year_in_git_compute", {{"year", 2023}}).ok);
    EXPECT_FALSE(call("year_in_git_get", {{"year", "2023"}}).ok);
}

TEST_F(Reviews, YearInGitKeepsTheTenBusiestRepositories) {
    std::vector<std::string> repo_paths;
    // Repository i gets i + 1 commits, one a day from 11 January, so the total is 1 + 2 + ... + 12
    // = 78. The sizes are all different, which leaves no ties in the ranking.
    for (int i = 0; i < 12; ++i) {
        std::vector<DatedCommit> commits;
        for (int j = 0; j <= i; ++j) commits.push_back({.time = k2023 + (10 + j) * kDay});
        const fs::path p = root() / ("repo" + std::to_string(i));
        dated_repo(p, commits);
        repo_paths.push_back(p.string());
    }
    Json y = value("year_in_git_compute", {{"year", 2023}, {"repoPaths", repo_paths}});
    EXPECT_EQ(y["repos"], 12);
    EXPECT_EQ(y["commits"], 78);
    ASSERT_EQ(y["top_repos"].size(), 10u);
    EXPECT_EQ(y["top_repos"][0].dump(), R"(["repo11",12])");
    // The ranking runs from 12 commits down to 3; repo0 and repo1, with 1 and 2 commits, fall
    // outside the ten although they still count in the totals.
    EXPECT_EQ(y["top_repos"][9].dump(), R"(["repo2",3])");
    // Commits fall on twelve days, 11 to 22 January, and this list is cut to ten as well. All
    // twelve repositories have a commit on the first day, while only repo11 reaches the last.
    EXPECT_EQ(y["top_days"].size(), 10u);
    EXPECT_EQ(y["top_days"][0].dump(), R"(["2023-01-11",12])");
    EXPECT_EQ(y["longest_streak"], 12);
}

TEST_F(Reviews, AchievementsAreEarnedOnceAndSignedMeansAHeader) {
    const fs::path base = root();
    const std::int64_t t = 1700000000;
    // The commits are one second apart, so each has its own time and they stay in order.
    auto many = [&](std::size_t n, const std::string& author) {
        std::vector<DatedCommit> out;
        for (std::size_t i = 0; i < n; ++i) out.push_back({.time = t + static_cast<std::int64_t>(i), .author = author});
        return out;
    };
    GitRepo first = dated_repo(base / "first", many(150, "Ann"));
    // A message that mentions gpgsig, even at the start of the raw object, is no signature.
    GitRepo wordy = dated_repo(base / "wordy", {{.time = t, .message = "gpgsig -----BEGIN PGP SIGNATURE-----\n"}});
    auto r = serve({
        {"cross_repo_achievements_evaluate", {{"repoPaths", Json::array()}}},
        {"cross_repo_achievements_evaluate", {{"repoPaths", {(base / "first").string(), (base / "wordy").string()}}}},
        {"cross_repo_achievements_list", Json::object()},
    });
    for (const Reply& reply : r) ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(r[0].value, Json::array());
    // Even an evaluation that awards nothing writes the store.
    EXPECT_TRUE(fs::exists(suite_file()));
    const Json& earned = r[1].value;
    // The 151 commits pass the mark of one hundred. No signature award appears, since the words in
    // the message of the second repository stand after the blank line that ends the headers.
    ASSERT_EQ(earned.size(), 2u) << earned;
    EXPECT_EQ(earned[0]["key"], "first_commit");
    EXPECT_EQ(earned[0]["label"], "First commit logged");
    EXPECT_TRUE(earned[0]["detail"].is_null());
    EXPECT_EQ(earned[1]["key"], "hundred_commits");
    EXPECT_EQ(earned[1]["detail"], "Total: " + std::to_string(git_count(first) + git_count(wordy)));
    // Awards won in one evaluation share one time stamp.
    EXPECT_EQ(earned[0]["awarded_ts"], earned[1]["awarded_ts"]);
    EXPECT_EQ(r[2].value, earned);

    // 5000 more commits count 1001; four more names (letter case counts, e-mail does not), a
    // signature header (either kind), ten active repositories (a path given again counts again).
    GitRepo big = dated_repo(base / "big", many(5000, "Bob"));
    // Two new names appear here: "ann" differs from "Ann" by case, and "Cy" is one name in spite
    // of two addresses.
    std::vector<DatedCommit> people = {{.time = t, .author = "ann"}, {.time = t + 1, .author = "Cy", .email = "c1@x"},
                                       {.time = t + 2, .author = "Cy", .email = "c2@x"}};
    dated_repo(base / "people", people);
    signed_repo(base / "signed", "gpgsig-sha256");
    // These three repositories hold the names Ann, Bob, ann and Cy, one short of five, so only the
    // commit total earns something new.
    std::vector<std::string> second = {(base / "first").string(), (base / "big").string(), (base / "people").string()};
    Json after = value("cross_repo_achievements_evaluate", {{"repoPaths", second}});
    std::vector<std::string> keys;
    for (const Json& a : after) keys.push_back(a["key"]);
    EXPECT_EQ(keys, (std::vector<std::string>{"first_commit", "hundred_commits", "thousand_commits"}));
    // The total is now 1154, yet the award for one hundred commits keeps the text with the total
    // of 151 from the run that earned it.
    EXPECT_EQ(after[1]["detail"], earned[1]["detail"]) << "an earned achievement never changes";
    EXPECT_EQ(after[1]["awarded_ts"], earned[1]["awarded_ts"]);
    // The 5000 commits enter the total as 1001, which is still enough to pass one thousand.
    EXPECT_EQ(after[2]["detail"], "Total: " + std::to_string(150 + 1001 + 3));

    // Seven repeats and three other paths make ten entries, enough for the award for active
    // repositories although only four different repositories are named.
    std::vector<std::string> third(7, (base / "people").string());
    third.push_back((base / "signed").string());
    third.push_back((base / "first").string());
    third.push_back((base / "wordy").string());  // names so far: Ann, ann, Cy, Sig
    Json more = value("cross_repo_achievements_evaluate", {{"repoPaths", third}});
    keys.clear();
    for (const Json& a : more) keys.push_back(a["key"]);
    // The thousand-commit award stays although this list holds fewer commits than that: earned
    // awards are kept and new ones are added behind them.
    EXPECT_EQ(keys, (std::vector<std::string>{"first_commit", "hundred_commits", "thousand_commits", "first_signed",
                                              "ten_repos_active"}));
    // The names of earlier evaluations are not carried over. Bob was counted in the second
    // evaluation but not in the third, so his repository has to be in the list together with the
    // others for five names to meet.
    third.push_back((base / "big").string());  // Bob is the fifth name
    more = value("cross_repo_achievements_evaluate", {{"repoPaths", third}});
    EXPECT_EQ(more.back()["key"], "five_collaborators");
    EXPECT_EQ(more.back()["label"], "Worked with 5 unique authors");
    EXPECT_EQ(suite()["achievements"], more);
    EXPECT_FALSE(call("cross_repo_achievements_evaluate", {{"repoPaths", "x"}}).ok);
}

TEST_F(Reviews, CrossRepositoryStreakEndsTodayOrYesterday) {
    const std::int64_t now = unix_now_s();
    const std::int64_t today = now - now % kDay;  // 00:00 UTC
    auto on_days = [&](const std::string& name, std::vector<int> days_ago) {
        std::vector<DatedCommit> commits;
        // The farthest day comes first, so the commits are made from oldest to newest.
        std::ranges::sort(days_ago, std::greater<>());
        // Noon of today may still lie ahead, so today's commit is put one second after midnight;
        // the other days use noon, well away from either day boundary.
        for (int d : days_ago) commits.push_back({.time = today - d * kDay + (d == 0 ? 1 : 12 * 3600)});
        dated_repo(root() / name, commits);
        return (root() / name).string();
    };
    // Days 0, 1 and 2 form the run; the commit of five days ago is cut off by two empty days.
    const std::string three = on_days("three", {0, 1, 2, 5});
    const std::string two = on_days("two", {1, 2});
    // The latest commit is two days old, so the run has already ended and counts as 0.
    const std::string gap = on_days("gap", {2, 3});
    std::vector<int> every;
    // The run is 400 days long, but the expected answer stops at 366.
    for (int d = 0; d < 400; ++d) every.push_back(d);
    const std::string long_run = on_days("long", every);
    struct Case {
        std::vector<std::string> repos;
        std::string expected;
    };
    auto day_text = [](std::int64_t s) {
        char buf[16];
        // The day is written in UTC to match the way midnight was computed; local time could name
        // a neighbouring day.
        std::time_t tt = s;
        std::strftime(buf, sizeof buf, "%Y-%m-%d", std::gmtime(&tt));
        return std::string(buf);
    };
    // The fourth case joins two repositories: days 2 and 3 from one and days 1 and 2 from the
    // other make a run of three days, longer than either gives alone.
    const std::vector<Case> cases = {
        {{three}, R"({"days":3,"last_day":")" + day_text(today) + R"("})"},
        {{two}, R"({"days":2,"last_day":")" + day_text(today - kDay) + R"("})"},
        {{gap}, R"({"days":0,"last_day":null})"},
        {{gap, two}, R"({"days":3,"last_day":")" + day_text(today - kDay) + R"("})"},
        {{long_run}, R"({"days":366,"last_day":")" + day_text(today) + R"("})"},
    };
    for (const Case& c : cases) {
        // The get in the same run must answer what the recompute before it has stored.
        auto r = serve({{"cross_repo_streak_recompute", {{"repoPaths", c.repos}}}, {"cross_repo_streak_get", Json::object()}});
        EXPECT_EQ(r[0].value.dump(), c.expected) << c.repos[0];
        EXPECT_EQ(r[1].value.dump(), c.expected);
    }
    // An empty list overwrites the 366 days left by the last case with 0 and no last day.
    auto r = serve({{"cross_repo_streak_recompute", {{"repoPaths", Json::array()}}}, {"cross_repo_streak_get", Json::object()}});
    EXPECT_EQ(r[1].value.dump(), R"({"days":0,"last_day":null})");
    EXPECT_EQ(suite()["streak_days"], 0);
    EXPECT_TRUE(suite()["streak_last_day"].is_null());
}

TEST_F(Reviews, WeeklySummaryAndDailyDigest) {
    const std::int64_t now = unix_now_s();
    // The first commit is a day outside the weekly window and the second an hour inside it. The
    // third, at 25 hours, counts for the week but not for the digest of the last 24 hours.
    std::vector<DatedCommit> commits = {
        {.time = now - 8 * kDay, .message = "too old"},
        {.time = now - 7 * kDay + 3600, .message = "almost a week", .author = "Zed"},
        {.time = now - 25 * 3600, .message = "yesterday", .author = "Bob"},
    };
    // The ages run from 12 hours for p0 down to 2 hours for p10, all inside the daily window, each
    // with an author of its own.
    for (int i = 0; i < 11; ++i)
        commits.push_back({.time = now - 3600 * (12 - i), .message = "p" + std::to_string(i), .author = "P" + std::to_string(i)});
    // The name is not valid UTF-8, so its author is expected as "unknown".
    commits.push_back({.time = now - 600, .message = "bad name", .author = "X\xff"});
    // A commit dated in the future counts in both reports, as the windows have a start but no end.
    // It is also the newest commit and so heads the section of its repository.
    commits.push_back({.time = now + kDay, .message = "tomorrow", .author = "Bob"});
    GitRepo app = dated_repo(root() / "app", commits);
    GitRepo solo = dated_repo(root() / "solo", {{.time = now - 60, .message = "only one"}});
    const std::string app_path = (root() / "app").string();
    const std::string solo_path = (root() / "solo").string() + "/";

    Json weekly = value("weekly_summary", {{"repoPaths", {app_path, solo_path, (root() / "none").string()}}});
    const int week_app = git_count(app, {"--since=@" + std::to_string(now - 7 * kDay)});
    // Zed, yesterday, the eleven, the bad name and tomorrow make 15; only the commit of eight days
    // ago is left out.
    EXPECT_EQ(week_app, 15);
    EXPECT_EQ(weekly["commit_count"], week_app + 1);
    EXPECT_EQ(weekly["repo_count"], 2);
    ASSERT_EQ(weekly["authors"].size(), 15u);  // Zed, Bob, P0..P10, unknown, Ann
    // Bob has yesterday's and tomorrow's commit and leads; the other authors have one each.
    EXPECT_EQ(weekly["authors"][0].dump(), R"(["Bob",2])");
    std::string md = weekly["markdown"];
    const std::string short_of = app.git({"rev-parse", "--short=7", "HEAD"}).substr(0, 7);
    EXPECT_NE(md.find("Total commits: **16** across **2** repos\n\n## Authors\n- Bob (2 commits)\n"), std::string::npos) << md;
    EXPECT_NE(md.find("- unknown (1 commits)\n"), std::string::npos) << md;
    std::size_t author_lines = 0;
    // Each step looks for the next line that starts with a dash, up to the first repository
    // section. Commit lines are indented by two spaces and would not match. Of the 15 authors in
    // the data, the text shows ten.
    for (std::size_t at = md.find("## Authors\n"); (at = md.find("\n- ", at + 1)) != std::string::npos && at < md.find("## app");)
        ++author_lines;
    EXPECT_EQ(author_lines, 10u);
    EXPECT_NE(md.find("## app (15 commits)\n  - " + short_of + " tomorrow\n  - "), std::string::npos) << md;
    EXPECT_NE(md.find("\n\n## solo (1 commits)\n  - "), std::string::npos) << md;
    const std::size_t app_section = md.find("## app");
    // The header announces 15 commits, but only the newest five are listed: 1 + 5 + 1 = 7 line
    // ends.
    EXPECT_EQ(std::count(md.begin() + app_section, md.begin() + md.find("## solo"), '\n'), 7);  // header, 5 lines, blank
    EXPECT_EQ(md.rfind("# Weekly summary - ", 0), 0u);
    EXPECT_TRUE(md.ends_with(" only one\n\n")) << md;
    EXPECT_EQ(suite()["last_weekly_markdown"], md);
    // The stored time is in milliseconds, while the clock value taken at the start is in seconds.
    EXPECT_GE(suite()["last_weekly_generated"].get<std::int64_t>(), now * 1000);

    Json empty = value("weekly_summary", {{"repoPaths", Json::array()}});
    // Only the text after the title is fixed here, so the title is taken from the answer itself.
    const std::string title = empty["markdown"].get<std::string>().substr(0, empty["markdown"].get<std::string>().find('\n'));
    EXPECT_EQ(empty["markdown"], title + "\n\nTotal commits: **0** across **0** repos\n\n## Authors\n\n");
    // The empty summary replaces the earlier one in the store.
    EXPECT_EQ(suite()["last_weekly_markdown"], empty["markdown"]);

    // The first repository is named twice and is counted twice, with a section each time.
    auto r = serve({
        {"daily_digest", {{"repoPaths", {app_path, solo_path, app_path}}}},
        {"daily_digest", {{"repoPaths", Json::array()}}},
    });
    const Json& digest = r[0].value;
    const int day_app = git_count(app, {"--since=@" + std::to_string(now - kDay)});
    EXPECT_EQ(day_app, 13);  // the eleven, the bad name and tomorrow's
    // With the repeat this is 13 + 1 + 13 = 27 commits.
    EXPECT_EQ(digest["commit_count"], 2 * day_app + 1);
    EXPECT_EQ(digest["repo_count"], 3);
    const std::string dmd = digest["markdown"];
    // The digest writes "1 commit" in the singular, where the weekly summary writes "1 commits".
    EXPECT_NE(dmd.find("\n\n## solo (1 commit)\n  - "), std::string::npos) << dmd;
    EXPECT_NE(dmd.find("## app (13 commits)\n  - " + short_of + " tomorrow\n"), std::string::npos) << dmd;
    // Title and blank, three headers and blanks, 27 commit lines: 35 lines joined.
    EXPECT_EQ(std::count(dmd.begin(), dmd.end(), '\n'), 2 + 3 * 2 + 27 - 1);
    // Commits are listed newest first and without the weekly limit of five, so the oldest of the
    // day, p0, closes the repeated section.
    EXPECT_TRUE(dmd.ends_with(" p0\n")) << dmd;  // the last section's empty line
    EXPECT_EQ(r[1].value["markdown"].get<std::string>().substr(r[1].value["markdown"].get<std::string>().find('\n')),
              "\n\n_No commits in the last 24 hours._");
    EXPECT_EQ(r[1].value["commit_count"], 0);
}

TEST_F(Reviews, TimeTrackerSnapshotCopiesTheStore) {
    // With nothing tracked yet, both parts are empty lists, not null.
    EXPECT_EQ(value("time_tracker_snapshot").dump(), R"({"totals":[],"sessions":[]})");
    write_suite({{"time_totals", {{"b", 5}, {"a", 7}}},
                 {"time_sessions", {{{"repo_path", "/r"}, {"started_ts", 1}, {"ended_ts", 2}, {"seconds", 1}}}}});
    Json snap = value("time_tracker_snapshot");
    // The store keeps totals as an object from path to number, and the snapshot turns it into a
    // list of pairs.
    EXPECT_EQ(snap["totals"].dump(), R"([["a",7],["b",5]])");
    ASSERT_EQ(snap["sessions"].size(), 1u);
    EXPECT_EQ(snap["sessions"][0]["repo_path"], "/r");
}

}  // namespace
}  // namespace qm::test
