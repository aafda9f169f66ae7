// What a bridge client may receive: the scrubbing of reply values and texts, the forge token
// mask, and the shared reply forms with their statuses.
#include "features/bridge/routes/replies.hpp"

#include <gtest/gtest.h>

#include "core/config/app_config.hpp"
#include "core/error/app_error.hpp"
#include "recording_app.hpp"

namespace qm::bridge {
namespace {
using nlohmann::json;

const std::string kPat = "ghp_" + std::string(36, 'Z');

TEST(ReplyScrub, TextsLoseUrlCredentialsAndSecrets) {
    EXPECT_EQ(redact_bridge_text("plain words"), "plain words");
    EXPECT_EQ(redact_bridge_text("fatal: https://alice:hunter2@git.example.com/r.git not found"),
              "fatal: https://git.example.com/r.git not found");
    EXPECT_EQ(redact_bridge_text("key " + kPat), "key [REDACTED:GITHUB_PAT]");
    // No "://": the text goes to the secret patterns unchanged by the URL step.
    EXPECT_EQ(redact_bridge_text("alice:hunter2@host"), "alice:hunter2@host");
}

TEST(ReplyScrub, SecretMembersAreEmptiedAndEverythingElseScrubbed) {
    json value = {
        {"token", "abc"},
        {"Token", "x " + kPat},
        {"password", 5},
        {"secret", {{"inner", "https://u:p@h.example/"}}},
        {"api_key", nullptr},
        {"list", {kPat, {{"access_token", "t"}, {"private_key", "k"}, {"refresh_token", ""}}}},
        {"image", {{"encoding", "base64"}, {"data", kPat}, {"note", kPat}}},
        {"other", {{"encoding", "BASE64"}, {"data", kPat}}},
        {"n", 3},
        {"b", true},
    };
    redact_json_value(value);
    EXPECT_EQ(value["token"], "");
    EXPECT_EQ(value["Token"], "x [REDACTED:GITHUB_PAT]") << "names compare exactly";
    EXPECT_EQ(value["password"], 5);
    EXPECT_EQ(value["secret"]["inner"], "https://h.example/");
    EXPECT_EQ(value["api_key"], nullptr);
    EXPECT_EQ(value["list"][0], "[REDACTED:GITHUB_PAT]");
    EXPECT_EQ(value["list"][1], (json{{"access_token", ""}, {"private_key", ""}, {"refresh_token", ""}}));
    EXPECT_EQ(value["image"]["data"], kPat) << "window images pass whole";
    EXPECT_EQ(value["image"]["note"], "[REDACTED:GITHUB_PAT]");
    EXPECT_EQ(value["other"]["data"], "[REDACTED:GITHUB_PAT]");
    EXPECT_EQ(value["n"], 3);
    EXPECT_EQ(value["b"], true);
}

TEST(ReplyScrub, ForgeHostTokensBecomeAFlag) {
    json hosts = json::array({{{"host", "a"}, {"kind", "gitea"}, {"token", ""}},
                              {{"host", "b"}, {"kind", "github"}, {"has_token", true}},
                              {{"host", "c"}, {"kind", "gitlab"}, {"token", "glpat-secret"}, {"has_token", false}},
                              "just text"});
    mask_forge_host_tokens(hosts);
    EXPECT_EQ(hosts[0], (json{{"host", "a"}, {"kind", "gitea"}, {"token", nullptr}, {"has_token", false}}));
    EXPECT_EQ(hosts[1], (json{{"host", "b"}, {"kind", "github"}, {"token", nullptr}, {"has_token", true}}));
    EXPECT_EQ(hosts[2], (json{{"host", "c"}, {"kind", "gitlab"}, {"token", nullptr}, {"has_token", true}}));
    EXPECT_EQ(hosts[3], "just text");
    json object = {{"token", "t"}};
    mask_forge_host_tokens(object);
    EXPECT_EQ(object, (json{{"token", "t"}})) << "only a list is masked";
}

TEST(SharedReplies, StatusesAndTexts) {
    EXPECT_EQ(mcp_text_error_reply("bad /path here"), (BridgeReply{400, {{"ok", false}, {"error", "bad /path here"}}}));
    BridgeReply internal = mcp_internal_error_reply(AppError::io("open https://u:p@h.example/x failed at /home/u/secret"));
    EXPECT_EQ(internal.status, 500);
    const std::string text = internal.body["error"];
    EXPECT_EQ(text.find("u:p@"), std::string::npos) << text;
    EXPECT_EQ(text.find("/home/u"), std::string::npos) << text;

    struct Row {
        const char* text;
        int status;
    };
    const Row ai[] = {{"could not resolve the model", 400}, {"Could not resolve the model", 500},
                      {"repo is empty", 400},              {"no staged changes to describe", 400},
                      {"unknown provider `x`", 400},       {"the provider timed out badly", 500}};
    for (const Row& r : ai) {
        BridgeReply reply = mcp_ai_error_reply("ai_commit_generate", AppError::other(r.text));
        EXPECT_EQ(reply.status, r.status) << r.text;
        EXPECT_EQ(reply.body["feature"], "ai_commit_generate");
        EXPECT_EQ(reply.body["ok"], false);
    }
    // The phrase is looked for in the raw text, before the "invalid argument: " prefix is shown.
    EXPECT_EQ(mcp_ai_error_reply("f", AppError::invalid("x")).status, 400);

    EXPECT_EQ(mcp_result_reply(AppError::invalid("Mmm message")),
              (BridgeReply{400, {{"ok", false}, {"error", "Mmm message"}}}));
    EXPECT_EQ(mcp_result_reply(AppError::repo_not_found("/r/x")), (BridgeReply{400, {{"ok", false}, {"error", "/r/x"}}}));
    EXPECT_EQ(mcp_result_reply(AppError::other("the template service failed")).status, 500);
    EXPECT_EQ(mcp_result_reply(json::array({{{"id", "mit"}}})).body, (json{{"ok", true}, {"result", {{{"id", "mit"}}}}}));
    EXPECT_EQ(mcp_result_error_reply("no such destination").status, 400);
}

TEST(SharedReplies, TheConfigurationGoesOutWithoutForgeTokens) {
    state::AppConfig config = state::default_app_config();
    config.forge_hosts = {{.host = "git.example.com", .kind = state::ForgeKind::gitea, .has_token = false, .token = "s3cret"},
                          {.host = "gh.example.com", .kind = state::ForgeKind::github, .has_token = true, .token = std::nullopt}};
    BridgeReply reply = mcp_config_reply(config);
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body["ok"], true);
    const json& hosts = reply.body["config"]["forge_hosts"];
    EXPECT_EQ(hosts[0], (json{{"host", "git.example.com"}, {"kind", "gitea"}, {"has_token", true}, {"token", nullptr}}));
    EXPECT_EQ(hosts[1], (json{{"host", "gh.example.com"}, {"kind", "github"}, {"has_token", true}, {"token", nullptr}}));
    EXPECT_EQ(reply.body.dump().find("s3cret"), std::string::npos);
    EXPECT_TRUE(reply.body["config"].contains("telemetry_enabled"));
}

TEST(SharedReplies, CommitStyleAndAppHandle) {
    using S = ai::CommitStyle;
    const std::pair<std::optional<std::string>, S> rows[] = {
        {std::nullopt, S::conventional_commits}, {"GitMoji", S::gitmoji}, {"EMOJI", S::gitmoji},
        {"None", S::plain},                      {"plain", S::plain},    {" plain", S::conventional_commits},
        {"custom", S::custom},                   {"conventional", S::conventional_commits}, {"", S::conventional_commits}};
    for (const auto& [text, style] : rows) EXPECT_EQ(parse_commit_style(text), style) << text.value_or("<none>");

    McpStateInner state;
    EXPECT_EQ(mcp_app_handle(state).error(), "app handle not attached yet");
    state.app_handle = std::make_shared<test::RecordingApp>();
    EXPECT_EQ(mcp_app_handle(state).value(), state.app_handle);
}

}  // namespace
}  // namespace qm::bridge
