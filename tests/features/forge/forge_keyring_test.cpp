// Runs inside tests/support/with_keyring.sh: forge host tokens in a real keyring.
#include <gtest/gtest.h>

#include "cred_env.hpp"
#include "core/config/os_store.hpp"
#include "error_text.hpp"
#include "features/forge/forge_hosts.hpp"
#include "features/forge/repo_forge.hpp"
#include "git_repo.hpp"
#include "core/config/app_config.hpp"
#include "forge_token.hpp"

namespace qm::forge {
namespace {
namespace fs = std::filesystem;
using state::ForgeHost;
using state::ForgeKind;
using test::error_of;
using test::read_file;
using test::stored_forge_token;

// Sets neither forge_hosts nor gitlab_hosts, so a test that needs them adds them through
// settings().
constexpr const char* kMinimal =
    "roots = []\nextra_paths = []\nmax_depth = 6\nrefresh_interval_secs = 60\nauto_fetch = false\ntheme = \"dark\"\n"
    "telemetry_installation_id = \"0e4c1c55-9e0f-4b6e-8a57-3c1a2b3c4d5e\"\n";

// The minimal settings followed by `extra`.
std::string settings(std::string_view extra) {
    // The extra text follows the top-level keys. Plain keys in it must come before its first table
    // header, because TOML would count them as part of that table otherwise. This is why
    // gitlab_hosts is written ahead of [[forge_hosts]].
    std::string out = kMinimal;
    out += extra;
    return out;
}

// Tests act on the settings file and the keyring together, and check both after each step.
class ForgeKeyring : public ::testing::Test {
protected:
    fs::path config() { return env_.env().config_home() / "quillmoor" / "config.toml"; }
    // Makes a new repository with the given origin and returns only its path. The tests use the
    // folder after the GitRepo object has gone out of scope.
    std::string repo_with_origin(const std::string& url) {
        test::GitRepo repo(env_.root() / ("r" + std::to_string(++count_)));
        repo.git({"remote", "add", "origin", url});
        return repo.path().string();
    }

    test::CredEnv env_;
    // Raised before use, so the folders are r1, r2 and so on, and a test can make several.
    int count_ = 0;
};

TEST_F(ForgeKeyring, AddingKeepsTokensInTheKeyringAndTheGitlabListInStep) {
    // Host and token are trimmed and the host is put in lower case with its port kept: "
    // GitLab.Corp:8443 " becomes "gitlab.corp:8443".
    state::AppConfig c = forge_hosts_add_body({" GitLab.Corp:8443 ", ForgeKind::gitlab, "  glpat-one  "});
    EXPECT_EQ(c.forge_hosts, (std::vector<ForgeHost>{{"gitlab.corp:8443", ForgeKind::gitlab, true, std::nullopt}}));
    EXPECT_EQ(c.gitlab_hosts, std::vector<std::string>{"gitlab.corp:8443"});
    EXPECT_EQ(stored_forge_token("gitlab.corp:8443"), "glpat-one");
    // The token must not reach the settings file, which holds only the has_token flag.
    EXPECT_EQ(read_file(config()).find("glpat"), std::string::npos);
    EXPECT_EQ(state::read_config_file(), c);

    // Again as gitlab: nothing doubles; no token keeps the stored one.
    c = forge_hosts_add_body({"gitlab.corp:8443", ForgeKind::gitlab, std::nullopt});
    EXPECT_EQ(c.gitlab_hosts.size(), 1u);
    EXPECT_EQ(c.forge_hosts.size(), 1u);
    EXPECT_TRUE(c.forge_hosts[0].has_token);
    // The port belongs to the host's name here, so the remote must carry it to find the token.
    EXPECT_EQ(resolve_forge_for_repo(repo_with_origin("https://gitlab.corp:8443/g/p.git")).token, "glpat-one");

    // As gitea: out of the GitLab list, token kept.
    c = forge_hosts_add_body({"gitlab.corp:8443", ForgeKind::gitea, std::nullopt});
    EXPECT_TRUE(c.gitlab_hosts.empty());
    EXPECT_EQ(c.forge_hosts, (std::vector<ForgeHost>{{"gitlab.corp:8443", ForgeKind::gitea, true, std::nullopt}}));

    // A blank token removes it.
    c = forge_hosts_add_body({"gitlab.corp:8443", ForgeKind::gitea, " \t"});
    EXPECT_FALSE(c.forge_hosts[0].has_token);
    EXPECT_FALSE(stored_forge_token("gitlab.corp:8443"));

    // A blank host is refused before the settings are read (none are created).
    fs::remove(config());
    // Had the settings been read first, the removed file could have been created again, which the
    // next line rules out.
    EXPECT_EQ(error_of([] { forge_hosts_add_body({"  ", ForgeKind::gitlab, "x"}); }), "invalid argument: host is required");
    EXPECT_FALSE(fs::exists(config()));
}

TEST_F(ForgeKeyring, AnEntryInCapitalsFromAnOlderFileCanBeUsedChangedAndRemoved) {
    // Written straight to disk, because adding through forge_hosts_add_body would put the host in
    // lower case.
    test::write_file(config(), settings("gitlab_hosts = [\"GitLab.Old.example\"]\n"
                                        "[[forge_hosts]]\nhost = \"GitLab.Old.example\"\nkind = \"gitlab\"\n"
                                        "has_token = true\n"));
    // The key is built from the spelling in the file, capitals included, while the remote below
    // uses lower case and must still find the token.
    credentials::os_credential_store(state::forge_host_credential_key("GitLab.Old.example"),
                                     state::FORGE_HOST_CREDENTIAL_LABEL, "glpat-old");
    const std::string repo = repo_with_origin("https://gitlab.old.example/g/p.git");
    EXPECT_EQ(resolve_forge_for_repo(repo).token, "glpat-old");

    // The existing entry is matched without regard to case, so each list still has one entry and
    // not two spellings.
    state::AppConfig c = forge_hosts_add_body({"gitlab.old.example", ForgeKind::gitlab, std::nullopt});
    EXPECT_EQ(c.forge_hosts.size(), 1u);
    EXPECT_EQ(c.gitlab_hosts.size(), 1u);

    c = forge_hosts_remove_body(" GITLAB.old.EXAMPLE ");
    EXPECT_TRUE(c.forge_hosts.empty());
    EXPECT_TRUE(c.gitlab_hosts.empty());
    EXPECT_FALSE(stored_forge_token("GitLab.Old.example"));
    EXPECT_EQ(state::read_config_file(), c);
}

TEST_F(ForgeKeyring, RemovingStopsWhenTheKeyringRefuses) {
    forge_hosts_add_body({"git.example.org", ForgeKind::gitlab, "tok"});
    const std::string before = read_file(config());
    env_.keyring_unreachable();
    // The file must stay unchanged when the token cannot be erased. Otherwise the token would
    // remain in the keyring with no entry pointing to it.
    EXPECT_EQ(error_of([] { forge_hosts_remove_body("git.example.org"); }), test::kUnreachable);
    EXPECT_EQ(read_file(config()), before);
    // The same holds for adding: a host whose token could not be stored is not listed.
    EXPECT_EQ(error_of([] { forge_hosts_add_body({"new.example", ForgeKind::gitea, "tok"}); }), test::kUnreachable);
    EXPECT_EQ(read_file(config()), before);
    env_.keyring_back();
    EXPECT_EQ(stored_forge_token("git.example.org"), "tok");

    // A host that is not configured still loses its `gitlab_hosts` entries.
    test::write_file(config(), settings("gitlab_hosts = [\"Stray.example\", \"keep.example\"]\n"));
    state::AppConfig c = forge_hosts_remove_body("stray.example");
    EXPECT_EQ(c.gitlab_hosts, std::vector<std::string>{"keep.example"});
}

TEST_F(ForgeKeyring, GithubRemotesUseThePublicHostsToken) {
    forge_hosts_add_body({"github.com", ForgeKind::github, "ghp-1"});
    // Short SSH form, a subdomain of github.com and an explicit port 22 all lead to the one token
    // stored for github.com and to the public API address.
    for (const char* url : {"git@github.com:o/r.git", "https://enterprise.github.com/o/r", "ssh://git@github.com:22/o/r"}) {
        ResolvedRepoForge r = resolve_forge_for_repo(repo_with_origin(url));
        EXPECT_EQ(r.token, "ghp-1") << url;
        EXPECT_EQ(r.remote.base_url, "https://api.github.com") << url;
    }
    // has_token stays true after the item went; the lookup does not read the keyring.
    credentials::os_credential_erase(state::forge_host_credential_key("github.com"), state::FORGE_HOST_CREDENTIAL_LABEL);
    const std::string repo = repo_with_origin("git@github.com:o/r.git");
    // The flag in the settings answers this question, while resolving needs the token itself and
    // so fails on the next line.
    EXPECT_TRUE(forge_has_token_body(repo));
    EXPECT_EQ(error_of([&] { resolve_forge_for_repo(repo); }),
              "invalid argument: no GitHub token configured. Set one in Settings.");
}

}  // namespace
}  // namespace qm::forge
