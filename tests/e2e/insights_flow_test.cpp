// The Insights tab's summary in the window: a repository of three authors with 6, 3 and 1
// commits shows their shares and a bus factor of 1, a commit made outside the program shows the
// next time the tab opens, and a fleet of two repositories shows a card for each; a long history
// is counted whole, and Hot and cold files tells how far its reading has come.
#include <chrono>

#include <fmt/format.h>

#include "window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;

void author_commits(const GitRepo& repo, const std::string& name, int count) {
    for (int i = 0; i < count; ++i)
        repo.git({"commit", "--allow-empty", "-q", "-m", fmt::format("{} {}", name, i), "--author",
                  fmt::format("{0} <{0}@example.com>", name)});
}

class InsightsFlow : public WindowTest {
protected:
    void before_launch() override {
        team_ = std::make_unique<GitRepo>(code_ / "team");
        author_commits(*team_, "ann", 6);
        author_commits(*team_, "bob", 3);
        author_commits(*team_, "cy", 1);
        other_ = std::make_unique<GitRepo>(code_ / "other");
        other_->commit_file("README.md", "other\n", "start");
    }
    std::unique_ptr<GitRepo> team_, other_;
};

TEST_F(InsightsFlow, BusFactorOfThreeAuthorsAndANewCommit) {
    ASSERT_TRUE(wd_->click(repo_row(team_->path())));
    ASSERT_TRUE(shows(".qm-repo-title h1", [](const std::string& t) { return t == "team"; }));
    ASSERT_TRUE(wd_->click("#qm-repo-tab-insights"));

    const char* shares = R"JS(
const rows = [...document.querySelectorAll('table[aria-label="Contributors"] tbody tr')];
return rows.map((r) => [r.dataset.email, r.querySelector('.ins-share').textContent]);)JS";
    json want = json::array({json::array({"ann@example.com", "60.0 %"}), json::array({"bob@example.com", "30.0 %"}),
                             json::array({"cy@example.com", "10.0 %"})});
    EXPECT_TRUE(wait_for([&] { return wd_->execute(shares) == want; })) << wd_->execute(shares).dump();
    EXPECT_TRUE(shows("[data-testid=\"bus-factor\"]", [](const std::string& t) { return t == "1"; }));
    EXPECT_TRUE(shows("section[aria-label=\"Bus factor\"]",
                      [](const std::string& t) { return has(t, "author carries 50.0 % of 10 commits"); }));
    screenshots_in_both_themes("insights-bus-factor");

    // Three more by cy: 6 of 13 is no longer half, so two authors carry the repository.
    author_commits(*team_, "cy", 3);
    ASSERT_TRUE(wd_->click("#qm-repo-tab-changes"));
    ASSERT_TRUE(wd_->click("#qm-repo-tab-insights"));
    EXPECT_TRUE(shows("[data-testid=\"bus-factor\"]", [](const std::string& t) { return t == "2"; }));
    EXPECT_TRUE(shows("section[aria-label=\"Bus factor\"]",
                      [](const std::string& t) { return has(t, "authors carry 50.0 % of 13 commits"); }));

    // The fleet starts with the open repository; choosing the other adds its card, in the order of
    // the repository list.
    EXPECT_TRUE(shows("article.ins-card[aria-label=\"team\"]", [](const std::string& t) { return has(t, "13 commits"); }));
    ASSERT_TRUE(wd_->click(fmt::format("input[type=\"checkbox\"][data-path=\"{}\"]", other_->path().string())));
    const char* cards = "return [...document.querySelectorAll('article.ins-card')].map((c) => c.getAttribute('aria-label'));";
    EXPECT_TRUE(wait_for([&] { return wd_->execute(cards) == json::array({"other", "team"}); })) << wd_->execute(cards).dump();
    EXPECT_TRUE(shows("section[aria-label=\"Fleet\"]", [](const std::string& t) { return has(t, "2 repositories, 14 commits"); }));
    screenshots_in_both_themes("insights-fleet");

    resize_window(1024, 700);
    const char* fits = R"JS(
const tab = document.querySelector('.ins-tab');
const s = document.querySelector('section[aria-label="Bus factor"]');
return !!tab && !!s && s.getBoundingClientRect().right <= tab.getBoundingClientRect().right + 1;)JS";
    EXPECT_TRUE(wait_for([&] { return wd_->execute(fits) == true; }));
}

// A history longer than a few batches is read by the index helper, in a process of its own: the
// report shows all of it.
class InsightsLongHistoryFlow : public WindowTest {
protected:
    void before_launch() override {
        long_ = std::make_unique<GitRepo>(code_ / "long");
        const std::int64_t start = std::chrono::duration_cast<std::chrono::seconds>(
                                       std::chrono::system_clock::now().time_since_epoch()).count() - 86400;
        std::string stream;
        for (int i = 1; i <= 1500; ++i) {
            const std::string msg = fmt::format("change {}\n", i), body = fmt::format("line {}\n", i);
            stream += fmt::format("commit refs/heads/main\nmark :{}\nauthor Ann <ann@example.com> {} +0000\n"
                                  "committer Ann <ann@example.com> {} +0000\ndata {}\n{}",
                                  i, start + 30 * i, start + 30 * i, msg.size(), msg);
            if (i > 1) stream += fmt::format("from :{}\n", i - 1);
            stream += fmt::format("M 644 inline notes.txt\ndata {}\n{}\n", body.size(), body);
        }
        const CommandResult made = run_command({"git", "fast-import", "--quiet"}, long_->path(), stream);
        ASSERT_EQ(made.exit_code, 0) << made.err;
        long_->git({"reset", "-q", "--hard", "main"});
    }

    // Adds `count` commits on top of main, each changing notes.txt.
    void add_commits(int count) {
        const std::int64_t start = std::chrono::duration_cast<std::chrono::seconds>(
                                       std::chrono::system_clock::now().time_since_epoch()).count() - 3600;
        std::string stream;
        for (int i = 1; i <= count; ++i) {
            const std::string msg = fmt::format("more {}\n", i), body = fmt::format("more {}\n", i);
            stream += fmt::format("commit refs/heads/main\nauthor Bo <bo@example.com> {} +0000\n"
                                  "committer Bo <bo@example.com> {} +0000\ndata {}\n{}",
                                  start + i, start + i, msg.size(), msg);
            if (i == 1) stream += "from refs/heads/main^0\n";
            stream += fmt::format("M 644 inline notes.txt\ndata {}\n{}\n", body.size(), body);
        }
        const CommandResult made = run_command({"git", "fast-import", "--quiet"}, long_->path(), stream);
        ASSERT_EQ(made.exit_code, 0) << made.err;
        long_->git({"reset", "-q", "--hard", "main"});
    }
    std::unique_ptr<GitRepo> long_;
};

TEST_F(InsightsLongHistoryFlow, TheBusFactorCountsTheWholeHistory) {
    ASSERT_TRUE(wd_->click(repo_row(long_->path())));
    ASSERT_TRUE(wd_->click("#qm-repo-tab-insights"));
    EXPECT_TRUE(shows("[data-testid=\"bus-factor\"]", [](const std::string& t) { return t == "1"; }));
    EXPECT_TRUE(shows("section[aria-label=\"Bus factor\"]",
                      [](const std::string& t) { return has(t, "of 1500 commits"); }));
}

// Many new commits to read: while the index reads them, Hot and cold files says how many it has
// read, then shows its report over the whole history.
TEST_F(InsightsLongHistoryFlow, HotAndColdFilesShowsTheIndexsProgress) {
    ASSERT_TRUE(wd_->click(repo_row(long_->path())));
    ASSERT_TRUE(wd_->click("#qm-repo-tab-insights"));
    // The history as it was at the start, whole in the store.
    ASSERT_TRUE(shows("section[aria-label=\"Bus factor\"]", [](const std::string& t) { return has(t, "of 1500 commits"); }));
    ASSERT_TRUE(wd_->click("#qm-repo-tab-changes"));
    add_commits(6000);

    // Whether the progress line was ever drawn, however briefly.
    wd_->execute(R"JS(
window.__qmIndexProgress = [];
const seen = () => {
  const s = document.querySelector('section[aria-label="Hot and cold files"] [role="status"][aria-label="Reading the history"]');
  if (s && !window.__qmIndexProgress.includes(s.textContent)) window.__qmIndexProgress.push(s.textContent);
};
window.__qmIndexWatch = new MutationObserver(seen);
window.__qmIndexWatch.observe(document.body, { subtree: true, childList: true, characterData: true });)JS");
    ASSERT_TRUE(wd_->click("#qm-repo-tab-insights"));
    EXPECT_TRUE(shows("section[aria-label=\"Bus factor\"]", [](const std::string& t) { return has(t, "of 7500 commits"); }));
    EXPECT_TRUE(shows("section[aria-label=\"Hot and cold files\"] ul[aria-label=\"Hot files\"]",
                      [](const std::string& t) { return has(t, "notes.txt"); }));
    const json progress = wd_->execute("window.__qmIndexWatch.disconnect(); return window.__qmIndexProgress;");
    ASSERT_TRUE(progress.is_array() && !progress.empty()) << progress.dump();
    EXPECT_TRUE(has(progress[0].get<std::string>(), "Reading the history: ")) << progress.dump();
    EXPECT_TRUE(has(progress[0].get<std::string>(), " commits so far")) << progress.dump();
    EXPECT_EQ(wd_->execute("return !!document.querySelector('[aria-label=\"Reading the history\"]');"), false);
}

}  // namespace
}  // namespace qm::test
