// The toolbox's course and trackers in the real program at 1024x700: the user answers "Rebase
// basics", submits, marks the path's step and sees the experience and level it earned; after a
// restart the progress is still there; then a baseline of a file is captured, one byte of the
// file is changed outside the program, Check shows the two digests and Reconcile clears it.
#include "window_fixture.hpp"

namespace qm::test {
namespace {

// The digest comes from the sha256sum tool rather than the program, so it can check the hashes the
// program shows and stores. The tool prints 64 hex digits and then the file's name, so the first
// 64 characters are the digest. EXPECT_EQ does not stop the test: after a failed run the caller
// gets whatever was printed, perhaps an empty string.
std::string sha256_of(const std::filesystem::path& path) {
    const auto r = run_command({"sha256sum", "--", path.string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out.substr(0, 64);
}

class ToolboxLearningFlow : public WindowTest {
protected:
    // A failed ASSERT here returns from this helper alone, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test too. The id completes the tab's selector:
    // "learning" clicks "#toolbox-tab-learning". The size is set at each call, which covers the
    // window after restart().
    void open_section(const std::string& id) {
        ASSERT_TRUE(wd_->set_window_size(1024, 700));
        ASSERT_TRUE(wd_->click("#nav-toolbox"));
        ASSERT_TRUE(wd_->click("#toolbox-tab-" + id));
    }
};

TEST_F(ToolboxLearningFlow, AnAssessmentEarnsExperienceThatOutlivesARestartThenAFileDriftsAndIsReconciled) {
    ASSERT_NO_FATAL_FAILURE(open_section("learning"));
    ASSERT_TRUE(shows("[aria-label=\"Experience\"]", [](const std::string& t) { return t == "0 XP · Level 1"; }));

    ASSERT_TRUE(click_text("ul[aria-label=\"Assessments\"] button", "Take"));
    const std::string quiz = "form[aria-label=\"Rebase basics quiz\"]";
    ASSERT_TRUE(click_text(quiz + " label", "Re-applies your commits on top of another base."));
    ASSERT_TRUE(click_text(quiz + " label", "merge"));
    ASSERT_TRUE(click_text(quiz + " button", "Submit answers"));
    ASSERT_TRUE(shows(quiz + " [aria-label=\"Assessment result\"]", [](const std::string& t) { return t == "2 of 2 right · +20 XP"; }));
    EXPECT_TRUE(shows("[aria-label=\"Experience\"]", [](const std::string& t) { return t == "20 XP · Level 1"; }));

    // The third step of the path; its mark is what the stored progress below must hold as "s3".
    const std::string step = "ol[aria-label=\"Steps of Beginner: from zero to commit\"] > li:nth-child(3)";
    ASSERT_TRUE(shows(step, [](const std::string& t) { return has(t, "Rebase assessment"); }));
    ASSERT_TRUE(click_text(step + " button", "Mark done"));
    EXPECT_TRUE(shows(step, [](const std::string& t) { return has(t, "Done"); }));
    ASSERT_TRUE(click_text("ol[aria-label=\"Tour steps\"] > li:first-child button", "Done"));
    EXPECT_TRUE(shows("[aria-label=\"Tour progress\"]", [](const std::string& t) { return t == "1 of 10 steps done"; }));
    screenshots_in_both_themes("toolbox-learning");

    // What the page shows from here on must have outlived the old process.
    ASSERT_NO_FATAL_FAILURE(restart());
    ASSERT_NO_FATAL_FAILURE(open_section("learning"));
    EXPECT_TRUE(shows("[aria-label=\"Experience\"]", [](const std::string& t) { return t == "20 XP · Level 1"; }));
    EXPECT_TRUE(shows("[aria-label=\"Tour progress\"]", [](const std::string& t) { return t == "1 of 10 steps done"; }));
    const json stored = json::parse(read_file(env_.program_config_dir() / "toolbox-education.json"));
    // In nlohmann::json a braced list of pairs that start with a string becomes an object, while
    // {"s3"} becomes an array of one.
    EXPECT_EQ(stored["assessments_taken"], json({{"as-rebase", 2}}));
    EXPECT_EQ(stored["paths_progress"], json({{"lp-beginner", {"s3"}}}));

    const auto watched = env_.home() / "watched.conf";
    write_file(watched, "listen = 8080\n");
    // Taken before the file is rewritten, since the old content is gone afterwards.
    const std::string before = sha256_of(watched);
    ASSERT_TRUE(wd_->click("#toolbox-tab-trackers"));
    const std::string form = "form[aria-label=\"Capture a baseline\"]";
    ASSERT_TRUE(wd_->type(form + " .qm-field:nth-child(1) input", "web config"));
    ASSERT_TRUE(wd_->type(form + " .qm-field:nth-child(2) input", watched.string()));
    ASSERT_TRUE(click_text(form + " button", "Capture"));
    const std::string drift = "[aria-label=\"Drift of web config\"]";
    ASSERT_TRUE(shows(drift, [](const std::string& t) { return t == "No drift"; }));

    // 8080 and 8081 are equally long, so the file's size gives nothing away and only its content
    // differs.
    write_file(watched, "listen = 8081\n");  // one byte changed, outside the program
    const std::string after = sha256_of(watched);
    ASSERT_TRUE(click_text("ul[aria-label=\"Drift baselines\"] button", "Check"));
    // The baseline's digest stands first and the current one second, each cut to eight digits.
    const std::string want = "hash " + before.substr(0, 8) + " -> " + after.substr(0, 8);
    EXPECT_TRUE(shows(drift, [&](const std::string& t) { return t == want; }));
    screenshots_in_both_themes("toolbox-trackers");
    ASSERT_TRUE(click_text("ul[aria-label=\"Drift baselines\"] button", "Reconcile"));
    EXPECT_TRUE(shows(drift, [](const std::string& t) { return t == "No drift"; }));
    // The file still holds 8081, so the drift went because the baseline took the new digest,
    // compared here at full length.
    EXPECT_EQ(invoke_ok("drift_baselines", json::object())[0]["baseline_hash"], after);
}

}  // namespace
}  // namespace qm::test
