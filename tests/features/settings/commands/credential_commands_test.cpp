// Runs inside tests/support/with_keyring.sh: the global Git credential entries, through the
// headless driver, with secrets in a real keyring.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "features/settings/commands/git_credential_commands.hpp"
#include "cred_env.hpp"
#include "core/config/os_store.hpp"
#include "git_repo.hpp"
#include "invoke.hpp"
#include "core/config/app_config.hpp"

namespace qm::test {
namespace {
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using settings::commands::GitCredentialEntry;
using settings::commands::parse_credential_usernames;

using Answer = Invoked<Json>;

// A lookup that yields nothing becomes nullopt, so a test can tell a missing secret from a stored
// one with a plain truth check.
std::optional<std::string> secret(const std::string& url, const std::string& user) {
    auto got = credentials::os_credential_get(url, user);
    if (!got) return std::nullopt;
    return got->password;
}

class CredentialCommands : public ::testing::Test {
protected:
    // Reads the file afresh on each call, so a check sees what the last command left on disk.
    std::string global_config() { return read_file(env_.global_config()); }
    CredEnv env_;
};

// The steps build on one another: the later list sizes and positions depend on the entries added
// before them.
TEST_F(CredentialCommands, AddListAndRemoveGlobalEntries) {
    EXPECT_EQ(invoke("git_creds_list").value, Json::array());

    // All three fields carry outer spaces, to show that the URL and user name are trimmed while
    // the password is kept byte for byte.
    Json add = {{"req", {{"url", " https://git.example.com/org "}, {"username", "  alice "}, {"password", " s3cret "}}}};
    Answer added = invoke("git_creds_add", add);
    ASSERT_EQ(added.exit_code, 0) << added.value;
    EXPECT_EQ(added.value, nullptr);
    EXPECT_EQ(secret("https://git.example.com/org", "alice"), " s3cret ");  // the secret is never trimmed
    // Searched without the outer spaces, so the secret would be found in the file whether or not
    // it had been trimmed.
    EXPECT_EQ(global_config().find("s3cret"), std::string::npos);

    // Without a password only the user name is written; option-looking names are plain values.
    ASSERT_EQ(invoke("git_creds_add", {{"req", {{"url", "https://B.example"}, {"username", "-bob"}, {"password", ""}}}}).exit_code, 0);
    // The request may also be an array, read by position as URL, user name, password.
    ASSERT_EQ(invoke("git_creds_add", {{"req", Json::parse(R"(["https://b.example","carol",""])")}}).exit_code, 0);
    EXPECT_FALSE(secret("https://B.example", "-bob"));
    // The two hosts differ only in the case of one letter and remain separate entries, each with
    // its own user name.
    EXPECT_EQ(invoke("git_creds_list").value,
              Json::parse(R"([{"url":"https://B.example","username":"-bob"},{"url":"https://b.example","username":"carol"},)"
                          R"({"url":"https://git.example.com/org","username":"alice"}])"));

    // Adding for a listed URL changes its user name; the old secret stays where it was.
    ASSERT_EQ(invoke("git_creds_add", {{"req", {{"url", "https://git.example.com/org"}, {"username", "dave"}, {"password", "d"}}}}).exit_code, 0);
    // The entry is still third in the list, so the user name was replaced and no second entry for
    // the URL was added.
    EXPECT_EQ(invoke("git_creds_list").value[2], Json::parse(R"({"url":"https://git.example.com/org","username":"dave"})"));
    EXPECT_EQ(secret("https://git.example.com/org", "alice"), " s3cret ");

    // Removal trims its arguments as adding does; otherwise the padded URL and name would match
    // neither the entry nor its secret.
    Answer removed = invoke("git_creds_remove", {{"url", " https://git.example.com/org "}, {"username", " dave "}});
    EXPECT_EQ(removed.exit_code, 0) << removed.value;
    EXPECT_FALSE(secret("https://git.example.com/org", "dave"));
    // Three entries less the removed one: the two b.example spellings remain.
    EXPECT_EQ(invoke("git_creds_list").value.size(), 2u);
    // Nothing to remove, and an empty user name: still success.
    EXPECT_EQ(invoke("git_creds_remove", {{"url", "https://none.example"}, {"username", ""}}).exit_code, 0);

    // A lone tab counts as white space and is trimmed away, so it is reported as a missing user
    // name and not as a control character. A password that is absent is an error in the arguments,
    // unlike the empty one accepted above.
    struct Case {
        std::string command;
        Json args;
        std::string error;
    } cases[] = {
        {"git_creds_add", {{"req", {{"url", " "}, {"username", "u"}, {"password", "p"}}}}, "invalid argument: URL required"},
        {"git_creds_add", {{"req", {{"url", "https://x.example"}, {"username", "\t"}, {"password", "p"}}}},
         "invalid argument: Username required"},
        {"git_creds_add", {{"req", {{"url", "https://x.example"}, {"username", "u"}}}},
         "invalid args `req` for command `git_creds_add`: missing field `password`"},
        {"git_creds_remove", {{"url", ""}, {"username", "u"}}, "invalid argument: URL required"},
    };
    for (const auto& c : cases) {
        Answer a = invoke(c.command, c.args);
        EXPECT_EQ(a.exit_code, 1) << c.args;
        EXPECT_EQ(a.value, c.error) << c.args;
    }
}

// An entry is listed only once its secret is saved: a save that fails leaves nothing that looks
// saved, and values no URL or account can have are refused before anything is written.
TEST_F(CredentialCommands, ARefusedOrFailedSaveLeavesNothingListed) {
    // The sizes sit past their limits: 21 + 2100 = 2121 bytes of URL against 2048, a host of 254
    // against 253, a name of 257 against 256. The literals are split after \x01 and \x1b because a
    // hex escape takes in every hex digit that follows, and "b" is one. The NUL is joined on as a
    // character, since a C string would end there.
    struct Case {
        Json req;
        std::string error;
    } cases[] = {
        // The credential store refuses a secret with a line break.
        {{{"url", "https://fail.example"}, {"username", "ann"}, {"password", "line\nbreak"}},
         "invalid argument: credential fields cannot contain line breaks"},
        {{{"url", "https://fail.example/" + std::string(2100, 'p')}, {"username", "ann"}, {"password", ""}},
         "invalid argument: URL is longer than 2048 bytes"},
        {{{"url", "https://" + std::string(254, 'h') + "/"}, {"username", "ann"}, {"password", ""}},
         "invalid argument: URL has a host longer than 253 bytes"},
        {{{"url", "https://fail.example/a\x01" "b"}, {"username", "ann"}, {"password", ""}},
         "invalid argument: URL cannot contain control characters"},
        // A NUL is one of them, refused in the same words.
        {{{"url", std::string("https://fail.example/a") + '\0' + "b"}, {"username", "ann"}, {"password", ""}},
         "invalid argument: URL cannot contain control characters"},
        {{{"url", "https://fail.example"}, {"username", std::string(257, 'a')}, {"password", "p"}},
         "invalid argument: Username is longer than 256 bytes"},
        {{{"url", "https://fail.example"}, {"username", "a\x1b" "b"}, {"password", ""}},
         "invalid argument: Username cannot contain control characters"},
        {{{"url", "https://fail.example"}, {"username", std::string("a") + '\0' + "b"}, {"password", ""}},
         "invalid argument: Username cannot contain control characters"},
    };
    for (const auto& c : cases) {
        Answer a = invoke("git_creds_add", {{"req", c.req}});
        EXPECT_EQ(a.exit_code, 1) << c.error;
        EXPECT_EQ(a.value, c.error);
        // Checked after each case because all of them share one environment: an entry left behind
        // would otherwise be blamed on a later case.
        EXPECT_EQ(invoke("git_creds_list").value, Json::array()) << c.error;
        EXPECT_EQ(global_config().find("fail.example"), std::string::npos) << c.error;
    }
    EXPECT_FALSE(secret("https://fail.example", "ann"));

    // At the limits the entry and its secret are saved.
    const std::string user(256, 'u');
    // 256 bytes is the longest name accepted, one less than the refused case above.
    Answer ok = invoke("git_creds_add", {{"req", {{"url", "https://ok.example"}, {"username", user}, {"password", "p"}}}});
    ASSERT_EQ(ok.exit_code, 0) << ok.value;
    EXPECT_EQ(secret("https://ok.example", user), "p");
    // Exactly one entry: none of the eight refused requests has turned up since.
    EXPECT_EQ(invoke("git_creds_list").value.size(), 1u);
}

TEST_F(CredentialCommands, ListIsEmptyWhenGitHasNothingToSay) {
    // The folder "missing" is never created, so git has no global file to read; the answer must
    // still be an empty list and not an error.
    env_.env().set("GIT_CONFIG_GLOBAL", (env_.root() / "missing" / "gitconfig").string());
    EXPECT_EQ(invoke("git_creds_list").value, Json::array());
}

TEST(CredentialList, ParsesGitsKeyValueLines) {
    // Each line is trimmed and then split at the first white space: "spaced  name" loses its outer
    // spaces but keeps the two inside. The em space (E2 80 83) counts as white space both before
    // the key and between key and value. Lines with an empty URL, without a value or with another
    // key are dropped. The literal is broken after \x83 because the "c" that follows would be read
    // as a hex digit.
    const std::string output =
        "credential.https://Z.example.username zed\r\n"
        "credential..username empty-url\n"
        "credential.https://a.example.username   spaced  name  \n"
        "credential.https://nouser.example.username\n"
        "credential.https://z.example.username \n"  // trimmed, it has no value
        "core.editor vim\n"
        "\xE2\x80\x83" "credential.https://em.example.username\xE2\x80\x83wide\n";
    // The result is sorted by URL without regard to case: in byte order "Z" would come before "a",
    // yet it is expected last.
    EXPECT_EQ(parse_credential_usernames(output),
              (std::vector<GitCredentialEntry>{{"https://a.example", "spaced  name"},
                                               {"https://em.example", "wide"},
                                               {"https://Z.example", "zed"}}));
    EXPECT_TRUE(parse_credential_usernames("").empty());
}

}  // namespace
}  // namespace qm::test
