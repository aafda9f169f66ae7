#pragma once
// What the review, conflict, release-note and changelog tests share: a private HOME (so the AI
// data folder, the audit and the model picker are the test's own), a scripted local model
// provider that needs no key, and a repository folder.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "features/ai/completion_result.hpp"
#include "features/ai/provider_models_records.hpp"
#include "features/ai/providers/provider.hpp"
#include "git_repo.hpp"
#include "../scripted_provider.hpp"
#include "temp_env.hpp"

namespace qm::test {

class ReviewFeatureTest : public ::testing::Test {
protected:
    ReviewFeatureTest()
        : provider_(answering(ai::ProviderKind::ollama, "{}")), installed_(ai::ProviderKind::ollama, provider_) {
        ai::forget_provider_models();
    }
    ~ReviewFeatureTest() override { ai::forget_provider_models(); }

    // The next answer of the model.
    void answer(std::string text) { provider_.queue(answering(ai::ProviderKind::ollama, std::move(text))); }
    // The only request the model saw.
    ai::CompletionRequest only_request() const {
        auto seen = provider_.seen();
        EXPECT_EQ(seen.size(), 1u);
        return seen.empty() ? ai::CompletionRequest() : seen.back().request;
    }
    const std::string& system_of(const ai::CompletionRequest& r) const { return r.messages.at(0).content; }
    const std::string& user_of(const ai::CompletionRequest& r) const { return r.messages.at(1).content; }

    std::filesystem::path repo_dir() const { return env_.root() / "repo"; }

    TempEnv env_;
    ScriptedProvider provider_;
    ai::ProviderOverride installed_;
};

}  // namespace qm::test
