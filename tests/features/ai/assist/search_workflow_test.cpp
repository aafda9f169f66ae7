// Natural-language search, cited answers, branch names and the weekly summary, against a
// scripted provider, real repositories found through the settings' roots, and a private AI data
// folder: the prompts sent, the model answers read into records (citations present, absent,
// pointing elsewhere), the order of the request checks, and an engine failure in each feature.
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "command_call.hpp"
#include "core/error/app_error.hpp"
#include "features/ai/assist/branch_name.hpp"
#include "features/ai/audit_log.hpp"
#include "features/ai/assist/cited_answer.hpp"
#include "features/ai/assist/nl_search.hpp"
#include "features/ai/assist/weekly_summary.hpp"
#include "features/ai/providers/provider.hpp"
#include "git_repo.hpp"
#include "../scripted_provider.hpp"
#include "temp_env.hpp"

namespace qm::test {
namespace {

namespace fs = std::filesystem;
using K = ai::ProviderKind;

constexpr std::string_view kOllamaDefault = "llama3.1:8b";

// The settings name one root with the test's repositories below it.
class AssistTest : public ::testing::Test {
protected:
    // The folder and the settings have to exist before a test sends its first command, as the
    // repositories are found through this root. env_ is a member, so it is ready when this body
    // runs.
    AssistTest() {
        fs::create_directories(root());
        write_file(env_.program_config_dir() / "config.toml",
                   fmt::format("roots = [\"{}\"]\nextra_paths = []\nmax_depth = 2\nrefresh_interval_secs = 60\n"
                               "auto_fetch = false\ntheme = \"dark\"\n",
                               root().string()));
    }
    fs::path root() const { return env_.root() / "work"; }
    GitRepo repo(const std::string& name) const {
        fs::create_directories(root() / name);
        return GitRepo(root() / name);
    }
    // Resolves links so the text can be compared with the path a command answers. canonical throws
    // when the folder is missing, so call repo() first.
    std::string path_of(const std::string& name) const { return fs::canonical(root() / name).string(); }

    // alpha and beta, with four lines that hold "retry" or "budget" (scores 4.5, 3.0, 1.5, 1.5).
    void two_repos() {
        // Scores for the question "retry budget": a term found adds 1.0, a whole word 0.5 more,
        // the full phrase 1.5. The notes line has both words and the phrase, 2 x 1.5 + 1.5 = 4.5.
        // In spend(retry_budget) the underscore separates two whole words but breaks the phrase,
        // so 3.0. The retry line and the BUDGET line hold one term each, 1.5, and the second retry
        // on the same line adds nothing.
        GitRepo alpha = repo("alpha");
        alpha.write("src/net.rs", "fn connect() {\n    let retry = 3; // retry count\n}\n");
        alpha.write("docs/notes.md", "The retry budget is five attempts.\n");
        alpha.write("build/out.rs", "retry budget retry budget\n");  // build output is not searched
        alpha.write("src/skip.bin", "retry budget\n");                // nor other extensions
        GitRepo beta = repo("beta");
        beta.write("lib/budget.py", "BUDGET = 10\ndef spend(retry_budget):\n    pass\n");
    }

    // The declaration order matters: members are destroyed in reverse, so the override goes before
    // the provider it was given, and the private environment goes last.
    TempEnv env_;
    ScriptedProvider ollama_{answering(K::ollama, "no citations here")};
    ai::ProviderOverride installed_{K::ollama, ollama_};
};

// What the completion path recorded of the newest request: the feature and repository it names.
using Audited = std::pair<std::optional<std::string>, std::optional<std::string>>;
// Reads the newest entry alone, so call it before another request is recorded. With an empty log
// both halves are unset, which no expectation in these tests matches.
Audited last_audited() {
    auto entries = ai::ai_audit_log().recent(1);
    if (entries.empty()) return {};
    return {entries[0].feature, entries[0].repo};
}

// Reduces hits to repo:file:line in the order given, so one comparison checks both content and
// ranking. get throws when a field is null or of another type, which fails the test.
std::vector<std::string> hit_places(const Ordered& hits) {
    std::vector<std::string> out;
    for (const auto& h : hits) out.push_back(fmt::format("{}:{}:{}", h["repo_name"].get<std::string>(),
                                                         h["file"].get<std::string>(), h["line"].get<int>()));
    return out;
}

// Best score first. The last two tie at 1.5 and stay in the order their repositories were read,
// alpha before beta.
const std::vector<std::string> kLiteralOrder = {"alpha:docs/notes.md:1", "beta:lib/budget.py:2", "alpha:src/net.rs:2",
                                                "beta:lib/budget.py:1"};

TEST_F(AssistTest, SearchWithoutProviderReturnsTheLiteralHitsBestFirst) {
    two_repos();
    // An absent, a null and an empty provider each mean that no model is wanted. The last request
    // names a model, but without a provider it changes nothing.
    const std::vector<Ordered> requests = {
        {{"query", "  retry budget \n"}},
        {{"query", "  retry budget \n"}, {"provider", nullptr}},
        {{"query", "  retry budget \n"}, {"provider", ""}, {"model", "m"}},
    };
    for (const auto& req : requests) {
        Ordered answer = result("ai_search_nl", {{"req", req}});
        EXPECT_EQ(keys_of(answer),
                  (std::vector<std::string>{"query", "mode", "literal_hits", "ai_explanation", "ranked", "note"}));
        EXPECT_EQ(answer["query"], "retry budget");
        EXPECT_EQ(answer["mode"], "nl-literal");
        EXPECT_EQ(hit_places(answer["literal_hits"]), kLiteralOrder);
        EXPECT_EQ(answer["ranked"], answer["literal_hits"]);
        EXPECT_TRUE(answer["ai_explanation"].is_null());
        EXPECT_EQ(answer["note"], "No provider selected. Showing literal matches only.");
        const Ordered& best = answer["literal_hits"][0];
        EXPECT_EQ(best["repo"], path_of("alpha"));
        // Lines are lower-cased for scoring, but the preview keeps the case of the source.
        EXPECT_EQ(best["preview"], "The retry budget is five attempts.");
        EXPECT_EQ(best["score"], 4.5);
    }
    EXPECT_EQ(ollama_.calls(), 0u);
}

TEST_F(AssistTest, SearchRepositoryFilterMatchesPathsExactly) {
    two_repos();
    auto places = [&](Ordered repos) {
        return hit_places(result("ai_search_nl", {{"req", {{"query", "retry budget"}, {"repos", repos}}}})["literal_hits"]);
    };
    // Naming beta twice does not double its hits: two come back, not four.
    EXPECT_EQ(places(Ordered::array({path_of("beta"), path_of("beta")})),
              (std::vector<std::string>{"beta:lib/budget.py:2", "beta:lib/budget.py:1"}));
    // An empty list selects no repository, while leaving repos out searches those under the roots.
    EXPECT_TRUE(places(Ordered::array()).empty());
    // A trailing slash is enough to miss, and a path that matches nothing is passed over without
    // an error.
    EXPECT_TRUE(places(Ordered::array({path_of("beta") + "/", "/nowhere"})).empty());
}

TEST_F(AssistTest, SearchSendsTheBestHitsAndPutsTheCitedOnesFirst) {
    two_repos();
    struct Case {
        std::string answer;
        std::vector<std::string> ranked;
    };
    const std::vector<Case> cases = {
        // The JSON list is not read; only path:line citations count, and they keep literal order.
        {"[{\"file\":\"lib/budget.py\",\"line\":1}] See budget.py:1 and src\\net.rs, 2.",
         {"alpha:src/net.rs:2", "beta:lib/budget.py:1", "alpha:docs/notes.md:1", "beta:lib/budget.py:2"}},
        {"Nothing cited.", kLiteralOrder},
        {"Look at src/missing.rs:2 and notes.md:7.", kLiteralOrder},  // no such file; wrong line
        {"et.rs:2 is the one", {"alpha:src/net.rs:2", "alpha:docs/notes.md:1", "beta:lib/budget.py:2",
                                "beta:lib/budget.py:1"}},  // a plain suffix of the path is enough
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        ollama_.queue(answering(K::ollama, c.answer));
        Ordered answer = result("ai_search_nl", {{"req", {{"query", "retry budget"}, {"provider", "ollama"}}}});
        EXPECT_EQ(hit_places(answer["literal_hits"]), kLiteralOrder);
        EXPECT_EQ(hit_places(answer["ranked"]), c.ranked);
        EXPECT_EQ(answer["ai_explanation"], c.answer);
        EXPECT_TRUE(answer["note"].is_null());
    }
    const auto seen = ollama_.seen();
    ASSERT_EQ(seen.size(), cases.size());
    const ai::CompletionRequest& sent = seen[0].request;
    EXPECT_EQ(sent.model, kOllamaDefault);
    EXPECT_EQ(last_audited(), Audited("ai-search", std::nullopt));
    EXPECT_EQ(sent.max_tokens, 400u);
    EXPECT_EQ(sent.temperature, 0.2F);
    ASSERT_EQ(sent.messages.size(), 2u);
    EXPECT_EQ(sent.messages[0].role, "system");
    EXPECT_EQ(sent.messages[0].content,
              "You are a code search assistant. Output a short JSON array, then a brief explanation. Be terse.");
    // The prompt carries the hits best first, numbered from 1, with trimmed previews and without
    // the scores. The wording is pinned in full, so a change to the prompt has to be made here as
    // well.
    EXPECT_EQ(sent.messages[1].content,
              "User question: retry budget\n\nCandidate hits (rank by relevance, return JSON list of "
              "{\"file\":..,\"line\":..,\"score\":..}):\n"
              "1. [alpha] docs/notes.md:1  The retry budget is five attempts.\n"
              "2. [beta] lib/budget.py:2  def spend(retry_budget):\n"
              "3. [alpha] src/net.rs:2  let retry = 3; // retry count\n"
              "4. [beta] lib/budget.py:1  BUDGET = 10\n"
              "\nAlso write a 1-2 sentence explanation of which hits look most relevant and why.");
}

TEST_F(AssistTest, SearchProviderChecksAndEngineFailure) {
    two_repos();
    // Nothing matched: the provider is not even looked at.
    Ordered none = result("ai_search_nl", {{"req", {{"query", "zzzqqq"}, {"provider", "Ollama"}}}});
    // "Ollama" would be refused as an id, so getting a note instead of an error proves that the
    // literal search comes before the provider check.
    EXPECT_TRUE(none["literal_hits"].empty());
    EXPECT_EQ(none["note"], "No literal matches; nothing to send to the AI.");
    // Something matched: an id in another case or with a blank is refused, and no hit is returned.
    for (const char* bad : {"Ollama", " ", "ollama "})
        EXPECT_EQ(failure("ai_search_nl", {{"req", {{"query", "retry"}, {"provider", bad}}}}),
                  "invalid argument: unknown provider");
    // Query and provider are both bad here and the empty query is reported, so it is checked
    // first.
    EXPECT_EQ(failure("ai_search_nl", {{"req", {{"query", " \t "}, {"provider", "Ollama"}}}}),
              "invalid argument: query is empty");
    EXPECT_EQ(ollama_.calls(), 0u);

    // A failed model call keeps the literal hits, says why, and cuts a long engine text.
    const std::string body(300, 'x');
    ollama_.queue(failing(ai::AiError::http(503, body)));
    Ordered failed = result("ai_search_nl", {{"req", {{"query", "retry budget"}, {"provider", "ollama"}, {"model", ""}}}});
    // "HTTP 503: " takes 10 of the 200 characters kept, so 190 of the 300 x remain before the
    // dots.
    EXPECT_EQ(failed["note"], "AI rerank failed: " + ("HTTP 503: " + body).substr(0, 200) + "...");
    EXPECT_TRUE(failed["ai_explanation"].is_null());
    EXPECT_EQ(hit_places(failed["ranked"]), kLiteralOrder);
    ASSERT_EQ(ollama_.calls(), 1u);
    EXPECT_EQ(ollama_.seen()[0].request.model, "");  // an empty model is sent as it came
}

// Five repositories of 50 hits fill the 250: the sixth, whose lines would score best, is not read;
// the prompt still shows only 20.
TEST_F(AssistTest, SearchStopsAtTheOverallLimitAndPromptsTwentyHits) {
    // Each of these lines scores 1.5. The line in r6 holds the whole phrase and would lead with
    // 4.5 if it were read, so its absence cannot come from sorting.
    std::string many;
    for (int i = 0; i < 60; ++i) many += "retry\n";
    for (int r = 1; r <= 5; ++r) repo(fmt::format("r{}", r)).write("a.md", many);
    repo("r6").write("a.md", "retry budget\n");
    ollama_.queue(answering(K::ollama, "r6 is missing"));
    Ordered answer = result("ai_search_nl", {{"req", {{"query", "retry budget"}, {"provider", "ollama"}}}});
    ASSERT_EQ(answer["literal_hits"].size(), 250u);
    for (const auto& hit : answer["literal_hits"]) EXPECT_NE(hit["repo_name"], "r6");
    // The scores are equal, so the order of reading decides: r1 fills places 0 to 49 and r5 places
    // 200 to 249.
    EXPECT_EQ(answer["literal_hits"][0]["repo_name"], "r1");
    EXPECT_EQ(answer["literal_hits"][249]["repo_name"], "r5");
    const std::string prompt = ollama_.seen().at(0).request.messages.at(1).content;
    EXPECT_NE(prompt.find("\n20. [r1] a.md:20  retry\n"), std::string::npos) << prompt;
    EXPECT_EQ(prompt.find("\n21. "), std::string::npos);
}

// ---- cited answers ------------------------------------------------------------------------------

// gamma: one line with both terms, twenty with one, and one that only contains a term.
class CitedAnswerTest : public AssistTest {
protected:
    // The base constructor has already written the settings and created the root. For "parse
    // token?" the hits are the line in main.rs at 4.5, the twenty token lines at 1.5, and
    // tokenizer at 1.0, as it holds the term but not as a whole word. That makes 22, and the
    // prompt shows the first 15.
    CitedAnswerTest() {
        GitRepo gamma = repo("gamma");
        gamma.write("src/main.rs", "fn main() {}\n// parse token here\n");
        std::string many;
        for (int i = 1; i <= 20; ++i) many += fmt::format("token {}\n", i);
        gamma.write("docs/many.md", many);
        gamma.write("docs/late.md", "tokenizer setup\n");
        gamma_ = path_of("gamma");
    }
    Ordered ask(const std::string& question, const std::string& provider = "ollama") {
        return result("ai_qna", {{"req", {{"repo", gamma_}, {"question", question}, {"provider", provider}}}});
    }
    std::string gamma_;
};

std::vector<std::string> citation_places(const Ordered& citations) {
    std::vector<std::string> out;
    for (const auto& c : citations) out.push_back(fmt::format("{}:{}", c["file"].get<std::string>(), c["line"].get<int>()));
    return out;
}

TEST_F(CitedAnswerTest, OnlyCitationsOfShownHitsAreKeptWithTheAnswersLine) {
    struct Case {
        std::string answer;
        std::vector<std::string> citations;
    };
    const std::vector<Case> cases = {
        {"See src/main.rs:2.", {"src/main.rs:2"}},
        {"It is in main.rs, 9", {"src/main.rs:9"}},  // the answer's line, not the hit's
        {"'n.rs': 2", {"src/main.rs:2"}},            // a plain suffix of the file
        {"docs/many.md:1, then docs/many.md:1 again, and docs/many.md:2", {"docs/many.md:1", "docs/many.md:2"}},
        {"docs/late.md:1 holds it", {}},   // only hit 22: never shown to the model
        {"docs/many.md:15 too", {"docs/many.md:15"}},  // the file was shown, through its first lines
        {"src/other.rs:4", {}},
        {"No references.", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        ollama_.queue(answering(K::ollama, c.answer));
        Ordered answer = ask("  parse token? ");
        EXPECT_EQ(keys_of(answer), (std::vector<std::string>{"question", "answer", "citations", "used_provider", "note"}));
        EXPECT_EQ(answer["question"], "parse token?");
        EXPECT_EQ(answer["answer"], c.answer);
        EXPECT_EQ(citation_places(answer["citations"]), c.citations);
        // The repository path is filled in by the command: the prompt gives the model just the
        // name gamma.
        for (const auto& cited : answer["citations"]) EXPECT_EQ(cited["repo"], gamma_);
        EXPECT_EQ(answer["used_provider"], "ollama");
        EXPECT_TRUE(answer["note"].is_null());
    }
    const ai::CompletionRequest sent = ollama_.seen().at(0).request;
    // A question belongs to one repository, so unlike the search its audit entry carries the path.
    EXPECT_EQ(last_audited(), Audited("ai-qa", gamma_));
    EXPECT_EQ(sent.model, kOllamaDefault);
    EXPECT_EQ(sent.max_tokens, 700u);
    EXPECT_EQ(sent.temperature, 0.2F);
    EXPECT_EQ(sent.messages.at(0).content,
              "You are a code Q&A assistant. Answer precisely. Cite file paths and line numbers from the supplied "
              "context. Keep responses under 300 words.");
    const std::string& prompt = sent.messages.at(1).content;
    // The main.rs line is entry 1, so line i of many.md is entry i + 1, and the loop ends with
    // [15] docs/many.md:14. Showing more hits would change this text.
    std::string context = "[1] src/main.rs:2  // parse token here\n";
    for (int i = 1; i <= 14; ++i) context += fmt::format("[{}] docs/many.md:{}  token {}\n", i + 1, i, i);
    EXPECT_EQ(prompt, "Repository: gamma\nQuestion: parse token?\n\nLocal context (top file:line hits):\n" + context +
                          "\n\nAnswer the question concisely. Cite specific file:line references when possible. If "
                          "unsure, say so.");
}

TEST_F(CitedAnswerTest, WithoutHitsTheAnswerSaysItIsGeneralKnowledge) {
    ollama_.queue(answering(K::ollama, "Probably in the lexer; see lexer.rs:3."));
    Ordered answer = ask("lexer");
    // The notice is put in front of the model's text by the command, so the reader sees it
    // whatever the model wrote.
    EXPECT_EQ(answer["answer"],
              "Nothing in gamma matched this question, so this answer comes from general knowledge, not from your "
              "files.\n\nProbably in the lexer; see lexer.rs:3.");
    // lexer.rs:3 looks like a citation, but with no hits shown there is no file it can match.
    EXPECT_TRUE(answer["citations"].empty());
    EXPECT_NE(ollama_.seen().at(0).request.messages.at(1).content.find(
                  "hits):\n(no literal matches; answer from general knowledge with caveats)\n\nAnswer"),
              std::string::npos);
}

TEST_F(CitedAnswerTest, ChecksComeInOrderAndAnEngineFailureIsTheError) {
    const std::string missing = (root() / "missing").string();
    struct Case {
        std::string repo, question, provider, error;
    };
    // Each row breaks several rules at once, so the message tells which check ran first: the
    // question, then the provider, then the repository. An empty provider is refused here, while
    // the search takes it as a wish for literal hits.
    const std::vector<Case> cases = {
        {missing, "  ", "nope", "invalid argument: question is empty"},
        {missing, "token", "nope", "invalid argument: unknown provider"},
        {missing, "token", "", "invalid argument: unknown provider"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failure("ai_qna", {{"req", {{"repo", c.repo}, {"question", c.question}, {"provider", c.provider}}}}),
                  c.error);
    // Question and provider are valid now, so the missing folder is what gets reported, still
    // before a model call.
    const std::string not_found =
        failure("ai_qna", {{"req", {{"repo", missing}, {"question", "token"}, {"provider", "ollama"}}}});
    EXPECT_TRUE(not_found.starts_with("repo not found at")) << not_found;
    EXPECT_EQ(ollama_.calls(), 0u);

    ollama_.queue(failing(ai::AiError::budget("daily token limit reached")));
    // A failed model call ends the command with its error, where the search would keep its literal
    // hits and add a note.
    EXPECT_EQ(failure("ai_qna", {{"req", {{"repo", gamma_}, {"question", "token"}, {"provider", "ollama"}}}}),
              "budget exceeded: daily token limit reached");
}

TEST(CitedAnswerName, IsTheLastOrdinaryComponent) {
    // A trailing slash or /. does not count as a component, so gamma is still the last. A path
    // that ends in .., has no component, or whose last one is not UTF-8 falls back to the fixed
    // name repo.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/work/gamma", "gamma"}, {"/work/gamma/", "gamma"}, {"/work/gamma/.", "gamma"},
        {"/work/gamma/..", "repo"}, {"/", "repo"}, {"", "repo"}, {"/work/\xff", "repo"},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(ai::cited_answer_repo_name(path), name) << path;
}

// ---- branch names -------------------------------------------------------------------------------

TEST(BranchNameCandidates, ListMarksGoAndLengthDecides) {
    // 59 characters pass and 60 do not, so the limit excludes 60 itself.
    const std::string b59(59, 'b'), b60(60, 'b');
    struct Case {
        std::string answer;
        std::vector<std::string> expected;
    };
    // Leading dashes are stripped first and stars after them: "-* feat/x" loses both marks, while
    // "*- fix/y" loses the star and keeps its dash. A number such as "1." is no list mark and
    // stays. Eight names in a row give six, repeats are kept, and lines left empty are dropped.
    // Code fences pass through as candidates.
    const std::vector<Case> cases = {
        {"- feat/login\r\n* fix/crash\n--chore/deps\n\n   \n1. docs/readme",
         {"feat/login", "fix/crash", "chore/deps", "1. docs/readme"}},
        {"-* feat/x\n*- fix/y", {"feat/x", "- fix/y"}},  // dashes first, then stars, not again
        {b59 + "\n" + b60 + "\n", {b59}},
        {"a\nb\nc\nd\ne\nf\ng\nh", {"a", "b", "c", "d", "e", "f"}},
        {"feat/a\nfeat/a", {"feat/a", "feat/a"}},
        {"```text\nfeat/a\n```", {"```text", "feat/a", "```"}},
        {"  \n-\n* \n", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ai::branch_name_candidates(c.answer), c.expected) << c.answer;
}

TEST_F(AssistTest, BranchNamesCheckTheProviderFirstAndSendTheTrimmedSeed) {
    // Both fields are bad in this first request and the provider is reported, the reverse of the
    // question command, where the text is checked before the provider.
    EXPECT_EQ(failure("ai_branch_name", {{"req", {{"seed", "   "}, {"provider", "OLLAMA"}}}}),
              "invalid argument: unknown provider");
    EXPECT_EQ(failure("ai_branch_name", {{"req", {{"seed", "   "}, {"provider", "ollama"}}}}),
              "invalid argument: seed is empty");
    EXPECT_EQ(ollama_.calls(), 0u);

    ollama_.queue(answering(K::ollama, "- feat/dark-mode\n- fix/theme-flicker\n"));
    Ordered answer = result("ai_branch_name", {{"req", {{"seed", "\t add dark mode \n"}, {"provider", "ollama"}}}});
    EXPECT_EQ(answer, Ordered::parse(R"({"candidates":["feat/dark-mode","fix/theme-flicker"],"used_provider":"ollama"})"));
    EXPECT_EQ(keys_of(answer), (std::vector<std::string>{"candidates", "used_provider"}));
    const ai::CompletionRequest sent = ollama_.seen().at(0).request;
    EXPECT_EQ(last_audited(), Audited("ai-branch-name", std::nullopt));
    EXPECT_EQ(sent.model, kOllamaDefault);
    EXPECT_EQ(sent.max_tokens, 120u);
    EXPECT_EQ(sent.temperature, 0.5F);
    EXPECT_EQ(sent.messages.at(0).content, "You name git branches. Keep names under 50 chars, kebab-case, descriptive.");
    const std::string fixed =
        "Suggest 4-6 short, kebab-case git branch names for this work item. Use prefixes like feat/, fix/, chore/, "
        "refactor/, docs/. One per line, no commentary.\n\nWork item:\n";
    EXPECT_EQ(fixed.size(), 165u);
    EXPECT_EQ(sent.messages.at(1).content, fixed + "add dark mode");

    ollama_.queue(failing(ai::AiError::transport("connection refused")));
    EXPECT_EQ(failure("ai_branch_name", {{"req", {{"seed", "x"}, {"provider", "ollama"}}}}),
              "transport error: connection refused");
}

// ---- weekly summary -----------------------------------------------------------------------------

git::CommitInfo commit_at(std::int64_t timestamp, std::string summary) {
    git::CommitInfo c;
    c.summary = std::move(summary);
    c.timestamp = timestamp;
    return c;
}

TEST(WeeklyLocalSummary, CountsTheWindowAndListsAtMostFortyLines) {
    const std::int64_t cutoff = 1'000'000;
    {
        ai::WeeklySummary empty = ai::weekly_local_summary({}, cutoff);
        // With no input the headings are still written and the text ends in a line break; with
        // commits the last line has none.
        EXPECT_EQ(empty.markdown, "## Week in review\n\n## Repos touched\n\n\n## Notable commits\n");
        EXPECT_EQ(empty.commit_count, 0u);
        EXPECT_TRUE(empty.repos_touched.empty());
    }
    {
        // Same name twice, names in byte order, the cutoff itself inside the window.
        ai::WeeklySummary s = ai::weekly_local_summary(
            {{"beta", {commit_at(cutoff + 5, "b1"), commit_at(cutoff - 1, "too old")}},
             {"alpha", {commit_at(cutoff, "a1")}},
             {"Alpha", {commit_at(cutoff - 9, "old")}},
             {"beta", {commit_at(cutoff + 1, "b2")}}},
            cutoff);
        // cutoff - 1 is outside and cutoff inside, so three of the five commits count. Alpha has
        // none in the window and is missing from the list; beta appears once although two entries
        // carry the name. The repositories are sorted, while the commits keep the order of the
        // input.
        EXPECT_EQ(s.markdown, "## Week in review\n\n## Repos touched\n- alpha\n- beta\n\n## Notable commits\n"
                              "- [beta] b1\n- [alpha] a1\n- [beta] b2");
        EXPECT_EQ(s.commit_count, 3u);
        EXPECT_EQ(s.repos_touched, (std::vector<std::string>{"alpha", "beta"}));
    }
    {
        // 45 + 1 commits are counted, but 40 lines are written: c0 to c39. Ant comes second in the
        // input, so its commit finds no room, yet Ant still counts as touched and sorts before
        // Zed.
        std::vector<git::CommitInfo> commits;
        for (int i = 0; i < 45; ++i) commits.push_back(commit_at(cutoff + i, fmt::format("c{}", i)));
        ai::WeeklySummary s = ai::weekly_local_summary({{"Zed", commits}, {"Ant", {commit_at(cutoff, "late")}}}, cutoff);
        EXPECT_EQ(s.commit_count, 46u);
        EXPECT_EQ(s.repos_touched, (std::vector<std::string>{"Ant", "Zed"}));
        EXPECT_NE(s.markdown.find("- [Zed] c39"), std::string::npos);
        EXPECT_EQ(s.markdown.find("- [Zed] c40"), std::string::npos);
        EXPECT_EQ(s.markdown.find("late"), std::string::npos);
    }
}

class WeeklyTest : public AssistTest {
protected:
    static constexpr std::int64_t kNow = 1'800'000'000;
    // One week is 7 x 86400 = 604800 seconds, so the window opens at 1799395200.
    static constexpr std::int64_t kCutoff = kNow - 604800;

    WeeklyTest() {
        GitRepo alpha = repo("alpha");
        commit(alpha, kCutoff - 1, "too old");
        commit(alpha, kCutoff, "edge of the week");
        commit(alpha, kNow - 10, "fresh work");
        commit(repo("beta"), kNow - 100, "beta fix");
        // A folder that looks like a repository but cannot be read: passed over.
        fs::create_directories(root() / "broken");
        write_file(root() / "broken" / ".git", "gitdir: /nowhere/at/all\n");
    }
    void commit(const GitRepo& r, std::int64_t when, const std::string& message) {
        // git takes the author and the committer date from these two variables, and @ marks the
        // number as seconds since the epoch. They have to be set before the commit is made, and
        // they stay set until the next call.
        const std::string date = fmt::format("@{} +0000", when);
        env_.set("GIT_AUTHOR_DATE", date);
        env_.set("GIT_COMMITTER_DATE", date);
        r.commit_file("f.txt", message, message);
    }
    // Calls the function and not the command, because the current time can be passed in: the
    // commits have fixed dates, and a moving clock would shift the window away from them.
    ai::WeeklySummary weekly(std::optional<std::string> provider, std::optional<std::string> model = std::nullopt) {
        return ai::weekly_summary(nullptr, ai::AiWeeklyReq{std::move(provider), std::move(model)}, kNow);
    }

    const std::string local_ = "## Week in review\n\n## Repos touched\n- alpha\n- beta\n\n## Notable commits\n"
                               "- [alpha] fresh work\n- [alpha] edge of the week\n- [beta] beta fix";
};

TEST_F(WeeklyTest, WithoutProviderTheLocalSummaryAnswers) {
    for (auto provider : {std::optional<std::string>(), std::optional<std::string>("")}) {
        ai::WeeklySummary s = weekly(provider);
        EXPECT_EQ(s.markdown, local_);
        EXPECT_EQ(s.commit_count, 3u);
        EXPECT_EQ(s.repos_touched, (std::vector<std::string>{"alpha", "beta"}));
        EXPECT_EQ(s.used_provider, std::nullopt);
        EXPECT_EQ(s.note, std::nullopt);
    }
    EXPECT_EQ(ollama_.calls(), 0u);
}

TEST_F(WeeklyTest, TheModelRewritesTheLocalSummaryOrTheFailureIsSaid) {
    ollama_.queue(answering(K::ollama, "## This week\n- shipped fresh work"));
    ai::WeeklySummary s = weekly("ollama", "");
    // The model's text replaces the markdown as a whole, while the commit count still comes from
    // the local pass.
    EXPECT_EQ(s.markdown, "## This week\n- shipped fresh work");
    EXPECT_EQ(s.commit_count, 3u);
    EXPECT_EQ(s.used_provider, "ollama");
    EXPECT_EQ(s.note, std::nullopt);
    const ai::CompletionRequest sent = ollama_.seen().at(0).request;
    EXPECT_EQ(last_audited(), Audited("ai-weekly", std::nullopt));
    // The empty model passed above reaches the provider unchanged; the second call leaves the
    // model out and gets the default.
    EXPECT_EQ(sent.model, "");
    EXPECT_EQ(sent.max_tokens, 700u);
    EXPECT_EQ(sent.temperature, 0.2F);
    EXPECT_EQ(sent.messages.at(0).content, "You turn raw commit history into a short, manager-friendly weekly update. "
                                           "Group by theme. No filler.");
    // The local summary is the whole user message, so what is left out of it stays unknown to the
    // model.
    EXPECT_EQ(sent.messages.at(1).content, local_);

    // The engine failed: the local summary still answers, and the user is told why.
    ollama_.queue(failing(ai::AiError::http(429, "slow down")));
    ai::WeeklySummary fallback = weekly("ollama");
    EXPECT_EQ(fallback.markdown, local_);
    // used_provider tells who wrote the markdown, so it is unset when the local text is returned.
    EXPECT_EQ(fallback.used_provider, std::nullopt);
    EXPECT_EQ(fallback.note, "AI summary failed: HTTP 429: slow down");
    EXPECT_EQ(ollama_.seen().at(1).request.model, kOllamaDefault);

    // The id is not trimmed: a leading blank makes it unknown, which throws and does not fall back
    // to the local summary.
    EXPECT_THROW(weekly(" ollama"), AppError);
    EXPECT_EQ(ollama_.calls(), 2u);
}

TEST_F(AssistTest, TheWeeklyCommandWritesTheRecordAndRefusesAnUnknownProvider) {
    Ordered answer = result("ai_weekly_summary", {{"req", Ordered::object()}});
    EXPECT_EQ(answer, Ordered::parse(R"({"markdown":"## Week in review\n\n## Repos touched\n\n\n## Notable commits\n",
        "commit_count":0,"repos_touched":[],"used_provider":null,"note":null})"));
    EXPECT_EQ(keys_of(answer), (std::vector<std::string>{"markdown", "commit_count", "repos_touched", "used_provider",
                                                         "note"}));
    // The provider is checked even though there is nothing to summarise, unlike in the search,
    // which skips the check when nothing matched.
    EXPECT_EQ(failure("ai_weekly_summary", {{"req", {{"provider", "gpt"}}}}), "invalid argument: unknown provider");
    EXPECT_EQ(ollama_.calls(), 0u);
}

}  // namespace
}  // namespace qm::test
