#pragma once
// The commit box's helpers on messages (rewording, lint, inline suggestions) against a real
// repository and a scripted model: their commands called as the window calls them, and what one
// request sent checked against the feature's values.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commit_proposals_fixture.hpp"

namespace qm::test {

class CommitAssistFixture : public CommitProposalsTest {
protected:
    using Json = call::Json;

    CaptureResponder::Answer run(const char* name, call::BodyFn body, Json req) {
        return call_body(name, body, Json{{"req", std::move(req)}});
    }
    // The request record with this repository and the scripted provider, and `extra`.
    Json base(Json extra = Json::object()) const {
        Json r = {{"repo", repo_path()}, {"provider", "ollama"}};
        r.update(extra);
        return r;
    }
    static std::string error_text(const CaptureResponder::Answer& r) {
        EXPECT_FALSE(r.ok);
        return r.value.is_string() ? r.value.get<std::string>() : r.value.dump();
    }

    // The next answer, naming `model` whatever model was asked for.
    void answer_as(const std::string& model, const std::string& text) {
        model_.queue([=](const ai::CompletionRequest&, const ai::ProviderCallSettings&) -> ai::CompletionResult {
            return ai::provider_response(ai::ProviderKind::ollama, model, text, {1, 1, 2}, 1);
        });
    }

    // The feature's request values, and its system prompt as the first of its two messages.
    struct Sent {
        const char* feature;
        std::uint32_t max_tokens;
        float temperature;
        std::optional<std::vector<std::string>> stop;
        std::optional<std::string> repo;
        const char* system;
    };
    static void expect_sent(const ai::CompletionRequest& sent, const Sent& expected) {
        EXPECT_EQ(sent.feature, expected.feature);
        EXPECT_EQ(sent.max_tokens, expected.max_tokens);
        EXPECT_EQ(sent.temperature, expected.temperature);
        EXPECT_EQ(sent.stop, expected.stop);
        EXPECT_EQ(sent.repo, expected.repo);
        EXPECT_EQ(sent.template_id, std::nullopt);
        ASSERT_EQ(sent.messages.size(), 2u);
        EXPECT_EQ(sent.messages[0].role, "system");
        EXPECT_EQ(sent.messages[0].content, expected.system);
        EXPECT_EQ(sent.messages[1].role, "user");
    }
};

}  // namespace qm::test
