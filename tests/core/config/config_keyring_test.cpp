// Runs inside tests/support/with_keyring.sh: forge tokens of config.toml and the real keyring.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "cred_env.hpp"
#include "core/config/os_store.hpp"
#include "core/error/app_error.hpp"
#include "core/records/record.hpp"
#include "core/config/app_config.hpp"
#include "files.hpp"
#include "forge_token.hpp"

namespace qm::state {
namespace {
namespace fs = std::filesystem;
using test::CredEnv;
using test::mode_of;
using test::read_file;
using test::stored_forge_token;
using test::write_file;

constexpr const char* kMinimal =
    "roots = []\nextra_paths = []\nmax_depth = 6\nrefresh_interval_secs = 60\nauto_fetch = false\ntheme = \"dark\"\n"
    "telemetry_installation_id = \"0e4c1c55-9e0f-4b6e-8a57-3c1a2b3c4d5e\"\n";

// Legacy token keys and a token written under a host, as older versions left them.
const std::string kLegacy = std::string(kMinimal) +
                            "github_token = \"ghp-legacy-1\"\n"
                            "[gitlab_tokens]\n\"GitLab.Example.com:8443\" = \" glpat-legacy-2 \"\n"
                            "[[forge_hosts]]\nhost = \"gitea.example.org\"\nkind = \"gitea\"\ntoken = \"gitea-legacy-3\"\n";

const std::vector<ForgeHost> kMoved = {{"gitea.example.org", ForgeKind::gitea, true, std::nullopt},
                                       {"gitlab.example.com:8443", ForgeKind::gitlab, true, std::nullopt},
                                       {"github.com", ForgeKind::github, true, std::nullopt}};

class ConfigKeyring : public ::testing::Test {
protected:
    fs::path config() { return env_.env().config_home() / "quillmoor" / "config.toml"; }

    CredEnv env_;
};

TEST_F(ConfigKeyring, TokensInTheFileMoveToTheKeyringAndLeaveTheFile) {
    write_file(config(), kLegacy);
    AppConfig c = read_config_file();
    EXPECT_EQ(c.forge_hosts, kMoved);
    EXPECT_EQ(c.gitlab_hosts, std::vector<std::string>{"gitlab.example.com:8443"});

    EXPECT_EQ(stored_forge_token("github.com"), "ghp-legacy-1");
    EXPECT_EQ(stored_forge_token("gitlab.example.com:8443"), "glpat-legacy-2");
    EXPECT_EQ(stored_forge_token("gitea.example.org"), "gitea-legacy-3");

    std::string text = read_file(config());
    EXPECT_EQ(text.find("legacy"), std::string::npos) << text;
    EXPECT_EQ(text.find("\ntoken ="), std::string::npos) << text;
    EXPECT_EQ(text.find("gitlab_tokens"), std::string::npos) << text;
    EXPECT_EQ(mode_of(config()), 0600u);
    EXPECT_EQ(parse_app_config(text), c);
    // Nothing more to do at the next read.
    EXPECT_EQ(read_config_file(), c);
    EXPECT_EQ(read_file(config()), text);
}

TEST_F(ConfigKeyring, AnUnreachableKeyringKeepsTheTokenInThePrivateFileUntilItCanMove) {
    write_file(config(), kLegacy);
    env_.keyring_unreachable();
    AppConfig held = read_config_file();
    ASSERT_EQ(held.forge_hosts.size(), 3u);
    for (const auto& h : held.forge_hosts) {
        EXPECT_TRUE(h.has_token) << h.host;
        EXPECT_TRUE(h.token.has_value()) << h.host;
    }
    // The file no longer has the legacy keys, but every token under its host, for the owner only.
    std::string text = read_file(config());
    EXPECT_EQ(text.find("gitlab_tokens"), std::string::npos) << text;
    EXPECT_EQ(text.find("github_token"), std::string::npos) << text;
    EXPECT_NE(text.find("token = \"ghp-legacy-1\""), std::string::npos) << text;
    EXPECT_NE(text.find("token = \"glpat-legacy-2\""), std::string::npos) << text;
    EXPECT_NE(text.find("token = \"gitea-legacy-3\""), std::string::npos) << text;
    EXPECT_EQ(mode_of(config()), 0600u);
    // Replies never carry them.
    EXPECT_EQ(records::to_json(held).find("legacy"), std::string::npos);

    // The next read, with the keyring back, moves them and cleans the file.
    env_.keyring_back();
    AppConfig moved = read_config_file();
    EXPECT_EQ(moved.forge_hosts, kMoved);
    EXPECT_EQ(stored_forge_token("github.com"), "ghp-legacy-1");
    EXPECT_EQ(stored_forge_token("gitlab.example.com:8443"), "glpat-legacy-2");
    EXPECT_EQ(stored_forge_token("gitea.example.org"), "gitea-legacy-3");
    EXPECT_EQ(read_file(config()).find("legacy"), std::string::npos);
}

TEST_F(ConfigKeyring, StoringAndRemovingAHostToken) {
    ForgeHost entry{"git.example.com:8443", ForgeKind::gitlab, false, std::nullopt};
    store_forge_host_token(entry, "secret-1");
    EXPECT_EQ(entry, (ForgeHost{"git.example.com:8443", ForgeKind::gitlab, true, std::nullopt}));
    EXPECT_EQ(stored_forge_token("git.example.com:8443"), "secret-1");

    // A failing store or erase leaves the entry (and the keyring item) as it was.
    env_.keyring_unreachable();
    ForgeHost fresh{"other.example", ForgeKind::gitea, false, std::nullopt};
    EXPECT_THROW(store_forge_host_token(fresh, "secret-2"), AppError);
    EXPECT_EQ(fresh, (ForgeHost{"other.example", ForgeKind::gitea, false, std::nullopt}));
    AppConfig c;
    c.forge_hosts = {entry};
    EXPECT_THROW(remove_forge_host_entry_token(c, "git.example.com:8443"), AppError);
    EXPECT_EQ(c.forge_hosts, std::vector<ForgeHost>{entry});
    env_.keyring_back();
    EXPECT_EQ(stored_forge_token("git.example.com:8443"), "secret-1");

    // An entry written by hand in another letter case is still found, and its item erased.
    c.forge_hosts[0].host = "Git.Example.com:8443";
    store_forge_host_token(c.forge_hosts[0], "secret-3");
    remove_forge_host_entry_token(c, "git.example.com:8443");
    EXPECT_TRUE(c.forge_hosts.empty());
    EXPECT_FALSE(stored_forge_token("Git.Example.com:8443"));
    EXPECT_EQ(stored_forge_token("git.example.com:8443"), "secret-1");  // another item, untouched
}

}  // namespace
}  // namespace qm::state
