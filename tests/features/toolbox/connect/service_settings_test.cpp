// The connection settings and the toolbox's secrets in a real keyring: the settings screen's
// commands through the headless driver, the move of items an earlier version stored, that no file
// ever holds a secret, what a locked vault refuses, and two processes saving settings at once.
#include <chrono>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "child_processes.hpp"
#include "core/call/call.hpp"
#include "core/config/bound_secret.hpp"
#include "core/config/os_store.hpp"
#include "core/config/vault.hpp"
#include "cred_env.hpp"
#include "features/toolbox/commands/secret_commands.hpp"
#include "features/toolbox/connect/service_settings.hpp"
#include "invoke.hpp"

namespace qm::toolbox {
namespace {
namespace fs = std::filesystem;
using Ordered = nlohmann::ordered_json;

std::optional<std::string> stored(const std::string& item) {
    auto c = credentials::os_credential_get("qvx-sec://vault/" + item, "quillmoor");
    return c ? std::optional(c->password) : std::nullopt;
}

class ServiceSettings : public ::testing::Test {
protected:
    fs::path folder() { return cred_.env().program_config_dir(); }
    // Every file under the configuration folder that holds `secret`.
    std::vector<std::string> files_holding(const std::string& secret) {
        std::vector<std::string> found;
        for (const auto& e : fs::recursive_directory_iterator(cred_.env().config_home()))
            if (e.is_regular_file() && test::read_file(e.path()).find(secret) != std::string::npos)
                found.push_back(e.path().string());
        return found;
    }
    test::CredEnv cred_;
};

TEST_F(ServiceSettings, AnEmptyStoreListsTheFourteenProvidersAndWritesNothing) {
    const auto started = std::chrono::steady_clock::now();
    const auto got = test::invoke("service_connection_list_all");
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    std::printf("service_connection_list_all took %lld ms\n", static_cast<long long>(took.count()));
    ASSERT_EQ(got.exit_code, 0) << got.value;
    std::vector<std::string> keys;
    for (const auto& [key, value] : got.value.items()) {
        keys.push_back(key);
        EXPECT_EQ(value.dump(), R"({"configured":false,"project":null,"base_url":null,"extra":null})") << key;
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"asana", "bitbucket", "clickup", "discord", "google-calendar", "jira",
                                              "mattermost", "monday", "ms-teams", "notion", "outlook-365", "rocketchat",
                                              "telegram", "trello"}));
    EXPECT_FALSE(fs::exists(folder() / "toolbox-trackers.json"));
}

TEST_F(ServiceSettings, SettingsAndTokensAreKeptApartAndTheTokenOnlyInTheKeyring) {
    auto ok = [](const std::string& name, const Ordered& args) {
        auto got = test::invoke(name, args);
        EXPECT_EQ(got.exit_code, 0) << name << ": " << got.value;
        return got.value.dump();
    };
    EXPECT_EQ(ok("service_connection_set_config", {{"provider", "jira"}, {"project", "ABC"}, {"baseUrl", "https://j.example"}}),
              R"({"configured":false,"project":"ABC","base_url":"https://j.example","extra":null})");
    EXPECT_EQ(ok("service_connection_set_token", {{"provider", "jira"}, {"token", "  sekret-token-1 \n"}}), "null");
    // Kept byte for byte, with the origin of the site it was saved for beside it.
    EXPECT_EQ(stored("service:jira"), "sekret-token-1");
    auto bound = credentials::bound_credential_get("qvx-sec://vault/service:jira", "quillmoor");
    ASSERT_TRUE(bound);
    EXPECT_EQ(credentials::unbind_secret(bound->password, "https://j.example"), "sekret-token-1");
    EXPECT_EQ(ok("service_connection_status", {{"provider", "jira"}}),
              R"({"configured":true,"project":"ABC","base_url":"https://j.example","extra":null})");
    // Only the provider: its settings are cleared, the token stays.
    EXPECT_EQ(ok("service_connection_set_config", {{"provider", "jira"}}),
              R"({"configured":true,"project":null,"base_url":null,"extra":null})");
    // Any other key is kept and listed as stored; a key with a slash stays its own item.
    ok("service_connection_set_config", {{"provider", "gitlab"}, {"extra", ""}});
    ok("service_connection_set_token", {{"provider", "a/b"}, {"token", "other-secret"}});
    EXPECT_EQ(stored("service:a%2Fb"), "other-secret");
    const auto all = Ordered::parse(ok("service_connection_list_all", Ordered::object()));
    EXPECT_EQ(all.at("gitlab").dump(), R"({"configured":false,"project":null,"base_url":null,"extra":""})");
    EXPECT_TRUE(all.at("jira").at("configured").get<bool>());
    EXPECT_TRUE(all.at("a/b").at("configured").get<bool>());
    ok("automation_secret_set", {{"key", "HOOK"}, {"value", "hook-secret-2"}});
    EXPECT_EQ(stored("service:secret:HOOK"), "hook-secret-2");

    for (const char* secret : {"sekret-token-1", "other-secret", "hook-secret-2"})
        EXPECT_EQ(files_holding(secret), std::vector<std::string>{}) << secret;

    // A blank token removes it and records the connection as not configured.
    EXPECT_EQ(ok("service_connection_set_token", {{"provider", "jira"}, {"token", "   "}}), "null");
    EXPECT_EQ(stored("service:jira"), std::nullopt);
    EXPECT_EQ(ok("service_connection_status", {{"provider", "jira"}}),
              R"({"configured":false,"project":null,"base_url":null,"extra":null})");
}

TEST_F(ServiceSettings, ItemsOfAnEarlierVersionMoveOnFirstUse) {
    credentials::os_credential_store("qvx-sec://vault/z9i:jira", "quillmoor", "old-token");
    credentials::os_credential_store("qvx-sec://vault/z9i:secret:LEGACY", "quillmoor", "old-hook");
    EXPECT_EQ(test::invoke("service_connection_status", Ordered{{"provider", "jira"}}).value.dump(),
              R"({"configured":true,"project":null,"base_url":null,"extra":null})");
    EXPECT_EQ(stored("service:jira"), "old-token");
    EXPECT_EQ(stored("z9i:jira"), std::nullopt);
    EXPECT_EQ(test::invoke("automation_secret_exists", Ordered{{"key", "LEGACY"}}).value.dump(), "true");
    EXPECT_EQ(stored("service:secret:LEGACY"), "old-hook");
    EXPECT_EQ(stored("z9i:secret:LEGACY"), std::nullopt);
}

// Runs a body with JSON arguments as its wrapper does and answers its answer's text.
std::string answer_of(call::BodyFn body, const char* name, call::Json args) {
    call::Call call{name, call::Payload(std::move(args)), nullptr, nullptr};
    try {
        auto wire = body(call).wire();
        return wire ? *wire : "<" + wire.error() + ">";
    } catch (const AppError& e) {
        return e.text();
    }
}

TEST_F(ServiceSettings, ALockedVaultRefusesReadsAndMovesNothingUntilAWrite) {
    credentials::os_credential_store("qvx-sec://vault/z9i:trello", "quillmoor", "old-token");
    credentials::process_vault().mark_locked_for_tests();
    using toolbox::commands::automation_secret_exists;
    using toolbox::commands::automation_secret_set;
    EXPECT_EQ(answer_of(automation_secret_exists, "automation_secret_exists", {{"key", "NEVER-SET"}}), "vault is locked");
    // The legacy item cannot be read, so it stays where it is and the provider reads as not
    // configured.
    EXPECT_FALSE(toolbox_service_config("trello").configured);
    EXPECT_EQ(stored("z9i:trello"), "old-token");
    // A write still goes through and unlocks.
    EXPECT_EQ(answer_of(automation_secret_set, "automation_secret_set", {{"key", "K"}, {"value", " v "}}), "null");
    EXPECT_EQ(answer_of(automation_secret_exists, "automation_secret_exists", {{"key", "K"}}), "true");
    EXPECT_TRUE(toolbox_service_config("trello").configured);
    EXPECT_EQ(stored("z9i:trello"), std::nullopt);
}

TEST_F(ServiceSettings, TwoProcessesConfiguringTwoProvidersAtOnceKeepBoth) {
    constexpr int kRounds = 5;
    const int ok = test::run_in_children(2, [](int i) {
        const std::string provider = i == 0 ? "jira" : "asana";
        for (int round = 0; round < kRounds; ++round)
            service_connection_set_config(provider, provider + "-" + std::to_string(round), std::nullopt, std::nullopt);
    });
    EXPECT_EQ(ok, 2);
    const TrackerConfigStore store = toolbox_trackers_load();
    ASSERT_TRUE(store.configs.contains("jira"));
    ASSERT_TRUE(store.configs.contains("asana"));
    EXPECT_EQ(store.configs.at("jira").project, "jira-4");
    EXPECT_EQ(store.configs.at("asana").project, "asana-4");
}

}  // namespace
}  // namespace qm::toolbox
