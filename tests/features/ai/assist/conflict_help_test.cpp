// Conflict help: the format word, the line preview, the cut of each side, and both commands on a
// conflict made by a real merge with a scripted model (answers as a table), binary conflicts and
// working files that are not regular files refused before the model is asked.
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "error_text.hpp"
#include "features/ai/assist/conflict_help.hpp"
#include "review_fixture.hpp"

namespace qm::ai {
namespace {

namespace fs = std::filesystem;
using test::GitRepo;

using test::error_of;

// Numbers run from "from" up to from + count - 1, each line ending in a newline: lines(0, 2, "o")
// is "o0\no1\n". The numbering makes it visible where a preview stops.
std::string lines(int from, int count, const std::string& stem) {
    std::string out;
    for (int i = from; i < from + count; ++i) out += stem + std::to_string(i) + "\n";
    return out;
}

TEST(ConflictFormat, ByTheLowerCasedEnding) {
    // Only the part after the last dot decides, so "a.json.bak" is text, and a file named just
    // "json" has no ending at all. Anything not in the known set falls back to "text".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a.json", "json"},   {"ci/Build.YML", "yaml"}, {"x.yaml", "yaml"}, {"Cargo.TOML", "toml"},
        {"n.ipynb", "ipynb"}, {"main.rs", "text"},      {"json", "text"},   {"a.json.bak", "text"},
    };
    for (const auto& [path, word] : cases) EXPECT_EQ(conflict_format_of(path), word) << path;
}

TEST(ConflictPreview, PositionByPosition) {
    struct Case {
        std::string ours;
        std::string merged;
        std::string preview;
    };
    // Lines are compared by index, not aligned as a real diff would do. In the first row index 1
    // differs and gives "- b" and "+ x", index 2 matches, and index 3 exists only in the merged
    // text. In the third row index 1 is empty against "c", so only "+ c" appears, and then "b"
    // stands against nothing.
    const std::vector<Case> cases = {
        {"a\nb\nc\n", "a\nx\nc\nd\n", "  a\n- b\n+ x\n  c\n+ d\n"},
        {"a\r\nb", "a\nb\n", "  a\n  b\n"},         // "\r" before a break and the final break do not count
        {"a\n\nb\n", "a\nc\n", "  a\n+ c\n- b\n"},  // an empty side line is left out
        {"", "", ""},
        {"x\n", "", "- x\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(conflict_diff_preview(c.ours, c.merged), c.preview) << c.ours;

    // 250 positions: the first 200, then the elision line.
    const std::string preview = conflict_diff_preview(lines(0, 250, "o"), lines(0, 250, "o"));
    // Both sides are equal, so each position gives one unchanged line and the expected text can be
    // built by counting to 200.
    std::string expected;
    for (int i = 0; i < 200; ++i) expected += "  o" + std::to_string(i) + "\n";
    EXPECT_EQ(preview, expected + "[... more lines elided ...]\n");
    // Exactly 200 positions: no elision.
    EXPECT_EQ(conflict_diff_preview(lines(0, 200, "o"), "").find("elided"), std::string::npos);
}

TEST(ConflictSides, CutAtTheBudgetOnACharacter) {
    // The budget is inclusive: 13333 bytes pass untouched, and one more brings the cut and the
    // mark.
    EXPECT_EQ(conflict_side_for_prompt(std::string(13333, 'a')), std::string(13333, 'a'));
    EXPECT_EQ(conflict_side_for_prompt(std::string(13334, 'a')), std::string(13333, 'a') + "\n[truncated]\n");
    // A two-byte character across the limit is left out whole.
    EXPECT_EQ(conflict_side_for_prompt(std::string(13332, 'a') + "\xc3\xa9" + "z"),
              std::string(13332, 'a') + "\n[truncated]\n");
}

// Each test starts inside an unfinished merge. The merge runs on main, so "ours" is port 443 and
// "theirs" is port 8080. Tests that need another conflict must abort this merge first.
class ConflictHelp : public test::ReviewFeatureTest {
protected:
    // "config.yml" conflicted by a real merge of "topic" into "main".
    ConflictHelp() : repo_(repo_dir()) {
        // The base version has to be committed before the branch is made; it becomes the common
        // ancestor that both sides change on the same line.
        repo_.commit_file("config.yml", "name: app\nport: 80\n", "base");
        repo_.git({"checkout", "-q", "-b", "topic"});
        repo_.commit_file("config.yml", "name: app\nport: 8080\n", "theirs");
        repo_.git({"checkout", "-q", "main"});
        repo_.commit_file("config.yml", "name: app\nport: 443\n", "ours");
        // git_result is used because a merge that stops on a conflict exits with a non-zero code,
        // which is the wanted outcome here.
        EXPECT_NE(repo_.git_result({"merge", "-q", "topic"}).exit_code, 0);
        // A merge can also fail for other reasons, so the list of unmerged paths confirms that
        // this really is a conflict in the file.
        EXPECT_NE(repo_.git({"diff", "--name-only", "--diff-filter=U"}).find("config.yml"), std::string::npos);
    }

    // Both commands' inputs share these three fields, hence the template. The model stays unset,
    // so requests carry the provider's default unless a test sets one.
    template <class Input>
    Input input(std::string file) const {
        Input in;
        in.repo = repo_.path().string();
        in.file = std::move(file);
        in.provider = "ollama";
        return in;
    }

    GitRepo repo_;
};

TEST_F(ConflictHelp, ExplainSendsTheThreeStagesAndReadsTheAnswer) {
    struct Case {
        std::string answer;
        std::string ours, theirs, collision;  // collision "=" for the whole answer
    };
    // Each field is read by itself: a number for "ours" gives empty text while "theirs" is still
    // used. Without a usable "collision" the whole answer is shown there, so plain prose still
    // reaches the user. An array is valid JSON but not an object, so it is treated like prose.
    const std::vector<Case> cases = {
        {"```json\n{\"ours\":\"O\",\"theirs\":\"T\",\"collision\":\"C\"}\n```", "O", "T", "C"},
        {"Both sides changed the port.", "", "", "="},
        {"{\"ours\":1,\"theirs\":\"T\"}", "", "T", "="},
        {"[\"ours\"]", "", "", "="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        answer(c.answer);
        ConflictExplainerOutput out = explain_conflict(nullptr, input<ConflictExplainerInput>("config.yml"));
        EXPECT_EQ(out, (ConflictExplainerOutput{"config.yml", c.ours, c.theirs,
                                                c.collision == "=" ? c.answer : c.collision, "ollama", "llama3.1:8b"}));
    }
    // The four calls ask about the same file, so looking at the last request is enough.
    const CompletionRequest sent = provider_.seen().back().request;
    EXPECT_EQ(sent.feature, "ai-conflict-explain");
    EXPECT_EQ(sent.temperature, 0.2F);
    EXPECT_EQ(sent.max_tokens, 700u);
    EXPECT_EQ(system_of(sent), "You explain merge conflicts to a busy engineer. Be precise. No em-dashes.");
    const std::string head =
        "Explain this merge conflict in plain English. Output JSON ONLY:\n"
        "{\"ours\":\"<one paragraph>\",\"theirs\":\"<one paragraph>\",\"collision\":\"<one paragraph>\"}\n\n"
        "=== BASE ===\n";
    EXPECT_EQ(head.size(), 162u);
    // git keeps the sides of a conflict in the index as stage 1 for the base, 2 for ours and 3 for
    // theirs. The prompt is compared with these stages, so the conflict markers of the working
    // file must not appear in it.
    EXPECT_EQ(user_of(sent), head + repo_.git({"show", ":1:config.yml"}) + "\n\n=== OURS ===\n" +
                                 repo_.git({"show", ":2:config.yml"}) + "\n\n=== THEIRS ===\n" +
                                 repo_.git({"show", ":3:config.yml"}));
}

TEST_F(ConflictHelp, ResolveAnswersAreReadOrRefused) {
    struct Case {
        std::string answer;
        std::string merged, rationale, confidence;  // merged empty: refused
    };
    // The confidence word is lower-cased, and a missing one becomes "medium". The merged text is
    // taken exactly as given, surrounding blanks included, since whitespace is part of a file's
    // content. A missing or empty merged text is refused, so an unreadable answer cannot pass for
    // an empty file.
    const std::vector<Case> cases = {
        {"```json\n{\"merged\":\"name: app\\nport: 8443\\n\",\"rationale\":\"r\",\"confidence\":\"High\"}\n```",
         "name: app\nport: 8443\n", "r", "high"},
        {"{\"merged\":\"  x  \"}", "  x  ", "", "medium"},
        {"{\"merged\":\"\",\"rationale\":\"r\"}", "", "", ""},
        {"{\"rationale\":\"r\"}", "", "", ""},
        {"I merged it for you.", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        answer(c.answer);
        const auto in = input<ConflictResolverInput>("config.yml");
        if (c.merged.empty()) {
            EXPECT_EQ(error_of([&] { resolve_conflict(nullptr, in); }),
                      "AI returned no merged body; aborting (the in-place resolver still works)");
            continue;
        }
        ConflictResolverOutput out = resolve_conflict(nullptr, in);
        EXPECT_EQ(out.merged_text, c.merged);
        EXPECT_EQ(out.rationale, c.rationale);
        EXPECT_EQ(out.confidence, c.confidence);
        // The preview compares the merged text with our side, not with the working file and its
        // conflict markers.
        EXPECT_EQ(out.diff_preview, conflict_diff_preview("name: app\nport: 443\n", c.merged));
        EXPECT_EQ(out.provider, "ollama");
    }

    const CompletionRequest sent = provider_.seen().back().request;
    EXPECT_EQ(sent.feature, "ai-conflict-3way");
    EXPECT_EQ(sent.temperature, 0.1F);
    EXPECT_EQ(sent.max_tokens, 2000u);
    EXPECT_TRUE(system_of(sent).starts_with("You merge code conflicts conservatively. Output JSON ONLY:\n"));
    // The format sentence is appended after the fixed instructions; the same prompt for a text
    // file ends without it.
    EXPECT_TRUE(system_of(sent).ends_with(
        "Do not invent new logic. No em-dashes.\n\nThis file is yaml format. Produce valid yaml output."));
    EXPECT_EQ(system_of(sent).size(),
              227u + std::string("\n\nThis file is yaml format. Produce valid yaml output.").size());
    EXPECT_TRUE(
        user_of(sent).starts_with("Merge the conflict in config.yml (yaml format).\n\n=== BASE ===\nname: app\n"));
    // Nothing was written: the file is still conflicted, its working copy untouched.
    EXPECT_NE(test::read_file(repo_.path() / "config.yml").find("<<<<<<<"), std::string::npos);
}

TEST_F(ConflictHelp, PlainTextAddedOnBothSidesHasNoBaseAndNoFormatSentence) {
    // The merge left open by the constructor has to go first, because git does not switch branches
    // while paths are unmerged.
    repo_.git({"merge", "--abort"});
    repo_.git({"checkout", "-q", "-b", "left"});
    repo_.commit_file("notes.rs", "fn a() {}\n", "left");
    repo_.git({"checkout", "-q", "main"});
    // Both branches add the same path with different text and no common version, so the index
    // holds no stage 1 for it.
    repo_.commit_file("notes.rs", "fn b() {}\n", "right");
    EXPECT_NE(repo_.git_result({"merge", "-q", "left"}).exit_code, 0);

    answer("{\"merged\":\"fn a() {}\\nfn b() {}\\n\"}");
    ConflictResolverInput in = input<ConflictResolverInput>("notes.rs");
    // An empty model is not the same as an unset one, which would bring the default.
    in.model = "";
    ConflictResolverOutput out = resolve_conflict(nullptr, in);
    // Comparison by index shows "fn b() {}" as both removed and added: the merged text has "fn a()
    // {}" in its first place and moves the old line to the second.
    EXPECT_EQ(out.diff_preview, "- fn b() {}\n+ fn a() {}\n+ fn b() {}\n");
    const CompletionRequest sent = only_request();
    EXPECT_EQ(sent.model, "");  // an empty model is sent as it came
    EXPECT_EQ(sent.feature, "ai-conflict-resolve");
    EXPECT_TRUE(system_of(sent).ends_with("No em-dashes."));
    // The base heading stays although there is no base; its empty text leaves only the two
    // newlines before the next heading.
    EXPECT_TRUE(
        user_of(sent).starts_with("Merge the conflict in notes.rs (text format).\n\n=== BASE ===\n\n\n"
                                  "=== OURS ===\nfn b() {}\n"));
}

TEST_F(ConflictHelp, BinaryConflictsAndOddWorkingFilesAreRefusedBeforeTheModel) {
    repo_.git({"merge", "--abort"});
    repo_.git({"checkout", "-q", "-b", "img"});
    // The length is given explicitly because a string built from the literal alone would end at
    // the zero byte; that byte is what makes the file binary.
    repo_.commit_file("logo.bin", std::string("P\0N\1", 4), "left");
    repo_.git({"checkout", "-q", "main"});
    repo_.commit_file("logo.bin", std::string("G\0I\2", 4), "right");
    EXPECT_NE(repo_.git_result({"merge", "-q", "img"}).exit_code, 0);

    // Each command words the refusal in its own way, so both are checked on the same file.
    EXPECT_EQ(error_of([&] { explain_conflict(nullptr, input<ConflictExplainerInput>("logo.bin")); }),
              "invalid argument: binary file; nothing to explain in English");
    EXPECT_EQ(error_of([&] { resolve_conflict(nullptr, input<ConflictResolverInput>("logo.bin")); }),
              "invalid argument: binary file; AI resolver only handles text formats");

    // A FIFO in place of the working file, or a link to /dev/zero: refused, nothing waits on it.
    fs::remove(repo_.path() / "logo.bin");
    // mkfifo fails if the path exists, hence the removal before it. Opening a FIFO for reading
    // waits for a writer, so without an early refusal the test would hang.
    ASSERT_EQ(::mkfifo((repo_.path() / "logo.bin").c_str(), 0600), 0);
    EXPECT_EQ(error_of([&] { explain_conflict(nullptr, input<ConflictExplainerInput>("logo.bin")); }),
              "invalid argument: the conflicted file is not a regular file: logo.bin");
    fs::remove(repo_.path() / "logo.bin");
    // /dev/zero never reaches an end, so reading the link's target to the end would not finish.
    // The refusal here is the one for binary files.
    fs::create_symlink("/dev/zero", repo_.path() / "logo.bin");
    EXPECT_EQ(error_of([&] { resolve_conflict(nullptr, input<ConflictResolverInput>("logo.bin")); }),
              "invalid argument: binary file; AI resolver only handles text formats");

    // One path climbs out of the repository and one is absolute; both are refused, and only the
    // common start of the message is checked.
    for (const char* file : {"../x", "/etc/passwd"})
        EXPECT_TRUE(error_of([&] {
                        explain_conflict(nullptr, input<ConflictExplainerInput>(file));
                    }).starts_with("invalid argument: the file path must"))
            << file;
    ConflictExplainerInput unknown = input<ConflictExplainerInput>("logo.bin");
    // Ids are matched by exact case. The file is still one that would be refused itself, so
    // getting this message shows that the provider is checked before the file.
    unknown.provider = "OLLAMA";
    EXPECT_EQ(error_of([&] { explain_conflict(nullptr, unknown); }), "invalid argument: unknown provider");
    // Covers all the refusals above at once: none of them may reach the model.
    EXPECT_EQ(provider_.calls(), 0u);
}

}  // namespace
}  // namespace qm::ai
