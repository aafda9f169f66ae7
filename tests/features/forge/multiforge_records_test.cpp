// The records of the multi-forge accounts file and the `req` arguments of the forge commands:
// failure texts, defaults, the positional forms and the written key order.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/records/record.hpp"
#include "core/records/toml_reader.hpp"
#include "core/records/toml_writer.hpp"
#include "features/forge/multiforge_records.hpp"
#include "features/forge/request_records.hpp"

namespace qm {
namespace {

// The reader's bare text, or "" when the read succeeds.
template <class T>
std::string toml_failure(std::string_view text) {
    // Only ReadError is turned into text; another exception escapes and fails the calling test. An
    // expected "" in a case table thus states that the text must read.
    try {
        (void)records::from_toml_text<T>(text);
        return {};
    } catch (const records::ReadError& e) {
        return e.message();
    }
}

// Malformed JSON throws the library's own exception, which is not caught here, so the texts
// compared are those of the record reader alone.
template <class T>
std::string json_failure(const char* json_text) {
    try {
        (void)records::from_value<T>(nlohmann::json::parse(json_text));
        return {};
    } catch (const records::ReadError& e) {
        return e.message();
    }
}

// One row of a failure table. The record type is hidden behind a plain function pointer, which
// lets rows for different records share one vector.
struct Case {
    const char* input;
    std::string (*read)(const char*);
    const char* expected;
};
// An adapter: toml_failure takes a string_view, so its address does not fit Case::read, whereas
// json_failure already has the right signature and needs none.
template <class T>
std::string toml_of(const char* t) {
    return toml_failure<T>(t);
}
// T appears in no parameter, so the caller has to name the record type explicitly.
template <class T>
Case toml_case(const char* input, const char* expected) {
    return {input, &toml_of<T>, expected};
}
template <class T>
Case json_case(const char* input, const char* expected) {
    return {input, &json_failure<T>, expected};
}

// EXPECT_EQ does not stop at a mismatch, so one run reports each failing row, labelled by its
// input.
void run(const std::vector<Case>& cases) {
    for (const auto& c : cases) EXPECT_EQ(c.read(c.input), c.expected) << c.input;
}

using forge::ForgeAccount;
using forge::MultiForgeConfig;
using forge::RepoIdentity;

// The five required keys of an account and nothing else. It has no table header and ends in a
// newline, so it must follow an [[accounts]] line, and further keys can be appended after it.
constexpr const char* kAccount = R"(id = "a1"
provider = "github"
host = "github.com"
username = "amy"
label = "Work"
)";

TEST(MultiforgeRecords, FailureTextsOfTheAccountsFile) {
    // Empty text is a valid file. When several fields are missing, the first in declared order is
    // named: an account with only a label reports `id`. Provider names are matched in exact lower
    // case. A record may also be an array read by position: four elements stop short of label and
    // fail, five are enough, and the last three take their defaults. An identity has no optional
    // element, so both are needed.
    run({
        toml_case<MultiForgeConfig>("", ""),
        toml_case<MultiForgeConfig>("[[accounts]]\nid = \"a\"\nprovider = \"github\"\nhost = \"h\"\nusername = \"u\"\n",
                                    "missing field `label`"),
        toml_case<MultiForgeConfig>("[[accounts]]\nlabel = \"x\"\n", "missing field `id`"),
        toml_case<MultiForgeConfig>(
            "[[accounts]]\nid = \"a\"\nprovider = \"forgejo\"\nhost = \"h\"\nusername = \"u\"\nlabel = \"l\"\n",
            "unknown variant `forgejo`, expected one of `gitlab`, `github`, `gitea`, `bitbucket`, `custom`"),
        toml_case<MultiForgeConfig>(
            "[[accounts]]\nid = \"a\"\nprovider = \"GitHub\"\nhost = \"h\"\nusername = \"u\"\nlabel = \"l\"\n",
            "unknown variant `GitHub`, expected one of `gitlab`, `github`, `gitea`, `bitbucket`, `custom`"),
        toml_case<MultiForgeConfig>("accounts = [[\"a\", \"github\", \"h\", \"u\"]]\n",
                                    "invalid length 4, expected struct ForgeAccount with 8 elements"),
        toml_case<MultiForgeConfig>("accounts = [[\"a\", \"github\", \"h\", \"u\", \"l\"]]\n", ""),
        toml_case<MultiForgeConfig>("[[repo_identities]]\naccount_id = \"a\"\n", "missing field `repo_path`"),
        toml_case<MultiForgeConfig>("repo_identities = [[\"/r\"]]\n",
                                    "invalid length 1, expected struct RepoIdentity with 2 elements"),
        toml_case<MultiForgeConfig>("active_per_host = { \"github:h\" = 5 }\n",
                                    "invalid type: integer `5`, expected a string"),
        toml_case<MultiForgeConfig>("[[accounts]]\nid = \"a\"\nprovider = \"github\"\nhost = \"h\"\nusername = \"u\"\n"
                                    "label = \"l\"\noauth = \"yes\"\n",
                                    "invalid type: string \"yes\", expected a boolean"),
    });
}

TEST(MultiforgeRecords, DefaultsAndDanglingIdsReadAsTheyStand) {
    // A TOML key belongs to the header above it, so kAccount and the extra line stay last, after
    // [[accounts]]. The map may stand ahead of the accounts, as the order of tables carries no
    // meaning. The unknown key Extra is ignored.
    const auto config = records::from_toml_text<MultiForgeConfig>(
        std::string("[active_per_host]\n\"gitlab:gl.example\" = \"nobody\"\n[[accounts]]\n") + kAccount +
        "Extra = 1\n");
    ASSERT_EQ(config.accounts.size(), 1u);
    // Only five members are given, so equality also checks that the other three are at their
    // defaults.
    EXPECT_EQ(config.accounts[0], (ForgeAccount{"a1", state::ForgeKind::github, "github.com", "amy", "Work"}));
    // No account has the id "nobody": the reader does not check that an id refers to an account.
    EXPECT_EQ(config.active_per_host.at("gitlab:gl.example"), "nobody");
    EXPECT_TRUE(config.repo_identities.empty());
}

TEST(MultiforgeRecords, WrittenInDeclaredOrderAndReadBack) {
    MultiForgeConfig config;
    // The seventh value, the expiry, is empty. TOML has no null, so the writer leaves the key out
    // and the expected text goes from note straight to oauth.
    config.accounts.push_back({"a1", state::ForgeKind::gitea, "git.example", "amy", "Home", "n", std::nullopt, true});
    config.active_per_host["gitea:git.example"] = "a1";
    config.repo_identities.push_back({"/src/r", "a1"});
    // The map key holds a colon, which a bare TOML key may not, hence the quotes around it in the
    // expected text.
    const std::string text = records::to_toml(config);
    EXPECT_EQ(text,
              "[[accounts]]\nid = \"a1\"\nprovider = \"gitea\"\nhost = \"git.example\"\nusername = \"amy\"\n"
              "label = \"Home\"\nnote = \"n\"\noauth = true\n\n"
              "[active_per_host]\n\"gitea:git.example\" = \"a1\"\n\n"
              "[[repo_identities]]\nrepo_path = \"/src/r\"\naccount_id = \"a1\"\n")
        << text;
    // The key left out on writing reads back as empty, which makes the round trip exact.
    EXPECT_EQ(records::from_toml_text<MultiForgeConfig>(text), config);
}

TEST(ForgeRequestRecords, FailureTextsOfTheCommandArguments) {
    // A default applies only to an absent key: draft as null is refused, because the member is a
    // plain boolean. By position, the first three elements of a release are required, so two are
    // too few; eight is the most, and a ninth gets its own text. RepoEditFullReq requires only its
    // first element, so an empty array is too short.
    run({
        json_case<forge::ReleaseCreateReq>(R"({"account_id":"a","repo":"r"})", "missing field `tag`"),
        json_case<forge::ReleaseCreateReq>(R"({"tag":"v1"})", "missing field `account_id`"),
        json_case<forge::ReleaseCreateReq>(R"({"account_id":"a","repo":"r","tag":"v","draft":"true"})",
                                           "invalid type: string \"true\", expected a boolean"),
        json_case<forge::ReleaseCreateReq>(R"({"account_id":"a","repo":"r","tag":"v","draft":null})",
                                           "invalid type: null, expected a boolean"),
        json_case<forge::ReleaseCreateReq>(R"(["a","r"])",
                                           "invalid length 2, expected struct ReleaseCreateReq with 8 elements"),
        json_case<forge::ReleaseCreateReq>(R"(["a","r","v",null,null,false,false,null,1])",
                                           "invalid length 9, expected fewer elements in array"),
        json_case<forge::ReleaseCreateReq>(R"("a")", "invalid type: string \"a\", expected struct ReleaseCreateReq"),
        json_case<forge::RepoEditFullReq>(R"({})", "missing field `repo_path`"),
        json_case<forge::RepoEditFullReq>(R"([])", "invalid length 0, expected struct RepoEditFullReq with 5 elements"),
        json_case<forge::RepoEditFullReq>(R"({"repo_path":"/r","topics":"a"})",
                                          "invalid type: string \"a\", expected a sequence"),
        json_case<forge::BranchProtectionReq>(R"({"account_id":"a","repo":"r"})", "missing field `branch`"),
        json_case<forge::BranchProtectionReq>(R"(["a","r"])",
                                              "invalid length 2, expected struct BranchProtectionReq with 3 elements"),
    });
}

TEST(ForgeRequestRecords, ObjectAndPositionalFormsReadTheSame) {
    // Three values are given and the other five stay at their defaults; both forms below must
    // equal it.
    const forge::ReleaseCreateReq bare{"a", "r", "v1"};
    EXPECT_EQ(records::from_value<forge::ReleaseCreateReq>(nlohmann::json::parse(R"({"account_id":"a","repo":"r","tag":"v1"})")),
              bare);
    EXPECT_EQ(records::from_value<forge::ReleaseCreateReq>(nlohmann::json::parse(R"(["a","r","v1"])")), bare);
    // from_json takes text, from_value a parsed value. A null name reads as empty, unlike a null
    // draft, and unknown keys in an object are ignored.
    EXPECT_EQ(records::from_json<forge::ReleaseCreateReq>(
                  R"({"account_id":"a","repo":"r","tag":"v1","name":null,"unknown":1,"prerelease":true,"target":"main"})"),
              (forge::ReleaseCreateReq{"a", "r", "v1", std::nullopt, std::nullopt, false, true, "main"}));

    EXPECT_EQ(records::from_value<forge::RepoEditFullReq>(nlohmann::json::parse(R"({"repo_path":"/r"})")),
              forge::RepoEditFullReq{"/r"});
    // An absent topics key leaves the optional unset, as in the read above, while [] gives a list
    // that is present and has no elements. Treating the two alike would lose a request that names
    // an empty list.
    const auto cleared = records::from_value<forge::RepoEditFullReq>(nlohmann::json::parse(R"({"repo_path":"/r","topics":[]})"));
    // Stops the test before the optional is dereferenced.
    ASSERT_TRUE(cleared.topics.has_value());
    EXPECT_TRUE(cleared.topics->empty());

    EXPECT_EQ(records::from_value<forge::BranchProtectionReq>(nlohmann::json::parse(R"(["a","r","main"])")),
              (forge::BranchProtectionReq{"a", "r", "main"}));
    // Writing uses the object form with its keys, although the record can also be read by
    // position.
    EXPECT_EQ(records::to_json(forge::BranchProtectionReq{"a", "r", "main"}),
              R"({"account_id":"a","repo":"r","branch":"main"})");
}

}  // namespace
}  // namespace qm
