// Runs inside tests/support/with_keyring.sh: the forge account commands as the front end runs
// them (through the headless driver), "multiforge.toml" in a private configuration folder and
// the account tokens in a real keyring.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/config/os_store.hpp"
#include "core/platform/time_text.hpp"
#include "cred_env.hpp"
#include "features/forge/account_store.hpp"
#include "features/forge/forge_credentials.hpp"
#include "invoke.hpp"

namespace qm::forge {
namespace {
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using state::ForgeKind;
using test::invoke_text;

Json account(const std::string& id, const std::string& provider, const std::string& host,
             const std::string& label = "Me") {
    return {{"id", id}, {"provider", provider}, {"host", host}, {"username", "me"}, {"label", label}};
}

// An account as replies write it.
std::string written(const std::string& id, const std::string& provider, const std::string& host,
                    const std::string& label = "Me", const std::string& rest = R"("note":null,"expires_at":null,"oauth":false)") {
    return R"({"id":")" + id + R"(","provider":")" + provider + R"(","host":")" + host +
           R"(","username":"me","label":")" + label + R"(",)" + rest + "}";
}

class AccountCommands : public ::testing::Test {
protected:
    fs::path file() { return env_.env().program_config_dir() / "multiforge.toml"; }
    std::string file_text() { return test::read_file(file()); }
    static std::optional<std::string> token(ForgeKind provider, const std::string& host, const std::string& id) {
        return forge::forge_account_token_get(provider, host, id);
    }
    void add(const Json& acc, const std::string& tok = "tok") {
        auto a = invoke_text("multiforge_account_upsert", {{"req", {{"account", acc}, {"token", tok}}}});
        ASSERT_EQ(a.exit_code, 0) << a.text;
    }
    // The command fails with exactly this text and leaves the file as it was.
    void expect_refused(const std::string& name, const Json& args, const std::string& text) {
        const std::string before = file_text();
        auto a = invoke_text(name, args);
        EXPECT_EQ(a.exit_code, 1) << name << " " << args.dump();
        EXPECT_EQ(a.text, Json(text).dump()) << name << " " << args.dump();
        EXPECT_EQ(file_text(), before) << name << " " << args.dump();
    }

    test::CredEnv env_;
};

TEST_F(AccountCommands, ListingCreatesNoFileAndChangesAnswerTheWholeStore) {
    auto listed = invoke_text("multiforge_accounts_list", Json::object());
    EXPECT_EQ(listed.text, R"({"accounts":[],"active_per_host":{},"repo_identities":[]})");
    EXPECT_FALSE(fs::exists(file()));

    auto added = invoke_text("multiforge_account_upsert",
                             {{"req", {{"account", account("gl-a", "gitlab", " GitLab.Test ", " ")}, {"token", " t1 "}}}});
    EXPECT_EQ(added.text, R"({"accounts":[)" + written("gl-a", "gitlab", "gitlab.test", "me") +
                              R"(],"active_per_host":{"gitlab:gitlab.test":"gl-a"},"repo_identities":[]})");
    EXPECT_EQ(token(ForgeKind::gitlab, "gitlab.test", "gl-a"), " t1 ");
    add(account("gl-b", "gitlab", "gitlab.test"));
    add(account("gh", "github", "github.com"));

    // Set-active: the host is trimmed and lower-cased; another host's id is refused.
    auto active = invoke_text("multiforge_account_set_active",
                              {{"req", {{"provider", "gitlab"}, {"host", "  GitLab.test "}, {"account_id", "gl-b"}}}});
    EXPECT_EQ(active.text, R"({"accounts":[)" + written("gl-a", "gitlab", "gitlab.test", "me") + "," +
                               written("gl-b", "gitlab", "gitlab.test") + "," + written("gh", "github", "github.com") +
                               R"(],"active_per_host":{"github:github.com":"gh","gitlab:gitlab.test":"gl-b"},)"
                               R"("repo_identities":[]})");
    expect_refused("multiforge_account_set_active",
                   {{"req", {{"provider", "github"}, {"host", " GHE.test "}, {"account_id", "gh"}}}},
                   "invalid argument: no such account `gh` for github:ghe.test");
    expect_refused("multiforge_account_set_active",
                   {{"req", {{"provider", "github"}, {"host", "gitlab.test"}, {"account_id", "gl-a"}}}},
                   "invalid argument: no such account `gl-a` for github:gitlab.test");

    // The array form may leave the token off; an account without a label is refused.
    auto positional = invoke_text("multiforge_account_upsert", {{"req", Json::array({account("gh2", "github", "github.com")})}});
    EXPECT_EQ(positional.exit_code, 0) << positional.text;
    EXPECT_FALSE(token(ForgeKind::github, "github.com", "gh2"));
    Json unlabelled = account("x", "github", "github.com");
    unlabelled.erase("label");
    expect_refused("multiforge_account_upsert", {{"req", {{"account", unlabelled}}}},
                   "invalid args `req` for command `multiforge_account_upsert`: missing field `label`");
    invoke_text("multiforge_account_remove", {{"accountId", "gh2"}});

    // Removing hands the active entry to the host's next account and erases the token.
    auto removed = invoke_text("multiforge_account_remove", {{"accountId", "gl-b"}});
    EXPECT_NE(removed.text.find(R"("gitlab:gitlab.test":"gl-a")"), std::string::npos) << removed.text;
    EXPECT_FALSE(token(ForgeKind::gitlab, "gitlab.test", "gl-b"));
    auto unknown = invoke_text("multiforge_account_remove", {{"accountId", "nobody"}});
    EXPECT_EQ(unknown.text, removed.text);
}

TEST_F(AccountCommands, BindingsKeepOneEntryPerPathAndRefusalsKeepTheFile) {
    add(account("a", "gitlab", "gitlab.test"));
    add(account("b", "gitlab", "gitlab.test"));
    const std::string root = fs::canonical(env_.root()).string();
    auto bindings = [&](const test::InvokedText& reply) { return reply.value()["repo_identities"].dump(); };
    auto bind = [&](const std::string& command, const std::string& path, const std::string& id) {
        return invoke_text(command, {{"req", {{"repo_path", path}, {"account_id", id}}}});
    };

    EXPECT_EQ(bindings(bind("multiforge_account_repo_identity_set", "  " + root + "/x  ", "a")),
              Json::parse(R"([{"repo_path":")" + root + R"(/x","account_id":"a"}])").dump());
    bind("forge_repo_identity_set", root + "/y", "a");
    EXPECT_EQ(bindings(bind("forge_repo_identity_set", root + "/x/", "b")),
              Json::parse(R"([{"repo_path":")" + root + R"(/y","account_id":"a"},{"repo_path":")" + root +
                          R"(/x","account_id":"b"}])")
                  .dump());

    const std::string kept = file_text();
    struct Refusal {
        const char* command;
        std::string path;
        std::string id;
        std::string text;
    } refusals[] = {
        {"multiforge_account_repo_identity_set", root + "/x", "zz", "invalid argument: no such account `zz`"},
        {"forge_repo_identity_set", root + "/x", "b ", "invalid argument: no such account `b `"},
        {"forge_repo_identity_set", root + "/x", "B", "invalid argument: no such account `B`"},
        {"multiforge_account_repo_identity_set", "   ", "a", "invalid argument: repo_path is empty"},
    };
    for (const auto& r : refusals)
        expect_refused(r.command, {{"req", {{"repo_path", r.path}, {"account_id", r.id}}}}, r.text);
    EXPECT_EQ(file_text(), kept);

    // A blank id clears, as does the clear command; clearing an unbound path saves it unchanged.
    EXPECT_EQ(bindings(bind("multiforge_account_repo_identity_set", root + "/x", "  ")),
              Json::parse(R"([{"repo_path":")" + root + R"(/y","account_id":"a"}])").dump());
    EXPECT_EQ(bindings(invoke_text("forge_repo_identity_clear", {{"req", {{"repo_path", root + "/y"}}}})), "[]");
    EXPECT_EQ(invoke_text("forge_repo_identity_clear", {{"req", {{"repo_path", root + "/none"}}}}).exit_code, 0);
    expect_refused("forge_repo_identity_clear", {{"req", Json::array()}},
                   "invalid args `req` for command `forge_repo_identity_clear`: invalid length 0, expected struct "
                   "RepoIdentityClearReq with 1 element");
}

TEST_F(AccountCommands, IdentityListSortsByPathWithoutCaseAndNamesMissingAccounts) {
    EXPECT_EQ(invoke_text("forge_repo_identity_list", Json::object()).text, "[]");
    forge::MultiForgeConfig config;
    config.accounts.push_back({"a", ForgeKind::github, "github.com", "octo", "Work", std::nullopt, std::nullopt, false});
    config.repo_identities = {{"/r/B", "a"}, {"/r/a", "gone"}, {"/r/A", "a"}, {"/r/c", "a"}};
    forge::multiforge_config_save(config);
    EXPECT_EQ(invoke_text("forge_repo_identity_list", Json::object()).text,
              R"x([{"repo_path":"/r/a","account_id":"gone","account_label":"(missing account)","provider":"custom","host":"","username":""},)x"
              R"({"repo_path":"/r/A","account_id":"a","account_label":"Work","provider":"github","host":"github.com","username":"octo"},)"
              R"({"repo_path":"/r/B","account_id":"a","account_label":"Work","provider":"github","host":"github.com","username":"octo"},)"
              R"({"repo_path":"/r/c","account_id":"a","account_label":"Work","provider":"github","host":"github.com","username":"octo"}])");
}

TEST_F(AccountCommands, ExpiringUsesFourteenDaysByDefault) {
    const std::int64_t now = time_text::unix_now();
    auto at = [&](std::int64_t seconds) { return time_text::utc_seconds_text(now + seconds); };
    const std::int64_t day = 86400;
    struct Row {
        std::string id;
        Json expires_at;
    } rows[] = {{"later", at(20 * day + 3600)}, {"soon-1", at(5 * day + 3600)}, {"never", "never"},
                {"gone", at(-3 * day - 3600)}, {"soon-2", at(5 * day + 7200)}, {"none", nullptr}};
    for (const auto& r : rows) {
        Json a = account(r.id, "gitea", "gitea.test");
        a["expires_at"] = r.expires_at;
        add(a);
    }
    auto entry = [&](const Row& r, int days) {
        return R"({"account_id":")" + r.id + R"(","label":"Me","host":"gitea.test","provider":"gitea","expires_at":")" +
               r.expires_at.get<std::string>() + R"(","days_until_expiry":)" + std::to_string(days) + "}";
    };
    EXPECT_EQ(invoke_text("multiforge_account_expiring", Json::object()).text,
              "[" + entry(rows[3], -3) + "," + entry(rows[1], 5) + "," + entry(rows[4], 5) + "]");
    EXPECT_EQ(invoke_text("multiforge_account_expiring", {{"windowDays", 20}}).value().size(), 4u);
    EXPECT_EQ(invoke_text("multiforge_account_expiring", {{"windowDays", -4}}).text, "[]");
}

TEST_F(AccountCommands, RotationStoresTheNewTokenOverTheOldOne) {
    Json with_expiry = account("gl-a", "gitlab", "gitlab.test");
    with_expiry["expires_at"] = "2027-01-01T00:00:00Z";
    add(with_expiry, "old");
    add(account("gl-b", "gitlab", "gitlab.test"), "b-old");
    const std::string kRotateArgs = "invalid args `req` for command `forge_token_rotate`: ";
    const std::string result_a = R"({"account_id":"gl-a","host":"gitlab.test","provider":"gitlab","stored":true,)";

    // Refused before anything changes.
    struct Refusal {
        Json req;
        std::string text;
    } refusals[] = {
        {{{"account_id", "gl-a"}, {"new_token", "  "}}, "invalid argument: new_token is empty"},
        {{{"account_id", "GL-A"}, {"new_token", "x"}}, "invalid argument: no such account `GL-A`"},
        {{{"account_id", "gl-a"}}, kRotateArgs + "missing field `new_token`"},
        {"gl-a", kRotateArgs + "invalid type: string \"gl-a\", expected struct TokenRotateReq"},
    };
    for (const auto& r : refusals) expect_refused("forge_token_rotate", {{"req", r.req}}, r.text);
    EXPECT_EQ(token(ForgeKind::gitlab, "gitlab.test", "gl-a"), "old");

    // Kept untrimmed; no expiry given keeps the stored one.
    EXPECT_EQ(invoke_text("forge_token_rotate", {{"req", {{"account_id", "gl-a"}, {"new_token", " new "}}}}).text,
              result_a + R"("expires_at":"2027-01-01T00:00:00Z"})");
    EXPECT_EQ(token(ForgeKind::gitlab, "gitlab.test", "gl-a"), " new ");
    // An empty expiry is stored as empty, not as none; the array form reads the same fields.
    EXPECT_EQ(invoke_text("forge_token_rotate", {{"req", Json::array({"gl-a", "n2", ""})}}).text,
              result_a + R"("expires_at":""})");
    EXPECT_NE(file_text().find("expires_at = \"\""), std::string::npos) << file_text();

    // The credential store refuses the write: the old token stays, the file is unchanged.
    env_.keyring_unreachable();
    expect_refused("forge_token_rotate", {{"req", {{"account_id", "gl-a"}, {"new_token", "n3"}, {"expires_at", "x"}}}},
                   test::kUnreachable);
    env_.keyring_back();
    EXPECT_EQ(token(ForgeKind::gitlab, "gitlab.test", "gl-a"), "n2");

    // Rotation makes the account active only where its host has no active account.
    forge::multiforge_config_update([](forge::MultiForgeConfig& c) { c.active_per_host.clear(); });
    invoke_text("forge_token_rotate", {{"req", {{"account_id", "gl-b"}, {"new_token", "b-new"}}}});
    invoke_text("forge_token_rotate", {{"req", {{"account_id", "gl-a"}, {"new_token", "n4"}}}});
    EXPECT_EQ(invoke_text("multiforge_accounts_list", Json::object()).value()["active_per_host"],
              Json::parse(R"({"gitlab:gitlab.test":"gl-b"})"));
    EXPECT_EQ(file_text().find("n4"), std::string::npos);
}

TEST_F(AccountCommands, CloneChecksInOrderAndCopiesTheSource) {
    Json source = account("work", "github", "github.com", "Work");
    source["note"] = "old note";
    source["expires_at"] = "2027-01-01T00:00:00Z";
    source["oauth"] = true;
    add(source, "work-token");
    add(account("third", "github", "github.com", "Third"), "third-token");
    invoke_text("forge_repo_identity_set", {{"req", {{"repo_path", "/r/x"}, {"account_id", "work"}}}});

    auto clone = [](const std::string& source_id, const std::string& id, const std::string& label, const Json& token,
                    const Json& username = nullptr, const Json& note = nullptr) {
        return Json{{"req",
                     {{"source_account_id", source_id}, {"new_account_id", id}, {"new_label", label},
                      {"new_username", username}, {"new_note", note}, {"new_token", token}}}};
    };
    struct Refusal {
        Json args;
        std::string text;
    } refusals[] = {
        {clone("work", "p", "L", " "), "invalid argument: new_token is required so the cloned account is a distinct identity"},
        {clone("work", " ", "L", "t"), "invalid argument: new_account_id is empty"},
        {clone("work", "work", "L", "t"), "invalid argument: new_account_id must differ from source_account_id"},
        {clone("nobody", "p", "L", "t"), "invalid argument: no such source account `nobody`"},
        {{{"req", Json::array({"work", "p"})}},
         "invalid args `req` for command `forge_account_clone`: invalid length 2, expected struct AccountCloneReq "
         "with 6 elements"},
    };
    for (const auto& r : refusals) expect_refused("forge_account_clone", r.args, r.text);

    // The copy: a blank label becomes the source's with " (copy)", an absent username the
    // source's, an empty note stays empty; no expiry, not signed in through the browser, no
    // bindings, and the source stays active.
    auto cloned = invoke_text("forge_account_clone", clone("work", "personal", "  ", "p-token", "  ", ""));
    ASSERT_EQ(cloned.exit_code, 0) << cloned.text;
    EXPECT_EQ(cloned.text,
              R"({"accounts":[)" +
                  written("work", "github", "github.com", "Work",
                          R"("note":"old note","expires_at":"2027-01-01T00:00:00Z","oauth":true)") +
                  "," + written("third", "github", "github.com", "Third") + "," +
                  written("personal", "github", "github.com", "Work (copy)", R"("note":"","expires_at":null,"oauth":false)") +
                  R"(],"active_per_host":{"github:github.com":"work"},"repo_identities":[{"repo_path":"/r/x","account_id":"work"}]})");
    EXPECT_EQ(token(ForgeKind::github, "github.com", "personal"), "p-token");
    EXPECT_EQ(token(ForgeKind::github, "github.com", "work"), "work-token");

    // Onto an existing id: that account is replaced in place.
    auto replaced = invoke_text("forge_account_clone", clone("work", "third", "New", "t3", "alt", nullptr)).value();
    EXPECT_EQ(replaced["accounts"][1].dump(),
              R"({"id":"third","provider":"github","host":"github.com","username":"alt","label":"New","note":"old note","expires_at":null,"oauth":false})");
    EXPECT_EQ(replaced["accounts"].size(), 3u);

    // A blank token is refused before the file is read.
    test::write_file(file(), "[[[broken\n");
    expect_refused("forge_account_clone", clone("work", "p", "L", ""),
                   "invalid argument: new_token is required so the cloned account is a distinct identity");
}

TEST_F(AccountCommands, CloneBindAndRotateInParallelLoseNothing) {
    add(account("src", "gitlab", "gitlab.test"), "src-token");
    const int n = 4;
    std::vector<std::thread> threads;
    std::vector<int> codes(3 * n, -1);
    for (int i = 0; i < n; ++i) {
        threads.emplace_back([&, i] {
            codes[i] = invoke_text("forge_account_clone",
                                   {{"req", {{"source_account_id", "src"}, {"new_account_id", "c" + std::to_string(i)},
                                             {"new_label", "C"}, {"new_token", "t" + std::to_string(i)}}}})
                           .exit_code;
        });
        threads.emplace_back([&, i] {
            codes[n + i] = invoke_text("forge_repo_identity_set",
                                       {{"req", {{"repo_path", "/p/" + std::to_string(i)}, {"account_id", "src"}}}})
                               .exit_code;
        });
        threads.emplace_back([&, i] {
            codes[2 * n + i] = invoke_text("forge_token_rotate",
                                           {{"req", {{"account_id", "src"}, {"new_token", "r"},
                                                     {"expires_at", "2030-01-0" + std::to_string(i + 1) + "T00:00:00Z"}}}})
                                   .exit_code;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(codes, std::vector<int>(3 * n, 0));
    Json store = invoke_text("multiforge_accounts_list", Json::object()).value();
    EXPECT_EQ(store["accounts"].size(), 1u + n) << store.dump();
    EXPECT_EQ(store["repo_identities"].size(), static_cast<std::size_t>(n)) << store.dump();
    EXPECT_TRUE(store["accounts"][0]["expires_at"].is_string()) << store.dump();
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(token(ForgeKind::gitlab, "gitlab.test", "c" + std::to_string(i)), "t" + std::to_string(i));
}

}  // namespace
}  // namespace qm::forge
