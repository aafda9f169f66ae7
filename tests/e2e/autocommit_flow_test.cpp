// Auto-commit in the window: the rules of a repository turned on and saved on the Automate
// screen, the repository watched from the watch list, a saved change committed by itself (an
// environment file left out), the commit reported in the panel, and the watcher stopped again.
#include "window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;

using AutoCommitFlow = WindowTest;

TEST_F(AutoCommitFlow, AWatchedRepositoryCommitsSavedChangesButNoSecrets) {
    const std::filesystem::path alpha = code_ / "alpha";
    const std::string row = "ul[aria-label=\"Watched repositories\"] li[data-repo-path=\"" + alpha.string() + "\"]";
    ASSERT_TRUE(wd_->click("#nav-automate"));
    ASSERT_TRUE(shows(row, [](const std::string& t) { return has(t, "Not watched"); }));

    // Watching needs committing on save: the refusal is shown as it comes.
    ASSERT_TRUE(click_text(row + " button", "Start"));
    EXPECT_TRUE(shows(row, [](const std::string& t) { return has(t, "Turn on \"Commit when files are saved\" first"); }));

    const std::string form = "form[aria-label=\"Auto-commit rules\"]";
    ASSERT_TRUE(wd_->click(form + " [role=switch][aria-label=\"Commit when files are saved\"]"));
    ASSERT_TRUE(wd_->execute(kSetValue, json::array({form + " input[type=number]", "250"})) == true);
    ASSERT_TRUE(wd_->execute(kSetValue, json::array({form + " textarea", "drafts/"})) == true);  // always-stage list
    ASSERT_TRUE(click_text(form + " button", "Save rules"));
    ASSERT_TRUE(shows(form, [](const std::string& t) { return has(t, "Saved."); }));
    EXPECT_TRUE(has(read_file(alpha / ".qvx-auto.toml"), "commit_on_save = true"));

    ASSERT_TRUE(click_text(row + " button", "Start"));
    ASSERT_TRUE(shows(row, [](const std::string& t) { return has(t, "Watching"); }));
    screenshots_in_both_themes("autocommit");
    const std::string state = read_file(env_.program_config_dir() / "auto-commit-state.json");
    EXPECT_TRUE(has(state, alpha.string())) << state;

    write_file(alpha / "notes.md", "saved by the editor\n");
    write_file(alpha / "newdir" / ".env", "TOKEN=not-for-git\n");
    write_file(alpha / "newdir" / "code.txt", "code\n");
    ASSERT_TRUE(wait_for([&] { return alpha_->git({"rev-list", "--count", "HEAD"}) == "2\n"; }, 30s));
    // notes.txt was already there, untracked; the environment file stays out.
    EXPECT_EQ(alpha_->git({"show", "--name-only", "--format=%s", "HEAD"}), "auto: WIP\n\nnewdir/code.txt\nnotes.md\nnotes.txt\n");
    EXPECT_EQ(alpha_->git({"status", "--porcelain"}), "?? .qvx-auto.toml\n?? newdir/.env\n");
    EXPECT_TRUE(shows("section[aria-label=\"Recent auto-commit activity\"]",
                      [](const std::string& t) { return has(t, "auto: WIP"); }));
    screenshot("autocommit-committed-dark.png");

    ASSERT_TRUE(click_text(row + " button", "Stop"));
    ASSERT_TRUE(shows(row, [](const std::string& t) { return has(t, "Not watched"); }));
    EXPECT_FALSE(has(read_file(env_.program_config_dir() / "auto-commit-state.json"), alpha.string()));
}

}  // namespace
}  // namespace qm::test
