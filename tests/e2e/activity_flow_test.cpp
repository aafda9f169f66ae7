// The Activity view over the three fixture repositories, checked against git's own log, and
// several local bare repositories cloned at once from the repository list.
#include <algorithm>

#include "window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

using ActivityFlow = WindowTest;

// The count git reports becomes the number the page must reach. The start commits are one per
// repository and beta gets a second one, so the sum is 1 + 2 + 1 = 4. The same total is then
// looked for in the feed, the standup and the year's figures.
TEST_F(ActivityFlow, FeedShowsTodaysCommitsOfEveryRepository) {
    ASSERT_TRUE(shows(repo_row(code_ / "gamma"), [](const std::string& t) { return has(t, "gamma"); }));
    beta_->commit_file("CHANGES.md", "beta changed\n", "Second beta commit");
    ASSERT_TRUE(wd_->click("#nav-activity"));

    // What git counts in the last day, across the three repositories.
    std::size_t expected = 0;
    for (auto* repo : {alpha_.get(), beta_.get(), gamma_.get()}) {
        // Each subject stands on its own line ended by a newline, so counting newlines counts
        // commits: beta's two subjects give 2, and a repository with nothing in the period would
        // give an empty string and 0.
        const std::string log = repo->git({"log", "--since=24.hours", "--format=%s"});
        expected += static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n'));
    }
    // Later checks have "4 commits" written out, so the test stops here if git's own count
    // differs, for instance because the fixture gained a commit.
    ASSERT_EQ(expected, 4u);
    const std::string items = "ul[aria-label=\"Recent commits\"] > li";
    ASSERT_TRUE(wait_for([&] { return texts(items).size() == expected; })) << texts(items).dump();
    // Read once without waiting, since the list has already reached its full length. A label holds
    // repository and subject together, which shows that a commit is listed under the right
    // repository.
    json labels = wd_->execute("return [...document.querySelectorAll(arguments[0])].map((e) => e.getAttribute('aria-label'));",
                               json::array({items}));
    // Four items and four different labels found leave no room for a duplicate or a stray entry.
    // The order of the items is not checked.
    for (const char* want : {"alpha: Start alpha", "beta: Start beta", "beta: Second beta commit", "gamma: Start gamma"})
        EXPECT_NE(std::find(labels.begin(), labels.end(), json(want)), labels.end()) << want << " in " << labels.dump();

    // The standup groups the same commits under their one author.
    ASSERT_TRUE(click_text("[role=tab]", "Standup"));
    EXPECT_TRUE(shows(".activity-bucket-title", [](const std::string& t) { return has(t, "4 commits"); }));
    ASSERT_TRUE(click_text("[role=tab]", "Feed"));
    ASSERT_TRUE(wait_for([&] { return texts(items).size() == expected; }));
    screenshots_in_both_themes("activity");

    // Year in Git counts the same commits over the repositories the list found.
    ASSERT_TRUE(click_text("[role=tab]", "Year in Git"));
    ASSERT_TRUE(click_text(".activity-tools button", "Count"));
    EXPECT_TRUE(shows(".activity-figures", [](const std::string& t) { return has(t, "4commits") && has(t, "3repositories"); }));
    EXPECT_TRUE(shows("ol[aria-label=\"Top repositories\"]", [](const std::string& t) { return has(t, "beta 2 commits"); }));
    screenshot("activity-year-dark.png");
}

TEST_F(ActivityFlow, ReportAchievementsAndWeeklySummaryCountWhatGitLogs) {
    ASSERT_TRUE(shows(repo_row(code_ / "gamma"), [](const std::string& t) { return has(t, "gamma"); }));
    beta_->commit_file("CHANGES.md", "beta changed\n", "Second beta commit");
    std::size_t in_week = 0;
    for (auto* repo : {alpha_.get(), beta_.get(), gamma_.get()}) {
        const std::string log = repo->git({"log", "--since=7.days", "--format=%s"});
        in_week += static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n'));
    }
    ASSERT_EQ(in_week, 4u);
    ASSERT_TRUE(wd_->click("#nav-activity"));

    // The end-of-day report: one heading for the one author, a line per commit.
    ASSERT_TRUE(click_text("[role=tab]", "End of day"));
    ASSERT_TRUE(click_text("form[aria-label=\"Report options\"] button", "Write report"));
    EXPECT_TRUE(shows(".activity-report [role=status]", [](const std::string& t) { return has(t, "4 commits in 3 repositories"); }));
    EXPECT_TRUE(shows(".activity-report", [](const std::string& t) {
        return has(t, "# End-of-day report") && has(t, "(4 commits)") && has(t, "[beta]") && has(t, "Second beta commit");
    }));
    screenshot("activity-eod-dark.png");

    // Achievements: the first commit is earned once, and kept.
    ASSERT_TRUE(click_text("[role=tab]", "Achievements"));
    ASSERT_TRUE(click_text(".activity-tools button", "Check for new achievements"));
    EXPECT_TRUE(shows("ul[aria-label=\"Achievements\"]", [](const std::string& t) { return has(t, "First commit logged"); }));
    json earned = invoke_ok("cross_repo_achievements_list", json::object());
    // Asked of the host rather than read from the page. The size is asserted first because the
    // next line indexes the first element; a second achievement for these four commits would fail
    // here too.
    ASSERT_EQ(earned.size(), 1u) << earned.dump();
    EXPECT_EQ(earned[0]["key"], "first_commit");

    // The weekly summary counts the same four commits of the week.
    ASSERT_TRUE(click_text("[role=tab]", "Weekly summary"));
    ASSERT_TRUE(click_text(".activity-tools button", "Last 7 days"));
    EXPECT_TRUE(shows(".activity-report [role=status]", [](const std::string& t) {
        return has(t, "Last 7 days: 4 commits in 3 repositories");
    }));
    EXPECT_TRUE(shows(".activity-report", [](const std::string& t) { return has(t, "## beta (2 commits)"); }));
    screenshots_in_both_themes("activity-weekly");
}

TEST_F(ActivityFlow, ClonesSeveralBareRepositoriesIntoTheSearchedFolder) {
    std::vector<std::filesystem::path> bares;
    for (const std::string name : {"one", "two"}) {
        // Sources and bare copies are kept outside the searched code folder, so the rows looked
        // for at the end come from the clones that the window makes.
        GitRepo source(env_.root() / ("src-" + name));
        source.commit_file("README.md", name + "\n", "First commit of " + name);
        bares.push_back(env_.root() / (name + ".git"));
        ASSERT_EQ(run_command({"git", "clone", "-q", "--bare", source.path().string(), bares.back().string()}).exit_code, 0);
    }

    ASSERT_TRUE(shows(repo_row(code_ / "alpha"), [](const std::string& t) { return has(t, "alpha"); }));
    ASSERT_TRUE(click_text(".repos-actions button", "Clone several"));
    ASSERT_TRUE(wait_for([&] {
        // One address per line, in the order in which the outcomes are checked. The script is
        // repeated until it succeeds, because the dialog may not be there yet right after the
        // click.
        return wd_->execute(kSetValue, json::array({".qm-dialog textarea", bares[0].string() + "\n" + bares[1].string()})) == true;
    }));
    screenshot("activity-multi-clone-dialog.png");
    ASSERT_TRUE(click_text(".qm-dialog-footer button", "Clone all"));

    EXPECT_TRUE(shows(".repos-clone-result", [](const std::string& t) { return has(t, "2 repositories cloned"); }));
    json outcomes = wd_->execute(
        "return [...document.querySelectorAll('ol[aria-label=\"Clone outcomes\"] > li')].map((e) => e.textContent);");
    ASSERT_EQ(outcomes.size(), 2u) << outcomes.dump();
    // The target folder takes the last part of the address without ".git", so one.git goes to
    // ~/code/one. Outcomes follow the order of the entered lines, which is why index 0 is "one".
    EXPECT_TRUE(has(outcomes[0].get<std::string>(), "cloned " + bares[0].string() + " into ~/code/one")) << outcomes.dump();
    EXPECT_TRUE(has(outcomes[1].get<std::string>(), "cloned " + bares[1].string() + " into ~/code/two")) << outcomes.dump();
    screenshots_in_both_themes("activity-multi-clone");
    ASSERT_TRUE(click_text(".qm-dialog-footer button", "Close"));

    for (const std::string name : {"one", "two"}) {
        const std::filesystem::path cloned = code_ / name;
        EXPECT_TRUE(shows(repo_row(cloned), [&](const std::string& t) { return has(t, name) && has(t, "clean"); }));
        EXPECT_EQ(run_command({"git", "-C", cloned.string(), "log", "-1", "--format=%s"}).out, "First commit of " + name + "\n");
    }
    // Found by searching the folder again: nothing was added as a single repository.
    EXPECT_EQ(invoke_ok("load_config", json::object())["extra_paths"], json::array());
}

// Thirty-three repositories: thirty ("aa00" to "aa29", before the fixture's by name) last
// committed three hours ago and more, and the fixture's three a moment ago.
class FeedOverManyRepos : public WindowTest {
protected:
    // The dates reach git through the environment of this process. They must be unset before the
    // base SetUp makes the fixture's own commits; otherwise those would carry the date of aa29 and
    // count among the oldest.
    void SetUp() override {
        const auto now = std::chrono::system_clock::now();
        for (int i = 0; i < 30; ++i) {
            char name[8];
            std::snprintf(name, sizeof name, "aa%02d", i);
            // The age is three hours plus i minutes: aa00 is 3 h 0 min old, aa20 3 h 20 min and
            // aa29 3 h 29 min. A higher number means an older commit, which gives a clear cut
            // between aa20 and aa21.
            const auto when = std::chrono::duration_cast<std::chrono::seconds>((now - 3h - std::chrono::minutes(i)).time_since_epoch()).count();
            // The "@" tells git that the number is seconds since the epoch, and +0000 sets the
            // zone to UTC.
            const std::string date = "@" + std::to_string(when) + " +0000";
            ::setenv("GIT_COMMITTER_DATE", date.c_str(), 1);
            ::setenv("GIT_AUTHOR_DATE", date.c_str(), 1);
            many_.push_back(std::make_unique<GitRepo>(env_.home() / "code" / name));
            many_.back()->commit_file("README.md", std::string(name) + "\n", std::string("Work in ") + name);
        }
        ::unsetenv("GIT_COMMITTER_DATE");
        ::unsetenv("GIT_AUTHOR_DATE");
        WindowTest::SetUp();
    }
    std::vector<std::unique_ptr<GitRepo>> many_;
};

// Choosing by name would take aa00 to aa23 and miss the fixture's three; choosing by latest commit
// takes those three and aa00 to aa20. The labels checked below tell the two apart. With one commit
// per repository, 24 items stand for 24 repositories.
TEST_F(FeedOverManyRepos, ReadsTheRepositoriesWithTheLatestCommitsAndSaysHowManyWereLeftOut) {
    ASSERT_TRUE(shows(".repos-totals", [](const std::string& t) { return has(t, "33 repositories"); }));
    ASSERT_TRUE(wd_->click("#nav-activity"));
    const std::string items = "ul[aria-label=\"Recent commits\"] > li";
    // The 24 newest: the fixture's three and aa00 to aa20; aa21 to aa29 are the oldest.
    ASSERT_TRUE(wait_for([&] { return texts(items).size() == 24u; })) << texts(items).dump();
    json labels = wd_->execute("return [...document.querySelectorAll(arguments[0])].map((e) => e.getAttribute('aria-label'));",
                               json::array({items}));
    for (const char* want : {"alpha: Start alpha", "beta: Start beta", "gamma: Start gamma", "aa20: Work in aa20"})
        EXPECT_NE(std::find(labels.begin(), labels.end(), json(want)), labels.end()) << want << " in " << labels.dump();
    EXPECT_EQ(std::find(labels.begin(), labels.end(), json("aa21: Work in aa21")), labels.end()) << labels.dump();
    // The whole sentence is compared, so both numbers must be right: 33 found less 24 read leaves
    // 9.
    EXPECT_TRUE(shows(".activity-note", [](const std::string& t) {
        return t == "The feed reads the 24 repositories with the latest commits; 9 other repositories were left out.";
    }));
    screenshots_in_both_themes("activity-many-repositories");
}

}  // namespace
}  // namespace qm::test
