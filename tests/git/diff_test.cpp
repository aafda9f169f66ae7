// Diffs, revision texts and diff sides, checked against what the git executable says about the
// same repositories.
#include "git/diff.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "git_env.hpp"
#include "git_repo.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/record.hpp"
#include "reader_race.hpp"
#include "text.hpp"
#include "error_text.hpp"

namespace qm::git {

// Readable failure messages.
void PrintTo(const CommitFileChange& c, std::ostream* os) { *os << records::to_json(c); }
// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// DiffSide and outside the unnamed one below. PrintToString quotes and escapes the text, which
// makes a stray "\r" or a raw byte visible in a failure.
void PrintTo(const DiffSide& s, std::ostream* os) {
    *os << "{text " << ::testing::PrintToString(s.text) << ", binary " << s.binary << ", too_large " << s.too_large
        << "}";
}

namespace {
namespace fs = std::filesystem;
using test::app_error_of;
using test::GitRepo;
using test::TempDir;
using test::trimmed;

// The lines of a text, each with its "\n" (the last one without, when the text lacks it).
std::vector<std::string> lines_with_ends(const std::string& text) {
    // "a\nb" gives "a\n" and "b", and an empty text gives no lines at all. Joining the result
    // gives back the input byte for byte, "\r" included, which the comparisons below rely on.
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        // One past the newline, so the "\n" stays with its line; without a further newline the
        // rest of the text is the last line. Either way end is greater than start, so the loop
        // ends.
        size_t end = nl == std::string::npos ? text.size() : nl + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

// The content lines of `git diff` output: what is inside the hunks, with "\ No newline at end of
// file" taken back into the line before it.
std::string git_content_lines(const std::string& patch) {
    std::string out;
    // The "--- a/x" and "+++ b/x" header lines begin like removed and added lines. Counting lines
    // only after an "@@" keeps them out.
    bool in_hunk = false;
    for (const std::string& line : lines_with_ends(patch)) {
        if (line.starts_with("diff --git ")) {
            // A file that turns into a link is printed as two sections, a deletion and an
            // addition. Without this reset the second section's "---" and "+++" lines would be
            // taken for content. A content line cannot trigger it, as it starts with a space, "+"
            // or "-".
            in_hunk = false;
        } else if (line.starts_with("@@")) {
            in_hunk = true;
        } else if (in_hunk && line.starts_with("\\")) {
            // The marker speaks of the line just added, so that line loses its "\n": "-last\n",
            // marker, "+changed\n", marker becomes "-last+changed".
            if (!out.empty() && out.back() == '\n') out.pop_back();
        } else if (in_hunk && !line.empty() && (line[0] == ' ' || line[0] == '+' || line[0] == '-')) {
            out += line;
        }
    }
    return out;
}

std::string numbered(int from, int to, const std::string& prefix = "line ") {
    std::string text;
    for (int i = from; i <= to; ++i) text += prefix + std::to_string(i) + "\n";
    return text;
}

class Diff : public ::testing::Test {
protected:
    // GoogleTest makes a new fixture object for each test, so tests share no folder through it.
    // Repositories go into subfolders, which leaves room beside them for files outside the work
    // tree.
    TempDir dir_{"qm-diff"};
};

TEST_F(Diff, WorkingAndStagedDiffsMatchGit) {
    GitRepo repo(dir_.path() / "work");
    // The length is given because the literal holds a NUL: four bytes and the six of " bytes" make
    // 10. Without it the string would end after "\x02".
    std::string binary("\x01\x02\0\x03 bytes", 10);
    repo.write("edit.txt", numbered(1, 30));
    repo.write("both.txt", numbered(1, 5));
    repo.write("deleted.txt", "going\naway\n");
    repo.write("wt_deleted.txt", "only in the index soon\n");
    repo.write("mode.sh", "#!/bin/sh\necho hi\n");
    repo.write("noeol.txt", "keep\nlast");
    repo.write("eol.txt", "no newline yet");
    repo.write("crlf.txt", "one\r\ntwo\r\nthree\r\n");
    repo.write("bin.dat", binary);
    repo.write("old_name.txt", numbered(1, 6, "moved "));
    repo.write("dir/a.txt", "a\n");
    repo.write("dir/b.txt", "b\n");
    // The attribute names text.txt alone, so its line ends are converted on the way to the index,
    // while crlf.txt has no such rule and its "\r" belongs to the content.
    repo.write(".gitattributes", "text.txt text\n");
    repo.write("text.txt", "a\nb\n");
    fs::create_symlink("edit.txt", repo.path() / "link");
    repo.write("to_link.txt", "becomes a link\n");
    repo.git({"add", "-A"});
    repo.git({"commit", "-q", "-m", "base"});

    // Two changes far apart in one file: two hunks, which the text runs together.
    std::string edited = numbered(1, 30);
    edited.replace(edited.find("line 2\n"), 7, "LINE 2\n");
    edited.replace(edited.find("line 28\n"), 8, "");
    repo.write("edit.txt", edited);
    repo.write("both.txt", numbered(1, 6));
    repo.git({"add", "both.txt"});
    repo.write("both.txt", "first\n" + numbered(1, 6));
    repo.write("new.txt", "brand\nnew\n");
    repo.git({"add", "new.txt"});
    repo.write("untracked.txt", "nobody knows\n");
    // This takes the file out of the index and the work tree together, so the deletion is a staged
    // one. Removing wt_deleted.txt from disk alone, as the next line does, leaves its deletion
    // unstaged.
    repo.git({"rm", "-q", "deleted.txt"});
    fs::remove(repo.path() / "wt_deleted.txt");
    ::chmod((repo.path() / "mode.sh").c_str(), 0755);
    repo.write("noeol.txt", "keep\nchanged");
    repo.write("eol.txt", "no newline yet\n");
    repo.write("crlf.txt", "one\r\nTWO\r\nthree\r\n");
    binary[0] = '\x09';
    repo.write("bin.dat", binary);
    // The move is staged at both ends. With rename detection off, the new name is a full addition
    // and the old name a full deletion, so each gives text of its own.
    repo.git({"mv", "old_name.txt", "new_name.txt"});
    repo.write("dir/a.txt", "A\n");
    repo.write("dir/b.txt", "B\n");
    // Converted for the index as git converts it before it compares.
    repo.write("text.txt", "a\r\nB\r\n");
    fs::remove(repo.path() / "link");
    fs::create_symlink("both.txt", repo.path() / "link");
    fs::remove(repo.path() / "to_link.txt");
    fs::create_symlink("edit.txt", repo.path() / "to_link.txt");

    const struct {
        std::string file;
        bool staged;
        bool empty;  // so that agreeing on nothing is never taken for a match
    } cases[] = {
        {"edit.txt", false, false},      {"edit.txt", true, true},
        {"both.txt", false, false},      {"both.txt", true, false},
        {"new.txt", false, true},        {"new.txt", true, false},
        {"untracked.txt", false, true},  {"untracked.txt", true, true},
        {"deleted.txt", true, false},    {"wt_deleted.txt", false, false},
        {"mode.sh", false, true},        {"noeol.txt", false, false},
        {"eol.txt", false, false},       {"crlf.txt", false, false},
        {"bin.dat", false, true},        {"new_name.txt", true, false},
        {"old_name.txt", true, false},   {"dir", false, false},
        {"dir/*.txt", false, false},     {"missing.txt", false, true},
        {"text.txt", false, false},      {"link", false, false},
        {"to_link.txt", false, false},
    };
    for (const auto& c : cases) {
        // Rename detection and external diff programs can be switched on by configuration, and
        // either could change the output that serves as the reference here.
        std::vector<std::string> args{"diff", "--no-renames", "--no-ext-diff"};
        if (c.staged) args.push_back("--cached");
        // Without the "--" git refuses a name that is neither a revision nor a file on disk, as
        // with deleted.txt, old_name.txt and missing.txt.
        args.push_back("--");
        args.push_back(c.file);
        std::string want = git_content_lines(repo.git(args));
        std::string got = repo_file_diff(repo.path().string(), c.file, c.staged);
        EXPECT_EQ(got, want) << c.file << (c.staged ? " staged" : " unstaged");
        EXPECT_EQ(got.empty(), c.empty) << c.file << (c.staged ? " staged" : " unstaged");
    }

    // The shapes the text promises, spelled out once.
    EXPECT_EQ(repo_file_diff(repo.path().string(), "new.txt", true), "+brand\n+new\n");
    // Neither version ends in a newline, so nothing separates the removed line from the added one.
    // A consumer cannot count on each prefix standing at the start of a line.
    EXPECT_EQ(repo_file_diff(repo.path().string(), "noeol.txt", false), " keep\n-last+changed");
    EXPECT_EQ(repo_file_diff(repo.path().string(), "crlf.txt", false), " one\r\n-two\r\n+TWO\r\n three\r\n");
    std::string two_hunks = repo_file_diff(repo.path().string(), "edit.txt", false);
    EXPECT_EQ(two_hunks.find("@@"), std::string::npos);
    EXPECT_NE(two_hunks.find(" line 5\n line 25\n"), std::string::npos) << two_hunks;
}

TEST_F(Diff, StagedDiffWithoutCommitsShowsTheWholeFile) {
    GitRepo repo(dir_.path() / "fresh");
    repo.write("first.txt", "one\ntwo\n");
    // There is no HEAD to compare with yet, so the staged side is compared with an empty tree and
    // each line counts as added. Index and work tree agree, which leaves the unstaged diff empty.
    repo.git({"add", "first.txt"});
    EXPECT_EQ(repo_file_diff(repo.path().string(), "first.txt", true), "+one\n+two\n");
    EXPECT_EQ(repo_file_diff(repo.path().string(), "first.txt", true),
              git_content_lines(repo.git({"diff", "--cached", "--", "first.txt"})));
    EXPECT_EQ(repo_file_diff(repo.path().string(), "first.txt", false), "");
}

TEST_F(Diff, APathCanBeTakenLiterally) {
    GitRepo repo(dir_.path() / "globs");
    repo.write("a.txt", "a\n");
    repo.write("c.txt", "c\n");
    // This name is also a valid pattern: the brackets stand for one character, either "a" or "c".
    // It tells the two ways of matching apart, provided all three files change.
    repo.write("[ac].txt", "glob\n");
    repo.write("d/x.txt", "x\n");
    repo.git({"add", "-A"});
    repo.git({"commit", "-q", "-m", "base"});
    repo.write("a.txt", "A\n");
    repo.write("c.txt", "C\n");
    repo.write("[ac].txt", "GLOB\n");
    repo.write("d/x.txt", "X\n");

    const std::string path = repo.path().string();
    // As a pattern the name also selects "a.txt" and "c.txt"; taken literally only itself.
    EXPECT_EQ(repo_file_diff(path, "[ac].txt", false), "-glob\n+GLOB\n-a\n+A\n-c\n+C\n");
    EXPECT_EQ(repo_file_diff(path, "[ac].txt", false, PathMatch::literal), "-glob\n+GLOB\n");
    // No file is really called "*.txt", so the literal reading selects nothing, although four
    // changed files would match the pattern.
    EXPECT_EQ(repo_file_diff(path, "*.txt", false, PathMatch::literal), "");
    // A folder still selects its files.
    EXPECT_EQ(repo_file_diff(path, "d", false, PathMatch::literal), "-x\n+X\n");
}

TEST_F(Diff, ALineThatIsNotUtf8KeepsItsPrefixAndLineEnd) {
    GitRepo repo(dir_.path() / "latin1");
    repo.commit_file("l.txt", "caf\xe9\nplain\n", "base");
    // Three cases in one text: a bad byte before "\r\n", a valid line between, and a bad byte in a
    // last line without an end.
    repo.write("l.txt", "caf\xe9s\r\nplain\nna\xefve");
    // The content of a line that does not decode is dropped as a whole, not replaced byte by byte:
    // "caf\xe9s\r\n" comes out as "+\r\n". Prefix and line end survive, so the number of lines and
    // their kinds stay right.
    EXPECT_EQ(repo_file_diff(repo.path().string(), "l.txt", false), "-\n+\r\n plain\n+");
}

TEST_F(Diff, WorkingDiffFailures) {
    GitRepo repo(dir_.path() / "r");
    repo.commit_file("a.txt", "a\n", "base");
    std::string nowhere = (dir_.path() / "nowhere").string();
    // The folder exists, so the error is about finding no repository there, not about a path that
    // cannot be opened.
    fs::create_directories(nowhere);
    AppError e = app_error_of([&] { repo_file_diff(nowhere, "a.txt", false); });
    EXPECT_EQ(e.kind(), ErrorKind::RepoNotFound);
    EXPECT_EQ(e.text(), "repo not found at " + nowhere);
    // Seven bytes: "a.txt", the NUL and "b". Cut at the NUL, the path would name the existing
    // a.txt and the call would succeed for a name nobody asked for.
    e = app_error_of([&] { repo_file_diff(repo.path().string(), std::string("a.txt\0b", 7), false); });
    EXPECT_EQ(e.kind(), ErrorKind::Invalid);
    EXPECT_EQ(e.text(), "invalid argument: path holds a NUL character");
}

// What `git diff-tree` says a commit changed, in CommitFileChange terms.
std::vector<CommitFileChange> git_changes(const GitRepo& repo, const std::string& rev) {
    auto fields = [](const std::string& text) { return test::split(text, '\0'); };
    // Without --root the first commit would list nothing, as it has no parent. Without
    // --no-commit-id the commit's id would come first and be read as a status. With -z the paths
    // come unquoted and separated by NUL.
    std::vector<std::string> base{"diff-tree", "-r", "--root", "--no-commit-id", "-M", "-C", "-z"};
    auto with = [&](const char* format) {
        auto args = base;
        args.push_back(format);
        args.push_back(rev);
        return fields(repo.git(args));
    };
    std::vector<std::string> status = with("--name-status");
    std::vector<std::string> numstat = with("--numstat");
    std::vector<CommitFileChange> changes;
    // Both runs list the same files in the same order, so one cursor for each walks them side by
    // side. They must move on together, though a record takes a different number of fields in
    // each.
    size_t s = 0, n = 0;
    while (s < status.size()) {
        CommitFileChange c;
        // A rename or copy carries a score after its letter, as in "R095", so the first character
        // alone tells the kind.
        char kind = status[s][0];
        static const std::map<char, ChangeStatus> kinds{
            {'A', ChangeStatus::added},   {'D', ChangeStatus::deleted},      {'M', ChangeStatus::modified},
            {'R', ChangeStatus::renamed}, {'C', ChangeStatus::copied},       {'T', ChangeStatus::type_changed},
        };
        // A letter that is not in the table makes at() throw, so an unexpected status stops the
        // test and is not recorded as some other change.
        c.status = kinds.at(kind);
        // A rename or copy has three status fields: letter with score, old path, new path. Other
        // kinds have two, and old_path stays unset for them.
        if (kind == 'R' || kind == 'C') {
            c.old_path = status[s + 1];
            c.path = status[s + 2];
            s += 3;
        } else {
            c.path = status[s + 1];
            s += 2;
        }
        // numstat: "added\tdeleted\tpath" or "added\tdeleted\t" followed by old and new path.
        std::string counts = numstat[n];
        // With -z a rename's counts end in a tab and an empty path, and the two names follow as
        // fields of their own. That makes three fields, where another file has its counts and path
        // in one.
        n += (kind == 'R' || kind == 'C') ? 3 : 1;
        c.binary = counts.starts_with("-\t-\t");
        if (!c.binary) {
            // stoul stops at the first character that is no digit. For "2\t1\ta.txt" it reads 2
            // here, and the text after the first tab gives 1 for the deletions. Binary files show
            // "-" in both places and would make it throw.
            c.additions = static_cast<std::uint32_t>(std::stoul(counts));
            c.deletions = static_cast<std::uint32_t>(std::stoul(counts.substr(counts.find('\t') + 1)));
        }
        changes.push_back(c);
    }
    return changes;
}

class CommitDiff : public Diff {
protected:
    // Builds two commits. The first adds six files; the second holds an edit, a rename with an
    // edit, a deletion, a mode change, a binary change, a changed last line without newline, and
    // an addition. Afterwards HEAD is work_ and HEAD~1 is root_.
    void SetUp() override {
        repo_.emplace(dir_.path() / "history");
        GitRepo& r = *repo_;
        r.write("a.txt", numbered(1, 12));
        r.write("b.txt", numbered(1, 20, "rename me "));
        r.write("gone.txt", "bye\n");
        r.write("mode.sh", "#!/bin/sh\n");
        r.write("img.bin", std::string("\0\x01\x02", 3));
        r.write("tail.txt", "no end");
        r.git({"add", "-A"});
        r.git({"commit", "-q", "-m", "root"});
        root_ = trimmed(r.git({"rev-parse", "HEAD"}));

        std::string a = numbered(1, 12);
        a.replace(a.find("line 3\n"), 7, "line three\n");
        r.write("a.txt", a + "line 13\n");
        r.git({"mv", "b.txt", "c.txt"});
        // Nineteen of the twenty lines stay the same, far above the half that git asks for by
        // default before it calls a pair a rename.
        r.write("c.txt", numbered(1, 19, "rename me ") + "renamed with an edit\n");
        r.git({"rm", "-q", "gone.txt"});
        ::chmod((r.path() / "mode.sh").c_str(), 0755);
        r.write("img.bin", std::string("\0\x01\x03\x04", 4));
        r.write("tail.txt", "no end either");
        r.write("new.txt", "fresh\n");
        r.git({"add", "-A"});
        r.git({"commit", "-q", "-m", "work"});
        work_ = trimmed(r.git({"rev-parse", "HEAD"}));
    }
    // Optional because the repository is built from a path under dir_, which SetUp supplies. The
    // tests dereference it without a check, as SetUp has filled it by then.
    std::optional<GitRepo> repo_;
    std::string root_, work_;
};

TEST_F(CommitDiff, ChangedFilesMatchGit) {
    const GitRepo& r = *repo_;
    for (const std::string& rev : {root_, work_}) {
        auto got = commit_changed_files(r.path().string(), rev);
        // Compares whole records in order: path, old path, status, counts and the binary flag,
        // against those built from the two diff-tree runs.
        EXPECT_EQ(got, git_changes(r, rev)) << rev;
    }
    // The root commit adds everything; the second commit's rename keeps its old name.
    for (const auto& c : commit_changed_files(r.path().string(), root_)) {
        EXPECT_EQ(c.status, ChangeStatus::added) << c.path;
        EXPECT_EQ(c.old_path, std::nullopt) << c.path;
    }
    // A blank revision stands for HEAD, which is the second commit here.
    auto work = commit_changed_files(r.path().string(), "  ");
    auto renamed = std::find_if(work.begin(), work.end(), [](const auto& c) { return c.path == "c.txt"; });
    ASSERT_NE(renamed, work.end());
    EXPECT_EQ(renamed->status, ChangeStatus::renamed);
    EXPECT_EQ(renamed->old_path, "b.txt");
    auto image = std::find_if(work.begin(), work.end(), [](const auto& c) { return c.path == "img.bin"; });
    ASSERT_NE(image, work.end());
    EXPECT_TRUE(image->binary);
}

TEST_F(CommitDiff, NothingChangedAndSubmoduleMovesListNothing) {
    GitRepo& r = *repo_;
    r.git({"commit", "-q", "--allow-empty", "-m", "empty"});
    EXPECT_EQ(commit_changed_files(r.path().string(), "HEAD"), std::vector<CommitFileChange>{});

    // Mode 160000 is a link to a commit. Writing it straight into the index needs no nested
    // repository on disk; any well-formed id serves, and the two ids at hand give the entry
    // something to move between.
    r.git({"update-index", "--add", "--cacheinfo", "160000," + root_ + ",sub"});
    r.git({"commit", "-q", "-m", "add submodule"});
    r.git({"update-index", "--cacheinfo", "160000," + work_ + ",sub"});
    r.git({"commit", "-q", "-m", "move submodule"});
    EXPECT_EQ(commit_changed_files(r.path().string(), "HEAD"), std::vector<CommitFileChange>{});
    // Git itself does list the move: the entry is left out on purpose.
    EXPECT_NE(r.git({"diff-tree", "-r", "--name-only", "HEAD"}).find("sub"), std::string::npos);
}

// `git show`'s patch of one file in a commit: the section whose header names the path on either side.
std::string git_file_patch(const GitRepo& repo, const std::string& rev, const std::string& file) {
    // The empty format leaves out the commit's header and message, so that the output is the patch
    // alone. -M and -C allow a rename to appear as one section with both names.
    std::string patch = repo.git({"show", "--format=", "-M", "-C", "--no-ext-diff", rev});
    std::string section;
    bool keep = false;
    for (const std::string& line : lines_with_ends(patch)) {
        if (line.starts_with("diff --git ")) {
            if (keep) break;
            // For the header "diff --git a/b.txt b/c.txt", "b.txt" matches by the first test and
            // "c.txt" by the second. The " b/" before the name and the "\n" after it keep a longer
            // path with the same ending from matching.
            keep = line.starts_with("diff --git a/" + file + " b/") || line.ends_with(" b/" + file + "\n");
        }
        if (keep) section += line;
    }
    return section;
}

// Takes out just the "similarity index" line and leaves the "rename from" and "rename to" lines,
// so a wrong name still fails the comparison.
std::string without_similarity(const std::string& patch) {
    std::string out;
    for (const std::string& line : lines_with_ends(patch)) {
        if (!line.starts_with("similarity index ")) out += line;
    }
    return out;
}

TEST_F(CommitDiff, FilePatchMatchesGitShow) {
    const GitRepo& r = *repo_;
    const struct {
        std::string file;
        std::string rev;
    } cases[] = {
        {"a.txt", work_},   {"c.txt", work_},    {"b.txt", work_},   {"gone.txt", work_}, {"new.txt", work_},
        {"mode.sh", work_}, {"img.bin", work_},  {"tail.txt", work_}, {"a.txt", root_},   {"a.txt", "HEAD~1"},
    };
    for (const auto& c : cases) {
        // The library rates a rename's similarity by its own measure; the rest is Git's text.
        std::string got = without_similarity(file_diff_at_commit_text(r.path().string(), c.file, c.rev));
        std::string want = without_similarity(git_file_patch(r, c.rev, c.file));
        // Two empty texts would compare equal, so a name that git's patch does not hold must fail
        // here.
        EXPECT_FALSE(want.empty()) << c.file << " " << c.rev;
        EXPECT_EQ(got, want) << c.file << " " << c.rev;
    }
    // A renamed file is found by either name; an untouched one gives nothing.
    std::string rename = file_diff_at_commit_text(r.path().string(), "b.txt", work_);
    EXPECT_EQ(rename, file_diff_at_commit_text(r.path().string(), "c.txt", work_));
    EXPECT_TRUE(rename.starts_with("diff --git a/b.txt b/c.txt\nsimilarity index ")) << rename;
    // An edit in place has no similarity line, so this text is compared with git's in full, with
    // nothing stripped.
    EXPECT_EQ(file_diff_at_commit_text(r.path().string(), "a.txt", "HEAD"), git_file_patch(r, "HEAD", "a.txt"));
    EXPECT_EQ(file_diff_at_commit_text(r.path().string(), "c.txt", root_), "");
    EXPECT_EQ(file_diff_at_commit_text(r.path().string(), "no/such.txt", work_), "");
}

TEST_F(CommitDiff, RevisionFailures) {
    const GitRepo& r = *repo_;
    const std::string path = r.path().string();
    // Two rows name a folder that does not exist. With "-p" the answer is still Invalid, so the
    // revision's form is checked before the repository is opened; with "HEAD" it is RepoNotFound.
    // The row " -1" shows that a blank in front does not hide the dash.
    const struct {
        std::function<void()> call;
        ErrorKind kind;
    } cases[] = {
        {[&] { commit_changed_files(path, "no-such-branch"); }, ErrorKind::Git},
        {[&] { file_diff_at_commit_text(path, "a.txt", "no-such-branch"); }, ErrorKind::Git},
        {[&] { commit_changed_files(path, "HEAD:a.txt"); }, ErrorKind::Git},  // a blob is no commit
        {[&] { commit_changed_files(path, "--output=/tmp/x"); }, ErrorKind::Invalid},
        {[&] { file_diff_at_commit_text(path, "a.txt", " -1"); }, ErrorKind::Invalid},
        {[&] { commit_changed_files((dir_.path() / "none").string(), "-p"); }, ErrorKind::Invalid},
        {[&] { commit_changed_files((dir_.path() / "none").string(), "HEAD"); }, ErrorKind::RepoNotFound},
    };
    for (const auto& c : cases) EXPECT_EQ(app_error_of(c.call).kind(), c.kind);
    // Index 3 is the "--output" row. A row put in before it would move this check to another case.
    EXPECT_EQ(app_error_of(cases[3].call).text(), "invalid argument: a revision must not start with \"-\"");
}

TEST_F(Diff, FileAtRevisionMatchesGitShow) {
    GitRepo repo(dir_.path() / "revs");
    repo.commit_file("f.txt", "first\n", "one");
    repo.commit_file("f.txt", "second\r\nwith crlf\r\n", "two");
    // An annotated tag is an object of its own that points to the commit, so reading a file at
    // "v2" has to follow it one step further than a branch.
    repo.git({"tag", "-a", "-m", "annotated", "v2"});
    repo.git({"branch", "keep"});
    repo.commit_file("f.txt", "third, no newline", "three");
    repo.commit_file("latin1.txt", "na\xefve\n", "latin1");
    repo.commit_file("dir/inner.txt", "inner\n", "inner");
    // Left uncommitted so that a reader falling back to the work tree for a blank revision would
    // return this text and not the committed one.
    repo.write("f.txt", "uncommitted\n");
    // Five commits were made, so HEAD~3 is "two" and HEAD~4 is "one". The id is used below cut to
    // nine characters, while git is asked with the full one.
    std::string second = trimmed(repo.git({"rev-parse", "HEAD~3"}));

    const struct {
        std::string file;
        std::string rev;
        std::string git_rev;
    } cases[] = {
        {"f.txt", "", "HEAD"},           {"f.txt", " \t", "HEAD"},      {"f.txt", "HEAD~4", "HEAD~4"},
        {"f.txt", "v2", "v2"},           {"f.txt", "keep", "keep"},     {"f.txt", second.substr(0, 9), second},
        {"f.txt", " v2\n", "v2"},        {"latin1.txt", "HEAD", "HEAD"}, {"dir/inner.txt", "HEAD", "HEAD"},
    };
    for (const auto& c : cases) {
        // Git prints the raw bytes, and the reader returns valid UTF-8, so the expected text goes
        // through the same kind of decoding. The fixed bytes checked after the loop keep that from
        // being circular: "\xef" becomes the three bytes of U+FFFD.
        std::string want = utf8::lossy(repo.git({"show", c.git_rev + ":" + c.file}));
        EXPECT_EQ(read_file_at_revision(repo.path().string(), c.file, c.rev), want) << c.file << " at " << c.rev;
    }
    EXPECT_EQ(read_file_at_revision(repo.path().string(), "latin1.txt", ""), "na\xEF\xBF\xBDve\n");

    const std::string path = repo.path().string();
    // A folder has no file content, latin1.txt did not exist yet at HEAD~4, and a NUL in the path
    // is refused as a bad argument, not looked up.
    const struct {
        std::string file;
        std::string rev;
        ErrorKind kind;
    } failures[] = {
        {"dir", "HEAD", ErrorKind::Git},
        {"missing.txt", "HEAD", ErrorKind::Git},
        {"latin1.txt", "HEAD~4", ErrorKind::Git},
        {"f.txt", "nope", ErrorKind::Git},
        {std::string("f.txt\0x", 7), "HEAD", ErrorKind::Invalid},
    };
    for (const auto& f : failures)
        EXPECT_EQ(app_error_of([&] { read_file_at_revision(path, f.file, f.rev); }).kind(), f.kind) << f.file;
}

TEST(DiffSideFromBytes, LimitsAndDecoding) {
    // Two times 1024 times 1024. Exactly this many bytes are still accepted, one more is too
    // large.
    constexpr size_t kMax = 2097152;
    auto with_nul_at = [](size_t size, size_t at) {
        std::string s(size, 'x');
        s[at] = '\0';
        return s;
    };
    // A NUL counts within the first 8000 bytes: position 7999 makes the content binary, position
    // 8000 does not. The size limit does not switch that check off, so both flags can be set.
    // Either flag leaves the text empty.
    const struct {
        std::string bytes;
        bool binary, too_large, has_text;
    } cases[] = {
        {"", false, false, false},
        {std::string(kMax, 'a'), false, false, true},
        {std::string(kMax + 1, 'a'), false, true, false},
        {with_nul_at(9000, 7999), true, false, false},
        {with_nul_at(9000, 8000), false, false, true},
        {with_nul_at(kMax + 1, 0), true, true, false},
        {with_nul_at(kMax + 1, 8000), false, true, false},
    };
    // Failures print the row's index, as some of the inputs are two megabytes long.
    for (size_t i = 0; i < std::size(cases); ++i) {
        DiffSide side = diff_side_from_bytes(cases[i].bytes);
        EXPECT_EQ(side.binary, cases[i].binary) << i;
        EXPECT_EQ(side.too_large, cases[i].too_large) << i;
        EXPECT_EQ(side.text, cases[i].has_text ? cases[i].bytes : "") << i;
    }
    EXPECT_EQ(diff_side_from_bytes("caf\xe9\n"), (DiffSide{"caf\xEF\xBF\xBD\n", false, false}));
}

TEST_F(Diff, SidesOfAFile) {
    GitRepo repo(dir_.path() / "sides");
    const std::string path = repo.path().string();
    repo.write("f.txt", "head\n");
    // One byte over the limit, while exact.txt below is right at it. The pair pins the limit for
    // files read from disk, and this one for blobs too.
    repo.write("big.txt", std::string(2097153, 'b'));
    repo.write("bin.dat", std::string("\0bin", 4));
    fs::create_symlink("f.txt", repo.path() / "link");
    repo.git({"add", "-A"});
    repo.git({"commit", "-q", "-m", "base"});
    repo.write("f.txt", "index\n");
    repo.git({"add", "f.txt"});
    // The file now has a different text in HEAD, index and work tree, so a reader that looks in
    // the wrong place returns a recognisable answer.
    repo.write("f.txt", "worktree\n");
    repo.write("loose.txt", "untracked\n");
    repo.write("exact.txt", std::string(2097152, 'e'));
    fs::remove(repo.path() / "link");
    fs::create_symlink("loose.txt", repo.path() / "link");

    auto text = [](const std::string& t) { return std::optional<DiffSide>(DiffSide{t, false, false}); };
    // None means that the path has no entry on that side. It differs from a side whose text is
    // empty because the content is binary or too large, and a caller has to keep the two apart.
    const std::optional<DiffSide> none;
    const std::optional<DiffSide> large = DiffSide{"", false, true};
    const std::optional<DiffSide> binary = DiffSide{"", true, false};
    // The values stand in the order HEAD, index, work tree. All three have the same type, so a
    // swapped pair would still compile.
    const struct {
        std::string file;
        std::optional<DiffSide> head, index, workdir;
    } cases[] = {
        {"f.txt", text("head\n"), text("index\n"), text("worktree\n")},
        {"loose.txt", none, none, text("untracked\n")},
        {"big.txt", large, large, large},
        {"exact.txt", none, none, text(std::string(2097152, 'e'))},
        {"bin.dat", binary, binary, binary},
        // A link is its target's name, as Git records it, never the file it points to.
        {"link", text("f.txt"), text("f.txt"), text("loose.txt")},
        {"missing.txt", none, none, none},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(diff_side_at_head(path, c.file), c.head) << c.file;
        EXPECT_EQ(diff_side_in_index(path, c.file), c.index) << c.file;
        EXPECT_EQ(diff_side_in_workdir(path, c.file), c.workdir) << c.file;
    }
    // The blob sides agree with Git's own view of the objects.
    EXPECT_EQ(diff_side_at_head(path, "link")->text, repo.git({"cat-file", "-p", "HEAD:link"}));
    EXPECT_EQ(diff_side_in_index(path, "f.txt")->text, repo.git({"cat-file", "-p", ":f.txt"}));
}

TEST_F(Diff, SidesOfASubmoduleAndOfAConflict) {
    GitRepo repo(dir_.path() / "super");
    const std::string path = repo.path().string();
    GitRepo nested(repo.path() / "sub");
    std::string first = nested.commit_file("n.txt", "1\n", "n1");
    repo.commit_file("c.txt", "base\n", "base");
    repo.git({"add", "sub"});
    repo.git({"commit", "-q", "-m", "add sub"});
    // The nested repository moves on after the outer one recorded it. HEAD and index keep the
    // first commit, and the work-tree side has to come from the nested repository itself.
    std::string second = nested.commit_file("n.txt", "2\n", "n2");

    // The wording is the line git prints for a submodule in a diff, with the newline that ends it.
    auto link = [](const std::string& id) {
        return std::optional<DiffSide>(DiffSide{"Subproject commit " + id + "\n", false, false});
    };
    EXPECT_EQ(diff_side_at_head(path, "sub"), link(first));
    EXPECT_EQ(diff_side_in_index(path, "sub"), link(first));
    EXPECT_EQ(diff_side_in_workdir(path, "sub"), link(second));
    // A plain folder is no nested repository.
    repo.write("plain/x.txt", "x\n");
    EXPECT_EQ(diff_side_in_workdir(path, "plain"), std::nullopt);

    // A conflicted path has no stage-0 entry, so no index side.
    repo.git({"switch", "-q", "-c", "other"});
    repo.commit_file("c.txt", "theirs\n", "theirs");
    repo.git({"switch", "-q", "main"});
    repo.commit_file("c.txt", "ours\n", "ours");
    // The test needs the merge to stop: a conflict leaves c.txt in the index as stages 1 to 3 with
    // no stage 0. HEAD does not move, so its side remains "ours".
    ASSERT_NE(repo.git_result({"merge", "other"}).exit_code, 0);
    EXPECT_EQ(diff_side_in_index(path, "c.txt"), std::nullopt);
    EXPECT_EQ(diff_side_at_head(path, "c.txt"), (DiffSide{"ours\n", false, false}));
}

TEST_F(Diff, WorkingTreeSideStaysInsideTheWorkingTree) {
    GitRepo repo(dir_.path() / "inside");
    const std::string path = repo.path().string();
    repo.commit_file("f.txt", "inside\n", "base");
    test::write_file(dir_.path() / "outside.txt", "outside\n");
    fs::create_directories(dir_.path() / "elsewhere");
    test::write_file(dir_.path() / "elsewhere/secret.txt", "secret\n");
    fs::create_directory_symlink(dir_.path() / "elsewhere", repo.path() / "linkdir");
    // Opening a pipe for plain reading waits until someone writes to it, and nobody does here. The
    // reader has to turn it down without such a wait, or the test would hang.
    ASSERT_EQ(::mkfifo((repo.path() / "pipe").c_str(), 0600), 0);

    // In order: up out of the tree, an absolute path, a file beyond a linked folder, a pipe, no
    // name at all, and a name cut by a NUL. The first three name files that exist, so none comes
    // from refusing the path, not from finding nothing.
    for (const std::string& file : {std::string("../outside.txt"), (dir_.path() / "outside.txt").string(),
                                    std::string("linkdir/secret.txt"), std::string("pipe"), std::string(""),
                                    std::string("f.txt\0x", 7)}) {
        EXPECT_EQ(diff_side_in_workdir(path, file), std::nullopt) << file;
    }
    // A leading "./" stays within the tree and is accepted, so the refusals above are not simply a
    // ban on dots.
    EXPECT_EQ(diff_side_in_workdir(path, "./f.txt"), (DiffSide{"inside\n", false, false}));
    // A working tree reached through a link of its own is still read.
    fs::create_directory_symlink(repo.path(), dir_.path() / "alias");
    EXPECT_EQ(diff_side_in_workdir((dir_.path() / "alias").string(), "f.txt"), (DiffSide{"inside\n", false, false}));
}

// The work-tree side is read through the folders the walk held: a tracked folder trading places
// with a link to a private folder outside never shows that folder's file, on either reader.
TEST_F(Diff, WorkingTreeSideRacedByAFolderSwappedForALinkNeverReadsThroughIt) {
    GitRepo repo(dir_.path() / "raced");
    const std::string path = repo.path().string();
    repo.commit_file("d/id_ed25519", "public\n", "base");
    // Each reader turns "no side" into an empty string. While the folder is swapped, finding
    // nothing is a valid answer; the race counts as lost when private content appears.
    const struct {
        const char* name;
        std::function<std::string()> read;
    } readers[] = {
        {"diff side", [&] { return diff_side_in_workdir(path, "d/id_ed25519").value_or(DiffSide{}).text; }},
        {"bytes", [&] { return file_bytes_in_workdir(path, "d/id_ed25519").value_or(""); }},
        {"working diff", [&] { return repo_file_diff(path, "d/id_ed25519", false); }},
        {"working diff of the folder", [&] { return repo_file_diff(path, "d", false, PathMatch::literal); }},
    };
    for (const auto& r : readers) {
        const test::ReaderRace race = test::race_reader(repo.path() / "d", dir_.path() / "private", r.read);
        EXPECT_EQ(race.leaks, 0) << r.name;
        // A run in which the folder was not swapped would have no leaks either, so at least one
        // swap must have happened for the zero to mean anything.
        EXPECT_GT(race.swaps, 0u) << r.name;
    }
    // As git sees it, a path beyond a link is no file of the work tree.
    fs::rename(repo.path() / "d", dir_.path() / "moved");
    // The target is relative to the repository folder, so it leads to the folder just moved out.
    // The file can still be reached through the link, which means the empty answers below come
    // from declining to follow it.
    fs::create_directory_symlink("../moved", repo.path() / "d");
    EXPECT_EQ(repo.git({"diff", "--name-status"}), "D\td/id_ed25519\n");
    EXPECT_EQ(diff_side_in_workdir(path, "d/id_ed25519"), std::nullopt);
    EXPECT_EQ(file_bytes_in_workdir(path, "d/id_ed25519"), std::nullopt);
    EXPECT_EQ(repo_file_diff(path, "d/id_ed25519", false), git_content_lines(repo.git({"diff", "--", "d/id_ed25519"})));
}

// A nested repository's commit is read through the folder the walk held: with the nested
// repository's folder trading places with a link to another repository outside, the side is
// the nested one's commit, the link's text or none, never the commit of the repository the link
// names.
TEST_F(Diff, NestedRepositorySideRacedByAFolderSwappedForALinkNeverShowsTheLinkedRepository) {
    GitRepo repo(dir_.path() / "super");
    const std::string path = repo.path().string();
    GitRepo nested(repo.path() / "sub");
    const std::string ours = nested.commit_file("n.txt", "ours\n", "ours");
    repo.commit_file("c.txt", "base\n", "base");
    repo.git({"add", "sub"});
    repo.git({"commit", "-q", "-m", "add sub"});
    GitRepo other(dir_.path() / "other");
    // Another repository with a commit of its own. Its id differs from ours, so the text of a side
    // tells which repository was read.
    const std::string theirs = other.commit_file("n.txt", "theirs\n", "theirs");
    const DiffSide mine{"Subproject commit " + ours + "\n", false, false};
    // Checked before the race starts, so that a reader which finds nothing even in a quiet tree
    // cannot pass by returning none in each round.
    ASSERT_EQ(diff_side_in_workdir(path, "sub"), mine);

    int linked = 0;
    std::uint64_t swaps = 0;
    {
        test::LinkSwap swap(repo.path() / "sub", other.path().string());
        for (int i = 0; i < 200; ++i) {
            const std::optional<DiffSide> side = diff_side_in_workdir(path, "sub");
            // A round may fall between the two states, when neither folder nor link is there to
            // read, so none is accepted.
            if (!side) continue;
            if (side->text.find(theirs) != std::string::npos) ++linked;
            // Found a link, the side is the link's text, as git records a link.
            else if (*side != DiffSide{other.path().string(), false, false}) EXPECT_EQ(*side, mine) << "round " << i;
        }
        // Swapping ends before the count is read, and the count is copied out because swap is gone
        // after this block. The last check of the test needs the nested folder back in its place.
        swap.stop();
        swaps = swap.swaps();
    }
    EXPECT_EQ(linked, 0);
    EXPECT_GT(swaps, 0u);
    EXPECT_EQ(diff_side_in_workdir(path, "sub"), mine);
}

// The nested repository's commit as git reads it (`git -C sub rev-parse HEAD`), whatever shape
// its Git folder has: a branch packed, a detached HEAD, a ".git" file naming a folder inside the
// outer Git folder as `git submodule absorbgitdirs` leaves it. An unborn branch has none.
TEST_F(Diff, NestedRepositorySideOfEachShapeIsTheCommitGitReads) {
    const struct {
        std::string name;
        // Run after the outer repository has committed the submodule, so each case starts from the
        // same state and changes just the shape of the nested one.
        std::function<void(const GitRepo& outer, const GitRepo& nested)> shape;
        bool none = false;
    } cases[] = {
        {"a loose branch", [](const GitRepo&, const GitRepo&) {}},
        {"a packed branch", [](const GitRepo&, const GitRepo& n) { n.git({"pack-refs", "--all"}); }},
        {"a detached HEAD", [](const GitRepo&, const GitRepo& n) { n.git({"switch", "-q", "--detach", "HEAD~1"}); }},
        {"a .git file naming the outer repository's modules folder",
         [](const GitRepo& outer, const GitRepo&) { outer.git({"submodule", "--quiet", "absorbgitdirs"}); }},
        {"an unborn branch", [](const GitRepo&, const GitRepo& n) { n.git({"switch", "-q", "--orphan", "empty"}); },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each case, as a shape such as the absorbed Git folder changes the outer
        // repository too and would carry over into the next case.
        TempDir dir("qm-nested-side");
        GitRepo outer(dir.path() / "outer");
        GitRepo nested(outer.path() / "sub");
        nested.commit_file("n.txt", "1\n", "n1");
        // Two commits, so that the detached case has a HEAD~1 to go to. There the nested HEAD
        // differs from the commit recorded outside, and a reader answering from the outer index
        // would be caught.
        nested.commit_file("n.txt", "2\n", "n2");
        outer.commit_file("c.txt", "base\n", "base");
        // The nested repository already lies at that path, so it is added in place. This also
        // writes .gitmodules, where absorbgitdirs looks up the submodule's name.
        outer.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", "./sub", "sub"});
        outer.git({"commit", "-q", "-m", "add sub"});
        c.shape(outer, nested);
        const auto head = nested.git_result({"rev-parse", "-q", "--verify", "HEAD"});
        // Confirms that the shape came about: git must find no commit for the unborn branch and
        // must find one in the other cases. Otherwise the comparison below would test something
        // else.
        ASSERT_EQ(head.exit_code != 0, c.none) << head.err;
        const std::optional<DiffSide> want =
            c.none ? std::nullopt : std::optional<DiffSide>(DiffSide{"Subproject commit " + trimmed(head.out) + "\n", false, false});
        EXPECT_EQ(diff_side_in_workdir(outer.path().string(), "sub"), want);
    }
}

TEST_F(Diff, SideReadersWithoutCommitsOrRepository) {
    GitRepo repo(dir_.path() / "fresh");
    repo.write("a.txt", "a\n");
    repo.git({"add", "a.txt"});
    // A branch without commits gives no side and no error, while the index already holds the added
    // file.
    EXPECT_EQ(diff_side_at_head(repo.path().string(), "a.txt"), std::nullopt);
    EXPECT_EQ(diff_side_in_index(repo.path().string(), "a.txt"), (DiffSide{"a\n", false, false}));

    fs::create_directories(dir_.path() / "plain");
    test::write_file(dir_.path() / "plain/a.txt", "a\n");
    std::string plain = (dir_.path() / "plain").string();
    EXPECT_EQ(app_error_of([&] { diff_side_at_head(plain, "a.txt"); }).kind(), ErrorKind::RepoNotFound);
    EXPECT_EQ(app_error_of([&] { diff_side_in_index(plain, "a.txt"); }).kind(), ErrorKind::RepoNotFound);
    // The work-tree side asks for a folder, not for a repository, so the same plain folder that
    // fails the other two readers is read here.
    EXPECT_EQ(diff_side_in_workdir(plain, "a.txt"), (DiffSide{"a\n", false, false}));
}

}  // namespace
}  // namespace qm::git
