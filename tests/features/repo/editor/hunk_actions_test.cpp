// Staging, unstaging, discarding and copying one hunk, checked against what git then holds in
// its index (`git show :<path>`, `git diff --cached`) and in the working tree.
#include "features/repo/editor/hunk_actions.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>

#include "features/repo/editor/editor_diff.hpp"
#include "editor_fixture.hpp"
#include "fifo_guard.hpp"
#include "link_swap.hpp"
#include "work_tree_shape.hpp"

namespace qm::repo {
namespace {
namespace fs = std::filesystem;
using test::EditorRepo;
using test::error_text;
using test::numbered_lines;
using test::with_changes;

const IdeGitDiffTarget kHead{"head", "HEAD", "HEAD"};

IdeGitHunkSelection by_range(std::uint32_t start, std::uint32_t end) { return {std::nullopt, start, end, std::nullopt}; }
IdeGitHunkSelection by_patch(std::string patch) { return {std::nullopt, 0, 0, std::move(patch)}; }

struct HunkRepo : EditorRepo {
    // What the index holds for a path ("" when nothing).
    std::string index_text(const std::string& rel) const {
        auto r = repo.git_result({"show", ":" + rel});
        return r.exit_code == 0 ? r.out : "";
    }
    std::string staged_names() const { return repo.git({"diff", "--cached", "--name-status"}); }
    std::string ls_stage(const std::string& rel) const { return repo.git({"ls-files", "--stage", "--", rel}); }
    IdeGitHunkActionResult act(const std::string& rel, const std::string& action, const IdeGitHunkSelection& sel,
                               const IdeGitDiffTarget& target = kHead) const {
        return apply_hunk_action(root(), rel, action, sel, target);
    }
};

TEST(HunkActions, StageOneHunkPutsOnlyThatChangeInTheIndex) {
    HunkRepo fx;
    fx.repo.commit_file("f.txt", numbered_lines(20), "one");
    fx.repo.write("f.txt", with_changes(20, {2, 15}));
    IdeGitChangedLines hunks = parse_diff_hunks(fx.root(), "f.txt", {"worktree", "Worktree", std::nullopt});
    ASSERT_EQ(hunks.hunks.size(), 2u);

    auto result = fx.act("f.txt", " Stage ", {hunks.hunks[1].id, 0, 0, std::nullopt});
    EXPECT_EQ(result.action, "stage");
    EXPECT_TRUE(result.changed);
    EXPECT_EQ(result.hunk.hunk_id, hunks.hunks[1].id);
    EXPECT_EQ(fx.index_text("f.txt"), with_changes(20, {15}));
    EXPECT_EQ(result.status.index_status, "modified");
    EXPECT_EQ(result.status.worktree_status, "modified");
    EXPECT_EQ(result.patch, "diff --git a/f.txt b/f.txt\n--- a/f.txt\n+++ b/f.txt\n" + hunks.hunks[1].patch);

    // The other hunk by a line range it encloses; then nothing is left unstaged.
    auto second = fx.act("f.txt", "stage", by_range(2, 2));
    EXPECT_EQ(fx.index_text("f.txt"), with_changes(20, {2, 15}));
    EXPECT_EQ(second.status.index_status, "modified");
    EXPECT_EQ(second.status.worktree_status, "clean");
    EXPECT_EQ(fx.repo.git({"diff", "--", "f.txt"}), "");
}

TEST(HunkActions, UnstageAndDiscardChangeOnlyTheirSide) {
    HunkRepo fx;
    fx.repo.commit_file("f.txt", numbered_lines(20), "one");
    fx.repo.write("f.txt", with_changes(20, {2, 15}));
    fx.repo.git({"add", "f.txt"});

    // Unstage the hunk at line 15: the index loses it, the working tree keeps it.
    auto unstaged = fx.act("f.txt", "unstage", by_range(15, 15));
    EXPECT_TRUE(unstaged.changed);
    EXPECT_EQ(fx.index_text("f.txt"), with_changes(20, {2}));
    EXPECT_EQ(test::read_file(fx.repo.path() / "f.txt"), with_changes(20, {2, 15}));

    // Discard that same hunk, now a working-tree change: the file loses it, the index is kept.
    auto discarded = fx.act("f.txt", "discard", by_range(15, 15));
    EXPECT_TRUE(discarded.changed);
    EXPECT_EQ(test::read_file(fx.repo.path() / "f.txt"), with_changes(20, {2}));
    EXPECT_EQ(fx.index_text("f.txt"), with_changes(20, {2}));
    EXPECT_EQ(discarded.status.worktree_status, "clean");
    EXPECT_EQ(discarded.status.index_status, "modified");
}

// git's apply reads the attributes files as it starts and would wait for ever on a named pipe at
// the common folder's info/attributes: staging, unstaging or discarding a hunk the window sends
// is refused naming it, before git starts, nothing changed.
TEST(HunkActions, APipeAtInfoAttributesIsRefusedBeforeGitApplies) {
    for (const char* action : {"stage", "unstage", "discard"}) {
        SCOPED_TRACE(action);
        HunkRepo fx;
        fx.repo.commit_file("f.txt", numbered_lines(20), "one");
        fx.repo.write("f.txt", with_changes(20, {2}));
        if (std::string_view(action) == "unstage") fx.repo.git({"add", "f.txt"});
        const std::string shown = fx.repo.git({"diff", std::string_view(action) == "unstage" ? "--cached" : "HEAD"});
        const std::string patch = shown.substr(shown.find("@@ "));
        const fs::path pipe = test::make_fifo(fx.root() / ".git/info/attributes");
        test::PipeWatch watch(pipe);
        const std::string said = error_text([&] { (void)fx.act("f.txt", action, by_patch(patch)); });
        EXPECT_NE(said.find(pipe.string() + " is not a regular file but a named pipe. git apply "), std::string::npos)
            << said;
        EXPECT_FALSE(watch.opened()) << "the pipe was opened";
        fs::remove(pipe);
        EXPECT_EQ(test::read_file(fx.repo.path() / "f.txt"), with_changes(20, {2}));
        EXPECT_EQ(fx.index_text("f.txt"), std::string_view(action) == "unstage" ? with_changes(20, {2}) : numbered_lines(20));
    }
}

TEST(HunkActions, NewFilesEnterAndLeaveTheIndexWhole) {
    HunkRepo fx;
    fx.repo.commit_file("base.txt", "base\n", "base");
    const std::string content = "a\nb\nc\n";

    // Announced with intent-to-add: staging its hunk stages the file with its mode.
    fx.repo.write("tool.sh", content);
    ::chmod((fx.repo.path() / "tool.sh").c_str(), 0755);
    fx.repo.git({"add", "-N", "tool.sh"});
    auto staged = fx.act("tool.sh", "stage", by_range(1, 3));
    EXPECT_EQ(fx.index_text("tool.sh"), content);
    EXPECT_TRUE(fx.ls_stage("tool.sh").starts_with("100755 ")) << fx.ls_stage("tool.sh");
    EXPECT_EQ(fx.staged_names(), "A\ttool.sh\n");
    EXPECT_NE(staged.patch->find("new file mode 100755\n--- /dev/null\n+++ b/tool.sh\n"), std::string::npos) << *staged.patch;
    EXPECT_EQ(staged.status.index_status, "added");

    // Untracked, with the hunk sent as text: the same whole-file entry.
    fx.repo.write("notes.txt", content);
    fx.act("notes.txt", "stage", by_patch("@@ -0,0 +1,3 @@\n+a\n+b\n+c\n"));
    EXPECT_EQ(fx.index_text("notes.txt"), content);
    EXPECT_NE(fx.staged_names().find("A\tnotes.txt\n"), std::string::npos);

    // Unstaging the only hunk of a newly added file takes the path out of the index again
    // instead of leaving an empty file there.
    auto unstaged = fx.act("notes.txt", "unstage", by_range(1, 3));
    EXPECT_EQ(fx.ls_stage("notes.txt"), "");
    EXPECT_EQ(fx.staged_names(), "A\ttool.sh\n");
    EXPECT_EQ(test::read_file(fx.repo.path() / "notes.txt"), content);
    EXPECT_EQ(unstaged.status.worktree_status, "untracked");
}

// A new file's whole hunk records the mode `git add` gives it, which follows core.fileMode: an
// executable file is staged 100644 where the bit is not believed (git sets that itself on file
// systems without it), and 100755 where it is; untracked or announced with intent-to-add.
TEST(HunkActions, ANewFileIsStagedWithTheModeGitAddGivesIt) {
    for (const char* file_mode : {"false", "true"}) {
        for (const bool announced : {false, true}) {
            SCOPED_TRACE(std::string("core.fileMode=") + file_mode + (announced ? ", intent to add" : ", untracked"));
            HunkRepo fx;
            fx.repo.commit_file("base.txt", "base\n", "base");
            fx.repo.git({"config", "core.fileMode", file_mode});
            // git's own record of the same file, beside it.
            for (const char* name : {"ours.sh", "gits.sh"}) {
                fx.repo.write(name, "a\nb\n");
                ::chmod((fx.repo.path() / name).c_str(), 0755);
                if (announced) fx.repo.git({"add", "-N", name});
            }
            fx.repo.git({"add", "gits.sh"});
            // An untracked file has no diff to take the hunk from: the editor sends it.
            fx.act("ours.sh", "stage", announced ? by_range(1, 2) : by_patch("@@ -0,0 +1,2 @@\n+a\n+b\n"));
            const std::string gits = fx.ls_stage("gits.sh");
            ASSERT_FALSE(gits.empty());
            EXPECT_EQ(fx.ls_stage("ours.sh").substr(0, 7), gits.substr(0, 7));
            EXPECT_EQ(gits.substr(0, 7), std::string(file_mode) == "true" ? "100755 " : "100644 ");
            EXPECT_EQ(fx.index_text("ours.sh"), "a\nb\n");
        }
    }
}

TEST(HunkActions, DeletedFilesLeaveAndReturnWhole) {
    HunkRepo fx;
    const std::string content = numbered_lines(4);
    fx.repo.commit_file("gone.txt", content, "one");

    // Deleted in the working tree: staging the hunk records the deletion, not an empty file.
    fs::remove(fx.repo.path() / "gone.txt");
    auto staged = fx.act("gone.txt", "stage", by_range(1, 1));
    EXPECT_EQ(fx.ls_stage("gone.txt"), "");
    EXPECT_EQ(fx.staged_names(), "D\tgone.txt\n");
    EXPECT_NE(staged.patch->find("deleted file mode 100644\n--- a/gone.txt\n+++ /dev/null\n"), std::string::npos);
    EXPECT_EQ(staged.status.index_status, "deleted");

    // Unstaging the deletion puts the whole file back into the index.
    fx.act("gone.txt", "unstage", by_range(1, 1));
    EXPECT_EQ(fx.index_text("gone.txt"), content);
    EXPECT_EQ(fx.staged_names(), "");

    // Discarding the working-tree deletion brings the file back.
    auto restored = fx.act("gone.txt", "discard", by_range(1, 1));
    EXPECT_EQ(test::read_file(fx.repo.path() / "gone.txt"), content);
    EXPECT_EQ(fx.repo.git({"status", "--porcelain"}), "");
    EXPECT_EQ(restored.status.status, "clean");
}

TEST(HunkActions, CopyAndSelectionPatches) {
    HunkRepo fx;
    fx.repo.commit_file("f.txt", numbered_lines(20), "one");
    fx.repo.write("f.txt", with_changes(20, {2, 15}));

    // Copy: the bare hunk gets the file's three header lines; nothing is applied or diffed.
    const std::string hunk = "@@ -1,3 +1,3 @@\n line1\n-line2\n+changed2\n";
    auto copied = fx.act("f.txt", "copy", by_patch(hunk));
    EXPECT_FALSE(copied.changed);
    EXPECT_EQ(copied.patch, "diff --git a/f.txt b/f.txt\n--- a/f.txt\n+++ b/f.txt\n" + hunk);
    EXPECT_EQ(fx.staged_names(), "");

    // A whole patch is applied exactly as sent.
    const std::string whole = fx.repo.git({"diff", "--", "f.txt"});
    auto applied = fx.act("f.txt", "stage", by_patch(whole));
    EXPECT_EQ(applied.patch, whole);
    EXPECT_EQ(fx.index_text("f.txt"), with_changes(20, {2, 15}));
    fx.repo.git({"reset", "-q"});

    // A patch for another file that is no bare hunk is ignored: the hunk comes from the diff.
    auto chosen = fx.act("f.txt", "stage", {std::nullopt, 15, 15, "diff for other.txt\n+++ b/other.txt\n"});
    EXPECT_EQ(fx.index_text("f.txt"), with_changes(20, {15}));
    EXPECT_NE(chosen.patch->find("+changed15"), std::string::npos);
}

// A diff driver of the user's (a text conversion or an external diff program) changes what
// `git diff` prints, and a hunk of that text does not apply to the file's real bytes. The
// editor's hunks must come from the bytes themselves, whatever drivers are configured.
TEST(HunkActions, DiffDriversDoNotChangeTheHunksThatAreApplied) {
    const struct {
        std::string name;
        std::string key;
        std::string value;
    } cases[] = {
        // Every line shown with a mark in front: hunks of it match no line of the file.
        {"text conversion", "diff.shout.textconv", "sed s/^/X/"},
        {"external diff program", "diff.shout.command", "echo external diff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HunkRepo fx;
        fx.repo.commit_file(".gitattributes", "*.txt diff=shout\n", "attributes");
        fx.repo.commit_file("f.txt", numbered_lines(20), "one");
        fx.repo.git({"config", c.key, c.value});
        fx.repo.write("f.txt", with_changes(20, {2, 15}));

        IdeGitChangedLines shown = parse_diff_hunks(fx.root(), "f.txt", kHead);
        ASSERT_EQ(shown.hunks.size(), 2u);
        EXPECT_NE(shown.hunks[0].patch.find("\n-line2\n+changed2\n"), std::string::npos) << shown.hunks[0].patch;

        auto staged = fx.act("f.txt", "stage", by_range(2, 2));
        EXPECT_TRUE(staged.changed);
        EXPECT_EQ(fx.index_text("f.txt"), with_changes(20, {2}));
        auto discarded = fx.act("f.txt", "discard", by_range(15, 15));
        EXPECT_TRUE(discarded.changed);
        EXPECT_EQ(test::read_file(fx.repo.path() / "f.txt"), with_changes(20, {2}));
        auto unstaged = fx.act("f.txt", "unstage", by_range(2, 2));
        EXPECT_TRUE(unstaged.changed);
        EXPECT_EQ(fx.index_text("f.txt"), numbered_lines(20));
    }
}

TEST(HunkActions, SelectionsThatFindNoHunkAndRefusedActions) {
    HunkRepo fx;
    fx.repo.commit_file("f.txt", numbered_lines(20), "one");
    fx.repo.write("f.txt", with_changes(20, {2, 15}));
    const auto hunks = parse_diff_hunks(fx.root(), "f.txt", kHead).hunks;
    ASSERT_EQ(hunks.size(), 2u);

    const struct {
        std::string action;
        IdeGitHunkSelection selection;
        std::string text;
    } cases[] = {
        {"stage", by_range(2, 15), "invalid argument: selected hunk not found"},  // straddles two hunks
        {"stage", {"f.txt:99:99", 2, 2, std::nullopt}, "invalid argument: selected hunk not found"},
        {"unstage", by_range(2, 2), "invalid argument: selected hunk not found"},  // nothing staged
        {"revert", by_range(2, 2), "invalid argument: unknown hunk action: revert"},
        {"Revert", by_range(40, 40), "invalid argument: selected hunk not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        EXPECT_EQ(error_text([&] { fx.act("f.txt", c.action, c.selection); }), c.text);
    }
    std::string refused = error_text([&] { fx.act("f.txt", "stage", by_patch("@@ -1,1 +1,1 @@\n-nothing\n+like this\n")); });
    EXPECT_TRUE(refused.starts_with("git apply failed: error: patch failed: f.txt:1")) << refused;
    EXPECT_EQ(fx.staged_names(), "");
}

// A hunk discarded by the program and, on an identical copy, by `git apply --reverse`: the work
// tree (bytes, modes, links), the status and git's words for a hunk that does not apply end
// alike, and nothing in the folder beside the work tree changes.
TEST(HunkActions, DiscardEndsAsGitsReverseApplyOnAnIdenticalCopy) {
    const std::string plain = numbered_lines(6);
    const struct {
        std::string name;
        std::function<void(const test::GitRepo&)> prepare;
        std::string rel;
        std::uint32_t line = 0;  // the hunk enclosing this line of the work tree's diff
        std::string sent;        // else this bare hunk, sent as the editor sends it
        bool refused = false;    // git's apply refuses it
        std::function<void(const test::GitRepo&)> after = {};  // once the hunk is taken
        bool whole = false;      // else the work tree's whole diff, sent as the editor sends it
    } cases[] = {
        {"one of two edits",
         [](const test::GitRepo& r) {
             r.commit_file("f.txt", numbered_lines(20), "base");
             r.write("f.txt", with_changes(20, {2, 15}));
         },
         "f.txt", 15},
        {"a line added at the end without a newline",
         [&](const test::GitRepo& r) {
             r.commit_file("f.txt", plain, "base");
             r.write("f.txt", plain + "tail");
         },
         "f.txt", 7},
        {"a last line that loses its newline",
         [&](const test::GitRepo& r) {
             r.commit_file("f.txt", plain, "base");
             r.write("f.txt", plain.substr(0, plain.size() - 1));
         },
         "f.txt", 6},
        {"CRLF in the work tree under core.autocrlf",
         [](const test::GitRepo& r) {
             r.git({"config", "core.autocrlf", "true"});
             r.commit_file("f.txt", "one\ntwo\nthree\nfour\n", "base");
             r.write("f.txt", "one\r\nTWO\r\nthree\r\nFOUR\r\n");
         },
         "f.txt", 2},
        {"eol=crlf from the attributes of the file's own folder",
         [](const test::GitRepo& r) {
             r.write("sub/.gitattributes", "*.txt text eol=crlf\n");
             r.commit_file("sub/f.txt", "one\ntwo\nthree\n", "base");
             r.write("sub/f.txt", "one\r\nTWO\r\nthree\r\nadded\r\n");
         },
         "sub/f.txt", 2},
        {"a file under a filter driver",
         [](const test::GitRepo& r) {
             r.git({"config", "filter.rot.clean", "tr A-Za-z N-ZA-Mn-za-m"});
             r.git({"config", "filter.rot.smudge", "tr A-Za-z N-ZA-Mn-za-m"});
             r.write(".gitattributes", "*.rot filter=rot\n");
             r.commit_file("f.rot", "alpha\nbeta\ngamma\n", "base");
             r.write("f.rot", "alpha\nBETA\ngamma\nDELTA\n");
         },
         "f.rot", 4},
        // git runs a driver's command in the work tree's top folder, where "./tools" is found.
        {"a file under a filter driver whose commands are paths in the work tree",
         [](const test::GitRepo& r) {
             for (const char* step : {"clean", "smudge"}) {
                 const std::string script = std::string("tools/") + step + ".sh";
                 r.write(script, "#!/bin/sh\ntr A-Za-z N-ZA-Mn-za-m\n");
                 ::chmod((r.path() / script).c_str(), 0755);
                 r.git({"config", std::string("filter.x.y.") + step, "./" + script});
             }
             r.write(".gitattributes", "*.dat filter=x.y\n");
             r.commit_file("f.dat", "alpha\nbeta\ngamma\n", "base");
             r.write("f.dat", "alpha\nBETA\ngamma\nDELTA\n");
         },
         "f.dat", 4},
        {"an executable file",
         [](const test::GitRepo& r) {
             r.write("run.sh", "#!/bin/sh\necho one\necho two\n");
             ::chmod((r.path() / "run.sh").c_str(), 0755);
             r.git({"add", "run.sh"});
             r.git({"commit", "-qm", "base"});
             r.write("run.sh", "#!/bin/sh\necho ONE\necho two\n");
         },
         "run.sh", 2},
        {"a tracked file emptied",
         [&](const test::GitRepo& r) {
             r.commit_file("f.txt", plain, "base");
             r.write("f.txt", "");
         },
         "f.txt", 1},
        {"an executable file deleted from a folder of its own",
         [](const test::GitRepo& r) {
             r.write("bin/run.sh", "#!/bin/sh\necho one\n");
             ::chmod((r.path() / "bin/run.sh").c_str(), 0755);
             r.git({"add", "bin"});
             r.git({"commit", "-qm", "base"});
             fs::remove_all(r.path() / "bin");
         },
         "bin/run.sh", 1},
        {"a new file only meant to be added, in a folder of its own",
         [](const test::GitRepo& r) {
             r.commit_file("base.txt", "base\n", "base");
             r.write("new/n.txt", "a\nb\n");
             r.git({"add", "-N", "new/n.txt"});
         },
         "new/n.txt", 1},
        {"a link pointed elsewhere",
         [](const test::GitRepo& r) {
             r.write("a.txt", "a\n");
             fs::create_symlink("a.txt", r.path() / "link");
             r.git({"add", "-A"});
             r.git({"commit", "-qm", "base"});
             fs::remove(r.path() / "link");
             fs::create_symlink("../outside/keep", r.path() / "link");
         },
         "link", 1},
        {"a hunk the file no longer holds",
         [](const test::GitRepo& r) {
             r.commit_file("f.txt", numbered_lines(20), "base");
             r.write("f.txt", with_changes(20, {2, 15}));
         },
         "f.txt", 15, "", true,
         [](const test::GitRepo& r) { r.write("f.txt", with_changes(20, {2})); }},
        {"a folder on the way that is a link to a folder outside",
         [](const test::GitRepo& r) {
             r.commit_file("d/keep", numbered_lines(3), "base");
             fs::remove_all(r.path() / "d");
             fs::create_symlink("../outside", r.path() / "d");
         },
         "d/keep", 0, "@@ -2 +2 @@\n-line2\n+mine\n", true},
        // git leaves a submodule's checkout alone: the recorded commit stays changed.
        {"a submodule whose checkout moved past the recorded commit",
         [](const test::GitRepo& r) {
             test::GitRepo nested(r.path() / "sub");
             nested.commit_file("n.txt", "1\n", "n1");
             r.commit_file("base.txt", "base\n", "base");
             r.git({"add", "sub"});
             r.git({"commit", "-qm", "add sub"});
             nested.commit_file("n.txt", "2\n", "n2");
         },
         "sub", 0, "", false, {}, true},
        {"a whole patch of two files, one in a folder of its own",
         [](const test::GitRepo& r) {
             r.commit_file("f.txt", numbered_lines(4), "base");
             r.commit_file("sub/g.txt", numbered_lines(4), "more");
             r.write("f.txt", with_changes(4, {1, 4}));
             r.write("sub/g.txt", with_changes(4, {3}));
         },
         "f.txt", 0, "", false, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir("qm-hunk-discard");
        const fs::path ours = dir.path() / "ours", theirs = dir.path() / "git";
        fs::create_directories(ours / "outside");
        // What "d/keep" holds once its hunk is discarded, were it written through the link.
        test::write_file(ours / "outside" / "keep", "line1\nmine\nline3\n");
        test::GitRepo repo(ours / "work");
        c.prepare(repo);
        const fs::path root = fs::canonical(repo.path());
        std::string hunk = c.whole ? repo.git({"diff"}) : c.sent;
        if (hunk.empty()) {
            for (const IdeGitDiffHunk& h : parse_diff_hunks(root, c.rel, {"worktree", "Worktree", std::nullopt}).hunks)
                if (h.start_line <= c.line && h.end_line >= c.line) hunk = h.patch;
        }
        ASSERT_FALSE(hunk.empty());
        const std::string patch = complete_hunk_patch(c.rel, hunk, patch_sides(root, c.rel, "worktree"));
        if (c.after) c.after(repo);
        test::copy_tree(ours, theirs);
        const auto outside = test::tree_shape(ours / "outside");

        const test::CommandResult git =
            test::run_command({"git", "apply", "--reverse", "--unidiff-zero"}, theirs / "work", patch);
        EXPECT_EQ(git.exit_code != 0, c.refused) << git.err;
        std::optional<IdeGitFileStatus> answered;
        std::string said = error_text([&] {
            const IdeGitHunkActionResult done = apply_hunk_action(root, c.rel, "discard", by_patch(hunk), kHead);
            EXPECT_TRUE(done.changed);
            EXPECT_EQ(done.patch, patch);
            answered = done.status;
        });
        EXPECT_EQ(said, git.exit_code == 0 ? "(no error)" : "git apply failed: " + git.err);
        EXPECT_EQ(test::tree_shape(ours / "work"), test::tree_shape(theirs / "work"));
        EXPECT_EQ(test::tree_shape(ours / "outside"), outside);
        // The status answered is git's of the file once the hunk is taken back (its work-tree
        // column, "?" untracked).
        const std::string git_status =
            test::run_command({"git", "status", "--porcelain", "--", c.rel}, theirs / "work").out;
        const std::map<char, std::string> shown{
            {' ', "clean"}, {'M', "modified"}, {'D', "deleted"}, {'T', "typechange"}, {'?', "untracked"}};
        if (answered) EXPECT_EQ(answered->worktree_status, shown.at(git_status.size() > 1 ? git_status[1] : ' ')) << git_status;
        EXPECT_EQ(test::run_command({"git", "status", "--porcelain"}, ours / "work").out,
                  test::run_command({"git", "status", "--porcelain"}, theirs / "work").out);
    }
}

// A file that changes while git works out the discard keeps that change: nothing is written. The
// filter driver's clean step, which git runs as it reads the file, stands in for the user's
// editor saving it at that moment.
TEST(HunkActions, DiscardWritesNothingOverAFileChangedWhileGitApplies) {
    HunkRepo fx;
    fx.repo.commit_file("f.txt", numbered_lines(5), "base");
    const fs::path file = fx.root() / "f.txt";
    fx.repo.git({"config", "filter.save.clean", "echo saved meanwhile >> '" + file.string() + "'; cat"});
    fx.repo.write(".git/info/attributes", "f.txt filter=save\n");
    fx.repo.write("f.txt", with_changes(5, {2}));
    const std::string said =
        error_text([&] { fx.act("f.txt", "discard", by_patch("@@ -2 +2 @@\n-line2\n+changed2\n")); });
    EXPECT_EQ(said, "'f.txt' changed in the work tree while the patch was applied: nothing was written");
    EXPECT_EQ(test::read_file(file), with_changes(5, {2}) + "saved meanwhile\n");
}

// With the file's folder trading places with a link to a folder outside the work tree, where the
// same text waits, every discard done wrote the file it read in the work tree's own folder, and
// nothing outside is ever written; a discard written answers success, with the status of what
// it wrote.
TEST(HunkActions, DiscardRacedByAFolderSwappedForALinkWritesOnlyWhereItRead) {
    HunkRepo fx;
    const std::string edited = with_changes(5, {2});
    fx.repo.commit_file("d/f.txt", numbered_lines(5), "base");
    const fs::path outside = fx.dir.path() / "outside";
    fs::create_directories(outside);
    test::write_file(outside / "f.txt", edited);
    const auto outside_before = test::tree_shape(outside);
    // The work tree's own folder, held whatever its name stands for.
    const int folder = ::open((fx.repo.path() / "d").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    auto put_edit = [&] {
        ::unlinkat(folder, "f.txt", 0);
        const int fd = ::openat(folder, "f.txt", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, edited.data(), edited.size()), static_cast<ssize_t>(edited.size()));
        ::close(fd);
    };
    auto held_text = [&] {
        std::string text(64, '\0');
        const int fd = ::openat(folder, "f.txt", O_RDONLY | O_CLOEXEC);
        const ssize_t n = fd < 0 ? -1 : ::read(fd, text.data(), text.size());
        if (fd >= 0) ::close(fd);
        text.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
        return text;
    };
    int discarded = 0;
    {
        test::LinkSwap swap(fx.repo.path() / "d", outside.string());
        for (int i = 0; i < 150; ++i) {
            put_edit();
            try {
                const IdeGitHunkActionResult done = fx.act("d/f.txt", "discard", by_patch("@@ -2 +2 @@\n-line2\n+changed2\n"));
                ++discarded;
                EXPECT_EQ(done.status.raw, "Status(0x0)") << "round " << i;
                EXPECT_EQ(held_text(), numbered_lines(5)) << "round " << i;
            } catch (const AppError& e) {
                // A discard that answers a failure wrote nothing.
                EXPECT_EQ(held_text(), edited) << "round " << i << ": " << e.text();
            }
            EXPECT_EQ(test::tree_shape(outside), outside_before) << "round " << i;
        }
        swap.stop();
        EXPECT_GT(swap.swaps(), 0u);
    }
    ::close(folder);
    EXPECT_GT(discarded, 0);
}

TEST(HunkPatch, HeadersFollowTheSidesOfTheFile) {
    const std::string add = "@@ -0,0 +1,2 @@\n+a\n+b\n";
    const std::string del = "@@ -1,2 +0,0 @@\n-a\n-b\n";
    const std::string plain = "diff --git a/p b/p\n--- a/p\n+++ b/p\n";
    const struct {
        std::string patch;
        std::optional<PatchSides> sides;
        std::string want;
    } cases[] = {
        {add, std::nullopt, plain + add},
        {add, PatchSides{std::nullopt, 0100644u}, "diff --git a/p b/p\nnew file mode 100644\n--- /dev/null\n+++ b/p\n" + add},
        {add, PatchSides{0100644u, 0100644u}, plain + add},  // an empty file that gains lines
        {del, PatchSides{0100755u, std::nullopt}, "diff --git a/p b/p\ndeleted file mode 100755\n--- a/p\n+++ /dev/null\n" + del},
        {del, PatchSides{0100644u, 0100644u}, plain + del},  // emptied, not removed
        {"x\ndiff --git a/p b/p\n", PatchSides{}, "x\ndiff --git a/p b/p\n"},
        {"diff --git a/q b/q\n", std::nullopt, "diff --git a/q b/q\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(complete_hunk_patch("p", c.patch, c.sides), c.want) << c.patch;
}

}  // namespace
}  // namespace qm::repo
