#include "core/config/vault.hpp"

#include <gtest/gtest.h>

#include "core/config/os_store.hpp"
#include "core/error/app_error.hpp"

namespace qm::credentials {
namespace {

TEST(VaultItemKey, FormsOfNameAndScope) {
    const std::vector<std::tuple<std::string, std::optional<std::string>, std::string>> cases = {
        {"ci-token", std::nullopt, "qvx-sec://vault/ci-token"},
        {"ci-token", "", "qvx-sec://vault/ci-token"},
        {"ci-token", "   ", "qvx-sec://vault/ci-token"},
        {"ci-token", "abc", "qvx-sec://vault/ci-token/ba7816bf8f01cfea414140de"},
        {"__qvx_tamper__", std::nullopt, "qvx-sec://vault/__qvx_tamper__"},
        {"Ab-9_x.y", std::nullopt, "qvx-sec://vault/Ab-9_x.y"},
        {"caf\xC3\xA9", std::nullopt, "qvx-sec://vault/caf\xC3\xA9"},
        // what a URL would read as structure, or drop, is spelled out
        {"a/b", std::nullopt, "qvx-sec://vault/a%2Fb"},
        {"100%", std::nullopt, "qvx-sec://vault/100%25"},
        {"a%2Fb", std::nullopt, "qvx-sec://vault/a%252Fb"},
        {"q?x", std::nullopt, "qvx-sec://vault/q%3Fx"},
        {"f#x", std::nullopt, "qvx-sec://vault/f%23x"},
        {"tab\tnl\n", std::nullopt, "qvx-sec://vault/tab%09nl%0A"},
        {"a b ", std::nullopt, "qvx-sec://vault/a%20b%20"},
    };
    for (const auto& [name, scope, key] : cases) {
        std::optional<std::string_view> s = scope ? std::optional<std::string_view>(*scope) : std::nullopt;
        EXPECT_EQ(vault_item_key(name, s), key) << name << " / " << scope.value_or("<none>");
    }
    // The scope digest is of the scope exactly as given.
    EXPECT_NE(vault_item_key("n", "a"), vault_item_key("n", " a"));
}

TEST(VaultItemKey, NoTwoNamesOrScopesShareAnItem) {
    // What reaches the helper is the request; distinct (name, scope) pairs must never give the
    // same one.
    auto request = [](std::string_view name, std::optional<std::string_view> scope) {
        return build_credential_request(vault_item_key(name, scope), VAULT_LABEL, std::nullopt);
    };
    const std::vector<std::pair<std::pair<std::string, std::optional<std::string>>,
                                std::pair<std::string, std::optional<std::string>>>>
        pairs = {
            {{"a/ba7816bf8f01cfea414140de", std::nullopt}, {"a", "abc"}},
            {{"x?y", std::nullopt}, {"x", std::nullopt}},
            {{"x#y", std::nullopt}, {"x", std::nullopt}},
            {{"x ", std::nullopt}, {"x", std::nullopt}},
            {{"a\tb", std::nullopt}, {"ab", std::nullopt}},
            {{"a%20b", std::nullopt}, {"a b", std::nullopt}},
            {{"a/../b", std::nullopt}, {"b", std::nullopt}},
            {{"./x", std::nullopt}, {"x", std::nullopt}},
        };
    for (const auto& [one, two] : pairs) {
        auto s1 = one.second ? std::optional<std::string_view>(*one.second) : std::nullopt;
        auto s2 = two.second ? std::optional<std::string_view>(*two.second) : std::nullopt;
        EXPECT_NE(request(one.first, s1), request(two.first, s2)) << one.first << " vs " << two.first;
    }
    // Names that can only be told apart from others by dropping them are refused.
    for (std::string name : {"", ".", ".."}) {
        try {
            vault_item_key(name, std::nullopt);
            ADD_FAILURE() << "accepted [" << name << "]";
        } catch (const AppError& e) {
            EXPECT_EQ(e.text(), "invalid argument: vault item name is invalid");
        }
    }
    // A name longer than any a user gives is refused before anything is stored.
    EXPECT_EQ(vault_item_key(std::string(256, 'n'), std::nullopt), "qvx-sec://vault/" + std::string(256, 'n'));
    for (std::string name : {std::string(257, 'n'), std::string(10'000'000, 'n')}) {
        try {
            vault_item_key(name, std::nullopt);
            ADD_FAILURE() << "accepted a name of " << name.size() << " bytes";
        } catch (const AppError& e) {
            EXPECT_EQ(e.text(), "invalid argument: vault item name is longer than 256 bytes");
        }
    }
    // A plain name keeps the request an unencoded key gave, so items saved before stay readable.
    EXPECT_EQ(request("ci token", std::nullopt),
              build_credential_request("qvx-sec://vault/ci token", VAULT_LABEL, std::nullopt));
}

TEST(VaultState, WireForm) {
    EXPECT_EQ(to_json(VaultState{}), R"({"locked":false,"idle_minutes":0,"last_activity_ms":0})");
    EXPECT_EQ(to_json(VaultState{true, 4294967295u, 1765000000123}),
              R"({"locked":true,"idle_minutes":4294967295,"last_activity_ms":1765000000123})");
}

}  // namespace
}  // namespace qm::credentials
