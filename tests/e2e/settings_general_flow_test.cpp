// Settings → General in the real program: the identity prompt writes Git's global settings, the
// autostart switch writes the entry, and a repository row opens a (fake) terminal in its folder.
#include "text.hpp"
#include "window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;

class SettingsGeneralFlow : public WindowTest {
protected:
    void SetUp() override {
        // A terminal that writes down how it was started; the program finds it first on its PATH.
        bin_ = env_.root() / "bin";
        std::filesystem::create_directories(bin_);
        write_file(bin_ / "x-terminal-emulator",
                   "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (env_.root() / "terminal.args").string() + "'\n");
        std::filesystem::permissions(bin_ / "x-terminal-emulator", std::filesystem::perms::owner_all);
        const char* path = std::getenv("PATH");
        env_.set("PATH", bin_.string() + ":" + (path ? path : "/usr/bin:/bin"));
        WindowTest::SetUp();
    }
    std::string global(const std::string& key) {
        return chomp(run_command({"git", "config", "--global", "--get", key}).out);
    }
    std::filesystem::path bin_;
};

TEST_F(SettingsGeneralFlow, IdentityAutostartAndTerminal) {
    ASSERT_TRUE(wd_->click("#nav-settings"));
    ASSERT_TRUE(click_text("[role=\"tab\"]", "General"));
    ASSERT_TRUE(shows("[aria-label=\"Git checks\"]", [](const std::string& t) { return has(t, "git version"); }));

    // No global identity in this HOME: the prompt is there; what it saves is what git reads.
    ASSERT_TRUE(wd_->type("form[aria-label=\"Git identity\"] input[autocomplete=\"name\"]", "  Ada Lovelace "));
    ASSERT_TRUE(wd_->type("form[aria-label=\"Git identity\"] input[autocomplete=\"email\"]", "ada@example.com"));
    screenshots_in_both_themes("settings-identity-prompt");
    ASSERT_TRUE(click_text("form[aria-label=\"Git identity\"] button", "Save to Git"));
    EXPECT_TRUE(shows("[aria-label=\"Git checks\"]", [](const std::string& t) { return has(t, "Ada Lovelace"); }));
    EXPECT_EQ(global("user.name"), "Ada Lovelace");
    EXPECT_EQ(global("user.email"), "ada@example.com");

    const std::filesystem::path entry = env_.config_home() / "autostart" / "quillmoor.desktop";
    ASSERT_TRUE(wd_->click("[role=\"switch\"][aria-label=\"Start at sign-in\"]"));
    EXPECT_TRUE(wait_for([&] { return has(read_file(entry), " --autostart\n"); }));
    EXPECT_TRUE(has(read_file(entry), "Exec=\"" + program().string() + "\" --autostart\n"));
    screenshots_in_both_themes("settings-general");
    ASSERT_TRUE(wd_->click("[role=\"switch\"][aria-label=\"Start at sign-in\"]"));
    EXPECT_TRUE(wait_for([&] { return !std::filesystem::exists(entry); }));

    // The row's action shows on hover; the page clicks it as a user's pointer would.
    ASSERT_TRUE(wd_->click("#nav-repos"));
    const std::string button = "[aria-label=\"Open terminal in beta\"]";
    ASSERT_TRUE(wait_for([&] { return wd_->execute("return !!document.querySelector(arguments[0]);", json::array({button})) == true; }));
    wd_->execute("document.querySelector(arguments[0]).focus();", json::array({button}));
    screenshots_in_both_themes("repo-row-desktop-actions");
    wd_->execute("document.querySelector(arguments[0]).click();", json::array({button}));
    EXPECT_TRUE(wait_for([&] { return !read_file(env_.root() / "terminal.args").empty(); }));
    EXPECT_EQ(read_file(env_.root() / "terminal.args"), "--working-directory\n" + (code_ / "beta").string() + "\n");
}

}  // namespace
}  // namespace qm::test
