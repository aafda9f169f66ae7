// The pull-request features against real repositories and a scripted provider: the diff text of a
// range (cross-checked with `git diff A...B`), the working-state fallback and its budget, refs
// that look like options, what each feature sends and answers, and the order of its checks.
#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "error_text.hpp"
#include "features/ai/assist/call_frame.hpp"
#include "features/ai/assist/pr_diff.hpp"
#include "features/ai/assist/pr_risk.hpp"
#include "features/ai/assist/pr_self_review.hpp"
#include "features/ai/assist/pr_texts.hpp"
#include "features/ai/pr/pr_description.hpp"
#include "features/ai/providers/provider.hpp"
#include "git_repo.hpp"
#include "hostile_gitconfig.hpp"
#include "temp_env.hpp"
#include "../scripted_provider.hpp"

namespace qm::ai {
namespace {

namespace fs = std::filesystem;
using K = ProviderKind;
using Strings = std::vector<std::string>;

class PrFeatures : public ::testing::Test {
protected:
    PrFeatures() : repo_(dir_.path() / "repo") {}

    std::string path() const { return repo_.path().string(); }

    // main: app.py and README.md; feature (from the first commit): app.py changed and a component
    // added; main then changes README.md, which the three-dot range leaves out.
    void make_branches() {
        repo_.commit_file("README.md", "# demo\n", "start");
        repo_.commit_file("src/app.py", "def run():\n    return 1\n", "app");
        repo_.git({"checkout", "-q", "-b", "feature"});
        repo_.commit_file("src/app.py", "def run():\n    return 2\nTODO = 'retry'\n", "change app");
        repo_.commit_file("web/components/Button.tsx", "export const B = 1;\n", "button");
        repo_.git({"checkout", "-q", "main"});
        repo_.commit_file("README.md", "# demo on main\n", "main moves on");
    }

    PrInput input(std::optional<std::string> base = std::nullopt, std::optional<std::string> source = std::nullopt,
                  std::string provider = "ollama", std::optional<std::string> model = std::nullopt) const {
        return PrInput{path(), std::move(base), std::move(source), std::move(provider), std::move(model)};
    }

    test::TempEnv env_;  // also the AI data folder the completion path writes to
    test::TempDir dir_;
    test::GitRepo repo_;
};

TEST_F(PrFeatures, RangeDiffIsGitsThreeDotDiff) {
    make_branches();
    const std::string expected = repo_.git({"diff", "--no-color", "main...feature"});
    ASSERT_NE(expected.find("Button.tsx"), std::string::npos);
    ASSERT_EQ(expected.find("README"), std::string::npos);
    EXPECT_EQ(pr_diff_text(path(), "main", "feature"), expected);

    // Without a source the range ends in HEAD.
    repo_.git({"checkout", "-q", "feature"});
    EXPECT_EQ(pr_diff_text(path(), "main", std::nullopt), expected);
}

TEST_F(PrFeatures, RangeDiffIsGitsOwnPatchWhateverTheUsersDiffSettings) {
    make_branches();
    // The object ids as short as the user's settings make them; the rest as git shows it without them.
    const std::string expected = repo_.git({"-c", "core.abbrev=4", "diff", "--no-color", "main...feature"});
    test::write_hostile_gitconfig(env_.home());
    env_.set("GIT_CONFIG_GLOBAL", std::nullopt);
    const std::string diff = pr_diff_text(path(), "main", "feature");
    EXPECT_EQ(diff, expected);
    // The title of a description without one is read from the patch's names.
    EXPECT_EQ(fallback_commit_subject(diff), "Update src/app.py");
}

TEST_F(PrFeatures, WorkingStateStandsInWhenTheRangeGivesNothing) {
    repo_.commit_file("a.txt", "one\n", "a");
    repo_.commit_file("b.txt", "bee\n", "b");
    // No change at all: nothing to describe, with or without a base.
    EXPECT_EQ(pr_diff_text(path(), std::nullopt, std::nullopt), "");
    EXPECT_EQ(pr_diff_text(path(), "main", "main"), "");

    repo_.write("a.txt", "one\ntwo\n");
    repo_.git({"add", "a.txt"});
    repo_.write("a.txt", "one\ntwo\nthree\n");
    repo_.write("b.txt", "bee\nsting\n");
    repo_.write("untracked.txt", "never shown\n");
    // a.txt is staged and changed again, so it stands in both groups; b.txt only in the unstaged
    // one, with an empty staged section.
    const std::string expected =
        "--- a.txt (staged) ---\n one\n+two\n\n"
        "--- a.txt (working) ---\n one\n two\n+three\n\n"
        "--- a.txt (staged) ---\n one\n+two\n\n"
        "--- a.txt (working) ---\n one\n two\n+three\n\n"
        "--- b.txt (staged) ---\n\n"
        "--- b.txt (working) ---\n bee\n+sting\n\n";
    const std::optional<std::string> bases[] = {
        std::nullopt,
        "main",             // equal to the source: Git succeeds with nothing
        "no-such-branch",   // Git fails
        "--output=out.txt", // would be an option: read as a revision, which fails
    };
    for (const auto& base : bases) {
        SCOPED_TRACE(base.value_or("<none>"));
        EXPECT_EQ(pr_diff_text(path(), base, std::nullopt), expected);
    }
    // Nothing was written: taken as an option, the ref would have made Git write the diff to a
    // file named after the rest of the range.
    Strings entries;
    for (const auto& entry : fs::directory_iterator(repo_.path())) entries.push_back(entry.path().filename());
    std::ranges::sort(entries);
    EXPECT_EQ(entries, (Strings{".git", "a.txt", "b.txt", "untracked.txt"}));
}

TEST_F(PrFeatures, RangeDiffIsCutOnACharacterBoundaryAndMarked) {
    repo_.commit_file("start.txt", "x\n", "start");
    // Lines of three-byte characters only; names of three lengths shift the text by one byte
    // each, so the budget falls inside a character for at least one of them.
    std::string text;
    for (int i = 0; i < 1000; ++i) {
        for (int k = 0; k < 20; ++k) text += "\u20ac";
        text += "\n";
    }
    bool stepped_back = false;
    for (const std::string name : {"b", "bb", "bbb"}) {
        SCOPED_TRACE(name);
        repo_.git({"checkout", "-q", "-b", name, "main"});
        repo_.commit_file(name + ".txt", text, name);
        const std::string whole = repo_.git({"diff", "--no-color", "main..." + name});
        ASSERT_GT(whole.size(), 60013u);

        const std::string diff = pr_diff_text(path(), "main", name);
        ASSERT_TRUE(diff.ends_with(kTruncationMark));
        const std::string kept = diff.substr(0, diff.size() - kTruncationMark.size());
        EXPECT_TRUE(utf8::is_valid(kept));
        EXPECT_GE(kept.size(), 59998u);
        EXPECT_LE(kept.size(), 60000u);
        EXPECT_EQ(whole.compare(0, kept.size(), kept), 0);
        stepped_back = stepped_back || kept.size() < 60000;
    }
    EXPECT_TRUE(stepped_back);
}

TEST_F(PrFeatures, WorkingStateStopsAtTheBudget) {
    repo_.commit_file("big.txt", "", "empty");
    repo_.commit_file("z.txt", "z\n", "z");
    const std::string prefix = "--- big.txt (staged) ---\n\n--- big.txt (working) ---\n";
    repo_.write("z.txt", "z\nchanged\n");

    // A patch that ends exactly at the budget with its line break: no mark, and z.txt is not read.
    // The patch of the one added line is "+" and the line.
    const std::size_t exact = 60000 - prefix.size() - 1 - 2;
    repo_.write("big.txt", std::string(exact, 'x') + "\n");
    std::string diff = pr_diff_text(path(), std::nullopt, std::nullopt);
    EXPECT_EQ(diff.size(), 60000u);
    EXPECT_EQ(diff, prefix + "+" + std::string(exact, 'x') + "\n\n");

    // Longer, and the text is cut where the budget ends, then marked: after the patch's own line
    // (the break appended behind it is what overflows), or inside the patch.
    const std::string mark(kTruncationMark);
    repo_.write("big.txt", std::string(exact + 1, 'x') + "\n");
    EXPECT_EQ(pr_diff_text(path(), std::nullopt, std::nullopt),
              prefix + "+" + std::string(exact + 1, 'x') + "\n" + mark);
    repo_.write("big.txt", std::string(exact + 2, 'x') + "\n");
    EXPECT_EQ(pr_diff_text(path(), std::nullopt, std::nullopt), prefix + "+" + std::string(exact + 2, 'x') + mark);
}

TEST_F(PrFeatures, DiffFailuresAreTheRunnersOrTheStatusWalks) {
    const std::string missing = (dir_.path() / "missing").string();
    // Git cannot start in a folder that does not exist.
    EXPECT_EQ(test::app_error_of([&] { pr_diff_text(missing, "main", std::nullopt); }).kind(), ErrorKind::Other);
    // Without a base only the status walk runs.
    EXPECT_EQ(test::app_error_of([&] { pr_diff_text(missing, std::nullopt, std::nullopt); }).kind(),
              ErrorKind::RepoNotFound);
}

// ---- the features with a scripted provider ------------------------------------------------------

class PrFeatureCalls : public PrFeatures {
protected:
    PrFeatureCalls() : provider_(test::answering(K::ollama, "ok")), installed_(K::ollama, provider_) {}

    void answer_with(std::string text) { provider_.queue(test::answering(K::ollama, std::move(text))); }
    CompletionRequest sent() const {
        EXPECT_EQ(provider_.calls(), 1u);
        return provider_.calls() ? provider_.seen().back().request : CompletionRequest{};
    }

    test::ScriptedProvider provider_;
    ProviderOverride installed_;
};

TEST_F(PrFeatureCalls, AnAutomaticPullRequestNamesAtMostEightScreenshots) {
    repo_.commit_file("README.md", "# demo\n", "start");
    repo_.git({"checkout", "-q", "-b", "ui"});
    for (int i = 0; i < 12; ++i) repo_.write("web/view" + std::to_string(i) + ".tsx", "x\n");
    repo_.write("web/main.go", "package main\n");
    repo_.git({"add", "."});
    repo_.git({"commit", "-q", "-m", "views"});
    const PrDescriptionDraft limited = generate_pr_description(nullptr, path(), "main", "ui", "ollama", std::nullopt,
                                                               kAutoPrScreenshotHints);
    EXPECT_EQ(limited.screenshot_hints.size(), 8u);
    EXPECT_EQ(limited.screenshot_hints.front(), "web/view0.tsx");
    EXPECT_EQ(limited.title, "Update web/main.go") << "no heading in the answer: the diff's first file";
    // The description command lists every one.
    EXPECT_EQ(pr_description(nullptr, input("main", "ui")).screenshot_targets.size(), 12u);
}

TEST_F(PrFeatureCalls, DescriptionSendsTheRangeAndReadsTitlePlanAndScreenshots) {
    make_branches();
    const std::string diff = repo_.git({"diff", "--no-color", "main...feature"});
    answer_with("## Summary\n\n- Retry the run \u2014 twice\n\n## Test plan\n- run app \u2013 once\n1. numbered\n"
                "## Screenshots\n- Button\n");
    const PrDescription out = pr_description(nullptr, input("main", "feature"));

    const CompletionRequest request = sent();
    EXPECT_EQ(request.model, "llama3.1:8b");
    EXPECT_EQ(request.messages, (std::vector<Message>{{"system", std::string(kPrDescriptionSystem)},
                                                      {"user", std::string(kPrDescriptionUserPrefix) + diff}}));
    EXPECT_EQ(request.max_tokens, 900u);
    EXPECT_EQ(request.temperature, 0.2F);
    EXPECT_EQ(request.stop, std::nullopt);
    EXPECT_EQ(request.feature, "ai-pr-description");
    EXPECT_EQ(request.repo, path());
    EXPECT_EQ(request.template_id, std::nullopt);

    EXPECT_EQ(out.title, "Retry the run  -  twice");
    EXPECT_EQ(out.description, "## Summary\n\n- Retry the run  -  twice\n\n## Test plan\n- run app - once\n"
                               "1. numbered\n## Screenshots\n- Button\n");
    EXPECT_EQ(out.test_plan, Strings{"run app - once"});
    EXPECT_EQ(out.screenshot_targets, Strings{"web/components/Button.tsx"});
    EXPECT_EQ(out.provider, "ollama");
    EXPECT_EQ(out.model, "llama3.1:8b");
}

TEST_F(PrFeatureCalls, DescriptionOfUncommittedWorkTakesItsTitleFromTheDiffWhenTheAnswerHasNone) {
    repo_.commit_file("src/a.rs", "fn a() {}\n", "a");
    repo_.write("src/a.rs", "fn a() { b() }\n");
    repo_.write("views/new.vue", "<template/>\n");  // untracked: a screenshot target, not in the diff
    answer_with("Nothing structured here.");
    const PrDescription out = pr_description(nullptr, input(std::nullopt, std::nullopt, "ollama", ""));
    EXPECT_EQ(sent().model, "");  // an empty model is sent as it came
    EXPECT_NE(sent().messages[1].content.find("--- src/a.rs (working) ---\n"), std::string::npos);
    // The working-state diff has no "+++ b/" line.
    EXPECT_EQ(out.title, "Update repository");
    EXPECT_EQ(out.test_plan, Strings{});
    EXPECT_EQ(out.screenshot_targets, Strings{"views/new.vue"});
}

TEST_F(PrFeatureCalls, TitleAndTestPlan) {
    make_branches();
    const std::string diff = repo_.git({"diff", "--no-color", "main...feature"});
    answer_with("\n- \"Retry the run\"\n");
    const PrTitle title = pr_title(nullptr, input("main", "feature", "ollama", " my-model "));
    CompletionRequest request = sent();
    EXPECT_EQ(request.model, " my-model ");
    EXPECT_EQ(request.messages[0].content, kPrTitleSystem);
    EXPECT_EQ(request.messages[1].content, std::string(kPrTitleUserPrefix) + diff);
    EXPECT_EQ(request.stop, Strings{"\n\n"});
    EXPECT_EQ(request.max_tokens, 80u);
    EXPECT_EQ(request.temperature, 0.2F);
    EXPECT_EQ(request.feature, "ai-pr-title");
    EXPECT_EQ(title, (PrTitle{"\"Retry the run", "ollama", " my-model "}));

    test::ScriptedProvider plan_provider(test::answering(K::ollama, "- case one\n* case two\nprose"));
    ProviderOverride plan_installed(K::ollama, plan_provider);
    const PrTestPlan plan = pr_test_plan(nullptr, input("main", "feature"));
    request = plan_provider.seen().at(0).request;
    EXPECT_EQ(request.messages[0].content, kPrTestPlanSystem);
    EXPECT_EQ(request.messages[1].content, std::string(kPrTestPlanUserPrefix) + diff);
    EXPECT_EQ(request.stop, std::nullopt);
    EXPECT_EQ(request.max_tokens, 500u);
    EXPECT_EQ(request.temperature, 0.3F);
    EXPECT_EQ(request.feature, "ai-pr-test-plan");
    EXPECT_EQ(plan, (PrTestPlan{{"case one", "case two"}, "ollama", "llama3.1:8b"}));
}

TEST_F(PrFeatureCalls, SelfReviewTellsTheModelWhatTheSweepFound) {
    make_branches();
    const std::string diff = repo_.git({"diff", "--no-color", "main...feature"});
    answer_with("```json\n{\"findings\":[{\"severity\":\"Low\",\"file\":\"src/app.py\",\"note\":\"todo left\"}],"
                "\"passed\":[\"no secrets\"]}\n```");
    const PrSelfReview out = pr_self_review(nullptr, input("main", "feature"));
    const CompletionRequest request = sent();
    EXPECT_EQ(request.messages[0].content, kSelfReviewSystem);
    EXPECT_EQ(request.messages[1].content,
              std::string(kSelfReviewUserPrefix) + "TODO/FIXME added" + "\n\nDiff:\n" + diff);
    EXPECT_EQ(request.max_tokens, 900u);
    EXPECT_EQ(request.temperature, 0.2F);
    EXPECT_EQ(request.feature, "ai-pr-self-review");
    EXPECT_EQ(out.findings, (std::vector<ReviewFinding>{{"low", "src/app.py", "todo left"}}));
    EXPECT_EQ(out.passed_checks, Strings{"no secrets"});
    EXPECT_EQ(out.provider, "ollama");
}

TEST_F(PrFeatureCalls, RiskScoreSendsScanFilesAndDiffAndReadsTheVerdict) {
    make_branches();
    repo_.git({"checkout", "-q", "feature"});
    repo_.commit_file("auth/token.py", "password = input()\n", "auth");
    const std::string diff = repo_.git({"diff", "--no-color", "main...HEAD"});
    const std::string files = repo_.git({"diff", "--name-only", "main...HEAD"});
    ASSERT_EQ(files, "auth/token.py\nsrc/app.py\nweb/components/Button.tsx\n");
    answer_with("Risk: 85/100\nHigh\nAuth changes.");
    const PrRiskScore out = pr_risk_score(nullptr, input("main"));
    const CompletionRequest request = sent();
    EXPECT_EQ(request.messages[0].content, kRiskSystem);
    EXPECT_EQ(request.messages[1].content,
              std::string(kRiskUserPrefix) +
                  "auth, possible-secret-or-key\n\nFiles changed (3):\n- auth/token.py\n- src/app.py\n"
                  "- web/components/Button.tsx\n\nDiff:\n" +
                  diff);
    EXPECT_EQ(request.max_tokens, 400u);
    EXPECT_EQ(request.temperature, 0.1F);
    EXPECT_EQ(request.feature, "ai-pr-risk");
    EXPECT_EQ(out, (PrRiskScore{85, "high", "Risk: 85/100\nHigh\nAuth changes.",
                                {"auth", "possible-secret-or-key"}, "ollama", "llama3.1:8b"}));
}

// Provider before repository, blank diff before the engine, and the engine's failure as its text.
TEST_F(PrFeatureCalls, ChecksComeInOrder) {
    using Body = std::function<void(const PrInput&)>;
    struct Feature {
        const char* name;
        Body run;
        const char* blank;
    };
    const Feature features[] = {
        {"description", [](const PrInput& in) { pr_description(nullptr, in); }, "no diff to describe"},
        {"title", [](const PrInput& in) { pr_title(nullptr, in); }, "no diff to summarize"},
        {"test plan", [](const PrInput& in) { pr_test_plan(nullptr, in); }, "no diff to generate test plan for"},
        {"self-review", [](const PrInput& in) { pr_self_review(nullptr, in); }, "no diff to self-review"},
        {"risk", [](const PrInput& in) { pr_risk_score(nullptr, in); }, "no diff to score"},
    };
    repo_.commit_file("a.txt", "a\n", "a");
    PrInput missing_repo = input("main", std::nullopt, "Ollama");
    missing_repo.repo = (dir_.path() / "missing").string();
    for (const Feature& f : features) {
        SCOPED_TRACE(f.name);
        // An unknown id (case counts) is refused before the missing repository is looked at.
        EXPECT_EQ(test::error_of([&] { f.run(missing_repo); }), "invalid argument: unknown provider");
        EXPECT_EQ(test::error_of([&] { f.run(input(std::nullopt, std::nullopt, " ollama")); }),
                  "invalid argument: unknown provider");
        // A clean tree and an empty range have nothing to send.
        EXPECT_EQ(test::error_of([&] { f.run(input()); }), std::string("invalid argument: ") + f.blank);
        EXPECT_EQ(test::error_of([&] { f.run(input("main", "main")); }), std::string("invalid argument: ") + f.blank);
    }
    EXPECT_EQ(provider_.calls(), 0u);

    repo_.write("a.txt", "b\n");
    for (const Feature& f : features) {
        SCOPED_TRACE(f.name);
        provider_.queue(test::failing(AiError::budget("daily token limit reached")));
        const AppError error = test::app_error_of([&] { f.run(input()); });
        EXPECT_EQ(error.kind(), ErrorKind::Other);
        EXPECT_EQ(error.text(), "budget exceeded: daily token limit reached");
    }
    EXPECT_EQ(provider_.calls(), 5u);
}

}  // namespace
}  // namespace qm::ai
