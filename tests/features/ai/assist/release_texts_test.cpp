// Release notes and changelogs: the items and log texts, the style instructions as tables, and
// both features against real repositories with tags (cross-checked against `git log`), with a
// scripted model; ranges Git refuses, option-looking refs and unreadable repositories are errors
// that never reach the model.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "error_text.hpp"
#include "core/platform/utf8.hpp"
#include "features/ai/assist/changelog.hpp"
#include "features/ai/assist/release_notes.hpp"
#include "git_repo.hpp"
#include "hostile_gitconfig.hpp"
#include "review_fixture.hpp"

namespace qm::ai {
namespace {

namespace fs = std::filesystem;
using test::GitRepo;

using test::error_of;

// Every line of an item's body is indented by two spaces below its title, while a commit becomes
// one bullet with its short id in parentheses.
TEST(ReleaseNotesText, ItemsAndCommitsBecomeBullets) {
    EXPECT_EQ(release_note_items_text({{"Faster sync", "Two lines\nof text"}}),
              "- Faster sync\n  Two lines\n  of text");
    // Nothing is trimmed: an empty body adds no line, a body of two blanks becomes a line of four,
    // and a body ending in a newline leaves an indented empty line behind.
    EXPECT_EQ(release_note_items_text({{"A", ""}, {" B ", "  "}, {"C", "x\n"}}), "- A\n-  B \n    \n- C\n  x\n  ");
    EXPECT_EQ(release_note_items_text({}), "");

    git::CommitInfo one, two;
    one.summary = "Add export";
    one.short_oid = "abc1234";
    two.summary = "Fix crash";
    two.short_oid = "def5678";
    EXPECT_EQ(release_note_commits_text({one, two}), "- Add export (abc1234)\n- Fix crash (def5678)");

    struct Case {
        std::optional<std::string> style;
        std::string instruction;
    };
    // Style names match exactly. No style means the same as "user-facing", but an unknown,
    // differently cased or empty one gets a shorter generic sentence.
    const std::vector<Case> cases = {
        {std::nullopt, "Write release notes for end users. Friendly headline + bulleted highlights. No commit hashes."},
        {"user-facing",
         "Write release notes for end users. Friendly headline + bulleted highlights. No commit hashes."},
        {"developer",
         "Write developer-facing release notes. Group by topic. Include behavior changes and deprecations."},
        {"marketing", "Write a tight customer-facing announcement, 1 paragraph + 3 bullets."},
        {"Developer", "Write user-facing release notes."},
        {"dev", "Write user-facing release notes."},
        {"", "Write user-facing release notes."},
    };
    for (const auto& c : cases) EXPECT_EQ(release_notes_instruction(c.style), c.instruction) << c.style.value_or("-");
}

// A start that is empty or blank drops out, leaving the end alone as the range, which Git reads as
// the whole history up to it. Any other value is joined as it stands, outer blanks included.
TEST(ChangelogText, RangeCountAndStyle) {
    EXPECT_EQ(changelog_range("v1", "v2"), "v1..v2");
    EXPECT_EQ(changelog_range("", "v2"), "v2");
    EXPECT_EQ(changelog_range("  ", "v2"), "v2");
    EXPECT_EQ(changelog_range(" v1", "v2 "), " v1..v2 ");

    EXPECT_EQ(changelog_commit_count(""), 0u);
    // Only lines with something other than whitespace count, here a, b and c.
    EXPECT_EQ(changelog_commit_count("a\n\n  \t\nb\r\nc"), 3u);
    EXPECT_EQ(changelog_commit_count("a\n"), 1u);

    // As with the release notes, an unknown style falls back to a generic sentence that differs
    // from the one for the named style.
    const std::vector<std::pair<std::string, std::string>> styles = {
        {"conventional", "Group commits by Conventional Commit type (feat, fix, chore, refactor, docs, perf, test)."},
        {"release-notes", "Use customer-facing release notes voice: 1 paragraph + bullet highlights."},
        {"keep-a-changelog", "Use the Keep a Changelog format: ### Added / Changed / Fixed / Removed."},
        {"Conventional", "Use Keep a Changelog format."},
        {"", "Use Keep a Changelog format."},
    };
    for (const auto& [style, instruction] : styles) EXPECT_EQ(changelog_style_instruction(style), instruction) << style;
}

// Gives each test a small history: "Start" tagged v1, one commit on main, one on a side branch,
// and their merge tagged v2. Without merges, v1..v2 therefore holds two commits and v2 as a whole
// holds three. The helpers fill in this repository and a known provider, so a test sets only what
// it is about.
class ReleaseTexts : public test::ReviewFeatureTest {
protected:
    ReleaseTexts() : repo_(repo_dir()) {
        repo_.commit_file("a.txt", "1\n", "Start");
        repo_.git({"tag", "v1"});
        repo_.commit_file("a.txt", "2\n", "feat: add export");
        repo_.git({"checkout", "-q", "-b", "side"});
        repo_.commit_file("b.txt", "b\n", "fix: crash on start");
        repo_.git({"checkout", "-q", "main"});
        // Main has not moved since side was branched off, so Git would fast-forward without
        // --no-ff and there would be no merge commit to leave out.
        repo_.git({"merge", "-q", "--no-ff", "-m", "Merge side", "side"});
        repo_.git({"tag", "v2"});
    }

    ReleaseNotesInput notes_input() const {
        ReleaseNotesInput in;
        in.repo = repo_.path().string();
        in.provider = "ollama";
        return in;
    }
    AiChangelogReq changelog_req(std::string from, std::string to) const {
        AiChangelogReq req;
        req.repo = repo_.path().string();
        req.tag_from = std::move(from);
        req.tag_to = std::move(to);
        req.provider = "ollama";
        return req;
    }
    // Expected logs come from Git itself, in the format the changelog prompt uses, because commit
    // ids differ from run to run.
    std::string git_log(const std::string& range) const {
        return repo_.git({"log", "--no-merges", "--pretty=format:%h %s (%an)", range});
    }

    GitRepo repo_;
};

TEST_F(ReleaseTexts, NotesFromItemsOrFromTheHistory) {
    // The literal is split because a hex escape takes every hex digit that follows, so the digit 3
    // would otherwise become part of the last byte.
    answer(
        "Fast \xe2\x80\x94 safe, 1\xe2\x80\x93"
        "3 times");
    ReleaseNotesInput in = notes_input();
    in.items = {{"Faster sync", "Two lines\nof text"}};
    in.style = "developer";
    PrReleaseNotes notes = draft_release_notes(nullptr, in);
    // Dashes in the model's answer are replaced: the em dash by a hyphen with a space on each
    // side, which gives double spaces where it already had some, and the en dash by a bare hyphen,
    // as in "1-3".
    EXPECT_EQ(notes, (PrReleaseNotes{"Fast  -  safe, 1-3 times", "ollama", "llama3.1:8b"}));
    CompletionRequest sent = only_request();
    EXPECT_EQ(sent.feature, "ai-pr-release-notes");
    EXPECT_EQ(sent.max_tokens, 700u);
    EXPECT_EQ(sent.temperature, 0.3F);
    EXPECT_EQ(sent.repo, in.repo);
    EXPECT_EQ(system_of(sent),
              "You write release notes. No em-dashes. No filler. Pull facts only from the items provided.");
    EXPECT_EQ(user_of(sent),
              "Write developer-facing release notes. Group by topic. Include behavior changes and "
              "deprecations.\n\nItems:\n- Faster sync\n  Two lines\n  of text");

    // No items: the history from HEAD, newest first, as `git log` lists it (merges included).
    in.items.clear();
    in.style.reset();
    draft_release_notes(nullptr, in);
    // The limit of 100 and the 8-digit ids are spelled out so that the user's own settings do not
    // change the expected text.
    const std::string log = repo_.git({"log", "-n", "100", "--abbrev=8", "--pretty=format:- %s (%h)"});
    // Two requests have been made by now, so the latest one is examined.
    EXPECT_EQ(user_of(provider_.seen().back().request),
              "Write release notes for end users. Friendly headline + bulleted highlights. No commit hashes."
              "\n\nItems:\n" +
                  log);
}

// Each refusal has to come before the model is called; the call count is checked after both.
TEST_F(ReleaseTexts, NotesRefuseWhatCannotBeRead) {
    ReleaseNotesInput in = notes_input();
    in.provider = "nope";
    // Provider and folder are both wrong here, and the error names the provider, so that check
    // comes first.
    in.repo = (env_.root() / "missing").string();
    EXPECT_EQ(error_of([&] { draft_release_notes(nullptr, in); }), "invalid argument: unknown provider");

    in.provider = "ollama";
    // The folder now exists but holds no repository, which is reported as not found all the same.
    fs::create_directories(in.repo);
    EXPECT_TRUE(error_of([&] { draft_release_notes(nullptr, in); }).starts_with("repo not found"));
    EXPECT_EQ(provider_.calls(), 0u);

    // A history with no commit yet is nothing to list, not an error.
    GitRepo empty(env_.root() / "empty");
    in.repo = empty.path().string();
    draft_release_notes(nullptr, in);
    // The prompt is still sent, with nothing after the heading.
    EXPECT_TRUE(user_of(only_request()).ends_with("\n\nItems:\n"));
}

TEST_F(ReleaseTexts, AChangelogOfARangeCrossCheckedWithGit) {
    answer("## v2\n- export");
    AiChangelogReq req = changelog_req("v1", "v2");
    req.style = "conventional";
    ChangelogDraft draft = draft_changelog(nullptr, req);
    // The count of 2 covers the commit on main and the one on side; the merge is not counted.
    EXPECT_EQ(draft, (ChangelogDraft{"## v2\n- export", "conventional", "v1", "v2", 2, "ollama"}));
    const CompletionRequest sent = only_request();
    EXPECT_EQ(sent.feature, "ai-changelog");
    EXPECT_EQ(sent.max_tokens, 900u);
    EXPECT_EQ(sent.temperature, 0.2F);
    EXPECT_EQ(system_of(sent), "You write changelogs from git history. Be specific, group by topic, drop noise.");
    EXPECT_EQ(user_of(sent),
              "Write a CHANGELOG entry for v1 -> v2.\nGroup commits by Conventional Commit type "
              "(feat, fix, chore, refactor, docs, perf, test).\n\nCommits:\n" +
                  git_log("v1..v2"));
}

TEST_F(ReleaseTexts, AChangelogReadsTheCommitsAsGitListsThemWithoutTheUsersLogSettings) {
    // Non-ASCII letters in both the author name and the subject show whether the log text keeps
    // its bytes.
    repo_.git({"config", "user.name", "Jöns Ünal"});
    repo_.commit_file("a.txt", "3\n", "Änderung für den Export");
    const fs::path key = env_.root() / "key";
    // The empty passphrase lets Git sign below without prompting.
    ASSERT_EQ(test::run_command({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key.string()}).exit_code, 0);
    repo_.write("a.txt", "4\n");
    // Git can print verification lines for a signed commit when log settings ask for it, and those
    // would land among the commit lines. The signing options apply to this one command.
    repo_.git({"-c", "gpg.format=ssh", "-c", "user.signingkey=" + key.string() + ".pub", "commit", "-q", "-S", "-a", "-m",
               "Signiert"});
    // The ids as short as the user's settings make them; the rest as git lists it without them.
    const std::string expected =
        repo_.git({"-c", "core.abbrev=4", "log", "--no-merges", "--pretty=format:%h %s (%an)", "v2..HEAD"});
    // Checks the expected text itself, since a garbled name on both sides would still compare
    // equal.
    ASSERT_NE(expected.find("Änderung für den Export (Jöns Ünal)"), std::string::npos) << expected;
    // Written only after the expected log was taken, so that one is not affected by these
    // settings.
    test::write_hostile_gitconfig(env_.home());
    // While this variable is set, Git reads the file it names instead of the one in the home
    // folder, and the settings just written would have no effect.
    env_.set("GIT_CONFIG_GLOBAL", std::nullopt);
    EXPECT_EQ(changelog_log(repo_.path().string(), "v2..HEAD"), expected);
}

// Three values follow from the start tag: the label in the prompt, the range given to Git, and the
// tag in the draft. For an empty start they are "(initial)", "v2" and "".
TEST_F(ReleaseTexts, ChangelogRangesFromTheStart) {
    struct Case {
        std::string from, to;
        std::string label;
        std::string range;
    };
    // The range v2..v2 is valid but empty: the draft is still made, with a count of 0 and no
    // commit lines.
    const std::vector<Case> cases = {
        {"", "v2", "(initial)", "v2"},
        {"  ", "v2", "  ", "v2"},  // blanks: the whole history, but the label keeps them
        {"v2", "v2", "v2", "v2..v2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        ChangelogDraft draft = draft_changelog(nullptr, changelog_req(c.from, c.to));
        const std::string log = git_log(c.range);
        EXPECT_EQ(draft.commit_count, log.empty() ? 0u : changelog_commit_count(log));
        EXPECT_EQ(draft.style, "keep-a-changelog");
        // The draft returns the tag as it was given, not the label shown to the model.
        EXPECT_EQ(draft.tag_from, c.from);
        EXPECT_EQ(user_of(provider_.seen().back().request), "Write a CHANGELOG entry for " + c.label +
                                                                " -> v2.\nUse the Keep a Changelog format: ### Added / "
                                                                "Changed / Fixed / Removed.\n\nCommits:\n" +
                                                                log);
    }
    // Ties the counts above to a fixed number: "Start", the export and the crash fix, without the
    // merge.
    EXPECT_EQ(changelog_commit_count(git_log("v2")), 3u);
}

// Whatever comes as a tag must be read as a revision. Taken as an option, --all would list every
// ref and -n1 a single commit, and the model would describe a history nobody asked for.
TEST_F(ReleaseTexts, ARangeGitRefusesIsAnErrorNotAnotherHistory) {
    // Given a bare name that is no ref but an existing file, git log takes it as a path and
    // succeeds, so this file makes the README case meaningful.
    test::write_file(repo_.path() / "README", "a file named like a ref\n");
    struct Case {
        std::string from, to;
        std::string starts;
    };
    const std::vector<Case> cases = {
        {"v1", "nope", "invalid argument: could not resolve changelog range v1..nope: fatal:"},
        {"", "--all", "invalid argument: could not resolve changelog range --all: fatal:"},
        {"", "-n1", "invalid argument: could not resolve changelog range -n1: fatal:"},
        {"", "README", "invalid argument: could not resolve changelog range README: fatal:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        // Compares only up to "fatal:", which leaves the rest of Git's message free to vary.
        EXPECT_TRUE(error_of([&] { draft_changelog(nullptr, changelog_req(c.from, c.to)); }).starts_with(c.starts))
            << error_of([&] { draft_changelog(nullptr, changelog_req(c.from, c.to)); });
    }

    AiChangelogReq bad_provider = changelog_req("v1", "v2");
    // Provider names are case-sensitive: "ollama" is accepted elsewhere in these tests.
    bad_provider.provider = "Ollama";
    EXPECT_EQ(error_of([&] { draft_changelog(nullptr, bad_provider); }), "invalid argument: unknown provider");
    AiChangelogReq no_folder = changelog_req("v1", "v2");
    no_folder.repo = (env_.root() / "missing").string();
    // Any error will do here; the helper returns "no error" when nothing was thrown.
    EXPECT_NE(error_of([&] { draft_changelog(nullptr, no_folder); }), "no error");
    // Covers the whole test: neither the refused ranges nor the two bad requests reached the
    // model.
    EXPECT_EQ(provider_.calls(), 0u);
}

TEST_F(ReleaseTexts, ALongLogIsCutOnACharacter) {
    // Subjects long enough that the log passes 40,000 bytes, each with a multi-byte character.
    for (int i = 0; i < 30; ++i)
        repo_.git({"commit", "-q", "--allow-empty", "-m", std::to_string(i) + std::string(1500, 'x') + "\xc3\xa9"});
    draft_changelog(nullptr, changelog_req("v2", "HEAD"));
    const std::string& user = user_of(only_request());
    // The heading with its line breaks is 11 characters long, so the log starts right behind it.
    const std::string log = user.substr(user.find("\n\nCommits:\n") + 11);
    EXPECT_LE(log.size(), 40000u);
    // The cut may step back a few bytes to a character boundary, but not drop a whole line of some
    // 1,500 bytes.
    EXPECT_GT(log.size(), 39990u);
    // The kept part is the beginning of the log, so the newest commits survive and the oldest are
    // lost.
    EXPECT_EQ(log, git_log("v2..HEAD").substr(0, log.size()));
    // Fails if the cut separates the two bytes of an é.
    EXPECT_TRUE(utf8::is_valid(log));
}

}  // namespace
}  // namespace qm::ai
