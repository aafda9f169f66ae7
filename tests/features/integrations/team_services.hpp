#pragma once
// What the Slack and issue-tracker tests share: a private world (HOME, XDG, Git configuration)
// whose vault is a real keyring (the test runs under with_keyring.sh), the fake services on
// 127.0.0.1 under the hosts the program names, and the vault emptied of every Slack and tracker
// item before each test. Commands are called through the dispatcher, their failures sanitised as
// the front end gets them.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "command_call.hpp"
#include "core/config/bound_secret.hpp"
#include "core/config/os_store.hpp"
#include "core/config/vault.hpp"
#include "cred_env.hpp"
#include "fake_forge.hpp"

namespace qm::test {

inline const std::vector<std::string> kTeamServiceItems = {
    "slack-webhook",          "slack-bot",              "github-issues",          "gitlab-issues",
    "linear",                 "tracker-github-project", "tracker-gitlab-project", "tracker-linear-project",
    "tracker-github-baseurl", "tracker-gitlab-baseurl", "tracker-linear-baseurl",
};

// The tokens the tests store, each issued by the fakes it is meant for.
inline const std::string kGithubToken = "ghp_trackerTest01";
inline const std::string kGitlabToken = "glpat-trackerTest02";
inline const std::string kLinearKey = "lin_api_trackerTest03";
inline const std::string kSlackBotToken = "xoxb-slack-test-04";

class TeamServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A write unlocks a vault an earlier test locked.
        credentials::vault_set("team-services-probe", std::nullopt, "x");
        erase("team-services-probe");
        for (const auto& item : kTeamServiceItems) erase(item);
        // Every fake takes only its own token, so one sent anywhere else is seen there.
        for (FakeForge* f : all()) f->issue_token("issued-elsewhere");
        for (FakeForge* f : {&forges_.github(), &forges_.github_enterprise()}) f->issue_token(kGithubToken);
        for (FakeForge* f : {&forges_.gitlab(), &forges_.gitlab2(), &forges_.gitlab_com()}) f->issue_token(kGitlabToken);
        forges_.linear().issue_token(kLinearKey);
        forges_.slack().issue_token(kSlackBotToken);
    }

    static void erase(const std::string& item) {
        credentials::os_credential_erase(credentials::vault_item_key(item, std::nullopt), credentials::VAULT_LABEL);
    }
    static void store(const std::string& item, const std::string& value) { credentials::vault_set(item, std::nullopt, value); }
    // The item in the bound form when a binding is kept beside it (core/config/bound_secret.hpp).
    static std::optional<std::string> bound(const std::string& item) {
        auto c = credentials::bound_credential_get(credentials::vault_item_key(item, std::nullopt),
                                                   credentials::VAULT_LABEL);
        return c ? std::optional(c->password) : std::nullopt;
    }
    // The item as the keyring holds it, nothing when there is none.
    static std::optional<std::string> stored(const std::string& item) {
        auto c = credentials::os_credential_get(credentials::vault_item_key(item, std::nullopt), credentials::VAULT_LABEL);
        return c ? std::optional(c->password) : std::nullopt;
    }

    std::vector<FakeForge*> all() {
        return {&forges_.github(),     &forges_.gitlab(),   &forges_.elsewhere(),         &forges_.github_enterprise(),
                &forges_.gitlab2(),    &forges_.slack(),    &forges_.slack_hooks(),       &forges_.gitlab_com(),
                &forges_.linear()};
    }
    // "METHOD target" of every request a fake got, in order.
    static std::vector<std::string> seen(const FakeForge& fake) {
        std::vector<std::string> out;
        for (const auto& r : fake.requests()) out.push_back(r.method + " " + r.target);
        return out;
    }
    std::size_t requests_anywhere() {
        std::size_t n = 0;
        for (FakeForge* f : all()) n += f->requests().size();
        return n;
    }
    // A token arrived where it was not meant to go.
    void expect_no_foreign_token() {
        for (FakeForge* f : all()) EXPECT_EQ(f->foreign_tokens(), std::vector<std::string>{});
    }

    CredEnv cred_;
    FakeForges forges_;
};

}  // namespace qm::test
