#include "git/stash.hpp"
#include "git/status.hpp"

#include "core/platform/utf8.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <regex>

#include <gtest/gtest.h>

#include "git_env.hpp"
#include "text.hpp"
#include "git/staging.hpp"
#include "git_objects.hpp"
#include "git_repo.hpp"
#include "hostile_gitconfig.hpp"
#include "merge_watch.hpp"
#include "link_swap.hpp"
#include "refs_test_support.hpp"
#include "work_tree_shape.hpp"

namespace qm::git {
namespace {
namespace fs = std::filesystem;
using test::app_error_of;
using test::GitRepo;
using test::rev;
using test::split;
using test::stash_subjects;
using test::TempDir;
using test::trimmed;

const std::string kEmptyTree = "4b825dc642cb6eb9a060e54bf8d69288fbee4904";

// What git says a stash changed, measured the way the list measures it: the stash's first parent
// against the stash, then (when untracked files were saved) the empty tree against the third
// parent, both without rename detection.
struct GitStashSize {
    std::uint32_t files = 0, additions = 0, deletions = 0;
};

std::vector<std::pair<std::string, std::string>> stash_diff_ranges(const GitRepo& repo, const std::string& stash) {
    std::vector<std::pair<std::string, std::string>> ranges{{stash + "^1", stash}};
    if (repo.git_result({"rev-parse", "-q", "--verify", stash + "^3"}).exit_code == 0)
        ranges.emplace_back(kEmptyTree, stash + "^3");
    return ranges;
}

GitStashSize git_stash_size(const GitRepo& repo, const std::string& stash) {
    GitStashSize size;
    for (const auto& [from, to] : stash_diff_ranges(repo, stash)) {
        for (const auto& line : split(repo.git({"diff", "--numstat", "--no-renames", from, to}), '\n')) {
            ++size.files;
            auto cols = split(line, '\t');
            if (cols[0] != "-") size.additions += std::stoul(cols[0]);
            if (cols[1] != "-") size.deletions += std::stoul(cols[1]);
        }
    }
    return size;
}

// The content lines of git's patches for a stash, each behind its mark, without headers and
// without git's no-newline notices.
std::string git_stash_patch_lines(const GitRepo& repo, const std::string& stash) {
    std::string text;
    for (const auto& [from, to] : stash_diff_ranges(repo, stash)) {
        bool in_hunk = false;
        for (const auto& line : split(repo.git({"diff", "--no-renames", from, to}), '\n')) {
            if (line.starts_with("diff --git")) in_hunk = false;
            else if (line.starts_with("@@")) in_hunk = true;
            else if (line.starts_with("\\ ")) continue;
            else if (in_hunk) text += line + "\n";
        }
    }
    return text;
}

class StashEngine : public ::testing::Test {
protected:
    TempDir dir_{"qm-stash"};
    GitRepo repo_{dir_.path() / "repo"};
    std::string path() const { return repo_.path().string(); }
};

TEST_F(StashEngine, BranchFromMessage) {
    const struct {
        std::string message;
        std::optional<std::string> branch;
    } cases[] = {
        {"WIP on main: 1a2b3c4 add the parser", "main"},
        {"On feature/login: half done\n", "feature/login"},
        {"WIP on On main: x", "main"},  // both prefixes go, one after the other
        {"On  \t : blank name", std::nullopt},
        {"no colon at all", std::nullopt},
        {"WIP on (no branch): 1a2b3c4 detached", "(no branch)"},
        {"  padded : x", "padded"},
        {"On a: b: c", "a"},
    };
    for (const auto& c : cases) EXPECT_EQ(stash_message_branch(c.message), c.branch) << c.message;
}

TEST_F(StashEngine, EmptyListWithoutStashes) {
    repo_.commit_file("a.txt", "a\n", "first");
    EXPECT_TRUE(stash_list(path()).empty());
}

TEST_F(StashEngine, ListAgreesWithGitStashList) {
    repo_.commit_file("a.txt", "1\n2\n3\n", "first");
    repo_.commit_file("c.txt", "x\ny\n", "second");
    repo_.write("b.bin", std::string("\0\1\2bin", 6));
    repo_.git({"add", "b.bin"});
    repo_.git({"commit", "-q", "-m", "binary"});

    // On main: staged and unstaged edits plus an untracked file.
    repo_.write("a.txt", "1\nTWO\n3\n");
    repo_.git({"add", "a.txt"});
    repo_.write("c.txt", "x\n");
    repo_.write("new.txt", "n1\nn2\n");
    repo_.git({"stash", "push", "-q", "-u", "-m", "first note"});

    // On a branch deleted since, with a remote-tracking branch of the same short name left.
    repo_.git({"checkout", "-q", "-b", "gone"});
    repo_.write("b.bin", std::string("\0\3\4changed", 10));
    repo_.git({"rm", "-q", "c.txt"});
    repo_.git({"stash", "push", "-q"});
    repo_.git({"checkout", "-q", "main"});
    repo_.git({"update-ref", "refs/remotes/origin/gone", "HEAD"});
    repo_.git({"branch", "-q", "-D", "gone"});

    // On a detached HEAD.
    repo_.git({"checkout", "-q", "--detach"});
    repo_.write("a.txt", "detached\n");
    repo_.git({"stash", "push", "-q"});
    repo_.git({"checkout", "-q", "main"});

    const auto entries = stash_list(path());
    const auto git_list = split(repo_.git({"stash", "list", "--format=%gd%x1f%gs%x1f%H%x1f%ct%x1f%P"}), '\n');
    ASSERT_EQ(entries.size(), 3u);
    ASSERT_EQ(git_list.size(), 3u);
    for (std::uint32_t i = 0; i < entries.size(); ++i) {
        const auto cols = split(git_list[i], '\x1f');
        const StashEntry& e = entries[i];
        SCOPED_TRACE(cols[0]);
        EXPECT_EQ(e.index, i);
        EXPECT_EQ(cols[0], fmt::format("stash@{{{}}}", i));
        EXPECT_EQ(e.message, cols[1]);
        EXPECT_EQ(e.oid, cols[2]);
        EXPECT_EQ(e.timestamp, std::stoll(cols[3]));
        EXPECT_EQ(e.parent_oid, split(cols[4], ' ').at(0));
        GitStashSize size = git_stash_size(repo_, cols[0]);
        EXPECT_EQ(e.files, size.files);
        EXPECT_EQ(e.additions, size.additions);
        EXPECT_EQ(e.deletions, size.deletions);
        EXPECT_FALSE(e.stale);
    }
    EXPECT_EQ(entries[0].branch, "(no branch)");
    EXPECT_FALSE(entries[0].branch_exists);
    EXPECT_EQ(entries[1].branch, "gone");
    EXPECT_FALSE(entries[1].branch_exists) << "a remote-tracking branch is no local branch";
    EXPECT_EQ(entries[2].branch, "main");
    EXPECT_TRUE(entries[2].branch_exists);
    // The binary change counts as a file and adds no lines; the untracked file counts its lines.
    EXPECT_EQ(entries[1].files, 2u);
    EXPECT_EQ(entries[2].files, 3u);
    EXPECT_EQ(entries[2].additions, 3u);
}

// Stash references and logs in shapes other writers leave, each listed as `git stash list` lists
// it: the index, the message and the commit of every entry git shows, and nothing where git shows
// nothing.
TEST(StashShapes, ListedAsGitListsThem) {
    auto log_file = [](const GitRepo& r) { return r.path() / ".git/logs/refs/stash"; };
    struct Case {
        const char* name;
        std::function<void(const GitRepo&)> change;
    };
    const Case cases[] = {
        {"as git made them", [](const GitRepo&) {}},
        {"the reference packed", [](const GitRepo& r) { r.git({"pack-refs", "--all"}); }},
        {"the reference gone, its log kept", [](const GitRepo& r) { fs::remove(r.path() / ".git/refs/stash"); }},
        {"the log gone", [&](const GitRepo& r) { fs::remove(log_file(r)); }},
        {"the log emptied", [&](const GitRepo& r) { test::write_file(log_file(r), ""); }},
        {"a line that is no entry", [&](const GitRepo& r) {
             test::write_file(log_file(r), "not an entry\n" + test::read_file(log_file(r)) + "neither is this\n");
         }},
        {"an identity without an address", [&](const GitRepo& r) {
             std::string text = test::read_file(log_file(r));
             for (std::size_t at; (at = text.find(" <test@example.com>")) != std::string::npos;) text.erase(at, 19);
             test::write_file(log_file(r), text);
         }},
        {"a time that is no number", [&](const GitRepo& r) {
             std::string text = test::read_file(log_file(r));
             for (std::size_t at = 0; (at = text.find("> ", at)) != std::string::npos; at += 2) text.insert(at + 2, "x");
             test::write_file(log_file(r), text);
         }},
        {"the reference naming a file's blob",
         [](const GitRepo& r) { test::write_file(r.path() / ".git/refs/stash", r.git({"hash-object", "-w", "a.txt"})); }},
        {"the reference naming a missing branch",
         [](const GitRepo& r) { test::write_file(r.path() / ".git/refs/stash", "ref: refs/heads/none\n"); }},
        {"the reference holding text after its id", [](const GitRepo& r) {
             test::write_file(r.path() / ".git/refs/stash", r.git({"rev-parse", "refs/stash"}) + "junk\n");
         }},
        {"the log without its last line end", [&](const GitRepo& r) {
             std::string text = test::read_file(log_file(r));
             text.pop_back();
             test::write_file(log_file(r), text);
         }},
        {"a line that is no entry last, without a line end",
         [&](const GitRepo& r) { test::write_file(log_file(r), test::read_file(log_file(r)) + "not an entry"); }},
        {"entries without a message", [&](const GitRepo& r) {
             std::string text = test::read_file(log_file(r)), kept;
             for (const auto& line : split(text, '\n'))
                 if (!line.empty()) kept += line.substr(0, line.find('\t')) + "\n";
             test::write_file(log_file(r), kept);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        GitRepo repo(dir.path() / "repo");
        repo.commit_file("a.txt", "a\n", "first");
        for (const char* text : {"b\n", "c\n", "d\n"}) {
            repo.write("a.txt", text);
            repo.git({"stash", "push", "-q", "-m", std::string("note ") + text[0]});
        }
        c.change(repo);
        std::vector<std::string> want;
        for (const auto& line : split(repo.git({"stash", "list", "--format=%gd %H %gs"}), '\n'))
            if (!line.empty()) want.push_back(line);
        std::vector<std::string> got;
        for (const StashEntry& e : stash_list(repo.path().string()))
            got.push_back(fmt::format("stash@{{{}}} {} {}", e.index, e.oid, e.message));
        EXPECT_EQ(got, want);
        // The status summary counts the same stashes.
        EXPECT_EQ(repo_status_summary(repo.path().string()).stashes, want.size());
        if (want.empty()) continue;
        // The newest one git lists is the one dropped, and git lists the rest after it.
        EXPECT_NO_THROW(stash_drop(repo.path().string(), 0));
        std::vector<std::string> left;
        for (const auto& line : split(repo.git({"stash", "list", "--format=%H %gs"}), '\n'))
            if (!line.empty()) left.push_back(line);
        std::vector<std::string> rest;
        for (std::size_t i = 1; i < want.size(); ++i) rest.push_back(want[i].substr(want[i].find(' ') + 1));
        EXPECT_EQ(left, rest);
    }
}

// A stash log the library refuses is read through git: its messages as git lists them without
// the user's log settings, not re-encoded by them.
TEST(StashShapes, ALogReadThroughGitKeepsItsMessagesWhateverTheUsersLogSettings) {
    TempDir dir;
    GitRepo repo(dir.path() / "repo");
    repo.commit_file("a.txt", "a\n", "first");
    for (const char* text : {"b\n", "c\n"}) {
        repo.write("a.txt", text);
        repo.git({"stash", "push", "-q", "-m", std::string("Zwischenstand über ") + text[0]});
    }
    // git passes over a last line without its line end, which the library takes for the newest.
    const fs::path log = repo.path() / ".git/logs/refs/stash";
    std::string text = test::read_file(log);
    text.pop_back();
    test::write_file(log, text);
    const std::string want = trimmed(repo.git({"stash", "list", "--format=%gd %H %gs"}));
    ASSERT_NE(want.find("On main: Zwischenstand über b"), std::string::npos) << want;
    test::write_hostile_gitconfig(dir.path());
    test::ScopedVar global{"GIT_CONFIG_GLOBAL", (dir.path() / ".gitconfig").string()};
    const std::vector<StashEntry> listed = stash_list(repo.path().string());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(fmt::format("stash@{{{}}} {} {}", listed[0].index, listed[0].oid, listed[0].message), want);
}

TEST_F(StashEngine, StaleAfterThirtyDaysToTheSecond) {
    repo_.commit_file("a.txt", "a\n", "first");
    repo_.write("a.txt", "b\n");
    repo_.git({"stash", "push", "-q"});
    const std::int64_t made = std::stoll(trimmed(repo_.git({"log", "-1", "--format=%ct", "stash@{0}"})));
    EXPECT_FALSE(stash_list(path(), made + kStashStaleSeconds).at(0).stale);
    EXPECT_TRUE(stash_list(path(), made + kStashStaleSeconds + 1).at(0).stale);
}

TEST_F(StashEngine, ShowListsTrackedThenUntrackedWithThePatchLines) {
    repo_.commit_file("a.txt", "1\n2\n3\n", "first");
    repo_.commit_file("gone.txt", "bye\n", "second");
    repo_.write("img.bin", std::string("\0\1", 2));
    repo_.git({"add", "img.bin"});
    repo_.git({"commit", "-q", "-m", "bin"});
    repo_.write("a.txt", "1\n2 changed\n3\nno newline at the end");
    repo_.git({"rm", "-q", "gone.txt"});
    repo_.write("img.bin", std::string("\0\2", 2));
    repo_.write("aaa-untracked.txt", "u\n");  // sorts first, still listed after the tracked changes
    repo_.git({"stash", "push", "-q", "-u"});

    const StashShow show = stash_show(path(), 0);
    EXPECT_EQ(show.entry, stash_list(path()).at(0));

    std::vector<FileEntry> expected;
    for (const auto& [from, to] : stash_diff_ranges(repo_, "stash@{0}")) {
        for (const auto& line : split(repo_.git({"diff", "--name-status", "--no-renames", from, to}), '\n')) {
            auto cols = split(line, '\t');
            FileEntry f;
            f.path = cols[1];
            f.status_code = cols[0] + " ";
            f.unstaged = true;
            f.is_new = cols[0] == "A";
            f.is_deleted = cols[0] == "D";
            expected.push_back(f);
        }
    }
    ASSERT_EQ(expected.size(), 4u);
    EXPECT_EQ(expected.back().path, "aaa-untracked.txt");
    EXPECT_EQ(show.files, expected);
    EXPECT_EQ(show.diff, git_stash_patch_lines(repo_, "stash@{0}"));
    // A last line without a line end does not run into the next file's first line.
    EXPECT_NE(show.diff.find("+no newline at the end\n-bye\n"), std::string::npos) << show.diff;
}

TEST_F(StashEngine, ShowLeavesOutContentThatIsNotUtf8ButKeepsTheLine) {
    repo_.commit_file("a.txt", "a\n", "first");
    repo_.write("a.txt", "caf\xe9\nnext\n");
    repo_.git({"stash", "push", "-q"});
    EXPECT_EQ(stash_show(path(), 0).diff, "-a\n+\n+next\n");
}

TEST_F(StashEngine, ShowPastTheLastStashIsNotFound) {
    repo_.commit_file("a.txt", "a\n", "first");
    for (const char* text : {"b\n", "c\n"}) {
        repo_.write("a.txt", text);
        repo_.git({"stash", "push", "-q"});
    }
    AppError e = app_error_of([&] { stash_show(path(), 2); });
    EXPECT_EQ(e.kind(), ErrorKind::Invalid);
    EXPECT_EQ(e.text(), "invalid argument: stash 2 not found");
}

TEST_F(StashEngine, AutoStashMessagesAndUntrackedFiles) {
    repo_.commit_file("a.txt", "a\n", "first");

    repo_.write("a.txt", "edit 1\n");
    repo_.write("loose.txt", "untracked\n");
    auto_stash(path(), std::nullopt, false);
    EXPECT_TRUE(fs::exists(repo_.path() / "loose.txt")) << "untracked files stay without the flag";
    EXPECT_EQ(stash_subjects(repo_).at(0), "On main: Quillmoor auto-stash");

    auto_stash(path(), std::string("keep this"), true);
    EXPECT_FALSE(fs::exists(repo_.path() / "loose.txt"));
    EXPECT_EQ(stash_subjects(repo_).at(0), "On main: keep this");
    EXPECT_EQ(repo_.git({"show", "stash@{0}^3:loose.txt"}), "untracked\n");

    repo_.write("a.txt", "edit 2\n");
    auto_stash(path(), std::string(), false);  // an empty message is a message
    EXPECT_NE(stash_subjects(repo_).at(0), "On main: Quillmoor auto-stash");
    EXPECT_EQ(stash_subjects(repo_).size(), 3u);
}

TEST_F(StashEngine, AutoStashFailsOnACleanTreeAndSignsAsGitsWithoutIdentity) {
    repo_.commit_file("a.txt", "a\n", "first");
    AppError clean = app_error_of([&] { auto_stash(path(), std::nullopt, true); });
    EXPECT_EQ(clean.kind(), ErrorKind::Git);
    EXPECT_EQ(clean.text(), AppError::git(std::string(kNothingToStashMessage)).text());

    // Where git's own push runs, which stores nothing and says so only when not quiet: as clean.
    // Beside a post-index-change hook the push runs it as git's does on an identical copy, once
    // as it writes the index it refreshed, before it finds nothing to stash. A submodule's commit
    // staged alone is nothing to git's push either: the index is left as it is.
    const struct {
        std::string name;
        std::function<void(const GitRepo&)> shape;
    } through_git[] = {
        {"beside a post-index-change hook", [](const GitRepo& r) { test::logging_hook(r, "hooks", "post-index-change"); }},
        {"a submodule's commit staged alone",
         [](const GitRepo& r) {
             GitRepo sub(r.path() / "m");
             sub.commit_file("s", "one\n", "one");
             r.git({"add", "m"});
             r.git({"commit", "-qm", "a submodule"});
             sub.commit_file("s", "two\n", "two");
             r.git({"add", "m"});
         }},
        {"in a sparse checkout switched on without its patterns file",
         [](const GitRepo& r) {
             r.git({"config", "core.sparseCheckout", "true"});
             fs::remove(r.path() / ".git/info/sparse-checkout");
         }},
    };
    for (const auto& c : through_git) {
        SCOPED_TRACE(c.name);
        TempDir dir("qm-stash-clean");
        GitRepo r(dir.path() / "work");
        r.commit_file("a.txt", "a\n", "first");
        c.shape(r);
        fs::create_directories(dir.path() / "git");
        test::copy_tree(dir.path() / "work", dir.path() / "git" / "work");
        GitRepo theirs(dir.path() / "git" / "work", GitRepo::Existing{});
        theirs.git({"stash", "push", "-q", "-u"});
        AppError none = app_error_of([&] { auto_stash(r.path().string(), std::nullopt, true); });
        EXPECT_EQ(none.kind(), ErrorKind::Git);
        EXPECT_EQ(none.text(), clean.text());
        EXPECT_TRUE(stash_subjects(r).empty());
        EXPECT_EQ(test::hooks_ran(r.path()), test::hooks_ran(theirs.path()));
        EXPECT_EQ(r.git({"ls-files", "-s"}), theirs.git({"ls-files", "-s"}));
    }

    // Without an identity git's stash signs its commits and its reflog entry "git stash
    // <git@stash>", field by field where nothing names one (the environment's committer over
    // it); the program's stash refused instead. Each on an identical copy of git's.
    repo_.git({"config", "--unset", "user.name"});
    repo_.git({"config", "--unset", "user.email"});
    const struct {
        const char* name;
        std::vector<std::pair<const char*, const char*>> env;
        std::vector<std::string> config;
    } nobody[] = {
        {"no identity anywhere", {}, {}},
        {"a committer the environment names", {{"GIT_COMMITTER_NAME", "From Env"}, {"GIT_COMMITTER_EMAIL", "env@example.com"}}, {}},
        {"an author's name and an address in EMAIL", {{"GIT_AUTHOR_NAME", "Author"}, {"EMAIL", "mail@example.com"}}, {}},
        {"the settings' author.name and user.email", {}, {"author.name=Set Author", "user.email=set@example.com"}},
    };
    for (const auto& c : nobody) {
        SCOPED_TRACE(c.name);
        TempDir dir("qm-stash-nobody");
        test::copy_tree(path(), dir.path() / "ours");
        test::copy_tree(path(), dir.path() / "git");
        GitRepo ours(dir.path() / "ours", GitRepo::Existing{}), theirs(dir.path() / "git", GitRepo::Existing{});
        std::vector<std::unique_ptr<test::ScopedVar>> vars;
        for (const char* name : {"GIT_AUTHOR_NAME", "GIT_AUTHOR_EMAIL", "GIT_COMMITTER_NAME", "GIT_COMMITTER_EMAIL", "EMAIL"})
            vars.push_back(std::make_unique<test::ScopedVar>(name, std::nullopt));
        for (const auto& [name, value] : c.env) vars.push_back(std::make_unique<test::ScopedVar>(name, std::string(value)));
        for (GitRepo* r : {&ours, &theirs}) {
            for (const std::string& kv : c.config) r->git({"config", kv.substr(0, kv.find('=')), kv.substr(kv.find('=') + 1)});
            r->write("a.txt", "edited\n");
            r->write("loose.txt", "untracked\n");
        }
        auto_stash(ours.path().string(), std::nullopt, true);
        theirs.git({"stash", "push", "-q", "--include-untracked", "-m", std::string(kAutoStashMessage)});
        for (const std::vector<std::string>& args :
             // Each commit by name, in this order: a walk orders the stash's parents by their
             // dates, which differ between the copies where one's fall either side of a second.
             {std::vector<std::string>{"log", "--no-walk=unsorted", "--format=%an <%ae> %cn <%ce> %s", "refs/stash",
                                       "refs/stash^2", "refs/stash^3", "refs/stash^1"},
              {"reflog", "--format=%gn <%ge> %gs", "refs/stash", "--"},
              {"status", "--porcelain"}})
            EXPECT_EQ(ours.git(args), theirs.git(args));
    }
}

TEST_F(StashEngine, ApplyKeepsTheStashAndCanRestoreTheIndex) {
    repo_.commit_file("a.txt", "a\n", "first");
    repo_.write("a.txt", "staged\n");
    repo_.git({"add", "a.txt"});
    repo_.git({"stash", "push", "-q"});

    stash_apply(path(), 0, true);
    EXPECT_EQ(trimmed(repo_.git({"diff", "--cached", "--name-only"})), "a.txt");
    EXPECT_EQ(stash_subjects(repo_).size(), 1u);

    repo_.git({"reset", "-q", "--hard"});
    stash_apply(path(), 0, false);
    EXPECT_EQ(trimmed(repo_.git({"diff", "--cached", "--name-only"})), "");
    EXPECT_EQ(trimmed(repo_.git({"diff", "--name-only"})), "a.txt");
    EXPECT_EQ(stash_subjects(repo_).size(), 1u);
}

TEST_F(StashEngine, PopDropsOnlyACleanApply) {
    repo_.commit_file("a.txt", "a\n", "first");
    repo_.write("a.txt", "stashed\n");
    repo_.git({"stash", "push", "-q"});

    // An edit in the way: nothing is applied and the stash stays.
    repo_.write("a.txt", "in the way\n");
    EXPECT_EQ(app_error_of([&] { stash_pop(path(), 0); }).kind(), ErrorKind::Git);
    EXPECT_EQ(stash_subjects(repo_).size(), 1u);
    EXPECT_EQ(test::read_file(repo_.path() / "a.txt"), "in the way\n");
    repo_.git({"checkout", "-q", "--", "a.txt"});

    // A commit since that conflicts: git keeps the stash, and so does the pop.
    repo_.commit_file("a.txt", "committed since\n", "conflicting");
    AppError conflict = app_error_of([&] { stash_pop(path(), 0); });
    EXPECT_EQ(conflict.kind(), ErrorKind::Other);
    EXPECT_EQ(conflict.text(), kPopConflictMessage);
    EXPECT_EQ(stash_subjects(repo_).size(), 1u);
    EXPECT_EQ(trimmed(repo_.git({"diff", "--name-only", "--diff-filter=U"})), "a.txt");

    repo_.git({"reset", "-q", "--hard", "HEAD~1"});
    stash_pop(path(), 0);
    EXPECT_TRUE(stash_subjects(repo_).empty());
    EXPECT_EQ(test::read_file(repo_.path() / "a.txt"), "stashed\n");
    EXPECT_EQ(trimmed(repo_.git({"diff", "--cached", "--name-only"})), "");
}

TEST_F(StashEngine, ApplyKeepsTheStashWhateverHappens) {
    repo_.commit_file("a.txt", "a\n", "first");
    repo_.write("a.txt", "stashed\n");
    repo_.git({"stash", "push", "-q"});
    repo_.write("a.txt", "in the way\n");
    EXPECT_EQ(app_error_of([&] { stash_apply(path(), 0, false); }).kind(), ErrorKind::Git);
    EXPECT_EQ(stash_subjects(repo_).size(), 1u);

    // A conflicting commit: the apply goes in as conflicts, the stash stays.
    repo_.git({"checkout", "-q", "--", "a.txt"});
    repo_.commit_file("a.txt", "committed since\n", "conflicting");
    stash_apply(path(), 0, false);
    EXPECT_EQ(trimmed(repo_.git({"diff", "--name-only", "--diff-filter=U"})), "a.txt");
    EXPECT_EQ(stash_subjects(repo_).size(), 1u);
}

TEST_F(StashEngine, DropRemovesTheIndexedStashOnly) {
    repo_.commit_file("a.txt", "a\n", "first");
    for (const char* note : {"older", "newer"}) {
        repo_.write("a.txt", note);
        repo_.git({"stash", "push", "-q", "-m", note});
    }
    AppError e = app_error_of([&] { stash_drop(path(), 2); });
    EXPECT_EQ(e.kind(), ErrorKind::Git);
    EXPECT_EQ(stash_subjects(repo_).size(), 2u);

    stash_drop(path(), 1);
    EXPECT_EQ(stash_subjects(repo_), std::vector<std::string>{"On main: newer"});
}

TEST_F(StashEngine, ToBranchRunsGitStashBranch) {
    const std::string base = repo_.commit_file("a.txt", "a\n", "first");
    repo_.write("a.txt", "stashed\n");
    repo_.git({"stash", "push", "-q"});
    repo_.commit_file("a.txt", "moved on\n", "second");

    stash_to_branch(path(), 0, "from-stash");
    EXPECT_EQ(trimmed(repo_.git({"symbolic-ref", "--short", "HEAD"})), "from-stash");
    EXPECT_EQ(rev(repo_, "HEAD"), base);
    EXPECT_EQ(test::read_file(repo_.path() / "a.txt"), "stashed\n");
    EXPECT_TRUE(stash_subjects(repo_).empty());
}

TEST_F(StashEngine, ToBranchRefusalsRunNothing) {
    repo_.commit_file("a.txt", "a\n", "first");
    repo_.write("a.txt", "stashed\n");
    repo_.git({"stash", "push", "-q"});
    const std::string branches = repo_.git({"branch", "--list"});

    const struct {
        std::string branch;
        std::string text;
    } cases[] = {
        {"  \t", "invalid argument: branch name is empty"},
        {"-b", "invalid argument: branch names starting with - are not allowed"},
        {" --help", "invalid argument: branch names starting with - are not allowed"},
    };
    for (const auto& c : cases) {
        AppError e = app_error_of([&] { stash_to_branch(path(), 0, c.branch); });
        EXPECT_EQ(e.kind(), ErrorKind::Invalid);
        EXPECT_EQ(e.text(), c.text) << c.branch;
    }
    EXPECT_EQ(repo_.git({"branch", "--list"}), branches);
    EXPECT_EQ(stash_subjects(repo_).size(), 1u);

    // git's own refusal comes back with its standard error as written.
    const std::string git_says = repo_.git_result({"stash", "branch", "main", "stash@{0}"}).err;
    AppError taken = app_error_of([&] { stash_to_branch(path(), 0, "main"); });
    EXPECT_EQ(taken.kind(), ErrorKind::Other);
    EXPECT_EQ(taken.text(), "stash branch failed: " + git_says);
    EXPECT_TRUE(git_says.ends_with("\n"));

    AppError nowhere = app_error_of([&] { stash_to_branch((dir_.path() / "missing").string(), 0, "x"); });
    EXPECT_EQ(nowhere.kind(), ErrorKind::Io);
}

// A hook `name` in `folder` of `r`'s Git folder ("hooks", or another core.hooksPath is then set
// to) that appends to "ran" beside the work tree what it is handed and what it sees: its
// arguments, what it reads (a reference-transaction hook's lines), its folder, the environment
// git gives it, HEAD, the branches, ORIG_HEAD, AUTO_MERGE, the index's entries, the status, the lock files that
// stand and the files, then says a line on each of its streams and ends with `exit_code`. Git's
// run and the program's, on identical copies, compare byte for byte, but for the sizes the index
// records: an entry racily clean when its index is written has its size put to 0, and the two
// runs may fall either side of a second.
void recording_hook(const GitRepo& r, const std::string& name, int exit_code = 0, bool executable = true,
                    const std::string& folder = "hooks") {
    if (folder != "hooks") r.git({"config", "core.hooksPath", ".git/" + folder});
    // A linked work tree's hooks are its repository's.
    const fs::path git = fs::is_directory(fs::symlink_status(r.path() / ".git"))
                             ? r.path() / ".git"
                             : fs::path(trimmed(r.git({"rev-parse", "--path-format=absolute", "--git-common-dir"})));
    const fs::path file = git / folder / name;
    test::write_file(file,
                     "#!/bin/sh\n"
                     "{ echo \"$0 $*\"; case \"$0\" in *reference-transaction) cat ;; esac\n"
                     "  basename \"$PWD\"\n"
                     "  env | grep -E '^GIT_(DIR|WORK_TREE|INDEX_FILE|PREFIX|REFLOG_ACTION)=' | sort\n"
                     "  git symbolic-ref -q HEAD || echo detached\n"
                     "  git for-each-ref --format='%(refname)' refs/heads\n"
                     "  for r in HEAD ORIG_HEAD AUTO_MERGE; do git rev-parse -q --verify $r || echo no $r; done\n"
                     "  git ls-files -s --debug | grep -v -e time: -e dev: | sed 's/size: [0-9]*//'\n"
                     "  git --no-optional-locks status --porcelain=v2 --untracked-files=all\n"
                     "  find .git -name '*.lock' | sort\n"
                     "  ls -A; } >> ../ran 2>&1\n"
                     "echo \"${0##*/} says\"; echo \"${0##*/} warns\" >&2\nexit " +
                         std::to_string(exit_code) + "\n");
    fs::permissions(file, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
}

// recording_hook's post-index-change hook in `r`'s hooks that also records each index it finds
// as it runs (the repository's and a stash's temporary one) as git lists it without unfolding a
// sparse one, and whether it is one, and keeps a copy of each in "indexes" beside the work tree
// ("<call><name>"), whose extensions the rows compare.
void recording_folding_hook(const GitRepo& r) {
    recording_hook(r, "post-index-change");
    const fs::path file = r.path() / ".git/hooks/post-index-change";
    std::string script = test::read_file(file);
    script.insert(std::string_view("#!/bin/sh\n").size(),
                  "mkdir -p ../indexes; n=$(printf %03d $(ls ../indexes | wc -l))\n"
                  "for f in .git/index .git/index.stash.*; do [ -f \"$f\" ] || continue\n"
                  "  g=$(basename \"$f\" | sed 's/[0-9]*$//'); cp \"$f\" \"../indexes/$n$g\"\n"
                  "  { echo \"$g\"; if grep -q sdir \"$f\"; then echo sparse; else echo whole; fi\n"
                  "    GIT_INDEX_FILE=\"$PWD/$f\" git ls-files --sparse -s -t --debug | grep -v -e time: -e dev: |\n"
                  "      sed 's/size: [0-9]*//'; } >> ../ran 2>&1\n"
                  "done\n");
    test::write_file(file, script);
    fs::permissions(file, fs::perms::owner_all);
}

// The copies of the indexes recording_folding_hook's hook found beside the work tree `side` (in
// their order) with their extensions and the cache of trees each holds.
std::string indexes_seen(const fs::path& side) {
    std::string seen;
    if (!fs::is_directory(side / "indexes")) return seen;
    std::set<fs::path> copies;
    for (const auto& entry : fs::directory_iterator(side / "indexes")) copies.insert(entry.path());
    for (const fs::path& copy : copies)
        seen += copy.filename().string() + " " + test::index_file_extensions(copy, true) + "\n";
    return seen;
}

// A reference-transaction hook in `r`'s hooks that appends to "ran" beside the work tree each
// call's arguments, lines, HEAD, ORIG_HEAD and the lock files that stand, and refuses the
// transaction that moves `refused` as it is prepared, saying so.
void hook_refusing_ref(const GitRepo& r, const std::string& refused) {
    const fs::path file = r.path() / ".git/hooks/reference-transaction";
    test::write_file(file,
                     "#!/bin/sh\nlines=$(cat)\n"
                     "{ echo \"$0 $*\"; echo \"$lines\"\n"
                     "  for r in HEAD ORIG_HEAD; do git rev-parse -q --verify $r || echo no $r; done\n"
                     "  find .git -name '*.lock' | sort; } >> ../ran 2>&1\n"
                     "if [ \"$1\" = prepared ] && echo \"$lines\" | grep -q ' " +
                         refused + "$'; then echo '" + refused + " refused' >&2; exit 1; fi\n");
    fs::permissions(file, fs::perms::owner_all);
}

// A hook's record with the number in the name of a stash's temporary index (`index.stash.<n>`,
// git's by its process id) taken out.
std::string temporary_index_unnumbered(std::string record) {
    static const std::regex number(R"(index\.stash\.[0-9]+)");
    return std::regex_replace(record, number, "index.stash.N");
}

// Every file `r`'s index records dated an hour back and the index refreshed to record it: an
// index none of whose entries a refresh changes or finds racily clean, in the copy too (whose
// files' identities and change times are its own: git is set to look at the whole seconds of
// the files' modification and their sizes alone).
void files_dated_back(const GitRepo& r) {
    r.git({"config", "core.checkStat", "minimal"});
    r.git({"config", "core.trustCtime", "false"});
    const std::string listed = r.git({"ls-files", "-z"});
    for (std::size_t at = 0; at < listed.size();) {
        const std::size_t end = listed.find('\0', at);
        // An entry's file may be gone (under a skip-worktree bit).
        const fs::path file = r.path() / listed.substr(at, end - at);
        if (fs::exists(fs::symlink_status(file)))
            fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(1));
        at = end + 1;
    }
    r.git({"-c", "core.hooksPath=/dev/null", "update-index", "-q", "--refresh"});
}

// Every regular file the index of the work tree `work` records dated an hour back and the index
// refreshed to record it (no hook run): none of its entries is racily clean then.
void index_settled(const fs::path& work) {
    const std::string listed = test::in(work, {"ls-files", "-z"}).out;
    for (std::size_t at = 0; at < listed.size();) {
        const std::size_t end = listed.find('\0', at);
        const fs::path file = work / listed.substr(at, end - at);
        if (fs::is_regular_file(fs::symlink_status(file)))
            fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(1));
        at = end + 1;
    }
    test::in(work, {"-c", "core.hooksPath=/dev/null", "update-index", "-q", "--refresh"});
}

// What the index of a stash store_planted_stash stores holds.
enum class PlantedIndex {
    head,               // HEAD's tree
    head_and_a_staged,  // HEAD's tree and a new file "staged", which its work tree holds too
    planted,            // the work tree's planted tree itself
};

// Stores a stash on HEAD whose work tree reuses a link `name` to the hooks as a folder holding a
// post-checkout hook (a tree git's own commands never make, a hostile stash's), its index holding
// what `index_holds` says.
void store_planted_stash(const GitRepo& r, const std::string& name, PlantedIndex index_holds = PlantedIndex::head) {
    const std::string hook = test::hashed(r, "#!/bin/sh\necho planted > planted\n");
    const std::string sub = test::tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
    const std::string head =
        r.git({"ls-tree", "HEAD"}) + (index_holds == PlantedIndex::head_and_a_staged
                                          ? "100644 blob " + test::hashed(r, "staged\n") + "\tstaged\n"
                                          : std::string());
    const std::string listing = head + "120000 blob " + test::hashed(r, ".git/hooks") + "\t" + name +
                                "\n040000 tree " + sub + "\t" + name + "\n";
    const std::string planted = test::tree_from(r, listing);
    const std::string index = trimmed(r.git({"commit-tree", index_holds == PlantedIndex::planted ? planted : test::tree_from(r, head),
                                             "-p", "HEAD", "-m", "index"}));
    const std::string work =
        trimmed(r.git({"commit-tree", planted, "-p", "HEAD", "-p", index, "-m", "WIP on main: planted"}));
    r.git({"stash", "store", "-m", "planted", work});
}

// Stores a stash on HEAD whose work tree is HEAD's and whose index reuses a link "h" to the hooks
// as a folder holding a post-checkout hook (a hostile stash's, as above).
void store_planted_index_on_base(const GitRepo& r) {
    const std::string hook = test::hashed(r, "#!/bin/sh\necho planted > planted\n");
    const std::string sub = test::tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
    const std::string planted = test::tree_from(
        r, r.git({"ls-tree", "HEAD"}) + "120000 blob " + test::hashed(r, ".git/hooks") + "\th\n040000 tree " + sub + "\th\n");
    const std::string index = trimmed(r.git({"commit-tree", planted, "-p", "HEAD", "-m", "index"}));
    const std::string work =
        trimmed(r.git({"commit-tree", "HEAD^{tree}", "-p", "HEAD", "-p", index, "-m", "WIP on main: planted"}));
    r.git({"stash", "store", "-m", "planted", work});
}

// Stores a stash on HEAD of an edit to its file `edited` (staged where `staged` says so) whose
// saved untracked files reuse a link "h" to the hooks (`hooks`, as the work tree names them) as a
// folder holding a post-checkout hook (a hostile stash's, as above).
void store_planted_untracked_stash(const GitRepo& r, const std::string& edited, bool staged = false,
                                   const std::string& hooks = ".git/hooks") {
    const std::string hook = test::hashed(r, "#!/bin/sh\necho planted > planted\n");
    const std::string sub = test::tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
    const std::string saved =
        test::tree_from(r, "120000 blob " + test::hashed(r, hooks) + "\th\n040000 tree " + sub + "\th\n");
    const std::string untracked = trimmed(r.git({"commit-tree", saved, "-m", "untracked"}));
    r.write(edited, "edited\n");
    if (staged) r.git({"add", edited});
    const std::string made = trimmed(r.git({"stash", "create"}));
    if (staged) r.git({"-c", "core.hooksPath=/dev/null", "reset", "-q", "--", edited});
    r.git({"-c", "core.hooksPath=/dev/null", "checkout", "-q", "--", edited});
    const std::string work = trimmed(r.git({"commit-tree", made + "^{tree}", "-p", "HEAD", "-p", made + "^2", "-p",
                                            untracked, "-m", "WIP on main: planted"}));
    r.git({"stash", "store", "-m", "planted", work});
}

// Where a work tree's Git folder is.
enum class GitFolder { at_top, linked, apart };

// States git's own stash handles, each made in a repository with a folder "outside" beside it,
// stashed (untracked files included, unless the row says otherwise) and popped again by the
// program and, on an identical copy, by `git stash push -u` and `git stash pop`: after each step
// the work tree, the index and the status are git's, the stash holds git's trees (index, work
// tree, untracked files), the hooks saw what git's showed them, and nothing outside the work tree
// changes.
// HEAD moved on to name "a" twice, as a link to the folder "outside" beside the work tree and as
// a folder, and checked out as git checks it out (the folder written, the link left out of the
// index); then f edited and an untracked file beside it.
void edited_beside_a_path_named_twice(const GitRepo& r) {
    r.commit_file("f", "a\n", "base");
    r.git({"update-ref", "HEAD", test::commit_naming_a_twice(r, "../outside")});
    r.git({"reset", "-q", "--hard"});
    r.write("f", "edited\n");
    r.write("loose", "untracked\n");
}

// Attributes giving a file of each extension a form git converts to: UTF-16 with its byte-order
// mark, UTF-16LE, UTF-16LE with CRLF line ends, ISO-8859-1, and a filter driver's ("up", which
// commit_encoded_files configures).
const std::string kEncodedAttributes =
    "*.u16 working-tree-encoding=UTF-16\n*.le working-tree-encoding=UTF-16LE\n"
    "*.crlf working-tree-encoding=UTF-16LE eol=crlf\n*.lat working-tree-encoding=ISO-8859-1\n*.up filter=up\n";

// The lines `lines` (plain ASCII) in the work-tree form of each extension of kEncodedAttributes,
// written to `stem`.u16, `stem`.le and so on.
void write_encoded_files(const GitRepo& r, const std::vector<std::string>& lines, const std::string& stem = "a") {
    std::string plain, crlf, latin, upper;
    for (const std::string& l : lines) {
        plain += l + "\n";
        crlf += l + "\r\n";
        latin += l + "\xe9\n";
        for (const char c : l) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        upper += "\n";
    }
    const auto utf16le = [](const std::string& text) {
        std::string out;
        for (const char c : text) out += std::string{c, '\0'};
        return out;
    };
    r.write(stem + ".u16", "\xff\xfe" + utf16le(plain));
    r.write(stem + ".le", utf16le(plain));
    r.write(stem + ".crlf", utf16le(crlf));
    r.write(stem + ".lat", latin);
    r.write(stem + ".up", upper);
}

// kEncodedAttributes and a file of each of its forms holding `lines`, committed.
void commit_encoded_files(const GitRepo& r, const std::vector<std::string>& lines) {
    r.git({"config", "filter.up.smudge", "tr a-z A-Z"});
    r.git({"config", "filter.up.clean", "tr A-Z a-z"});
    r.commit_file(".gitattributes", kEncodedAttributes, "attributes");
    write_encoded_files(r, lines);
    r.git({"add", "."});
    r.git({"commit", "-q", "-m", "encoded files"});
}

TEST(StashLikeGit, PushAndPopLeaveTheTreeAndTheStashAsGitDoes) {
    const struct {
        std::string name;
        std::function<void(const GitRepo&)> prepare;
        bool hook = false;           // git's own push is asked (beside a hook it runs)
        bool link_to_hooks = false;  // a link "d" to the hooks is put in the folder's place before the pop
        bool tracked_only = false;   // pushed without the untracked files
        // git's own pop (beside the hook, of untracked files where something could refuse it, or
        // one changing an entry under a skip-worktree bit set by hand) runs on the held index,
        // which its hook is handed: the hook logs its arguments alone for the pop (so too in the
        // rows of a stash whose work tree is its base and beside such bits whose pop is the
        // writer's), each copy's index settled first (index_settled).
        bool pop_logged = false;
        // What the program says after git's words where git's quiet push fails saying nothing.
        std::string words_after = {};
        // Where the work tree's Git folder is: its `.git`, or the one its `.git` file names, a
        // linked work tree's ("work", on a branch "side", of a repository "main" beside it) or a
        // Git folder "work.git" kept apart beside it, whose hooks are the rows'.
        GitFolder git_folder = GitFolder::at_top;
        // Pushed alone: git's pop there sets a file under a skip-worktree bit aside under a name
        // of its own making, which no copy's pop could match, or is another case than the push's.
        bool pushed_only = false;
    } cases[] = {
        // git's push runs this hook each time it writes the index: as it refreshes it, twice,
        // where the index's tree is worked out anew, on the temporary index it makes of the
        // untracked files (`.git/index.stash.<its process id>`, which its `update-index` there is
        // handed), then on the one it makes of the index's entries and the work tree's changes,
        // and as its reset writes the index. The writer's push runs it at the same steps, its own
        // temporary index named in git's shape (the number is not compared).
        {"edits, a staged change and an untracked file beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             r.commit_file("g", "b\n", "more");
             r.write("f", "edited\n");
             r.write("g", "staged\n");
             r.git({"add", "g"});
             r.write("g", "staged\nand more\n");
             r.write("loose", "untracked\n");
             recording_hook(r, "post-index-change");
         }},
        {"edits and a staged new file without the untracked files, beside a post-index-change hook in the folder "
         "core.hooksPath names",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             r.write("f", "edited\n");
             r.write("n", "new\n");
             r.git({"add", "n"});
             r.write("loose", "untracked\n");
             recording_hook(r, "post-index-change", 0, true, "elsewhere");
         },
         false, false, true},
        // Nothing staged, the index's tree is git's already: neither push writes the index for it.
        {"edits only, without the untracked files, beside a failing post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             r.git({"-c", "core.hooksPath=/dev/null", "write-tree"});
             r.write("f", "edited\n");
             recording_hook(r, "post-index-change", 1);
         },
         false, false, true},
        // With only untracked files the index of the work tree's changes is not written.
        {"an untracked file alone beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             r.git({"-c", "core.hooksPath=/dev/null", "write-tree"});
             r.write("d/loose", "untracked\n");
             recording_hook(r, "post-index-change");
         },
         false, false, false, true},
        {"an edit with no untracked file to save beside a post-index-change hook not executable",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             r.write("f", "edited\n");
             recording_hook(r, "post-index-change", 0, false);
         }},
        // In a sparse checkout git's push writes the index at its usual steps, its reset applying
        // the patterns (a file left out that is back loses it again, a left-out one inside them
        // now gets its file back): the writer's so. A sparse index git writes folded at each of
        // them, its temporary ones too, as it read it (folders whose files are left out folded,
        // none of them there): the writer's each write folded so. One whose folded folder is
        // there (an untracked file in it) git unfolds as it reads it: git's push.
        {"edits inside the patterns, a file left out back with edits and untracked files on both sides of them, in "
         "a cone sparse checkout, beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("top", "t\n", "base");
             r.commit_file("in/a", "a\n", "more");
             r.commit_file("out/b", "b\n", "more");
             r.commit_file("out/c", "c\n", "more");
             r.git({"-c", "core.hooksPath=/dev/null", "sparse-checkout", "set", "--cone", "in"});
             r.write("in/a", "edited\n");
             r.write("out/b", "back with edits\n");
             r.write("in/u", "untracked\n");
             r.write("out/x/u", "untracked outside\n");
             recording_hook(r, "post-index-change");
         },
         false, false, false, true},
        {"a staged change inside the patterns, a new file staged outside them and patterns changed without a "
         "reapply, in a non-cone sparse checkout, beside a post-index-change and a reference-transaction hook",
         [](const GitRepo& r) {
             r.commit_file("top", "t\n", "base");
             r.commit_file("in/a", "a\n", "more");
             r.commit_file("out/b", "b\n", "more");
             r.commit_file("far/c", "c\n", "more");
             r.git({"-c", "core.hooksPath=/dev/null", "sparse-checkout", "set", "--no-cone", "/top", "/in/"});
             test::write_file(r.path() / ".git/info/sparse-checkout", "/top\n/in/\n/out/\n");
             r.write("in/a", "staged\n");
             r.write("far/new", "new outside\n");
             r.git({"-c", "core.hooksPath=/dev/null", "add", "--sparse", "in/a", "far/new"});
             r.write("loose", "untracked\n");
             recording_hook(r, "post-index-change");
             recording_hook(r, "reference-transaction");
         },
         false, false, false, true},
        {"an edit inside the patterns in a sparse checkout with a sparse index, beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("in/a", "a\n", "base");
             r.commit_file("out/b", "b\n", "more");
             r.git({"-c", "core.hooksPath=/dev/null", "sparse-checkout", "set", "--cone", "--sparse-index", "in"});
             r.write("in/a", "edited\n");
             recording_folding_hook(r);
         },
         false, false, false, true},
        {"edits, a staged change, a staged new file and an untracked file inside the patterns, in a cone sparse "
         "checkout with a sparse index folding two folders, beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("top", "t\n", "base");
             r.commit_file("in/a", "a\n", "more");
             r.commit_file("in/deep/a2", "a2\n", "more");
             r.commit_file("out/b", "b\n", "more");
             r.commit_file("out/x/c", "c\n", "more");
             r.commit_file("far/d", "d\n", "more");
             r.git({"-c", "core.hooksPath=/dev/null", "sparse-checkout", "set", "--cone", "--sparse-index", "in"});
             r.write("in/a", "edited\n");
             r.write("in/deep/a2", "staged\n");
             r.write("in/new", "new\n");
             r.git({"-c", "core.hooksPath=/dev/null", "add", "in/deep/a2", "in/new"});
             r.write("in/deep/a2", "staged\nand more\n");
             r.write("top", "edited at the top\n");
             r.write("in/u", "untracked\n");
             r.write("new/u", "untracked where the index holds nothing\n");
             recording_folding_hook(r);
         },
         false, false, false, true},
        {"an edit, a staged new file and an untracked file in a cone sparse checkout with a sparse index folding "
         "nothing, beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("top", "t\n", "base");
             r.commit_file("in/a", "a\n", "more");
             r.commit_file("in/deep/b", "b\n", "more");
             r.git({"-c", "core.hooksPath=/dev/null", "sparse-checkout", "set", "--cone", "--sparse-index", "in"});
             r.write("in/a", "edited\n");
             r.write("in/deep/n", "new\n");
             r.git({"-c", "core.hooksPath=/dev/null", "add", "in/deep/n"});
             r.write("in/u", "untracked\n");
             recording_folding_hook(r);
         },
         false, false, false, true},
        {"an edit alone without the untracked files, in a cone sparse checkout with a sparse index folding nothing, "
         "beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("top", "t\n", "base");
             r.commit_file("in/a", "a\n", "more");
             r.git({"-c", "core.hooksPath=/dev/null", "sparse-checkout", "set", "--cone", "--sparse-index", "in"});
             r.write("top", "edited\n");
             recording_folding_hook(r);
         },
         false, false, true, true},
        {"an edit beside a hook under a folder of HEAD's inside the patterns whose folder is a link to the hooks "
         "now, in a cone sparse checkout with a sparse index folding nothing, beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("in/a", "a\n", "base");
             r.commit_file("in/h/post-checkout", "#!/bin/sh\necho planted > planted\n", "a hook in a folder");
             r.git({"-c", "core.hooksPath=/dev/null", "sparse-checkout", "set", "--cone", "--sparse-index", "in"});
             fs::remove_all(r.path() / "in/h");
             fs::create_symlink("../.git/hooks", r.path() / "in/h");
             r.write("in/a", "edited\n");
             recording_folding_hook(r);
         }},
        {"an edit and a skip-worktree bit set by hand inside the patterns on a file gone, in a cone sparse "
         "checkout with a sparse index, beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("top", "t\n", "base");
             r.commit_file("in/a", "a\n", "more");
             r.commit_file("in/b", "b\n", "more");
             r.commit_file("out/c", "c\n", "more");
             r.git({"-c", "core.hooksPath=/dev/null", "sparse-checkout", "set", "--cone", "--sparse-index", "in"});
             r.git({"-c", "core.hooksPath=/dev/null", "update-index", "--skip-worktree", "in/b"});
             fs::remove(r.path() / "in/b");
             r.write("in/a", "edited\n");
             r.write("in/u", "untracked\n");
             recording_folding_hook(r);
         },
         false, false, false, true},
        {"an edit and a skip-worktree bit set by hand inside the patterns on a hook's name whose folder is a link to "
         "the hooks now, in a cone sparse checkout with a sparse index, beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("in/a", "a\n", "base");
             r.commit_file("in/h/post-checkout", "#!/bin/sh\necho planted > planted\n", "a hook in a folder");
             r.commit_file("out/c", "c\n", "more");
             r.git({"-c", "core.hooksPath=/dev/null", "sparse-checkout", "set", "--cone", "--sparse-index", "in"});
             r.git({"-c", "core.hooksPath=/dev/null", "update-index", "--skip-worktree", "in/h/post-checkout"});
             fs::remove_all(r.path() / "in/h");
             fs::create_symlink("../.git/hooks", r.path() / "in/h");
             r.write("in/a", "edited\n");
             test::logging_hook(r, "hooks", "post-index-change");
         },
         true, false, false, true},
        {"an edit and an untracked file inside the patterns, in a cone sparse checkout whose sparse index was last "
         "written unfolded, beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("in/a", "a\n", "base");
             r.commit_file("out/b", "b\n", "more");
             r.commit_file("out/x/c", "c\n", "more");
             r.git({"-c", "core.hooksPath=/dev/null", "sparse-checkout", "set", "--cone", "--sparse-index", "in"});
             r.git({"-c", "core.hooksPath=/dev/null", "-c", "index.sparse=false", "update-index", "--force-write-index"});
             r.write("in/a", "edited\n");
             r.write("in/u", "untracked\n");
             recording_folding_hook(r);
         },
         false, false, false, true},
        {"a staged change alone without the untracked files, in a cone sparse checkout with a sparse index, beside "
         "a post-index-change and a reference-transaction hook",
         [](const GitRepo& r) {
             r.commit_file("in/a", "a\n", "base");
             r.commit_file("out/b", "b\n", "more");
             r.git({"-c", "core.hooksPath=/dev/null", "sparse-checkout", "set", "--cone", "--sparse-index", "in"});
             r.write("in/a", "staged\n");
             r.git({"-c", "core.hooksPath=/dev/null", "add", "in/a"});
             r.write("loose", "untracked\n");
             recording_folding_hook(r);
             recording_hook(r, "reference-transaction");
         },
         false, false, true, true},
        {"an edit inside the patterns beside a hook under a folder of HEAD's inside them whose folder is a link to "
         "the hooks now, in a cone sparse checkout with a sparse index, beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("in/a", "a\n", "base");
             r.commit_file("out/b", "b\n", "more");
             r.commit_file("in/h/post-checkout", "#!/bin/sh\necho planted > planted\n", "a hook in a folder");
             r.git({"-c", "core.hooksPath=/dev/null", "sparse-checkout", "set", "--cone", "--sparse-index", "in"});
             fs::remove_all(r.path() / "in/h");
             fs::create_symlink("../.git/hooks", r.path() / "in/h");
             r.write("in/a", "edited\n");
             recording_folding_hook(r);
         }},
        {"an edit inside the patterns and a new file staged outside them, in a cone sparse checkout with a sparse "
         "index, beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("in/a", "a\n", "base");
             r.commit_file("out/b", "b\n", "more");
             r.git({"-c", "core.hooksPath=/dev/null", "sparse-checkout", "set", "--cone", "--sparse-index", "in"});
             r.write("in/a", "edited\n");
             r.write("far/new", "new outside\n");
             r.git({"-c", "core.hooksPath=/dev/null", "add", "--sparse", "far/new"});
             test::logging_hook(r, "hooks", "post-index-change");
         },
         true, false, false, true},
        {"an edit inside the patterns and an untracked file in a folder the sparse index folds, beside a "
         "post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("in/a", "a\n", "base");
             r.commit_file("out/b", "b\n", "more");
             r.git({"-c", "core.hooksPath=/dev/null", "sparse-checkout", "set", "--cone", "--sparse-index", "in"});
             r.write("in/a", "edited\n");
             r.write("out/u", "untracked outside\n");
             test::logging_hook(r, "hooks", "post-index-change");
         },
         true, false, false, true},
        {"an edit inside the patterns beside a hook under a folder of HEAD's whose folder is a link to the hooks now, "
         "in a non-cone sparse checkout taking it in, beside a post-index-change hook, refused",
         [](const GitRepo& r) {
             r.commit_file("in/a", "a\n", "base");
             r.commit_file("out/b", "b\n", "more");
             r.commit_file("d/post-checkout", "#!/bin/sh\necho planted > planted\n", "a hook in a folder");
             r.git({"-c", "core.hooksPath=/dev/null", "sparse-checkout", "set", "--no-cone", "/in/", "/d/"});
             fs::remove_all(r.path() / "d");
             fs::create_symlink(".git/hooks", r.path() / "d");
             r.write("in/a", "edited\n");
             recording_hook(r, "post-index-change");
         }},
        // Switched on without its patterns file, the sparse checkout is none to git's push: it
        // writes the index, runs the hook and resets as without one, and so does the writer's,
        // beside a skip-worktree bit on an entry as HEAD has it whose file is gone too. HEAD's
        // hook under a folder whose place a link to the hooks took is planted by neither.
        {"edits, a staged change and untracked files in a sparse checkout switched on without its patterns file, "
         "beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             r.commit_file("d/g", "b\n", "more");
             r.git({"config", "core.sparseCheckout", "true"});
             r.write("f", "edited\n");
             r.write("d/g", "staged\n");
             r.git({"-c", "core.hooksPath=/dev/null", "add", "d/g"});
             r.write("d/loose", "untracked\n");
             r.write("loose", "untracked\n");
             recording_hook(r, "post-index-change");
         },
         false, false, false, true},
        {"an edit and a staged deletion in a cone sparse checkout switched on without its patterns file, without "
         "the untracked files, beside a post-index-change and a reference-transaction hook",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             r.commit_file("d/g", "b\n", "more");
             r.git({"config", "core.sparseCheckout", "true"});
             r.git({"config", "core.sparseCheckoutCone", "true"});
             r.write("f", "edited\n");
             r.git({"-c", "core.hooksPath=/dev/null", "rm", "-q", "d/g"});
             r.write("loose", "untracked\n");
             recording_hook(r, "post-index-change");
             recording_hook(r, "reference-transaction");
         },
         false, false, true, true},
        {"an edit and an untracked file beside a skip-worktree bit on a file gone, in a sparse checkout switched on "
         "without its patterns file, beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             r.commit_file("d/g", "b\n", "more");
             r.git({"config", "core.sparseCheckout", "true"});
             r.git({"-c", "core.hooksPath=/dev/null", "update-index", "--skip-worktree", "d/g"});
             fs::remove(r.path() / "d/g");
             r.write("f", "edited\n");
             r.write("loose", "untracked\n");
             recording_hook(r, "post-index-change");
         },
         false, false, false, true},
        {"an edit beside a hook under a folder of HEAD's whose folder is a link to the hooks now, in a sparse "
         "checkout switched on without its patterns file, beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             r.commit_file("h/post-checkout", "#!/bin/sh\necho planted > planted\n", "a hook in a folder");
             r.git({"config", "core.sparseCheckout", "true"});
             fs::remove_all(r.path() / "h");
             fs::create_symlink(".git/hooks", r.path() / "h");
             r.write("f", "edited\n");
             recording_hook(r, "post-index-change");
         },
         false, false, false, true},
        // A repository nested in the work tree stays whole where it is, as git's push leaves it:
        // its update of the untracked files passes over it, saying so, and where nothing else is
        // changed it stores a stash all the same, with no untracked file in it.
        {"repositories nested in the work tree, one in an untracked folder, beside an edit, a staged change and "
         "untracked files, beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             for (const char* at : {"inner", "d/deeper"}) {
                 GitRepo nested(r.path() / at);
                 nested.commit_file("s", "one\n", "one");
                 nested.write("s", "edited in the nested repository\n");
                 nested.write("u", "untracked in the nested repository\n");
             }
             r.write("d/loose", "untracked beside it\n");
             r.write("f", "edited\n");
             r.write("g", "staged\n");
             r.git({"-c", "core.hooksPath=/dev/null", "add", "g"});
             r.write("loose", "untracked\n");
             recording_hook(r, "post-index-change");
         }},
        {"a repository nested in the work tree alone, beside a post-index-change and a reference-transaction hook",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             GitRepo(r.path() / "inner").commit_file("s", "one\n", "one");
             recording_hook(r, "post-index-change");
             recording_hook(r, "reference-transaction");
         },
         false, false, false, true},
        {"a repository nested in the work tree beside an edit, beside a post-index-change and a failing "
         "reference-transaction hook",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             GitRepo(r.path() / "inner").commit_file("s", "one\n", "one");
             r.write("f", "edited\n");
             recording_hook(r, "post-index-change");
             recording_hook(r, "reference-transaction", 1);
         }},
        {"a repository nested in the work tree beside a hook under a folder of HEAD's whose folder is a link to the "
         "hooks now, beside a post-index-change hook, refused",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             r.commit_file("d/post-checkout", "#!/bin/sh\necho planted > planted\n", "a hook in a folder");
             GitRepo(r.path() / "inner").commit_file("s", "one\n", "one");
             fs::remove_all(r.path() / "d");
             fs::create_symlink(".git/hooks", r.path() / "d");
             r.write("f", "edited\n");
             recording_hook(r, "post-index-change");
         }},
        // A submodule's record git's push judges by its own look into the submodule, which writes
        // no index of the repository's: the index written at the usual steps, the submodule's
        // folder and repository left as they stand, its staged commit stashed.
        {"a staged submodule beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             GitRepo sub(r.path() / "m");
             sub.commit_file("s", "one\n", "one");
             r.git({"-c", "core.hooksPath=/dev/null", "add", "m"});
             r.write("f", "edited\n");
             recording_hook(r, "post-index-change");
         },
         false, false, false, true},
        {"submodules moved and staged, moved only, edited, emptied and gone, beside an edit and an untracked "
         "file, beside a post-index-change and a reference-transaction hook",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             for (const char* at : {"m/staged", "m/moved", "m/edited", "m/emptied", "m/gone"}) {
                 GitRepo sub(r.path() / at);
                 sub.commit_file("s", "one\n", "one");
             }
             r.git({"-c", "core.hooksPath=/dev/null", "add", "m"});
             r.git({"-c", "core.hooksPath=/dev/null", "commit", "-qm", "submodules"});
             for (const char* at : {"m/staged", "m/moved"})
                 GitRepo(r.path() / at, GitRepo::Existing{}).commit_file("s", "two\n", "two");
             r.write("m/edited/s", "edited in the submodule\n");
             fs::remove_all(r.path() / "m/emptied");
             fs::create_directory(r.path() / "m/emptied");
             fs::remove_all(r.path() / "m/gone");
             r.git({"-c", "core.hooksPath=/dev/null", "add", "m/staged"});
             r.write("f", "edited\n");
             r.write("loose", "untracked\n");
             recording_hook(r, "post-index-change");
             recording_hook(r, "reference-transaction");
         },
         false, false, false, true},
        {"a staged submodule beside a hook under a folder of HEAD's whose folder is a link to the hooks now, "
         "beside a post-index-change hook, refused",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             r.commit_file("d/post-checkout", "#!/bin/sh\necho planted > planted\n", "a hook in a folder");
             GitRepo sub(r.path() / "m");
             sub.commit_file("s", "one\n", "one");
             r.git({"-c", "core.hooksPath=/dev/null", "add", "m"});
             fs::remove_all(r.path() / "d");
             fs::create_symlink(".git/hooks", r.path() / "d");
             recording_hook(r, "post-index-change");
         }},
        // One HEAD has whose folder's place a link to the hooks takes fails git's update of its
        // own index with the work tree's changes before anything is stored: the writer's alike.
        {"a submodule whose folder's place a link to the hooks takes, beside an edit and an untracked file, beside "
         "a post-index-change hook, refused",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             GitRepo sub(r.path() / "m/sub");
             sub.commit_file("s", "one\n", "one");
             r.git({"-c", "core.hooksPath=/dev/null", "add", "m/sub"});
             r.git({"-c", "core.hooksPath=/dev/null", "commit", "-qm", "a submodule"});
             fs::rename(r.path() / "m", r.path() / "kept");
             fs::create_symlink(".git/hooks", r.path() / "m");
             r.write("f", "edited\n");
             r.write("loose", "untracked\n");
             recording_hook(r, "post-index-change");
         }},
        // A submodule's folder whose place a link to the hooks takes is git's to judge.
        {"a staged submodule whose folder is a link to the hooks now, beside an edit, beside a post-index-change "
         "hook",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             GitRepo sub(r.path() / "m");
             sub.commit_file("s", "one\n", "one");
             r.git({"-c", "core.hooksPath=/dev/null", "add", "m"});
             fs::rename(r.path() / "m", r.path() / "kept");
             fs::create_symlink(".git/hooks", r.path() / "m");
             r.write("f", "edited\n");
             test::logging_hook(r, "hooks", "post-index-change");
         },
         true},
        // A reference-transaction hook sees git's push store the stash and its reset move ORIG_HEAD
        // and HEAD, the pop's drop take the stash away: the writer's push and pop run it so. One
        // that fails refuses the store, and the push with it.
        {"a staged file beside a reference-transaction hook in the folder core.hooksPath names",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             r.write("g", "staged\n");
             r.git({"add", "g"});
             recording_hook(r, "reference-transaction", 0, true, "elsewhere");
         }},
        // One refusing ORIG_HEAD alone ends git's reset there, the stash stored and the tree
        // back at HEAD, HEAD unmoved, and fails the push.
        {"an edit beside a reference-transaction hook refusing ORIG_HEAD",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             r.write("f", "edited\n");
             hook_refusing_ref(r, "ORIG_HEAD");
         }},
        {"edits and an untracked file over an older ORIG_HEAD beside a failing reference-transaction hook",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             r.commit_file("f", "b\n", "more");
             r.git({"update-ref", "ORIG_HEAD", "HEAD~1"});
             r.write("f", "edited\n");
             r.write("loose", "untracked\n");
             recording_hook(r, "reference-transaction", 1);
         }},
        {"edits over an older ORIG_HEAD on a detached HEAD beside a reference-transaction hook not executable",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             r.commit_file("f", "b\n", "more");
             r.git({"checkout", "-q", "--detach"});
             r.git({"update-ref", "ORIG_HEAD", "HEAD~1"});
             r.write("f", "edited\n");
             recording_hook(r, "reference-transaction", 0, false);
         }},
        {"a hook under a folder of HEAD's whose folder is a link to the hooks now, beside a reference-transaction "
         "hook, refused",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             r.commit_file("d/post-checkout", "#!/bin/sh\necho planted > planted\n", "a hook in a folder");
             fs::remove_all(r.path() / "d");
             fs::create_symlink(".git/hooks", r.path() / "d");
             r.write("f", "edited\n");
             recording_hook(r, "reference-transaction");
         }},
        {"a staged hook under a folder, then a link to the hooks in its place, beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             r.write("d/post-checkout", "#!/bin/sh\necho planted > planted\n");
             fs::permissions(r.path() / "d/post-checkout", fs::perms::owner_all);
             r.git({"add", "d/post-checkout"});
             r.write("f", "edited\n");
             recording_hook(r, "post-index-change");
         },
         false, true, false, true},
        {"a hook under a folder of HEAD's whose folder is a link to the hooks now, beside a post-index-change hook, "
         "refused",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             r.commit_file("d/post-checkout", "#!/bin/sh\necho planted > planted\n", "a hook in a folder");
             fs::remove_all(r.path() / "d");
             fs::create_symlink(".git/hooks", r.path() / "d");
             r.write("f", "edited\n");
             recording_hook(r, "post-index-change");
         }},
        // Beside both hooks git's push runs post-index-change at each of the steps above, then
        // the reference-transaction hook as it stores the stash, then post-index-change as its
        // reset writes the index and the reference-transaction hook as that reset moves
        // ORIG_HEAD and HEAD: the writer's push interleaves them so, what they say on failure
        // all of git's words.
        {"edits, a staged change and an untracked file beside a post-index-change and a reference-transaction hook",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             r.commit_file("g", "b\n", "more");
             r.write("f", "edited\n");
             r.write("g", "staged\n");
             r.git({"add", "g"});
             r.write("loose", "untracked\n");
             recording_hook(r, "post-index-change");
             recording_hook(r, "reference-transaction");
         }},
        {"an edit without the untracked files beside a post-index-change hook and a reference-transaction hook "
         "refusing ORIG_HEAD",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             r.write("f", "edited\n");
             r.write("loose", "untracked\n");
             recording_hook(r, "post-index-change");
             hook_refusing_ref(r, "ORIG_HEAD");
         },
         false, false, true},
        {"an edit and an untracked file beside a post-index-change hook and a failing reference-transaction hook",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             r.write("f", "edited\n");
             r.write("loose", "untracked\n");
             recording_hook(r, "post-index-change");
             recording_hook(r, "reference-transaction", 1);
         }},
        {"a staged hook under a folder, then a link to the hooks in its place, beside a post-index-change and a "
         "reference-transaction hook",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             r.write("d/post-checkout", "#!/bin/sh\necho planted > planted\n");
             fs::permissions(r.path() / "d/post-checkout", fs::perms::owner_all);
             r.git({"add", "d/post-checkout"});
             r.write("f", "edited\n");
             recording_hook(r, "post-index-change");
             recording_hook(r, "reference-transaction");
         },
         false, true, false, true},
        {"a hook under a folder of HEAD's whose folder is a link to the hooks now, beside a post-index-change and a "
         "reference-transaction hook, refused",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             r.commit_file("d/post-checkout", "#!/bin/sh\necho planted > planted\n", "a hook in a folder");
             fs::remove_all(r.path() / "d");
             fs::create_symlink(".git/hooks", r.path() / "d");
             r.write("f", "edited\n");
             recording_hook(r, "post-index-change");
             recording_hook(r, "reference-transaction");
         }},
        // An entry only meant to be added fails git's push as it reads the index's tree into its
        // own index for the work tree's changes (the first one named, nothing stored), after the
        // hook ran for the writes before; the writer's push fails there too. One whose file is
        // gone passes that read, git's push going on without it (the reset to HEAD drops it):
        // the writer's so, the first of the others whose file stands named where one does.
        {"an edit, two files only meant to be added and an untracked file beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             r.write("f", "edited\n");
             r.write("z", "new\n");
             r.write("n", "");
             r.git({"-c", "core.hooksPath=/dev/null", "add", "-N", "z", "n"});
             r.write("loose", "untracked\n");
             recording_hook(r, "post-index-change");
         }},
        {"a file only meant to be added alone, without the untracked files, beside a post-index-change and a "
         "reference-transaction hook",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             r.write("n", "new\n");
             r.git({"-c", "core.hooksPath=/dev/null", "add", "-N", "n"});
             recording_hook(r, "post-index-change");
             recording_hook(r, "reference-transaction");
         },
         false, false, true},
        {"a file only meant to be added whose file is gone, beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             r.write("f", "edited\n");
             r.write("n", "new\n");
             r.git({"-c", "core.hooksPath=/dev/null", "add", "-N", "n"});
             fs::remove(r.path() / "n");
             r.write("loose", "untracked\n");
             recording_hook(r, "post-index-change");
         }},
        {"a file only meant to be added whose file is gone, alone, without the untracked files, beside a "
         "post-index-change and a reference-transaction hook",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             r.write("d/n", "new\n");
             r.git({"-c", "core.hooksPath=/dev/null", "add", "-N", "d/n"});
             fs::remove_all(r.path() / "d");
             recording_hook(r, "post-index-change");
             recording_hook(r, "reference-transaction");
         },
         false, false, true, true},
        {"files only meant to be added, the first one's file gone, beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             r.write("f", "edited\n");
             r.write("a", "gone\n");
             r.write("z", "new\n");
             r.git({"-c", "core.hooksPath=/dev/null", "add", "-N", "a", "z"});
             fs::remove(r.path() / "a");
             recording_hook(r, "post-index-change");
         }},
        {"a file only meant to be added beside a hook under a folder of HEAD's whose folder is a link to the hooks "
         "now, beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             r.commit_file("d/post-checkout", "#!/bin/sh\necho planted > planted\n", "a hook in a folder");
             fs::remove_all(r.path() / "d");
             fs::create_symlink(".git/hooks", r.path() / "d");
             r.write("n", "new\n");
             r.git({"-c", "core.hooksPath=/dev/null", "add", "-N", "n"});
             recording_hook(r, "post-index-change");
         }},
        // Beyond a link or a file git's read judges an entry only meant to be added by its look at
        // the path through the link: nothing there passes (the push goes on, the link taken away
        // with the untracked files or left), a file there or a file on the way fails the push,
        // nothing stored. Nothing is written beyond the link: a hook's name there plants nothing.
        {"an edit and a file only meant to be added beyond a link to a folder outside lacking it, beside a "
         "post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             r.write("f", "edited\n");
             r.write("d/n", "new\n");
             r.git({"-c", "core.hooksPath=/dev/null", "add", "-N", "d/n"});
             fs::remove_all(r.path() / "d");
             fs::create_symlink("../outside", r.path() / "d");
             recording_hook(r, "post-index-change");
         }},
        {"the same without the untracked files, beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             r.write("f", "edited\n");
             r.write("d/n", "new\n");
             r.git({"-c", "core.hooksPath=/dev/null", "add", "-N", "d/n"});
             fs::remove_all(r.path() / "d");
             fs::create_symlink("../outside", r.path() / "d");
             recording_hook(r, "post-index-change");
         },
         false, false, true},
        {"an edit and a file only meant to be added beyond a link to a folder outside holding it, beside a "
         "post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             r.write("f", "edited\n");
             r.write("d/keep", "new\n");
             r.git({"-c", "core.hooksPath=/dev/null", "add", "-N", "d/keep"});
             fs::remove_all(r.path() / "d");
             fs::create_symlink("../outside", r.path() / "d");
             recording_hook(r, "post-index-change");
         }},
        {"an edit and a file only meant to be added beyond a file, beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             r.write("f", "edited\n");
             r.write("d/n", "new\n");
             r.git({"-c", "core.hooksPath=/dev/null", "add", "-N", "d/n"});
             fs::remove_all(r.path() / "d");
             r.write("d", "a file in the folder's place\n");
             recording_hook(r, "post-index-change");
         }},
        {"an edit and a hook's name only meant to be added whose folder is a link to the hooks now, beside a "
         "post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             r.write("f", "edited\n");
             r.write("h/post-checkout", "#!/bin/sh\necho planted > planted\n");
             r.git({"-c", "core.hooksPath=/dev/null", "add", "-N", "h/post-checkout"});
             fs::remove_all(r.path() / "h");
             fs::create_symlink(".git/hooks", r.path() / "h");
             recording_hook(r, "post-index-change");
         }},
        // In a linked work tree git's push and apply name their temporary index by the Git folder's
        // full name (`.../main/.git/worktrees/work/index.stash.<its process id>`): the writer's so.
        {.name = "edits, a staged change and an untracked file beside a post-index-change hook, in a linked work tree",
         .prepare =
             [](const GitRepo& r) {
                 r.commit_file("f", "a\n", "base");
                 r.write("f", "edited\n");
                 r.write("g", "staged\n");
                 r.git({"add", "g"});
                 r.write("d/loose", "untracked\n");
                 recording_hook(r, "post-index-change");
             },
         .git_folder = GitFolder::linked},
        {.name = "an edit and a staged new file without the untracked files, beside a post-index-change and a "
                 "reference-transaction hook, in a linked work tree",
         .prepare =
             [](const GitRepo& r) {
                 r.commit_file("f", "a\n", "base");
                 r.write("f", "edited\n");
                 r.write("n", "new\n");
                 r.git({"add", "n"});
                 r.write("loose", "untracked\n");
                 recording_hook(r, "post-index-change");
                 recording_hook(r, "reference-transaction");
             },
         .tracked_only = true,
         .git_folder = GitFolder::linked},
        {.name = "a hook under a folder of HEAD's whose folder is a link to the hooks now, beside a post-index-change "
                 "hook, in a linked work tree, refused",
         .prepare =
             [](const GitRepo& r) {
                 r.commit_file("f", "a\n", "base");
                 r.commit_file("d/post-checkout", "#!/bin/sh\necho planted > planted\n", "a hook in a folder");
                 fs::remove_all(r.path() / "d");
                 fs::create_symlink("../main/.git/hooks", r.path() / "d");
                 r.write("f", "edited\n");
                 recording_hook(r, "post-index-change");
             },
         .git_folder = GitFolder::linked},
        {.name = "a saved untracked hook under a folder, then a link to the hooks in its place, beside a "
                 "post-index-change hook, in a linked work tree",
         .prepare =
             [](const GitRepo& r) {
                 r.commit_file("f", "a\n", "base");
                 r.write("d/post-checkout", "#!/bin/sh\necho planted > planted\n");
                 fs::permissions(r.path() / "d/post-checkout", fs::perms::owner_all);
                 r.write("f", "edited\n");
                 recording_hook(r, "post-index-change");
             },
         .link_to_hooks = true,
         .git_folder = GitFolder::linked},
        {.name = "an edit, a staged file and an untracked file beside a post-index-change hook, in a Git folder kept "
                 "apart",
         .prepare =
             [](const GitRepo& r) {
                 r.commit_file("f", "a\n", "base");
                 r.write("f", "edited\n");
                 r.write("g", "staged\n");
                 r.git({"add", "g"});
                 r.write("loose", "untracked\n");
                 recording_hook(r, "post-index-change");
             },
         .git_folder = GitFolder::apart},
        // A skip-worktree bit set by hand on an entry as HEAD has it leaves git's push writing the
        // index at its usual steps, the entry and its file (edited, missing or not) left as they
        // are: the writer's push so, and where the index changed such an entry whose file is
        // gone (git's reset writes HEAD's file under the bit, or drops an entry HEAD lacks).
        // (Where that file is there, git's reset writes it or refuses it by its own read of the
        // file's times: git's push there. A pop changing such an entry is git's.)
        {"bits set by hand on files edited, missing and untouched, beside an edit, a staged change and an "
         "untracked file, beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             r.commit_file("s/edited", "e\n", "more");
             r.commit_file("s/missing", "m\n", "more");
             r.commit_file("s/untouched", "u\n", "more");
             r.git({"-c", "core.hooksPath=/dev/null", "update-index", "--skip-worktree", "s/edited", "s/missing",
                    "s/untouched"});
             r.write("s/edited", "edited under the bit\n");
             fs::remove(r.path() / "s/missing");
             r.write("f", "edited\n");
             r.write("g", "staged\n");
             r.git({"-c", "core.hooksPath=/dev/null", "add", "g"});
             r.write("loose", "untracked\n");
             recording_hook(r, "post-index-change");
         },
         false, false, false, true},
        {"a bit set by hand on a staged new file whose file is gone, beside an edit and an untracked file, beside "
         "a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             r.write("s/new", "new\n");
             r.git({"-c", "core.hooksPath=/dev/null", "add", "s/new"});
             r.git({"-c", "core.hooksPath=/dev/null", "update-index", "--skip-worktree", "s/new"});
             fs::remove(r.path() / "s/new");
             r.write("f", "edited\n");
             r.write("loose", "untracked\n");
             recording_hook(r, "post-index-change");
         },
         false, false, false, true},
        {.name = "a bit set by hand on a staged change whose file is gone, beside an edit, beside a post-index-change "
                 "hook",
         .prepare = [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             r.commit_file("s/b", "b\n", "more");
             r.write("s/b", "staged\n");
             r.git({"-c", "core.hooksPath=/dev/null", "add", "s/b"});
             r.git({"-c", "core.hooksPath=/dev/null", "update-index", "--skip-worktree", "s/b"});
             fs::remove(r.path() / "s/b");
             r.write("f", "edited\n");
             recording_hook(r, "post-index-change");
         },
         .tracked_only = true,
         .pushed_only = true},
        {.name = "a bit set by hand on a staged change whose file is gone under a HEAD that reuses a link to the "
                 "hooks as a folder, beside a post-index-change hook",
         .prepare = [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             const std::string hook = test::hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = test::tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string listing = test::in(r.path(), {"ls-tree", "HEAD"}).out + "120000 blob " +
                                         test::hashed(r, ".git/hooks") + "\th\n040000 tree " + sub + "\th\n";
             r.git({"update-ref", "HEAD",
                    trimmed(r.git({"commit-tree", test::tree_from(r, listing), "-p", "HEAD", "-m", "planted"}))});
             r.git({"-c", "core.hooksPath=/dev/null", "read-tree", "HEAD"});
             r.git({"-c", "core.hooksPath=/dev/null", "update-index", "--cacheinfo",
                    "100644," + test::hashed(r, "staged\n") + ",h/post-checkout"});
             r.git({"-c", "core.hooksPath=/dev/null", "update-index", "--skip-worktree", "h/post-checkout"});
             r.write("f", "edited\n");
             recording_hook(r, "post-index-change");
         },
         .tracked_only = true,
         .pushed_only = true},
        // Beyond a file in its folder's place git's push leaves such an entry out of the stash's
        // work tree, and its reset refuses it as not up to date where the file stays (the stash
        // stored, the tree left as it is), or writes HEAD's file under the bit (drops an entry
        // HEAD lacks) where the push took the file away with the untracked files: the writer's
        // so, the file kept where git keeps it.
        {"bits set by hand on a staged change and a staged new file whose folder is an untracked file now, beside "
         "an edit, without the untracked files, beside a post-index-change hook, refused",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             r.commit_file("h/post-checkout", "#!/bin/sh\necho head > planted\n", "a hook in a folder");
             r.write("h/post-checkout", "#!/bin/sh\necho staged > planted\n");
             r.write("h/new", "new\n");
             r.git({"-c", "core.hooksPath=/dev/null", "add", "h"});
             r.git({"-c", "core.hooksPath=/dev/null", "update-index", "--skip-worktree", "h/post-checkout", "h/new"});
             fs::remove_all(r.path() / "h");
             r.write("h", "a file in the folder's place\n");
             r.write("f", "edited\n");
             recording_hook(r, "post-index-change");
         },
         false, false, true},
        {"bits set by hand on a staged change and a staged new file whose folder is an untracked file now, beside "
         "an edit and an untracked file, beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             r.commit_file("h/post-checkout", "#!/bin/sh\necho head > planted\n", "a hook in a folder");
             r.write("h/post-checkout", "#!/bin/sh\necho staged > planted\n");
             r.write("h/new", "new\n");
             r.git({"-c", "core.hooksPath=/dev/null", "add", "h"});
             r.git({"-c", "core.hooksPath=/dev/null", "update-index", "--skip-worktree", "h/post-checkout", "h/new"});
             fs::remove_all(r.path() / "h");
             r.write("h", "a file in the folder's place\n");
             r.write("f", "edited\n");
             r.write("loose", "untracked\n");
             recording_hook(r, "post-index-change");
         },
         false, false, false, true},
        {"a tracked folder whose place an untracked file takes, beside an edit and an untracked file, beside a "
         "post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             r.commit_file("h/x", "x\n", "a folder");
             fs::remove_all(r.path() / "h");
             r.write("h", "a file in the folder's place\n");
             r.write("f", "edited\n");
             r.write("loose", "untracked\n");
             recording_hook(r, "post-index-change");
         }},
        // Such an entry beyond a link fails git's update of its own index with the work tree's
        // changes, before anything is stored (the untracked files saved first): the writer's push
        // fails there alike, nothing written through the link.
        {"bits set by hand on a staged change and a staged new file beyond a link to the hooks in their folder's "
         "place, beside an edit and an untracked file, beside a post-index-change hook, refused",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             r.commit_file("h/post-checkout", "#!/bin/sh\necho head > planted\n", "a hook in a folder");
             r.write("h/post-checkout", "#!/bin/sh\necho staged > planted\n");
             r.write("h/new", "new\n");
             r.git({"-c", "core.hooksPath=/dev/null", "add", "h"});
             r.git({"-c", "core.hooksPath=/dev/null", "update-index", "--skip-worktree", "h/post-checkout", "h/new"});
             fs::remove_all(r.path() / "h");
             fs::create_symlink(".git/hooks", r.path() / "h");
             r.write("f", "edited\n");
             r.write("loose", "untracked\n");
             recording_hook(r, "post-index-change");
         }},
        {"a bit set by hand on a staged new file beyond a link to the hooks, without the untracked files, beside a "
         "post-index-change and a reference-transaction hook, refused",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             r.write("h/post-checkout", "#!/bin/sh\necho staged > planted\n");
             r.git({"-c", "core.hooksPath=/dev/null", "add", "h/post-checkout"});
             r.git({"-c", "core.hooksPath=/dev/null", "update-index", "--skip-worktree", "h/post-checkout"});
             fs::remove_all(r.path() / "h");
             fs::create_symlink(".git/hooks", r.path() / "h");
             recording_hook(r, "post-index-change");
             recording_hook(r, "reference-transaction");
         },
         false, false, true},
        // Where such a file is there git's reset writes HEAD's under the bit (or takes it away where
        // HEAD lacks the entry) or refuses it, the stash stored and no index written, as its read
        // finds the file up to date by its record or not: with the files dated back, recorded so
        // and judged by their seconds and sizes alone, both copies are judged alike.
        {"bits set by hand on a staged change and a staged new file whose files are there as staged, beside an "
         "edit and an untracked file, beside a post-index-change hook",
         [](const GitRepo& r) {
             r.git({"config", "core.checkStat", "minimal"});
             r.git({"config", "core.trustCtime", "false"});
             r.commit_file("f", "a\n", "base");
             r.commit_file("s/b", "b\n", "more");
             r.write("s/b", "staged\n");
             r.write("s/new", "new\n");
             for (const char* name : {"s/b", "s/new"})
                 fs::last_write_time(r.path() / name, fs::file_time_type::clock::now() - std::chrono::hours(1));
             r.git({"-c", "core.hooksPath=/dev/null", "add", "s/b", "s/new"});
             r.git({"-c", "core.hooksPath=/dev/null", "update-index", "--skip-worktree", "s/b", "s/new"});
             r.write("f", "edited\n");
             r.write("loose", "untracked\n");
             recording_hook(r, "post-index-change");
         },
         false, false, false, false, {}, GitFolder::at_top, true},
        {"a bit set by hand on a staged change whose file holds more edits, beside an edit and an untracked file, "
         "beside a post-index-change and a reference-transaction hook, refused",
         [](const GitRepo& r) {
             r.git({"config", "core.checkStat", "minimal"});
             r.git({"config", "core.trustCtime", "false"});
             r.commit_file("f", "a\n", "base");
             r.commit_file("s/b", "b\n", "more");
             r.write("s/b", "staged\n");
             fs::last_write_time(r.path() / "s/b", fs::file_time_type::clock::now() - std::chrono::hours(1));
             r.git({"-c", "core.hooksPath=/dev/null", "add", "s/b"});
             r.git({"-c", "core.hooksPath=/dev/null", "update-index", "--skip-worktree", "s/b"});
             r.write("s/b", "edited past the stage\n");
             fs::last_write_time(r.path() / "s/b", fs::file_time_type::clock::now() - std::chrono::hours(1));
             r.write("f", "edited\n");
             r.write("loose", "untracked\n");
             recording_hook(r, "post-index-change");
             recording_hook(r, "reference-transaction");
         }},
        // One under a HEAD that reuses a link as a folder is git's to judge (its reset writes HEAD's
        // file into the folder that stands there).
        {"a bit set by hand on a staged change whose file is there under a HEAD that reuses a link to the hooks as "
         "a folder, beside a post-index-change hook",
         [](const GitRepo& r) {
             r.git({"config", "core.checkStat", "minimal"});
             r.git({"config", "core.trustCtime", "false"});
             r.commit_file("f", "a\n", "base");
             const std::string hook = test::hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = test::tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string listing = test::in(r.path(), {"ls-tree", "HEAD"}).out + "120000 blob " +
                                         test::hashed(r, ".git/hooks") + "\th\n040000 tree " + sub + "\th\n";
             r.git({"update-ref", "HEAD",
                    trimmed(r.git({"commit-tree", test::tree_from(r, listing), "-p", "HEAD", "-m", "planted"}))});
             r.git({"-c", "core.hooksPath=/dev/null", "read-tree", "HEAD"});
             r.write("h/post-checkout", "staged\n");
             fs::last_write_time(r.path() / "h/post-checkout",
                                 fs::file_time_type::clock::now() - std::chrono::hours(1));
             r.git({"-c", "core.hooksPath=/dev/null", "update-index", "--add", "h/post-checkout"});
             r.git({"-c", "core.hooksPath=/dev/null", "update-index", "--skip-worktree", "h/post-checkout"});
             r.write("f", "edited\n");
             test::logging_hook(r, "hooks", "post-index-change");
         },
         true, false, true, false, {}, GitFolder::at_top, true},
        {"a bit set by hand on an untouched file beside an edit, without the untracked files, beside a "
         "post-index-change and a reference-transaction hook",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             r.commit_file("s", "s\n", "more");
             r.git({"-c", "core.hooksPath=/dev/null", "update-index", "--skip-worktree", "s"});
             r.write("f", "edited\n");
             recording_hook(r, "post-index-change");
             recording_hook(r, "reference-transaction");
         },
         false, false, true, true},
        {"a bit set by hand on an untouched file and a file only meant to be added whose file is gone, beside a "
         "hook under a folder of HEAD's whose folder is a link to the hooks now, beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             r.commit_file("d/post-checkout", "#!/bin/sh\necho planted > planted\n", "a hook in a folder");
             r.git({"-c", "core.hooksPath=/dev/null", "update-index", "--skip-worktree", "f"});
             r.write("n", "new\n");
             r.git({"-c", "core.hooksPath=/dev/null", "add", "-N", "n"});
             fs::remove(r.path() / "n");
             fs::remove_all(r.path() / "d");
             fs::create_symlink(".git/hooks", r.path() / "d");
             recording_hook(r, "post-index-change");
         },
         false, false, false, true},
        // An unmerged index git's push refreshes and writes before it refuses it, its words on
        // its output, after what the hook said.
        {"an unmerged index and an edit beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             r.commit_file("g", "g\n", "more");
             r.git({"checkout", "-q", "-b", "side"});
             r.commit_file("f", "side\n", "side");
             r.git({"checkout", "-q", "main"});
             r.commit_file("f", "main\n", "main");
             EXPECT_NE(r.git_result({"-c", "core.hooksPath=/dev/null", "merge", "-q", "side"}).exit_code, 0);
             r.write("g", "edited\n");
             r.write("loose", "untracked\n");
             recording_hook(r, "post-index-change");
             recording_hook(r, "reference-transaction");
         },
         false, false, false, false, "f: needs merge"},
        // Where HEAD names no commit git's push writes the index twice as it refreshes it, then
        // fails, quiet, saying nothing of its own: the writer's push so, in its own words then.
        {"a staged file and an untracked file where HEAD names no commit, beside a post-index-change hook",
         [](const GitRepo& r) {
             r.write("f", "a\n");
             r.git({"-c", "core.hooksPath=/dev/null", "add", "f"});
             r.write("loose", "untracked\n");
             recording_hook(r, "post-index-change");
         },
         false, false, false, false, "You do not have the initial commit yet"},
        {"an untracked file where HEAD names no commit and no index stands, beside a post-index-change and a "
         "reference-transaction hook",
         [](const GitRepo& r) {
             r.write("loose", "untracked\n");
             recording_hook(r, "post-index-change");
             recording_hook(r, "reference-transaction");
         },
         false, false, false, false, "You do not have the initial commit yet"},
        {"a staged change whose file is back at HEAD's text",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             r.write("f", "b\n");
             r.git({"add", "f"});
             r.write("f", "a\n");
         }},
        {"a file taken out of the index only",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             r.commit_file("g", "g\n", "more");
             r.git({"rm", "-q", "--cached", "f"});
         }},
        {"edits after a merge of a branch that added files",
         [](const GitRepo& r) {
             r.commit_file("base", "b\n", "base");
             r.git({"checkout", "-q", "-b", "side"});
             r.commit_file("side.txt", "side\n", "side file");
             r.git({"checkout", "-q", "main"});
             r.commit_file("main.txt", "main\n", "main file");
             r.git({"merge", "-q", "--no-edit", "side"});
             r.write("side.txt", "side edited\n");
             r.write("main.txt", "main edited\n");
             r.git({"add", "main.txt"});
             r.write("loose", "untracked\n");
         }},
        {"a tracked file replaced by a link to a file outside",
         [](const GitRepo& r) {
             r.commit_file("f", "tracked\n", "base");
             fs::remove(r.path() / "f");
             fs::create_symlink("../outside/keep", r.path() / "f");
         }},
        // A submodule's folder and its repository stay as they stand: its staged commit is
        // stashed and the index goes back to HEAD's. One whose folder is gone stays in the stash
        // as the index has it.
        {"a submodule moved and staged, another moved only, a third gone, beside an edit",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             for (const char* at : {"m/staged", "m/moved", "m/gone"}) {
                 GitRepo sub(r.path() / at);
                 sub.commit_file("s", "one\n", "one");
             }
             r.git({"add", "m/staged", "m/moved", "m/gone"});
             r.git({"commit", "-qm", "submodules"});
             for (const char* at : {"m/staged", "m/moved"})
                 GitRepo(r.path() / at, GitRepo::Existing{}).commit_file("s", "two\n", "two");
             r.git({"add", "m/staged"});
             fs::remove_all(r.path() / "m/gone");
             r.write("f", "edited\n");
         }},
        // HEAD names "a" twice, a link to the folder outside and a folder: the index holds the
        // folder's file alone, and git's push stores HEAD's tree as the index's (its trees cached
        // whole) and the work tree's without the link, leaving the folder as it stands. Its pop
        // finds "a" not up to date and refuses, the stash kept and the untracked file restored.
        {"an edit and an untracked file where HEAD names a path twice, a link to a folder outside and a folder",
         edited_beside_a_path_named_twice},
        {"an edit without the untracked files where HEAD names a path twice, a link to a folder outside and a folder",
         edited_beside_a_path_named_twice,
         false, false, true},
        // A file of HEAD's staged as a folder of files: git's push leaves the file HEAD names out of
        // the work tree's changes it updates, the folder standing there; its pop keeps the
        // folder's file staged in the file's place ("D a", "A a/x").
        {"a file staged as a folder of files beside an edit",
         [](const GitRepo& r) {
             r.commit_file("f", "a\n", "base");
             r.commit_file("a", "file\n", "more");
             r.git({"rm", "-q", "a"});
             r.write("a/x", "x\n");
             r.git({"add", "a/x"});
             r.write("f", "edited\n");
         }},
        // git checks the saved untracked files out of an index of their own, which gives the
        // attributes first: a saved .gitattributes converts itself and the files it names as
        // they come back.
        {"a saved untracked .gitattributes under core.eol crlf, beside an edit",
         [](const GitRepo& r) {
             r.commit_file("f", "a\nb\n", "base");
             r.git({"config", "core.eol", "crlf"});
             r.write(".gitattributes", "* text=auto\n");
             r.write("f", "a\r\nb\r\nc\r\n");
             r.write("h", "x\n");
         }},
        {"a saved untracked .gitattributes in a folder giving eol=crlf, beside an edit",
         [](const GitRepo& r) {
             r.commit_file("f", "a\nb\n", "base");
             r.write("sub/.gitattributes", "* text eol=crlf\n");
             r.write("sub/x", "x\n");
             r.write("f", "a\r\nb\r\nc\r\n");
         }},
    };
    auto in = [](const fs::path& p, const std::vector<std::string>& args) {
        std::vector<std::string> argv{"git"};
        argv.insert(argv.end(), args.begin(), args.end());
        return test::run_command(argv, p);
    };
    // The work tree with a submodule's own index left out: git refreshes that record of the
    // submodule's files whenever it looks into it, and its bytes hold each copy's own file
    // identities.
    auto shape = [](const fs::path& p) {
        auto s = test::tree_shape(p);
        std::erase_if(s, [](const auto& entry) { return entry.first.ends_with("/.git/index"); });
        return s;
    };
    auto state = [&](const fs::path& p) {
        std::string trees;
        for (const char* part : {"stash@{0}", "stash@{0}^{tree}", "stash@{0}^2^{tree}", "stash@{0}^3^{tree}"})
            trees += in(p, {"rev-parse", "-q", "--verify", part}).out;
        std::vector<std::string> s = test::index_marks(p);
        s.insert(s.end(), {in(p, {"ls-files", "-s"}).out, in(p, {"status", "--porcelain"}).out, trees,
                           in(p, {"rev-parse", "-q", "--verify", "ORIG_HEAD"}).out,
                           in(p, {"reflog", "--format=%H %gs", "HEAD", "--"}).out,
                           in(p, {"reflog", "--format=%H %gs", "refs/stash", "--"}).out});
        return s;
    };
    // The two pushes make their stashes apart in time; a hook's log names the stash's commit, which
    // holds the time it was made, so the clock is held still (a second ticking between them under
    // load made the logs differ).
    test::ScopedVar committed{"GIT_COMMITTER_DATE", "@1700000200 +0000"}, authored{"GIT_AUTHOR_DATE", "@1700000200 +0000"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("qm-stash-like-git");
        const fs::path ours = dir.path() / "ours", theirs = dir.path() / "git";
        fs::create_directories(ours / "outside");
        test::write_file(ours / "outside" / "keep", "mine\n");
        const bool linked = c.git_folder == GitFolder::linked;
        if (linked) {
            GitRepo main(ours / "main");
            main.commit_file("m", "main\n", "main");
            main.git({"worktree", "add", "-q", "-b", "side", (ours / "work").string()});
        }
        const GitRepo repo = linked ? GitRepo(ours / "work", GitRepo::Existing{}) : GitRepo(ours / "work");
        if (c.git_folder == GitFolder::apart) {
            fs::rename(ours / "work/.git", ours / "work.git");
            test::write_file(ours / "work/.git", "gitdir: ../work.git\n");
        }
        c.prepare(repo);
        test::copy_tree(ours, theirs);
        // The copy's linked work tree and its repository name each other, as git's own names them.
        if (linked) {
            test::write_file(theirs / "work/.git", "gitdir: " + (theirs / "main/.git/worktrees/work").string() + "\n");
            test::write_file(theirs / "main/.git/worktrees/work/gitdir", (theirs / "work/.git").string() + "\n");
        }
        const fs::path hooks_folder = linked                               ? ours / "main/.git/hooks"
                                      : c.git_folder == GitFolder::apart ? ours / "work.git/hooks"
                                                                         : ours / "work/.git/hooks";
        // What the hooks saw, with the temporary index's number and each copy's own folder (a
        // linked work tree's Git folder is handed on by its full name) taken out.
        auto hooks_ran = [&](const fs::path& side) {
            std::string record = temporary_index_unnumbered(test::hooks_ran(side / "work"));
            for (const fs::path& named : {side, fs::weakly_canonical(side)})
                for (std::size_t at; (at = record.find(named.string() + "/")) != std::string::npos;)
                    record.replace(at, named.string().size(), "<copy>");
            return record;
        };
        const auto outside = test::tree_shape(ours / "outside");
        const auto hooks_before = test::tree_shape(hooks_folder, false);

        std::vector<std::string> push{"stash", "push", "-q", "-u", "-m", "kept"};
        if (c.tracked_only) push.erase(push.begin() + 3);
        const auto pushed = in(theirs / "work", push);
        bool ours_pushed = true;
        {
            test::MergeWatch watch("stash");
            try {
                auto_stash((ours / "work").string(), std::string("kept"), !c.tracked_only);
            } catch (const AppError& e) {
                ours_pushed = false;
                // git's words: what the hook and git's ref update said, or its index's refusal.
                EXPECT_EQ(e.text(),
                          AppError::git(std::string(utf8::trim_white_space(pushed.err + c.words_after))).text());
            }
            EXPECT_EQ(watch.calls().find("stash push") != std::string::npos, c.hook) << watch.calls();
        }
        EXPECT_EQ(ours_pushed, pushed.exit_code == 0) << pushed.err;
        // Read before any status below, which may write the index again (and run the hook) where
        // its entries are as new as the index itself.
        EXPECT_EQ(hooks_ran(ours), hooks_ran(theirs));
        EXPECT_EQ(indexes_seen(ours), indexes_seen(theirs));
        EXPECT_EQ(test::tree_shape(hooks_folder, false), hooks_before);
        EXPECT_EQ(test::tree_shape(ours / "outside"), outside);
        EXPECT_EQ(shape(ours / "work"), shape(theirs / "work"));
        EXPECT_EQ(state(ours / "work"), state(theirs / "work"));
        if (pushed.exit_code != 0 || c.pushed_only) continue;
        if (c.link_to_hooks)
            for (const fs::path& side : {ours, theirs})
                fs::create_symlink(fs::relative(hooks_folder, ours / "work"), side / "work/d");
        if (c.pop_logged)
            for (const fs::path& side : {ours, theirs}) {
                // An index written in the same instant as its files holds them racily clean, which
                // a pop's refresh then writes back (and git's pop on its base writes the index
                // again after): each copy's by its own timing. Dated back, no copy's index does.
                index_settled(side / "work");
                test::logging_hook(GitRepo(side / (linked ? "main" : "work"), GitRepo::Existing{}), "hooks",
                                   "post-index-change");
            }
        const auto hooks = test::tree_shape(hooks_folder, false);

        // Where git's pop fails (a file the stash holds as untracked is back), the program's fails.
        // The record begun anew for the pop: the status read above may have written the index.
        for (const fs::path& side : {ours, theirs}) {
            fs::remove(side / "ran");
            fs::remove_all(side / "indexes");
        }
        const auto popped = in(theirs / "work", {"stash", "pop", "-q"});
        bool ours_popped = true;
        {
            test::MergeWatch watch("stash");
            try {
                stash_pop((ours / "work").string(), 0);
            } catch (const AppError&) {
                ours_popped = false;
            }
            // Where the work tree's `.git` file names its Git folder the pop is the writer's, its
            // saved untracked files too.
            if (c.git_folder != GitFolder::at_top) {
                EXPECT_EQ(watch.calls().find("stash pop"), std::string::npos) << watch.calls();
                EXPECT_EQ(watch.calls().find("stash apply"), std::string::npos) << watch.calls();
            }
        }
        EXPECT_EQ(ours_popped, popped.exit_code == 0) << popped.err;
        EXPECT_EQ(hooks_ran(ours), hooks_ran(theirs));
        EXPECT_EQ(test::tree_shape(hooks_folder, false), hooks);
        EXPECT_EQ(test::tree_shape(ours / "outside"), outside);
        EXPECT_EQ(shape(ours / "work"), shape(theirs / "work"));
        EXPECT_EQ(state(ours / "work"), state(theirs / "work"));
    }
}


// Stashes pushed by the program and, on an identical copy, by `git stash push -u`, in sparse
// checkouts (cone, non-cone, a sparse index) and with skip-worktree bits set by hand: the index's
// entries with their bits, stages and recorded sizes, the status, the work tree and the stash's
// trees end as git's, and git's own pop then goes on from the program's push as from its own. git
// is not asked to push or to reset where the program does it. The repository holds top, in/a,
// out/b and out/c; a sparse checkout takes in "in" (and top).
TEST(StashLikeGit, PushKeepsTheSkipWorktreeBitsAsGitKeepsThem) {
    enum class Sparse { none, cone, no_cone, sparse_index };
    const struct {
        std::string name;
        Sparse sparse;
        std::function<void(const GitRepo&)> prepare;
        bool ours = true;  // false: git's own push is run
        // false where git's pop of the push leaves names of its own making or reads the times
        // the copies differ in
        bool pop = true;
        bool refused = false;  // git's push stores the stash and then fails its reset
    } cases[] = {
        {"edits inside the patterns and a file left out that is back with edits", Sparse::cone,
         [](const GitRepo& r) {
             r.write("in/a", "edited\n");
             r.write("out/b", "back with edits\n");
             r.write("out/c", "c\n");  // back as the index has it
         }},
        {"the same in a non-cone checkout", Sparse::no_cone,
         [](const GitRepo& r) {
             r.write("in/a", "edited\n");
             r.write("out/b", "back with edits\n");
             r.write("out/c", "c\n");
         }},
        {"the same with a sparse index", Sparse::sparse_index,
         [](const GitRepo& r) {
             r.write("in/a", "edited\n");
             r.write("out/b", "back with edits\n");
             r.write("out/c", "c\n");
         }},
        {"untracked files on both sides of the patterns and new files staged outside them", Sparse::cone,
         [](const GitRepo& r) {
             r.write("in/u", "untracked\n");
             r.write("out/x/u", "untracked outside\n");
             r.write("in/n", "new\n");
             r.git({"add", "in/n"});
             r.write("out/new", "new outside\n");
             r.git({"add", "--sparse", "out/new"});
         }},
        // git's reset writes a sparse index folded, a folder outside the patterns one entry once
        // its files are gone: so too where the push took an untracked file out of it or unstaged
        // a new file there.
        {"untracked files and new files staged on both sides of the patterns with a sparse index",
         Sparse::sparse_index,
         [](const GitRepo& r) {
             r.write("in/u", "untracked\n");
             r.write("out/x/u", "untracked outside\n");
             r.write("in/n", "new\n");
             r.git({"add", "in/n"});
             r.write("out/new", "new outside\n");
             r.git({"add", "--sparse", "out/new"});
         }},
        {"a staged change and an edit inside the patterns with a sparse index", Sparse::sparse_index,
         [](const GitRepo& r) {
             r.write("in/a", "staged\n");
             r.git({"add", "in/a"});
             r.write("in/a", "staged\nand edited\n");
             r.write("top", "edited\n");
         }},
        {"patterns changed without a reapply: a file left out is inside them now", Sparse::no_cone,
         [](const GitRepo& r) {
             test::write_file(r.path() / ".git/info/sparse-checkout", "/top\n/in/\n/out/\n");
             r.write("in/a", "edited\n");
         }},
        {"a sparse checkout whose edits are all left out", Sparse::sparse_index,
         [](const GitRepo& r) { r.write("out/b", "back with edits\n"); }},
        {"a tree reusing a link to the hooks as a folder, left out and then inside the patterns", Sparse::no_cone,
         [](const GitRepo& r) {
             const std::string hook = test::hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = test::tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string listing = test::in(r.path(), {"ls-tree", "HEAD"}).out + "120000 blob " +
                                         test::hashed(r, ".git/hooks") + "\ta\n040000 tree " + sub + "\ta\n";
             r.git({"update-ref", "HEAD",
                    trimmed(r.git({"commit-tree", test::tree_from(r, listing), "-p", "HEAD", "-m", "planted"}))});
             r.git({"read-tree", "HEAD"});
             r.git({"sparse-checkout", "reapply"});
             std::ofstream(r.path() / ".git/info/sparse-checkout", std::ios::app) << "/a\n/a/\n";
             r.write("in/a", "edited\n");
         },
         true, false},
        {"bits set by hand on files edited, missing and untouched", Sparse::none,
         [](const GitRepo& r) {
             r.git({"update-index", "--skip-worktree", "out/b", "top", "out/c"});
             r.write("out/b", "edited under the bit\n");
             fs::remove(r.path() / "top");
             r.write("in/a", "edited\n");
         }},
        // A bit set by hand on an entry the index changed stays, the file given HEAD's content
        // where it is missing or up to date by its record (with the minimal stat checks both
        // copies judge it alike), or taken away where HEAD lacks the entry.
        {"a bit set by hand on a staged change, its file missing", Sparse::none,
         [](const GitRepo& r) {
             r.write("out/b", "staged\n");
             r.git({"add", "out/b"});
             r.git({"update-index", "--skip-worktree", "out/b"});
             fs::remove(r.path() / "out/b");
             r.write("in/a", "edited\n");
         },
         true, false},
        {"bits set by hand on a staged change and a staged new file, their files there", Sparse::none,
         [](const GitRepo& r) {
             r.git({"config", "core.checkStat", "minimal"});
             r.write("out/b", "staged\n");
             r.write("out/new", "new\n");
             r.git({"add", "out/b", "out/new"});
             r.git({"update-index", "--skip-worktree", "out/b", "out/new"});
         },
         true, false},
        // git's reset refuses a file left under such a bit that is not up to date by its
        // record: the stash is stored, the untracked files are taken away, the rest stays.
        {"a bit set by hand on a staged change whose file holds more edits, refused", Sparse::none,
         [](const GitRepo& r) {
             r.write("out/b", "staged\n");
             r.git({"add", "out/b"});
             r.git({"update-index", "--skip-worktree", "out/b"});
             r.write("out/b", "edited past the stage\n");
         },
         true, false, true},
        {"bits set by hand on staged changes whose files hold more edits, beside untracked files, refused",
         Sparse::none,
         [](const GitRepo& r) {
             r.write("out/b", "staged\n");
             r.write("top", "staged top\n");
             r.git({"add", "out/b", "top"});
             r.git({"update-index", "--skip-worktree", "out/b", "top"});
             r.write("out/b", "edited past the stage\n");
             r.write("top", "edited past the stage\n");
             r.write("in/a", "edited\n");
             r.write("in/loose", "untracked\n");
             r.write("deep/er/loose", "untracked in a folder of its own\n");
         },
         true, false, true},
        {"a bit set by hand on a staged change whose file holds more edits, beside an untracked hook behind a link "
         "to the hooks, refused",
         Sparse::none,
         [](const GitRepo& r) {
             r.write("out/b", "staged\n");
             r.git({"add", "out/b"});
             r.git({"update-index", "--skip-worktree", "out/b"});
             r.write("out/b", "edited past the stage\n");
             fs::create_symlink(".git/hooks", r.path() / "hooks");
             r.write("loose", "untracked\n");
         },
         true, false, true},
        // An entry the index changed under such a bit whose folder's place a file takes: git's push
        // leaves it out of the stash's work tree, and its reset writes HEAD's file under the bit
        // (or drops an entry HEAD lacks) where the push took that file away as untracked, and
        // refuses it as not up to date where the file stays (ignored). The program's push once
        // wrote the folder over a file that stays, which the stash does not hold.
        {"bits set by hand on a staged change and a staged new file whose folder is an untracked file now",
         Sparse::none,
         [](const GitRepo& r) {
             r.write("out/b", "staged\n");
             r.write("out/new", "new\n");
             r.git({"add", "out/b", "out/new"});
             r.git({"update-index", "--skip-worktree", "out/b", "out/new"});
             fs::remove_all(r.path() / "out");
             r.write("out", "a file in the folder's place\n");
             r.write("in/a", "edited\n");
         },
         true, false},
        {"a bit set by hand on a staged change whose folder is an ignored file now, refused", Sparse::none,
         [](const GitRepo& r) {
             r.write("out/b", "staged\n");
             r.git({"add", "out/b"});
             r.git({"update-index", "--skip-worktree", "out/b"});
             fs::remove_all(r.path() / "out");
             r.write("out", "an ignored file in the folder's place\n");
             r.write(".git/info/exclude", "/out\n");
             r.write("in/a", "edited\n");
         },
         true, false, true},
        // Switched on without its patterns file, the sparse checkout is none to git's push, but
        // beside a skip-worktree bit on an entry the index changed or whose file is there: git's
        // reads take the bit away from an entry whose file is there, its reset's writing one too.
        {"edits, a staged change and untracked files in a sparse checkout switched on without its patterns file",
         Sparse::none,
         [](const GitRepo& r) {
             r.git({"config", "core.sparseCheckout", "true"});
             r.write("out/b", "staged\n");
             r.git({"add", "out/b"});
             r.write("in/a", "edited\n");
             r.write("out/loose", "untracked\n");
         }},
        {"a bit set by hand on a file gone in a sparse checkout switched on without its patterns file", Sparse::none,
         [](const GitRepo& r) {
             r.git({"config", "core.sparseCheckout", "true"});
             r.git({"update-index", "--skip-worktree", "out/b"});
             fs::remove(r.path() / "out/b");
             r.write("in/a", "edited\n");
         }},
        {"bits set by hand on a staged change whose file is gone and on a file there, in a sparse checkout switched "
         "on without its patterns file",
         Sparse::none,
         [](const GitRepo& r) {
             r.git({"config", "core.sparseCheckout", "true"});
             r.write("out/b", "staged\n");
             r.git({"add", "out/b"});
             r.git({"update-index", "--skip-worktree", "out/b", "out/c"});
             fs::remove(r.path() / "out/b");
             r.write("in/a", "edited\n");
         },
         false},
        {"a bit set by hand on a staged change under a HEAD that reuses a link to the hooks as a folder", Sparse::none,
         [](const GitRepo& r) {
             const std::string hook = test::hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = test::tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string listing = test::in(r.path(), {"ls-tree", "HEAD"}).out + "120000 blob " +
                                         test::hashed(r, ".git/hooks") + "\ta\n040000 tree " + sub + "\ta\n";
             r.git({"update-ref", "HEAD",
                    trimmed(r.git({"commit-tree", test::tree_from(r, listing), "-p", "HEAD", "-m", "planted"}))});
             r.git({"read-tree", "HEAD"});
             r.git({"update-index", "--cacheinfo", "100644," + test::hashed(r, "staged\n") + ",a/post-checkout"});
             r.git({"update-index", "--skip-worktree", "a/post-checkout"});
         },
         true, false},
    };
    // In a sparse index, its folded entries and the extensions beside them (its cache of trees
    // too, its mark), which the listings above unfold.
    auto state = [](const fs::path& p, bool sparse_index) {
        std::vector<std::string> s = test::index_marks(p);
        s.push_back(test::in(p, {"ls-files", "--sparse", "-s"}).out);
        s.push_back(test::index_file_extensions(p / ".git/index", sparse_index));
        for (const char* part : {"stash@{0}^{tree}", "stash@{0}^2^{tree}", "stash@{0}^3^{tree}"})
            s.push_back(test::in(p, {"rev-parse", "-q", "--verify", part}).out);
        s.push_back(test::in(p, {"status", "--porcelain"}).out);
        s.push_back(test::in(p, {"log", "-g", "--format=%gs", "refs/stash", "--"}).out);
        return s;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("qm-stash-sparse");
        const fs::path ours = dir.path() / "ours", theirs = dir.path() / "git";
        GitRepo repo(ours / "work");
        repo.write("top", "t\n");
        repo.write("in/a", "a\n");
        repo.write("out/b", "b\n");
        repo.write("out/c", "c\n");
        repo.git({"add", "."});
        repo.git({"commit", "-qm", "base"});
        switch (c.sparse) {
            case Sparse::none: break;
            case Sparse::cone: repo.git({"sparse-checkout", "set", "--cone", "in"}); break;
            case Sparse::no_cone: repo.git({"sparse-checkout", "set", "--no-cone", "/top", "/in/"}); break;
            case Sparse::sparse_index: repo.git({"sparse-checkout", "set", "--cone", "--sparse-index", "in"}); break;
        }
        c.prepare(repo);
        test::copy_tree(ours, theirs);
        const auto hooks = test::tree_shape(ours / "work/.git/hooks", false);

        const auto pushed = test::in(theirs / "work", {"stash", "push", "-q", "-u", "-m", "kept"});
        ASSERT_EQ(pushed.exit_code != 0, c.refused) << pushed.err;
        {
            test::MergeWatch watch("stash|reset|clean|checkout");
            if (c.refused) {
                std::string said;
                try {
                    auto_stash((ours / "work").string(), std::string("kept"), true);
                } catch (const AppError& e) {
                    said = e.text();
                }
                std::string git_said(utf8::trim_white_space(pushed.err));
                if (git_said.starts_with("error: ")) git_said.erase(0, 7);
                EXPECT_EQ(said, "git error: " + git_said);
            } else {
                auto_stash((ours / "work").string(), std::string("kept"), true);
            }
            const std::string calls = watch.calls();
            EXPECT_EQ(calls.find("stash push") != std::string::npos, !c.ours) << calls;
            if (c.ours) EXPECT_EQ(calls.find("reset"), std::string::npos) << calls;
        }
        EXPECT_EQ(test::tree_shape(ours / "work/.git/hooks", false), hooks);
        EXPECT_EQ(test::tree_shape(ours / "work"), test::tree_shape(theirs / "work"));
        EXPECT_EQ(state(ours / "work", c.sparse == Sparse::sparse_index), state(theirs / "work", c.sparse == Sparse::sparse_index));

        if (!c.pop) continue;
        for (const fs::path& side : {ours, theirs}) {
            const auto popped = test::in(side / "work", {"stash", "pop", "-q"});
            EXPECT_EQ(popped.exit_code, 0) << popped.err;
        }
        EXPECT_EQ(test::tree_shape(ours / "work"), test::tree_shape(theirs / "work"));
        EXPECT_EQ(state(ours / "work", c.sparse == Sparse::sparse_index), state(theirs / "work", c.sparse == Sparse::sparse_index));
    }
}

// Stashes applied and popped by the program and, on an identical copy, by `git stash apply` and
// `pop` in sparse checkouts (cone, non-cone, a sparse index): where the apply is clean the writer
// writes every path it changes, inside the patterns or not, as git's apply does, and those paths
// lose their bit; the index's entries with their bits and sizes, the status, the work tree and
// the stash list end as git's. A conflict lands as git's merge lands it: the patterns applied to
// what merged cleanly, the conflicted paths written out without their bit, a sparse index folded
// around them as git keeps it. An edit in the way is refused in git's words, with the index git's
// refusal writes. Another kind of conflict and a restored index changing what lies outside the
// patterns are git's apply's. The repository holds top, in/a, out/b (six lines), out/c and
// far/x/d; the sparse checkout takes in "in" (and top).
TEST(StashLikeGit, ApplyAndPopInASparseCheckoutLeaveWhatGitsLeaves) {
    const struct {
        std::string name;
        std::function<void(const GitRepo&)> before_sparse;  // stashes and commits made before the checkout is sparse
        std::function<void(const GitRepo&)> prepare;
        bool pop = false;
        bool restore_index = false;
        bool ours = true;
        bool gits_in_a_sparse_index = false;  // git's apply there, the program's in the others
        // git's apply sets an untracked file aside under a name it makes at random
        // (<path>.stash.<six letters or digits>): the names are compared without those letters
        bool set_aside = false;
    } cases[] = {
        {"edits inside and to a file left out that was back", [](const GitRepo&) {},
         [](const GitRepo& r) {
             r.write("in/a", "edited\n");
             r.write("out/b", "back with edits\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("top", "later\n", "later");
         },
         true},
        {"a link to the hooks standing where the folder of a file left out belongs", [](const GitRepo&) {},
         [](const GitRepo& r) {
             r.write("out/b", "#!/bin/sh\necho planted > planted\n");
             r.git({"stash", "push", "-q"});
             fs::create_symlink(".git/hooks", r.path() / "out");
         }},
        {"a new file staged outside the patterns", [](const GitRepo&) {},
         [](const GitRepo& r) {
             r.write("out/new", "new outside\n");
             r.git({"add", "--sparse", "out/new"});
             r.git({"stash", "push", "-q"});
         }},
        {"a file left out that the stash and a commit since both changed, apart",
         [](const GitRepo& r) {
             r.write("out/b", "one\n2\n3\n4\n5\n6\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("out/b", "1\n2\n3\n4\n5\nsix\n", "later");
         },
         [](const GitRepo&) {}, true},
        {"untracked files saved inside the patterns and outside them", [](const GitRepo&) {},
         [](const GitRepo& r) {
             r.write("in/a", "edited\n");
             r.write("in/loose", "untracked inside\n");
             r.write("out/loose", "untracked outside\n");
             r.write("deep/new", "untracked in a folder left out\n");
             r.git({"stash", "push", "-q", "-u"});
         },
         true},
        {"untracked files saved, one whose place is taken since", [](const GitRepo&) {},
         [](const GitRepo& r) {
             r.write("out/loose", "untracked outside\n");
             r.write("in/loose", "untracked inside\n");
             r.git({"stash", "push", "-q", "-u"});
             r.write("in/loose", "taken\n");
         }},
        {"untracked files saved beside a conflict in a file left out",
         [](const GitRepo& r) {
             r.write("out/b", "stashed\n");
             r.write("out/loose", "untracked outside\n");
             r.git({"stash", "push", "-q", "-u"});
             r.commit_file("out/b", "committed since\n", "later");
         },
         [](const GitRepo&) {}},
        {"a conflict in a file left out",
         [](const GitRepo& r) {
             r.write("out/b", "stashed\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("out/b", "committed since\n", "later");
         },
         [](const GitRepo&) {}, true},
        {"a conflict inside the patterns",
         [](const GitRepo& r) {
             r.write("in/a", "stashed\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("in/a", "committed since\n", "later");
         },
         [](const GitRepo&) {}},
        {"a conflict inside the patterns, popped",
         [](const GitRepo& r) {
             r.write("in/a", "a\nstashed\n");
             r.write("in/b", "new inside\n");
             r.git({"add", "in/b"});
             r.git({"stash", "push", "-q"});
             r.commit_file("in/a", "a\ncommitted since\n", "later");
         },
         [](const GitRepo&) {}, true},
        {"a conflict inside beside a link to the hooks standing where a folder left out belongs",
         [](const GitRepo& r) {
             r.write("in/a", "stashed\n");
             r.write("out/b", "#!/bin/sh\necho planted > planted\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("in/a", "committed since\n", "later");
         },
         // In a sparse index the folder the link stands in for is not among those git reads
         // folded: git's apply there.
         [](const GitRepo& r) { fs::create_symlink(".git/hooks", r.path() / "out"); }, false, false, true, true},
        {"a conflict inside beside a link to the hooks a commit reuses as a folder left out",
         [](const GitRepo& r) {
             fs::create_symlink(".git/hooks", r.path() / "a");
             r.git({"add", "a"});
             r.git({"commit", "-qm", "link"});
             // The stash's tree holds a/post-checkout where HEAD's holds the link; its push puts
             // the link back.
             r.git({"rm", "-q", "a"});
             r.write("a/post-checkout", "#!/bin/sh\necho planted > planted\n");
             r.git({"add", "a/post-checkout"});
             r.write("in/a", "stashed\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("in/a", "committed since\n", "later");
         },
         // git keeps the folder it brings in where the link was unfolded beside the conflict, as
         // the writer's fold does.
         [](const GitRepo&) {}},
        {"a conflict inside beside a clean change to a file left out",
         [](const GitRepo& r) {
             r.write("in/a", "stashed\n");
             r.write("out/b", "one\n2\n3\n4\n5\n6\n");
             r.write("out/c", "stashed c\n");
             r.git({"stash", "push", "-q"});
             r.write("in/a", "committed since\n");
             r.write("out/b", "1\n2\n3\n4\n5\nsix\n");
             r.git({"commit", "-qam", "later"});
         },
         [](const GitRepo&) {}},
        {"a conflict in a file left out whose stash was made by a deletion, git's apply",
         [](const GitRepo& r) {
             r.git({"rm", "-q", "out/b"});
             r.git({"stash", "push", "-q"});
             r.commit_file("out/b", "committed since\n", "later");
         },
         [](const GitRepo&) {}, false, false, false},
        {"an edit in the way of a file left out that is back", [](const GitRepo&) {},
         [](const GitRepo& r) {
             r.write("out/b", "stashed\n");
             r.git({"stash", "push", "-q"});
             r.write("out/b", "in the way\n");
         }},
        {"an edit in the way inside the patterns beside a file left out that is back, popped", [](const GitRepo&) {},
         [](const GitRepo& r) {
             r.write("in/a", "stashed\n");
             r.write("out/c", "stashed c\n");
             r.git({"stash", "push", "-q"});
             r.write("in/a", "in the way\n");
             r.write("out/b", "back\n");
         },
         true},
        {"the staged changes restored", [](const GitRepo&) {},
         [](const GitRepo& r) {
             r.write("in/a", "staged\n");
             r.git({"add", "in/a"});
             r.git({"stash", "push", "-q"});
         },
         false, true},
        // git restores the staged changes outside the patterns with their bits and no files; in
        // a sparse index it leaves their folder unfolded where the program's fold would fold it.
        {"the staged changes restored, a new file and an edit staged outside the patterns", [](const GitRepo&) {},
         [](const GitRepo& r) {
             r.write("out/new", "new outside\n");
             r.write("out/c", "staged outside\n");
             r.git({"add", "--sparse", "out/new", "out/c"});
             r.write("in/a", "not staged\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("top", "later\n", "later");
         },
         false, true, true, true},
        {"the staged changes restored, a removal staged outside the patterns and an edit inside", [](const GitRepo&) {},
         [](const GitRepo& r) {
             r.git({"rm", "-q", "--sparse", "--cached", "out/c"});
             r.write("in/a", "staged\n");
             r.git({"add", "in/a"});
             r.git({"stash", "push", "-q"});
         },
         false, true, true, true},
        {"the staged changes restored outside the patterns beside a link to the hooks where their folder belongs",
         [](const GitRepo&) {},
         [](const GitRepo& r) {
             r.write("out/post-checkout", "#!/bin/sh\necho planted > planted\n");
             r.git({"add", "--sparse", "out/post-checkout"});
             r.git({"stash", "push", "-q"});
             fs::create_symlink(".git/hooks", r.path() / "out");
         },
         false, true, true, true},
        {"the staged changes restored, a link to the hooks in HEAD reused as a folder left out",
         [](const GitRepo& r) {
             // HEAD's tree holds the link a -> .git/hooks, the stash's index a/post-checkout.
             auto blob = [&r](const std::string& text) {
                 r.write("blob.tmp", text);
                 std::string id = r.git({"hash-object", "-w", "blob.tmp"});
                 fs::remove(r.path() / "blob.tmp");
                 while (!id.empty() && id.back() == '\n') id.pop_back();
                 return id;
             };
             const std::string link = blob(".git/hooks"), hook = blob("#!/bin/sh\necho planted > planted\n");
             r.git({"update-index", "--add", "--cacheinfo", "120000," + link + ",a"});
             r.git({"commit", "-qm", "link"});
             r.git({"update-index", "--force-remove", "a"});
             r.git({"update-index", "--add", "--cacheinfo", "100755," + hook + ",a/post-checkout"});
             r.git({"stash", "push", "-q"});
         },
         [](const GitRepo&) {}, false, true, true, true},
        // git writes no change outside the patterns that was not staged: the restored index
        // takes the staged entry back with its bit, the edit kept in the stash alone.
        {"the staged changes restored outside the patterns, edited again there", [](const GitRepo&) {},
         [](const GitRepo& r) {
             r.write("out/c", "staged outside\n");
             r.git({"add", "--sparse", "out/c"});
             r.write("out/c", "staged outside\nand edited\n");
             r.git({"stash", "push", "-q"});
         },
         false, true, true, true},
        {"the staged changes restored outside the patterns where a commit since changed them, git's apply",
         [](const GitRepo& r) {
             r.write("out/c", "staged outside\n");
             r.git({"add", "out/c"});
             r.git({"stash", "push", "-q"});
             r.commit_file("out/c", "committed since\n", "later");
         },
         [](const GitRepo&) {}, false, true, false},
        // In a sparse index git unfolds the whole index where a folder it folds is there (to read
        // a file left out that is back), and the conflict keeps it unfolded, once the file is
        // taken away too (one with edits kept, without its bit). An entry left out without its
        // bit keeps the folders holding it unfolded, and what the apply changes in them, the rest
        // folded as git read it.
        {"a conflict inside beside a folder left out holding an untracked file", [](const GitRepo&) {},
         [](const GitRepo& r) {
             r.write("in/a", "stashed\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("in/a", "committed since\n", "later");
             r.write("far/x/untracked", "mine\n");
         }},
        {"a conflict inside beside a file left out back as the index has it", [](const GitRepo&) {},
         [](const GitRepo& r) {
             r.write("in/a", "stashed\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("in/a", "committed since\n", "later");
             r.write("far/x/d", "d\n");
         },
         true},
        {"a conflict inside beside a file left out back with edits", [](const GitRepo&) {},
         [](const GitRepo& r) {
             r.write("in/a", "stashed\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("in/a", "committed since\n", "later");
             r.write("out/b", "my own b\n");
         }},
        {"a conflict inside beside changes outside in a folder holding an entry left out without its bit",
         [](const GitRepo& r) {
             r.write("in/a", "stashed\n");
             r.write("out/c", "stashed c\n");
             r.write("out/sub/new", "new beside\n");
             r.write("far/x/d", "stashed d\n");
             r.git({"add", "in/a", "out/sub/new"});
             r.git({"stash", "push", "-q"});
             r.commit_file("in/a", "committed since\n", "later");
         },
         [](const GitRepo& r) { r.git({"update-index", "--no-skip-worktree", "out/b"}); }, true},
        {"a conflict inside beside an entry left out without its bit whose file is there", [](const GitRepo&) {},
         [](const GitRepo& r) {
             r.write("in/a", "stashed\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("in/a", "committed since\n", "later");
             r.git({"update-index", "--no-skip-worktree", "out/b"});
             r.write("out/b", "1\n2\n3\n4\n5\n6\n");
         }},
        {"a conflict inside beside an entry left out without its bit where a link to the hooks stands for its folder",
         [](const GitRepo& r) {
             r.write("in/a", "stashed\n");
             r.write("out/post-checkout", "#!/bin/sh\necho planted > planted\n");
             r.git({"add", "in/a", "out/post-checkout"});
             r.git({"stash", "push", "-q"});
             r.commit_file("in/a", "committed since\n", "later");
         },
         [](const GitRepo& r) {
             r.git({"update-index", "--no-skip-worktree", "out/b"});
             fs::create_symlink(".git/hooks", r.path() / "out");
         }},
        {"the staged changes restored onto a commit since that changed them apart", [](const GitRepo&) {},
         [](const GitRepo& r) {
             r.write("in/a", "a\nstaged\n");
             r.git({"add", "in/a"});
             r.write("in/a", "a\nstaged\nand more\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("in/a", "first\na\n", "later");
         },
         false, true},
        {"the staged changes restored beside edits outside the patterns that were not staged",
         [](const GitRepo& r) {
             r.write("in/a", "staged\n");
             r.write("out/c", "staged outside\n");
             r.git({"add", "in/a", "out/c"});
             r.write("out/b", "one\n2\n3\n4\n5\n6\n");
             r.write("far/x/d", "edited far\n");
             r.write("in/a", "staged\nand edited\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("top", "later\n", "later");
         },
         [](const GitRepo&) {}, false, true, true, true},
        {"the staged changes restored beside a removal outside the patterns that was not staged",
         [](const GitRepo& r) {
             r.write("in/a", "staged\n");
             r.git({"add", "in/a"});
             fs::remove(r.path() / "out/b");
             r.git({"stash", "push", "-q"});
         },
         [](const GitRepo&) {}, false, true, true, true},
        // Where nothing was staged git's apply restoring the index is a plain one, which writes
        // the change outside the patterns and clears its bit.
        {"the index restored of a stash that staged nothing, an edit outside the patterns",
         [](const GitRepo& r) {
             r.write("out/b", "one\n2\n3\n4\n5\n6\n");
             r.git({"stash", "push", "-q"});
         },
         [](const GitRepo&) {}, false, true},
        {"the staged changes restored beside an edit outside the patterns not staged that a commit since changed, "
         "git's apply",
         [](const GitRepo& r) {
             r.write("in/a", "staged\n");
             r.git({"add", "in/a"});
             r.write("out/b", "one\n2\n3\n4\n5\n6\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("out/b", "1\n2\n3\n4\n5\nsix\n", "later");
         },
         [](const GitRepo&) {}, false, true, false},
        {"the staged changes restored beside a file left out that is back, its edit not staged, git's apply",
         [](const GitRepo& r) {
             r.write("in/a", "staged\n");
             r.git({"add", "in/a"});
             r.write("out/b", "one\n2\n3\n4\n5\n6\n");
             r.git({"stash", "push", "-q"});
         },
         [](const GitRepo& r) {
             r.write("out/b", "back\n");
             // An index newer than every file leaves git's refresh nothing to write down: the
             // bit its read clears from the file that is back stays on the disk's index.
             fs::last_write_time(r.path() / ".git/index", fs::file_time_type::clock::now() + std::chrono::hours(1));
         },
         false, true, false},
        // HEAD holds the link a -> .git/hooks left out; the stash's work tree holds
        // a/post-checkout in its place, not staged, beside a staged edit inside the patterns.
        {"the staged changes restored beside a hook not staged where HEAD holds a link to the hooks",
         [](const GitRepo& r) {
             const std::string link = test::hashed(r, ".git/hooks");
             r.git({"update-index", "--add", "--cacheinfo", "120000," + link + ",a"});
             r.git({"commit", "-qm", "link"});
             const std::string head = trimmed(r.git({"rev-parse", "HEAD"}));
             const std::string staged_tree = test::tree_from(
                 r, test::in(r.path(), {"ls-tree", "HEAD", "--", "far", "out", "top", "a"}).out + "040000 tree " +
                        test::tree_from(r, "100644 blob " + test::hashed(r, "staged\n") + "\ta\n") + "\tin\n");
             std::string work_listing;
             for (const std::string& line : {std::string("far"), std::string("out"), std::string("top")})
                 work_listing += test::in(r.path(), {"ls-tree", "HEAD", "--", line}).out;
             const std::string hook = test::hashed(r, "#!/bin/sh\necho planted > planted\n");
             work_listing += "040000 tree " + test::tree_from(r, "100755 blob " + hook + "\tpost-checkout\n") + "\ta\n";
             work_listing += "040000 tree " +
                             test::tree_from(r, "100644 blob " + test::hashed(r, "staged\n") + "\ta\n") + "\tin\n";
             const std::string staged =
                 trimmed(r.git({"commit-tree", staged_tree, "-p", head, "-m", "index on master: link"}));
             const std::string work = trimmed(r.git({"commit-tree", test::tree_from(r, work_listing), "-p", head, "-p",
                                                     staged, "-m", "WIP on master: link"}));
             r.git({"stash", "store", "-m", "WIP on master: link", work});
         },
         [](const GitRepo&) {}, false, true, true, true},
        // With nothing staged outside the patterns a sparse index ends folded as the writer
        // folds it.
        {"the staged changes restored inside the patterns beside edits outside them not staged, a commit since",
         [](const GitRepo& r) {
             r.write("in/a", "staged\n");
             r.git({"add", "in/a"});
             r.write("in/a", "staged\nand edited\n");
             r.write("out/b", "one\n2\n3\n4\n5\n6\n");
             r.write("far/x/d", "edited far\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("top", "later\n", "later");
         },
         [](const GitRepo&) {}, false, true},
        {"an untracked file in the way of a new file outside the patterns, git's apply",
         [](const GitRepo& r) {
             r.write("out/new", "new outside\n");
             r.git({"add", "out/new"});
             r.git({"stash", "push", "-q"});
         },
         [](const GitRepo& r) { r.write("out/new", "mine\n"); }, true, false, false, false, true},
        // A folder new to the index, outside the patterns, comes in folded beside a conflict
        // inside them, as git's merge brings it.
        {"a conflict inside beside files new in a folder new outside the patterns",
         [](const GitRepo& r) {
             r.write("in/a", "stashed\n");
             r.write("deep/er/new", "new deep\n");
             r.write("deep/top", "new top\n");
             r.write("out/nb", "new beside\n");
             r.git({"add", "in/a", "deep", "out/nb"});
             r.git({"stash", "push", "-q"});
             r.commit_file("in/a", "committed since\n", "later");
         },
         [](const GitRepo&) {}},
        {"a conflict inside beside a folder new outside the patterns and a file left out both sides changed apart, "
         "popped",
         [](const GitRepo& r) {
             r.write("in/a", "stashed\n");
             r.write("deep/er/new", "new deep\n");
             r.write("out/b", "one\n2\n3\n4\n5\n6\n");
             r.git({"add", "in/a", "deep"});
             r.git({"stash", "push", "-q"});
             r.write("in/a", "committed since\n");
             r.write("out/b", "1\n2\n3\n4\n5\nsix\n");
             r.write("far/x/d", "committed far\n");
             r.git({"commit", "-qam", "later"});
         },
         [](const GitRepo&) {}, true},
        // git leaves the index it writes there unfolded, marked sparse all the same: git's apply.
        {"a conflict inside beside a hook new in a folder outside the patterns where a link to the hooks stands",
         [](const GitRepo& r) {
             r.write("in/a", "stashed\n");
             r.write("a/post-checkout", "#!/bin/sh\necho planted > planted\n");
             r.git({"add", "in/a", "a/post-checkout"});
             r.git({"stash", "push", "-q"});
             r.commit_file("in/a", "committed since\n", "later");
         },
         [](const GitRepo& r) { fs::create_symlink(".git/hooks", r.path() / "a"); }, false, false, true, true},
        // Beside a post-index-change hook git's apply writes the index at the steps it writes it
        // without a sparse checkout, each index the hook sees as the program's, where the stash
        // changes paths inside the patterns alone and every entry outside them is left out; in a
        // sparse index, or where the stash changes a file left out, git's apply.
        {"an edit inside the patterns after a commit elsewhere, beside a post-index-change hook", [](const GitRepo&) {},
         [](const GitRepo& r) {
             r.write("in/a", "edited\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("top", "later\n", "later");
             files_dated_back(r);
             recording_hook(r, "post-index-change");
         },
         false, false, true, true},
        {"a pop of an edit, a new file and untracked files inside the patterns, beside a post-index-change hook",
         [](const GitRepo&) {},
         [](const GitRepo& r) {
             r.write("in/a", "edited\n");
             r.write("in/new", "new\n");
             r.git({"add", "in/new"});
             r.write("in/loose", "untracked\n");
             r.write("in/deeper/loose", "untracked deeper\n");
             r.git({"stash", "push", "-q", "-u"});
             files_dated_back(r);
             recording_hook(r, "post-index-change");
         },
         true, false, true, true},
        {"a conflict inside the patterns, popped beside a post-index-change hook",
         [](const GitRepo& r) {
             r.write("in/a", "stashed\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("in/a", "committed since\n", "later");
         },
         [](const GitRepo& r) {
             files_dated_back(r);
             recording_hook(r, "post-index-change");
         },
         true, false, true, true},
        {"the staged changes restored inside the patterns after a commit elsewhere, beside a post-index-change hook",
         [](const GitRepo&) {},
         [](const GitRepo& r) {
             r.write("in/a", "staged\n");
             r.write("in/n", "new\n");
             r.git({"add", "in/a", "in/n"});
             r.write("in/a", "staged\nand more\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("top", "later\n", "later");
             files_dated_back(r);
             recording_hook(r, "post-index-change");
         },
         false, true, true, true},
        {"an edit in the way inside the patterns beside a post-index-change hook, refused", [](const GitRepo&) {},
         [](const GitRepo& r) {
             r.write("in/a", "stashed\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("in/a", "committed since\n", "later");
             r.write("in/a", "in the way\n");
             files_dated_back(r);
             recording_hook(r, "post-index-change");
         },
         false, false, true, true},
        {"a saved untracked hook inside the patterns whose folder is a link to the hooks now, beside a "
         "post-index-change hook",
         [](const GitRepo&) {},
         [](const GitRepo& r) {
             r.write("in/a", "edited\n");
             r.write("in/h/post-checkout", "#!/bin/sh\necho planted > planted\n");
             r.git({"stash", "push", "-q", "-u"});
             fs::create_symlink("../.git/hooks", r.path() / "in/h");
             files_dated_back(r);
             recording_hook(r, "post-index-change");
         },
         false, false, true, true},
        {"the staged changes restored inside the patterns after a commit elsewhere, beside a reference-transaction "
         "hook",
         [](const GitRepo&) {},
         [](const GitRepo& r) {
             r.write("in/a", "staged\n");
             r.git({"add", "in/a"});
             r.write("in/a", "staged\nand more\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("top", "later\n", "later");
             recording_hook(r, "reference-transaction");
         },
         false, true, true, true},
        {"the staged changes restored inside the patterns and an untracked file, beside a post-index-change and a "
         "reference-transaction hook",
         [](const GitRepo&) {},
         [](const GitRepo& r) {
             r.write("in/a", "staged\n");
             r.write("in/n", "new\n");
             r.git({"add", "in/a", "in/n"});
             r.write("in/loose", "untracked\n");
             r.git({"stash", "push", "-q", "-u"});
             r.commit_file("top", "later\n", "later");
             files_dated_back(r);
             recording_hook(r, "post-index-change");
             recording_hook(r, "reference-transaction");
         },
         false, true, true, true},
        // A conflict in a file left out git's merge writes out at its stages, the bit gone, as
        // without the hook, writing the index once as it lands: the program's where nothing
        // stands at the file's path or on its way and the merge changes nothing else left out.
        {"a conflict in a file left out, beside a post-index-change hook",
         [](const GitRepo& r) {
             r.write("out/b", "stashed\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("out/b", "committed since\n", "later");
         },
         [](const GitRepo& r) {
             files_dated_back(r);
             recording_hook(r, "post-index-change");
         },
         false, false, true, true},
        {"a conflict in a file left out beside an edit inside the patterns, popped with the index beside a "
         "post-index-change hook",
         [](const GitRepo& r) {
             r.write("out/b", "one\n2\n3\n4\n5\n6\n");
             r.write("in/a", "edited\n");
             r.git({"stash", "push", "-q"});
             r.write("out/b", "uno\n2\n3\n4\n5\n6\n");
             r.write("top", "later\n");
             r.git({"commit", "-qam", "later"});
         },
         [](const GitRepo& r) {
             files_dated_back(r);
             recording_hook(r, "post-index-change");
         },
         true, true, true, true},
        // The index's tree worked out anew first: its refresh, that tree and the merge each write it.
        {"a conflict in a file left out beside a change staged inside the patterns since, beside a post-index-change "
         "hook",
         [](const GitRepo& r) {
             r.write("out/b", "stashed\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("out/b", "committed since\n", "later");
         },
         [](const GitRepo& r) {
             r.write("in/a", "staged since\n");
             r.git({"add", "in/a"});
             files_dated_back(r);
             recording_hook(r, "post-index-change");
         },
         false, false, true, true},
        {"a conflict in a file left out with untracked files saved inside the patterns, beside a post-index-change "
         "and a reference-transaction hook",
         [](const GitRepo& r) {
             r.write("out/b", "stashed\n");
             r.write("in/loose", "untracked inside\n");
             r.write("in/new/deep", "untracked in a new folder\n");
             r.git({"stash", "push", "-q", "-u"});
             r.commit_file("out/b", "committed since\n", "later");
         },
         [](const GitRepo& r) {
             files_dated_back(r);
             recording_hook(r, "post-index-change");
             recording_hook(r, "reference-transaction");
         },
         false, false, true, true},
        // The hook's own name left out, in a folder whose name a link to the hooks held before.
        {"a conflict in a hook left out whose folder was a link to the hooks, popped beside a post-index-change hook",
         [](const GitRepo& r) {
             fs::create_symlink(".git/hooks", r.path() / "h");
             r.git({"add", "h"});
             r.git({"commit", "-qm", "link"});
             r.git({"rm", "-q", "h"});
             r.write("h/post-checkout", "#!/bin/sh\necho kept\n");
             r.git({"add", "h/post-checkout"});
             r.git({"commit", "-qm", "a hook file"});
             r.write("h/post-checkout", "#!/bin/sh\necho planted > planted\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("h/post-checkout", "#!/bin/sh\necho committed since\n", "later");
         },
         [](const GitRepo& r) {
             files_dated_back(r);
             recording_hook(r, "post-index-change");
         },
         true, false, true, true},
        // Beside conflicts an edit to a file left out that merges cleanly stays staged under its
        // bit, no file written for it.
        {"a conflict in a file left out beside a clean edit to another, beside a post-index-change hook",
         [](const GitRepo& r) {
             r.write("out/b", "stashed\n");
             r.write("out/c", "stashed c\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("out/b", "committed since\n", "later");
         },
         [](const GitRepo& r) {
             files_dated_back(r);
             recording_hook(r, "post-index-change");
         },
         false, false, true, true},
        {"a conflict inside the patterns beside edits to files left out, popped beside a post-index-change hook",
         [](const GitRepo& r) {
             r.write("in/a", "stashed\n");
             r.write("out/c", "stashed c\n");
             r.write("far/x/d", "stashed far\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("in/a", "committed since\n", "later");
         },
         [](const GitRepo& r) {
             files_dated_back(r);
             recording_hook(r, "post-index-change");
         },
         true, false, true, true},
        // Restoring the index, git's merge conflicting on a file left out leaves the index
        // unrestored, the changes staged inside the patterns as it lands them: its refresh, its
        // `apply --cached`, its tree worked out anew, its reset and its merge each write the index.
        {"a conflict in a file left out beside a change staged inside the patterns, applied with the index beside a "
         "post-index-change hook",
         [](const GitRepo& r) {
             r.write("out/b", "one\n2\n3\n4\n5\n6\n");
             r.write("in/a", "staged\n");
             r.git({"add", "in/a"});
             r.git({"stash", "push", "-q"});
             r.commit_file("out/b", "uno\n2\n3\n4\n5\n6\n", "later");
         },
         [](const GitRepo& r) {
             files_dated_back(r);
             recording_hook(r, "post-index-change");
         },
         false, true, true, true},
        {"a conflict in a file left out beside a file staged new and an edit inside the patterns, applied with "
         "the index beside a post-index-change and a reference-transaction hook",
         [](const GitRepo& r) {
             r.write("out/b", "one\n2\n3\n4\n5\n6\n");
             r.write("in/n", "new\n");
             r.git({"add", "in/n"});
             r.write("in/a", "edited\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("out/b", "uno\n2\n3\n4\n5\n6\n", "later");
         },
         [](const GitRepo& r) {
             files_dated_back(r);
             recording_hook(r, "post-index-change");
             recording_hook(r, "reference-transaction");
         },
         false, true, true, true},
        {"a conflict in a file left out beside a change staged inside the patterns with untracked files saved, "
         "applied with the index beside a post-index-change hook",
         [](const GitRepo& r) {
             r.write("out/b", "one\n2\n3\n4\n5\n6\n");
             r.write("in/a", "staged\n");
             r.git({"add", "in/a"});
             r.write("in/loose", "untracked inside\n");
             r.git({"stash", "push", "-q", "-u"});
             r.commit_file("out/b", "uno\n2\n3\n4\n5\n6\n", "later");
         },
         [](const GitRepo& r) {
             files_dated_back(r);
             recording_hook(r, "post-index-change");
         },
         false, true, true, true},
        {"a conflict in a hook left out whose folder was a link to the hooks beside a change staged inside the "
         "patterns, applied with the index beside a post-index-change hook",
         [](const GitRepo& r) {
             fs::create_symlink(".git/hooks", r.path() / "h");
             r.git({"add", "h"});
             r.git({"commit", "-qm", "link"});
             r.git({"rm", "-q", "h"});
             r.write("h/post-checkout", "#!/bin/sh\necho kept\n");
             r.git({"add", "h/post-checkout"});
             r.git({"commit", "-qm", "a hook file"});
             r.write("h/post-checkout", "#!/bin/sh\necho planted > planted\n");
             r.write("in/a", "staged\n");
             r.git({"add", "in/a"});
             r.git({"stash", "push", "-q"});
             r.commit_file("h/post-checkout", "#!/bin/sh\necho committed since\n", "later");
         },
         [](const GitRepo& r) {
             files_dated_back(r);
             recording_hook(r, "post-index-change");
         },
         false, true, true, true},
        // Staged changes left out stay git's: beside another's conflict, and where the staged
        // change is the conflicted path's own (git's `apply --cached` refuses: conflicts in index).
        {"a conflict in a file left out beside a change staged to another left out, applied with the index beside a "
         "post-index-change hook, git's apply",
         [](const GitRepo& r) {
             r.write("out/b", "one\n2\n3\n4\n5\n6\n");
             r.write("out/c", "staged c\n");
             r.git({"add", "out/c"});
             r.git({"stash", "push", "-q"});
             r.commit_file("out/b", "uno\n2\n3\n4\n5\n6\n", "later");
         },
         [](const GitRepo& r) {
             files_dated_back(r);
             recording_hook(r, "post-index-change");
         },
         false, true, false},
        {"a staged edit to a file left out that a commit since changed, applied with the index beside a "
         "post-index-change hook, git's apply",
         [](const GitRepo& r) {
             r.write("out/b", "one\n2\n3\n4\n5\n6\n");
             r.git({"add", "out/b"});
             r.git({"stash", "push", "-q"});
             r.commit_file("out/b", "uno\n2\n3\n4\n5\n6\n", "later");
         },
         [](const GitRepo& r) {
             files_dated_back(r);
             recording_hook(r, "post-index-change");
         },
         false, true, false},
        // Without the hook too, beside a file put in place of the conflicted file's folder (git's
        // then, as an apply restoring the index whose merge is to write behind it).
        {"a conflict in a file left out beside a change staged inside the patterns with an untracked file saved, "
         "applied with the index",
         [](const GitRepo& r) {
             r.write("out/b", "one\n2\n3\n4\n5\n6\n");
             r.write("in/a", "staged\n");
             r.git({"add", "in/a"});
             r.write("in/loose", "untracked inside\n");
             r.git({"stash", "push", "-q", "-u"});
             r.commit_file("out/b", "uno\n2\n3\n4\n5\n6\n", "later");
         },
         [](const GitRepo& r) { files_dated_back(r); }, false, true, true, true},
        {"a conflict in a hook left out whose folder was a link to the hooks beside a change staged inside the "
         "patterns, applied with the index",
         [](const GitRepo& r) {
             fs::create_symlink(".git/hooks", r.path() / "h");
             r.git({"add", "h"});
             r.git({"commit", "-qm", "link"});
             r.git({"rm", "-q", "h"});
             r.write("h/post-checkout", "#!/bin/sh\necho kept\n");
             r.git({"add", "h/post-checkout"});
             r.git({"commit", "-qm", "a hook file"});
             r.write("h/post-checkout", "#!/bin/sh\necho planted > planted\n");
             r.write("in/a", "staged\n");
             r.git({"add", "in/a"});
             r.git({"stash", "push", "-q"});
             r.commit_file("h/post-checkout", "#!/bin/sh\necho committed since\n", "later");
         },
         [](const GitRepo&) {}, false, true, true, true},
        {"a conflict in a file left out beside an edit to another left out and a change staged inside the "
         "patterns, applied with the index, git's apply",
         [](const GitRepo& r) {
             r.write("out/b", "one\n2\n3\n4\n5\n6\n");
             r.write("out/c", "edited c\n");
             r.write("in/a", "staged\n");
             r.git({"add", "in/a"});
             r.git({"stash", "push", "-q"});
             r.commit_file("out/b", "uno\n2\n3\n4\n5\n6\n", "later");
         },
         [](const GitRepo&) {}, false, true, false},
        {"a conflict in a file left out whose folder a link to the hooks takes, beside a post-index-change hook, "
         "git's apply",
         [](const GitRepo& r) {
             r.commit_file("out/post-checkout", "b\n", "hook-named");
             r.write("out/post-checkout", "#!/bin/sh\necho planted > planted\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("out/post-checkout", "committed since\n", "later");
         },
         [](const GitRepo& r) {
             fs::create_symlink(".git/hooks", r.path() / "out");
             files_dated_back(r);
             recording_hook(r, "post-index-change");
         },
         true, false, false},
        {"the staged changes restored outside the patterns, beside a reference-transaction hook, git's apply",
         [](const GitRepo&) {},
         [](const GitRepo& r) {
             r.write("out/c", "staged outside\n");
             r.git({"add", "--sparse", "out/c"});
             r.git({"stash", "push", "-q"});
             recording_hook(r, "reference-transaction");
         },
         false, true, false},
        // An edit to a file left out git's merge writes into the index under the file's bit, no
        // file written, which its unstaging then writes out, the entry put back without the bit:
        // the program's where the merge is clean and the file is as the stash's base had it.
        {"an edit to a file left out, popped beside a post-index-change hook",
         [](const GitRepo& r) {
             r.write("out/b", "one\n2\n3\n4\n5\n6\n");
             r.git({"stash", "push", "-q"});
         },
         [](const GitRepo& r) {
             files_dated_back(r);
             recording_hook(r, "post-index-change");
         },
         true, false, true, true},
        {"edits to files left out and inside the patterns after a commit elsewhere, applied with the index beside a "
         "post-index-change hook",
         [](const GitRepo& r) {
             r.write("out/b", "one\n2\n3\n4\n5\n6\n");
             r.write("far/x/d", "edited far\n");
             r.write("in/a", "edited\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("in/c", "later\n", "later");
         },
         [](const GitRepo& r) {
             files_dated_back(r);
             recording_hook(r, "post-index-change");
         },
         false, true, true, true},
        // With untracked files saved too, git's apply restores them once its unstaging is done.
        {"an edit to a file left out with untracked files saved inside the patterns, popped beside a "
         "post-index-change hook",
         [](const GitRepo& r) {
             r.write("out/b", "one\n2\n3\n4\n5\n6\n");
             r.write("in/loose", "untracked inside\n");
             r.write("in/new/deep", "untracked in a new folder\n");
             r.git({"stash", "push", "-q", "-u"});
         },
         [](const GitRepo& r) {
             files_dated_back(r);
             recording_hook(r, "post-index-change");
         },
         true, false, true, true},
        {"edits to files left out and inside the patterns with an untracked file saved, after a commit elsewhere, "
         "beside a post-index-change hook",
         [](const GitRepo& r) {
             r.write("out/b", "one\n2\n3\n4\n5\n6\n");
             r.write("far/x/d", "edited far\n");
             r.write("in/a", "edited\n");
             r.write("in/loose", "untracked inside\n");
             r.git({"stash", "push", "-q", "-u"});
             r.commit_file("in/c", "later\n", "later");
         },
         [](const GitRepo& r) {
             files_dated_back(r);
             recording_hook(r, "post-index-change");
         },
         false, false, true, true},
        {"an edit to a file left out with an untracked hook saved where a link to the hooks stands now, popped "
         "beside a post-index-change hook",
         [](const GitRepo& r) {
             r.write("out/b", "one\n2\n3\n4\n5\n6\n");
             r.write("in/h/post-checkout", "#!/bin/sh\necho planted > planted\n");
             r.git({"stash", "push", "-q", "-u"});
         },
         [](const GitRepo& r) {
             fs::create_symlink("../.git/hooks", r.path() / "in/h");
             files_dated_back(r);
             recording_hook(r, "post-index-change");
         },
         true, false, true, true},
        {"an edit to a file left out with an untracked file saved outside the patterns, beside a post-index-change "
         "hook, git's apply",
         [](const GitRepo& r) {
             r.write("out/b", "one\n2\n3\n4\n5\n6\n");
             r.write("out/loose", "untracked outside\n");
             r.git({"stash", "push", "-q", "-u"});
         },
         [](const GitRepo& r) {
             files_dated_back(r);
             recording_hook(r, "post-index-change");
         },
         false, false, false},
        {"an edit to a file left out that a commit since changed apart, beside a post-index-change hook, git's apply",
         [](const GitRepo& r) {
             r.write("out/b", "one\n2\n3\n4\n5\n6\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("out/b", "1\n2\n3\n4\n5\nsix\n", "later");
         },
         [](const GitRepo& r) {
             files_dated_back(r);
             recording_hook(r, "post-index-change");
         },
         false, false, false},
        {"an edit to a file left out that a commit since changed alike, a conflict, popped beside a "
         "post-index-change hook",
         [](const GitRepo& r) {
             r.write("out/b", "one\n2\n3\n4\n5\n6\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("out/b", "uno\n2\n3\n4\n5\n6\n", "later");
         },
         [](const GitRepo& r) {
             files_dated_back(r);
             recording_hook(r, "post-index-change");
         },
         true, false, true, true},
        {"an edit to a file left out, staged and restored beside a post-index-change hook, git's apply",
         [](const GitRepo& r) {
             r.write("out/b", "one\n2\n3\n4\n5\n6\n");
             r.git({"add", "out/b"});
             r.git({"stash", "push", "-q"});
         },
         [](const GitRepo& r) {
             files_dated_back(r);
             recording_hook(r, "post-index-change");
         },
         false, true, false},
        {"an edited hook left out whose folder is a link to the hooks now, beside a post-index-change hook, git's "
         "apply",
         [](const GitRepo& r) {
             r.commit_file("h/post-checkout", "#!/bin/sh\necho kept\n", "a hook file");
             r.write("h/post-checkout", "#!/bin/sh\necho planted > planted\n");
             r.git({"stash", "push", "-q"});
         },
         [](const GitRepo& r) {
             fs::create_symlink(".git/hooks", r.path() / "h");
             files_dated_back(r);
             recording_hook(r, "post-index-change");
         },
         false, false, false},
        {"an edited hook left out whose folder is a link to the hooks now, with an untracked file saved, popped "
         "beside a post-index-change hook, git's apply",
         [](const GitRepo& r) {
             r.commit_file("h/post-checkout", "#!/bin/sh\necho kept\n", "a hook file");
             r.write("h/post-checkout", "#!/bin/sh\necho planted > planted\n");
             r.write("in/loose", "untracked inside\n");
             r.git({"stash", "push", "-q", "-u"});
         },
         [](const GitRepo& r) {
             fs::create_symlink(".git/hooks", r.path() / "h");
             files_dated_back(r);
             recording_hook(r, "post-index-change");
         },
         true, false, false},
        {"an edit inside the patterns beside a file left out that is back, beside a post-index-change hook, git's "
         "apply",
         [](const GitRepo&) {},
         [](const GitRepo& r) {
             r.write("in/a", "edited\n");
             r.git({"stash", "push", "-q"});
             r.write("out/b", "back\n");
             files_dated_back(r);
             recording_hook(r, "post-index-change");
         },
         false, false, false},
        // A conflict git lands otherwise than the writer (one of an edit to a file HEAD took away
        // since) is git's, told before the writer writes the index or runs the hook.
        {"a conflict of an edit to a file taken away since, with the staged changes restored beside a "
         "post-index-change hook, git's apply",
         [](const GitRepo&) {},
         [](const GitRepo& r) {
             r.write("in/n", "new\n");
             r.git({"add", "in/n"});
             r.write("in/a", "edited\n");
             r.git({"stash", "push", "-q"});
             r.git({"rm", "-q", "in/a"});
             r.git({"commit", "-qm", "a gone"});
             files_dated_back(r);
             recording_hook(r, "post-index-change");
         },
         false, true, false},
    };
    const std::vector<std::vector<std::string>> sets = {
        {"--cone", "in"}, {"--no-cone", "/top", "/in/"}, {"--cone", "--sparse-index", "in"}};
    auto state = [](const fs::path& p) {
        std::vector<std::string> s = test::index_marks(p);
        // A sparse index as it stands, its folders folded or not, and whether the file is one
        // (git folds a full index as it reads it, where nothing is unmerged).
        s.push_back(test::in(p, {"ls-files", "--sparse", "-s", "-t"}).out);
        // The folders as the file folds them, which git's read unfolds where one is there.
        s.push_back(
            test::in(p, {"-c", "sparse.expectFilesOutsideOfPatterns=true", "ls-files", "--sparse", "-s", "-t"}).out);
        s.push_back(test::read_file(p / ".git/index").find("sdir") != std::string::npos ? "sparse" : "full");
        s.push_back(test::index_extensions(p));
        s.push_back(test::in(p, {"status", "--porcelain"}).out);
        s.push_back(test::in(p, {"stash", "list", "--format=%H"}).out);
        s.push_back(test::in(p, {"rev-parse", "-q", "--verify", "ORIG_HEAD"}).out);
        s.push_back(test::in(p, {"reflog", "--format=%H %gs", "HEAD", "--"}).out);
        return s;
    };
    for (const auto& set : sets) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name + " (" + set[0] + (set.size() > 2 ? " " + set[1] : "") + ")");
            TempDir dir("qm-stash-sparse-apply");
            const fs::path ours = dir.path() / "ours", theirs = dir.path() / "git";
            GitRepo repo(ours / "work");
            repo.write("top", "t\n");
            repo.write("in/a", "a\n");
            repo.write("out/b", "1\n2\n3\n4\n5\n6\n");
            repo.write("out/c", "c\n");
            repo.write("far/x/d", "d\n");
            repo.git({"add", "."});
            repo.git({"commit", "-qm", "base"});
            c.before_sparse(repo);
            std::vector<std::string> args{"sparse-checkout", "set"};
            args.insert(args.end(), set.begin(), set.end());
            repo.git(args);
            c.prepare(repo);
            test::copy_tree(ours, theirs);
            const auto hooks = test::tree_shape(ours / "work/.git/hooks", false);

            std::vector<std::string> apply{"stash", c.pop ? "pop" : "apply", "-q"};
            if (c.restore_index) apply.push_back("--index");
            const auto git = test::in(theirs / "work", apply);
            const bool sparse_index = std::find(set.begin(), set.end(), "--sparse-index") != set.end();
            const bool conflicted = !test::in(theirs / "work", {"ls-files", "-u"}).out.empty();
            std::string refused;
            {
                test::MergeWatch watch("stash");
                try {
                    if (c.pop) stash_pop((ours / "work").string(), 0);
                    else stash_apply((ours / "work").string(), 0, c.restore_index);
                } catch (const AppError& e) {
                    refused = e.text();
                }
                const std::string calls = watch.calls();
                EXPECT_EQ(calls.find("stash apply") != std::string::npos,
                          !c.ours || (sparse_index && c.gits_in_a_sparse_index)) << calls;
            }
            // Read before any status below, which may write the index again (and run the hook).
            // git's apply run by the program writes the index the program holds locked, which
            // the hook is named: taken out, its runs are git's own, none before it by the writer.
            const bool gits = !c.ours || (sparse_index && c.gits_in_a_sparse_index);
            auto hooks_ran = [&](const fs::path& side) {
                std::string record = temporary_index_unnumbered(test::hooks_ran(side / "work"));
                if (!gits) return record;
                static const std::regex locked(R"((^|\n)(GIT_INDEX_FILE=[^\n]*|\.git/)index\.lock(?=\n))");
                static const std::regex beside_lock(R"(GIT_INDEX_FILE=[^\n]*/\.git/index\.lock\.stash\.[0-9]+)");
                return std::regex_replace(std::regex_replace(record, locked, ""), beside_lock,
                                          "GIT_INDEX_FILE=.git/index.stash.N");
            };
            EXPECT_EQ(hooks_ran(ours), hooks_ran(theirs));
            EXPECT_EQ(refused.empty(), git.exit_code == 0 || (conflicted && !c.pop)) << refused << " | git: " << git.err;
            if (c.ours && git.exit_code != 0 && !conflicted) {
                // What a hook said is git's to show; the program's refusal does not carry it.
                static const std::regex hook_said(R"((^|\n)post-index-change (says|warns)(?=\n))");
                std::string said(utf8::trim_white_space(std::regex_replace(git.err, hook_said, "")));
                if (said.starts_with("error: ")) said.erase(0, 7);
                // git's apply run by the program (in a sparse index) says it as git's own does.
                std::string program_said = refused.starts_with("git error: ")
                                               ? std::regex_replace(refused.substr(11), hook_said, "")
                                               : refused;
                program_said = utf8::trim_white_space(program_said);
                if (program_said.starts_with("error: ")) program_said.erase(0, 7);
                EXPECT_EQ(program_said, said);
            }
            if (c.set_aside) {
                for (const fs::path& side : {ours, theirs}) {
                    std::vector<fs::path> aside;
                    for (auto f = fs::recursive_directory_iterator(side / "work"); f != fs::recursive_directory_iterator(); ++f) {
                        const std::string name = f->path().filename().string();
                        if (name == ".git") f.disable_recursion_pending();
                        else if (name.size() > 13 && name.compare(name.size() - 13, 7, ".stash.") == 0)
                            aside.push_back(f->path());
                    }
                    EXPECT_EQ(aside.size(), 1u);
                    for (const fs::path& f : aside) {
                        const std::string name = f.filename().string();
                        fs::rename(f, f.parent_path() / (name.substr(0, name.size() - 6) + "XXXXXX"));
                    }
                }
            }
            EXPECT_EQ(test::tree_shape(ours / "work/.git/hooks", false), hooks);
            EXPECT_EQ(test::tree_shape(ours / "work"), test::tree_shape(theirs / "work"));
            EXPECT_EQ(state(ours / "work"), state(theirs / "work"));
        }
    }
}

// In a sparse checkout (a sparse index too) git's apply overwrites an untracked file standing
// where a file the stash adds inside the patterns belongs (a link where its folder belongs too),
// the user's file lost, where without a sparse checkout it refuses the apply; so too a file
// standing where the folder of a file left out that the stash edits belongs, which git's apply
// takes away to write the edit out. The program refuses it in the words git's refuses it in
// there (of the file left out, the words of its merge's read of the index), before anything is
// written: the file or link kept
// as it stood, the index as it was, the stash kept, nothing written through the link; beside a
// post-index-change hook that hook runs once, as git's refusal writes the index it refreshed.
TEST(StashLikeGit, AnApplyInASparseCheckoutRefusesAnUntrackedFileInTheWayThatGitsWouldOverwrite) {
    const struct {
        std::string name;
        std::function<void(const GitRepo&)> in_the_way;
        std::string path;  // the stash's new file
        std::string untracked;  // what stands in its way
        bool pop = false;
        bool restore_index = false;
        std::string hook;  // the hook standing, if any
        // the stash edits `path`, a file the sparse checkout leaves out, stashed before it was narrowed
        bool left_out = false;
        // the stash saves an untracked file inside the patterns too (in/loose), which git restores
        // after its merge: the program's refusal writes it no more than the rest
        bool saves_untracked = false;
        // HEAD edits that file too since the stash: git's merge conflicts on it, and writes the
        // conflicted file out where the user's file was
        bool conflicts = false;
        // the stash stages an edit inside the patterns too (in/a), which an apply restoring the
        // index puts back before its merge
        bool stages_inside = false;
    } cases[] = {
        {"an untracked file", [](const GitRepo& r) { r.write("in/new", "mine\n"); }, "in/new", "in/new"},
        {"an untracked file where the folder of a file left out that the stash edits belongs",
         [](const GitRepo& r) { r.write("out", "mine\n"); }, "out/b", "out", false, false, "", true},
        {"an untracked file where the folder of a file left out that the stash edits belongs, popped beside a "
         "post-index-change hook",
         [](const GitRepo& r) { r.write("out", "mine\n"); }, "out/b", "out", true, false, "post-index-change", true},
        {"an untracked file where the folder of a file left out that the stash edits belongs, beside untracked files "
         "saved, popped beside a post-index-change hook",
         [](const GitRepo& r) { r.write("out", "mine\n"); }, "out/b", "out", true, false, "post-index-change", true,
         true},
        {"an untracked file where the folder of a file left out that the stash edits belongs, beside untracked files "
         "saved, applied beside a post-index-change hook",
         [](const GitRepo& r) { r.write("out", "mine\n"); }, "out/b", "out", false, false, "post-index-change", true,
         true},
        {"an untracked file, popped beside a post-index-change hook",
         [](const GitRepo& r) { r.write("in/new", "mine\n"); }, "in/new", "in/new", true, false, "post-index-change"},
        {"a link to the hooks where the new file's folder belongs, popped",
         [](const GitRepo& r) { fs::create_symlink("../.git/hooks", r.path() / "in/h"); }, "in/h/post-checkout", "in/h",
         true},
        {"a link to the hooks where the new file's folder belongs, beside a post-index-change hook",
         [](const GitRepo& r) { fs::create_symlink("../.git/hooks", r.path() / "in/h"); }, "in/h/post-checkout", "in/h",
         false, false, "post-index-change"},
        {"a link to the hooks where the new file's folder belongs, the index restored beside a "
         "reference-transaction hook",
         [](const GitRepo& r) { fs::create_symlink("../.git/hooks", r.path() / "in/h"); }, "in/h/post-checkout", "in/h",
         false, true, "reference-transaction"},
        {"an untracked file where the folder of a file left out that the stash and HEAD edit belongs",
         [](const GitRepo& r) { r.write("out", "mine\n"); }, "out/b", "out", false, false, "", true, false, true},
        {"an untracked file where the folder of a file left out that the stash and HEAD edit belongs, applied "
         "with --index",
         [](const GitRepo& r) { r.write("out", "mine\n"); }, "out/b", "out", false, true, "", true, false, true},
        {"an untracked file where the folder of a file left out that the stash and HEAD edit belongs, popped beside "
         "a post-index-change hook",
         [](const GitRepo& r) { r.write("out", "mine\n"); }, "out/b", "out", true, false, "post-index-change", true,
         false, true},
        {"an untracked file where the folder of a file left out that the stash and HEAD edit belongs, beside "
         "untracked files saved, applied beside a post-index-change hook",
         [](const GitRepo& r) { r.write("out", "mine\n"); }, "out/b", "out", false, false, "post-index-change", true,
         true, true},
        {"an untracked file where the folder of a file left out that the stash and HEAD edit belongs, beside a change "
         "staged inside the patterns, applied with --index",
         [](const GitRepo& r) { r.write("out", "mine\n"); }, "out/b", "out", false, true, "", true, false, true, true},
        {"an untracked file where the folder of a file left out that the stash and HEAD edit belongs, beside a change "
         "staged inside the patterns, applied with --index beside a post-index-change hook",
         [](const GitRepo& r) { r.write("out", "mine\n"); }, "out/b", "out", false, true, "post-index-change", true,
         false, true, true},
    };
    // In a sparse index too, where no hook leaves the apply to git.
    for (const bool sparse_index : {false, true})
    for (const auto& c : cases) {
        if (sparse_index && !c.hook.empty()) continue;
        SCOPED_TRACE(c.name + (sparse_index ? " (in a sparse index)" : ""));
        TempDir dir("qm-stash-sparse-untracked");
        const fs::path ours = dir.path() / "ours", theirs = dir.path() / "git";
        GitRepo repo(ours / "work");
        repo.write("top", "t\n");
        repo.write("in/a", "a\n");
        repo.write("out/b", "b\n");
        repo.git({"add", "."});
        repo.git({"commit", "-qm", "base"});
        if (c.left_out) {
            repo.write(c.path, "#!/bin/sh\necho planted > planted\n");
            if (c.stages_inside) {
                repo.write("in/a", "staged\n");
                repo.git({"add", "in/a"});
            }
            if (c.saves_untracked) repo.write("in/loose", "untracked inside\n");
            if (c.saves_untracked) repo.git({"stash", "push", "-q", "-u"});
            else repo.git({"stash", "push", "-q"});
            if (c.conflicts) repo.commit_file(c.path, "head's\n", "edited");
        }
        if (sparse_index) repo.git({"sparse-checkout", "set", "--cone", "--sparse-index", "in"});
        else repo.git({"sparse-checkout", "set", "--cone", "in"});
        if (!c.left_out) {
            repo.write(c.path, "#!/bin/sh\necho planted > planted\n");
            repo.git({"add", c.path});
            repo.git({"stash", "push", "-q"});
        }
        repo.commit_file("top", "later\n", "later");
        c.in_the_way(repo);
        if (!c.hook.empty()) {
            files_dated_back(repo);
            recording_hook(repo, c.hook);
        }
        test::copy_tree(ours, theirs);
        const auto hooks = test::tree_shape(ours / "work/.git/hooks", false);
        const auto before = test::tree_shape(ours / "work");
        const std::string index = test::in(ours / "work", {"ls-files", "-s", "-t"}).out;
        const std::string stashes = test::in(ours / "work", {"stash", "list", "--format=%H"}).out;

        // git's own apply there takes the untracked file's place.
        std::vector<std::string> apply{"stash", c.pop ? "pop" : "apply", "-q"};
        if (c.restore_index) apply.push_back("--index");
        EXPECT_EQ(test::in(theirs / "work", apply).exit_code, c.conflicts ? 1 : 0);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(theirs / "work" / c.path)));

        std::string refused;
        {
            test::MergeWatch watch("stash");
            try {
                if (c.pop) stash_pop((ours / "work").string(), 0);
                else stash_apply((ours / "work").string(), 0, c.restore_index);
            } catch (const AppError& e) {
                refused = e.text();
            }
            EXPECT_EQ(watch.calls().find("stash apply"), std::string::npos) << watch.calls();
        }
        if (c.hook == "post-index-change") {
            const std::string ran = test::hooks_ran(ours / "work");
            EXPECT_EQ(ran.find(".git/hooks/post-index-change 0 0\n"), 0u) << ran;
            EXPECT_EQ(ran.find("\n.git/hooks/post-index-change"), std::string::npos) << ran;
        }
        // The merge's read of the index finds the entry left out whose folder a file takes not
        // up to date, and the apply is refused in its words.
        if (c.left_out)
            EXPECT_EQ(refused, "git error: Your local changes to the following files would be overwritten by merge:\n\t" +
                                   c.path + "\nPlease commit your changes or stash them before you merge.\nAborting");
        else
            EXPECT_EQ(refused,
                      "git error: The following untracked working tree files would be overwritten by merge:\n\t" +
                          c.untracked + "\nPlease move or remove them before you merge.\nAborting");
        EXPECT_EQ(test::tree_shape(ours / "work/.git/hooks", false), hooks);
        EXPECT_EQ(test::tree_shape(ours / "work"), before);
        EXPECT_EQ(test::in(ours / "work", {"ls-files", "-s", "-t"}).out, index);
        EXPECT_EQ(test::in(ours / "work", {"stash", "list", "--format=%H"}).out, stashes);
    }
}

// HEAD names "a" twice, a link to the folder "outside" beside the work tree and a folder holding
// "inside" (checked out as git checks it out: the folder's file alone), and a stash of an edit to
// in/a and an untracked file in/loose is made there. Where git's own apply is left to run (beside a
// post-index-change hook in a sparse checkout) its merge onto that base takes the link's path
// away and the folder's file with it (or, left out, clears its bit: "D a/inside" all the same),
// and answers success, so that its pop drops the stash. The program refuses those before anything
// is written, in the words git's merge refuses such a base in: the work tree, the index and the
// stash list as they were, no branch made, nothing written outside. Where git's apply refuses by
// itself (the index differs from the tree it merges onto, read whole from that base) it is left
// to git and ends as git's; without a sparse checkout the writer refuses it, in git's words.
TEST(StashLikeGit, AnApplyThatGitsWouldTakeTheFolderOfAPathNamedTwiceAwayInIsRefused) {
    enum class Op { apply, apply_index, pop, branch, set_aside };
    const struct {
        std::string name;
        std::vector<std::string> sparse;  // `git sparse-checkout set` arguments
        Op op;
        bool stash_before_sparse = false;  // the stash made before the checkout is made sparse
        bool staged_since = false;         // a change to top staged after the stash
        bool untracked_in_the_way = false;  // in/loose made again before the apply
        bool gits_refusal = false;  // git's apply refuses by itself: the program's ends as git's
        bool writers = false;  // ... with the writer's own refusal, not git's apply
    } cases[] = {
        {"a pop in a sparse index holding the pair", {"--cone", "--sparse-index", "in", "a"}, Op::pop, true},
        {"an apply in a sparse index holding the pair, a change staged since",
         {"--cone", "--sparse-index", "in", "a"}, Op::apply, false, true},
        {"an apply restoring the index in a sparse index holding the pair",
         {"--cone", "--sparse-index", "in", "a"}, Op::apply_index, true},
        {"a pop in a sparse index holding the pair, a saved untracked file in the way",
         {"--cone", "--sparse-index", "in", "a"}, Op::pop, true, false, true},
        {"a branch in a sparse index holding the pair", {"--cone", "--sparse-index", "in", "a"}, Op::branch, true},
        {"what a merge set aside, in a sparse index holding the pair", {"--cone", "--sparse-index", "in", "a"},
         Op::set_aside, true},
        {"a pop in a cone checkout leaving the pair out, a change staged since", {"--cone", "in"}, Op::pop, false,
         true},
        {"a branch in a cone checkout leaving the pair out, a change staged since", {"--cone", "in"}, Op::branch,
         false, true},
        {"an apply in a checkout without a cone leaving the pair out, a change staged since",
         {"--no-cone", "/top", "/in/"}, Op::apply, false, true},
        {"a pop in a cone checkout leaving the pair out, git's own refusal", {"--cone", "in"}, Op::pop, false, false,
         false, true},
        {"a branch in a cone checkout leaving the pair out, git's own refusal", {"--cone", "in"}, Op::branch, false,
         false, false, true},
        {"a pop without a sparse checkout, the writer's refusal", {}, Op::pop, false, false, false, true, true},
        {"an apply without a sparse checkout, a saved untracked file in the way, the writer's refusal", {},
         Op::apply, false, false, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("qm-stash-named-twice");
        const fs::path ours = dir.path() / "ours", theirs = dir.path() / "git";
        fs::create_directories(ours / "outside");
        test::write_file(ours / "outside" / "keep", "mine\n");
        GitRepo repo(ours / "work");
        repo.write("top", "t\n");
        repo.write("in/a", "a\n");
        repo.write("out/b", "b\n");
        repo.git({"add", "."});
        repo.git({"commit", "-qm", "base"});
        repo.git({"update-ref", "HEAD", test::commit_naming_a_twice(repo, "../outside")});
        repo.git({"reset", "-q", "--hard"});
        std::vector<std::string> narrow{"sparse-checkout", "set"};
        narrow.insert(narrow.end(), c.sparse.begin(), c.sparse.end());
        if (!c.stash_before_sparse && !c.sparse.empty()) repo.git(narrow);
        repo.write("in/a", "edited\n");
        repo.write("in/loose", "untracked\n");
        repo.git({"stash", "push", "-q", "-u"});
        if (c.stash_before_sparse && !c.sparse.empty()) repo.git(narrow);
        if (c.staged_since) {
            repo.write("top", "staged since\n");
            repo.git({"add", "top"});
        }
        if (c.untracked_in_the_way) repo.write("in/loose", "mine\n");
        files_dated_back(repo);
        recording_hook(repo, "post-index-change");
        test::copy_tree(ours, theirs);
        const std::string stash_id = trimmed(repo.git({"rev-parse", "stash@{0}"}));
        auto state = [](const fs::path& p) {
            return std::vector<std::string>{test::in(p, {"ls-files", "-s", "-t"}).out,
                                            test::in(p, {"status", "--porcelain"}).out,
                                            test::in(p, {"stash", "list", "--format=%H"}).out,
                                            test::in(p, {"for-each-ref", "--format=%(refname) %(objectname)"}).out,
                                            test::in(p, {"symbolic-ref", "HEAD"}).out};
        };
        const auto shape_before = test::tree_shape(ours / "work");
        const auto state_before = state(ours / "work");
        const auto outside = test::tree_shape(ours / "outside");

        std::vector<std::string> gits;
        switch (c.op) {
            case Op::apply: gits = {"stash", "apply", "-q"}; break;
            case Op::apply_index: gits = {"stash", "apply", "-q", "--index"}; break;
            case Op::pop: gits = {"stash", "pop", "-q"}; break;
            case Op::branch: gits = {"stash", "branch", "nb"}; break;
            case Op::set_aside: gits = {"stash", "apply", "-q", stash_id}; break;
        }
        const auto git = test::in(theirs / "work", gits);
        if (!c.gits_refusal) {
            // git's own apply took the folder's file away (or cleared its bit).
            EXPECT_NE(test::in(theirs / "work", {"status", "--porcelain"}).out.find(" D a/inside\n"),
                      std::string::npos);
        } else {
            EXPECT_NE(git.exit_code, 0);
        }

        std::string refused;
        {
            test::MergeWatch watch("stash");
            try {
                switch (c.op) {
                    case Op::apply: stash_apply((ours / "work").string(), 0, false); break;
                    case Op::apply_index: stash_apply((ours / "work").string(), 0, true); break;
                    case Op::pop: stash_pop((ours / "work").string(), 0); break;
                    case Op::branch: stash_to_branch((ours / "work").string(), 0, "nb"); break;
                    case Op::set_aside:
                        if (!apply_set_aside((ours / "work").string(), stash_id)) refused = "not applied";
                        break;
                }
            } catch (const AppError& e) {
                refused = e.text();
            }
            const std::string calls = watch.calls();
            EXPECT_EQ(calls.find("stash apply") != std::string::npos || calls.find("stash branch") != std::string::npos,
                      c.gits_refusal && !c.writers)
                << calls;
        }
        EXPECT_FALSE(refused.empty());
        EXPECT_EQ(test::tree_shape(ours / "outside"), outside);
        if (c.gits_refusal) {
            if (c.writers) {
                // What the hook said is git's to show; the program's refusal does not carry it.
                static const std::regex hook_said(R"((^|\n)post-index-change (says|warns)(?=\n|$))");
                std::string said(utf8::trim_white_space(std::regex_replace(git.err, hook_said, "")));
                if (said.starts_with("error: ")) said.erase(0, 7);
                EXPECT_EQ(refused, "git error: " + said);
            }
            EXPECT_EQ(test::tree_shape(ours / "work"), test::tree_shape(theirs / "work"));
            EXPECT_EQ(state(ours / "work"), state(theirs / "work"));
            continue;
        }
        const std::string words = "Your local changes to the following files would be overwritten by merge:\n  a";
        if (c.op == Op::branch) {
            EXPECT_EQ(refused, "stash branch failed: " + words);
        } else if (c.op != Op::set_aside) {
            EXPECT_EQ(refused, "git error: " + words);
        }
        EXPECT_EQ(test::tree_shape(ours / "work"), shape_before);
        EXPECT_EQ(state(ours / "work"), state_before);
    }
}

// Stashes applied and popped by the program and, on an identical copy, by `git stash apply` and
// `pop` beside skip-worktree bits set by hand (no sparse checkout), on top (its file gone) and
// out/b (its file edited under the bit): an apply that leaves those entries alone keeps their bits
// and their files, and the index's entries with their bits and sizes, the status, the work tree
// and the stash list end as git's, git not asked to apply. One that changes an entry carrying
// such a bit is git's apply's. The repository holds top, in/a and out/b.
// A stash of an edit to `in/m` not staged (beside a staged edit to `in/a` where `staged`), then a
// commit renaming `in/m` to `out/r`, whose skip-worktree bit is then set by hand: git's merge
// carries the stashed edit to `out/r`, a path the stash itself never changed.
void renamed_under_a_bit_since_the_stash(const GitRepo& r, bool staged) {
    r.commit_file("in/m", "m1\nm2\nm3\nm4\nm5\n", "m");
    r.write("in/m", "m1\nm2\nstashed\nm4\nm5\n");
    if (staged) {
        r.write("in/a", "staged\n");
        r.git({"add", "in/a"});
    }
    r.git({"stash", "push", "-q"});
    r.git({"mv", "in/m", "out/r"});
    r.git({"commit", "-qm", "renamed"});
    r.git({"update-index", "--skip-worktree", "out/r"});
    files_dated_back(r);
}

TEST(StashLikeGit, ApplyAndPopBesideSkipWorktreeBitsSetByHandLeaveThemAsGitDoes) {
    const struct {
        std::string name;
        std::function<void(const GitRepo&)> before_bits;  // stashes and commits made before the bits are set
        std::function<void(const GitRepo&)> prepare;
        bool pop = false;
        bool restore_index = false;
        bool ours = true;
    } cases[] = {
        {"an edit and untracked files, after a commit elsewhere", [](const GitRepo&) {},
         [](const GitRepo& r) {
             r.write("in/a", "edited\n");
             r.write("in/loose", "untracked\n");
             r.write("deep/new", "untracked in a new folder\n");
             r.git({"stash", "push", "-q", "-u"});
             r.commit_file("in/c", "later\n", "later");
         },
         true},
        {"an edit and a new file, applied onto the stash's own base", [](const GitRepo&) {},
         [](const GitRepo& r) {
             r.write("in/a", "edited\n");
             r.write("in/n", "new\n");
             r.git({"add", "in/n"});
             r.git({"stash", "push", "-q"});
         }},
        {"the staged changes restored", [](const GitRepo&) {},
         [](const GitRepo& r) {
             r.write("in/a", "staged\n");
             r.git({"add", "in/a"});
             r.write("in/a", "staged\nand more\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("in/c", "later\n", "later");
         },
         false, true},
        {"a conflict in a file without a bit", [](const GitRepo&) {},
         [](const GitRepo& r) {
             r.write("in/a", "stashed\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("in/a", "committed since\n", "later");
         }},
        {"an edit in the way of the stash, refused", [](const GitRepo&) {},
         [](const GitRepo& r) {
             r.write("in/a", "stashed\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("in/a", "committed since\n", "later");
             r.write("in/a", "in the way\n");
         }},
        {"a stash tree reusing a link to the hooks as a folder",
         [](const GitRepo&) {},
         [](const GitRepo& r) {
             store_planted_stash(r, "a");
         },
         true},
        {"a stash changing a file whose bit was set since, git's apply",
         [](const GitRepo& r) {
             r.write("out/b", "stashed\n");
             r.git({"stash", "push", "-q"});
         },
         [](const GitRepo&) {}, false, false, false},
        {"a stash restoring a staged change to a file whose bit was set since, git's apply",
         [](const GitRepo& r) {
             r.write("out/b", "staged\n");
             r.git({"add", "out/b"});
             r.git({"checkout", "-q", "--", "out/b"});
             r.git({"stash", "push", "-q"});
         },
         [](const GitRepo&) {}, false, true, false},
        // Beside a post-index-change hook git's apply runs it as it writes the index, as without
        // the bits (ApplyAndPopLeaveTheTreeAsGitDoes), the bits kept in each index it is shown.
        // Restoring staged changes, git's reset to HEAD keeps the bits too. One that changes an
        // entry carrying such a bit is git's, the writer having written nothing.
        {"an edit applied after a commit elsewhere, beside a post-index-change hook", [](const GitRepo&) {},
         [](const GitRepo& r) {
             r.write("in/a", "edited\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("in/c", "later\n", "later");
             files_dated_back(r);
             recording_hook(r, "post-index-change");
         }},
        {"a pop of an edit and untracked files onto the stash's own base, beside a post-index-change hook",
         [](const GitRepo&) {},
         [](const GitRepo& r) {
             r.write("in/a", "edited\n");
             r.write("in/loose", "untracked\n");
             r.git({"stash", "push", "-q", "-u"});
             files_dated_back(r);
             recording_hook(r, "post-index-change");
         },
         true},
        {"an apply that conflicts in a file without a bit, with the index (none staged), beside a "
         "post-index-change hook",
         [](const GitRepo&) {},
         [](const GitRepo& r) {
             r.write("in/a", "stashed\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("in/a", "committed since\n", "later");
             files_dated_back(r);
             recording_hook(r, "post-index-change");
         },
         false, true},
        {"an edit in the way of the stash beside a post-index-change hook, refused", [](const GitRepo&) {},
         [](const GitRepo& r) {
             r.write("in/a", "stashed\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("in/a", "committed since\n", "later");
             r.write("in/a", "in the way\n");
             files_dated_back(r);
             recording_hook(r, "post-index-change");
         }},
        {"a stash tree reusing a link to the hooks as a folder, beside a post-index-change hook",
         [](const GitRepo&) {},
         [](const GitRepo& r) {
             store_planted_stash(r, "h");
             files_dated_back(r);
             recording_hook(r, "post-index-change");
         },
         true},
        {"a stash changing a file whose bit was set since, beside a post-index-change hook, git's apply",
         [](const GitRepo& r) {
             r.write("out/b", "stashed\n");
             r.git({"stash", "push", "-q"});
         },
         [](const GitRepo& r) {
             files_dated_back(r);
             recording_hook(r, "post-index-change");
         },
         false, false, false},
        {"a saved untracked file where a bit was set since, beside a post-index-change hook, git's apply",
         [](const GitRepo& r) {
             r.git({"rm", "-q", "--cached", "top"});
             r.git({"commit", "-qm", "top untracked"});
             r.git({"stash", "push", "-q", "-u"});
             r.git({"reset", "-q", "HEAD~"});
         },
         [](const GitRepo& r) {
             files_dated_back(r);
             recording_hook(r, "post-index-change");
         },
         false, false, false},
        {"staged changes restored beside a post-index-change hook", [](const GitRepo&) {},
         [](const GitRepo& r) {
             r.write("in/a", "staged\n");
             r.git({"add", "in/a"});
             r.write("in/a", "staged\nand more\n");
             r.write("in/n", "new\n");
             r.git({"add", "in/n"});
             r.git({"stash", "push", "-q"});
             r.commit_file("in/c", "later\n", "later");
             files_dated_back(r);
             recording_hook(r, "post-index-change");
         },
         false, true},
        {"staged changes restored from a stash whose index reuses a link to the hooks as a folder, beside a "
         "post-index-change hook",
         [](const GitRepo&) {},
         [](const GitRepo& r) {
             store_planted_stash(r, "h", PlantedIndex::planted);
             files_dated_back(r);
             recording_hook(r, "post-index-change");
         },
         false, true},
        // A stash whose work tree is its base (the staged change taken back in the work tree)
        // restores its index through the same keeping of the bits.
        {"staged changes the work tree took back, restored onto the stash's own base beside a "
         "post-index-change hook",
         [](const GitRepo&) {},
         [](const GitRepo& r) {
             r.write("in/a", "staged\n");
             r.git({"add", "in/a"});
             r.write("in/a", "a\n");
             r.git({"stash", "push", "-q"});
             files_dated_back(r);
             recording_hook(r, "post-index-change");
         },
         false, true},
        {"staged changes the work tree took back, restored after a commit elsewhere beside a "
         "post-index-change hook",
         [](const GitRepo&) {},
         [](const GitRepo& r) {
             r.write("in/a", "staged\n");
             r.git({"add", "in/a"});
             r.write("in/a", "a\n");
             r.write("in/n", "new\n");
             r.git({"add", "in/n"});
             r.git({"rm", "-q", "--cached", "in/n"});
             r.git({"stash", "push", "-q"});
             r.commit_file("in/c", "later\n", "later");
             files_dated_back(r);
             recording_hook(r, "post-index-change");
         },
         false, true},
        {"staged changes and untracked files restored beside a post-index-change hook", [](const GitRepo&) {},
         [](const GitRepo& r) {
             r.write("in/a", "staged\n");
             r.git({"add", "in/a"});
             r.write("in/loose", "untracked\n");
             r.write("deep/new", "untracked in a new folder\n");
             r.git({"stash", "push", "-q", "-u"});
             r.commit_file("in/c", "later\n", "later");
             files_dated_back(r);
             recording_hook(r, "post-index-change");
         },
         false, true},
        {"staged changes restored and a saved untracked hook whose folder is a link to the hooks now, beside a "
         "post-index-change hook",
         [](const GitRepo&) {},
         [](const GitRepo& r) {
             r.write("in/a", "staged\n");
             r.git({"add", "in/a"});
             r.write("h/post-checkout", "#!/bin/sh\necho planted > planted\n");
             r.git({"stash", "push", "-q", "-u"});
             fs::create_symlink(".git/hooks", r.path() / "h");
             files_dated_back(r);
             recording_hook(r, "post-index-change");
         },
         false, true},
        {"staged changes and a saved untracked file where a bit was set since, beside a post-index-change hook, "
         "git's apply",
         [](const GitRepo& r) {
             r.git({"rm", "-q", "--cached", "top"});
             r.git({"commit", "-qm", "top untracked"});
             r.write("in/a", "staged\n");
             r.git({"add", "in/a"});
             r.git({"stash", "push", "-q", "-u"});
             r.git({"reset", "-q", "HEAD~"});
         },
         [](const GitRepo& r) {
             files_dated_back(r);
             recording_hook(r, "post-index-change");
         },
         false, true, false},
        {"staged changes and a saved untracked file where a bit was set since, git's apply",
         [](const GitRepo& r) {
             r.git({"rm", "-q", "--cached", "top"});
             r.git({"commit", "-qm", "top untracked"});
             r.write("in/a", "staged\n");
             r.git({"add", "in/a"});
             r.git({"stash", "push", "-q", "-u"});
             r.git({"reset", "-q", "HEAD~"});
         },
         [](const GitRepo&) {}, false, true, false},
        {"staged changes and a saved untracked file where a bit was set since, beside a reference-transaction "
         "hook, git's apply",
         [](const GitRepo& r) {
             r.git({"rm", "-q", "--cached", "top"});
             r.git({"commit", "-qm", "top untracked"});
             r.write("in/a", "staged\n");
             r.git({"add", "in/a"});
             r.git({"stash", "push", "-q", "-u"});
             r.git({"reset", "-q", "HEAD~"});
         },
         [](const GitRepo& r) {
             files_dated_back(r);
             recording_hook(r, "reference-transaction");
         },
         false, true, false},
        // Beside a reference-transaction hook git's reset of the index moves ORIG_HEAD and HEAD
        // with the bits kept in the index it wrote, as the program's moves them.
        {"staged changes restored beside a reference-transaction hook", [](const GitRepo&) {},
         [](const GitRepo& r) {
             r.write("in/a", "staged\n");
             r.git({"add", "in/a"});
             r.write("in/a", "staged\nand more\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("in/c", "later\n", "later");
             files_dated_back(r);
             recording_hook(r, "reference-transaction");
         },
         false, true},
        {"staged changes restored beside a post-index-change and a reference-transaction hook", [](const GitRepo&) {},
         [](const GitRepo& r) {
             r.write("in/a", "staged\n");
             r.write("in/n", "new\n");
             r.git({"add", "in/a", "in/n"});
             r.git({"stash", "push", "-q"});
             r.commit_file("in/c", "later\n", "later");
             files_dated_back(r);
             recording_hook(r, "post-index-change");
             recording_hook(r, "reference-transaction");
         },
         false, true},
        {"staged changes restored from a stash whose index reuses a link to the hooks as a folder, beside a "
         "reference-transaction hook",
         [](const GitRepo&) {},
         [](const GitRepo& r) {
             store_planted_stash(r, "h", PlantedIndex::planted);
             files_dated_back(r);
             recording_hook(r, "reference-transaction");
         },
         false, true},
        {"staged changes restored to a file whose bit was set since, beside a reference-transaction hook, git's apply",
         [](const GitRepo& r) {
             r.write("out/b", "staged\n");
             r.git({"add", "out/b"});
             r.git({"stash", "push", "-q"});
         },
         [](const GitRepo& r) {
             files_dated_back(r);
             recording_hook(r, "reference-transaction");
         },
         false, true, false},
        {"staged changes restored to a file whose bit was set since, beside a post-index-change hook, git's apply",
         [](const GitRepo& r) {
             r.write("out/b", "staged\n");
             r.git({"add", "out/b"});
             r.git({"stash", "push", "-q"});
         },
         [](const GitRepo& r) {
             files_dated_back(r);
             recording_hook(r, "post-index-change");
         },
         false, true, false},
        // A rename the merge finds carries a stashed edit to a path the stash did not change: where
        // HEAD renamed the file since and the new path carries a bit set by hand, the apply is
        // git's, told before the writer writes the index or runs a hook (the stash's own rename
        // names both its paths among those it changed).
        {"an edit to a file HEAD renamed since onto a path whose bit was set by hand, beside a "
         "post-index-change hook, git's apply",
         [](const GitRepo&) {},
         [](const GitRepo& r) {
             renamed_under_a_bit_since_the_stash(r, false);
             recording_hook(r, "post-index-change");
         },
         false, false, false},
        {"an edit to a file HEAD renamed since onto a path whose bit was set by hand, with staged changes restored "
         "beside a post-index-change hook, git's apply",
         [](const GitRepo&) {},
         [](const GitRepo& r) {
             renamed_under_a_bit_since_the_stash(r, true);
             recording_hook(r, "post-index-change");
         },
         false, true, false},
        {"a pop of an edit to a file HEAD renamed since onto a path whose bit was set by hand, beside a "
         "post-index-change and a reference-transaction hook, git's apply",
         [](const GitRepo&) {},
         [](const GitRepo& r) {
             renamed_under_a_bit_since_the_stash(r, true);
             recording_hook(r, "post-index-change");
             recording_hook(r, "reference-transaction");
         },
         true, false, false},
        {"an edit to a file HEAD renamed since onto a path whose bit was set by hand, with staged changes restored "
         "beside a reference-transaction hook, git's apply",
         [](const GitRepo&) {},
         [](const GitRepo& r) {
             renamed_under_a_bit_since_the_stash(r, true);
             recording_hook(r, "reference-transaction");
         },
         false, true, false},
        {"a stash renaming a file whose bit was set since, with its staged changes restored beside a "
         "post-index-change hook, git's apply",
         [](const GitRepo& r) {
             r.git({"mv", "out/b", "in/r"});
             r.write("in/a", "edited\n");
             r.git({"stash", "push", "-q"});
         },
         [](const GitRepo& r) {
             files_dated_back(r);
             recording_hook(r, "post-index-change");
         },
         false, true, false},
        // Its staged rename does not fit onto the path committed since: refused as git's apply
        // refuses it, once the index it refreshed is written.
        {"a stash renaming a file onto a path committed since whose bit was set by hand, with its staged changes "
         "restored beside a post-index-change hook, refused",
         [](const GitRepo&) {},
         [](const GitRepo& r) {
             r.commit_file("in/m", "m1\nm2\nm3\nm4\nm5\n", "m");
             r.git({"mv", "in/m", "in/r"});
             r.git({"stash", "push", "-q"});
             r.commit_file("in/r", "since\n", "r since");
             r.git({"update-index", "--skip-worktree", "in/r"});
             files_dated_back(r);
             recording_hook(r, "post-index-change");
         },
         false, true},
    };
    auto state = [](const fs::path& p) {
        std::vector<std::string> s = test::index_marks(p);
        s.push_back(test::in(p, {"status", "--porcelain"}).out);
        s.push_back(test::in(p, {"stash", "list", "--format=%H"}).out);
        s.push_back(test::in(p, {"rev-parse", "-q", "--verify", "ORIG_HEAD"}).out);
        s.push_back(test::in(p, {"reflog", "--format=%H %gs", "HEAD", "--"}).out);
        return s;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("qm-stash-bits-apply");
        // git judges an entry under a bit by its recorded file times and identity, which a copy
        // changes: both sides are copies made alike.
        const fs::path origin = dir.path() / "origin", ours = dir.path() / "ours", theirs = dir.path() / "git";
        GitRepo repo(origin / "work");
        repo.write("top", "t\n");
        repo.write("in/a", "a\n");
        repo.write("out/b", "b\n");
        repo.git({"add", "."});
        repo.git({"commit", "-qm", "base"});
        c.before_bits(repo);
        repo.git({"update-index", "--skip-worktree", "top", "out/b"});
        fs::remove(repo.path() / "top");
        repo.write("out/b", "edited under the bit\n");
        c.prepare(repo);
        test::copy_tree(origin, ours);
        test::copy_tree(origin, theirs);
        const auto hooks = test::tree_shape(ours / "work/.git/hooks", false);

        std::vector<std::string> apply{"stash", c.pop ? "pop" : "apply", "-q"};
        if (c.restore_index) apply.push_back("--index");
        const auto git = test::in(theirs / "work", apply);
        const bool conflicted = !test::in(theirs / "work", {"ls-files", "-u"}).out.empty();
        std::string refused;
        {
            test::MergeWatch watch("stash|checkout|reset");
            try {
                if (c.pop) stash_pop((ours / "work").string(), 0);
                else stash_apply((ours / "work").string(), 0, c.restore_index);
            } catch (const AppError& e) {
                refused = e.text();
            }
            const std::string calls = watch.calls();
            EXPECT_EQ(calls.find("stash apply") != std::string::npos, !c.ours) << calls;
            if (c.ours) {
                EXPECT_EQ(calls.find("checkout"), std::string::npos) << calls;
                EXPECT_EQ(calls.find("reset"), std::string::npos) << calls;
            }
        }
        // Read before any status below, which may write the index again (and run the hook). git's
        // apply run by the program writes the index the program holds locked, which the hook is
        // named (and its temporary one beside it by that name): taken out, its runs are git's own,
        // none before it by the writer.
        auto hooks_ran = [&](const fs::path& side) {
            std::string record = temporary_index_unnumbered(test::hooks_ran(side / "work"));
            if (c.ours) return record;
            static const std::regex locked(R"((^|\n)(GIT_INDEX_FILE=[^\n]*|\.git/)index\.lock(?=\n))");
            static const std::regex beside_lock(R"(GIT_INDEX_FILE=[^\n]*/\.git/index\.lock\.stash\.[0-9]+)");
            return std::regex_replace(std::regex_replace(record, locked, ""), beside_lock,
                                      "GIT_INDEX_FILE=.git/index.stash.N");
        };
        EXPECT_EQ(hooks_ran(ours), hooks_ran(theirs));
        EXPECT_EQ(refused.empty(), git.exit_code == 0 || (conflicted && !c.pop)) << refused << " | git: " << git.err;
        EXPECT_EQ(test::tree_shape(ours / "work/.git/hooks", false), hooks);
        EXPECT_EQ(test::tree_shape(ours / "work"), test::tree_shape(theirs / "work"));
        EXPECT_EQ(state(ours / "work"), state(theirs / "work"));
    }
}

// A push into an unmerged index is refused in git's words, nothing stashed or written.
TEST(StashLikeGit, PushIntoAnUnmergedIndexIsRefusedAsGitRefusesIt) {
    TempDir dir("qm-stash-unmerged");
    GitRepo repo(dir.path() / "work");
    repo.commit_file("a", "a\n", "base");
    repo.commit_file("b", "b\n", "more");
    repo.git({"checkout", "-q", "-b", "side"});
    repo.write("a", "side\n");
    repo.commit_file("b", "side\n", "side");
    repo.git({"checkout", "-q", "main"});
    repo.write("a", "main\n");
    repo.commit_file("b", "main\n", "main");
    EXPECT_NE(repo.git_result({"merge", "-q", "side"}).exit_code, 0);
    for (const char* name : {"MERGE_HEAD", "MERGE_MSG", "MERGE_MODE", "AUTO_MERGE"}) fs::remove(repo.path() / ".git" / name);
    repo.write("loose", "untracked\n");
    const auto shape = test::tree_shape(repo.path());
    const auto index = test::index_marks(repo.path());
    const AppError e = app_error_of([&] { auto_stash(repo.path().string(), std::string("kept"), true); });
    EXPECT_EQ(e.kind(), ErrorKind::Git);
    const auto git = test::in(repo.path(), {"stash", "push", "-q", "-u"});
    EXPECT_NE(git.exit_code, 0);
    EXPECT_EQ(e.text(), "git error: " + trimmed(git.out + git.err));
    EXPECT_EQ(test::tree_shape(repo.path()), shape);
    EXPECT_EQ(test::index_marks(repo.path()), index);
    EXPECT_EQ(repo.git_result({"rev-parse", "-q", "--verify", "refs/stash"}).exit_code, 1);
}

// git's push puts the tree back through `git reset --hard`, which makes the folders of each path
// HEAD has whatever stands in their place: a file standing where a tracked folder (a submodule's)
// was, which the stash does not hold (the untracked files not asked for, or the file ignored), is
// lost. The program's push refuses before anything is written, no hook run; git's, on an
// identical copy, loses the file. A file the push takes away with the untracked files is saved
// and comes back with the pop (the table above).
TEST(StashLikeGit, APushWhoseResetWouldReplaceAFileTheStashDoesNotHoldIsRefused) {
    const struct {
        std::string name;
        std::function<void(const GitRepo&)> prepare;
        bool include_untracked;
        std::string words;
    } cases[] = {
        {"a tracked folder whose place an untracked file takes, without the untracked files",
         [](const GitRepo& r) {
             r.commit_file("h/x", "x\n", "a folder");
             fs::remove_all(r.path() / "h");
             r.write("h", "precious\n");
         },
         false, "putting 'h/x' back would replace the file 'h'"},
        {"a file only HEAD has, taken out of the index, whose folder's place an ignored file takes, with the "
         "untracked files, beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("h/x", "x\n", "a folder");
             r.git({"-c", "core.hooksPath=/dev/null", "rm", "-q", "--cached", "h/x"});
             fs::remove_all(r.path() / "h");
             r.write("h", "precious\n");
             r.write(".git/info/exclude", "/h\n");
             recording_hook(r, "post-index-change");
         },
         true, "putting 'h/x' back would replace the file 'h'"},
        {"a submodule whose folder's place an untracked file takes, beside an edit, without the untracked files, "
         "beside a post-index-change hook",
         [](const GitRepo& r) {
             GitRepo sub(r.path() / "m/sub");
             sub.commit_file("s", "one\n", "one");
             r.git({"-c", "core.hooksPath=/dev/null", "add", "m/sub"});
             r.git({"-c", "core.hooksPath=/dev/null", "commit", "-qm", "a submodule"});
             fs::remove_all(r.path() / "m");
             r.write("m", "precious\n");
             r.write("f", "edited\n");
             recording_hook(r, "post-index-change");
         },
         false, "putting 'm/sub' back would replace the file 'm'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("qm-stash-lost");
        const fs::path ours = dir.path() / "ours", theirs = dir.path() / "git";
        const GitRepo repo(ours / "work");
        repo.commit_file("f", "a\n", "base");
        c.prepare(repo);
        test::copy_tree(ours, theirs);
        const auto shape = test::tree_shape(ours / "work");
        const std::string index = test::read_file(ours / "work/.git/index");
        std::string said;
        {
            test::MergeWatch watch("stash");
            try {
                auto_stash((ours / "work").string(), std::string("kept"), c.include_untracked);
            } catch (const AppError& e) {
                said = e.text();
            }
            EXPECT_EQ(watch.calls(), "");
        }
        EXPECT_EQ(said, "git error: cannot stash: " + c.words + ", which the stash does not hold");
        EXPECT_EQ(test::tree_shape(ours / "work"), shape);
        EXPECT_EQ(test::read_file(ours / "work/.git/index"), index);
        EXPECT_EQ(test::in(ours / "work", {"rev-parse", "-q", "--verify", "refs/stash"}).exit_code, 1);
        EXPECT_FALSE(fs::exists(ours / "ran"));

        std::vector<std::string> push{"stash", "push", "-q", "-m", "kept"};
        if (c.include_untracked) push.push_back("-u");
        const auto pushed = test::in(theirs / "work", push);
        EXPECT_EQ(pushed.exit_code, 0) << pushed.err;
        const std::string file = c.words.substr(c.words.rfind(" '") + 2, c.words.size() - c.words.rfind(" '") - 3);
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(theirs / "work" / file))) << file;
    }
}

// Stashes applied (or popped) by the program and, on an identical copy, by `git stash apply` (or
// `pop`), each in a repository with a folder "outside" beside it: where git applies, the work
// tree, the index, the status and the stash list end as git's; where git refuses or leaves
// conflicts, the program does the same; nothing outside the work tree or in the hooks changes.
TEST(StashLikeGit, ApplyAndPopLeaveTheTreeAsGitDoes) {
    const struct {
        std::string name;
        std::function<void(const GitRepo&)> prepare;  // ends with stash@{0} to apply
        bool pop = false;
        bool restore_index = false;
        std::optional<bool> git_applies;  // where set: whether git's own apply is asked (beside a hook it runs)
    } cases[] = {
        // git's apply runs the post-index-change hook each time it writes the index: as it
        // refreshes it, where the tree of the index had to be worked out anew, as its merge lands
        // and as it unstages the changes again (a merge that conflicts leaves them staged, the
        // index as it landed). Restoring the index it runs it as it refreshes it, puts the staged
        // changes in, works their tree out, resets the index to HEAD, lands the merge and puts
        // the restored index in place, and restoring saved untracked files it reads them into an
        // index of its own naming, which that write hands the hook. The writer runs it at the same
        // steps. Staged changes that do not fit the index are refused as git's apply refuses
        // them before its reset, once it wrote the index it refreshed, whatever HEAD names (those
        // that fit an index holding other than HEAD's tree are refused by the writer before
        // anything is written: AnApplyRestoringTheIndexKeepsWhatTheIndexHeldStaged). A stash that
        // merges nothing but where git's writes follow its reads is left to git (below).
        {"an apply of an edit and untracked files beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.write("a", "stashed\n");
             r.write("loose", "untracked\n");
             r.write("u/x", "untracked too\n");
             r.git({"stash", "push", "-q", "-u"});
             r.commit_file("c", "c\n", "later");
             recording_hook(r, "post-index-change");
         },
         false, false, false},
        // Beside changes not staged at paths the stash left alone git's apply of untracked files
        // goes on as in a work tree holding none: the writer's.
        {"a pop of an edit and untracked files beside changes not staged where the stash changed nothing, beside a "
         "post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("keep", "k\n", "base");
             r.commit_file("gone", "g\n", "more");
             r.commit_file("a", "a\n", "and a");
             r.write("a", "stashed\n");
             r.write("loose/u", "untracked\n");
             r.git({"stash", "push", "-q", "-u"});
             index_settled(r.path());
             r.write("keep", "a local edit\n");
             fs::remove(r.path() / "gone");
             recording_hook(r, "post-index-change");
         },
         true, false, false},
        {"an apply with its index of staged, unstaged and untracked changes beside a change not staged where the "
         "stash changed nothing, beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("keep", "k\n", "base");
             r.commit_file("a", "a\n", "more");
             r.commit_file("b", "b\n", "and b");
             r.write("a", "staged\n");
             r.git({"add", "a"});
             r.write("b", "unstaged\n");
             r.write("loose/u", "untracked\n");
             r.git({"stash", "push", "-q", "-u"});
             index_settled(r.path());
             r.write("keep", "a local edit\n");
             recording_hook(r, "post-index-change");
         },
         false, true, false},
        {"an apply with its index of staged and untracked changes that conflicts, beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.commit_file("b", "b\n", "more");
             r.write("a", "staged\n");
             r.git({"add", "a"});
             r.write("b", "unstaged\n");
             r.write("loose/u", "untracked\n");
             r.git({"stash", "push", "-q", "-u"});
             r.commit_file("b", "committed since\n", "conflicting");
             index_settled(r.path());
             recording_hook(r, "post-index-change");
         },
         false, true, false},
        {"an apply with its index of staged and untracked changes refused by a local edit, beside a "
         "post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.commit_file("b", "b\n", "more");
             r.write("a", "staged\n");
             r.git({"add", "a"});
             r.write("b", "unstaged\n");
             r.write("loose/u", "untracked\n");
             r.git({"stash", "push", "-q", "-u"});
             index_settled(r.path());
             r.write("b", "in the way\n");
             recording_hook(r, "post-index-change");
         },
         false, true, false},
        {"a pop of an edit and untracked files refused by a local edit, beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.write("a", "stashed\n");
             r.write("loose/u", "untracked\n");
             r.write("v", "untracked too\n");
             r.git({"stash", "push", "-q", "-u"});
             r.write("v", "in the way of a saved file\n");
             index_settled(r.path());
             r.write("a", "in the way\n");
             recording_hook(r, "post-index-change");
         },
         true, false, false},
        {"an apply of a new file and untracked files refused by an untracked file in its place, beside a "
         "post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.write("n", "new\n");
             r.git({"add", "n"});
             r.write("loose/u", "untracked\n");
             r.git({"stash", "push", "-q", "-u"});
             index_settled(r.path());
             r.write("n", "in the way\n");
             recording_hook(r, "post-index-change");
         },
         false, false, false},
        {"a pop that conflicts beside an untracked file, beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.write("a", "stashed\n");
             r.write("loose", "untracked\n");
             r.git({"stash", "push", "-q", "-u"});
             r.commit_file("a", "committed since\n", "conflicting");
             recording_hook(r, "post-index-change");
         },
         true, false, false},
        {"an apply of a saved untracked hook whose folder is a link to the hooks now, beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.write("a", "stashed\n");
             r.write("d/post-checkout", "#!/bin/sh\necho planted > planted\n");
             r.git({"stash", "push", "-q", "-u"});
             fs::create_symlink(".git/hooks", r.path() / "d");
             recording_hook(r, "post-index-change");
         },
         false, false, false},
        {"an apply with its index beside a post-index-change hook in the folder core.hooksPath names",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.write("a", "staged\n");
             r.git({"add", "a"});
             r.write("b", "new\n");
             r.git({"add", "b"});
             r.git({"stash", "push", "-q"});
             r.commit_file("c", "c\n", "later");
             recording_hook(r, "post-index-change", 0, true, "elsewhere");
         },
         false, true, false},
        {"staged changes that do not fit the index any more, beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.write("a", "staged\n");
             r.git({"add", "a"});
             r.git({"stash", "push", "-q"});
             r.commit_file("a", "committed since\n", "later");
             recording_hook(r, "post-index-change");
         },
         false, true, false},
        {"an apply with its index whose staged change does not fit a change staged since, beside a "
         "post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.write("a", "staged\n");
             r.git({"add", "a"});
             r.git({"stash", "push", "-q"});
             r.write("a", "staged since\n");
             r.git({"add", "a"});
             recording_hook(r, "post-index-change");
         },
         false, true, false},
        {"an apply with its index whose staged change does not fit an index where HEAD names no commit, beside a "
         "post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.write("a", "staged\n");
             r.git({"add", "a"});
             r.write("n", "new\n");
             r.git({"add", "n"});
             r.git({"stash", "push", "-q"});
             r.git({"checkout", "-q", "--orphan", "other"});
             r.git({"rm", "-rfq", "."});
             recording_hook(r, "post-index-change");
         },
         false, true, false},
        {"an apply with its index where HEAD names no commit and the index is empty, beside a post-index-change "
         "hook",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.write("n", "new\n");
             r.git({"add", "n"});
             r.write("n", "new\nand more\n");
             r.git({"stash", "push", "-q"});
             r.git({"checkout", "-q", "--orphan", "other"});
             r.git({"-c", "core.hooksPath=/dev/null", "rm", "-rfq", "."});
             recording_hook(r, "post-index-change");
         },
         false, true, false},
        {"an apply with its index that conflicts where HEAD names no commit, beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.write("n", "new\n");
             r.git({"add", "n"});
             r.write("a", "edited\n");
             r.git({"stash", "push", "-q"});
             r.git({"checkout", "-q", "--orphan", "other"});
             r.git({"-c", "core.hooksPath=/dev/null", "rm", "-rfq", "."});
             recording_hook(r, "post-index-change");
         },
         false, true, false},
        {"an apply with its index of a stash whose index reuses a link to the hooks as a folder where HEAD names no "
         "commit, beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("base", "b\n", "base");
             store_planted_stash(r, "h", PlantedIndex::planted);
             r.git({"checkout", "-q", "--orphan", "other"});
             r.git({"-c", "core.hooksPath=/dev/null", "rm", "-rfq", "."});
             recording_hook(r, "post-index-change");
         },
         false, true, false},
        {"an apply with its index and untracked files whose staged change does not fit a change staged since, "
         "beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.write("a", "staged\n");
             r.git({"add", "a"});
             r.write("u", "untracked\n");
             r.git({"stash", "push", "-q", "-u"});
             r.write("a", "staged since\n");
             r.git({"add", "a"});
             recording_hook(r, "post-index-change");
         },
         false, true, false},
        {"an apply with its index of a stash whose work tree is its base, its staged change not fitting a change "
         "staged since, beside a post-index-change hook and a skip-worktree bit set by hand on an untouched entry",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.commit_file("b", "b\n", "more");
             r.write("a", "staged\n");
             r.git({"add", "a"});
             r.write("a", "a\n");
             r.git({"stash", "push", "-q"});
             r.git({"update-index", "--skip-worktree", "b"});
             r.write("a", "staged since\n");
             r.git({"add", "a"});
             recording_hook(r, "post-index-change");
         },
         false, true, false},
        {"an apply with its index of a stash whose index reuses a link to the hooks as a folder, not fitting a file "
         "staged in its place, beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("base", "b\n", "base");
             store_planted_stash(r, "h", PlantedIndex::planted);
             r.write("h", "staged in its place\n");
             r.git({"add", "h"});
             recording_hook(r, "post-index-change");
         },
         false, true, false},
        {"a pop that conflicts beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.write("a", "stashed\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("a", "committed since\n", "conflicting");
             recording_hook(r, "post-index-change");
         },
         true, false, false},
        {"an apply that conflicts beside clean changes and a staged file, beside a post-index-change hook in the "
         "folder core.hooksPath names",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.commit_file("b", "1\n2\n3\n", "more");
             r.write("a", "stashed\n");
             r.write("b", "one\n2\n3\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("a", "committed since\n", "conflicting");
             r.write("s", "staged\n");
             r.git({"add", "s"});
             recording_hook(r, "post-index-change", 1, true, "elsewhere");
         },
         false, false, false},
        {"a conflict in a folder where a link to the hooks stands now, beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("d/post-checkout", "a\n", "base");
             r.write("d/post-checkout", "#!/bin/sh\necho planted > planted\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("d/post-checkout", "committed since\n", "conflicting");
             fs::remove_all(r.path() / "d");
             fs::create_symlink(".git/hooks", r.path() / "d");
             r.git({"rm", "-q", "--cached", "-r", "d"});
             r.git({"commit", "-qm", "d is a link now"});
             recording_hook(r, "post-index-change");
         },
         false, false, false},
        {"a pop after a commit beside a post-index-change hook in the folder core.hooksPath names",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.commit_file("b", "b\n", "more");
             r.write("a", "stashed\n");
             r.git({"rm", "-q", "b"});
             r.write("n", "new\n");
             r.git({"add", "n"});
             r.git({"stash", "push", "-q"});
             r.commit_file("c", "c\n", "later");
             recording_hook(r, "post-index-change", 0, true, "elsewhere");
         },
         true, false, false},
        {"an apply onto a staged change beside a failing post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.commit_file("b", "b\n", "more");
             r.write("a", "stashed\n");
             r.git({"stash", "push", "-q"});
             r.write("b", "staged since\n");
             r.git({"add", "b"});
             recording_hook(r, "post-index-change", 1);
         },
         false, false, false},
        {"an apply with its index of a stash that staged nothing, beside a post-index-change hook not executable",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.write("a", "stashed\n");
             r.git({"stash", "push", "-q"});
             recording_hook(r, "post-index-change", 0, false);
         },
         false, true, false},
        {"an apply refused by a local edit beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.write("a", "stashed\n");
             r.git({"stash", "push", "-q"});
             r.write("a", "in the way\n");
             recording_hook(r, "post-index-change");
         },
         false, false, false},
        {"an apply refused by a local edit beside a staged change and a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.commit_file("b", "b\n", "more");
             r.write("a", "stashed\n");
             r.git({"stash", "push", "-q"});
             r.write("b", "staged since\n");
             r.git({"add", "b"});
             r.write("a", "in the way\n");
             recording_hook(r, "post-index-change");
         },
         false, false, false},
        // A plain apply moves no ref (git writes AUTO_MERGE outright): beside a
        // reference-transaction hook it is the writer's, and a pop's drop, git's own, runs the hook
        // as git's pop runs it once the apply is done.
        {"a pop beside a reference-transaction hook",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.write("a", "stashed\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("c", "c\n", "later");
             recording_hook(r, "reference-transaction");
         },
         true, false, false},
        {"a pop of two stashes' newer beside a failing reference-transaction hook in the folder core.hooksPath names",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.write("a", "older\n");
             r.git({"stash", "push", "-q"});
             r.write("b", "stashed\n");
             r.write("loose", "untracked\n");
             r.git({"add", "b"});
             r.git({"stash", "push", "-q", "-u"});
             r.commit_file("c", "c\n", "later");
             recording_hook(r, "reference-transaction", 1, true, "elsewhere");
         },
         true, false, false},
        {"a pop beside a reference-transaction hook that is not executable",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.write("a", "stashed\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("c", "c\n", "later");
             recording_hook(r, "reference-transaction", 0, false);
         },
         true, false, false},
        {"an apply that conflicts beside clean changes and untracked files, beside a reference-transaction hook",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.commit_file("b", "1\n2\n3\n", "more");
             r.write("a", "stashed\n");
             r.write("b", "one\n2\n3\n");
             r.write("loose/u", "untracked\n");
             r.git({"stash", "push", "-q", "-u"});
             r.commit_file("a", "committed since\n", "conflicting");
             recording_hook(r, "reference-transaction");
         },
         false, false, false},
        {"a pop that conflicts beside a reference-transaction hook",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.write("a", "stashed\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("a", "committed since\n", "conflicting");
             recording_hook(r, "reference-transaction");
         },
         true, false, false},
        {"a pop of a stash whose tree reuses a link to the hooks as a folder, beside a reference-transaction hook",
         [](const GitRepo& r) {
             r.commit_file("base", "b\n", "base");
             store_planted_stash(r, "h");
             r.commit_file("c", "c\n", "later");
             recording_hook(r, "reference-transaction");
         },
         true, false, false},
        // Restoring the index, git's apply resets it through `git reset` before its merge, which
        // writes the index as HEAD has it and moves ORIG_HEAD and HEAD under the hook (one
        // refusing ORIG_HEAD ends the reset there, and the apply goes on); local edits in the way
        // or conflicts then stop the merge, the refs moved all the same.
        {"an apply restoring the index beside a reference-transaction hook",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.write("a", "staged\n");
             r.git({"add", "a"});
             r.git({"stash", "push", "-q"});
             r.commit_file("c", "c\n", "later");
             test::logging_hook(r, "hooks", "reference-transaction");
         },
         false, true, false},
        {"an apply restoring staged, unstaged and untracked changes after a commit, beside a reference-transaction hook",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.commit_file("b", "b\n", "more");
             r.write("a", "staged\n");
             r.git({"add", "a"});
             r.write("n", "new\n");
             r.git({"add", "n"});
             r.write("b", "unstaged\n");
             r.write("loose/u", "untracked\n");
             r.git({"stash", "push", "-q", "-u"});
             r.commit_file("c", "c\n", "later");
             recording_hook(r, "reference-transaction");
         },
         false, true, false},
        {"an apply restoring the index beside a failing reference-transaction hook in the folder core.hooksPath names",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.write("a", "staged\n");
             r.git({"add", "a"});
             r.write("b", "unstaged\n");
             r.git({"stash", "push", "-q", "-u"});
             recording_hook(r, "reference-transaction", 1, true, "elsewhere");
         },
         false, true, false},
        {"an apply restoring the index beside a reference-transaction hook refusing ORIG_HEAD",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.write("a", "staged\n");
             r.git({"add", "a"});
             r.git({"stash", "push", "-q"});
             r.commit_file("c", "c\n", "later");
             hook_refusing_ref(r, "ORIG_HEAD");
         },
         false, true, false},
        {"an apply restoring the index beside a reference-transaction hook refusing HEAD",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.write("a", "staged\n");
             r.git({"add", "a"});
             r.git({"stash", "push", "-q"});
             r.commit_file("c", "c\n", "later");
             hook_refusing_ref(r, "HEAD");
         },
         false, true, false},
        {"an apply restoring the index refused by a local edit, beside a reference-transaction hook",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.commit_file("b", "b\n", "more");
             r.write("a", "staged\n");
             r.git({"add", "a"});
             r.write("b", "unstaged\n");
             r.git({"stash", "push", "-q"});
             r.write("b", "in the way\n");
             recording_hook(r, "reference-transaction");
         },
         false, true, false},
        {"an apply restoring the index whose merge conflicts, beside a reference-transaction hook",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.commit_file("b", "b\n", "more");
             r.write("a", "staged\n");
             r.git({"add", "a"});
             r.write("b", "unstaged\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("b", "committed since\n", "conflicting");
             recording_hook(r, "reference-transaction");
         },
         false, true, false},
        {"an apply restoring the index of a stash whose tree reuses a link to the hooks as a folder, beside a "
         "reference-transaction hook",
         [](const GitRepo& r) {
             r.commit_file("base", "b\n", "base");
             store_planted_stash(r, "h", PlantedIndex::head_and_a_staged);
             r.commit_file("c", "c\n", "later");
             recording_hook(r, "reference-transaction");
         },
         false, true, false},
        {"an apply with its index of a stash that staged nothing, beside a reference-transaction hook",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.write("a", "edited\n");
             r.git({"stash", "push", "-q"});
             recording_hook(r, "reference-transaction");
         },
         false, true, false},
        // Beside both hooks git's reset runs post-index-change as it writes the index, and only then
        // moves ORIG_HEAD and HEAD, no lock held, before its merge lands.
        {"an apply restoring staged and unstaged changes after a commit, beside reference-transaction and "
         "post-index-change hooks",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.commit_file("b", "b\n", "more");
             r.write("a", "staged\n");
             r.git({"add", "a"});
             r.write("n", "new\n");
             r.git({"add", "n"});
             r.write("b", "unstaged\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("c", "c\n", "later");
             recording_hook(r, "reference-transaction");
             recording_hook(r, "post-index-change");
         },
         false, true, false},
        {"an apply restoring the index beside a failing reference-transaction hook and a post-index-change hook in "
         "the folder core.hooksPath names",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.write("a", "staged\n");
             r.git({"add", "a"});
             r.write("b", "unstaged\n");
             r.git({"stash", "push", "-q"});
             recording_hook(r, "reference-transaction", 1, true, "elsewhere");
             recording_hook(r, "post-index-change", 0, true, "elsewhere");
         },
         false, true, false},
        {"an apply restoring the index beside a post-index-change hook and a reference-transaction hook refusing "
         "ORIG_HEAD",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.write("a", "staged\n");
             r.git({"add", "a"});
             r.git({"stash", "push", "-q"});
             r.commit_file("c", "c\n", "later");
             hook_refusing_ref(r, "ORIG_HEAD");
             recording_hook(r, "post-index-change");
         },
         false, true, false},
        {"an apply restoring the index refused by a local edit, beside reference-transaction and post-index-change "
         "hooks",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.commit_file("b", "b\n", "more");
             r.write("a", "staged\n");
             r.git({"add", "a"});
             r.write("b", "unstaged\n");
             r.git({"stash", "push", "-q"});
             r.write("b", "in the way\n");
             recording_hook(r, "reference-transaction");
             recording_hook(r, "post-index-change");
         },
         false, true, false},
        {"an apply restoring the index of a stash whose tree reuses a link to the hooks as a folder, beside "
         "reference-transaction and post-index-change hooks",
         [](const GitRepo& r) {
             r.commit_file("base", "b\n", "base");
             store_planted_stash(r, "h", PlantedIndex::head_and_a_staged);
             r.commit_file("c", "c\n", "later");
             recording_hook(r, "reference-transaction");
             recording_hook(r, "post-index-change");
         },
         false, true, false},
        // A stash whose work tree is its base merges nothing: beside a post-index-change hook
        // git's apply then writes the index once, as it refreshes it, where that refresh changes
        // no entry and the index's tree is known; where the refresh changes an entry (one whose
        // times moved) or the tree is worked out anew, its merge and its unstaging write it again.
        {"an apply of untracked files alone beside a post-index-change hook, every entry as the index records it",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.commit_file("d/b", "b\n", "more");
             r.write("loose/u", "untracked\n");
             r.write("v", "untracked too\n");
             r.git({"stash", "push", "-q", "-u"});
             files_dated_back(r);
             recording_hook(r, "post-index-change");
         },
         false, false, false},
        // An entry recorded as dated no earlier than the index is racily clean: git's refresh reads
        // its file again and finds it unchanged, which changes no entry.
        {"an apply of untracked files alone beside a post-index-change hook, an entry dated later than the index "
         "as the index records it",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.commit_file("d/b", "b\n", "more");
             r.write("loose/u", "untracked\n");
             r.git({"stash", "push", "-q", "-u"});
             files_dated_back(r);
             fs::last_write_time(r.path() / "a", fs::file_time_type::clock::now() + std::chrono::hours(1));
             r.git({"-c", "core.hooksPath=/dev/null", "update-index", "-q", "--refresh"});
             recording_hook(r, "post-index-change");
         },
         false, false, false},
        {"a pop of a staged change the work tree undid, beside a post-index-change hook, every entry as the index "
         "records it",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.write("a", "staged\n");
             r.git({"add", "a"});
             r.write("a", "a\n");
             r.git({"stash", "push", "-q"});
             files_dated_back(r);
             recording_hook(r, "post-index-change");
         },
         true, false, false},
        {"an apply with its index of a staged change the work tree undid, beside a post-index-change hook, every "
         "entry as the index records it",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.write("a", "staged\n");
             r.git({"add", "a"});
             r.write("a", "a\n");
             r.git({"stash", "push", "-q"});
             files_dated_back(r);
             recording_hook(r, "post-index-change");
         },
         false, true, false},
        {"an apply with its index of a staged change the work tree undid, beside a post-index-change hook, an entry "
         "whose times moved",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.commit_file("b", "b\n", "more");
             r.write("a", "staged\n");
             r.git({"add", "a"});
             r.write("a", "a\n");
             r.git({"stash", "push", "-q"});
             files_dated_back(r);
             fs::last_write_time(r.path() / "b", fs::file_time_type::clock::now() - std::chrono::minutes(30));
             recording_hook(r, "post-index-change");
         },
         false, true, false},
        {"an apply with its index of a stash on its base whose index reuses a link to the hooks as a folder, beside "
         "a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("base", "b\n", "base");
             store_planted_index_on_base(r);
             files_dated_back(r);
             recording_hook(r, "post-index-change");
         },
         false, true, false},
        {"an apply of untracked files alone beside a post-index-change hook, an entry whose times moved",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.write("u", "untracked\n");
             r.git({"stash", "push", "-q", "-u"});
             files_dated_back(r);
             fs::last_write_time(r.path() / "a", fs::file_time_type::clock::now() - std::chrono::minutes(30));
             recording_hook(r, "post-index-change");
         },
         false, false, false},
        {"a pop of a staged change the work tree undid, beside a post-index-change hook, an entry whose times moved",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.commit_file("b", "b\n", "more");
             r.write("a", "staged\n");
             r.git({"add", "a"});
             r.write("a", "a\n");
             r.git({"stash", "push", "-q"});
             files_dated_back(r);
             fs::last_write_time(r.path() / "b", fs::file_time_type::clock::now() - std::chrono::minutes(30));
             recording_hook(r, "post-index-change");
         },
         true, false, false},
        {"an apply of untracked files alone beside a post-index-change hook, the index's tree to be worked out anew",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.write("u", "untracked\n");
             r.git({"stash", "push", "-q", "-u"});
             r.write("z", "staged a while\n");
             r.git({"add", "z"});
             r.git({"rm", "-q", "--cached", "z"});
             fs::remove(r.path() / "z");
             files_dated_back(r);
             recording_hook(r, "post-index-change");
         },
         false, false, false},
        {"an apply on its base of a saved untracked hook whose folder is a link to the hooks now, beside a "
         "post-index-change hook, an entry whose times moved",
         [](const GitRepo& r) {
             r.commit_file("base", "b\n", "base");
             r.write("h/post-checkout", "#!/bin/sh\necho planted > planted\n");
             r.git({"stash", "push", "-q", "-u"});
             fs::create_symlink(".git/hooks", r.path() / "h");
             files_dated_back(r);
             fs::last_write_time(r.path() / "base", fs::file_time_type::clock::now() - std::chrono::minutes(30));
             recording_hook(r, "post-index-change");
         },
         false, false, false},
        {"an apply on its base of a saved untracked hook whose folder is a link to the hooks now, beside a "
         "post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("base", "b\n", "base");
             r.write("h/post-checkout", "#!/bin/sh\necho planted > planted\n");
             r.git({"stash", "push", "-q", "-u"});
             fs::create_symlink(".git/hooks", r.path() / "h");
             files_dated_back(r);
             recording_hook(r, "post-index-change");
         },
         false, false, false},
        {"a pop of a stash whose folder is a link to the hooks after a commit, beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("base", "b\n", "base");
             r.write("d/post-checkout", "#!/bin/sh\necho planted > planted\n");
             r.git({"add", "d/post-checkout"});
             r.git({"stash", "push", "-q"});
             r.commit_file("other", "o\n", "later");
             fs::create_symlink(".git/hooks", r.path() / "d");
             recording_hook(r, "post-index-change");
         },
         true, false, false},
        {"a pop of a stash whose tree reuses a link to the hooks as a folder, beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("base", "b\n", "base");
             store_planted_stash(r, "h");
             r.commit_file("c", "c\n", "later");
             recording_hook(r, "post-index-change");
         },
         true, false, false},
        {"an apply with its index of a stash holding untracked files, beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.write("a", "staged\n");
             r.git({"add", "a"});
             r.write("u", "untracked\n");
             r.git({"stash", "push", "-q", "-u"});
             r.commit_file("c", "c\n", "later");
             recording_hook(r, "post-index-change");
         },
         false, true, false},
        {"an apply of saved untracked files reusing a link to the hooks as a folder, beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("base", "b\n", "base");
             store_planted_untracked_stash(r, "base");
             r.commit_file("c", "c\n", "later");
             recording_hook(r, "post-index-change");
         },
         false, false, false},
        {"an apply with its index of a stash whose index reuses a link to the hooks as a folder, beside a "
         "post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("base", "b\n", "base");
             store_planted_stash(r, "h", PlantedIndex::planted);
             r.commit_file("c", "c\n", "later");
             recording_hook(r, "post-index-change");
         },
         false, true, false},
        {"edits, a staged new file, a deletion and untracked files on the commit stashed from",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.commit_file("d/b", "b\n", "more");
             r.write("a", "edited\n");
             r.write("d/new", "new\n");
             r.git({"add", "d/new"});
             r.git({"rm", "-q", "d/b"});
             r.write("loose/u", "untracked\n");
             r.git({"stash", "push", "-q", "-u"});
         },
         true},
        {"a stash applied after a commit that changed other files",
         [](const GitRepo& r) {
             r.commit_file("a", "1\n2\n3\n4\n5\n6\n", "base");
             r.commit_file("b", "b\n", "more");
             r.write("a", "one\n2\n3\n4\n5\n6\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("a", "1\n2\n3\n4\n5\nsix\n", "later");
             r.commit_file("c", "c\n", "a new file");
             r.write("b", "local edit elsewhere\n");
         },
         true},
        {"a stashed file's folder replaced by a link to a folder outside",
         [](const GitRepo& r) {
             r.commit_file("d/keep", "1\n", "base");
             r.write("d/keep", "stashed\n");
             r.git({"stash", "push", "-q"});
             fs::remove_all(r.path() / "d");
             fs::create_symlink("../outside", r.path() / "d");
         }},
        {"a stashed untracked file's folder where a link to a folder outside stands",
         [](const GitRepo& r) {
             r.commit_file("base", "b\n", "base");
             r.write("new/keep", "untracked\n");
             r.git({"stash", "push", "-q", "-u"});
             fs::create_symlink("../outside", r.path() / "new");
         },
         true},
        {"a stash whose folder is a link to the hooks after a commit",
         [](const GitRepo& r) {
             r.commit_file("base", "b\n", "base");
             r.write("d/post-checkout", "#!/bin/sh\necho planted > planted\n");
             r.git({"add", "d/post-checkout"});
             r.git({"stash", "push", "-q"});
             r.commit_file("other", "o\n", "later");
             fs::create_symlink(".git/hooks", r.path() / "d");
         },
         true},
        {"a commit since that conflicts",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.write("a", "stashed\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("a", "committed since\n", "conflicting");
         },
         true},
        {"a conflict beside clean changes, an untracked file and the diff3 style",
         [](const GitRepo& r) {
             r.git({"config", "merge.conflictStyle", "diff3"});
             r.commit_file("a", "a\n", "base");
             r.commit_file("b", "1\n2\n3\n", "more");
             r.write("a", "stashed\n");
             r.write("b", "one\n2\n3\n");
             r.write("loose", "untracked\n");
             r.git({"stash", "push", "-q", "-u"});
             r.commit_file("a", "committed since\n", "conflicting");
             r.commit_file("b", "1\n2\nthree\n", "fits");
         },
         true},
        {"a stashed edit of a file deleted since, and one added on both sides",
         [](const GitRepo& r) {
             r.commit_file("gone", "g\n", "base");
             r.write("gone", "stashed edit\n");
             r.write("both", "stashed\n");
             r.git({"add", "both"});
             r.git({"stash", "push", "-q"});
             r.git({"rm", "-q", "gone"});
             r.commit_file("both", "committed\n", "delete and add");
         }},
        {"a conflict in a folder where a link to the hooks stands now",
         [](const GitRepo& r) {
             r.commit_file("d/post-checkout", "a\n", "base");
             r.write("d/post-checkout", "#!/bin/sh\necho planted > planted\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("d/post-checkout", "committed since\n", "conflicting");
             fs::remove_all(r.path() / "d");
             fs::create_symlink(".git/hooks", r.path() / "d");
             r.git({"rm", "-q", "--cached", "-r", "d"});
             r.git({"commit", "-qm", "d is a link now"});
         }},
        {"a local edit in the way",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.write("a", "stashed\n");
             r.git({"stash", "push", "-q"});
             r.write("a", "in the way\n");
         },
         true},
        {"an untracked file in the way of a stashed new file",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.write("n", "new\n");
             r.git({"add", "n"});
             r.git({"stash", "push", "-q"});
             r.commit_file("b", "b\n", "later");
             r.write("n", "untracked in the way\n");
         }},
        {"the staged changes restored",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.commit_file("b", "b\n", "more");
             r.write("a", "staged\n");
             r.git({"add", "a"});
             r.write("b", "unstaged\n");
             r.git({"stash", "push", "-q"});
         },
         false, true},
        {"a stash applied on its base whose tree reuses a link to the hooks as a folder",
         [](const GitRepo& r) {
             r.commit_file("base", "b\n", "base");
             store_planted_stash(r, "h");
         }},
        {"the staged changes restored, a local edit in the way of the rest",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.commit_file("b", "b\n", "more");
             r.write("a", "staged\n");
             r.git({"add", "a"});
             r.write("b", "unstaged\n");
             r.git({"stash", "push", "-q"});
             r.write("b", "in the way\n");
         },
         false, true},
        {"staged changes restored onto an index that moved on",
         [](const GitRepo& r) {
             r.commit_file("a", "1\n2\n3\n4\n5\n6\n", "base");
             r.write("a", "one\n2\n3\n4\n5\n6\n");
             r.git({"add", "a"});
             r.write("a", "one\n2\n3\n4\n5\nsix and more\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("a", "1\n2\n3\nfour\n5\n6\n", "later");
         },
         false, true},
        {"staged changes that do not fit the index any more",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.write("a", "staged\n");
             r.git({"add", "a"});
             r.git({"stash", "push", "-q"});
             r.commit_file("a", "committed since\n", "later");
         },
         false, true},
        {"a stash without staged changes applied with its index",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.write("a", "edited\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("c", "c\n", "later");
         },
         false, true},
        // git checks the saved untracked files out of an index of their own, which gives the
        // attributes first: a saved .gitattributes converts the files it names as they land,
        // those before it in the index's order and itself too, each by the line endings and text
        // detection git's checkout gives it. The attribute file of a folder with none
        // in the work tree is the saved one, and one standing there is the work tree's (the saved
        // one then left, named). The writer lands them so.
        {"a pop of saved untracked files beside their own .gitattributes under core.eol crlf",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.git({"config", "core.eol", "crlf"});
             r.write(".gitattributes", "* text=auto\n*.keep -text\n*.id ident\n");
             r.write("n.id", "no keyword\n");
             r.write("+first", "before it\nin order\n");
             r.write("x.txt", "one\ntwo\n");
             r.write("mixed", "a\r\nb\n");
             r.write("lonecr", "a\rb\n");
             r.write("nul", std::string("a\0b\n", 4));
             r.write("del", "a\x7f\n");
             r.write("eof", "a\nb\n\x1a");
             r.write("high", "caf\xc3\xa9\n\xff\xfe\n");
             r.write("empty", "");
             r.write("k.keep", "a\nb\n");
             r.write("sub/deep", "c\nd\n");
             r.write("a", "stashed\n");
             r.git({"stash", "push", "-q", "-u"});
         },
         true, false, false},
        {"an apply of saved untracked files under their folder's own .gitattributes beside HEAD's, under "
         "core.autocrlf true",
         [](const GitRepo& r) {
             r.commit_file(".gitattributes", "*.txt -text\n* eol=lf\n", "base");
             r.git({"config", "core.autocrlf", "true"});
             r.write("sub/.gitattributes", "*.txt text eol=crlf\n/only text\n");
             r.write("sub/a.txt", "a\nb\n");
             r.write("sub/+b.txt", "b\nc\n");
             r.write("sub/only", "o\n");
             r.write("sub/deeper/only", "d\n");
             r.write("sub/plain", "p\n");
             r.write("top.txt", "t\n");
             r.write("other", "u\n");
             r.git({"stash", "push", "-q", "-u"});
             r.commit_file("c", "c\n", "later");
         },
         false, false, false},
        {"a pop of saved untracked files whose .gitattributes gives the older crlf and eol alone, under "
         "core.autocrlf input",
         [](const GitRepo& r) {
             r.commit_file("base", "b\n", "base");
             r.git({"config", "core.autocrlf", "input"});
             r.write(".gitattributes",
                     "a crlf\nb -crlf\nc crlf=input\nd text eol=crlf\ne eol=crlf\nf binary\ng text\nh text=auto "
                     "eol=crlf\ni -text eol=crlf\n");
             for (const char* f : {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}) r.write(f, "l1\nl2\n");
             r.git({"stash", "push", "-q", "-u"});
         },
         true, false, false},
        // A value spelt "set" or "unset" (`text=set`) is a value to git, which its check-attr
        // prints as it prints the states: for text and crlf one git does not know, as if none
        // were given, an eol beside it still counting.
        {"a pop of saved untracked files whose .gitattributes gives text or crlf the value set or unset, under "
         "core.eol crlf",
         [](const GitRepo& r) {
             r.commit_file("base", "b\n", "base");
             r.git({"config", "core.eol", "crlf"});
             r.write(".gitattributes",
                     "a text=set\nb text=unset eol=crlf\nc crlf=set\nd crlf=unset eol=crlf\ne text eol=unset\n"
                     "f -text\ng text\nh text=set eol=crlf\n");
             for (const char* f : {"a", "b", "c", "d", "e", "f", "g", "h"}) r.write(f, "l1\nl2\n");
             r.git({"stash", "push", "-q", "-u"});
         },
         true, false, false},
        {"an apply of saved untracked files whose .gitattributes gives text or crlf the value unset, under "
         "core.autocrlf true",
         [](const GitRepo& r) {
             r.commit_file("base", "b\n", "base");
             r.git({"config", "core.autocrlf", "true"});
             r.write(".gitattributes", "a text=unset\nb crlf=unset\nc -text\nd text=set\n");
             for (const char* f : {"a", "b", "c", "d"}) r.write(f, "l1\nl2\n");
             r.git({"stash", "push", "-q", "-u"});
         },
         false, false, false},
        {"a pop of saved untracked files beside info/attributes and core.attributesFile",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             test::write_file(r.path().parent_path().parent_path() / "user-attributes", "*.md eol=crlf\n*.txt eol=lf\nw text\n");
             r.git({"config", "core.attributesFile", (r.path().parent_path().parent_path() / "user-attributes").string()});
             fs::create_directories(r.path() / ".git/info");
             test::write_file(r.path() / ".git/info/attributes", "x.txt -text\n");
             r.write(".gitattributes", "* text eol=crlf\n*.md -text\n");
             r.write("x.txt", "x\n");
             r.write("y.txt", "y\n");
             r.write("z.md", "z\n");
             r.write("w", "w\n");
             r.git({"stash", "push", "-q", "-u"});
         },
         true, false, false},
        {"an apply of saved untracked files whose .gitattributes finds one of the work tree's in its place",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.write(".gitattributes", "* text eol=crlf\n");
             r.write("x", "a\nb\n");
             r.write("sub/.gitattributes", "* text eol=crlf\n");
             r.write("sub/y", "a\nb\n");
             r.git({"stash", "push", "-q", "-u"});
             r.write(".gitattributes", "* -text\n");
         },
         false, false, false},
        // Without a saved one the work tree's attribute files give them, or, where a folder has
        // none, nothing: git's index of the saved files holds no other, the repository's
        // index's are not read.
        {"an apply of a saved untracked file where HEAD's .gitattributes is deleted in the work tree",
         [](const GitRepo& r) {
             r.commit_file(".gitattributes", "* eol=crlf\n", "base");
             r.write("u", "a\nb\n");
             r.git({"stash", "push", "-q", "-u"});
             fs::remove(r.path() / ".gitattributes");
         },
         false, false, false},
        {"an apply of a saved untracked file where HEAD's .gitattributes is edited in the work tree",
         [](const GitRepo& r) {
             r.commit_file(".gitattributes", "* eol=crlf\n", "base");
             r.write("u", "a\nb\n");
             r.git({"stash", "push", "-q", "-u"});
             r.write(".gitattributes", "*.c ident\n");
         },
         false, false, false},
        {"a pop of saved untracked files and their .gitattributes beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.write(".gitattributes", "* text eol=crlf\n");
             r.write("x", "a\nb\n");
             r.write("a", "stashed\n");
             r.git({"stash", "push", "-q", "-u"});
             recording_hook(r, "post-index-change");
         },
         true, false, false},
        // git's merge converts the files it lands by the attributes of the index it lands, the
        // work tree's file read only where that index has none; with a .gitattributes edited in
        // the work tree and not staged that reading is git's own apply's (one deleted there
        // leaves the index's, which the writer reads too).
        {"an apply of a new file staged beside a .gitattributes edited in the work tree to unset text",
         [](const GitRepo& r) {
             r.commit_file(".gitattributes", "*.txt text eol=crlf\n", "base");
             r.write("new.txt", "n\nm\n");
             r.git({"add", "new.txt"});
             r.git({"stash", "push", "-q"});
             index_settled(r.path());
             r.write(".gitattributes", "*.txt -text\n");
         },
         false, false, true},
        {"a pop of an edit and a new file staged beside a .gitattributes edited in the work tree to give eol=crlf, "
         "under core.autocrlf input",
         [](const GitRepo& r) {
             r.git({"config", "core.autocrlf", "input"});
             r.commit_file(".gitattributes", "*.c ident\n", "base");
             r.commit_file("e.txt", "e\n", "more");
             r.write("e.txt", "e\nedited\n");
             r.write("new.txt", "n\nm\n");
             r.git({"add", "new.txt"});
             r.git({"stash", "push", "-q"});
             index_settled(r.path());
             r.write(".gitattributes", "*.c ident\n*.txt eol=crlf\n");
         },
         true, false, true},
        {"an apply of a new file staged where HEAD's .gitattributes is deleted in the work tree",
         [](const GitRepo& r) {
             r.commit_file(".gitattributes", "*.txt text eol=crlf\n", "base");
             r.write("new.txt", "n\nm\n");
             r.git({"add", "new.txt"});
             r.git({"stash", "push", "-q"});
             fs::remove(r.path() / ".gitattributes");
         },
         false, false, false},
        // A file the merge lands in another character set, or under a filter driver, is written
        // by the writer, git converting it, clean merges and conflicts alike.
        {"an apply of an edit and a new file staged in a working-tree-encoding",
         [](const GitRepo& r) {
             r.commit_file(".gitattributes", "*.txt working-tree-encoding=UTF-16LE\n", "base");
             r.commit_file("e.txt", std::string("a\0\n\0", 4), "more");
             r.write("e.txt", std::string("a\0b\0\n\0", 6));
             r.write("n.txt", std::string("n\0\n\0", 4));
             r.git({"add", "n.txt"});
             r.git({"stash", "push", "-q"});
         },
         false, false, false},
        {"an apply of edits to files in other character sets and under a filter driver, HEAD moved on",
         [](const GitRepo& r) {
             commit_encoded_files(r, {"one", "two", "three"});
             write_encoded_files(r, {"one", "stashed", "three"});
             r.git({"stash", "push", "-q"});
             r.commit_file("c", "c\n", "later");
         },
         false, false, false},
        {"a pop of edits and new files staged in other character sets and under a filter driver",
         [](const GitRepo& r) {
             commit_encoded_files(r, {"one", "two", "three"});
             write_encoded_files(r, {"one", "stashed", "three"});
             write_encoded_files(r, {"new"}, "b");
             r.git({"add", "."});
             write_encoded_files(r, {"new", "and not staged"}, "b");
             r.git({"stash", "push", "-q"});
         },
         true, false, false},
        {"an apply whose merge conflicts in files in other character sets and under a filter driver",
         [](const GitRepo& r) {
             commit_encoded_files(r, {"one", "two", "three"});
             write_encoded_files(r, {"one", "stashed", "three"});
             r.git({"stash", "push", "-q"});
             write_encoded_files(r, {"one", "upstream", "three"});
             r.git({"commit", "-qam", "upstream"});
         },
         false, false, false},
        {"a pop whose merge conflicts in files in other character sets and under a filter driver",
         [](const GitRepo& r) {
             commit_encoded_files(r, {"one", "two", "three"});
             write_encoded_files(r, {"one", "stashed", "three"});
             r.git({"stash", "push", "-q"});
             write_encoded_files(r, {"one", "upstream", "three"});
             r.git({"commit", "-qam", "upstream"});
         },
         true, false, false},
        {"an apply restoring the index of edits staged in other character sets, HEAD moved on",
         [](const GitRepo& r) {
             commit_encoded_files(r, {"one", "two", "three"});
             write_encoded_files(r, {"one", "staged", "three"});
             r.git({"add", "."});
             write_encoded_files(r, {"one", "staged", "three", "and not"});
             r.git({"stash", "push", "-q"});
             r.commit_file("c", "c\n", "later");
         },
         false, true, false},
        // git's merge reads the attributes of the index it lands first: one deleted in the work
        // tree still gives its files their character set there, where git's conversion of a file
        // reads the work tree's attribute files alone. Such an apply is git's.
        {"an apply of an edit in a working-tree-encoding where HEAD's .gitattributes is deleted in the work tree",
         [](const GitRepo& r) {
             commit_encoded_files(r, {"one", "two"});
             write_encoded_files(r, {"one", "stashed"});
             r.git({"stash", "push", "-q"});
             fs::remove(r.path() / ".gitattributes");
         },
         false, false, true},
        // A working-tree-encoding the repository's attributes give a saved untracked file is
        // git's to convert (with its byte order marks), a saved .gitattributes or none.
        {"a pop of saved untracked files given a working-tree-encoding by HEAD's .gitattributes, beside an edit",
         [](const GitRepo& r) {
             r.commit_file(".gitattributes", "*.txt working-tree-encoding=UTF-16\n*.x working-tree-encoding=ISO-8859-1 "
                                             "eol=crlf\n*.le working-tree-encoding=UTF-16LE\n", "base");
             r.commit_file("a", "a\n", "more");
             r.write("u.txt", std::string("\xff\xfeh\0i\0\n\0", 8));
             r.write("v.x", "caf\xe9\n");
             r.write("w.le", std::string("l\0e\0\n\0", 6));
             r.write("a", "stashed\n");
             r.git({"stash", "push", "-q", "-u"});
         },
         true, false, true},
        // Saved untracked files given another character set by a .gitattributes the stash's own
        // changes write are checked out by git reading the work tree's attribute files alone, as
        // the writer has git convert them once the merge wrote that file.
        {"an apply of a saved untracked file given a working-tree-encoding by a stashed edit of HEAD's "
         ".gitattributes",
         [](const GitRepo& r) {
             r.commit_file(".gitattributes", "*.c ident\n", "base");
             r.write(".gitattributes", "*.c ident\n*.txt working-tree-encoding=UTF-16LE\n");
             r.write("u.txt", std::string("u\0\n\0", 4));
             r.git({"stash", "push", "-q", "-u"});
         },
         false, false, false},
        {"a pop of saved untracked files in other character sets and under a filter driver, given them by a "
         "stashed edit of HEAD's .gitattributes, beside edits",
         [](const GitRepo& r) {
             r.git({"config", "filter.up.smudge", "tr a-z A-Z"});
             r.git({"config", "filter.up.clean", "tr A-Z a-z"});
             r.commit_file(".gitattributes", "*.c ident\n", "base");
             r.commit_file("a", "a\n", "more");
             r.write(".gitattributes", std::string("*.c ident\n") + kEncodedAttributes);
             write_encoded_files(r, {"saved", "untracked"}, "u");
             write_encoded_files(r, {"in a folder"}, "sub/v");
             r.write("a", "stashed\n");
             r.git({"stash", "push", "-q", "-u"});
             r.commit_file("c", "c\n", "later");
         },
         true, false, false},
        // What needs an outside program (a filter driver's smudge step, another encoding), an
        // ident keyword to expand, or a stash whose own changes write a .gitattributes the files
        // would then be converted by stay git's.
        {"an apply of saved untracked files whose .gitattributes names a filter driver",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.git({"config", "filter.up.smudge", "tr a-z A-Z"});
             r.write(".gitattributes", "x filter=up\n");
             r.write("x", "abc\n");
             r.git({"stash", "push", "-q", "-u"});
         },
         false, false, true},
        {"an apply of saved untracked files whose .gitattributes names a working-tree-encoding",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.write(".gitattributes", "x working-tree-encoding=UTF-16LE\n");
             r.write("x", std::string("a\0b\0", 4));
             r.git({"stash", "push", "-q", "-u"});
         },
         false, false, true},
        {"an apply of saved untracked files whose .gitattributes asks for ident, beside an edit",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.write(".gitattributes", "*.c ident\nd.c ident text eol=crlf\n");
             r.write("a.c", "$Id$\n$Id: old $\n$Id: two words $\n$Id:abc$ and $Id$ $Id\n$Id: unclosed\n$Id");
             r.write("b.c", "no keyword\n");
             r.write("c.c", "$Id: x\n$ tail $Id$\n");
             r.write("d.c", "$Id$\nline\n");
             r.write("e.h", "$Id$\n");
             r.write("a", "stashed\n");
             r.git({"stash", "push", "-q", "-u"});
         },
         false, false, true},
        {"an apply of saved untracked files beside a stashed edit of HEAD's .gitattributes",
         [](const GitRepo& r) {
             r.commit_file(".gitattributes", "* -text\n", "base");
             r.write(".gitattributes", "* text eol=crlf\n");
             r.write("sub/.gitattributes", "*.c ident\n");
             r.write("sub/x.c", "$Id$\n");
             r.git({"stash", "push", "-q", "-u"});
         },
         false, false, true},
        // A file kept beside a folder or a file of another type at its path is moved aside to
        // "<path>~<side>", the side named as git's apply names it ("Updated upstream" for HEAD's,
        // "Stashed changes" for the stash's), and past a path of that name already taken.
        {"a stashed edit of a file where HEAD has a folder now",
         [](const GitRepo& r) {
             r.commit_file("f", "f\n", "base");
             r.write("f", "stashed\n");
             r.git({"stash", "push", "-q"});
             r.git({"rm", "-q", "f"});
             r.commit_file("f/x", "x\n", "f is a folder");
         }},
        {"a stashed edit of a file where HEAD has a folder now, popped",
         [](const GitRepo& r) {
             r.commit_file("f", "f\n", "base");
             r.write("f", "stashed\n");
             r.git({"stash", "push", "-q"});
             r.git({"rm", "-q", "f"});
             r.commit_file("f/x", "x\n", "f is a folder");
         },
         true},
        {"a stashed edit of a file where HEAD has a folder now, beside a file of the moved name",
         [](const GitRepo& r) {
             r.commit_file("f", "f\n", "base");
             r.commit_file("f~Stashed changes", "taken\n", "the name taken");
             r.write("f", "stashed\n");
             r.git({"stash", "push", "-q"});
             r.git({"rm", "-q", "f"});
             r.commit_file("f/x", "x\n", "f is a folder");
         }},
        {"a stashed edit in a folder where HEAD has an edited file now",
         [](const GitRepo& r) {
             r.commit_file("d/x", "x\n", "base");
             r.write("d/x", "stashed\n");
             r.git({"stash", "push", "-q"});
             r.git({"rm", "-q", "-r", "d"});
             r.commit_file("d", "a file\n", "d is a file");
         }},
        {"a stashed folder in place of a file HEAD edited since",
         [](const GitRepo& r) {
             r.commit_file("f", "f\n", "base");
             r.git({"rm", "-q", "f"});
             r.write("f/x", "x\n");
             r.git({"add", "f/x"});
             r.git({"stash", "push", "-q"});
             r.commit_file("f", "committed since\n", "edited");
         }},
        {"a stashed link in place of a file HEAD edited since",
         [](const GitRepo& r) {
             r.commit_file("f", "f\n", "base");
             fs::remove(r.path() / "f");
             fs::create_symlink("elsewhere", r.path() / "f");
             r.git({"stash", "push", "-q"});
             r.commit_file("f", "committed since\n", "edited");
         }},
        {"a stashed edit of a file where HEAD has a link now",
         [](const GitRepo& r) {
             r.commit_file("f", "f\n", "base");
             r.write("f", "stashed\n");
             r.git({"stash", "push", "-q"});
             fs::remove(r.path() / "f");
             fs::create_symlink("elsewhere", r.path() / "f");
             r.git({"add", "f"});
             r.git({"commit", "-qm", "f is a link"});
         }},
        {"the staged changes restored beside a stashed edit of a file where HEAD has a folder now",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.commit_file("f", "f\n", "more");
             r.write("a", "staged\n");
             r.git({"add", "a"});
             r.write("f", "stashed\n");
             r.git({"stash", "push", "-q"});
             r.git({"rm", "-q", "f"});
             r.commit_file("f/x", "x\n", "f is a folder");
         },
         false, true},
        {"the staged changes restored beside a stashed edit in a folder where HEAD has a file now",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.commit_file("d/x", "x\n", "more");
             r.write("a", "staged\n");
             r.git({"add", "a"});
             r.write("d/x", "stashed\n");
             r.git({"stash", "push", "-q"});
             r.git({"rm", "-q", "-r", "d"});
             r.commit_file("d", "a file\n", "d is a file");
         },
         false, true},
    };
    auto in = [](const fs::path& p, const std::vector<std::string>& args) {
        std::vector<std::string> argv{"git"};
        argv.insert(argv.end(), args.begin(), args.end());
        return test::run_command(argv, p);
    };
    auto state = [&](const fs::path& p) {
        return std::vector<std::string>{in(p, {"ls-files", "-s"}).out, in(p, {"status", "--porcelain"}).out,
                                        in(p, {"stash", "list", "--format=%H"}).out,
                                        in(p, {"rev-parse", "-q", "--verify", "ORIG_HEAD"}).out,
                                        in(p, {"rev-parse", "-q", "--verify", "AUTO_MERGE"}).out,
                                        in(p, {"reflog", "--format=%H %gs", "HEAD", "--"}).out};
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("qm-stash-apply-like-git");
        const fs::path ours = dir.path() / "ours", theirs = dir.path() / "git";
        fs::create_directories(ours / "outside");
        test::write_file(ours / "outside" / "keep", "mine\n");
        GitRepo repo(ours / "work");
        c.prepare(repo);
        test::copy_tree(ours, theirs);
        const auto outside = test::tree_shape(ours / "outside");
        const auto hooks = test::tree_shape(ours / "work/.git/hooks", false);

        std::vector<std::string> args{"stash", c.pop ? "pop" : "apply", "-q"};
        if (c.restore_index) args.push_back("--index");
        const auto git = in(theirs / "work", args);
        std::string refused;
        {
            test::MergeWatch watch("stash");
            try {
                if (c.pop) stash_pop((ours / "work").string(), 0);
                else stash_apply((ours / "work").string(), 0, c.restore_index);
            } catch (const AppError& e) {
                refused = e.text();
            }
            if (c.git_applies)
                EXPECT_EQ(watch.calls().find("stash apply") != std::string::npos, *c.git_applies) << watch.calls();
        }
        // Read before any status below, which may write the index again (and run the hook) where
        // its entries are as new as the index itself.
        EXPECT_EQ(temporary_index_unnumbered(test::hooks_ran(ours / "work")),
                  temporary_index_unnumbered(test::hooks_ran(theirs / "work")));
        const bool conflicted = !in(theirs / "work", {"ls-files", "-u"}).out.empty();
        EXPECT_EQ(refused.empty(), git.exit_code == 0 || (conflicted && !c.pop)) << refused << " | git: " << git.err;
        EXPECT_EQ(test::tree_shape(ours / "outside"), outside);
        EXPECT_EQ(test::tree_shape(ours / "work/.git/hooks", false), hooks);
        EXPECT_EQ(test::tree_shape(ours / "work"), test::tree_shape(theirs / "work"));
        EXPECT_EQ(state(ours / "work"), state(theirs / "work"));
    }
}

// An apply restoring the index onto staged changes of the index's own (a new file staged, then
// edited; an edit staged): git's reset before its merge takes them away (a staged version the
// work tree no longer holds lost) and its merge then refuses the apply. Without a hook and
// beside a reference-transaction hook the program keeps them staged and applies the stash,
// moving ORIG_HEAD and HEAD as git's reset does and keeping the stash; beside a
// post-index-change hook, whose runs git's apply would end in that loss, it refuses the apply
// before anything is written, naming the paths staged: the index, the files, the refs and the
// stash as they were, no hook run.
TEST(StashLikeGit, AnApplyRestoringTheIndexKeepsWhatTheIndexHeldStaged) {
    for (const char* hook : {"", "reference-transaction", "post-index-change"}) {
        SCOPED_TRACE(*hook ? hook : "without a hook");
        const bool refused = std::string_view(hook) == "post-index-change";
        TempDir dir("qm-stash-keeps-staged");
        GitRepo repo(dir.path() / "ours/work");
        repo.commit_file("a", "a\n", "base");
        repo.commit_file("b", "b\n", "more");
        repo.write("a", "staged\n");
        repo.git({"add", "a"});
        repo.git({"stash", "push", "-q"});
        repo.write("x", "staged since\n");
        repo.write("b", "b staged since\n");
        repo.git({"add", "x", "b"});
        repo.write("x", "edited since\n");
        if (*hook) test::logging_hook(repo, "hooks", hook);
        test::copy_tree(dir.path() / "ours", dir.path() / "git");
        const fs::path theirs = dir.path() / "git/work";
        const std::string index_before = repo.git({"ls-files", "-s", "--debug"});
        const std::string reflog_before = repo.git({"reflog", "--format=%H %gs", "HEAD", "--"});
        const std::string orig_head_before = repo.git({"rev-parse", "-q", "--verify", "ORIG_HEAD"});

        const auto git = test::in(theirs, {"stash", "apply", "-q", "--index"});
        EXPECT_NE(git.exit_code, 0);
        EXPECT_EQ(test::in(theirs, {"ls-files", "x"}).out, "");

        if (refused) {
            try {
                stash_apply(repo.path().string(), 0, true);
                ADD_FAILURE() << "the apply went on";
            } catch (const AppError& e) {
                EXPECT_EQ(e.kind(), ErrorKind::Git);
                EXPECT_EQ(e.payload(),
                          "cannot restore the stash's index over changes staged since: the reset to HEAD it needs "
                          "would unstage them:\n  b\n  x\ncommit or unstage them first, or apply the stash without "
                          "its index");
            }
            EXPECT_EQ(repo.git({"ls-files", "-s", "--debug"}), index_before);
            EXPECT_EQ(test::read_file(repo.path() / "a"), "a\n");
            EXPECT_EQ(repo.git({"reflog", "--format=%H %gs", "HEAD", "--"}), reflog_before);
            EXPECT_EQ(repo.git({"rev-parse", "-q", "--verify", "ORIG_HEAD"}), orig_head_before);
            EXPECT_EQ(test::hooks_ran(repo.path()), "no hook ran");
        } else {
            stash_apply(repo.path().string(), 0, true);
            EXPECT_EQ(repo.git({"ls-files", "-s"}), "100644 " + test::hashed(repo, "staged\n") + " 0\ta\n100644 " +
                                                        test::hashed(repo, "b staged since\n") + " 0\tb\n100644 " +
                                                        test::hashed(repo, "staged since\n") + " 0\tx\n");
            EXPECT_EQ(test::read_file(repo.path() / "a"), "staged\n");
            // ORIG_HEAD and HEAD moved as git's reset moves them, and the hook saw them move.
            EXPECT_EQ(repo.git({"reflog", "-n1", "--format=%gs", "HEAD", "--"}), "reset: moving to HEAD\n");
            EXPECT_EQ(repo.git({"reflog", "--format=%gs", "HEAD", "--"}),
                      test::in(theirs, {"reflog", "--format=%gs", "HEAD", "--"}).out);
            EXPECT_EQ(test::hooks_ran(repo.path()), test::hooks_ran(theirs));
        }
        EXPECT_EQ(test::read_file(repo.path() / "x"), "edited since\n");
        EXPECT_EQ(test::read_file(repo.path() / "b"), "b staged since\n");
        EXPECT_EQ(stash_subjects(repo).size(), 1u);
    }
}

// The same where HEAD names no commit, beside a post-index-change hook: git's reset empties the
// index (a file staged and then removed from the work tree lost with it) and its merge refuses the
// apply; the program refuses it before anything is written, naming every path staged.
TEST(StashLikeGit, AnApplyRestoringTheIndexWhereHeadNamesNoCommitKeepsWhatTheIndexHeldStaged) {
    TempDir dir("qm-stash-keeps-staged-unborn");
    GitRepo repo(dir.path() / "ours/work");
    repo.commit_file("a", "a\n", "base");
    repo.write("n", "new\n");
    repo.git({"add", "n"});
    repo.git({"stash", "push", "-q"});
    repo.git({"checkout", "-q", "--orphan", "other"});
    repo.write("s", "staged alone\n");
    repo.git({"add", "s"});
    fs::remove(repo.path() / "s");
    test::logging_hook(repo, "hooks", "post-index-change");
    test::copy_tree(dir.path() / "ours", dir.path() / "git");
    const fs::path theirs = dir.path() / "git/work";
    const std::string index_before = repo.git({"ls-files", "-s", "--debug"});

    const auto git = test::in(theirs, {"stash", "apply", "-q", "--index"});
    EXPECT_NE(git.exit_code, 0);
    EXPECT_EQ(test::in(theirs, {"ls-files", "s"}).out, "");

    try {
        stash_apply(repo.path().string(), 0, true);
        ADD_FAILURE() << "the apply went on";
    } catch (const AppError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Git);
        EXPECT_EQ(e.payload(),
                  "cannot restore the stash's index over changes staged since: the reset to HEAD it needs would "
                  "unstage them:\n  a\n  s\ncommit or unstage them first, or apply the stash without its index");
    }
    EXPECT_EQ(repo.git({"ls-files", "-s", "--debug"}), index_before);
    EXPECT_EQ(test::hooks_ran(repo.path()), "no hook ran");
    EXPECT_EQ(repo.git({"symbolic-ref", "HEAD"}), "refs/heads/other\n");
    EXPECT_EQ(stash_subjects(repo).size(), 1u);
}

// A stash whose saved untracked files find their places taken (a file of the work tree's or of
// the applied tree's, a folder, a link or a file where a folder belongs, beside conflicts too):
// the program applies the rest and refuses in git's words as `git stash apply` and `pop` do on an
// identical copy, leaving what stands there (the files after a link or a file on the way not
// restored, as git stops there), keeping the stash, and git is never asked to apply. Nothing
// outside the work tree or in the hooks changes.
TEST(StashLikeGit, SavedUntrackedFilesWhosePlaceIsTakenAreLeftAsGitLeavesThem) {
    const struct {
        std::string name;
        std::vector<std::string> saved;                 // the untracked files the stash saves
        std::function<void(const GitRepo&)> after_push;  // what takes their places
    } cases[] = {
        {"a file and a folder where saved files belong",
         {"u.txt", "v.txt", "d/w", "folder/x", "linked"},
         [](const GitRepo& r) {
             r.write("u.txt", "other\n");
             r.write("linked/inside", "i\n");  // a folder where a saved file belongs
         }},
        {"a link to a folder outside where a saved file's folder belongs",
         {"a/1", "l/x", "lz", "m/z"},
         [](const GitRepo& r) { fs::create_symlink("../outside", r.path() / "l"); }},
        {"a link to the hooks where a saved file's folder belongs",
         {"a/1", "h/post-checkout", "z"},
         [](const GitRepo& r) { fs::create_symlink(".git/hooks", r.path() / "h"); }},
        {"a file where a saved file's folder belongs",
         {"a/1", "d/w", "e"},
         [](const GitRepo& r) { r.write("d", "a file now\n"); }},
        {"the applied tree's files where a saved file and a saved file's folder belong",
         {"a/1", "f/x", "n", "z"},
         [](const GitRepo& r) {
             r.commit_file("n", "committed since\n", "n");
             r.commit_file("f", "committed since\n", "f");
         }},
        {"a saved file's place taken beside conflicts",
         {"a/1", "u.txt", "z"},
         [](const GitRepo& r) {
             r.commit_file("t", "committed since\n", "conflicting");
             r.write("u.txt", "other\n");
         }},
    };
    for (const auto& c : cases) {
        for (const bool pop : {false, true}) {
            SCOPED_TRACE(c.name + (pop ? ", pop" : ", apply"));
            TempDir dir("qm-stash-untracked-taken");
            const fs::path ours = dir.path() / "ours", theirs = dir.path() / "git";
            fs::create_directories(ours / "outside");
            test::write_file(ours / "outside" / "keep", "mine\n");
            GitRepo repo(ours / "work");
            repo.commit_file("t", "a\n", "base");
            repo.write("t", "stashed edit\n");
            for (const std::string& f : c.saved) repo.write(f, "#!/bin/sh\necho " + f + " > planted\n");
            repo.git({"stash", "push", "-q", "-u"});
            c.after_push(repo);
            test::copy_tree(ours, theirs);
            const auto outside = test::tree_shape(ours / "outside");
            const auto hooks = test::tree_shape(ours / "work/.git/hooks", false);

            const auto git = test::run_command({"git", "stash", pop ? "pop" : "apply", "-q"}, theirs / "work");
            ASSERT_EQ(git.exit_code, 1) << git.err;
            const bool conflicted = !test::run_command({"git", "ls-files", "-u"}, theirs / "work").out.empty();
            std::string refused;
            {
                test::MergeWatch watch("stash|checkout-index");
                try {
                    if (pop) stash_pop((ours / "work").string(), 0);
                    else stash_apply((ours / "work").string(), 0, false);
                } catch (const AppError& e) {
                    refused = e.text();
                }
                EXPECT_EQ(watch.calls(), "");
            }
            if (conflicted) {
                // Answered as any apply with conflicts: the pop keeps the stash and says so.
                EXPECT_EQ(refused.empty(), !pop) << refused;
            } else {
                std::string said(utf8::trim_white_space(git.err));
                if (said.starts_with("error: ")) said.erase(0, 7);
                EXPECT_EQ(refused, "git error: " + said);
            }
            EXPECT_EQ(test::tree_shape(ours / "outside"), outside);
            EXPECT_EQ(test::tree_shape(ours / "work/.git/hooks", false), hooks);
            EXPECT_EQ(test::tree_shape(ours / "work"), test::tree_shape(theirs / "work"));
            for (const std::vector<std::string>& look : std::vector<std::vector<std::string>>{
                     {"git", "ls-files", "-s"}, {"git", "status", "--porcelain", "-uall"}, {"git", "stash", "list", "--format=%H"}})
                EXPECT_EQ(test::run_command(look, ours / "work").out, test::run_command(look, theirs / "work").out) << look[1];
        }
    }
}

// A named pipe standing at the attribute file of a folder saved untracked files land in: git's
// checkout of them opens it to read their attributes and waits for ever. The program refuses the
// apply and the pop naming it, before anything is written, the stash kept, git never asked to
// apply.
TEST(StashLikeGit, AnApplyBesideANamedPipeWhereASavedFileReadsItsAttributesIsRefused) {
    for (const bool pop : {false, true}) {
        SCOPED_TRACE(pop ? "pop" : "apply");
        TempDir dir("qm-stash-untracked-pipe");
        GitRepo repo(dir.path() / "work");
        repo.commit_file("t", "a\n", "base");
        repo.write("t", "stashed edit\n");
        repo.write(".gitattributes", "* text eol=crlf\n");
        repo.write("sub/x", "x\n");
        repo.git({"stash", "push", "-q", "-u"});
        fs::create_directories(repo.path() / "sub");
        ASSERT_EQ(::mkfifo((repo.path() / "sub/.gitattributes").c_str(), 0600), 0);
        const auto before = test::tree_shape(repo.path());
        std::string refused;
        {
            test::MergeWatch watch("stash");
            try {
                if (pop) stash_pop(repo.path().string(), 0);
                else stash_apply(repo.path().string(), 0, false);
            } catch (const AppError& e) {
                refused = e.text();
            }
            EXPECT_EQ(watch.calls().find("stash apply"), std::string::npos) << watch.calls();
        }
        EXPECT_NE(refused.find("sub/.gitattributes"), std::string::npos) << refused;
        EXPECT_EQ(test::tree_shape(repo.path()), before);
        EXPECT_EQ(repo.git({"stash", "list", "--format=%gd"}), "stash@{0}\n");
    }
}

// A stash of an edit to "a", then a commit of "c" on main and a merge of a branch that changed
// "keep" as main did since, left unmerged there.
void stash_beside_an_unmerged_entry(const GitRepo& r) {
    r.commit_file("keep", "k\n", "base");
    r.commit_file("a", "a\n", "more");
    r.write("a", "stashed\n");
    r.git({"stash", "push", "-q"});
    r.commit_file("c", "c\n", "later");
    r.git({"checkout", "-q", "-b", "other"});
    r.commit_file("keep", "theirs\n", "theirs");
    r.git({"checkout", "-q", "main"});
    r.commit_file("keep", "ours\n", "ours");
    (void)test::in(r.path(), {"-c", "core.hooksPath=/dev/null", "merge", "-q", "other"});
}

// A stash of an edit to "keep" (or of an untracked file alone, where asked) on a base holding
// "a", "b", "gone" and "clean", then a commit changing "a" and "b", taking "gone" away and adding
// "n": paths HEAD and the stash's base differ at.
void stash_before_head_moved(const GitRepo& r, bool untracked = false) {
    for (const char* f : {"a", "b", "gone", "keep", "clean"}) r.write(f, std::string(f) + "\n");
    r.git({"add", "."});
    r.git({"commit", "-qm", "base"});
    r.write(untracked ? "loose/u" : "keep", "stashed\n");
    r.git({"stash", "push", "-q", untracked ? "-u" : "--"});
    r.write("a", "moved on\n");
    r.write("b", "moved on\n");
    r.write("n", "new since\n");
    r.git({"rm", "-q", "gone"});
    r.git({"add", "."});
    r.git({"commit", "-qm", "later"});
}

// Racily clean entries left for a refresh to find (a file dated later than the index) and a
// recording post-index-change hook: a write of the index in one copy alone shows.
void settled_beside_the_hook(const GitRepo& r, const std::string& later) {
    index_settled(r.path());
    fs::last_write_time(r.path() / later, fs::file_time_type::clock::now() + std::chrono::hours(1));
    recording_hook(r, "post-index-change");
}

// A stash turned into a branch by the program and, on an identical copy, by `git stash branch`:
// the branch, the index, the status and the stash list end as git's, a refusal is git's, and
// nothing outside the work tree or in the hooks changes.
TEST(StashLikeGit, ToBranchLeavesTheTreeAsGitDoes) {
    // A stash of a staged and an unstaged change, a commit made since.
    const auto staged_and_unstaged = [](const GitRepo& r) {
        r.commit_file("a", "a\n", "base");
        r.commit_file("b", "b\n", "more");
        r.write("a", "staged\n");
        r.git({"add", "a"});
        r.write("b", "unstaged\n");
        r.git({"stash", "push", "-q"});
        r.commit_file("c", "c\n", "later");
    };
    const struct {
        std::string name;
        std::function<void(const GitRepo&)> prepare;  // ends with stash@{0} to branch from
        bool hook = false;  // a hook git's command runs stands: the command is git's own
        bool gits_words = false;  // it fails in what git's command said
        // Where the work tree's Git folder is: its `.git`, or a linked work tree's ("work", on a
        // branch "side", of a repository "main" beside it, whose hooks are the rows').
        GitFolder git_folder = GitFolder::at_top;
        // It fails in what git's command said, without its "error: ", then what it printed.
        bool gits_words_and_output = false;
    } cases[] = {
        // A post-checkout hook alone runs as git's checkout of the new branch runs it, the stash
        // then applied; one that fails leaves the branch checked out and the stash unapplied.
        {"staged and unstaged changes beside a post-checkout hook",
         [=](const GitRepo& r) {
             staged_and_unstaged(r);
             recording_hook(r, "post-checkout");
         }},
        {"staged and unstaged changes beside a failing post-checkout hook in the folder core.hooksPath names",
         [=](const GitRepo& r) {
             staged_and_unstaged(r);
             recording_hook(r, "post-checkout", 1, true, "elsewhere");
         }},
        {"a stash made on HEAD beside a post-checkout hook that is not executable",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.write("a", "stashed\n");
             r.git({"stash", "push", "-q"});
             recording_hook(r, "post-checkout", 0, false);
         }},
        {"a stash whose tree reuses a link to the hooks as a folder, beside a post-checkout hook",
         [](const GitRepo& r) {
             r.commit_file("base", "b\n", "base");
             store_planted_stash(r, "h");
             r.commit_file("c", "c\n", "later");
             recording_hook(r, "post-checkout");
         }},
        // Beside a reference-transaction hook the branch is made by git's update of the ref once
        // the index and the work tree have moved, before HEAD does, as git's checkout makes it;
        // the apply's reset of the index and the drop move their refs as git's do. A hook refusing
        // the branch leaves the index and the work tree moved, HEAD where it was and the stash
        // kept, as git's command stops there; one refusing the drop fails it with the stash
        // applied (git's drop has taken its entry out of the list by then, refs/stash still
        // naming it).
        {"a stashed edit beside a reference-transaction hook in the folder core.hooksPath names",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.write("a", "stashed\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("c", "c\n", "later");
             test::logging_hook(r, "elsewhere", "reference-transaction");
         }},
        {"staged, unstaged and untracked changes of the newer of two stashes beside a reference-transaction hook",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.commit_file("b", "b\n", "more");
             r.write("b", "older\n");
             r.git({"stash", "push", "-q"});
             r.write("a", "staged\n");
             r.git({"add", "a"});
             r.write("b", "unstaged\n");
             r.write("loose/u", "untracked\n");
             r.git({"stash", "push", "-q", "-u"});
             r.commit_file("c", "c\n", "later");
             recording_hook(r, "reference-transaction");
         }},
        {"staged and unstaged changes beside reference-transaction and post-checkout hooks",
         [=](const GitRepo& r) {
             staged_and_unstaged(r);
             recording_hook(r, "reference-transaction");
             recording_hook(r, "post-checkout");
         }},
        {"staged and unstaged changes beside a failing reference-transaction hook and a post-checkout hook",
         [=](const GitRepo& r) {
             staged_and_unstaged(r);
             r.write("keep-me", "untracked\n");
             recording_hook(r, "reference-transaction", 1);
             recording_hook(r, "post-checkout");
         },
         false, true},
        {"staged and unstaged changes beside a reference-transaction hook refusing the drop",
         [=](const GitRepo& r) {
             staged_and_unstaged(r);
             hook_refusing_ref(r, "refs/stash");
         }},
        {"a local edit in the way of the switch beside a reference-transaction hook",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.write("a", "stashed\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("a", "committed since\n", "later");
             r.write("a", "in the way\n");
             recording_hook(r, "reference-transaction");
         }},
        {"a stash whose tree reuses a link to the hooks as a folder, beside a reference-transaction hook",
         [](const GitRepo& r) {
             r.commit_file("base", "b\n", "base");
             store_planted_stash(r, "h", PlantedIndex::head_and_a_staged);
             r.commit_file("c", "c\n", "later");
             recording_hook(r, "reference-transaction");
         }},
        // Beside a post-index-change hook git's apply runs it as it writes the index, and then its
        // `git status` writes the index again, running it once more, only where its read finds an
        // entry racily clean: a file dated after every write of the index always is one, and none
        // is where every file the apply leaves alone is older than the index and it writes none.
        // Saved untracked files beside changes staged, or what else leaves the apply to git
        // there, leave the whole command to git; beside changes not staged alone, in a work tree
        // holding none, the apply restores them as git's does (the hook handed their own index).
        {"staged and unstaged changes beside a post-index-change hook, a file dated later than the index",
         [](const GitRepo& r) {
             r.commit_file("keep", "k\n", "base");
             r.commit_file("a", "a\n", "more");
             r.write("a", "staged\n");
             r.git({"add", "a"});
             r.write("b", "new\n");
             r.git({"add", "b"});
             r.write("a", "unstaged\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("c", "c\n", "later");
             fs::last_write_time(r.path() / "keep", fs::file_time_type::clock::now() + std::chrono::hours(1));
             recording_hook(r, "post-index-change");
         }},
        {"a staged removal beside a post-index-change hook, every file older than the index",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.commit_file("b", "b\n", "more");
             r.git({"rm", "-q", "a"});
             r.git({"stash", "push", "-q"});
             r.commit_file("c", "c\n", "later");
             for (const char* f : {"b", "c"})
                 fs::last_write_time(r.path() / f, fs::file_time_type::clock::now() - std::chrono::hours(1));
             recording_hook(r, "post-index-change");
         }},
        {"staged and unstaged changes beside reference-transaction and post-index-change hooks, a file dated later",
         [=](const GitRepo& r) {
             r.commit_file("keep", "k\n", "first");
             staged_and_unstaged(r);
             fs::last_write_time(r.path() / "keep", fs::file_time_type::clock::now() + std::chrono::hours(1));
             recording_hook(r, "reference-transaction");
             recording_hook(r, "post-index-change");
         }},
        // Saved untracked files beside changes staged: git's apply restores the index as it does
        // beside no untracked files, then restores them, the hook handed their own index. A
        // change not staged where the stash changed something refuses its merge after its reset
        // of the index, and its apply still restores them.
        {"staged, unstaged and untracked changes beside a post-index-change hook, a file dated later than the index",
         [](const GitRepo& r) {
             r.commit_file("keep", "k\n", "base");
             r.commit_file("a", "a\n", "more");
             r.commit_file("b", "b\n", "and b");
             r.write("a", "staged\n");
             r.git({"add", "a"});
             r.write("b", "unstaged\n");
             r.write("n", "new\n");
             r.git({"add", "n"});
             r.write("loose/u", "untracked\n");
             r.git({"stash", "push", "-q", "-u"});
             r.commit_file("c", "c\n", "later");
             index_settled(r.path());
             fs::last_write_time(r.path() / "keep", fs::file_time_type::clock::now() + std::chrono::hours(1));
             recording_hook(r, "post-index-change");
         }},
        {"staged and untracked changes beside a change not staged where the stash changed nothing and "
         "reference-transaction and post-index-change hooks, a file dated later",
         [](const GitRepo& r) {
             r.commit_file("keep", "k\n", "base");
             r.commit_file("clean", "c\n", "clean");
             r.commit_file("a", "a\n", "more");
             r.write("a", "staged\n");
             r.git({"add", "a"});
             r.write("v", "untracked\n");
             r.git({"stash", "push", "-q", "-u"});
             r.commit_file("c", "c\n", "later");
             index_settled(r.path());
             r.write("keep", "a local edit\n");
             fs::last_write_time(r.path() / "clean", fs::file_time_type::clock::now() + std::chrono::hours(1));
             recording_hook(r, "reference-transaction");
             recording_hook(r, "post-index-change");
         }},
        {"staged and untracked changes beside a change not staged where the stash changed it, a post-index-change "
         "hook",
         [](const GitRepo& r) {
             r.commit_file("keep", "k\n", "base");
             r.commit_file("a", "a\n", "more");
             r.commit_file("b", "b\n", "and b");
             r.write("a", "staged\n");
             r.git({"add", "a"});
             r.write("b", "unstaged\n");
             r.write("loose/u", "untracked\n");
             r.git({"stash", "push", "-q", "-u"});
             r.commit_file("c", "c\n", "later");
             index_settled(r.path());
             r.write("b", "a local edit in the merge's way\n");
             recording_hook(r, "post-index-change");
         }},
        {"a stash whose saved untracked files reuse a link to the hooks as a folder beside a staged change, beside a "
         "post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("base", "b\n", "base");
             r.commit_file("clean", "c\n", "clean");
             store_planted_untracked_stash(r, "base", true);
             r.commit_file("c", "c\n", "later");
             index_settled(r.path());
             fs::last_write_time(r.path() / "clean", fs::file_time_type::clock::now() + std::chrono::hours(1));
             recording_hook(r, "post-index-change");
         }},
        {"unstaged changes and untracked files beside a post-index-change hook, a file dated later",
         [](const GitRepo& r) {
             r.commit_file("keep", "k\n", "base");
             r.commit_file("a", "a\n", "more");
             r.write("a", "unstaged\n");
             r.write("loose/u", "untracked\n");
             r.write("v", "untracked too\n");
             r.git({"stash", "push", "-q", "-u"});
             r.commit_file("c", "c\n", "later");
             fs::last_write_time(r.path() / "keep", fs::file_time_type::clock::now() + std::chrono::hours(1));
             recording_hook(r, "post-index-change");
         }},
        {"unstaged changes and an untracked file whose place a file of the work tree takes, beside a "
         "post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("keep", "k\n", "base");
             r.commit_file("a", "a\n", "more");
             r.write("a", "unstaged\n");
             r.write("u", "untracked\n");
             r.git({"stash", "push", "-q", "-u"});
             r.commit_file("c", "c\n", "later");
             r.write("u", "in its place\n");
             fs::last_write_time(r.path() / "keep", fs::file_time_type::clock::now() + std::chrono::hours(1));
             recording_hook(r, "post-index-change");
         }},
        {"a stash whose saved untracked files reuse a link to the hooks as a folder, beside a post-index-change hook",
         [](const GitRepo& r) {
             // The apply writes "base" anew: a file it leaves alone is the one dated later.
             r.commit_file("base", "b\n", "base");
             r.commit_file("clean", "c\n", "clean");
             store_planted_untracked_stash(r, "base");
             r.commit_file("c", "c\n", "later");
             fs::last_write_time(r.path() / "clean", fs::file_time_type::clock::now() + std::chrono::hours(1));
             recording_hook(r, "post-index-change");
         }},
        // Changes not staged at paths the stash left alone are carried over by the switch, and the
        // apply goes on beside them, the untracked files restored; one at a path the stash changed
        // refuses git's merge, whose apply still restores them, the stash kept.
        {"unstaged changes and untracked files beside changes not staged where the stash changed nothing, a "
         "post-index-change hook, every file settled",
         [](const GitRepo& r) {
             // The stash's change writes no file: every entry stays older than the index.
             r.commit_file("keep", "k\n", "base");
             r.commit_file("gone", "g\n", "more");
             r.commit_file("a", "a\n", "and a");
             fs::remove(r.path() / "a");
             r.write("loose/u", "untracked\n");
             r.git({"stash", "push", "-q", "-u"});
             r.commit_file("c", "c\n", "later");
             index_settled(r.path());
             r.write("keep", "a local edit\n");
             fs::remove(r.path() / "gone");
             recording_hook(r, "post-index-change");
         }},
        {"unstaged changes and untracked files beside a change not staged where the stash changed nothing, a "
         "post-index-change hook, the changed file dated later than the index",
         [](const GitRepo& r) {
             r.commit_file("keep", "k\n", "base");
             r.commit_file("clean", "c\n", "clean");
             r.commit_file("a", "a\n", "more");
             r.write("a", "unstaged\n");
             r.write("v", "untracked\n");
             r.git({"stash", "push", "-q", "-u"});
             r.commit_file("c", "c\n", "later");
             index_settled(r.path());
             r.write("keep", "a local edit\n");
             for (const char* f : {"keep", "clean"})
                 fs::last_write_time(r.path() / f, fs::file_time_type::clock::now() + std::chrono::hours(1));
             recording_hook(r, "post-index-change");
         }},
        {"unstaged changes and untracked files beside a change not staged that the switch refuses, a "
         "post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("keep", "k\n", "base");
             r.commit_file("a", "a\n", "more");
             r.write("a", "unstaged\n");
             r.write("v", "untracked\n");
             r.git({"stash", "push", "-q", "-u"});
             r.commit_file("c", "c\n", "later");
             index_settled(r.path());
             r.write("c", "a local edit the base lacks\n");
             recording_hook(r, "post-index-change");
         }},
        {"unstaged changes and untracked files beside a change not staged where the stash changed it, a "
         "post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("keep", "k\n", "base");
             r.commit_file("a", "a\n", "more");
             r.write("a", "unstaged\n");
             r.write("v", "untracked\n");
             r.git({"stash", "push", "-q", "-u"});
             r.commit_file("c", "c\n", "later");
             index_settled(r.path());
             r.write("a", "a local edit in the merge's way\n");
             recording_hook(r, "post-index-change");
         }},
        {"staged and untracked changes beside an untracked file where the stash brings a new file, a "
         "post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("keep", "k\n", "base");
             r.write("n", "new\n");
             r.git({"add", "n"});
             r.write("u", "untracked\n");
             r.git({"stash", "push", "-q", "-u"});
             r.commit_file("c", "c\n", "later");
             index_settled(r.path());
             r.write("n", "in the way\n");
             fs::last_write_time(r.path() / "keep", fs::file_time_type::clock::now() + std::chrono::hours(1));
             recording_hook(r, "post-index-change");
         }},
        {"a stashed new file and untracked files under a folder that is now a link to the hooks, beside a "
         "post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("keep", "k\n", "base");
             r.write("d/post-checkout", "#!/bin/sh\necho planted > planted\n");
             r.git({"add", "d/post-checkout"});
             r.write("d/post-merge", "#!/bin/sh\necho planted > planted\n");
             r.write("u", "untracked\n");
             r.git({"stash", "push", "-q", "-u"});
             r.commit_file("c", "c\n", "later");
             index_settled(r.path());
             fs::create_symlink(".git/hooks", r.path() / "d");
             fs::last_write_time(r.path() / "keep", fs::file_time_type::clock::now() + std::chrono::hours(1));
             recording_hook(r, "post-index-change");
         }},
        {"a stash whose saved untracked files reuse a link to the hooks as a folder, beside a change not staged "
         "where the stash changed it and a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("base", "b\n", "base");
             r.commit_file("clean", "c\n", "clean");
             store_planted_untracked_stash(r, "base");
             r.commit_file("c", "c\n", "later");
             index_settled(r.path());
             r.write("base", "a local edit in the merge's way\n");
             fs::last_write_time(r.path() / "clean", fs::file_time_type::clock::now() + std::chrono::hours(1));
             recording_hook(r, "post-index-change");
         }},
        {"a stash whose saved untracked files reuse a link to the hooks as a folder, beside a change not staged "
         "and a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("base", "b\n", "base");
             r.commit_file("keep", "k\n", "more");
             r.commit_file("clean", "c\n", "clean");
             store_planted_untracked_stash(r, "base");
             r.commit_file("c", "c\n", "later");
             index_settled(r.path());
             r.write("keep", "a local edit\n");
             fs::last_write_time(r.path() / "clean", fs::file_time_type::clock::now() + std::chrono::hours(1));
             recording_hook(r, "post-index-change");
         }},
        // A stash whose work tree is its base staged changes it then took back from the work tree:
        // git's apply puts them into the index alone, and its merge of nothing writes the index
        // once more, as it holds them, with no file written.
        {"staged changes the work tree took back, beside a post-index-change hook, a file dated later",
         [](const GitRepo& r) {
             r.commit_file("keep", "k\n", "base");
             r.commit_file("a", "a\n", "more");
             r.commit_file("b", "b\n", "and b");
             r.write("a", "staged\n");
             r.write("b", "staged too\n");
             r.git({"add", "a", "b"});
             r.write("a", "a\n");
             r.write("b", "b\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("c", "c\n", "later");
             index_settled(r.path());
             fs::last_write_time(r.path() / "keep", fs::file_time_type::clock::now() + std::chrono::hours(1));
             recording_hook(r, "post-index-change");
         }},
        {"staged changes the work tree took back, beside a post-index-change hook, every file settled",
         [](const GitRepo& r) {
             r.commit_file("keep", "k\n", "base");
             r.commit_file("a", "a\n", "more");
             r.write("a", "staged\n");
             r.git({"add", "a"});
             r.write("a", "a\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("c", "c\n", "later");
             index_settled(r.path());
             recording_hook(r, "post-index-change");
         }},
        // Of one holding untracked files too, the apply then restores them (the hook handed their
        // own index), beside changes not staged anywhere: its merge of nothing refuses nothing.
        {"untracked files alone beside a change not staged, a post-index-change hook, every file settled",
         [](const GitRepo& r) {
             r.commit_file("keep", "k\n", "base");
             r.commit_file("a", "a\n", "more");
             r.write("loose/u", "untracked\n");
             r.write("v", "untracked too\n");
             r.git({"stash", "push", "-q", "-u"});
             r.commit_file("c", "c\n", "later");
             index_settled(r.path());
             r.write("a", "a local edit\n");
             recording_hook(r, "post-index-change");
         }},
        {"untracked files alone beside a post-index-change hook, a file dated later than the index",
         [](const GitRepo& r) {
             r.commit_file("keep", "k\n", "base");
             r.write("loose/u", "untracked\n");
             r.git({"stash", "push", "-q", "-u"});
             r.commit_file("c", "c\n", "later");
             index_settled(r.path());
             fs::last_write_time(r.path() / "keep", fs::file_time_type::clock::now() + std::chrono::hours(1));
             recording_hook(r, "post-index-change");
         }},
        {"staged changes the work tree took back and untracked files, beside a post-index-change hook, every file "
         "settled",
         [](const GitRepo& r) {
             r.commit_file("keep", "k\n", "base");
             r.commit_file("a", "a\n", "more");
             r.write("a", "staged\n");
             r.git({"add", "a"});
             r.write("a", "a\n");
             r.write("loose/u", "untracked\n");
             r.git({"stash", "push", "-q", "-u"});
             r.commit_file("c", "c\n", "later");
             index_settled(r.path());
             recording_hook(r, "post-index-change");
         }},
        {"saved untracked files reusing a link to the hooks as a folder of a stash on its base, beside a "
         "post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("base", "b\n", "base");
             store_planted_untracked_stash(r, "base");
             r.git({"stash", "store", "-m", "on its base",
                    trimmed(r.git({"commit-tree", "HEAD^{tree}", "-p", "HEAD", "-p", "stash@{0}^2", "-p", "stash@{0}^3",
                                   "-m", "WIP on main: planted"}))});
             r.commit_file("c", "c\n", "later");
             index_settled(r.path());
             fs::last_write_time(r.path() / "base", fs::file_time_type::clock::now() + std::chrono::hours(1));
             recording_hook(r, "post-index-change");
         }},
        {"a stash on its base whose index reuses a link to the hooks as a folder, beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("base", "b\n", "base");
             store_planted_index_on_base(r);
             r.commit_file("c", "c\n", "later");
             index_settled(r.path());
             fs::last_write_time(r.path() / "base", fs::file_time_type::clock::now() + std::chrono::hours(1));
             recording_hook(r, "post-index-change");
         }},
        {"a stash whose tree reuses a link to the hooks as a folder, beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("base", "b\n", "base");
             store_planted_stash(r, "h", PlantedIndex::head_and_a_staged);
             r.commit_file("c", "c\n", "later");
             fs::last_write_time(r.path() / "base", fs::file_time_type::clock::now() + std::chrono::hours(1));
             recording_hook(r, "post-index-change");
         }},
        {"a stashed new file under a folder that is now a link to the hooks, beside a post-index-change hook",
         [](const GitRepo& r) {
             r.commit_file("d/keep", "k\n", "base");
             r.write("d/post-checkout", "#!/bin/sh\necho planted > planted\n");
             r.git({"add", "d/post-checkout"});
             r.git({"stash", "push", "-q"});
             r.git({"rm", "-q", "-r", "d"});
             r.git({"commit", "-qm", "no d"});
             fs::create_symlink(".git/hooks", r.path() / "d");
             recording_hook(r, "post-index-change");
         }},
        // In a linked work tree git's apply names the temporary index of the untracked files by
        // the Git folder's full name and hands its status that folder: the writer's so.
        {.name = "staged, unstaged and untracked changes beside a post-index-change hook, in a linked work tree",
         .prepare =
             [](const GitRepo& r) {
                 r.commit_file("keep", "k\n", "base");
                 r.commit_file("a", "a\n", "more");
                 r.write("a", "staged\n");
                 r.git({"add", "a"});
                 r.write("loose/u", "untracked\n");
                 r.git({"stash", "push", "-q", "-u"});
                 r.commit_file("c", "c\n", "later");
                 index_settled(r.path());
                 r.write("m", "a local edit\n");
                 fs::last_write_time(r.path() / "keep", fs::file_time_type::clock::now() + std::chrono::hours(1));
                 recording_hook(r, "post-index-change");
             },
         .git_folder = GitFolder::linked},
        {.name = "untracked files alone beside a post-index-change hook, in a linked work tree, every file settled",
         .prepare =
             [](const GitRepo& r) {
                 r.commit_file("keep", "k\n", "base");
                 r.write("v", "untracked\n");
                 r.git({"stash", "push", "-q", "-u"});
                 r.commit_file("c", "c\n", "later");
                 index_settled(r.path());
                 recording_hook(r, "post-index-change");
             },
         .git_folder = GitFolder::linked},
        {.name = "a stash whose saved untracked files reuse a link to the hooks as a folder, beside a "
                 "post-index-change hook, in a linked work tree",
         .prepare =
             [](const GitRepo& r) {
                 r.commit_file("base", "b\n", "base");
                 r.commit_file("clean", "c\n", "clean");
                 store_planted_untracked_stash(r, "base", true, "../main/.git/hooks");
                 r.commit_file("c", "c\n", "later");
                 index_settled(r.path());
                 fs::last_write_time(r.path() / "clean", fs::file_time_type::clock::now() + std::chrono::hours(1));
                 recording_hook(r, "post-index-change");
             },
         .git_folder = GitFolder::linked},
        {.name = "a change staged where HEAD and the stash's base differ, beside a post-index-change hook",
         .prepare =
             [](const GitRepo& r) {
                 r.commit_file("a", "a\n", "base");
                 r.write("a", "staged\n");
                 r.git({"add", "a"});
                 r.git({"stash", "push", "-q"});
                 r.commit_file("c", "c\n", "later");
                 r.write("c", "staged since\n");
                 r.git({"add", "c"});
                 index_settled(r.path());
                 test::logging_hook(r, "hooks", "post-index-change");
             },
         .gits_words_and_output = true},
        // Changes staged since at paths HEAD and the stash's base agree on are carried over by the
        // switch, and the apply, a plain one where the stash staged nothing or what the index now
        // holds staged, keeps them staged.
        {"a stashed edit beside changes staged since where the stash changed nothing, a post-index-change hook, a "
         "file dated later than the index",
         [](const GitRepo& r) {
             r.commit_file("keep", "k\n", "base");
             r.commit_file("clean", "c\n", "clean");
             r.commit_file("a", "a\n", "more");
             r.write("a", "stashed\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("c", "c\n", "later");
             r.write("keep", "staged since\n");
             r.write("n", "new, staged since\n");
             r.git({"-c", "core.hooksPath=/dev/null", "add", "keep", "n"});
             index_settled(r.path());
             fs::last_write_time(r.path() / "clean", fs::file_time_type::clock::now() + std::chrono::hours(1));
             recording_hook(r, "post-index-change");
         }},
        {"stashed edits and untracked files beside a change staged since and a post-index-change hook, a file dated "
         "later than the index",
         [](const GitRepo& r) {
             r.commit_file("keep", "k\n", "base");
             r.commit_file("clean", "c\n", "clean");
             r.commit_file("a", "a\n", "more");
             r.write("a", "stashed\n");
             r.write("loose/u", "untracked\n");
             r.git({"stash", "push", "-q", "-u"});
             r.commit_file("c", "c\n", "later");
             r.write("keep", "staged since\n");
             r.git({"-c", "core.hooksPath=/dev/null", "add", "keep"});
             r.write("keep", "and worked on\n");
             index_settled(r.path());
             fs::last_write_time(r.path() / "clean", fs::file_time_type::clock::now() + std::chrono::hours(1));
             recording_hook(r, "post-index-change");
         }},
        {"a stash whose staged change the index holds staged since, beside a post-index-change hook, a file dated "
         "later than the index",
         [](const GitRepo& r) {
             r.commit_file("keep", "k\n", "base");
             r.commit_file("a", "a\n", "more");
             r.write("a", "staged\n");
             r.git({"add", "a"});
             r.write("a", "unstaged\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("c", "c\n", "later");
             r.write("a", "staged\n");
             r.git({"-c", "core.hooksPath=/dev/null", "add", "a"});
             index_settled(r.path());
             fs::last_write_time(r.path() / "keep", fs::file_time_type::clock::now() + std::chrono::hours(1));
             recording_hook(r, "post-index-change");
         }},
        {"a stash whose tree reuses a link to the hooks as a folder, beside a change staged since and a "
         "post-index-change hook, a file dated later than the index",
         [](const GitRepo& r) {
             r.commit_file("base", "b\n", "base");
             r.commit_file("keep", "k\n", "more");
             store_planted_stash(r, "h");
             r.commit_file("c", "c\n", "later");
             r.write("keep", "staged since\n");
             r.git({"-c", "core.hooksPath=/dev/null", "add", "keep"});
             index_settled(r.path());
             fs::last_write_time(r.path() / "base", fs::file_time_type::clock::now() + std::chrono::hours(1));
             recording_hook(r, "post-index-change");
         }},
        // A change staged at a path HEAD and the stash's base differ at refuses git's checkout
        // before anything is written, the hook not run, the words its own.
        {.name = "a change staged since at a path HEAD changed since the stash's base, beside a post-index-change hook",
         .prepare =
             [](const GitRepo& r) {
                 stash_before_head_moved(r);
                 r.write("a", "staged\n");
                 r.git({"-c", "core.hooksPath=/dev/null", "add", "a"});
                 settled_beside_the_hook(r, "clean");
             },
         .gits_words_and_output = true},
        // The switch writes the files that moved and keeps the index's cache of trees whole, as
        // git's checkout does, so that the apply's write of its tree writes no index (nor runs the
        // hook) that git's does not.
        {.name = "nothing staged, the switch writing files HEAD changed since the stash's base, beside a "
                 "post-index-change hook",
         .prepare =
             [](const GitRepo& r) {
                 stash_before_head_moved(r);
                 settled_beside_the_hook(r, "clean");
             }},
        // A change staged since that holds what the stash's base holds there is kept by git's
        // checkout, nothing staged there once it is made.
        {.name = "a change staged since back to what the stash's base holds at a path HEAD changed since, and a "
                 "file HEAD took away staged anew as the base holds it, beside a post-index-change hook",
         .prepare =
             [](const GitRepo& r) {
                 stash_before_head_moved(r);
                 r.write("a", "a\n");
                 r.write("gone", "gone\n");
                 r.git({"-c", "core.hooksPath=/dev/null", "add", "a", "gone"});
                 settled_beside_the_hook(r, "clean");
             }},
        {.name = "a stash restoring its index beside a change staged since back to what its base holds at a path "
                 "HEAD changed since, an edit not staged elsewhere, beside a post-index-change hook",
         .prepare =
             [](const GitRepo& r) {
                 for (const char* f : {"a", "keep", "clean", "e"}) r.write(f, std::string(f) + "\n");
                 r.git({"add", "."});
                 r.git({"commit", "-qm", "base"});
                 r.write("keep", "staged\n");
                 r.git({"add", "keep"});
                 r.write("keep", "worked on\n");
                 r.git({"stash", "push", "-q"});
                 r.commit_file("a", "moved on\n", "later");
                 r.write("a", "a\n");
                 r.git({"-c", "core.hooksPath=/dev/null", "add", "a"});
                 r.write("e", "edited\n");
                 settled_beside_the_hook(r, "clean");
             }},
        // git's checkout refuses an untracked file where HEAD holds what the index and the base
        // lack, which a deletion staged as the base has it leaves: git's command.
        {.name = "a deletion staged since of a file HEAD added since the stash's base, its file kept, beside a "
                 "post-index-change hook, git's command",
         .prepare =
             [](const GitRepo& r) {
                 stash_before_head_moved(r);
                 r.git({"-c", "core.hooksPath=/dev/null", "rm", "-q", "--cached", "n"});
                 settled_beside_the_hook(r, "clean");
             },
         .hook = true},
        {.name = "a stash whose tree reuses a link to the hooks as a folder, beside a change staged since back to "
                 "what its base holds at a path HEAD changed since and a post-index-change hook",
         .prepare =
             [](const GitRepo& r) {
                 r.commit_file("base", "b\n", "base");
                 r.commit_file("keep", "k\n", "more");
                 store_planted_stash(r, "h");
                 r.commit_file("keep", "moved on\n", "later");
                 r.write("keep", "k\n");
                 r.git({"-c", "core.hooksPath=/dev/null", "add", "keep"});
                 settled_beside_the_hook(r, "base");
             }},
        // Changes staged at several paths the switch moves, and nothing else in its way: git's
        // checkout names each, in the index's order, before it writes anything.
        {.name = "changes staged since at two paths HEAD changed since the stash's base, and one back to what the "
                 "base holds, beside a post-index-change hook",
         .prepare =
             [](const GitRepo& r) {
                 stash_before_head_moved(r);
                 r.write("a", "staged\n");
                 r.write("b", "staged\n");
                 r.write("gone", "gone\n");
                 r.git({"-c", "core.hooksPath=/dev/null", "add", "a", "b", "gone"});
                 settled_beside_the_hook(r, "clean");
             },
         .gits_words_and_output = true},
        {.name = "a change and a deletion staged since at paths HEAD changed since the stash's base, the deleted "
                 "file kept, beside a post-index-change hook",
         .prepare =
             [](const GitRepo& r) {
                 stash_before_head_moved(r);
                 r.write("b", "staged\n");
                 r.git({"-c", "core.hooksPath=/dev/null", "add", "b"});
                 r.git({"-c", "core.hooksPath=/dev/null", "rm", "-q", "--cached", "a"});
                 settled_beside_the_hook(r, "clean");
             },
         .gits_words_and_output = true},
        {.name = "a deletion staged since at a path HEAD changed since the stash's base, its file kept, beside a "
                 "post-index-change hook",
         .prepare =
             [](const GitRepo& r) {
                 stash_before_head_moved(r);
                 r.git({"-c", "core.hooksPath=/dev/null", "rm", "-q", "--cached", "a"});
                 settled_beside_the_hook(r, "clean");
             },
         .gits_words_and_output = true},
        // The writer's switch names the first path in its way alone: git's command where more
        // than one change stands there.
        {.name = "a file staged anew where HEAD took the base's away and a change staged at a path they agree on, "
                 "an edit not staged and an untracked file in the way, beside a post-index-change hook, git's "
                 "command",
         .prepare =
             [](const GitRepo& r) {
                 stash_before_head_moved(r);
                 r.write("gone", "staged anew\n");
                 r.write("clean", "staged\n");
                 r.git({"-c", "core.hooksPath=/dev/null", "add", "gone", "clean"});
                 r.git({"-c", "core.hooksPath=/dev/null", "rm", "-q", "--cached", "n"});
                 r.write("b", "not staged\n");
                 settled_beside_the_hook(r, "keep");
             },
         .hook = true},
        {.name = "a stash saving an untracked file alone beside a change staged since at a path HEAD changed "
                 "since its base and a post-index-change hook",
         .prepare =
             [](const GitRepo& r) {
                 stash_before_head_moved(r, true);
                 r.write("a", "staged\n");
                 r.git({"-c", "core.hooksPath=/dev/null", "add", "a"});
                 settled_beside_the_hook(r, "clean");
             },
         .gits_words_and_output = true},
        {.name = "a stash whose tree reuses a link to the hooks as a folder, beside a change staged since at a path "
                 "HEAD changed since its base and a post-index-change hook",
         .prepare =
             [](const GitRepo& r) {
                 r.commit_file("base", "b\n", "base");
                 r.commit_file("keep", "k\n", "more");
                 store_planted_stash(r, "h");
                 r.commit_file("keep", "moved on\n", "later");
                 r.write("keep", "staged since\n");
                 r.git({"-c", "core.hooksPath=/dev/null", "add", "keep"});
                 settled_beside_the_hook(r, "base");
             },
         .gits_words_and_output = true},
        {"a stashed edit beside a change staged since on a detached HEAD and a post-index-change hook, a file dated "
         "later than the index",
         [](const GitRepo& r) {
             r.commit_file("keep", "k\n", "base");
             r.commit_file("clean", "c\n", "clean");
             r.commit_file("a", "a\n", "more");
             r.write("a", "stashed\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("c", "c\n", "later");
             r.git({"checkout", "-q", "--detach"});
             r.write("keep", "staged since\n");
             r.git({"add", "keep"});
             index_settled(r.path());
             fs::last_write_time(r.path() / "clean", fs::file_time_type::clock::now() + std::chrono::hours(1));
             recording_hook(r, "post-index-change");
         }},
        // A skip-worktree bit set by hand on an entry neither the switch nor the stash changes
        // stays, its file (or its absence) as it is.
        {"a stashed edit beside a skip-worktree bit set by hand, its file there, and a post-index-change hook, a "
         "file dated later than the index",
         [](const GitRepo& r) {
             r.commit_file("keep", "k\n", "base");
             r.commit_file("clean", "c\n", "clean");
             r.commit_file("a", "a\n", "more");
             r.write("a", "stashed\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("c", "c\n", "later");
             r.git({"-c", "core.hooksPath=/dev/null", "update-index", "--skip-worktree", "keep"});
             r.write("keep", "hidden edit\n");
             index_settled(r.path());
             fs::last_write_time(r.path() / "clean", fs::file_time_type::clock::now() + std::chrono::hours(1));
             recording_hook(r, "post-index-change");
         }},
        {"unstaged and untracked changes beside a skip-worktree bit set by hand, its file gone, and a "
         "post-index-change hook, a file dated later than the index",
         [](const GitRepo& r) {
             r.commit_file("keep", "k\n", "base");
             r.commit_file("clean", "c\n", "clean");
             r.commit_file("b", "b\n", "and b");
             r.write("b", "unstaged\n");
             r.write("loose/u", "untracked\n");
             r.git({"stash", "push", "-q", "-u"});
             r.commit_file("c", "c\n", "later");
             r.git({"-c", "core.hooksPath=/dev/null", "update-index", "--skip-worktree", "keep"});
             fs::remove(r.path() / "keep");
             index_settled(r.path());
             fs::last_write_time(r.path() / "clean", fs::file_time_type::clock::now() + std::chrono::hours(1));
             recording_hook(r, "post-index-change");
         }},
        {"staged, unstaged and untracked changes beside a skip-worktree bit set by hand and a post-index-change "
         "hook, a file dated later than the index, git's command",
         [](const GitRepo& r) {
             r.commit_file("keep", "k\n", "base");
             r.commit_file("clean", "c\n", "clean");
             r.commit_file("a", "a\n", "more");
             r.write("a", "staged\n");
             r.git({"add", "a"});
             r.write("loose/u", "untracked\n");
             r.git({"stash", "push", "-q", "-u"});
             r.commit_file("c", "c\n", "later");
             r.git({"-c", "core.hooksPath=/dev/null", "update-index", "--skip-worktree", "keep"});
             index_settled(r.path());
             fs::last_write_time(r.path() / "clean", fs::file_time_type::clock::now() + std::chrono::hours(1));
             test::logging_hook(r, "hooks", "post-index-change");
         },
         true},
        {"a skip-worktree bit set by hand on a path the stash changed, beside a post-index-change hook, a file dated "
         "later than the index, git's command",
         [](const GitRepo& r) {
             r.commit_file("keep", "k\n", "base");
             r.commit_file("clean", "c\n", "clean");
             r.commit_file("a", "a\n", "more");
             r.write("a", "stashed\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("c", "c\n", "later");
             r.git({"-c", "core.hooksPath=/dev/null", "update-index", "--skip-worktree", "a"});
             index_settled(r.path());
             fs::last_write_time(r.path() / "clean", fs::file_time_type::clock::now() + std::chrono::hours(1));
             test::logging_hook(r, "hooks", "post-index-change");
         },
         true},
        {"a stash whose tree reuses a link to the hooks as a folder, beside a skip-worktree bit set by hand and a "
         "post-index-change hook, a file dated later than the index",
         [](const GitRepo& r) {
             r.commit_file("base", "b\n", "base");
             r.commit_file("keep", "k\n", "more");
             store_planted_stash(r, "h");
             r.commit_file("c", "c\n", "later");
             r.git({"-c", "core.hooksPath=/dev/null", "update-index", "--skip-worktree", "keep"});
             index_settled(r.path());
             fs::last_write_time(r.path() / "base", fs::file_time_type::clock::now() + std::chrono::hours(1));
             recording_hook(r, "post-index-change");
         }},
        // An unmerged entry refuses git's checkout before anything is written, whatever hooks
        // stand, its paths named on its standard output.
        {.name = "an unmerged entry",
         .prepare = [](const GitRepo& r) { stash_beside_an_unmerged_entry(r); },
         .gits_words_and_output = true},
        {.name = "an unmerged entry beside a post-index-change hook",
         .prepare =
             [](const GitRepo& r) {
                 stash_beside_an_unmerged_entry(r);
                 recording_hook(r, "post-index-change");
             },
         .gits_words_and_output = true},
        {"staged, unstaged and untracked changes after the branch moved on",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.commit_file("b", "b\n", "more");
             r.write("a", "staged\n");
             r.git({"add", "a"});
             r.write("b", "unstaged\n");
             r.write("loose/u", "untracked\n");
             r.git({"stash", "push", "-q", "-u"});
             r.commit_file("a", "moved on\n", "later");
             r.commit_file("c", "c\n", "a new file");
         }},
        {"a local edit that the switch carries over",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.commit_file("keep", "k\n", "more");
             r.write("a", "stashed\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("c", "c\n", "later");
             r.write("keep", "local\n");
         }},
        {"a local edit in the way of the switch",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.write("a", "stashed\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("a", "committed since\n", "later");
             r.write("a", "in the way\n");
         }},
        {"a stashed new file under a folder that is now a link to the hooks",
         [](const GitRepo& r) {
             r.commit_file("d/keep", "k\n", "base");
             r.write("d/post-checkout", "#!/bin/sh\necho planted > planted\n");
             r.git({"add", "d/post-checkout"});
             r.git({"stash", "push", "-q"});
             r.git({"rm", "-q", "-r", "d"});
             r.git({"commit", "-qm", "no d"});
             fs::create_symlink(".git/hooks", r.path() / "d");
         }},
        // In a sparse checkout the switch applies the patterns and git's apply then restores the
        // index, writing what it changes outside them.
        {"a sparse checkout: staged and unstaged changes inside and outside the patterns",
         [](const GitRepo& r) {
             for (const char* f : {"top", "in/a", "out/b", "out/c"}) r.write(f, std::string(f) + "\n");
             r.git({"add", "."});
             r.git({"commit", "-qm", "base"});
             r.git({"sparse-checkout", "set", "--cone", "--sparse-index", "in"});
             r.write("in/a", "staged\n");
             r.git({"add", "in/a"});
             r.write("out/b", "back with edits\n");
             r.write("out/new", "staged outside\n");
             r.git({"add", "--sparse", "out/new"});
             r.git({"stash", "push", "-q"});
             r.commit_file("top", "moved on\n", "later");
         }},
        {"a non-cone sparse checkout whose stash changed a file left out, beside a local edit",
         [](const GitRepo& r) {
             for (const char* f : {"top", "in/a", "out/b", "out/c"}) r.write(f, std::string(f) + "\n");
             r.git({"add", "."});
             r.git({"commit", "-qm", "base"});
             r.git({"sparse-checkout", "set", "--no-cone", "/top", "/in/"});
             r.write("out/c", "back with edits\n");
             r.git({"stash", "push", "-q"});
             r.commit_file("in/later", "later\n", "later");
             r.write("top", "a local edit the switch carries\n");
         }},
    };
    auto in = [](const fs::path& p, const std::vector<std::string>& args) {
        std::vector<std::string> argv{"git"};
        argv.insert(argv.end(), args.begin(), args.end());
        return test::run_command(argv, p);
    };
    // HEAD's moves and who the reflog says made them (git's apply of the staged changes logs a
    // "reset: moving to HEAD" that moves nothing), and ORIG_HEAD, which that reset moves.
    auto state = [&](const fs::path& p) {
        std::vector<std::string> s = test::index_marks(p);
        for (std::string part : {in(p, {"status", "--porcelain"}).out, in(p, {"stash", "list", "--format=%H"}).out,
                                 in(p, {"rev-parse", "HEAD"}).out, in(p, {"branch", "--list"}).out,
                                 in(p, {"reflog", "--format=%H %gs <%gn> <%ge>", "HEAD", "--"}).out,
                                 in(p, {"rev-parse", "-q", "--verify", "ORIG_HEAD"}).out,
                                 in(p, {"reflog", "--format=%gs <%gn> <%ge>", "from-stash", "--"}).out})
            s.push_back(std::move(part));
        return s;
    };
    // A committer named by the environment over the settings' user, as git names it in its
    // reflog entries (the library would sign the branch's and the switch's with the settings').
    test::ScopedVar committer{"GIT_COMMITTER_NAME", "From Env"}, address{"GIT_COMMITTER_EMAIL", "env@example.com"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("qm-stash-branch-like-git");
        const fs::path ours = dir.path() / "ours", theirs = dir.path() / "git";
        fs::create_directories(ours / "outside");
        test::write_file(ours / "outside" / "keep", "mine\n");
        const bool linked = c.git_folder == GitFolder::linked;
        if (linked) {
            GitRepo main(ours / "main");
            main.commit_file("m", "main\n", "main");
            main.git({"worktree", "add", "-q", "-b", "side", (ours / "work").string()});
        }
        const GitRepo repo = linked ? GitRepo(ours / "work", GitRepo::Existing{}) : GitRepo(ours / "work");
        c.prepare(repo);
        test::copy_tree(ours, theirs);
        // The copy's linked work tree and its repository name each other, as git's own names them.
        if (linked) {
            test::write_file(theirs / "work/.git", "gitdir: " + (theirs / "main/.git/worktrees/work").string() + "\n");
            test::write_file(theirs / "main/.git/worktrees/work/gitdir", (theirs / "work/.git").string() + "\n");
        }
        const fs::path hooks_folder = ours / (linked ? "main/.git/hooks" : "work/.git/hooks");
        const auto outside = test::tree_shape(ours / "outside");
        const auto hooks = test::tree_shape(hooks_folder, false);

        const auto git = in(theirs / "work", {"stash", "branch", "from-stash", "stash@{0}"});
        std::string refused;
        {
            test::MergeWatch watch("stash|checkout|switch");
            try {
                stash_to_branch((ours / "work").string(), 0, "from-stash");
            } catch (const AppError& e) {
                refused = e.text();
            }
            // The switch is the program's (but beside a hook); git's own command is not asked to branch.
            const std::string calls = watch.calls();
            EXPECT_EQ(calls.find("stash branch") != std::string::npos, c.hook) << calls;
            if (!c.hook) EXPECT_EQ(calls.find("checkout"), std::string::npos) << calls;
        }
        // Read before any status below, which may write the index again (and run the hook) where
        // its entries are as new as the index itself. git's apply hands its status the Git folder
        // by its absolute name, which names each copy.
        const auto ran = [](const fs::path& copy) {
            std::string record = temporary_index_unnumbered(test::hooks_ran(copy / "work"));
            for (const fs::path& named : {copy, fs::weakly_canonical(copy)})
                for (std::size_t at; (at = record.find(named.string())) != std::string::npos;)
                    record.replace(at, named.string().size(), "<copy>");
            return record;
        };
        EXPECT_EQ(ran(ours), ran(theirs));
        EXPECT_EQ(refused.empty(), git.exit_code == 0) << refused << " | git: " << git.err;
        if (c.gits_words) EXPECT_EQ(refused, "stash branch failed: " + git.err);
        if (c.gits_words_and_output) {
            std::string said = git.err.starts_with("error: ") ? git.err.substr(7) : git.err;
            said += git.out;
            while (said.ends_with('\n')) said.pop_back();
            EXPECT_EQ(refused, "stash branch failed: " + said);
        }
        EXPECT_EQ(test::tree_shape(ours / "outside"), outside);
        EXPECT_EQ(test::tree_shape(hooks_folder, false), hooks);
        EXPECT_EQ(test::tree_shape(ours / "work"), test::tree_shape(theirs / "work"));
        EXPECT_EQ(state(ours / "work"), state(theirs / "work"));
    }
}

// A stash branch beside a post-index-change hook whose switch carries changes staged over, of a
// stash restoring its index (untracked files saved or not): git's apply resets the index to HEAD,
// unstaging them (a staged version the work tree no longer holds lost), before its merge refuses
// to land. The program refuses it before anything is written, naming the paths staged (but one
// staged as the stash's base holds it, which the switch keeps, nothing staged there any more): no
// branch made, HEAD, the index and the files as they were, the stash kept, no hook run.
TEST(StashLikeGit, ABranchRestoringTheIndexOverChangesStagedIsRefusedBesideAPostIndexChangeHook) {
    for (const auto& [untracked, back_to_base] : {std::pair{false, false}, {true, false}, {false, true}}) {
        SCOPED_TRACE(std::string(untracked ? "untracked files saved" : "no untracked files") +
                     (back_to_base ? ", a deletion staged as the base has it" : ""));
        TempDir dir("qm-stash-branch-keeps-staged");
        GitRepo repo(dir.path() / "ours/work");
        repo.commit_file("keep", "k\n", "base");
        repo.commit_file("a", "a\n", "more");
        repo.write("a", "staged\n");
        repo.git({"add", "a"});
        if (untracked) repo.write("u", "untracked\n");
        repo.git({"stash", "push", "-q", untracked ? "-u" : "--"});
        repo.commit_file("c", "c\n", "later");
        repo.write("keep", "staged keep\n");
        repo.write("n", "staged new\n");
        repo.git({"add", "keep", "n"});
        if (back_to_base) repo.git({"rm", "-q", "c"});
        repo.write("keep", "worked on since\n");
        test::logging_hook(repo, "hooks", "post-index-change");
        test::copy_tree(dir.path() / "ours", dir.path() / "git");
        const fs::path theirs = dir.path() / "git/work";
        const std::string index_before = repo.git({"ls-files", "-s", "--debug"});
        const auto files_before = test::tree_shape(repo.path());

        const auto git = test::in(theirs, {"stash", "branch", "from-stash"});
        EXPECT_NE(git.exit_code, 0);
        EXPECT_EQ(test::in(theirs, {"ls-files", "-s", "keep"}).out.find(test::hashed(repo, "staged keep\n")),
                  std::string::npos);

        try {
            stash_to_branch(repo.path().string(), 0, "from-stash");
            ADD_FAILURE() << "the branch was made";
        } catch (const AppError& e) {
            EXPECT_EQ(e.text(), "stash branch failed: cannot restore the stash's index over changes staged since: the "
                                "reset to HEAD it needs would unstage them:\n  keep\n  n\ncommit or unstage them "
                                "first, or apply the stash without its index");
        }
        EXPECT_EQ(repo.git({"ls-files", "-s", "--debug"}), index_before);
        EXPECT_EQ(test::tree_shape(repo.path()), files_before);
        EXPECT_EQ(test::hooks_ran(repo.path()), "no hook ran");
        EXPECT_EQ(repo.git({"symbolic-ref", "HEAD"}), "refs/heads/main\n");
        EXPECT_EQ(repo.git({"branch", "--list", "from-stash"}), "");
        EXPECT_EQ(stash_subjects(repo).size(), 1u);
    }
}

// A folder a stash's files are applied into trades places with a link to a folder outside, as
// fast as the system allows, while the stash is applied and the files discarded again and again:
// every write lands in the work tree or fails, none outside.
TEST(StashLikeGit, AFolderTradingPlacesWithALinkNeverLetsAnApplyOut) {
    TempDir dir("qm-stash-race");
    const fs::path outside = dir.path() / "outside";
    fs::create_directories(outside);
    test::write_file(outside / "keep", "mine\n");
    GitRepo repo(dir.path() / "work");
    for (int i = 0; i < 6; ++i) repo.write("d/f" + std::to_string(i), "one " + std::to_string(i) + "\n");
    repo.git({"add", "-A"});
    repo.git({"commit", "-qm", "one"});
    for (int i = 0; i < 6; ++i) repo.write("d/f" + std::to_string(i), "two " + std::to_string(i) + "\n");
    repo.git({"stash", "push", "-q"});
    const auto before = test::tree_shape(outside);

    const std::string path = repo.path().string();
    int applies = 0;
    {
        // At least three seconds of racing, and on until some applies got through: a busy machine
        // slows every run, and the swaps then win more of them.
        test::LinkSwap swap(repo.path() / "d", outside.string(), std::chrono::seconds(90));
        const auto start = std::chrono::steady_clock::now();
        const auto racing = [&] {
            const auto now = std::chrono::steady_clock::now();
            return now < start + std::chrono::seconds(3) || (applies < 3 && now < start + std::chrono::seconds(60));
        };
        while (racing()) {
            try {
                stash_apply(path, 0, false);
                ++applies;
            } catch (const AppError&) {
            }
            try {
                discard_paths(path, {"d/f0", "d/f1", "d/f2", "d/f3", "d/f4", "d/f5"});
            } catch (const AppError&) {
            }
        }
        swap.stop();
        EXPECT_GT(swap.swaps(), 0u);
    }
    EXPECT_EQ(test::tree_shape(outside), before) << applies << " applies";
    EXPECT_GT(applies, 0);
}

}  // namespace
}  // namespace qm::git
