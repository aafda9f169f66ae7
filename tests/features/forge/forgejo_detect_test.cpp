// Forgejo detection and repository metadata against fake forges on 127.0.0.1, the remote-scheme
// recommendation against a real ssh-agent and a HOME with and without a credential helper, and
// the account health facts with a fixed clock.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>

#include <sys/stat.h>

#include "core/platform/process.hpp"
#include "error_text.hpp"
#include "fake_forge.hpp"
#include "features/forge/forgejo_detect.hpp"
#include "temp_env.hpp"

namespace qm::forge {
namespace {

using state::ForgeKind;
using test::error_of;
using test::FakeForges;
using test::TempEnv;
using namespace std::chrono_literals;

// ---- detection ----------------------------------------------------------------------------

TEST(ForgejoDetection, JudgesAnyAnswerByServerHeaderThenVersion) {
    struct Case {
        std::string name;
        test::ForgeReply reply;
        ForgejoDetection expected;
    };
    const std::vector<Case> cases = {
        {"gitea version", {.body = R"({"version":"1.21.4"})"}, {"gitea", "1.21.4", false}},
        {"forgejo in version, any case", {.body = R"({"version":"7.0.0+gitea-1.22.0-ForgeJo"})"},
         {"forgejo", "7.0.0+gitea-1.22.0-ForgeJo", true}},
        {"forgejo server header", {.body = R"({"version":"1.21.0"})", .headers = {{"Server", "FORGEJO/7"}}},
         {"forgejo", "1.21.0", true}},
        {"error page, no header", {.status = 404, .body = "<html>nope</html>", .content_type = "text/html"},
         {"gitea", "", false}},
        // An error page proves nothing about the server behind it, whatever its header says.
        {"error page, forgejo header", {.status = 500, .body = "", .headers = {{"Server", "forgejo"}}},
         {"gitea", "", false}},
        {"error page, forgejo version", {.status = 403, .body = R"({"version":"7.0.1-forgejo"})"},
         {"gitea", "7.0.1-forgejo", false}},
        {"version not text", {.body = R"({"version":7})"}, {"gitea", "", false}},
        {"server header not printable", {.body = "{}", .headers = {{"Server", "forgejo\x01"}}}, {"gitea", "", false}},
    };
    FakeForges forges;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        forges.forgejo().on("GET", "/api/v1/version", c.reply);
        ForgejoDetection got = detect_forgejo_server("forgejo.test");
        EXPECT_EQ(got.kind, c.expected.kind);
        EXPECT_EQ(got.version, c.expected.version);
        EXPECT_EQ(got.is_forgejo, c.expected.is_forgejo);
    }
}

TEST(ForgejoDetection, TrimsHostSendsNoCredentialsAndReportsNoAnswer) {
    FakeForges forges;
    forges.gitea().on("GET", "/api/v1/version", {.body = R"({"version":"1.22"})"});
    EXPECT_EQ(detect_forgejo_server("  gitea.test \t").kind, "gitea");
    auto seen = forges.gitea().requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].host, "gitea.test");
    EXPECT_FALSE(seen[0].has_header("Authorization"));

    std::string text = error_of([] { detect_forgejo_server("closed.test"); });
    EXPECT_EQ(text.rfind("forgejo detect: ", 0), 0u) << text;
    for (const std::string bad : {"gitea.test/x", "u@gitea.test", "gitea.test#x", "https://gitea.test", "gitea.test:0"})
        EXPECT_EQ(error_of([&] { detect_forgejo_server(bad); }), "invalid argument: invalid host '" + bad + "'") << bad;
    EXPECT_EQ(forges.gitea().requests().size(), 1u);
}

TEST(ForgejoDetection, AccountCarriesNoteLabelAndNormalisedHost) {
    ForgejoStubReq req{"  Git.Example.TEST ", "id-1", "", "me", "tok"};
    auto a = forgejo_account(req, {"gitea", "", false});
    EXPECT_EQ(a.host, "git.example.test");
    EXPECT_EQ(a.provider, ForgeKind::gitea);
    EXPECT_EQ(a.label, "Forgejo");  // also for a Gitea server
    EXPECT_EQ(a.note, "Gitea ");
    EXPECT_FALSE(a.expires_at.has_value());
    req.label = "  mine ";
    a = forgejo_account(req, {"forgejo", "7.0.1-Forgejo", true});
    EXPECT_EQ(a.label, "  mine ");
    EXPECT_EQ(a.note, "Forgejo 7.0.1-Forgejo");
    req.label = " \t";
    EXPECT_EQ(forgejo_account(req, {"gitea", "1", false}).label, "Forgejo");
}

// ---- repository metadata ----------------------------------------------------------------

TEST(RepoMetadata, ReadsGithubAndGitlabReplies) {
    FakeForges forges;
    forges.github().on("GET", "/repos/octo/app",
                       {.body = R"({"description":"An app","homepage":null,"topics":["a",3,"b"],
                                    "default_branch":"main","private":true,"archived":"yes"})"});
    auto gh = fetch_repo_metadata({ForgeKind::github, "https://api.github.com", "octo/app", "tok-gh"});
    EXPECT_EQ(gh, (ForgeRepoMetadata{"An app", "", {"a", "b"}, "main", true, false}));
    auto seen = forges.github().requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer tok-gh");
    EXPECT_EQ(seen[0].header("X-GitHub-Api-Version"), "2022-11-28");

    forges.gitlab().on("GET", "/api/v4/projects/grp%2Fsub%2Fapp",
                       {.body = R"({"description":"d","web_url":"https://gitlab.test/grp/sub/app",
                                    "visibility":"internal","archived":true})"});
    auto gl = fetch_repo_metadata({ForgeKind::gitlab, "https://gitlab.test", "grp/sub/app", "tok-gl"});
    EXPECT_EQ(gl, (ForgeRepoMetadata{"d", "https://gitlab.test/grp/sub/app", {}, "", false, true}));
    ASSERT_EQ(forges.gitlab().requests().size(), 1u);
    EXPECT_EQ(forges.gitlab().requests()[0].header("PRIVATE-TOKEN"), "tok-gl");

    forges.gitlab().on("GET", "/api/v4/projects/grp%2Fapp", {.body = R"({"visibility":"private"})"});
    EXPECT_TRUE(fetch_repo_metadata({ForgeKind::gitlab, "https://gitlab.test", "grp/app", "t"}).is_private);
    forges.gitlab().on("GET", "/api/v4/projects/grp%2Fodd", {.body = R"(["not","an","object"])"});
    EXPECT_EQ(fetch_repo_metadata({ForgeKind::gitlab, "https://gitlab.test", "grp/odd", "t"}), ForgeRepoMetadata{});
}

TEST(RepoMetadata, Failures) {
    FakeForges forges;
    EXPECT_EQ(error_of([] { fetch_repo_metadata({ForgeKind::gitea, "https://gitea.test", "a/b", "t"}); }),
              "invalid argument: provider not supported for metadata");
    EXPECT_EQ(error_of([] { fetch_repo_metadata({ForgeKind::github, "https://api.github.com", "octo/gone", "t"}); }),
              "github get repo returned 404 Not Found");
    EXPECT_EQ(error_of([] { fetch_repo_metadata({ForgeKind::gitlab, "https://gitlab.test", "grp/gone", "t"}); }),
              "gitlab get project returned 404 Not Found");
    EXPECT_EQ(error_of([] { fetch_repo_metadata({ForgeKind::github, "https://api.github.com", "octo/../x", "t"}); }),
              "invalid argument: invalid forge name: octo/../x");
    EXPECT_NE(error_of([] { fetch_repo_metadata({ForgeKind::github, "https://closed.test", "a/b", "t"}); }),
              "no error");
    EXPECT_TRUE(forges.gitea().requests().empty());
}

// ---- remote scheme recommendation ---------------------------------------------------------

TEST(RemoteUrlConversion, BothDirections) {
    struct Case {
        std::string url;
        std::string to;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"git@github.com:o/r.git", "https", "https://github.com/o/r.git"},
        {"ssh://git@host.test/o/r.git", "https", "https://host.test/o/r.git"},
        {"ssh://git@host.test:2222/o/r", "https", "https://host.test:2222/o/r"},
        {"git@nocolon", "https", std::nullopt},
        {"ssh://other@host.test/o/r", "https", std::nullopt},
        {"https://user@Host.Test:8443//o/r.git", "ssh", "git@host.test:o/r.git"},
        {"http://host.test", "ssh", "git@host.test:"},
        {"https://", "ssh", std::nullopt},
        {"/local/path", "ssh", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(convert_remote_url(c.url, c.to), c.expected) << c.url << " -> " << c.to;
}

// A real ssh-agent of this test, stopped (by its own pid) when the test ends.
class SshAgent {
public:
    explicit SshAgent(const std::filesystem::path& dir) : socket_(dir / "agent.sock") {
        process::Command start{.program = "ssh-agent", .args = {"-a", socket_.string(), "-s"}};
        start.input = std::string();
        start.timeout = 20s;
        auto out = process::run(start);
        if (!out || !out->success()) return;
        auto at = out->out.find("SSH_AGENT_PID=");
        if (at != std::string::npos) pid_ = std::stoi(out->out.substr(at + 14));
    }
    ~SshAgent() {
        if (pid_ > 0) ::kill(pid_, SIGTERM);
    }
    bool running() const { return pid_ > 0; }
    const std::filesystem::path& socket() const { return socket_; }

private:
    std::filesystem::path socket_;
    int pid_ = 0;
};

bool run_ok(process::Command c) {
    c.input = std::string();
    c.timeout = 20s;
    auto out = process::run(c);
    return out && out->success();
}

TEST(LocalGitAuth, AgentKeyAndCredentialHelperTable) {
    TempEnv env;
    env.set("GIT_CONFIG_GLOBAL", std::nullopt);
    SshAgent agent(env.root());
    ASSERT_TRUE(agent.running());
    std::filesystem::path key = env.root() / "id_ed25519";
    ASSERT_TRUE(run_ok({.program = "ssh-keygen", .args = {"-q", "-t", "ed25519", "-N", "", "-f", key.string()}}));
    std::filesystem::path empty_agent_dir = env.root() / "empty";
    std::filesystem::create_directories(empty_agent_dir);
    SshAgent empty_agent(empty_agent_dir);
    ASSERT_TRUE(empty_agent.running());
    {
        process::Command add{.program = "ssh-add", .args = {key.string()}};
        add.env["SSH_AUTH_SOCK"] = agent.socket().string();
        ASSERT_TRUE(run_ok(add));
    }

    enum class Agent { key, empty, none };
    const std::string ssh_reason =
        "ssh-agent has a key loaded and no git credential helper is configured. SSH avoids password prompts.";
    const std::string both_reason =
        "Both SSH and HTTPS auth are ready. Stick with the current scheme unless you have a specific reason to change.";
    const std::string https_reason =
        "Git credential helper is configured but no ssh-agent identity is loaded. HTTPS will be smoother.";
    const std::string neither_reason =
        "Neither ssh-agent nor a credential helper are configured. Set one up before pushing.";
    struct Case {
        Agent agent;
        std::optional<std::string> helper;  // the global gitconfig's credential.helper line
        std::string url;
        SchemeRecommendation expected;
    };
    const std::vector<Case> cases = {
        {Agent::key, std::nullopt, "https://host.test/o/r.git",
         {"ssh", "https", ssh_reason, "git@host.test:o/r.git"}},
        {Agent::key, std::nullopt, "git@host.test:o/r.git", {"ssh", "ssh", ssh_reason, std::nullopt}},
        {Agent::key, "store", "https://host.test/o/r.git", {"https", "https", both_reason, std::nullopt}},
        {Agent::key, "store", "git@host.test:o/r.git", {"ssh", "ssh", both_reason, std::nullopt}},
        {Agent::empty, "store", "git@host.test:o/r.git",
         {"https", "ssh", https_reason, "https://host.test/o/r.git"}},
        {Agent::none, "store", "/local/path", {"https", "unknown", https_reason, std::nullopt}},
        {Agent::none, "cache --timeout=60", "", {"https", "unknown", https_reason, std::nullopt}},
        {Agent::empty, std::nullopt, "git@host.test:o/r.git", {"ssh", "ssh", neither_reason, std::nullopt}},
        {Agent::none, "\"   \"", "https://host.test/o/r", {"https", "https", neither_reason, std::nullopt}},
        {Agent::none, std::nullopt, "", {"unknown", "unknown", neither_reason, std::nullopt}},
        {Agent::key, std::nullopt, " git@host.test:o/r", {"ssh", "unknown", ssh_reason, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url + " / " + c.helper.value_or("<no helper>"));
        switch (c.agent) {
            case Agent::key: env.set("SSH_AUTH_SOCK", agent.socket().string()); break;
            case Agent::empty: env.set("SSH_AUTH_SOCK", empty_agent.socket().string()); break;
            case Agent::none: env.set("SSH_AUTH_SOCK", std::nullopt); break;
        }
        std::filesystem::remove(env.home() / ".gitconfig");
        if (c.helper) std::ofstream(env.home() / ".gitconfig") << "[credential]\n\thelper = " << *c.helper << "\n";
        SchemeRecommendation got = detect_local_git_auth(c.url);
        EXPECT_EQ(got.recommended, c.expected.recommended);
        EXPECT_EQ(got.current, c.expected.current);
        EXPECT_EQ(got.reason, c.expected.reason);
        EXPECT_EQ(got.suggested_url, c.expected.suggested_url);
    }
}

TEST(LocalGitAuth, HangingAgentProbeEndsAsNoKey) {
    TempEnv env;
    env.set("GIT_CONFIG_GLOBAL", std::nullopt);
    std::filesystem::path bin = env.root() / "bin";
    std::filesystem::create_directories(bin);
    std::ofstream(bin / "ssh-add") << "#!/bin/sh\nexec sleep 600\n";
    std::filesystem::permissions(bin / "ssh-add", std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    env.set("PATH", bin.string() + ":" + (path ? path : "/usr/bin:/bin"));
    std::ofstream(env.home() / ".gitconfig") << "[credential]\n\thelper = store\n";
    // The hanging ssh-add counts as no key, and the helper probe still runs after it.
    SchemeRecommendation got = detect_local_git_auth("git@host.test:o/r.git", 300ms);
    EXPECT_EQ(got.recommended, "https");
    EXPECT_EQ(got.suggested_url, "https://host.test/o/r.git");
}

// ---- account health ---------------------------------------------------------------------

TEST(AccountHealth, DaysUntilExpiryTruncateTowardZero) {
    const time_text::UtcTime now = *time_text::parse_rfc3339("2026-06-15T12:00:00Z");
    struct Case {
        std::optional<std::string> expires_at;
        std::optional<std::int64_t> days;
    };
    const std::vector<Case> cases = {
        {"2026-06-17T00:00:00Z", 1},        // 36 h ahead
        {"2026-06-16T00:00:00Z", 0},        // 12 h ahead
        {"2026-06-15T00:00:00Z", 0},        // 12 h behind
        {"2026-06-14T00:00:00Z", -1},       // 36 h behind
        {"2026-06-17T02:00:00+02:00", 1},   // 36 h ahead, written with an offset
        {"2026-07-15T12:00:00Z", 30},
        {"2026-06-17", std::nullopt},
        {"soon", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(days_until_expiry(c.expires_at, now), c.days) << c.expires_at.value_or("-");
}

TEST(AccountHealth, EntriesSortedWithActiveTokensAndBindings) {
    using forge::ForgeAccount;
    forge::MultiForgeConfig config;
    auto acct = [](std::string id, ForgeKind kind, std::string host, std::string label) {
        ForgeAccount a;
        a.id = std::move(id);
        a.provider = kind;
        a.host = std::move(host);
        a.label = std::move(label);
        return a;
    };
    config.accounts = {acct("gh", ForgeKind::github, "github.com", "Z"),
                       acct("gt-b", ForgeKind::gitea, "gitea.test", "b"),
                       acct("gt-a", ForgeKind::gitea, "Gitea.test", "a"),
                       acct("gl", ForgeKind::gitlab, "gitlab.test", "x"),
                       acct("bb", ForgeKind::bitbucket, "bitbucket.org", "y")};
    config.accounts[1].expires_at = "2026-06-17T00:00:00Z";
    config.active_per_host = {{"gitea:gitea.test", "gt-a"}, {"github:github.com", "GH"}, {"gitlab:gitlab.test", "gl"}};
    config.repo_identities = {{"/r1", "gt-b"}, {"/r2", "gt-b"}, {"/r3", "gl"}, {"/r4", "GT-B"}};
    const time_text::UtcTime now = *time_text::parse_rfc3339("2026-06-15T12:00:00Z");
    auto entries = accounts_with_health(config, now, [](const ForgeAccount& a) {
        if (a.id == "gl") throw std::runtime_error("keyring locked");
        return a.id != "bb";
    });
    std::vector<std::string> ids;
    for (const auto& e : entries) ids.push_back(e.account.id);
    // bitbucket first, gitlab last, gitea before github; one Gitea host in two spellings ordered
    // byte by byte.
    EXPECT_EQ(ids, (std::vector<std::string>{"bb", "gt-a", "gt-b", "gh", "gl"}));
    EXPECT_FALSE(entries[0].token_present);
    EXPECT_FALSE(entries[4].token_present);  // a failing store is no token, not a failed list
    EXPECT_TRUE(entries[3].token_present);
    EXPECT_FALSE(entries[3].is_active_for_host);  // ids compare byte for byte
    EXPECT_TRUE(entries[1].is_active_for_host);   // the key uses the lower-cased host
    EXPECT_FALSE(entries[2].is_active_for_host);
    EXPECT_TRUE(entries[4].is_active_for_host);
    EXPECT_EQ(entries[2].days_until_expiry, 1);
    EXPECT_EQ(entries[1].days_until_expiry, std::nullopt);
    EXPECT_EQ(entries[2].repo_override_count, 2u);
    EXPECT_EQ(entries[4].repo_override_count, 1u);
    EXPECT_TRUE(accounts_with_health({}, now, [](const ForgeAccount&) { return true; }).empty());
}

}  // namespace
}  // namespace qm::forge
