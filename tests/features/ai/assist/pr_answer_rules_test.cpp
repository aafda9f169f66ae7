// How the pull-request features read a model's answer and scan a change: titles, bullets and
// sections of a description, the title fallbacks, user-interface files, long dashes, the
// self-review sweep and its JSON answer, the risk areas and the risk answer.
#include <gtest/gtest.h>

#include "core/records/record.hpp"
#include "features/ai/assist/pr_risk.hpp"
#include "features/ai/assist/pr_self_review.hpp"
#include "features/ai/assist/pr_texts.hpp"

namespace qm::ai {
namespace {

using Strings = std::vector<std::string>;

// clean_pr_title picks the first line with visible text, trims it (a carriage return goes too),
// then strips a leading run of hyphens, then asterisks, then quotes. Asterisks go only from the
// front, so "**Add retry**" keeps its closing pair.
TEST(PrAnswerRules, TitleIsTheFirstNonEmptyLineWithItsMarksRemovedInOrder) {
    struct Case {
        const char* answer;
        const char* title;
    };
    // The line is chosen before its marks are stripped. In "---\nAdd retry" the dashes are that
    // line, and what is left of them is the empty title; the second line is not tried.
    const Case cases[] = {
        {"\"Add retry to sync\"", "Add retry to sync"},
        {"\n\n  Add retry to sync  \nsecond line", "Add retry to sync"},
        // The blank after the hyphen stops the asterisk and quote runs; the closing quote goes.
        {"- \"Add retry\"", "\"Add retry"},
        {"**Add retry**", "Add retry**"},
        {"- **Add retry**", "**Add retry**"},
        {"Title: Add retry to sync.", "Title: Add retry to sync."},
        {"---\nAdd retry", ""},
        {"\n \t\n", ""},
        {"", ""},
        {"\r\n\"Fix crash\"\r\n", "Fix crash"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        EXPECT_EQ(clean_pr_title(c.answer), c.title);
    }
    // The length asked of the model is not enforced.
    const std::string long_title(100, 'x');
    EXPECT_EQ(clean_pr_title(long_title), long_title);
}

TEST(PrAnswerRules, TestPlanBulletsAreDashOrStarLinesWithTheirMarksRemoved) {
    struct Case {
        const char* answer;
        Strings bullets;
    };
    // A line counts by its first mark after the indent, so "1. first" is no bullet while "**Bold
    // line**" is one. Lines with nothing left after stripping, such as "---" and "-", are dropped
    // instead of giving empty bullets. A check box is ordinary text and stays.
    const Case cases[] = {
        {"1. first\n2. second", {}},
        {"Plan:\n- run sync\n  * offline mode  \n---\n-\n- [ ] check box",
         {"run sync", "offline mode", "[ ] check box"}},
        {"**Bold line**", {"Bold line**"}},
        // The dash run goes before the star run, so a dash after the stars stays.
        {"* - nested", {"- nested"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        EXPECT_EQ(test_plan_bullets(c.answer), c.bullets);
    }
}

TEST(PrAnswerRules, DescriptionSectionsAndTitle) {
    // Headings switch the collecting on and off: "### TEST PLAN" starts it at any level and in any
    // case, "## Screenshots" ends it, and "# test plan again" starts it once more, since words
    // after the name do not matter. The bullet under "## Changes" and the numbered line must stay
    // out.
    const std::string answer =
        "## Summary\n\n- Retry failed syncs  \n\n## Changes\n- not a test\n### TEST PLAN\n- run it\n1. numbered\n"
        "* offline\n## Screenshots\n- none\n# test plan again\n- second section\n";
    EXPECT_EQ(section_bullets(answer, "Test plan", "Test Plan"), (Strings{"run it", "offline", "second section"}));
    // Without a matching heading there is no section, so loose bullets are not taken as a test
    // plan.
    EXPECT_EQ(section_bullets("no headings\n- x", "Test plan", "Test Plan"), Strings{});

    struct Case {
        const char* markdown;
        std::optional<std::string> title;
    };
    // The walk goes from the top and the first match wins: a "# " heading, or the first non-empty
    // line under an exact "## Summary". So "First line" beats the later heading in the third row.
    // No title is nullopt, not an empty string, which keeps it distinct for a caller that has a
    // fallback.
    const Case cases[] = {
        {"# Retry syncs\n## Summary\n- other", "Retry syncs"},
        {"## Summary\n\n  - Retry failed syncs  \n", "Retry failed syncs"},
        {"intro\n## Summary\nFirst line\n# Late heading", "First line"},
        // "## Summary of work" is no exact heading: the walk goes on to the "# " line.
        {"## Summary of work\ntext\n# Heading", "Heading"},
        {"## Summary of work\ntext", std::nullopt},
        {"## Summary\n", std::nullopt},
        // A summary line that is only a dash gives no title rather than an empty one.
        {"## Summary\n-\n", std::nullopt},
        {"#NoBlank\nplain", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markdown);
        EXPECT_EQ(pr_summary_section(c.markdown), c.title);
    }

    // The subject comes from the first "+++ b/" line, with its trailing blank trimmed; the second
    // such line is ignored.
    EXPECT_EQ(fallback_commit_subject("diff --git a/x b/x\n--- a/src/x.rs\n+++ b/src/x.rs \n+++ b/y\n"),
              "Update src/x.rs");
    // Working-state sections have their own header and no "+++ b/" line, so the general subject
    // stands in.
    EXPECT_EQ(fallback_commit_subject("--- a.txt (working) ---\n+added\n"), "Update repository");
    EXPECT_EQ(fallback_commit_subject(""), "Update repository");
}

TEST(PrAnswerRules, UserInterfaceFilesAndLongDashes) {
    struct Case {
        const char* path;
        bool ui;
    };
    // Either an extension or a folder is enough, and case is ignored: "web/pages/index.md" counts
    // through its folder although "README.md" does not. A folder name needs a slash on both sides,
    // which is why "src/components.rs" fails.
    const Case cases[] = {
        {"src/App.TSX", true},           {"web/pages/index.md", true},  {"lib/Views/list.rs", true},
        {"theme.scss", true},            {"Main.xaml", true},           {"README.md", false},
        {"pages/top.rs", false},  // no leading folder: "/pages/" is not in it
        {"src/components.rs", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(is_ui_file(c.path), c.ui);
    }

    // A long dash becomes a hyphen with a blank on each side, added to the blanks already there,
    // hence two on each side here. The shorter dash in the next check becomes a bare hyphen, so a
    // range like 1-3 stays tight.
    EXPECT_EQ(replace_long_dashes("fast \u2014 safe"), "fast  -  safe");
    EXPECT_EQ(replace_long_dashes("1\u20133\u2014x"), "1-3 - x");
    EXPECT_EQ(replace_long_dashes("no dash - here"), "no dash - here");
}

TEST(PrAnswerRules, SelfReviewSweep) {
    struct Case {
        const char* diff;
        Strings hints;
    };
    const Case cases[] = {
        {"+int x = 1;\n", {}},
        {"-    if (user == null) return;\n", {"removed null/None check"}},
        {"-    if user is None:\n", {"removed null/None check"}},
        {"+    if x is None:\n     if y is None:\n", {}},
        // The "---" header of a test file alone counts as a removed test.
        {"--- a/tests/test_sync.py\n+++ b/tests/test_sync.py\n+x\n", {"removed test"}},
        {"-  it('works', () => {});\n", {"removed test"}},
        {"+console.log('x')\n", {"debug print added"}},
        {"+    console.log('x')\n", {}},
        {"+DBG!(value)\n", {"debug print added"}},
        {"+TODO: later\n", {"TODO/FIXME added"}},
        {"+// TODO: later\n", {}},
        {"+AWS_SECRET_ACCESS_KEY=abc\n", {"possible-secret-or-key"}},
        {"+api_key=abc\n", {}},
        {"+api_key = abc\n", {"possible-secret-or-key"}},
        {"+key = \"sk-abc\"", {"possible-secret-or-key"}},
        {" context sk-abc\n-key sk-abc\n", {}},
        {"-def test_sync():\n+# FIXME soon\n+fixme\n-if (a == null) {}\n+println!(\"x\")\n+token sk-1\n",
         {"removed null/None check", "removed test", "debug print added", "TODO/FIXME added",
          "possible-secret-or-key"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.diff);
        EXPECT_EQ(self_review_sweep(c.diff), c.hints);
    }
}

TEST(PrAnswerRules, SelfReviewAnswersAreReadLeniently) {
    using F = ReviewFinding;
    struct Case {
        const char* answer;
        std::vector<ReviewFinding> findings;
        Strings passed;
    };
    // Bad parts cost only themselves. A finding without a severity, even a bare string, becomes
    // "medium"; a note that is no string becomes empty; entries of "passed" that are no strings
    // are skipped. An absent or null file is nullopt, while "" stays an empty string. An answer
    // that cannot be read gives two empty lists, not an error.
    const Case cases[] = {
        {"```json\n{\"findings\":[],\"passed\":[\"tests kept\"]}\n```", {}, {"tests kept"}},
        {"Here you go: {\"findings\":[{\"severity\":\"HIGH\",\"file\":null,\"note\":\"x\"}]} hope it helps",
         {F{"high", std::nullopt, "x"}},
         {}},
        {"```\n{\"passed\":[\"a\"]}\n```", {}, {"a"}},
        // A label other than "json" stays in the payload, which then does not read.
        {"```JSON\n{\"passed\":[\"a\"]}\n```", {}, {}},
        {"{\"findings\":[{\"file\":\"\"},\"bare\",{\"severity\":\"Critical\",\"file\":\"a.rs\",\"note\":5}],"
         "\"passed\":[\"a\",3,null,\"b\"]}",
         {F{"medium", "", ""}, F{"medium", std::nullopt, ""}, F{"critical", "a.rs", ""}},
         {"a", "b"}},
        {"[{\"findings\":[]}]", {}, {}},
        {"{\"findings\":{\"severity\":\"high\"},\"passed\":\"ok\"}", {}, {}},
        {"} stray {", {}, {}},
        {"not json at all", {}, {}},
        {"{\"findings\":[]} trailing } brace", {}, {}},
        {"", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        const PrSelfReview read = read_self_review_answer(c.answer);
        EXPECT_EQ(read.findings, c.findings);
        EXPECT_EQ(read.passed_checks, c.passed);
    }
    // Both braces are present but in the wrong order, so there is no span to cut out and the
    // result is empty.
    EXPECT_EQ(extract_json_object("} before {"), "");
    EXPECT_EQ(extract_json_object("  ```json\n {\"a\":1} \n```  "), "{\"a\":1}");
    EXPECT_EQ(extract_json_object("```json {\"a\":1}"), "{\"a\":1}");  // no closing fence: the braces
}

TEST(PrAnswerRules, RiskAreasComeFromPathsAndDiffInFixedOrder) {
    struct Case {
        Strings paths;
        const char* diff;
        Strings areas;
    };
    // The first four areas come from paths, the last two from the diff text, all without regard to
    // case. Unlike the self-review sweep, the scan also counts context and removed lines: "
    // context: Password = 1" and "-delete from t" both add an area. The workflow path comes first
    // in its row, yet "auth" leads the result.
    const Case cases[] = {
        {{"src/Auth/Login.tsx", "db/migrations/0001_init.sql"}, "+x", {"auth", "migrations"}},
        {{"db/migrations/1.sql"}, "+DROP TABLE users;", {"migrations", "destructive-sql"}},
        {{"docker-compose.yml"}, "", {"build/ci"}},
        {{"requirements-dev.txt"}, "", {"deps"}},
        {{"package-lock.json"}, "", {}},
        {{".github/workflows/ci.yml", "Cargo.toml", "api/session.rs"}, " context: Password = 1\n-delete from t",
         {"auth", "build/ci", "deps", "possible-secret-or-key", "destructive-sql"}},
        {{}, "API_KEY", {"possible-secret-or-key"}},
        {{"README.md"}, "+docs", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.diff);
        EXPECT_EQ(risk_area_scan(c.paths, c.diff), c.areas);
    }
}

TEST(PrAnswerRules, RiskScoreIsTheFirstRunOfDigitsAndLevelFollowsTheSecondLine) {
    struct Case {
        const char* answer;
        std::uint32_t score;
        const char* level;
    };
    // The score is read from the first line only and capped at 100, even for digits too many for
    // an integer; without digits it is 0. The second line decides the level if it names one, so
    // "80\nmed" is medium. "high" is looked for before the others, as "medium-high" shows.
    // Otherwise the score decides: 40 and 69 are medium, 70 is high.
    const Case cases[] = {
        {"64\nMedium\nbecause", 64, "medium"},
        {"Risk: 85/100\nhigh", 85, "high"},
        {"7.5\n", 7, "low"},
        {"Score: 1234567890123456789012\nlow", 100, "low"},
        {"150\n", 100, "high"},
        {"\n72\nhigh", 0, "low"},  // the first line is empty; "72" names no level
        {"55", 55, "medium"},
        {"90", 90, "high"},
        {"5", 5, "low"},
        {"40\nn/a", 40, "medium"},
        {"69\n", 69, "medium"},
        {"70\n", 70, "high"},
        {"score 30\nmedium-high", 30, "high"},
        {"30\nnot high", 30, "high"},
        {"80\nmed", 80, "medium"},
        {"80\r\n LOW \r\nrest", 80, "low"},
        {"no digits\nnothing", 0, "low"},
        {"", 0, "low"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        const RiskVerdict verdict = parse_risk_answer(c.answer);
        EXPECT_EQ(verdict.score, c.score);
        EXPECT_EQ(verdict.level, c.level);
        // The rationale is the whole answer, untouched, including the lines the score and level
        // were read from.
        EXPECT_EQ(verdict.rationale, c.answer);
    }
}

TEST(PrAnswerRules, RiskPromptListsFortyFilesAndCountsAll) {
    Strings files;
    for (int i = 0; i < 55; ++i) files.push_back(fmt::format("f{:02}.txt", i));
    const std::string prompt = risk_user_prompt({"auth", "deps"}, files, "DIFF\n");
    EXPECT_TRUE(prompt.starts_with(kRiskUserPrefix));
    const std::string tail = prompt.substr(kRiskUserPrefix.size());
    std::string listed;
    // The break goes before each name but the first, so the list has no trailing one. Names stop
    // at f39 while the heading still says 55, which tells the model that the list is partial.
    for (int i = 0; i < 40; ++i) listed += fmt::format("{}- f{:02}.txt", i ? "\n" : "", i);
    EXPECT_EQ(tail, "auth, deps\n\nFiles changed (55):\n" + listed + "\n\nDiff:\nDIFF\n");
    // No areas are written as "none". An empty file list keeps its place, which leaves three line
    // breaks before "Diff:".
    EXPECT_EQ(risk_user_prompt({}, {}, ""), std::string(kRiskUserPrefix) + "none\n\nFiles changed (0):\n\n\nDiff:\n");
}

// The fixed texts as the model must see them, by their lengths (a typo changes one).
TEST(PrAnswerRules, PromptTextsHaveTheirFixedLengths) {
    // Lengths are in bytes, so a character outside ASCII counts more than once. A deliberate
    // change to a prompt needs its number changed here too.
    const std::pair<std::string_view, std::size_t> texts[] = {
        {kPrDescriptionSystem, 96},  {kPrDescriptionUserPrefix, 252}, {kPrTitleSystem, 73},
        {kPrTitleUserPrefix, 111},   {kPrTestPlanSystem, 78},         {kPrTestPlanUserPrefix, 176},
        {kSelfReviewSystem, 204},    {kSelfReviewUserPrefix, 222},    {kRiskSystem, 114},
        {kRiskUserPrefix, 236},
    };
    for (const auto& [text, length] : texts) EXPECT_EQ(text.size(), length) << text;
}

TEST(PrAnswerRules, SelfReviewIsWrittenWithAnAbsentFileAsNull) {
    // The record is filled by position and written in the same order, so moving a field breaks
    // this check. The list is written as "passed_checks", although the model's answer is read from
    // the key "passed".
    EXPECT_EQ(records::to_json(PrSelfReview{{{"high", std::nullopt, "n"}}, {"ok"}, "openai", "m"}),
              R"({"findings":[{"severity":"high","file":null,"note":"n"}],"passed_checks":["ok"],)"
              R"("provider":"openai","model":"m"})");
}

}  // namespace
}  // namespace qm::ai
