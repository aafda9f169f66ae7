// Runs inside tests/support/with_keyring.sh: the forge account store over "multiforge.toml",
// account tokens in a real keyring, and the routing of tokens to loopback forges.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <thread>

#include "core/platform/app_version.hpp"
#include "core/config/os_store.hpp"
#include "core/platform/http_client.hpp"
#include "cred_env.hpp"
#include "error_text.hpp"
#include "fake_forge.hpp"
#include "features/forge/account_store.hpp"
#include "features/forge/forge_credentials.hpp"
#include "features/forge/forge_names.hpp"

namespace qm::forge {
namespace {
namespace fs = std::filesystem;
using test::error_of;
using test::read_file;
using test::write_file;

// Note, expires_at and oauth keep the record's own defaults. The host is passed through as given,
// so a test can hand the store a spelling it has to normalise or refuse.
ForgeAccount account(std::string id, ForgeKind provider, std::string host, std::string username = "me",
                     std::string label = "Me") {
    ForgeAccount a;
    a.id = std::move(id);
    a.provider = provider;
    a.host = std::move(host);
    a.username = std::move(username);
    a.label = std::move(label);
    return a;
}

// GoogleTest builds a new fixture object for each test, so env_ is set up anew and one test's file
// does not carry over into the next through it.
class AccountStore : public ::testing::Test {
protected:
    fs::path file() { return env_.env().program_config_dir() / "multiforge.toml"; }
    // Asks the keyring for one exact key, without going through forge_account_token_get, which may
    // move a token while looking it up. That makes it fit for checking where a token really lies.
    // The service name must match the one the store writes under, or a lookup finds nothing.
    static std::optional<std::string> raw_token(const std::string& key) {
        auto stored = credentials::os_credential_get(key, "quillmoor-forge");
        if (!stored) return std::nullopt;
        return stored->password;
    }
    test::CredEnv env_;
};

TEST_F(AccountStore, LoadsFilesAndReportsBadOnes) {
    // Errors are compared by prefix because the parser's own wording follows it. The accounts
    // count is looked at just for the cases that load.
    struct Case {
        const char* name;
        std::optional<std::string> text;  // nothing: no file
        std::string error_prefix;         // empty: loads
        std::size_t accounts = 0;
    };
    const Case cases[] = {
        {"no file", std::nullopt, "", 0},
        {"accounts only",
         "[[accounts]]\nid = \"a\"\nprovider = \"gitlab\"\nhost = \"git.test\"\nusername = \"u\"\nlabel = \"L\"\n", "",
         1},
        {"unknown top-level key ignored", "other = 1\n", "", 0},
        {"account without label",
         "[[accounts]]\nid = \"a\"\nprovider = \"gitlab\"\nhost = \"git.test\"\nusername = \"u\"\n",
         "multiforge.toml parse: ", 0},
        {"unknown provider",
         "[[accounts]]\nid = \"a\"\nprovider = \"hub\"\nhost = \"h\"\nusername = \"u\"\nlabel = \"L\"\n",
         "multiforge.toml parse: ", 0},
        {"syntax error", "[[accounts]\n", "multiforge.toml parse: ", 0},
        {"not UTF-8", std::string("x = \"\xff\"\n"), "io error: ", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case wrote, so a case without text really runs without a file.
        // Removing a file that is not there is no error for fs::remove.
        fs::remove(file());
        if (c.text) write_file(file(), *c.text);
        MultiForgeConfig got;
        // The second argument is what error_of returns when nothing is thrown. Here it is "", so
        // success can be told from an empty prefix; without that argument the answer is "no
        // error", as further down.
        std::string err = error_of([&] { got = multiforge_config_load(); }, "");
        if (c.error_prefix.empty()) {
            EXPECT_EQ(err, "");
            EXPECT_EQ(got.accounts.size(), c.accounts);
            EXPECT_TRUE(got.active_per_host.empty());
            EXPECT_TRUE(got.repo_identities.empty());
            // A successful load also replaces the copy kept in memory, and the snapshot must hand
            // back that same configuration.
            EXPECT_EQ(multiforge_config_snapshot(), got);
            EXPECT_EQ(fs::exists(file()), c.text.has_value());  // a load never creates the file
        } else {
            EXPECT_TRUE(err.starts_with(c.error_prefix)) << err;
            // A file that does not parse may still hold accounts the user can repair by hand, so a
            // failed load must not rewrite or empty it.
            if (c.text) EXPECT_EQ(read_file(file()), *c.text);  // left as it is
        }
    }
    write_file(file(), "[[accounts]]\nid = \"a\"\nprovider = \"gitea\"\nhost = \"h\"\nusername = \"u\"\nlabel = \"L\"\n");
    auto loaded = multiforge_config_load();
    // The file above names neither note, expires_at nor oauth. Their absence is no error: the
    // first two read as nullopt and oauth as false.
    EXPECT_EQ(loaded.accounts.at(0).note, std::nullopt);
    EXPECT_EQ(loaded.accounts.at(0).expires_at, std::nullopt);
    EXPECT_FALSE(loaded.accounts.at(0).oauth);
    // A failing load keeps the last good copy.
    write_file(file(), "[[accounts]\n");
    EXPECT_NE(error_of([] { multiforge_config_load(); }), "no error");
    // The broken file on disk is newer than the copy in memory, yet the snapshot still equals the
    // configuration loaded before it.
    EXPECT_EQ(multiforge_config_snapshot(), loaded);
    // A file that cannot even be looked at (a folder on its way is a file) is no configuration yet.
    fs::remove_all(file().parent_path());
    // A plain file now stands where the config folder was, so looking up multiforge.toml fails
    // with "not a directory" and not with "no such file". Both have to count as an empty
    // configuration.
    write_file(file().parent_path(), "not a folder");
    EXPECT_EQ(error_of([&] { loaded = multiforge_config_load(); }), "no error");
    // Before this load the variable still held one account, so an empty list proves that the load
    // returned a new result.
    EXPECT_TRUE(loaded.accounts.empty());
}

TEST_F(AccountStore, RefusesBadInputsBeforeReadingTheFile) {
    // The broken file makes the order visible: if the upsert loaded the configuration before
    // checking its arguments, the cases below would report a parse error in place of "invalid
    // argument".
    write_file(file(), "[[accounts]\n");  // would fail to load
    struct Case {
        std::string id, host, error;
    };
    // A host may carry a port from 1 to 65535 and nothing else: no scheme, user part, path, query,
    // fragment, inner space or control character. An empty port, 0, 65536 and trailing letters
    // such as 8x are refused, and so is a port without a name. The message repeats the host as it
    // was given.
    const Case cases[] = {
        {"  ", "git.test", "invalid argument: account id is required"},
        {"a", " \t", "invalid argument: account host is required"},
        {"a", "user@git.test", "invalid argument: invalid forge host: user@git.test"},
        {"a", "git.test/path", "invalid argument: invalid forge host: git.test/path"},
        {"a", "git.test?x", "invalid argument: invalid forge host: git.test?x"},
        {"a", "git.test#x", "invalid argument: invalid forge host: git.test#x"},
        {"a", "git test", "invalid argument: invalid forge host: git test"},
        {"a", "git.test\x01", "invalid argument: invalid forge host: git.test\x01"},
        {"a", "git.test:", "invalid argument: invalid forge host: git.test:"},
        {"a", "git.test:0", "invalid argument: invalid forge host: git.test:0"},
        {"a", "git.test:65536", "invalid argument: invalid forge host: git.test:65536"},
        {"a", "git.test:8x", "invalid argument: invalid forge host: git.test:8x"},
        {"a", ":443", "invalid argument: invalid forge host: :443"},
        {"a", "https://git.test", "invalid argument: invalid forge host: https://git.test"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(error_of([&] { multiforge_account_upsert_body(account(c.id, ForgeKind::gitlab, c.host), "tok"); }),
                  c.error);
    }
    // Not one of the refused calls may have replaced the file, not even with a valid empty
    // configuration.
    EXPECT_EQ(read_file(file()), "[[accounts]\n");

    // Outer spaces are trimmed and letters lowered, so " Git.Test " and "git.test" end up as one
    // host. A port is kept as written, with 65535 as the highest accepted.
    const std::pair<const char*, const char*> accepted[] = {
        {" Git.Test ", "git.test"}, {"GIT.TEST:8443", "git.test:8443"}, {"127.0.0.1:3000", "127.0.0.1:3000"},
        {"localhost", "localhost"}, {"git.test:65535", "git.test:65535"}};
    for (const auto& [given, stored] : accepted) EXPECT_EQ(checked_forge_host(given), stored);
}

TEST_F(AccountStore, UpsertAndRemoveKeepActiveEntriesAndBindings) {
    // Three rules in one call: the host is stored trimmed and in lower case, a blank label falls
    // back to the username, and the first account for a provider and host becomes the active one
    // under the key "provider:host".
    auto c = multiforge_account_upsert_body(account("g1", ForgeKind::github, " CodeHost ", "alice", " "), std::nullopt);
    EXPECT_EQ(c.accounts.at(0).host, "codehost");
    EXPECT_EQ(c.accounts.at(0).label, "alice");
    EXPECT_EQ(c.active_per_host, (std::map<std::string, std::string>{{"github:codehost", "g1"}}));

    // A second GitHub account on the same host must not push out g1 as the active one. The GitLab
    // account l1 shares the host name but has its own key, because the provider is part of it.
    c = multiforge_account_upsert_body(account("g2", ForgeKind::github, "codehost"), "   ");
    c = multiforge_account_upsert_body(account("l1", ForgeKind::gitlab, "codehost"), std::nullopt);
    EXPECT_EQ(c.active_per_host, (std::map<std::string, std::string>{{"github:codehost", "g1"}, {"gitlab:codehost", "l1"}}));
    EXPECT_EQ(raw_token("qvx-forge://github/codehost/g2"), std::nullopt);  // a blank token stores nothing

    // Replacing keeps the position.
    auto changed = account("g1", ForgeKind::github, "codehost", "alice", "Work");
    // The same id replaces the existing entry instead of adding another, so the size stays at
    // three and g1 is still first.
    c = multiforge_account_upsert_body(changed, std::nullopt);
    ASSERT_EQ(c.accounts.size(), 3u);
    EXPECT_EQ(c.accounts[0].label, "Work");

    // Two repositories are bound to g1 and one to l1, so the removal below has to drop several
    // bindings of one account and leave another account's alone.
    c = multiforge_config_update([](MultiForgeConfig& m) {
        m.repo_identities = {{"/r/one", "g1"}, {"/r/two", "l1"}, {"/r/three", "g1"}};
    });
    c = multiforge_account_remove_body("g1");
    // With g1 gone, the active entry passes to g2, the remaining account for that provider and
    // host. It must not keep naming an id that no longer exists.
    EXPECT_EQ(c.active_per_host.at("github:codehost"), "g2");
    EXPECT_EQ(c.repo_identities, (std::vector<RepoIdentity>{{"/r/two", "l1"}}));
    c = multiforge_account_remove_body("g2");
    // No GitHub account is left on this host, so the key itself is erased instead of staying
    // behind with an empty or stale id.
    EXPECT_FALSE(c.active_per_host.contains("github:codehost"));

    auto before = multiforge_config_load();
    // Removing an unknown id is not an error. The result, the file and the copy in memory must all
    // still equal the configuration from before.
    EXPECT_EQ(multiforge_account_remove_body("nobody"), before);
    EXPECT_EQ(multiforge_config_load(), before);
    EXPECT_EQ(multiforge_config_snapshot(), before);

    struct stat st {};
    ASSERT_EQ(::stat(file().c_str(), &st), 0);
    // The mask drops the file-type bits of st_mode. What remains must be read and write for the
    // owner and nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(AccountStore, ALeftoverSiblingOfAnInterruptedSaveChangesNothing) {
    multiforge_account_upsert_body(account("a", ForgeKind::gitlab, "git.test"), std::nullopt);
    std::string before = read_file(file());
    // What a save cut short between its write and its rename leaves behind.
    write_file(file().parent_path() / (".multiforge.toml.tmp-999999-1-abcd"), "[[accounts]\nhalf");
    // The leftover text would not parse, so one loaded account shows that the load did not take
    // the sibling for the real file.
    EXPECT_EQ(multiforge_config_load().accounts.size(), 1u);
    EXPECT_EQ(read_file(file()), before);
    // A later save must also get through with the leftover still lying in the folder.
    multiforge_account_upsert_body(account("b", ForgeKind::gitlab, "git.test"), std::nullopt);
    EXPECT_EQ(multiforge_config_load().accounts.size(), 2u);
}

// Each upsert loads, changes and saves the whole file. If two of them overlapped, the later save
// would write back a configuration without the other's account. Six threads with five ids each
// must therefore leave exactly 30 accounts.
TEST_F(AccountStore, ConcurrentUpsertsLoseNothing) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        // The thread number is captured by value, because the loop variable changes and then ends
        // while threads are still running.
        threads.emplace_back([t] {
            for (int i = 0; i < 5; ++i)
                multiforge_account_upsert_body(
                    account("t" + std::to_string(t) + "-" + std::to_string(i), ForgeKind::gitea, "gitea.test"),
                    std::nullopt);
        });
    }
    // Joining first makes sure the last save is done before the count. It is also required:
    // destroying a thread that was not joined ends the program.
    for (auto& t : threads) t.join();
    EXPECT_EQ(multiforge_config_load().accounts.size(), 30u);
}

TEST_F(AccountStore, TokensAreByteExactInTheKeyringAndInNoFile) {
    // Leading and trailing spaces, a tab and quotes are all part of the token. Trimming or
    // escaping anywhere between the store and the keyring would change it.
    const std::string token = "  glpat-\tExact \"quoted\"  ";
    multiforge_account_upsert_body(account("acct-1", ForgeKind::gitlab, "GitHost:8443"), token);
    // The key is built from the normalised host, port included: "GitHost:8443" was given and
    // "githost:8443" is what the entry is filed under.
    EXPECT_EQ(raw_token("qvx-forge://gitlab/githost:8443/acct-1"), token);
    EXPECT_EQ(forge_account_token_get(ForgeKind::gitlab, "githost:8443", "acct-1"), token);
    EXPECT_EQ(read_file(file()).find("glpat"), std::string::npos);
    // Searches the whole test environment, not just multiforge.toml, so a copy of the token in
    // some other file would be found too. Files of 1 MiB or more are skipped.
    for (const auto& entry : fs::recursive_directory_iterator(env_.root())) {
        if (entry.is_regular_file() && entry.file_size() < (1 << 20))
            EXPECT_EQ(read_file(entry.path()).find("glpat-"), std::string::npos) << entry.path();
    }
    // Storing a blank token directly is an error, while an upsert with a blank token goes through
    // and stores nothing. Asking for a token that was never stored gives nullopt and no error.
    EXPECT_EQ(error_of([] { forge_account_token_store(ForgeKind::gitlab, "h", "x", " \t"); }),
              "invalid argument: token is empty");
    EXPECT_EQ(forge_account_token_get(ForgeKind::gitlab, "githost:8443", "never"), std::nullopt);

    multiforge_account_remove_body("acct-1");
    // Removing the account takes its keyring entry along, so no token is left that the
    // configuration no longer mentions.
    EXPECT_EQ(raw_token("qvx-forge://gitlab/githost:8443/acct-1"), std::nullopt);
}

TEST_F(AccountStore, ATokenUnderAnOlderHostSpellingMovesOnce) {
    // The entry and the file are written by hand, because an upsert would lower the host first and
    // the old spelling could never arise.
    credentials::os_credential_store("qvx-forge://gitea/Gitea.Test/old-1", "quillmoor-forge", "tok-old");
    write_file(file(), "[[accounts]]\nid = \"old-1\"\nprovider = \"gitea\"\nhost = \"Gitea.Test\"\n"
                       "username = \"u\"\nlabel = \"L\"\n");
    auto c = multiforge_config_load();
    // This read is what moves the token. It finds it under the old spelling and returns it, and
    // afterwards the entry lies under the lower-case key alone, as the two raw lookups confirm.
    EXPECT_EQ(forge_account_token_get(ForgeKind::gitea, c.accounts.at(0).host, "old-1"), "tok-old");
    EXPECT_EQ(raw_token("qvx-forge://gitea/gitea.test/old-1"), "tok-old");
    EXPECT_EQ(raw_token("qvx-forge://gitea/Gitea.Test/old-1"), std::nullopt);
    // Saving the account again stores it in the new spelling; the token stays where it went.
    c = multiforge_account_upsert_body(c.accounts.at(0), std::nullopt);
    EXPECT_EQ(c.accounts.at(0).host, "gitea.test");
    EXPECT_EQ(forge_account_token_get(ForgeKind::gitea, "gitea.test", "old-1"), "tok-old");
}

TEST(ForgeNames, AreCheckedAndEncodedPerSegment) {
    // The slashes between segments stay and the rest is encoded per segment, so "sub app" becomes
    // "sub%20app". For an API that takes the whole path as one segment, the slash itself is
    // encoded as %2F.
    EXPECT_EQ(forge::forge_path_segments("group/sub app/v1.0"), "group/sub%20app/v1.0");
    EXPECT_EQ(forge::forge_path_single_segment("group/sub"), "group%2Fsub");
    // Empty segments and segments that are just "." or ".." are refused, since they would change
    // the path, while dots within a name such as v1.0 are fine. "a%2Fb" is refused too and not
    // encoded a second time.
    for (const std::string& bad : std::vector<std::string>{"", "/a", "a/", "a//b", ".", "a/./b", "a/..", "a?b", "a#b", "a%2Fb", "a\\b",
                            std::string("a\nb"), std::string("a\x7f")}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(error_of([&] { forge::forge_path_segments(bad); }), "invalid argument: invalid forge name: " + bad);
    }
}

TEST(ForgeApiBases, FollowTheAccountsHost) {
    // The public host has its API on a separate name and is recognised in any letter case. Other
    // GitHub hosts serve it under /api/v3 on their own name, with the port kept.
    EXPECT_EQ(github_api_base("GitHub.com"), "https://api.github.com");
    EXPECT_EQ(github_api_base("ghe.test:8443"), "https://ghe.test:8443/api/v3");
    EXPECT_EQ(account_api_base(account("a", ForgeKind::gitlab, "gitlab.test")), "https://gitlab.test/api/v4");
    EXPECT_EQ(account_api_base(account("a", ForgeKind::gitea, "gitea.test")), "https://gitea.test/api/v1");
    EXPECT_TRUE(is_github_off_public_host(account("a", ForgeKind::github, "ghe.test")));
    EXPECT_FALSE(is_github_off_public_host(account("a", ForgeKind::github, "github.com")));
}

TEST(TokenRouting, GoesOnlyToTheAccountsOwnHostAndPort) {
    struct Case {
        ForgeKind provider;
        const char* host;
        const char* url;
        bool allowed;
    };
    // Scheme, host and port must all fit. A missing port counts as 443, so ":443" matches a host
    // without one but ":8443" does not. The host is compared whole, so "gitlab.test.evil" fails
    // despite its beginning, and an address with a user part is refused. The api and uploads names
    // belong to github.com accounts alone. A malformed host is refused even when the address
    // repeats it exactly.
    const Case cases[] = {
        {ForgeKind::gitlab, "gitlab.test", "https://gitlab.test/api/v4/user", true},
        {ForgeKind::gitlab, "gitlab.test", "https://GITLAB.test:443/api/v4/user", true},
        {ForgeKind::gitlab, "gitlab.test", "https://gitlab.test:8443/api/v4/user", false},
        {ForgeKind::gitlab, "gitlab.test:8443", "https://gitlab.test/api/v4/user", false},
        {ForgeKind::gitlab, "gitlab.test:8443", "https://gitlab.test:8443/api/v4/user", true},
        {ForgeKind::gitlab, "gitlab.test", "http://gitlab.test/api/v4/user", false},
        {ForgeKind::gitlab, "gitlab.test", "https://gitlab2.test/api/v4/user", false},
        {ForgeKind::gitlab, "gitlab.test", "https://gitlab.test.evil/x", false},
        {ForgeKind::gitlab, "gitlab.test", "https://u:p@gitlab.test/x", false},
        {ForgeKind::github, "github.com", "https://api.github.com/user", true},
        {ForgeKind::github, "github.com", "https://uploads.github.com/repos/o/r/releases/1/assets", true},
        {ForgeKind::github, "ghe.test", "https://api.github.com/user", false},
        {ForgeKind::github, "ghe.test", "https://ghe.test/api/v3/user", true},
        {ForgeKind::gitea, "gitea.test", "https://api.github.com/user", false},
        {ForgeKind::gitea, "bad host", "https://bad host/x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " -> " + c.url);
        EXPECT_EQ(token_may_go_to(account("a", c.provider, c.host), c.url), c.allowed);
    }
}

TEST(TokenRouting, EachFakeForgeSeesOnlyItsOwnToken) {
    test::FakeForges forges;
    // The fake is held by pointer into forges, which is declared first and so outlives the
    // targets.
    struct Target {
        ForgeAccount account;
        std::string token;
        test::FakeForge* fake;
        std::string path;
    };
    // Two GitHub and two GitLab accounts are included, so telling accounts apart by provider alone
    // would not pass.
    std::vector<Target> targets = {
        {account("gh", ForgeKind::github, "github.com"), "tok-gh", &forges.github(), "/user"},
        {account("ghe", ForgeKind::github, "ghe.test"), "tok-ghe", &forges.github_enterprise(), "/api/v3/user"},
        {account("gl1", ForgeKind::gitlab, "gitlab.test"), "tok-gl1", &forges.gitlab(), "/api/v4/user"},
        {account("gl2", ForgeKind::gitlab, "gitlab2.test"), "tok-gl2", &forges.gitlab2(), "/api/v4/user"},
        {account("gt", ForgeKind::gitea, "gitea.test"), "tok-gt", &forges.gitea(), "/api/v1/user"},
    };
    // The fakes are set up before the first request goes out, so a request that strayed to the
    // wrong one would meet a working forge and not a missing route.
    for (auto& t : targets) {
        t.fake->issue_token(t.token);
        t.fake->on("GET", t.path, {200, R"({"login":"me"})"});
    }
    // One client serves all five accounts in turn, so a token kept from an earlier call would show
    // up at the next forge.
    auto client = multiforge_http_client();
    for (const auto& t : targets) {
        SCOPED_TRACE(t.account.id);
        http::Request request;
        request.url = account_api_base(t.account) + "/user";
        EXPECT_EQ(client.send("probe", t.account, t.token, request).status, 200);
        auto seen = t.fake->requests();
        // Later lines index the first request, so the count has to be certain. It is taken before
        // the misdirected requests of this round are tried.
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].header("User-Agent"), "quillmoor/" + std::string(app_version()));
        // Every other account's request aimed at this fake is refused before it is sent.
        for (const auto& other : targets) {
            // Both names refer to elements of the same vector, so comparing addresses picks out
            // the account itself. The four others are each tried against this fake.
            if (&other == &t) continue;
            http::Request wrong;
            wrong.url = account_api_base(t.account) + "/user";
            // With position 0, rfind can match only at the very start, so 0 means the message
            // begins with "probe failed: ". The rest of the wording is left open.
            EXPECT_EQ(error_of([&] { client.send("probe", other.account, other.token, wrong); }).rfind("probe failed: ", 0),
                      0u);
        }
    }
    for (const auto& t : targets) {
        EXPECT_TRUE(t.fake->foreign_tokens().empty()) << t.account.id;
        // The list must hold exactly this account's token. A refused request that had reached the
        // fake after all would show here.
        EXPECT_EQ(t.fake->tokens_seen(), std::vector<std::string>{t.token}) << t.account.id;
    }
    EXPECT_EQ(targets[2].account.provider, ForgeKind::gitlab);
    // The header depends on the provider: GitLab takes the bare token in PRIVATE-TOKEN, while
    // Gitea and GitHub use Authorization with the words "token" and "Bearer" in front.
    EXPECT_EQ(forges.gitlab().requests().at(0).header("PRIVATE-TOKEN"), "tok-gl1");
    EXPECT_EQ(forges.gitea().requests().at(0).header("Authorization"), "token tok-gt");
    EXPECT_EQ(forges.github().requests().at(0).header("Authorization"), "Bearer tok-gh");

    // A redirect to another origin arrives there without the token.
    forges.gitea().on("GET", "/api/v1/moved", {302, "", "text/plain", {{"Location", "https://elsewhere.test/landing"}}});
    forges.elsewhere().on("GET", "/landing", {200, "{}"});
    http::Request moved;
    moved.url = "https://gitea.test/api/v1/moved";
    // The first answer is a 302, so a final 200 means the redirect was followed to the landing
    // page.
    EXPECT_EQ(client.send("probe", targets[4].account, "tok-gt", moved).status, 200);
    ASSERT_EQ(forges.elsewhere().requests().size(), 1u);
    EXPECT_TRUE(forges.elsewhere().tokens_seen().empty());
    // Checks the header itself as well, so one sent in a form the fake does not list as a token
    // would still be noticed.
    EXPECT_FALSE(forges.elsewhere().requests()[0].has_header("Authorization"));
}

}  // namespace
}  // namespace qm::forge
