// Settings → Performance and Advanced in the real program: a shallow fetch of depth 50 from a
// file:// remote of 200 commits brings exactly 50 and is measured with its bytes, and a sparse
// checkout with the pattern src leaves only src checked out, and a security-key challenge says no
// key answered, and a PDF compliance report is written; the tabs fit a 1024×700 window.
#include "text.hpp"
#include "window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

class AdvancedFlow : public WindowTest {
protected:
    void before_launch() override {
        GitRepo(env_.root() / "remote.git", true).import_commits(200);

        delta_ = std::make_unique<GitRepo>(code_ / "delta");
        delta_->write("src/main.c", "int main(void) { return 0; }\n");
        delta_->write("docs/guide.md", "# Guide\n");
        delta_->write("src/CONTACT", "Write to ada.lovelace@example.com\n");
        delta_->git({"add", "."});
        delta_->git({"commit", "-qm", "Start delta"});
        delta_->git({"remote", "add", "origin", "file://" + (env_.root() / "remote.git").string()});
    }
    std::unique_ptr<GitRepo> delta_;
};

TEST_F(AdvancedFlow, ShallowFetchAndSparseCheckout) {
    resize_window(1024, 700);
    ASSERT_TRUE(wd_->click("#nav-settings"));
    ASSERT_TRUE(click_text("[role=\"tab\"]", "Performance"));
    // Offline mode stands here now, beside low power and the fetch depth.
    ASSERT_TRUE(wd_->click("[role=\"switch\"][aria-label=\"Shallow fetch\"]"));
    EXPECT_TRUE(wait_for([&] {
        return wd_->execute("return document.querySelector('[role=switch][aria-label=\"Shallow fetch\"]')"
                            "?.getAttribute('aria-checked');") == "true";
    }));
    ASSERT_TRUE(wd_->execute(kSetValue, json::array({"input[aria-label=\"Depth (commits)\"]", "50"})) == true);
    ASSERT_TRUE(click_text(".settings-section button", "Save depth"));
    EXPECT_TRUE(shows("[aria-label=\"Bandwidth totals\"]", [](const std::string& t) { return has(t, "0 measured fetches"); }));
    screenshot("settings-performance-1024.png");

    ASSERT_TRUE(click_text("[role=\"tab\"]", "Advanced"));
    const std::string delta = (code_ / "delta").string();
    ASSERT_TRUE(choose("select[aria-label=\"Repository\"]", delta));
    ASSERT_TRUE(click_text("section[aria-label=\"Fetches\"] button", "Shallow fetch"));
    EXPECT_TRUE(shows("[aria-label=\"Fetch result\"]", [](const std::string& t) {
        return has(t, "git fetch --progress origin --depth=50 --prune") && has(t, "done");
    }));
    EXPECT_EQ(run_command({"git", "rev-list", "--count", "origin/main"}, delta_->path()).out, "50\n");

    // Sparse checkout in cone mode with the one folder src.
    ASSERT_TRUE(click_text("section[aria-label=\"Sparse checkout\"] button", "Turn on"));
    ASSERT_TRUE(shows("section[aria-label=\"Sparse checkout\"]", [](const std::string& t) { return has(t, "Turn off"); }));
    ASSERT_TRUE(wd_->execute(kSetValue, json::array({"textarea[aria-label=\"Patterns\"]", "src"})) == true);
    ASSERT_TRUE(click_text("section[aria-label=\"Sparse checkout\"] button", "Apply patterns"));
    // git's `sparse-checkout set` writes the work tree before it puts the patterns file in place,
    // so the files showing is no sign it has ended: its patterns are.
    EXPECT_TRUE(wait_for([&] { return run_command({"git", "sparse-checkout", "list"}, delta_->path()).out == "src\n"; }))
        << texts("section[aria-label=\"Sparse checkout\"]").dump();
    EXPECT_TRUE(fs::exists(delta_->path() / "src/main.c"));
    EXPECT_FALSE(fs::exists(delta_->path() / "docs/guide.md"));
    screenshot("settings-advanced-1024.png");

    // No security key is reachable here: the challenge confirms nothing, and says so.
    ASSERT_TRUE(click_text("section[aria-label=\"Second factor\"] button", "Try YubiKey"));
    EXPECT_TRUE(shows("[aria-label=\"Challenge answer\"]", [](const std::string& t) { return t == "No security key answered"; }));

    // A PDF report of the repository's personal data, written where the user said.
    const fs::path pdf = env_.root() / "reports" / "gdpr.pdf";
    ASSERT_TRUE(choose("select[aria-label=\"Category\"]", "gdpr"));
    ASSERT_TRUE(wd_->execute(kSetValue, json::array({"input[aria-label=\"PDF report file\"]", pdf.string()})) == true);
    ASSERT_TRUE(click_text("section[aria-label=\"Compliance\"] button", "Export PDF"));
    EXPECT_TRUE(shows("[aria-label=\"PDF written\"]", [&](const std::string& t) { return has(t, pdf.string()); }));
    EXPECT_TRUE(has(run_command({"pdftotext", pdf.string(), "-"}).out,
                    "Quillmoor compliance report - category gdpr - 1 findings across"));

    // The fetch was measured: back under Performance it shows with the bytes it brought.
    ASSERT_TRUE(click_text("[role=\"tab\"]", "Performance"));
    EXPECT_TRUE(shows("[aria-label=\"Bandwidth totals\"]", [](const std::string& t) {
        return has(t, "1 measured fetch:") && !has(t, " 0 B received");
    }));
    EXPECT_TRUE(shows("[aria-label=\"Recent fetches\"]", [](const std::string& t) { return has(t, "fetch-shallow"); }));
}

}  // namespace
}  // namespace qm::test
