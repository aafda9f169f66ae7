// The editor's diff against a target and its parse into changed lines and hunks.
#include "features/repo/editor/editor_diff.hpp"

#include <sys/stat.h>

#include <functional>

#include "editor_fixture.hpp"
#include "fifo_guard.hpp"
#include "reader_race.hpp"

namespace qm::repo {
namespace {
namespace fs = std::filesystem;
using test::EditorRepo;
using test::error_text;
using test::FakeGit;

using Range = IdeGitChangedRange;
// Checks the way from a chosen target to the changes the editor marks. git_diff_for_target runs
// git and returns its text with flags and exit code, parse_diff_text turns such text into hunks
// and changed lines, and parse_diff_hunks covers both steps for a file in a repository. The parser
// tests feed in text written by hand, one test puts a FakeGit in git's place to read its
// arguments, and the others run the real git. The tests with a swapped folder, named pipes and
// oversized output check that a read neither shows foreign content, hangs, nor splits a character.
const auto none = std::nullopt;

TEST(HunkRange, ParsesStartAndCount) {
    const struct {
        std::string text;
        std::optional<HunkRange> want;
    } cases[] = {
        {"10,4", HunkRange{10, 4}}, {"7", HunkRange{7, 1}},      {"0,0", HunkRange{0, 0}},
        {"+3,+2", HunkRange{3, 2}}, {"x,1", std::nullopt},       {"1,", std::nullopt},
        {"", std::nullopt},         {"4294967296", std::nullopt}, {"4294967295,1", HunkRange{4294967295u, 1}},
        {"1,2,3", std::nullopt},    {"++1", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_hunk_range(c.text), c.want) << c.text;
}

TEST(DiffParse, LinesHunksAndTotals) {
    const std::string diff =
        "diff --git a/src/a.rs b/src/a.rs\n"
        "index 1111111..2222222 100644\n"
        "--- a/src/a.rs\n"
        "+++ b/src/a.rs\n"
        "@@ -10,4 +12,6 @@ fn main() {\n"
        " ctx\n"
        "-old\n"
        "+new one\n"
        "+new two\n"
        " ctx\n"
        "\\ No newline at end of file\n"
        "@@ -x,1 +7 @@ not a header\n"
        "+skipped\n"
        "@@ -1,2 +0,0 @@\n"
        "-first\n"
        "-second\n";
    IdeGitChangedLines parsed = parse_diff_text("src/a.rs", diff);
    // The text has three "@@" lines, but the one with "x" for a number makes no hunk.
    ASSERT_EQ(parsed.hunks.size(), 2u);

    const IdeGitDiffHunk& h1 = parsed.hunks[0];
    // The id is the path, the new start and then the old start, so 12 comes before 10.
    EXPECT_EQ(h1.id, "src/a.rs:12:10");
    EXPECT_EQ(h1.header, "@@ -10,4 +12,6 @@ fn main() {");
    // These are the header's numbers as written. They are not recounted from the body, which holds
    // only three old and four new lines here.
    EXPECT_EQ((std::array{h1.old_start_line, h1.old_line_count, h1.new_start_line, h1.new_line_count}),
              (std::array{10u, 4u, 12u, 6u}));
    EXPECT_EQ(h1.start_line, 13u);
    EXPECT_EQ(h1.end_line, 14u);
    EXPECT_EQ(h1.additions, 2u);
    EXPECT_EQ(h1.deletions, 1u);
    // The "No newline" marker stays in the patch, because git needs it to rebuild the end of the
    // file exactly. It counts as neither an addition nor a deletion.
    EXPECT_EQ(h1.patch, "@@ -10,4 +12,6 @@ fn main() {\n ctx\n-old\n+new one\n+new two\n ctx\n\\ No newline at end of file\n");

    const IdeGitDiffHunk& h2 = parsed.hunks[1];
    // The header's new start is 0 since no lines are left, and the id keeps that 0, while the line
    // shown to the editor is raised to 1.
    EXPECT_EQ(h2.id, "src/a.rs:0:1");
    // The invalid "@@" line ends the first hunk's body and is skipped with what follows it.
    EXPECT_EQ(h2.start_line, 1u);
    EXPECT_EQ(h2.end_line, 1u);

    const std::vector<Range> want{
        {"deleted", 13, 13, 11u, 11u, "src/a.rs:12:10"},
        {"modified", 13, 13, none, none, "src/a.rs:12:10"},
        {"added", 14, 14, none, none, "src/a.rs:12:10"},
        {"deleted", 1, 1, 1u, 1u, "src/a.rs:0:1"},
        {"deleted", 1, 1, 2u, 2u, "src/a.rs:0:1"},
    };
    EXPECT_EQ(parsed.lines, want);
    // The "+skipped" line under the invalid header is in no total: two additions from the first
    // hunk, and one plus two deletions from both.
    EXPECT_EQ(parsed.additions, 2u);
    EXPECT_EQ(parsed.deletions, 3u);
}

TEST(DiffParse, HeaderWithoutCountsAndCarriageReturns) {
    // Both ranges leave out their count, which then is 1. The carriage returns go from the header
    // and the body alike, so the patch comes back with plain newlines.
    IdeGitChangedLines parsed = parse_diff_text("f", "@@ -7 +7 @@\r\n-a\r\n+b\r\n");
    ASSERT_EQ(parsed.hunks.size(), 1u);
    EXPECT_EQ(parsed.hunks[0].old_line_count, 1u);
    EXPECT_EQ(parsed.hunks[0].new_line_count, 1u);
    EXPECT_EQ(parsed.hunks[0].patch, "@@ -7 +7 @@\n-a\n+b\n");
    EXPECT_EQ(parsed.lines, (std::vector<Range>{{"deleted", 7, 7, 7u, 7u, "f:7:7"}, {"modified", 7, 7, none, none, "f:7:7"}}));
}

TEST(EditorDiff, ArgumentsFollowTheTargetAndContext) {
    EditorRepo fx;  // made by the real git, before the fake takes its place
    // The fake prints git's notice for binary files, so the binary flag can be checked although
    // f.txt is never committed or written.
    FakeGit fake("echo 'Binary files a/x and b/x differ'\n");
    const fs::path root = fx.root();
    // A context of 0 is passed on as -U0, 1000 is lowered to 200, and none leaves the option out
    // so that git's own setting applies. The work tree target names no revision, the index adds
    // --cached, and a commit target without a revision falls back to HEAD.
    const struct {
        IdeGitDiffTarget target;
        std::optional<std::uint32_t> context;
        std::string logged;
    } cases[] = {
        {{"worktree", "Worktree", none}, 0u, "diff -U0 --no-ext-diff --no-textconv --no-color -- f.txt"},
        {{"index", "Index", none}, 1000u, "diff -U200 --no-ext-diff --no-textconv --no-color --cached -- f.txt"},
        {{"tag", "rel-2", "rel-2"}, none, "diff --no-ext-diff --no-textconv --no-color rel-2 -- f.txt"},
        {{"commit", none, none}, none, "diff --no-ext-diff --no-textconv --no-color HEAD -- f.txt"},
    };
    for (const auto& c : cases) {
        IdeGitTargetDiff d = git_diff_for_target(root, "f.txt", c.target, c.context);
        EXPECT_EQ(fake.calls().back(), c.logged);
        EXPECT_TRUE(d.binary);
        EXPECT_EQ(d.exit_code, 0);
        EXPECT_EQ(d.target, c.target);
    }
    // A revision that Git would read as an option is refused before Git runs.
    const size_t before = fake.calls().size();
    // Taken as an option, this text would make git write its diff to the named file.
    EXPECT_EQ(error_text([&] { git_diff_for_target(root, "f.txt", {"commit", none, "--output=/tmp/x"}, none); }),
              "invalid argument: revision must not start with '-': --output=/tmp/x");
    EXPECT_EQ(fake.calls().size(), before);
}

TEST(EditorDiff, RealDiffsOfEachKindParseIntoTheirHunks) {
    EditorRepo fx;
    fx.repo.commit_file("f.txt", test::numbered_lines(12), "one");
    fx.repo.git({"tag", "v1"});
    fx.repo.write("f.txt", test::with_changes(12, {2}));
    fx.repo.git({"add", "f.txt"});
    fx.repo.write("f.txt", test::with_changes(12, {2, 10}));
    const fs::path root = fx.root();

    IdeGitChangedLines index = parse_diff_hunks(root, "f.txt", {"index", "Index", none});
    ASSERT_EQ(index.hunks.size(), 1u);
    EXPECT_EQ(index.hunks[0].header, "@@ -1,5 +1,5 @@");
    EXPECT_EQ(index.lines, (std::vector<Range>{{"deleted", 2, 2, 2u, 2u, "f.txt:1:1"}, {"modified", 2, 2, none, none, "f.txt:1:1"}}));

    IdeGitChangedLines worktree = parse_diff_hunks(root, "f.txt", {"worktree", "Worktree", none});
    ASSERT_EQ(worktree.hunks.size(), 1u);
    // The changed line itself, not the start of the hunk, which is three context lines earlier.
    EXPECT_EQ(worktree.hunks[0].start_line, 10u);

    IdeGitChangedLines against_tag = parse_diff_hunks(root, "f.txt", {"tag", "v1", "v1"});
    EXPECT_EQ(against_tag.hunks.size(), 2u);
    EXPECT_EQ(against_tag.additions, 2u);
    EXPECT_EQ(against_tag.deletions, 2u);
    EXPECT_EQ(against_tag.repo_path, root.string());
    EXPECT_EQ(against_tag.rel_path, "f.txt");
}

// What the editor shows of the work tree is git's own diff, each shape of it as git prints it:
// the check that git read the file the path gate judged holds for every one of them.
TEST(EditorDiff, WorkTreeDiffsOfEveryShapeAreGitsOwn) {
    EditorRepo fx;
    // Each attribute makes git convert the file before it compares, so the diff is not simply the
    // bytes on disk against the stored ones.
    fx.repo.write(".gitattributes", "crlf.txt text eol=lf\nid.txt ident\nup.txt filter=up\n");
    // The filter turns "loud" into the stored "LOUD", so of the later edit only the line "QUIET"
    // is new in the diff.
    fx.repo.git({"config", "filter.up.clean", "tr a-z A-Z"});
    fx.repo.write("edit.txt", test::numbered_lines(30));
    fx.repo.write("crlf.txt", "one\ntwo\n");
    fx.repo.write("id.txt", "$Id$\nkeep\n");
    fx.repo.write("up.txt", "LOUD\n");
    // Neither version ends in a newline, so git's marker line appears in this diff.
    fx.repo.write("noeol.txt", "keep\nlast");
    fx.repo.write("with space.txt", "a\n");
    fx.repo.write("quo\"te.txt", "a\n");
    // Its content never changes, only its mode later on, which gives a diff with mode lines and no
    // hunk.
    fx.repo.write("mode.sh", "echo\n");
    fs::create_symlink("edit.txt", fx.repo.path() / "link");
    fx.repo.git({"add", "-A"});
    fx.repo.git({"commit", "-q", "-m", "base"});
    fx.repo.write("edit.txt", test::with_changes(30, {2, 25}));
    // With eol=lf the carriage returns are dropped before comparing: "one" is unchanged and only
    // the second line differs.
    fx.repo.write("crlf.txt", "one\r\nTWO\r\n");
    fx.repo.write("id.txt", "$Id$\nchanged\n");
    fx.repo.write("up.txt", "loud\nquiet\n");
    fx.repo.write("noeol.txt", "keep\nother");
    fx.repo.write("with space.txt", "b\n");
    fx.repo.write("quo\"te.txt", "b\n");
    ::chmod((fx.repo.path() / "mode.sh").c_str(), 0755);
    fs::remove(fx.repo.path() / "link");
    // For a link git compares the path it holds, not the content of the file it names.
    fs::create_symlink("crlf.txt", fx.repo.path() / "link");
    fx.repo.write("added.txt", "new\n");
    // Intent-to-add makes the new file visible to a plain git diff; left untracked, it would give
    // an empty one.
    fx.repo.git({"add", "-N", "added.txt"});
    const fs::path root = fx.root();

    // The last two rows change or drop the a/ and b/ prefixes in the headers, so nothing that
    // reads this output may count on them.
    const struct {
        std::vector<std::string> config;  // set before the diff, unset after
        IdeGitDiffTarget target;
        std::vector<std::string> git_target;
    } settings[] = {
        {{}, {"worktree", "Worktree", none}, {}},
        {{}, {"head", "HEAD", "HEAD"}, {"HEAD"}},
        {{"diff.mnemonicPrefix"}, {"worktree", "Worktree", none}, {}},
        {{"diff.noprefix"}, {"head", "HEAD", "HEAD"}, {"HEAD"}},
    };
    for (const auto& set : settings) {
        for (const std::string& key : set.config) fx.repo.git({"config", key, "true"});
        // The last name is a pattern that git matches against several files, so one answer may
        // hold more than one file's diff.
        for (const std::string file : {"edit.txt", "crlf.txt", "id.txt", "up.txt", "noeol.txt", "with space.txt",
                                       "quo\"te.txt", "mode.sh", "link", "added.txt", "*.txt"}) {
            // The same options as the code under test passes, without which the two texts could
            // differ for reasons of configuration.
            std::vector<std::string> args{"diff", "--no-ext-diff", "--no-textconv", "--no-color"};
            args.insert(args.end(), set.git_target.begin(), set.git_target.end());
            args.push_back("--");
            args.push_back(file);
            const std::string want = fx.repo.git(args);
            // Two empty texts would compare equal and prove nothing, so every case must really
            // have a diff.
            EXPECT_FALSE(want.empty()) << file;
            // A thrown error becomes text here, so a refused file is reported by name and the loop
            // goes on.
            const std::string got =
                error_text([&] { EXPECT_EQ(git_diff_for_target(root, file, set.target, none).diff, want) << file; });
            EXPECT_EQ(got, "(no error)") << file << " " << set.target.kind;
        }
        // Undone after each row, or mnemonicPrefix would still be set when the noprefix row runs.
        for (const std::string& key : set.config) fx.repo.git({"config", "--unset", key});
    }
}

// git reads the work tree by name: with a tracked folder trading places with a link to a private
// folder, nothing of that folder is ever shown as the file's diff or its changed lines.
TEST(EditorDiff, WorkTreeDiffRacedByAFolderSwappedForALinkNeverShowsWhatTheLinkNames) {
    EditorRepo fx;
    fx.repo.commit_file("d/id_ed25519", "public\n", "base");
    // An uncommitted change gives each reader a genuine diff to return while the folder is its
    // own.
    fx.repo.write("d/id_ed25519", "public changed\n");
    const fs::path root = fx.root();
    const struct {
        const char* name;
        std::function<std::string()> read;
    } readers[] = {
        {"worktree diff", [&] { return git_diff_for_target(root, "d/id_ed25519", {"worktree", "Worktree", none}, none).diff; }},
        {"head diff", [&] { return git_diff_for_target(root, "d/id_ed25519", {"head", "HEAD", "HEAD"}, none).diff; }},
        {"changed lines",
         [&] {
             std::string patches;
             // Patches of all hunks are joined, so foreign text in any one of them is seen.
             for (const IdeGitDiffHunk& h : parse_diff_hunks(root, "d/id_ed25519", {"worktree", "Worktree", none}).hunks)
                 patches += h.patch;
             return patches;
         }},
    };
    for (const auto& r : readers) {
        const test::ReaderRace race = test::race_reader(fx.repo.path() / "d", fx.dir.path() / "private", r.read, 150);
        EXPECT_EQ(race.leaks, 0) << r.name;
        // No leaks would mean little if every read had been refused or the folder had never been
        // swapped, so at least one answer and one swap are required.
        EXPECT_GT(race.answered, 0) << r.name;
        EXPECT_GT(race.swaps, 0u) << r.name;
    }
}

TEST(EditorDiff, NewBinaryAndUnknownRevisionCases) {
    EditorRepo fx;
    fx.repo.commit_file("base.txt", "base\n", "base");
    fx.repo.write("new.txt", "a\nb\nc\n");
    fx.repo.git({"add", "new.txt"});
    // The length is given because the text starts with a zero byte, which would otherwise end the
    // string at once. That byte is also what makes git treat the file as binary.
    fx.repo.write("blob.bin", std::string("\0\1\2\3", 4));
    fx.repo.git({"add", "blob.bin"});
    const fs::path root = fx.root();
    const IdeGitDiffTarget index{"index", "Index", none};

    IdeGitChangedLines fresh = parse_diff_hunks(root, "new.txt", index);
    ASSERT_EQ(fresh.hunks.size(), 1u);
    // A new file has the old range 0,0, which is why the id checked below ends in 0 after the new
    // start 1.
    EXPECT_EQ(fresh.hunks[0].header, "@@ -0,0 +1,3 @@");
    EXPECT_EQ(fresh.hunks[0].start_line, 1u);
    EXPECT_EQ(fresh.hunks[0].end_line, 3u);
    EXPECT_EQ(fresh.lines.size(), 3u);
    // No deletion comes before these lines, so even the first is "added" and not "modified".
    EXPECT_EQ(fresh.lines[2], (Range{"added", 3, 3, none, none, "new.txt:1:0"}));

    IdeGitChangedLines binary = parse_diff_hunks(root, "blob.bin", index);
    EXPECT_TRUE(binary.binary);
    EXPECT_TRUE(binary.hunks.empty());
    EXPECT_TRUE(binary.lines.empty());

    // An unknown revision does not throw: the answer carries git's exit code and message with an
    // empty diff. Once parsed, it has no hunks, just like an unchanged file, so an empty list
    // alone does not show that git succeeded.
    const IdeGitDiffTarget nothing{"commit", none, "no-such-rev"};
    IdeGitTargetDiff bad = git_diff_for_target(root, "base.txt", nothing, none);
    EXPECT_NE(bad.exit_code, 0);
    EXPECT_EQ(bad.diff, "");
    EXPECT_FALSE(bad.stderr.empty());
    IdeGitChangedLines bad_lines = parse_diff_hunks(root, "base.txt", nothing);
    EXPECT_TRUE(bad_lines.hunks.empty());
}

// Against the index or a revision, git reads the repository's ignore files before it compares and
// would wait for ever on a named pipe at info/exclude: refused naming it. The work tree's diff
// against the index reads none and runs.
TEST(EditorDiff, APipeAtInfoExcludeIsRefusedWhereGitsDiffWouldWaitOnIt) {
    EditorRepo fx;
    fx.repo.commit_file("f.txt", "a\n", "one");
    fx.repo.write("f.txt", "b\n");
    const fs::path root = fx.root();
    // The name has to be free before a pipe can be made there.
    fs::remove(root / ".git/info/exclude");
    const fs::path pipe = test::make_fifo(root / ".git/info/exclude");
    for (const IdeGitDiffTarget& target : {IdeGitDiffTarget{"index", "Index", none}, IdeGitDiffTarget{"commit", none, "HEAD"}}) {
        SCOPED_TRACE(target.kind);
        // Opening a pipe for reading blocks until a writer comes, so the call runs inside
        // without_hanging, which is given the pipe.
        const std::string said = test::without_hanging({pipe}, [&] {
            return error_text([&] { (void)git_diff_for_target(root, "f.txt", target, none); });
        });
        EXPECT_NE(said.find(pipe.string() + " is not a regular file but a named pipe. git diff reads the ignore rules"),
                  std::string::npos)
            << said;
    }
    // The pipe is still in place, so this answer shows that the refusal is limited to the targets
    // that need the ignore rules.
    const IdeGitTargetDiff worktree =
        test::without_hanging({pipe}, [&] { return git_diff_for_target(root, "f.txt", {"worktree", "Worktree", none}, none); });
    EXPECT_EQ(worktree.exit_code, 0) << worktree.stderr;
    EXPECT_NE(worktree.diff.find("+b"), std::string::npos) << worktree.diff;
}

// git looks a named revision up in every place a reference may stand (refs/, refs/tags/,
// refs/heads/, refs/remotes/, refs/remotes/<name>/HEAD) and would wait for ever on a named pipe
// at any of them: refused naming it, the pipe never opened. A revision found elsewhere runs.
TEST(EditorDiff, APipeWhereGitLooksTheRevisionUpIsRefused) {
    // The branch "side" exists in every row, so the revision itself can be resolved. The first two
    // rows put the pipe at another place where that name is looked up; in the third it has a
    // different name and must not matter.
    const struct {
        const char* place;  // under .git
        const char* revision;
        bool refused;
    } rows[] = {
        {"refs/tags/side", "side", true},
        {"refs/remotes/side/HEAD", "side", true},
        {"refs/tags/other", "side", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.place);
        EditorRepo fx;
        fx.repo.commit_file("f.txt", "a\n", "one");
        // The branch stays on the first commit while the file moves on to "b", so the two differ.
        fx.repo.git({"branch", "side"});
        fx.repo.commit_file("f.txt", "b\n", "two");
        const fs::path root = fx.root();
        // A folder such as refs/remotes/side is not there in a new repository, and the pipe needs
        // its parent.
        fs::create_directories((root / ".git" / row.place).parent_path());
        const fs::path pipe = test::make_fifo(root / ".git" / row.place);
        // Set up before the diff runs, so an opening during the call is noticed.
        test::PipeWatch watch(pipe);
        const IdeGitDiffTarget target{"commit", none, row.revision};
        const std::string said = error_text([&] { (void)git_diff_for_target(root, "f.txt", target, none); });
        if (row.refused)
            EXPECT_NE(said.find(pipe.string() + " is not a regular file but a named pipe. git diff would wait on it"),
                      std::string::npos)
                << said;
        else
            EXPECT_EQ(said, "(no error)");
        // Holds for the refused rows and for the accepted one.
        EXPECT_FALSE(watch.opened()) << "the pipe was opened";
    }
}

TEST(EditorDiff, LongOutputIsCutAtACharacterBoundaryAndFlagged) {
    EditorRepo fx;
    fx.repo.commit_file("big.txt", "start\n", "one");
    // Each line holds multi-byte characters, so the cut must step back to a boundary.
    std::string line;
    for (int i = 0; i < 33; ++i) line += "\xC3\xA9";  // 66 bytes of "é"
    line += "\n";
    std::string text;
    while (text.size() < kEditorDiffMaxBytes + 1000) text += line;
    // The new text alone is at least 1000 bytes over the cap, and git adds headers and a plus sign
    // to each line, so the output is certain to be cut.
    fx.repo.write("big.txt", text);
    IdeGitTargetDiff d = git_diff_for_target(fx.root(), "big.txt", {"worktree", "Worktree", none}, none);
    EXPECT_TRUE(d.truncated);
    EXPECT_LE(d.diff.size(), kEditorDiffMaxBytes);
    // A UTF-8 character has at most four bytes, so stepping back to a boundary gives up three at
    // most. A larger loss would mean that more than the split character was dropped.
    EXPECT_GT(d.diff.size(), kEditorDiffMaxBytes - 4);
    EXPECT_TRUE(records::to_json(d).size() > 0);  // still valid UTF-8
}

}  // namespace
}  // namespace qm::repo
