// The authoring aids through their commands against a scripted provider: unit tests proposed for a
// repository file (framework and path choice, code taken out of the answer, the file read confined
// to the repository without waiting on FIFOs or devices, budget cuts), doc comments for a snippet
// and rename suggestions with their preview.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_call.hpp"
#include "features/ai/assist/doc_comments.hpp"
#include "features/ai/assist/rename_suggestions.hpp"
#include "features/ai/assist/test_generation.hpp"
#include "features/ai/providers/provider.hpp"
#include "git_repo.hpp"
#include "../scripted_provider.hpp"
#include "temp_env.hpp"

namespace qm::test {
namespace {

namespace fs = std::filesystem;
using K = ai::ProviderKind;

// Drives the three authoring commands from JSON request to JSON answer, with a scripted model
// standing where ollama would be. A test queues the model's reply, calls the command through
// result or failure, then checks two sides: the answer given to the caller and, through sent, the
// request the model received. Refusals are checked together with a call count of zero, which shows
// that nothing went out. The pure helpers (framework and path choice, code extraction, name
// cleaning, diff preview) are covered by tables without the fixture.
class AuthoringTest : public ::testing::Test {
protected:
    AuthoringTest() : repo_(env_.root() / "proj") {}

    // Requests carry the repository path with links resolved, so the expected value is resolved
    // too; a temporary directory reached through a link would otherwise differ.
    std::string repo_path() const { return fs::canonical(repo_.path()).string(); }
    // Takes a fresh copy of the provider's log into seen_ and returns a reference into it. The
    // next call to sent replaces that vector, so a reference must not be kept across calls.
    // Requests are numbered from 0 in the order they were made, and at() throws if there was no
    // such request.
    const ai::CompletionRequest& sent(std::size_t i = 0) {
        seen_ = ollama_.seen();
        return seen_.at(i).request;
    }
    // The smallest valid request: no model and no framework hint, which tests add by key when they
    // need them.
    Ordered test_req(const std::string& file_rel) const {
        return {{"repo", repo_.path().string()}, {"file_rel", file_rel}, {"provider", "ollama"}};
    }

    // The declaration order matters from here on: repo_ is built inside env_, and installed_ needs
    // ollama_ to exist before it and to outlive it.
    TempEnv env_;
    GitRepo repo_;
    // This reply serves the calls for which a test queued nothing, as in the cut and hint tests.
    ScriptedProvider ollama_{answering(K::ollama, "test('x', () => {})")};
    ai::ProviderOverride installed_{K::ollama, ollama_};
    // Storage behind the references that sent hands out.
    std::vector<ScriptedProvider::Seen> seen_;
};

// ---- test generation ----------------------------------------------------------------------------

TEST(TestFrameworkAndPath, ExtensionPicksFrameworkAndPlace) {
    struct Case {
        std::string file_rel;
        // nullopt and a blank hint both leave the choice to the extension; other text is taken as
        // the framework itself.
        std::optional<std::string> hint;
        std::string framework;
        std::string path;
    };
    const std::string other = "Use the project's existing test framework";
    // Most paths keep their folder and change the file name, but Python files go to tests/ and
    // lose their folders, so app.py and pkg/deep/app.py get the same path. Variants fold together:
    // .tsx gives .test.ts and .cjs gives .test.js. For an unknown type the last extension alone is
    // dropped (archive.tar.gz gives archive.tar), .env counts as a name without extension, and
    // ".." has no usable name and becomes module. A real hint keeps its spaces and appends
    // _test_proposed.txt to the full file name.
    const std::vector<Case> cases = {
        {"src/util/math.ts", std::nullopt, "Vitest", "src/util/math.test.ts"},
        {"src/Widget.tsx", std::nullopt, "Vitest", "src/Widget.test.ts"},
        {"web/main.cjs", std::nullopt, "Vitest", "web/main.test.js"},
        {"app.py", std::nullopt, "pytest", "tests/test_app.py"},
        {"pkg/deep/app.py", std::nullopt, "pytest", "tests/test_app.py"},
        {"src/lib.rs", std::nullopt, "Rust #[cfg(test)] mod tests", "src/lib_tests.rs"},
        {"cmd/main.go", std::nullopt, "Go testing", "cmd/main_test.go"},
        {"Main.java", std::nullopt, "JUnit 5", "MainTest.java"},
        {"Svc/Api.cs", std::nullopt, "xUnit", "Svc/ApiTests.cs"},
        {"lib/user.rb", std::nullopt, "RSpec", "lib/user_spec.rb"},
        {"src/Repo.php", std::nullopt, "PHPUnit", "src/RepoTest.php"},
        {"lib/foo.RS", std::nullopt, other, "lib/foo.test.txt"},  // extensions compare exactly
        {"Makefile", std::nullopt, other, "Makefile.test.txt"},
        {".env", std::nullopt, other, ".env.test.txt"},
        {"a/archive.tar.gz", std::nullopt, other, "a/archive.tar.test.txt"},
        {"..", std::nullopt, other, "module.test.txt"},
        {"src/lib.rs", std::string(" \t "), "Rust #[cfg(test)] mod tests", "src/lib_tests.rs"},
        {"src/lib.rs", std::string(" Jest "), " Jest ", "src/lib.rs_test_proposed.txt"},
    };
    for (const auto& c : cases) {
        // The extension is derived from the same path by the helper the code offers for it, so the
        // table covers both functions at once.
        const auto [framework, path] =
            ai::test_framework_and_path(c.file_rel, ai::test_source_extension(c.file_rel), c.hint);
        EXPECT_EQ(framework, c.framework) << c.file_rel;
        EXPECT_EQ(path, c.path) << c.file_rel;
    }
}

TEST(ExtractTestCode, TakesTheFirstFencedBlockOnlyWhenTheAnswerOpensWithIt) {
    // Whitespace before the opening fence is allowed, words are not. The rest of the fence line,
    // such as ts, is dropped, and the text after the closing fence is lost. When the block is
    // incomplete the answer is returned trimmed, with its fence, rather than guessed at.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"```ts\nimport x\n\ntest(...)\n```\nExplanation", "import x\n\ntest(...)"},
        {"\n  ```\n    indented()\n```", "    indented()"},                        // first line keeps its indentation
        {"import x\ntest()\n", "import x\ntest()"},                                // no fence: the trimmed answer
        {"Here you go:\n```ts\ntest()\n```", "Here you go:\n```ts\ntest()\n```"},  // prose first: whole
        {"```ts\ntest()\n", "```ts\ntest()"},                                      // never closed: whole
        {"```ts", "```ts"},                                                        // no line after the fence
        {"```\n```", ""},
    };
    for (const auto& [answer, code] : cases) EXPECT_EQ(ai::extract_test_code(answer), code) << answer;
}

TEST_F(AuthoringTest, TestGenerationSendsTheFileAndAnswersTheProposal) {
    repo_.write("src/util/math.ts", "export const add = (a: number, b: number) => a + b;\n");
    // The reply has a fence and a closing remark so that test_code below proves both are removed
    // before the caller sees it.
    ollama_.queue(answering(K::ollama, "```ts\nimport { add } from './math';\ntest('adds', () => {});\n```\nDone."));
    const Ordered answer = result("ai_test_generate", {{"req", test_req("src/util/math.ts")}});
    // Comparing a vector of keys pins their order as well as their names.
    EXPECT_EQ(keys_of(answer),
              (std::vector<std::string>{"target_file", "suggested_test_path", "framework_hint", "test_code", "note"}));
    EXPECT_EQ(answer["target_file"], "src/util/math.ts");
    EXPECT_EQ(answer["suggested_test_path"], "src/util/math.test.ts");
    EXPECT_EQ(answer["framework_hint"], "Vitest");
    EXPECT_EQ(answer["test_code"], "import { add } from './math';\ntest('adds', () => {});");
    EXPECT_EQ(answer["note"], "Review and run the test locally before accepting.");

    const ai::CompletionRequest& req = sent();
    // The request named no model, so this is the default for ollama. An empty string is a
    // different case and is covered further down.
    EXPECT_EQ(req.model, "llama3.1:8b");
    EXPECT_EQ(req.feature, "ai-test-gen");
    EXPECT_EQ(req.repo, repo_path());
    EXPECT_EQ(req.max_tokens, 1200u);
    EXPECT_EQ(req.temperature, 0.2F);
    // Accepts a missing template id and an empty one alike.
    EXPECT_FALSE(req.template_id.has_value() && !req.template_id->empty());
    // Must hold before the messages are indexed.
    ASSERT_EQ(req.messages.size(), 2u);
    EXPECT_EQ(req.messages[0].content,
              "You write small, focused, runnable unit tests. Match the project's existing test style when visible.");
    // The file's text follows its header unchanged, final newline included.
    EXPECT_EQ(req.messages[1].content,
              "Generate Vitest tests for the following file. Output runnable test code only, no preamble or markdown "
              "fences. Cover happy path and at least one error/edge case.\n\n--- src/util/math.ts ---\n"
              "export const add = (a: number, b: number) => a + b;\n");
}

TEST_F(AuthoringTest, TestGenerationCutsLargeFilesAtACharacterBoundary) {
    const std::string exact(60000, 'a');
    // "é" is two bytes: with 59999 ASCII bytes before it, byte 60000 falls inside it.
    const std::string split = std::string(59999, 'b') + "é" + "tail";
    repo_.write("exact.py", exact);
    // One byte over the limit is enough: the z goes and the mark is added, while exact.py at 60000
    // bytes passes without one.
    repo_.write("over.py", exact + "z");
    repo_.write("split.py", split);
    const std::string head = "--- exact.py ---\n";
    // One call per file in this order, so the index given to content below picks the matching
    // request.
    for (const std::string f : {"exact.py", "over.py", "split.py"}) result("ai_test_generate", {{"req", test_req(f)}});
    // Returns what follows the file's header in request i. The 9 is the header without the name:
    // "--- " and " ---" are four bytes each, plus the newline.
    auto content = [&](std::size_t i, const std::string& file) {
        const std::string& user = sent(i).messages.at(1).content;
        return user.substr(user.find("--- " + file + " ---\n") + file.size() + 9);
    };
    EXPECT_EQ(content(0, "exact.py"), exact);
    EXPECT_EQ(content(1, "over.py"), exact + "\n[truncated]\n");
    // The cut backs up to 59999 bytes, leaving out both bytes of the split character instead of
    // sending half of it.
    EXPECT_EQ(content(2, "split.py"), std::string(59999, 'b') + "\n[truncated]\n");
}

TEST_F(AuthoringTest, TestGenerationChecksTheProviderThenTheFile) {
    repo_.write("ok.ts", "x\n");
    // E9 followed by a newline is not a valid UTF-8 sequence, so this regular file passes the path
    // checks and fails on its content.
    repo_.write("latin1.ts", "caf\xE9\n");
    fs::create_directories(repo_.path() / "dir.ts");
    // Lies next to proj, so "../secret.ts" names a file that exists; its refusal is due to the
    // path and not to a missing file.
    const fs::path outside = env_.root() / "secret.ts";
    std::ofstream(outside) << "secret\n";
    fs::create_symlink(outside, repo_.path() / "link_out.ts");
    fs::create_symlink("/dev/zero", repo_.path() / "zero.ts");
    ASSERT_EQ(::mkfifo((repo_.path() / "pipe.ts").c_str(), 0600), 0);

    // Both the provider and the file are wrong here. The provider's error comes back, which fixes
    // the order of the checks. Names compare exactly, so a capital O is enough to be unknown.
    Ordered bad_provider = test_req("missing.ts");
    bad_provider["provider"] = "Ollama";
    EXPECT_EQ(failure("ai_test_generate", {{"req", bad_provider}}), "invalid argument: unknown provider");
    EXPECT_EQ(failure("ai_test_generate", {{"req", test_req("missing.ts")}}), "file not found: missing.ts");

    // Paths that leave the repository or name no regular file are refused before anything is
    // read (a FIFO without a writer or /dev/zero would otherwise hang or never end).
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"../secret.ts", "path leaves the repository"},
        {outside.string(), "path must be relative to the repository"},
        {"link_out.ts", "path leaves the repository"},
        {"zero.ts", "path leaves the repository"},
        {"pipe.ts", "not a regular file"},
        {"dir.ts", "not a regular file"},
    };
    for (const auto& [file, reason] : refused) {
        // The message has a fixed start and the reason at its end, with the file between them.
        // zero.ts reports that it leaves the repository, not that it is a device, so the target's
        // place is judged before its type.
        const std::string text = failure("ai_test_generate", {{"req", test_req(file)}});
        EXPECT_TRUE(text.starts_with("invalid argument: cannot generate tests for")) << file << ": " << text;
        EXPECT_TRUE(text.ends_with(reason)) << file << ": " << text;
    }
    EXPECT_EQ(failure("ai_test_generate", {{"req", test_req("latin1.ts")}}), "file is not valid UTF-8 text");
    // None of the failures so far got as far as the model.
    EXPECT_EQ(ollama_.calls(), 0u);

    // With a valid file the call does reach the provider, and its error is passed to the caller as
    // text.
    ollama_.queue(failing(ai::AiError::transport("connection refused")));
    EXPECT_EQ(failure("ai_test_generate", {{"req", test_req("ok.ts")}}), "transport error: connection refused");
}

TEST_F(AuthoringTest, TestGenerationWithAHintAndAnEmptyModel) {
    repo_.write("src/lib.rs", "pub fn f() {}\n");
    Ordered req = test_req("src/lib.rs");
    // The spaces are deliberate input: the hint is not trimmed, so they return in the answer and
    // show up doubled in the prompt, "Generate  Jest  tests".
    req["framework_hint"] = " Jest ";
    req["model"] = "";
    const Ordered answer = result("ai_test_generate", {{"req", req}});
    EXPECT_EQ(answer["framework_hint"], " Jest ");
    EXPECT_EQ(answer["suggested_test_path"], "src/lib.rs_test_proposed.txt");
    // An empty model is sent as it is; the default steps in when the key is absent.
    EXPECT_EQ(sent().model, "");
    EXPECT_TRUE(sent().messages.at(1).content.starts_with("Generate  Jest  tests for the following file."));
}

// ---- doc comments -------------------------------------------------------------------------------

TEST_F(AuthoringTest, DocCommentsSendTheStyleInstructionAndReturnBothSnippets) {
    struct Case {
        std::optional<std::string> style;
        std::string instruction;
        std::string answered_style;
    };
    const std::string detect =
        "Detect the language from the snippet and use the standard doc-comment style for that language.";
    // A style counts when it matches exactly. RustDoc and " rustdoc" get the detect instruction,
    // yet the answer repeats the caller's own spelling; "auto" appears when no style was given.
    const std::vector<Case> cases = {
        {std::nullopt, detect, "auto"},
        {"godoc", "Use Go-style // comments starting with the function name.", "godoc"},
        {"rustdoc", "Use /// rustdoc comments with example, # Errors, # Panics sections when relevant.", "rustdoc"},
        {"jsdoc", "Use /** ... */ JSDoc with @param and @returns.", "jsdoc"},
        {"pydoc", "Use triple-quoted docstrings in Google style.", "pydoc"},
        {"RustDoc", detect, "RustDoc"},
        {" rustdoc", detect, " rustdoc"},
    };
    // The fence stays in annotated_snippet: doc comments return the model's reply as it came,
    // unlike test generation, which takes the code out.
    const std::string fenced = "```go\n// F does f.\nfunc F() {}\n```";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        Ordered req = {{"snippet", "func F() {}"}, {"provider", "ollama"}};
        if (c.style) req["style"] = *c.style;
        ollama_.queue(answering(K::ollama, fenced));
        const Ordered answer = result("ai_doc_comment_generate", {{"req", req}});
        EXPECT_EQ(
            answer,
            Ordered({{"original_snippet", "func F() {}"}, {"annotated_snippet", fenced}, {"style", c.answered_style}}));
        // The provider's log grows by one request per round, so round i finds its own at index i.
        EXPECT_EQ(sent(i).messages.at(1).content,
                  "Add doc comments to the following code. " + c.instruction +
                      " Do NOT change any code logic; only insert comments. Return the full modified snippet.\n\n"
                      "func F() {}");
    }
    const ai::CompletionRequest& req = sent(0);
    EXPECT_EQ(req.messages.at(0).content,
              "You add high-quality doc comments to code. Preserve existing code byte-for-byte; only add comments.");
    EXPECT_EQ(req.feature, "ai-doc-comment");
    // No repository was given, and either an absent or an empty value stands for that.
    EXPECT_FALSE(req.repo.has_value() && !req.repo->empty());
    EXPECT_EQ(req.max_tokens, 900u);
    EXPECT_EQ(req.temperature, 0.2F);

    EXPECT_EQ(failure("ai_doc_comment_generate", {{"req", {{"snippet", "x"}, {"provider", " ollama"}}}}),
              "invalid argument: unknown provider");
}

TEST_F(AuthoringTest, DocCommentsCutALongSnippetWithoutAMark) {
    // 59998 + 3 = 60001, so a cut at byte 60000 would fall inside the last byte of the euro sign.
    // The whole character goes and 59998 bytes remain.
    const std::string snippet = std::string(59998, 'x') + "€" + std::string(10000, 'y');  // "€" is 3 bytes
    const Ordered answer =
        result("ai_doc_comment_generate",
               {{"req", {{"snippet", snippet}, {"provider", "ollama"}, {"repo", repo_.path().string()}}}});
    // The caller gets the shortened text back as the original, the same text the model saw.
    EXPECT_EQ(answer["original_snippet"], std::string(59998, 'x'));
    EXPECT_TRUE(sent().messages.at(1).content.ends_with("\n\n" + std::string(59998, 'x')));
    // The request held the path as the fixture built it; the model's request holds the resolved
    // one.
    EXPECT_EQ(sent().repo, repo_path());
}

// ---- rename suggestions -------------------------------------------------------------------------

TEST(RenameSuggestionLines, CleansListMarksAndKeepsFiveShortNames) {
    const std::string b79(79, 'n');
    const std::string b80(80, 'n');
    // A leading dash is taken off and then a star, which is why "-*bar" becomes bar but "*-foo"
    // keeps its dash. Numbering and backticks stay. A name of 79 characters is kept and one of 80
    // dropped, and dropped or blank lines do not use up one of the five places.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"- fetchUser\n- loadUser\n\n* getAccount\n  2. readUser",
         {"fetchUser", "loadUser", "getAccount", "2. readUser"}},
        {"a\nb\nc\nd\ne\nf\ng", {"a", "b", "c", "d", "e"}},
        {b80 + "\r\n" + b79 + "\r\n", {b79}},
        {"*-foo\n-*bar\n`baz`,\nbaz", {"-foo", "bar", "`baz`,", "baz"}},
        {" \n-\n* \n", {}},
    };
    for (const auto& [answer, names] : cases) EXPECT_EQ(ai::rename_suggestion_lines(answer), names) << answer;
}

TEST(RenameDiffPreview, ShowsEachLineHoldingTheSymbolWithinTheFirstForty) {
    // The match is a plain, case-sensitive substring: getUser stays as it is, while username in
    // the next case turns into accountname. Line numbers start at 1 and count the lines without a
    // match too.
    EXPECT_EQ(
        ai::rename_diff_preview("let user = getUser(id);\nreturn user;", "user", "account"),
        "- 1: let user = getUser(id);\n+ 1: let account = getUser(id);\n- 2: return user;\n+ 2: return account;\n");
    EXPECT_EQ(ai::rename_diff_preview("a\r\nlet username = user;\r\n", "user", "account"),
              "- 2: let username = user;\n+ 2: let accountname = account;\n");
    std::string late;
    for (int i = 1; i <= 40; ++i) late += "other\n";
    late += "user\n";
    EXPECT_EQ(ai::rename_diff_preview(late, "user", "account"),
              "(rename `user` -> `account` had no occurrences in the visible snippet)\n");
}

TEST_F(AuthoringTest, RenameChecksProviderThenSymbolAndPreviewsTheFirstSuggestion) {
    // The symbol is blank as well, so getting the provider's error shows which check runs first.
    EXPECT_EQ(failure("ai_rename_suggest", {{"req", {{"snippet", "s"}, {"symbol", " "}, {"provider", "nope"}}}}),
              "invalid argument: unknown provider");
    EXPECT_EQ(failure("ai_rename_suggest", {{"req", {{"snippet", "s"}, {"symbol", " \t"}, {"provider", "ollama"}}}}),
              "invalid argument: symbol is empty");
    EXPECT_EQ(ollama_.calls(), 0u);

    ollama_.queue(answering(K::ollama, "- account\n- member\n"));
    // The padded symbol comes back as user in the answer, the prompt and the preview, so it is
    // trimmed once, before use.
    const Ordered req = {{"snippet", "let user = getUser(id);\nreturn user;"},
                         {"symbol", "  user "},
                         {"provider", "ollama"},
                         {"model", "m"}};
    const Ordered answer = result("ai_rename_suggest", {{"req", req}});
    EXPECT_EQ(keys_of(answer), (std::vector<std::string>{"original", "suggestions", "diff_preview"}));
    EXPECT_EQ(answer["original"], "user");
    EXPECT_EQ(answer["suggestions"], Ordered::array({"account", "member"}));
    // The preview is built with account, the first name; member is offered but not previewed.
    EXPECT_EQ(
        answer["diff_preview"],
        "- 1: let user = getUser(id);\n+ 1: let account = getUser(id);\n- 2: return user;\n+ 2: return account;\n");
    // Index 0 is right because the two refused requests above were not sent.
    const ai::CompletionRequest& sent_req = sent();
    EXPECT_EQ(sent_req.model, "m");
    EXPECT_EQ(sent_req.feature, "ai-rename");
    EXPECT_EQ(sent_req.max_tokens, 120u);
    EXPECT_EQ(sent_req.temperature, 0.4F);
    EXPECT_EQ(sent_req.messages.at(1).content,
              "Propose 3-5 alternative names for the symbol `user` based on its context. Output one name per line, no "
              "numbering, no commentary.\n\nContext:\nlet user = getUser(id);\nreturn user;");

    // A reply of blank lines yields no names. That is a normal answer with an empty preview, not
    // an error and not the "no occurrences" text.
    ollama_.queue(answering(K::ollama, "\n  \n"));
    EXPECT_EQ(result("ai_rename_suggest", {{"req", req}}),
              Ordered({{"original", "user"}, {"suggestions", Ordered::array()}, {"diff_preview", ""}}));
}

}  // namespace
}  // namespace qm::test
