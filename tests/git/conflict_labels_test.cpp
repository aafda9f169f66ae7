// Conflict markers of a merge run on scratch commits, renamed to the names git's own command
// writes: the table of marker shapes, and a cherry-pick's conflict against `git cherry-pick`.
#include "git/conflict_labels.hpp"

#include <gtest/gtest.h>

#include "git_env.hpp"
#include "git_repo.hpp"
#include "text.hpp"

namespace qm::git {
namespace {
namespace fs = std::filesystem;
using test::GitRepo;
using test::TempDir;
using test::trimmed;

// Checks that conflict markers naming a commit id are rewritten to readable labels. The first test
// passes short texts to relabel_markers and compares the whole output, so lines that must stay are
// checked as well. The second merges a real conflict with merge-tree, passes the resulting tree
// through relabel_conflicted_tree, and only then runs the cherry-pick that serves as the
// reference.
const std::string kOurs = "9a5d077c1ccafdd8c4f3ef9e8b63e3e690e08b91";
const std::string kTheirs = "2a4691cbc347778092a41da9cd09f112330559f8";
const std::string kBase = "11a97c74eee87c52d2f9621104d213f57bd96663";

TEST(ConflictLabels, MarkerLinesNamingASideAreRenamed) {
    // A marker may carry a shortened id: "11a97c7", the first seven digits of kBase, is matched,
    // while the six of "11a97c" are too few.
    const std::vector<MarkerLabel> labels{{kOurs, "HEAD"}, {kTheirs, "abc1234 (change f)"}, {kBase, "parent of abc1234 (change f)"}};
    const struct {
        std::string name, in, out;
        // Zero leaves the width open: runs of seven and of ten are renamed, six is not. With 3,
        // only runs of exactly three are, so the lines two and four wide keep their ids.
        std::size_t width = 0;
    } cases[] = {
        {"the three markers of a diff3 conflict",
         "<<<<<<< " + kOurs + "\nours\n||||||| 11a97c7\nbase\n=======\ntheirs\n>>>>>>> " + kTheirs + "\n",
         "<<<<<<< HEAD\nours\n||||||| parent of abc1234 (change f)\nbase\n=======\ntheirs\n>>>>>>> abc1234 (change f)\n"},
        {"a path after the name, as on a renamed file",
         "<<<<<<< " + kOurs + ":old/name\nx\n=======\ny\n>>>>>>> " + kTheirs + ":new/name\n",
         "<<<<<<< HEAD:old/name\nx\n=======\ny\n>>>>>>> abc1234 (change f):new/name\n"},
        {"a longer marker and CRLF line ends",
         "<<<<<<<<<< " + kOurs + "\r\nx\r\n==========\r\ny\r\n>>>>>>>>>> " + kTheirs + "\r\n",
         "<<<<<<<<<< HEAD\r\nx\r\n==========\r\ny\r\n>>>>>>>>>> abc1234 (change f)\r\n"},
        {"the last line without a newline", ">>>>>>> " + kTheirs, ">>>>>>> abc1234 (change f)"},
        {"lines that only look like markers stay",
         "<<<<<< " + kOurs + "\n<<<<<<<" + kOurs + "\n<<<<<<< other\n||||||| 11a97c\n  >>>>>>> " + kTheirs + "\n",
         "<<<<<< " + kOurs + "\n<<<<<<<" + kOurs + "\n<<<<<<< other\n||||||| 11a97c\n  >>>>>>> " + kTheirs + "\n"},
        // Markers of a width of their own: that width alone, wider or narrower runs kept.
        {"markers three wide, beside runs of two and four",
         "<<< " + kOurs + "\nx\n||| 11a97c7\n=== \ny\n>> " + kTheirs + "\n>>>> " + kTheirs + "\n>>> " + kTheirs + "\n",
         "<<< HEAD\nx\n||| parent of abc1234 (change f)\n=== \ny\n>> " + kTheirs + "\n>>>> " + kTheirs +
             "\n>>> abc1234 (change f)\n",
         3},
        {"markers one wide with CRLF line ends", "< " + kOurs + "\r\nx\r\n=\r\n> " + kTheirs + ":g\r\n",
         "< HEAD\r\nx\r\n=\r\n> abc1234 (change f):g\r\n", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(relabel_markers(c.in, labels, c.width), c.out) << c.name;
}

// A cherry-pick that conflicts, merged on scratch commits whose base is the picked commit's
// parent, relabelled: the file is byte for byte what `git cherry-pick` leaves in the work tree.
TEST(ConflictLabels, AScratchMergeOfACherryPickReadsAsGitsOwn) {
    TempDir dir("qm-conflict-labels");
    GitRepo repo(dir.path() / "r");
    // Only diff3 style writes the ||||||| section, without which the base label would go
    // uncompared.
    repo.git({"config", "merge.conflictStyle", "diff3"});
    repo.commit_file("f", "a\nkeep\n", "base");
    repo.git({"checkout", "-q", "-b", "side"});
    repo.commit_file("f", "theirs\nkeep\n", "change f");
    const std::string picked = trimmed(repo.git({"rev-parse", "HEAD"}));
    repo.git({"checkout", "-q", "main"});
    repo.commit_file("f", "ours\nkeep\n", "ours");
    const std::string short_id = trimmed(repo.git({"rev-parse", "--short", picked}));

    // commit-tree just writes an object, so no branch, index or file changes; an empty parent
    // makes a root commit.
    auto commit_tree = [&](const std::string& tree, const std::string& parent) {
        std::vector<std::string> args{"commit-tree", tree, "-m", "scratch"};
        if (!parent.empty()) args.insert(args.end(), {"-p", parent});
        return trimmed(repo.git(args));
    };
    // The first ^ steps to the picked commit's parent and ^{tree} takes its tree. Both sides then
    // get this commit as their parent, which makes it the merge base that merge-tree finds.
    const std::string base = commit_tree(trimmed(repo.git({"rev-parse", picked + "^^{tree}"})), "");
    const std::string ours = commit_tree(trimmed(repo.git({"rev-parse", "HEAD^{tree}"})), base);
    const std::string theirs = commit_tree(trimmed(repo.git({"rev-parse", picked + "^{tree}"})), base);
    const auto merged = repo.git_result({"merge-tree", "--write-tree", "--name-only", "--no-messages", ours, theirs});
    // merge-tree exits with 1 when the merge has conflicts. Its output is then the tree id in
    // lines[0], followed by the conflicted paths, here "f" in lines[1].
    ASSERT_EQ(merged.exit_code, 1) << merged.err;
    const auto lines = test::split(merged.out, '\n');
    ASSERT_GE(lines.size(), 2u);

    Repository r = open_repo(repo.path().string());
    git_oid tree{};
    ASSERT_EQ(git_oid_fromstr(&tree, lines[0].c_str()), 0);
    const std::string label = short_id + " (change f)";
    // The labels are keyed by the scratch ids, not the real commits, because those are the names
    // merge-tree was given and wrote into the markers.
    const git_oid relabelled = relabel_conflicted_tree(
        r.get(), tree, {lines[1]}, {{ours, "HEAD"}, {theirs, label}, {base, "parent of " + label}});
    const std::string ours_text = repo.git({"cat-file", "blob", oid_hex(&relabelled) + ":f"});

    // A conflict makes this command fail by design, hence git_result and no check of the exit
    // code.
    repo.git_result({"cherry-pick", picked});
    EXPECT_EQ(ours_text, test::read_file(repo.path() / "f"));
    // Equal texts alone could also mean that neither side held a conflict; this shows that a
    // marker with its label is there.
    EXPECT_NE(ours_text.find("<<<<<<< HEAD\n"), std::string::npos) << ours_text;
}

}  // namespace
}  // namespace qm::git
