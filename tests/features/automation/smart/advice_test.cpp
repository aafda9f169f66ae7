// The repository view's advice on real repositories: ticket keys and stashes, the pull-request
// preview, merge and rebase strategy, the version bump, and conflicts that settle themselves
// (written in place of the file with its own line ends, then staged).
#include "features/automation/smart/advice.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "core/error/app_error.hpp"
#include "error_text.hpp"
#include "git_repo.hpp"
#include "link_swap.hpp"
#include "reader_race.hpp"
#include "temp_env.hpp"
#include "text.hpp"
#include "work_tree_shape.hpp"

namespace qm::automation::smart {
namespace {
namespace fs = std::filesystem;

class Advice : public ::testing::Test {
protected:
    void SetUp() override {
        repo_ = std::make_unique<test::GitRepo>(fs::canonical(env_.root()) / "repo");
        repo_->commit_file("a.txt", "a\n", "first");
    }
    std::string path() const { return repo_->path().string(); }
    void commits(const std::vector<std::string>& subjects) {
        for (const auto& s : subjects) repo_->commit_file("a.txt", s + "\n", s);
    }
    test::TempEnv env_;
    std::unique_ptr<test::GitRepo> repo_;
};

TEST_F(Advice, TicketKeysComeFromTheBranchName) {
    struct Case {
        const char* branch;
        std::optional<std::string> ticket;
    } cases[] = {
        {"feature/PROJ-42-login", "PROJ-42"}, {"ABC-1-DEF-2", "ABC-1"}, {"XY-12abc", "XY-12"},
        {"proj-42", std::nullopt},            {"A-1", std::nullopt},    {"TASK-", std::nullopt},
    };
    for (const auto& c : cases) {
        repo_->git({"checkout", "-q", "-B", c.branch});
        const TicketStashSuggestion s = detect_ticket_label(path());
        EXPECT_EQ(s.branch, c.branch);
        EXPECT_EQ(s.detected_ticket, c.ticket) << c.branch;
        EXPECT_EQ(s.suggested_label.has_value(), c.ticket.has_value());
        if (c.ticket) {
            EXPECT_TRUE(s.suggested_label->starts_with("[" + *c.ticket + "] 20")) << *s.suggested_label;
        }
    }
    repo_->git({"checkout", "-q", "--detach"});
    EXPECT_EQ(detect_ticket_label(path()).branch, "HEAD");
    fs::create_directories(env_.root() / "plain");
    EXPECT_EQ(detect_ticket_label((env_.root() / "plain").string()), (TicketStashSuggestion{std::nullopt, std::nullopt, ""}));
}

TEST_F(Advice, AStashTakesUntrackedFilesUnderItsLabel) {
    repo_->git({"checkout", "-q", "-b", "feature/PROJ-7-x"});
    const TicketStashResult nothing = ticket_stash_apply(path(), std::nullopt);
    EXPECT_FALSE(nothing.stashed);
    EXPECT_NE(nothing.stdout.find("No local changes to save"), std::string::npos) << nothing.stderr;
    repo_->write("a.txt", "changed\n");
    repo_->write("new.txt", "n\n");
    const TicketStashResult ticket = ticket_stash_apply(path(), "   ");
    EXPECT_TRUE(ticket.stashed);
    EXPECT_TRUE(ticket.label.starts_with("[PROJ-7] ")) << ticket.label;
    EXPECT_FALSE(fs::exists(repo_->path() / "new.txt"));
    repo_->write("b.txt", "b\n");
    EXPECT_EQ(ticket_stash_apply(path(), "  hotfix  ").label, "  hotfix  ");
    EXPECT_NE(repo_->git({"stash", "list"}).find(": hotfix"), std::string::npos);
}

// The stash puts the tree back through the work tree's one writer: with a stashed folder trading
// places with a link to a folder outside while stashes are tried again and again, nothing is ever
// written outside (a stash tried while the link stands is refused in git's words); once the
// folder stays, the stash is made and answered as git words it.
TEST_F(Advice, AStashRacedByAFolderSwappedForALinkNeverWritesOutside) {
    for (int i = 0; i < 6; ++i) repo_->write("d/f" + std::to_string(i), "one\n");
    repo_->git({"add", "-A"});
    repo_->git({"commit", "-qm", "d"});
    const fs::path outside = env_.root() / "outside";
    test::write_file(outside / "keep", "mine\n");
    const auto before = test::tree_shape(outside);
    // The test's own edits go through the folder's descriptor, which follows the folder wherever
    // the swap puts it, so they never land outside themselves.
    const int folder = ::open((repo_->path() / "d").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    const auto edit = [folder](const std::string& name, std::string_view text) {
        const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) return;
        (void)!::write(fd, text.data(), text.size());
        ::close(fd);
    };
    int tries = 0;
    {
        test::LinkSwap swap(repo_->path() / "d", outside.string(), std::chrono::seconds(20));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < until) {
            for (int i = 0; i < 6; ++i) edit("f" + std::to_string(i), "two\n");
            edit("u0", "untracked\n");
            ++tries;
            TicketStashResult r;
            try {
                r = ticket_stash_apply(path(), "raced");
            } catch (const AppError&) {
                continue;  // a writer that met the link again and again gives up; it wrote nothing outside
            }
            // Refused in git's words, or nothing left to stash (the folder the edits went to
            // stood aside at that moment).
            if (r.stashed) EXPECT_EQ(r.stdout, "Saved working directory and index state On main: raced\n");
            else EXPECT_TRUE(!r.stderr.empty() || r.stdout == "No local changes to save\n") << r.stdout;
        }
        swap.stop();
        EXPECT_GT(swap.swaps(), 0u);
    }
    ::close(folder);
    EXPECT_EQ(test::tree_shape(outside), before) << tries << " stashes tried";
    EXPECT_GT(tries, 0);

    repo_->write("d/f0", "three\n");
    const TicketStashResult settled = ticket_stash_apply(path(), "settled");
    EXPECT_TRUE(settled.stashed) << settled.stderr;
    EXPECT_EQ(settled.stdout, "Saved working directory and index state On main: settled\n");
    EXPECT_EQ(settled.stderr, "");
    EXPECT_EQ(repo_->git({"status", "--porcelain", "--untracked-files=all"}), "");
    EXPECT_EQ(repo_->git({"stash", "list", "-1", "--format=%gs"}), "On main: settled\n");
}

TEST_F(Advice, ThePreviewCountsTheBranchAgainstItsBase) {
    repo_->git({"update-ref", "refs/remotes/origin/main", "HEAD"});
    EXPECT_EQ(test::error_of([&] { (void)pr_update_preview(path(), std::string("--output=x")); }).rfind("invalid argument: ", 0), 0u);
    const ai::PrDescriptionDraft level = pr_update_preview(path(), std::nullopt);
    EXPECT_EQ(level.branch, "main");
    EXPECT_EQ(level.file_count, 0u);
    EXPECT_EQ(level.proposed_description, "## Summary\n\nUpdated 0 file(s) (+0 / -0).\n\n## Changes\n\n");

    repo_->write("b.txt", "1\n2\n3\n");
    repo_->git({"add", "b.txt"});
    repo_->git({"commit", "-q", "--allow-empty-message", "-m", ""});
    std::vector<std::string> many;
    for (int i = 1; i <= 24; ++i) many.push_back("change " + std::to_string(i));
    commits(many);
    const ai::PrDescriptionDraft d = pr_update_preview(path(), std::nullopt);
    EXPECT_EQ(d.file_count, 2u);
    EXPECT_EQ(d.line_count_added, 4u);
    EXPECT_EQ(d.line_count_removed, 1u);
    EXPECT_TRUE(d.proposed_description.starts_with("## Summary\n\nUpdated 2 file(s) (+4 / -1).\n\n## Changes\n- change 24\n"));
    EXPECT_NE(d.proposed_description.find("- change 5\n"), std::string::npos);
    EXPECT_EQ(d.proposed_description.find("- change 4\n"), std::string::npos);  // the newest 20 only
    EXPECT_EQ(pr_update_preview(path(), std::string("no-such-base")).diff_summary, "");
}

TEST_F(Advice, StrategyFollowsTheHistoryOfBothSides) {
    repo_->git({"branch", "base"});
    auto branch = [&](const std::string& name, int commits_ahead, bool with_merge) {
        repo_->git({"checkout", "-q", "-b", name, "base"});
        for (int i = 0; i < commits_ahead; ++i) repo_->commit_file(name + ".txt", std::to_string(i), name);
        if (with_merge) {
            repo_->git({"checkout", "-q", "-b", name + "-side", "base"});
            repo_->commit_file(name + "-side.txt", "s", "side");
            repo_->git({"checkout", "-q", name});
            repo_->git({"merge", "-q", "--no-ff", "-m", "merge side", name + "-side"});
        }
    };
    branch("one", 1, false);
    branch("seven", 7, false);
    branch("eight", 8, false);
    branch("merged", 3, true);
    repo_->git({"checkout", "-q", "base"});
    repo_->commit_file("base.txt", "b", "base moves");
    struct Case {
        const char* base;
        const char* head;
        const char* merge;
        const char* rebase;
    } cases[] = {
        {"base", "base", "merge", "rebase"},
        {"base", "one", "merge", "rebase"},
        {"base", "seven", "merge", "merge"},
        {"base", "eight", "squash", "squash"},
        {"base", "merged", "merge", "merge"},
        {"nope", "also-nope", "merge", "rebase"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(merge_strategy_advise(path(), c.base, c.head).strategy, c.merge) << c.head;
        EXPECT_EQ(rebase_strategy_advise(path(), c.base, c.head).strategy, c.rebase) << c.head;
    }
    const StrategyAdvice seven = rebase_strategy_advise(path(), "base", "seven");
    EXPECT_EQ(seven.commit_count_ahead, 7u);
    EXPECT_EQ(seven.commit_count_behind, 1u);
    EXPECT_EQ(seven.rationale, "Mixed signals - safe default is a merge commit preserving both lines.");
    EXPECT_TRUE(merge_strategy_advise(path(), "base", "merged").has_merge_commits);
    repo_->git({"branch", "develop", "base"});
    EXPECT_TRUE(rebase_strategy_advise(path(), "develop", "seven").touches_shared_history);
    EXPECT_EQ(rebase_strategy_advise(path(), "develop", "seven").strategy, "rebase");
    EXPECT_EQ(test::error_of([&] { (void)merge_strategy_advise(path(), "-x", "one"); }).rfind("invalid argument: ", 0), 0u);
}

TEST_F(Advice, TheVersionBumpReadsSubjectsFilesAndManifests) {
    EXPECT_EQ(bump_semver("1.4.2", "minor"), "1.5.0");
    EXPECT_EQ(bump_semver("0.9", "patch"), "0.9.1");
    EXPECT_EQ(bump_semver("0.9", "major"), "1.0.0");
    EXPECT_EQ(bump_semver("1.2.3-beta.1", "patch"), "1.2.4");
    EXPECT_EQ(bump_semver("v2.0.0", "patch"), "0.0.1");

    const VersionBumpAdvice young = version_bump_advise(path(), std::nullopt);  // fewer than ten commits
    EXPECT_EQ(young.bump, "patch");
    EXPECT_EQ(young.rationale, "Only patches / fixes detected -> patch bump.");
    EXPECT_EQ(young.suggested, "0.0.1");

    const std::string base = test::trimmed(repo_->git({"rev-parse", "HEAD"}));
    test::write_file(repo_->path() / "Cargo.toml", "[dependencies]\nversion = \"9.9.9\"\n[package]\nversion = \"0.9\"\n");
    commits({"feat!: drop the old API"});
    VersionBumpAdvice breaking = version_bump_advise(path(), base);
    EXPECT_EQ(breaking.bump, "major");
    // What git itself counts, shown beside a miscount so that one seen once can be traced.
    EXPECT_EQ(breaking.signals, (std::vector<std::string>{"breaking change keyword", "feat: lines present"}))
        << repo_->git({"diff", "--stat", base + "..HEAD"}) << repo_->git({"log", "--stat", "--format=%H %s"});
    EXPECT_EQ(breaking.current, "9.9.9");
    test::write_file(repo_->path() / "package.json", "{\n  \"name\": \"x\",\n  \"version\": \"1.4.2\",\n}\n");
    commits({"BREAKING CHANGE in capitals", "featured work"});
    const VersionBumpAdvice minor = version_bump_advise(path(), base + "~0");
    EXPECT_EQ(minor.current, "1.4.2");
    EXPECT_EQ(minor.bump, "major");  // the first subject still has "!:"
    for (int i = 0; i < 31; ++i) test::write_file(repo_->path() / ("f" + std::to_string(i)), "x");
    repo_->git({"add", "-A"});
    repo_->git({"commit", "-q", "-m", "chore: many files"});
    const std::string before_many = test::trimmed(repo_->git({"rev-parse", "HEAD~1"}));
    const VersionBumpAdvice many = version_bump_advise(path(), before_many);
    // The 31 new files and the two manifests, never committed before.
    EXPECT_EQ(many.signals, std::vector<std::string>{"33 files changed"});
    EXPECT_EQ(many.bump, "minor");
    EXPECT_EQ(many.suggested, "1.5.0");
    EXPECT_EQ(many.rationale, "33 files changed -> minor bump.");
    EXPECT_EQ(test::error_of([&] { (void)version_bump_advise(path(), std::string("-p")); }).rfind("invalid argument: ", 0), 0u);
}

TEST(ConflictText, BlocksSettleWhenTheirSidesAgree) {
    struct Case {
        const char* text;
        const char* kind;
        std::optional<std::string> settled;
    } cases[] = {
        {"a\nb\n", "no-conflict", std::nullopt},
        {"x\n<<<<<<< ours\nsame\n=======\nsame\n>>>>>>> theirs\ny\n", "identical", "x\nsame\ny\n"},
        {"<<<<<<< o\n  a  b\n\n=======\na b\n>>>>>>> t", "whitespace", "  a  b\n\n"},
        {"a\r\n<<<<<<< o\nx\r\n=======\nx\r\n>>>>>>> t\nb\n", "identical", "a\r\nx\r\nb\n"},
        {"<<<<<<< o\na\n=======\nb\n>>>>>>> t\n", "complex", std::nullopt},
        {"<<<<<<< o\na\n=======\na\n>>>>>>> t\n<<<<<<< o\nb\n=======\nc\n>>>>>>> t\n", "complex", std::nullopt},
        {"<<<<<<< o\na\n=======\na\n>>>>>>> t\n<<<<<<< o\nb \n=======\nb\n>>>>>>> t\n", "whitespace", "a\nb \n"},
        {"k\n<<<<<<< o\n=======\n>>>>>>> t\nz", "identical", "k\nz"},
        {"k\n<<<<<<< o\nq\n======= x\nq\n", "identical", "k\nq\n"},
        {"<<<<<<< o\n====== six\n=======\n====== six\n>>>>>>> t\n", "identical", "====== six\n"},
        {"a\r\n<<<<<<< o\r\nx\r\n=======\r\nx\r\n>>>>>>> t\r\nb\r\n", "identical", "a\r\nx\r\nb\r\n"},
    };
    for (const auto& c : cases) {
        const ClassifiedConflict r = classify_conflict_text(c.text);
        EXPECT_EQ(r.kind, c.kind) << c.text;
        EXPECT_EQ(r.settled, c.settled) << c.text;
    }
}

TEST_F(Advice, AConflictThatSettlesIsWrittenAndStaged) {
    repo_->commit_file("f.txt", "top\r\nbase\r\nend\r\n", "base");
    repo_->commit_file("g.txt", "base\n", "base g");
    repo_->git({"checkout", "-q", "-b", "side"});
    repo_->commit_file("f.txt", "top\r\n  same   words\r\nend\r\n", "side");
    repo_->commit_file("g.txt", "theirs\n", "side g");
    repo_->git({"checkout", "-q", "main"});
    repo_->commit_file("f.txt", "top\r\nsame words\r\nend\r\n", "main");
    repo_->commit_file("g.txt", "ours\n", "main g");
    EXPECT_NE(repo_->git_result({"merge", "side"}).exit_code, 0);

    const auto entries = conflict_auto_scan(path());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].path, "f.txt");
    EXPECT_EQ(entries[0].kind, "whitespace");
    EXPECT_EQ(entries[0].preview, "top\r\nsame words\r\nend\r\n");
    EXPECT_EQ(entries[1], (AutoConflictEntry{"g.txt", "complex", false, "(complex conflict; manual resolution needed)"}));

    EXPECT_EQ(conflict_auto_apply(path(), "f.txt"), (AutoConflictApplyResult{"f.txt", true, "whitespace"}));
    EXPECT_EQ(test::read_file(repo_->path() / "f.txt"), "top\r\nsame words\r\nend\r\n");
    // Staged: no longer unmerged (ours already had these words, so nothing else differs).
    EXPECT_EQ(test::trimmed(repo_->git({"diff", "--name-only", "--diff-filter=U"})), "g.txt");
    const std::string g_before = test::read_file(repo_->path() / "g.txt");
    EXPECT_FALSE(conflict_auto_apply(path(), "g.txt").applied);
    EXPECT_EQ(test::read_file(repo_->path() / "g.txt"), g_before);

    // Nothing is read or written through a link, nor outside the repository.
    fs::create_symlink(env_.root() / "outside.txt", repo_->path() / "link.txt");
    test::write_file(env_.root() / "outside.txt", "<<<<<<< o\na\n=======\na\n>>>>>>> t\n");
    EXPECT_NE(test::error_of([&] { (void)conflict_auto_apply(path(), "link.txt"); }).find("symbolic link"), std::string::npos);
    EXPECT_NE(test::error_of([&] { (void)conflict_auto_apply(path(), "../outside.txt"); }).find("inside the repository"), std::string::npos);
    EXPECT_EQ(test::error_of([&] { (void)conflict_auto_apply(path(), "missing.txt"); }).rfind("io error: ", 0), 0u);
    fs::create_directories(env_.root() / "plain");
    EXPECT_TRUE(conflict_auto_scan((env_.root() / "plain").string()).empty());
}

// The conflict scan reads each conflicted file through the folders the path gate held: with the
// conflicted file's folder trading places with a link to a private folder holding a conflict that
// would settle, none of that folder's text is ever previewed (nor, so, applied and staged).
TEST_F(Advice, TheScanRacedByAFolderSwappedForALinkNeverReadsThroughIt) {
    repo_->commit_file("d/c.txt", "base\n", "base");
    repo_->git({"checkout", "-q", "-b", "side"});
    repo_->commit_file("d/c.txt", "  same words\n", "side");
    repo_->git({"checkout", "-q", "main"});
    repo_->commit_file("d/c.txt", "same words\n", "main");
    EXPECT_NE(repo_->git_result({"merge", "side"}).exit_code, 0);
    const fs::path outside = env_.root() / "private";
    test::write_file(outside / "c.txt", "<<<<<<< o\n" + std::string(test::kPrivateText) + "\n=======\n" +
                                            std::string(test::kPrivateText) + "\n>>>>>>> t\n");
    const test::ReaderRace race = test::race_reader(
        repo_->path() / "d", outside,
        [&] {
            std::string previews;
            for (const AutoConflictEntry& e : conflict_auto_scan(path())) previews += e.preview;
            return previews;
        },
        150);
    EXPECT_EQ(race.leaks, 0);
    EXPECT_GT(race.answered, 0);
    EXPECT_GT(race.swaps, 0u);
}

// What the apply stages is what it read and wrote through the folders the path gate held: with the
// conflicted file's folder trading places with a link to a private folder holding a conflict that
// would settle, none of that folder's text ever reaches the index.
TEST_F(Advice, TheApplyRacedByAFolderSwappedForALinkNeverStagesThroughIt) {
    repo_->commit_file("d/c.txt", "base\n", "base");
    const std::string marked = "<<<<<<< o\nsame\n=======\nsame\n>>>>>>> t\n";
    const fs::path outside = env_.root() / "private";
    test::write_file(outside / "c.txt", "<<<<<<< o\n" + std::string(test::kPrivateText) + "\n=======\n" +
                                            std::string(test::kPrivateText) + "\n>>>>>>> t\n");
    // The folder itself, held, so that each round puts the conflict back in it wherever it stands.
    const int held = ::open((repo_->path() / "d").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    const test::ReaderRace race = test::race_reader(
        repo_->path() / "d", outside,
        [&] {
            const int fd = ::openat(held, "c.txt", O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0) {
                (void)!::write(fd, marked.data(), marked.size());
                ::close(fd);
            }
            try {
                (void)conflict_auto_apply(path(), "d/c.txt");
            } catch (const AppError&) {
            }
            return repo_->git({"show", ":d/c.txt"});
        },
        150);
    ::close(held);
    EXPECT_EQ(race.leaks, 0);
    EXPECT_GT(race.answered, 0);
    EXPECT_GT(race.swaps, 0u);
}

// A file of the Git folder that settles is never rewritten (by name or through a hard link in the
// work tree), and a settled file that `git add` refuses is never answered as applied.
TEST_F(Advice, ASettledFileIsNeverWrittenIntoTheGitFolderNorAnsweredAppliedUnstaged) {
    repo_->commit_file("f.txt", "base\n", "base");
    const std::string marked = "<<<<<<< ours\nsame\n=======\nsame\n>>>>>>> theirs\n";
    const fs::path planted = repo_->path() / ".git" / "PLANTED";
    test::write_file(planted, marked);
    EXPECT_NE(test::error_of([&] { (void)conflict_auto_apply(path(), ".git/PLANTED"); }).find("inside the Git folder"),
              std::string::npos);
    EXPECT_EQ(test::read_file(planted), marked);
    ASSERT_EQ(::link(planted.c_str(), (repo_->path() / "hard.txt").c_str()), 0);
    EXPECT_NE(test::error_of([&] { (void)conflict_auto_apply(path(), "hard.txt"); }).find("inside the Git folder"),
              std::string::npos);
    EXPECT_EQ(test::read_file(planted), marked);

    // Ignored: git add refuses it, so it is not staged and not applied.
    test::write_file(repo_->path() / ".gitignore", "ignored.txt\n");
    test::write_file(repo_->path() / "ignored.txt", marked);
    const std::string answer = test::error_of([&] { (void)conflict_auto_apply(path(), "ignored.txt"); });
    EXPECT_NE(answer.find("ignored"), std::string::npos) << answer;
    EXPECT_EQ(repo_->git({"ls-files", "ignored.txt"}), "");
}

TEST_F(Advice, AConflictedPathWithASpaceOrAnAccentIsFoundUnquoted) {
    const std::string name = "notes d\xC3\xA9j\xC3\xA0 vu.txt";
    repo_->commit_file(name, "base\n", "base");
    repo_->commit_file("UU trap.txt", "moved\n", "to be renamed");
    repo_->git({"checkout", "-q", "-b", "side"});
    repo_->commit_file(name, "theirs\n", "side");
    repo_->git({"checkout", "-q", "main"});
    repo_->commit_file(name, "ours\n", "main");
    EXPECT_NE(repo_->git_result({"merge", "side"}).exit_code, 0);
    // A staged rename beside it: its origin path, which looks like a conflict line, is no entry
    // of its own.
    repo_->git({"mv", "UU trap.txt", "renamed.txt"});

    const auto entries = conflict_auto_scan(path());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].path, name);
    EXPECT_EQ(entries[0].kind, "complex");
}

}  // namespace
}  // namespace qm::automation::smart
