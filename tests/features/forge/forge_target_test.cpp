// Runs inside tests/support/with_keyring.sh: which account and token serve a repository's
// forge, over real repositories, "multiforge.toml" and account tokens in a real keyring.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/config/app_config.hpp"
#include "cred_env.hpp"
#include "error_text.hpp"
#include "features/forge/account_selection.hpp"
#include "features/forge/account_store.hpp"
#include "features/forge/forge_credentials.hpp"
#include "features/forge/forge_hosts.hpp"
#include "features/forge/forge_target.hpp"
#include "features/forge/multiforge.hpp"
#include "git_repo.hpp"

namespace qm::forge {
namespace {
namespace fs = std::filesystem;
using forge::ForgeAccount;
using forge::MultiForgeConfig;
using state::ForgeKind;
using test::error_of;

ForgeAccount account(std::string id, ForgeKind provider, std::string host) {
    ForgeAccount a;
    a.id = std::move(id);
    a.provider = provider;
    a.host = std::move(host);
    a.username = "me";
    a.label = a.id;
    return a;
}

class ForgeTargets : public ::testing::Test {
protected:
    void SetUp() override {
        accounts_ = {account("gl-a", ForgeKind::gitlab, "gitlab.test"),
                     account("gl-b", ForgeKind::gitlab, "gitlab.test"),
                     account("gl2", ForgeKind::gitlab, "gitlab2.test"),
                     account("gl-port", ForgeKind::gitlab, "gitlab.test:8443"),
                     account("gh", ForgeKind::github, "github.com"),
                     account("gl-notoken", ForgeKind::gitlab, "gitlab3.test")};
        for (const auto& a : accounts_)
            if (a.id != "gl-notoken") forge::forge_account_token_store(a.provider, a.host, a.id, "tok-" + a.id);
        forge_hosts_add_body({"gitlab.test", ForgeKind::gitlab, "host-gl"});
        forge_hosts_add_body({"github.com", ForgeKind::github, "host-gh"});
        forge_hosts_add_body({"gitlab3.test", ForgeKind::gitlab, "host-gl3"});
        forge_hosts_add_body({"gitlab2.test", ForgeKind::gitlab, std::nullopt});
    }

    std::string repo(const std::optional<std::string>& origin) {
        test::GitRepo r(env_.root() / ("r" + std::to_string(++count_)));
        if (origin) r.git({"remote", "add", "origin", *origin});
        return r.path().string();
    }

    void store(std::map<std::string, std::string> active, std::vector<forge::RepoIdentity> bindings) {
        MultiForgeConfig config;
        config.accounts = accounts_;
        config.active_per_host = std::move(active);
        config.repo_identities = std::move(bindings);
        forge::multiforge_config_save(config);
    }

    test::CredEnv env_;
    std::vector<ForgeAccount> accounts_;
    int count_ = 0;
};

TEST_F(ForgeTargets, ChoosesTheTokenOnlyFromAccountsOfTheOriginsOwnHost) {
    struct Case {
        const char* name;
        std::optional<std::string> origin;
        std::map<std::string, std::string> active;
        std::optional<std::string> bound_to;
        std::string token_or_error;  // a token, or the error's text
        std::string account;         // the serving account's id, "" for the single-host token
        std::string host = "gitlab.test";
        std::string base_url = "https://gitlab.test";
        std::string project = "group/sub/app";
    };
    const std::string lab = "https://gitlab.test/group/sub/app.git";
    const Case cases[] = {
        {"binding before active", lab, {{"gitlab:gitlab.test", "gl-b"}}, "gl-a", "tok-gl-a", "gl-a"},
        {"active account", lab, {{"gitlab:gitlab.test", "gl-b"}}, {}, "tok-gl-b", "gl-b"},
        {"binding to another host skipped", lab, {{"gitlab:gitlab.test", "gl-b"}}, "gl2", "tok-gl-b", "gl-b"},
        {"binding to another port skipped", lab, {}, "gl-port", "host-gl", ""},
        {"binding to another provider skipped", "git@github.com:octo/app.git", {}, "gl-a", "tok-gh", "gh",
         "github.com", "https://api.github.com", "octo/app"},
        {"active entry naming another host's account skipped", lab, {{"gitlab:gitlab.test", "gl2"}}, {}, "host-gl",
         ""},
        {"two accounts and no choice: single-host token", lab, {}, {}, "host-gl", ""},
        {"sole account, credentials in the URL ignored", "https://u:pw@gitlab2.test/team/x.git", {}, {}, "tok-gl2",
         "gl2", "gitlab2.test", "https://gitlab2.test", "team/x"},
        {"port kept in the host", "ssh://git@gitlab.test:8443/team/x.git", {}, {}, "tok-gl-port", "gl-port",
         "gitlab.test:8443", "https://gitlab.test:8443", "team/x"},
        {"no account and no host token for the port", "https://gitlab.test:9443/team/x.git", {}, {},
         "invalid argument: no GitLab token configured", ""},
        {"account without token: single-host token", "https://gitlab3.test/team/x.git", {}, {}, "host-gl3", "",
         "gitlab3.test", "https://gitlab3.test", "team/x"},
        {"plain http origin gets an https target", "http://gitlab.test/group/sub/app.git",
         {{"gitlab:gitlab.test", "gl-b"}}, {}, "tok-gl-b", "gl-b"},
        {"look-alike GitHub host never gets the public token", "https://github.com.evil.test/o/r.git", {}, {},
         "invalid argument: no GitHub token configured", ""},
        {"Gitea origin", "https://gitea.test/o/r.git", {}, {}, "invalid argument: forge is unknown", ""},
        {"no origin", std::nullopt, {}, {}, "invalid argument: repo has no 'origin' remote", ""},
        {"unparsable origin", "not-a-url", {}, {}, "invalid argument: could not detect forge from origin remote", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = repo(c.origin);
        std::vector<forge::RepoIdentity> bindings;
        if (c.bound_to) bindings.push_back({path, *c.bound_to});
        store(c.active, bindings);

        std::optional<ForgeTarget> target;
        const std::string error = error_of([&] { target = resolve_repo_forge_target(path); }, "");
        if (!target) {
            EXPECT_EQ(error, c.token_or_error);
            continue;
        }
        EXPECT_EQ(target->token, c.token_or_error);
        EXPECT_EQ(target->account ? target->account->id : "", c.account);
        EXPECT_EQ(target->remote.host, c.host);
        EXPECT_EQ(target->remote.base_url, c.base_url);
        EXPECT_EQ(target->remote.project_path, c.project);
        EXPECT_EQ(target->remote.web_url, "https://" + c.host + "/" + c.project);
    }
}

TEST_F(ForgeTargets, ReadsTheOriginBeforeTheSettings) {
    test::write_file(env_.env().program_config_dir() / "config.toml", "forge_hosts = [[[\n");
    const std::string bare = repo(std::nullopt);
    EXPECT_EQ(error_of([&] { resolve_repo_forge_target(bare); }), "invalid argument: repo has no 'origin' remote");
    EXPECT_EQ(error_of([&] { resolve_repo_forge_target((env_.root() / "nothing").string()); }).rfind("repo not found", 0),
              0u);
}

TEST_F(ForgeTargets, SelectionNormalisesTheAskedHostButNotTheStoredOne) {
    auto with_upper = account("upper", ForgeKind::github, "GHE.test");
    accounts_ = {account("a", ForgeKind::github, "ghe.test"), account("b", ForgeKind::github, "ghe.test"), with_upper};
    store({}, {});
    // Two accounts and no choice: none.
    EXPECT_FALSE(forge::resolve_forge_account(ForgeKind::github, "ghe.test", std::nullopt));
    store({{"github:ghe.test", "b"}}, {});
    auto chosen = forge::resolve_forge_account(ForgeKind::github, "  GHE.Test ", std::nullopt);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->account.id, "b");
    EXPECT_EQ(chosen->rule, forge::AccountRule::active);

    // A host stored in capitals is never the sole account of the host it spells.
    accounts_ = {with_upper};
    store({}, {});
    EXPECT_FALSE(forge::resolve_forge_account(ForgeKind::github, "ghe.test", std::nullopt));

    // A binding whose account is gone falls through to the active account.
    accounts_ = {account("a", ForgeKind::github, "ghe.test"), account("b", ForgeKind::github, "ghe.test")};
    store({{"github:ghe.test", "a"}}, {{"/r", "removed"}, {"/r", "b"}});
    chosen = forge::resolve_forge_account(ForgeKind::github, "ghe.test", std::string("/r"));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->account.id, "a");  // later bindings of the same path are not consulted
}

TEST_F(ForgeTargets, ExpiringAccountsCountWholeDaysTowardZero) {
    using std::chrono::hours;
    const time_text::UtcTime now = *time_text::parse_rfc3339("2026-03-10T12:00:00Z");
    struct Row {
        const char* id;
        std::optional<std::string> expires_at;
    };
    const Row rows[] = {
        {"in-20-days", "2026-03-30T12:00:00Z"},
        {"in-36-hours", "2026-03-12T00:00:00+00:00"},
        {"never", "never"},
        {"10-hours-ago", "2026-03-10T02:00:00Z"},
        {"date-only", "2030-01-01"},
        {"no-expiry", std::nullopt},
        {"30-hours-ago", "2026-03-09 06:00:00Z"},
        {"3-days-ago", "2026-03-07T13:00:00+01:00"},
        {"in-5-days-first", "2026-03-15T13:00:00Z"},
        {"in-5-days-second", "2026-03-15T12:30:00z"},
    };
    accounts_.clear();
    for (const auto& r : rows) {
        auto a = account(r.id, ForgeKind::gitlab, "gitlab.test");
        a.expires_at = r.expires_at;
        accounts_.push_back(a);
    }
    store({}, {});
    auto listed = [&](std::int64_t window) {
        std::vector<std::pair<std::string, std::int64_t>> out;
        for (const auto& e : forge::list_expiring_accounts(window, now)) out.emplace_back(e.account_id, e.days_until_expiry);
        return out;
    };
    using L = std::vector<std::pair<std::string, std::int64_t>>;
    EXPECT_EQ(listed(14), (L{{"3-days-ago", -3}, {"30-hours-ago", -1}, {"10-hours-ago", 0}, {"in-36-hours", 1},
                             {"in-5-days-first", 5}, {"in-5-days-second", 5}}));
    EXPECT_EQ(listed(20).size(), 7u);
    EXPECT_EQ(listed(-2), (L{{"3-days-ago", -3}}));
    auto first = forge::list_expiring_accounts(14, now).front();
    EXPECT_EQ(first.expires_at, "2026-03-07T13:00:00+01:00");  // as stored
}

}  // namespace
}  // namespace qm::forge
