// The app-settings routes through a real server and client: the autostart entry, Git credentials
// in a private keyring and the global Git configuration, extra folders and forge hosts in
// config.toml, and a terminal (a script of the test's) started in a repository.
#include "core/config/app_config.hpp"
#include "features/settings/autostart.hpp"
#include "repo_routes_fixture.hpp"

namespace qm::bridge {
namespace {

class BridgeSettingsRoutes : public BridgeRepoRoutes {
protected:
    std::string global(const std::string& key) const {
        return trim(test::run_command({"git", "config", "--global", "--get", key}).out);
    }
};

TEST_F(BridgeSettingsRoutes, AutostartAndExtraFolders) {
    Reply on = post("/autostart/set", {{"enabled", true}});
    ASSERT_EQ(on.status, 200) << on.body;
    EXPECT_EQ(on.body, (json{{"enabled", true}, {"ok", true}}));
    const auto entry = settings::autostart_entry_path();
    ASSERT_TRUE(entry);
    EXPECT_NE(test::read_file(*entry).find("X-GNOME-Autostart-enabled=true\n"), std::string::npos);
    EXPECT_EQ(state_->op_log.front().repo, "(system)");
    ASSERT_EQ(post("/autostart/set", {{"enabled", false}}).status, 200);
    EXPECT_FALSE(fs::exists(*entry));
    EXPECT_EQ(post("/autostart/set", {{"enabled", false}}).status, 200) << "already gone";

    const fs::path extra = env_.root() / "more";
    fs::create_directories(extra);
    state::AppConfig config = state::read_config_file();
    config.extra_paths = {extra.string(), "/elsewhere"};
    state::write_config_file(config);
    Reply removed = post("/config/remove_path", {{"extra", extra.string() + "/"}});
    ASSERT_EQ(removed.status, 200) << removed.body;
    EXPECT_EQ(removed.body["config"]["extra_paths"], json::array({"/elsewhere"}));
    EXPECT_EQ(state::read_config_file().extra_paths, std::vector<std::string>{"/elsewhere"});
    EXPECT_EQ(approvals_, 4) << "every settings change is approved in the window";
}

TEST_F(BridgeSettingsRoutes, CredentialsGoToTheKeyringAndTheLogsKeepNoLogin) {
    Reply added = post("/git_creds/add",
                       {{"url", "https://ann:hunter2@git.example.test"}, {"username", "ann"}, {"password", "s3cret"}});
    ASSERT_EQ(added.status, 200) << added.body;
    EXPECT_EQ(global("credential.https://ann:hunter2@git.example.test.username"), "ann");
    for (const McpAuditEntry& e : state_->audit_ring) EXPECT_EQ(e.repo.find("hunter2"), std::string::npos) << e.repo;
    EXPECT_EQ(state_->op_log.front().stdout_text.find("hunter2"), std::string::npos);
    Reply audit = get("/audit/recent");
    EXPECT_EQ(audit.body.dump().find("hunter2"), std::string::npos) << audit.body;

    // The credential store refusing the secret leaves the Git configuration as it was.
    Reply refused =
        post("/git_creds/add", {{"url", "https://git.example.test"}, {"username", "bob"}, {"password", "x\ny"}});
    EXPECT_EQ(refused.status, 500);
    EXPECT_NE(refused.body["error"].get<std::string>().find("credential fields cannot contain line breaks"),
              std::string::npos)
        << refused.body;
    EXPECT_EQ(global("credential.https://git.example.test.username"), "");
    EXPECT_EQ(state_->op_log.front().stage, "error");

    Reply blank = post("/git_creds/add", {{"url", "  "}, {"username", "ann"}});
    EXPECT_EQ(blank.status, 500);
    EXPECT_EQ(blank.body["error"], "invalid argument: URL required");

    ASSERT_EQ(post("/git_creds/remove", {{"url", "https://ann:hunter2@git.example.test"}, {"username", "ann"}}).status, 200);
    EXPECT_EQ(global("credential.https://ann:hunter2@git.example.test.username"), "");
    EXPECT_EQ(post("/git_creds/remove", {{"url", "https://never.example.test"}}).status, 200) << "a key never set";
}

TEST_F(BridgeSettingsRoutes, ForgeHostsKeepTheirTokensInTheKeyring) {
    Reply added = post("/forge_hosts/add", {{"host", " Git.Corp.TEST "}, {"kind", "gitlab"}, {"token", "glpat-123"}});
    ASSERT_EQ(added.status, 200) << added.body;
    const json& host = added.body["config"]["forge_hosts"][0];
    EXPECT_EQ(host["host"], "git.corp.test");
    EXPECT_EQ(host["has_token"], true);
    EXPECT_EQ(host["token"], nullptr);
    EXPECT_EQ(added.body["config"]["gitlab_hosts"], json::array({"git.corp.test"}));
    EXPECT_EQ(state_->op_log.front().stdout_text, "added forge host  Git.Corp.TEST ");
    EXPECT_EQ(test::read_file(env_.env().home() / ".config" / "quillmoor" / "config.toml").find("glpat-123"),
              std::string::npos);

    Reply github = post("/forge_hosts/add", {{"host", "git.corp.test"}, {"kind", "github"}});
    ASSERT_EQ(github.status, 200) << github.body;
    EXPECT_EQ(github.body["config"]["gitlab_hosts"], json::array());
    EXPECT_EQ(github.body["config"]["forge_hosts"][0]["has_token"], true) << "no token given: the stored one stays";

    const std::size_t audited = state_->audit_ring.size();
    Reply blank = post("/forge_hosts/remove", {{"host", "   "}});
    EXPECT_EQ(blank.status, 400);
    EXPECT_EQ(blank.body["error"], "host is required");
    EXPECT_EQ(state_->audit_ring.size(), audited);
    Reply removed = post("/forge_hosts/remove", {{"host", "GIT.corp.test"}});
    ASSERT_EQ(removed.status, 200) << removed.body;
    EXPECT_EQ(removed.body["config"]["forge_hosts"], json::array());
}

TEST_F(BridgeSettingsRoutes, ATerminalOpensInATrackedRepositoryOrTheRouteFails) {
    GitRepo app = cloned("app");
    const fs::path bin = env_.root() / "bin";
    fs::create_directories(bin);
    const fs::path seen = env_.root() / "terminal-args";
    test::CredEnv::script(bin / "x-terminal-emulator", "(pwd -P; printf '%s\\n' \"$@\") > '" + seen.string() + "'\n");
    const char* path = std::getenv("PATH");
    const std::string old_path = path ? path : "";
    env_.set_path(bin.string() + ":" + old_path);

    Reply opened = post("/open_in_shell", {{"path", app.path().string()}});
    ASSERT_EQ(opened.status, 200) << opened.body;
    for (int i = 0; i < 200 && !fs::exists(seen); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // A default terminal that names no known one is started in the folder, with no option it
    // might refuse.
    EXPECT_EQ(test::read_file(seen), fs::canonical(app.path()).string() + "\n\n");
    EXPECT_EQ(state_->op_log.front().stdout_text, "opened terminal in " + app.path().string());

    // One that ends at once with a failure opened nothing: the route says so.
    test::CredEnv::script(bin / "x-terminal-emulator", "echo 'x-terminal-emulator: bad command line option' >&2; exit 1\n");
    Reply refused = post("/open_in_shell", {{"path", app.path().string()}});
    EXPECT_EQ(refused.status, 500);
    EXPECT_TRUE(refused.body["error"].get<std::string>().starts_with(
        "No terminal opened: x-terminal-emulator ended at once with exit code 1: x-terminal-emulator: bad command line "
        "option"))
        << refused.body;

    GitRepo elsewhere(env_.root() / "elsewhere");
    EXPECT_EQ(post("/open_in_shell", {{"path", elsewhere.path().string()}}).status, 403);

    // No terminal at all is a failure, not a success (git alone on the way, whatever this
    // machine has installed).
    const fs::path only_git = env_.root() / "only-git";
    fs::create_directories(only_git);
    fs::create_symlink("/usr/bin/git", only_git / "git");
    env_.set_path(test::CredEnv::bin_dir().string() + ":" + only_git.string());
    Reply none = post("/open_in_shell", {{"path", app.path().string()}});
    env_.set_path(old_path);
    EXPECT_EQ(none.status, 500);
    EXPECT_NE(none.body["error"].get<std::string>().find("No terminal could be started"), std::string::npos) << none.body;
}

}  // namespace
}  // namespace qm::bridge
