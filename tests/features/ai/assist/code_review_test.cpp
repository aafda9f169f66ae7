// The code review: JSON picked out of model answers and read leniently, the personas and their
// feature names, the style guide's choice and cut, the model choice, and both reviews against a
// real repository with a scripted model, including file paths that must never be read (outside
// the repository, a link to /dev/zero, a FIFO) refused without waiting.
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "error_text.hpp"
#include "features/ai/assist/code_review.hpp"
#include "features/ai/model_selection.hpp"
#include "review_fixture.hpp"

namespace qm::ai {
namespace {

namespace fs = std::filesystem;
using test::GitRepo;

using test::error_of;

// Follows a review from the model's raw answer to the result the caller gets.
// extract_json_candidate picks the JSON text, parse_review_answer turns it into comments and a
// summary, and review_file_report renders the findings as markdown. The tests of these pure
// functions come first. The CodeReview fixture then runs review_diff and review_file on a real
// repository with a scripted answer and inspects the one request that was sent. Refused input has
// to leave the provider's call count at zero.
TEST(JsonCandidate, FencesAndBracesPickTheText) {
    struct Case {
        std::string answer;
        std::string candidate;
    };
    // A closed fence wins, and a lowercase json tag is removed with it. Otherwise the text from
    // the first { to the last } is taken. With no } after the { it runs to the end ("{ here"),
    // with the } ahead of the { it is empty, and with no braces the whole answer is passed on for
    // the parser to reject.
    const std::vector<Case> cases = {
        {"```json\n{\"a\":1}\n```", "{\"a\":1}"},
        {"  \n```json {\"a\":1} ``` trailing", "{\"a\":1}"},
        {"```\n{\"a\":1}\n```", "{\"a\":1}"},
        // Another tag stays in the candidate (and then fails to parse).
        {"```JSON\n{\"a\":1}\n```", "JSON\n{\"a\":1}"},
        {"```js\n{\"a\":1}\n```", "js\n{\"a\":1}"},
        // No closing fence: the brace span, untrimmed inside.
        {"```json\n{\"a\": 1 }", "{\"a\": 1 }"},
        {"Sure! {\"a\":{\"b\":2}} hope that helps", "{\"a\":{\"b\":2}}"},
        {"no braces at all", "no braces at all"},
        {"only an opening { here", "{ here"},
        {"closing } then { opening", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(extract_json_candidate(c.answer), c.candidate) << c.answer;
}

TEST(ReviewAnswer, ModelAnswersBecomeCommentsAndSummary) {
    using F = AiReviewFinding;
    struct Case {
        std::string answer;
        std::vector<F> comments;
        std::string summary;  // "=" for the whole answer
    };
    // What cannot be read is dropped piece by piece instead of failing the review. In the long
    // answer six entries go in and four come out: the one with an empty message and the bare
    // string are lost. HIGH is lowercased and the severity 3 becomes info. The lines "12", -3 and
    // 7.5 are not whole non-negative numbers, so those findings keep their message without a line.
    const std::vector<Case> cases = {
        {"```json\n{\"comments\":[],\"summary\":\"Looks fine\"}\n```", {}, "Looks fine"},
        {"```JSON\n{\"comments\":[],\"summary\":\"Looks fine\"}\n```", {}, "="},
        {"Here: {\"comments\":[{\"message\":\"m\"}]} done",
         {F{"info", std::nullopt, std::nullopt, "m", std::nullopt}},
         "="},
        {R"({"comments":[{"severity":"HIGH","file":"a.c","line":12,"message":"overflow","suggestion":"check n"},
            {"severity":"low","message":""},"text",{"line":"12","message":"s"},{"line":-3,"message":"n"},
            {"severity":3,"line":7.5,"message":"f"}],"summary":"two issues"})",
         {F{"high", "a.c", 12u, "overflow", "check n"}, F{"info", std::nullopt, std::nullopt, "s", std::nullopt},
          F{"info", std::nullopt, std::nullopt, "n", std::nullopt},
          F{"info", std::nullopt, std::nullopt, "f", std::nullopt}},
         "two issues"},
        {"{\"comments\":{\"message\":\"not a list\"},\"summary\":7}", {}, "="},
        {"The code is fine.", {}, "="},
        {"[1,2,3]", {}, "="},
        {"}{", {}, "="},
        {"", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        ReviewAnswer parsed = parse_review_answer(c.answer);
        EXPECT_EQ(parsed.comments, c.comments);
        // When the summary is missing or not a string, or no JSON object can be read, the model's
        // full answer takes its place, so the reader still sees what it said.
        EXPECT_EQ(parsed.summary, c.summary == "=" ? c.answer : c.summary);
    }
}

TEST(ReviewPrompt, PersonasInstructionsAndGuide) {
    const std::string general = review_system_prompt("review", std::nullopt);
    // Persona sentence, then the 201-character answer instructions, nothing else.
    const std::string persona =
        "You are a careful senior reviewer. Comment on bugs, missing edge cases, unsafe patterns, dead code, and "
        "unclear naming. Be specific.";
    ASSERT_TRUE(general.starts_with(persona));
    // Kept as whatever follows the persona sentence, then reused to show that the other personas
    // end in the same instructions.
    const std::string instructions = general.substr(persona.size());
    EXPECT_EQ(instructions.size(), 201u);
    EXPECT_TRUE(instructions.starts_with("\n\nRespond with strict JSON only:\n{\"comments\":[{\"severity\""));
    EXPECT_TRUE(instructions.ends_with("}],\"summary\":\"...\"}\n\nNo em-dashes anywhere."));

    struct Case {
        std::string pass;
        std::string starts;
        std::string feature;
    };
    // The pass name compares exactly: "Security" falls back to the general persona, and so does an
    // empty name. performance is shortened to perf in the feature name.
    const std::vector<Case> cases = {
        {"security", "You are a security-focused reviewer.", "ai-review-security"},
        {"performance", "You are a performance-focused reviewer.", "ai-review-perf"},
        {"a11y", "You are an accessibility reviewer for web UI.", "ai-review-a11y"},
        {"Security", "You are a careful senior reviewer.", "ai-review-diff"},
        {"", "You are a careful senior reviewer.", "ai-review-diff"},
        {"review", "You are a careful senior reviewer.", "ai-review-diff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pass);
        const std::string prompt = review_system_prompt(c.pass, std::nullopt);
        EXPECT_TRUE(prompt.starts_with(c.starts));
        EXPECT_TRUE(prompt.ends_with(instructions));
        EXPECT_EQ(review_diff_feature(c.pass), c.feature);
    }

    EXPECT_EQ(review_system_prompt("review", std::string("Use tabs.")),
              general + "\n\nProject STYLE.md (ground truth):\nUse tabs.");
    // An empty guide still adds the heading. nullopt, used for general above, is what leaves it
    // out.
    EXPECT_EQ(review_system_prompt("review", std::string()), general + "\n\nProject STYLE.md (ground truth):\n");
}

TEST(ReviewReport, FindingsBecomeBullets) {
    // The first finding has a file and a line on purpose: neither shows up in the bullet, which
    // holds severity, message and, when there is one, the suggestion.
    const std::vector<AiReviewFinding> findings = {
        {"high", "a.c", 3u, "leak", std::string("free it")},
        {"info", std::nullopt, std::nullopt, "naming", std::nullopt},
    };
    EXPECT_EQ(review_file_report("src/a.c", "Two things.", findings),
              "## Review of `src/a.c`\n\nTwo things.\n\n### Findings\n- **high** leak\n  Suggestion: free it\n"
              "- **info** naming");
    // The Findings heading stays even when the list under it is empty.
    EXPECT_EQ(review_file_report("a.c", "Fine.", {}), "## Review of `a.c`\n\nFine.\n\n### Findings\n");
}

// Prepares two commits to one file: main returns 0, feature returns 1, and feature stays checked
// out. The base class is built first, which is why repo_dir() can be used to place the repository.
// The tests rely on the first commit landing on a branch called main.
class CodeReview : public test::ReviewFeatureTest {
protected:
    CodeReview() : repo_(repo_dir()) {
        repo_.commit_file("src/app.c", "int main(void) { return 0; }\n", "initial");
        repo_.git({"checkout", "-q", "-b", "feature"});
        repo_.commit_file("src/app.c", "int main(void) { return 1; }\n", "change the exit code");
    }

    // A request for main against feature with no pass and no model set; tests change the single
    // field they are about.
    ReviewDiffInput diff_input() const {
        ReviewDiffInput input;
        input.repo = repo_.path().string();
        input.base_ref = "main";
        input.source_ref = "feature";
        input.provider = "ollama";
        return input;
    }
    // The file is given relative to the repository, and a test may pass a bad path here on
    // purpose.
    ReviewFileInput file_input(std::string file) const {
        ReviewFileInput input;
        input.repo = repo_.path().string();
        input.file = std::move(file);
        input.provider = "ollama";
        return input;
    }

    GitRepo repo_;
};

TEST_F(CodeReview, ADiffIsSentWholeAndTheAnswerRead) {
    // The reply is fenced and its severity capitalised, so the result below shows both being
    // undone on the way through.
    answer(R"(```json
{"comments":[{"severity":"Medium","file":"src/app.c","line":1,"message":"exit code changed"}],"summary":"One change."}
```)");
    ReviewDiffInput input = diff_input();
    input.pass = "security";
    input.model = "  qwen3:8b ";
    AiReviewDiffResult result = review_diff(nullptr, input);

    EXPECT_EQ(result.comments,
              (std::vector<AiReviewFinding>{{"medium", "src/app.c", 1u, "exit code changed", std::nullopt}}));
    EXPECT_EQ(result.summary, "One change.");
    EXPECT_EQ(result.provider, "ollama");
    // The result reports the trimmed name, the same one the request was sent with.
    EXPECT_EQ(result.model, "qwen3:8b");

    const CompletionRequest sent = only_request();
    EXPECT_EQ(sent.model, "qwen3:8b");  // trimmed
    EXPECT_EQ(sent.feature, "ai-review-security");
    EXPECT_EQ(sent.temperature, 0.2F);
    EXPECT_EQ(sent.max_tokens, 1500u);
    EXPECT_EQ(sent.template_id, std::nullopt);
    EXPECT_EQ(sent.repo, input.repo);
    EXPECT_EQ(system_of(sent), review_system_prompt("security", std::nullopt));
    const std::string prefix =
        "Review the following diff and respond with the JSON schema described in the system message.\n\nDiff:\n";
    // Checked as a prefix because the diff follows it.
    ASSERT_TRUE(user_of(sent).starts_with(prefix));
    // The range's own diff, as Git gives it.
    const std::string git_diff = repo_.git({"diff", "--no-color", "main...feature"});
    // The final newline is left off the expected text, so the match does not depend on how the
    // prompt goes on after the last diff line.
    EXPECT_NE(user_of(sent).find(git_diff.substr(0, git_diff.size() - 1)), std::string::npos);
    EXPECT_NE(user_of(sent).find("+int main(void) { return 1; }"), std::string::npos);
}

TEST_F(CodeReview, WithoutABaseTheUncommittedWorkIsReviewed) {
    test::write_file(repo_.path() / "src/app.c", "int main(void) { return 2; }\n");
    // Staging between the two writes gives the index and the working tree different content: HEAD
    // returns 1, the index 2, the file 3.
    repo_.git({"add", "src/app.c"});
    test::write_file(repo_.path() / "src/app.c", "int main(void) { return 3; }\n");
    ReviewDiffInput input = diff_input();
    input.base_ref.reset();
    input.source_ref.reset();
    review_diff(nullptr, input);
    const std::string user = user_of(only_request());
    // Both added lines must be present. A single diff from HEAD to the working tree would show 3
    // and lose the staged 2.
    EXPECT_NE(user.find("+int main(void) { return 2; }"), std::string::npos);  // staged
    EXPECT_NE(user.find("+int main(void) { return 3; }"), std::string::npos);  // in the working tree
}

TEST_F(CodeReview, NothingToReviewAndUnknownProvidersNeverReachTheModel) {
    // The base is main already, so source and base are now the same commit.
    ReviewDiffInput same = diff_input();
    same.source_ref = "main";
    // No change between the refs and a clean working tree: nothing to send.
    repo_.git({"checkout", "-q", "main"});
    EXPECT_EQ(error_of([&] { review_diff(nullptr, same); }), "invalid argument: no diff to review");

    // Provider names are neither trimmed nor lowercased. Both review functions refuse these three
    // with the same text.
    for (const char* provider : {"Ollama", " ollama", ""}) {
        ReviewDiffInput input = diff_input();
        input.provider = provider;
        EXPECT_EQ(error_of([&] { review_diff(nullptr, input); }), "invalid argument: unknown provider");
        ReviewFileInput file = file_input("src/app.c");
        file.provider = provider;
        EXPECT_EQ(error_of([&] { review_file(nullptr, file); }), "invalid argument: unknown provider");
    }
    EXPECT_EQ(provider_.calls(), 0u);
}

TEST_F(CodeReview, TheModelIsTheRequestedOneElseThePickersElseTheDefault) {
    EXPECT_EQ(review_model(ProviderKind::ollama, std::nullopt), "llama3.1:8b");
    // A model of nothing but spaces counts as not given, so the lookup goes on to the next source.
    EXPECT_EQ(review_model(ProviderKind::ollama, std::string("   ")), "llama3.1:8b");
    set_provider_model({"ollama", "qwen3:32b"});
    // The same blank request now finds the stored choice; a real name in the request, as in the
    // next check, still beats it.
    EXPECT_EQ(review_model(ProviderKind::ollama, std::string(" \t")), "qwen3:32b");
    EXPECT_EQ(review_model(ProviderKind::ollama, std::string(" m1 ")), "m1");
    // A picker file that cannot be read is no error.
    forget_provider_models();
    test::write_file(env_.program_data_dir() / "ai" / "provider_models.toml", "selected = [broken");
    // The default comes back, not the qwen3:32b stored earlier and not an error, so a damaged file
    // cannot stop a review.
    EXPECT_EQ(review_model(ProviderKind::ollama, std::nullopt), "llama3.1:8b");
}

TEST_F(CodeReview, TheStyleGuideIsTheFirstReadableCandidateCut) {
    const fs::path root = repo_.path();
    EXPECT_EQ(find_style_guide(root.string()), std::nullopt);

    // The candidates are created from the last choice to the first, so each new readable file
    // takes over from the one before: docs/STYLE.md, then STYLEGUIDE.md, then STYLE.md.
    test::write_file(root / "docs/STYLE.md", "docs guide");
    EXPECT_EQ(find_style_guide(root.string()), "docs guide");
    test::write_file(root / "STYLEGUIDE.md", "guide");
    EXPECT_EQ(find_style_guide(root.string()), "guide");
    // The byte FF cannot occur in UTF-8. An unreadable first choice does not end the search; the
    // next candidate is used.
    test::write_file(root / "STYLE.md", "bad \xff byte");  // not UTF-8: passed over
    EXPECT_EQ(find_style_guide(root.string()), "guide");
    // An empty file is readable and therefore wins. The result is an empty guide, which is not the
    // same as nullopt.
    test::write_file(root / "STYLE.md", "");
    EXPECT_EQ(find_style_guide(root.string()), "");

    // 25,000 bytes: the first 20,000, unmarked; a character the cut falls in is left out whole.
    test::write_file(root / "STYLE.md", std::string(25000, 'a'));
    EXPECT_EQ(find_style_guide(root.string()), std::string(20000, 'a'));
    // 19999 bytes and a 3-byte character: the limit of 20000 falls after its first byte, so the
    // guide ends before it.
    test::write_file(root / "STYLE.md", std::string(19999, 'a') + "\xe2\x82\xac" + std::string(100, 'b'));
    EXPECT_EQ(find_style_guide(root.string()), std::string(19999, 'a'));

    // Candidates that are no regular file inside the repository are passed over, without waiting.
    fs::remove(root / "STYLE.md");
    // Both names have to be free before a link and a FIFO can be created under them.
    fs::remove(root / "STYLEGUIDE.md");
    test::TempDir outside;
    test::write_file(outside.path() / "secret.md", "outside");
    fs::create_symlink(outside.path() / "secret.md", root / "STYLE.md");
    // Opening a FIFO for reading blocks until something writes to it, so a lookup that opened it
    // would hang this test.
    ASSERT_EQ(::mkfifo((root / "STYLEGUIDE.md").c_str(), 0600), 0);
    // The link leads outside and the FIFO is no regular file, so the third candidate is reached.
    EXPECT_EQ(find_style_guide(root.string()), "docs guide");
}

TEST_F(CodeReview, AFileIsReviewedWithTheGuideAndReported) {
    // Written but not committed: the guide is read from the working tree.
    test::write_file(repo_.path() / "STYLE.md", "Prefer early returns.");
    answer(
        "{\"comments\":[{\"severity\":\"low\",\"message\":\"magic number\",\"suggestion\":\"name it\"}],"
        "\"summary\":\"Small file.\"}");
    ReviewFileInput input = file_input("src/app.c");
    // Without this switch a file review is asked for without the guide, as the large-file test
    // does.
    input.use_style_guide = true;
    AiReviewFileResult result = review_file(nullptr, input);

    EXPECT_EQ(result.file, "src/app.c");
    EXPECT_EQ(result.findings,
              (std::vector<AiReviewFinding>{{"low", std::nullopt, std::nullopt, "magic number", "name it"}}));
    // The markdown is the report built from the model's summary and the parsed findings, so this
    // holds if the report's wording changes; that wording has its own test.
    EXPECT_EQ(result.markdown, review_file_report("src/app.c", "Small file.", result.findings));
    EXPECT_EQ(result.model, "llama3.1:8b");

    const CompletionRequest sent = only_request();
    EXPECT_EQ(sent.feature, "ai-review-file");
    EXPECT_EQ(system_of(sent), review_system_prompt("review", std::string("Prefer early returns.")));
    const std::string literal =
        "Review this file. Respond with the JSON schema from the system message. After the JSON, append a "
        "one-paragraph markdown summary on a single line of plain text.\n\nFile: ";
    // Fixes the length of the instruction text, as the 201 does for the system prompt; an edit to
    // the wording has to change both this number and the literal.
    EXPECT_EQ(literal.size(), 167u);
    EXPECT_EQ(user_of(sent), literal + "src/app.c\n\nint main(void) { return 1; }\n");
}

TEST_F(CodeReview, ALargeFileIsCutAndMarked) {
    test::write_file(repo_.path() / "big.txt", std::string(100000, 'x'));
    review_file(nullptr, file_input("big.txt"));
    // 20000 of the 100000 bytes are cut. Unlike the style guide, a shortened file carries a mark,
    // so the model can tell that it sees a part.
    EXPECT_TRUE(user_of(only_request()).ends_with("big.txt\n\n" + std::string(80000, 'x') + "\n[truncated]\n"));
}

TEST_F(CodeReview, FilesOutsideTheRepositoryOrNotRegularAreNeverRead) {
    const fs::path root = repo_.path();
    test::TempDir outside;
    test::write_file(outside.path() / "secret.txt", "outside");
    fs::create_symlink(outside.path() / "secret.txt", root / "link-out.txt");
    fs::create_symlink("/dev/zero", root / "zero.txt");
    ASSERT_EQ(::mkfifo((root / "pipe.txt").c_str(), 0600), 0);
    fs::create_directory(root / "folder");
    // A regular file inside the repository that fails on its content alone, since E9 followed by a
    // newline is not valid UTF-8.
    test::write_file(root / "latin1.txt", "caf\xe9\n");

    struct Case {
        std::string file;
        std::string error;
    };
    // The two paths that climb out are refused for leaving the repository although their targets
    // were not created, so this check comes before the one for existence. A link is judged by its
    // target: zero.txt leaves the repository and is refused for that, before its type matters.
    // Inside the repository a FIFO and a folder are named as not regular, while a missing file and
    // bad text have messages of their own without the "invalid argument" start.
    const std::vector<Case> cases = {
        {"../outside.txt", "invalid argument: cannot review ../outside.txt: path leaves the repository"},
        {"src/../../x", "invalid argument: cannot review src/../../x: path leaves the repository"},
        {(outside.path() / "secret.txt").string(), "invalid argument: cannot review " +
                                                       (outside.path() / "secret.txt").string() +
                                                       ": path must be relative to the repository"},
        {"link-out.txt", "invalid argument: cannot review link-out.txt: path leaves the repository"},
        {"zero.txt", "invalid argument: cannot review zero.txt: path leaves the repository"},
        {"pipe.txt", "invalid argument: cannot review pipe.txt: not a regular file"},
        {"folder", "invalid argument: cannot review folder: not a regular file"},
        {"missing.c", "file not found: missing.c"},
        {"latin1.txt", "cannot read latin1.txt: the file is not valid UTF-8 text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(error_of([&] { review_file(nullptr, file_input(c.file)); }), c.error);
    }
    // A refusal comes before the request is sent, so nothing from these paths reached the model.
    EXPECT_EQ(provider_.calls(), 0u);
}

}  // namespace
}  // namespace qm::ai
