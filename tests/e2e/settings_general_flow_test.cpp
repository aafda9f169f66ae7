// Settings → General in the real program: the identity prompt writes Git's global settings, the
// autostart switch writes the entry, the security event reports say why a waiting event was not
// delivered, and a repository row opens a (fake) terminal in its folder.
#include <ctime>

#include "private_keyring.hpp"
#include "text.hpp"
#include "window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;

class SettingsGeneralFlow : public KeyringWindowTest {
protected:
    void SetUp() override {
        // A terminal that writes down where and how it was started; the program finds it first
        // on its PATH.
        bin_ = env_.root() / "bin";
        std::filesystem::create_directories(bin_);
        write_file(bin_ / "x-terminal-emulator", "#!/bin/sh\n(pwd -P; for a in \"$@\"; do echo \"$a\"; done) > '" +
                                                     (env_.root() / "terminal.args").string() + "'\n");
        std::filesystem::permissions(bin_ / "x-terminal-emulator", std::filesystem::perms::owner_all);
        const char* path = std::getenv("PATH");
        env_.set("PATH", bin_.string() + ":" + (path ? path : "/usr/bin:/bin"));
        // One security event an earlier version left in its outbox: the start-up takes it into the
        // spool and the first delivery pass tries it at once.
        std::time_t now = std::time(nullptr);
        std::tm utc{};
        gmtime_r(&now, &utc);
        char at[32];
        std::strftime(at, sizeof at, "%Y-%m-%dT%H:%M:%SZ", &utc);
        write_file(env_.data_home() / "quillmoor" / "security" / "event-spool" / "pending-events.json",
                   json::array({{{"contract_version", 1},
                                 {"event_id", "0b0e5b6e-7d1c-4a51-9c36-2f0f3c1f8a11"},
                                 {"event", "app_integrity_failed"},
                                 {"severity", "critical"},
                                 {"app_version", "3.0.3"},
                                 {"build", "local"},
                                 {"platform", "linux"},
                                 {"reason_code", "hostile_origin"},
                                 {"endpoint_family", "mcp_loopback"},
                                 {"occurred_at", at}}})
                       .dump());
        // A desktop keyring with no account device in it: the upload finds no device to sign with.
        KeyringWindowTest::SetUp();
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

    // No account device is signed in: the event waits, and the window says why.
    const std::string reason = "1 security event(s) are stored. Last delivery error: No registered QVX account device "
                               "is available for security event delivery.";
    EXPECT_TRUE(wait_for([&] {
        if (wd_->execute("return document.querySelector('.settings-spool-summary')?.textContent ?? '';") == reason)
            return true;
        click_text(".settings-section button", "Refresh");
        return false;
    })) << wd_->execute("return document.querySelector('.settings-spool-summary')?.textContent ?? '';").dump();
    EXPECT_TRUE(shows("[aria-label=\"Security event spool\"]",
                      [](const std::string& t) { return has(t, "1 of at most 256, 1 after a failed attempt"); }));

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
    // It names no terminal the program knows: it is started in the folder, with no option it may refuse.
    EXPECT_EQ(read_file(env_.root() / "terminal.args"), std::filesystem::canonical(code_ / "beta").string() + "\n");
}

}  // namespace
}  // namespace qm::test
