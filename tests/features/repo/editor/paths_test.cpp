// The checks every editor Git command starts with, the target normalisation and the file status.
#include "features/repo/editor/editor_paths.hpp"

#include <unistd.h>

#include "editor_fixture.hpp"

namespace qm::repo {
namespace {
namespace fs = std::filesystem;
using test::EditorRepo;
using test::error_text;

// Each accepted form must come back as the canonical root, so one repository reached by different
// spellings compares equal. The refusals are told apart by their text: a folder with no Git entry,
// a file, and a path that does not exist.
TEST(EditorPaths, RepositoryMustBeAnExistingFolderWithAGitEntry) {
    EditorRepo fx;
    fx.repo.commit_file("a.txt", "a\n", "one");
    EXPECT_EQ(ensure_git_worktree(fx.path()), fx.root());
    // A link to the repository resolves to the repository itself.
    fs::create_directory_symlink(fx.repo.path(), fx.dir.path() / "link");
    EXPECT_EQ(ensure_git_worktree((fx.dir.path() / "link").string()), fx.root());
    // A ".git" file (as in linked worktrees and submodules) passes too.
    fx.repo.git({"worktree", "add", "-q", (fx.dir.path() / "wt").string()});
    // A linked worktree is its own root, not the main repository's. The expected side is
    // canonicalised too, since the temporary folder may itself lie behind a link.
    EXPECT_EQ(ensure_git_worktree((fx.dir.path() / "wt").string()), fs::canonical(fx.dir.path() / "wt"));

    const std::string plain = (fx.dir.path() / "plain").string();
    fs::create_directory(plain);
    const std::string file = (fx.repo.path() / "a.txt").string();
    EXPECT_EQ(error_text([&] { ensure_git_worktree(plain); }), "invalid argument: " + plain + " is not a git repo");
    EXPECT_EQ(error_text([&] { ensure_git_worktree(file); }), "invalid argument: " + file + " is not a directory");
    // Nothing creates "missing", so this is a filesystem failure rather than a bad argument. The
    // check stops at the prefix and leaves the rest of the message open.
    EXPECT_TRUE(error_text([&] { ensure_git_worktree(plain + "/missing"); }).starts_with("io error: "));
}

TEST(EditorPaths, RelativePathsAreNormalisedOrRefused) {
    EditorRepo fx;
    fx.repo.commit_file("src/main.rs", "fn main() {}\n", "one");
    // Written but never added, so the backslash case below shows that a file need not be tracked
    // to pass.
    fx.repo.write("src/lib.rs", "lib\n");
    const fs::path root = fx.root();
    // Blanks are trimmed before the checks, yet errors quote the input as given: " ../x" yields
    // two spaces after the colon, one from the message and one from the input. "src" is refused
    // because it exists as a folder, while a path that does not exist passes.
    const struct {
        std::string given;
        std::string want;  // the normalised path, or the error text
    } cases[] = {
        {"  ./src//main.rs ", "src/main.rs"},
        {"src\\lib.rs", "src/lib.rs"},
        {"src/./main.rs", "src/main.rs"},
        {"gone/never.txt", "gone/never.txt"},  // not there (deleted or new): accepted
        {"", "invalid argument: rel_path is required"},
        {"   ", "invalid argument: rel_path is required"},
        {".", "invalid argument: rel_path is required"},
        {"./", "invalid argument: rel_path is required"},
        {"/etc/passwd", "invalid argument: absolute rel_path is not allowed"},
        {"\\src\\main.rs", "invalid argument: absolute rel_path is not allowed"},
        {"a/../b", "invalid argument: invalid rel_path: a/../b"},
        {" ../x", "invalid argument: invalid rel_path:  ../x"},
        {"src", "invalid argument: invalid file path: src"},
    };
    for (const auto& c : cases) {
        // The brackets make blank inputs visible in a failure report.
        SCOPED_TRACE("[" + c.given + "]");
        std::string got;
        // Success and refusal both end up in one string, so a single comparison covers either
        // outcome, and a path accepted by mistake shows up as a mismatch.
        try {
            got = validate_rel_path(root, c.given);
        } catch (const AppError& e) {
            got = e.text();
        }
        EXPECT_EQ(got, c.want);
    }
}

TEST(EditorPaths, LinksMustResolveToAFileInsideTheRepository) {
    EditorRepo fx;
    fx.repo.commit_file("inside.txt", "in\n", "one");
    test::write_file(fx.dir.path() / "outside.txt", "secret\n");
    // The sibling guards against containment tested by text prefix: "/t/repo-x/f.txt" starts with
    // "/t/repo" but is not inside it.
    fs::create_directory(fx.dir.path() / "repo-x");
    test::write_file(fx.dir.path() / "repo-x/f.txt", "sibling\n");
    fs::create_symlink(fx.dir.path() / "outside.txt", fx.repo.path() / "out.txt");
    fs::create_symlink(fx.dir.path() / "repo-x/f.txt", fx.repo.path() / "sib.txt");
    // The target is relative, so it resolves against the folder holding the link, here the
    // repository root.
    fs::create_symlink("inside.txt", fx.repo.path() / "in.txt");
    const fs::path root = fx.root();

    EXPECT_EQ(error_text([&] { validate_rel_path(root, "out.txt"); }), "invalid argument: invalid file path: out.txt");
    EXPECT_EQ(error_text([&] { validate_rel_path(root, "sib.txt"); }), "invalid argument: invalid file path: sib.txt");
    // The link's own name is returned, not that of its target, inside.txt.
    EXPECT_EQ(validate_rel_path(root, "in.txt"), "in.txt");
}

TEST(EditorTargets, NormalisationFollowsTheKindTable) {
    using T = IdeGitDiffTarget;
    // The fallback for no target, for an unknown kind such as "remote", and for "HEAD" whatever
    // its other values say.
    const T head{"head", "HEAD", "HEAD"};
    // Kinds are trimmed and lowercased, and blank values become nullopt. For a branch or tag the
    // second value fills an absent or blank third, so " main " gives "main" twice; a commit's
    // third value does not fill its second.
    const struct {
        std::optional<T> given;
        T want;
    } cases[] = {
        {std::nullopt, head},
        {T{" Index ", "x", "y"}, {"index", "Index", std::nullopt}},
        {T{"WORKTREE", std::nullopt, std::nullopt}, {"worktree", "Worktree", std::nullopt}},
        {T{"branch", " main ", std::nullopt}, {"branch", "main", "main"}},
        {T{"Commit", "  ", " abc123 "}, {"commit", std::nullopt, "abc123"}},
        {T{"tag", std::nullopt, std::nullopt}, {"tag", std::nullopt, std::nullopt}},
        {T{"tag", "rel-2", ""}, {"tag", "rel-2", "rel-2"}},
        {T{"HEAD", "x", "HEAD~3"}, head},
        {T{"remote", "origin/main", "origin/main"}, head},
    };
    for (const auto& c : cases) {
        // The first case holds no target, so its kind must not be read.
        SCOPED_TRACE(c.given ? c.given->kind : "(none)");
        EXPECT_EQ(normalize_diff_target(c.given), c.want);
    }
}

TEST(EditorFileStatus, ReportsTheBitsOfTheFileAlone) {
    EditorRepo fx;
    fx.repo.commit_file("both.txt", "one\n", "one");
    fx.repo.commit_file("clean.txt", "clean\n", "two");
    fx.repo.commit_file("gone.txt", "gone\n", "three");
    fx.repo.commit_file("kept.txt", "kept\n", "four");
    fx.repo.write("both.txt", "staged\n");
    fx.repo.git({"add", "both.txt"});
    // Must follow the add: the index then differs from HEAD and the disk from the index, which
    // sets both modified bits.
    fx.repo.write("both.txt", "and again\n");
    // Nested in new folders because Git by default reports an untracked folder as one entry,
    // whereas the result must name the file itself.
    fx.repo.write("fresh/dir/new.txt", "new\n");
    fs::remove(fx.repo.path() / "gone.txt");
    // Drops the index entry but leaves the file on disk.
    fx.repo.git({"rm", "-q", "--cached", "kept.txt"});
    const fs::path root = fx.root();
    const std::string repo_text = root.string();

    // After the two paths come the overall state, the index side and the worktree side. For
    // kept.txt these are "added", "deleted" and "untracked": the untracked file decides the
    // overall state over the staged deletion.
    const struct {
        std::string rel;
        IdeGitFileStatus want;
    } cases[] = {
        {"both.txt", {repo_text, "both.txt", "modified", "modified", "modified", "Status(INDEX_MODIFIED | WT_MODIFIED)"}},
        {"clean.txt", {repo_text, "clean.txt", "clean", "clean", "clean", "Status(0x0)"}},
        {"fresh/dir/new.txt", {repo_text, "fresh/dir/new.txt", "added", "clean", "untracked", "Status(WT_NEW)"}},
        {"gone.txt", {repo_text, "gone.txt", "deleted", "clean", "deleted", "Status(WT_DELETED)"}},
        // The commit deletes it, and the file on disk is untracked: both sides, as `git status` has them.
        {"kept.txt", {repo_text, "kept.txt", "added", "deleted", "untracked", "Status(INDEX_DELETED | WT_NEW)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rel);
        EXPECT_EQ(editor_file_status(root, c.rel), c.want);
    }
    // This is the folder around the repository, not the repository.
    EXPECT_TRUE(error_text([&] { editor_file_status(fx.dir.path(), "x"); }).starts_with("git error: "));
}

}  // namespace
}  // namespace qm::repo
