// The repository list with real git: a file written by another program shows in its row after
// Refresh, and a local bare repository cloned through the window's dialog joins the list.
#include <algorithm>

#include "window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

using RepoListFlow = WindowTest;

TEST_F(RepoListFlow, OutsideFileEditAppearsAfterRefresh) {
    const std::string beta = repo_row(code_ / "beta");
    ASSERT_TRUE(shows(beta, [](const std::string& t) { return has(t, "clean"); }));

    beta_->write("outside.txt", "written by another program\n");
    ASSERT_TRUE(click_text(".repos-actions button", "Refresh"));
    EXPECT_TRUE(shows(beta, [](const std::string& t) { return has(t, "?1") && !has(t, "clean"); }));
    // The row says what git says.
    EXPECT_EQ(beta_->git({"status", "--porcelain"}), "?? outside.txt\n");

    // Without Refresh: coming back to the window asks the change index, whose fingerprint sees
    // the new file, and only that row is read again.
    const std::string gamma = repo_row(code_ / "gamma");
    ASSERT_TRUE(shows(gamma, [](const std::string& t) { return has(t, "clean"); }));
    gamma_->write("docs/new.md", "a new file in a new folder\n");
    std::this_thread::sleep_for(5500ms);  // focus checks are at least five seconds apart
    wd_->execute("window.dispatchEvent(new Event('focus'));");
    EXPECT_TRUE(shows(gamma, [](const std::string& t) { return has(t, "?1"); }));

    screenshots_in_both_themes("repo-list");
}

// The page's process offers the page one full collection that hands the freed pages back (what
// the page asks for once a long run of statuses is in), and the page goes on working after it:
// a process that fell over would leave the list blank.
TEST_F(RepoListFlow, PageProcessCollectsAndGivesBackMemoryWhenThePageAsks) {
    const std::string beta = repo_row(code_ / "beta");
    ASSERT_TRUE(shows(beta, [](const std::string& t) { return has(t, "clean"); }));
    ASSERT_EQ(wd_->execute("return typeof window.__qmReleaseMemory;"), "function");
    EXPECT_EQ(wd_->execute("return window.__qmReleaseMemory() === undefined;"), true);

    beta_->write("after.txt", "written once the page had collected\n");
    ASSERT_TRUE(click_text(".repos-actions button", "Refresh"));
    EXPECT_TRUE(shows(beta, [](const std::string& t) { return has(t, "?1"); }));
}

// The next start paints the list the change index saved before the folders are searched; what
// the search finds then replaces it: a repository deleted since is gone, a new one is listed.
TEST_F(RepoListFlow, ListSavedByTheLastRunGivesWayToWhatTheSearchFinds) {
    auto listed = [&] {
        std::vector<std::string> paths;
        for (const auto& p : wd_->execute("return [...document.querySelectorAll('[data-repo-path]')]"
                                          ".map((e) => e.getAttribute('data-repo-path'));"))
            paths.push_back(p.get<std::string>());
        std::ranges::sort(paths);
        return paths;
    };
    const std::vector<std::string> first{(code_ / "alpha").string(), (code_ / "beta").string(), (code_ / "gamma").string()};
    ASSERT_TRUE(wait_for([&] { return listed() == first; }));
    // The change index has saved the three.
    ASSERT_TRUE(wait_for([&] { return invoke_ok("repo_indexer_snapshot", json::object())["repos"].size() == 3; }));

    wd_.reset();
    driver_->stop();
    app_->stop();
    std::filesystem::remove_all(code_ / "beta");
    GitRepo delta(code_ / "delta");
    delta.commit_file("README.md", "delta\n", "Start delta");
    launch();

    const std::vector<std::string> now{(code_ / "alpha").string(), (code_ / "delta").string(), (code_ / "gamma").string()};
    EXPECT_TRUE(wait_for([&] { return listed() == now; })) << ::testing::PrintToString(listed());
    // Every row gets its status: the new repository's, and those whose reads had started from
    // the saved list when the search answered.
    EXPECT_TRUE(shows(repo_row(code_ / "delta"), [](const std::string& t) { return has(t, "clean"); }));
    EXPECT_TRUE(shows(repo_row(code_ / "gamma"), [](const std::string& t) { return has(t, "clean"); }));
    EXPECT_TRUE(shows(repo_row(code_ / "alpha"), [](const std::string& t) { return has(t, "?1"); }));
    // And stays as found: nothing that answers late puts the deleted one back.
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(listed(), now);
}

// The page's timeline of its first lists: the first painted list, the application's own, the
// first paint, and what is left of the list painted with the page.
json first_list_marks(WebDriver& wd) {
    return wd.execute(R"JS(
const at = (name, type) => performance.getEntriesByName(name, type).map((e) => e.startTime);
return { first: at('qm:first-list', 'mark'), live: at('qm:list-live', 'mark'), paint: at('first-contentful-paint', 'paint'),
         prepainted: document.querySelectorAll('[data-first-screen]').length, shells: document.querySelectorAll('.shell').length };)JS");
}

// A later start shows the saved list with the page's first paint, before the application has
// drawn anything, however late the read of that list ends: also when it ends only after the
// page has asked for itself. The application then takes the list over, and its rows open
// repositories.
TEST_F(RepoListFlow, LaterStartPaintsTheSavedListWithThePage) {
    ASSERT_TRUE(wait_for([&] { return invoke_ok("repo_indexer_snapshot", json::object())["repos"].size() == 3; }));
    for (const bool read_late : {false, true}) {
        SCOPED_TRACE(read_late ? "the saved list read after the page asked" : "as the start goes");
        env_.set("QVX_TEST_FIRST_SCREEN_LATE", read_late ? std::optional<std::string>("1") : std::nullopt);
        restart();
        // The page's paint observer may be told of its first paint after the application drew.
        json m;
        ASSERT_TRUE(wait_for([&] {
            m = first_list_marks(*wd_);
            return m["live"].size() == 1 && !m["first"].empty();
        })) << m.dump();
        // The first painted list is the page's first paint, and came before the application's own.
        ASSERT_EQ(m["first"].size(), 1u) << m.dump();
        ASSERT_EQ(m["paint"].size(), 1u) << m.dump();
        EXPECT_DOUBLE_EQ(m["first"][0].get<double>(), m["paint"][0].get<double>()) << m.dump();
        EXPECT_LT(m["first"][0].get<double>(), m["live"][0].get<double>()) << m.dump();
        // Replaced, not shown beside the application's.
        EXPECT_EQ(m["prepainted"], 0) << m.dump();
        EXPECT_EQ(m["shells"], 1) << m.dump();
    }

    const std::string alpha = repo_row(code_ / "alpha");
    ASSERT_TRUE(shows(alpha, [](const std::string& t) { return has(t, "?1"); }));
    ASSERT_TRUE(wd_->click(alpha));
    EXPECT_TRUE(wait_for([&] {
        return wd_->execute("const b = document.querySelector('#nav-repo'); return b ? b.title : '';") == (code_ / "alpha").string();
    }));
}

// A first start has no saved list: its first screen would be what the search of the folders
// finds, and the page never waits for that search. Here the search's list is handed over only
// after the page has asked: the page comes up without it (nothing held it), and the
// application's list is the first painted one.
class FirstStartFlow : public WindowTest {
protected:
    void before_launch() override { env_.set("QVX_TEST_FIRST_SCREEN_LATE", "1"); }
};

TEST_F(FirstStartFlow, PageDoesNotWaitForTheFolderSearch) {
    json m;
    ASSERT_TRUE(wait_for([&] { return (m = first_list_marks(*wd_))["live"].size() == 1; })) << m.dump();
    ASSERT_EQ(m["first"].size(), 1u) << m.dump();
    EXPECT_DOUBLE_EQ(m["first"][0].get<double>(), m["live"][0].get<double>()) << m.dump();
    EXPECT_EQ(m["prepainted"], 0) << m.dump();
    EXPECT_FALSE(has(app_->output(), "start page waits")) << app_->output();
    EXPECT_TRUE(shows(repo_row(code_ / "gamma"), [](const std::string& t) { return has(t, "clean"); }));
}

TEST_F(RepoListFlow, ClonesALocalBareRepositoryThroughTheDialog) {
    GitRepo source(env_.root() / "source");
    source.commit_file("README.md", "served\n", "First served commit");
    const std::filesystem::path bare = env_.root() / "served.git";
    ASSERT_EQ(run_command({"git", "clone", "-q", "--bare", source.path().string(), bare.string()}).exit_code, 0);

    ASSERT_TRUE(shows(repo_row(code_ / "alpha"), [](const std::string& t) { return has(t, "alpha"); }));
    ASSERT_TRUE(click_text(".repos-actions button", "Clone"));
    ASSERT_TRUE(wd_->type(".qm-dialog input[placeholder^=\"https\"]", bare.string()));
    EXPECT_TRUE(shows(".qm-dialog .qm-field-hint", [](const std::string& t) { return t == "Clones into ~/code/served"; }));
    screenshot("repo-list-clone-dialog.png");
    ASSERT_TRUE(click_text(".qm-dialog-footer button", "Clone"));

    const std::filesystem::path cloned = code_ / "served";
    EXPECT_TRUE(shows(repo_row(cloned), [](const std::string& t) { return has(t, "served") && has(t, "clean"); }));
    EXPECT_TRUE(shows(".repos-created", [](const std::string& t) { return has(t, "New repository at ~/code/served"); }));
    EXPECT_EQ(wd_->execute("return document.querySelector('.qm-dialog') === null;"), true);

    EXPECT_EQ(run_command({"git", "-C", cloned.string(), "log", "-1", "--format=%s"}).out, "First served commit\n");
    EXPECT_EQ(run_command({"git", "-C", cloned.string(), "remote", "get-url", "origin"}).out, bare.string() + "\n");
    // Found under the searched folder: nothing was added to the single repositories.
    json cfg = invoke_ok("load_config", json::object());
    EXPECT_EQ(cfg["extra_paths"], json::array());
}

TEST_F(RepoListFlow, ScriptsOfARepositoryAreListedFromItsOwnFiles) {
    gamma_->commit_file("package.json", R"({"scripts":{"lint":"eslint .","build":"vite build"}})", "Add package scripts");
    gamma_->commit_file("yarn.lock", "# yarn\n", "Add lock file");
    gamma_->commit_file("Makefile", "check:\n\tmake -C tests\n", "Add Makefile");
    ASSERT_TRUE(shows(repo_row(code_ / "gamma"), [](const std::string& t) { return has(t, "gamma"); }));

    // The row's action shows on hover; the page clicks it as a user's pointer would.
    const std::string button = "[aria-label=\"Scripts of gamma\"]";
    ASSERT_TRUE(wait_for([&] { return wd_->execute("return !!document.querySelector(arguments[0]);", json::array({button})) == true; }));
    wd_->execute("document.querySelector(arguments[0]).click();", json::array({button}));

    // In the order the detection gives: preferred package scripts first, then the Make target.
    const std::string items = "ul[aria-label=\"Scripts\"] > li";
    ASSERT_TRUE(wait_for([&] { return texts(items).size() == 3; })) << texts(items).dump();
    json shown = texts(items);
    EXPECT_TRUE(has(shown[0].get<std::string>(), "yarn run build")) << shown.dump();
    EXPECT_TRUE(has(shown[1].get<std::string>(), "yarn run lint")) << shown.dump();
    EXPECT_TRUE(has(shown[2].get<std::string>(), "make check")) << shown.dump();
    EXPECT_TRUE(has(shown[2].get<std::string>(), "from Makefile")) << shown.dump();
    json detected = invoke_ok("run_scripts_detect", {{"repo", (code_ / "gamma").string()}});
    ASSERT_EQ(detected.size(), 3u) << detected.dump();
    EXPECT_EQ(detected[0]["command"], "yarn run build");
    screenshots_in_both_themes("repo-list-scripts");
    ASSERT_TRUE(click_text(".qm-dialog-footer button", "Close"));
    EXPECT_TRUE(wait_for([&] { return texts(items).empty(); }));
}

}  // namespace
}  // namespace qm::test
