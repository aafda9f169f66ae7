#include "git/replay_ops.hpp"

#include <chrono>
#include <functional>
#include <map>
#include <regex>

#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "git/libgit2.hpp"
#include "git/replay.hpp"
#include "git/staging.hpp"
#include "git_env.hpp"
#include "git_objects.hpp"
#include "git_repo.hpp"
#include "link_swap.hpp"
#include "merge_watch.hpp"
#include "rebase_state.hpp"
#include "text.hpp"
#include "work_tree_shape.hpp"

namespace qm::git {
namespace {
namespace fs = std::filesystem;
using test::GitRepo;
using test::TempDir;
using test::trimmed;

using test::hashed;
using test::in;
using test::tree_from;

// What the comparison looks at: the commit, the index, the status and the reflog's last entries.
std::vector<std::string> state(const fs::path& p) {
    return {in(p, {"rev-parse", "HEAD"}).out, in(p, {"ls-files", "-s"}).out, in(p, {"ls-files", "-t"}).out,
            in(p, {"status", "--porcelain=v2"}).out,
            in(p, {"reflog", "-n5", "--format=%gs"}).out, in(p, {"rev-parse", "-q", "--verify", "ORIG_HEAD"}).out,
            in(p, {"rev-parse", "-q", "--verify", "CHERRY_PICK_HEAD"}).out,
            in(p, {"rev-parse", "-q", "--verify", "AUTO_MERGE"}).out};
}

std::string file_or_none(const fs::path& p) { return fs::exists(p) ? test::read_file(p) : std::string("(none)"); }

// git's checkout -m of each path whose resolution git's index keeps the stages of, in both copies:
// the conflict comes back in each alike, its stages and its file.
void conflicts_brought_back_alike(const fs::path& ours, const fs::path& theirs) {
    std::vector<std::string> args{"-c", "core.hooksPath=/dev/null", "checkout", "-m", "--"};
    std::set<std::string> paths;
    const std::string records = in(theirs, {"ls-files", "--resolve-undo"}).out;
    for (std::string_view rest = records; !rest.empty();) {
        const std::string_view line = rest.substr(0, rest.find('\n'));
        rest.remove_prefix(std::min(rest.size(), line.size() + 1));
        if (const std::size_t tab = line.find('\t'); tab != std::string_view::npos && paths.emplace(line.substr(tab + 1)).second)
            args.emplace_back(line.substr(tab + 1));
    }
    if (paths.empty()) return;
    SCOPED_TRACE("checkout -m");
    const auto mine = in(ours, args), git = in(theirs, args);
    EXPECT_EQ(mine.exit_code, git.exit_code) << mine.err;
    EXPECT_EQ(mine.out, git.out);
    EXPECT_EQ(mine.err, git.err);
    EXPECT_EQ(in(ours, {"ls-files", "-s"}).out, in(theirs, {"ls-files", "-s"}).out);
    EXPECT_EQ(test::tree_shape(ours), test::tree_shape(theirs));
}

// Lines added at the end of the repository's configuration file, as `git config` cannot write
// them (a key without a value, an include before a later setting).
void add_to_config(const GitRepo& r, const std::string& text) {
    test::write_file(r.path() / ".git/config", test::read_file(r.path() / ".git/config") + text);
}

// What a cherry-pick or revert that stopped leaves beside the index, byte for byte: the status
// (unmerged entries included), the message, the commit it stopped on, the merge's result, the
// sequencer's folder, and the records of resolutions (MERGE_RR, rr-cache, and what git's rerere
// makes of them).
std::vector<std::string> stop_state(const fs::path& p) {
    std::vector<std::string> s{in(p, {"status", "--porcelain=v2", "-z"}).out};
    for (const char* name : {"MERGE_MSG", "CHERRY_PICK_HEAD", "REVERT_HEAD", "AUTO_MERGE", "MERGE_RR"})
        s.push_back(file_or_none(p / ".git" / name));
    for (const auto& [name, what] : test::tree_shape(p / ".git/sequencer", false)) s.push_back(name + ": " + what);
    for (const auto& [name, what] : test::tree_shape(p / ".git/rr-cache", false)) s.push_back(name + ": " + what);
    if (fs::exists(p / ".git/rr-cache")) {
        s.push_back(in(p, {"rerere", "status"}).out);
        s.push_back(in(p, {"rerere", "diff"}).out);
    }
    return s;
}

// The records of resolutions alone, byte for byte, and what git's rerere makes of them: for a
// rebase, whose other stop files the rebase state compares.
std::vector<std::string> rerere_state(const fs::path& p) {
    std::vector<std::string> s{file_or_none(p / ".git/MERGE_RR")};
    for (const auto& [name, what] : test::tree_shape(p / ".git/rr-cache", false)) s.push_back(name + ": " + what);
    if (fs::exists(p / ".git/rr-cache"))
        for (const char* what : {"status", "diff", "remaining"}) s.push_back(in(p, {"rerere", what}).out);
    return s;
}

// A side branch of three commits (one edits a, one adds c, one adds d), main moved on by one
// commit that edits b; the side's messages those given, where given.
void two_lines_with(const GitRepo& r, const std::vector<std::string>& messages) {
    const auto message = [&](std::size_t i, const char* otherwise) {
        return i < messages.size() && !messages[i].empty() ? messages[i] : std::string(otherwise);
    };
    r.write("a", "a1\na2\na3\n");
    r.write("b", "b\n");
    r.git({"add", "-A"});
    r.git({"commit", "-qm", "base"});
    r.git({"checkout", "-qb", "side"});
    r.commit_file("a", "a1\na2 side\na3\n", message(0, "edit a\n\nwhy it was edited"));
    r.commit_file("c", "c\n", message(1, "add c"));
    r.commit_file("d", "d\n", message(2, "add d\n\nSigned-off-by: t <t@example.com>"));
    r.git({"checkout", "-q", "main"});
    r.commit_file("b", "b main\n", "edit b");
}

void two_lines(const GitRepo& r) { two_lines_with(r, {}); }

// main edits a where the side's first commit edits it: picking side~2 conflicts.
void a_on_both(const GitRepo& r) {
    two_lines(r);
    r.commit_file("a", "a1\na2 main\na3\n", "edit a on main");
}

// a_on_both with submodule.recurse on and a submodule "sub" added on main from a repository
// "subsrc" beside the superproject (its commits s1: x and keep, s2: x edited and d/y added), its
// repository in .git/modules/sub, checked out on its branch at s2 as main records it. Gives the
// submodule's repository.
GitRepo a_on_both_with_submodule(const GitRepo& r) {
    a_on_both(r);
    GitRepo src(r.path().parent_path() / "subsrc");
    src.write("keep", "k\n");
    src.git({"add", "keep"});
    src.commit_file("x", "1\n", "s1");
    src.write("x", "2\n");
    src.commit_file("d/y", "y\n", "s2");
    r.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", src.path().string(), "sub"});
    r.git({"commit", "-qm", "add sub"});
    r.git({"config", "submodule.recurse", "true"});
    return GitRepo(r.path() / "sub", GitRepo::Existing{});
}

// two_lines with rerere on (before the merge was resolved where `learnt`) and a branch "topic" from
// side~3 that edits a, merged into side with a resolution of its own: rebased keeping merges onto
// main, the merge made anew conflicts in a (and, where `hostile`, topic's tree links h to the hooks
// and reuses the name as a folder holding a post-checkout hook).
void merge_conflicting_anew_remembered(const GitRepo& r, bool learnt, bool hostile = false) {
    two_lines(r);
    if (learnt) r.git({"config", "rerere.enabled", "true"});
    r.git({"checkout", "-q", "side~3"});
    std::string topic;
    if (hostile) {
        const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
        const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
        const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\th\n040000 tree " + sub +
                                                 "\th\n100644 blob " + hashed(r, "a1\na2 topic\na3\n") +
                                                 "\ta\n100644 blob " + hashed(r, "b\n") + "\tb\n");
        topic = trimmed(r.git({"commit-tree", top, "-p", "HEAD", "-m", "topic"}));
    } else {
        r.commit_file("a", "a1\na2 topic\na3\n", "topic");
        topic = trimmed(r.git({"rev-parse", "HEAD"}));
    }
    r.git({"checkout", "-q", "side"});
    r.git_result({"merge", "-q", "--no-edit", topic});
    r.write("a", "a1\na2 both\na3\n");
    r.git({"add", "a"});
    r.git({"commit", "-qm", "Merge branch 'topic' into side"});
    if (hostile) {
        const std::string merged = trimmed(r.git({"commit-tree", "HEAD^{tree}", "-p", "HEAD^", "-p", topic, "-m",
                                                  "Merge branch 'topic' into side"}));
        r.git({"reset", "-q", "--hard", merged});
    }
    if (!learnt) r.git({"config", "rerere.enabled", "true"});
}

// Folders inside and outside a cone sparse checkout with a sparse index on "in": a base of top,
// in/x, out/y, out/deep/d and far/z, a side commit editing (or adding) `side`, a main commit
// editing `main` (each file given "<path> side" or "<path> main").
void edits_in_a_sparse_index(const GitRepo& r, const std::vector<std::string>& side,
                             const std::vector<std::string>& main) {
    for (const char* f : {"top", "in/x", "out/y", "out/deep/d", "far/z"}) r.write(f, std::string(f) + "\n");
    r.git({"add", "-A"});
    r.git({"commit", "-qm", "base"});
    r.git({"checkout", "-qb", "side"});
    for (const std::string& f : side) r.write(f, f + " side\n");
    r.git({"add", "-A"});
    r.git({"commit", "-qm", "side edits"});
    r.git({"checkout", "-q", "main"});
    for (const std::string& f : main) r.write(f, f + " main\n");
    r.git({"add", "-A"});
    r.git({"commit", "-qm", "main edits"});
    r.git({"sparse-checkout", "set", "--cone", "--sparse-index", "in"});
}

// A commit that edits a (in conflict with main) and f (merged cleanly with main's own edit of f).
void conflict_and_clean(const GitRepo& r) {
    r.write("a", "a1\na2\na3\n");
    r.write("f", "1\n2\n3\n4\n5\n6\n7\n");
    r.git({"add", "-A"});
    r.git({"commit", "-qm", "base"});
    r.git({"checkout", "-qb", "side"});
    r.write("a", "a1\na2 side\na3\n");
    r.write("f", "1\nside\n3\n4\n5\n6\n7\n");
    r.write("g", "new\n");
    r.git({"add", "-A"});
    r.git({"commit", "-qm", "side edits"});
    r.git({"checkout", "-q", "main"});
    r.write("a", "a1\na2 main\na3\n");
    r.write("f", "1\n2\n3\n4\n5\n6\nmain\n");
    r.git({"commit", "-qam", "main edits"});
}

// The shape, then "e" added alike on the side and on main, the side checked out in a sparse
// checkout that leaves out all but "b".
void e_on_both(const GitRepo& r, void (*shape)(const GitRepo&)) {
    shape(r);
    r.commit_file("e", "e\n", "add e on main");
    r.git({"checkout", "-q", "side"});
    r.commit_file("e", "e\n", "add e");
    r.git({"sparse-checkout", "set", "--no-cone", "/b"});
}

// Files in folders, for cone patterns: the side edits out/y and in/x and adds out/z, main adds top.
void folders_on_both(const GitRepo& r) {
    r.write("in/x", "x\n");
    r.write("out/y", "y\n");
    r.git({"add", "-A"});
    r.git({"commit", "-qm", "base"});
    r.git({"checkout", "-qb", "side"});
    r.commit_file("out/y", "y side\n", "edit out/y");
    r.commit_file("in/x", "x side\n", "edit in/x");
    r.commit_file("out/z", "z\n", "add out/z");
    r.git({"checkout", "-q", "main"});
    r.commit_file("top", "top\n", "add top");
}

// two_lines with the side's second commit (add c) already picked onto main, and a branch
// "hollow" whose tip, on top of the side, changes nothing: picking side~1 again brings nothing,
// and hollow starts empty.
void already_there(const GitRepo& r) {
    two_lines(r);
    r.git({"checkout", "-qb", "hollow", "side"});
    r.git({"commit", "-q", "--allow-empty", "-m", "nothing changed"});
    r.git({"checkout", "-q", "main"});
    r.git({"cherry-pick", "side~1"});
}

// The side merged into main and its second commit (add c) taken back since: taking it back
// again brings nothing.
void taken_back(const GitRepo& r) {
    two_lines(r);
    r.git({"merge", "-q", "--no-edit", "side"});
    r.git({"revert", "--no-edit", "side~1"});
}

// A link "l" that both sides point elsewhere, beside a file "a" that the side renames and main
// deletes: picking the side's commit conflicts in the link and as a rename against a deletion.
void link_and_rename_against_deletion(const GitRepo& r) {
    fs::create_symlink("target", r.path() / "l");
    r.write("a", "a1\na2\na3\n");
    r.write("k", "k\n");
    r.git({"add", "-A"});
    r.git({"commit", "-qm", "base"});
    r.git({"checkout", "-qb", "side"});
    fs::remove(r.path() / "l");
    fs::create_symlink("target on the side", r.path() / "l");
    r.git({"mv", "a", "renamed"});
    r.git({"add", "-A"});
    r.git({"commit", "-qm", "side link and rename"});
    r.git({"checkout", "-q", "main"});
    fs::remove(r.path() / "l");
    fs::create_symlink("target on main", r.path() / "l");
    r.git({"rm", "-q", "a"});
    r.git({"add", "-A"});
    r.git({"commit", "-qm", "main link and deletion"});
}

// The other way round: main renames "a" and points "l" into the hooks, the side deletes "a" and
// points "l" elsewhere.
void deletion_against_rename(const GitRepo& r) {
    fs::create_symlink("target", r.path() / "l");
    r.write("a", "a1\na2\na3\n");
    r.git({"add", "-A"});
    r.git({"commit", "-qm", "base"});
    r.git({"checkout", "-qb", "side"});
    r.git({"rm", "-q", "a"});
    fs::remove(r.path() / "l");
    fs::create_symlink("elsewhere", r.path() / "l");
    r.git({"add", "-A"});
    r.git({"commit", "-qm", "side deletion"});
    r.git({"checkout", "-q", "main"});
    r.git({"mv", "a", "renamed"});
    fs::remove(r.path() / "l");
    fs::create_symlink(".git/hooks", r.path() / "l");
    r.git({"add", "-A"});
    r.git({"commit", "-qm", "main rename"});
}

// The side turns file "f" into a folder, main edits the file (its subject holding a slash, which
// git flattens in the name it sets the file aside under).
void file_against_folder(const GitRepo& r) {
    r.write("f", "base\n");
    r.write("k", "k\n");
    r.git({"add", "-A"});
    r.git({"commit", "-qm", "base"});
    r.git({"checkout", "-qb", "side"});
    r.git({"rm", "-q", "f"});
    r.write("f/x", "in the folder\n");
    r.write("k", "k side\n");
    r.git({"add", "-A"});
    r.git({"commit", "-qm", "folder on the side"});
    r.git({"checkout", "-q", "main"});
    r.commit_file("f", "main\n", "main edits f/the file");
}

// Main points a new "l" into the hooks; the side adds "l" as an executable file.
void link_against_file(const GitRepo& r) {
    r.write("k", "k\n");
    r.git({"add", "-A"});
    r.git({"commit", "-qm", "base"});
    r.git({"checkout", "-qb", "side"});
    r.write("l", "#!/bin/sh\necho planted > planted\n");
    fs::permissions(r.path() / "l", fs::perms::owner_all);
    r.git({"add", "-A"});
    r.git({"commit", "-qm", "a file l"});
    r.git({"checkout", "-q", "main"});
    fs::create_symlink(".git/hooks", r.path() / "l");
    r.git({"add", "-A"});
    r.git({"commit", "-qm", "a link l"});
}

// A link "l" that main points into the hooks while the side puts a folder holding a hook in its
// place: the link is set aside, and the hook must land in the folder, never in the hooks.
void link_to_hooks_against_folder(const GitRepo& r) {
    fs::create_symlink("somewhere", r.path() / "l");
    r.write("k", "k\n");
    r.git({"add", "-A"});
    r.git({"commit", "-qm", "base"});
    r.git({"checkout", "-qb", "side"});
    r.git({"rm", "-q", "l"});
    r.write("l/post-checkout", "#!/bin/sh\necho planted > planted\n");
    fs::permissions(r.path() / "l/post-checkout", fs::perms::owner_all);
    r.git({"add", "-A"});
    r.git({"commit", "-qm", "hook"});
    r.git({"checkout", "-q", "main"});
    fs::remove(r.path() / "l");
    fs::create_symlink(".git/hooks", r.path() / "l");
    r.git({"add", "-A"});
    r.git({"commit", "-qm", "link to the hooks"});
}

// link_to_hooks_against_folder with f, whose markers are three wide, edited on both sides too.
void narrow_beside_link_to_hooks(const GitRepo& r, bool own_marker = false) {
    r.write(".gitattributes", "f conflict-marker-size=3\n");
    r.write("f", "1\n2\n3\n");
    link_to_hooks_against_folder(r);
    r.write("f", "1\nM\n3\n");
    r.git({"commit", "-q", "--amend", "-a", "--no-edit"});
    r.git({"checkout", "-q", "side"});
    r.write("f", "1\nS\n3\n");
    r.git({"commit", "-q", "--amend", "-a", "--no-edit"});
    r.git({"checkout", "-q", "main"});
    if (own_marker) {
        // main's f holds a line of the markers' width naming side's tip by eight digits.
        r.write("f", "1\nM\n3\n>>> " + trimmed(r.git({"rev-parse", "--short=8", "side"})) + "\n");
        r.git({"commit", "-q", "--amend", "-a", "--no-edit"});
    }
}

// file_against_folder with the name HEAD's side of f would be set aside under, and the next one
// git would try, already tracked: git takes the first free of "_0", "_1", ... after the name.
void file_against_folder_names_taken(const GitRepo& r) {
    file_against_folder(r);
    r.write("f~HEAD", "taken\n");
    r.write("f~HEAD_0", "taken too\n");
    r.git({"add", "-A"});
    r.git({"commit", "-qm", "names taken"});
}

// On the side, a file holding the name main's commit "main edits f/the file" would be set aside
// under when it is picked there (its slash flattened).
void commit_side_name_taken(const GitRepo& r) {
    file_against_folder(r);
    r.git({"checkout", "-q", "side"});
    const std::string aside = "f~" + trimmed(r.git({"rev-parse", "--short", "main"})) + " (main edits f_the file)";
    r.commit_file(aside, "taken\n", "a name taken");
}

// a_on_both where git records and replays resolutions.
void a_on_both_remembered(const GitRepo& r) {
    a_on_both(r);
    r.git({"config", "rerere.enabled", "true"});
}

// a_on_both_remembered once git has recorded a resolution of the pick's conflict: picked, resolved
// and committed by git, then taken back.
void resolution_recorded(const GitRepo& r) {
    a_on_both_remembered(r);
    r.git_result({"cherry-pick", "side~2"});
    r.write("a", "a1\na2 resolved once\na3\n");
    r.git({"add", "a"});
    r.git({"commit", "-q", "--no-edit"});
    r.git({"reset", "-q", "--hard", "HEAD~1"});
}

// A conflict in a with a line above it ("top\na1\n" then the conflict at a2), resolved by git and
// recorded, then taken back: main at "edit a on main", the side at "edit a" (a2 side).
void resolution_recorded_below_top(const GitRepo& r) {
    r.write("a", "top\na1\na2\na3\n");
    r.git({"add", "a"});
    r.git({"commit", "-qm", "base"});
    r.git({"checkout", "-qb", "side"});
    r.commit_file("a", "top\na1\na2 side\na3\n", "edit a");
    r.git({"checkout", "-q", "main"});
    r.commit_file("a", "top\na1\na2 main\na3\n", "edit a on main");
    r.git({"config", "rerere.enabled", "true"});
    r.git_result({"cherry-pick", "side"});
    r.write("a", "top\na1\na2 resolved once\na3\n");
    r.git({"add", "a"});
    r.git({"commit", "-q", "--no-edit"});
    r.git({"reset", "-q", "--hard", "HEAD~1"});
}

// The same conflict again, its file changed two lines above it: the resolution merges in cleanly.
void resolution_recorded_top_moved(const GitRepo& r) {
    resolution_recorded_below_top(r);
    r.commit_file("a", "top moved\na1\na2 main\na3\n", "move the top");
}

// The same conflict again, its file changed on the line next to it (on both sides, so that the
// conflict's sides stay as they were): the resolution does not merge in, and the form is
// recorded as a new variant of the conflict.
void resolution_recorded_next_line_moved(const GitRepo& r) {
    resolution_recorded_below_top(r);
    r.git({"checkout", "-qb", "again", "side~1"});
    r.commit_file("a", "top\na1 moved\na2 side\na3\n", "edit a again");
    r.git({"checkout", "-q", "main"});
    r.commit_file("a", "top\na1 moved\na2 main\na3\n", "move a1");
}

// a_on_both_remembered with main adding c as the side does, and side~2 picked without a commit:
// the pick's stop records a's conflict, and picking side~1 next conflicts on c.
void picked_without_commit_then_c_on_main(const GitRepo& r) {
    a_on_both_remembered(r);
    r.commit_file("c", "c main\n", "add c on main");
    r.git_result({"cherry-pick", "-n", "side~2"});
}

// a_on_both_remembered with main adding c as the side does, and the stop of picking side~2 taken
// back with its records left in MERGE_RR: picking side~1 next conflicts on c and meets a's record.
void records_left_then_c_on_main(const GitRepo& r) {
    a_on_both_remembered(r);
    r.commit_file("c", "c main\n", "add c on main");
    r.git_result({"cherry-pick", "side~2"});
    const std::string records = test::read_file(r.path() / ".git/MERGE_RR");
    r.git({"cherry-pick", "--quit"});
    r.git({"reset", "-q", "--hard"});
    test::write_file(r.path() / ".git/MERGE_RR", records);
}

// records_left_then_c_on_main with `change` committed on main, the records kept past its commit.
void records_left_then(const GitRepo& r, const std::function<void()>& change) {
    records_left_then_c_on_main(r);
    const std::string records = test::read_file(r.path() / ".git/MERGE_RR");
    change();
    test::write_file(r.path() / ".git/MERGE_RR", records);
}

// The folder of the record's conflict in rr-cache.
fs::path record_folder(const GitRepo& r) {
    return r.path() / ".git/rr-cache" / test::read_file(r.path() / ".git/MERGE_RR").substr(0, 40);
}

// main edits a's second line where the side's commit puts `side` (markers of its own) in its
// place; with `other`, b conflicts the same way in its lines, without markers on the side.
void markers_on_side(const GitRepo& r, const std::string& side, bool other = false) {
    r.write("a", "a1\na2\na3\nb1\nb2\nb3\n");
    r.write("b", "b1\nb2\nb3\n");
    r.git({"add", "-A"});
    r.git({"commit", "-qm", "base"});
    r.git({"checkout", "-qb", "side"});
    r.write("a", side);
    if (other) r.write("b", "b1\nb2 side\nb3\n");
    r.git({"commit", "-qam", "markers on the side"});
    r.git({"checkout", "-q", "main"});
    r.write("a", "a1\na2 main\na3\nb1\nb2 main\nb3\n");
    if (other) r.write("b", "b1\nb2 main\nb3\n");
    r.git({"commit", "-qam", "edit a on main"});
    r.git({"config", "rerere.enabled", "true"});
}
const char* const kNestedOnSide = "a1\n<<<<<<< in1\nzz\n=======\nyy\n>>>>>>> in2\na3\nb1\nb2\nb3\n";

// A conflict in a text whose NUL bytes lie past the start git looks at for them (a line outside the
// conflict holding one, and a line of the side's), so that git merges it as text.
void nul_past_the_start(const GitRepo& r) {
    using namespace std::string_literals;
    const auto text = [](const std::string& a2) {
        return std::string(9000, 'x') + "\np\0q\nafter\na1\n"s + a2 + "\na3\nend\n";
    };
    r.write("a", text("a2"));
    r.write("b", "b\n");
    r.git({"add", "-A"});
    r.git({"commit", "-qm", "base"});
    r.git({"checkout", "-qb", "side"});
    r.commit_file("a", text("a2 s\0ide\nmore side"s), "edit a");
    r.git({"checkout", "-q", "main"});
    r.commit_file("a", text("a2 main"), "edit a on main");
    r.git({"config", "rerere.enabled", "true"});
}

// a_on_both_remembered with `convert` turning a's line endings to CRLF in the work tree (an
// attribute or configuration), a checked out again under it.
void a_on_both_converted(const GitRepo& r, const std::function<void()>& convert) {
    a_on_both_remembered(r);
    convert();
    fs::remove(r.path() / "a");
    r.git({"checkout", "--", "a"});
}

// The same, the pick's conflict resolved by git with CRLF line endings, recorded and taken back.
void converted_resolution_recorded(const GitRepo& r, const std::function<void()>& convert) {
    a_on_both_converted(r, convert);
    r.git_result({"cherry-pick", "side~2"});
    r.write("a", "a1\r\na2 resolved once\r\na3\r\n");
    r.git({"add", "a"});
    r.git({"commit", "-q", "--no-edit"});
    r.git({"reset", "-q", "--hard", "HEAD~1"});
}

// a's conflict in a text held with CRLF line endings in the repository itself, under text=auto.
void crlf_held(const GitRepo& r) {
    r.write("a", "a1\r\na2\r\na3\r\n");
    r.write("b", "b\n");
    r.write(".gitattributes", "a text=auto\n");
    r.git({"add", "-A"});
    r.git({"commit", "-qm", "base"});
    r.git({"checkout", "-qb", "side"});
    r.commit_file("a", "a1\r\na2 side\r\na3\r\n", "edit a");
    r.git({"checkout", "-q", "main"});
    r.commit_file("a", "a1\r\na2 main\r\na3\r\n", "edit a on main");
    r.git({"config", "rerere.enabled", "true"});
}

// One conflict in two files, the same on both: git records the second as a variant of the first.
void one_conflict_in_two_files(const GitRepo& r) {
    for (const char* name : {"a", "e"}) r.write(name, "a1\na2\na3\n");
    r.git({"add", "-A"});
    r.git({"commit", "-qm", "base"});
    r.git({"checkout", "-qb", "side"});
    for (const char* name : {"a", "e"}) r.write(name, "a1\na2 side\na3\n");
    r.git({"commit", "-qam", "edit a and e"});
    r.git({"checkout", "-q", "main"});
    for (const char* name : {"a", "e"}) r.write(name, "a1\na2 main\na3\n");
    r.git({"commit", "-qam", "main"});
    r.git({"config", "rerere.enabled", "true"});
}

// a_on_both_remembered with main adding c as the side does, rebased by git: stopped on the side's
// edit of a, its add of c to conflict next.
void rebase_stopped_on_a_then_c(const GitRepo& r) {
    a_on_both_remembered(r);
    r.commit_file("c", "c main\n", "add c on main");
    r.git({"checkout", "-q", "side"});
    r.git_result({"rebase", "main"});
}

// One conflict met in two steps: the side edits a, then e the same way, where main edits both
// alike. A rebase of the side, by git, stopped on the first.
void one_conflict_in_two_commits(const GitRepo& r) {
    for (const char* name : {"a", "e"}) r.write(name, "a1\na2\na3\n");
    r.git({"add", "-A"});
    r.git({"commit", "-qm", "base"});
    r.git({"checkout", "-qb", "side"});
    r.commit_file("a", "a1\na2 side\na3\n", "edit a");
    r.commit_file("e", "a1\na2 side\na3\n", "edit e");
    r.git({"checkout", "-q", "main"});
    for (const char* name : {"a", "e"}) r.write(name, "a1\na2 main\na3\n");
    r.git({"commit", "-qam", "main"});
    r.git({"config", "rerere.enabled", "true"});
    r.git({"checkout", "-q", "side"});
    r.git_result({"rebase", "main"});
}

// Conflicts in two files, one with two hunks whose sides sort one way and the other, and a
// deletion against an edit (which git's rerere passes over), the base shown on the markers.
void hunks_both_ways(const GitRepo& r) {
    r.write("a", "1\n2\n3\n4\n5\n6\n7\n8\n9\n");
    r.write("b", "b1\nb2\n");
    r.write("del", "d\n");
    r.git({"add", "-A"});
    r.git({"commit", "-qm", "base"});
    r.git({"checkout", "-qb", "side"});
    r.write("a", "1\nZ side\n3\n4\n5\n6\n7\n8\nA side\n");
    r.write("b", "b1\nb2 side\n");
    r.git({"rm", "-q", "del"});
    r.git({"commit", "-qam", "side"});
    r.git({"checkout", "-q", "main"});
    r.write("a", "1\nA main\n3\n4\n5\n6\n7\n8\nZ main\n");
    r.write("b", "b1\nb2 main\n");
    r.write("del", "edited\n");
    r.git({"commit", "-qam", "main"});
    r.git({"config", "rerere.enabled", "true"});
    r.git({"config", "merge.conflictStyle", "diff3"});
}

// A submodule (never checked out) that the side and main each move to a commit of their own,
// beside "a" edited on both sides.
void submodule_on_both(const GitRepo& r) {
    const auto point = [&](char digit) {
        r.git({"update-index", "--add", "--cacheinfo", "160000," + std::string(40, digit) + ",sub"});
    };
    r.write("a", "a1\na2\na3\n");
    r.git({"add", "a"});
    point('1');
    r.git({"commit", "-qm", "base"});
    r.git({"checkout", "-qb", "side"});
    point('2');
    r.write("a", "a1\na2 side\na3\n");
    r.git({"commit", "-qam", "side moves the submodule"});
    r.git({"checkout", "-q", "main"});
    point('3');
    r.write("a", "a1\na2 main\na3\n");
    r.git({"commit", "-qam", "main moves the submodule"});
}

// a_on_both with main adding the side's d too, beside another file (so that its change is not the
// side's own and git lists the side's commit): a plan that picks "add d" after the conflict on a
// finds it made empty.
void last_step_on_main(const GitRepo& r) {
    a_on_both(r);
    r.write("d", "d\n");
    r.write("x", "x\n");
    r.git({"add", "-A"});
    r.git({"commit", "-qm", "add d and x"});
}

// base, "add b", a commit that starts empty and "add c", rebased by git onto base with the commit
// that starts empty to be reworded: HEAD is its parent, so git moves on to it, its amend refuses
// the commit as empty, and the rebase stops there.
void reword_refused_as_empty(const GitRepo& r) {
    r.commit_file("a", "a\n", "base");
    r.commit_file("b", "b\n", "add b");
    r.git({"commit", "-q", "--allow-empty", "-m", "starts empty\n\nits body"});
    r.commit_file("c", "c\n", "add c");
    r.git_result({"-c", "sequence.editor=sed -i 2s/^pick/reword/", "rebase", "-i", "HEAD~3"});
}

// two_lines with main adding the side's c beside a file of its own: the side's "add c" is made
// empty on main without being the same patch as a commit there.
void upstream_in_another_shape(const GitRepo& r) {
    two_lines(r);
    r.write("c", "c\n");
    r.write("e", "e\n");
    r.git({"add", "c", "e"});
    r.git({"commit", "-qm", "c and e"});
    r.git({"checkout", "-q", "side"});
}

// The same with main's d in conflict with the side's: the rebase stops on "add d" after dropping
// "add c".
void dropped_then_conflicting(const GitRepo& r) {
    two_lines(r);
    r.write("c", "c\n");
    r.write("d", "d on main\n");
    r.git({"add", "c", "d"});
    r.git({"commit", "-qm", "c and d"});
    r.git({"checkout", "-q", "side"});
}

// A commit "dup" on a branch of its own that turns the folder "out" (holding keep) into one naming
// a path twice: a link out/h to the hooks and a folder out/h holding a post-checkout hook; main
// moved on by a file of its own. The merge takes the folder whole, the pair and all; git's index
// holds one of the two (a folder left out of a sparse index stays whole), and git commits the
// index's tree.
void named_twice(const GitRepo& r) {
    r.write("in/x", "x\n");
    r.write("out/keep", "k\n");
    r.git({"add", "-A"});
    r.git({"commit", "-qm", "base"});
    const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
    const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
    const std::string out = tree_from(r, r.git({"ls-tree", "HEAD:out"}) + "120000 blob " + hashed(r, "../.git/hooks") +
                                             "\th\n040000 tree " + sub + "\th\n");
    const std::string top = tree_from(r, r.git({"ls-tree", "HEAD", "in"}) + "040000 tree " + out + "\tout\n");
    r.git({"branch", "dup", trimmed(r.git({"commit-tree", top, "-p", "HEAD", "-m", "dup"}))});
    r.commit_file("top", "top\n", "add top");
}

// A submodule s added and committed at s1 ("s at s1"), checked out in place, its repository in
// the Git folder's modules/s, cloned from "subsrc" beside the work tree (commits s1, s2, s3 on
// its main, and "so" grown from s1 on a branch "other").
void add_checked_out_submodule(const GitRepo& r) {
    GitRepo src(r.path().parent_path() / "subsrc");
    for (const char* n : {"1", "2", "3"}) src.commit_file("x", std::string(n) + "\n", std::string("s") + n);
    src.git({"checkout", "-qb", "other", "main~2"});
    src.commit_file("y", "o\n", "so");
    src.git({"checkout", "-q", "main"});
    r.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", "../subsrc", "s"});
    test::run_command({"git", "checkout", "-q", "main~2"}, r.path() / "s");
    r.git({"add", "s"});
    r.git({"commit", "-qm", "s at s1"});
}

// A base adding a, then that submodule on main, which then adds b; the branch "up" grows from
// before b and moves s to s2 beside a new file f. The submodule stands at s1, as main records it,
// and submodule.recurse is on.
void submodule_checked_out(const GitRepo& r) {
    r.commit_file("a", "a\n", "base");
    add_checked_out_submodule(r);
    r.git({"checkout", "-qb", "up"});
    test::run_command({"git", "checkout", "-q", "main~1"}, r.path() / "s");
    r.write("f", "f\n");
    r.git({"add", "s", "f"});
    r.git({"commit", "-qm", "s to s2, f"});
    r.git({"checkout", "-q", "main"});
    test::run_command({"git", "checkout", "-q", "main~2"}, r.path() / "s");
    r.commit_file("b", "b\n", "b on main");
    r.git({"config", "submodule.recurse", "true"});
}

// The submodule's own repository as the comparison reads it: its HEAD and reflog byte for byte,
// its index's entries with their flags and sizes (the times and inodes of a copy differ), its
// status, and the superproject's records with their flags.
std::vector<std::string> submodule_state(const fs::path& p) {
    const fs::path git = p / ".git/modules/s";
    if (!fs::exists(git)) return {};
    std::vector<std::string> state{file_or_none(git / "HEAD"), file_or_none(git / "logs/HEAD")};
    if (fs::exists(p / "s/.git")) {
        for (std::string& marks : test::index_marks(p / "s")) state.push_back(std::move(marks));
        state.push_back(in(p / "s", {"status", "--porcelain=v2"}).out);
    }
    for (std::string& marks : test::index_marks(p)) state.push_back(std::move(marks));
    return state;
}

// "side" grows from main's base f (`f`, "1".."5" a line each) with a commit writing `attributes`
// to `file` (.gitattributes at the top when not given; made a link to `attributes` when `link`),
// then one editing f's second line; main, checked out, edits it too. Picked onto main, the
// second step merges f by the first's attributes.
void attributes_then_f(const GitRepo& r, const std::string& attributes, const std::string& f,
                       std::string file = "", bool link = false) {
    if (file.empty()) file = ".gitattributes";
    r.commit_file(f, "1\n2\n3\n4\n5\n", "base");
    r.git({"checkout", "-qb", "side"});
    if (link) {
        fs::create_symlink("f-attributes", r.path() / file);
        r.git({"add", file});
        r.git({"commit", "-qm", "attributes"});
    } else {
        r.commit_file(file, attributes, "attributes");
    }
    r.commit_file(f, "1\nS\n3\n4\n5\n", "edit f on side");
    r.git({"checkout", "-q", "main"});
    r.commit_file(f, "1\nM\n3\n4\n5\n", "edit f on main");
}

// Each of `files` edited on both sides from a base whose `attributes` size their markers
// (committed as .gitattributes, or written to info/attributes where `info`): the side's commit
// "edit on side" conflicts with main's in each file's second line.
void conflicts_under(const GitRepo& r, const std::string& attributes, const std::vector<std::string>& files,
                     bool info = false) {
    if (info) r.write(".git/info/attributes", attributes);
    else r.write(".gitattributes", attributes);
    for (const std::string& f : files) r.write(f, "1\n2\n3\n");
    r.git({"add", "-A"});
    r.git({"commit", "-qm", "base"});
    r.git({"checkout", "-qb", "side"});
    for (const std::string& f : files) r.write(f, "1\nS\n3\n");
    r.git({"commit", "-qam", "edit on side"});
    r.git({"checkout", "-q", "main"});
    for (const std::string& f : files) r.write(f, "1\nM\n3\n");
    r.git({"commit", "-qam", "edit on main"});
}

// attributes_then_f's union, main then taking a link h to the hooks (checked out), and
// "planted": side's commits on one adding the link, the attributes' commit putting a folder h
// holding a hook in its place, and f's edit after it.
void attributes_beside_reused_link(const GitRepo& r) {
    attributes_then_f(r, "*.txt merge=union\n", "f.txt");
    const std::string link = "120000 blob " + hashed(r, ".git/hooks") + "\th\n";
    const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
    const std::string folder =
        "040000 tree " + tree_from(r, "100755 blob " + hook + "\tpost-checkout\n") + "\th\n";
    const auto commit = [&](const std::string& entries, const std::string& parent, const std::string& message) {
        return trimmed(r.git({"commit-tree", tree_from(r, entries), "-p", parent, "-m", message}));
    };
    r.git({"reset", "-q", "--hard", commit(link + r.git({"ls-tree", "main"}), "main", "link to the hooks")});
    const std::string linked = commit(link + r.git({"ls-tree", "side~2"}), "side~2", "link to the hooks");
    const std::string attributes = commit(folder + r.git({"ls-tree", "side~1"}), linked, "attributes and a folder");
    r.git({"branch", "planted", commit(folder + r.git({"ls-tree", "side"}), attributes, "edit f on side")});
}

// f edited on both sides, after a commit on main that marks f `-merge`: git's merge of the two
// keeps HEAD's f as a binary conflict, where a text merge writes its markers.
void f_unmergeable_on_main(const GitRepo& r) {
    r.commit_file("f", "1\n2\n3\n", "base");
    r.git({"checkout", "-qb", "side"});
    r.commit_file("f", "1\nT\n3\n", "edit f on side");
    r.git({"checkout", "-q", "main"});
    r.commit_file(".gitattributes", "f -merge\n", "f merges as binary");
    r.commit_file("f", "1\nM\n3\n", "edit f on main");
}

// "topic" (adding t) grows from main's base, and "side2", from main's tip, merges it, its merge
// also adding e; a last commit on side2 takes e away. The rebase keeping merges onto main keeps
// topic where it grew, and the merge's parents are then where the to-do stands. With `untracked`,
// an untracked e stands in the work tree: only the merge's own tree holds e. With `hostile`, e is
// a link to the hooks, and the last commit puts a folder e holding a hook in its place.
void merge_on_upstream(const GitRepo& r, bool untracked, bool hostile = false) {
    two_lines(r);
    r.git({"checkout", "-qb", "topic", "main~1"});
    r.commit_file("t", "t\n", "topic");
    r.git({"checkout", "-qb", "side2", "main"});
    r.git({"merge", "-q", "--no-ff", "--no-commit", "topic"});
    if (hostile) fs::create_symlink(".git/hooks", r.path() / "e");
    else r.write("e", "e\n");
    r.git({"add", "e"});
    r.git({"commit", "-q", "--no-edit"});
    r.git({"rm", "-q", "e"});
    if (hostile) {
        r.write("e/post-checkout", "#!/bin/sh\necho planted > planted\n");
        fs::permissions(r.path() / "e/post-checkout", fs::perms::owner_all);
        r.git({"add", "e"});
        r.git({"commit", "-qm", "a hook in its place"});
    } else {
        r.git({"commit", "-qm", "take e away"});
    }
    if (untracked) r.write("e", "mine\n");
}

// "loc" merges "side", whose one commit main has made too, then adds "after"; main moves on by
// "up". A rebase keeping merges onto main drops side's commit as already upstream and passes the
// merge over (HEAD holds side's label already), then picks "after". With `hostile`, "after" adds
// h, a link to the hooks, and "up" a folder h holding a hook.
void merge_passed_over(const GitRepo& r, bool hostile = false) {
    r.commit_file("f", "base\n", "base");
    r.git({"checkout", "-qb", "side"});
    r.commit_file("k", "same\n", "same change, made here");
    r.git({"checkout", "-qb", "loc", "main"});
    r.git({"merge", "-q", "--no-ff", "--no-edit", "side"});
    if (hostile) {
        fs::create_symlink(".git/hooks", r.path() / "h");
        r.git({"add", "h"});
        r.git({"commit", "-qm", "after"});
    } else {
        r.commit_file("a", "a\n", "after");
    }
    r.git({"checkout", "-q", "main"});
    r.commit_file("k", "same\n", "same change upstream");
    if (hostile) {
        r.write("h/post-checkout", "#!/bin/sh\necho planted > planted\n");
        fs::permissions(r.path() / "h/post-checkout", fs::perms::owner_all);
        r.git({"add", "h"});
        r.git({"commit", "-qm", "up"});
    } else {
        r.commit_file("g", "up\n", "up");
    }
    r.git({"checkout", "-q", "loc"});
}

// The fixed times make the program's commits and git's the same objects.
class ReplayLikeGit : public ::testing::Test {
protected:
    test::ScopedVar author_date_{"GIT_AUTHOR_DATE", "@1700000000 +0000"};
    test::ScopedVar committer_date_{"GIT_COMMITTER_DATE", "@1700000100 +0000"};
};

// Each case shapes a repository, then the same command line runs as git's command on a copy and
// through the program (the writer, or git where the writer hands the operation over) on the
// original: the commits, the index, the work tree, the status and the reflog are the same.
TEST_F(ReplayLikeGit, CherryPickRevertAndRebaseLandAsGitLandsThem) {
    const struct {
        std::string name;
        std::function<void(const GitRepo&)> prepare;
        std::vector<std::string> args;
        bool written_by_us;  // false: the operation is handed to git
    } cases[] = {
        {"a clean cherry-pick", two_lines, {"cherry-pick", "side~1"}, true},
        // git's sequencer reads no submodule.recurse: with it on its steps are the steps without
        // it, each submodule's repository left as it stands.
        {"clean cherry-picks with submodule.recurse on, no submodule anywhere",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"config", "submodule.recurse", "true"});
         },
         {"cherry-pick", "side~2", "side~1"},
         true},
        {"a conflicting revert with submodule.recurse on, no submodule anywhere",
         [](const GitRepo& r) {
             a_on_both(r);
             r.git({"merge", "-q", "-s", "ours", "side"});
             r.git({"config", "submodule.recurse", "true"});
         },
         {"revert", "--no-edit", "main~1"},
         true},
        {"a cherry-pick with submodule.recurse on, no submodule anywhere, its commit reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             two_lines(r);
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\th\n040000 tree " + sub +
                                                      "\th\n" + r.git({"ls-tree", "side~2"}));
             r.git({"branch", "planted", trimmed(r.git({"commit-tree", top, "-p", "side~3", "-m", "planted"}))});
             r.git({"config", "submodule.recurse", "true"});
         },
         {"cherry-pick", "planted"},
         true},
        {"a rebase with submodule.recurse on meeting a conflict, no submodule anywhere",
         [](const GitRepo& r) {
             a_on_both(r);
             r.git({"checkout", "-q", "side"});
             r.git({"config", "submodule.recurse", "true"});
         },
         {"rebase", "main"},
         true},
        {"a rebase with submodule.recurse on onto a commit bringing in a submodule",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"update-index", "--add", "--cacheinfo", "160000," + trimmed(r.git({"rev-parse", "HEAD"})) + ",lib"});
             r.git({"commit", "-qm", "lib"});
             r.git({"checkout", "-q", "side"});
             r.git({"config", "submodule.recurse", "true"});
         },
         {"rebase", "main"},
         true},
        {"a cherry-pick with submodule.recurse on of a commit bringing in a submodule",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"checkout", "-qb", "lib", "side"});
             r.git({"update-index", "--add", "--cacheinfo", "160000," + trimmed(r.git({"rev-parse", "HEAD"})) + ",lib"});
             r.git({"commit", "-qm", "lib"});
             r.git({"checkout", "-q", "main"});
             r.git({"config", "submodule.recurse", "true"});
         },
         {"cherry-pick", "lib"},
         true},
        // A submodule checked out in place: git's picks, reverts and rebases record its new
        // commit and leave its repository as it stands (the submodule then shows as changed).
        {"a cherry-pick with submodule.recurse on of a commit moving a checked-out submodule", submodule_checked_out,
         {"cherry-pick", "up"}, true},
        {"a cherry-pick with submodule.recurse on of a commit moving a checked-out submodule, not committed",
         submodule_checked_out, {"cherry-pick", "--no-commit", "up"}, true},
        {"cherry-picks with submodule.recurse on moving a checked-out submodule twice, the second fast-forwarding it",
         [](const GitRepo& r) {
             submodule_checked_out(r);
             r.git({"checkout", "-q", "up"});
             test::run_command({"git", "checkout", "-q", "main"}, r.path() / "s");
             r.commit_file("g", "g\n", "s to s3, g");
             r.git({"add", "s"});
             r.git({"commit", "-qm", "s to s3"});
             r.git({"checkout", "-q", "main"});
         },
         {"cherry-pick", "up~2", "up~1", "up"},
         true},
        {"a cherry-pick with submodule.recurse on of a commit moving a checked-out submodule that is not active",
         [](const GitRepo& r) {
             submodule_checked_out(r);
             r.git({"config", "submodule.s.active", "false"});
         },
         {"cherry-pick", "up"},
         true},
        {"a cherry-pick with submodule.recurse on conflicting on a checked-out submodule's entry",
         [](const GitRepo& r) {
             submodule_checked_out(r);
             test::run_command({"git", "checkout", "-q", "other"}, r.path() / "s");
             r.git({"add", "s"});
             r.git({"commit", "-qm", "s to so"});
         },
         {"cherry-pick", "up"},
         true},
        {"a revert with submodule.recurse on of a commit moving a checked-out submodule",
         [](const GitRepo& r) {
             submodule_checked_out(r);
             r.git({"merge", "-q", "--no-edit", "up"});
         },
         {"revert", "--no-edit", "HEAD^2"},
         true},
        {"a rebase with submodule.recurse on onto a base moving a checked-out submodule",
         [](const GitRepo& r) {
             submodule_checked_out(r);
             test::run_command({"git", "checkout", "-q", "main"}, r.path() / "s");
             r.git({"add", "s"});
             r.git({"commit", "-qm", "s to s3"});
             r.git({"checkout", "-q", "up"});
         },
         {"rebase", "main"},
         true},
        {"a rebase keeping merges with submodule.recurse on of a branch moving a checked-out submodule",
         [](const GitRepo& r) {
             submodule_checked_out(r);
             r.git({"checkout", "-q", "-b", "side", "main~1"});
             r.commit_file("q", "q\n", "q");
             r.git({"checkout", "-q", "up"});
             r.git({"merge", "-q", "--no-ff", "--no-edit", "side"});
         },
         {"rebase", "-r", "main"},
         true},
        {"a rebase with submodule.recurse on setting aside a change beside a checked-out submodule",
         [](const GitRepo& r) {
             submodule_checked_out(r);
             r.git({"checkout", "-q", "-b", "side", "main~1"});
             r.commit_file("q", "q\n", "q");
             r.write("a", "a, changed\n");
             r.git({"config", "rebase.autoStash", "true"});
         },
         {"rebase", "main"},
         true},
        {"a cherry-pick with submodule.recurse on of a commit linking h to the hooks beside a folder h holding a "
         "hook, beside a checked-out submodule",
         [](const GitRepo& r) {
             submodule_checked_out(r);
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\th\n040000 tree " + sub +
                                                      "\th\n" + r.git({"ls-tree", "up"}));
             r.git({"branch", "planted", trimmed(r.git({"commit-tree", top, "-p", "main~1", "-m", "planted"}))});
         },
         {"cherry-pick", "planted"},
         true},
        // In a sparse checkout: what the pick adds or changes outside the patterns goes in the
        // index with the skip-worktree bit and no file.
        {"a clean cherry-pick in a sparse checkout adding a file left out",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"sparse-checkout", "set", "--no-cone", "/a", "/b"});
         },
         {"cherry-pick", "side~1"},
         true},
        {"a clean cherry-pick in a sparse checkout changing a file left out",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"sparse-checkout", "set", "--no-cone", "/b", "/c"});
         },
         {"cherry-pick", "side~2"},
         true},
        {"a clean cherry-pick in a sparse checkout whose file left out is back as the index has it",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"sparse-checkout", "set", "--no-cone", "/a"});
             r.write("b", "b main\n");
         },
         {"cherry-pick", "side~1"},
         true},
        // A conflict outside the patterns is written out with its markers, its bit taken away.
        {"a conflicting cherry-pick in a sparse checkout",
         [](const GitRepo& r) {
             a_on_both(r);
             r.git({"sparse-checkout", "set", "--no-cone", "/b"});
         },
         {"cherry-pick", "side~2"},
         true},
        {"a conflicting cherry-pick in a sparse checkout, its conflict inside and clean changes outside",
         [](const GitRepo& r) {
             conflict_and_clean(r);
             r.git({"sparse-checkout", "set", "--no-cone", "/a"});
         },
         {"cherry-pick", "side"},
         true},
        {"a conflicting revert in a sparse checkout",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"merge", "-q", "--no-edit", "side"});
             r.commit_file("a", "a1\na2 again\na3\n", "edit a again");
             r.git({"sparse-checkout", "set", "--no-cone", "/b", "/c"});
         },
         {"revert", "--no-edit", "side~2"},
         true},
        {"a conflicting cherry-pick in a sparse checkout whose conflicted file is back, left to git",
         [](const GitRepo& r) {
             a_on_both(r);
             r.git({"sparse-checkout", "set", "--no-cone", "/b"});
             r.write("a", "a1\na2 main\na3\n");
         },
         {"cherry-pick", "side~2"},
         false},
        {"a conflicting cherry-pick in a sparse checkout, its commit reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             a_on_both(r);
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\th\n040000 tree " + sub +
                                                      "\th\n" + r.git({"ls-tree", "side~2"}));
             r.git({"branch", "planted", trimmed(r.git({"commit-tree", top, "-p", "side~3", "-m", "planted"}))});
             r.git({"sparse-checkout", "set", "--no-cone", "/b", "/h", "/h/"});
         },
         {"cherry-pick", "planted"},
         true},
        // In a sparse index git keeps the folders outside the patterns folded around a conflict
        // inside them (a folder the pick brings in folded too), and unfolds them all around one
        // outside them.
        {"a conflicting cherry-pick in a sparse index, its conflict inside beside changes outside",
         [](const GitRepo& r) { edits_in_a_sparse_index(r, {"in/x", "out/y", "new/n"}, {"in/x"}); },
         {"cherry-pick", "side"},
         true},
        {"a conflicting cherry-pick in a sparse index, its conflict outside",
         [](const GitRepo& r) { edits_in_a_sparse_index(r, {"in/x", "out/deep/d"}, {"out/deep/d"}); },
         {"cherry-pick", "side"},
         true},
        // git folds no sparse index while a folder it would fold is there. It unfolds one to read
        // a file left out that is back, and the conflict keeps it unfolded once the file is taken
        // away: git's.
        {"a conflicting cherry-pick in a sparse index beside a folder outside holding an untracked file",
         [](const GitRepo& r) {
             edits_in_a_sparse_index(r, {"in/x", "out/y"}, {"in/x"});
             r.write("out/untracked", "mine\n");
         },
         {"cherry-pick", "side"},
         true},
        {"a conflicting cherry-pick in a sparse index beside a file outside back as the index has it, left to git",
         [](const GitRepo& r) {
             edits_in_a_sparse_index(r, {"in/x", "out/y"}, {"in/x"});
             r.write("out/deep/d", "out/deep/d\n");
         },
         {"cherry-pick", "side"},
         false},
        {"a conflicting cherry-pick without a commit in a sparse index",
         [](const GitRepo& r) { edits_in_a_sparse_index(r, {"in/x", "out/y"}, {"in/x"}); },
         {"cherry-pick", "--no-commit", "side"},
         true},
        {"a conflicting revert in a sparse index",
         [](const GitRepo& r) {
             edits_in_a_sparse_index(r, {"in/x", "out/y"}, {"top"});
             r.git({"merge", "-q", "--no-edit", "side"});
             r.commit_file("in/x", "in/x again\n", "edit in/x again");
         },
         {"revert", "--no-edit", "side"},
         true},
        {"a conflicting cherry-pick in a sparse index, its commit reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             edits_in_a_sparse_index(r, {"in/x"}, {"in/x"});
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\th\n040000 tree " + sub +
                                                      "\th\n" + r.git({"ls-tree", "side"}));
             r.git({"branch", "planted", trimmed(r.git({"commit-tree", top, "-p", "side~1", "-m", "planted"}))});
         },
         {"cherry-pick", "planted"},
         true},
        // Without its patterns file git applies no patterns: the pick is a plain one.
        {"a conflicting cherry-pick with the sparse checkout switched on but no patterns file",
         [](const GitRepo& r) {
             a_on_both(r);
             r.git({"config", "core.sparseCheckout", "true"});
         },
         {"cherry-pick", "side~2"},
         true},
        {"several commits picked with the sparse checkout switched on but no patterns file",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"config", "core.sparseCheckout", "true"});
         },
         {"cherry-pick", "side~2", "side~1", "side"},
         true},
        {"a cherry-pick with the sparse checkout switched on but no patterns file, beside a bit, left to git",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"sparse-checkout", "set", "--no-cone", "/a"});
             fs::remove(r.path() / ".git/info/sparse-checkout");
         },
         {"cherry-pick", "side~1"},
         false},
        // A sequence moves the work tree once, to where git's steps take it one by one.
        {"several commits picked in a sparse checkout",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"sparse-checkout", "set", "--no-cone", "/a"});
         },
         {"cherry-pick", "side~1", "side"},
         true},
        {"several commits picked in a cone sparse checkout with a sparse index",
         [](const GitRepo& r) {
             r.write("in/x", "x\n");
             r.write("out/y", "y\n");
             r.git({"add", "-A"});
             r.git({"commit", "-qm", "base"});
             r.git({"checkout", "-qb", "side"});
             r.commit_file("out/y", "y side\n", "edit out/y");
             r.commit_file("in/x", "x side\n", "edit in/x");
             r.commit_file("out/z", "z\n", "add out/z");
             r.git({"checkout", "-q", "main"});
             r.commit_file("top", "top\n", "add top");
             r.git({"sparse-checkout", "set", "--cone", "--sparse-index", "in"});
         },
         {"cherry-pick", "side~2", "side~1", "side"},
         true},
        {"several commits reverted in a sparse checkout",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"merge", "-q", "--no-edit", "side"});
             r.git({"sparse-checkout", "set", "--no-cone", "/b", "/c"});
         },
         {"revert", "--no-edit", "side~1", "side"},
         true},
        {"a sequence in a sparse checkout stopping on a conflict outside after a clean step",
         [](const GitRepo& r) {
             a_on_both(r);
             r.git({"sparse-checkout", "set", "--no-cone", "/b"});
         },
         {"cherry-pick", "side~1", "side~2", "side"},
         true},
        {"a sequence in a sparse checkout, its commit reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             a_on_both(r);
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\th\n040000 tree " + sub +
                                                      "\th\n" + r.git({"ls-tree", "side~2"}));
             r.git({"branch", "planted", trimmed(r.git({"commit-tree", top, "-p", "side~3", "-m", "planted"}))});
             r.git({"sparse-checkout", "set", "--no-cone", "/b", "/h", "/h/"});
         },
         {"cherry-pick", "side~1", "planted"},
         true},
        {"a sequence in a sparse index stopping on a conflict inside after a step adding a folder outside",
         [](const GitRepo& r) {
             edits_in_a_sparse_index(r, {"in/x"}, {"in/x"});
             r.git({"sparse-checkout", "disable"});
             r.git({"checkout", "-q", "side"});
             r.commit_file("new/n", "n\n", "add new/n");
             r.git({"checkout", "-q", "main"});
             r.git({"sparse-checkout", "set", "--cone", "--sparse-index", "in"});
         },
         {"cherry-pick", "side", "side~1"},
         true},
        {"a sequence in a sparse index stopping on a conflict outside after a clean step",
         [](const GitRepo& r) {
             edits_in_a_sparse_index(r, {"out/y"}, {"out/y"});
             r.git({"sparse-checkout", "disable"});
             r.git({"checkout", "-q", "side"});
             r.commit_file("in/w", "w\n", "add in/w");
             r.git({"checkout", "-q", "main"});
             r.git({"sparse-checkout", "set", "--cone", "--sparse-index", "in"});
         },
         {"cherry-pick", "side", "side~1"},
         true},
        // A conflict of another kind than contents is git's.
        {"a sequence in a sparse index stopping on a modify/delete conflict, left to git",
         [](const GitRepo& r) {
             a_on_both(r);
             fs::create_directories(r.path() / "out");
             r.git({"mv", "a", "out/a"});
             r.git({"commit", "-qm", "move a"});
             r.git({"sparse-checkout", "set", "--cone", "--sparse-index", "in"});
         },
         {"cherry-pick", "side~1", "side~2", "side"},
         false},
        // git's first step takes a file left out that is back as the index has it away, and
        // writes out an entry the patterns now take in, without a word.
        {"several commits picked in a sparse checkout whose file left out is back as the index has it",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"sparse-checkout", "set", "--no-cone", "/a"});
             r.write("b", "b main\n");
         },
         {"cherry-pick", "side~1", "side"},
         true},
        {"several commits picked in a sparse checkout whose patterns changed without a reapply",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"sparse-checkout", "set", "--no-cone", "/a"});
             test::write_file(r.path() / ".git/info/sparse-checkout", "/b\n");
         },
         {"cherry-pick", "side~1", "side"},
         true},
        {"a sequence in a sparse checkout whose file left out is back, stopping on a later conflict",
         [](const GitRepo& r) {
             a_on_both(r);
             r.git({"sparse-checkout", "set", "--no-cone", "/b"});
             r.write("c", "c\n");
             r.git({"add", "--sparse", "c"});
             r.git({"commit", "-qm", "add c on main"});
             r.git({"sparse-checkout", "reapply"});
             r.write("c", "c\n");
         },
         {"cherry-pick", "side~1", "side~2", "side"},
         true},
        // git's steps each say again what the patterns left as it is: git picks those.
        {"several commits picked in a sparse checkout whose file left out is back with edits, left to git",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"sparse-checkout", "set", "--no-cone", "/a"});
             r.write("b", "my own b\n");
         },
         {"cherry-pick", "side~1", "side"},
         false},
        // With rerere on, the stop records the conflict's preimage, or replays the resolution
        // recorded for it into the file written out.
        {"a conflicting cherry-pick in a sparse checkout recorded by rerere",
         [](const GitRepo& r) {
             a_on_both_remembered(r);
             r.git({"sparse-checkout", "set", "--no-cone", "/b"});
         },
         {"cherry-pick", "side~2"},
         true},
        {"a conflicting cherry-pick in a sparse checkout replaying a resolution rerere recorded",
         [](const GitRepo& r) {
             resolution_recorded(r);
             r.git({"sparse-checkout", "set", "--no-cone", "/b"});
         },
         {"cherry-pick", "side~2"},
         true},
        {"a conflicting cherry-pick in a sparse checkout staging a resolution rerere recorded",
         [](const GitRepo& r) {
             resolution_recorded(r);
             r.git({"config", "rerere.autoUpdate", "true"});
             r.git({"sparse-checkout", "set", "--no-cone", "/b"});
         },
         {"cherry-pick", "side~2"},
         true},
        {"a sequence in a sparse checkout stopping on a conflict recorded by rerere",
         [](const GitRepo& r) {
             a_on_both_remembered(r);
             r.git({"sparse-checkout", "set", "--no-cone", "/b"});
         },
         {"cherry-pick", "side~1", "side~2", "side"},
         true},
        {"a cherry-pick recording its origin", two_lines, {"cherry-pick", "-x", "side~2"}, true},
        {"a cherry-pick recording its origin after trailers", two_lines, {"cherry-pick", "-x", "side"}, true},
        {"a cherry-pick of several commits", two_lines, {"cherry-pick", "side~2", "side~1", "side"}, true},
        {"a cherry-pick without a commit", two_lines, {"cherry-pick", "-n", "side~2"}, true},
        {"a cherry-pick without a commit onto staged changes",
         [](const GitRepo& r) {
             two_lines(r);
             r.write("b", "staged\n");
             r.git({"add", "b"});
         },
         {"cherry-pick", "--no-commit", "side~1"},
         true},
        {"a cherry-pick carrying a local edit that is out of its way",
         [](const GitRepo& r) {
             two_lines(r);
             r.write("b", "edited\n");
         },
         {"cherry-pick", "side~2"},
         true},
        {"a cherry-pick whose file holds a local edit",
         [](const GitRepo& r) {
             two_lines(r);
             r.write("a", "edited\n");
         },
         {"cherry-pick", "side~2"},
         true},
        {"a cherry-pick onto staged changes",
         [](const GitRepo& r) {
             two_lines(r);
             r.write("b", "staged\n");
             r.git({"add", "b"});
         },
         {"cherry-pick", "side~2"},
         true},
        {"a cherry-pick whose new file is untracked here",
         [](const GitRepo& r) {
             two_lines(r);
             r.write("c", "untracked\n");
         },
         {"cherry-pick", "side~1"},
         true},
        {"a cherry-pick whose edit follows a file renamed here",
         [](const GitRepo& r) {
             two_lines(r);
             std::string text;
             for (int i = 0; i < 40; ++i) text += "line " + std::to_string(i) + "\n";
             r.commit_file("long", text, "long");
             r.git({"checkout", "-qb", "renamed"});
             r.git({"mv", "long", "moved"});
             r.git({"commit", "-qm", "rename"});
             r.git({"checkout", "-q", "main"});
             r.commit_file("long", "first\n" + text, "edit long");
             r.git({"checkout", "-q", "renamed"});
         },
         {"cherry-pick", "main"},
         true},
        {"a cherry-pick of a file's rename",
         [](const GitRepo& r) {
             two_lines(r);
             std::string text;
             for (int i = 0; i < 40; ++i) text += "line " + std::to_string(i) + "\n";
             r.commit_file("long", text, "long");
             r.git({"checkout", "-qb", "renamed"});
             r.git({"mv", "long", "moved"});
             r.git({"commit", "-qm", "rename"});
             r.git({"checkout", "-q", "main"});
             r.commit_file("b", "b again\n", "b again");
         },
         {"cherry-pick", "renamed"},
         true},
        {"a cherry-pick rewriting a file whole",
         [](const GitRepo& r) {
             two_lines(r);
             std::string old_text, new_text;
             for (int i = 0; i < 60; ++i) old_text += "old line " + std::to_string(i) + "\n";
             for (int i = 0; i < 60; ++i) new_text += "new text " + std::to_string(i * 7) + "\n";
             r.commit_file("big", old_text, "big");
             r.git({"checkout", "-qb", "rewrite"});
             r.commit_file("big", new_text, "rewrite big");
             r.git({"checkout", "-q", "main"});
             r.commit_file("b", "b again\n", "b again");
         },
         {"cherry-pick", "rewrite"},
         true},
        {"a cherry-pick merging the lines of a file both sides edited",
         [](const GitRepo& r) {
             conflict_and_clean(r);
             r.git({"checkout", "-q", "side"});
             r.commit_file("f", "1\nside\n3\nmore\n5\n6\n7\n", "edit f again");
             r.git({"checkout", "-q", "main"});
         },
         {"cherry-pick", "side"},
         true},
        {"a cherry-pick that conflicts", a_on_both, {"cherry-pick", "side~2"}, true},
        {"a cherry-pick that conflicts, recording its origin, the base on the markers",
         [](const GitRepo& r) {
             a_on_both(r);
             r.git({"config", "merge.conflictStyle", "diff3"});
         },
         {"cherry-pick", "-x", "side~2"},
         true},
        {"a cherry-pick without a commit that conflicts", a_on_both, {"cherry-pick", "-n", "side~2"}, true},
        {"a conflict beside a file merged cleanly and a new one", conflict_and_clean, {"cherry-pick", "side"}, true},
        {"a conflict in a binary file",
         [](const GitRepo& r) {
             r.write("bin", std::string("x\0y\n", 4));
             r.git({"add", "bin"});
             r.git({"commit", "-qm", "base"});
             r.git({"checkout", "-qb", "side"});
             r.commit_file("bin", std::string("x\0side\n", 7), "side bin");
             r.git({"checkout", "-q", "main"});
             r.commit_file("bin", std::string("x\0main\n", 7), "main bin");
         },
         {"cherry-pick", "side"},
         true},
        {"a cherry-pick of an edit to a file deleted here",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"rm", "-q", "a"});
             r.git({"commit", "-qm", "remove a"});
         },
         {"cherry-pick", "side~2"},
         true},
        {"a cherry-pick deleting a file edited here",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"checkout", "-q", "side"});
             r.git({"rm", "-q", "b"});
             r.git({"commit", "-qm", "remove b"});
             r.git({"checkout", "-q", "main"});
         },
         {"cherry-pick", "side"},
         true},
        {"a conflict whose file holds a local edit",
         [](const GitRepo& r) {
             a_on_both(r);
             r.write("a", "edited\n");
         },
         {"cherry-pick", "side~2"},
         true},
        {"a conflict beside a local edit out of its way",
         [](const GitRepo& r) {
             a_on_both(r);
             r.write("b", "edited\n");
         },
         {"cherry-pick", "side~2"},
         true},
        {"a conflict whose new file is untracked here",
         [](const GitRepo& r) {
             conflict_and_clean(r);
             r.write("g", "untracked\n");
         },
         {"cherry-pick", "side"},
         true},
        {"a cherry-pick of several commits, a later one conflicting",
         a_on_both,
         {"cherry-pick", "side~1", "side~2", "side"},
         true},
        {"a cherry-pick of several commits with options, the first conflicting",
         a_on_both,
         {"cherry-pick", "-x", "--no-edit", "side~2", "side~1"},
         true},
        {"a cherry-pick of a merge against its first parent that conflicts",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"checkout", "-qb", "joined", "side~3"});
             r.commit_file("e", "e\n", "add e");
             r.git({"merge", "-q", "--no-ff", "--no-edit", "side"});
             r.git({"checkout", "-q", "main"});
             r.commit_file("a", "a1\na2 main\na3\n", "edit a on main");
         },
         {"cherry-pick", "-m", "1", "joined"},
         true},
        {"a revert that conflicts",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"merge", "-q", "--no-edit", "side"});
             r.commit_file("a", "a1\na2 again\na3\n", "edit a again");
         },
         {"revert", "--no-edit", "side~2"},
         true},
        {"a revert without a commit that conflicts",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"merge", "-q", "--no-edit", "side"});
             r.commit_file("a", "a1\na2 again\na3\n", "edit a again");
         },
         {"revert", "-n", "side~2"},
         true},
        {"a revert without a commit",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"merge", "-q", "--no-edit", "side"});
         },
         {"revert", "-n", "side~1"},
         true},
        {"a revert of several commits, a later one conflicting",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"merge", "-q", "--no-edit", "side"});
             r.commit_file("a", "a1\na2 again\na3\n", "edit a again");
         },
         {"revert", "--no-edit", "side~1", "side~2", "side"},
         true},
        {"a conflict whose preimage git records", a_on_both_remembered, {"cherry-pick", "side~2"}, true},
        {"a conflict whose preimage git records in the folder it keeps them in, unasked",
         [](const GitRepo& r) {
             a_on_both(r);
             fs::create_directories(r.path() / ".git/rr-cache");
         },
         {"cherry-pick", "side~2"},
         true},
        {"a conflict without a commit whose preimage git records", a_on_both_remembered, {"cherry-pick", "-n", "side~2"},
         true},
        {"conflicts in several hunks and files whose preimages git records", hunks_both_ways, {"cherry-pick", "side"},
         true},
        {"conflicts in several hunks and files whose preimages git records, the other way round",
         [](const GitRepo& r) {
             hunks_both_ways(r);
             r.git({"checkout", "-q", "side"});
         },
         {"cherry-pick", "main"},
         true},
        {"a conflicting revert whose preimage git records",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"merge", "-q", "--no-edit", "side"});
             r.commit_file("a", "a1\na2 again\na3\n", "edit a again");
             r.git({"config", "rerere.enabled", "true"});
         },
         {"revert", "--no-edit", "side~2"},
         true},
        {"a sequence whose later step's preimage git records", a_on_both_remembered, {"cherry-pick", "side~1", "side~2", "side"},
         true},
        {"a conflict git resolved before, the resolution replayed", resolution_recorded, {"cherry-pick", "side~2"}, true},
        // A default merge driver configured: the built-in text one, and the union one where the
        // file is the preimage, merge the resolution in as without it; renormalising changes
        // nothing of a path without attributes. Under the union driver the pick itself merges
        // without a conflict; a driver of the configuration's that leaves markers merges the
        // resolution in too: git's.
        {"a conflict git resolved before, replayed with the text merge driver as the default",
         [](const GitRepo& r) {
             resolution_recorded(r);
             r.git({"config", "merge.default", "text"});
         },
         {"cherry-pick", "side~2"},
         true},
        {"a conflict git resolved before, replayed with the union merge driver as the default",
         [](const GitRepo& r) {
             resolution_recorded(r);
             r.git({"config", "merge.default", "union"});
         },
         {"cherry-pick", "side~2"},
         true},
        {"a conflict git resolved before, replayed under merge.renormalize",
         [](const GitRepo& r) {
             resolution_recorded(r);
             r.git({"config", "merge.renormalize", "true"});
         },
         {"cherry-pick", "side~2"},
         true},
        {"a conflict git resolved before, merged into a file changed above it under merge.renormalize",
         [](const GitRepo& r) {
             resolution_recorded_top_moved(r);
             r.git({"config", "merge.renormalize", "true"});
         },
         {"cherry-pick", "side"},
         true},
        {"a conflict git resolved before, in a file changed above it merged with the union driver as the default",
         [](const GitRepo& r) {
             resolution_recorded_top_moved(r);
             r.git({"config", "merge.default", "union"});
         },
         {"cherry-pick", "side"},
         true},
        {"a conflict git resolved before, merged by a driver of the configuration's that leaves no markers",
         [](const GitRepo& r) {
             resolution_recorded(r);
             r.git({"config", "merge.default", "mine"});
             r.git({"config", "merge.mine.driver", "cat %B > %A; exit 1"});
         },
         {"cherry-pick", "side~2"},
         true},
        {"a conflict git resolved before, merged by a driver of the configuration's that leaves markers",
         [](const GitRepo& r) {
             resolution_recorded(r);
             r.git({"config", "merge.default", "mine"});
             r.git({"config", "merge.mine.driver", "git merge-file -L ours -L base -L theirs %A %O %B"});
         },
         {"cherry-pick", "side~2"},
         false},
        {"one conflict in two files, recorded as git's variants", one_conflict_in_two_files, {"cherry-pick", "side"}, true},
        {"a conflict git resolved before, the resolution replayed and staged",
         [](const GitRepo& r) {
             resolution_recorded(r);
             r.git({"config", "rerere.autoUpdate", "true"});
         },
         {"cherry-pick", "side~2"},
         true},
        // git names the staged paths once every record is gone through: after the preimage of a
        // path sorted after them.
        {"a conflict resolved before, replayed and staged, beside one recorded in a file sorted after it",
         [](const GitRepo& r) {
             resolution_recorded(r);
             r.git({"config", "rerere.autoUpdate", "true"});
             r.git({"checkout", "-qb", "both", "side~3"});
             r.write("a", "a1\na2 side\na3\n");
             r.write("b", "b side\n");
             r.git({"commit", "-qam", "edit a and b"});
             r.git({"checkout", "-q", "main"});
         },
         {"cherry-pick", "both"},
         true},
        {"a conflict resolved before, replayed in one file and recorded in another",
         [](const GitRepo& r) {
             resolution_recorded(r);
             r.git({"checkout", "-q", "side"});
             r.commit_file("c", "c side\n", "c on the side");
             r.git({"checkout", "-q", "main"});
             r.commit_file("c", "c main\n", "c on main");
         },
         {"cherry-pick", "side~2", "side"},
         true},
        // The commit's tree reuses a link's name as a folder ("h" a link into the hooks and a folder
        // holding a hook) beside the conflict whose resolution is replayed.
        {"a conflict resolved before, replayed beside a link to the hooks reused as a folder",
         [](const GitRepo& r) {
             resolution_recorded(r);
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\th\n040000 tree " + sub +
                                                      "\th\n" + r.git({"ls-tree", "side~2"}));
             r.git({"branch", "planted", trimmed(r.git({"commit-tree", top, "-p", "side~3", "-m", "planted"}))});
         },
         {"cherry-pick", "planted"},
         true},
        // The same conflict in a file that differs around it: the recorded resolution merged into
        // it where it merges cleanly, else the file's form recorded as the conflict's next variant.
        {"a conflict resolved before in a file changed around it, the resolution merged in",
         resolution_recorded_top_moved, {"cherry-pick", "side"}, true},
        {"a conflict resolved before in a file changed around it, merged in and staged",
         [](const GitRepo& r) {
             resolution_recorded_top_moved(r);
             r.git({"config", "rerere.autoUpdate", "true"});
         },
         {"cherry-pick", "side"},
         true},
        {"a conflict resolved before in a file changed next to it, recorded as a variant",
         resolution_recorded_next_line_moved, {"cherry-pick", "again"}, true},
        {"a conflict with two variants recorded, the second's resolution merged in",
         [](const GitRepo& r) {
             resolution_recorded_next_line_moved(r);
             r.git_result({"cherry-pick", "again"});
             r.write("a", "top\na1 moved\na2 resolved twice\na3\n");
             r.git({"add", "a"});
             r.git({"commit", "-q", "--no-edit"});
             r.git({"reset", "-q", "--hard", "HEAD~1"});
             r.commit_file("a", "top\na1 moved\na2 main\na3\nbottom\n", "add a bottom");
         },
         {"cherry-pick", "again"},
         true},
        {"a rebase meeting a conflict resolved before in a file changed around it, the resolution merged in",
         [](const GitRepo& r) {
             resolution_recorded_top_moved(r);
             r.git({"checkout", "-q", "side"});
         },
         {"rebase", "main"},
         true},
        {"a rebase meeting a conflict resolved before in a file changed next to it, recorded as a variant",
         [](const GitRepo& r) {
             resolution_recorded_next_line_moved(r);
             r.git({"checkout", "-q", "again"});
         },
         {"rebase", "main"},
         true},
        // The link-reused-as-folder tree beside a conflict whose resolution is merged in.
        {"a conflict resolved before in a file changed around it, beside a link to the hooks reused as a folder",
         [](const GitRepo& r) {
             resolution_recorded_top_moved(r);
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\th\n040000 tree " + sub +
                                                      "\th\n" + r.git({"ls-tree", "side"}));
             r.git({"branch", "planted", trimmed(r.git({"commit-tree", top, "-p", "side~1", "-m", "planted"}))});
         },
         {"cherry-pick", "planted"},
         true},
        // Recorded without a resolution, a second one is the conflict's next variant.
        {"a conflict whose preimage git recorded before without a resolution, recorded as a variant",
         [](const GitRepo& r) {
             a_on_both_remembered(r);
             r.git_result({"cherry-pick", "side~2"});
             r.git({"cherry-pick", "--abort"});
         },
         {"cherry-pick", "side~2"},
         true},
        // A pick without a commit leaves its stop's records in MERGE_RR; the next pick's stop
        // carries them: a resolution staged since is recorded, a file added with its markers is
        // recorded again, each in turn by path among the new stop's own records.
        {"a pick without a commit meeting an earlier pick's conflict resolved since, its resolution recorded",
         [](const GitRepo& r) {
             picked_without_commit_then_c_on_main(r);
             r.write("a", "a1\na2 resolved\na3\n");
             r.git({"add", "a"});
         },
         {"cherry-pick", "-n", "side~1"},
         true},
        {"a pick without a commit meeting an earlier pick's conflict added with its markers, recorded again",
         [](const GitRepo& r) {
             picked_without_commit_then_c_on_main(r);
             r.git({"add", "a"});
         },
         {"cherry-pick", "-n", "side~1"},
         true},
        {"a revert without a commit meeting an earlier pick's conflict resolved since, its resolution recorded",
         [](const GitRepo& r) {
             picked_without_commit_then_c_on_main(r);
             r.write("a", "a1\na2 resolved\na3\n");
             r.git({"add", "a"});
             r.write("c", "c changed\n");
             r.git({"add", "c"});
         },
         {"revert", "-n", "HEAD"},
         true},
        {"a pick without a commit meeting an earlier pick's resolution, beside a link to the hooks reused as a folder",
         [](const GitRepo& r) {
             picked_without_commit_then_c_on_main(r);
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\th\n040000 tree " + sub +
                                                      "\th\n" + r.git({"ls-tree", "side~1"}));
             r.git({"branch", "planted", trimmed(r.git({"commit-tree", top, "-p", "side~2", "-m", "planted"}))});
             r.write("a", "a1\na2 resolved\na3\n");
             r.git({"add", "a"});
         },
         {"cherry-pick", "-n", "planted"},
         true},
        // A file changed in the work tree since, not added, is one the landing leaves to git.
        {"a pick without a commit meeting an earlier pick's conflict resolved since but not added, left to git",
         [](const GitRepo& r) {
             picked_without_commit_then_c_on_main(r);
             r.write("a", "a1\na2 resolved\na3\n");
         },
         {"cherry-pick", "-n", "side~1"},
         false},
        // The record's file changed since in the work tree, not added, where the pick leaves its
        // path alone: git's rerere reads it as it stands, a resolution, a conflict to record
        // again, or nothing it can open (the record kept as it was).
        {"a pick meeting an earlier stop's record whose file was resolved since without being added",
         [](const GitRepo& r) {
             records_left_then_c_on_main(r);
             r.write("a", "a1\na2 resolved\na3\n");
         },
         {"cherry-pick", "side~1"},
         true},
        {"a pick meeting an earlier stop's record whose file holds other markers since, not added",
         [](const GitRepo& r) {
             records_left_then_c_on_main(r);
             r.write("a", "a1\n<<<<<<< x\na2 main\n=======\na2 other\n>>>>>>> y\na3\n");
         },
         {"cherry-pick", "side~1"},
         true},
        {"a pick meeting an earlier stop's record whose file was deleted since",
         [](const GitRepo& r) {
             records_left_then_c_on_main(r);
             fs::remove(r.path() / "a");
         },
         {"cherry-pick", "side~1"},
         true},
        {"a revert meeting an earlier stop's record whose file is a folder since",
         [](const GitRepo& r) {
             records_left_then_c_on_main(r);
             r.commit_file("c", "c again\n", "edit c");
             fs::remove(r.path() / "a");
             r.write("a/x", "x\n");
         },
         {"revert", "--no-edit", "HEAD~1"},
         true},
        // A link at the record's path since: git reads through it, the file it leads to taken as
        // the resolution or the conflict recorded again, nothing there to open named as such. One
        // leading into the Git folder, or a resolution git would write through it, is git's.
        {"a pick meeting an earlier stop's record whose file is a link since, read through it",
         [](const GitRepo& r) {
             records_left_then_c_on_main(r);
             fs::remove(r.path() / "a");
             fs::create_symlink("b", r.path() / "a");
         },
         {"cherry-pick", "side~1"},
         true},
        {"a pick meeting an earlier stop's record whose file is a link since to a file holding markers",
         [](const GitRepo& r) {
             records_left_then_c_on_main(r);
             fs::remove(r.path() / "a");
             r.write("sub/t", "a1\n<<<<<<< x\na2 main\n=======\na2 other\n>>>>>>> y\na3\n");
             fs::create_symlink("./sub//t", r.path() / "a");
         },
         {"cherry-pick", "side~1"},
         true},
        {"a revert meeting an earlier stop's record whose file is a link since leading nowhere",
         [](const GitRepo& r) {
             records_left_then_c_on_main(r);
             r.commit_file("c", "c again\n", "edit c");
             fs::remove(r.path() / "a");
             fs::create_symlink("gone/nowhere", r.path() / "a");
         },
         {"revert", "--no-edit", "HEAD~1"},
         true},
        {"a pick meeting an earlier stop's record whose file is a link since to a folder",
         [](const GitRepo& r) {
             records_left_then_c_on_main(r);
             fs::remove(r.path() / "a");
             r.write("dd/x", "x\n");
             fs::create_symlink("dd", r.path() / "a");
         },
         {"cherry-pick", "side~1"},
         true},
        {"a pick meeting an earlier stop's record whose file is a link since to a file the stop conflicts in, left to git",
         [](const GitRepo& r) {
             records_left_then_c_on_main(r);
             fs::remove(r.path() / "a");
             fs::create_symlink("c", r.path() / "a");
         },
         {"cherry-pick", "side~1"},
         false},
        {"a pick meeting an earlier stop's record whose file is a link since into the Git folder, left to git",
         [](const GitRepo& r) {
             records_left_then_c_on_main(r);
             fs::remove(r.path() / "a");
             fs::create_symlink(".git/description", r.path() / "a");
         },
         {"cherry-pick", "side~1"},
         false},
        {"a pick meeting an earlier stop's record whose file is a link since, a resolution merging into it, left to git",
         [](const GitRepo& r) {
             records_left_then_c_on_main(r);
             test::write_file(record_folder(r) / "postimage", "a1\na2 resolved\na3\n");
             fs::remove(r.path() / "a");
             r.write("t", "a1\n<<<<<<< x\na2 main\n=======\na2 side\n>>>>>>> y\na3\n");
             fs::create_symlink("t", r.path() / "a");
         },
         {"cherry-pick", "side~1"},
         false},
        {"a pick meeting an earlier stop's record whose file is a link since, beside a link to the hooks reused as a folder",
         [](const GitRepo& r) {
             records_left_then_c_on_main(r);
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\th\n040000 tree " + sub +
                                                      "\th\n" + r.git({"ls-tree", "side~1"}));
             r.git({"branch", "planted", trimmed(r.git({"commit-tree", top, "-p", "side~2", "-m", "planted"}))});
             fs::remove(r.path() / "a");
             fs::create_symlink("b", r.path() / "a");
         },
         {"cherry-pick", "planted"},
         true},
        {"a pick meeting an earlier stop's record whose file was deleted since, its variant resolved before, left to git",
         [](const GitRepo& r) {
             records_left_then_c_on_main(r);
             const fs::path cache = r.path() / ".git/rr-cache";
             for (const auto& e : fs::directory_iterator(cache)) test::write_file(e.path() / "postimage.1", "x\n");
             for (const auto& e : fs::directory_iterator(cache)) test::write_file(e.path() / "preimage.1", "x\n");
             fs::remove(r.path() / "a");
         },
         {"cherry-pick", "side~1"},
         false},
        // The record's path conflicts again other than in two files' lines: the file the stop
        // leaves is its resolution.
        {"a pick meeting an earlier stop's record whose path conflicts again, deleted on one side",
         [](const GitRepo& r) {
             records_left_then(r, [&] {
                 r.git({"rm", "-q", "a"});
                 r.git({"commit", "-qm", "remove a"});
             });
         },
         {"cherry-pick", "side~2"},
         true},
        // Or between entries of other types: the file git reads there is the one the stop leaves,
        // through the link the stop writes, or nothing it can open (a folder in its place, a
        // submodule never checked out).
        {"a pick meeting an earlier stop's record whose path conflicts again, a link on one side",
         [](const GitRepo& r) {
             records_left_then(r, [&] {
                 fs::remove(r.path() / "a");
                 fs::create_symlink("b", r.path() / "a");
                 r.git({"add", "a"});
                 r.git({"commit", "-qm", "a link"});
             });
         },
         {"cherry-pick", "side~2"},
         true},
        {"a pick meeting an earlier stop's record whose path is added again on both sides, a link on one",
         [](const GitRepo& r) {
             records_left_then(r, [&] {
                 r.git({"rm", "-q", "a"});
                 r.git({"commit", "-qm", "remove a"});
                 r.git({"checkout", "-qb", "readd"});
                 r.commit_file("a", "a readded\n", "add a again");
                 r.git({"checkout", "-q", "main"});
                 fs::create_symlink("c", r.path() / "a");
                 r.git({"add", "a"});
                 r.git({"commit", "-qm", "a link"});
             });
         },
         {"cherry-pick", "readd"},
         true},
        {"a pick meeting an earlier stop's record whose path conflicts again as a file against a folder",
         [](const GitRepo& r) {
             records_left_then(r, [&] {
                 r.git({"checkout", "-qb", "fold", "side~3"});
                 r.git({"rm", "-q", "a"});
                 r.commit_file("a/x", "x\n", "a folder");
                 r.git({"checkout", "-q", "main"});
             });
         },
         {"cherry-pick", "fold"},
         true},
        {"a pick meeting an earlier stop's record whose path conflicts again against a submodule",
         [](const GitRepo& r) {
             records_left_then(r, [&] {
                 r.git({"rm", "-q", "a"});
                 r.git({"update-index", "--add", "--cacheinfo", "160000," + std::string(40, '1') + ",a"});
                 r.git({"commit", "-qm", "a submodule"});
             });
         },
         {"cherry-pick", "side~2"},
         true},
        {"a pick meeting an earlier stop's record whose path conflicts again, a link into the hooks on one side",
         [](const GitRepo& r) {
             records_left_then(r, [&] {
                 fs::remove(r.path() / "a");
                 fs::create_symlink(".git/hooks/post-checkout", r.path() / "a");
                 r.git({"add", "a"});
                 r.git({"commit", "-qm", "a link into the hooks"});
             });
         },
         {"cherry-pick", "side~2"},
         false},
        {"a pick meeting an earlier stop's record whose path conflicts again, a link on one side, beside a link to the hooks reused as a folder",
         [](const GitRepo& r) {
             records_left_then(r, [&] {
                 fs::remove(r.path() / "a");
                 fs::create_symlink("b", r.path() / "a");
                 r.git({"add", "a"});
                 r.git({"commit", "-qm", "a link"});
             });
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\th\n040000 tree " + sub +
                                                      "\th\n" + r.git({"ls-tree", "side~2"}));
             r.git({"branch", "planted", trimmed(r.git({"commit-tree", top, "-p", "side~3", "-m", "planted"}))});
         },
         {"cherry-pick", "planted"},
         true},
        {"a pick meeting an earlier stop's record whose path conflicts again in a binary file",
         [](const GitRepo& r) {
             records_left_then(r, [&] {
                 r.git({"checkout", "-qb", "binary"});
                 r.commit_file("a", std::string("a1\0\na2 binary\n", 14), "binary a");
                 r.git({"checkout", "-q", "main"});
                 r.commit_file("a", std::string("a1\0\na2 main\n", 12), "binary a on main");
             });
         },
         {"cherry-pick", "binary"},
         true},
        // The record's file, left alone by the pick, holds the conflict again where a resolution
        // was recorded since: git writes it into the file, leaving the index as it is (staged by
        // rerere.autoUpdate, git's own).
        {"a pick meeting an earlier stop's record whose file holds its markers, a resolution merging into it",
         [](const GitRepo& r) {
             records_left_then_c_on_main(r);
             test::write_file(record_folder(r) / "postimage", "a1\na2 resolved\na3\n");
             r.write("a", "a1\n<<<<<<< x\na2 main\n=======\na2 side\n>>>>>>> y\na3\n");
         },
         {"cherry-pick", "side~1"},
         true},
        {"the same with rerere.autoUpdate, left to git",
         [](const GitRepo& r) {
             records_left_then_c_on_main(r);
             r.git({"config", "rerere.autoUpdate", "true"});
             test::write_file(record_folder(r) / "postimage", "a1\na2 resolved\na3\n");
             r.write("a", "a1\n<<<<<<< x\na2 main\n=======\na2 side\n>>>>>>> y\na3\n");
         },
         {"cherry-pick", "side~1"},
         false},
        // The record's folder in rr-cache is gone: git cannot write the preimage again and keeps
        // the record. (Where the file is resolved, git's own command dies on a crash.)
        {"a pick meeting an earlier stop's record whose folder is gone, its file holding other markers",
         [](const GitRepo& r) {
             records_left_then_c_on_main(r);
             fs::remove_all(record_folder(r));
             r.write("a", "a1\n<<<<<<< x\na2 main\n=======\na2 other\n>>>>>>> y\na3\n");
         },
         {"cherry-pick", "side~1"},
         true},
        {"a pick meeting an earlier stop's record whose folder is gone, its file deleted",
         [](const GitRepo& r) {
             records_left_then_c_on_main(r);
             fs::remove_all(record_folder(r));
             fs::remove(r.path() / "a");
         },
         {"cherry-pick", "side~1"},
         true},
        {"a pick meeting an earlier stop's record resolved since without being added, beside a link to the hooks reused as a folder",
         [](const GitRepo& r) {
             records_left_then_c_on_main(r);
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\th\n040000 tree " + sub +
                                                      "\th\n" + r.git({"ls-tree", "side~1"}));
             r.git({"branch", "planted", trimmed(r.git({"commit-tree", top, "-p", "side~2", "-m", "planted"}))});
             r.write("a", "a1\na2 resolved\na3\n");
         },
         {"cherry-pick", "planted"},
         true},
        // A side holding markers of its own: nested in the conflict, git's rerere normalises the
        // inner conflict within its side (and hashes the outer one alone); a conflict left open
        // it cannot read, names, and passes over before it records the rest.
        {"a conflict holding a conflict nested in it, recorded",
         [](const GitRepo& r) { markers_on_side(r, kNestedOnSide); },
         {"cherry-pick", "side"},
         true},
        {"a conflict holding a conflict nested in it, resolved before, the resolution replayed",
         [](const GitRepo& r) {
             markers_on_side(r, kNestedOnSide);
             r.git_result({"cherry-pick", "side"});
             r.write("a", "a1\na2 resolved\na3\nb1\nb2\nb3\n");
             r.git({"add", "a"});
             r.git({"commit", "-q", "--no-edit"});
             r.git({"reset", "-q", "--hard", "HEAD~1"});
         },
         {"cherry-pick", "side"},
         true},
        {"a conflict holding markers left open, passed over beside another conflict recorded",
         [](const GitRepo& r) { markers_on_side(r, "a1\n<<<<<<< open\nzz\na3\nb1\nb2 side\nb3\n", true); },
         {"cherry-pick", "side"},
         true},
        {"a conflict holding a conflict nested in it, beside a link to the hooks reused as a folder",
         [](const GitRepo& r) {
             markers_on_side(r, kNestedOnSide);
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\th\n040000 tree " + sub +
                                                      "\th\n" + r.git({"ls-tree", "side"}));
             r.git({"branch", "planted", trimmed(r.git({"commit-tree", top, "-p", "side~1", "-m", "planted"}))});
         },
         {"cherry-pick", "planted"},
         true},
        // Both files resolved and recorded once: each replays the first variant that merges.
        {"one conflict in two files resolved before, the resolution replayed in both",
         [](const GitRepo& r) {
             one_conflict_in_two_files(r);
             r.git_result({"cherry-pick", "side"});
             for (const char* name : {"a", "e"}) r.write(name, "a1\na2 resolved\na3\n");
             r.git({"add", "a", "e"});
             r.git({"commit", "-q", "--no-edit"});
             r.git({"reset", "-q", "--hard", "HEAD~1"});
         },
         {"cherry-pick", "side"},
         true},
        // A text git reads as binary: NUL bytes past its start merged as text, git's preimage
        // holding each line outside the conflict up to its NUL; `binary` (`-merge`) merged by git's
        // binary driver, nothing recorded; `-text` and `-diff` changing nothing of the bytes.
        {"a conflict in a text holding NUL bytes, recorded", nul_past_the_start, {"cherry-pick", "side"}, true},
        {"a conflict in a text holding NUL bytes, resolved before, the resolution replayed",
         [](const GitRepo& r) {
             nul_past_the_start(r);
             r.git_result({"cherry-pick", "side"});
             r.write("a", std::string(9000, 'y') + "\nresolved\n");
             r.git({"add", "a"});
             r.git({"commit", "-q", "--no-edit"});
             r.git({"reset", "-q", "--hard", "HEAD~1"});
         },
         {"cherry-pick", "side"},
         true},
        {"a conflict in a text holding NUL bytes, beside a link to the hooks reused as a folder",
         [](const GitRepo& r) {
             nul_past_the_start(r);
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\th\n040000 tree " + sub +
                                                      "\th\n" + r.git({"ls-tree", "side"}));
             r.git({"branch", "planted", trimmed(r.git({"commit-tree", top, "-p", "side~1", "-m", "planted"}))});
         },
         {"cherry-pick", "planted"},
         true},
        {"a conflict in a file with the binary attribute, resolved before",
         [](const GitRepo& r) {
             resolution_recorded(r);
             r.write(".git/info/attributes", "a binary\n");
         },
         {"cherry-pick", "side~2"},
         true},
        {"a conflict in a file marked -text and -diff, resolved before, the resolution replayed",
         [](const GitRepo& r) {
             resolution_recorded(r);
             r.write(".git/info/attributes", "a -text -diff\n");
         },
         {"cherry-pick", "side~2"},
         true},
        {"a pick meeting an earlier stop's record whose file takes git's binary driver, a resolution to merge into it, left to git",
         [](const GitRepo& r) {
             records_left_then_c_on_main(r);
             r.write(".git/info/attributes", "a -merge\n");
             test::write_file(record_folder(r) / "postimage", "a1\na2 resolved\na3\n");
             r.write("a", "a1\n<<<<<<< x\na2 main\n=======\na2 side\n>>>>>>> y\na3\n");
         },
         {"cherry-pick", "side~1"},
         false},
        {"a conflict in a file marked -text, beside a link to the hooks reused as a folder",
         [](const GitRepo& r) {
             resolution_recorded(r);
             r.write(".git/info/attributes", "a -text\n");
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\th\n040000 tree " + sub +
                                                      "\th\n" + r.git({"ls-tree", "side~2"}));
             r.git({"branch", "planted", trimmed(r.git({"commit-tree", top, "-p", "side~3", "-m", "planted"}))});
         },
         {"cherry-pick", "planted"},
         true},
        // Line endings converted on the conflicted path: git's rerere reads the file as the work
        // tree holds it (its markers' own line endings normalised), and writes a resolution there
        // as it recorded it; the index, where rerere.autoUpdate stages it, holds it converted
        // back. Staged where git's staging guesses text, or renormalised, it is git's.
        {"a conflict in a file turned to CRLF by eol=crlf, recorded",
         [](const GitRepo& r) { a_on_both_converted(r, [&] { r.write(".git/info/attributes", "a eol=crlf\n"); }); },
         {"cherry-pick", "side~2"},
         true},
        {"a conflict in a file turned to CRLF by eol=crlf, resolved before, the resolution replayed",
         [](const GitRepo& r) {
             converted_resolution_recorded(r, [&] { r.write(".git/info/attributes", "a eol=crlf\n"); });
         },
         {"cherry-pick", "side~2"},
         true},
        {"a conflict in a file turned to CRLF by eol=crlf, resolved before, replayed and staged",
         [](const GitRepo& r) {
             converted_resolution_recorded(r, [&] { r.write(".git/info/attributes", "a eol=crlf\n"); });
             r.git({"config", "rerere.autoUpdate", "true"});
         },
         {"cherry-pick", "side~2"},
         true},
        {"a conflict in a file turned to CRLF by core.autocrlf, resolved before, the resolution replayed",
         [](const GitRepo& r) { converted_resolution_recorded(r, [&] { r.git({"config", "core.autocrlf", "true"}); }); },
         {"cherry-pick", "side~2"},
         true},
        {"a conflict in a file turned to CRLF by core.autocrlf, replayed and staged, left to git",
         [](const GitRepo& r) {
             converted_resolution_recorded(r, [&] { r.git({"config", "core.autocrlf", "true"}); });
             r.git({"config", "rerere.autoUpdate", "true"});
         },
         {"cherry-pick", "side~2"},
         false},
        {"a conflict in a text held with CRLF under text=auto, recorded", crlf_held, {"cherry-pick", "side"}, true},
        {"a conflict in a text held with CRLF under text=auto, resolved before, the resolution replayed",
         [](const GitRepo& r) {
             crlf_held(r);
             r.git_result({"cherry-pick", "side"});
             r.write("a", "a1\r\na2 resolved\r\na3\r\n");
             r.git({"add", "a"});
             r.git({"commit", "-q", "--no-edit"});
             r.git({"reset", "-q", "--hard", "HEAD~1"});
         },
         {"cherry-pick", "side"},
         true},
        {"a conflict in a file turned to CRLF, resolved before, under merge.renormalize, left to git",
         [](const GitRepo& r) {
             converted_resolution_recorded(r, [&] { r.write(".git/info/attributes", "a eol=crlf\n"); });
             r.git({"config", "merge.renormalize", "true"});
         },
         {"cherry-pick", "side~2"},
         false},
        {"a conflict in a file turned to CRLF, replayed beside a link to the hooks reused as a folder",
         [](const GitRepo& r) {
             converted_resolution_recorded(r, [&] { r.write(".git/info/attributes", "a eol=crlf\n"); });
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\th\n040000 tree " + sub +
                                                      "\th\n" + r.git({"ls-tree", "side~2"}));
             r.git({"branch", "planted", trimmed(r.git({"commit-tree", top, "-p", "side~3", "-m", "planted"}))});
         },
         {"cherry-pick", "planted"},
         true},
        {"a conflict in a file with attributes, left to git's rerere",
         [](const GitRepo& r) {
             a_on_both_remembered(r);
             r.write(".git/info/attributes", "a conflict-marker-size=9\n");
         },
         {"cherry-pick", "side~2"},
         false},
        {"a conflicting pick turning a link to the hooks into a folder holding a hook",
         [](const GitRepo& r) {
             r.write("f", "base\n");
             r.git({"add", "f"});
             fs::create_symlink(".git/hooks", r.path() / "a");
             r.git({"add", "a"});
             r.git({"commit", "-qm", "base"});
             r.git({"checkout", "-qb", "side"});
             r.git({"rm", "-q", "a"});
             r.write("a/post-checkout", "#!/bin/sh\necho planted > planted\n");
             fs::permissions(r.path() / "a/post-checkout", fs::perms::owner_all);
             r.write("f", "side\n");
             r.git({"add", "-A"});
             r.git({"commit", "-qm", "hook"});
             r.git({"checkout", "-q", "main"});
             r.commit_file("f", "main\n", "main");
         },
         {"cherry-pick", "side"},
         true},
        {"a cherry-pick whose conflicts are in a link and a rename against a deletion",
         link_and_rename_against_deletion, {"cherry-pick", "side"}, true},
        {"a cherry-pick whose conflicts are a deletion against a rename and a link into the hooks",
         deletion_against_rename, {"cherry-pick", "side"}, true},
        {"a revert whose conflicts are in a link and a rename against a deletion",
         [](const GitRepo& r) {
             fs::create_symlink("target", r.path() / "l");
             r.write("a", "a1\na2\na3\n");
             r.git({"add", "-A"});
             r.git({"commit", "-qm", "base"});
             fs::remove(r.path() / "l");
             fs::create_symlink("moved on", r.path() / "l");
             r.git({"mv", "a", "renamed"});
             r.git({"add", "-A"});
             r.git({"commit", "-qm", "move"});
             fs::remove(r.path() / "l");
             fs::create_symlink("moved again", r.path() / "l");
             r.git({"rm", "-q", "renamed"});
             r.git({"add", "-A"});
             r.git({"commit", "-qm", "drop"});
         },
         {"revert", "--no-edit", "HEAD~1"},
         true},
        {"a rebase whose conflicts are in a link and a rename against a deletion",
         [](const GitRepo& r) {
             link_and_rename_against_deletion(r);
             r.git({"checkout", "-q", "side"});
         },
         {"rebase", "main"},
         true},
        {"a rebase whose conflicts are a deletion against a rename and a link into the hooks",
         [](const GitRepo& r) {
             deletion_against_rename(r);
             r.git({"checkout", "-q", "side"});
         },
         {"rebase", "main"},
         true},
        {"a cherry-pick of a file against a folder, HEAD's side set aside", file_against_folder, {"cherry-pick", "side"}, true},
        {"a cherry-pick of a file against a folder, the commit's side set aside",
         [](const GitRepo& r) {
             file_against_folder(r);
             r.git({"checkout", "-q", "side"});
         },
         {"cherry-pick", "main"},
         true},
        {"a rebase of a file against a folder, HEAD's side set aside",
         [](const GitRepo& r) {
             file_against_folder(r);
             r.git({"checkout", "-q", "side"});
         },
         {"rebase", "main"},
         true},
        {"a rebase of a file against a folder, the commit's side set aside", file_against_folder, {"rebase", "side"}, true},
        {"a cherry-pick of a link against a file, HEAD's side set aside", link_against_file, {"cherry-pick", "side"}, true},
        {"a cherry-pick of a link against a file, the commit's side set aside",
         [](const GitRepo& r) {
             link_against_file(r);
             r.git({"checkout", "-q", "side"});
         },
         {"cherry-pick", "main"},
         true},
        {"a rebase of a link against a file, HEAD's side set aside",
         [](const GitRepo& r) {
             link_against_file(r);
             r.git({"checkout", "-q", "side"});
         },
         {"rebase", "main"},
         true},
        {"a rebase of a link against a file, the commit's side set aside", link_against_file, {"rebase", "side"}, true},
        {"a cherry-pick of a link into the hooks against a folder holding a hook, HEAD's side set aside", link_to_hooks_against_folder, {"cherry-pick", "side"}, true},
        {"a cherry-pick of a link into the hooks against a folder holding a hook, the commit's side set aside",
         [](const GitRepo& r) {
             link_to_hooks_against_folder(r);
             r.git({"checkout", "-q", "side"});
         },
         {"cherry-pick", "main"},
         true},
        {"a rebase of a link into the hooks against a folder holding a hook, HEAD's side set aside",
         [](const GitRepo& r) {
             link_to_hooks_against_folder(r);
             r.git({"checkout", "-q", "side"});
         },
         {"rebase", "main"},
         true},
        {"a rebase of a link into the hooks against a folder holding a hook, the commit's side set aside", link_to_hooks_against_folder, {"rebase", "side"}, true},
        {"a cherry-pick setting HEAD's side aside under a name already taken",
         file_against_folder_names_taken, {"cherry-pick", "side"}, true},
        {"a cherry-pick setting the commit's side aside under a name already taken",
         commit_side_name_taken, {"cherry-pick", "main"}, true},
        {"a cherry-pick of several commits stopping on a side set aside under a name already taken",
         [](const GitRepo& r) {
             file_against_folder_names_taken(r);
             r.git({"checkout", "-q", "side"});
             r.commit_file("k2", "k2\n", "k2 on the side");
             r.git({"checkout", "-q", "main"});
         },
         {"cherry-pick", "side~1", "side"}, true},
        {"a rebase setting HEAD's side aside under a name already taken",
         [](const GitRepo& r) {
             file_against_folder(r);
             r.git({"checkout", "-q", "side"});
             r.write("f~HEAD/in", "a folder taking the name\n");
             r.git({"add", "-A"});
             r.git({"commit", "-qm", "names taken"});
             r.git({"checkout", "-q", "main"});
             r.commit_file("f~HEAD/in", "a folder taking the name\n", "names taken");
             r.git({"checkout", "-q", "side"});
         },
         {"rebase", "main"}, true},
        {"a revert setting a side aside under a name already taken",
         [](const GitRepo& r) {
             file_against_folder(r);
             r.git({"merge", "-q", "--no-edit", "-s", "ours", "side"});
             r.git({"checkout", "-q", "side"});
             r.commit_file("k", "k again\n", "k again");
             r.git({"checkout", "-q", "main"});
             r.git({"rm", "-q", "f"});
             r.write("f/y", "another\n");
             // The revert's side is the commit's parent, its file set aside under that name.
             r.write("f~parent of " + trimmed(r.git({"rev-parse", "--short", "HEAD~1"})) + " (main edits f_the file)",
                     "taken\n");
             r.git({"add", "-A"});
             r.git({"commit", "-qm", "another folder"});
         },
         {"revert", "--no-edit", "HEAD~2"},
         true},
        // The picked commit's tree reuses a link's name as a folder ("a" a link into the hooks and
        // a folder holding a hook) beside the folder that sets HEAD's f aside under a taken name.
        {"a cherry-pick setting a side aside under a taken name, its commit reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             file_against_folder_names_taken(r);
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string folder = trimmed(r.git({"rev-parse", "side:f"}));
             const std::string top = tree_from(
                 r, "120000 blob " + hashed(r, ".git/hooks") + "\ta\n040000 tree " + sub + "\ta\n040000 tree " + folder +
                        "\tf\n100644 blob " + trimmed(r.git({"rev-parse", "side:k"})) + "\tk\n");
             r.git({"branch", "-f", "side",
                    trimmed(r.git({"commit-tree", top, "-p", "side~1", "-m", "planted"}))});
         },
         {"cherry-pick", "side"}, true},
        {"a revert of a file against a folder",
         [](const GitRepo& r) {
             file_against_folder(r);
             r.git({"merge", "-q", "--no-edit", "-s", "ours", "side"});
             r.git({"checkout", "-q", "side"});
             r.commit_file("k", "k again\n", "k again");
             r.git({"checkout", "-q", "main"});
             r.git({"rm", "-q", "f"});
             r.write("f/y", "another\n");
             r.git({"add", "-A"});
             r.git({"commit", "-qm", "another folder"});
         },
         {"revert", "--no-edit", "HEAD~2"},
         true},
        {"a rebase whose conflicting step also changes files in folders",
         [](const GitRepo& r) {
             r.write("a", "a\n");
             r.write("s/x", "x\n");
             r.git({"add", "-A"});
             r.git({"commit", "-qm", "base"});
             r.git({"checkout", "-qb", "side"});
             r.write("a", "side\n");
             r.write("s/x", "x side\n");
             r.write("t/u/n", "new\n");
             r.git({"add", "-A"});
             r.git({"commit", "-qm", "side"});
             r.git({"checkout", "-q", "main"});
             r.commit_file("a", "main\n", "main");
             r.git({"checkout", "-q", "side"});
         },
         {"rebase", "main"},
         true},
        {"a cherry-pick of a file renamed on both sides",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"mv", "a", "renamed"});
             r.git({"commit", "-qm", "rename a"});
             r.git({"checkout", "-q", "side"});
             r.git({"mv", "a", "moved"});
             r.git({"commit", "-qm", "move a"});
             r.git({"checkout", "-q", "main"});
         },
         {"cherry-pick", "side"},
         true},
        {"a revert of a rename where the file was renamed since",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"mv", "a", "renamed"});
             r.git({"commit", "-qm", "rename a"});
             r.git({"mv", "renamed", "moved"});
             r.git({"commit", "-qm", "move it on"});
             r.git({"mv", "moved", "again"});
             r.git({"commit", "-qm", "and again"});
         },
         {"revert", "--no-edit", "HEAD~1"},
         true},
        {"a cherry-pick whose conflict is in a submodule", submodule_on_both, {"cherry-pick", "side"}, true},
        {"a revert whose conflict is in a submodule",
         [](const GitRepo& r) {
             submodule_on_both(r);
             r.git({"update-index", "--cacheinfo", "160000," + std::string(40, '4') + ",sub"});
             r.write("a", "a1\na2 again\na3\n");
             r.git({"commit", "-qam", "main moves it again"});
         },
         {"revert", "--no-edit", "HEAD~1"},
         true},
        {"a rebase whose conflict is in a submodule",
         [](const GitRepo& r) {
             submodule_on_both(r);
             r.git({"checkout", "-q", "side"});
         },
         {"rebase", "main"},
         true},
        {"a rebase putting a file where a folder holds an untracked file",
         [](const GitRepo& r) {
             file_against_folder(r);
             r.git({"checkout", "-q", "side"});
             r.write("f/untracked", "mine\n");
         },
         {"rebase", "main"},
         false},
        {"a cherry-pick of what is already there", already_there, {"cherry-pick", "side~1"}, true},
        {"a cherry-pick of what is already there, recording its origin", already_there, {"cherry-pick", "-x", "side~1"},
         true},
        {"a cherry-pick of what is already there beside a local edit and an untracked file",
         [](const GitRepo& r) {
             already_there(r);
             r.write("b", "edited\n");
             r.write("u", "untracked\n");
         },
         {"cherry-pick", "side~1"},
         true},
        {"a cherry-pick of what is already there, merged into a file edited further here",
         [](const GitRepo& r) {
             two_lines(r);
             r.commit_file("a", "a1\na2 side\na3\nmore\n", "edit a further");
         },
         {"cherry-pick", "side~2"},
         true},
        {"a cherry-pick in a sparse checkout of what is already there",
         [](const GitRepo& r) {
             already_there(r);
             r.git({"sparse-checkout", "set", "--no-cone", "/b"});
         },
         {"cherry-pick", "side~1"}, true},
        {"a cherry-pick in a sparse index of what is already there",
         [](const GitRepo& r) {
             already_there(r);
             r.git({"sparse-checkout", "set", "--cone", "--sparse-index", "in"});
         },
         {"cherry-pick", "side~1"}, true},
        {"a sequence in a sparse checkout stopping on what is already there",
         [](const GitRepo& r) {
             already_there(r);
             r.git({"sparse-checkout", "set", "--no-cone", "/b"});
         },
         {"cherry-pick", "side~2", "side~1", "side"}, true},
        {"a cherry-pick of several commits, one already there", already_there, {"cherry-pick", "side~2", "side~1", "side"},
         true},
        {"a cherry-pick of a commit that starts empty", already_there, {"cherry-pick", "hollow"}, true},
        {"a cherry-pick allowing a commit that starts empty", already_there, {"cherry-pick", "--allow-empty", "hollow"},
         true},
        {"a cherry-pick allowing empty commits, one of several already there",
         already_there,
         {"cherry-pick", "--allow-empty", "side~2", "side~1", "hollow"},
         true},
        {"a cherry-pick keeping redundant commits",
         already_there,
         {"cherry-pick", "--keep-redundant-commits", "-x", "side~2", "side~1", "hollow"},
         true},
        {"a cherry-pick without a commit of what is already there", already_there, {"cherry-pick", "-n", "side~1"},
         true},
        {"a revert of what is already taken back", taken_back, {"revert", "--no-edit", "side~1"}, true},
        {"a revert of several commits, one already taken back",
         taken_back,
         {"revert", "--no-edit", "side", "side~1", "side~2"},
         true},
        {"a revert without a commit of what is already taken back", taken_back, {"revert", "-n", "side~1"}, true},
        {"a revert",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"merge", "-q", "--no-edit", "side"});
         },
         {"revert", "--no-edit", "HEAD~1"},
         true},
        {"a revert of two commits",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"merge", "-q", "--no-edit", "side"});
         },
         {"revert", "--no-edit", "HEAD^2~1", "HEAD^2"},
         true},
        {"a revert of two commits, the newer first",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"merge", "-q", "--no-edit", "side"});
         },
         {"revert", "--no-edit", "HEAD^2", "HEAD^2~1"},
         true},
        {"a cherry-pick of two commits, the newer first", two_lines, {"cherry-pick", "side", "side~1"}, true},
        {"a revert of a merge against its first parent",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"merge", "-q", "--no-ff", "--no-edit", "side"});
         },
         {"revert", "--no-edit", "-m", "1", "HEAD"},
         true},
        {"a rebase of three commits",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"checkout", "-q", "side"});
         },
         {"rebase", "main"},
         true},
        // A commit that starts empty is never passed over as already upstream, even where an
        // empty commit upstream gives it the same patch: git picks it.
        {"a rebase keeping a commit that starts empty beside an empty one upstream",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"commit", "-q", "--allow-empty", "-m", "empty upstream"});
             r.git({"checkout", "-q", "side"});
             r.git({"commit", "-q", "--allow-empty", "-m", "empty here"});
             r.commit_file("e", "e\n", "add e");
         },
         {"rebase", "main"},
         true},
        // A plain rebase picks a commit that starts empty as an empty commit, wherever it sits.
        {"a rebase keeping commits that start empty first, between and last",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"checkout", "-q", "side~3"});
             r.git({"commit", "-q", "--allow-empty", "-m", "starts empty\n\nwith a body"});
             r.commit_file("e", "e\n", "add e");
             r.git({"commit", "-q", "--allow-empty", "-m", "between"});
             r.commit_file("f", "f\n", "add f");
             r.git({"commit", "-q", "--allow-empty", "-m", "last"});
         },
         {"rebase", "main"},
         true},
        {"a rebase keeping a commit that starts empty without a message",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"checkout", "-q", "side"});
             r.git({"commit", "-q", "--allow-empty", "--allow-empty-message", "-m", ""});
             r.commit_file("e", "e\n", "add e");
         },
         {"rebase", "main"},
         true},
        {"a rebase keeping a commit that starts empty, given --keep-empty",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"checkout", "-q", "side"});
             r.git({"commit", "-q", "--allow-empty", "-m", "starts empty"});
         },
         {"rebase", "--keep-empty", "main"},
         true},
        // The commit that starts empty sits on the new base already and is kept as it is; the
        // picks after it go on from it.
        {"a rebase keeping a commit that starts empty where it sits on the new base, a merge after it",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"checkout", "-qb", "topic", "main~1"});
             r.commit_file("t", "t\n", "add t");
             r.git({"checkout", "-qb", "empty", "main"});
             r.git({"commit", "-q", "--allow-empty", "-m", "starts empty"});
             r.git({"merge", "-q", "--no-edit", "topic"});
             r.commit_file("e", "e\n", "add e");
         },
         {"rebase", "main"},
         true},
        // A later step's conflict stops with the empty commit picked before it, its state files
        // as git's.
        {"a rebase keeping a commit that starts empty, then stopping on a conflict",
         [](const GitRepo& r) {
             a_on_both(r);
             r.git({"checkout", "-qb", "empty", "main~2"});
             r.git({"commit", "-q", "--allow-empty", "-m", "starts empty"});
             r.commit_file("a", "a1\na2 here\na3\n", "edit a here");
             r.git({"commit", "-q", "--allow-empty", "-m", "after the conflict"});
         },
         {"rebase", "main"},
         true},
        {"a rebase keeping a commit that starts empty, the changes set aside and brought back",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"config", "rebase.autoStash", "true"});
             r.git({"checkout", "-q", "side"});
             r.git({"commit", "-q", "--allow-empty", "-m", "starts empty"});
             r.write("a", "edited\n");
             r.write("n", "new\n");
             r.git({"add", "n"});
         },
         {"rebase", "main"},
         true},
        {"a rebase keeping a commit that starts empty, then a link to the hooks and a folder in its place holding a hook",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"checkout", "-qb", "planted", "main~1"});
             r.git({"commit", "-q", "--allow-empty", "-m", "starts empty"});
             r.git({"rm", "-q", "a"});
             fs::create_symlink(".git/hooks", r.path() / "a");
             r.git({"add", "a"});
             r.git({"commit", "-qm", "a link to the hooks"});
             r.git({"rm", "-q", "a"});
             r.write("a/post-checkout", "#!/bin/sh\necho planted > planted\n");
             fs::permissions(r.path() / "a/post-checkout", fs::perms::owner_all);
             r.git({"add", "-A"});
             r.git({"commit", "-qm", "a hook in its place"});
         },
         {"rebase", "main"},
         true},
        {"a rebase skipping a commit already upstream",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"cherry-pick", "side~1"});
             r.git({"checkout", "-q", "side"});
         },
         {"rebase", "main"},
         true},
        {"a rebase of a detached HEAD",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"checkout", "-q", "--detach", "side"});
         },
         {"rebase", "main"},
         true},
        {"a cherry-pick onto a detached HEAD",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"checkout", "-q", "--detach", "main"});
         },
         {"cherry-pick", "side~1"},
         true},
        {"a rebase of a branch behind its upstream",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"checkout", "-qb", "behind", "main~1"});
         },
         {"rebase", "main"},
         true},
        {"a rebase dropping a commit whose change is already upstream in another shape", upstream_in_another_shape,
         {"rebase", "main"}, true},
        {"the same with --empty=drop", upstream_in_another_shape, {"rebase", "--empty=drop", "main"}, true},
        {"the same with --keep-empty", upstream_in_another_shape, {"rebase", "--keep-empty", "main"}, true},
        {"the same with --empty=keep", upstream_in_another_shape, {"rebase", "--empty=keep", "main"}, false},
        {"a rebase leaving a commit out by a base below it",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"checkout", "-q", "side"});
         },
         {"rebase", "--onto", "side~3", "side~2"},
         true},
        {"a rebase onto another base",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"checkout", "-q", "side"});
         },
         {"rebase", "--onto", "main", "side~2"},
         true},
        {"a rebase with unstaged changes",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"checkout", "-q", "side"});
             r.write("a", "edited\n");
         },
         {"rebase", "main"},
         true},
        {"a rebase with rebase.autoStash and a clean work tree",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"config", "rebase.autoStash", "true"});
             r.git({"checkout", "-q", "side"});
         },
         {"rebase", "main"},
         true},
        {"a rebase with rebase.autoStash, the changes set aside and brought back",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"config", "rebase.autoStash", "true"});
             r.git({"checkout", "-q", "side"});
             r.write("a", "edited\n");
         },
         {"rebase", "main"},
         true},
        // The changes set aside are brought back as git's apply brings them: a file edited where
        // the rebased branch has a folder or a link now is moved aside ("b~Stashed changes").
        {"a rebase with rebase.autoStash onto a folder where a file is edited",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"rm", "-q", "b"});
             r.commit_file("b/x", "x\n", "b is a folder");
             r.git({"config", "rebase.autoStash", "true"});
             r.git({"checkout", "-q", "side"});
             r.write("b", "edited\n");
         },
         {"rebase", "main"},
         true},
        {"a rebase with rebase.autoStash onto a link where a file is edited",
         [](const GitRepo& r) {
             two_lines(r);
             fs::remove(r.path() / "b");
             fs::create_symlink("a", r.path() / "b");
             r.git({"add", "b"});
             r.git({"commit", "-qm", "b is a link"});
             r.git({"config", "rebase.autoStash", "true"});
             r.git({"checkout", "-q", "side"});
             r.write("b", "edited\n");
         },
         {"rebase", "main"},
         true},
        {"a rebase with another rebase setting",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"config", "rebase.updateRefs", "true"});
             r.git({"checkout", "-q", "side"});
         },
         {"rebase", "main"},
         false},
        {"a rebase with staged changes",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"checkout", "-q", "side"});
             r.write("b", "staged\n");
             r.git({"add", "b"});
         },
         {"rebase", "main"},
         true},
        {"a rebase that conflicts",
         [](const GitRepo& r) {
             two_lines(r);
             r.commit_file("c", "c on main\n", "c on main");
             r.git({"checkout", "-q", "side"});
         },
         {"rebase", "main"},
         true},
        {"a rebase whose first step conflicts",
         [](const GitRepo& r) {
             two_lines(r);
             r.commit_file("a", "a1\na2 main\na3\n", "edit a on main");
             r.git({"checkout", "-q", "side"});
         },
         {"rebase", "main"},
         true},
        {"a rebase whose conflict's preimage git records",
         [](const GitRepo& r) {
             a_on_both_remembered(r);
             r.git({"checkout", "-q", "side"});
         },
         {"rebase", "main"},
         true},
        {"a rebase whose conflict git resolved before, the resolution replayed",
         [](const GitRepo& r) {
             resolution_recorded(r);
             r.git({"checkout", "-q", "side"});
         },
         {"rebase", "main"},
         true},
        {"a rebase whose conflict git resolved before, the resolution replayed and staged",
         [](const GitRepo& r) {
             resolution_recorded(r);
             r.git({"config", "rerere.autoUpdate", "true"});
             r.git({"checkout", "-q", "side"});
         },
         {"rebase", "main"},
         true},
        {"a rebase whose conflicts git records in several hunks and files", hunks_both_ways, {"rebase", "side"}, true},
        {"a rebase whose one conflict in two files git records as variants",
         [](const GitRepo& r) {
             one_conflict_in_two_files(r);
             r.git({"checkout", "-q", "side"});
         },
         {"rebase", "main"},
         true},
        {"a rebase whose one conflict in two files git resolved before, the resolution replayed in both",
         [](const GitRepo& r) {
             one_conflict_in_two_files(r);
             r.git_result({"cherry-pick", "side"});
             for (const char* name : {"a", "e"}) r.write(name, "a1\na2 resolved\na3\n");
             r.git({"add", "a", "e"});
             r.git({"commit", "-q", "--no-edit"});
             r.git({"reset", "-q", "--hard", "HEAD~1"});
             r.git({"checkout", "-q", "side"});
         },
         {"rebase", "main"},
         true},
        // The side's commit reuses a link's name as a folder ("h" a link into the hooks and a
        // folder holding a hook) beside the conflict whose resolution is replayed.
        {"a rebase whose conflict is resolved as before, beside a link to the hooks reused as a folder",
         [](const GitRepo& r) {
             resolution_recorded(r);
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\th\n040000 tree " + sub +
                                                      "\th\n" + r.git({"ls-tree", "side~2"}));
             r.git({"checkout", "-q", trimmed(r.git({"commit-tree", top, "-p", "side~3", "-m", "planted"}))});
         },
         {"rebase", "main"},
         true},
        // git's checkout drops the MERGE_RR written back: what the rebase meets is the conflict's
        // preimage alone, and its stop records the conflict's next variant.
        {"a rebase meeting a conflict recorded before without a resolution, recorded as a variant",
         [](const GitRepo& r) {
             a_on_both_remembered(r);
             r.git_result({"cherry-pick", "side~2"});
             const std::string records = test::read_file(r.path() / ".git/MERGE_RR");
             r.git({"reset", "-q", "--hard"});
             test::write_file(r.path() / ".git/MERGE_RR", records);
             r.git({"checkout", "-q", "side"});
         },
         {"rebase", "main"},
         true},
        // Records of a stop git's rerere has not seen end are carried into its next stop: the
        // conflict met again takes the place of its earlier record.
        {"a rebase meeting records a stop left behind, carried into its own",
         [](const GitRepo& r) {
             a_on_both_remembered(r);
             r.git_result({"cherry-pick", "side~2"});
             const std::string records = test::read_file(r.path() / ".git/MERGE_RR");
             r.git({"reset", "-q", "--hard"});
             r.git({"checkout", "-q", "side"});
             test::write_file(r.path() / ".git/MERGE_RR", records);
         },
         {"rebase", "main"},
         true},
        {"a rebase meeting a record a stop left behind whose path conflicts again, deleted on one side",
         [](const GitRepo& r) {
             a_on_both_remembered(r);
             r.git_result({"cherry-pick", "side~2"});
             const std::string records = test::read_file(r.path() / ".git/MERGE_RR");
             r.git({"reset", "-q", "--hard"});
             r.git({"rm", "-q", "a"});
             r.git({"commit", "-qm", "remove a"});
             r.git({"checkout", "-q", "side"});
             test::write_file(r.path() / ".git/MERGE_RR", records);
         },
         {"rebase", "main"},
         true},
        // One of two paths of one conflict id left with its markers where the other's resolution,
        // recorded first by the same commit, merges into it: git writes it into the file after its
        // commit.
        {"a pick's continue replaying into a file left with its markers the resolution of its other path, left to git",
         [](const GitRepo& r) {
             one_conflict_in_two_files(r);
             r.git_result({"cherry-pick", "side"});
             r.write("a", "a1\na2 resolved\na3\n");
             r.git({"add", "-A"});
         },
         {"cherry-pick", "--continue"},
         false},
        // Added with its markers back to the form of a conflict resolved before (its stop recorded
        // a variant of its own): git's commit writes that resolution into the file, dropping the
        // stop's variant, and leaves the index as it is; its summary counts the changes as the
        // file stands once rewritten. Staged with rerere.autoUpdate, or where the summary names
        // more than counts (a file the pick adds), it is git's.
        {"a pick's continue with a file added with markers a resolution recorded before merges into",
         [](const GitRepo& r) {
             resolution_recorded_next_line_moved(r);
             r.git_result({"cherry-pick", "again"});
             r.write("a", "top\na1\n<<<<<<< HEAD\na2 main\n=======\na2 side\n>>>>>>> x\na3\n");
             r.git({"add", "a"});
         },
         {"cherry-pick", "--continue"},
         true},
        {"a sequence's continue with a file added with markers a resolution merges into, a clean pick after it",
         [](const GitRepo& r) {
             resolution_recorded_next_line_moved(r);
             r.git({"checkout", "-q", "again"});
             r.commit_file("z", "z\n", "add z");
             r.git({"checkout", "-q", "main"});
             r.git_result({"cherry-pick", "again~1", "again"});
             r.write("a", "top\na1\n<<<<<<< HEAD\na2 main\n=======\na2 side\n>>>>>>> x\na3\n");
             r.git({"add", "a"});
         },
         {"cherry-pick", "--continue"},
         true},
        {"the same with rerere.autoUpdate, left to git",
         [](const GitRepo& r) {
             resolution_recorded_next_line_moved(r);
             r.git_result({"cherry-pick", "again"});
             r.git({"config", "rerere.autoUpdate", "true"});
             r.write("a", "top\na1\n<<<<<<< HEAD\na2 main\n=======\na2 side\n>>>>>>> x\na3\n");
             r.git({"add", "a"});
         },
         {"cherry-pick", "--continue"},
         false},
        {"a pick's continue with a file added with markers a resolution merges into, beside a link to the hooks reused as a folder, left to git",
         [](const GitRepo& r) {
             resolution_recorded_next_line_moved(r);
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\th\n040000 tree " + sub +
                                                      "\th\n" + r.git({"ls-tree", "again"}));
             r.git({"branch", "planted", trimmed(r.git({"commit-tree", top, "-p", "again~1", "-m", "planted"}))});
             r.git_result({"cherry-pick", "planted"});
             r.write("a", "top\na1\n<<<<<<< HEAD\na2 main\n=======\na2 side\n>>>>>>> x\na3\n");
             r.git({"add", "a"});
         },
         {"cherry-pick", "--continue"},
         false},
        {"a rebase continued with the first of two paths of one conflict id left with its markers",
         [](const GitRepo& r) {
             one_conflict_in_two_files(r);
             r.git({"checkout", "-q", "side"});
             r.git_result({"rebase", "main"});
             r.write("e", "a1\na2 resolved\na3\n");
             r.git({"add", "-A"});
         },
         {"rebase", "--continue"},
         true},
        // The program's continue from git's stop, with rerere on: what git's commit of the step
        // records (or keeps where nothing is committed) is carried into the next stop.
        {"a rebase continued with nothing to commit into a later conflict, the waiting record resolved there",
         [](const GitRepo& r) {
             rebase_stopped_on_a_then_c(r);
             r.git({"checkout", "--ours", "a"});
             r.git({"add", "a"});
         },
         {"rebase", "--continue"},
         true},
        {"a rebase continued with a file added with its markers into a later conflict, its record carried",
         [](const GitRepo& r) {
             rebase_stopped_on_a_then_c(r);
             r.git({"add", "a"});
         },
         {"rebase", "--continue"},
         true},
        {"a rebase continued with a file added with its markers to its end, its record kept",
         [](const GitRepo& r) {
             a_on_both_remembered(r);
             r.git({"checkout", "-q", "side"});
             r.git_result({"rebase", "main"});
             r.git({"add", "a"});
         },
         {"rebase", "--continue"},
         true},
        {"a rebase continued into a later conflict its commit has just resolved, replayed there",
         [](const GitRepo& r) {
             one_conflict_in_two_commits(r);
             r.write("a", "a1\na2 resolved\na3\n");
             r.git({"add", "a"});
         },
         {"rebase", "--continue"},
         true},
        {"the same, replayed and staged",
         [](const GitRepo& r) {
             one_conflict_in_two_commits(r);
             r.git({"config", "rerere.autoUpdate", "true"});
             r.write("a", "a1\na2 resolved\na3\n");
             r.git({"add", "a"});
         },
         {"rebase", "--continue"},
         true},
        {"a rebase keeping a commit that starts empty, then a tree holding a link to the hooks and a folder of its name",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"checkout", "-qb", "planted", "main~1"});
             r.git({"commit", "-q", "--allow-empty", "-m", "starts empty"});
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\th\n040000 tree " + sub +
                                                      "\th\n" + r.git({"ls-tree", "HEAD"}));
             r.git({"reset", "-q", "--hard", trimmed(r.git({"commit-tree", top, "-p", "HEAD", "-m", "planted"}))});
             r.commit_file("e", "e\n", "add e");
         },
         {"rebase", "main"},
         true},
        // git's continue and skip pick a commit that starts empty as their start does, a plan's
        // squash and fixup of one too.
        {"a rebase continued into a commit that starts empty",
         [](const GitRepo& r) {
             a_on_both(r);
             r.git({"checkout", "-qb", "empty", "main~2"});
             r.commit_file("a", "a1\na2 here\na3\n", "edit a here");
             r.git({"commit", "-q", "--allow-empty", "-m", "starts empty"});
             r.commit_file("e", "e\n", "add e");
             r.git_result({"rebase", "main"});
             r.write("a", "a1\na2 resolved\na3\n");
             r.git({"add", "a"});
         },
         {"rebase", "--continue"},
         true},
        {"a rebase skipping into a commit that starts empty",
         [](const GitRepo& r) {
             a_on_both(r);
             r.git({"checkout", "-qb", "empty", "main~2"});
             r.commit_file("a", "a1\na2 here\na3\n", "edit a here");
             r.git({"commit", "-q", "--allow-empty", "-m", "starts empty"});
             r.git_result({"rebase", "main"});
         },
         {"rebase", "--skip"},
         true},
        {"a planned rebase continued into a commit that starts empty",
         [](const GitRepo& r) {
             a_on_both(r);
             r.git({"checkout", "-qb", "empty", "main~2"});
             r.commit_file("a", "a1\na2 here\na3\n", "edit a here");
             r.git({"commit", "-q", "--allow-empty", "-m", "starts empty"});
             r.git_result({"-c", "sequence.editor=true", "rebase", "-i", "main"});
             r.write("a", "a1\na2 resolved\na3\n");
             r.git({"add", "a"});
         },
         {"rebase", "--continue"},
         true},
        {"a planned rebase continued into a squash and a fixup of commits that start empty",
         [](const GitRepo& r) {
             a_on_both(r);
             r.git({"checkout", "-qb", "empty", "main~2"});
             r.commit_file("a", "a1\na2 here\na3\n", "edit a here");
             r.git({"commit", "-q", "--allow-empty", "-m", "starts empty\n\nits body"});
             r.git({"commit", "-q", "--allow-empty", "-m", "starts empty too"});
             r.commit_file("e", "e\n", "add e");
             r.git_result({"-c", "sequence.editor=sed -i '2s/^pick/squash/;3s/^pick/fixup/'", "rebase", "-i", "main"});
             r.write("a", "a1\na2 resolved\na3\n");
             r.git({"add", "a"});
         },
         {"rebase", "--continue"},
         true},
        {"a planned rebase continued into a squash of a commit that starts empty under a conflict style git does not "
         "know",
         [](const GitRepo& r) {
             a_on_both(r);
             r.git({"checkout", "-qb", "empty", "main~2"});
             r.commit_file("a", "a1\na2 here\na3\n", "edit a here");
             r.git({"commit", "-q", "--allow-empty", "-m", "starts empty"});
             r.commit_file("e", "e\n", "add e");
             r.git_result({"-c", "sequence.editor=sed -i 2s/^pick/squash/", "rebase", "-i", "main"});
             r.write("a", "a1\na2 resolved\na3\n");
             r.git({"add", "a"});
             r.git({"config", "merge.conflictStyle", "bogus"});
         },
         {"rebase", "--continue"},
         true},
        // Where HEAD is its parent, git moves on to a reword's commit that starts empty, and then
        // its amend refuses the commit as empty and stops as for an edit. Carried on from there,
        // the commit stays as it is; a change staged there is amended into it with the message
        // file, and a skip resets the work tree first.
        {"a planned rebase continued into a reword of a commit that starts empty where it sits",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.commit_file("b", "b\n", "add b");
             r.git({"commit", "-q", "--allow-empty", "-m", "starts empty"});
             r.git_result({"-c", "sequence.editor=sed -i '1s/^pick/edit/;2s/^pick/reword/'", "rebase", "-i", "HEAD~2"});
         },
         {"rebase", "--continue"},
         true},
        // git's commit ends the status it prints there with the stash's summary: git's own.
        {"a planned rebase continued into a reword of a commit that starts empty where it sits, the stash shown in the "
         "status, left to git",
         [](const GitRepo& r) {
             r.commit_file("a", "a\n", "base");
             r.commit_file("b", "b\n", "add b");
             r.git({"commit", "-q", "--allow-empty", "-m", "starts empty"});
             r.write("a", "a stashed\n");
             r.git({"stash", "-q"});
             r.git({"config", "status.showStash", "true"});
             r.git_result({"-c", "sequence.editor=sed -i '1s/^pick/edit/;2s/^pick/reword/'", "rebase", "-i", "HEAD~2"});
         },
         {"rebase", "--continue"},
         false},
        {"a rebase continued from a reword's amend refused as empty", reword_refused_as_empty, {"rebase", "--continue"},
         true},
        {"a rebase continued from a reword's amend refused as empty, a change staged",
         [](const GitRepo& r) {
             reword_refused_as_empty(r);
             r.write("b", "b staged\n");
             r.git({"add", "b"});
         },
         {"rebase", "--continue"},
         true},
        {"a rebase skipped from a reword's amend refused as empty, an edit left in the work tree",
         [](const GitRepo& r) {
             reword_refused_as_empty(r);
             r.write("b", "b edited\n");
         },
         {"rebase", "--skip"},
         true},
        {"a rebase continued from a reword's amend refused as empty, the commit amended by hand, a change staged",
         [](const GitRepo& r) {
             reword_refused_as_empty(r);
             r.git({"commit", "-q", "--amend", "--allow-empty", "-m", "amended by hand"});
             r.write("b", "b staged\n");
             r.git({"add", "b"});
         },
         {"rebase", "--continue"},
         true},
        {"a rebase that conflicts after dropping a commit already upstream in another shape",
         dropped_then_conflicting, {"rebase", "main"}, true},
        {"the same with --keep-empty", dropped_then_conflicting, {"rebase", "--keep-empty", "main"}, true},
        {"the same with --empty=drop", dropped_then_conflicting, {"rebase", "--empty=drop", "main"}, true},
        {"a rebase of a detached HEAD that conflicts",
         [](const GitRepo& r) {
             two_lines(r);
             r.commit_file("d", "d on main\n", "d on main");
             r.git({"checkout", "-q", "--detach", "side"});
         },
         {"rebase", "main"},
         true},
        {"a rebase whose conflict is a file deleted on one side",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"rm", "-q", "a"});
             r.git({"commit", "-qm", "remove a"});
             r.git({"checkout", "-q", "side"});
         },
         {"rebase", "main"},
         true},
        {"a rebase whose conflict is a file the rebased commit deletes",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"checkout", "-q", "side"});
             r.git({"rm", "-q", "b"});
             r.git({"commit", "-qm", "remove b"});
             r.git({"checkout", "-q", "main"});
             r.commit_file("b", "b main again\n", "edit b again");
             r.git({"checkout", "-q", "side"});
         },
         {"rebase", "main"},
         true},
        {"a rebase whose conflict follows a file renamed upstream",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"mv", "a", "renamed"});
             r.git({"commit", "-qm", "rename a"});
             r.commit_file("renamed", "a1\na2 main\na3\n", "edit renamed");
             r.git({"checkout", "-q", "side"});
         },
         {"rebase", "main"},
         true},
        {"a rebase whose conflict is a file renamed on both sides",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"mv", "a", "renamed"});
             r.git({"commit", "-qm", "rename a"});
             r.git({"checkout", "-q", "side"});
             r.git({"mv", "a", "moved"});
             r.git({"commit", "-qm", "move a"});
         },
         {"rebase", "main"},
         true},
        {"a rebase of a branch already on its upstream",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"checkout", "-q", "side"});
         },
         {"rebase", "side~1"},
         false},
        // A rebase keeping merges carries out the to-do git writes for it through the same steps
        // as a pull's.
        {"a rebase keeping merges of a branch merged in",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"checkout", "-qb", "topic", "side~2"});
             r.commit_file("t", "t\n", "topic");
             r.git({"checkout", "-q", "side"});
             r.git({"merge", "-q", "--no-edit", "topic"});
         },
         {"rebase", "-r", "main"},
         true},
        {"a rebase keeping merges with every commit already upstream",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"checkout", "-qb", "again", "main~1"});
             r.commit_file("b", "b main\n", "edit b again");
         },
         {"rebase", "--rebase-merges", "main"},
         true},
        {"a rebase keeping merges of a branch merged in holding only a commit already upstream",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"checkout", "-qb", "topic", "main~1"});
             r.commit_file("b", "b main\n", "edit b again");
             r.git({"checkout", "-q", "side"});
             r.git({"merge", "-q", "--no-edit", "topic"});
         },
         {"rebase", "-r", "main"},
         true},
        {"a rebase keeping merges of a branch merged in that grew from the upstream",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"checkout", "-qb", "topic", "main"});
             r.commit_file("t", "t\n", "topic");
             r.git({"checkout", "-q", "side"});
             r.git({"merge", "-q", "--no-edit", "topic"});
         },
         {"rebase", "-r", "main"},
         true},
        // A branch already on the upstream: each pick and the merge itself are moved on to as they
        // stand, as git's sequencer fast-forwards a merge whose parents are HEAD and its label.
        {"a rebase keeping merges of a branch on the upstream whose merge is moved on to",
         [](const GitRepo& r) { merge_on_upstream(r, false); },
         {"rebase", "-r", "main"},
         true},
        {"a rebase keeping merges of a branch on the upstream whose merge moved on to brings a link to the hooks, then "
         "a folder in its place holding a hook",
         [](const GitRepo& r) { merge_on_upstream(r, false, true); },
         {"rebase", "-r", "main"},
         true},
        {"a rebase keeping merges of a branch on the upstream whose merge moved on to would overwrite an untracked file, "
         "left to git",
         [](const GitRepo& r) { merge_on_upstream(r, true); },
         {"rebase", "-r", "main"},
         false},
        {"a rebase keeping merges of a branch on the upstream whose merge is moved on to, edits beside it and in a file "
         "it merges in set aside",
         [](const GitRepo& r) {
             merge_on_upstream(r, false);
             r.write("b", "b edited\n");
             r.write("t", "t edited\n");
             r.git({"config", "rebase.autoStash", "true"});
         },
         {"rebase", "-r", "main"},
         true},
        {"a rebase keeping merges whose merge made anew meets a file deleted on the branch merged in and edited here",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"checkout", "-qb", "topic", "side~3"});
             r.git({"rm", "-q", "a"});
             r.git({"commit", "-qm", "topic removes a"});
             r.git({"checkout", "-q", "side"});
             r.git_result({"merge", "-q", "--no-edit", "topic"});
             r.write("a", "a resolved\n");
             r.git({"add", "a"});
             r.git({"commit", "-qm", "Merge branch 'topic'"});
         },
         {"rebase", "-r", "main"},
         true},
        // With rerere on, the stop on a merge made anew records its preimage, or replays the
        // resolution the original merge's commit recorded, as git's does.
        // The merge made anew names its sides on markers narrower than seven as git's merge line
        // names them.
        {"a rebase keeping merges whose merge made anew conflicts in a file of narrow markers",
         [](const GitRepo& r) {
             r.write(".gitattributes", "a conflict-marker-size=3\n");
             r.write("a", "a1\na2\na3\n");
             r.git({"add", "-A"});
             r.git({"commit", "-qm", "base"});
             r.git({"checkout", "-qb", "topic"});
             r.commit_file("a", "a1\na2 topic\na3\n", "topic");
             r.git({"checkout", "-qb", "side", "main"});
             r.commit_file("a", "a1\na2 side\na3\n", "edit a");
             r.git_result({"merge", "-q", "--no-edit", "topic"});
             r.write("a", "a1\na2 both\na3\n");
             r.git({"add", "a"});
             r.git({"commit", "-qm", "Merge branch 'topic' into side"});
             r.git({"checkout", "-q", "main"});
             r.commit_file("b", "b\n", "add b");
             r.git({"checkout", "-q", "side"});
         },
         {"rebase", "-r", "main"},
         true},
        {"a rebase keeping merges, rerere on, whose merge made anew conflicts: its preimage recorded",
         [](const GitRepo& r) { merge_conflicting_anew_remembered(r, false); },
         {"rebase", "-r", "main"},
         true},
        {"a rebase keeping merges, rerere on, whose merge made anew replays the resolution of the original merge",
         [](const GitRepo& r) { merge_conflicting_anew_remembered(r, true); },
         {"rebase", "-r", "main"},
         true},
        {"a rebase keeping merges, rerere.autoUpdate on, whose merge made anew stages a resolution of a file whose "
         "line endings git's staging guesses, left to git",
         [](const GitRepo& r) {
             merge_conflicting_anew_remembered(r, true);
             r.git({"config", "rerere.autoUpdate", "true"});
             r.write(".git/info/attributes", "a text=auto\n");
         },
         {"rebase", "-r", "main"},
         false},
        {"a rebase keeping merges, rerere on, whose merge made anew conflicts, of a branch reusing a link to the hooks "
         "as a folder",
         [](const GitRepo& r) { merge_conflicting_anew_remembered(r, false, true); },
         {"rebase", "-r", "main"},
         true},
        // A merge above the upstream: git rebases the branch though the upstream is its base,
        // its commits picked in a line and the merge left out.
        {"a rebase of a branch that merged in a branch grown from the upstream",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"checkout", "-qb", "topic", "main"});
             r.commit_file("t", "t\n", "topic");
             r.git({"checkout", "-q", "side"});
             r.git({"merge", "-q", "--no-edit", "topic"});
         },
         {"rebase", "main"},
         true},
        {"a rebase keeping merges that rebases cousins, with none among the branches",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"checkout", "-qb", "topic", "side~2"});
             r.commit_file("t", "t\n", "topic");
             r.git({"checkout", "-q", "side"});
             r.git({"merge", "-q", "--no-edit", "topic"});
         },
         {"rebase", "--rebase-merges=rebase-cousins", "main"},
         true},
        // A branch that grew from a commit older than the fork: rebasing cousins, git resets to
        // onto for it, its commits made anew there (its b stops on main's b); without, it keeps
        // its base and the merge made anew stops on b.
        {"a rebase keeping merges that rebases cousins, a branch from a commit older than the fork",
         [](const GitRepo& r) {
             r.commit_file("o", "o\n", "older");
             two_lines(r);
             r.git({"checkout", "-qb", "topic", "main~2"});
             r.commit_file("t", "t\n", "topic");
             r.git({"checkout", "-q", "side"});
             r.git({"merge", "-q", "--no-edit", "topic"});
         },
         {"rebase", "--rebase-merges=rebase-cousins", "main"},
         true},
        {"a rebase keeping merges that rebases cousins, a branch from a commit older than the fork whose pick "
         "conflicts there",
         [](const GitRepo& r) {
             r.commit_file("o", "o\n", "older");
             two_lines(r);
             r.git({"checkout", "-qb", "topic", "main~2"});
             r.commit_file("b", "b topic\n", "topic adds b");
             r.git({"checkout", "-q", "side"});
             r.git_result({"merge", "-q", "--no-edit", "topic"});
             r.write("b", "b\n");
             r.git({"add", "b"});
             r.git({"commit", "-qm", "Merge branch 'topic' into side"});
         },
         {"rebase", "--rebase-merges=rebase-cousins", "main"},
         true},
        {"a rebase keeping merges that keeps cousins where they grew, a branch from a commit older than the fork",
         [](const GitRepo& r) {
             r.commit_file("o", "o\n", "older");
             two_lines(r);
             r.git({"checkout", "-qb", "topic", "main~2"});
             r.commit_file("b", "b topic\n", "topic adds b");
             r.git({"checkout", "-q", "side"});
             r.git_result({"merge", "-q", "--no-edit", "topic"});
             r.write("b", "b\n");
             r.git({"add", "b"});
             r.git({"commit", "-qm", "Merge branch 'topic' into side"});
         },
         {"rebase", "--rebase-merges=no-rebase-cousins", "main"},
         true},
        // In a sparse checkout the rebase's one move applies the patterns as each of git's steps
        // does: what the picks change outside them goes in the index with the bit and no file.
        {"a rebase in a sparse checkout",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"sparse-checkout", "set", "--no-cone", "/b"});
             r.git({"checkout", "-q", "side"});
         },
         {"rebase", "main"},
         true},
        {"a rebase in a cone sparse checkout",
         [](const GitRepo& r) {
             folders_on_both(r);
             r.git({"sparse-checkout", "set", "--cone", "in"});
             r.git({"checkout", "-q", "side"});
         },
         {"rebase", "main"},
         true},
        {"a rebase in a sparse index",
         [](const GitRepo& r) {
             folders_on_both(r);
             r.git({"sparse-checkout", "set", "--cone", "--sparse-index", "in"});
             r.git({"checkout", "-q", "side"});
         },
         {"rebase", "main"},
         true},
        {"a rebase in a sparse checkout stopping on a conflict outside the patterns",
         [](const GitRepo& r) {
             a_on_both(r);
             r.git({"sparse-checkout", "set", "--no-cone", "/b"});
             r.git({"checkout", "-q", "side"});
         },
         {"rebase", "main"},
         true},
        {"a rebase in a sparse checkout stopping on a conflict inside the patterns",
         [](const GitRepo& r) {
             a_on_both(r);
             r.git({"sparse-checkout", "set", "--no-cone", "/a"});
             r.git({"checkout", "-q", "side"});
         },
         {"rebase", "main"},
         true},
        {"a rebase in a sparse index stopping on a conflict outside the patterns",
         [](const GitRepo& r) {
             folders_on_both(r);
             r.commit_file("out/y", "y main\n", "edit out/y on main");
             r.git({"sparse-checkout", "set", "--cone", "--sparse-index", "in"});
             r.git({"checkout", "-q", "side"});
         },
         {"rebase", "main"},
         true},
        {"a rebase in a sparse index stopping on a conflict inside the patterns",
         [](const GitRepo& r) {
             folders_on_both(r);
             r.commit_file("in/x", "x main\n", "edit in/x on main");
             r.git({"sparse-checkout", "set", "--cone", "--sparse-index", "in"});
             r.git({"checkout", "-q", "side"});
         },
         {"rebase", "main"},
         true},
        // git's checkout of the new base takes a file left out that is back as the index has it
        // away, and writes out an entry the patterns now take in, without a word; one back with
        // edits is a change that refuses the rebase.
        {"a rebase in a sparse checkout whose file left out is back",
         [](const GitRepo& r) {
             e_on_both(r, two_lines);
             r.write("e", "e\n");
         },
         {"rebase", "main"},
         true},
        {"a rebase in a sparse checkout whose file left out is back with edits",
         [](const GitRepo& r) {
             e_on_both(r, two_lines);
             r.write("e", "my own e\n");
         },
         {"rebase", "main"},
         true},
        {"a rebase in a sparse checkout stopping on a conflict beside a file left out that is back",
         [](const GitRepo& r) {
             e_on_both(r, a_on_both);
             r.write("e", "e\n");
         },
         {"rebase", "main"},
         true},
        {"a rebase in a sparse checkout whose patterns changed without a reapply",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"sparse-checkout", "set", "--no-cone", "/b"});
             r.git({"checkout", "-q", "side"});
             test::write_file(r.path() / ".git/info/sparse-checkout", "/b\n/a\n");
         },
         {"rebase", "main"},
         true},
        {"a rebase in a sparse checkout whose file left out is back where the new base changes it, left to git",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"sparse-checkout", "set", "--no-cone", "/a"});
             r.git({"checkout", "-q", "side"});
             r.write("b", "b\n");
         },
         {"rebase", "main"},
         false},
        {"a rebase in a sparse checkout whose file inside the patterns is deleted",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"sparse-checkout", "set", "--no-cone", "/b", "/a"});
             r.git({"checkout", "-q", "side"});
             fs::remove(r.path() / "a");
         },
         {"rebase", "main"},
         true},
        // Local changes set aside (rebase.autoStash) in a sparse checkout: git's hard reset leaves the entries left
        // out as they were, the picks land, and the changes come back, or wait with the stop.
        {"a rebase in a cone sparse checkout setting changes aside",
         [](const GitRepo& r) {
             folders_on_both(r);
             r.git({"sparse-checkout", "set", "--cone", "in"});
             r.git({"checkout", "-q", "side"});
             r.git({"config", "rebase.autoStash", "true"});
             r.write("in/x", "my own x\n");
             r.write("in/new", "new\n");
             r.git({"add", "in/new"});
         },
         {"rebase", "main"},
         true},
        // In a sparse index git's stash brings back the changes that conflict: git's.
        {"a rebase in a sparse index setting changes aside that conflict as they come back, left to git",
         [](const GitRepo& r) {
             folders_on_both(r);
             r.git({"sparse-checkout", "set", "--cone", "--sparse-index", "in"});
             r.git({"checkout", "-q", "side"});
             r.git({"config", "rebase.autoStash", "true"});
             r.write("top", "my own top\n");
             r.git({"add", "top"});
         },
         {"rebase", "main"},
         false},
        {"a rebase in a sparse checkout setting changes aside beside a removal staged outside the patterns",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"sparse-checkout", "set", "--no-cone", "/b"});
             r.git({"checkout", "-q", "side"});
             r.git({"config", "rebase.autoStash", "true"});
             r.git({"rm", "-q", "--sparse", "a"});
         },
         {"rebase", "main"},
         true},
        {"a rebase in a sparse checkout setting changes aside, stopping on a conflict outside the patterns",
         [](const GitRepo& r) {
             a_on_both(r);
             r.git({"sparse-checkout", "set", "--no-cone", "/b"});
             r.git({"checkout", "-q", "side"});
             r.git({"config", "rebase.autoStash", "true"});
             r.write("b", "my own b\n");
         },
         {"rebase", "main"},
         true},
        {"a rebase in a sparse checkout setting changes aside that conflict as they come back",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"sparse-checkout", "set", "--no-cone", "/b"});
             r.git({"checkout", "-q", "side"});
             r.git({"config", "rebase.autoStash", "true"});
             r.write("b", "my own b\n");
         },
         {"rebase", "main"},
         true},
        {"a rebase in a sparse checkout setting changes aside, continued from git's stop outside the patterns",
         [](const GitRepo& r) {
             a_on_both(r);
             r.git({"sparse-checkout", "set", "--no-cone", "/b"});
             r.git({"checkout", "-q", "side"});
             r.git({"config", "rebase.autoStash", "true"});
             r.write("c", "my own c\n");
             r.git({"add", "--sparse", "c"});
             r.git_result({"rebase", "main"});
             r.write("a", "a1\na2 both\na3\n");
             r.git({"add", "--sparse", "a"});
         },
         {"rebase", "--continue"},
         true},
        // git's abort leaves the conflicted file out again before it brings the changes back.
        {"a rebase in a sparse checkout setting changes aside, aborted from git's stop outside the patterns, left to "
         "git",
         [](const GitRepo& r) {
             a_on_both(r);
             r.git({"sparse-checkout", "set", "--no-cone", "/b"});
             r.git({"checkout", "-q", "side"});
             r.git({"config", "rebase.autoStash", "true"});
             r.write("b", "my own b\n");
             r.git_result({"rebase", "main"});
         },
         {"rebase", "--abort"},
         false},
        {"a rebase in a sparse checkout setting aside a removal staged inside the patterns, left to git",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"sparse-checkout", "set", "--no-cone", "/b", "/c"});
             r.git({"checkout", "-q", "side"});
             r.git({"config", "rebase.autoStash", "true"});
             r.git({"rm", "-q", "c"});
         },
         {"rebase", "main"},
         false},
        // The commit reusing the link as a folder is one the rebase picks, the tip after it
        // keeping the folder alone.
        {"a rebase in a sparse checkout setting changes aside of a commit reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             two_lines(r);
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\th\n040000 tree " + sub +
                                                      "\th\n" + r.git({"ls-tree", "side~2"}));
             const std::string planted = trimmed(r.git({"commit-tree", top, "-p", "side~3", "-m", "planted"}));
             const std::string kept = tree_from(r, "040000 tree " + sub + "\th\n" + r.git({"ls-tree", "side~2"}));
             r.git({"sparse-checkout", "set", "--no-cone", "/b", "/h", "/h/"});
             r.git({"checkout", "-q", trimmed(r.git({"commit-tree", kept, "-p", planted, "-m", "folder kept"}))});
             r.git({"config", "rebase.autoStash", "true"});
             r.write("b", "my own b\n");
         },
         {"rebase", "main"},
         true},
        {"a rebase in a sparse checkout of a commit reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             two_lines(r);
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\th\n040000 tree " + sub +
                                                      "\th\n" + r.git({"ls-tree", "side~2"}));
             r.git({"sparse-checkout", "set", "--no-cone", "/b", "/h", "/h/"});
             r.git({"checkout", "-q", trimmed(r.git({"commit-tree", top, "-p", "side~3", "-m", "planted"}))});
         },
         {"rebase", "main"},
         true},
        // A folder left out of a sparse index stays whole there, the pair of one name and all, and
        // git commits the merge's tree: git's own (elsewhere the step is refused, as below).
        {"a clean cherry-pick in a sparse index of a commit naming a path twice in a folder left out",
         [](const GitRepo& r) {
             named_twice(r);
             r.git({"sparse-checkout", "set", "--cone", "--sparse-index", "in"});
         },
         {"cherry-pick", "dup"}, false},
        // git's own steps merge by the .gitattributes of the tree each starts from, which it has
        // written to the work tree; the writer's merge each step by that tree's own, where the work
        // tree holds the start's and nothing beside them.
        // A rebase's conflict in a file merged as binary is git's, whatever the attributes.
        {"a rebase onto a commit marking the file it merges unmergeable, left to git",
         [](const GitRepo& r) {
             f_unmergeable_on_main(r);
             r.git({"checkout", "-q", "side"});
         },
         {"rebase", "main"},
         false},
        {"a rebase of commits, the first merging the file the next merges by union",
         [](const GitRepo& r) {
             attributes_then_f(r, "*.txt merge=union\n", "in/f.txt", "in/.gitattributes");
             r.git({"checkout", "-q", "side"});
         },
         {"rebase", "main"},
         true},
        {"a rebase of three commits, the first widening the markers of the file the second conflicts in",
         [](const GitRepo& r) {
             attributes_then_f(r, "f.txt conflict-marker-size=10\n", "f.txt");
             r.git({"checkout", "-q", "side"});
             r.commit_file("g", "g\n", "g on side");
         },
         {"rebase", "main"},
         true},
        {"a rebase onto a commit narrowing the markers of the file its step conflicts in",
         [](const GitRepo& r) {
             r.commit_file("f.txt", "1\n2\n3\n", "base");
             r.git({"checkout", "-qb", "side"});
             r.commit_file("f.txt", "1\nS\n3\n", "edit f on side");
             r.git({"checkout", "-q", "main"});
             r.commit_file("f.txt", "1\nM\n3\n", "edit f on main");
             r.commit_file(".gitattributes", "*.txt conflict-marker-size=3\n", "narrower markers");
             r.git({"checkout", "-q", "side"});
         },
         {"rebase", "main"},
         true},
        // Markers narrower than seven are renamed at their own width: one, two, six; zero and
        // what is no number take git's seven; CRLF markers in a file checked out so.
        {"a cherry-pick conflicting in a file of narrow markers",
         [](const GitRepo& r) {
             r.commit_file(".gitattributes", "*.txt conflict-marker-size=3\n", "narrow markers");
             attributes_then_f(r, "*.c text\n", "f.txt", "in/.gitattributes");
             r.git({"rebase", "-q", "side~1"});
         },
         {"cherry-pick", "side"},
         true},
        {"a cherry-pick under diff3 conflicting in files of markers one, six, zero, no number and four with CRLF",
         [](const GitRepo& r) {
             r.git({"config", "merge.conflictStyle", "diff3"});
             conflicts_under(r,
                             "a conflict-marker-size=1\nb conflict-marker-size=6\nc conflict-marker-size=0\n"
                             "d conflict-marker-size=x\ne text eol=crlf conflict-marker-size=4\n",
                             {"a", "b", "c", "d", "e"});
         },
         {"cherry-pick", "side"},
         true},
        {"a revert under zdiff3 conflicting in a file whose info/attributes narrow its markers to two",
         [](const GitRepo& r) {
             r.git({"config", "merge.conflictStyle", "zdiff3"});
             conflicts_under(r, "f conflict-marker-size=2\n", {"f"}, true);
             r.commit_file("f", "1\nN\n3\n", "edit on main again");
         },
         {"revert", "--no-edit", "HEAD~1"},
         true},
        {"several commits picked under diff3, the second stopping in a file of markers of one renamed on the side",
         [](const GitRepo& r) {
             r.git({"config", "merge.conflictStyle", "diff3"});
             conflicts_under(r, "* conflict-marker-size=1\n", {"f"});
             r.git({"checkout", "-q", "-B", "side", "main~1"});
             r.commit_file("h", "h\n", "add h");
             r.git({"mv", "f", "g"});
             r.commit_file("g", "1\nT\n3\n", "rename and edit f");
             r.git({"checkout", "-q", "main"});
         },
         {"cherry-pick", "side~1", "side"},
         true},
        {"a rebase under diff3 stopping in a file of markers of five renamed on the side",
         [](const GitRepo& r) {
             r.git({"config", "merge.conflictStyle", "diff3"});
             conflicts_under(r, "* conflict-marker-size=5\n", {"f"});
             r.git({"checkout", "-q", "-B", "side", "main~1"});
             r.git({"mv", "f", "g"});
             r.commit_file("g", "1\nT\n3\n", "rename and edit f");
         },
         {"rebase", "main"},
         true},
        // A side's own line that reads as a marker naming a side's commit is copied as it stands:
        // the merge's own markers are those of the file's width naming a side as the merge writes
        // it (in full, the merge base by git's abbreviation). A side's line of that form is git's.
        {"a cherry-pick of narrow markers where HEAD's file holds a line reading as one naming the commit",
         [](const GitRepo& r) {
             conflicts_under(r, "f conflict-marker-size=1\n", {"f"});
             r.commit_file("f", "> " + trimmed(r.git({"rev-parse", "--short", "side"})) + "\n1\nM\n3\n", "quote");
         },
         {"cherry-pick", "side"},
         true},
        {"a cherry-pick where HEAD's file holds a line reading as a marker naming the commit",
         [](const GitRepo& r) {
             conflicts_under(r, "", {"f"});
             r.commit_file("f", ">>>>>>> " + trimmed(r.git({"rev-parse", "--short", "side"})) + "\n1\nM\n3\n", "quote");
         },
         {"cherry-pick", "side"},
         true},
        {"a rebase stopping where its step's file holds a line reading as a marker naming the commit's parent in full",
         [](const GitRepo& r) {
             conflicts_under(r, "", {"f"});
             r.git({"checkout", "-q", "-B", "side", "main~1"});
             r.commit_file("f", "1\nT\n3\n<<<<<<< " + trimmed(r.git({"rev-parse", "HEAD"})) + "\n", "quote");
         },
         {"rebase", "main"},
         true},
        {"a cherry-pick under diff3 in a file of markers of nine, each side holding a conflict's lines of seven naming "
         "the commit and its parent",
         [](const GitRepo& r) {
             r.git({"config", "merge.conflictStyle", "diff3"});
             conflicts_under(r, "f conflict-marker-size=9\n", {"f"});
             const std::string base = trimmed(r.git({"rev-parse", "--short", "main~1"}));
             r.git({"checkout", "-q", "side"});
             r.commit_file("f", "1\nS\n3\n<<<<<<< mine\nx\n||||||| " + base + "\ny\n=======\nz\n>>>>>>> theirs\n",
                           "quote on side");
             const std::string side = trimmed(r.git({"rev-parse", "--short", "side"}));
             r.git({"checkout", "-q", "main"});
             r.commit_file("f", "<<<<<<< 1234567\nmine\n=======\nyours\n>>>>>>> " + side + " (quote on side)\n1\nM\n3\n",
                           "quote on main");
         },
         {"cherry-pick", "side"},
         true},
        {"a revert under zdiff3 in a file of markers of three where HEAD's holds lines of three naming the commit by eight "
         "digits and in full",
         [](const GitRepo& r) {
             r.git({"config", "merge.conflictStyle", "zdiff3"});
             conflicts_under(r, "f conflict-marker-size=3\n", {"f"});
             const std::string id = trimmed(r.git({"rev-parse", "HEAD"}));
             r.commit_file("f", "1\nN\n3\n<<< " + id.substr(0, 8) + "\n||| " + id + "\n>>> " + id + ":f\n",
                           "edit on main again");
         },
         {"revert", "--no-edit", "HEAD~1"},
         true},
        {"a cherry-pick under diff3 where HEAD's file holds a line naming the commit's parent as the merge abbreviates "
         "it, left to git",
         [](const GitRepo& r) {
             r.git({"config", "merge.conflictStyle", "diff3"});
             conflicts_under(r, "", {"f"});
             r.commit_file("f", "1\nM\n3\n||||||| " + trimmed(r.git({"rev-parse", "--short", "main~1"})) + "\n", "quote");
         },
         {"cherry-pick", "side"},
         false},
        {"a rebase stopping where HEAD's file holds a line of the markers' width naming the commit in full, left to git",
         [](const GitRepo& r) {
             conflicts_under(r, "f conflict-marker-size=4\n", {"f"});
             r.commit_file("f", "1\nM\n3\n>>>> " + trimmed(r.git({"rev-parse", "side"})) + "\n", "quote");
             r.git({"checkout", "-q", "side"});
         },
         {"rebase", "main"},
         false},
        {"a cherry-pick with rerere on where HEAD's file holds lines reading as a conflict's markers naming the commit",
         [](const GitRepo& r) {
             r.git({"config", "rerere.enabled", "true"});
             conflicts_under(r, "", {"f"});
             r.commit_file("f",
                           "<<<<<<< 1234567\nmine\n=======\nyours\n>>>>>>> " +
                               trimmed(r.git({"rev-parse", "--short", "side"})) + " (edit on side)\n1\nM\n3\n",
                           "quote");
         },
         {"cherry-pick", "side"},
         true},
        // The stop's file written beside a folder holding a hook where main has a link into the
        // hooks: the hook lands in the folder, never in the hooks.
        {"a cherry-pick conflicting in a file of narrow markers beside a link into the hooks against a folder holding a "
         "hook",
         [](const GitRepo& r) { narrow_beside_link_to_hooks(r); },
         {"cherry-pick", "side"},
         true},
        {"a rebase stopping in a file of narrow markers beside a link into the hooks against a folder holding a hook",
         [](const GitRepo& r) { narrow_beside_link_to_hooks(r); },
         {"rebase", "side"},
         true},
        {"a cherry-pick conflicting in a file of narrow markers holding a line of a side's own reading as one, beside a "
         "link into the hooks against a folder holding a hook",
         [](const GitRepo& r) { narrow_beside_link_to_hooks(r, true); },
         {"cherry-pick", "side"},
         true},
        // git's rerere reads markers of the file's own width: git's.
        {"a cherry-pick with rerere on conflicting in a file of narrow markers, left to git",
         [](const GitRepo& r) {
             r.git({"config", "rerere.enabled", "true"});
             conflicts_under(r, "f conflict-marker-size=3\n", {"f"});
         },
         {"cherry-pick", "side"},
         false},
        {"a cherry-pick conflicting in a file of markers too wide for git to write",
         [](const GitRepo& r) { conflicts_under(r, "f conflict-marker-size=99999999999\n", {"f"}); },
         {"cherry-pick", "side"},
         false},
        {"a rebase beside an untracked .gitattributes, its first commit changing the attributes, left to git",
         [](const GitRepo& r) {
             attributes_then_f(r, "*.txt merge=union\n", "in/f.txt");
             r.git({"checkout", "-q", "side"});
             r.write("in/.gitattributes", "*.txt -merge\n");
         },
         {"rebase", "main"},
         false},
        {"a rebase of commits reusing a link to the hooks as a folder beside the attributes the next merges by",
         [](const GitRepo& r) {
             attributes_beside_reused_link(r);
             r.git({"checkout", "-q", "planted"});
         },
         {"rebase", "main"},
         true},
        {"several commits picked, the first marking the file the next merges unmergeable",
         [](const GitRepo& r) {
             r.commit_file("f", "1\n2\n3\n", "base");
             r.git({"checkout", "-qb", "side"});
             r.commit_file(".gitattributes", "f -merge\n", "f merges as binary");
             r.commit_file("f", "1\nT\n3\n", "edit f on side");
             r.git({"checkout", "-q", "main"});
             r.commit_file("f", "1\nM\n3\n", "edit f on main");
         },
         {"cherry-pick", "side~1", "side"},
         true},
        {"several commits reverted, the first taking away the attributes the next merges by",
         [](const GitRepo& r) {
             r.commit_file("f", "1\n2\n3\n", "base");
             r.commit_file("f", "1\nX\n3\n", "edit f");
             r.commit_file(".gitattributes", "f -merge\n", "f merges as binary");
             r.commit_file("f", "Y\nX\n3\n", "edit f again");
         },
         {"revert", "--no-edit", "HEAD~1", "HEAD~2"},
         true},
        // Each row: the steps picked onto main, the first changing the attributes (set in a
        // folder's own file too) that the next merges f by, a union merge clean where a text merge
        // conflicts, wider markers, a conversion of the file's line ends.
        {"several commits picked, the first merging the file the next merges by union",
         [](const GitRepo& r) { attributes_then_f(r, "*.txt merge=union\n", "f.txt"); },
         {"cherry-pick", "side~1", "side"},
         true},
        {"several commits picked, the first widening the markers of the file the next conflicts in",
         [](const GitRepo& r) { attributes_then_f(r, "*.txt conflict-marker-size=12\n", "in/f.txt", "in/.gitattributes"); },
         {"cherry-pick", "side~1", "side"},
         true},
        {"several commits picked, the first checking the file the next conflicts in out with CRLF",
         [](const GitRepo& r) { attributes_then_f(r, "*.txt text eol=crlf\n", "f.txt"); },
         {"cherry-pick", "side~1", "side"},
         true},
        {"several commits picked, the first emptying the attributes the next would merge by union",
         [](const GitRepo& r) {
             r.commit_file(".gitattributes", "*.txt merge=union\n", "union");
             attributes_then_f(r, "", "f.txt");
         },
         {"cherry-pick", "side~1", "side"},
         true},
        {"three commits picked, the second marking the file the third conflicts in unmergeable",
         [](const GitRepo& r) {
             attributes_then_f(r, "f.txt binary\n", "f.txt");
             r.git({"checkout", "-q", "side"});
             r.commit_file("g", "g\n", "g on side");
             r.git({"checkout", "-q", "main"});
         },
         {"cherry-pick", "side~2", "side~1", "side"},
         true},
        // What git's step reads besides the tree's own, or what the writer cannot write out as
        // git's checkout has, is git's.
        {"several commits picked beside an untracked .gitattributes in a folder, the first changing the attributes, left "
         "to git",
         [](const GitRepo& r) {
             attributes_then_f(r, "*.txt merge=union\n", "in/f.txt");
             r.write("in/.gitattributes", "*.txt -merge\n");
         },
         {"cherry-pick", "side~1", "side"},
         false},
        {"several commits picked beside an edited .gitattributes, the first changing another, left to git",
         [](const GitRepo& r) {
             r.commit_file(".gitattributes", "*.c text\n", "c text");
             attributes_then_f(r, "*.txt merge=union\n", "in/f.txt", "in/.gitattributes");
             r.write(".gitattributes", "*.txt -merge\n");
         },
         {"cherry-pick", "side~1", "side"},
         false},
        {"several commits picked under info/attributes, the first changing the attributes, left to git",
         [](const GitRepo& r) {
             attributes_then_f(r, "*.txt merge=union\n", "f.txt");
             r.write(".git/info/attributes", "*.c text\n");
         },
         {"cherry-pick", "side~1", "side"},
         false},
        {"several commits picked under core.attributesFile, the first changing the attributes, left to git",
         [](const GitRepo& r) {
             attributes_then_f(r, "*.txt merge=union\n", "f.txt");
             r.git({"config", "core.attributesFile", "attrs"});
         },
         {"cherry-pick", "side~1", "side"},
         false},
        {"several commits picked, the first making .gitattributes a link, left to git",
         [](const GitRepo& r) { attributes_then_f(r, "", "f.txt", "", true); },
         {"cherry-pick", "side~1", "side"},
         false},
        {"several commits picked, the first filtering .gitattributes itself, left to git",
         [](const GitRepo& r) { attributes_then_f(r, "*.txt merge=union\n.gitattributes ident\n", "f.txt"); },
         {"cherry-pick", "side~1", "side"},
         false},
        {"several commits picked in a sparse checkout, the first changing the attributes, left to git",
         [](const GitRepo& r) {
             attributes_then_f(r, "*.txt merge=union\n", "f.txt");
             r.git({"sparse-checkout", "set", "--no-cone", "/*"});
         },
         {"cherry-pick", "side~1", "side"},
         false},
        // The first step reuses a link to the hooks as a folder holding a hook, beside the
        // attributes the next merges by: nothing is planted.
        {"several commits picked, the first changing the attributes and reusing a link to the hooks as a folder",
         attributes_beside_reused_link,
         {"cherry-pick", "planted~1", "planted"},
         true},
        // Steps that take a side whole merge nothing by attributes: still the writer's.
        {"several commits picked, the first changing the attributes and the next taken whole",
         [](const GitRepo& r) {
             r.commit_file("f", "1\n2\n3\n", "base");
             r.git({"checkout", "-qb", "side"});
             r.commit_file(".gitattributes", "f -merge\n", "f merges as binary");
             r.commit_file("f", "1\nT\n3\n", "edit f on side");
             r.git({"checkout", "-q", "main"});
         },
         {"cherry-pick", "side~1", "side"},
         true},
        // git's merge dies on the first conflict style it does not take, in the order it reads its
        // settings, before a single commit's pick or revert writes anything, clean or not; a
        // sequence has written its folder by then, its to-do from the first step on, and a rebase
        // its state with the step's line done and its author-script, HEAD detached on the new base.
        {"a conflicting cherry-pick under a conflict style git does not know",
         [](const GitRepo& r) {
             a_on_both(r);
             r.git({"config", "merge.conflictStyle", "bogus"});
         },
         {"cherry-pick", "side~2"},
         true},
        {"a clean cherry-pick without a commit under a conflict style spelt otherwise than git's",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"config", "merge.conflictStyle", "Diff3"});
         },
         {"cherry-pick", "-n", "side~1"},
         true},
        {"a revert under a conflict style git does not know",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"merge", "-q", "--no-edit", "side"});
             r.git({"config", "merge.conflictStyle", "bogus"});
         },
         {"revert", "--no-edit", "side~1"},
         true},
        {"a cherry-pick with local changes staged under a conflict style git does not know",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"config", "merge.conflictStyle", "bogus"});
             r.write("b", "staged\n");
             r.git({"add", "b"});
         },
         {"cherry-pick", "side~1"},
         true},
        {"a cherry-pick of a commit reusing a link to the hooks as a folder under a conflict style git does not know",
         [](const GitRepo& r) {
             two_lines(r);
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\ta\n040000 tree " + sub +
                                                      "\ta\n100644 blob " + hashed(r, "b\n") + "\tb\n");
             r.git({"branch", "planted", trimmed(r.git({"commit-tree", top, "-p", "main~1", "-m", "planted"}))});
             r.git({"config", "merge.conflictStyle", "bogus"});
         },
         {"cherry-pick", "planted"},
         true},
        {"a cherry-pick under a known conflict style overridden by one git does not know",
         [](const GitRepo& r) {
             a_on_both(r);
             r.git({"config", "merge.conflictStyle", "diff3"});
             r.git({"config", "--add", "merge.conflictStyle", "bogus"});
         },
         {"cherry-pick", "side~2"},
         true},
        {"a cherry-pick under a conflict style set without a value before one git does not know",
         [](const GitRepo& r) {
             two_lines(r);
             add_to_config(r, "[merge]\n\tconflictStyle\n\tconflictStyle = bogus\n");
         },
         {"cherry-pick", "side~1"},
         true},
        {"a revert under an empty conflict style",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"merge", "-q", "--no-edit", "side"});
             r.git({"config", "merge.conflictStyle", ""});
         },
         {"revert", "--no-edit", "side~1"},
         true},
        // The library reads neither the work tree's own file nor what an include names as git does.
        {"a cherry-pick under a work tree's own conflict style git does not know beside a known one",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"config", "merge.conflictStyle", "diff3"});
             r.git({"config", "extensions.worktreeConfig", "true"});
             r.git({"config", "--worktree", "merge.conflictStyle", "bogus"});
         },
         {"cherry-pick", "side~1"},
         true},
        {"a cherry-pick under an included conflict style git does not know before one set without a value",
         [](const GitRepo& r) {
             two_lines(r);
             test::write_file(r.path() / ".git/styles", "[merge]\n\tconflictStyle = zdiff3\n\tconflictStyle = Merge\n");
             add_to_config(r, "[include]\n\tpath = styles\n[merge]\n\tconflictStyle\n");
         },
         {"cherry-pick", "side~1"},
         true},
        {"several commits picked under a conflict style git does not know",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"config", "merge.conflictStyle", "bogus"});
         },
         {"cherry-pick", "side~1", "side"},
         true},
        {"several commits picked recording their origin under a conflict style set without a value",
         [](const GitRepo& r) {
             a_on_both(r);
             add_to_config(r, "[merge]\n\tconflictStyle\n");
         },
         {"cherry-pick", "-x", "--allow-empty", "side~2", "side"},
         true},
        {"several commits reverted under a conflict style git does not know",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"merge", "-q", "--no-edit", "side"});
             r.git({"config", "merge.conflictStyle", "bogus"});
         },
         {"revert", "--no-edit", "side", "side~1"},
         true},
        {"several commits picked, the first reusing a link to the hooks as a folder, under a conflict style git does not know",
         [](const GitRepo& r) {
             two_lines(r);
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\ta\n040000 tree " + sub +
                                                      "\ta\n100644 blob " + hashed(r, "b\n") + "\tb\n");
             r.git({"branch", "planted", trimmed(r.git({"commit-tree", top, "-p", "main~1", "-m", "planted"}))});
             r.git({"config", "merge.conflictStyle", "bogus"});
         },
         {"cherry-pick", "planted", "side"},
         true},
        {"a rebase under a conflict style git does not know",
         [](const GitRepo& r) {
             a_on_both(r);
             r.git({"checkout", "-q", "side"});
             r.git({"config", "merge.conflictStyle", "bogus"});
         },
         {"rebase", "main"},
         true},
        {"a rebase keeping merges under a conflict style git does not know",
         [](const GitRepo& r) {
             a_on_both(r);
             r.git({"checkout", "-q", "side"});
             r.git({"config", "merge.conflictStyle", "bogus"});
         },
         {"rebase", "-r", "main"},
         true},
        {"a rebase keeping merges onto another base under a conflict style git does not know, its first merge a "
         "merge line",
         [](const GitRepo& r) {
             r.commit_file("f", "1\n", "base");
             r.git({"branch", "side"});
             r.git({"branch", "up2"});
             r.commit_file("u", "u\n", "up");
             r.git({"branch", "up"});
             r.git({"checkout", "-q", "side"});
             r.commit_file("s", "s\n", "side");
             r.git({"checkout", "-q", "up2"});
             r.commit_file("v", "v\n", "up2");
             r.git({"checkout", "-q", "main"});
             r.git({"merge", "-q", "--no-edit", "side"});
             r.git({"config", "merge.conflictStyle", "bogus"});
         },
         {"rebase", "-r", "--onto", "up2", "up"},
         true},
        // git's merge line writes the merge's message before it finds HEAD holds the branch; the
        // pick after it dies leaving that message in MERGE_MSG.
        {"a rebase keeping merges under a conflict style git does not know, a pick after a merge passed over",
         [](const GitRepo& r) {
             merge_passed_over(r);
             r.git({"config", "merge.conflictStyle", "bogus"});
         },
         {"rebase", "-r", "main"},
         true},
        {"a rebase keeping merges under a conflict style set without a value, a pick after a merge passed over, "
         "moving a link to the hooks away for a folder holding a hook",
         [](const GitRepo& r) {
             merge_passed_over(r, true);
             add_to_config(r, "[merge]\n\tconflictStyle\n");
         },
         {"rebase", "-r", "main"},
         true},
        {"a rebase with local changes set aside under a conflict style set without a value",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"checkout", "-q", "side"});
             r.git({"config", "rebase.autoStash", "true"});
             add_to_config(r, "[merge]\n\tconflictStyle\n");
             r.write("d", "edited\n");
         },
         {"rebase", "main"},
         true},
        {"a rebase of a branch holding a commit git skips as applied, under an empty conflict style",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"checkout", "-q", "side"});
             r.git({"cherry-pick", "main"});
             r.git({"config", "merge.conflictStyle", ""});
         },
         {"rebase", "main"},
         true},
        {"a rebase of a link to the hooks, then a folder in its place holding a hook, under a conflict style git does not know",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"checkout", "-qb", "planted", "main~1"});
             r.git({"rm", "-q", "a"});
             fs::create_symlink(".git/hooks", r.path() / "a");
             r.git({"add", "a"});
             r.git({"commit", "-qm", "a link to the hooks"});
             r.git({"rm", "-q", "a"});
             r.write("a/post-checkout", "#!/bin/sh\necho planted > planted\n");
             fs::permissions(r.path() / "a/post-checkout", fs::perms::owner_all);
             r.git({"add", "-A"});
             r.git({"commit", "-qm", "a hook in its place"});
             r.git({"config", "merge.conflictStyle", "bogus"});
         },
         {"rebase", "main"},
         true},
        // git's merge dies on a commit that starts empty as on any other: the line done, its
        // author-script written.
        {"a rebase whose first commit to merge starts empty, under a conflict style git does not know",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"checkout", "-qb", "empty", "main~1"});
             r.git({"commit", "-q", "--allow-empty", "-m", "starts empty"});
             r.commit_file("e", "e\n", "add e");
             r.git({"config", "merge.conflictStyle", "bogus"});
         },
         {"rebase", "main"},
         true},
        {"a rebase keeping empty commits whose first commit to merge starts empty, under a conflict style set "
         "without a value",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"checkout", "-qb", "empty", "main~1"});
             r.git({"commit", "-q", "--allow-empty", "-m", "starts empty"});
             add_to_config(r, "[merge]\n\tconflictStyle\n");
         },
         {"rebase", "--keep-empty", "main"},
         true},
        {"a rebase keeping merges whose first commit to merge starts empty, under a conflict style git does not know",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"checkout", "-qb", "empty", "main~1"});
             r.git({"commit", "-q", "--allow-empty", "-m", "starts empty"});
             r.commit_file("e", "e\n", "add e");
             r.git({"config", "merge.conflictStyle", "bogus"});
         },
         {"rebase", "-r", "main"},
         true},
        // A hook where the work tree's own configuration has git look for them runs as git runs it.
        {"a clean cherry-pick beside a post-commit hook in the folder the work tree's own core.hooksPath names: git's",
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"config", "extensions.worktreeConfig", "true"});
             r.git({"config", "--worktree", "core.hooksPath", ".git/elsewhere"});
             r.write(".git/elsewhere/post-commit", "#!/bin/sh\necho \"$0 $*\" >> ran\n");
             fs::permissions(r.path() / ".git/elsewhere/post-commit", fs::perms::owner_all);
         },
         {"cherry-pick", "side~1"},
         false},
        // HEAD names "a" twice, a link to a folder outside and a folder, checked out as git checks
        // it out (the folder alone): git's pick and revert find the index short of the link and
        // refuse before they write anything.
        {"a cherry-pick onto a HEAD naming a path twice, a link to a folder outside and a folder",
         [](const GitRepo& r) {
             r.commit_file("f", "f\n", "base");
             r.git({"checkout", "-q", "-b", "side"});
             r.commit_file("g", "g\n", "add g");
             r.git({"checkout", "-q", "main"});
             r.git({"reset", "-q", "--hard", test::commit_naming_a_twice(r, "../outside")});
         },
         {"cherry-pick", "side"},
         true},
        {"a revert onto a HEAD naming a path twice, a link to a folder outside and a folder",
         [](const GitRepo& r) {
             r.commit_file("f", "f\n", "base");
             r.commit_file("g", "g\n", "add g");
             r.git({"reset", "-q", "--hard", test::commit_naming_a_twice(r, "../outside")});
         },
         {"revert", "--no-edit", "HEAD~1"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // git's continue of a rebase opens the editor on the step's message.
        std::optional<test::ScopedVar> editor;
        if (c.args.back() == "--continue") editor.emplace("GIT_EDITOR", "true");
        TempDir dir("qm-replay-like-git");
        GitRepo repo(dir.path() / "ours");
        c.prepare(repo);
        test::copy_tree(dir.path() / "ours", dir.path() / "git");
        const fs::path ours = dir.path() / "ours", theirs = dir.path() / "git";

        const auto hooks = test::tree_shape(ours / ".git/hooks", false);

        const auto git = in(theirs, c.args);
        std::optional<GitOutput> done;
        {
            // `git stash create` and `git stash store` only make objects and a ref.
            test::MergeWatch watch("cherry-pick|revert|rebase|stash");
            done = raw_replay_through_writer(ours.string(), c.args);
            std::string wrote;
            for (const std::string& line : test::split(watch.calls(), '\n'))
                if (!line.empty() && !line.starts_with("stash create") && !line.starts_with("stash store"))
                    wrote += line + "\n";
            EXPECT_EQ(wrote, "");
        }
        EXPECT_EQ(done.has_value(), c.written_by_us);
        if (!done) done = run_git(ours.string(), c.args);
        EXPECT_EQ(done->exit_code.value_or(-1), git.exit_code) << done->stderr << " | git: " << git.err;
        EXPECT_EQ(submodule_state(ours), submodule_state(theirs));
        // In a sparse checkout git's warnings of the paths left as they are come on success too,
        // and a rebase's progress and closing words always do.
        if ((git.exit_code != 0 || c.name.find("sparse") != std::string::npos || c.args[0] == "rebase") &&
            c.written_by_us) {
            EXPECT_EQ(done->stderr, git.err);
        }
        if (c.written_by_us) {
            EXPECT_EQ(done->stdout, git.out);
        }
        // The flags of each entry, where a sparse checkout sets and clears skip-worktree bits, read
        // before `git status` below may write the index again.
        if (c.name.find("sparse") != std::string::npos) {
            EXPECT_EQ(test::index_marks(ours), test::index_marks(theirs));
            EXPECT_EQ(in(ours, {"ls-files", "--sparse", "-s", "-t"}).out, in(theirs, {"ls-files", "--sparse", "-s", "-t"}).out);
        }
        EXPECT_EQ(test::tree_shape(ours), test::tree_shape(theirs));
        EXPECT_EQ(test::tree_shape(ours / ".git/hooks", false), hooks);
        EXPECT_EQ(state(ours), state(theirs));
        if (c.args[0] != "rebase") {
            EXPECT_EQ(stop_state(ours), stop_state(theirs));
        }
        EXPECT_EQ(test::rebase_state(ours), test::rebase_state(theirs));
        EXPECT_EQ(rerere_state(ours), rerere_state(theirs));
        EXPECT_EQ(in(ours, {"ls-files", "--resolve-undo"}).out, in(theirs, {"ls-files", "--resolve-undo"}).out);
        EXPECT_EQ(in(ours, {"log", "--format=%H %an %ad %cd %B", "-3"}).out,
                  in(theirs, {"log", "--format=%H %an %ad %cd %B", "-3"}).out);
    }
}

// How many entries the tree of `rev` holds of `path`: two where it names the path twice.
std::size_t entries_of(const fs::path& p, const std::string& rev, const std::string& path) {
    std::size_t n = 0;
    for (const std::string& line : test::split(in(p, {"ls-tree", "-r", "-t", "--full-tree", rev}).out, '\n'))
        if (line.ends_with("\t" + path)) ++n;
    return n;
}

// Everything a refusal could have touched: HEAD, the index and its flags, the status, the reflog,
// the work tree, the hooks, a stop's files and the sequencer's folder, a rebase's state.
std::vector<std::string> whole_state(const fs::path& p) {
    std::vector<std::string> s = state(p);
    for (std::string& marks : test::index_marks(p)) s.push_back(std::move(marks));
    for (const auto& [name, what] : test::tree_shape(p)) s.push_back(name + ": " + what);
    for (const auto& [name, what] : test::tree_shape(p / ".git/hooks", false)) s.push_back("hooks/" + name);
    for (std::string& x : stop_state(p)) s.push_back(std::move(x));
    for (std::string& x : test::rebase_state(p)) s.push_back(std::move(x));
    s.push_back(in(p, {"log", "--format=%H %an %ad %cd %B", "-4"}).out);
    return s;
}

// The names in a folder.
std::set<std::string> listed(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

// git's rerere writes a conflict's records through a link standing for its folder in rr-cache,
// wherever it leads (a folder elsewhere, one it makes where the link leads nowhere), and through a
// link to a file, or a file standing for the folder, fails to write them and says it recorded them.
// A cherry-pick's or a rebase's stop on such a conflict (or the next stop of a rebase carried on)
// is refused before anything is written, in the merge's words: what the link leads to is left as
// it was.
TEST_F(ReplayLikeGit, ALinkOrAFileForAConflictsRecordsIsRefusedWithNothingWritten) {
    enum class Kind { link_to_folder, link_to_file, dangling_link, file };
    enum class Way { pick, rebase, rebase_continued };
    for (const Way way : {Way::pick, Way::rebase, Way::rebase_continued}) {
        for (const Kind kind : {Kind::link_to_folder, Kind::link_to_file, Kind::dangling_link, Kind::file}) {
            SCOPED_TRACE(std::string(way == Way::pick     ? "a cherry-pick, "
                                     : way == Way::rebase ? "a rebase, "
                                                          : "a rebase carried on to its next stop, ") +
                         (kind == Kind::link_to_folder ? "a link to a folder"
                          : kind == Kind::link_to_file ? "a link to a file"
                          : kind == Kind::dangling_link ? "a link leading nowhere"
                                                        : "a file"));
            TempDir dir("qm-replay-rerere-link");
            GitRepo r(dir.path() / "ours");
            const fs::path copy = dir.path() / "copy";
            fs::create_directories(copy);
            std::string name;
            if (way == Way::rebase_continued) {
                // Stopped on a, resolved; the next stop conflicts in c, whose id a continue on a
                // scratch copy finds.
                rebase_stopped_on_a_then_c(r);
                r.write("a", "a1\na2 both\na3\n");
                r.git({"add", "a"});
                test::copy_tree(r.path(), dir.path() / "scratch");
                const std::set<std::string> had = listed(r.path() / ".git/rr-cache");
                in(dir.path() / "scratch", {"-c", "core.editor=true", "rebase", "--continue"});
                for (const std::string& n : listed(dir.path() / "scratch/.git/rr-cache"))
                    if (!had.contains(n)) name = n;
                ASSERT_FALSE(name.empty());
                test::copy_tree(dir.path() / "scratch/.git/rr-cache" / name, r.path() / ".git/rr-cache" / name);
            } else {
                resolution_recorded(r);
                if (way == Way::rebase) r.git({"checkout", "-q", "side"});
                name = fs::directory_iterator(r.path() / ".git/rr-cache")->path().filename().string();
            }
            const fs::path id = r.path() / ".git/rr-cache" / name;
            test::copy_tree(r.path(), copy / "ours");
            // What stands for the folder, made again on git's copy (`top` its folder).
            const auto stand_in = [&](const fs::path& top, const fs::path& at) {
                if (kind == Kind::link_to_folder) fs::rename(at, top / "elsewhere");
                else fs::remove_all(at);
                if (kind == Kind::link_to_file) test::write_file(top / "elsewhere", "kept\n");
                if (kind == Kind::file) test::write_file(at, "kept\n");
                else fs::create_symlink(top / "elsewhere", at);
            };
            stand_in(dir.path(), id);
            stand_in(copy, copy / "ours/.git/rr-cache" / name);
            const std::vector<std::string> args =
                way == Way::pick     ? std::vector<std::string>{"cherry-pick", "side~2"}
                : way == Way::rebase ? std::vector<std::string>{"rebase", "main"}
                                     : std::vector<std::string>{"-c", "core.editor=true", "rebase", "--continue"};
            const fs::path elsewhere = dir.path() / "elsewhere";
            const auto beyond = [&] {
                if (!fs::exists(elsewhere)) return std::string("(none)");
                if (!fs::is_directory(elsewhere)) return test::read_file(elsewhere);
                std::string shape;
                for (const auto& [path, bytes] : test::tree_shape(elsewhere)) shape += path + ":" + bytes + "\n";
                return shape;
            };
            const std::string kept = beyond();

            // git's own stop, on the copy, writes beyond the link or says it recorded what it did not.
            const auto git = in(copy / "ours", args);
            EXPECT_NE(git.exit_code, 0);
            if (kind == Kind::link_to_folder || kind == Kind::dangling_link)
                EXPECT_TRUE(fs::exists(copy / "elsewhere/preimage") || fs::exists(copy / "elsewhere/thisimage"));
            else
                EXPECT_NE(git.err.find("could not write '.git/rr-cache/" + name + "/"), std::string::npos) << git.err;

            const auto before = whole_state(r.path());
            const std::string refs = in(r.path(), {"for-each-ref"}).out;
            std::optional<GitOutput> done;
            try {
                done = way == Way::rebase_continued ? rebase_continue_through_writer(r.path().string(), false)
                                                    : raw_replay_through_writer(r.path().string(), args);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "the stop failed late: " << e.what();
            }
            EXPECT_EQ(whole_state(r.path()), before);
            EXPECT_EQ(in(r.path(), {"for-each-ref"}).out, refs);
            EXPECT_EQ(beyond(), kept);
            if (!done) {
                ADD_FAILURE() << "handed to git";
                continue;
            }
            EXPECT_EQ(done->exit_code.value_or(-1), 128);
            EXPECT_EQ(done->stdout, "");
            EXPECT_EQ(done->stderr, "fatal: rr-cache/" + name +
                                        (kind == Kind::file ? " in the Git folder is not a folder"
                                                            : " in the Git folder is a symbolic link") +
                                        "; nothing was written\n");
        }
    }
}

// A step whose clean merge makes a tree naming a path twice (out/h, a link to the hooks and a
// folder holding a hook) is refused before anything of it is written: git's index holds one of
// the two, so git's own step commits a tree without the link, shown on a copy (a revert bringing
// the link back beside the folder fails instead, leaving an index naming the path twice that no
// tree can be written from). A single pick or revert (one without a commit too, in a sparse
// checkout or a sparse index whose cone holds the pair), a rebase (plain, keeping merges, or a
// plan squashing the pair) and a rebase's continue past a stop leave everything as it was; a
// sequence of picks or reverts leaves the steps before it committed and its to-do from that step
// on, as git leaves a step it refuses before writing anything (its refusal of a file in the
// step's way, on another copy, the oracle), for git's --skip, --abort or --continue (which passes
// the step over) and the program's to carry on from alike. So is a rebase's pick onto a branch
// naming the path twice, whose merge writes the folder anew with one of the two: git's rebase
// stops at it, and the program's commit of it would drop the other.
TEST_F(ReplayLikeGit, AStepWhoseMergeNamesAPathTwiceIsRefusedBeforeItIsWritten) {
    const test::ScopedVar editor("GIT_EDITOR", "true");
    // After named_twice: dup grown by "add in/y" (the branch "grown"), and "other" grown from
    // main~1 by "add in/z".
    const auto grown = [](const GitRepo& r) {
        named_twice(r);
        r.git({"checkout", "-q", "-b", "grown", "dup"});
        r.commit_file("in/y", "y\n", "add in/y");
        r.git({"checkout", "-q", "-b", "other", "main~1"});
        r.commit_file("in/z", "z\n", "add in/z");
        r.git({"checkout", "-q", "main"});
    };
    const struct {
        std::string name;
        std::function<void(const GitRepo&)> prepare;
        std::vector<std::string> args;
        std::string refused;  // the commit whose step is refused
        // git's commit of that step once git's command ran (empty: its index; "fails": git's
        // command fails, leaving an index that names the path twice and cannot be written as a tree)
        std::string git_made;
        // Where git's copy gets a file in the refused step's way (untracked, or an edit of a
        // tracked one), for git to refuse that step before writing (the oracle of a sequence's
        // refusal); empty: nothing written.
        std::string in_the_way;
        std::vector<std::string> then;  // carried on, by git on the oracle and the program on ours
        // What the rebase's refusal names in place of "the merge of pick <abbrev> (<subject>)".
        std::string what = "";
        // A rebase's plan: the actions for the commits of main..HEAD, in order, given to the
        // program's rebase and written into git's to-do by its sequence editor.
        std::vector<std::string> plan = {};
        // The tree the step lands on names the path twice itself, and the step's merge keeps one.
        bool dropped = false;
        // What the refusal says after the step ("pick <abbrev> (<subject>) "), where it is no merge's.
        std::string words = "";
    } cases[] = {
        {"a cherry-pick", named_twice, {"cherry-pick", "dup"}, "dup", "HEAD", "", {}},
        {"a cherry-pick without a commit", named_twice, {"cherry-pick", "-n", "dup"}, "dup", "", "", {}},
        {"a cherry-pick in a sparse index whose cone holds the pair",
         [](const GitRepo& r) {
             named_twice(r);
             r.git({"sparse-checkout", "set", "--cone", "--sparse-index", "out"});
         },
         {"cherry-pick", "dup"}, "dup", "HEAD", "", {}},
        // Without a sparse index the entries left out are entries all the same.
        {"a cherry-pick in a sparse checkout leaving the pair out",
         [](const GitRepo& r) {
             named_twice(r);
             r.git({"sparse-checkout", "set", "--cone", "in"});
         },
         {"cherry-pick", "dup"}, "dup", "HEAD", "", {}},
        // The commit reverted edits the folder HEAD names a path twice in.
        {"a revert bringing back a folder naming a path twice",
         [](const GitRepo& r) {
             named_twice(r);
             r.git({"checkout", "-q", "dup"});
             r.commit_file("out/keep", "k again\n", "edit out/keep");
             r.commit_file("in/x", "x again\n", "edit in/x");
         },
         {"revert", "--no-edit", "HEAD~1"}, "HEAD~1", "fails", "", {}},
        {"two picks, the first refused, then skipped", grown, {"cherry-pick", "dup", "grown"}, "dup", "HEAD~1", "out/h",
         {"cherry-pick", "--skip"}},
        {"two picks, the second refused, then skipped", grown, {"cherry-pick", "other", "dup"}, "dup", "HEAD", "out/h",
         {"cherry-pick", "--skip"}},
        {"two picks, the second refused, then aborted", grown, {"cherry-pick", "-x", "other", "dup"}, "dup", "HEAD",
         "out/h", {"cherry-pick", "--abort"}},
        // A continue passes the step over, as git's passes over a step it refused.
        {"two reverts, the second refused, then continued",
         [](const GitRepo& r) {
             named_twice(r);
             r.git({"checkout", "-q", "dup"});
             r.commit_file("out/keep", "k again\n", "edit out/keep");
             r.commit_file("in/x", "x again\n", "edit in/x");
         },
         {"revert", "--no-edit", "HEAD", "HEAD~1"}, "HEAD~1", "fails", "out/keep", {"revert", "--continue"}},
        {"a rebase",
         [&](const GitRepo& r) {
             grown(r);
             r.git({"checkout", "-q", "grown"});
         },
         {"rebase", "main"}, "dup", "HEAD~1", "", {}},
        {"a rebase keeping merges",
         [&](const GitRepo& r) {
             grown(r);
             r.git({"checkout", "-q", "grown"});
         },
         {"rebase", "-r", "main"}, "dup", "HEAD~1", "", {}},
        {"a rebase in a sparse index whose cone holds the pair",
         [&](const GitRepo& r) {
             grown(r);
             r.git({"checkout", "-q", "grown"});
             r.git({"sparse-checkout", "set", "--cone", "--sparse-index", "out"});
         },
         {"rebase", "main"}, "dup", "HEAD~1", "", {}},
        // The branch merged in grew from main with the pair: its pick moves HEAD on to it; the
        // other, from main~1, is made anew on main as a cousin, and the merge line made anew takes
        // out/ whole from the pair.
        {"a rebase keeping merges whose merge line brings the pair in",
         [&](const GitRepo& r) {
             named_twice(r);
             const std::string top =
                 tree_from(r, r.git({"ls-tree", "main", "in", "top"}) + r.git({"ls-tree", "dup", "out"}));
             const std::string pair = trimmed(r.git({"commit-tree", top, "-p", "main", "-m", "the pair"}));
             r.git({"checkout", "-q", "--detach", "main~1"});
             r.commit_file("in/s", "s\n", "add in/s");
             const std::string merged = tree_from(r, r.git({"ls-tree", "HEAD", "in"}) + r.git({"ls-tree", "dup", "out"}) +
                                                         r.git({"ls-tree", "main", "top"}));
             r.git({"branch", "grown",
                    trimmed(r.git({"commit-tree", merged, "-p", "HEAD", "-p", pair, "-m", "Merge the pair"}))});
             r.git({"checkout", "-q", "grown"});
             r.commit_file("in/w", "w\n", "add in/w");
         },
         {"rebase", "--rebase-merges=rebase-cousins", "main"}, "grown~1", "HEAD~1", "", {},
         "the merge of the label 'Merge-the-pair'"},
        {"a plan squashing the pair into the pick before it",
         [&](const GitRepo& r) {
             named_twice(r);
             r.git({"checkout", "-q", "--detach", "main~1"});
             r.commit_file("in/q", "q\n", "add in/q");
             const std::string top = tree_from(r, r.git({"ls-tree", "HEAD", "in"}) + r.git({"ls-tree", "dup", "out"}));
             r.git({"branch", "grown", trimmed(r.git({"commit-tree", top, "-p", "HEAD", "-m", "the pair"}))});
             r.git({"checkout", "-q", "grown"});
             r.commit_file("in/w", "w\n", "add in/w");
         },
         {"rebase", "-i", "main"}, "grown~1", "HEAD~1", "", {}, "", {"pick", "squash", "pick"}},
        // The first pick conflicts with main's in/x; resolved, the continue meets the pair.
        {"a rebase's continue past a stop",
         [&](const GitRepo& r) {
             named_twice(r);
             r.git({"checkout", "-q", "--detach", "main~1"});
             r.commit_file("in/x", "x on grown\n", "edit in/x");
             const std::string top = tree_from(r, r.git({"ls-tree", "HEAD", "in"}) + r.git({"ls-tree", "dup", "out"}));
             r.git({"branch", "grown", trimmed(r.git({"commit-tree", top, "-p", "HEAD", "-m", "the pair"}))});
             // git's commit after the pair's checkout names out/h once, as its index does.
             r.git({"checkout", "-q", "grown"});
             r.commit_file("in/w", "w\n", "add in/w");
             r.git({"checkout", "-q", "main"});
             r.commit_file("in/x", "x on main\n", "edit in/x on main");
             r.git({"checkout", "-q", "grown"});
             r.git_result({"-c", "core.hooksPath=/dev/null", "rebase", "main"});
             r.write("in/x", "resolved\n");
             r.git({"-c", "core.hooksPath=/dev/null", "add", "in/x"});
         },
         {"rebase", "--continue"}, "grown~1", "HEAD~1", "", {}},
        // The branch rebased onto names out/h twice: git's rebase stops at the first pick, which
        // it cannot apply over what its checkout of the branch left ("stops"); the merge of a pick
        // writing out/ anew keeps one of the two, and its commit would drop the other.
        {"a rebase onto a branch naming a path twice, a pick writing its folder anew",
         [](const GitRepo& r) {
             named_twice(r);
             r.git({"checkout", "-q", "-b", "later", "main~1"});
             r.commit_file("out/y", "y\n", "add out/y");
         },
         {"rebase", "dup"}, "later", "stops", "", {}, "", {}, true},
        // A commit that starts empty rebased onto a branch naming "a" twice, a link to a folder
        // outside and a folder: git's checkout of the branch leaves an index without the link, and
        // its rebase stops there, the pick not yet made ("dirty"); the program's empty commit
        // would keep the pair, the stop would have the writer write the pair's path.
        {"a rebase of a commit that starts empty onto a branch naming a path twice",
         [](const GitRepo& r) {
             r.commit_file("f", "f\n", "base");
             r.git({"branch", "dup", test::commit_naming_a_twice(r, "../outside")});
             r.git({"checkout", "-q", "-b", "later"});
             r.git({"commit", "-q", "--allow-empty", "-m", "empty"});
         },
         {"rebase", "dup"}, "later", "dirty", "", {}, "", {}, false,
         "starts empty on a tree naming 'a' twice, as a link and a folder, which the index cannot hold, so that "
         "git's rebase would stop with one of them left out of its index\n"},
        {"a plan picking a commit that starts empty onto a branch naming a path twice",
         [](const GitRepo& r) {
             r.commit_file("f", "f\n", "base");
             r.git({"branch", "dup", test::commit_naming_a_twice(r, "../outside")});
             r.git({"checkout", "-q", "-b", "later"});
             r.git({"commit", "-q", "--allow-empty", "-m", "empty"});
             r.commit_file("g", "g\n", "add g");
             r.git({"branch", "-f", "main", "dup"});
         },
         {"rebase", "-i", "main"}, "later~1", "dirty", "", {}, "", {"pick", "pick"}, false,
         "starts empty on a tree naming 'a' twice, as a link and a folder, which the index cannot hold, so that "
         "git's rebase would stop with one of them left out of its index\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("qm-replay-named-twice");
        // What a link of the rows ("../outside") names, beside both copies.
        fs::create_directories(dir.path() / "outside");
        test::write_file(dir.path() / "outside/keep", "mine\n");
        const auto outside = test::tree_shape(dir.path() / "outside");
        GitRepo repo(dir.path() / "ours");
        c.prepare(repo);
        const fs::path ours = dir.path() / "ours", theirs = dir.path() / "git", oracle = dir.path() / "oracle";
        test::copy_tree(ours, theirs);
        test::copy_tree(ours, oracle);
        const std::vector<std::string> before = whole_state(ours);
        const bool rebase = c.args[0] == "rebase";
        const std::string refused = trimmed(in(ours, {"rev-parse", c.refused}).out);
        const std::string short_id = trimmed(in(ours, {"rev-parse", "--short", refused}).out);
        const std::string subject = trimmed(in(ours, {"log", "-1", "--format=%s", refused}).out);

        std::vector<RebaseStepPlan> plan;
        std::string todo;
        if (!c.plan.empty()) {
            const auto ids = test::split(trimmed(in(ours, {"rev-list", "--reverse", "main..HEAD"}).out), '\n');
            ASSERT_EQ(ids.size(), c.plan.size());
            for (std::size_t i = 0; i < ids.size(); ++i) {
                plan.push_back({c.plan[i], ids[i], ""});
                todo += c.plan[i] + " " + ids[i] + "\n";
            }
            test::write_file(dir.path() / "todo", todo);
        }
        // git's own command commits (or, without a commit, stages) a tree naming out/h once.
        std::vector<std::string> git_args = c.args;
        if (!c.plan.empty()) git_args.insert(git_args.begin(), {"-c", "sequence.editor=cp " + (dir.path() / "todo").string()});
        const auto git = in(theirs, git_args);
        if (c.git_made == "fails") {
            EXPECT_EQ(git.exit_code, 128);
            EXPECT_NE(git.err.find("You have both out/h and out/h/post-checkout"), std::string::npos) << git.err;
            EXPECT_NE(in(theirs, {"write-tree"}).exit_code, 0);
        } else if (c.git_made == "dirty") {
            EXPECT_EQ(git.exit_code, 1);
            EXPECT_EQ(git.err, "error: cannot rebase: Your index contains uncommitted changes.\nerror: \n");
            EXPECT_EQ(test::read_file(theirs / ".git/rebase-merge/git-rebase-todo").find("pick " + refused), 0u);
            EXPECT_FALSE(fs::exists(theirs / ".git/rebase-merge/done"));
        } else if (c.git_made == "stops") {
            EXPECT_EQ(git.exit_code, 1);
            EXPECT_NE(git.err.find("Could not apply " + short_id), std::string::npos) << git.err;
            EXPECT_TRUE(fs::is_directory(theirs / ".git/rebase-merge"));
        } else {
            EXPECT_EQ(git.exit_code, 0) << git.err;
            const std::string git_tree = c.git_made.empty() ? trimmed(in(theirs, {"write-tree"}).out) : c.git_made;
            EXPECT_EQ(entries_of(theirs, git_tree, "out/h"), 1u);
        }

        std::optional<GitOutput> done;
        {
            test::MergeWatch watch("cherry-pick|revert|rebase|reset|checkout|commit");
            done = c.plan.empty() ? raw_replay_through_writer(ours.string(), c.args)
                                  : rebase_through_writer(ours.string(), {"main", std::nullopt, plan}, "rebase");
            EXPECT_EQ(watch.calls(), "");
        }
        ASSERT_TRUE(done.has_value());
        const std::string action = c.args[0];
        const std::string would =
            c.dropped ? "would drop one of the two entries the tree it lands on names 'out/h', a link and a folder, "
                        "which the index cannot hold\n"
                      : "would name 'out/h' twice, as a link and a folder, which the index cannot hold, so "
                        "that its commit would drop one of them\n";
        std::string expected;
        const std::string step = c.plan.empty() ? "pick" : c.plan[1];
        const std::string what = !c.what.empty() ? c.what : "the merge of " + step + " " + short_id + " (" + subject + ")";
        if (c.args.back() == "--continue")
            expected = "error: cannot rebase: " + what + " " + would +
                       "hint: nothing of it was written; leave the line out with \"git rebase --edit-todo\", then "
                       "continue, or abort with \"git rebase --abort\"\n";
        else if (rebase)
            expected = "error: cannot rebase: " +
                       (c.words.empty() ? what + " " + would
                                        : step + " " + short_id + " (" + subject + ") " + c.words) +
                       "hint: nothing was written: the rebase has not started\n";
        else
            expected = "error: cannot " + action + " " + short_id + " (" + subject + "): its merge " + would +
                       (c.in_the_way.empty() ? "hint: nothing was written\n"
                                             : "hint: nothing of it was written; skip it with \"git " + action +
                                                   " --skip\" or give up the " + action + " with \"git " + action +
                                                   " --abort\"\n") +
                       "fatal: " + action + " failed\n";
        EXPECT_EQ(done->stderr, expected);
        EXPECT_EQ(done->exit_code, rebase ? 1 : 128);
        EXPECT_FALSE(fs::exists(ours / ".git/hooks/post-checkout"));
        EXPECT_EQ(test::tree_shape(dir.path() / "outside"), outside);
        if (c.in_the_way.empty()) {
            EXPECT_EQ(done->stdout, "");
            EXPECT_EQ(whole_state(ours), before);
            continue;
        }
        // git refuses the same step for the file in its way, before it writes anything of it.
        const std::optional<std::string> held =
            fs::is_regular_file(oracle / c.in_the_way) ? std::optional(test::read_file(oracle / c.in_the_way)) : std::nullopt;
        test::write_file(oracle / c.in_the_way, "in the way\n");
        const auto stopped = in(oracle, c.args);
        EXPECT_EQ(stopped.exit_code, 128) << stopped.err;
        EXPECT_NE(stopped.err.find("would be overwritten by merge"), std::string::npos) << stopped.err;
        if (held) test::write_file(oracle / c.in_the_way, *held);
        else fs::remove(oracle / c.in_the_way);
        EXPECT_EQ(done->stdout, stopped.out);
        EXPECT_EQ(whole_state(ours), whole_state(oracle));
        const std::optional<GitOutput> ours_carried = raw_replay_through_writer(ours.string(), c.then);
        ASSERT_TRUE(ours_carried.has_value());
        const auto carried = in(oracle, c.then);
        EXPECT_EQ(ours_carried->exit_code, carried.exit_code) << ours_carried->stderr << " | git: " << carried.err;
        EXPECT_EQ(ours_carried->stdout, carried.out);
        EXPECT_EQ(whole_state(ours), whole_state(oracle));
    }
}

// A rebase's step whose merge git cannot write (a conflict-marker-size too wide for it) is
// refused before anything is written, as the rebase starts or as a continue reaches it. git's own
// rebase dies there with the step already in its done list, shown on a copy: its continue passes
// the step over and its change is lost.
TEST_F(ReplayLikeGit, ARebaseStepWhoseMergeGitCannotWriteIsRefusedBeforeAnythingIsWritten) {
    const test::ScopedVar editor("GIT_EDITOR", "true");
    // conflicts_under f's huge markers, side's tip editing f after "edit g on side", which
    // conflicts with main's edit of g.
    const auto two_stops = [](const GitRepo& r) {
        r.write("g", "1\n2\n3\n");
        r.git({"add", "g"});
        conflicts_under(r, "f conflict-marker-size=99999999999\n", {"f"});
        r.commit_file("g", "1\nM\n3\n", "edit g on main");
        r.git({"checkout", "-q", "side"});
        r.git({"reset", "-q", "--hard", "HEAD~1"});
        r.commit_file("g", "1\nS\n3\n", "edit g on side");
        r.commit_file("f", "1\nS\n3\n", "edit f on side");
    };
    const struct {
        std::string name;
        std::function<void(const GitRepo&)> prepare;
        std::vector<std::string> args;
        std::string what;  // the line refused, where it is not side's tip picked
    } cases[] = {
        {"a rebase whose first step's merge git cannot write",
         [](const GitRepo& r) {
             conflicts_under(r, "f conflict-marker-size=99999999999\n", {"f"});
             r.git({"checkout", "-q", "side"});
         },
         {"rebase", "main"}},
        {"a rebase whose second step's merge git cannot write, the first picked cleanly",
         [](const GitRepo& r) {
             conflicts_under(r, "f conflict-marker-size=99999999999\n", {"f"});
             r.git({"checkout", "-q", "side"});
             r.git({"reset", "-q", "--hard", "HEAD~1"});
             r.commit_file("g", "g\n", "add g");
             r.commit_file("f", "1\nS\n3\n", "edit f on side");
         },
         {"rebase", "main"}},
        {"a rebase's continue reaching a step whose merge git cannot write",
         [two_stops](const GitRepo& r) {
             two_stops(r);
             r.git_result({"-c", "core.hooksPath=/dev/null", "rebase", "main"});
             r.write("g", "1\nboth\n3\n");
             r.git({"-c", "core.hooksPath=/dev/null", "add", "g"});
         },
         {"rebase", "--continue"}},
        {"a rebase keeping merges whose merge made anew git cannot write",
         [](const GitRepo& r) {
             // The merge recorded by hand: git's own merge of it dies.
             r.write(".gitattributes", "a conflict-marker-size=99999999999\n");
             r.write("a", "a1\na2\na3\n");
             r.git({"add", "-A"});
             r.git({"commit", "-qm", "base"});
             r.git({"checkout", "-qb", "topic"});
             r.commit_file("a", "a1\na2 topic\na3\n", "topic");
             r.git({"checkout", "-qb", "side", "main"});
             r.commit_file("a", "a1\na2 side\na3\n", "edit a");
             r.write("a", "a1\na2 both\na3\n");
             r.git({"add", "a"});
             const std::string tree = trimmed(r.git({"write-tree"}));
             r.git({"reset", "-q", "--hard",
                    trimmed(r.git({"commit-tree", tree, "-p", "HEAD", "-p", "topic", "-m",
                                   "Merge branch 'topic' into side"}))});
             r.git({"checkout", "-q", "main"});
             r.commit_file("b", "b\n", "add b");
             r.git({"checkout", "-q", "side"});
         },
         {"rebase", "-r", "main"},
         "git's merge of the label 'topic'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("qm-replay-merge-dies");
        GitRepo repo(dir.path() / "ours");
        c.prepare(repo);
        const fs::path ours = dir.path() / "ours", theirs = dir.path() / "git";
        test::copy_tree(ours, theirs);
        const std::vector<std::string> before = whole_state(ours);
        const std::string step = trimmed(in(ours, {"rev-parse", "--short", "side"}).out);
        const std::string subject = trimmed(in(ours, {"log", "-1", "--format=%s", "side"}).out);

        const auto git = in(theirs, c.args);
        EXPECT_EQ(git.exit_code, 128);
        EXPECT_NE(git.err.find("fatal: Out of memory, malloc failed"), std::string::npos) << git.err;
        EXPECT_NE(test::read_file(theirs / ".git/rebase-merge/done").find(" " + subject + "\n"), std::string::npos);
        const auto carried = in(theirs, {"rebase", "--continue"});
        EXPECT_EQ(carried.exit_code, 0) << carried.err;
        if (c.what.empty()) EXPECT_EQ(trimmed(in(theirs, {"show", "HEAD:f"}).out), "1\nM\n3");
        else EXPECT_EQ(trimmed(in(theirs, {"rev-list", "--merges", "HEAD"}).out), "");

        std::optional<GitOutput> done;
        {
            test::MergeWatch watch("cherry-pick|revert|rebase|reset|checkout|commit");
            done = raw_replay_through_writer(ours.string(), c.args);
            EXPECT_EQ(watch.calls(), "");
        }
        ASSERT_TRUE(done.has_value());
        const std::string what = "error: cannot rebase: " +
                                 (c.what.empty() ? "git's merge of pick " + step + " (" + subject + ")" : c.what) +
                                 " dies, as git's rebase would die there: fatal: Out of memory, malloc failed (tried "
                                 "to allocate ";
        EXPECT_TRUE(done->stderr.starts_with(what)) << done->stderr;
        EXPECT_TRUE(done->stderr.ends_with(c.args.back() == "--continue"
                                               ? " bytes)\nhint: nothing of it was written; leave the line out with "
                                                 "\"git rebase --edit-todo\", then continue, or abort with \"git "
                                                 "rebase --abort\"\n"
                                               : " bytes)\nhint: nothing was written: the rebase has not started\n"))
            << done->stderr;
        EXPECT_EQ(done->exit_code, 1);
        EXPECT_EQ(done->stdout, "");
        EXPECT_EQ(whole_state(ours), before);
    }
}

// A cherry-pick or revert the program stopped on conflicts is carried on as one git stopped
// itself: resolved and continued or committed, skipped or aborted by git, or aborted by the
// program (git's reset --merge through the writer, git asked for nothing), alone or in a
// sequence, with a local edit made after the stop kept or refusing the abort as git's is refused.
TEST_F(ReplayLikeGit, GitCarriesOnFromAStopAsFromItsOwn) {
    using namespace std::string_literals;
    const test::ScopedVar editor("GIT_EDITOR", "true");
    const auto reverts = [](const GitRepo& r) {
        two_lines(r);
        r.git({"merge", "-q", "--no-edit", "side"});
        r.commit_file("a", "a1\na2 again\na3\n", "edit a again");
    };
    const std::vector<std::string> sequence{"cherry-pick", "side~1", "side~2", "side"};
    const std::vector<std::string> revert_sequence{"revert", "--no-edit", "side~1", "side~2", "side"};
    const std::vector<std::string> abort{"cherry-pick", "--abort"}, revert_abort{"revert", "--abort"};
    const std::vector<std::string> cont{"cherry-pick", "--continue"};
    // The side's second commit adds c, which main adds too: a sequence stops on side~2 and, once
    // that is carried on, again on side~1.
    const auto twice = [](const GitRepo& r) {
        a_on_both(r);
        r.commit_file("c", "c main\n", "add c on main");
    };
    // a_on_both with annotated tags of main's a, of that tag, and of the side's last commit.
    const auto tagged = [](const GitRepo& r) {
        a_on_both(r);
        r.git({"tag", "-a", "-m", "a blob", "t-blob", "HEAD:a"});
        r.git({"-c", "advice.nestedTag=false", "tag", "-a", "-m", "a tag", "t-tag", "t-blob"});
        r.git({"tag", "-a", "-m", "a commit", "t-commit", "side"});
    };
    // a_on_both with an empty commit on main whose message holds a carriage return.
    const auto a_on_both_cr_message = [](const GitRepo& r) {
        a_on_both(r);
        r.git({"commit", "-q", "--allow-empty", "-m", "cr\rhere"});
    };
    // ... and a file whose name ends in a carriage return.
    const auto a_on_both_cr_names = [a_on_both_cr_message](const GitRepo& r) {
        a_on_both_cr_message(r);
        r.commit_file("p\r", "p\n", "add p");
    };
    // a_on_both with a blob whose id starts with the four hex digits side~1's starts with.
    const auto a_on_both_shared_prefix = [](const GitRepo& r) {
        a_on_both(r);
        const std::string prefix = r.git({"rev-parse", "side~1"}).substr(0, 4);
        for (unsigned i = 0;; ++i) {
            const std::string text = "blob " + std::to_string(i) + "\n";
            git_oid id{};
            ASSERT_EQ(git_odb_hash(&id, text.data(), text.size(), GIT_OBJECT_BLOB), 0);
            if (!oid_hex(&id).starts_with(prefix)) continue;
            r.write("blob", text);
            r.git({"hash-object", "-w", "blob"});
            fs::remove(r.path() / "blob");
            return;
        }
    };
    // a_on_both with refnames git warns about: "x" a tag of side~1 and a branch at side, a branch
    // at side named by side~1's short id, and one at side~1 named by side's whole id.
    const auto a_on_both_warned_names = [](const GitRepo& r) {
        a_on_both(r);
        r.git({"tag", "x", "side~1"});
        r.git({"branch", "x", "side"});
        r.git({"branch", r.git({"rev-parse", "--short=7", "side~1"}).substr(0, 7), "side"});
        r.git({"branch", r.git({"rev-parse", "side"}).substr(0, 40), "side~1"});
    };
    // The side edits a, then f; main edits both too: a sequence stops on a, and its next step
    // merges f by the attributes the resolution holds.
    const auto a_then_f = [](const GitRepo& r) {
        r.write("a", "a\n");
        r.write("f", "1\n2\n3\n");
        r.git({"add", "-A"});
        r.git({"commit", "-qm", "base"});
        r.git({"checkout", "-qb", "side"});
        r.commit_file("a", "a side\n", "edit a on side");
        r.commit_file("f", "1\nT\n3\n", "edit f on side");
        r.git({"checkout", "-q", "main"});
        r.commit_file("a", "a main\n", "edit a on main");
        r.commit_file("f", "1\nM\n3\n", "edit f on main");
    };
    // a_then_f with a commit on the side between its two marking f unmergeable: a sequence stops
    // on a, and once carried on its next step brings the attributes the one after merges f by.
    const auto a_attributes_f = [](const GitRepo& r) {
        r.write("a", "a\n");
        r.write("f", "1\n2\n3\n");
        r.git({"add", "-A"});
        r.git({"commit", "-qm", "base"});
        r.git({"checkout", "-qb", "side"});
        r.commit_file("a", "a side\n", "edit a on side");
        r.commit_file(".gitattributes", "f -merge\n", "f merges as binary");
        r.commit_file("f", "1\nT\n3\n", "edit f on side");
        r.git({"checkout", "-q", "main"});
        r.commit_file("a", "a main\n", "edit a on main");
        r.commit_file("f", "1\nM\n3\n", "edit f on main");
    };
    // The conflict in a, which a sparse checkout leaves out, written out by the stop.
    const auto sparse = [](const GitRepo& r) {
        a_on_both(r);
        r.git({"sparse-checkout", "set", "--no-cone", "/b"});
    };
    // The conflict in a beside a folder a sparse index keeps folded around it.
    const auto sparse_index = [](const GitRepo& r) {
        a_on_both(r);
        r.commit_file("out/y", "y\n", "add out/y");
        r.git({"sparse-checkout", "set", "--cone", "--sparse-index", "in"});
    };
    // a_on_both with a checked-out submodule added on main.
    const auto a_on_both_and_submodule = [](const GitRepo& r) {
        a_on_both(r);
        add_checked_out_submodule(r);
    };
    // a_on_both with a branch "planted" off side~3 whose tree holds a link h to the hooks beside a
    // folder h holding a post-checkout hook, and a branch "lib" off main adding a submodule (a
    // gitlink alone); neither is checked out.
    const auto planted_and_lib = [](const GitRepo& r) {
        a_on_both(r);
        const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
        const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
        const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\th\n040000 tree " + sub +
                                                 "\th\n" + r.git({"ls-tree", "side~2"}));
        r.git({"branch", "planted", trimmed(r.git({"commit-tree", top, "-p", "side~3", "-m", "planted"}))});
        const std::string with_lib =
            tree_from(r, r.git({"ls-tree", "main"}) + "160000 commit " + trimmed(r.git({"rev-parse", "main"})) + "\tlib\n");
        r.git({"branch", "lib", trimmed(r.git({"commit-tree", with_lib, "-p", "main", "-m", "lib"}))});
    };
    // a_on_both_with_submodule, the submodule's checkout then moved as `move` moves it (before the
    // stop, which leaves it there).
    const auto with_submodule = [](std::function<void(const GitRepo& sub)> move) {
        return [move](const GitRepo& r) {
            const GitRepo sub = a_on_both_with_submodule(r);
            if (move) move(sub);
        };
    };
    const auto sub_elsewhere = with_submodule([](const GitRepo& sub) { sub.git({"checkout", "-q", "--detach", "HEAD~1"}); });
    // Main records a commit of the submodule holding a link h to the superproject's hooks and a
    // folder h holding a post-checkout hook, the submodule checked out at s1.
    const auto sub_recorded_hostile = [](const GitRepo& r) {
        const GitRepo sub = a_on_both_with_submodule(r);
        const GitRepo src(r.path().parent_path() / "subsrc", GitRepo::Existing{});
        const std::string hook = hashed(src, "#!/bin/sh\necho planted > planted\n");
        const std::string top =
            tree_from(src, trimmed(src.git({"ls-tree", "HEAD"})) + "\n120000 blob " + hashed(src, "../.git/hooks") +
                               "\th\n040000 tree " + tree_from(src, "100755 blob " + hook + "\tpost-checkout\n") + "\th\n");
        src.git({"branch", "planted", trimmed(src.git({"commit-tree", top, "-p", "HEAD", "-m", "planted"}))});
        sub.git({"fetch", "-q", "origin", "planted"});
        sub.git({"checkout", "-q", "--detach", "HEAD~1"});
        r.git({"update-index", "--cacheinfo", "160000," + trimmed(src.git({"rev-parse", "planted"})) + ",sub"});
        r.git({"commit", "-qm", "sub planted"});
    };
    // A branch "moved" off main recording the submodule at s1: picked first, its step changes the
    // record the sequence's abort goes back from.
    const auto sub_moved_by_a_step = [](const GitRepo& r) {
        const GitRepo sub = a_on_both_with_submodule(r);
        r.git({"update-index", "--cacheinfo", "160000," + trimmed(sub.git({"rev-parse", "HEAD~1"})) + ",sub"});
        r.git({"branch", "moved", trimmed(r.git({"commit-tree", trimmed(r.git({"write-tree"})), "-p", "HEAD", "-m", "moved"}))});
        r.git({"reset", "-q"});
    };
    // sub_moved_by_a_step, the submodule then checked out at s1, the record the step leaves.
    const auto sub_moved_and_checked_out = [&](const GitRepo& r) {
        sub_moved_by_a_step(r);
        in(r.path() / "sub", {"checkout", "-q", "--detach", "HEAD~1"});
    };
    // sub_recorded_hostile with a branch "moved" off main recording s1, where the submodule is.
    const auto sub_moved_from_hostile = [&](const GitRepo& r) {
        sub_recorded_hostile(r);
        const GitRepo sub(r.path() / "sub", GitRepo::Existing{});
        r.git({"update-index", "--cacheinfo", "160000," + trimmed(sub.git({"rev-parse", "HEAD"})) + ",sub"});
        r.git({"branch", "moved", trimmed(r.git({"commit-tree", trimmed(r.git({"write-tree"})), "-p", "HEAD", "-m", "moved"}))});
        r.git({"reset", "-q"});
    };
    const struct {
        std::string name;
        std::function<void(const GitRepo&)> prepare;
        std::vector<std::string> args, then;
        bool then_by_us = false;  // `then` through the program, else git's own command
        std::string edited = "";  // a file edited after the stop
        bool resolved = true;     // before a continue, the conflict resolved and added
        int stopped = 1;          // the exit status of `args`; -1: git's own stop
        std::string resolution = "resolved\n";  // what the resolved "a" holds
        std::string todo = "";                   // the sequencer's to-do as rewritten after the stop
        std::string also = "";                   // another file given the resolution too
        // What `then` through the program asks of git; "left to git" where it is git's alone.
        std::string to_git = "";
        std::string configured = "";  // a setting ("key=value") made in both copies after the stop
    } cases[] = {
        {"a pick resolved and continued", a_on_both, {"cherry-pick", "side~2"}, {"cherry-pick", "--continue"}},
        {"a pick recording its origin, resolved and committed", a_on_both, {"cherry-pick", "-x", "side~2"},
         {"commit", "--no-edit", "-q"}},
        {"a pick skipped", a_on_both, {"cherry-pick", "side~2"}, {"cherry-pick", "--skip"}},
        {"a pick aborted by git", a_on_both, {"cherry-pick", "side~2"}, abort},
        {"a sequence resolved and continued", a_on_both, sequence, {"cherry-pick", "--continue"}},
        {"a sequence skipped on", a_on_both, sequence, {"cherry-pick", "--skip"}},
        {"a sequence aborted by git", a_on_both, sequence, abort},
        {"a pick in a sparse checkout resolved and continued", sparse, {"cherry-pick", "side~2"}, cont},
        {"a pick in a sparse checkout skipped", sparse, {"cherry-pick", "side~2"}, {"cherry-pick", "--skip"}},
        {"a pick in a sparse checkout aborted by git", sparse, {"cherry-pick", "side~2"}, abort},
        {"a sequence in a sparse checkout resolved and continued", sparse, sequence, cont},
        {"a sequence in a sparse checkout skipped on", sparse, sequence, {"cherry-pick", "--skip"}},
        {"a sequence in a sparse checkout aborted by git", sparse, sequence, abort},
        {"a pick in a sparse index resolved and continued", sparse_index, {"cherry-pick", "side~2"}, cont},
        {"a pick in a sparse index aborted by git", sparse_index, {"cherry-pick", "side~2"}, abort},
        {"a sequence in a sparse index resolved and continued", sparse_index, sequence, cont},
        {"a sequence in a sparse index skipped on", sparse_index, sequence, {"cherry-pick", "--skip"}},
        {"a sequence in a sparse index aborted by git", sparse_index, sequence, abort},
        {"a revert in a sparse index aborted by git",
         [&](const GitRepo& r) {
             reverts(r);
             r.commit_file("out/y", "y\n", "add out/y");
             r.git({"sparse-checkout", "set", "--cone", "--sparse-index", "in"});
         },
         {"revert", "--no-edit", "side~2"}, revert_abort},
        // The program's own: a file the stop wrote out, resolved and added, is taken away again
        // by the next step's checkout, and stays where no step follows.
        {"a pick in a sparse checkout continued through the program", sparse, {"cherry-pick", "side~2"}, cont, true},
        {"a pick in a sparse checkout skipped through the program", sparse, {"cherry-pick", "side~2"},
         {"cherry-pick", "--skip"}, true},
        {"a pick in a sparse checkout aborted through the program", sparse, {"cherry-pick", "side~2"}, abort, true},
        {"a sequence in a sparse checkout continued through the program", sparse, sequence, cont, true},
        {"a sequence in a sparse checkout skipped on through the program", sparse, sequence, {"cherry-pick", "--skip"},
         true},
        {"a sequence in a sparse checkout aborted through the program", sparse, sequence, abort, true},
        {"a sequence in a sparse checkout stopped by git, continued through the program", sparse, sequence, cont, true,
         "", true, -1},
        // The file written out and added conflicts again on the very next step, whose checkout
        // leaves it missing: git's own continue goes on once the stopped step is committed.
        {"a sequence in a sparse checkout continued onto a step that conflicts again in the file written out",
         [&](const GitRepo& r) {
             twice(r);
             r.git({"sparse-checkout", "set", "--no-cone", "/b"});
         },
         sequence, cont, true, "", true, 1, "resolved\n", "", "", "cherry-pick --continue\n"},
        {"a sequence in a sparse checkout continued onto a later step that conflicts again",
         [&](const GitRepo& r) {
             twice(r);
             r.git({"sparse-checkout", "set", "--no-cone", "/b"});
         },
         {"cherry-pick", "side~2", "side~1", "side"}, cont, true},
        {"a sequence in a sparse checkout skipped onto a step that conflicts again",
         [&](const GitRepo& r) {
             twice(r);
             r.git({"sparse-checkout", "set", "--no-cone", "/b"});
         },
         sequence, {"cherry-pick", "--skip"}, true},
        {"a remembered pick in a sparse checkout continued by git",
         [&](const GitRepo& r) {
             sparse(r);
             r.git({"config", "rerere.enabled", "true"});
         },
         {"cherry-pick", "side~2"}, cont},
        // The work tree holds the resolution's .gitattributes, which git's next step merges by too.
        {"a sequence resolved with attributes marking the next step's file unmergeable, continued through the program",
         a_then_f, {"cherry-pick", "side~1", "side"}, cont, true, "", true, 1, "f -merge\n", "", ".gitattributes"},
        {"a sequence resolved and continued, its next step bringing the attributes the one after merges by",
         a_attributes_f, {"cherry-pick", "side~2", "side~1", "side"}, cont, true},
        {"a revert resolved and continued", reverts, {"revert", "side~2"}, {"revert", "--continue"}},
        {"a sequence of reverts resolved and continued", reverts, revert_sequence, {"revert", "--continue"}},
        {"a sequence of reverts aborted by git", reverts, revert_sequence, revert_abort},
        {"a pick aborted", a_on_both, {"cherry-pick", "side~2"}, abort, true},
        {"a pick aborted, an edit it left alone kept", a_on_both, {"cherry-pick", "side~2"}, abort, true, "b"},
        {"a pick aborted, its conflicted file edited", a_on_both, {"cherry-pick", "side~2"}, abort, true, "a"},
        {"a pick skipped through the program", a_on_both, {"cherry-pick", "side~2"}, {"cherry-pick", "--skip"}, true},
        {"a pick skipped, an edit to a file it added in the way", conflict_and_clean, {"cherry-pick", "side"},
         {"cherry-pick", "--skip"}, true, "g"},
        {"a revert without a commit skipped", reverts, {"revert", "-n", "side~2"}, {"revert", "--skip"}, true},
        {"a pick aborted, an edit to a file it added in the way", conflict_and_clean, {"cherry-pick", "side"}, abort, true,
         "g"},
        {"a sequence aborted", a_on_both, sequence, abort, true},
        {"a sequence aborted, an edit to a file it committed in the way", a_on_both, sequence, abort, true, "c"},
        {"a revert without a commit aborted", reverts, {"revert", "-n", "side~2"}, revert_abort, true},
        {"a sequence of reverts aborted", reverts, revert_sequence, revert_abort, true},
        {"a pick continued through the program", a_on_both, {"cherry-pick", "side~2"}, cont, true},
        {"a pick recording its origin, continued through the program", a_on_both, {"cherry-pick", "-x", "side~2"},
         cont, true},
        {"a pick continued with its conflict left", a_on_both, {"cherry-pick", "side~2"}, cont, true, "", false},
        {"a pick continued with its conflict left and a file edited", a_on_both, {"cherry-pick", "side~2"}, cont,
         true, "b", false},
        {"a sequence continued to its end through the program", a_on_both, sequence, cont, true},
        {"a sequence continued without an editor", a_on_both, sequence, {"cherry-pick", "--no-edit", "--continue"},
         true},
        {"a sequence continued with its conflict left", a_on_both, sequence, cont, true, "", false},
        {"a sequence continued onto a step that conflicts again", twice, sequence, cont, true},
        {"a sequence recording its origin continued onto a conflict", twice,
         {"cherry-pick", "-x", "side~2", "side~1", "side"}, cont, true},
        {"a sequence skipped on through the program", a_on_both, sequence, {"cherry-pick", "--skip"}, true},
        {"a sequence skipped onto a step that conflicts again", twice, sequence, {"cherry-pick", "--skip"}, true},
        {"a sequence skipped, an edit in the way of the reset", a_on_both, sequence, {"cherry-pick", "--skip"}, true,
         "a", false},
        {"a revert continued through the program", reverts, {"revert", "side~2"}, {"revert", "--continue"}, true},
        {"a sequence of reverts continued through the program", reverts, revert_sequence, {"revert", "--continue"},
         true},
        {"a sequence of reverts skipped on through the program", reverts, revert_sequence, {"revert", "--skip"}, true},
        {"a sequence stopped by git continued through the program", a_on_both, sequence, cont, true, "", true, -1},
        {"a sequence stopped by git skipped through the program", twice, sequence, {"cherry-pick", "--skip"}, true, "",
         true, -1},
        // A step that brought nothing, stopped by the program (or by git) with nothing to commit.
        {"an empty pick continued by git", already_there, {"cherry-pick", "side~1"}, cont, false, "", false},
        {"an empty pick skipped by git", already_there, {"cherry-pick", "side~1"}, {"cherry-pick", "--skip"}},
        {"an empty pick in a sparse checkout committed by git as it advises",
         [](const GitRepo& r) {
             already_there(r);
             r.git({"sparse-checkout", "set", "--no-cone", "/b"});
         },
         {"cherry-pick", "side~1"}, {"commit", "-q", "--allow-empty", "--no-edit"}, false, "", false},
        {"an empty step of a sequence in a sparse checkout skipped by git",
         [](const GitRepo& r) {
             already_there(r);
             r.git({"sparse-checkout", "set", "--no-cone", "/b"});
         },
         sequence, {"cherry-pick", "--skip"}},
        {"an empty pick committed by git as it advises", already_there, {"cherry-pick", "side~1"},
         {"commit", "-q", "--allow-empty", "--no-edit"}, false, "", false},
        {"an empty pick continued through the program", already_there, {"cherry-pick", "side~1"}, cont, true, "", false},
        {"an empty pick continued through the program, a file edited", already_there, {"cherry-pick", "side~1"}, cont,
         true, "b", false},
        {"an empty pick skipped through the program", already_there, {"cherry-pick", "side~1"},
         {"cherry-pick", "--skip"}, true},
        {"an empty pick aborted through the program", already_there, {"cherry-pick", "side~1"}, abort, true},
        {"an empty step of a sequence continued by git", already_there, sequence, cont, false, "", false},
        {"an empty step of a sequence skipped by git", already_there, sequence, {"cherry-pick", "--skip"}},
        {"an empty step of a sequence continued through the program", already_there, sequence, cont, true, "", false},
        {"an empty step of a sequence skipped through the program", already_there, sequence, {"cherry-pick", "--skip"},
         true},
        {"an empty step of a sequence aborted through the program", already_there, sequence, abort, true},
        {"an empty step of a sequence aborted by git", already_there, sequence, abort},
        {"an empty step allowing empty commits skipped onto one that starts empty", already_there,
         {"cherry-pick", "--allow-empty", "side~2", "side~1", "hollow"}, {"cherry-pick", "--skip"}, true},
        {"an empty step skipped onto another", already_there, {"cherry-pick", "side~1", "hollow"},
         {"cherry-pick", "--skip"}, true},
        {"an empty revert of a sequence continued through the program", taken_back,
         {"revert", "--no-edit", "side", "side~1", "side~2"}, {"revert", "--continue"}, true, "", false},
        {"an empty revert of a sequence skipped through the program", taken_back,
         {"revert", "--no-edit", "side", "side~1", "side~2"}, {"revert", "--skip"}, true},
        {"an empty revert of a sequence aborted through the program", taken_back,
         {"revert", "--no-edit", "side", "side~1", "side~2"}, revert_abort, true},
        {"an empty last revert of a sequence continued through the program", taken_back,
         {"revert", "--no-edit", "side", "side~1"}, {"revert", "--continue"}, true, "", false},
        {"an empty step of a sequence stopped by git continued through the program", already_there, sequence, cont, true,
         "", false, -1},
        {"an empty step of a sequence stopped by git skipped through the program", already_there, sequence,
         {"cherry-pick", "--skip"}, true, "", true, -1},
        // A conflict resolved to what HEAD already holds: nothing is left to commit.
        {"a pick resolved to HEAD's side, continued through the program", a_on_both, {"cherry-pick", "side~2"}, cont,
         true, "", true, 1, "a1\na2 main\na3\n"},
        {"a sequence resolved to HEAD's side, continued through the program", a_on_both, sequence, cont, true, "", true,
         1, "a1\na2 main\na3\n"},
        {"a revert resolved to HEAD's side, continued through the program", reverts, {"revert", "side~2"},
         {"revert", "--continue"}, true, "", true, 1, "a1\na2 again\na3\n"},
        {"a sequence of reverts resolved to HEAD's side, continued through the program", reverts, revert_sequence,
         {"revert", "--continue"}, true, "", true, 1, "a1\na2 again\na3\n"},
        {"a pick resolved to HEAD's side, continued by git", a_on_both, {"cherry-pick", "side~2"}, cont, false, "", true,
         1, "a1\na2 main\na3\n"},
        // With rerere: the program's stop records the preimage, and the commit of the resolution
        // records it as git's does, whoever makes that commit or made the stop.
        {"a remembered pick continued through the program", a_on_both_remembered, {"cherry-pick", "side~2"}, cont, true},
        {"a remembered pick continued by git", a_on_both_remembered, {"cherry-pick", "side~2"}, cont},
        {"a remembered pick committed by git", a_on_both_remembered, {"cherry-pick", "side~2"},
         {"commit", "--no-edit", "-q"}},
        {"a remembered pick stopped by git, continued through the program", a_on_both_remembered,
         {"cherry-pick", "side~2"}, cont, true, "", true, -1},
        {"a remembered pick skipped through the program", a_on_both_remembered, {"cherry-pick", "side~2"},
         {"cherry-pick", "--skip"}, true},
        {"a remembered pick aborted through the program", a_on_both_remembered, {"cherry-pick", "side~2"}, abort, true},
        {"a remembered sequence continued onto a step that conflicts again",
         [&](const GitRepo& r) {
             twice(r);
             r.git({"config", "rerere.enabled", "true"});
         },
         {"cherry-pick", "side~2", "side~1", "side"}, cont, true},
        {"a remembered sequence skipped onto a step that conflicts again",
         [&](const GitRepo& r) {
             twice(r);
             r.git({"config", "rerere.enabled", "true"});
         },
         {"cherry-pick", "side~2", "side~1", "side"}, {"cherry-pick", "--skip"}, true},
        {"a remembered sequence continued to its end through the program", a_on_both_remembered, sequence, cont, true},
        {"a remembered revert continued through the program",
         [&](const GitRepo& r) {
             reverts(r);
             r.git({"config", "rerere.enabled", "true"});
         },
         {"revert", "side~2"}, {"revert", "--continue"}, true},
        {"a replayed resolution continued through the program", resolution_recorded, {"cherry-pick", "side~2"}, cont,
         true},
        {"a conflict recorded as a variant, continued through the program", resolution_recorded_next_line_moved,
         {"cherry-pick", "again"}, cont, true},
        {"a conflict recorded as a variant, continued by git", resolution_recorded_next_line_moved,
         {"cherry-pick", "again"}, cont},
        {"a conflict recorded as a variant by git, continued through the program", resolution_recorded_next_line_moved,
         {"cherry-pick", "again"}, cont, true, "", true, -1},
        {"a conflict recorded as a variant, aborted through the program", resolution_recorded_next_line_moved,
         {"cherry-pick", "again"}, abort, true},
        {"a resolution merged into a file changed around it, continued through the program",
         resolution_recorded_top_moved, {"cherry-pick", "side"}, cont, true},
        {"one conflict in two files recorded as variants, continued by git", one_conflict_in_two_files,
         {"cherry-pick", "side"}, cont},
        {"one conflict in two files recorded as variants, skipped by git", one_conflict_in_two_files,
         {"cherry-pick", "side"}, {"cherry-pick", "--skip"}},
        {"one conflict in two files recorded as variants, aborted through the program", one_conflict_in_two_files,
         {"cherry-pick", "side"}, abort, true},
        {"one conflict in two files recorded as variants, skipped through the program", one_conflict_in_two_files,
         {"cherry-pick", "side"}, {"cherry-pick", "--skip"}, true},
        {"one conflict in two files recorded as variants, both resolved, continued through the program",
         one_conflict_in_two_files, {"cherry-pick", "side"}, cont, true, "", true, 1, "resolved\n", "", "e"},
        // Added with its markers still in (one side edited): no resolution, the preimage taken
        // anew and the record kept.
        {"a remembered pick continued through the program with its markers added", a_on_both_remembered,
         {"cherry-pick", "side~2"}, cont, true, "", true, 1,
         "a1\n<<<<<<< HEAD\na2 main\n=======\na2 side edited\n>>>>>>> side\na3\n"},
        // With more steps after it, the record kept goes on in MERGE_RR past steps that apply
        // cleanly.
        {"a remembered sequence continued to its end through the program with its markers added",
         a_on_both_remembered, sequence, cont, true, "", true, 1,
         "a1\n<<<<<<< HEAD\na2 main\n=======\na2 side edited\n>>>>>>> side\na3\n"},
        // Two paths of one conflict id, the first left with its markers: its preimage taken anew
        // (no variant resolved yet when git's rerere meets it), the other's resolution recorded.
        {"one conflict in two files recorded as variants, the first left with its markers, continued through the program",
         one_conflict_in_two_files, {"cherry-pick", "side"}, cont, true, "e", true, 1,
         "a1\n<<<<<<< HEAD\na2 main\n=======\na2 side\n>>>>>>> side\na3\n"},
        // The record kept goes into the next step's stop, which records its preimage again.
        {"a remembered sequence continued through the program with its markers added, onto a step that conflicts again",
         [&](const GitRepo& r) {
             twice(r);
             r.git({"config", "rerere.enabled", "true"});
         },
         {"cherry-pick", "side~2", "side~1", "side"}, cont, true, "", true, 1,
         "a1\n<<<<<<< HEAD\na2 main\n=======\na2 side edited\n>>>>>>> side\na3\n"},
        // The program's stop carried an earlier one's records (a's resolution recorded there): git's
        // commit records what is left.
        {"a pick without a commit carrying an earlier stop's records, committed by git",
         [](const GitRepo& r) {
             picked_without_commit_then_c_on_main(r);
             r.write("a", "a1\na2 resolved\na3\n");
             r.git({"add", "a"});
         },
         {"cherry-pick", "-n", "side~1"}, {"commit", "-q", "-m", "both"}, false, "", true, 1, "resolved\n", "", "c"},
        {"a pick without a commit carrying an earlier stop's record added with its markers, committed by git",
         [](const GitRepo& r) {
             picked_without_commit_then_c_on_main(r);
             r.git({"add", "a"});
         },
         {"cherry-pick", "-n", "side~1"}, {"commit", "-q", "-m", "both"}, false, "", true, 1, "resolved\n", "", "c"},
        // A to-do edited after the stop: the spellings git reads as picks are carried out, a line git
        // will not carry out in the sequence refuses its continue before anything is written.
        {"a sequence whose to-do is respelled, continued through the program", a_on_both, sequence, cont, true, "", true,
         1, "resolved\n", "p side~2\n  pick\tside   add d\n"},
        {"a sequence whose to-do holds a comment, continued through the program", a_on_both, sequence, cont, true, "",
         true, 1, "resolved\n", "pick side~2 edit a\n# why\npick side add d\n"},
        {"a sequence whose to-do holds a revert, continued through the program", a_on_both, sequence, cont, true, "",
         true, 1, "resolved\n", "pick side~2 edit a\nrevert side add d\n"},
        {"a sequence of reverts whose to-do holds a blank line, continued through the program", reverts,
         revert_sequence, {"revert", "--continue"}, true, "", true, 1, "resolved\n", "revert side~2\n\nrevert side\n"},
        // Every command of git's to-do is read in a sequence's, and refused there: the continue
        // refuses before anything is written, the skip once the stopped step is reset away.
        {"a sequence whose to-do holds an exec, continued through the program", a_on_both, sequence, cont, true, "",
         true, 1, "resolved\n", "pick side~2 edit a\nexec echo ran > ran\npick side add d\n"},
        {"a sequence whose to-do holds an edit, a break and a drop, continued through the program", a_on_both, sequence,
         cont, true, "", true, 1, "resolved\n", "pick side~2 edit a\ne side~1\nbreak\nd side\n"},
        {"a sequence whose to-do holds a label, a reset and an update-ref, continued through the program", a_on_both,
         sequence, cont, true, "", true, 1, "resolved\n", "pick side~2\nl here\nt here\nu refs/heads/x\r\npick side\n"},
        {"a sequence whose to-do holds an exec, skipped through the program", a_on_both, sequence,
         {"cherry-pick", "--skip"}, true, "", true, 1, "resolved\n", "pick side~2 edit a\nx echo ran > ran\npick side\n"},
        {"a sequence whose to-do holds a reword and a squash, skipped through the program", a_on_both, sequence,
         {"cherry-pick", "--skip"}, true, "", true, 1, "resolved\n", "pick side~2\nreword side~1\ns side\n"},
        {"a sequence of reverts whose to-do holds a fixup, skipped through the program", reverts, revert_sequence,
         {"revert", "--skip"}, true, "", true, 1, "resolved\n", "revert side~2\nfixup side~1\nrevert side\n"},
        {"a sequence whose to-do holds an exec, skipped by git from the program's stop", a_on_both, sequence,
         {"cherry-pick", "--skip"}, false, "", true, 1, "resolved\n", "pick side~2 edit a\nexec echo ran > ran\n"},
        {"a sequence whose to-do holds a comment, continued by git from the program's stop", a_on_both, sequence, cont,
         false, "", true, 1, "resolved\n", "pick side~2 edit a\n# why\npick side add d\n"},
        // Lines git cannot read at all (an unknown command, one missing its arguments or given
        // some it takes none of, a fold with nothing before it) are refused in git's words; a
        // merge and a fold with -C or -c are read, then refused as other commands are.
        {"a sequence whose to-do holds lines git cannot read, continued through the program", a_on_both, sequence, cont,
         true, "", true, 1, "resolved\n", "pick side~2 edit a\nbogus x\npick\nbreak now\nnoop x\nexec\npick side\n"},
        {"a sequence whose to-do holds lines git cannot read, skipped through the program", a_on_both, sequence,
         {"cherry-pick", "--skip"}, true, "", true, 1, "resolved\n", "pick side~2\n  b  \nnoop\t1\r\nmerge\n"},
        {"a sequence of reverts whose to-do holds a line git cannot read, continued through the program", reverts,
         revert_sequence, {"revert", "--continue"}, true, "", true, 1, "resolved\n", "revert side~2\nrevert\n"},
        {"a sequence whose to-do starts with a fold, continued through the program", a_on_both, sequence, cont, true, "",
         true, 1, "resolved\n", "# why\ndrop side~2\nnope\nfixup side~1\nbogus\npick side\n"},
        {"a sequence whose to-do holds merges, continued through the program", a_on_both, sequence, cont, true, "", true,
         1, "resolved\n", "pick side~2\nmerge -C side~1 here # a merge\nm there\npick side\n"},
        {"a sequence whose to-do holds folds with -C and -c, skipped through the program", a_on_both, sequence,
         {"cherry-pick", "--skip"}, true, "", true, 1, "resolved\n", "pick side~2\nfixup -C side~1\nf -cside\n"},
        {"a sequence whose to-do holds a line git cannot read, skipped by git from the program's stop", a_on_both,
         sequence, {"cherry-pick", "--skip"}, false, "", true, 1, "resolved\n", "pick side~2\nbogus\n"},
        // Commits git cannot find (no such name, a blob, a tree, a full id of no object, a fold
        // naming nothing) are lines it cannot read, in its words; among picks alone too, refused
        // before the stopped step is committed.
        {"a sequence whose to-do names commits git cannot read, continued through the program", a_on_both, sequence,
         cont, true, "", true, 1, "resolved\n",
         "pick side~2\npick nosuch\npick HEAD:a\np side^{tree}\npick 1234567890123456789012345678901234567890\n"
         "fixup -C\npick side~9\npick side\n"},
        // Tags are peeled down to what they hold, through a tag of a tag too.
        {"a sequence whose to-do names tags of a blob and of a commit, continued through the program", tagged,
         sequence, cont, true, "", true, 1, "resolved\n", "pick side~2\npick t-commit\npick t-blob\npick t-tag\n"},
        {"a sequence whose to-do names a tag of a commit, continued through the program", tagged, sequence, cont, true,
         "", true, 1, "resolved\n", "pick side~2\npick t-commit\n"},
        {"a sequence whose to-do names commits git cannot read, skipped through the program", a_on_both, sequence,
         {"cherry-pick", "--skip"}, true, "", true, 1, "resolved\n", "pick side~2\npick HEAD:nothing\npick side\n"},
        {"a sequence whose picks name a commit git cannot read, continued through the program", a_on_both, sequence,
         cont, true, "", true, 1, "resolved\n", "pick side~2\npick side~1\npick nosuch\n"},
        {"a sequence of reverts naming a commit git cannot read, continued through the program", reverts,
         revert_sequence, {"revert", "--continue"}, true, "", true, 1, "resolved\n", "revert side~2\nrevert nosuch\n"},
        {"a sequence whose to-do names a commit git cannot read, continued by git from the program's stop", a_on_both,
         sequence, cont, false, "", true, 1, "resolved\n", "pick side~2\npick nosuch\n"},
        // Carriage returns: one ending a line is not read, but for a name it ends, which it joins;
        // one within a line is shown as git shows it; a line of blanks and one is a comment. A
        // command's word needs nothing after it, its letter a blank, a carriage return or the end.
        {"a sequence whose to-do ends its lines with carriage returns, continued through the program", a_on_both,
         sequence, cont, true, "", true, 1, "resolved\n", "pick side~2 edit a\r\npick side add\rd\r\n"},
        {"a sequence whose to-do holds carriage returns after and within names, continued through the program",
         a_on_both, sequence, cont, true, "", true, 1, "resolved\n",
         "pick side~2\r\npick side\r\npick sid\re add d\r\np\rside\npickx side\nbreakfast\r\n"},
        // A carriage return in a search of the commits' messages may find one, in a path name
        // a file, in a reflog entry read a date.
        {"a sequence whose to-do searches for a message with a carriage return, continued through the program",
         a_on_both_cr_message, sequence, cont, true, "", true, 1, "resolved\n",
         "pick side~2\npick HEAD^{/cr\rhere}\nfixup -C\r\n"},
        {"a sequence whose to-do picks a search with a carriage return, continued through the program",
         a_on_both_cr_message, sequence, cont, true, "", true, 1, "resolved\n",
         "pick side~2\npick HEAD^{/cr\rhere}\npick side^{/add\rd}\n"},
        {"a sequence whose to-do names paths holding carriage returns, continued through the program",
         a_on_both_cr_names, sequence, cont, true, "", true, 1, "resolved\n",
         "pick side~2\npick HEAD:p\r\npick HEAD:p\rq\npick HEAD:\r\npick side~1\n"},
        {"a sequence whose to-do names a reflog entry by a date with a carriage return, continued through the program",
         a_on_both, sequence, cont, true, "", true, 1, "resolved\n", "pick side~2\npick main@{2100-01-01\r}~1\n"},
        {"a sequence whose to-do names HEAD by a date with a carriage return, skipped through the program", a_on_both,
         sequence, {"cherry-pick", "--skip"}, true, "", true, 1, "resolved\n",
         "pick side~2\npick HEAD@{2100-01-01\r}~2\n"},
        // git warns of a date before the reflog begins, and takes its first entry (a root commit
        // here: git's to pick, the stopped step left to it too), and gives up on the to-do at an
        // entry past its end.
        {"a sequence whose to-do names a reflog entry before the reflog, continued through the program",
         [](const GitRepo& r) {
             a_on_both(r);
             r.git({"branch", "later", "side~1"});
         },
         sequence, cont, true, "", true, 1, "resolved\n", "pick side~2\npick later@{1979-01-01\r}\npick side\n"},
        {"a sequence whose to-do names a root commit by a reflog entry before the reflog, continued by git", a_on_both,
         sequence, cont, true, "", true, 1, "resolved\n", "pick side~2\npick main@{1979-01-01\r}\n", "", "left to git"},
        {"a sequence whose to-do names a reflog entry past its end, continued through the program", a_on_both,
         sequence, cont, true, "", true, 1, "resolved\n", "pick side~2\nbogus\npick x~0\npick main@{99}\npick side\n"},
        {"a sequence whose to-do names a reflog entry past its end, skipped through the program", a_on_both, sequence,
         {"cherry-pick", "--skip"}, true, "", true, 1, "resolved\n", "pick side~2\npick HEAD@{99}\nbogus\n"},
        // An abbreviated id several objects share is one git cannot read, in its words with the
        // candidates; a refname git warns about is read as git reads it (a tag before a branch, a
        // ref before an abbreviated id, a whole id before a ref), its warnings said on each line.
        {"a sequence whose to-do names an abbreviated id a blob shares, continued through the program",
         a_on_both_shared_prefix, sequence, cont, true, "", true, 1, "resolved\n",
         "pick side~2\npick @[side~1:4]\npick side\n"},
        {"a sequence whose to-do names an abbreviated id a blob shares, skipped through the program",
         a_on_both_shared_prefix, sequence, {"cherry-pick", "--skip"}, true, "", true, 1, "resolved\n",
         "pick side~2\npick @[side~1:4]~0\npick @[side~1:4]\n"},
        {"a sequence whose to-do names refnames git warns about, continued through the program",
         a_on_both_warned_names, sequence, cont, true, "", true, 1, "resolved\n",
         "pick side~2\npick x\npick @[side~1:7]\n"},
        {"a sequence whose to-do names a refname of a whole id, continued through the program", a_on_both_warned_names,
         sequence, cont, true, "", true, 1, "resolved\n", "pick side~2\npick @[side]\n"},
        {"a sequence whose to-do names refnames git warns about twice, skipped through the program",
         a_on_both_warned_names, sequence, {"cherry-pick", "--skip"}, true, "", true, 1, "resolved\n",
         "pick side~2\npick x~0\nbogus\npick x\n"},
        {"a sequence whose to-do names a refname git warns about, continued by git from the program's stop",
         a_on_both_warned_names, sequence, cont, false, "", true, 1, "resolved\n", "pick side~2\npick x\n"},
        {"a sequence whose to-do names a search that finds no commit and merges without labels, continued through the "
         "program",
         a_on_both, sequence, cont, true, "", true, 1, "resolved\n",
         "pick side~2\npick side^{/nothing like it}\nmerge -C side~1\nfixup -c \r\npick side^{/add d}\n"},
        {"a sequence whose to-do holds a line of blanks and a carriage return, continued through the program",
         a_on_both, sequence, cont, true, "", true, 1, "resolved\n", "pick side~2\n \r x\npick side\n"},
        {"a sequence whose to-do holds carriage returns after names, skipped through the program", a_on_both,
         sequence, {"cherry-pick", "--skip"}, true, "", true, 1, "resolved\n", "pick side~2\r\npick side~1\r\n"},
        // A NUL ends the to-do git reads; what follows stays in the file.
        {"a sequence whose to-do holds a NUL, continued through the program", a_on_both, sequence, cont, true, "", true,
         1, "resolved\n", "pick side~2\npick side add d\0junk\nbogus\n"s},
        {"a sequence whose to-do holds a NUL after a line git cannot read, continued through the program", a_on_both,
         sequence, cont, true, "", true, 1, "resolved\n", "pick side~2\nbogus\0junk\nnoop\n"s},
        {"a sequence whose to-do holds a NUL, skipped through the program", a_on_both, sequence,
         {"cherry-pick", "--skip"}, true, "", true, 1, "resolved\n", "pick side~2\nbreak \0x\n"s},
        // A later stop keeps the to-do from its own line on as it was written, a NUL and the bytes
        // after it too.
        {"a respelled sequence with a NUL continued onto a step that conflicts again", twice, sequence, cont, true, "",
         true, 1, "resolved\n", "pick side~2\n  p\tside~1   x y\r\npick side\0tail\n"s},
        // git reads the names before it commits the stopped step: HEAD, its branch, their
        // reflogs and a search of the messages as they were. A skip reads them after its reset,
        // ORIG_HEAD and HEAD's reflog as the reset leaves them.
        {"a sequence whose to-do names HEAD, continued through the program", a_on_both, sequence, cont, true, "", true,
         1, "resolved\n", "pick side~2\npick HEAD~0\n"},
        {"a sequence whose to-do names the branch, continued through the program", a_on_both, sequence, cont, true, "",
         true, 1, "resolved\n", "pick side~2\npick heads/main~1\npick side\n"},
        {"a sequence whose to-do searches the messages, continued through the program", a_on_both, sequence, cont, true,
         "", true, 1, "resolved\n", "pick side~2\npick :/edit\n"},
        {"a sequence whose to-do names reflog entries, continued through the program", a_on_both, sequence, cont, true,
         "", true, 1, "resolved\n", "pick side~2\npick main@{1}\npick @{-1}~1\n"},
        {"a revert sequence whose to-do names HEAD's reflog, continued through the program", reverts, revert_sequence,
         {"revert", "--continue"}, true, "", true, 1, "resolved\n", "revert side~2\nrevert HEAD@{0}\n"},
        // Two names of one commit through HEAD: git's to pick twice, the stopped step not
        // committed either.
        {"a sequence whose to-do names a commit twice through HEAD, continued by git", a_on_both, sequence, cont, true,
         "", true, 1, "resolved\n", "pick side~2\npick HEAD~1\npick main~1\n", "", "left to git"},
        {"a sequence whose to-do names HEAD, skipped through the program", a_on_both, sequence,
         {"cherry-pick", "--skip"}, true, "", true, 1, "resolved\n", "pick side~2\npick HEAD~1\n"},
        {"a sequence whose to-do names ORIG_HEAD, skipped through the program", a_on_both, sequence,
         {"cherry-pick", "--skip"}, true, "", true, 1, "resolved\n", "pick side~2\npick HEAD~1\npick ORIG_HEAD~2\n"},
        {"a sequence whose to-do names HEAD's reflog and a search, skipped through the program", a_on_both, sequence,
         {"cherry-pick", "--skip"}, true, "", true, 1, "resolved\n", "pick side~2\npick HEAD@{2}\npick :/add c\n"},
        {"a sequence whose to-do names a path of the index the stop left unmerged, skipped through the program",
         a_on_both, sequence, {"cherry-pick", "--skip"}, true, "", true, 1, "resolved\n", "pick side~2\npick :a\n"},
        {"a sequence whose to-do names ORIG_HEAD before it exists, skipped through the program", a_on_both, sequence,
         {"cherry-pick", "--skip"}, true, "", true, 1, "resolved\n", "pick side~2\npick ORIG_HEAD\n"},
        {"a sequence with comments continued onto a step that conflicts again", twice, sequence, cont, true, "", true, 1,
         "resolved\n", "pick side~2\n# between\n\npick side~1\n# after\n\npick side\n"},
        {"a respelled sequence skipped onto a step that conflicts again", twice, sequence, {"cherry-pick", "--skip"},
         true, "", true, 1, "resolved\n", "pick side~2\npick side~1 \r\npick side\n"},
        // git cuts each complaint at its buffer, and shows control characters as '?'.
        {"a sequence whose to-do holds long lines git cannot read, continued through the program", a_on_both, sequence,
         cont, true, "", true, 1, "resolved\n",
         "pick side~2\nbreak " + std::string(5000, 'y') + "\nbogus " + std::string(4100, 'z') + "\npick side\n"},
        {"a sequence whose to-do holds control characters, continued through the program", a_on_both, sequence, cont,
         true, "", true, 1, "resolved\n", "pick side~2\nbog\x7fus\xc3\xa9\x01\x1b[31m\npick side\n"},
        // Under a conflict style git does not know, the stopped step commits (or is reset away) as
        // ever and git's merge of the next dies: the to-do from that step on, abort-safety as the
        // stop left it. A last step, merging nothing more, goes through.
        {"a sequence continued under a conflict style git does not know set at the stop", a_on_both, sequence, cont,
         true, "", true, 1, "resolved\n", "", "", "", "merge.conflictStyle=bogus"},
        {"a sequence skipped on under a conflict style git does not know set at the stop", a_on_both, sequence,
         {"cherry-pick", "--skip"}, true, "", true, 1, "resolved\n", "", "", "", "merge.conflictStyle=bogus"},
        {"a sequence of reverts skipped on under an empty conflict style set at the stop", reverts, revert_sequence,
         {"revert", "--skip"}, true, "", true, 1, "resolved\n", "", "", "", "merge.conflictStyle="},
        {"a sequence continued under a conflict style git does not know, its to-do naming a commit through the branch",
         a_on_both, sequence, cont, true, "", true, 1, "resolved\n", "pick side~2\npick main~1\npick side\n", "", "",
         "merge.conflictStyle=bogus"},
        {"a sequence continued under a conflict style git does not know, a comment before the next step", a_on_both,
         sequence, cont, true, "", true, 1, "resolved\n", "pick side~2\n# a note\n\npick side~1\npick side\n", "", "",
         "merge.conflictStyle=bogus"},
        {"a sequence's last step continued under a conflict style git does not know set at the stop", a_on_both,
         {"cherry-pick", "side~1", "side~2"}, cont, true, "", true, 1, "resolved\n", "", "", "",
         "merge.conflictStyle=bogus"},
        {"a pick continued under a conflict style git does not know set at the stop", a_on_both,
         {"cherry-pick", "side~2"}, cont, true, "", true, 1, "resolved\n", "", "", "", "merge.conflictStyle=bogus"},
        // With submodule.recurse on git's commit and steps after are what they are without it;
        // its skip's `git reset --merge` checks out again the submodules in its reach (HEAD, the
        // index, the stopped commit and its parent): with none there, it too is what it is
        // without it.
        {"a sequence continued with submodule.recurse on set at the stop, no submodule anywhere", a_on_both, sequence,
         cont, true, "", true, 1, "resolved\n", "", "", "", "submodule.recurse=true"},
        {"a sequence skipped on with submodule.recurse on set at the stop, no submodule anywhere", a_on_both, sequence,
         {"cherry-pick", "--skip"}, true, "", true, 1, "resolved\n", "", "", "", "submodule.recurse=true"},
        {"a sequence aborted with submodule.recurse on set at the stop, no submodule anywhere", a_on_both, sequence,
         abort, true, "", true, 1, "resolved\n", "", "", "", "submodule.recurse=true"},
        {"a pick skipped with submodule.recurse on set at the stop, no submodule anywhere", a_on_both,
         {"cherry-pick", "side~2"}, {"cherry-pick", "--skip"}, true, "", true, 1, "resolved\n", "", "", "",
         "submodule.recurse=true"},
        {"a revert aborted with submodule.recurse on set at the stop, no submodule anywhere", reverts,
         {"revert", "--no-edit", "side~2"}, revert_abort, true, "", true, 1, "resolved\n", "", "", "",
         "submodule.recurse=true"},
        // A value of submodule.recurse that reads as no boolean kills no step of git's sequencer,
        // only the `git reset --merge` its skip and abort run, which dies as it starts: the skip
        // or abort fails in its words, nothing written, whatever the value.
        {"a sequence skipped on with a submodule.recurse that is no boolean set at the stop", a_on_both, sequence,
         {"cherry-pick", "--skip"}, true, "", true, 1, "resolved\n", "", "", "reset --settings-read-before-options\n",
         "submodule.recurse=maybe"},
        {"a sequence aborted with a submodule.recurse that is no boolean set at the stop", a_on_both, sequence, abort,
         true, "", true, 1, "resolved\n", "", "", "reset --settings-read-before-options\n", "submodule.recurse=maybe"},
        {"a pick skipped with a submodule.recurse that is no boolean set at the stop", a_on_both,
         {"cherry-pick", "side~2"}, {"cherry-pick", "--skip"}, true, "", true, 1, "resolved\n", "", "",
         "reset --settings-read-before-options\n", "submodule.recurse=maybe"},
        {"a pick aborted with a submodule.recurse that is no boolean set at the stop", a_on_both,
         {"cherry-pick", "side~2"}, abort, true, "", true, 1, "resolved\n", "", "",
         "reset --settings-read-before-options\n", "submodule.recurse=maybe"},
        {"a revert aborted with a submodule.recurse that is no boolean set at the stop", reverts,
         {"revert", "--no-edit", "side~2"}, revert_abort, true, "", true, 1, "resolved\n", "", "",
         "reset --settings-read-before-options\n", "submodule.recurse=maybe"},
        {"a sequence of reverts skipped on with a submodule.recurse that is no boolean set at the stop", reverts,
         revert_sequence, {"revert", "--skip"}, true, "", true, 1, "resolved\n", "", "",
         "reset --settings-read-before-options\n", "submodule.recurse=maybe"},
        {"a sequence continued with submodule.recurse on onto a commit linking h to the hooks beside a folder h "
         "holding a hook",
         planted_and_lib, sequence, cont, true, "", true, 1, "resolved\n", "pick side~2\npick planted\n", "", "",
         "submodule.recurse=true"},
        {"a sequence continued with submodule.recurse on onto a commit adding a submodule", planted_and_lib,
         sequence, cont, true, "", true, 1, "resolved\n", "pick side~2\npick lib\n", "", "",
         "submodule.recurse=true"},
        {"a sequence skipped on with submodule.recurse on onto a commit adding a submodule", planted_and_lib, sequence,
         {"cherry-pick", "--skip"}, true, "", true, 1, "resolved\n", "pick side~2\npick lib\n", "", "",
         "submodule.recurse=true"},
        {"a sequence continued with submodule.recurse on set at the stop, beside a checked-out submodule",
         a_on_both_and_submodule, sequence, cont, true, "", true, 1, "resolved\n", "", "", "", "submodule.recurse=true"},
        {"a sequence skipped on with submodule.recurse on set at the stop, beside a checked-out submodule",
         a_on_both_and_submodule, sequence, {"cherry-pick", "--skip"}, true, "", true, 1, "resolved\n", "", "", "",
         "submodule.recurse=true"},
        {"a sequence continued with submodule.recurse set to a value git cannot read, left to git", a_on_both, sequence,
         cont, true, "", true, 1, "resolved\n", "", "", "left to git", "submodule.recurse=bogus"},
        {"a pick aborted with submodule.recurse set to a value git cannot read", a_on_both, {"cherry-pick", "side~2"},
         abort, true, "", true, 1, "resolved\n", "", "", "reset --settings-read-before-options\n",
         "submodule.recurse=bogus"},
        {"a sequence skipped on with submodule.recurse set to a number out of range", a_on_both, sequence,
         {"cherry-pick", "--skip"}, true, "", true, 1, "resolved\n", "", "", "reset --settings-read-before-options\n",
         "submodule.recurse=99999999999"},
        // With a submodule in reach git's abort, its reset --merge, resets it to the commit the
        // index records as its hard reset does: the same commit read again and detached there, or
        // a checkout elsewhere moved back. One whose record the abort changes is git's, and so is
        // one where an ignored file stands where its move brings one (git's trial refuses it).
        {"a pick aborted through the program beside a submodule on its branch at its record",
         with_submodule(nullptr), {"cherry-pick", "side~2"}, abort, true, "", true, -1},
        {"a pick skipped through the program beside a submodule checked out elsewhere", sub_elsewhere,
         {"cherry-pick", "side~2"}, {"cherry-pick", "--skip"}, true, "", true, -1},
        {"a revert aborted through the program beside a submodule checked out elsewhere",
         [&](const GitRepo& r) {
             sub_elsewhere(r);
             r.commit_file("a", "a1\na2 main again\na3\n", "edit a again");
         },
         {"revert", "--no-edit", "HEAD~2"}, revert_abort, true, "", true, -1},
        {"a sequence aborted through the program beside a submodule checked out elsewhere", sub_elsewhere, sequence,
         abort, true, "", true, -1},
        {"a pick aborted through the program beside a submodule whose record links h to the hooks beside a folder h "
         "holding a hook",
         sub_recorded_hostile, {"cherry-pick", "side~2"}, abort, true, "", true, -1},
        {"a pick aborted beside a submodule checked out elsewhere, an ignored file where its move brings one, left to "
         "git",
         with_submodule([](const GitRepo& sub) {
             sub.git({"checkout", "-q", "--detach", "HEAD~1"});
             test::write_file(sub.path().parent_path() / ".git/modules/sub/info/exclude", "y\n");
             test::write_file(sub.path() / "d/y", "ignored\n");
         }),
         {"cherry-pick", "side~2"}, abort, true, "", true, -1, "resolved\n", "", "", "left to git"},
        // Where a committed step changed the record, git tries the move from the submodule's HEAD
        // to that record, then on to the one the abort goes back to, before it moves it: from
        // that record both pass as the move does; from elsewhere the trials, not the submodule's
        // HEAD, judge it, and that is git's.
        {"a sequence aborted through the program beside a submodule at the record a committed step left",
         sub_moved_and_checked_out, {"cherry-pick", "moved", "side~2"}, abort, true, "", true, -1},
        {"a sequence aborted through the program beside a submodule at the record a committed step left, back to "
         "one linking h to the hooks beside a folder h holding a hook",
         sub_moved_from_hostile, {"cherry-pick", "moved", "side~2"}, abort, true, "", true, -1},
        {"a sequence aborted beside a submodule whose record a committed step changed, checked out elsewhere, left to "
         "git",
         sub_moved_by_a_step, {"cherry-pick", "moved", "side~2"}, abort, true, "", true, -1, "resolved\n", "", "",
         "left to git"},
        {"a sequence aborted beside a submodule at the record a committed step left, a file edited in it, left to git",
         sub_moved_and_checked_out, {"cherry-pick", "moved", "side~2"}, abort, true, "sub/x", true, -1, "resolved\n",
         "", "", "left to git"},
        {"a sequence aborted beside a submodule at the record a committed step left, an ignored file where its move "
         "brings one, left to git",
         [&](const GitRepo& r) {
             sub_moved_and_checked_out(r);
             test::write_file(r.path() / ".git/modules/sub/info/exclude", "y\n");
             test::write_file(r.path() / "sub/d/y", "ignored\n");
         },
         {"cherry-pick", "moved", "side~2"}, abort, true, "", true, -1, "resolved\n", "", "", "left to git"},
        // A skip of a step of several resets to HEAD as that abort does, and goes on.
        {"a sequence skipped on through the program beside a submodule on its branch at its record",
         with_submodule(nullptr), sequence, {"cherry-pick", "--skip"}, true, "", true, -1},
        {"a sequence skipped on through the program beside a submodule checked out elsewhere", sub_elsewhere, sequence,
         {"cherry-pick", "--skip"}, true, "", true, -1},
        {"a sequence of reverts skipped on through the program beside a submodule checked out elsewhere",
         [&](const GitRepo& r) {
             sub_elsewhere(r);
             r.commit_file("a", "a1\na2 main again\na3\n", "edit a again");
         },
         {"revert", "--no-edit", "HEAD~2", "HEAD"}, {"revert", "--skip"}, true, "", true, -1},
        {"a sequence skipped on through the program beside a submodule whose record a committed step changed",
         sub_moved_by_a_step, {"cherry-pick", "moved", "side~2", "side"}, {"cherry-pick", "--skip"}, true, "", true, -1},
        {"a sequence skipped on through the program beside a submodule whose record links h to the hooks beside a "
         "folder h holding a hook",
         sub_recorded_hostile, sequence, {"cherry-pick", "--skip"}, true, "", true, -1},
        {"a sequence skipped on beside a submodule whose file does not match its index, left to git", sub_elsewhere,
         sequence, {"cherry-pick", "--skip"}, true, "sub/x", true, -1, "resolved\n", "", "", "left to git"},
        {"a sequence skipped on beside a submodule checked out elsewhere, an ignored file where its move brings one, "
         "left to git",
         with_submodule([](const GitRepo& sub) {
             sub.git({"checkout", "-q", "--detach", "HEAD~1"});
             test::write_file(sub.path().parent_path() / ".git/modules/sub/info/exclude", "y\n");
             test::write_file(sub.path() / "d/y", "ignored\n");
         }),
         sequence, {"cherry-pick", "--skip"}, true, "", true, -1, "resolved\n", "", "", "left to git"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("qm-replay-carry-on");
        GitRepo repo(dir.path() / "ours");
        c.prepare(repo);
        test::copy_tree(dir.path() / "ours", dir.path() / "git");
        const fs::path ours = dir.path() / "ours", theirs = dir.path() / "git";
        // A copied submodule's index records its files' old stat data, which git's trial of a
        // submodule's move takes as changes: both read anew.
        if (fs::exists(ours / "sub/.git"))
            for (const fs::path& p : {ours, theirs}) in(p / "sub", {"update-index", "-q", "--refresh"});
        ASSERT_EQ(in(theirs, c.args).exit_code, 1);
        if (c.stopped < 0) {
            // git's own stop, carried on by the program.
            ASSERT_EQ(in(ours, c.args).exit_code, 1);
        } else {
            const std::optional<GitOutput> done = raw_replay_through_writer(ours.string(), c.args);
            ASSERT_TRUE(done.has_value());
            ASSERT_EQ(done->exit_code, c.stopped) << done->stderr;
        }

        // "@[<rev>:<n>]" in a to-do stands for the first n hex digits of the id of what <rev>
        // names, "@[<rev>]" for all of them.
        std::string todo = c.todo;
        for (std::size_t at; (at = todo.find("@[")) != std::string::npos;) {
            const std::size_t end = todo.find(']', at);
            const std::string placeholder = todo.substr(at + 2, end - at - 2);
            const std::size_t colon = placeholder.find(':');
            const std::string id = in(ours, {"rev-parse", placeholder.substr(0, colon)}).out.substr(0, 40);
            todo.replace(at, end + 1 - at,
                         colon == std::string::npos ? id : id.substr(0, std::stoul(placeholder.substr(colon + 1))));
        }
        test::CommandResult mine, git;
        for (const fs::path& p : {ours, theirs}) {
            if (!c.configured.empty()) {
                const std::size_t eq = c.configured.find('=');
                in(p, {"config", c.configured.substr(0, eq), c.configured.substr(eq + 1)});
            }
            if (!todo.empty()) test::write_file(p / ".git/sequencer/todo", todo);
            if (!c.edited.empty()) test::write_file(p / c.edited, "edited after the stop\n");
            if (c.resolved && (c.then[0] == "commit" || c.then.back() == "--continue")) {
                test::write_file(p / "a", c.resolution);
                if (!c.also.empty()) test::write_file(p / c.also, c.resolution);
                in(p, {"add", "--sparse", "-A"});
            }
            if (p == theirs || !c.then_by_us) {
                (p == ours ? mine : git) = in(p, c.then);
                continue;
            }
            const bool left = c.to_git == "left to git";
            const auto before = std::tuple(test::tree_shape(ours), state(ours), stop_state(ours));
            test::MergeWatch watch("cherry-pick|revert|reset|checkout");
            const std::optional<GitOutput> by_us = raw_replay_through_writer(ours.string(), c.then);
            EXPECT_EQ(watch.calls(), left ? "" : c.to_git);
            if (left) {
                // Nothing written: git's own command then finds the stop as it was.
                ASSERT_FALSE(by_us.has_value());
                EXPECT_EQ(std::tuple(test::tree_shape(ours), state(ours), stop_state(ours)), before);
                mine = in(ours, c.then);
                continue;
            }
            ASSERT_TRUE(by_us.has_value());
            mine = {by_us->exit_code.value_or(-1), by_us->stdout, by_us->stderr};
        }
        EXPECT_EQ(mine.exit_code, git.exit_code) << mine.err << " | git: " << git.err;
        EXPECT_EQ(mine.out, git.out);
        EXPECT_EQ(mine.err, git.err);
        EXPECT_EQ(submodule_state(ours), submodule_state(theirs));
        EXPECT_EQ(test::tree_shape(ours), test::tree_shape(theirs));
        EXPECT_EQ(state(ours), state(theirs));
        EXPECT_EQ(stop_state(ours), stop_state(theirs));
        EXPECT_EQ(in(ours, {"log", "--format=%H %an %ad %cd %B", "-5"}).out,
                  in(theirs, {"log", "--format=%H %an %ad %cd %B", "-5"}).out);
        EXPECT_EQ(in(ours, {"reflog", "-3", "--format=%H %gs", "main"}).out,
                  in(theirs, {"reflog", "-3", "--format=%H %gs", "main"}).out);
        EXPECT_EQ(in(ours, {"ls-files", "--resolve-undo"}).out, in(theirs, {"ls-files", "--resolve-undo"}).out);
        EXPECT_FALSE(fs::exists(fs::symlink_status(ours / ".git/hooks/post-checkout")));
        EXPECT_FALSE(fs::exists(fs::symlink_status(ours / "planted")));
        // A submodule's own repository as git leaves it, and both indexes' records.
        if (fs::exists(ours / "sub/.git")) {
            for (const std::vector<std::string>& args :
                 {std::vector<std::string>{"rev-parse", "HEAD"}, {"symbolic-ref", "-q", "HEAD"},
                  {"reflog", "-3", "--format=%H %gs"}, {"status", "--porcelain=v2", "--ignored"}, {"ls-files", "-s"}})
                EXPECT_EQ(in(ours / "sub", args).out, in(theirs / "sub", args).out);
            EXPECT_EQ(test::index_marks(ours / "sub"), test::index_marks(theirs / "sub"));
            EXPECT_EQ(test::index_marks(ours), test::index_marks(theirs));
            EXPECT_FALSE(fs::exists(fs::symlink_status(ours / "sub/planted")));
        }
        if (c.name.find("sparse index") != std::string::npos) {
            EXPECT_EQ(test::index_marks(ours), test::index_marks(theirs));
            EXPECT_EQ(in(ours, {"ls-files", "--sparse", "-s", "-t"}).out, in(theirs, {"ls-files", "--sparse", "-s", "-t"}).out);
        }
        conflicts_brought_back_alike(ours, theirs);
    }
}

// A sequence of picks or reverts in a work tree whose Git folder lies elsewhere (a linked work
// tree's, or one a `.git` file points to): the program's stop, and its continue, skip and abort,
// leave the state where git keeps it, as git leaves it, a to-do git cannot read refused naming
// that folder as git names it; git's own continue goes on from the program's stop.
TEST_F(ReplayLikeGit, ASequenceInAGitFolderElsewhereCarriesOnAsGitCarriesOn) {
    const test::ScopedVar editor("GIT_EDITOR", "true");
    const std::vector<std::string> picks{"cherry-pick", "side~2", "side~1", "side"};
    const std::vector<std::string> reverts{"revert", "--no-edit", "side~2", "side~1", "side"};
    const struct {
        std::string name;
        std::vector<std::string> then;
        bool then_by_us = true;
        std::string todo = "";  // the to-do as rewritten after the stop
        std::vector<std::string> sequence = {};  // the picks, unless given
    } cases[] = {
        {"continued onto a step that conflicts again", {"cherry-pick", "--continue"}},
        {"skipped onto a step that conflicts again", {"cherry-pick", "--skip"}},
        {"aborted", {"cherry-pick", "--abort"}},
        {"continued by git", {"cherry-pick", "--continue"}, false},
        {"whose to-do git cannot read, continued", {"cherry-pick", "--continue"}, true, "pick side~2\nbogus\n"},
        {"whose to-do names no commit, skipped", {"cherry-pick", "--skip"}, true, "pick side~2\npick nosuch\n"},
        // HEAD, its reflog and ORIG_HEAD are the work tree's own.
        {"whose to-do names HEAD and its reflog, continued", {"cherry-pick", "--continue"}, true,
         "pick side~2\npick HEAD~1\npick HEAD@{2}\n"},
        {"whose to-do names ORIG_HEAD, skipped", {"cherry-pick", "--skip"}, true, "pick side~2\npick ORIG_HEAD~1\n"},
        {"of reverts continued onto a step that conflicts again", {"revert", "--continue"}, true, "", reverts},
        {"of reverts whose to-do git cannot read, continued", {"revert", "--continue"}, true, "revert side~2\nrevert\n",
         reverts},
    };
    // A Git folder kept apart may be reached through a link: one its `.git` file names, or a
    // `.git` that is itself a link to it.
    enum Layout { linked, apart, apart_named_relatively, apart_named_through_a_link, git_folder_linked };
    for (const Layout layout : {linked, apart, apart_named_relatively, apart_named_through_a_link, git_folder_linked}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(layout == linked                       ? "a linked work tree: "
                                     : layout == apart                      ? "a Git folder kept apart: "
                                     : layout == apart_named_relatively     ? "a Git folder kept apart, named relatively: "
                                     : layout == apart_named_through_a_link ? "a Git folder named through a link: "
                                                                            : "a .git linked to a Git folder: ") +
                         c.name);
            TempDir dir("qm-replay-elsewhere");
            std::map<std::string, fs::path> top;
            for (const std::string name : {"ours", "git"}) {
                GitRepo repo(dir.path() / name);
                a_on_both(repo);
                repo.commit_file("c", "c main\n", "add c on main");
                if (layout == linked) {
                    top[name] = dir.path() / (name + "-linked") / "wt";
                    repo.git({"worktree", "add", "-q", "-b", "work", top[name].string(), "main"});
                } else {
                    top[name] = repo.path();
                    fs::rename(repo.path() / ".git", dir.path() / (name + ".git"));
                    fs::create_directory_symlink(name + ".git", dir.path() / (name + "-link"));
                    if (layout == git_folder_linked)
                        fs::create_directory_symlink("../" + name + ".git", repo.path() / ".git");
                    else
                        test::write_file(repo.path() / ".git",
                                         "gitdir: " +
                                             (layout == apart                      ? (dir.path() / (name + ".git")).string()
                                              : layout == apart_named_through_a_link ? (dir.path() / (name + "-link")).string()
                                                                                   : "../" + name + ".git") +
                                             "\n");
                }
            }
            const fs::path ours = top["ours"], theirs = top["git"];
            const auto git_dir = [](const fs::path& p) {
                return fs::path(trimmed(in(p, {"rev-parse", "--absolute-git-dir"}).out));
            };
            if (layout != git_folder_linked) ASSERT_NE(git_dir(ours), ours / ".git");
            const auto kept = [&](const fs::path& p) {
                std::vector<std::string> s{in(p, {"status", "--porcelain=v2", "-z"}).out};
                for (const char* name : {"MERGE_MSG", "CHERRY_PICK_HEAD", "REVERT_HEAD", "AUTO_MERGE"})
                    s.push_back(file_or_none(git_dir(p) / name));
                for (const auto& [name, what] : test::tree_shape(git_dir(p) / "sequencer", false))
                    s.push_back(name + ": " + what);
                return s;
            };
            const auto compare = [&](const test::CommandResult& mine, const test::CommandResult& git) {
                std::string said = mine.err;
                for (std::size_t at; (at = said.find("/ours")) != std::string::npos;) said.replace(at, 5, "/git");
                EXPECT_EQ(mine.exit_code, git.exit_code) << mine.err << " | git: " << git.err;
                EXPECT_EQ(mine.out, git.out);
                EXPECT_EQ(said, git.err);
                // A `.git` link names each copy's own Git folder.
                const auto shape = [](const fs::path& p) {
                    auto s = test::tree_shape(p);
                    std::erase_if(s, [](const auto& e) { return e.second.starts_with("link -> ../") && e.second.ends_with(".git"); });
                    return s;
                };
                EXPECT_EQ(shape(ours), shape(theirs));
                EXPECT_EQ(state(ours), state(theirs));
                EXPECT_EQ(kept(ours), kept(theirs));
                EXPECT_EQ(in(ours, {"log", "--format=%H %an %ad %cd %B", "-5"}).out,
                          in(theirs, {"log", "--format=%H %an %ad %cd %B", "-5"}).out);
            };
            const auto through_us = [&](const std::vector<std::string>& args) {
                test::MergeWatch watch("cherry-pick|revert|reset|checkout");
                const std::optional<GitOutput> done = raw_replay_through_writer(ours.string(), args);
                EXPECT_EQ(watch.calls(), "");
                return done ? test::CommandResult{done->exit_code.value_or(-1), done->stdout, done->stderr}
                            : test::CommandResult{-1, "", "left to git"};
            };
            const std::vector<std::string>& sequence = c.sequence.empty() ? picks : c.sequence;
            const test::CommandResult git_stop = in(theirs, sequence);
            ASSERT_EQ(git_stop.exit_code, 1);
            compare(through_us(sequence), git_stop);
            for (const fs::path& p : {ours, theirs}) {
                if (!c.todo.empty()) test::write_file(git_dir(p) / "sequencer/todo", c.todo);
                if (c.then.back() == "--continue") {
                    test::write_file(p / "a", "resolved\n");
                    in(p, {"add", "a"});
                }
            }
            const test::CommandResult git = in(theirs, c.then);
            compare(c.then_by_us ? through_us(c.then) : in(ours, c.then), git);
        }
    }
}

// A rebase stopped by the program on a conflicting step, and git's own stop on an identical copy,
// are carried on by git's own commands: resolved and continued, skipped, or aborted (by git, or by
// the program's own abort with edits made meanwhile), both copies end alike (the commits, the
// branch and its reflog, the work tree), and git was never asked to rebase but for the --continue,
// --skip or --abort it was given. The stopped step may be a pick, a reword, a squash or a fixup,
// and the steps after it may fold into it, reword, or conflict again: the program's continue or
// skip then stops again as git's does, and git's own continue carries on from that stop.
TEST_F(ReplayLikeGit, GitCarriesOnFromAStopOnAConflictingStep) {
    // The conflict on a beside a folder out/, which a sparse index keeps folded around it.
    const auto in_a_sparse_index = [](const GitRepo& r) {
        two_lines(r);
        r.commit_file("a", "a1\na2 main\na3\n", "edit a on main");
        r.commit_file("out/y", "y\n", "add out/y");
        r.git({"sparse-checkout", "set", "--cone", "--sparse-index", "in"});
    };
    // The default shape with submodule.recurse on; with `lib`, the side's tip adds a submodule (a
    // gitlink alone) after "add d".
    // A checked-out submodule that the side and main each move to a commit of their own (s2 and
    // so), submodule.recurse on.
    const auto checked_out_in_conflict = [](const GitRepo& r) {
        r.commit_file("a", "a\n", "base");
        add_checked_out_submodule(r);
        r.git({"checkout", "-qb", "side"});
        test::run_command({"git", "checkout", "-q", "main~1"}, r.path() / "s");
        r.git({"add", "s"});
        r.git({"commit", "-qm", "side moves s"});
        r.git({"checkout", "-q", "main"});
        test::run_command({"git", "checkout", "-q", "other"}, r.path() / "s");
        r.git({"add", "s"});
        r.git({"commit", "-qm", "main moves s"});
        r.git({"config", "submodule.recurse", "true"});
    };
    const auto recursing = [](bool lib) {
        return [lib](const GitRepo& r) {
            two_lines(r);
            r.commit_file("a", "a1\na2 main\na3\n", "edit a on main");
            if (lib) {
                r.git({"checkout", "-q", "side"});
                r.git({"update-index", "--add", "--cacheinfo", "160000," + trimmed(r.git({"rev-parse", "main"})) + ",lib"});
                r.git({"commit", "-qm", "lib"});
                r.git({"checkout", "-q", "main"});
            }
            r.git({"config", "submodule.recurse", "true"});
        };
    };
    // The default shape beside a submodule checked out in place (its repository in
    // .git/modules/sub, from "subsrc" beside the superproject), added on main and recorded there at
    // its second commit; where `elsewhere`, its checkout moved to its first; submodule.recurse on
    // unless `off`; at another path where `at` names one.
    const auto recursing_beside = [](bool elsewhere, bool off = false, std::string at = "sub") {
        return [elsewhere, off, at](const GitRepo& r) {
            two_lines(r);
            r.commit_file("a", "a1\na2 main\na3\n", "edit a on main");
            GitRepo src(r.path().parent_path() / "subsrc");
            src.commit_file("x", "1\n", "s1");
            src.commit_file("d/y", "y\n", "s2");
            r.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", src.path().string(), at});
            r.git({"commit", "-qm", "add sub"});
            if (!off) r.git({"config", "submodule.recurse", "true"});
            if (elsewhere) test::run_command({"git", "checkout", "-q", "--detach", "HEAD~1"}, r.path() / "sub");
        };
    };
    const struct {
        std::string name;
        bool interactive;
        // continue, skip, abort: git's own; ours: the program's abort; "our continue", "our
        // skip": the program's; "our continue unresolved": the program's, with a path unmerged;
        // "our continue unstaged": the program's, resolved but with another file's edit not added.
        std::string then;
        bool detached = false;
        // The plan's actions for "add c", "edit a" (the step that conflicts), "add d" and, where
        // the side has it, its fourth commit; picks where none is given.
        std::vector<std::string> actions = {};
        // The side's fourth commit: none, "clean" (adds e) or "conflicting" (edits a again).
        std::string fourth = "";
        bool git_stops = false;  // the program carries on from git's own stop
        // Once `then` stopped again: resolved, and carried on by git ("continue") or the program
        // ("our continue").
        std::string finally = "";
        bool conflict_third = false;  // "edit a" comes third, after "add d"
        // Before `then`, a break put in both copies' to-do after the stopped step, as
        // `git rebase --edit-todo` puts one.
        bool with_break = false;
        // The repository before the branch "side" is checked out; by default, two_lines with main
        // editing "a" where the side's first commit edits it. Resolving adds every path.
        std::function<void(const GitRepo&)> shape = nullptr;
        // git's rerere: "on" records the stop's conflicts; "resolved before" has a resolution of
        // the conflict on a recorded (by git's cherry-pick, taken back), "resolved before, staged"
        // with rerere.autoUpdate.
        std::string remembered = "";
        // A sparse checkout leaving out "a", whose conflict the stop writes out: resolved with
        // `add --sparse`.
        bool sparse = false;
        // A merge.conflictStyle git does not take, set in both copies at the stop: `then` dies at
        // the first line it merges as git's does.
        std::string style = "";
        // The side's messages in place of those of "edit a", "add c", "add d" and its fourth
        // commit, where given.
        std::vector<std::string> messages = {};
        // Done in both copies at the stop, before `then`.
        std::function<void(const fs::path&)> at_stop = nullptr;
    } cases[] = {
        {"in a sparse checkout, continued by the program", false, "our continue", false, {}, "", false, "", false, false,
         nullptr, "", true},
        {"in a sparse checkout, continued by git", false, "continue", false, {}, "", false, "", false, false, nullptr, "",
         true},
        {"in a sparse checkout, git's stop continued by the program", false, "our continue", false, {}, "", true, "",
         false, false, nullptr, "", true},
        {"in a sparse checkout, skipped by the program", false, "our skip", false, {}, "", false, "", false, false,
         nullptr, "", true},
        {"in a sparse checkout, skipped by git", false, "skip", false, {}, "", false, "", false, false, nullptr, "", true},
        {"in a sparse checkout, aborted by the program", false, "ours untouched", false, {}, "", false, "", false, false,
         nullptr, "", true},
        {"in a sparse checkout, the conflict last, skipped by the program", false, "our skip", false, {}, "", false, "",
         true, false, nullptr, "", true},
        {"in a sparse checkout, the conflict last, aborted by the program", false, "ours untouched", false, {}, "", false,
         "", true, false, nullptr, "", true},
        {"in a sparse checkout, aborted by git", false, "abort", false, {}, "", false, "", false, false, nullptr, "", true},
        {"in a sparse index, continued by git", false, "continue", false, {}, "", false, "", false, false,
         in_a_sparse_index},
        {"in a sparse index, skipped by git", false, "skip", false, {}, "", false, "", false, false, in_a_sparse_index},
        {"in a sparse index, aborted by git", false, "abort", false, {}, "", false, "", false, false, in_a_sparse_index},
        {"in a sparse index, continued by the program", false, "our continue", false, {}, "", false, "", false, false,
         in_a_sparse_index},
        {"in a sparse index, aborted by the program", false, "ours untouched", false, {}, "", false, "", false, false,
         in_a_sparse_index},
        // Patterns widened by hand since the stop: the file left out that they take in now comes
        // back without its bit.
        {"in a sparse checkout whose patterns take in files left out since, a plan's conflict last, aborted by the program",
         true, "ours untouched widened", false, {}, "", false, "", true, false, nullptr, "", true},
        {"in a sparse checkout whose patterns take in files left out since, a plan's conflict last, skipped by the program",
         true, "our skip widened", false, {}, "", false, "", true, false, nullptr, "", true},
        {"in a sparse checkout whose patterns take in a folder left out since under a link to the hooks, aborted by the program",
         true, "ours untouched widened", false, {}, "", false, "", true, false,
         [](const GitRepo& r) {
             // two_lines, with "add c" also adding a link h to the hooks and a folder h holding a hook.
             r.write("a", "a1\na2\na3\n");
             r.write("b", "b\n");
             r.git({"add", "-A"});
             r.git({"commit", "-qm", "base"});
             r.git({"checkout", "-qb", "side"});
             r.commit_file("a", "a1\na2 side\na3\n", "edit a\n\nwhy it was edited");
             r.write("c", "c\n");
             r.git({"add", "c"});
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\th\n040000 tree " + sub +
                                                      "\th\n" + r.git({"ls-tree", trimmed(r.git({"write-tree"}))}));
             r.git({"reset", "-q", "--hard", trimmed(r.git({"commit-tree", top, "-p", "HEAD", "-m", "add c"}))});
             r.commit_file("d", "d\n", "add d");
             r.git({"checkout", "-q", "main"});
             r.commit_file("b", "b main\n", "edit b");
             r.commit_file("a", "a1\na2 main\na3\n", "edit a on main");
         },
         "", true},
        {"in a sparse checkout, continued by the program into another conflict, then by it", false, "our continue", false,
         {}, "conflicting", false, "our continue", false, false, nullptr, "", true},
        {"in a sparse checkout, continued by the program into another conflict, then by git", false, "our continue",
         false, {}, "conflicting", false, "continue", false, false, nullptr, "", true},
        {"in a sparse checkout, skipped by the program into another conflict, then aborted by it", false, "our skip",
         false, {}, "conflicting", false, "ours untouched", false, false, nullptr, "", true},
        {"in a sparse checkout, the conflict last, continued by the program", false, "our continue", false, {}, "", false,
         "", true, false, nullptr, "", true},
        {"in a sparse checkout, a plan continued by the program", true, "our continue", false, {}, "", false, "", false,
         false, nullptr, "", true},
        {"in a sparse checkout, a conflicting squash continued by the program", true, "our continue", false,
         {"pick", "squash", "pick"}, "", false, "", false, false, nullptr, "", true},
        {"in a sparse checkout, a break after the stopped step, continued by the program", false, "our continue", false,
         {}, "", false, "our continue as it is", false, true, nullptr, "", true},
        {"rerere on, continued by the program", false, "our continue", false, {}, "", false, "", false, false, nullptr, "on"},
        {"rerere on, continued by git", false, "continue", false, {}, "", false, "", false, false, nullptr, "on"},
        {"rerere on, skipped by the program", false, "our skip", false, {}, "", false, "", false, false, nullptr, "on"},
        {"rerere on, skipped by git", false, "skip", false, {}, "", false, "", false, false, nullptr, "on"},
        {"rerere on, aborted by the program", false, "ours", false, {}, "", false, "", false, false, nullptr, "on"},
        {"rerere on, aborted by git", false, "abort", false, {}, "", false, "", false, false, nullptr, "on"},
        {"rerere on, git's stop continued by the program", false, "our continue", false, {}, "", true, "", false, false,
         nullptr, "on"},
        {"rerere on, a plan continued by the program into another conflict, then by it", true, "our continue", false, {},
         "conflicting", false, "our continue", false, false, nullptr, "on"},
        {"rerere on, continued by the program into another conflict, then by git", false, "our continue", false, {},
         "conflicting", false, "continue", false, false, nullptr, "on"},
        {"rerere on, skipped by the program into another conflict, then aborted by it", false, "our skip", false, {},
         "conflicting", false, "ours", false, false, nullptr, "on"},
        {"rerere on, a conflicting squash, continued by the program", true, "our continue", false,
         {"pick", "squash", "pick"}, "", false, "", false, false, nullptr, "on"},
        {"rerere on, a conflicting fixup, skipped by the program", true, "our skip", false, {"pick", "fixup", "pick"}, "",
         false, "", false, false, nullptr, "on"},
        {"rerere on, a conflicting reword, continued by the program", true, "our continue", false,
         {"pick", "reword", "pick"}, "", false, "", false, false, nullptr, "on"},
        {"rerere on, a break after the stopped step, continued by the program", false, "our continue", false, {}, "",
         false, "our continue as it is", false, true, nullptr, "on"},
        // Resolved to HEAD's side, the continue commits nothing and git's rerere does not run: the
        // stop's record waits in MERGE_RR, for the rebase's end or the next stop (which drops it
        // where its path conflicts again).
        {"rerere on, resolved to nothing, continued by the program", false, "our continue to nothing", false, {}, "",
         false, "", false, false, nullptr, "on"},
        {"rerere on, resolved to nothing, continued by the program into another conflict", false,
         "our continue to nothing", false, {}, "conflicting", false, "our continue", false, false, nullptr, "on"},
        {"rerere on, resolved to nothing, continued by the program into another conflict, then by git", false,
         "our continue to nothing", false, {}, "conflicting", false, "continue", false, false, nullptr, "on"},
        // Two paths of one conflict id, recorded as its variants: dropped variant by variant.
        {"rerere on, one conflict in two files, skipped by the program", false, "our skip", false, {}, "", false, "",
         false, false, one_conflict_in_two_files, "on"},
        {"rerere on, one conflict in two files, aborted by the program", false, "ours", false, {}, "", false, "", false,
         false, one_conflict_in_two_files, "on"},
        {"rerere on, one conflict in two files, skipped by git", false, "skip", false, {}, "", false, "", false, false,
         one_conflict_in_two_files, "on"},
        {"rerere on, one conflict in two files, aborted by git", false, "abort", false, {}, "", false, "", false, false,
         one_conflict_in_two_files, "on"},
        {"rerere on, one conflict in two files, git's stop skipped by the program", false, "our skip", false, {}, "",
         true, "", false, false, one_conflict_in_two_files, "on"},
        {"a conflict resolved before, replayed, continued by the program", false, "our continue", false, {}, "", false,
         "", false, false, nullptr, "resolved before"},
        {"a conflict resolved before, replayed, skipped by the program", false, "our skip", false, {}, "", false, "",
         false, false, nullptr, "resolved before"},
        {"a conflict resolved before, replayed and staged, continued by git", false, "continue", false, {}, "", false, "",
         false, false, nullptr, "resolved before, staged"},
        {"a conflict resolved before, replayed and staged, continued by the program into another conflict", true,
         "our continue", false, {"pick", "squash", "pick"}, "conflicting", false, "our continue", false, false, nullptr,
         "resolved before, staged"},
        {"continued by the program once resolved", false, "our continue"},
        {"continued by the program with a path unmerged", false, "our continue unresolved"},
        {"continued by the program with an edit not added", false, "our continue unstaged"},
        {"a plan continued by the program with an edit not added", true, "our continue unstaged"},
        {"skipped by the program", false, "our skip"},
        {"a detached HEAD, continued by the program", false, "our continue", true},
        {"a detached HEAD, skipped by the program", false, "our skip", true},
        {"an interactive plan, continued by the program", true, "our continue"},
        {"an interactive plan, skipped by the program", true, "our skip"},
        {"continued once resolved", false, "continue"},
        {"skipped", false, "skip"},
        {"aborted", false, "abort"},
        {"aborted by the program after more edits", false, "ours"},
        {"a detached HEAD, aborted by the program", false, "ours", true},
        {"an interactive plan, aborted by the program", true, "ours"},
        {"an interactive plan, continued once resolved", true, "continue"},
        {"an interactive plan, skipped", true, "skip"},
        {"an interactive plan, aborted", true, "abort"},
        {"continued by the program into another conflict, then by git", false, "our continue", false, {}, "conflicting",
         false, "continue"},
        {"skipped by the program into another conflict, then continued by it", false, "our skip", false, {},
         "conflicting", false, "our continue"},
        {"git's stop continued by the program into another conflict", false, "our continue", false, {}, "conflicting",
         true, "our continue"},
        {"git's stop skipped by the program into another conflict", true, "our skip", true, {}, "conflicting", true},
        {"a plan continued by the program into another conflict, then by git", true, "our continue", false, {},
         "conflicting", false, "continue"},
        {"a plan continued by the program, the steps after folding and rewording", true, "our continue", false,
         {"pick", "pick", "fixup", "reword"}, "clean"},
        {"a plan continued by the program, a squash after, then another conflict", true, "our continue", false,
         {"pick", "pick", "squash", "pick"}, "conflicting", false, "our continue"},
        {"a conflicting squash, continued by the program", true, "our continue", false, {"pick", "squash", "pick"}},
        {"a conflicting squash, continued by git", true, "continue", false, {"pick", "squash", "pick"}},
        {"a conflicting squash, continued by the program into a fixup after it", true, "our continue", false,
         {"pick", "squash", "fixup", "pick"}, "clean"},
        {"git's conflicting squash, continued by the program", true, "our continue", false, {"pick", "squash", "pick"},
         "", true},
        {"a conflicting squash, aborted by the program", true, "ours", false, {"pick", "squash", "pick"}},
        {"a conflicting squash, skipped by git", true, "skip", false, {"pick", "squash", "pick"}},
        {"a conflicting squash after a fixup, skipped by git", true, "skip", false, {"pick", "fixup", "squash", "pick"},
         "clean", false, "", true},
        {"a conflicting fixup, skipped by git", true, "skip", false, {"pick", "fixup", "fixup", "pick"}, "clean"},
        {"a conflicting squash, skipped by the program", true, "our skip", false, {"pick", "squash", "pick"}},
        {"a conflicting fixup, skipped by the program", true, "our skip", false, {"pick", "fixup", "pick"}},
        {"a conflicting squash after a fixup, skipped by the program", true, "our skip", false,
         {"pick", "fixup", "squash", "pick"}, "clean", false, "", true},
        {"a conflicting fixup after a squash, skipped by the program", true, "our skip", false,
         {"pick", "squash", "fixup", "pick"}, "clean", false, "", true},
        {"a conflicting fixup after a fixup, skipped by the program", true, "our skip", false,
         {"pick", "fixup", "fixup", "pick"}, "clean", false, "", true},
        {"git's conflicting squash after a fixup, skipped by the program", true, "our skip", false,
         {"pick", "fixup", "squash", "pick"}, "clean", true, "", true},
        {"a conflicting squash, skipped by the program into a fixup after it", true, "our skip", false,
         {"pick", "squash", "fixup", "pick"}, "clean"},
        {"a conflicting squash after a fixup, skipped by the program into a fixup that ends the chain", true, "our skip",
         false, {"pick", "fixup", "squash", "fixup"}, "clean", false, "", true},
        {"a conflicting squash after a fixup, skipped by the program into a fixup that conflicts", true, "our skip",
         false, {"pick", "fixup", "squash", "fixup"}, "conflicting", false, "our continue", true},
        {"a conflicting squash after a fixup, skipped by the program into a fixup that conflicts, then by git", true,
         "our skip", false, {"pick", "fixup", "squash", "fixup"}, "conflicting", false, "continue", true},
        {"a conflicting squash, skipped by the program into another conflict", true, "our skip", false,
         {"pick", "squash", "pick", "pick"}, "conflicting", false, "our continue"},
        {"a conflicting squash, skipped by the program into another conflict, then by git", true, "our skip", false,
         {"pick", "squash", "pick", "pick"}, "conflicting", false, "continue"},
        {"resolved to nothing, continued by the program", false, "our continue to nothing"},
        {"resolved to nothing, continued by git", false, "continue to nothing"},
        {"a plan's pick resolved to nothing, continued by the program", true, "our continue to nothing"},
        {"resolved to nothing, continued by the program into another conflict", false, "our continue to nothing", false,
         {}, "conflicting", false, "our continue"},
        {"a conflicting squash resolved to nothing, continued by the program", true, "our continue to nothing", false,
         {"pick", "squash", "pick"}},
        {"a conflicting squash after a fixup resolved to nothing, continued by the program", true,
         "our continue to nothing", false, {"pick", "fixup", "squash", "pick"}, "clean", false, "", true},
        {"a conflicting fixup after a squash resolved to nothing, continued by the program", true,
         "our continue to nothing", false, {"pick", "squash", "fixup", "pick"}, "clean", false, "", true},
        {"a conflicting squash resolved to nothing, continued by the program into a fixup", true,
         "our continue to nothing", false, {"pick", "squash", "fixup", "pick"}, "clean"},
        {"a plan's pick made empty after the continue, continued by the program", true, "our continue", false, {}, "",
         false, "our continue", false, false, last_step_on_main},
        {"a plan's pick made empty after the continue, skipped by the program", true, "our continue", false, {}, "",
         false, "our skip", false, false, last_step_on_main},
        {"a plan's pick made empty after the continue, then continued by git", true, "our continue", false, {}, "",
         false, "continue", false, false, last_step_on_main},
        {"git's stop on a pick made empty, continued by the program", true, "continue", false, {}, "", true,
         "our continue", false, false, last_step_on_main},
        {"git's stop on a pick made empty, skipped by the program", true, "continue", false, {}, "", true, "our skip",
         false, false, last_step_on_main},
        {"a break after the stopped step, given a staged change, continued by the program", false, "our continue", false,
         {}, "", false, "our continue as it is with a change", false, true},
        {"a break after the stopped step, given a staged change, continued by git", false, "our continue", false, {}, "",
         false, "continue as it is with a change", false, true},
        {"an edit amended by hand, given a staged change, continued by the program", true,
         "our continue after amending with a change", false, {"edit"}},
        {"an edit amended by hand, given a staged change, continued by git", true,
         "continue after amending with a change", false, {"edit"}},
        {"a plan's pick made empty, given a staged change, continued by the program", true, "our continue", false, {},
         "", false, "our continue with a change", false, false, last_step_on_main},
        {"a plan's reword made empty after the continue, continued by the program", true, "our continue", false,
         {"pick", "pick", "reword"}, "", false, "our continue", false, false, last_step_on_main},
        {"a plan's edit made empty after the continue, skipped by the program", true, "our continue", false,
         {"pick", "pick", "edit"}, "", false, "our skip", false, false, last_step_on_main},
        {"a plan's edit made empty after the continue, then continued by git", true, "our continue", false,
         {"pick", "pick", "edit"}, "", false, "continue", false, false, last_step_on_main},
        {"a plan's edit made empty, given a staged change, continued by the program", true, "our continue", false,
         {"pick", "pick", "edit"}, "", false, "our continue with a change", false, false, last_step_on_main},
        {"git's stop on a reword made empty, continued by the program", true, "continue", false,
         {"pick", "pick", "reword"}, "", true, "our continue", false, false, last_step_on_main},
        {"a plan's squash made empty after the continue, amended as git amends", true, "our continue", false,
         {"pick", "pick", "squash"}, "", false, "", false, false, last_step_on_main},
        {"a plan's fixup made empty after the continue, amended as git amends", true, "our continue", false,
         {"pick", "pick", "fixup"}, "", false, "", false, false, last_step_on_main},
        {"a plan's pick made empty before the first stop, continued by the program into the conflict", true,
         "our continue", false, {}, "", false, "our continue", true, false, last_step_on_main},
        {"a plan's pick made empty before the first stop, skipped by the program into the conflict", true, "our skip",
         false, {}, "", false, "continue", true, false, last_step_on_main},
        {"a plan's edit made empty before the first stop, continued by git", true, "continue", false, {"pick", "edit"},
         "", false, "our continue", true, false, last_step_on_main},
        {"a conflicting squash, skipped by the program onto a break", true, "our skip", false, {"pick", "squash", "pick"},
         "", false, "our continue as it is", false, true},
        {"a conflicting fixup, aborted by git", true, "abort", false, {"pick", "fixup", "pick"}},
        {"an edit, skipped by git", true, "skip", false, {"edit"}, "", false, "continue"},
        {"an edit, skipped by the program", true, "our skip", false, {"edit"}, "", false, "continue"},
        {"a conflicting fixup, continued by the program", true, "our continue", false, {"pick", "fixup", "pick"}},
        {"a conflicting fixup, continued by the program into a fixup, then another conflict", true, "our continue",
         false, {"pick", "fixup", "fixup", "pick"}, "conflicting", false, "continue"},
        {"a conflicting fixup after a fixup, continued by the program", true, "our continue", false,
         {"pick", "fixup", "fixup", "pick"}, "clean", false, "", true},
        {"a conflicting squash after a fixup, continued by git", true, "continue", false,
         {"pick", "fixup", "squash", "pick"}, "clean", false, "", true},
        {"a conflicting fixup after a squash, continued by the program", true, "our continue", false,
         {"pick", "squash", "fixup", "pick"}, "clean", false, "", true},
        {"a conflicting fixup, continued by git", true, "continue", false, {"pick", "fixup", "pick"}},
        {"git's conflicting fixup taking its own message, continued by the program", true, "our continue", false,
         {"pick", "fixup -C", "pick"}, "", true},
        {"git's conflicting fixup taking its own message, edited, skipped by the program", true, "our skip", false,
         {"pick", "fixup -c", "pick"}, "", true},
        {"git's conflicting fixup taking its own message, continued by the program into a fixup", true, "our continue",
         false, {"pick", "fixup -C", "fixup", "pick"}, "clean", true},
        {"git's conflicting fixup, continued by the program into one taking its own message and a fixup after it", true,
         "our continue", false, {"pick", "fixup", "fixup -C", "fixup"}, "clean", true},
        {"git's conflicting fixup, continued by the program into two taking their own messages", true, "our continue",
         false, {"pick", "fixup", "fixup -C", "fixup -c"}, "clean", true},
        {"git's conflicting second fixup taking its own message, continued by the program", true, "our continue", false,
         {"pick", "fixup -C", "fixup -C"}, "", true, "", true},
        {"git's conflicting fixup taking its own message, continued by the program into another", true, "our continue",
         false, {"pick", "fixup -C", "fixup -C"}, "", true},
        {"git's conflicting edited fixup taking its own message, continued by the program into another", true,
         "our continue", false, {"pick", "fixup -c", "fixup -C"}, "", true},
        {"git's conflicting squash, continued by the program into a fixup taking its own message", true,
         "our continue", false, {"pick", "squash", "fixup -C"}, "", true},
        {"git's conflicting fixup taking its own message, skipped by the program into another", true, "our skip",
         false, {"pick", "fixup -C", "fixup -C"}, "", true},
        {"git's conflicting fixup taking its own message, skipped by the program into an edited one", true, "our skip",
         false, {"pick", "fixup -C", "fixup -c"}, "", true},
        {"git's conflicting fixup taking its own message, continued by the program into an edited one", true,
         "our continue", false, {"pick", "fixup -C", "fixup -c"}, "", true},

        {"git's conflicting fixup taking its own message, continued by the program into another, then a conflict", true,
         "our continue", false, {"pick", "fixup -C", "fixup -C", "pick"}, "conflicting", true, "continue"},
        {"a conflicting reword, continued by the program", true, "our continue", false, {"pick", "reword", "pick"}},
        {"a conflicting reword, continued by git", true, "continue", false, {"pick", "reword", "pick"}},
        {"a conflicting reword, skipped by the program", true, "our skip", false, {"pick", "reword", "pick"}},
        {"an edit, continued by the program as it is into a conflict", true, "our continue as it is", false, {"edit"},
         "", false, "our continue"},
        {"an edit given a staged change, continued by the program into a conflict", true, "our continue", false,
         {"edit"}, "", false, "continue"},
        {"an edit amended by hand, continued by the program into a conflict", true, "our continue after amending",
         false, {"edit"}, "", false, "continue"},
        {"an edit, continued by git", true, "continue as it is", false, {"edit"}, "", false, "our continue"},
        {"an edit after the conflict, continued by the program into it", true, "our continue", false,
         {"pick", "pick", "edit"}, "", false, "our continue as it is"},
        {"an edit as the last step, continued by the program", true, "our continue", false, {"pick", "pick", "pick", "edit"},
         "clean", false, "our continue as it is"},
        {"git's edit, continued by the program", true, "our continue as it is", false, {"edit"}, "", true,
         "our continue"},
        {"a conflicting edit, continued by the program", true, "our continue", false, {"pick", "edit", "pick"}},
        {"a conflicting edit, continued by git", true, "continue", false, {"pick", "edit", "pick"}},
        {"an edit, aborted by the program", true, "ours", false, {"edit"}},
        {"a break after the stopped step, continued by the program", false, "our continue", false, {}, "", false,
         "our continue as it is", false, true},
        {"a break after a plan's stopped step, continued by the program, then by git", true, "our continue", false, {},
         "", false, "continue as it is", false, true},
        {"a break after an edit, continued by the program", true, "our continue as it is", false, {"edit"}, "", false,
         "", false, true},
        {"a break after the stopped step, skipped by the program", false, "our continue", false, {}, "", false,
         "our skip", false, true},
        {"a link and a rename against a deletion, continued once resolved", false, "continue", false, {}, "", false, "", false, false,
         link_and_rename_against_deletion},
        {"a link and a rename against a deletion, continued by the program", false, "our continue", false, {}, "", false, "", false, false,
         link_and_rename_against_deletion},
        {"a link into the hooks and a deletion against a rename, skipped", false, "skip", false, {}, "", false, "", false, false,
         deletion_against_rename},
        {"a link into the hooks and a deletion against a rename, skipped by the program", false, "our skip", false, {}, "", false, "", false, false,
         deletion_against_rename},
        {"a link into the hooks and a deletion against a rename, aborted", false, "abort", false, {}, "", false, "", false, false,
         deletion_against_rename},
        {"a file against a folder, continued by the program", false, "our continue", false, {}, "", false, "", false, false, file_against_folder},
        {"a file against a folder, continued once resolved", false, "continue", false, {}, "", false, "", false, false, file_against_folder},
        {"a link into the hooks against a folder, skipped by the program", false, "our skip", false, {}, "", false, "", false, false,
         link_to_hooks_against_folder},
        {"a link into the hooks against a folder, aborted", false, "abort", false, {}, "", false, "", false, false, link_to_hooks_against_folder},
        {"two renames of one file, continued by the program", false, "our continue", false, {}, "", false, "", false, false,
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"mv", "a", "renamed"});
             r.git({"commit", "-qm", "rename a"});
             r.git({"checkout", "-q", "side"});
             r.git({"mv", "a", "moved"});
             r.git({"commit", "-qm", "move a"});
         }},
        {"a submodule in conflict, skipped by the program", false, "our skip", false, {}, "", false, "", false, false, submodule_on_both},
        {"a submodule in conflict, aborted", false, "abort", false, {}, "", false, "", false, false, submodule_on_both},
        // With submodule.recurse on git's steps are what they are without it; its abort's reset
        // moves the submodules in its reach: with none there, it is what it is without it.
        {.name = "with submodule.recurse on, no submodule anywhere, continued by the program",
         .then = "our continue",
         .shape = recursing(false)},
        {.name = "with submodule.recurse on, no submodule anywhere, skipped by the program",
         .then = "our skip",
         .shape = recursing(false)},
        {.name = "with submodule.recurse on, no submodule anywhere, aborted by the program",
         .then = "ours",
         .shape = recursing(false)},
        {.name = "a plan with submodule.recurse on, no submodule anywhere, continued by the program into an edit",
         .interactive = true,
         .then = "our continue",
         .actions = {"pick", "pick", "edit"},
         .finally = "our continue as it is",
         .shape = recursing(false)},
        {.name = "with submodule.recurse on, a submodule the to-do brings in, git's stop continued by the program",
         .then = "our continue",
         .git_stops = true,
         .shape = recursing(true)},
        {.name = "with submodule.recurse on, a submodule the to-do brings in, git's stop skipped by the program",
         .then = "our skip",
         .git_stops = true,
         .shape = recursing(true)},
        {.name = "with submodule.recurse on, a checked-out submodule in conflict, continued by the program",
         .then = "our continue",
         .shape = checked_out_in_conflict},
        {.name = "with submodule.recurse on, a checked-out submodule in conflict, skipped by the program",
         .then = "our skip",
         .shape = checked_out_in_conflict},
        // git's abort resets in its own process, which leaves submodules as it leaves them without
        // submodule.recurse: a submodule checked out elsewhere stays there.
        {.name = "with submodule.recurse on, a submodule on the branch's tip, git's stop aborted by the program",
         .then = "ours untouched",
         .git_stops = true,
         .shape = recursing(true)},
        {.name = "with submodule.recurse on, beside a submodule checked out elsewhere, git's stop aborted by the program",
         .then = "ours",
         .git_stops = true,
         .shape = recursing_beside(true)},
        {.name = "with submodule.recurse on, beside a submodule on its branch, git's stop aborted by the program",
         .then = "ours untouched",
         .git_stops = true,
         .shape = recursing_beside(false)},
        // Without it the switch to the branch leaves the folder holding the submodule: git's abort
        // warns that it cannot take that away, and leaves it; so it does with a file or a link
        // (into the Git folder's hooks, never followed) standing at the submodule's path.
        {.name = "beside a submodule whose folder holds its checkout, git's stop aborted by the program",
         .then = "ours untouched",
         .git_stops = true,
         .shape = recursing_beside(false, true)},
        {.name = "beside a submodule whose path holds a file, git's stop aborted by the program",
         .then = "ours untouched",
         .git_stops = true,
         .shape = recursing_beside(false, true),
         .at_stop = [](const fs::path& p) {
             fs::remove_all(p / "sub");
             test::write_file(p / "sub", "a file\n");
         }},
        {.name = "beside a submodule whose path holds a link to the hooks, git's stop aborted by the program",
         .then = "ours untouched",
         .git_stops = true,
         .shape = recursing_beside(false, true),
         .at_stop = [](const fs::path& p) {
             fs::remove_all(p / "sub");
             fs::create_directory_symlink(".git/hooks", p / "sub");
         }},
        // The conflicting step adds a submodule's entry (git's stop makes its empty folder, which
        // the user fills): the skip's reset warns that it cannot take the folder away, and the
        // steps go on after its words.
        {.name = "a conflicting step adding a submodule whose folder holds a file since, skipped by the program",
         .then = "our skip",
         .shape =
             [](const GitRepo& r) {
                 r.write("a", "a1\na2\na3\n");
                 r.git({"add", "-A"});
                 r.git({"commit", "-qm", "base"});
                 const std::string base = trimmed(r.git({"rev-parse", "HEAD"}));
                 r.git({"checkout", "-qb", "side"});
                 r.write("a", "a1\na2 side\na3\n");
                 r.git({"add", "a"});
                 r.git({"update-index", "--add", "--cacheinfo", "160000," + base + ",sub"});
                 r.git({"commit", "-qm", "edit a, add sub"});
                 r.commit_file("c", "c\n", "add c");
                 r.commit_file("d", "d\n", "add d");
                 r.git({"checkout", "-q", "main"});
                 r.commit_file("a", "a1\na2 main\na3\n", "edit a on main");
             },
         .at_stop =
             [](const fs::path& p) {
                 ASSERT_TRUE(fs::is_directory(p / "sub"));
                 test::write_file(p / "sub/junk", "kept\n");
             }},
        // A link where the folder above the submodule's path belongs: git's reset leaves it
        // without a word.
        {.name = "beside a submodule whose folder above is a link to the hooks, git's stop aborted by the program",
         .then = "ours untouched",
         .git_stops = true,
         .shape = recursing_beside(false, true, "lib/sub"),
         .at_stop = [](const fs::path& p) {
             fs::remove_all(p / "lib");
             fs::create_directory_symlink(".git/hooks", p / "lib");
         }},
        {"two renames of one file, skipped", false, "skip", false, {}, "", false, "", false, false,
         [](const GitRepo& r) {
             two_lines(r);
             r.git({"mv", "a", "renamed"});
             r.git({"commit", "-qm", "rename a"});
             r.git({"checkout", "-q", "side"});
             r.git({"mv", "a", "moved"});
             r.git({"commit", "-qm", "move a"});
         }},
        // Under a conflict style git does not know, a squash or fixup merged first after the stop
        // writes its chain's files before git's merge dies: further down a chain a skip left open,
        // or first of the chain a continue starts anew beside the message files it leaves.
        {.name = "a conflicting fixup inside a chain, skipped by the program into the chain's last fixup under a "
                 "conflict style git does not know",
         .interactive = true,
         .then = "our skip",
         .actions = {"pick", "squash", "fixup", "fixup"},
         .fourth = "clean",
         .conflict_third = true,
         .style = "bogus"},
        {.name = "a conflicting fixup, skipped by the program into a squash under a conflict style git does not know",
         .interactive = true,
         .then = "our skip",
         .actions = {"pick", "fixup", "squash", "pick"},
         .fourth = "clean",
         .style = "bogus"},
        {.name = "a conflicting fixup, continued by the program into a fixup under a conflict style git does not know",
         .interactive = true,
         .then = "our continue",
         .actions = {"pick", "fixup", "fixup", "pick"},
         .fourth = "clean",
         .style = "bogus"},
        {.name = "a conflicting squash, continued by the program into a squash ending the chain under a conflict "
                 "style git does not know",
         .interactive = true,
         .then = "our continue",
         .actions = {"pick", "squash", "squash", "pick"},
         .fourth = "clean",
         .style = "bogus"},
        {.name = "git's conflicting fixup taking its own message, continued by the program into an edited one under a "
                 "conflict style git does not know",
         .interactive = true,
         .then = "our continue",
         .actions = {"pick", "fixup -C", "fixup -c"},
         .git_stops = true,
         .style = "bogus"},
        // A continue that commits a step of a chain its editor was to open on starts a new chain on
        // HEAD; one led by a fixup taking its own message has git's editor open on it at its end.
        {"git's conflicting squash, continued by the program into a fixup taking its own message and a plain one",
         true, "our continue", false, {"pick", "squash", "fixup -C", "fixup"}, "clean", true},
        {"git's conflicting squash, continued by the program into two fixups taking their own messages", true,
         "our continue", false, {"pick", "squash", "fixup -C", "fixup -C"}, "clean", true},
        {"git's conflicting squash, continued by the program into a fixup taking its own message and a squash", true,
         "our continue", false, {"pick", "squash", "fixup -C", "squash"}, "clean", true},
        {"git's conflicting edited fixup, continued by the program into an edited one", true, "our continue", false,
         {"pick", "fixup -c", "fixup -c"}, "", true},
        {"git's conflicting squash, continued by the program into a plain fixup, then one taking its own message: "
         "left to git",
         true, "our continue left to git", false, {"pick", "squash", "fixup", "fixup -C"}, "clean", true},
        {"git's conflicting squash, continued by the program into a fixup taking its own message, then a conflict in "
         "its chain: left to git",
         true, "our continue left to git", false, {"pick", "squash", "fixup -C", "fixup"}, "conflicting", true},
        {"git's conflicting squash, continued by the program into a fixup taking its own message that puts a hook "
         "where a link to the hooks stood",
         true, "our continue", false, {"pick", "squash", "fixup -C"}, "", true, "", false, false,
         [](const GitRepo& r) {
             r.write("a", "a1\na2\na3\n");
             r.write("b", "b\n");
             r.git({"add", "-A"});
             r.git({"commit", "-qm", "base"});
             r.git({"checkout", "-qb", "side"});
             r.commit_file("a", "a1\na2 side\na3\n", "edit a");
             fs::create_symlink(".git/hooks", r.path() / "h");
             r.git({"add", "h"});
             r.git({"commit", "-qm", "link h to the hooks"});
             r.git({"rm", "-q", "h"});
             r.write("h/post-checkout", "#!/bin/sh\necho planted > planted\n");
             fs::permissions(r.path() / "h/post-checkout", fs::perms::owner_all);
             r.git({"add", "-A"});
             r.git({"commit", "-qm", "a hook in its place"});
             r.git({"checkout", "-q", "main"});
             r.commit_file("a", "a1\na2 main\na3\n", "edit a on main");
         }},
        // The subject of a folded commit naming the commit it folds into ("amend!", and in a
        // chain holding a squash "squash!" or "fixup!") is commented out in the chain's message,
        // and a fixup taking its own message keeps the rest of it.
        {.name = "a conflicting squash of a commit whose subject begins squash!, continued by the program",
         .interactive = true,
         .then = "our continue",
         .actions = {"pick", "squash", "pick"},
         .messages = {"squash! add c\n\nwhy it was edited"}},
        {.name = "a conflicting fixup of a commit whose subject begins amend!, continued by the program into a squash "
                 "of one beginning fixup!",
         .interactive = true,
         .then = "our continue",
         .actions = {"pick", "fixup", "squash"},
         .messages = {"amend! add c\n\nadd c and edit a", "", "fixup! add c\n\nSigned-off-by: t <t@example.com>"}},
        {.name = "a conflicting squash of a commit whose two-line subject begins amend!, continued by the program into "
                 "a squash of one that is a subject beginning squash! alone and a fixup of one beginning amend!",
         .interactive = true,
         .then = "our continue",
         .actions = {"pick", "squash", "squash", "fixup"},
         .fourth = "clean",
         .messages = {"amend! add c\nand more of it\n\nadd c, edit a", "squash! add c", "", "amend! add c\n\nwith a body"}},
        {.name = "a conflicting squash of a commit whose subject begins amend!, skipped by the program into a squash of "
                 "one beginning squash!",
         .interactive = true,
         .then = "our skip",
         .actions = {"pick", "squash", "squash"},
         .messages = {"amend! add c\n\nedit a", "", "squash! add c\n\nand d"}},
        {.name = "git's conflicting fixup taking its own message of a commit whose subject begins amend!, continued by "
                 "the program into another",
         .interactive = true,
         .then = "our continue",
         .actions = {"pick", "fixup -C", "fixup -C"},
         .git_stops = true,
         .messages = {"amend! add c\n\nadd c and edit a", "",
                      "amend! add c\n\nadd c, edit a and add d\n# a line of the message"}},
        {.name = "git's conflicting fixup taking its own message of a commit whose subject begins amend!, continued by "
                 "the program into another, then a conflict",
         .interactive = true,
         .then = "our continue",
         .actions = {"pick", "fixup -C", "fixup -C", "pick"},
         .fourth = "conflicting",
         .git_stops = true,
         .finally = "continue",
         .messages = {"amend! add c\n\nadd c and edit a", "", "amend! add c\n\nadd c, edit a and add d"}},
        {.name = "git's conflicting fixup taking its own message of a commit whose subject begins amend!, continued by "
                 "the program into two more, the last conflicting, continued by the program",
         .interactive = true,
         .then = "our continue",
         .actions = {"pick", "fixup -C", "fixup -C", "fixup -C"},
         .fourth = "conflicting",
         .git_stops = true,
         .finally = "our continue",
         .messages = {"amend! add c\n\nadd c and edit a", "", "amend! add c\n\nadd c, edit a and add d",
                      "amend! add c\n\n\nall of it\n"}},
        {.name = "a conflicting squash of a commit whose subject begins amend!, continued by the program into squashes "
                 "of ones beginning fixup! and squash!, the last conflicting, continued by the program",
         .interactive = true,
         .then = "our continue",
         .actions = {"pick", "squash", "squash", "squash"},
         .fourth = "conflicting",
         .finally = "our continue",
         .messages = {"amend! add c\n\nadd c and edit a", "", "fixup! add c\n\nand d", "squash! add c\n\nall of it"}},
        {.name = "git's conflicting fixup taking its own message of a commit whose subject begins amend!, skipped by the "
                 "program into an edited one beginning fixup!",
         .interactive = true,
         .then = "our skip",
         .actions = {"pick", "fixup -C", "fixup -c"},
         .git_stops = true,
         .messages = {"amend! add c\n\nadd c and edit a", "", "fixup! add c\n\nand d"}},
        {.name = "git's conflicting squash, continued by the program into a fixup taking its own message of a commit "
                 "whose subject begins amend!",
         .interactive = true,
         .then = "our continue",
         .actions = {"pick", "squash", "fixup -C"},
         .git_stops = true,
         .messages = {"", "", "amend! add c\n\nall three"}},
        {.name = "git's conflicting fixup, continued by the program into one taking its own message of a commit whose "
                 "subject begins amend! and a fixup after it",
         .interactive = true,
         .then = "our continue",
         .actions = {"pick", "fixup", "fixup -C", "fixup"},
         .fourth = "clean",
         .git_stops = true,
         .messages = {"", "", "amend! add c\n\nc and d"}},
    };
    test::ScopedVar editor("GIT_EDITOR", "true");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("qm-replay-stop");
        GitRepo repo(dir.path() / "ours");
        if (c.shape) {
            c.shape(repo);
        } else {
            two_lines_with(repo, c.messages);
            repo.commit_file("a", "a1\na2 main\na3\n", "edit a on main");
        }
        const auto fourth_message = [&](const char* otherwise) {
            return c.messages.size() > 3 && !c.messages[3].empty() ? c.messages[3] : std::string(otherwise);
        };
        if (!c.remembered.empty()) repo.git({"config", "rerere.enabled", "true"});
        if (c.remembered.starts_with("resolved before")) {
            repo.git_result({"cherry-pick", "side~2"});
            repo.write("a", "a1\na2 both\na3\n");
            repo.git({"add", "a"});
            repo.git({"commit", "-q", "--no-edit"});
            repo.git({"reset", "-q", "--hard", "HEAD~1"});
        }
        if (c.remembered.ends_with(", staged")) repo.git({"config", "rerere.autoUpdate", "true"});
        repo.git({"checkout", "-q", "side"});
        if (c.fourth == "clean") repo.commit_file("e", "e\n", fourth_message("add e\n\nwith a body"));
        if (c.fourth == "conflicting") repo.commit_file("a", "a1\na2 side again\na3\n", fourth_message("edit a again"));
        if (c.detached) repo.git({"checkout", "-q", "--detach", "side"});
        if (c.sparse) repo.git({"sparse-checkout", "set", "--no-cone", "/b"});
        test::copy_tree(dir.path() / "ours", dir.path() / "git");
        const fs::path ours = dir.path() / "ours", theirs = dir.path() / "git";
        // A copied submodule's index records its files' old stat data: both read anew.
        if (fs::exists(ours / "sub/.git"))
            for (const fs::path& p : {ours, theirs}) in(p / "sub", {"update-index", "-q", "--refresh"});

        // The plan puts "add c" first, so that a committed step comes before the conflict on a.
        std::vector<std::string> revs{"side~1", "side~2", "side"};
        if (!c.fourth.empty()) revs = {"side~2", "side~3", "side~1", "side"};
        if (c.conflict_third) std::swap(revs[1], revs[2]);
        std::vector<RebaseStepPlan> plan;
        std::string todo;
        for (std::size_t i = 0; c.interactive && i < revs.size(); ++i) {
            const std::string id = trimmed(repo.git({"rev-parse", revs[i]}));
            const std::string subject = trimmed(repo.git({"log", "-1", "--format=%s", revs[i]}));
            const std::string action = i < c.actions.size() ? c.actions[i] : "pick";
            plan.push_back({action, id, "", subject});
            todo += action + " " + id + " " + subject + "\n";
        }
        test::write_file(dir.path() / "todo", todo);
        auto git_rebase = [&](const fs::path& p) {
            return c.interactive
                       ? in(p, {"-c", "sequence.editor=cp " + (dir.path() / "todo").string(), "rebase", "-i", "main"})
                       : in(p, {"rebase", "main"});
        };
        const auto git = git_rebase(theirs);
        std::optional<GitOutput> done;
        if (c.git_stops) {
            const auto stopped = git_rebase(ours);
            done = GitOutput{};
            done->stdout = stopped.out;
            done->stderr = stopped.err;
            done->exit_code = stopped.exit_code;
        } else {
            test::MergeWatch watch;
            done = c.interactive ? rebase_through_writer(ours.string(), {"main", std::nullopt, plan}, "rebase")
                                 : raw_replay_through_writer(ours.string(), {"rebase", "main"});
            EXPECT_EQ(watch.calls(), "");
        }
        ASSERT_TRUE(done.has_value());
        ASSERT_TRUE(fs::exists(theirs / ".git/rebase-merge")) << git.err;
        EXPECT_EQ(done->exit_code.value_or(-1), git.exit_code) << done->stderr;
        EXPECT_EQ(done->stdout, git.out);
        EXPECT_EQ(done->stderr, git.err);
        EXPECT_EQ(test::tree_shape(ours), test::tree_shape(theirs));
        EXPECT_EQ(state(ours), state(theirs));
        EXPECT_EQ(test::rebase_state(ours), test::rebase_state(theirs));
        EXPECT_EQ(rerere_state(ours), rerere_state(theirs));
        EXPECT_EQ(in(ours, {"ls-files", "--resolve-undo"}).out, in(theirs, {"ls-files", "--resolve-undo"}).out);
        EXPECT_EQ(in(ours, {"reflog", "-n6", "--format=%H %gs"}).out, in(theirs, {"reflog", "-n6", "--format=%H %gs"}).out);
        const bool sparse_index = c.name.find("sparse index") != std::string::npos;
        if (sparse_index) {
            EXPECT_EQ(test::index_marks(ours), test::index_marks(theirs));
            EXPECT_EQ(in(ours, {"ls-files", "--sparse", "-s", "-t"}).out, in(theirs, {"ls-files", "--sparse", "-s", "-t"}).out);
        }

        // Resolved as both copies' next step would be, and carried on by git or by the program.
        auto carry_on = [&](std::string how, std::string resolved) {
            // Resolved by taking HEAD's side: nothing of the step is left.
            if (how.ends_with(" to nothing")) {
                how.resize(how.size() - std::string_view(" to nothing").size());
                resolved = in(ours, {"show", "HEAD:a"}).out;
            }
            // The program hands the operation to git untouched.
            const bool left = how.ends_with(" left to git");
            if (left) how.resize(how.size() - std::string_view(" left to git").size());
            // A new file staged before carrying on.
            const bool change = how.ends_with(" with a change");
            if (change) how.resize(how.size() - std::string_view(" with a change").size());
            const bool resolve = how == "continue" || how == "our continue";
            // An edit's stop carried on as it is, or after amending its commit by hand.
            const bool amended = how.ends_with(" after amending");
            // The sparse patterns taking in "c" too, written by hand without a reapply.
            const bool widened = how.ends_with(" widened");
            if (widened) how.resize(how.size() - std::string_view(" widened").size());
            // An abort with nothing changed since the stop.
            const bool edits = !how.ends_with(" untouched");
            if (!edits) how.resize(how.size() - std::string_view(" untouched").size());
            if (how.ends_with(" as it is")) how.resize(how.size() - std::string_view(" as it is").size());
            if (amended) how.resize(how.size() - std::string_view(" after amending").size());
            for (const fs::path& p : {ours, theirs}) {
                if (c.at_stop) c.at_stop(p);
                if (widened) test::write_file(p / ".git/info/sparse-checkout", "/b\n/c\n/d\n/h/\n");
                if (amended) in(p, {"commit", "-q", "--amend", "-m", "amended by hand"});
                if (resolve && c.shape) {
                    in(p, {"add", "-A"});
                } else if (resolve) {
                    test::write_file(p / "a", resolved);
                    in(p, {"add", "--sparse", "a"});
                }
                if (change) {
                    test::write_file(p / "staged", "staged\n");
                    in(p, {"add", "staged"});
                }
                if (how == "our continue unstaged") {
                    test::write_file(p / "a", resolved);
                    in(p, {"add", "a"});
                    test::write_file(p / "b", "edited, not added\n");
                }
                if (how == "ours" && edits) {
                    test::write_file(p / "a", "half resolved\n");
                    test::write_file(p / "b", "edited meanwhile\n");
                    test::write_file(p / "c", "edited and staged\n");
                    in(p, {"add", "c"});
                }
            }
            const bool by_us = how.starts_with("our");
            const std::string then = how == "ours"                 ? "abort"
                                     : how.starts_with("our skip") ? "skip"
                                     : by_us                       ? "continue"
                                                                   : how;
            const auto git_then = in(theirs, {"rebase", "--" + then});
            test::CommandResult ours_then;
            if (by_us && left) {
                // Handed to git untouched: nothing written, then git's own command carries on.
                const auto before = test::rebase_state(ours);
                const auto files = test::tree_shape(ours);
                const auto status = state(ours);
                {
                    test::MergeWatch watch;
                    EXPECT_FALSE(raw_replay_through_writer(ours.string(), {"rebase", "--" + then}).has_value());
                    EXPECT_EQ(watch.calls(), "");
                }
                EXPECT_EQ(test::rebase_state(ours), before);
                EXPECT_EQ(test::tree_shape(ours), files);
                EXPECT_EQ(state(ours), status);
                ours_then = in(ours, {"rebase", "--" + then});
            } else if (by_us) {
                test::MergeWatch watch;
                const std::optional<GitOutput> carried = raw_replay_through_writer(ours.string(), {"rebase", "--" + then});
                EXPECT_EQ(watch.calls(), "");
                ASSERT_TRUE(carried.has_value());
                ours_then.exit_code = carried->exit_code.value_or(-1);
                ours_then.out = carried->stdout;
                ours_then.err = carried->stderr;
            } else {
                ours_then = in(ours, {"rebase", "--" + then});
            }
            EXPECT_EQ(ours_then.exit_code, git_then.exit_code) << ours_then.err;
            EXPECT_EQ(ours_then.out, git_then.out);
            EXPECT_EQ(ours_then.err, git_then.err);
            EXPECT_EQ(submodule_state(ours), submodule_state(theirs));
            EXPECT_EQ(fs::exists(ours / ".git/rebase-merge"), fs::exists(theirs / ".git/rebase-merge"));
            EXPECT_EQ(test::rebase_state(ours), test::rebase_state(theirs));
            EXPECT_EQ(rerere_state(ours), rerere_state(theirs));
            EXPECT_EQ(test::tree_shape(ours), test::tree_shape(theirs));
            EXPECT_FALSE(fs::exists(fs::symlink_status(ours / ".git/hooks/post-checkout")));
            if (sparse_index) {
                EXPECT_EQ(in(ours, {"ls-files", "--sparse", "-s", "-t"}).out,
                          in(theirs, {"ls-files", "--sparse", "-s", "-t"}).out);
            }
            // A submodule's own repository as git leaves it, and both indexes' records.
            if (fs::exists(ours / "sub/.git")) {
                for (const std::vector<std::string>& args :
                     {std::vector<std::string>{"rev-parse", "HEAD"}, {"symbolic-ref", "-q", "HEAD"},
                      {"reflog", "-3", "--format=%H %gs"}, {"status", "--porcelain=v2", "--ignored"}, {"ls-files", "-s"}})
                    EXPECT_EQ(in(ours / "sub", args).out, in(theirs / "sub", args).out);
                EXPECT_EQ(test::index_marks(ours / "sub"), test::index_marks(theirs / "sub"));
                EXPECT_EQ(test::index_marks(ours), test::index_marks(theirs));
            }
            EXPECT_EQ(state(ours), state(theirs));
            EXPECT_EQ(in(ours, {"reflog", "-n10", "--format=%H %gs"}).out,
                      in(theirs, {"reflog", "-n10", "--format=%H %gs"}).out);
            EXPECT_EQ(in(ours, {"reflog", "-n3", "--format=%H %gs", "side"}).out,
                      in(theirs, {"reflog", "-n3", "--format=%H %gs", "side"}).out);
            EXPECT_EQ(in(ours, {"log", "--format=%H %an %ad %cd %B", "-5"}).out,
                      in(theirs, {"log", "--format=%H %an %ad %cd %B", "-5"}).out);
            // What the index keeps to undo the resolution added at the stop: a commit keeps it, a
            // later step's merge drops it, so that git's checkout -m can bring the conflict back.
            EXPECT_EQ(in(ours, {"ls-files", "--resolve-undo"}).out, in(theirs, {"ls-files", "--resolve-undo"}).out);
        };
        if (c.with_break)
            for (const fs::path& p : {ours, theirs}) {
                const fs::path todo_file = p / ".git/rebase-merge/git-rebase-todo";
                test::write_file(todo_file, "break\n" + test::read_file(todo_file));
            }
        if (!c.style.empty())
            for (const fs::path& p : {ours, theirs}) in(p, {"config", "merge.conflictStyle", c.style});
        carry_on(c.then, "a1\na2 both\na3\n");
        EXPECT_EQ(fs::exists(ours / ".git/rebase-merge"),
                  c.then.starts_with("our continue un") || c.fourth == "conflicting" || !c.finally.empty() ||
                      !c.style.empty() ||
                      c.with_break || c.then.ends_with(" after amending with a change"));
        if (!c.finally.empty()) {
            SCOPED_TRACE("then " + c.finally);
            carry_on(c.finally, "a1\na2 all of it\na3\n");
            // A change staged at a break is refused as git refuses it.
            EXPECT_EQ(fs::exists(ours / ".git/rebase-merge"), c.with_break && c.finally.ends_with(" with a change"));
        }
        conflicts_brought_back_alike(ours, theirs);
    }
}

// A rebase that set local changes aside and stopped (git's stop or the program's) is carried on
// by the program's --continue or --skip, or taken back by its --abort, as git's own carries on an
// identical copy: a stop again keeps the changes aside, the finish (or the abort, once the work
// tree is reset) brings them back ("Applied autostash.") or, where they no longer apply, keeps
// them in the stash list as git does; git is never asked to rebase.
TEST_F(ReplayLikeGit, AContinuedRebaseBringsTheChangesSetAsideBack) {
    const struct {
        std::string name;
        std::string local;     // the file edited before the rebase: "c" applies back, "a" does not
        std::string how;       // "continue" (resolved first), "skip" or "abort"
        bool program_starts;   // the program's stop, else git's
        bool again = false;    // the side edits a once more: the continue stops again first
        bool edit = false;     // an interactive plan of "add c", stopping as an edit, and "add d"
        // A new file "n" staged before the rebase too, and with `in_the_way` an untracked "n"
        // left in the work tree while the rebase is stopped.
        bool added = false, in_the_way = false;
    } cases[] = {
        {"a conflict aborted, the changes applied back", "c", "abort", true},
        {"git's conflict aborted, the changes applied back", "a", "abort", false},
        {"a conflict aborted, the changes and a new file applied back", "c", "abort", true, false, false, true},
        {"a conflict aborted, the changes kept in the stash list behind an untracked file", "c", "abort", true, false,
         false, true, true},
        {"an edit's stop aborted, the changes applied back", "c", "abort", true, false, true},
        {"a conflict continued, the changes applied back", "c", "continue", true},
        {"git's conflict continued, the changes applied back", "c", "continue", false},
        {"a conflict skipped, the changes applied back", "c", "skip", true},
        {"a conflict continued, the changes kept in the stash list", "a", "continue", true},
        {"a conflict continued into another, then finished", "c", "continue", true, true},
        {"an edit's stop continued, the changes applied back", "c", "continue", false, false, true},
    };
    const test::ScopedVar editor("GIT_EDITOR", "true");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("qm-replay-autostash");
        GitRepo repo(dir.path() / "ours");
        a_on_both(repo);
        repo.git({"checkout", "-q", "side"});
        if (c.again) repo.commit_file("a", "a1\na2 side again\na3\n", "edit a again");
        repo.write(c.local, "local " + c.local + "\n");
        if (c.added) {
            repo.write("n", "new n\n");
            repo.git({"add", "n"});
        }
        test::copy_tree(dir.path() / "ours", dir.path() / "git");
        const fs::path ours = dir.path() / "ours", theirs = dir.path() / "git";
        std::vector<RebaseStepPlan> plan;
        std::string todo;
        // The plan leaves the conflicting "edit a" out: the edit's stop is the only one.
        for (const std::string rev : {"side~1", "side"}) {
            const std::string id = trimmed(repo.git({"rev-parse", rev}));
            const std::string subject = trimmed(repo.git({"log", "-1", "--format=%s", rev}));
            plan.push_back({rev == "side~1" ? "edit" : "pick", id, "", subject});
            todo += plan.back().action + " " + id + " " + subject + "\n";
        }
        test::write_file(dir.path() / "todo", todo);
        auto git_rebase = [&](const fs::path& p) {
            return c.edit ? in(p, {"-c", "sequence.editor=cp " + (dir.path() / "todo").string(), "rebase", "-i",
                                   "--autostash", "main"})
                          : in(p, {"rebase", "--autostash", "main"});
        };
        const auto git_stop = git_rebase(theirs);
        ASSERT_TRUE(fs::exists(theirs / ".git/rebase-merge/autostash")) << git_stop.err;
        if (c.program_starts) {
            RebaseRequest req{"main", std::nullopt, std::nullopt};
            if (c.edit) req.plan = plan;
            req.autostash = true;
            const std::optional<GitOutput> stopped = rebase_through_writer(ours.string(), req, "rebase");
            ASSERT_TRUE(stopped.has_value());
            EXPECT_EQ(stopped->stderr, git_stop.err);
        } else {
            git_rebase(ours);
        }
        ASSERT_EQ(test::rebase_state(ours), test::rebase_state(theirs));
        auto carry_on = [&](const std::string& resolved) {
            for (const fs::path& p : {ours, theirs}) {
                if (c.how == "continue" && !c.edit) {
                    test::write_file(p / "a", resolved);
                    in(p, {"add", "a"});
                }
                if (c.in_the_way) test::write_file(p / "n", "untracked n\n");
            }
            const auto git = in(theirs, {"rebase", "--" + c.how});
            test::MergeWatch watch;
            const std::optional<GitOutput> done = raw_replay_through_writer(ours.string(), {"rebase", "--" + c.how});
            EXPECT_EQ(watch.calls(), "");
            ASSERT_TRUE(done.has_value());
            EXPECT_EQ(done->exit_code.value_or(-1), git.exit_code) << done->stderr;
            EXPECT_EQ(done->stdout, git.out);
            EXPECT_EQ(done->stderr, git.err);
            EXPECT_EQ(test::tree_shape(ours), test::tree_shape(theirs));
            EXPECT_EQ(state(ours), state(theirs));
            EXPECT_EQ(test::rebase_state(ours), test::rebase_state(theirs));
            EXPECT_EQ(in(ours, {"stash", "list", "--format=%H %gs"}).out, in(theirs, {"stash", "list", "--format=%H %gs"}).out);
            EXPECT_EQ(in(ours, {"log", "--format=%H %s", "-4"}).out, in(theirs, {"log", "--format=%H %s", "-4"}).out);
        };
        carry_on("a1\na2 both\na3\n");
        if (c.again) {
            ASSERT_TRUE(fs::exists(ours / ".git/rebase-merge/autostash"));
            carry_on("a1\na2 all of it\na3\n");
        }
        EXPECT_FALSE(fs::exists(ours / ".git/rebase-merge"));
        if (c.local != "a" && !c.in_the_way) EXPECT_EQ(test::read_file(ours / c.local), "local " + c.local + "\n");
        if (c.in_the_way) EXPECT_NE(in(ours, {"stash", "list"}).out, "");
    }
}

// A stopped rebase whose set-aside changes name a stash holding "h" both as a link to the hooks
// and as a folder with a hook in it: the program's abort brings the stash back through the
// work tree's writer, and the hooks stay as they were.
TEST_F(ReplayLikeGit, AnAbortBringingBackALinkToTheHooksNeverPlantsAHook) {
    TempDir dir("qm-replay-hostile-abort");
    GitRepo repo(dir.path() / "ours");
    a_on_both(repo);
    repo.git({"checkout", "-q", "side"});
    repo.write("c", "local c\n");
    const fs::path ours = repo.path();
    const auto hooks = test::tree_shape(ours / ".git/hooks", false);
    RebaseRequest req{"main", std::nullopt, std::nullopt};
    req.autostash = true;
    const std::optional<GitOutput> stopped = rebase_through_writer(ours.string(), req, "rebase");
    ASSERT_TRUE(stopped.has_value());
    ASSERT_EQ(stopped->exit_code, 1) << stopped->stderr;
    const std::string orig = trimmed(test::read_file(ours / ".git/rebase-merge/orig-head"));
    const std::string hook = hashed(repo, "#!/bin/sh\necho planted > planted\n");
    const std::string sub = tree_from(repo, "100755 blob " + hook + "\tpost-checkout\n");
    std::string top = trimmed(repo.git({"ls-tree", orig}));
    top = tree_from(repo, top + "\n120000 blob " + hashed(repo, ".git/hooks") + "\th\n040000 tree " + sub + "\th\n");
    const std::string index_commit = trimmed(repo.git({"commit-tree", top, "-p", orig, "-m", "index on side"}));
    const std::string stash =
        trimmed(repo.git({"commit-tree", top, "-p", orig, "-p", index_commit, "-m", "WIP on side"}));
    test::write_file(ours / ".git/rebase-merge/autostash", stash + "\n");
    const std::optional<GitOutput> done = raw_replay_through_writer(ours.string(), {"rebase", "--abort"});
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(test::tree_shape(ours / ".git/hooks", false), hooks);
    EXPECT_FALSE(fs::exists(ours / ".git/hooks/post-checkout"));
    EXPECT_FALSE(fs::exists(ours / "planted"));
    EXPECT_FALSE(fs::exists(ours / ".git/rebase-merge"));
    EXPECT_EQ(trimmed(repo.git({"rev-parse", "HEAD"})), orig);
}

// An interactive plan carried out by the program and, on a copy, by git's rebase with the same
// to-do list: squash and fixup chains folded as git folds them (its combined message cleaned, its
// reflog entries), reword taking the plan's message as git's editor would keep it, drop leaving the
// commit out.
TEST_F(ReplayLikeGit, InteractivePlansLandAsGitCarriesThemOut) {
    const struct {
        std::string name;
        std::vector<std::string> actions;  // for side~4 .. side
        bool main_moves = true;            // main gains a commit after the side branched off
        // A merge.conflictStyle git does not take: git's rebase dies at the first step it merges.
        // "(empty)" sets it to nothing, "(no value)" names it without a value.
        std::string style = "";
        // The side's first commit adds a hook at h/post-checkout and its second puts a link to the
        // hooks in h's place, so that the rebase's checkout of the first replaces a link to the
        // hooks by a folder holding a hook.
        bool hostile = false;
        // The side's commits (numbered from 1) made empty from the start, with --allow-empty.
        std::vector<int> empty = {};
        // main gains an empty commit too, which gives those the same patch.
        bool empty_upstream = false;
        // The side's second commit places a link to the hooks at h, its fourth turns the link into
        // a folder holding h/post-checkout and its fifth turns it back: a plan ending on the
        // fourth writes the folder where the work tree holds the link.
        bool relinked = false;
        // main's commit adds f5 as well, so that the pick of the side's fifth commit conflicts.
        bool last_conflicts = false;
        // Once stopped, both carry on with `rebase --continue` (a conflict resolved and added
        // first), and land alike again.
        bool carried_on = false;
        // The plan's message for its rewords, which git's editor writes.
        std::string reworded = "";
        // With hostile, the other way round: the first commit puts the link to the hooks, the
        // second a folder holding a hook in its place.
        bool link_first = false;
        // The side's messages in place of its own, where given (committed as they stand).
        std::vector<std::string> messages = {};
        // Once stopped, both carry on with `rebase --skip` in place of the continue.
        bool skipped = false;
        // The rebase runs on a detached HEAD at the side's tip, an untracked file beside it.
        bool detached = false;
        // submodule.recurse on, and a last line picking a commit off the base from no branch the
        // rebase names: "planted" links h to the hooks beside a folder h holding a post-checkout
        // hook, "lib" adds a submodule (a gitlink alone).
        bool recursing = false;
        std::string also = "";
    } cases[] = {
        {"pick, squash, fixup, reword, drop", {"pick", "squash", "fixup", "reword", "drop"}},
        // With submodule.recurse on git's steps are what they are without it, wherever the
        // commits the plan names hold submodules.
        {.name = "a plan with submodule.recurse on, no submodule anywhere",
         .actions = {"pick", "squash", "edit", "reword", "drop"},
         .recursing = true},
        {.name = "a plan with submodule.recurse on picking a commit from elsewhere that links h to the hooks beside a "
                 "folder h holding a hook",
         .actions = {"pick", "fixup", "pick", "drop", "pick"},
         .recursing = true,
         .also = "planted"},
        {.name = "a plan with submodule.recurse on picking a commit from elsewhere that adds a submodule",
         .actions = {"pick", "pick", "pick", "drop", "pick"},
         .recursing = true,
         .also = "lib"},
        {"fixups alone keep the first message", {"pick", "fixup", "fixup", "pick", "pick"}},
        {"the first commits kept where they sit", {"pick", "pick", "drop", "squash", "pick"}, false},
        {"a squash after a squash", {"pick", "squash", "squash", "pick", "reword"}},
        {"a squash after a fixup", {"pick", "fixup", "squash", "pick", "pick"}},
        {"a squash last", {"pick", "pick", "pick", "pick", "squash"}},
        {"a squash ending the plan", {"pick", "pick", "pick", "fixup", "squash"}},
        {"an edit first under a conflict style git does not know", {"edit", "pick", "pick", "pick", "pick"}, true, "bogus"},
        {"the first commits kept where they sit, then a reword merged under a conflict style git does not know",
         {"pick", "pick", "drop", "reword", "pick"}, false, "zdiff3 "},
        // A squash or fixup git merges first writes its chain's files before the merge dies:
        // message-squash, message-fixup where the chain keeps a message as it is, current-fixups,
        // and for the chain's last step without one SQUASH_MSG, MERGE_MSG taken away.
        {"a squash merged first, more of its chain after it, under a conflict style git does not know",
         {"pick", "squash", "squash", "pick", "pick"}, false, "bogus"},
        {"a squash merged first, ending its chain, under a conflict style git does not know",
         {"pick", "squash", "pick", "pick", "pick"}, false, "bogus"},
        {"a fixup merged first, the chain's only step, under a conflict style git does not know",
         {"pick", "fixup", "pick", "pick", "pick"}, false, "bogus"},
        {"a fixup merged first, a squash after it, under a conflict style git does not know",
         {"pick", "fixup", "squash", "pick", "pick"}, false, "bogus"},
        {"a fixup merged first, ending its chain across a drop, under a conflict style set without a value",
         {"pick", "fixup", "drop", "pick", "pick"}, false, "(no value)"},
        {"a squash merged first, more of its chain after it across a drop, under an empty conflict style",
         {"pick", "squash", "drop", "fixup", "pick"}, false, "(empty)"},
        {"a squash merged first after a drop, under a conflict style git does not know",
         {"pick", "drop", "squash", "pick", "pick"}, false, "bogus"},
        {"a squash merged first after a link to the hooks became a folder holding a hook, under a conflict style git "
         "does not know",
         {"pick", "squash", "pick", "pick", "pick"}, false, "bogus", true},
        // The list git made at the start marks a commit that starts empty, even where the plan
        // drops it, and never takes it for the empty commit upstream.
        {.name = "a commit that starts empty dropped, then an edit",
         .actions = {"pick", "drop", "edit", "pick", "pick"},
         .empty = {2}},
        {.name = "a commit that starts empty dropped beside an empty commit upstream, then an edit",
         .actions = {"pick", "drop", "edit", "pick", "pick"},
         .empty = {2},
         .empty_upstream = true},
        {.name = "a commit that starts empty picked beside an empty commit upstream, then an edit",
         .actions = {"pick", "pick", "edit", "pick", "pick"},
         .empty = {2},
         .empty_upstream = true},
        // A commit that starts empty is picked, reworded, edited, squashed or fixed up as an
        // empty commit: git's commit lets it be empty, where a step made empty stops.
        {.name = "picks of commits that start empty", .actions = {"pick", "pick", "pick", "pick", "pick"}, .empty = {2, 4}},
        {.name = "a reword of a commit that starts empty",
         .actions = {"pick", "reword", "pick", "reword", "pick"},
         .empty = {2}},
        {.name = "a reword of a commit that starts empty taking the plan's message",
         .actions = {"pick", "reword", "pick", "pick", "pick"},
         .empty = {2},
         .reworded = "new subject\n\n\nnew body   \n# a note\n"},
        {.name = "an edit of a commit that starts empty", .actions = {"pick", "pick", "edit", "pick", "pick"}, .empty = {3}},
        {.name = "a squash and a fixup of commits that start empty",
         .actions = {"pick", "squash", "pick", "fixup", "pick"},
         .empty = {2, 4}},
        {.name = "a squash and a fixup into a commit that starts empty",
         .actions = {"pick", "squash", "fixup", "pick", "pick"},
         .empty = {1}},
        {.name = "a chain of commits that start empty, squashed and fixed up into one empty commit",
         .actions = {"pick", "fixup", "squash", "fixup", "pick"},
         .empty = {1, 2, 3, 4}},
        {.name = "a fixup alone of a commit that starts empty, ending the plan",
         .actions = {"pick", "pick", "pick", "pick", "fixup"},
         .empty = {5}},
        // git's merge dies on a commit that starts empty as on any other, a squash's or fixup's
        // chain files written first.
        {.name = "a pick of a commit that starts empty merged first under a conflict style git does not know",
         .actions = {"pick", "pick", "pick", "pick", "pick"},
         .style = "bogus",
         .empty = {1, 2}},
        {.name = "an edit of a commit that starts empty merged first under a conflict style git does not know",
         .actions = {"edit", "pick", "pick", "pick", "pick"},
         .style = "bogus",
         .empty = {1}},
        {.name = "a squash of a commit that starts empty merged first, more of its chain after it, under a conflict "
                 "style git does not know",
         .actions = {"pick", "squash", "fixup", "pick", "pick"},
         .main_moves = false,
         .style = "bogus",
         .empty = {2}},
        {.name = "a fixup of a commit that starts empty merged first, ending its chain, under a conflict style git does "
                 "not know",
         .actions = {"pick", "fixup", "pick", "pick", "pick"},
         .main_moves = false,
         .style = "bogus",
         .empty = {2}},
        // Where HEAD is the commit's parent, git moves on to it, an edit stopping there.
        {.name = "commits that start empty kept where they sit, then an edit of one moved on to",
         .actions = {"pick", "pick", "edit", "pick", "pick"},
         .main_moves = false,
         .empty = {2, 3}},
        {.name = "an edit of a commit that starts empty, the rest carried on past more of them",
         .actions = {"pick", "edit", "pick", "squash", "pick"},
         .empty = {2, 3, 4},
         .carried_on = true},
        {.name = "an edit moved on to, the commits that start empty after it moved on to by the continue",
         .actions = {"edit", "pick", "pick", "pick", "pick"},
         .main_moves = false,
         .empty = {2, 4},
         .carried_on = true},
        {.name = "a conflict after commits that start empty, continued",
         .actions = {"pick", "pick", "squash", "pick", "pick"},
         .empty = {1, 3},
         .last_conflicts = true,
         .carried_on = true},
        {.name = "an edit stopping after a commit that starts empty, a later conflict, continued",
         .actions = {"pick", "edit", "drop", "pick", "pick"},
         .empty = {2, 4},
         .last_conflicts = true,
         .carried_on = true},
        // Where HEAD is the parent of a reword's commit that starts empty, git moves on to it and
        // its amend refuses the commit as empty: the rebase stops as for an edit, with status 1
        // and the long status of git's commit, and its continue or skip goes on from the commit
        // as it is. A continue meets it so too.
        {.name = "a reword of a commit that starts empty where it sits, its amend refused, continued",
         .actions = {"pick", "reword", "pick", "pick", "pick"},
         .main_moves = false,
         .empty = {2},
         .carried_on = true},
        {.name = "a reword of a commit that starts empty where it sits on a detached HEAD beside an untracked file, "
                 "skipped",
         .actions = {"pick", "pick", "pick", "reword", "pick"},
         .main_moves = false,
         .empty = {4},
         .carried_on = true,
         .skipped = true,
         .detached = true},
        // The plan giving it the commit's own message, as git's editor would clean it: the same
        // stop, the message file holding the commit's message as it stands.
        {.name = "a reword of a commit that starts empty where it sits, the plan giving its own message, continued",
         .actions = {"pick", "reword", "pick", "pick", "pick"},
         .main_moves = false,
         .empty = {2},
         .carried_on = true,
         .reworded = "c2\n\nbody 2\n"},
        {.name = "a reword of a commit that starts empty ending the plan where it sits",
         .actions = {"pick", "pick", "pick", "pick", "reword"},
         .main_moves = false,
         .empty = {5}},
        {.name = "an edit moved on to, continued into a reword of a commit that starts empty where it sits",
         .actions = {"edit", "pick", "reword", "pick", "drop"},
         .main_moves = false,
         .empty = {3},
         .carried_on = true},
        {.name = "a reword of a commit that starts empty where it sits beside a link to the hooks, continued into the "
                 "link turned into a folder holding a hook",
         .actions = {"pick", "pick", "reword", "pick", "drop"},
         .main_moves = false,
         .empty = {1, 3},
         .relinked = true,
         .carried_on = true},
        // The plan ends on the commit that turned the link into a folder holding a hook (at its
        // start or in its continue), or stops there for an edit: the folder is written in the
        // link's place, never through it.
        {.name = "a commit that starts empty, then a link to the hooks turned into a folder holding a hook",
         .actions = {"pick", "pick", "pick", "pick", "drop"},
         .empty = {1, 3},
         .relinked = true},
        {.name = "an edit of a commit that starts empty beside a link to the hooks, continued into the link turned into a "
                 "folder holding a hook",
         .actions = {"pick", "pick", "edit", "pick", "drop"},
         .empty = {1, 3},
         .relinked = true,
         .carried_on = true},
        {.name = "a commit that starts empty, then an edit of a link to the hooks turned into a folder holding a hook, "
                 "continued",
         .actions = {"pick", "pick", "pick", "edit", "pick"},
         .empty = {1, 3},
         .relinked = true,
         .carried_on = true},
        // A folded commit's subject naming the commit it folds into: commented out in the chain's
        // message after "amend!" (a plain fixup's whole message is, whatever it says), and after
        // "squash!" or "fixup!" where a squash takes part; it ends at the first blank line.
        {.name = "squashes of commits whose subjects begin amend!, squash! and fixup!",
         .actions = {"pick", "squash", "squash", "squash", "pick"},
         .messages = {"", "amend! c1\n\nnew c1\n\nnew body\n", "squash! c1\nmore subject\n \t\r\nsquash body   \n# kept?\n",
                      "fixup! c1\n\nfixup body\n"}},
        {.name = "fixups of commits whose subjects begin amend!, then a squash of one beginning fixup!",
         .actions = {"pick", "fixup", "fixup", "squash", "pick"},
         .messages = {"", "amend! c1\n\nnew c1\n", "amend! c1\n", "fixup! c1\n\nfixup body\n"}},
        {.name = "squashes of commits that are subjects alone beginning amend! and squash!",
         .actions = {"pick", "squash", "pick", "squash", "pick"},
         .messages = {"", "amend! c1", "", "squash! c3\nand more\n"}},
        {.name = "a squash of a commit whose subject begins amend! merged first, more of its chain after it, under a "
                 "conflict style git does not know",
         .actions = {"pick", "squash", "squash", "pick", "pick"},
         .main_moves = false,
         .style = "bogus",
         .messages = {"", "amend! c1\n\nnew c1\n", "fixup! c1\n\nfixup body\n"}},
        {.name = "a squash of a commit whose subject begins amend! turning a link to the hooks into a folder holding a "
                 "hook",
         .actions = {"pick", "squash", "pick", "pick", "pick"},
         .hostile = true,
         .link_first = true,
         .messages = {"", "amend! c1\n\nthe hook in the link's place\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("qm-replay-plan");
        GitRepo repo(dir.path() / "ours");
        repo.commit_file("a", "a\n", "base");
        repo.git({"checkout", "-qb", "side"});
        for (int i = 1; i <= 5; ++i) {
            // Each commit's author of another time, so that the author-script tells which it is.
            const test::ScopedVar date("GIT_AUTHOR_DATE", "@170000000" + std::to_string(i) + " +0000");
            const bool own = c.messages.size() >= static_cast<std::size_t>(i) && !c.messages[i - 1].empty();
            const std::string message =
                own ? c.messages[i - 1] : "c" + std::to_string(i) + "\n\nbody " + std::to_string(i) + "   \n# kept?\n";
            if (std::find(c.empty.begin(), c.empty.end(), i) != c.empty.end()) {
                repo.git({"commit", "-q", "--allow-empty", "-m", message});
            } else if (c.hostile && c.link_first && i <= 2) {
                if (i == 1) {
                    fs::create_symlink(".git/hooks", repo.path() / "h");
                } else {
                    repo.git({"rm", "-q", "h"});
                    repo.write("h/post-checkout", "#!/bin/sh\necho planted > planted\n");
                    fs::permissions(repo.path() / "h/post-checkout", fs::perms::owner_all);
                }
                repo.git({"add", "-A", "h"});
                repo.git({"commit", "-q", "--cleanup=verbatim", "-m", message});
            } else if (own) {
                repo.write("f" + std::to_string(i), std::to_string(i) + "\n");
                repo.git({"add", "f" + std::to_string(i)});
                repo.git({"commit", "-q", "--cleanup=verbatim", "-m", message});
            } else if ((c.hostile && i == 1) || (c.relinked && i == 4)) {
                if (c.relinked) repo.git({"rm", "-q", "h"});
                repo.write("h/post-checkout", "#!/bin/sh\necho planted > planted\n");
                fs::permissions(repo.path() / "h/post-checkout", fs::perms::owner_all);
                repo.git({"add", "h"});
                repo.git({"commit", "-qm", message});
            } else if ((c.hostile && i == 2) || (c.relinked && (i == 2 || i == 5))) {
                if (c.hostile || i == 5) repo.git({"rm", "-rq", "h"});
                fs::create_symlink(".git/hooks", repo.path() / "h");
                repo.git({"add", "h"});
                repo.git({"commit", "-qm", message});
            } else {
                repo.commit_file("f" + std::to_string(i), std::to_string(i) + "\n", message);
            }
        }
        repo.git({"checkout", "-q", "main"});
        if (c.last_conflicts) repo.commit_file("f5", "up\n", "up f5");
        if (c.main_moves) repo.commit_file("u", "up\n", "up");
        if (c.empty_upstream) repo.git({"commit", "-q", "--allow-empty", "-m", "empty upstream"});
        repo.git({"checkout", "-q", "side"});
        if (c.detached) {
            repo.git({"checkout", "-q", "--detach"});
            repo.write("untracked", "untracked\n");
        }
        if (c.style == "(no value)") add_to_config(repo, "[merge]\n\tconflictStyle\n");
        else if (c.style == "(empty)") repo.git({"config", "merge.conflictStyle", ""});
        else if (!c.style.empty()) repo.git({"config", "merge.conflictStyle", c.style});
        if (c.recursing) repo.git({"config", "submodule.recurse", "true"});
        std::string also_id;
        if (c.also == "planted") {
            const std::string hook = hashed(repo, "#!/bin/sh\necho planted > planted\n");
            const std::string sub = tree_from(repo, "100755 blob " + hook + "\tpost-checkout\n");
            const std::string top = tree_from(repo, "120000 blob " + hashed(repo, ".git/hooks") + "\th\n040000 tree " +
                                                        sub + "\th\n" + repo.git({"ls-tree", "side~5"}));
            also_id = trimmed(repo.git({"commit-tree", top, "-p", "side~5", "-m", "planted"}));
        } else if (c.also == "lib") {
            const std::string top = tree_from(repo, repo.git({"ls-tree", "side~5"}) + "160000 commit " +
                                                        trimmed(repo.git({"rev-parse", "side~5"})) + "\tlib\n");
            also_id = trimmed(repo.git({"commit-tree", top, "-p", "side~5", "-m", "lib"}));
        }
        test::copy_tree(dir.path() / "ours", dir.path() / "git");
        const fs::path ours = dir.path() / "ours", theirs = dir.path() / "git";
        const auto hooks = test::tree_shape(ours / ".git/hooks", false);

        std::string todo;
        std::vector<RebaseStepPlan> plan;
        for (int i = 0; i < 5; ++i) {
            const std::string id = trimmed(repo.git({"rev-parse", "side~" + std::to_string(4 - i)}));
            todo += (c.actions[i] == "drop" ? "# drop " : c.actions[i] + " ") + id + "\n";
            plan.push_back({c.actions[i], id, c.actions[i] == "reword" ? c.reworded : ""});
        }
        if (!also_id.empty()) {
            todo += "pick " + also_id + "\n";
            plan.push_back({"pick", also_id, ""});
        }
        test::write_file(dir.path() / "todo", todo);
        test::write_file(dir.path() / "message", c.reworded);
        auto git = in(theirs, {"-c", "sequence.editor=cp " + (dir.path() / "todo").string(), "-c",
                               "core.editor=" + (c.reworded.empty() ? "true" : "cp " + (dir.path() / "message").string()),
                               "rebase", "-i", "main"});
        if (!c.style.empty()) {
            ASSERT_EQ(git.exit_code, 128) << git.err;
        } else {
            ASSERT_LE(git.exit_code, c.last_conflicts || git.err.find("You asked to amend") != std::string::npos ? 1 : 0)
                << git.err;
        }
        // git's rebase stops with status 1 where its amend of a reword refuses the commit.
        const bool refused = git.err.find("You asked to amend") != std::string::npos;
        if (refused) EXPECT_EQ(git.exit_code, 1);
        std::optional<GitOutput> done = rebase_through_writer(ours.string(), {"main", std::nullopt, plan}, "rebase");
        const auto same = [&] {
            ASSERT_TRUE(done.has_value());
            EXPECT_EQ(done->exit_code, git.exit_code) << done->stderr;
            if (!c.style.empty() || !c.empty.empty()) EXPECT_EQ(done->stderr, git.err);
            EXPECT_EQ(done->stdout, git.out);
            EXPECT_EQ(test::tree_shape(ours), test::tree_shape(theirs));
            EXPECT_EQ(state(ours), state(theirs));
            EXPECT_EQ(in(ours, {"reflog", "-n12", "--format=%H %gs"}).out, in(theirs, {"reflog", "-n12", "--format=%H %gs"}).out);
            EXPECT_EQ(in(ours, {"reflog", "-n2", "--format=%gs", "side"}).out,
                      in(theirs, {"reflog", "-n2", "--format=%gs", "side"}).out);
            EXPECT_EQ(in(ours, {"log", "--format=%H %an %ad %cd %B", "-6"}).out,
                      in(theirs, {"log", "--format=%H %an %ad %cd %B", "-6"}).out);
            // REBASE_HEAD names a chain's last step where git's commit command made it.
            EXPECT_EQ(test::rebase_state(ours), test::rebase_state(theirs));
            EXPECT_EQ(test::tree_shape(ours / ".git/hooks", false), hooks);
            EXPECT_FALSE(fs::exists(ours / ".git/hooks/post-checkout"));
            EXPECT_FALSE(fs::exists(fs::symlink_status(ours / "planted")));
        };
        same();
        if (!c.carried_on) continue;
        ASSERT_TRUE(fs::exists(theirs / ".git/rebase-merge"));
        if (git.exit_code == 1 && !refused)
            for (const fs::path& p : {ours, theirs}) {
                test::write_file(p / "f5", "resolved\n");
                in(p, {"add", "f5"});
            }
        const std::string carry = c.skipped ? "--skip" : "--continue";
        git = in(theirs, {"-c", "core.editor=true", "rebase", carry});
        {
            const test::ScopedVar editor("GIT_EDITOR", "true");
            done = raw_replay_through_writer(ours.string(), {"rebase", carry});
        }
        same();
    }
}

// An edit stops with status 0: with rebase.autoStash the changes set aside stay in the rebase's
// state until the rebase ends, as git keeps them, and git's own continue brings them back.
TEST_F(ReplayLikeGit, AnEditsStopKeepsTheChangesSetAsideUntilTheRebaseEnds) {
    TempDir dir("qm-replay-edit-stash");
    GitRepo repo(dir.path() / "ours");
    two_lines(repo);
    repo.git({"config", "rebase.autoStash", "true"});
    repo.git({"checkout", "-q", "side"});
    repo.write("c", "edited c\n");
    test::copy_tree(dir.path() / "ours", dir.path() / "git");
    const fs::path ours = dir.path() / "ours", theirs = dir.path() / "git";
    std::string todo;
    std::vector<RebaseStepPlan> plan;
    for (int i = 0; i < 3; ++i) {
        const std::string action = i == 1 ? "edit" : "pick";
        const std::string id = trimmed(repo.git({"rev-parse", "side~" + std::to_string(2 - i)}));
        todo += action + " " + id + "\n";
        plan.push_back({action, id, ""});
    }
    test::write_file(dir.path() / "todo", todo);
    const auto git = in(theirs, {"-c", "sequence.editor=cp " + (dir.path() / "todo").string(), "-c", "core.editor=true",
                                 "rebase", "-i", "main"});
    ASSERT_EQ(git.exit_code, 0) << git.err;
    const std::optional<GitOutput> done = rebase_through_writer(ours.string(), {"main", std::nullopt, plan}, "rebase");
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(done->exit_code, 0) << done->stderr;
    EXPECT_EQ(test::tree_shape(ours), test::tree_shape(theirs));
    ASSERT_TRUE(fs::exists(ours / ".git/rebase-merge/autostash"));
    ASSERT_TRUE(fs::exists(theirs / ".git/rebase-merge/autostash"));
    const auto saved = [](const fs::path& p) {
        return in(p, {"stash", "show", "-p", trimmed(test::read_file(p / ".git/rebase-merge/autostash"))}).out;
    };
    EXPECT_EQ(saved(ours), saved(theirs));
    for (const fs::path& p : {ours, theirs}) {
        const auto carried = in(p, {"-c", "core.editor=true", "rebase", "--continue"});
        EXPECT_EQ(carried.exit_code, 0) << carried.err;
    }
    EXPECT_EQ(test::read_file(ours / "c"), "edited c\n");
    EXPECT_EQ(test::tree_shape(ours), test::tree_shape(theirs));
    EXPECT_EQ(in(ours, {"status", "--porcelain=v2"}).out, in(theirs, {"status", "--porcelain=v2"}).out);
}

// A plan whose first pick stays where it sits and whose last step conflicts once a commit it
// builds on is dropped: the stop counts the kept pick as done, as git's does, byte for byte. A
// squash folding into the kept pick finds it waiting in rewritten-pending, and as the chain's
// last step its messages in SQUASH_MSG.
TEST_F(ReplayLikeGit, APlanStopsAfterThePicksKeptWhereTheySit) {
    for (const std::string last : {"pick", "squash"}) {
        SCOPED_TRACE(last);
        TempDir dir("qm-replay-plan-stop");
        GitRepo repo(dir.path() / "ours");
        repo.commit_file("a", "a1\na2\na3\n", "base");
        const std::string base = trimmed(repo.git({"rev-parse", "HEAD"}));
        repo.git({"checkout", "-qb", "side"});
        const std::string c1 = repo.commit_file("c", "c\n", "add c");
        const std::string c2 = repo.commit_file("a", "a1\na2 side\na3\n", "edit a");
        const std::string c3 = repo.commit_file("d", "d\n", "add d");
        const std::string c4 = repo.commit_file("a", "a1\na2 side again\na3\n", "edit a again");
        test::copy_tree(dir.path() / "ours", dir.path() / "git");
        const fs::path ours = dir.path() / "ours", theirs = dir.path() / "git";
        std::vector<RebaseStepPlan> plan{{"pick", c1, "", "add c"}, {"drop", c2, "", "edit a"}};
        std::string todo = "pick " + c1 + " add c\n# drop " + c2 + " edit a\n";
        if (last == "pick") {
            plan.push_back({"pick", c3, "", "add d"});
            todo += "pick " + c3 + " add d\n";
        }
        plan.push_back({last, c4, "", "edit a again"});
        todo += last + " " + c4 + " edit a again\n";
        test::write_file(dir.path() / "todo", todo);
        const auto git = in(theirs, {"-c", "sequence.editor=cp " + (dir.path() / "todo").string(), "rebase", "-i", base});
        const std::optional<GitOutput> done = rebase_through_writer(ours.string(), {base, std::nullopt, plan}, "rebase");
        ASSERT_TRUE(done.has_value());
        EXPECT_EQ(git.exit_code, 1) << git.err;
        EXPECT_EQ(done->exit_code.value_or(-1), git.exit_code);
        EXPECT_EQ(done->stdout, git.out);
        EXPECT_EQ(done->stderr, git.err);
        EXPECT_EQ(test::tree_shape(ours), test::tree_shape(theirs));
        EXPECT_EQ(state(ours), state(theirs));
        EXPECT_EQ(test::rebase_state(ours), test::rebase_state(theirs));
    }
}

// A reword takes the message the plan carries, cleaned as git's editor would leave it.
TEST_F(ReplayLikeGit, ARewordTakesThePlansMessage) {
    TempDir dir("qm-replay-reword");
    GitRepo repo(dir.path() / "work");
    repo.commit_file("a", "a\n", "base");
    repo.git({"checkout", "-qb", "side"});
    const std::string c1 = repo.commit_file("b", "b\n", "old subject");
    repo.git({"checkout", "-q", "main"});
    repo.commit_file("u", "up\n", "up");
    repo.git({"checkout", "-q", "side"});
    const std::optional<GitOutput> done = rebase_through_writer(
        repo.path().string(), {"main", std::nullopt, std::vector<RebaseStepPlan>{{"reword", c1, "new subject\n\n\nnew body   \n# a note\n"}}},
        "rebase");
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(done->exit_code, 0) << done->stderr;
    EXPECT_EQ(repo.git({"log", "-1", "--format=%B"}), "new subject\n\nnew body\n\n");
    EXPECT_EQ(trimmed(repo.git({"rev-parse", "HEAD~1"})), trimmed(repo.git({"rev-parse", "main"})));

    // Where HEAD is the parent of a commit that starts empty, git's amend of its reword refuses
    // it before the editor opens, and the rebase stops keeping the commit's own message: the
    // commit's own message given again, cleaned alike, stops as git stops.
    repo.git({"commit", "-q", "--allow-empty", "-m", "starts empty"});
    const std::string empty = trimmed(repo.git({"rev-parse", "HEAD"}));
    const std::optional<GitOutput> stopped = rebase_through_writer(
        repo.path().string(),
        {"HEAD~1", std::nullopt, std::vector<RebaseStepPlan>{{"reword", empty, "starts empty\n# a note\n"}}}, "rebase");
    ASSERT_TRUE(stopped.has_value());
    EXPECT_EQ(stopped->exit_code, 1) << stopped->stderr;
    EXPECT_EQ(test::read_file(repo.path() / ".git/rebase-merge/message"), "starts empty\n\n");
}

// Where HEAD is the parent of a reword's commit that starts empty and the plan gives it another
// message, git moves on to the commit, its amend refuses it as empty before the editor opens, and
// its continue takes the commit as it is: the message is lost. The program refuses the plan
// before anything is written, the changes it would set aside left where they stand.
TEST_F(ReplayLikeGit, ARewordThatWouldLoseThePlansMessageIsRefused) {
    TempDir dir("qm-replay-reword-lost");
    GitRepo repo(dir.path() / "ours");
    const std::string base = repo.commit_file("a", "a\n", "base");
    const std::string c1 = repo.commit_file("b", "b\n", "add b");
    repo.git({"commit", "-q", "--allow-empty", "-m", "starts empty\n\nits body"});
    const std::string empty = trimmed(repo.git({"rev-parse", "HEAD"}));
    const std::string c3 = repo.commit_file("c", "c\n", "add c");
    repo.git({"config", "rebase.autoStash", "true"});
    repo.write("a", "a edited\n");
    test::copy_tree(dir.path() / "ours", dir.path() / "git");
    const fs::path ours = dir.path() / "ours", theirs = dir.path() / "git";
    const std::string reworded = "new subject\n\nnew body\n";
    test::write_file(dir.path() / "message", reworded);
    test::write_file(dir.path() / "todo", "pick " + c1 + "\nreword " + empty + "\npick " + c3 + "\n");

    auto git = in(theirs, {"-c", "sequence.editor=cp " + (dir.path() / "todo").string(), "-c",
                           "core.editor=cp " + (dir.path() / "message").string(), "rebase", "-i", base});
    ASSERT_EQ(git.exit_code, 1) << git.err;
    EXPECT_NE(git.err.find("You asked to amend"), std::string::npos) << git.err;
    git = in(theirs, {"-c", "core.editor=cp " + (dir.path() / "message").string(), "rebase", "--continue"});
    ASSERT_EQ(git.exit_code, 0) << git.err;
    EXPECT_EQ(in(theirs, {"log", "-1", "--format=%H %B", "HEAD~1"}).out, empty + " starts empty\n\nits body\n\n");

    const std::vector<std::string> before = state(ours);
    const auto shape = test::tree_shape(ours);
    const std::optional<GitOutput> done = rebase_through_writer(
        ours.string(),
        {base, std::nullopt, std::vector<RebaseStepPlan>{{"pick", c1, ""}, {"reword", empty, reworded}, {"pick", c3, ""}}},
        "rebase");
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(done->exit_code.value_or(-1), 1);
    EXPECT_EQ(done->stdout, "");
    EXPECT_EQ(done->stderr, "error: cannot reword " + empty.substr(0, 7) +
                                " (starts empty): it starts empty and HEAD is its parent, so its amend would refuse it "
                                "as empty before the plan's message is taken, and that message would be lost\n"
                                "hint: mark it edit and give it the message with \"git commit --amend --allow-empty\"\n"
                                "hint: nothing was written: the rebase has not started\n");
    EXPECT_EQ(state(ours), before);
    EXPECT_EQ(test::tree_shape(ours), shape);
    EXPECT_FALSE(fs::exists(ours / ".git/rebase-merge"));
    EXPECT_EQ(in(ours, {"stash", "list"}).out, "");
}

// A reword whose pick conflicts, with a message in the plan: the stop is git's but for the message
// file, which holds the plan's message where git's editor would find it; the program's continue
// commits it cleaned as git's editor leaves it, git's own continue from the program's stop offers
// it, and both end as git does when its editor writes the plan's message.
TEST_F(ReplayLikeGit, AConflictingRewordTakesThePlansMessageOnTheContinue) {
    TempDir dir("qm-replay-reword-stop");
    GitRepo repo(dir.path() / "ours");
    a_on_both(repo);
    repo.git({"checkout", "-q", "side"});
    test::copy_tree(dir.path() / "ours", dir.path() / "git");
    const fs::path ours = dir.path() / "ours", theirs = dir.path() / "git", from_ours = dir.path() / "from-ours";
    const std::string reworded = "new subject\n\n\nnew body   \n# a note\n";
    test::write_file(dir.path() / "message", reworded);
    std::vector<RebaseStepPlan> plan;
    std::string todo;
    for (const auto& [rev, action] : {std::pair<std::string, std::string>{"side~1", "pick"}, {"side~2", "reword"}, {"side", "pick"}}) {
        const std::string id = trimmed(repo.git({"rev-parse", rev}));
        const std::string subject = trimmed(repo.git({"log", "-1", "--format=%s", rev}));
        plan.push_back({action, id, action == "reword" ? reworded : "", subject});
        todo += action + " " + id + " " + subject + "\n";
    }
    test::write_file(dir.path() / "todo", todo);
    const auto git = in(theirs, {"-c", "sequence.editor=cp " + (dir.path() / "todo").string(), "rebase", "-i", "main"});
    const std::optional<GitOutput> stopped = rebase_through_writer(ours.string(), {"main", std::nullopt, plan}, "rebase");
    ASSERT_TRUE(stopped.has_value());
    ASSERT_EQ(git.exit_code, 1) << git.err;
    EXPECT_EQ(stopped->exit_code.value_or(-1), 1);
    EXPECT_EQ(stopped->stderr, git.err);
    auto without_message = [](std::vector<std::string> files) {
        std::erase_if(files, [](const std::string& f) { return f.starts_with("rebase-merge/message:"); });
        return files;
    };
    EXPECT_EQ(without_message(test::rebase_state(ours)), without_message(test::rebase_state(theirs)));
    EXPECT_EQ(test::read_file(ours / ".git/rebase-merge/message"), reworded + "\n");
    test::copy_tree(ours, from_ours);
    for (const fs::path& p : {ours, theirs, from_ours}) {
        test::write_file(p / "a", "a1\na2 both\na3\n");
        in(p, {"add", "a"});
    }
    {
        const test::ScopedVar editor("GIT_EDITOR", "cp " + (dir.path() / "message").string());
        EXPECT_EQ(in(theirs, {"rebase", "--continue"}).exit_code, 0);
    }
    {
        const test::ScopedVar editor("GIT_EDITOR", "true");
        EXPECT_EQ(in(from_ours, {"rebase", "--continue"}).exit_code, 0);
    }
    const std::optional<GitOutput> done = raw_replay_through_writer(ours.string(), {"rebase", "--continue"});
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(done->exit_code.value_or(-1), 0) << done->stderr;
    EXPECT_EQ(in(ours, {"log", "-1", "--format=%B", "HEAD~1"}).out, "new subject\n\nnew body\n\n");
    for (const fs::path& p : {theirs, from_ours}) {
        EXPECT_EQ(state(ours), state(p));
        EXPECT_EQ(test::tree_shape(ours), test::tree_shape(p));
        EXPECT_EQ(in(ours, {"log", "--format=%H %an %ad %cd %B", "-4"}).out, in(p, {"log", "--format=%H %an %ad %cd %B", "-4"}).out);
    }
}

// A commit whose tree places a link to the hooks and reuses the link's name as a folder holding a
// hook, picked (applying cleanly, or stopping on a conflict in another file, one whose resolution
// rerere recorded and replays under a default merge driver configured) or rebased onto (keeping
// merges too, and rebasing cousins: a branch from an older commit made anew on it): nothing lands
// in the Git folder, and the work tree is the one git leaves.
TEST_F(ReplayLikeGit, APickedLinkToTheHooksNeverPlantsAHook) {
    enum class Way { pick, conflicting_pick, remembered_pick, rebase, rebase_keeping_merges, rebase_rebasing_cousins };
    for (const Way way : {Way::pick, Way::conflicting_pick, Way::remembered_pick, Way::rebase, Way::rebase_keeping_merges,
                          Way::rebase_rebasing_cousins}) {
        const bool remembered = way == Way::remembered_pick, cousins = way == Way::rebase_rebasing_cousins;
        const bool conflicting = way == Way::conflicting_pick || remembered,
                   rebase = way == Way::rebase || way == Way::rebase_keeping_merges || cousins;
        SCOPED_TRACE(cousins ? "rebase keeping merges onto it, a branch from an older commit rebased"
                     : way == Way::rebase_keeping_merges ? "rebase keeping merges onto it"
                     : rebase                          ? "rebase onto it"
                     : remembered                      ? "conflicting cherry-pick replaying a resolution"
                     : conflicting                     ? "conflicting cherry-pick"
                                                       : "cherry-pick");
        TempDir dir("qm-replay-hostile");
        GitRepo repo(dir.path() / "ours");
        if (cousins) repo.commit_file("older", "o\n", "older");
        repo.commit_file("base", "b\n", "base");
        const std::string hook = hashed(repo, "#!/bin/sh\necho planted > planted\n");
        const std::string sub = tree_from(repo, "100755 blob " + hook + "\tpost-checkout\n");
        const std::string base_blob =
            conflicting ? hashed(repo, "planted side\n") : trimmed(repo.git({"rev-parse", "HEAD:base"}));
        const std::string top = tree_from(repo, "120000 blob " + hashed(repo, ".git/hooks") + "\ta\n040000 tree " + sub +
                                                    "\ta\n100644 blob " + base_blob + "\tbase\n");
        const std::string planted = trimmed(repo.git({"commit-tree", top, "-p", "HEAD", "-m", "planted"}));
        repo.git({"branch", "hostile", planted});
        if (remembered) repo.git({"branch", "plain", "HEAD"});
        if (conflicting) repo.commit_file("base", "ours\n", "other");
        else repo.commit_file("other", "o\n", "other");
        if (cousins) {
            repo.git({"checkout", "-qb", "topic", "main~2"});
            repo.commit_file("t", "t\n", "topic");
            repo.git({"checkout", "-q", "main"});
            repo.git({"merge", "-q", "--no-edit", "topic"});
        }
        if (remembered) {
            // The same conflict in base, from a commit without the link, resolved by git.
            repo.git({"checkout", "-q", "plain"});
            repo.commit_file("base", "planted side\n", "plain");
            repo.git({"checkout", "-q", "main"});
            repo.git({"config", "rerere.enabled", "true"});
            repo.git({"config", "merge.default", "text"});
            repo.git_result({"cherry-pick", "plain"});
            repo.write("base", "resolved\n");
            repo.git({"add", "base"});
            repo.git({"commit", "-q", "--no-edit"});
            repo.git({"reset", "-q", "--hard", "HEAD~1"});
        }
        test::copy_tree(dir.path() / "ours", dir.path() / "git");
        const fs::path ours = dir.path() / "ours", theirs = dir.path() / "git";
        const auto hooks = test::tree_shape(ours / ".git/hooks", false);

        const std::vector<std::string> args =
            cousins ? std::vector<std::string>{"rebase", "--rebase-merges=rebase-cousins", "hostile"}
            : way == Way::rebase_keeping_merges ? std::vector<std::string>{"rebase", "-r", "hostile"}
            : rebase                          ? std::vector<std::string>{"rebase", "hostile"}
                                              : std::vector<std::string>{"cherry-pick", planted};
        const auto git = in(theirs, args);
        std::optional<GitOutput> done = raw_replay_through_writer(ours.string(), args);
        // The stop on the conflict is the writer's own, and so is the rebase of cousins.
        if (conflicting || cousins) EXPECT_TRUE(done.has_value());
        if (!done) done = run_git(ours.string(), args);
        EXPECT_EQ(test::tree_shape(ours / ".git/hooks", false), hooks);
        EXPECT_FALSE(fs::exists(ours / ".git/hooks/post-checkout"));
        if (remembered) EXPECT_EQ(test::read_file(ours / "base"), "resolved\n");
        // git's rebase checks the tree out and then stops, its index no longer HEAD's: no state
        // worth copying. Its cherry-pick is the oracle.
        if (rebase) {
            if (git.exit_code == 0) EXPECT_EQ(test::tree_shape(ours), test::tree_shape(theirs));
            continue;
        }
        EXPECT_EQ(done->exit_code.value_or(-1) == 0, git.exit_code == 0) << done->stderr << " | git: " << git.err;
        if (done->exit_code.value_or(-1) == git.exit_code && git.exit_code <= 1) {
            EXPECT_EQ(test::tree_shape(ours), test::tree_shape(theirs));
            EXPECT_EQ(stop_state(ours), stop_state(theirs));
        }
    }
}

// A sequence stops on its first step; the next one brings a tree whose "a" is both a link to the
// hooks and a folder holding a hook. Carried on by the program's continue (its to-do as left, or
// respelled with carriage returns and a NUL; the stopped file added with its markers in while
// rerere keeps its record; in a linked work tree or one whose Git folder a `.git` file names,
// the link naming that folder's hooks; the commit named through a reflog, which the picks read
// before the stopped step lands, or by a refname git warns about; or the stopped step skipped
// and the commit named through a reflog read after the reset), the hooks stay as they were.
TEST_F(ReplayLikeGit, APickedLinkToTheHooksAfterAContinueNeverPlantsAHook) {
    using namespace std::string_literals;
    enum Layout { as_left, respelled, markers_kept, linked, apart, through_a_reflog, warned_of, skipped };
    for (const Layout layout : {as_left, respelled, markers_kept, linked, apart, through_a_reflog, warned_of, skipped}) {
        SCOPED_TRACE(layout == as_left            ? "the to-do as left"
                     : layout == respelled        ? "a respelled to-do"
                     : layout == markers_kept     ? "markers added"
                     : layout == linked           ? "a linked work tree"
                     : layout == apart            ? "a Git folder kept apart"
                     : layout == through_a_reflog ? "named through a reflog"
                     : layout == warned_of        ? "named by a refname git warns about"
                                                  : "named through a reflog, skipped");
        TempDir dir("qm-replay-hostile-continue");
        GitRepo repo(dir.path() / "ours");
        repo.commit_file("base", "b\n", "base");
        const fs::path ours = layout == linked ? dir.path() / "linked" / "wt" : repo.path();
        const std::string link = layout == linked ? "../../ours/.git/hooks" : layout == apart ? "../ours.git/hooks" : ".git/hooks";
        repo.git({"checkout", "-qb", "side"});
        repo.commit_file("base", "side\n", "side edits base");
        const std::string hook = hashed(repo, "#!/bin/sh\necho planted > planted\n");
        const std::string sub = tree_from(repo, "100755 blob " + hook + "\tpost-checkout\n");
        const std::string top = tree_from(repo, "120000 blob " + hashed(repo, link) + "\ta\n040000 tree " + sub +
                                                    "\ta\n100644 blob " + hashed(repo, "side\n") + "\tbase\n");
        const std::string planted = trimmed(repo.git({"commit-tree", top, "-p", "HEAD", "-m", "planted"}));
        repo.git({"checkout", "-q", "main"});
        repo.commit_file("base", "ours\n", "main edits base");
        if (layout == linked) repo.git({"worktree", "add", "-q", "-b", "work", ours.string(), "main"});
        if (layout == apart) {
            fs::rename(repo.path() / ".git", dir.path() / "ours.git");
            test::write_file(repo.path() / ".git", "gitdir: ../ours.git\n");
        }
        const fs::path git_dir = trimmed(in(ours, {"rev-parse", "--absolute-git-dir"}).out);
        const fs::path common = layout == apart ? git_dir : repo.path() / ".git";
        if (layout == markers_kept) repo.git({"config", "rerere.enabled", "true"});
        const auto hooks = test::tree_shape(common / "hooks", false);

        const std::optional<GitOutput> stopped = raw_replay_through_writer(ours.string(), {"cherry-pick", "side", planted});
        ASSERT_TRUE(stopped.has_value());
        ASSERT_EQ(stopped->exit_code, 1) << stopped->stderr;
        if (layout == respelled)
            test::write_file(git_dir / "sequencer/todo", "p side edits base\r\n  pick\t"s + planted + " planted\r\n\0junk\n"s);
        repo.git({"branch", "hostile", planted});
        if (layout == through_a_reflog || layout == skipped)
            test::write_file(git_dir / "sequencer/todo", "pick side\npick hostile@{0}\n");
        if (layout == warned_of) {
            repo.git({"tag", "x", planted});
            repo.git({"branch", "x", planted});
            test::write_file(git_dir / "sequencer/todo", "pick side\npick x\n");
        }
        if (layout == markers_kept) {
            ASSERT_TRUE(fs::exists(git_dir / "MERGE_RR"));
            test::write_file(ours / "base", "<<<<<<< HEAD\nours\n=======\nside edited\n>>>>>>> side\n");
        } else {
            test::write_file(ours / "base", "resolved\n");
        }
        in(ours, {"add", "base"});
        test::MergeWatch watch("cherry-pick|revert|reset|checkout");
        const std::optional<GitOutput> done =
            raw_replay_through_writer(ours.string(), {"cherry-pick", layout == skipped ? "--skip" : "--continue"});
        ASSERT_TRUE(done.has_value());
        EXPECT_EQ(watch.calls(), "");
        EXPECT_EQ(done->exit_code, 0) << done->stderr;
        if (layout == warned_of) EXPECT_EQ(done->stderr, "warning: refname 'x' is ambiguous.\n");
        EXPECT_EQ(test::tree_shape(common / "hooks", false), hooks);
        EXPECT_FALSE(fs::exists(common / "hooks/post-checkout"));
        EXPECT_FALSE(fs::exists(ours / "planted"));
        // The folder is written as a folder of the work tree, never through the link.
        EXPECT_FALSE(fs::is_symlink(ours / "a"));
        EXPECT_EQ(in(ours, {"log", "--format=%s", "-3"}).out,
                  layout == skipped ? "planted\nmain edits base\nbase\n" : "planted\nside edits base\nmain edits base\n");
        EXPECT_FALSE(fs::exists(git_dir / "sequencer"));
        // The record of the file left with its markers stays for its resolution.
        if (layout == markers_kept) EXPECT_NE(test::read_file(git_dir / "MERGE_RR"), "");
    }
}

// A rebase carried on from a stop whose to-do was given a line the program does not carry out
// (an exec after the next pick, as `git rebase --edit-todo` would add it) is git's to carry on:
// the program answers none and leaves the stop, its files and its state exactly as they were.
TEST_F(ReplayLikeGit, AContinueMeetingALineItDoesNotTakeIsLeftToGitUntouched) {
    const test::ScopedVar editor("GIT_EDITOR", "true");
    TempDir dir("qm-replay-restop");
    GitRepo repo(dir.path() / "ours");
    a_on_both(repo);
    repo.git({"checkout", "-q", "side"});
    repo.commit_file("a", "a1\na2 side again\na3\n", "edit a again");
    const std::optional<GitOutput> stopped = raw_replay_through_writer(repo.path().string(), {"rebase", "main"});
    ASSERT_TRUE(stopped.has_value());
    ASSERT_EQ(stopped->exit_code.value_or(-1), 1) << stopped->stderr;
    const fs::path todo = repo.path() / ".git/rebase-merge/git-rebase-todo";
    const std::string lines = test::read_file(todo);
    const std::size_t second = lines.find('\n') + 1;
    test::write_file(todo, lines.substr(0, second) + "noop\n" + lines.substr(second));
    test::write_file(repo.path() / "a", "a1\na2 both\na3\n");
    repo.git({"add", "a"});
    const auto files = test::tree_shape(repo.path());
    const auto before = test::rebase_state(repo.path());
    const auto status = state(repo.path());
    {
        test::MergeWatch watch;
        EXPECT_FALSE(raw_replay_through_writer(repo.path().string(), {"rebase", "--continue"}).has_value());
        EXPECT_EQ(watch.calls(), "");
    }
    EXPECT_EQ(test::tree_shape(repo.path()), files);
    EXPECT_EQ(test::rebase_state(repo.path()), before);
    EXPECT_EQ(state(repo.path()), status);
    EXPECT_EQ(in(repo.path(), {"rebase", "--continue"}).exit_code, 1);
}

// A rebase keeping merges (or tracking refs) stopped by git's own command on a conflict, resolved
// and carried on by the program and, on an identical copy, by git: the label, reset, merge and
// update-ref lines after the stop are carried out as git carries them out (the commits with their
// merges, the labels' refs taken away at the end, the tracked refs moved with git's words, HEAD's
// reflog, a later stop's state and refs byte for byte, from which git's own continue goes on). A
// merge that conflicts when made anew is left to git untouched; a branch that brings a link to
// the hooks reusing its name as a folder plants nothing.
TEST_F(ReplayLikeGit, ToDoLinesOfARebaseKeepingMergesCarryOnAsGitCarriesThemOn) {
    const test::ScopedVar editor("GIT_EDITOR", "true");
    // A branch "side" grown from "local" and merged into main after a commit of main's own.
    auto merged_side = [](const GitRepo& r, const std::string& side_m, const std::string& main_m) {
        r.git({"checkout", "-qb", "side"});
        r.commit_file("s", "side\n", "side");
        if (!side_m.empty()) r.commit_file("m", side_m, "side's line");
        r.git({"checkout", "-q", "main"});
        r.commit_file(main_m.empty() ? "n" : "m", main_m.empty() ? "n\n" : main_m, "on main");
        r.git({"merge", "-q", "--no-edit", "side"});
    };
    // A branch merged in whose merge conflicts in m when made anew, a commit after the merge.
    auto conflicting_merge = [](const GitRepo& r) {
        r.git({"checkout", "-qb", "side"});
        r.commit_file("m", "1\nSIDE\n3\n4\n5\n6\n7\n", "side");
        r.git({"checkout", "-q", "main"});
        r.commit_file("m", "1\nMAIN\n3\n4\n5\n6\n7\n", "on main");
        r.git_result({"merge", "-q", "--no-edit", "side"});
        r.write("m", "1\nresolved\n3\n4\n5\n6\n7\n");
        r.git({"commit", "-qam", "Merge branch 'side'\n\nwith a body"});
        r.commit_file("after", "a\n", "after");
    };
    // A merge like conflicting_merge's of a branch bringing a link to the hooks that reuses its
    // name as a folder.
    auto conflicting_link_merge = [&](const GitRepo& r) {
        const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
        const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
        const std::string listed = "100644 blob " + trimmed(r.git({"rev-parse", "HEAD:f"})) + "\tf\n";
        const std::string side = trimmed(r.git({"commit-tree",
                                                tree_from(r, listed + "120000 blob " + hashed(r, ".git/hooks") +
                                                                 "\ta\n040000 tree " + sub + "\ta\n100644 blob " +
                                                                 hashed(r, "1\nSIDE\n3\n4\n5\n6\n7\n") + "\tm\n"),
                                                "-p", "HEAD", "-m", "side"}));
        r.commit_file("m", "1\nMAIN\n3\n4\n5\n6\n7\n", "on main");
        const std::string merge = trimmed(r.git({"commit-tree",
                                                 tree_from(r, listed + "100644 blob " + hashed(r, "1\nresolved\n3\n4\n5\n6\n7\n") + "\tm\n"),
                                                 "-p", "HEAD", "-p", side, "-m", "Merge branch 'side'"}));
        r.git({"update-ref", "refs/heads/main", merge});
        r.write("m", "1\nresolved\n3\n4\n5\n6\n7\n");
        r.git({"reset", "-q"});
        r.commit_file("after", "a\n", "after");
    };
    // A branch merged in whose merge, made anew, conflicts other than in a file's content:
    // `on_side` and `on_main` (shell lines) make the two sides, and the merge was committed with
    // main's tree; a commit after the merge.
    auto merge_conflicting_as = [](const std::string& on_side, const std::string& on_main) {
        return [=](const GitRepo& r) {
            r.git({"checkout", "-qb", "side"});
            ASSERT_EQ(test::run_command({"sh", "-c", on_side + " && git add -A && git commit -qm side"}, r.path()).exit_code, 0);
            r.git({"checkout", "-q", "main"});
            ASSERT_EQ(test::run_command({"sh", "-c", on_main + " && git add -A && git commit -qm 'on main'"}, r.path()).exit_code,
                      0);
            const std::string merge = trimmed(
                r.git({"commit-tree", "HEAD^{tree}", "-p", "HEAD", "-p", "side", "-m", "Merge branch 'side'"}));
            r.git({"update-ref", "refs/heads/main", merge});
            r.commit_file("after", "a\n", "after");
        };
    };
    const auto added_on_both = merge_conflicting_as("printf 's\\n' > new", "printf 'm\\n' > new");
    const auto deleted_against_edit = merge_conflicting_as("git rm -q m", "printf '1\\nMAIN\\n' > m");
    const auto file_against_folder = merge_conflicting_as("printf 's\\n' > d", "mkdir d && printf 'm\\n' > d/x");
    const auto renamed_against_deletion = merge_conflicting_as("git mv m n", "git rm -q m");
    const auto renamed_both_ways = merge_conflicting_as("git mv m n", "git mv m o");
    const auto links_added_on_both = merge_conflicting_as("ln -s side-target l", "ln -s main-target l");
    const auto link_to_hooks_added_on_both = merge_conflicting_as("ln -s .git/hooks l", "ln -s main-target l");
    const auto link_against_file = merge_conflicting_as("ln -s side-target l", "printf 'm\\n' > l");
    // A merge like merge_conflicting_as's of a branch whose tree brings a link to the hooks reusing
    // its name as a folder beside f and, where `renamed`, m renamed to n (else m and a file d);
    // `on_main` (a shell line) makes main's side.
    auto hostile_merge_conflicting_as = [&](bool renamed, const std::string& on_main) {
        return [=](const GitRepo& r) {
            const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
            const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
            const std::string m = trimmed(r.git({"rev-parse", "HEAD:m"}));
            const std::string listed = "100644 blob " + trimmed(r.git({"rev-parse", "HEAD:f"})) + "\tf\n" +
                                       (renamed ? "100644 blob " + m + "\tn\n"
                                                : "100644 blob " + m + "\tm\n100644 blob " + hashed(r, "s\n") + "\td\n");
            const std::string side = trimmed(r.git({"commit-tree",
                                                    tree_from(r, listed + "120000 blob " + hashed(r, ".git/hooks") +
                                                                     "\ta\n040000 tree " + sub + "\ta\n"),
                                                    "-p", "HEAD", "-m", "side"}));
            r.git({"branch", "side", side});
            ASSERT_EQ(test::run_command({"sh", "-c", on_main + " && git add -A && git commit -qm 'on main'"}, r.path()).exit_code,
                      0);
            const std::string merge =
                trimmed(r.git({"commit-tree", "HEAD^{tree}", "-p", "HEAD", "-p", side, "-m", "Merge branch 'side'"}));
            r.git({"update-ref", "refs/heads/main", merge});
            r.commit_file("after", "a\n", "after");
        };
    };
    const auto link_and_file_against_folder = hostile_merge_conflicting_as(false, "mkdir d && printf 'm\\n' > d/x");
    const auto binary_on_both = merge_conflicting_as("printf 'a\\0side\\n' > bin", "printf 'a\\0main\\n' > bin");
    // conflicting_merge's merge of m, the attributes `attributes` committed before "local" (so that
    // the work tree at git's first stop holds them).
    auto attributed = [&](const std::string& attributes) {
        return [=](const GitRepo& r) {
            r.git({"reset", "-q", "--hard", "HEAD~1"});
            r.commit_file(".gitattributes", attributes, "attributes");
            r.commit_file("f", "L\n", "local");
            conflicting_merge(r);
        };
    };
    // A submodule (a gitlink alone) added after "local", then moved to other commits on both sides.
    const auto submodule_on_both = [](const GitRepo& r) {
        const auto link = [&](const std::string& rev, const std::string& message) {
            r.git({"update-index", "--add", "--cacheinfo", "160000," + trimmed(r.git({"rev-parse", rev})) + ",sub"});
            r.git({"commit", "-qm", message});
        };
        link("HEAD", "adds sub");
        r.git({"checkout", "-qb", "side"});
        link("HEAD", "side moves sub");
        r.git({"checkout", "-q", "main"});
        link("HEAD~2", "main moves sub");
        const std::string merge =
            trimmed(r.git({"commit-tree", "HEAD^{tree}", "-p", "HEAD", "-p", "side", "-m", "Merge branch 'side'"}));
        r.git({"update-ref", "refs/heads/main", merge});
        r.commit_file("after", "a\n", "after");
    };
    // A folder d (files x and y) committed after "local", then `merge` shaping the rest.
    auto in_folder = [](std::function<void(const GitRepo&)> merge) {
        return [=](const GitRepo& r) {
            r.commit_file("d/x", "x\n", "adds d/x");
            r.commit_file("d/y", "other\nlines\nof y\n", "adds d/y");
            merge(r);
        };
    };
    // With rerere on (before main's own merge was resolved where `learnt`), "local" taken back so
    // that git's first stop is the merge made anew, `merge` shaping it; `later` a commit after it
    // whose edit of f conflicts with up's.
    auto remembered_merge = [](std::function<void(const GitRepo&)> merge, bool learnt, bool later) {
        return [=](const GitRepo& r) {
            r.git({"reset", "-q", "--hard", "HEAD~1"});
            if (learnt) r.git({"config", "rerere.enabled", "true"});
            merge(r);
            if (!learnt) r.git({"config", "rerere.enabled", "true"});
            if (later) r.commit_file("f", "A\n", "f after the merge");
        };
    };
    // A branch grown from the first commit (so that git's rebase keeps it where it is) and merged
    // in after "local", a commit after the merge; where `hostile`, the branch and the merge bring
    // a link to the hooks that reuses its name as a folder holding a hook.
    auto side_from_base = [](bool hostile) {
        return [=](const GitRepo& r) {
            std::string planted;
            if (hostile) {
                const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
                planted = "120000 blob " + hashed(r, ".git/hooks") + "\ta\n040000 tree " +
                          tree_from(r, "100755 blob " + hook + "\tpost-checkout\n") + "\ta\n";
            }
            const std::string side = trimmed(r.git(
                {"commit-tree",
                 tree_from(r, planted + "100644 blob " + trimmed(r.git({"rev-parse", "HEAD~2:f"})) + "\tf\n100644 blob " +
                                  hashed(r, "s\n") + "\ts\n"),
                 "-p", "HEAD~2", "-m", "side"}));
            r.git({"branch", "side", side});
            const std::string merge = trimmed(r.git(
                {"commit-tree",
                 tree_from(r, planted + "100644 blob " + trimmed(r.git({"rev-parse", "HEAD:f"})) + "\tf\n100644 blob " +
                                  trimmed(r.git({"rev-parse", "HEAD:m"})) + "\tm\n100644 blob " + hashed(r, "s\n") +
                                  "\ts\n"),
                 "-p", "HEAD", "-p", side, "-m", "Merge branch 'side'\n\nwith a body"}));
            r.git({"update-ref", "refs/heads/main", merge});
            r.git({"reset", "-q", "--hard"});
            r.commit_file("after", "a\n", "after");
        };
    };
    const std::string resolve_m = "printf '1\\nR\\n3\\n4\\n5\\n6\\n7\\n' > m && git add m";
    const struct {
        std::string name;
        std::function<void(const GitRepo&)> shape;  // main's commits after "local", which edits f
        std::vector<std::string> rebase = {"rebase", "-r", "up"};  // git's, which stops on "local"
        std::string then = "--continue";
        bool ours = true;         // carried on by the program, else left to git untouched
        bool stops_again = false;  // a later line conflicts too: resolved, continued by the program
        bool hostile = false;
        std::string again = "f";  // the file the later conflict is resolved in
        bool git_again = false;   // git's own continue carries on from the program's later stop
        std::string todo_head = "";  // lines put at the head of the to-do once git stopped
        // What each "merge -C <commit> <label> # <oneline>" line of the to-do is made into
        // ($1 the commit, $2 the label, $3 the oneline) once git stopped.
        std::string merge_as = "";
        std::string then_again = "--continue";  // what carries on from the later stop
        // What is done by hand at the later stop in place of resolving `again` (a shell line run
        // in both copies).
        std::string by_hand = "";
        bool ours_again = true;  // the later stop carried on by the program, else left to git untouched
        // What is done by hand at git's first stop in place of resolving f (a shell line).
        std::string first_fix = "";
        // git's own `then` carries on from its first stop in both copies, so that the program
        // carries on from git's later stop.
        bool git_first = false;
    } cases[] = {
        {"a branch merged in after the stop, a commit after the merge",
         [&](const GitRepo& r) {
             merged_side(r, "", "");
             r.commit_file("after", "a\n", "after");
         }},
        {"a branch merged in line by line after the stop",
         [&](const GitRepo& r) { merged_side(r, "1\nSIDE\n3\n4\n5\n6\n7\n", "1\n2\n3\n4\n5\n6\nMAIN\n"); }},
        {"a branch merged in after the stop, skipped",
         [&](const GitRepo& r) {
             merged_side(r, "", "");
             r.commit_file("after", "a\n", "after");
         },
         {"rebase", "-r", "up"},
         "--skip"},
        {"a branch merged in after the stop, aborted: the labels' refs go",
         [&](const GitRepo& r) { merged_side(r, "", ""); },
         {"rebase", "-r", "up"},
         "--abort"},
        {"a pick after the merge that conflicts again",
         [&](const GitRepo& r) {
             merged_side(r, "", "");
             r.commit_file("f", "A\n", "after");
             r.commit_file("z", "z\n", "last");
         },
         {"rebase", "-r", "up"},
         "--continue",
         true,
         true},
        {"refs the rebase tracks, moved at the end",
         [](const GitRepo& r) {
             r.git({"branch", "mid"});
             r.commit_file("g", "g\n", "g");
             r.git({"branch", "mid2"});
             r.commit_file("h", "h\n", "h");
         },
         {"rebase", "-r", "--update-refs", "up"}},
        {"refs the rebase tracks, a pick between them that conflicts again",
         [](const GitRepo& r) {
             r.git({"branch", "mid"});
             r.commit_file("f", "G\n", "g");
             r.git({"branch", "mid2"});
             r.commit_file("h", "h\n", "h");
         },
         {"rebase", "-i", "--update-refs", "up"},
         "--continue",
         true,
         true},
        {"a merge without -C, its oneline its message, a commit after it",
         [&](const GitRepo& r) {
             merged_side(r, "", "");
             r.commit_file("after", "a\n", "after");
         },
         {"rebase", "-r", "up"},
         "--continue",
         true,
         false,
         false,
         "f",
         false,
         "",
         "merge $2 # the merge made anew"},
        {"a merge without -C or a oneline, merged line by line",
         [&](const GitRepo& r) { merged_side(r, "1\nSIDE\n3\n4\n5\n6\n7\n", "1\n2\n3\n4\n5\n6\nMAIN\n"); },
         {"rebase", "-r", "up"},
         "--continue",
         true,
         false,
         false,
         "f",
         false,
         "",
         "merge $2"},
        {"a merge without -C that conflicts when made anew: stopped as git stops, then continued",
         conflicting_merge,
         {"rebase", "-r", "up"},
         "--continue",
         true,
         true,
         false,
         "m",
         false,
         "",
         "merge $2"},
        {"a merge without -C whose oneline holds a tab and a # conflicts when made anew, continued by git",
         conflicting_merge,
         {"rebase", "-r", "up"},
         "--continue",
         true,
         true,
         false,
         "m",
         true,
         "",
         "merge $2 # one\tline # #2"},
        {"a merge without -C that conflicts when made anew, skipped by git from the program's stop",
         conflicting_merge,
         {"rebase", "-r", "up"},
         "--continue",
         true,
         true,
         false,
         "m",
         true,
         "",
         "merge $2",
         "--skip"},
        {"a merge without -C that conflicts when made anew, skipped from the program's stop",
         conflicting_merge,
         {"rebase", "-r", "up"},
         "--continue",
         true,
         true,
         false,
         "m",
         false,
         "",
         "merge $2",
         "--skip"},
        {"a merge without -C that conflicts when made anew, aborted by git from the program's stop",
         conflicting_merge,
         {"rebase", "-r", "up"},
         "--continue",
         true,
         true,
         false,
         "m",
         true,
         "",
         "merge $2",
         "--abort"},
        {"a merge without -C that conflicts when made anew, aborted from the program's stop",
         conflicting_merge,
         {"rebase", "-r", "up"},
         "--continue",
         true,
         true,
         false,
         "m",
         false,
         "",
         "merge $2",
         "--abort"},
        {"a merge without -C whose oneline holds a tab and a #, merged line by line",
         [&](const GitRepo& r) {
             merged_side(r, "1\nSIDE\n3\n4\n5\n6\n7\n", "1\n2\n3\n4\n5\n6\nMAIN\n");
             r.commit_file("after", "a\n", "after");
         },
         {"rebase", "-r", "up"},
         "--continue",
         true,
         false,
         false,
         "f",
         false,
         "",
         "merge $2 # one\tline # with #hash"},
        {"a merge without -C that conflicts when made anew, of a branch bringing a link to the hooks that reuses "
         "its name as a folder",
         conflicting_link_merge,
         {"rebase", "-r", "up"},
         "--continue",
         true,
         true,
         true,
         "m",
         false,
         "",
         "merge $2"},
        {"a merge that conflicts when made anew under merge.conflictStyle=diff3: stopped as git stops, then continued",
         [&](const GitRepo& r) {
             conflicting_merge(r);
             r.git({"config", "merge.conflictStyle", "diff3"});
         },
         {"rebase", "-r", "up"},
         "--continue",
         true,
         true,
         false,
         "m"},
        {"a merge that conflicts when made anew under merge.conflictStyle=diff3, continued by git",
         [&](const GitRepo& r) {
             conflicting_merge(r);
             r.git({"config", "merge.conflictStyle", "diff3"});
         },
         {"rebase", "-r", "up"},
         "--continue",
         true,
         true,
         false,
         "m",
         true},
        {"a merge that conflicts when made anew under merge.conflictStyle=zdiff3: stopped as git stops, then continued",
         [&](const GitRepo& r) {
             conflicting_merge(r);
             r.git({"config", "merge.conflictStyle", "zdiff3"});
         },
         {"rebase", "-r", "up"},
         "--continue",
         true,
         true,
         false,
         "m"},
        {"a merge that conflicts when made anew under merge.conflictStyle=zdiff3, continued by git",
         [&](const GitRepo& r) {
             conflicting_merge(r);
             r.git({"config", "merge.conflictStyle", "zdiff3"});
         },
         {"rebase", "-r", "up"},
         "--continue",
         true,
         true,
         false,
         "m",
         true},
        {"a merge that conflicts when made anew, committed by hand, then continued",
         conflicting_merge,
         {"rebase", "-r", "up"},
         "--continue",
         true,
         true,
         false,
         "m",
         false,
         "",
         "",
         "--continue",
         "printf 'R2\\n' > m && git add m && git commit -q"},
        {"a merge that conflicts when made anew, committed by hand, then continued by git",
         conflicting_merge,
         {"rebase", "-r", "up"},
         "--continue",
         true,
         true,
         false,
         "m",
         true,
         "",
         "",
         "--continue",
         "printf 'R2\\n' > m && git add m && git commit -q"},
        {"a merge that conflicts when made anew, given up with git merge --abort, then continued",
         conflicting_merge,
         {"rebase", "-r", "up"},
         "--continue",
         true,
         true,
         false,
         "m",
         false,
         "",
         "",
         "--continue",
         "git merge --abort"},
        {"a merge that conflicts when made anew, given up with a reset, then continued",
         conflicting_merge,
         {"rebase", "-r", "up"},
         "--continue",
         true,
         true,
         false,
         "m",
         false,
         "",
         "",
         "--continue",
         "git reset -q --hard"},
        {"a merge that conflicts when made anew, resolved to HEAD's own tree, then continued",
         conflicting_merge,
         {"rebase", "-r", "up"},
         "--continue",
         true,
         true,
         false,
         "m",
         false,
         "",
         "",
         "--continue",
         "git checkout -q HEAD -- m"},
        {"a merge that conflicts when made anew, resolved to HEAD's own tree, then continued by git",
         conflicting_merge,
         {"rebase", "-r", "up"},
         "--continue",
         true,
         true,
         false,
         "m",
         true,
         "",
         "",
         "--continue",
         "git checkout -q HEAD -- m"},
        {"a merge that conflicts when made anew, its message emptied, then continued",
         conflicting_merge,
         {"rebase", "-r", "up"},
         "--continue",
         true,
         true,
         false,
         "m",
         false,
         "",
         "",
         "--continue",
         "printf 'R2\\n' > m && git add m && : > .git/rebase-merge/message"},
        {"a merge that conflicts when made anew, committed by hand, another change staged after it: committed on it",
         conflicting_merge,
         {"rebase", "-r", "up"},
         "--continue",
         true,
         true,
         false,
         "m",
         false,
         "",
         "",
         "--continue",
         "printf 'R2\\n' > m && git add m && git commit -q && printf 'S\\n' > staged && git add staged"},
        {"a merge that conflicts when made anew, of a branch bringing a link to the hooks that reuses its name as a "
         "folder, given up with a reset, then continued",
         conflicting_link_merge,
         {"rebase", "-r", "up"},
         "--continue",
         true,
         true,
         true,
         "m",
         false,
         "",
         "",
         "--continue",
         "git reset -q --hard"},
        {"a merge without -C that conflicts when made anew, committed by hand, then continued",
         conflicting_merge,
         {"rebase", "-r", "up"},
         "--continue",
         true,
         true,
         false,
         "m",
         false,
         "",
         "merge $2",
         "--continue",
         "printf 'R2\\n' > m && git add m && git commit -q"},
        {"a merge without -C that conflicts when made anew, committed by hand, then continued by git",
         conflicting_merge,
         {"rebase", "-r", "up"},
         "--continue",
         true,
         true,
         false,
         "m",
         true,
         "",
         "merge $2 # one\tline",
         "--continue",
         "printf 'R2\\n' > m && git add m && git commit -q"},
        {"a merge without -C that conflicts when made anew, given up with a reset, another change staged after it, "
         "continued by the program, then a pick that conflicts again",
         [&](const GitRepo& r) {
             conflicting_merge(r);
             r.commit_file("f", "A\n", "f after the merge");
         },
         {"rebase", "-r", "up"}, "--continue", true, true, false, "m", false, "", "merge $2", "--continue",
         "git reset -q --hard && printf 'S\\n' > staged && git add staged"},
        {"a merge without -C that conflicts when made anew, committed by hand, another change staged after it, its "
         "message emptied: left to git",
         conflicting_merge, {"rebase", "-r", "up"}, "--continue", true, true, false, "m", false, "", "merge $2",
         "--continue",
         "printf 'R2\\n' > m && git add m && git commit -q && printf 'S\\n' > staged && git add staged && : > "
         ".git/rebase-merge/message",
         false},
        {"a merge without -C that conflicts when made anew, given up with git merge --abort, then continued",
         conflicting_merge,
         {"rebase", "-r", "up"},
         "--continue",
         true,
         true,
         false,
         "m",
         false,
         "",
         "merge $2",
         "--continue",
         "git merge --abort"},
        {"a merge without -C that conflicts when made anew, resolved to HEAD's own tree, then continued",
         conflicting_merge,
         {"rebase", "-r", "up"},
         "--continue",
         true,
         true,
         false,
         "m",
         false,
         "",
         "merge $2",
         "--continue",
         "git checkout -q HEAD -- m"},
        {"a merge without -C that conflicts when made anew, its message emptied, then continued",
         conflicting_merge,
         {"rebase", "-r", "up"},
         "--continue",
         true,
         true,
         false,
         "m",
         false,
         "",
         "merge $2",
         "--continue",
         "printf 'R2\\n' > m && git add m && : > .git/rebase-merge/message"},
        {"a merge without -C whose oneline starts with a #, left to git",
         [&](const GitRepo& r) { merged_side(r, "", ""); },
         {"rebase", "-r", "up"},
         "--continue",
         false,
         false,
         false,
         "f",
         false,
         "",
         "merge $2 # #1"},
        {"a merge without -C of a branch bringing a link to the hooks that reuses its name as a folder",
         [&](const GitRepo& r) {
             r.git({"checkout", "-qb", "side"});
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\ta\n040000 tree " + sub +
                                                      "\ta\n100644 blob " + trimmed(r.git({"rev-parse", "HEAD:f"})) +
                                                      "\tf\n100644 blob " + trimmed(r.git({"rev-parse", "HEAD:m"})) + "\tm\n");
             const std::string planted = trimmed(r.git({"commit-tree", top, "-p", "HEAD", "-m", "planted"}));
             r.git({"checkout", "-q", "main"});
             r.commit_file("n", "n\n", "on main");
             r.git({"merge", "-q", "--no-edit", "-m", "Merge branch 'side'", planted});
         },
         {"rebase", "-r", "up"},
         "--continue",
         true,
         false,
         true,
         "f",
         false,
         "",
         "merge $2 # planted"},
        {"a merge to be reworded (-c) by another author, merged line by line, a commit after it",
         [&](const GitRepo& r) {
             merged_side(r, "1\nSIDE\n3\n4\n5\n6\n7\n", "1\n2\n3\n4\n5\n6\nMAIN\n");
             r.git({"commit", "-q", "--amend", "--no-edit", "--author=Other <other@example.com>"});
             r.commit_file("after", "a\n", "after");
         },
         {"rebase", "-r", "up"},
         "--continue",
         true,
         false,
         false,
         "f",
         false,
         "",
         "merge -c $1 $2 # $3"},
        {"a merge to be reworded (-c) after the stop was skipped",
         [&](const GitRepo& r) { merged_side(r, "", ""); },
         {"rebase", "-r", "up"},
         "--skip",
         true,
         false,
         false,
         "f",
         false,
         "",
         "merge -c $1 $2 # $3"},
        {"a merge to be reworded (-c), a pick after it that conflicts again, continued by git",
         [&](const GitRepo& r) {
             merged_side(r, "", "");
             r.commit_file("f", "A\n", "after");
             r.commit_file("z", "z\n", "last");
         },
         {"rebase", "-r", "up"},
         "--continue",
         true,
         true,
         false,
         "f",
         true,
         "",
         "merge -c $1 $2 # $3"},
        {"a merge to be reworded (-c) that conflicts when made anew: stopped as git stops, then continued",
         conflicting_merge, {"rebase", "-r", "up"}, "--continue", true, true, false, "m", false, "",
         "merge -c $1 $2 # $3"},
        {"a merge to be reworded (-c) that conflicts when made anew, continued by git from the program's stop",
         conflicting_merge, {"rebase", "-r", "up"}, "--continue", true, true, false, "m", true, "",
         "merge -c $1 $2 # $3"},
        {"a merge to be reworded (-c) that conflicts when made anew, skipped from the program's stop",
         conflicting_merge, {"rebase", "-r", "up"}, "--continue", true, true, false, "m", false, "",
         "merge -c $1 $2 # $3", "--skip"},
        {"a merge to be reworded (-c) that conflicts when made anew, aborted by git from the program's stop",
         conflicting_merge, {"rebase", "-r", "up"}, "--continue", true, true, false, "m", true, "",
         "merge -c $1 $2 # $3", "--abort"},
        {"a merge to be reworded (-c) that conflicts when made anew, aborted from the program's stop",
         conflicting_merge, {"rebase", "-r", "up"}, "--continue", true, true, false, "m", false, "",
         "merge -c $1 $2 # $3", "--abort"},
        {"a merge to be reworded (-c) that conflicts when made anew, committed by hand, then continued",
         conflicting_merge, {"rebase", "-r", "up"}, "--continue", true, true, false, "m", false, "",
         "merge -c $1 $2 # $3", "--continue", "printf 'R2\\n' > m && git add m && git commit -q"},
        {"a merge to be reworded (-c) that conflicts when made anew, of a branch bringing a link to the hooks that "
         "reuses its name as a folder",
         conflicting_link_merge, {"rebase", "-r", "up"}, "--continue", true, true, true, "m", false, "",
         "merge -c $1 $2 # $3"},
        {"a merge without -C whose oneline follows a tab, a # and blanks and ends with blanks, a commit after it",
         [&](const GitRepo& r) {
             merged_side(r, "", "");
             r.commit_file("after", "a\n", "after");
         },
         {"rebase", "-r", "up"}, "--continue", true, false, false, "f", false, "", "merge $2\t#  \tspaced oneline \t"},
        {"a merge without -C whose # has no oneline after it", [&](const GitRepo& r) { merged_side(r, "", ""); },
         {"rebase", "-r", "up"}, "--continue", true, false, false, "f", false, "", "merge $2  # \t"},
        {"a merge without -C whose oneline ends with a blank conflicts when made anew: stopped, then continued",
         conflicting_merge, {"rebase", "-r", "up"}, "--continue", true, true, false, "m", false, "",
         "merge $2   #   spaced "},
        {"a merge without -C whose oneline ends with a blank conflicts when made anew, continued by git",
         conflicting_merge, {"rebase", "-r", "up"}, "--continue", true, true, false, "m", true, "",
         "merge $2\t# spaced\t"},
        {"an exec before a merge to be reworded (-c) that conflicts when made anew: carried on past the exec, stopped "
         "as git stops, then continued",
         conflicting_merge, {"rebase", "-r", "up"}, "--continue", true, true, false, "m", false, "exec echo ran\n",
         "merge -c $1 $2 # $3"},
        {"an exec before a merge without -C whose oneline follows a tab and ends with a blank",
         [&](const GitRepo& r) {
             merged_side(r, "", "");
             r.commit_file("after", "a\n", "after");
         },
         {"rebase", "-r", "up"}, "--continue", true, false, false, "f", false, "x echo ran\n", "merge $2\t# tabbed "},
        {"an exec before a merge that conflicts when made anew as a file against a folder, aborted by git from the "
         "program's stop",
         file_against_folder, {"rebase", "-r", "up"}, "--continue", true, true, false, "f", true, "exec true\n", "",
         "--abort"},
        {"a merge without -C whose # runs into its oneline, left to git", [&](const GitRepo& r) { merged_side(r, "", ""); },
         {"rebase", "-r", "up"}, "--continue", false, false, false, "f", false, "", "merge $2 #oneline"},
        {"a merge to be reworded (-c) of a branch bringing a link to the hooks that reuses its name as a folder",
         [&](const GitRepo& r) {
             r.git({"checkout", "-qb", "side"});
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\ta\n040000 tree " + sub +
                                                      "\ta\n100644 blob " + trimmed(r.git({"rev-parse", "HEAD:f"})) +
                                                      "\tf\n100644 blob " + trimmed(r.git({"rev-parse", "HEAD:m"})) + "\tm\n");
             const std::string planted = trimmed(r.git({"commit-tree", top, "-p", "HEAD", "-m", "planted"}));
             r.git({"checkout", "-q", "main"});
             r.commit_file("n", "n\n", "on main");
             r.git({"merge", "-q", "--no-edit", "-m", "Merge branch 'side'", planted});
         },
         {"rebase", "-r", "up"},
         "--continue",
         true,
         false,
         true,
         "f",
         false,
         "",
         "merge -c $1 $2 # $3"},
        {"a merge that conflicts when made anew as a file added on both sides: stopped, then continued", added_on_both,
         {"rebase", "-r", "up"}, "--continue", true, true, false, "new"},
        {"a merge without -C that conflicts when made anew as a file added on both sides, continued by git",
         added_on_both, {"rebase", "-r", "up"}, "--continue", true, true, false, "new", true, "", "merge $2"},
        {"a merge to be reworded (-c) that conflicts when made anew as a deletion against an edit: stopped, then "
         "continued",
         deleted_against_edit, {"rebase", "-r", "up"}, "--continue", true, true, false, "m", false, "",
         "merge -c $1 $2 # $3"},
        {"a merge that conflicts when made anew as a deletion against an edit, skipped by git from the program's stop",
         deleted_against_edit, {"rebase", "-r", "up"}, "--continue", true, true, false, "m", true, "", "", "--skip"},
        {"a merge without -C that conflicts when made anew as a file against a folder: stopped, then continued",
         file_against_folder, {"rebase", "-r", "up"}, "--continue", true, true, false, "f", false, "", "merge $2 # x",
         "--continue", "rm -rf d d~* && git add -A"},
        {"a merge that conflicts when made anew as a file against a folder, aborted by git from the program's stop",
         file_against_folder, {"rebase", "-r", "up"}, "--continue", true, true, false, "f", true, "", "", "--abort"},
        {"a merge that conflicts when made anew as a file against a folder under merge.conflictStyle=diff3: stopped, "
         "then continued by git",
         [&](const GitRepo& r) {
             file_against_folder(r);
             r.git({"config", "merge.conflictStyle", "diff3"});
         },
         {"rebase", "-r", "up"}, "--continue", true, true, false, "f", true},
        {"a merge that conflicts when made anew as a file against a folder under merge.conflictStyle=diff3, of a "
         "branch bringing a link to the hooks that reuses its name as a folder: stopped, then continued",
         [&](const GitRepo& r) {
             link_and_file_against_folder(r);
             r.git({"config", "merge.conflictStyle", "diff3"});
         },
         {"rebase", "-r", "up"}, "--continue", true, true, true, "f", false, "", "", "--continue",
         "rm -rf d d~* && git add -A"},
        {"a merge that conflicts when made anew as a rename against a deletion: stopped, then continued",
         renamed_against_deletion, {"rebase", "-r", "up"}, "--continue", true, true, false, "n"},
        {"a merge without -C that conflicts when made anew as a rename against a deletion, continued by git",
         renamed_against_deletion, {"rebase", "-r", "up"}, "--continue", true, true, false, "n", true, "", "merge $2"},
        {"a merge that conflicts when made anew as a rename against a deletion, of a branch bringing a link to the "
         "hooks that reuses its name as a folder: stopped, then continued",
         hostile_merge_conflicting_as(true, "git rm -q m"), {"rebase", "-r", "up"}, "--continue", true, true, true, "n"},
        {"a merge that conflicts when made anew as a link added on both sides: stopped, then continued",
         links_added_on_both, {"rebase", "-r", "up"}, "--continue", true, true, false, "f", false, "", "", "--continue",
         "rm l && ln -s resolved l && git add l"},
        {"a merge without -C that conflicts when made anew as a link added on both sides, aborted by git from the "
         "program's stop",
         links_added_on_both, {"rebase", "-r", "up"}, "--continue", true, true, false, "f", true, "", "merge $2",
         "--abort"},
        {"a merge that conflicts when made anew as a link to the hooks added on one side against another link: "
         "stopped, then continued",
         link_to_hooks_added_on_both, {"rebase", "-r", "up"}, "--continue", true, true, true, "f", false, "", "",
         "--continue", "git add l"},
        {"a merge that conflicts when made anew as a link against a file: stopped, then continued",
         link_against_file, {"rebase", "-r", "up"}, "--continue", true, true, false, "f", false, "", "", "--continue",
         "git add -A"},
        {"a merge without -C that conflicts when made anew as a link against a file, continued by git from the "
         "program's stop",
         link_against_file, {"rebase", "-r", "up"}, "--continue", true, true, false, "f", true, "", "merge $2",
         "--continue", "git add -A"},
        {"a merge that conflicts when made anew as a file against a link to the hooks, of a branch bringing a link "
         "to the hooks that reuses its name as a folder: stopped, then continued",
         hostile_merge_conflicting_as(false, "ln -s .git/hooks d"), {"rebase", "-r", "up"}, "--continue", true, true,
         true, "f", false, "", "", "--continue", "git add -A"},
        {"a merge that conflicts when made anew as a rename against a deletion, aborted from the program's stop",
         renamed_against_deletion, {"rebase", "-r", "up"}, "--continue", true, true, false, "n", false, "", "",
         "--abort"},
        {"a merge that conflicts when made anew as a link against a file, skipped from the program's stop",
         link_against_file, {"rebase", "-r", "up"}, "--continue", true, true, false, "f", false, "", "", "--skip"},
        {"a merge that conflicts when made anew as two renames of one file: stopped, then continued",
         renamed_both_ways, {"rebase", "-r", "up"}, "--continue", true, true, false, "f", false, "", "", "--continue",
         "git add -A"},
        {"a merge that conflicts when made anew as two renames of one file, skipped by git from the program's stop",
         renamed_both_ways, {"rebase", "-r", "up"}, "--continue", true, true, false, "f", true, "", "", "--skip"},
        {"a merge that conflicts when made anew as a file added on both sides under merge.conflictStyle=diff3: "
         "stopped, then continued",
         [&](const GitRepo& r) {
             added_on_both(r);
             r.git({"config", "merge.conflictStyle", "diff3"});
         },
         {"rebase", "-r", "up"}, "--continue", true, true, false, "new"},
        {"a merge that conflicts when made anew as a file added on both sides under merge.conflictStyle=zdiff3, "
         "continued by git",
         [&](const GitRepo& r) {
             added_on_both(r);
             r.git({"config", "merge.conflictStyle", "zdiff3"});
         },
         {"rebase", "-r", "up"}, "--continue", true, true, false, "new", true},
        {"a merge without -C that conflicts when made anew as a deletion against an edit under "
         "merge.conflictStyle=zdiff3: stopped, then continued",
         [&](const GitRepo& r) {
             deleted_against_edit(r);
             r.git({"config", "merge.conflictStyle", "zdiff3"});
         },
         {"rebase", "-r", "up"}, "--continue", true, true, false, "m", false, "", "merge $2"},
        {"an update-ref of a ref the rebase does not track moves nothing",
         [](const GitRepo& r) { r.commit_file("g", "g\n", "g"); },
         {"rebase", "-r", "up"},
         "--continue",
         true,
         false,
         false,
         "f",
         false,
         "update-ref refs/heads/elsewhere\n"},
        {"refs the rebase tracks and one it does not, a pick after them that conflicts again",
         [](const GitRepo& r) {
             r.git({"branch", "mid"});
             r.commit_file("f", "G\n", "g");
         },
         {"rebase", "-i", "--update-refs", "up"},
         "--continue",
         true,
         true,
         false,
         "f",
         false,
         "update-ref refs/heads/elsewhere\nupdate-ref refs/heads/up\n"},
        {"a merge that conflicts when made anew: stopped as git stops, then continued",
         conflicting_merge,
         {"rebase", "-r", "up"},
         "--continue",
         true,
         true,
         false,
         "m"},
        {"a merge that conflicts when made anew, continued by git from the program's stop",
         conflicting_merge,
         {"rebase", "-r", "up"},
         "--continue",
         true,
         true,
         false,
         "m",
         true},
        {"a merge that conflicts when made anew, of a branch bringing a link to the hooks that reuses its name as a "
         "folder",
         conflicting_link_merge,
         {"rebase", "-r", "up"},
         "--continue",
         true,
         true,
         true,
         "m"},
        {"a branch bringing a link to the hooks that reuses its name as a folder",
         [&](const GitRepo& r) {
             r.git({"checkout", "-qb", "side"});
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\ta\n040000 tree " + sub +
                                                      "\ta\n100644 blob " + trimmed(r.git({"rev-parse", "HEAD:f"})) +
                                                      "\tf\n100644 blob " + trimmed(r.git({"rev-parse", "HEAD:m"})) + "\tm\n");
             const std::string planted = trimmed(r.git({"commit-tree", top, "-p", "HEAD", "-m", "planted"}));
             r.git({"checkout", "-q", "main"});
             r.commit_file("n", "n\n", "on main");
             r.git({"merge", "-q", "--no-edit", "-m", "Merge branch 'side'", planted});
         },
         {"rebase", "-r", "up"},
         "--continue",
         true,
         false,
         true},
        {"rerere on: git's stop on a merge that conflicts when made anew, continued",
         remembered_merge(conflicting_merge, false, false), {"rebase", "-r", "up"}, "--continue", true, false, false,
         "f", false, "", "", "--continue", "", true, resolve_m},
        {"rerere on: git's stop on a merge that conflicts when made anew, skipped",
         remembered_merge(conflicting_merge, false, false), {"rebase", "-r", "up"}, "--skip"},
        {"rerere on: git's merge stop continued, a later pick that conflicts stops, continued by git",
         remembered_merge(conflicting_merge, false, true), {"rebase", "-r", "up"}, "--continue", true, true, false,
         "f", true, "", "", "--continue", "", true, resolve_m},
        {"rerere on: git's merge stop skipped, a later pick that conflicts stops, skipped by git",
         remembered_merge(conflicting_merge, false, true), {"rebase", "-r", "up"}, "--skip", true, true, false, "f",
         true, "", "", "--skip"},
        {"rerere on: git's merge stop replays the resolution learnt from main's merge, continued",
         remembered_merge(conflicting_merge, true, true), {"rebase", "-r", "up"}, "--continue", true, true, false,
         "f", false, "", "", "--continue", "", true, "git add m"},
        {"rerere.autoUpdate on: git's merge stop staged the resolution it replayed, continued",
         [&](const GitRepo& r) {
             r.git({"config", "rerere.autoUpdate", "true"});
             remembered_merge(conflicting_merge, true, true)(r);
         },
         {"rebase", "-r", "up"}, "--continue", true, true, false, "f", false, "", "", "--continue", "", true, "true"},
        {"rerere on: git's merge stop resolved otherwise than the resolution it replayed, continued",
         remembered_merge(conflicting_merge, true, false), {"rebase", "-r", "up"}, "--continue", true, false, false,
         "f", false, "", "", "--continue", "", true, resolve_m},
        {"rerere on: git's merge stop resolved with its markers added, continued",
         remembered_merge(conflicting_merge, false, false), {"rebase", "-r", "up"}, "--continue", true, false, false,
         "f", false, "", "", "--continue", "", true, "git add m"},
        {"rerere on: a merge that conflicts when made anew stops, its preimage recorded, then continued",
         [&](const GitRepo& r) {
             conflicting_merge(r);
             r.git({"config", "rerere.enabled", "true"});
         },
         {"rebase", "-r", "up"}, "--continue", true, true, false, "m"},
        {"rerere on: a merge without -C that conflicts when made anew stops, then continued by git",
         [&](const GitRepo& r) {
             conflicting_merge(r);
             r.git({"config", "rerere.enabled", "true"});
         },
         {"rebase", "-r", "up"}, "--continue", true, true, false, "m", true, "", "merge $2 # made anew"},
        {"rerere on: a merge that conflicts when made anew stops, then skipped",
         [&](const GitRepo& r) {
             conflicting_merge(r);
             r.git({"config", "rerere.enabled", "true"});
         },
         {"rebase", "-r", "up"}, "--continue", true, true, false, "m", false, "", "", "--skip"},
        {"rerere on: a merge to be reworded (-c) stops replaying the resolution learnt from main's merge, continued",
         [&](const GitRepo& r) {
             r.git({"config", "rerere.enabled", "true"});
             conflicting_merge(r);
         },
         {"rebase", "-r", "up"}, "--continue", true, true, false, "m", false, "", "merge -c $1 $2 # $3", "--continue",
         "git add m"},
        {"rerere.autoUpdate on: a merge without -C stops with the resolution learnt from main's merge staged, continued",
         [&](const GitRepo& r) {
             r.git({"config", "rerere.enabled", "true"});
             r.git({"config", "rerere.autoUpdate", "true"});
             conflicting_merge(r);
         },
         {"rebase", "-r", "up"}, "--continue", true, true, false, "m", false, "", "merge $2", "--continue", "true"},
        {"rerere on: a merge that conflicts when made anew, of a branch bringing a link to the hooks that reuses its "
         "name as a folder, stops, then continued",
         [&](const GitRepo& r) {
             conflicting_link_merge(r);
             r.git({"config", "rerere.enabled", "true"});
         },
         {"rebase", "-r", "up"}, "--continue", true, true, true, "m"},
        {"rerere on: git's stop on a merge without -C that conflicts when made anew, continued",
         [&](const GitRepo& r) {
             conflicting_merge(r);
             r.git({"config", "rerere.enabled", "true"});
         },
         {"rebase", "-r", "up"}, "--continue", true, true, false, "m", false, "", "merge $2 # made anew", "--continue", "",
         true, "", true},
        {"rerere on: git's stop on a merge without -C that conflicts when made anew, skipped",
         [&](const GitRepo& r) {
             conflicting_merge(r);
             r.git({"config", "rerere.enabled", "true"});
         },
         {"rebase", "-r", "up"}, "--continue", true, true, false, "m", false, "", "merge $2", "--skip", "", true, "",
         true},
        {"rerere on: git's stop on a merge without -C replays the resolution learnt from main's merge, continued",
         [&](const GitRepo& r) {
             r.git({"config", "rerere.enabled", "true"});
             conflicting_merge(r);
         },
         {"rebase", "-r", "up"}, "--continue", true, true, false, "m", false, "", "merge $2", "--continue", "git add m",
         true, "", true},
        {"rerere on: git's stop on a merge without -C, committed by hand, then continued",
         [&](const GitRepo& r) {
             conflicting_merge(r);
             r.git({"config", "rerere.enabled", "true"});
         },
         {"rebase", "-r", "up"}, "--continue", true, true, false, "m", false, "", "merge $2", "--continue",
         "printf 'R2\\n' > m && git add m && git commit -q", true, "", true},
        {"rerere on: git's stop on a merge without -C, given up with git merge --abort, then skipped",
         [&](const GitRepo& r) {
             conflicting_merge(r);
             r.git({"config", "rerere.enabled", "true"});
         },
         {"rebase", "-r", "up"}, "--continue", true, true, false, "m", false, "", "merge $2", "--skip",
         "git merge --abort", true, "", true},
        {"rerere on: git's merge stop committed by hand, then continued",
         [&](const GitRepo& r) {
             conflicting_merge(r);
             r.git({"config", "rerere.enabled", "true"});
         },
         {"rebase", "-r", "up"}, "--continue", true, true, false, "m", false, "", "", "--continue",
         "printf 'R2\\n' > m && git add m && git commit -q", true, "", true},
        {"rerere on: git's merge stop given up with a reset, then continued",
         [&](const GitRepo& r) {
             conflicting_merge(r);
             r.git({"config", "rerere.enabled", "true"});
         },
         {"rebase", "-r", "up"}, "--continue", true, true, false, "m", false, "", "", "--continue",
         "git reset -q --hard", true, "", true},
        {"rerere on: git's merge stop committed by hand, another change staged after it: committed on it",
         [&](const GitRepo& r) {
             conflicting_merge(r);
             r.git({"config", "rerere.enabled", "true"});
         },
         {"rebase", "-r", "up"}, "--continue", true, true, false, "m", false, "", "merge $2", "--continue",
         "printf 'R2\\n' > m && git add m && git commit -q && printf 'S\\n' > staged && git add staged", true, "",
         true},
        {"rerere on: git's stop on a merge without -C of a branch bringing a link to the hooks that reuses its name as "
         "a folder, continued",
         [&](const GitRepo& r) {
             conflicting_link_merge(r);
             r.git({"config", "rerere.enabled", "true"});
         },
         {"rebase", "-r", "up"}, "--continue", true, true, true, "m", false, "", "merge $2", "--continue", "", true, "",
         true},
        {"rerere on: git's stop on a merge of a branch bringing a link to the hooks that reuses its name as a folder",
         remembered_merge(conflicting_link_merge, false, false), {"rebase", "-r", "up"}, "--continue", true, false,
         true, "f", false, "", "", "--continue", "", true, resolve_m},
        {"a merge that conflicts when made anew in a file holding a NUL: stopped, then continued", binary_on_both,
         {"rebase", "-r", "up"}, "--continue", true, true, false, "bin"},
        {"a merge without -C that conflicts when made anew in a file holding a NUL, continued by git from the "
         "program's stop",
         binary_on_both, {"rebase", "-r", "up"}, "--continue", true, true, false, "bin", true, "", "merge $2"},
        {"a merge that conflicts when made anew in a file merged as binary (-merge): stopped, then continued",
         attributed("m -merge\n"), {"rebase", "-r", "up"}, "--continue", true, true, false, "m"},
        {"a merge to be reworded (-c) that conflicts when made anew in a file marked binary, aborted by git from the "
         "program's stop",
         attributed("m binary\n"), {"rebase", "-r", "up"}, "--continue", true, true, false, "m", true, "",
         "merge -c $1 $2 # $3", "--abort"},
        // git merges with the attributes of HEAD's work tree, not of the work tree at the stop.
        {"a merge made anew after a pick that brings the attributes it merges by, left to git",
         [&](const GitRepo& r) {
             r.commit_file(".gitattributes", "m -merge\n", "attributes");
             conflicting_merge(r);
         },
         {"rebase", "-r", "up"}, "--continue", false},
        {"a merge that conflicts when made anew in a file holding a NUL, of a branch bringing a link to the hooks "
         "that reuses its name as a folder",
         hostile_merge_conflicting_as(false, "printf 'a\\0m\\n' > d"), {"rebase", "-r", "up"}, "--continue", true,
         true, true, "d"},
        {"rerere on: a merge that conflicts when made anew in a file holding a NUL stops, then continued",
         [&](const GitRepo& r) {
             binary_on_both(r);
             r.git({"config", "rerere.enabled", "true"});
         },
         {"rebase", "-r", "up"}, "--continue", true, true, false, "bin"},
        {"rerere on: a merge that conflicts when made anew in a submodule changed on both sides stops, then "
         "continued by git",
         [&](const GitRepo& r) {
             submodule_on_both(r);
             r.git({"config", "rerere.enabled", "true"});
         },
         {"rebase", "-r", "up"}, "--continue", true, true, false, "f", true, "", "", "--continue",
         "git update-index --cacheinfo 160000,$(git rev-parse HEAD),sub"},
        {"rerere on: a merge that conflicts when made anew as a file added in a folder the branch renamed stops, "
         "then continued",
         [&](const GitRepo& r) {
             in_folder(merge_conflicting_as("git mv d e", "printf 'new\\n' > d/new"))(r);
             r.git({"config", "rerere.enabled", "true"});
         },
         {"rebase", "-r", "up"}, "--continue", true, true, false, "f", false, "", "", "--continue", "git add -A"},
        {"a merge that conflicts when made anew in a submodule changed on both sides: stopped, then continued",
         submodule_on_both, {"rebase", "-r", "up"}, "--continue", true, true, false, "f", false, "", "", "--continue",
         "git update-index --cacheinfo 160000,$(git rev-parse HEAD),sub"},
        {"a merge without -C that conflicts when made anew in a submodule changed on both sides, continued by git "
         "from the program's stop",
         submodule_on_both, {"rebase", "-r", "up"}, "--continue", true, true, false, "f", true, "", "merge $2",
         "--continue", "git update-index --cacheinfo 160000,$(git rev-parse HEAD),sub"},
        {"a merge that conflicts when made anew in a submodule changed on both sides, skipped from the program's stop",
         submodule_on_both, {"rebase", "-r", "up"}, "--continue", true, true, false, "f", false, "", "", "--skip"},
        {"a merge that conflicts when made anew as a file added in a folder the branch renamed: stopped, then "
         "continued",
         in_folder(merge_conflicting_as("git mv d e", "printf 'new\\n' > d/new")), {"rebase", "-r", "up"},
         "--continue", true, true, false, "f", false, "", "", "--continue", "git add -A"},
        {"a merge without -C that conflicts when made anew as a file the branch added in a folder renamed here, "
         "continued by git from the program's stop",
         in_folder(merge_conflicting_as("printf 'new\\n' > d/new", "git mv d e")), {"rebase", "-r", "up"},
         "--continue", true, true, false, "f", true, "", "merge $2", "--continue", "git add -A"},
        {"a merge that conflicts when made anew as a file added in a folder the branch renamed, skipped from the "
         "program's stop",
         in_folder(merge_conflicting_as("git mv d e", "printf 'new\\n' > d/new")), {"rebase", "-r", "up"},
         "--continue", true, true, false, "f", false, "", "", "--skip"},
        {"a merge that conflicts when made anew as two files renamed to one name: stopped, then continued",
         in_folder(merge_conflicting_as("git mv m n", "git mv d/x n")), {"rebase", "-r", "up"}, "--continue", true,
         true, false, "n"},
        {"a merge without -C that conflicts when made anew as two files renamed to one name, aborted by git from the "
         "program's stop",
         in_folder(merge_conflicting_as("git mv m n", "git mv d/x n")), {"rebase", "-r", "up"}, "--continue", true,
         true, false, "n", true, "", "merge $2", "--abort"},
        // Under a conflict style git does not know, git's continue or skip dies at the first line
        // it merges, the lines before it carried out: at a pick or a merge line the program leaves
        // what git leaves (a merge line's message, MERGE_HEAD and MERGE_MODE among it). A continue
        // that merges nothing more goes through as ever.
        {.name = "the pick of a branch merged in later under a conflict style git does not know, set at the stop",
         .shape = conflicting_merge,
         .first_fix = "printf 'R\\n' > f && git add f && git config merge.conflictStyle bogus"},
        {.name = "the pick of a branch bringing a link to the hooks merged in later under a conflict style git does not "
                 "know",
         .shape = conflicting_link_merge,
         .hostile = true,
         .first_fix = "printf 'R\\n' > f && git add f && git config merge.conflictStyle bogus"},
        {.name = "a pick after the stop under a conflict style git does not know",
         .shape = [](const GitRepo& r) { r.commit_file("z", "z\n", "after"); },
         .first_fix = "printf 'R\\n' > f && git add f && git config merge.conflictStyle bogus"},
        {.name = "a pick after a stop skipped under a conflict style set without a value",
         .shape = [](const GitRepo& r) { r.commit_file("z", "z\n", "after"); },
         .then = "--skip",
         .first_fix = "printf '[merge]\\n\\tconflictStyle\\n' >> .git/config"},
        {.name = "a pick after the stop of a commit reusing a link to the hooks as a folder, under a conflict style "
                 "git does not know",
         .shape =
             [](const GitRepo& r) {
                 const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
                 const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
                 const std::string top = tree_from(
                     r, "120000 blob " + hashed(r, ".git/hooks") + "\ta\n040000 tree " + sub + "\ta\n100644 blob " +
                            trimmed(r.git({"rev-parse", "HEAD:f"})) + "\tf\n100644 blob " +
                            trimmed(r.git({"rev-parse", "HEAD:m"})) + "\tm\n");
                 const std::string planted = trimmed(r.git({"commit-tree", top, "-p", "HEAD", "-m", "planted"}));
                 r.git({"update-ref", "refs/heads/main",
                        trimmed(r.git({"commit-tree", "HEAD^{tree}", "-p", planted, "-m", "after"}))});
             },
         .hostile = true,
         .first_fix = "printf 'R\\n' > f && git add f && git config merge.conflictStyle bogus"},
        {.name = "a merge line after the stop under a conflict style git does not know, its branch kept where it grew",
         .shape = side_from_base(false),
         .first_fix = "printf 'R\\n' > f && git add f && git config merge.conflictStyle bogus"},
        {.name = "a merge line without -C after the stop under a conflict style git does not know",
         .shape = side_from_base(false),
         .merge_as = "merge $2 # the merge made anew",
         .first_fix = "printf 'R\\n' > f && git add f && git config merge.conflictStyle bogus"},
        {.name = "a merge line without -C or a oneline after a stop skipped under a conflict style set without a value",
         .shape = side_from_base(false),
         .then = "--skip",
         .merge_as = "merge $2",
         .first_fix = "printf '[merge]\\n\\tconflictStyle\\n' >> .git/config"},
        {.name = "a merge line after a stop skipped under a conflict style git does not know",
         .shape = side_from_base(false),
         .then = "--skip",
         .first_fix = "git config merge.conflictStyle zdiff3x"},
        {.name = "a merge line whose tree reuses a link to the hooks as a folder, under a conflict style git does not "
                 "know",
         .shape = side_from_base(true),
         .hostile = true,
         .first_fix = "printf 'R\\n' > f && git add f && git config merge.conflictStyle bogus"},
        // A merge line whose merge's parents are where the to-do stands, put in after the stop:
        // git's continue moves on to that merge as it stands, then merges the branch into it.
        {.name = "a merge line whose merge's parents are HEAD and its label after the stop, left to git",
         .shape = side_from_base(false),
         .ours = false,
         .first_fix = "printf 'R\\n' > f && git add f && n=$(git commit-tree -p up -p side -m 'up and side' up^{tree}) && "
                      "sed -i \"1i reset onto\\nmerge -C $n side\" .git/rebase-merge/git-rebase-todo"},
        {.name = "a stop continued under a conflict style git does not know, nothing merged after it",
         .shape = [](const GitRepo&) {},
         .first_fix = "printf 'R\\n' > f && git add f && git config merge.conflictStyle bogus"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("qm-replay-kept-merges");
        const fs::path ours = dir.path() / "ours", theirs = dir.path() / "git";
        GitRepo repo(ours);
        repo.commit_file("f", "1\n", "base");
        repo.commit_file("m", "1\n2\n3\n4\n5\n6\n7\n", "m");
        repo.git({"checkout", "-qb", "up"});
        repo.commit_file("f", "U\n", "up");
        repo.git({"checkout", "-q", "main"});
        repo.commit_file("f", "L\n", "local");
        c.shape(repo);
        const auto hooks = test::tree_shape(ours / ".git/hooks", false);
        ASSERT_EQ(in(ours, c.rebase).exit_code, 1);
        if (!c.todo_head.empty() || !c.merge_as.empty()) {
            const fs::path todo = ours / ".git/rebase-merge/git-rebase-todo";
            std::string lines = c.todo_head + test::read_file(todo);
            if (!c.merge_as.empty())
                lines = std::regex_replace(lines, std::regex("merge -C ([0-9a-f]+) ([^ \n]+) # ([^\n]*)"), c.merge_as);
            test::write_file(todo, lines);
        }
        if (!c.first_fix.empty()) {
            ASSERT_EQ(test::run_command({"sh", "-c", c.first_fix}, ours).exit_code, 0) << c.first_fix;
        } else if (c.then == "--continue") {
            test::write_file(ours / "f", "R\n");
            repo.git({"add", "f"});
        }
        test::copy_tree(ours, theirs);
        for (int round = 0; round < (c.stops_again ? 2 : 1); ++round) {
            SCOPED_TRACE("round " + std::to_string(round + 1));
            const std::string then = round == 0 ? c.then : c.then_again;
            if (round == 1)
                for (const fs::path& p : {ours, theirs}) {
                    if (!c.by_hand.empty()) {
                        ASSERT_EQ(test::run_command({"sh", "-c", c.by_hand}, p).exit_code, 0) << c.by_hand;
                        continue;
                    }
                    test::write_file(p / c.again, "R2\n");
                    in(p, {"add", c.again});
                }
            const auto before = test::rebase_state(ours);
            const auto files = test::tree_shape(ours);
            const auto status = state(ours);
            std::optional<GitOutput> done;
            if ((round == 1 && c.git_again) || (round == 0 && c.git_first)) {
                done = run_git(ours.string(), {"rebase", then});
            } else {
                test::MergeWatch watch;
                done = raw_replay_through_writer(ours.string(), {"rebase", then});
                EXPECT_EQ(watch.calls(), "");
                EXPECT_EQ(done.has_value(), round == 0 ? c.ours : c.ours && c.ours_again);
            }
            if (!done) {
                EXPECT_EQ(test::rebase_state(ours), before);
                EXPECT_EQ(test::tree_shape(ours), files);
                EXPECT_EQ(state(ours), status);
                done = run_git(ours.string(), {"rebase", then});
            }
            const GitOutput git = run_git(theirs.string(), {"rebase", then});
            EXPECT_EQ(test::tree_shape(ours / ".git/hooks", false), hooks);
            EXPECT_FALSE(fs::exists(fs::symlink_status(ours / "planted")));
            EXPECT_EQ(done->exit_code.value_or(-1), git.exit_code.value_or(-1)) << done->stderr << " | git: " << git.stderr;
            if (c.hostile && git.exit_code.value_or(-1) > 1) continue;
            EXPECT_EQ(done->stdout, git.stdout);
            EXPECT_EQ(done->stderr, git.stderr);
            EXPECT_EQ(test::rebase_state(ours), test::rebase_state(theirs));
            EXPECT_EQ(rerere_state(ours), rerere_state(theirs));
            EXPECT_EQ(test::tree_shape(ours), test::tree_shape(theirs));
            EXPECT_EQ(state(ours), state(theirs));
            EXPECT_EQ(in(ours, {"for-each-ref"}).out, in(theirs, {"for-each-ref"}).out);
            for (const char* name : {"MERGE_HEAD", "MERGE_MODE"})
                EXPECT_EQ(fs::exists(ours / ".git" / name) ? test::read_file(ours / ".git" / name) : "(none)",
                          fs::exists(theirs / ".git" / name) ? test::read_file(theirs / ".git" / name) : "(none)")
                    << name;
            EXPECT_EQ(in(ours, {"reflog", "-n14", "--format=%H %gs"}).out, in(theirs, {"reflog", "-n14", "--format=%H %gs"}).out);
            for (const char* ref : {"refs/heads/mid", "refs/heads/mid2"})
                EXPECT_EQ(in(ours, {"reflog", "--format=%H %gs", ref}).out, in(theirs, {"reflog", "--format=%H %gs", ref}).out);
            EXPECT_EQ(in(ours, {"log", "--format=%H %P %an %ae %ad %cd %B", "-8"}).out,
                      in(theirs, {"log", "--format=%H %P %an %ae %ad %cd %B", "-8"}).out);
        }
        EXPECT_EQ(fs::exists(ours / ".git/rebase-merge"), fs::exists(theirs / ".git/rebase-merge"));
    }
}

// A rebase stopped at an edit (the program's stop, or git's own), its to-do given exec lines as
// `git rebase --edit-todo` gives them, and carried on by the program and, on an identical copy, by
// git run as the program runs it: each command runs where git runs it and sees what git hands it,
// its output passed on; a failure or changes it leaves stop the rebase as git stops it (its words,
// exit status and state), and git's or the program's continue and skip carry on from there.
TEST_F(ReplayLikeGit, ExecLinesRunAsGitRunsThem) {
    const struct {
        std::string name;
        std::string exec;  // the lines put first in the to-do
        // After the first continue: "" (done), "our continue", "our skip", "our abort",
        // "continue", "skip", "abort" (git's), each after `fix` ran in both copies.
        std::string then = "";
        std::string fix = "";
        bool git_stops = false;  // git made the edit's stop in the program's copy too
        bool at_end = false;     // the exec lines go last instead
        bool git_after = false;  // a line after the exec is left to git's own continue
    } cases[] = {
        {"a command that succeeds, its output and environment as git's",
         "exec echo out; echo err >&2; env | grep '^GIT_' | sort; echo \"$PATH\" | cut -d: -f1; test -d .git && echo top\n"},
        {"the short form, several in a row", "x echo one\nexec   echo two\nx true\n"},
        {"the last lines of the to-do", "exec echo last\nx echo after it\n", "", "", false, true},
        {"the last line of the to-do before its comments", "exec echo last\n# the end\n\n", "", "", false, true},
        {"a command that commits: the rest goes on from its commit",
         "exec echo z > z && git add z && git commit -q -m 'made by exec'\n"},
        {"a command that fails, continued by the program", "exec echo failing; exit 3\n", "our continue"},
        {"a command that fails, continued by git", "x false\n", "continue"},
        {"a command that fails after changing a file, skipped by the program", "exec echo x >> a; false\n", "our skip"},
        {"a command that fails after changing a file, skipped by git", "exec echo x >> a; false\n", "skip"},
        {"a command that leaves a change, continued by the program once committed",
         "exec echo y > y && git add y && echo x >> b\n", "our continue", "git add b && git commit -q -m 'by hand'"},
        {"a command that leaves a change not added, continued once checked out", "exec echo x >> b\n", "our continue",
         "git checkout -- b"},
        {"git's stop, its to-do's command failing, continued by the program", "exec false\n", "our continue", "", true},
        {"git's stop, its to-do's command succeeding, continued by the program", "exec echo fine\n", "", "", true},
        {"a command not found", "exec no-such-command-here\n", "our continue"},
        {"a command that fails after changing a file, aborted by the program", "exec echo x >> a; false\n", "our abort"},
        {"a command that fails, aborted by git", "exec false\n", "abort"},
        {"a command adding a line left to git", "exec echo noop >> .git/rebase-merge/git-rebase-todo\n",
         "", "", false, false, true},
        {"a command adding an update-ref of a ref the rebase does not track",
         "exec echo update-ref refs/heads/elsewhere >> .git/rebase-merge/git-rebase-todo\n"},
        {"a command adding a second fixup taking its own message to a chain",
         "exec git log -1 --format='fixup -C %H' HEAD~1 >> .git/rebase-merge/git-rebase-todo && "
         "git log -1 --format='fixup -c %H' HEAD >> .git/rebase-merge/git-rebase-todo\n"},
    };
    test::ScopedVar editor("GIT_EDITOR", "true");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("qm-replay-exec");
        const fs::path ours = dir.path() / "ours", theirs = dir.path() / "git";
        GitRepo repo(ours);
        two_lines(repo);
        repo.git({"checkout", "-q", "side"});
        test::copy_tree(ours, theirs);
        std::vector<RebaseStepPlan> plan;
        std::string todo;
        for (const char* rev : {"side~2", "side~1", "side"}) {
            const std::string id = trimmed(repo.git({"rev-parse", rev}));
            const std::string subject = trimmed(repo.git({"log", "-1", "--format=%s", rev}));
            const std::string action = plan.empty() ? "edit" : "pick";
            plan.push_back({action, id, "", subject});
            todo += action + " " + id + " " + subject + "\n";
        }
        test::write_file(dir.path() / "todo", todo);
        const auto git_edit = [&](const fs::path& p) {
            return in(p, {"-c", "sequence.editor=cp " + (dir.path() / "todo").string(), "rebase", "-i", "main"});
        };
        ASSERT_EQ(git_edit(theirs).exit_code, 0);
        if (c.git_stops) {
            ASSERT_EQ(git_edit(ours).exit_code, 0);
        } else {
            const std::optional<GitOutput> stopped = rebase_through_writer(ours.string(), {"main", std::nullopt, plan}, "rebase");
            ASSERT_TRUE(stopped.has_value());
            ASSERT_EQ(stopped->exit_code.value_or(-1), 0) << stopped->stderr;
        }
        for (const fs::path& p : {ours, theirs}) {
            const fs::path file = p / ".git/rebase-merge/git-rebase-todo";
            test::write_file(file, c.at_end ? test::read_file(file) + c.exec : c.exec + test::read_file(file));
        }
        const auto compare = [&](const GitOutput& done, const GitOutput& git) {
            EXPECT_EQ(done.exit_code.value_or(-1), git.exit_code.value_or(-1)) << done.stderr;
            EXPECT_EQ(done.stdout, git.stdout);
            EXPECT_EQ(done.stderr, git.stderr);
            EXPECT_EQ(fs::exists(ours / ".git/rebase-merge"), fs::exists(theirs / ".git/rebase-merge"));
            EXPECT_EQ(test::rebase_state(ours), test::rebase_state(theirs));
            EXPECT_EQ(test::tree_shape(ours), test::tree_shape(theirs));
            EXPECT_EQ(state(ours), state(theirs));
            EXPECT_EQ(in(ours, {"reflog", "-n10", "--format=%H %gs"}).out, in(theirs, {"reflog", "-n10", "--format=%H %gs"}).out);
            EXPECT_EQ(in(ours, {"reflog", "-n3", "--format=%H %gs", "side"}).out,
                      in(theirs, {"reflog", "-n3", "--format=%H %gs", "side"}).out);
            EXPECT_EQ(in(ours, {"log", "--format=%H %an %ad %cd %B", "-6"}).out,
                      in(theirs, {"log", "--format=%H %an %ad %cd %B", "-6"}).out);
        };
        // git as the program would run it, so that its commands see the same environment.
        const GitOutput git = run_git(theirs.string(), {"rebase", "--continue"});
        {
            test::MergeWatch watch;
            const std::optional<GitOutput> done = raw_replay_through_writer(ours.string(), {"rebase", "--continue"});
            EXPECT_EQ(watch.calls(), c.git_after ? "rebase --continue\n" : "");
            ASSERT_TRUE(done.has_value());
            compare(*done, git);
        }
        EXPECT_EQ(fs::exists(ours / ".git/rebase-merge"), !c.then.empty());
        if (c.then.empty()) continue;
        SCOPED_TRACE("then " + c.then);
        for (const fs::path& p : {ours, theirs})
            if (!c.fix.empty()) ASSERT_EQ(test::run_command({"sh", "-c", c.fix}, p).exit_code, 0);
        const std::string how = c.then.ends_with("skip") ? "--skip" : c.then.ends_with("abort") ? "--abort" : "--continue";
        const GitOutput git_then = run_git(theirs.string(), {"rebase", how});
        std::optional<GitOutput> ours_then;
        if (c.then.starts_with("our")) {
            test::MergeWatch watch;
            ours_then = raw_replay_through_writer(ours.string(), {"rebase", how});
            EXPECT_EQ(watch.calls(), "");
        } else {
            ours_then = run_git(ours.string(), {"rebase", how});
        }
        ASSERT_TRUE(ours_then.has_value());
        compare(*ours_then, git_then);
        EXPECT_FALSE(fs::exists(ours / ".git/rebase-merge"));
    }
}

// A rebase in a linked work tree stopped at an edit (git's stop in both copies), a break put after
// it: the program's continue stops at the break as git's does, and with a change staged there it
// refuses as git refuses, naming the state file where git keeps it for that work tree.
TEST_F(ReplayLikeGit, ABreaksRefusalInALinkedWorkTreeNamesItsStateAsGitDoes) {
    const test::ScopedVar editor("GIT_EDITOR", "true");
    TempDir dir("qm-replay-linked");
    std::string todo;
    for (const std::string name : {"ours", "git"}) {
        GitRepo repo(dir.path() / name);
        two_lines(repo);
        repo.git({"worktree", "add", "-q", (dir.path() / (name + "-linked") / "wt").string(), "side"});
        todo.clear();
        for (const char* rev : {"side~2", "side~1", "side"}) {
            todo += std::string(todo.empty() ? "edit " : "pick ") + trimmed(repo.git({"rev-parse", rev})) + "\n";
            if (todo.find('\n') + 1 == todo.size()) todo += "break\n";
        }
    }
    test::write_file(dir.path() / "todo", todo);
    const fs::path ours = dir.path() / "ours-linked/wt", theirs = dir.path() / "git-linked/wt";
    for (const fs::path& p : {ours, theirs})
        ASSERT_EQ(in(p, {"-c", "sequence.editor=cp " + (dir.path() / "todo").string(), "rebase", "-i", "main"}).exit_code, 0);
    const auto carry_on = [&] {
        const GitOutput git = run_git(theirs.string(), {"rebase", "--continue"});
        test::MergeWatch watch;
        const std::optional<GitOutput> done = raw_replay_through_writer(ours.string(), {"rebase", "--continue"});
        EXPECT_EQ(watch.calls(), "");
        ASSERT_TRUE(done.has_value());
        std::string said = done->stderr;
        for (std::size_t at; (at = said.find("/ours/")) != std::string::npos;) said.replace(at, 6, "/git/");
        EXPECT_EQ(done->exit_code.value_or(-1), git.exit_code.value_or(-1)) << done->stderr;
        EXPECT_EQ(done->stdout, git.stdout);
        EXPECT_EQ(said, git.stderr);
        const auto state_files = [](const fs::path& wt) {
            std::vector<std::string> files;
            const fs::path folder = trimmed(in(wt, {"rev-parse", "--absolute-git-dir"}).out) + "/rebase-merge";
            for (const char* name : {"done", "git-rebase-todo", "msgnum", "end"})
                files.push_back(fs::exists(folder / name) ? test::read_file(folder / name) : "(none)");
            return files;
        };
        EXPECT_EQ(state_files(ours), state_files(theirs));
        EXPECT_EQ(state(ours), state(theirs));
        EXPECT_EQ(test::tree_shape(ours), test::tree_shape(theirs));
    };
    carry_on();
    for (const fs::path& p : {ours, theirs}) {
        test::write_file(p / "staged", "staged\n");
        in(p, {"add", "staged"});
    }
    carry_on();
    EXPECT_NE(trimmed(in(ours, {"rev-parse", "--absolute-git-dir"}).out).find("/worktrees/"), std::string::npos);
}

// A plan whose edit names a commit sitting on HEAD already (the branch rebased onto its own base),
// carried out by the program and, on an identical copy, by git's rebase: git moves HEAD on to the
// commit without making one and stops there to amend it, and the continues after (the program's or
// git's, as it is, amended by hand or with a change staged) carry the picks on as git does, those
// sitting on HEAD moved on to as well.
TEST_F(ReplayLikeGit, AnEditOfACommitOnHeadStopsAsGitStops) {
    const struct {
        std::string name;
        std::vector<std::string> actions;  // for side~2, side~1, side
        bool git_stops = false;            // git made the first stop in the program's copy too
        // Each carry-on in turn: "our continue", "continue" (git's), "our skip", with " amended"
        // (the commit amended by hand first) or " staged" (a change added first).
        std::vector<std::string> then;
        // The name the start's reflog entries go by (git's GIT_REFLOG_ACTION), as a pull's rebase
        // names them.
        std::string reflog_action = "rebase";
        // The rebase runs a second later than the commits were made: a reword's amend makes a new
        // commit, where at the same second it is the very commit.
        bool later = false;
    } cases[] = {
        {"a reword moved on to at the start, the same commit", {"reword", "pick", "edit"}, false, {"our continue"}},
        {"a reword moved on to at the start, amended anew", {"reword", "pick", "edit"}, false, {"our continue"},
         "rebase", true},
        {"a reword moved on to after an edit's stop", {"edit", "reword", "pick"}, false, {"our continue"}, "rebase",
         true},
        {"a reword moved on to after git's edit stop", {"edit", "reword", "reword"}, true, {"our continue"}, "rebase",
         true},
        {"a pull's rebase: an edit moved on to, continued by the program", {"edit", "pick", "pick"}, false,
         {"our continue"}, "pull --rebase"},
        {"a pull's rebase: a pick and an edit moved on to, continued by git", {"pick", "edit", "pick"}, false,
         {"continue"}, "pull --rebase"},
        {"the first step, continued by the program", {"edit", "pick", "pick"}, false, {"our continue"}},
        {"after a pick kept where it sits, continued by git", {"pick", "edit", "pick"}, false, {"continue"}},
        {"two in a row, each continued by the program", {"edit", "edit", "pick"}, false, {"our continue", "our continue"}},
        {"amended by hand, then the picks made anew", {"edit", "pick", "pick"}, false, {"our continue amended"}},
        {"given a staged change, then the picks made anew", {"edit", "pick", "pick"}, false, {"our continue staged"}},
        {"skipped by the program", {"edit", "pick", "pick"}, false, {"our skip"}},
        {"a squash after the picks moved on to", {"edit", "pick", "squash"}, false, {"our continue"}},
        {"git's stop, continued by the program", {"edit", "pick", "edit"}, true, {"our continue", "our continue"}},
    };
    test::ScopedVar editor("GIT_EDITOR", "true");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("qm-replay-ff-edit");
        const fs::path ours = dir.path() / "ours", theirs = dir.path() / "git";
        GitRepo repo(ours);
        two_lines(repo);
        repo.git({"checkout", "-q", "side"});
        repo.git({"branch", "-f", "main", "side~3"});
        test::copy_tree(ours, theirs);
        std::vector<RebaseStepPlan> plan;
        std::string todo;
        for (std::size_t i = 0; i < 3; ++i) {
            const std::string rev = i == 2 ? "side" : "side~" + std::to_string(2 - i);
            const std::string id = trimmed(repo.git({"rev-parse", rev}));
            const std::string subject = trimmed(repo.git({"log", "-1", "--format=%s", rev}));
            plan.push_back({c.actions[i], id, "", subject});
            todo += c.actions[i] + " " + id + " " + subject + "\n";
        }
        test::write_file(dir.path() / "todo", todo);
        const auto git_rebase = [&](const fs::path& p) {
            return in(p, {"-c", "sequence.editor=cp " + (dir.path() / "todo").string(), "rebase", "-i", "main"});
        };
        const auto compare = [&](const test::CommandResult& done, const test::CommandResult& git) {
            EXPECT_EQ(done.exit_code, git.exit_code) << done.err;
            EXPECT_EQ(done.out, git.out);
            EXPECT_EQ(done.err, git.err);
            EXPECT_EQ(test::rebase_state(ours), test::rebase_state(theirs));
            EXPECT_EQ(test::tree_shape(ours), test::tree_shape(theirs));
            EXPECT_EQ(state(ours), state(theirs));
            EXPECT_EQ(in(ours, {"reflog", "-n10", "--format=%H %gs"}).out, in(theirs, {"reflog", "-n10", "--format=%H %gs"}).out);
            EXPECT_EQ(in(ours, {"reflog", "-n3", "--format=%H %gs", "side"}).out,
                      in(theirs, {"reflog", "-n3", "--format=%H %gs", "side"}).out);
            EXPECT_EQ(in(ours, {"log", "--format=%H %an %ad %cd %B", "-5"}).out,
                      in(theirs, {"log", "--format=%H %an %ad %cd %B", "-5"}).out);
        };
        const auto result = [](const GitOutput& o) { return test::CommandResult{o.exit_code.value_or(-1), o.stdout, o.stderr}; };
        std::optional<test::ScopedVar> later;
        if (c.later) later.emplace("GIT_COMMITTER_DATE", "@1700000200 +0000");
        {
            std::optional<test::ScopedVar> named;
            if (c.reflog_action != "rebase") named.emplace("GIT_REFLOG_ACTION", c.reflog_action);
            const auto git = git_rebase(theirs);
            ASSERT_EQ(git.exit_code, 0) << git.err;
            if (c.git_stops) {
                compare(git_rebase(ours), git);
            } else {
                named.reset();
                test::MergeWatch watch;
                RebaseRequest req{"main", std::nullopt, plan};
                req.reflog_action = c.reflog_action;
                const std::optional<GitOutput> done = rebase_through_writer(ours.string(), req, "rebase");
                EXPECT_EQ(watch.calls(), "");
                ASSERT_TRUE(done.has_value());
                compare(result(*done), git);
            }
        }
        for (std::string how : c.then) {
            SCOPED_TRACE("then " + how);
            for (const fs::path& p : {ours, theirs}) {
                if (how.ends_with(" amended")) in(p, {"commit", "-q", "--amend", "-m", "amended by hand"});
                if (how.ends_with(" staged")) {
                    test::write_file(p / "staged", "staged at the stop\n");
                    in(p, {"add", "staged"});
                }
            }
            how = how.substr(0, how.find(' ', 4));
            const std::string arg = how.ends_with("skip") ? "--skip" : "--continue";
            const auto git_then = in(theirs, {"rebase", arg});
            if (how.starts_with("our")) {
                test::MergeWatch watch;
                const std::optional<GitOutput> done = raw_replay_through_writer(ours.string(), {"rebase", arg});
                EXPECT_EQ(watch.calls(), "");
                ASSERT_TRUE(done.has_value());
                compare(result(*done), git_then);
            } else {
                compare(in(ours, {"rebase", arg}), git_then);
            }
        }
        EXPECT_FALSE(fs::exists(ours / ".git/rebase-merge"));
    }
}

// A plan that edits each commit of a branch sitting on its base, one of them the tree that places a
// link to the hooks and reuses its name as a folder holding a hook (edited, or reworded, which git
// moves on to and amends in place): the program moves on to each commit as git does, and nothing
// lands in the Git folder.
TEST_F(ReplayLikeGit, AnEditMovedOnToALinkToTheHooksNeverPlantsAHook) {
    const test::ScopedVar editor("GIT_EDITOR", "true");
    for (const std::string action : {"edit", "reword"}) {
        SCOPED_TRACE(action);
        TempDir dir("qm-replay-hostile-ff");
        GitRepo repo(dir.path() / "ours");
        repo.commit_file("base", "b\n", "base");
        repo.git({"checkout", "-qb", "side"});
        const std::string first = repo.commit_file("base", "side\n", "side edit");
        const std::string hook = hashed(repo, "#!/bin/sh\necho planted > planted\n");
        const std::string sub = tree_from(repo, "100755 blob " + hook + "\tpost-checkout\n");
        const std::string top = tree_from(repo, "120000 blob " + hashed(repo, ".git/hooks") + "\ta\n040000 tree " + sub +
                                                    "\ta\n100644 blob " + hashed(repo, "side\n") + "\tbase\n");
        const std::string planted = trimmed(repo.git({"commit-tree", top, "-p", first, "-m", "planted"}));
        const std::string last = trimmed(repo.git({"commit-tree", trimmed(repo.git({"rev-parse", first + "^{tree}"})), "-p",
                                                   planted, "-m", "taken out"}));
        repo.git({"reset", "-q", "--hard", last});
        const auto hooks = test::tree_shape(repo.path() / ".git/hooks", false);
        const std::vector<RebaseStepPlan> plan{
            {"edit", first, "", "side edit"}, {action, planted, "", "planted"}, {"pick", last, "", "taken out"}};
        const std::optional<GitOutput> stopped = rebase_through_writer(repo.path().string(), {"main", std::nullopt, plan}, "rebase");
        ASSERT_TRUE(stopped.has_value());
        ASSERT_EQ(stopped->exit_code.value_or(-1), 0) << stopped->stderr;
        test::copy_tree(repo.path(), dir.path() / "git");
        const auto git = in(dir.path() / "git", {"rebase", "--continue"});
        std::optional<GitOutput> done = raw_replay_through_writer(repo.path().string(), {"rebase", "--continue"});
        if (!done) done = run_git(repo.path().string(), {"rebase", "--continue"});
        EXPECT_EQ(test::tree_shape(repo.path() / ".git/hooks", false), hooks);
        EXPECT_FALSE(fs::exists(repo.path() / ".git/hooks/post-checkout"));
        EXPECT_EQ(done->exit_code.value_or(-1), git.exit_code) << done->stderr << " | git: " << git.err;
        if (done->exit_code.value_or(-1) == 0 && git.exit_code == 0) {
            EXPECT_EQ(test::tree_shape(repo.path()), test::tree_shape(dir.path() / "git"));
            EXPECT_EQ(test::rebase_state(repo.path()), test::rebase_state(dir.path() / "git"));
            EXPECT_EQ(state(repo.path()), state(dir.path() / "git"));
        }
        if (fs::exists(repo.path() / ".git/rebase-merge")) {
            std::optional<GitOutput> rest = raw_replay_through_writer(repo.path().string(), {"rebase", "--continue"});
            if (!rest) rest = run_git(repo.path().string(), {"rebase", "--continue"});
            EXPECT_EQ(test::tree_shape(repo.path() / ".git/hooks", false), hooks);
            EXPECT_FALSE(fs::exists(repo.path() / "planted"));
        }
    }
}

// A rebase stopped at an edit, its to-do rewritten as `git rebase --edit-todo` rewrites it (`{1}`
// and `{2}` stand for the side's last two commits, the last one by another author, `{m}` for main's
// tip), carried on by
// the program and, on an identical copy, by git run as the program runs it (its editor keeping
// every message): fixups taking their own commit's message, breaks beside a chain and drops inside
// one end as git ends them. Lines the program leaves to git leave the rebase as it was.
TEST_F(ReplayLikeGit, EditedToDoLinesCarryOnAsGitCarriesThemOn) {
    const struct {
        std::string name;
        std::string todo;
        bool ours = true;  // carried on by the program, else left to git untouched
        int continues = 1;  // the continues that reach the end (past each break)
        // A merge.conflictStyle git does not take, set at the edit's stop: git's continue dies at
        // the first line it merges, a squash's or fixup's chain files written first.
        std::string style = "";
        // The side's messages in place of those of "edit a", "add c" ({1}) and "add d" ({2}),
        // where given.
        std::vector<std::string> messages = {};
    } cases[] = {
        {"a fixup taking its own message after a pick", "pick {1}\nfixup -C {2} add d\n"},
        {"a fixup taking its own message, edited", "pick {1}\nfixup -c {2}\n"},
        {"a fixup taking its own message into the edited commit", "fixup -C {1}\npick {2}\n"},
        {"a fixup taking its own message, then a plain one", "fixup -C {1}\nfixup {2}\n"},
        {"a fixup taking its own message, edited, then a plain one", "fixup -c {1}\nfixup {2}\n"},
        {"a fixup taking its own message, then a squash", "fixup -C {1}\nsquash {2}\n"},
        {"two fixups taking their own messages", "fixup -C {1}\nfixup -C {2}\n"},
        {"a fixup taking its own message after an edited one", "fixup -c {1}\nfixup -C {2}\n"},
        {"an edited fixup taking its own message after another", "fixup -c {1}\nfixup -c {2}\n"},
        {"a plain fixup, then one taking its own message and one editing its own", "fixup {1}\nfixup -C {2}\nfixup -c {m}\n"},
        {"a squash, then two fixups taking their own messages", "squash {1}\nfixup -C {2}\nfixup -C {m}\n"},
        {"two fixups taking their own messages, then a plain one", "fixup -C {1}\nfixup -C {2}\nfixup {m}\n"},
        {"a plain fixup, one taking its own message, then a plain one again", "fixup {1}\nfixup -C {2}\nfixup {m}\n"},
        {"a fixup taking its own message after a squash", "squash {1}\nfixup -C {2}\n"},
        {"a fixup taking its own message, edited, after a squash", "squash {1}\nfixup -c {2}\n"},
        {"a fixup taking its own message after a plain one", "fixup {1}\nfixup -C {2}\n"},
        {"a fixup taking its own message, edited, after a plain one", "fixup {1}\nfixup -c {2}\n"},
        {"a break after a chain, a fixup after the break", "fixup {1}\nbreak\nfixup {2}\n", true, 2},
        {"a break before a squash", "pick {1}\nbreak\nsquash {2}\n", true, 2},
        {"a break before the comments at the end", "pick {1}\npick {2}\nbreak\n# the end\n", true, 2},
        {"comments alone left after the edit", "# nothing left\n\n# to do\n"},
        {"an exec before a fixup", "pick {1}\nexec echo between\nfixup {2}\n"},
        {"a drop inside a chain", "squash {1}\ndrop {m}\nfixup {2}\n"},
        {"a drop between a pick and the fixup folding into it", "pick {1}\nd {m}\nfixup -C {2}\n"},
        {"a drop after a chain", "fixup {1}\nsquash {2}\ndrop {m}\n"},
        {"a fixup taking its own message, ending its chain, under a conflict style git does not know",
         "fixup -C {1}\npick {2}\n", true, 1, "bogus"},
        {"a fixup taking its own message, edited, ending its chain, under a conflict style git does not know",
         "fixup -c {1}\npick {2}\n", true, 1, "bogus"},
        {"a fixup taking its own message, then a plain one, under a conflict style git does not know",
         "fixup -C {1}\nfixup {2}\n", true, 1, "bogus"},
        {"a fixup taking its own message, edited, then one taking its own, under a conflict style git does not know",
         "fixup -c {1}\nfixup -C {2}\n", true, 1, "bogus"},
        {"a squash, a comment, then a fixup, under a conflict style git does not know",
         "squash {1}\n# between\nfixup {2}\n", true, 1, "bogus"},
        {"a plain fixup ending its chain before an exec, under a conflict style git does not know",
         "fixup {1}\nexec echo between\nfixup {2}\n", true, 1, "bogus"},
        {"a squash last, under a conflict style git does not know", "pick {m}\nsquash {1}\n", true, 1, "bogus"},
        // A subject beginning "amend!" (and, once a squash takes part, "squash!" or "fixup!") is
        // commented out in the chain's message, and what a fixup -C keeps starts after it.
        {.name = "a fixup taking its own message of a commit whose subject begins amend!",
         .todo = "fixup -C {1}\npick {2}\n",
         .messages = {"", "amend! edit a\n\nedit a, add c"}},
        {.name = "two fixups taking their own messages of commits whose subjects begin amend!",
         .todo = "fixup -C {1}\nfixup -C {2}\n",
         .messages = {"", "amend! edit a\n\nedit a, add c\n# a line of the message", "amend! edit a\n\n\nall three"}},
        {.name = "a fixup taking its own message of a commit whose subject begins fixup!, no squash in its chain",
         .todo = "fixup -C {1}\n",
         .messages = {"", "fixup! edit a\n\nedit a, add c"}},
        {.name = "a fixup taking its own message, edited, of a commit whose subject begins amend!",
         .todo = "fixup -c {1}\n",
         .messages = {"", "amend! edit a\nand more\n\nedit a, add c"}},
        {.name = "a squash of a commit whose subject begins squash!, then a fixup taking its own message of one "
                 "beginning fixup!",
         .todo = "squash {1}\nfixup -C {2}\n",
         .messages = {"", "squash! edit a\n\nadd c", "fixup! edit a\n\nadd d"}},
        {.name = "a squash, then a fixup taking its own message of a commit whose subject begins fixup!",
         .todo = "squash {1}\nfixup -C {2}\n",
         .messages = {"", "", "fixup! edit a\n\nadd d"}},
        {.name = "a plain fixup, then one taking its own message of a commit whose subject begins amend!",
         .todo = "fixup {1}\nfixup -C {2}\n",
         .messages = {"", "amend! edit a\n\nadd c", "amend! edit a\n\nall three"}},
        {.name = "a fixup taking its own message of a commit that is a subject beginning amend! alone, ending its "
                 "chain: left to git",
         .todo = "fixup -C {1}\n",
         .ours = false,
         .messages = {"", "amend! edit a"}},
        // git reads the chain's headers line by line, a commit's own line reading as the next one too.
        {.name = "two fixups taking their own messages, the first holding lines that read as git's headers",
         .todo = "fixup -C {1}\nfixup -C {2}\n",
         .messages = {"", "add c\n\n# This is the commit message #5:\n# The commit message #3 will be skipped:\nand more"}},
        {.name = "a plain fixup, then two taking their own messages, the first holding a line that reads as git's "
                 "next header",
         .todo = "fixup {m}\nfixup -C {1}\nfixup -C {2}\n",
         .messages = {"", "add c\n\n# This is the commit message #4:\nand more\n"}},
        // A message skipped once a fixup takes its own message keeps the comment lines that open it
        // as they stand.
        {.name = "a plain fixup into a message opening with a comment line, then one taking its own message and a "
                 "plain one",
         .todo = "fixup {1}\nfixup -C {2}\nfixup {m}\n",
         .messages = {"# a comment line\nedit a\n\n# another\nwhy it was edited"}},
        {.name = "a fixup taking its own message of a commit whose subject begins amend!, then a plain one, under a "
                 "conflict style git does not know",
         .todo = "fixup -C {1}\nfixup {2}\n",
         .style = "bogus",
         .messages = {"", "amend! edit a\n\nedit a, add c"}},
    };
    test::ScopedVar editor("GIT_EDITOR", "true");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("qm-replay-todo");
        const fs::path ours = dir.path() / "ours", theirs = dir.path() / "git";
        GitRepo repo(ours);
        two_lines_with(repo, c.messages);
        repo.git({"checkout", "-q", "side"});
        repo.git({"commit", "-q", "--amend", "--no-edit", "--author=Other <other@example.com>"});
        test::copy_tree(ours, theirs);
        std::vector<RebaseStepPlan> plan;
        std::string todo;
        for (const char* rev : {"side~2", "side~1", "side"}) {
            const std::string id = trimmed(repo.git({"rev-parse", rev}));
            const std::string subject = trimmed(repo.git({"log", "-1", "--format=%s", rev}));
            const std::string action = plan.empty() ? "edit" : "pick";
            plan.push_back({action, id, "", subject});
            todo += action + " " + id + " " + subject + "\n";
        }
        test::write_file(dir.path() / "todo", todo);
        ASSERT_EQ(in(theirs, {"-c", "sequence.editor=cp " + (dir.path() / "todo").string(), "rebase", "-i", "main"}).exit_code, 0);
        const std::optional<GitOutput> stopped = rebase_through_writer(ours.string(), {"main", std::nullopt, plan}, "rebase");
        ASSERT_TRUE(stopped.has_value());
        ASSERT_EQ(stopped->exit_code.value_or(-1), 0) << stopped->stderr;
        std::string lines = c.todo;
        for (const auto& [mark, rev] :
             {std::pair<std::string, std::string>{"{1}", "side~1"}, {"{2}", "side"}, {"{m}", "main"}})
            for (std::size_t at; (at = lines.find(mark)) != std::string::npos;)
                lines.replace(at, mark.size(), trimmed(repo.git({"rev-parse", rev})));
        for (const fs::path& p : {ours, theirs}) {
            test::write_file(p / ".git/rebase-merge/git-rebase-todo", lines);
            if (!c.style.empty()) in(p, {"config", "merge.conflictStyle", c.style});
        }
        for (int round = 0; round < c.continues; ++round) {
            SCOPED_TRACE("continue " + std::to_string(round + 1));
            const auto before = test::rebase_state(ours);
            const auto files = test::tree_shape(ours);
            std::optional<GitOutput> done;
            {
                test::MergeWatch watch;
                done = raw_replay_through_writer(ours.string(), {"rebase", "--continue"});
                EXPECT_EQ(watch.calls(), "");
            }
            EXPECT_EQ(done.has_value(), c.ours);
            if (!done) {
                EXPECT_EQ(test::rebase_state(ours), before);
                EXPECT_EQ(test::tree_shape(ours), files);
                done = run_git(ours.string(), {"rebase", "--continue"});
            }
            const GitOutput git = run_git(theirs.string(), {"rebase", "--continue"});
            EXPECT_EQ(done->exit_code.value_or(-1), git.exit_code.value_or(-1)) << done->stderr;
            EXPECT_EQ(done->stdout, git.stdout);
            EXPECT_EQ(done->stderr, git.stderr);
            EXPECT_EQ(test::rebase_state(ours), test::rebase_state(theirs));
            EXPECT_EQ(test::tree_shape(ours), test::tree_shape(theirs));
            EXPECT_EQ(state(ours), state(theirs));
            EXPECT_EQ(in(ours, {"reflog", "-n10", "--format=%H %gs"}).out,
                      in(theirs, {"reflog", "-n10", "--format=%H %gs"}).out);
            EXPECT_EQ(in(ours, {"log", "--format=%H %an %ae %ad %cd %B", "-4"}).out,
                      in(theirs, {"log", "--format=%H %an %ae %ad %cd %B", "-4"}).out);
        }
        EXPECT_EQ(fs::exists(ours / ".git/rebase-merge"), !c.style.empty());
    }
}

// A rebase stopped on a conflict, resolved and carried on by the program, whose next step brings
// the tree that places a link to the hooks and reuses its name as a folder holding a hook (picked,
// folded into the resolved step by a fixup, picked before a step that conflicts again, or picked
// before an exec line, whose command sees the work tree landed, folded by a fixup -C after a break,
// by a fixup -C that conflicts, by one a plain fixup follows, by two, the second conflicting, by
// one of an "amend!" commit a squash of a "squash!" one follows, or by a fixup -c and a fixup -C
// that conflicts, whose stop leaves no message-fixup, as the chain ends in the editor):
// the program carries the steps on
// as git does, and nothing lands in the Git folder.
TEST_F(ReplayLikeGit, AContinuedRebaseNeverPlantsAHookFromALaterStep) {
    const test::ScopedVar editor("GIT_EDITOR", "true");
    for (const std::string way :
         {"pick", "fixup", "pick, then another conflict", "pick, then an exec", "a break, then fixup -C",
          "a squash skipped", "a pick resolved to nothing", "pick, local changes set aside",
          "a fixup -C that conflicts", "a fixup -C, then a fixup", "two fixups -C, the second conflicting",
          "two fixups -C, the first conflicting", "a fixup -C of an amend! commit, then a squash of a squash! one",
          "a fixup -c, then a fixup -C conflicting",
          "pick, rerere on",
          "pick, then another conflict, rerere on", "a pick resolved to nothing, then another conflict, rerere on",
          "its markers added, rerere on"}) {
        SCOPED_TRACE(way);
        TempDir dir("qm-replay-hostile-continue");
        GitRepo repo(dir.path() / "ours");
        // git's rerere records each stop's conflict and the continue's resolution.
        if (way.ends_with(", rerere on")) repo.git({"config", "rerere.enabled", "true"});
        repo.commit_file("base", "b\n", "base");
        repo.git({"checkout", "-qb", "side"});
        const std::string edit = repo.commit_file("base", "side\n", "side edit");
        const std::string hook = hashed(repo, "#!/bin/sh\necho planted > planted\n");
        const std::string sub = tree_from(repo, "100755 blob " + hook + "\tpost-checkout\n");
        auto hostile = [&](const std::string& base_text) {
            return tree_from(repo, "120000 blob " + hashed(repo, ".git/hooks") + "\ta\n040000 tree " + sub +
                                       "\ta\n100644 blob " + hashed(repo, base_text) + "\tbase\n");
        };
        // Subjects naming the commit they fold into, which the chain's message comments out.
        const bool bang = way.find("amend!") != std::string::npos;
        const std::string planted = trimmed(repo.git(
            {"commit-tree", hostile("side\n"), "-p", edit, "-m", bang ? "amend! side edit\n\nplanted" : "planted"}));
        const std::string again = trimmed(repo.git({"commit-tree", hostile("side again\n"), "-p", planted, "-m",
                                                    bang ? "squash! side edit\n\nedit base again" : "edit base again"}));
        repo.git({"checkout", "-q", "main"});
        repo.commit_file("base", "main\n", "main edit");
        const auto hooks = test::tree_shape(repo.path() / ".git/hooks", false);

        std::vector<RebaseStepPlan> plan{{"pick", edit, "", "side edit"},
                                         {way == "fixup" ? "fixup" : "pick", planted, "", "planted"}};
        if (way.find("then another conflict") != std::string::npos) plan.push_back({"pick", again, "", "edit base again"});
        // A clean commit of its own first, the conflicting edit squashed into it and skipped, and
        // then the hostile commit picked by the skip.
        const bool skip = way == "a squash skipped";
        if (skip) {
            const std::string first = trimmed(repo.git({"commit-tree",
                                                        tree_from(repo, "100644 blob " + hashed(repo, "main\n") +
                                                                            "\tbase\n100644 blob " + hashed(repo, "c\n") + "\tc\n"),
                                                        "-p", trimmed(repo.git({"rev-parse", "main"})), "-m", "add c"}));
            plan = {{"pick", first, "", "add c"}, {"squash", edit, "", "side edit"}, {"pick", planted, "", "planted"}};
        }
        // Both sides of "base" changed again, the link and the folder added beside it.
        const std::string conflicting =
            trimmed(repo.git({"commit-tree", hostile("side two\n"), "-p", edit, "-m", "planted with a conflict"}));
        RebaseRequest req{"main", std::nullopt, plan};
        if (way == "pick, local changes set aside") {
            req.autostash = true;
            test::write_file(repo.path() / "base", "local\n");
        }
        const std::optional<GitOutput> stopped = rebase_through_writer(repo.path().string(), req, "rebase");
        ASSERT_TRUE(stopped.has_value());
        ASSERT_EQ(stopped->exit_code.value_or(-1), 1) << stopped->stderr;
        if (!skip) {
            // Taking HEAD's side leaves nothing of the step; the markers may be added as they are.
            if (!way.starts_with("its markers added"))
                test::write_file(repo.path() / "base", way.starts_with("a pick resolved to nothing") ? "main\n" : "both\n");
            repo.git({"add", "base"});
        }
        const fs::path todo = repo.path() / ".git/rebase-merge/git-rebase-todo";
        if (way == "pick, then an exec") test::write_file(todo, test::read_file(todo) + "exec ls -a a\n");
        if (way == "a break, then fixup -C") test::write_file(todo, "break\nfixup -C " + planted + "\n");
        if (way == "a fixup -C that conflicts") test::write_file(todo, "fixup -C " + conflicting + "\n");
        if (way == "a fixup -C, then a fixup") test::write_file(todo, "fixup -C " + planted + "\nfixup " + again + "\n");
        if (bang) test::write_file(todo, "fixup -C " + planted + "\nsquash " + again + "\n");
        if (way == "a fixup -c, then a fixup -C conflicting")
            test::write_file(todo, "fixup -c " + planted + "\nfixup -C " + conflicting + "\n");
        if (way == "two fixups -C, the second conflicting")
            test::write_file(todo, "fixup -C " + planted + "\nfixup -C " + conflicting + "\n");
        if (way == "two fixups -C, the first conflicting")
            test::write_file(todo, "fixup -C " + conflicting + "\nfixup -C " + planted + "\n");
        const std::string carry = skip ? "--skip" : "--continue";
        // git carries on from an identical copy of the stop.
        test::copy_tree(repo.path(), dir.path() / "git");
        const auto git = in(dir.path() / "git", {"rebase", carry});
        std::optional<GitOutput> done = raw_replay_through_writer(repo.path().string(), {"rebase", carry});
        // The program carries the steps on itself.
        ASSERT_TRUE(done.has_value());
        EXPECT_EQ(test::tree_shape(repo.path() / ".git/hooks", false), hooks);
        EXPECT_FALSE(fs::exists(repo.path() / ".git/hooks/post-checkout"));
        EXPECT_FALSE(fs::exists(repo.path() / "planted"));
        EXPECT_EQ(done->exit_code.value_or(-1), git.exit_code) << done->stderr << " | git: " << git.err;
        if (done->exit_code.value_or(-1) == git.exit_code && git.exit_code <= 1) {
            EXPECT_EQ(test::tree_shape(repo.path()), test::tree_shape(dir.path() / "git"));
            EXPECT_EQ(state(repo.path()), state(dir.path() / "git"));
            EXPECT_EQ(test::rebase_state(repo.path()), test::rebase_state(dir.path() / "git"));
            EXPECT_EQ(rerere_state(repo.path()), rerere_state(dir.path() / "git"));
        }
        // A later commit of the folder's files through the link would run on git's next checkout.
        if (fs::exists(repo.path() / ".git/rebase-merge")) {
            // The break's stop goes on as it is, into the fixup.
            const bool broke = way == "a break, then fixup -C";
            if (!broke) {
                test::write_file(repo.path() / "base", "all\n");
                repo.git({"add", "base"});
            }
            std::optional<GitOutput> last = raw_replay_through_writer(repo.path().string(), {"rebase", "--continue"});
            // The stop between two fixups taking their own messages is carried on by the program.
            EXPECT_TRUE(last.has_value() || (!broke && way != "two fixups -C, the first conflicting"));
            if (!last) last = run_git(repo.path().string(), {"rebase", "--continue"});
            EXPECT_EQ(last->exit_code.value_or(-1), 0) << last->stderr;
            EXPECT_EQ(test::tree_shape(repo.path() / ".git/hooks", false), hooks);
            EXPECT_FALSE(fs::exists(repo.path() / "planted"));
        }
    }
}

// A folder a picked commit writes into trades places with a link to a folder outside, as fast as
// the system allows, while the commit is picked and taken back again and again, the pick applying
// cleanly or stopping on a conflict in another file: every write lands in the work tree or fails,
// none outside.
// The resolution rerere records at a continue is read through the folders the gate holds: where
// the resolved file's folder has become a link to a folder outside, what lies beyond it is never
// recorded (nor anything written), and the continue is left to git's own command.
TEST_F(ReplayLikeGit, AContinueNeverRecordsAResolutionBeyondALink) {
    TempDir dir("qm-replay-rerere-link");
    const fs::path outside = dir.path() / "outside";
    fs::create_directories(outside);
    test::write_file(outside / "a", "a secret beyond the link\n");
    GitRepo repo(dir.path() / "work");
    repo.git({"config", "rerere.enabled", "true"});
    repo.write("d/a", "a1\na2\na3\n");
    repo.git({"add", "-A"});
    repo.git({"commit", "-qm", "base"});
    repo.git({"checkout", "-qb", "side"});
    repo.commit_file("d/a", "a1\na2 side\na3\n", "side");
    repo.git({"checkout", "-q", "main"});
    repo.commit_file("d/a", "a1\na2 main\na3\n", "main");
    const std::optional<GitOutput> stopped = raw_replay_through_writer(repo.path().string(), {"cherry-pick", "side"});
    ASSERT_TRUE(stopped.has_value());
    ASSERT_EQ(stopped->exit_code, 1);
    // Resolved in the index, the folder then swapped for a link to the folder outside.
    const std::string resolved = hashed(repo, "a1\na2 resolved\na3\n");
    test::run_command({"git", "update-index", "--index-info"}, repo.path(),
                      "0 " + std::string(40, '0') + "\td/a\n100644 " + resolved + " 0\td/a\n");
    fs::remove_all(repo.path() / "d");
    fs::create_symlink(outside, repo.path() / "d");
    const std::string merge_rr = test::read_file(repo.path() / ".git/MERGE_RR");
    const std::string head = trimmed(repo.git({"rev-parse", "HEAD"}));
    {
        test::MergeWatch watch("cherry-pick|revert|reset|checkout");
        EXPECT_FALSE(raw_replay_through_writer(repo.path().string(), {"cherry-pick", "--continue"}).has_value());
        EXPECT_EQ(watch.calls(), "");
    }
    EXPECT_EQ(trimmed(repo.git({"rev-parse", "HEAD"})), head);
    EXPECT_EQ(test::read_file(repo.path() / ".git/MERGE_RR"), merge_rr);
    for (const auto& [name, what] : test::tree_shape(repo.path() / ".git/rr-cache", false)) {
        EXPECT_FALSE(name.ends_with("postimage")) << name;
        EXPECT_EQ(what.find("secret"), std::string::npos) << name;
    }
}

TEST_F(ReplayLikeGit, AFolderTradingPlacesWithALinkNeverLetsAPickOut) {
    for (const bool conflicting : {false, true}) {
        SCOPED_TRACE(conflicting ? "conflicting" : "clean");
        TempDir dir("qm-replay-race");
        const fs::path outside = dir.path() / "outside";
        fs::create_directories(outside);
        test::write_file(outside / "keep", "mine\n");
        GitRepo repo(dir.path() / "work");
        for (int i = 0; i < 6; ++i) repo.write("d/f" + std::to_string(i), "one " + std::to_string(i) + "\n");
        repo.write("c", "one\n");
        repo.git({"add", "-A"});
        repo.git({"commit", "-qm", "one"});
        repo.git({"checkout", "-qb", "side"});
        for (int i = 0; i < 6; ++i) repo.write("d/f" + std::to_string(i), "two " + std::to_string(i) + "\n");
        if (conflicting) repo.write("c", "side\n");
        repo.git({"commit", "-qam", "two"});
        repo.git({"checkout", "-q", "main"});
        if (conflicting) repo.commit_file("c", "main\n", "other");
        else repo.commit_file("other", "o\n", "other");
        const auto before = test::tree_shape(outside);
        const int landed = conflicting ? 1 : 0;  // the exit status of a pick that was written

        const std::string path = repo.path().string();
        int picks = 0;
        {
            test::LinkSwap swap(repo.path() / "d", outside.string(), std::chrono::seconds(20));
            // Most rounds are refused (the files read as edited while the link stands in for the
            // folder), as git refuses them: the race runs for three seconds and, should no pick
            // have landed by then on a loaded machine, on until one has, fifteen seconds at most.
            const auto start = std::chrono::steady_clock::now();
            auto running = [&] {
                const auto spent = std::chrono::steady_clock::now() - start;
                return spent < std::chrono::seconds(3) || (picks == 0 && spent < std::chrono::seconds(15));
            };
            while (running()) {
                try {
                    PickRequest pick;
                    pick.commits = {"side"};
                    pick.no_commit = true;
                    if (auto done = pick_through_writer(path, pick, "git cherry-pick -n side");
                        done && done->exit_code == landed)
                        ++picks;
                } catch (const AppError&) {
                }
                try {
                    in(repo.path(), {"reset", "-q"});
                    discard_paths(path, {"c", "d/f0", "d/f1", "d/f2", "d/f3", "d/f4", "d/f5"});
                } catch (const AppError&) {
                }
            }
            swap.stop();
            EXPECT_GT(swap.swaps(), 0u);
        }
        EXPECT_EQ(test::tree_shape(outside), before) << picks << " picks";
        EXPECT_GT(picks, 0);
    }
}

// A folder that a rebase's stop and its abort write into trades places with a link to a folder
// outside while the rebase stops on its conflict and is aborted again and again: every write
// lands in the work tree or is refused, none outside.
TEST_F(ReplayLikeGit, AFolderTradingPlacesWithALinkNeverLetsARebaseStopOrAbortOut) {
    TempDir dir("qm-replay-stop-race");
    const fs::path outside = dir.path() / "outside";
    fs::create_directories(outside);
    test::write_file(outside / "keep", "mine\n");
    GitRepo repo(dir.path() / "work");
    repo.write("x", "x\n");
    for (int i = 0; i < 4; ++i) repo.write("d/f" + std::to_string(i), "one " + std::to_string(i) + "\n");
    repo.git({"add", "-A"});
    repo.git({"commit", "-qm", "one"});
    repo.git({"checkout", "-qb", "side"});
    repo.commit_file("x", "x side\n", "x on side");
    repo.git({"checkout", "-q", "main"});
    for (int i = 0; i < 4; ++i) repo.write("d/g" + std::to_string(i), "main " + std::to_string(i) + "\n");
    repo.write("x", "x main\n");
    repo.git({"add", "-A"});
    repo.git({"commit", "-qm", "main's d and x"});
    repo.git({"checkout", "-q", "side"});
    const auto before = test::tree_shape(outside);

    const std::string path = repo.path().string();
    int stops = 0;
    {
        test::LinkSwap swap(repo.path() / "d", outside.string(), std::chrono::seconds(20));
        // Most rounds are refused (the folder's files read as changed while the link stands in
        // for it): three seconds, and on until one stop has landed, fifteen at most.
        const auto start = std::chrono::steady_clock::now();
        auto running = [&] {
            const auto spent = std::chrono::steady_clock::now() - start;
            return spent < std::chrono::seconds(3) || (stops == 0 && spent < std::chrono::seconds(15));
        };
        while (running()) {
            try {
                if (auto done = raw_replay_through_writer(path, {"rebase", "main"}); done && done->exit_code == 1) ++stops;
            } catch (const AppError&) {
            }
            try {
                (void)rebase_abort_through_writer(path);
            } catch (const AppError&) {
            }
        }
        swap.stop();
        EXPECT_GT(swap.swaps(), 0u);
    }
    EXPECT_EQ(test::tree_shape(outside), before) << stops << " stops";
    EXPECT_GT(stops, 0);
}

}  // namespace
}  // namespace qm::git
