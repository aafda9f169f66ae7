// A repository's proxies and SSH key as Git reads them back, the key path reaching ssh intact
// through Git, and the submodule URL rules.
#include "features/advanced/repo_network/network_settings.hpp"

#include "core/error/app_error.hpp"
#include "invoke.hpp"
#include "submodule_fixture.hpp"
#include "../maintenance/maintenance_fixture.hpp"

namespace qm::advanced {
namespace {
namespace fs = std::filesystem;
using test::MaintenanceTest;

std::string error_text(const std::function<void()>& f) {
    try {
        f();
    } catch (const AppError& e) {
        return e.text();
    }
    return "no error";
}

std::string git_get(const test::GitRepo& r, const std::string& key) {
    return test::run_command({"git", "config", "--local", "--get", key}, r.path()).out;
}

TEST_F(MaintenanceTest, ProxiesAreWrittenTrimmedAndClearedAndNoPasswordIsStored) {
    test::GitRepo r = repo("proxy");
    const std::string path = r.path().string();
    RepoProxySettings s = repo_proxy_set(path, "  http://proxy.corp:3128  ", "socks5://[::1]:1080");
    EXPECT_EQ(s, (RepoProxySettings{path, "http://proxy.corp:3128", "socks5://[::1]:1080"}));
    EXPECT_EQ(git_get(r, "http.proxy"), "http://proxy.corp:3128\n");
    EXPECT_EQ(git_get(r, "https.proxy"), "socks5://[::1]:1080\n");
    auto detail = audited("proxy-set").back().detail;
    EXPECT_EQ(nlohmann::json::parse(detail->dump()),
              (nlohmann::json{{"http", "  http://proxy.corp:3128  "}, {"https", "socks5://[::1]:1080"}}));

    s = repo_proxy_set(path, "   ", std::nullopt);
    EXPECT_EQ(s, (RepoProxySettings{path, std::nullopt, std::nullopt}));
    EXPECT_EQ(git_get(r, "http.proxy"), "");

    EXPECT_EQ(error_text([&] { repo_proxy_set(path, "http://alice:s3cret@proxy.corp:3128", std::nullopt); }),
              "invalid argument: httpProxy holds a login; give the proxy without it, and Git asks its credential "
              "store for it");
    EXPECT_NE(error_text([&] { repo_proxy_set(path, std::nullopt, "alice@proxy.corp:3128"); }), "no error");
    EXPECT_EQ(error_text([&] { repo_proxy_set(path, std::nullopt, "--upload-pack=x"); }),
              "invalid argument: httpsProxy may not begin with \"-\"");
    EXPECT_EQ(test::read_file(r.path() / ".git/config").find("s3cret"), std::string::npos);
    EXPECT_EQ(audited("proxy-set").size(), 2u);
    fs::create_directories(r.path() / "sub");
    EXPECT_EQ(error_text([&] { repo_proxy_set((r.path() / "sub").string(), "http://p:1", std::nullopt); }),
              "repo not found at " + (r.path() / "sub").string());
}

TEST(SshCommand, KeyPathsSurviveTheShellAndAreReadBack) {
    struct Case {
        std::string command;
        std::optional<std::string> key;
    };
    const Case cases[] = {
        {ssh_command_for_key("/k/id_ed25519"), "/k/id_ed25519"},
        {ssh_command_for_key("/k/my key"), "/k/my key"},
        {ssh_command_for_key(R"(/k/a"b\c$d`e)"), R"(/k/a"b\c$d`e)"},
        {"ssh -i /plain/key -o X=1", "/plain/key"},
        {"ssh -o IdentitiesOnly=yes", std::nullopt},
        {"ssh -i", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ssh_key_path_from_command(c.command), c.key) << c.command;
    EXPECT_EQ(ssh_command_for_key("/k/my key"), "ssh -i \"/k/my key\" -F /dev/null");
    EXPECT_THROW(ssh_command_for_key("/k/a\nb"), AppError);
}

TEST_F(MaintenanceTest, TheKeyPathReachesSshIntactThroughGit) {
    test::GitRepo r = repo("ssh");
    const std::string path = r.path().string();
    const std::string key = (dir_.path() / "k ey$1").string();
    // An ssh that writes down the key file it was given and fails, as an unreachable host would.
    const fs::path log = dir_.path() / "ssh.log";
    test::executable(dir_.path() / "bin/ssh", "#!/bin/sh\n[ \"$1\" = -i ] && printf '%s' \"$2\" > '" + log.string() +
                                                  "'\nexit 255\n");
    test::ScopedVar path_var("PATH", (dir_.path() / "bin").string() + ":/usr/bin:/bin");

    const RepoSshCommand set = repo_ssh_command_set(path, "  " + key + " ");
    EXPECT_EQ(set.key_path, key);
    EXPECT_EQ(git_get(r, "core.sshCommand"), ssh_command_for_key(key) + "\n");
    test::run_command({"git", "ls-remote", "ssh://git.example.invalid/repo.git"}, r.path());
    EXPECT_EQ(test::read_file(log), key);
    EXPECT_EQ(nlohmann::json::parse(audited("ssh-command-set").back().detail->dump()), (nlohmann::json{{"key", key}}));

    const RepoSshCommand cleared = repo_ssh_command_set(path, std::nullopt);
    EXPECT_EQ(cleared, (RepoSshCommand{path, std::nullopt, std::nullopt}));
    EXPECT_EQ(audited("ssh-command-clear").size(), 1u);
}

// A NUL is one of the control characters a key path cannot hold: the command refuses it in the
// key path's words, as it refuses the others, and writes nothing.
TEST_F(MaintenanceTest, TheSshKeyCommandRefusesAControlCharacterInTheKeyPathsWords) {
    test::GitRepo r = repo("ssh-refused");
    const std::string path = r.path().string();
    const std::string control = "invalid argument: the key path may not hold control characters";
    const struct {
        std::string key;
        std::string refusal;
    } cases[] = {
        {std::string("/k/id") + '\0' + "x", control},
        {"/k/id\x01x", control},
        {"k/id", "invalid args `keyPath` for command `repo_ssh_command_set`: the path must be absolute (start with /)"},
    };
    for (const auto& c : cases) {
        const auto answer = test::invoke("repo_ssh_command_set", nlohmann::ordered_json{{"repo", path}, {"keyPath", c.key}});
        EXPECT_EQ(answer.exit_code, 1) << c.refusal;
        EXPECT_EQ(answer.value, c.refusal);
    }
    EXPECT_EQ(git_get(r, "core.sshCommand"), "");
    EXPECT_TRUE(audited("ssh-command-set").empty());
}

TEST(SubmoduleUrls, EachRuleAndItsSeverity) {
    struct Case {
        std::string url;
        std::optional<std::string> severity;
        std::string reason;
    };
    const Case cases[] = {
        {"https://github.example/org/lib.git", std::nullopt, ""},
        {"HTTP://host/x", "high", "Submodule URL uses unencrypted http:// scheme: HTTP://host/x"},
        {"file:///srv/lib", "medium", "Submodule points at file:// path; will only resolve on this machine."},
        {"https://xn--ggle-0nda.example/x", "high",
         "Submodule hostname contains punycode (Internationalized Domain), could be a homograph attack."},
        {"ssh://user@10.0.0.7:22/x", "high", "Submodule URL targets IP literal 10.0.0.7 instead of a domain name."},
        {"git@192.168.1.2:org/x.git", "high",
         "Submodule URL targets IP literal 192.168.1.2 instead of a domain name."},
        {"ssh://[2001:db8::1]:22/x", "high", "Submodule URL targets IP literal 2001:db8::1 instead of a domain name."},
        {"https://evil..example/x", "low", "Submodule host contains '..' which is suspicious."},
        {"../sibling.git", std::nullopt, ""},
        {"https://999.1.1.1/x", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        const auto warnings = validate_submodule_urls({{"deps/x", c.url}});
        if (!c.severity) {
            EXPECT_TRUE(warnings.empty()) << c.url;
            continue;
        }
        ASSERT_EQ(warnings.size(), 1u) << c.url;
        EXPECT_EQ(warnings[0].severity, *c.severity) << c.url;
        EXPECT_EQ(warnings[0].reason, c.reason);
        EXPECT_EQ(warnings[0].url, c.url);
    }
}

TEST_F(MaintenanceTest, SubmodulesOfARepositoryAreChecked) {
    test::SubmoduleRepos subs;
    const SubmoduleUrlReport report = submodule_url_validate(subs.super.path().string());
    EXPECT_EQ(report.total, 1u);
    ASSERT_EQ(report.warnings.size(), 0u);  // a local path is neither scheme nor host
    subs.super.git({"config", "-f", ".gitmodules", "submodule.deps/lib.url", "http://10.1.1.1/lib.git"});
    const SubmoduleUrlReport after = submodule_url_validate(subs.super.path().string());
    ASSERT_EQ(after.warnings.size(), 1u);
    EXPECT_EQ(after.warnings[0].severity, "high");
    EXPECT_EQ(after.warnings[0].path, "deps/lib");
    test::GitRepo plain = repo("plain");
    EXPECT_EQ(submodule_url_validate(plain.path().string()).total, 0u);
}

}  // namespace
}  // namespace qm::advanced
