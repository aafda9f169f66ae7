// The pull-request draft commands as the front end calls them, against a real repository and a
// scripted provider: each answer's keys in order (none carries an audit id), refusals before any
// request, and an engine error answered sanitised.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "../scripted_provider.hpp"
#include "command_call.hpp"
#include "features/ai/providers/provider.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm::test {
namespace {

namespace fs = std::filesystem;
using ai::ProviderKind;

class PrCommands : public ::testing::Test {
protected:
    PrCommands() {
        repo_.commit_file("a.txt", "a\n", "base");
        repo_.git({"checkout", "-q", "-b", "feature"});
        repo_.commit_file("src/Login.tsx", "export {}\n", "login");
    }

    Ordered input(const std::string& provider = "ollama") const {
        return {{"repo", path_}, {"base_ref", "main"}, {"source_ref", "feature"}, {"provider", provider}};
    }

    TempEnv env_;
    fs::path dir_ = fs::canonical(env_.root());
    GitRepo repo_{dir_ / "repo"};
    std::string path_ = repo_.path().string();
    ScriptedProvider ollama_{answering(ProviderKind::ollama, "42\nmedium\n- check login")};
    ai::ProviderOverride installed_{ProviderKind::ollama, ollama_};
};

TEST_F(PrCommands, EachAnswersItsRecord) {
    struct Case {
        const char* command;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {"ai_pr_description", {"title", "description", "test_plan", "screenshot_targets", "provider", "model"}},
        {"ai_pr_title", {"title", "provider", "model"}},
        {"ai_pr_test_plan", {"bullets", "provider", "model"}},
        {"ai_pr_self_review", {"findings", "passed_checks", "provider", "model"}},
        {"ai_pr_risk_score", {"score", "level", "rationale", "flagged_areas", "provider", "model"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const Ordered answer = result(c.command, {{"input", input()}});
        EXPECT_EQ(keys_of(answer), c.keys);
        EXPECT_EQ(answer["provider"], "ollama");
        EXPECT_EQ(answer["model"], "llama3.1:8b");
    }
    EXPECT_EQ(ollama_.calls(), 5u);

    const Ordered risk = result("ai_pr_risk_score", {{"input", input()}});
    EXPECT_EQ(risk, Ordered::parse(R"({"score":42,"level":"medium","rationale":"42\nmedium\n- check login",
        "flagged_areas":["auth"],"provider":"ollama","model":"llama3.1:8b"})"));
    const Ordered description = result("ai_pr_description", {{"input", input()}});
    EXPECT_EQ(description["screenshot_targets"], Ordered::array({"src/Login.tsx"}));
    EXPECT_EQ(description["title"], "Update src/Login.tsx");
}

TEST_F(PrCommands, RefusalsAndEngineErrorsAsTheUserReadsThem) {
    EXPECT_EQ(failure("ai_pr_title", {{"input", input("Ollama")}}), "invalid argument: unknown provider");
    Ordered empty_range = input();
    empty_range["source_ref"] = "main";
    EXPECT_EQ(failure("ai_pr_risk_score", {{"input", empty_range}}), "invalid argument: no diff to score");
    Ordered no_provider = input();
    no_provider.erase("provider");
    EXPECT_EQ(failure("ai_pr_self_review", {{"input", no_provider}}),
              "invalid args `input` for command `ai_pr_self_review`: missing field `provider`");
    EXPECT_EQ(ollama_.calls(), 0u);

    ollama_.queue(failing(ai::AiError::http(502, "bad gateway at https://llm.example.com/api/v1/chat")));
    const std::string text = failure("ai_pr_test_plan", {{"input", input()}});
    EXPECT_TRUE(text.starts_with("HTTP 502: bad gateway")) << text;
    EXPECT_EQ(text.find("://"), std::string::npos) << text;
}

}  // namespace
}  // namespace qm::test
