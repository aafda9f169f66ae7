// Team analytics over the three fixture repositories: the start-up pass fills the analytics
// store (read with the sqlite3 shell), the roll-up and the repository figures match git's own
// counts, goals and a report are written to their files, and in the shell a closed repository
// view reopens at its tab and the quick switcher changes branch.
#include "window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// The event is dispatched on window itself, so it doesn't depend on which element has focus.
// ctrlKey is fixed to true; the two script arguments give the key and the shift state, so ["T",
// true] is Ctrl+Shift+T.
constexpr const char* kKey = R"JS(
const [key, shift] = arguments;
window.dispatchEvent(new KeyboardEvent('keydown', { key, ctrlKey: true, shiftKey: shift, bubbles: true }));
return true;)JS";

using AnalyticsFlow = WindowTest;

TEST_F(AnalyticsFlow, TheStoreFillsAtStartAndTheViewCountsWhatGitCounts) {
    // Gives beta a second commit, so its figures differ from a repository with only its starting
    // commit: 2 commits, and 1 + 3 = 4 lines added.
    beta_->commit_file("src/app.c", "int main(void) {\n  return 0;\n}\n", "Add the app");
    const std::filesystem::path store = env_.config_home() / "quillmoor" / "analytics" / "store.db";
    // Gives the shell's raw output, with its closing newline and columns joined by "|". A failed
    // query, such as one made before the tables exist, comes back as "error: ..." text that
    // matches no expected value, so a polling caller just tries again.
    auto sql = [&](const std::string& q) {
        auto r = run_command({"sqlite3", "-batch", "-noheader", store.string(), q});
        return r.exit_code == 0 ? r.out : "error: " + r.err;
    };
    // The start-up pass indexes every repository the settings find, with each one's HEAD as mark.
    ASSERT_TRUE(wait_for([&] { return sql("SELECT COUNT(*) FROM repos WHERE last_indexed_oid IS NOT NULL") == "3\n"; }, 40s))
        << sql("SELECT path, last_indexed_oid FROM repos");
    // One starting commit in each of the three repositories plus the one added to beta: 3 + 1 = 4.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM commits"), "4\n");
    // Both sides end in a newline, so they compare without trimming.
    EXPECT_EQ(sql(fmt::format("SELECT last_indexed_oid FROM repos WHERE path = '{}'", (code_ / "beta").string())),
              beta_->git({"rev-parse", "HEAD"}));
    EXPECT_EQ(sql("SELECT file_path, additions, deletions FROM file_changes WHERE file_path = 'src/app.c'"), "src/app.c|3|0\n");

    ASSERT_TRUE(wd_->click("#nav-analytics"));
    std::size_t commits = 0;
    for (auto* repo : {alpha_.get(), beta_.get(), gamma_.get()})
        commits += std::stoul(repo->git({"rev-list", "--count", "--since=30.days.ago", "HEAD"}));
    // Pins git's own count, so the view can't pass by agreeing with a wrong or empty sum.
    ASSERT_EQ(commits, 4u);
    // The text read from the page has no space between a number and its label, hence "4commits".
    EXPECT_TRUE(shows("[aria-label=\"Team totals\"]", [&](const std::string& t) {
        return has(t, std::to_string(commits) + "commits") && has(t, "1active authors") && has(t, "3repositories");
    }));
    // An exact match: a second author row would fail it.
    EXPECT_TRUE(shows("table[aria-label=\"Commits per author\"] tbody", [&](const std::string& t) { return t == "Test User4"; }));
    screenshots_in_both_themes("analytics-team");

    // One repository: churn and velocity as git's numstat gives them.
    ASSERT_TRUE(click_text("[role=tab]", "Repository"));
    ASSERT_TRUE(wait_for([&] { return wd_->execute(kSetValue, json::array({".analytics-tools select", (code_ / "beta").string()})) == true; }));
    // Each row reads path, commits, lines added, lines deleted, run together. The minus is the
    // typographic sign, not an ASCII hyphen.
    EXPECT_TRUE(shows("table[aria-label=\"Most changed files\"] tbody", [](const std::string& t) {
        return has(t, "src/app.c1+3−0") && has(t, "README.md1+1−0");
    }));
    // Both beta commits fall in one week's row: 2 commits, 3 + 1 lines added, none deleted.
    EXPECT_TRUE(shows("table[aria-label=\"Velocity per week\"] tbody", [](const std::string& t) { return has(t, "2+4−0"); }));
    screenshot("analytics-repository-dark.png");

    // Goals are kept in analytics.toml.
    ASSERT_TRUE(click_text("[role=tab]", "Goals and KPIs"));
    ASSERT_TRUE(wait_for([&] { return wd_->execute(kSetValue, json::array({"form[aria-label=\"Weekly goals\"] input", "10"})) == true; }));
    ASSERT_TRUE(click_text("button", "Save goals"));
    EXPECT_TRUE(shows("[role=status]", [](const std::string& t) { return has(t, "Goals saved."); }));
    const auto goals_file = env_.data_home() / "zorvharbor" / "quillmoor" / "delight-analytics" / "analytics.toml";
    EXPECT_TRUE(wait_for([&] { return has(read_file(goals_file), "commits = 10"); })) << read_file(goals_file);

    // The report file.
    const auto report = env_.root() / "team.csv";
    ASSERT_TRUE(click_text("[role=tab]", "Report"));
    ASSERT_TRUE(wait_for([&] { return wd_->execute(kSetValue, json::array({".analytics-wide", report.string()})) == true; }));
    ASSERT_TRUE(click_text("button", "Write report"));
    // The status naming the path is the sign that the report is written; the file is then read
    // once, with no polling.
    EXPECT_TRUE(shows("[role=status]", [&](const std::string& t) { return has(t, "to " + report.string()); }));
    const std::string csv = read_file(report);
    EXPECT_TRUE(csv.starts_with("# velocity\nweek,commits,additions,deletions\n")) << csv;
    EXPECT_TRUE(has(csv, "README.md,1,1,0")) << csv;
    screenshot("analytics-report-dark.png");
}

TEST_F(AnalyticsFlow, AClosedRepositoryReopensAtItsTabAndTheQuickSwitcherChangesBranch) {
    // git branch creates the branch without checking it out, so the check at the end proves that
    // the switcher moved HEAD.
    alpha_->git({"branch", "feature/login"});
    ASSERT_TRUE(shows(repo_row(code_ / "alpha"), [](const std::string& t) { return has(t, "alpha"); }));
    ASSERT_TRUE(wd_->click(repo_row(code_ / "alpha")));
    ASSERT_TRUE(click_text("[role=tab]", "History"));
    ASSERT_TRUE(wd_->click("button[aria-label=\"Close the repository\"]"));
    ASSERT_TRUE(shows("#nav-reopen", [](const std::string& t) { return t == "Reopen closed tab"; }));
    const auto prefs = env_.data_home() / "zorvharbor" / "quillmoor" / "delight-analytics" / "ux_prefs.toml";
    // The file stores the tab in lower case, unlike its label on the page.
    EXPECT_TRUE(wait_for([&] { return has(read_file(prefs), "tab = \"history\""); })) << read_file(prefs);

    // The script's result says nothing about the shortcut; the reopened tab and title below are
    // the proof.
    wd_->execute(kKey, json::array({"T", true}));
    EXPECT_TRUE(shows("[role=tab][aria-selected=true]", [](const std::string& t) { return t == "History"; }));
    EXPECT_TRUE(shows(".qm-repo-title", [](const std::string& t) { return has(t, "alpha"); }));

    wd_->execute(kKey, json::array({"p", false}));
    // The title names alpha, so the switcher acts on the repository just reopened.
    ASSERT_TRUE(shows(".qm-dialog-title", [](const std::string& t) { return t == "Switch in alpha"; }));
    ASSERT_TRUE(wd_->type(".qm-dialog input", "login"));
    EXPECT_TRUE(shows(".shell-quick-list", [](const std::string& t) { return t == "branchfeature/loginnow" || has(t, "feature/login"); }));
    screenshot("analytics-quick-switch-dark.png");
    ASSERT_TRUE(click_text(".shell-quick-item", "feature/login"));
    // Asks git rather than the page, and polls because the checkout may finish after the click
    // returns.
    EXPECT_TRUE(wait_for([&] { return alpha_->git({"branch", "--show-current"}) == "feature/login\n"; }));
    EXPECT_TRUE(shows(".qm-repo-state", [](const std::string& t) { return has(t, "feature/login"); }));
}

}  // namespace
}  // namespace qm::test
