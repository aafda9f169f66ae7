#pragma once
// A real repository in a private HOME and one scripted model (the Ollama provider, which needs no
// key) for the commit box's proposal features: answers are queued per test, and every request the
// model was sent is kept.
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "capture.hpp"
#include "core/call/call.hpp"
#include "features/ai/audit_log.hpp"
#include "features/ai/providers/provider.hpp"
#include "git_repo.hpp"
#include "../scripted_provider.hpp"
#include "temp_env.hpp"

namespace qm::test {

class CommitProposalsTest : public ::testing::Test {
protected:
    TempEnv env_;
    TempDir dir_{"qm-proposals"};
    GitRepo repo_{dir_.path() / "repo"};
    ScriptedProvider model_{answering(ai::ProviderKind::ollama, "")};
    ai::ProviderOverride installed_{ai::ProviderKind::ollama, model_};

    std::string repo_path() const { return repo_.path().string(); }

    // Writes the files and commits them all as the base history.
    void commit_base(const std::vector<std::pair<std::string, std::string>>& files) const {
        for (const auto& [path, content] : files) repo_.write(path, content);
        repo_.git({"add", "-A"});
        repo_.git({"commit", "-q", "-m", "base"});
    }

    // The model's answer to the next request.
    void answer(std::string text) { model_.queue(answering(ai::ProviderKind::ollama, std::move(text))); }

    // The request record every proposal command takes, with the repository and the provider.
    call::Json req(call::Json extra = call::Json::object()) const {
        call::Json r = {{"repo", repo_path()}, {"provider", "ollama"}};
        r.update(extra);
        return call::Json{{"req", r}};
    }

    // The request the model was sent last (an empty one when none was sent).
    ai::CompletionRequest last_request() const {
        auto seen = model_.seen();
        EXPECT_FALSE(seen.empty());
        return seen.empty() ? ai::CompletionRequest{} : seen.back().request;
    }

    // The lines git prints for a listing, as a set.
    std::set<std::string> git_lines(const std::vector<std::string>& args) const {
        std::set<std::string> lines;
        std::istringstream in(repo_.git(args));
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) lines.insert(line);
        return lines;
    }

    // A successful answer's audit id names an entry of the audit log written for this feature.
    void expect_audited(const call::Json& answer, const std::string& feature) const {
        auto entries = ai::ai_audit_log().recent(10);
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(answer["audit_id"], entries[0].audit_id);
        EXPECT_EQ(entries[0].feature, feature);
        EXPECT_EQ(entries[0].repo, repo_path());
        EXPECT_EQ(answer["provider"], "ollama");
    }
};

}  // namespace qm::test
