// The AI commit message commands as the front end calls them, against a real repository and a
// scripted provider: defaults, the answer's keys, refusals before any request, sanitised engine
// errors; and one generation end to end through quillmoor-invoke against a fake Ollama service,
// with a secret in the staged diff kept out of the request and of every file the program wrote.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "../scripted_provider.hpp"
#include "command_call.hpp"
#include "fake_ai_server.hpp"
#include "features/ai/providers/provider.hpp"
#include "git_repo.hpp"
#include "invoke.hpp"
#include "temp_env.hpp"

namespace qm::test {
namespace {

namespace fs = std::filesystem;
using ai::ProviderKind;

class CommitMessageCommands : public ::testing::Test {
protected:
    TempEnv env_;
    fs::path dir_ = fs::canonical(env_.root());
    GitRepo repo_{dir_ / "repo"};
    std::string path_ = repo_.path().string();
    ScriptedProvider ollama_{answering(ProviderKind::ollama, "fix: handle the empty list.\n\nIt crashed.")};
    ai::ProviderOverride installed_{ProviderKind::ollama, ollama_};

    void stage(const std::string& file, const std::string& content) {
        repo_.write(file, content);
        repo_.git({"add", file});
    }
};

TEST_F(CommitMessageCommands, GenerateWithOnlyRepoAndProviderTakesEveryDefault) {
    repo_.commit_file("a.txt", "a\n", "base");
    stage("a.txt", "b\n");
    const Wire wire = call("ai_commit_generate", {{"req", {{"repo", path_}, {"provider", "ollama"}}}});
    ASSERT_TRUE(wire.ok) << wire.text;
    const Ordered answer = wire.value();
    EXPECT_EQ(keys_of(answer),
              (std::vector<std::string>{"subject", "body", "footers", "provider", "model", "audit_id"}));
    EXPECT_EQ(answer["subject"], "fix: handle the empty list");
    EXPECT_EQ(answer["body"], "It crashed.");
    EXPECT_EQ(answer["footers"], Ordered::array());
    EXPECT_EQ(answer["provider"], "ollama");
    EXPECT_EQ(answer["model"], "llama3.1:8b");
    EXPECT_FALSE(answer["audit_id"].get<std::string>().empty());

    ASSERT_EQ(ollama_.calls(), 1u);
    const std::string user = ollama_.seen()[0].request.messages.at(1).content;
    EXPECT_TRUE(user.starts_with("Follow Conventional Commits"));
    EXPECT_EQ(user.find("Related issue context"), std::string::npos);
    EXPECT_EQ(user.find("Recent authors"), std::string::npos);
    EXPECT_TRUE(user.ends_with("\n\nStaged diff:\n--- a.txt ---\n-a\n+b\n\n"));
}

TEST_F(CommitMessageCommands, FromIssueSendsTheIssueAsContext) {
    stage("a.txt", "a\n");
    const Ordered answer =
        result("ai_commit_from_issue", {{"req",
                                         {{"repo", path_},
                                          {"provider", "ollama"},
                                          {"style", "plain"},
                                          {"issue_id", "#12"},
                                          {"issue_title", " Empty list crash "},
                                          {"issue_description", "Steps: open an empty list."}}}});
    EXPECT_EQ(answer["subject"], "fix: handle the empty list");
    const std::string user = ollama_.seen().at(0).request.messages.at(1).content;
    EXPECT_TRUE(user.starts_with("Plain imperative subject"));
    EXPECT_NE(user.find("(use it for the body):\nIssue #12: Empty list crash\n\nSteps: open an empty list.\n\nStaged"),
              std::string::npos);
}

TEST_F(CommitMessageCommands, RefusalsComeBeforeAnyRequest) {
    stage("a.txt", "a\n");
    struct Case {
        const char* name;
        Ordered args;
        std::string contains;
    };
    const Case cases[] = {
        {"ai_commit_generate", Ordered::object(), "req"},
        {"ai_commit_generate", {{"req", {{"repo", path_}}}}, "missing field `provider`"},
        {"ai_commit_generate", {{"req", {{"repo", path_}, {"provider", "ollama"}, {"style", "Plain"}}}},
         "unknown variant `Plain`, expected one of `conventional_commits`, `gitmoji`, `plain`, `custom`"},
        {"ai_commit_generate", {{"req", {{"repo", path_}, {"provider", "llama"}}}},
         "invalid argument: unknown provider `llama`"},
        {"ai_commit_from_issue",
         {{"req", {{"repo", path_}, {"provider", "llama"}, {"issue_id", "1"}, {"issue_title", " "},
                   {"issue_description", ""}}}},
         "invalid argument: issue title and description are both empty"},
        {"ai_commit_from_issue", {{"req", {{"repo", path_}, {"provider", "ollama"}, {"issue_id", "1"}}}},
         "missing field `issue_title`"},
    };
    for (const Case& c : cases) EXPECT_NE(failure(c.name, c.args).find(c.contains), std::string::npos) << c.args;

    repo_.git({"reset", "-q"});  // nothing staged now
    EXPECT_EQ(failure("ai_commit_generate", {{"req", {{"repo", path_}, {"provider", "ollama"}}}}),
              "invalid argument: no staged changes to summarize");
    EXPECT_EQ(ollama_.calls(), 0u);
}

TEST_F(CommitMessageCommands, EngineErrorsReachTheWindowSanitised) {
    stage("a.txt", "a\n");
    ollama_.queue(failing(ai::AiError::http(
        502, "bad gateway at https://api.example.com/v1/chat for request 123e4567-e89b-12d3-a456-426614174000")));
    ollama_.queue(failing(ai::AiError::budget("daily token limit reached")));
    const std::string http = failure("ai_commit_generate", {{"req", {{"repo", path_}, {"provider", "ollama"}}}});
    EXPECT_TRUE(http.starts_with("HTTP 502: bad gateway")) << http;
    EXPECT_EQ(http.find("https://"), std::string::npos) << http;
    EXPECT_EQ(http.find("123e4567"), std::string::npos) << http;
    EXPECT_EQ(failure("ai_commit_generate", {{"req", {{"repo", path_}, {"provider", "ollama"}}}}),
              "budget exceeded: daily token limit reached");
}

TEST_F(CommitMessageCommands, GenerateEndToEndThroughTheHeadlessDriver) {
    FakeAiServer ollama_service;
    ollama_service.set_default(
        {200, R"({"message":{"content":"```\nfeat: read the key\n\nCo-Authored-By: Ann <ann@x>\n```"}})"});
    // Requests for the local Ollama address go to the fake service.
    env_.set("QVX_TEST_HOST_MAP", "127.0.0.1=127.0.0.1:" + std::to_string(ollama_service.port()));
    const std::string secret = "AKIA" + std::string(16, 'Z');
    stage("config.py", "KEY = \"" + secret + "\"\n");

    const auto got = invoke("ai_commit_generate",
                            Ordered{{"req", {{"repo", path_}, {"provider", "ollama"}, {"model", "llama3"}}}});
    ASSERT_EQ(got.exit_code, 0) << got.value;
    EXPECT_EQ(got.value["subject"], "feat: read the key");
    EXPECT_EQ(got.value["body"], "");
    EXPECT_EQ(got.value["footers"], Ordered::array({"Co-Authored-By: Ann <ann@x>"}));
    EXPECT_EQ(got.value["provider"], "ollama");
    EXPECT_EQ(got.value["model"], "llama3");

    ASSERT_EQ(ollama_service.request_count(), 1u);
    const std::string sent = ollama_service.last().body;
    EXPECT_NE(sent.find("--- config.py ---"), std::string::npos);
    EXPECT_EQ(sent.find(secret), std::string::npos);
    bool audited = false;
    for (const auto& file : fs::recursive_directory_iterator(env_.home())) {
        if (!file.is_regular_file()) continue;
        const std::string text = read_file(file.path());
        EXPECT_EQ(text.find(secret), std::string::npos) << file.path();
        if (file.path().filename() == got.value["audit_id"].get<std::string>() + ".json") audited = true;
    }
    EXPECT_TRUE(audited);
}

}  // namespace
}  // namespace qm::test
