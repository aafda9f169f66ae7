// The end-of-day digest and the standup: which commits and states of the repositories make which
// lines (the window's edge, the caps, a detached head, the blocked order), the texts around them,
// and through the commands with real repositories found through the settings and a scripted
// provider that polishes the text, or fails and leaves it as built.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "command_call.hpp"
#include "features/ai/providers/provider.hpp"
#include "features/ai/workflow/day_reports.hpp"
#include "git_repo.hpp"
#include "../scripted_provider.hpp"
#include "temp_env.hpp"

namespace qm::test {
namespace {

namespace fs = std::filesystem;
using K = ai::ProviderKind;

constexpr std::int64_t kNow = 1'800'000'000;

git::CommitInfo commit(std::string summary, std::int64_t age) {
    git::CommitInfo c;
    c.short_oid = "abc1234";
    c.summary = std::move(summary);
    c.timestamp = kNow - age;
    return c;
}

git::RepoStatus status(std::uint32_t ahead, std::uint32_t behind, git::DirtyCounts dirty, bool detached = false) {
    git::RepoStatus s;
    s.branch = detached ? std::optional<std::string>("HEAD") : std::optional<std::string>("main");
    s.detached = detached;
    s.ahead = ahead;
    s.behind = behind;
    s.dirty = dirty;
    return s;
}

const std::string kEmptyDigest =
    "# End of Day\n\n## Shipped\n- nothing shipped today\n\n## Pending review\n- none\n\n## Failed CI / blockers\n- none\n";
const std::string kEmptySlack =
    "*Yesterday*\n- (no commits in window)\n\n*Today*\n- (clean trees, picking up new work)\n\n*Blocked*\n- none\n";

TEST(DayReports, TheWindowAndTheLines) {
    const std::vector<ai::RepoActivity> repos = {
        {"alpha",
         std::vector{commit("edge", 86400), commit("too old", 86401), commit("a day and a half", 129600),
                     commit("older still", 129601)},
         status(2, 3, {1, 1, 1, 2})},
        {"beta", std::nullopt, status(0, 0, {0, 4, 0, 0}, true)},
        {"gamma", std::vector{commit("fresh", 1)}, std::nullopt},
    };
    const ai::EodDigest d = ai::eod_local_digest(repos, kNow);
    EXPECT_EQ(d.shipped, (std::vector<std::string>{"[alpha] edge (abc1234)", "[gamma] fresh (abc1234)"}));
    EXPECT_EQ(d.pending_review, (std::vector<std::string>{"[alpha] 2 commits ahead waiting on push/review"}));
    EXPECT_EQ(d.failed_ci, (std::vector<std::string>{"[alpha] 2 conflicts pending"}));
    EXPECT_EQ(d.markdown,
              "# End of Day\n\n## Shipped\n- [alpha] edge (abc1234)\n- [gamma] fresh (abc1234)\n\n## Pending review\n- "
              "[alpha] 2 commits ahead waiting on push/review\n\n## Failed CI / blockers\n- [alpha] 2 conflicts pending\n");

    const ai::StandupDraft s = ai::standup_local_draft(repos, kNow);
    EXPECT_EQ(s.did_yesterday, (std::vector<std::string>{"[alpha] edge", "[alpha] too old", "[alpha] a day and a half",
                                                         "[gamma] fresh"}));
    EXPECT_EQ(s.doing_today, (std::vector<std::string>{"[alpha] in-progress on main (3 files)",
                                                       "[beta] in-progress on (detached) (4 files)"}));
    EXPECT_EQ(s.blocked_by,
              (std::vector<std::string>{"[alpha] 2 conflict(s) pending", "[alpha] 3 commits behind upstream"}));
    EXPECT_TRUE(s.slack_block.starts_with("*Yesterday*\n- [alpha] edge\n")) << s.slack_block;
    EXPECT_TRUE(s.linear_block.starts_with("## Yesterday\n- [alpha] edge\n")) << s.linear_block;
    EXPECT_NE(s.linear_block.find("\n## Today\n- [alpha] in-progress on main (3 files)\n"), std::string::npos);

    // A label inside a summary is rewritten too.
    const ai::StandupDraft labelled = ai::standup_local_draft({{"r", std::vector{commit("fix *Today* view", 5)}, std::nullopt}}, kNow);
    EXPECT_NE(labelled.linear_block.find("- [r] fix ## Today view\n"), std::string::npos);
}

TEST(DayReports, CapsApplyAfterAllRepositories) {
    std::vector<git::CommitInfo> many;
    for (int i = 0; i < 30; ++i) many.push_back(commit(fmt::format("c{}", i), 10));
    std::vector<ai::RepoActivity> repos;
    for (int r = 0; r < 12; ++r)
        repos.push_back({fmt::format("r{:02}", r), many, status(1, 1, {1, 0, 0, 1})});
    const ai::EodDigest d = ai::eod_local_digest(repos, kNow);
    EXPECT_EQ(d.shipped.size(), 20u);
    EXPECT_EQ(d.shipped.back(), "[r00] c19 (abc1234)");
    EXPECT_EQ(d.pending_review.size(), 10u);
    EXPECT_EQ(d.failed_ci.back(), "[r09] 1 conflicts pending");
    const ai::StandupDraft s = ai::standup_local_draft(repos, kNow);
    EXPECT_EQ(s.did_yesterday.size(), 15u);
    EXPECT_EQ(s.doing_today.size(), 10u);
    EXPECT_EQ(s.blocked_by.size(), 10u);
    EXPECT_EQ(s.blocked_by[1], "[r00] 1 commits behind upstream");
    EXPECT_EQ(ai::eod_local_digest({}, kNow).markdown, kEmptyDigest);
}

class DayReportCommands : public ::testing::Test {
protected:
    DayReportCommands() {
        fs::create_directories(root());
        write_file(env_.program_config_dir() / "config.toml",
                   fmt::format("roots = [\"{}\"]\nextra_paths = []\nmax_depth = 2\nrefresh_interval_secs = 60\n"
                               "auto_fetch = false\ntheme = \"dark\"\n",
                               root().string()));
    }
    fs::path root() const { return env_.root() / "work"; }

    TempEnv env_;
    ScriptedProvider ollama_{answering(K::ollama, "polished")};
    ai::ProviderOverride installed_{K::ollama, ollama_};
};

TEST_F(DayReportCommands, ReportsOfTheTrackedRepositoriesPolishedWhenAsked) {
    const Ordered empty = result("ai_eod_digest", {{"req", Ordered::object()}});
    EXPECT_EQ(empty.dump(), Ordered({{"shipped", Ordered::array()},
                                     {"pending_review", Ordered::array()},
                                     {"failed_ci", Ordered::array()},
                                     {"markdown", kEmptyDigest},
                                     {"used_provider", nullptr}})
                                .dump());
    const Ordered none = result("ai_standup_generate", {{"req", Ordered::object()}});
    EXPECT_EQ(none["slack_block"], kEmptySlack);
    EXPECT_EQ(none["linear_block"],
              "## Yesterday\n- (no commits in window)\n\n## Today\n- (clean trees, picking up new work)\n\n## Blocked\n- "
              "none\n");

    GitRepo alpha(root() / "alpha");
    alpha.commit_file("a.txt", "1\n", "Ship the thing");
    alpha.write("b.txt", "wip\n");
    GitRepo beta(root() / "beta");
    beta.commit_file("b.txt", "1\n", "Other work");
    const std::string alpha_path = fs::canonical(alpha.path()).string();

    const Ordered d = result("ai_eod_digest", {{"req", {{"provider", ""}}}});
    ASSERT_EQ(d["shipped"].size(), 2u);
    EXPECT_TRUE(d["shipped"][0].get<std::string>().starts_with("[alpha] Ship the thing ("));
    EXPECT_EQ(ollama_.calls(), 0u);

    // Only the listed repository, by its canonical path; a trailing slash selects nothing.
    const Ordered s = result("ai_standup_generate", {{"req", {{"repos", {alpha_path}}}}});
    EXPECT_EQ(s["did_yesterday"], Ordered::array({"[alpha] Ship the thing"}));
    EXPECT_EQ(s["doing_today"], Ordered::array({"[alpha] in-progress on main (1 files)"}));
    EXPECT_EQ(result("ai_standup_generate", {{"req", {{"repos", {alpha_path + "/"}}}}})["did_yesterday"],
              Ordered::array());

    // Polished: the text is the model's, the lines stay as built.
    const Ordered p = result("ai_standup_generate", {{"req", {{"provider", "ollama"}, {"model", ""}}}});
    EXPECT_EQ(p["slack_block"], "polished");
    EXPECT_EQ(p["linear_block"], "polished");
    EXPECT_EQ(p["used_provider"], "ollama");
    EXPECT_EQ(p["did_yesterday"].size(), 2u);
    const ai::CompletionRequest sent = ollama_.seen().back().request;
    EXPECT_EQ(sent.model, "");
    EXPECT_EQ(sent.max_tokens, 400u);
    EXPECT_EQ(sent.messages.at(0).content, "You polish raw standup bullets. Keep brevity. No greetings. No closing line.");
    EXPECT_TRUE(sent.messages.at(1).content.starts_with(
        "Tighten this standup into 3 bullets per section (Did, Doing, Blocked). Keep it factual; no fluff.\n\n*Yesterday*\n"));

    const Ordered e = result("ai_eod_digest", {{"req", {{"provider", "ollama"}}}});
    EXPECT_EQ(e["markdown"], "polished");
    EXPECT_EQ(ollama_.seen().back().request.max_tokens, 500u);
    EXPECT_EQ(ollama_.seen().back().request.messages.at(1).content.substr(0, 25), "# End of Day\n\n## Shipped\n");

    // A failing model leaves the report as built; an unknown id fails.
    ollama_.queue(failing(ai::AiError::http(500, "down")));
    const Ordered kept = result("ai_eod_digest", {{"req", {{"provider", "ollama"}}}});
    EXPECT_TRUE(kept["markdown"].get<std::string>().starts_with("# End of Day\n"));
    EXPECT_EQ(kept["used_provider"], nullptr);
    EXPECT_EQ(failure("ai_eod_digest", {{"req", {{"provider", "Ollama"}}}}), "invalid argument: unknown provider");
    EXPECT_EQ(failure("ai_standup_generate", {{"req", {{"provider", "nope"}}}}), "invalid argument: unknown provider");
}

}  // namespace
}  // namespace qm::test
