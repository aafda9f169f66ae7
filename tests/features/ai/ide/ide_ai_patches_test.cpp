// The editor's patch proposals: how the AI's reply becomes per-file hunks with their counts (and
// what refuses it), and the four commands through the dispatcher against a scripted provider and
// real repositories: what each sends, in which order it checks, what the window receives.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "command_call.hpp"
#include "core/error/app_error.hpp"
#include "features/ai/ide/ide_ai_patches.hpp"
#include "features/ai/providers/provider.hpp"
#include "git_repo.hpp"
#include "../scripted_provider.hpp"
#include "temp_env.hpp"

namespace qm::test {
namespace {

namespace fs = std::filesystem;
using K = ai::ProviderKind;

// The counts expected below come from the body lines, not from the "6" and "8" of the header: one
// "-" line and three "+" lines give 1 deletion and 3 additions. The "---" and "+++" lines stand
// before the first "@@ " line, so they belong to the file's diff but to no hunk.
const std::string kDiff =
    "--- a/src/a.rs\n+++ b/src/a.rs\n@@ -10,6 +10,8 @@ fn main\n ctx\n-old\n+one\n+two\n+three\n ctx\n";

// The default provider and model are those of kChoice, so a plain reply counts as not routed. The
// fixed request id is what a proposal must hand on as its audit_id.
ai::CompletionResponse reply(std::string text, std::string provider = "ollama", std::string model = "m1") {
    ai::CompletionResponse r;
    r.text = std::move(text);
    r.provider = std::move(provider);
    r.model = std::move(model);
    r.request_id = "audit-1";
    return r;
}

// The fields are the model, where the choice came from, and the provider kind. Only the first and
// last take part in the routed comparison; "request" is expected back as provider_source.
const ai::IdeAiProviderChoice kChoice{"m1", "request", K::ollama};

// When a response is passed in, it is used whole and the text argument is ignored, so a caller
// that wants both must put the same text into the response. "/r" and "fix_diagnostic" are expected
// back unchanged in the proposal.
ai::IdeAiPatchProposal build(const std::string& text, const ai::CompletionResponse* with = nullptr) {
    const ai::CompletionResponse r = with ? *with : reply(text);
    return ai::build_ide_ai_patch_proposal("/r", "fix_diagnostic", kChoice, r);
}

std::string build_error(const std::string& text) {
    // Only AppError is turned into text; another exception type would escape and fail the test. A
    // build that succeeds yields "no error", which matches none of the expected messages, so an
    // accepted reply cannot pass for a refused one.
    try {
        (void)build(text);
    } catch (const AppError& e) {
        return e.text();
    }
    return "no error";
}

// The extra fields are pasted straight after the rel_path value, so they must be empty or begin
// with a comma.
std::string file_json(const std::string& fields) { return R"({"files":[{"rel_path":"src/a.rs")" + fields + "}]}"; }

TEST(IdeAiPatchReading, AFileDiffBecomesHunksWithCounts) {
    // Going through a JSON string lets dump() add the quotes and escape the line breaks, which may
    // not stand raw inside a JSON string.
    const nlohmann::json diff = kDiff;
    const ai::IdeAiPatchProposal p = build(file_json(",\"diff\":" + diff.dump()));
    ASSERT_EQ(p.files.size(), 1u);
    const ai::IdeAiProposalFile& f = p.files[0];
    EXPECT_EQ(f.change_type, "modify");
    EXPECT_EQ(f.diff, kDiff);
    ASSERT_EQ(f.hunks.size(), 1u);
    const ai::IdeAiProposalHunk& h = f.hunks[0];
    EXPECT_EQ(h.header, "@@ -10,6 +10,8 @@ fn main");
    // The hunk runs from its header to its last line. The two file lines before it are left out,
    // and so is the line break that ends kDiff.
    EXPECT_EQ(h.diff, "@@ -10,6 +10,8 @@ fn main\n ctx\n-old\n+one\n+two\n+three\n ctx");
    EXPECT_EQ(h.old_start_line, 10u);
    EXPECT_EQ(h.new_start_line, 10u);
    EXPECT_EQ(h.additions, 3u);
    EXPECT_EQ(h.deletions, 1u);
    EXPECT_EQ(p.total_files, 1u);
    // Edits are additions plus deletions over the hunks: 3 + 1 = 4.
    EXPECT_EQ(p.total_edits, 4u);

    // Carriage returns leave the hunk but stay in the file's diff.
    const std::string crlf = std::regex_replace(kDiff, std::regex("\n"), "\r\n");
    const ai::IdeAiPatchProposal c = build(file_json(",\"diff\":" + nlohmann::json(crlf).dump()));
    EXPECT_EQ(c.files[0].diff, crlf);
    EXPECT_EQ(c.files[0].hunks[0].diff, h.diff);

    // Whatever else the reply says is passed on as written.
    const ai::IdeAiPatchProposal w = build(
        R"({"title":"  Fix  ","summary":" s ","blockers":["b"],"warnings":["w"],"files":[{"rel_path":"./x\\y.rs",)"
        R"("change_type":" ReNaMe ","summary":"fs","blockers":["fb"],"warnings":["fw"]}],"extra":[1]})");
    EXPECT_EQ(w.title, "  Fix  ");
    EXPECT_EQ(w.summary, " s ");
    EXPECT_EQ(w.blockers, std::vector<std::string>{"b"});
    EXPECT_EQ(w.warnings, std::vector<std::string>{"w"});
    // Unlike the title, the path is normalized: the JSON text "./x\\y.rs" stands for ./x\y.rs,
    // which loses its leading "./" and has its backslash turned into a slash.
    EXPECT_EQ(w.files[0].rel_path, "x/y.rs");
    // The change type is trimmed and lowercased before it is matched, so " ReNaMe " still becomes
    // "rename".
    EXPECT_EQ(w.files[0].change_type, "rename");
    EXPECT_EQ(w.files[0].blockers, std::vector<std::string>{"fb"});
    EXPECT_EQ(w.files[0].warnings, std::vector<std::string>{"fw"});
    EXPECT_TRUE(w.files[0].hunks.empty());
    EXPECT_EQ(w.total_edits, 1u);  // a file without hunks still counts one edit
}

TEST(IdeAiPatchReading, HunkHeadersAndBodies) {
    // An empty start means the header gave no readable number for that side. That differs from 0,
    // which "-0,0" really states for a file that did not exist before.
    struct Case {
        std::string diff;
        std::optional<std::uint32_t> old_start, new_start;
        std::uint32_t additions, deletions;
    };
    const std::optional<std::uint32_t> none;
    const Case cases[] = {
        {"@@ -3 +4 @@\n+a", 3, 4, 1, 0},
        {"@@ -0,0 +1,2 @@\n+a\n+b\n\\ No newline at end of file", 0, 1, 2, 0},
        {"@@ -x,1 +1 @@\n-a", none, 1, 0, 1},
        {"@@ - + @@\n", none, none, 0, 0},
        {"@@ -++5 +4294967296 @@", none, none, 0, 0},
        {"@@ -+5 ++6 @@", 5, 6, 0, 0},
        {"@@ -1 -2 +3 @@ -9 +9", 2, 3, 0, 0},  // a later word wins; nothing after the closing @@
        {"@@ -7", 7, none, 0, 0},                 // no closing @@: every word counts
        {"@@ fn main\n++++ x\n---- y\n x", none, none, 0, 0},
        {"prose\n--- a\n+++ b\n@@@ -1 +1 @@@\n+x", none, none, 0, 0},  // no "@@ " line: no hunk
    };
    for (const Case& c : cases) {
        const auto hunks = ai::split_ide_ai_hunks(c.diff);
        // The input itself marks the case that must give no hunks, so a new row containing "@@@"
        // would be held to that rule and its other columns would not be checked.
        if (c.diff.find("@@@") != std::string::npos) {
            EXPECT_TRUE(hunks.empty()) << c.diff;
            continue;
        }
        // This must stop the test on a wrong size, since the lines after it read hunks[0].
        ASSERT_EQ(hunks.size(), 1u) << c.diff;
        EXPECT_EQ(hunks[0].old_start_line, c.old_start) << c.diff;
        EXPECT_EQ(hunks[0].new_start_line, c.new_start) << c.diff;
        EXPECT_EQ(hunks[0].additions, c.additions) << c.diff;
        EXPECT_EQ(hunks[0].deletions, c.deletions) << c.diff;
    }
    // A second "@@ " line closes the first hunk. The line break between the two belongs to neither
    // diff, and the final one is dropped as well.
    const auto two = ai::split_ide_ai_hunks("@@ -1 +1 @@\n-a\n+b\n@@ -9 +9 @@\n c\n");
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].diff, "@@ -1 +1 @@\n-a\n+b");
    EXPECT_EQ(two[1].diff, "@@ -9 +9 @@\n c");
}

TEST(IdeAiPatchReading, ChangeTypes) {
    // Blanks around the word and its letter case do not matter. An empty word or one that matches
    // no other type becomes "modify", as "créate" shows, so an odd change type never refuses a
    // proposal.
    const std::pair<std::string, std::string> cases[] = {
        {"add", "create"},   {" NEW ", "create"}, {"Create", "create"}, {"delete", "delete"}, {"REMOVE", "delete"},
        {"move", "rename"},  {"rename", "rename"}, {"", "modify"},      {"update", "modify"}, {"edit", "modify"},
        {"créate", "modify"},
    };
    for (const auto& [given, mapped] : cases) EXPECT_EQ(ai::ide_ai_change_type(given), mapped) << given;
}

TEST(IdeAiPatchReading, RepliesThatAreRefused) {
    // Just the fixed beginning of the message; the JSON reader's own detail follows it, which is
    // why the loop compares with starts_with.
    const std::string not_json = "invalid argument: AI patch preview was not valid JSON: ";
    // Text that parses can still be refused as not valid JSON: a null title, a repeated key or a
    // file without rel_path all end there. Warnings alone do not make a proposal; it takes a file
    // or a blocker. In the path rows, 8 is the length of "src/a.rs", and the position found in one
    // file_json("") fits the other because both calls build the same text. ".GIT" is refused too,
    // so the check on .git ignores case.
    const std::pair<std::string, std::string> cases[] = {
        {"no object here", "invalid argument: AI response did not contain a JSON object"},
        {R"({"title":null,"blockers":["b"]})", not_json},
        {R"({"title":"a","title":"b","blockers":["b"]})", not_json},
        {R"({"files":[{"diff":""}]})", not_json},
        {R"({"files":[[]]})", not_json},
        {R"({"files":[{"rel_path":"a","diff":null}]})", not_json},
        {R"({"files":[["a","modify","","","",[],[],"x"]]})", not_json},
        {"{}", "invalid argument: AI patch preview did not include files or blockers"},
        {R"({"files":[],"warnings":["w"]})", "invalid argument: AI patch preview did not include files or blockers"},
        {file_json("").replace(file_json("").find("src/a.rs"), 8, " "), "invalid argument: rel_path is required"},
        {file_json("").replace(file_json("").find("src/a.rs"), 8, "/etc/x"),
         "invalid argument: absolute rel_path is not allowed"},
        {file_json("").replace(file_json("").find("src/a.rs"), 8, "a/../b"), "invalid argument: invalid rel_path: a/../b"},
        {file_json("").replace(file_json("").find("src/a.rs"), 8, "x/.GIT/hooks/pre-commit"),
         "invalid argument: rel_path cannot target .git"},
        // One bad path refuses the whole proposal.
        {R"({"files":[{"rel_path":"ok.rs"},{"rel_path":"../up"}]})", "invalid argument: invalid rel_path: ../up"},
    };
    for (const auto& [text, error] : cases) {
        // Building the text once lets the failure output show both the reply and the error it
        // really gave.
        const std::string got = build_error(text);
        EXPECT_TRUE(got.starts_with(error)) << text << "\n" << got;
    }
    // The reader's own message says where it stopped.
    EXPECT_NE(build_error(R"({"title":null})").find("line 1"), std::string::npos) << build_error(R"({"title":null})");
}

TEST(IdeAiPatchReading, TitlesIdsAndRouting) {
    // The object is cut out of a fence with prose in front of it. The blank title gives way to the
    // action with its underscore turned into a space, and a blocker alone is enough, so zero files
    // and zero edits are valid here.
    const ai::IdeAiPatchProposal blocked = build("```json\nsure: {\"title\":\"   \",\"blockers\":[\"cannot\"]}\n```");
    EXPECT_EQ(blocked.title, "fix diagnostic");
    EXPECT_EQ(blocked.total_files, 0u);
    EXPECT_EQ(blocked.total_edits, 0u);
    EXPECT_EQ(blocked.blockers, std::vector<std::string>{"cannot"});
    EXPECT_EQ(blocked.repo_path, "/r");
    EXPECT_EQ(blocked.action, "fix_diagnostic");
    EXPECT_EQ(blocked.audit_id, "audit-1");
    EXPECT_EQ(blocked.provider_source, "request");
    EXPECT_FALSE(blocked.routed);

    // The shape of a random UUID: the third group starts with the version digit 4, and the fourth
    // with 8, 9, a or b for the variant.
    const std::regex v4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    const ai::IdeAiPatchProposal again = build(R"({"blockers":["cannot"]})");
    EXPECT_TRUE(std::regex_match(blocked.id, v4)) << blocked.id;
    EXPECT_TRUE(std::regex_match(again.id, v4)) << again.id;
    // The two proposals come from the same action and choice, so the id has to be made afresh for
    // each build rather than derived from them.
    EXPECT_NE(blocked.id, again.id);

    const std::string text = R"({"blockers":["b"]})";
    // One difference is enough to count as routed, in the provider or in the model. The model is
    // compared exactly, so "M1" is not "m1".
    for (const auto& [provider, model, routed] : {std::tuple{"ollama", "m1", false}, std::tuple{"openai", "m1", true},
                                                  std::tuple{"ollama", "M1", true}}) {
        const ai::CompletionResponse r = reply(text, provider, model);
        const ai::IdeAiPatchProposal p = build(text, &r);
        EXPECT_EQ(p.routed, routed) << provider << " " << model;
        EXPECT_EQ(p.provider, provider);
        EXPECT_EQ(p.model, model);
    }
}

TEST(IdeAiPatchDiagnostic, PromptJsonHoldsEveryKeyInOrder) {
    ai::IdeAiDiagnosticInput d;
    d.language = "rust";
    d.severity = "error";
    d.message = "mismatched \"types\"";
    d.line = 4;
    d.column = 9;
    d.source = "rustc";
    // Fields that were not set, here rel_path and code, are written as null instead of being
    // dropped, and the keys follow a fixed order, not the alphabet. The comparison is exact
    // because this text goes into the prompt as it stands.
    EXPECT_EQ(ai::diagnostic_prompt_json(d),
              "{\n  \"rel_path\": null,\n  \"language\": \"rust\",\n  \"severity\": \"error\",\n  \"message\": "
              "\"mismatched \\\"types\\\"\",\n  \"line\": 4,\n  \"column\": 9,\n  \"code\": null,\n  \"source\": "
              "\"rustc\"\n}");
}

// Members are built in the order declared and destroyed in reverse, and two pairs rely on it:
// repo_ takes its path from env_, and installed_ refers to ollama_, so the override is gone before
// the provider it points to.
class IdeAiPatchTest : public ::testing::Test {
protected:
    IdeAiPatchTest() : repo_(env_.root() / "proj") {
        std::string numbered;
        for (int i = 1; i <= 130; ++i) numbered += "line " + std::to_string(i) + "\n";
        repo_.write("src/long.rs", numbered);
        repo_.write("src/a.rs", "fn main() {\n    let total = add(1, 2);\n    println!(\"{}\", total);\n}\n");
        repo_.write("bin.dat", std::string("ab\0cd", 5));
    }
    // The commands answer with the resolved path, so expectations must use it too; the temporary
    // directory may itself be reached through a link.
    std::string root() const { return fs::canonical(repo_.path()).string(); }
    // Needs at least one call to have reached the provider; it gives the latest request, so read
    // it before running the next command.
    ai::CompletionRequest sent() const { return ollama_.seen().back().request; }
    // Message 0 is the system prompt and message 1 the user's; at() throws if the second is
    // absent.
    std::string sent_prompt() const { return sent().messages.at(1).content; }
    // Keys in fields replace the defaults or add to them, so a test names just what differs. The
    // range is given in its array form: start line, start column, end line, end column.
    Ordered req(Ordered fields) const {
        Ordered r = {{"repo_path", repo_.path().string()}, {"rel_path", "src/a.rs"}, {"range", {2, 5, 3, 9}},
                     {"provider", "ollama"}, {"model", "m1"}};
        r.update(fields);
        return Ordered{{"req", r}};
    }
    // The two arguments land on different levels: the first is merged into the diagnostic, the
    // second into the request around it. Neither level has a rel_path by default, so each test
    // decides which of the two supplies the path.
    Ordered fix(Ordered diagnostic, Ordered fields = Ordered::object()) const {
        Ordered d = {{"language", "rust"}, {"severity", "error"}, {"message", "unused"}, {"source", "rustc"}};
        d.update(diagnostic);
        Ordered r = {{"repo_path", repo_.path().string()}, {"diagnostic", d}, {"provider", "ollama"}};
        r.update(fields);
        return Ordered{{"req", r}};
    }

    TempEnv env_;
    GitRepo repo_;
    // The doubled backslashes leave \n as two characters in the JSON text, which its reader turns
    // into line breaks. The empty title makes each command fall back on its action's name, and one
    // "-" and one "+" line give two edits.
    ScriptedProvider ollama_{answering(K::ollama, R"({"title":"","files":[{"rel_path":"src/a.rs","diff":")" +
                                                      std::string("@@ -2 +2 @@\\n-a\\n+b") + R"("}]})")};
    ai::ProviderOverride installed_{K::ollama, ollama_};
};

TEST_F(IdeAiPatchTest, EachCommandSendsItsTemplateAndAnswersItsProposal) {
    const std::string selection = "let total = add(1, 2);\n    prin";  // the end column is exclusive
    // Line numbers are padded to five characters. The file has only four lines, so the whole of it
    // fits in the window.
    const std::string window = "    1: fn main() {\n    2:     let total = add(1, 2);\n    3:     println!(\"{}\", total);\n"
                               "    4: }\n";
    struct Case {
        std::string command;
        Ordered fields;
        std::string prompt;
        std::string feature;
        std::uint32_t max_tokens;
    };
    // The rows in pairs show absent against given values. Without a style the prompt says
    // "language default", but an empty style stays empty. Without a language it is "rust" for this
    // .rs file, and a given one is trimmed. A selected_text of "add" replaces the text cut from
    // the file, while the range line and the context stay as they were.
    const Case cases[] = {
        {"ide_ai_generate_docblocks", Ordered::object(),
         "Generate docblocks for the selected symbol or block.\n\nFile: src/a.rs\nLanguage: rust\nStyle: language "
         "default\nRange: 2:5 to 3:9\n\nSelection:\n" + selection + "\n\nNearby context:\n" + window +
             "\n\nReturn a patch preview only. Add comments only, do not change runtime logic.",
         "ide-ai-generate-docblocks", 1600},
        {"ide_ai_generate_docblocks", {{"style", ""}, {"language", " Rust2 "}},
         "Generate docblocks for the selected symbol or block.\n\nFile: src/a.rs\nLanguage: Rust2\nStyle: \nRange: "
         "2:5 to 3:9\n\nSelection:\n" + selection + "\n\nNearby context:\n" + window +
             "\n\nReturn a patch preview only. Add comments only, do not change runtime logic.",
         "ide-ai-generate-docblocks", 1600},
        {"ide_ai_refactor_selection", {{"instruction", "  extract a function  "}},
         "Refactor the selected code according to this instruction: extract a function\n\nFile: src/a.rs\nLanguage: "
         "rust\nRange: 2:5 to 3:9\n\nSelection:\n" + selection + "\n\nNearby context:\n" + window +
             "\n\nReturn a patch preview only. Preserve behavior unless the instruction explicitly asks otherwise.",
         "ide-ai-refactor-selection", 2000},
        {"ide_ai_generate_tests", Ordered::object(),
         "Generate tests for the selected code.\n\nFile: src/a.rs\nLanguage: rust\nFramework hint: use project "
         "conventions\nRange: 2:5 to 3:9\n\nSelection:\n" + selection + "\n\nNearby context:\n" + window +
             "\n\nReturn a patch preview that adds or updates tests. Do not modify production code unless a tiny "
             "export change is required for testing.",
         "ide-ai-generate-tests", 1800},
        {"ide_ai_generate_tests", {{"framework_hint", "gtest"}, {"selected_text", "add"}},
         "Generate tests for the selected code.\n\nFile: src/a.rs\nLanguage: rust\nFramework hint: gtest\nRange: 2:5 "
         "to 3:9\n\nSelection:\nadd\n\nNearby context:\n" + window +
             "\n\nReturn a patch preview that adds or updates tests. Do not modify production code unless a tiny "
             "export change is required for testing.",
         "ide-ai-generate-tests", 1800},
    };
    for (const Case& c : cases) {
        const Ordered got = result(c.command, req(c.fields));
        EXPECT_EQ(sent_prompt(), c.prompt) << c.command;
        const ai::CompletionRequest r = sent();
        EXPECT_EQ(r.messages.at(0).role, "system");
        EXPECT_EQ(r.messages.at(0).content, ai::kIdeAiPatchSystemPrompt);
        EXPECT_EQ(r.feature, c.feature);
        EXPECT_EQ(r.template_id, c.feature + "_v1");
        EXPECT_EQ(r.max_tokens, c.max_tokens) << c.command;
        // The -1 makes a request without a temperature fail the comparison.
        EXPECT_FLOAT_EQ(r.temperature.value_or(-1), 0.2F);
        // The list is compared in order, so moving a key in the answer fails as surely as losing
        // one.
        EXPECT_EQ(keys_of(got), (std::vector<std::string>{"id", "repo_path", "action", "title", "summary", "files",
                                                          "total_files", "total_edits", "blockers", "warnings",
                                                          "provider", "model", "audit_id", "provider_source",
                                                          "routed"}));
        // Drops the seven characters of "ide-ai-", leaving for example "generate-docblocks", from
        // which the expected title is made.
        const std::string action = c.feature.substr(7);
        EXPECT_EQ(got["repo_path"], root());
        EXPECT_EQ(got["title"], std::regex_replace(action, std::regex("-"), " "));
        EXPECT_EQ(got["files"][0]["hunks"][0].dump(),
                  R"({"header":"@@ -2 +2 @@","diff":"@@ -2 +2 @@\n-a\n+b","old_start_line":2,"new_start_line":2,)"
                  R"("additions":1,"deletions":1})");
        EXPECT_EQ(got["total_edits"], 2);
        EXPECT_EQ(got["provider_source"], "request");
        EXPECT_EQ(got["routed"], false);
    }
    EXPECT_EQ(result("ide_ai_generate_docblocks", req(Ordered::object()))["action"], "generate_docblocks");
    EXPECT_EQ(result("ide_ai_refactor_selection", req({{"instruction", "x"}}))["action"], "refactor_selection");
    EXPECT_EQ(result("ide_ai_generate_tests", req(Ordered::object()))["action"], "generate_tests");
}

TEST_F(IdeAiPatchTest, CutsAndCheckOrder) {
    // A selection longer than a prompt may carry is cut, marked.
    const std::string long_sel(30000, 'x');
    (void)result("ide_ai_generate_docblocks", req({{"selected_text", long_sel}}));
    // The marker follows the 24000th character on a line of its own, and the rest of the template
    // still comes after it.
    EXPECT_NE(sent_prompt().find("Selection:\n" + std::string(24000, 'x') + "\n[truncated]\n\nNearby"),
              std::string::npos);
    (void)result("ide_ai_generate_docblocks", req({{"selected_text", std::string(24000, 'y')}}));
    // Exactly 24000 characters still fit, so no marker is added.
    EXPECT_NE(sent_prompt().find("Selection:\n" + std::string(24000, 'y') + "\n\nNearby"), std::string::npos);

    // Taken before the refusals and compared after them: none of these errors may cost a call to
    // the provider.
    const auto calls = ollama_.calls();
    // A blank instruction is refused before the provider, the repository or the file are looked at.
    EXPECT_EQ(failure("ide_ai_refactor_selection",
                      req({{"instruction", "   "}, {"provider", "nope"}, {"repo_path", "/none"}, {"rel_path", "x"}})),
              "invalid argument: instruction is required");
    // Both the provider and the path are wrong here; the message shows that the provider is looked
    // at first.
    EXPECT_EQ(failure("ide_ai_generate_tests", req({{"provider", "nope"}, {"rel_path", "../x"}})),
              "invalid argument: unknown provider 'nope'");
    EXPECT_EQ(failure("ide_ai_generate_docblocks", req({{"rel_path", "bin.dat"}})),
              "invalid argument: file 'bin.dat' is not readable UTF-8 text");
    EXPECT_EQ(failure("ide_ai_generate_tests", req({{"range", {9, 1, 9, 2}}})), "invalid argument: selection is empty");
    // Required fields are absent, so the arguments already fail to read, and the message names the
    // command and its argument.
    EXPECT_TRUE(failure("ide_ai_refactor_selection", {{"req", {{"repo_path", "/r"}}}})
                    .starts_with("invalid args `req` for command `ide_ai_refactor_selection`"));
    EXPECT_EQ(ollama_.calls(), calls);

    // A reply that is no proposal is the command's error.
    ollama_.queue(answering(K::ollama, "I changed the file for you."));
    EXPECT_EQ(failure("ide_ai_generate_docblocks", req(Ordered::object())),
              "invalid argument: AI response did not contain a JSON object");
    ollama_.queue(failing(ai::AiError::budget("daily limit")));
    EXPECT_NE(failure("ide_ai_generate_docblocks", req(Ordered::object())).find("daily limit"), std::string::npos);
    // Nothing was written to the working tree.
    EXPECT_EQ(repo_.git({"status", "--porcelain"}), "?? bin.dat\n?? src/\n");
}

TEST_F(IdeAiPatchTest, FixDiagnosticReadsTheLinesAroundIt) {
    // Both paths are given and differ. The request's own one picks the file and is normalized,
    // while the diagnostic keeps its path unchanged in the JSON of the prompt.
    const Ordered got = result("ide_ai_fix_diagnostic", fix({{"rel_path", "src/a.rs"}, {"line", 100}},
                                                            {{"rel_path", "./src/long.rs"}}));
    EXPECT_EQ(got["action"], "fix_diagnostic");
    EXPECT_EQ(got["title"], "fix diagnostic");
    const std::string prompt = sent_prompt();
    const std::string head = "Fix this IDE diagnostic with the smallest safe patch.\n\nRepo: " + root() +
                             "\nFile: src/long.rs\nDiagnostic:\n{\n  \"rel_path\": \"src/a.rs\",\n";
    EXPECT_TRUE(prompt.starts_with(head)) << prompt;
    EXPECT_NE(prompt.find("  \"code\": null,\n"), std::string::npos);
    EXPECT_NE(prompt.find("}\n\nFile context:\n   82: line 82\n"), std::string::npos) << prompt;
    EXPECT_NE(prompt.find("  118: line 118\n\n\nReturn a patch preview only. Keep behavior unchanged except for the "
                          "diagnostic fix."),
              std::string::npos);
    EXPECT_EQ(prompt.find("line 81\n"), std::string::npos);
    EXPECT_EQ(prompt.find("line 119\n"), std::string::npos);
    EXPECT_EQ(sent().max_tokens, 1800u);

    // Without a line the window starts at line 1; the diagnostic's own path serves when the request has none.
    (void)result("ide_ai_fix_diagnostic", fix({{"rel_path", "src/long.rs"}}));
    EXPECT_NE(sent_prompt().find("File context:\n    1: line 1\n"), std::string::npos);
    EXPECT_NE(sent_prompt().find("   19: line 19\n\n\n"), std::string::npos);

    // An empty path in the request still counts as given: it is refused as it is and does not fall
    // back on the diagnostic's "x", hence the different message from the row with no path at all.
    // File errors quote the normalized path, so "./bin.dat" is reported as 'bin.dat'.
    const std::pair<Ordered, std::string> refused[] = {
        {fix(Ordered::object()), "invalid argument: diagnostic rel_path is required"},
        {fix({{"rel_path", "x"}}, {{"rel_path", ""}}), "invalid argument: rel_path is required"},
        {fix({{"rel_path", "src/../../up.rs"}}), "invalid argument: invalid rel_path: src/../../up.rs"},
        {fix({{"rel_path", "missing.rs"}}), "invalid argument: file 'missing.rs' is not readable UTF-8 text"},
        {fix({{"rel_path", "./bin.dat"}}), "invalid argument: file 'bin.dat' is not readable UTF-8 text"},
        {fix({{"rel_path", "src/a.rs"}}, {{"provider", "nope"}}), "invalid argument: unknown provider 'nope'"},
    };
    for (const auto& [args, text] : refused) EXPECT_EQ(failure("ide_ai_fix_diagnostic", args), text) << args.dump();

    // A link out of the repository is not followed.
    fs::create_symlink("/etc/hostname", repo_.path() / "out.rs");
    // The name has no ".." in it, so its text alone gives no reason to refuse it; the path has to
    // be resolved to see that it leaves the repository.
    EXPECT_EQ(failure("ide_ai_fix_diagnostic", fix({{"rel_path", "out.rs"}})), "invalid argument: invalid rel_path: out.rs");
}

}  // namespace
}  // namespace qm::test
