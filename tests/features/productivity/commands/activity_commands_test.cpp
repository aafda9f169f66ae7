// The activity feed, standup view, end-of-day report, recorded streak and tray badge over the
// configured repositories, built with dated commits and checked against git's own counts.
#include <gtest/gtest.h>

#include "history_fixture.hpp"

namespace qm::test {
namespace {

namespace fs = std::filesystem;

// Builds repositories whose commits are dated back from the current second, points the settings at
// their parent folder, and compares the commands' JSON replies with literal values and git's own
// counts. A batch of calls goes through serve, and its replies are read by position, so a request
// added in the middle shifts the indexes below it. Clock readings before and after a batch bracket
// the window start each reply reports. The streak and tray tests also place files in the program's
// config folder first.
class Activity : public HistoryDriver {};

// Works in seconds, while the replies give since_ts in milliseconds; since(now, 24) is now -
// 86400.
std::int64_t since(std::int64_t now_s, int hours) { return now_s - hours * 3600; }

// The window starts `hours` before the moment the command ran, which lies between `asked` and
// `answered` (making the test's repositories can take seconds on a loaded machine).
void expect_window_start(const Json& since_ts, std::int64_t asked, std::int64_t answered, int hours) {
    // Whole seconds carry no milliseconds, so a command that ran 0.5 s after the reading in
    // `answered` would miss the upper bound without the extra 1000 ms.
    EXPECT_GE(since_ts.get<std::int64_t>(), since(asked, hours) * 1000 - 1000);
    EXPECT_LE(since_ts.get<std::int64_t>(), since(answered, hours) * 1000 + 1000);
}

TEST_F(Activity, StandupGroupsByAuthorAndEodRendersIt) {
    const fs::path base = root() / "src";
    // Read once, before the repositories are built, so the ages grow a little until the commands
    // run. The commits lie at most 5 or at least 30 hours back, hours away from the 24-hour edge.
    const std::int64_t now = unix_now_s();
    // alpha: three commits by Ann today and one 30 hours ago; its newest commit was authored
    // long ago but committed now (the window reads the committer time).
    std::vector<DatedCommit> alpha_commits = {
        {.time = now - 30 * 3600, .message = "old"},
        {.time = now - 3 * 3600, .message = "one"},
        {.time = now - 2 * 3600, .message = "two"},
        {.time = now - 60, .message = "rebased", .author_time = now - 90 * 86400},
    };
    GitRepo alpha = dated_repo(base / "alpha", alpha_commits);
    // Commits are listed oldest first, so HEAD~2 is Bob's, HEAD~1 is Cy's and HEAD is Ann's, which
    // the expected report relies on. Cy's empty address makes the bucket key the bare name,
    // without angle brackets.
    GitRepo beta = dated_repo(base / "Beta", {
                                                 {.time = now - 5 * 3600, .message = "bob fix", .author = "Bob", .email = "bob@example.com"},
                                                 {.time = now - 4 * 3600, .message = "no mail", .author = "Cy", .email = ""},
                                                 {.time = now - 1800, .message = "ann in beta"},
                                             });
    // A repository without commits and a folder without git must neither fail the commands nor add
    // to repo_count.
    GitRepo unborn(base / "empty");
    fs::create_directories(base / "plain-folder");
    configure_roots({base});

    const std::int64_t asked = unix_now_s();
    // The author filter ignores letter case ("ANN" finds Ann) and matches part of the address
    // ("bob@").
    auto r = serve({
        {"standup_view", {{"req", Json::object()}}},
        {"standup_view", {{"req", {{"hours", 48}, {"author", "ANN"}}}}},
        {"standup_view", {{"req", {{"author", "bob@"}, {"hours", 10000}}}}},
        {"standup_view", {{"req", {{"author", "nobody"}}}}},
        {"eod_report", {{"req", Json::object()}}},
    });
    const std::int64_t answered = unix_now_s();
    for (const Reply& reply : r) ASSERT_TRUE(reply.ok) << reply.error;

    const Json& day = r[0].value;
    expect_window_start(day["since_ts"], asked, answered, 24);
    std::vector<std::string> keys;
    for (const auto& [k, v] : day["buckets"].items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"Ann <ann@example.com>", "Bob <bob@example.com>", "Cy"}));
    const Json& ann = day["buckets"]["Ann <ann@example.com>"];
    // Three from alpha plus one from Beta; the size is asserted because the entries are indexed
    // next.
    ASSERT_EQ(ann.size(), 4u);
    // Repositories in discovery order (alpha before Beta, without letter case), newest first within each.
    EXPECT_EQ(ann[0]["summary"], "rebased");
    EXPECT_EQ(ann[1]["summary"], "two");
    EXPECT_EQ(ann[2]["summary"], "one");
    // Only 30 minutes old, and so newer than "two", yet last: times are not merged across
    // repositories.
    EXPECT_EQ(ann[3]["summary"], "ann in beta");
    EXPECT_EQ(ann[0]["repo"], "alpha");
    EXPECT_EQ(ann[0]["repo_path"], (base / "alpha").string());
    // Keeps the 40 digits of the id and drops the newline git prints after them.
    const std::string head = alpha.git({"rev-parse", "HEAD"}).substr(0, 40);
    EXPECT_EQ(ann[0]["oid"], head);
    EXPECT_EQ(ann[0]["short_oid"], head.substr(0, 7));
    // In seconds, unlike since_ts, and taken from the committer time, not the author time 90 days
    // back.
    EXPECT_EQ(ann[0]["timestamp"], now - 60);
    EXPECT_EQ(ann[0]["author_email"], "ann@example.com");
    // Cross-checked with git: the commits of the last day.
    std::size_t total = 0;
    for (const auto& [k, v] : day["buckets"].items()) total += v.size();
    // This cutoff is slightly earlier than the command's own, but no commit falls between the two,
    // so the counts agree: 3 in alpha and 3 in Beta.
    const std::string cutoff = "--since=@" + std::to_string(since(now, 24));
    EXPECT_EQ(total, static_cast<std::size_t>(git_count(alpha, {cutoff}) + git_count(beta, {cutoff})));

    EXPECT_EQ(r[1].value["buckets"].size(), 1u);
    EXPECT_EQ(r[1].value["buckets"]["Ann <ann@example.com>"].size(), 5u);  // the 30-hour-old one too
    // 10000 hours are cut to 336, which is 14 days.
    expect_window_start(r[2].value["since_ts"], asked, answered, 336);
    EXPECT_EQ(r[2].value["buckets"].size(), 1u);
    EXPECT_EQ(r[2].value["buckets"]["Bob <bob@example.com>"].size(), 1u);
    // An author nobody matches gives an empty object, not an error.
    EXPECT_EQ(r[3].value["buckets"], Json::object());

    const Json& eod = r[4].value;
    EXPECT_EQ(eod["commit_count"], 6);
    // Counts the repositories with commits in the window, not the three found under the root.
    EXPECT_EQ(eod["repo_count"], 2);
    // Each call takes its own reading of the clock, so the two starts may differ by up to 5
    // seconds here.
    EXPECT_NEAR(eod["since_ts"].get<double>(), day["since_ts"].get<double>(), 5000);
    EXPECT_GE(eod["generated_ts"].get<std::int64_t>(), now * 1000);
    // git may print more than 7 digits when 7 are ambiguous; the cut keeps 7 and drops the
    // newline.
    auto short_of = [](const GitRepo& repo, const std::string& rev) { return repo.git({"rev-parse", "--short=7", rev}).substr(0, 7); };
    // Sections follow the bucket order with a blank line between them, "commit" is singular for
    // one, and the text ends in a single newline.
    const std::string expected = "# End-of-day report\n\n"
                                 "## Ann <ann@example.com> (4 commits)\n"
                                 "- [alpha] " + short_of(alpha, "HEAD") + " rebased\n"
                                 "- [alpha] " + short_of(alpha, "HEAD~1") + " two\n"
                                 "- [alpha] " + short_of(alpha, "HEAD~2") + " one\n"
                                 "- [Beta] " + short_of(beta, "HEAD") + " ann in beta\n\n"
                                 "## Bob <bob@example.com> (1 commit)\n"
                                 "- [Beta] " + short_of(beta, "HEAD~2") + " bob fix\n\n"
                                 "## Cy (1 commit)\n"
                                 "- [Beta] " + short_of(beta, "HEAD~1") + " no mail\n";
    EXPECT_EQ(eod["markdown"], expected);
}

TEST_F(Activity, FeedIsBoundedPerRepositoryAndOverall) {
    const fs::path base = root() / "src";
    const std::int64_t now = unix_now_s();
    // 25 repositories: "r00" has 30 commits in the window, the others one each, "r24" the newest
    // of all (yet the 25th in discovery order) and "r23" the oldest.
    GitRepo busy = dated_repo(base / "r00", spaced(30, 600, 1800));
    for (int i = 1; i < 25; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "r%02d", i);
        // r24 is 10 seconds old, r01 1001 and r23 1023. With r00's newest at 600, the order by
        // newest commit is r24, r00, r01 to r22, then r23, which a limit of 24 repositories leaves
        // out.
        dated_repo(base / name, {{.time = now - (i == 24 ? 10 : 1000 + i), .message = name}});
    }
    configure_roots({base});
    const std::int64_t asked = unix_now_s();
    auto r = serve({
        {"activity_feed", {{"req", Json::object()}}},
        {"activity_feed", {{"req", {{"limit", 3}}}}},
        {"activity_feed", {{"req", {{"hours", 10000}}}}},
        {"standup_view", {{"req", Json::object()}}},
    });
    const std::int64_t answered = unix_now_s();
    for (const Reply& reply : r) ASSERT_TRUE(reply.ok) << reply.error;
    const Json& feed = r[0].value;
    expect_window_start(feed["since_ts"], asked, answered, 24);
    // The 24 repositories with the latest commits: 20 walk steps of r00, r24's commit (though it
    // comes last by name) and one commit of each of r01..r22; r23's newest commit is the oldest.
    ASSERT_EQ(feed["events"].size(), 43u);
    // The largest value lets the first event pass; from there on times may only stay equal or
    // fall.
    std::int64_t previous = INT64_MAX;
    int from_busy = 0;
    for (const Json& e : feed["events"]) {
        EXPECT_LE(e["ts"].get<std::int64_t>(), previous);
        previous = e["ts"];
        EXPECT_NE(e["repo"], "r23");
        if (e["repo"] == "r00") ++from_busy;
    }
    EXPECT_EQ(from_busy, 20);
    EXPECT_EQ(feed["events"][0]["repo"], "r24");
    const Json& first = feed["events"][1];
    const std::string head = busy.git({"rev-parse", "HEAD"}).substr(0, 40);
    // Comparing the dumped text also checks number types, since nlohmann's == holds 1 and 1.0
    // equal. The time is in milliseconds here, and the summary c29 is the thirtieth commit,
    // counted from c0.
    EXPECT_EQ(first.dump(), Json({{"id", "git-" + head},
                                  {"ts", (now - 600) * 1000},
                                  {"kind", "commit"},
                                  {"repo", "r00"},
                                  {"repo_path", (base / "r00").string()},
                                  {"author", "Ann"},
                                  {"summary", "c29"},
                                  {"detail", nullptr}})
                                .dump());
    // The limit cuts the merged, sorted list: r24, r00's newest, then r01 at 1001 seconds.
    ASSERT_EQ(r[1].value["events"].size(), 3u);
    EXPECT_EQ(r[1].value["events"][0], feed["events"][0]);
    EXPECT_EQ(r[1].value["events"][1], feed["events"][1]);
    EXPECT_EQ(r[1].value["events"][2], feed["events"][2]);
    // The feed cuts 10000 hours to 720 (30 days), a wider cap than the standup's 336.
    expect_window_start(r[2].value["since_ts"], asked, answered, 720);
    // The standup has no such bounds: all 30 commits of r00 (as git counts them) and r24's.
    const Json& ann = r[3].value["buckets"]["Ann <ann@example.com>"];
    int standup_busy = 0;
    bool saw_last = false;
    for (const Json& c : ann) {
        if (c["repo"] == "r00") ++standup_busy;
        if (c["repo"] == "r24") saw_last = true;
    }
    EXPECT_EQ(standup_busy, git_count(busy, {"--since=@" + std::to_string(since(now, 24))}));
    // The literal number keeps two equal but wrong counts from passing.
    EXPECT_EQ(standup_busy, 30);
    EXPECT_TRUE(saw_last);
}

TEST_F(Activity, EmptyAndBrokenSettingsAndArgumentErrors) {
    configure_roots({});
    auto r = serve({{"eod_report", {{"req", {{"hours", 1}}}}}, {"activity_feed", {{"req", Json::object()}}}});
    ASSERT_TRUE(r[0].ok) << r[0].error;
    // Without commits the report has an italic line in place of sections, and no newline at its
    // end.
    EXPECT_EQ(r[0].value["markdown"], "# End-of-day report\n\n_No commits in window._");
    EXPECT_EQ(r[0].value["commit_count"], 0);
    EXPECT_EQ(r[0].value["repo_count"], 0);
    EXPECT_EQ(r[1].value["events"], Json::array());

    // Settings that do not read (each call in a process of its own: the first read sets the
    // damaged file aside).
    auto with_broken_settings = [&](const std::string& cmd) {
        fs::remove(env_.program_config_dir() / "config.toml.invalid");
        write_file(env_.program_config_dir() / "config.toml", "roots = [\n");
        return call(cmd, {{"req", Json::object()}});
    };
    EXPECT_FALSE(with_broken_settings("standup_view").ok);
    EXPECT_FALSE(with_broken_settings("eod_report").ok);
    const std::int64_t asked = unix_now_s();
    // Unlike the other two, the feed answers with an empty list and still reports its window.
    Reply feed = with_broken_settings("activity_feed");
    const std::int64_t answered = unix_now_s();
    ASSERT_TRUE(feed.ok) << feed.error;
    EXPECT_EQ(feed.value["events"], Json::array());
    expect_window_start(feed.value["since_ts"], asked, answered, 24);

    // An explicit null is refused rather than read as the default, and 4294967296 is one more than
    // 32 unsigned bits hold.
    for (const auto& [cmd, req] : std::vector<std::pair<std::string, Json>>{
             {"standup_view", nullptr},
             {"standup_view", {{"hours", -1}}},
             {"standup_view", {{"hours", nullptr}}},
             {"standup_view", {{"hours", 4294967296}}},
             {"standup_view", {{"author", 5}}},
             {"eod_report", {{"hours", 1.5}}},
             {"activity_feed", {{"limit", nullptr}}},
             {"activity_feed", {{"limit", -3}}},
         }) {
        // A null row stands for a call with no req key at all.
        Json args = req.is_null() ? Json::object() : Json{{"req", req}};
        EXPECT_FALSE(call(cmd, args).ok) << cmd << " " << args;
    }
}

TEST_F(Activity, StreakIsReadFromItsFile) {
    // No file yet gives zeros and a null date. Comparing text fixes the order of the keys too.
    EXPECT_EQ(value("streak_get").dump(), R"({"current_streak_days":0,"longest_streak_days":0,"last_commit_date":null})");
    fs::create_directories(env_.program_config_dir());
    write_file(env_.program_config_dir() / "streak.json",
               R"({"current_streak_days":4,"longest_streak_days":9,"last_commit_date":"2026-01-02"})");
    EXPECT_EQ(value("streak_get").dump(), R"({"current_streak_days":4,"longest_streak_days":9,"last_commit_date":"2026-01-02"})");
    // One field alone is not enough: the stored 4 is dropped and the whole reply falls back to the
    // defaults.
    write_file(env_.program_config_dir() / "streak.json", R"({"current_streak_days":4})");
    EXPECT_EQ(value("streak_get").dump(), R"({"current_streak_days":0,"longest_streak_days":0,"last_commit_date":null})");
}

TEST_F(Activity, TrayBadgeCountsRepositoryStatesAndUnseenNotifications) {
    configure_roots({});
    EXPECT_EQ(value("tray_badge_snapshot").dump(),
              R"({"dirty_repos":0,"ahead_repos":0,"behind_repos":0,"conflicted_repos":0,"total_repos":0,"unseen_notifications":0,"update_available":false})");

    const fs::path base = root() / "src";
    GitRepo clean(base / "clean");
    clean.commit_file("a.txt", "a\n", "first");
    GitRepo untracked(base / "untracked");
    untracked.commit_file("a.txt", "a\n", "first");
    // An untracked file alone makes a repository count as dirty.
    untracked.write("new.txt", "n\n");
    // Ahead and behind: the upstream and the branch each have a commit the other lacks.
    GitRepo diverged(base / "diverged");
    diverged.commit_file("a.txt", "a\n", "base");
    diverged.git({"checkout", "-q", "-b", "other"});
    diverged.commit_file("b.txt", "b\n", "theirs");
    // Must run while "other" is checked out, so that the tracking ref points at "theirs"; nothing
    // is fetched.
    diverged.git({"update-ref", "refs/remotes/origin/main", "HEAD"});
    diverged.git({"checkout", "-q", "main"});
    diverged.commit_file("c.txt", "c\n", "ours");
    // The folder need not exist. Adding the remote writes the fetch rule that git needs, with the
    // two branch settings below, to map main to refs/remotes/origin/main.
    diverged.git({"remote", "add", "origin", (base / "no-remote").string()});
    diverged.git({"config", "branch.main.remote", "origin"});
    diverged.git({"config", "branch.main.merge", "refs/heads/main"});
    GitRepo conflicted(base / "conflicted");
    conflicted.commit_file("a.txt", "a\n", "base");
    conflicted.git({"checkout", "-q", "-b", "side"});
    conflicted.commit_file("a.txt", "side\n", "side");
    conflicted.git({"checkout", "-q", "main"});
    conflicted.commit_file("a.txt", "main\n", "main");
    // Both branches rewrote the only line of a.txt, so the merge stops with a non-zero exit and
    // leaves the file unmerged.
    conflicted.git_result({"merge", "side"});
    // Found (it has a ".git" entry) but no status can be read.
    fs::create_directories(base / "broken");
    write_file(base / "broken" / ".git", "gitdir: /nowhere\n");
    configure_roots({base});

    const std::int64_t now_ms = unix_now_s() * 1000;
    fs::create_directories(env_.program_config_dir());
    // Only notif-1 counts as unseen: notif-2 is dismissed, and notif-3, 8 days old, is left out
    // for its age.
    write_store({{"notifications",
                  {{{"id", "notif-1"}, {"kind", "info"}, {"title", "a"}, {"body", ""}, {"created_ts", now_ms - 60000}},
                   {{"id", "notif-2"}, {"kind", "info"}, {"title", "b"}, {"body", ""}, {"created_ts", now_ms - 60000},
                    {"dismissed_ts", now_ms}},
                   {{"id", "notif-3"}, {"kind", "info"}, {"title", "c"}, {"body", ""},
                    {"created_ts", now_ms - 8 * 86400000LL}}}}});
    // Dirty are "untracked" and "conflicted"; "diverged" counts as both ahead and behind. "broken"
    // adds to the total of 5 and to nothing else.
    EXPECT_EQ(value("tray_badge_snapshot").dump(),
              R"({"dirty_repos":2,"ahead_repos":1,"behind_repos":1,"conflicted_repos":1,"total_repos":5,"unseen_notifications":1,"update_available":false})");

    // Valid TOML but the wrong type for roots: the command fails instead of answering with zeros.
    write_file(env_.program_config_dir() / "config.toml", "roots = 3\n");
    EXPECT_FALSE(call("tray_badge_snapshot").ok);
}

}  // namespace
}  // namespace qm::test
