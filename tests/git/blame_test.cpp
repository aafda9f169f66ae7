// Blame, checked line by line against `git blame --porcelain` on the same repository.
#include "git/blame.hpp"

#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "git_env.hpp"
#include "git_blame.hpp"
#include "git_repo.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/record.hpp"
#include "error_text.hpp"
#include "text.hpp"

namespace qm::git {

// GoogleTest finds PrintTo by argument-dependent lookup, so both overloads stay in qm::git and
// outside the unnamed namespace below. Moved in there, they would no longer be found and a failed
// comparison would print less readable values.
void PrintTo(const BlameLine& b, std::ostream* os) { *os << records::to_json(b); }
void PrintTo(const BlameOrigin& o, std::ostream* os) { *os << o.commit_oid << " " << o.path << ":" << o.line_number; }

namespace {
namespace fs = std::filesystem;
using test::app_error_of;
using test::git_origins;
using test::GitRepo;
using test::ScopedVar;
using test::TempDir;

// `git blame --porcelain` in BlameLine terms.
std::vector<BlameLine> git_blame(const GitRepo& repo, const std::string& rev, const std::string& file) {
    // An empty rev adds no argument, which makes git blame the work tree instead of a commit. The
    // "--" keeps a file name from being read as a revision.
    std::vector<std::string> args{"blame", "--porcelain"};
    if (!rev.empty()) args.push_back(rev);
    args.push_back("--");
    args.push_back(file);
    std::string text = repo.git(args);

    // Porcelain output gives a commit's author and summary only at its first appearance; later
    // lines from it carry just the id. The details are therefore collected per commit and copied
    // to the lines after the parse.
    struct Info {
        std::string name, email, summary;
        std::int64_t time = 0;
    };
    std::map<std::string, Info> commits;
    std::vector<BlameLine> lines;
    std::string current;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        std::string line = text.substr(start, nl - start);
        start = nl + 1;
        auto value = [&](const char* key) { return line.substr(std::string(key).size()); };
        // The tab marks the file's own text and closes a record. The header came before it, so
        // current already names the commit of this line.
        if (line.starts_with("\t")) {
            BlameLine b;
            b.line_number = static_cast<std::uint32_t>(lines.size() + 1);
            b.commit_oid = current;
            b.commit_short_oid = current.substr(0, 8);
            // Only the content goes through utf8::lossy. It matters for latin1.txt, whose byte
            // 0xE9 before the newline is not valid UTF-8.
            b.content = utf8::lossy(line.substr(1));
            lines.push_back(b);
        } else if (line.size() > 41 && line[40] == ' ' && line.find_first_not_of("0123456789abcdef") == 40) {
            // The condition asks for exactly 40 lowercase hex digits and then a space. The id
            // stays current until the next header line.
            current = line.substr(0, 40);
            // The porcelain header gives the final line number as its third field.
            size_t second = line.find(' ', 41);
            // For a header "<id> 7 3 2", the search from index 41 stops at the space after 7, and
            // stoul reads 3 and ignores the rest. Two lines must have been collected by then,
            // which shows that none was lost or counted twice.
            EXPECT_EQ(std::stoul(line.substr(second + 1)), lines.size() + 1);
        } else if (line.starts_with("author ")) {
            commits[current].name = value("author ");
        } else if (line.starts_with("author-mail <")) {
            std::string mail = value("author-mail <");
            // The key already took the "<", so only the closing ">" is cut here.
            commits[current].email = mail.substr(0, mail.size() - 1);
        } else if (line.starts_with("committer-time ")) {
            // The committer's time is taken, not the author's, because that is what
            // BlameLine::timestamp is compared with.
            commits[current].time = std::stoll(value("committer-time "));
        } else if (line.starts_with("summary ")) {
            commits[current].summary = value("summary ");
        }
    }
    for (auto& b : lines) {
        const Info& info = commits[b.commit_oid];
        b.author_name = info.name;
        b.author_email = info.email;
        b.timestamp = info.time;
        b.summary = info.summary;
    }
    return lines;
}

// Builds a small repository of three commits by two authors, with a tag on the second. The
// expected values in the tests are tied to this content, so a change in SetUp means going through
// their line indexes, names and times too.
class Blame : public ::testing::Test {
protected:
    // A commit with its own author and dates; the committer stays the repository's user.
    void commit_as(const std::string& author, std::int64_t author_time, std::int64_t commit_time,
                   const std::string& message) {
        // --date sets the author date alone; the committer date can only come from the
        // environment. "@" marks a count of seconds since the epoch.
        ScopedVar committer_date("GIT_COMMITTER_DATE", "@" + std::to_string(commit_time) + " +0000");
        repo_->git({"add", "-A"});
        repo_->git({"commit", "-q", "--author", author, "--date", "@" + std::to_string(author_time) + " +0000", "-m",
                    message});
    }

    void SetUp() override {
        repo_.emplace(dir_.path() / "blamed");
        GitRepo& r = *repo_;
        r.write("f.txt", "alpha\nbeta\ngamma\ndelta\nepsilon\nzeta\neta\ntheta\n");
        r.write("crlf.txt", "one\r\ntwo\r\nthree\r\n");
        r.write("tail.txt", "first\nlast without newline");
        r.write("empty.txt", "");
        r.write("latin1.txt", "caf\xe9\n");
        // The blank line ends the subject, so the summary to expect is "First lines" without the
        // body.
        commit_as("Ann Author <ann@example.com>", 1700000000, 1700000100, "First lines\n\nwith a body");

        r.write("f.txt", "alpha\nbeta\nGAMMA\ndelta\nepsilon\nzeta\neta\ntheta\niota\nkappa\n");
        r.write("crlf.txt", "one\r\nTWO\r\nthree\r\n");
        commit_as("Bea Other <bea@example.org>", 1700001000, 1700002000, "Second change");
        // An annotated tag is an object of its own, so blaming "v2" has to go through the tag to
        // its commit.
        r.git({"tag", "-a", "-m", "second", "v2"});

        // Moves the first two lines to the end and edits the middle.
        r.write("f.txt", "GAMMA\ndelta\ninserted\nepsilon\nzeta\ntheta\niota\nkappa\nalpha\nbeta\n");
        r.write("tail.txt", "first\nlast changed, still no newline");
        commit_as("Ann Author <ann@example.com>", 1700003000, 1700003000, "Third");
    }

    // Declared before repo_ and so destroyed after it, as the repository lies inside this
    // directory.
    TempDir dir_{"qm-blame"};
    std::optional<GitRepo> repo_;
};

// A missing, empty or blank revision has to mean HEAD, and spaces around a name have to be
// ignored. git itself gets the plain name from git_rev.
TEST_F(Blame, LinesMatchGitBlame) {
    const GitRepo& r = *repo_;
    const struct {
        std::optional<std::string> rev;
        std::string git_rev;
    } revs[] = {{std::nullopt, "HEAD"}, {"", "HEAD"}, {" \n", "HEAD"}, {"HEAD~1", "HEAD~1"}, {"v2", "v2"}, {" HEAD ", "HEAD"}};
    for (const std::string file : {"f.txt", "crlf.txt", "tail.txt", "latin1.txt"}) {
        for (const auto& rev : revs) {
            auto want = git_blame(r, rev.git_rev, file);
            // Without this check, two empty results would count as a match.
            ASSERT_FALSE(want.empty()) << file;
            EXPECT_EQ(blame_file(r.path().string(), file, rev.rev), want) << file << " at " << rev.git_rev;
        }
    }
}

// Fixed values here back up the comparison with git: a mistake shared by the parser above and
// blame_file would still show.
TEST_F(Blame, ValuesComeFromTheLastChangingCommit) {
    const GitRepo& r = *repo_;
    auto lines = blame_file(r.path().string(), "f.txt", "v2");
    ASSERT_EQ(lines.size(), 10u);
    // Lines last changed in one commit share its values; the author is not the committer, and the
    // time is the committer's.
    const BlameLine& gamma = lines[2];
    EXPECT_EQ(gamma.content, "GAMMA");
    EXPECT_EQ(gamma.author_name, "Bea Other");
    EXPECT_EQ(gamma.author_email, "bea@example.org");
    EXPECT_EQ(gamma.timestamp, 1700002000);
    EXPECT_EQ(gamma.summary, "Second change");
    // Index 8 is "iota", appended by the commit that also wrote "GAMMA".
    EXPECT_EQ(lines[8].commit_oid, gamma.commit_oid);
    EXPECT_EQ(lines[0].summary, "First lines");
    // The author time of this commit is 1700000000; the extra 100 seconds show that the
    // committer's time is used.
    EXPECT_EQ(lines[0].timestamp, 1700000100);
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].line_number, i + 1);

    auto crlf = blame_file(r.path().string(), "crlf.txt", std::nullopt);
    ASSERT_EQ(crlf.size(), 3u);
    // Only "\n" ends a line, so the "\r" stays in the content.
    EXPECT_EQ(crlf[1].content, "TWO\r");
    auto tail = blame_file(r.path().string(), "tail.txt", std::nullopt);
    ASSERT_EQ(tail.size(), 2u);
    EXPECT_EQ(tail[1].content, "last changed, still no newline");
    // An empty file is a valid result with no lines, not an error.
    EXPECT_EQ(blame_file(r.path().string(), "empty.txt", std::nullopt), std::vector<BlameLine>{});
}

TEST_F(Blame, OnlyCommittedContentCounts) {
    GitRepo& r = *repo_;
    // crlf.txt differs from HEAD in the index, f.txt only in the work tree, so both places where
    // uncommitted text can sit are covered.
    r.write("crlf.txt", "one\r\nstaged\r\n");
    r.git({"add", "crlf.txt"});
    r.write("f.txt", "uncommitted first\nGAMMA\n");
    // Plain `git blame` shows the working tree's lines as not committed yet; ours stays at HEAD.
    EXPECT_NE(r.git({"blame", "--porcelain", "--", "f.txt"}).find(std::string(40, '0')), std::string::npos);
    for (const std::string file : {"f.txt", "crlf.txt"}) {
        auto lines = blame_file(r.path().string(), file, std::nullopt);
        EXPECT_EQ(lines, git_blame(r, "HEAD", file)) << file;
        for (const auto& line : lines) EXPECT_NE(line.commit_oid, std::string(40, '0'));
    }
}

// git reads a work tree's ".mailmap" without following a link at its name ("unable to open
// mailmap"), wherever the link leads: no name behind it is mapped, in git's blame or ours.
TEST_F(Blame, AMailmapBehindALinkMapsNoName) {
    GitRepo& r = *repo_;
    // The entry would rename Ann if it were read. The file lies outside the repository and is
    // reachable only through the link.
    test::write_file(dir_.path() / "dotfiles" / "mailmap", "Mapped Name <mapped@example.com> <ann@example.com>\n");
    fs::create_symlink(dir_.path() / "dotfiles" / "mailmap", r.path() / ".mailmap");
    const auto want = git_blame(r, "HEAD", "f.txt");
    EXPECT_EQ(blame_file(r.path().string(), "f.txt", std::nullopt), want);
    // The last line is checked to be Ann's, since a line by Bea would look the same with or
    // without the mapping. Ann made both the first and the third commit, so either origin of
    // "beta" names her.
    EXPECT_EQ(want.back().content, "beta");
    EXPECT_EQ(want.back().author_name, "Ann Author");
}

// Error kinds by cause: Git when the file or revision cannot be found in the history, RepoNotFound
// for a directory without a repository, Invalid for a path with a NUL byte.
TEST_F(Blame, Failures) {
    GitRepo& r = *repo_;
    r.write("untracked.txt", "u\n");
    r.write("staged.txt", "s\n");
    r.git({"add", "staged.txt"});
    // Gets a staged file but no commit, so HEAD leads nowhere.
    GitRepo fresh(dir_.path() / "fresh");
    fresh.write("a.txt", "a\n");
    fresh.git({"add", "a.txt"});
    fs::create_directories(dir_.path() / "plain");

    const std::string path = r.path().string();
    // "HEAD:f.txt" exists but names a file's content and not a commit. The last path passes its
    // length of 7, because a plain literal would end at the NUL and become the valid "f.txt".
    const struct {
        std::string repo, file;
        std::optional<std::string> rev;
        ErrorKind kind;
    } cases[] = {
        {path, "untracked.txt", std::nullopt, ErrorKind::Git},
        {path, "staged.txt", std::nullopt, ErrorKind::Git},
        {path, "f.txt", "no-such-rev", ErrorKind::Git},
        {path, "tail.txt", "HEAD:f.txt", ErrorKind::Git},
        {fresh.path().string(), "a.txt", std::nullopt, ErrorKind::Git},
        {(dir_.path() / "plain").string(), "a.txt", std::nullopt, ErrorKind::RepoNotFound},
        {path, std::string("f.txt\0x", 7), std::nullopt, ErrorKind::Invalid},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app_error_of([&] { blame_file(c.repo, c.file, c.rev); }).kind(), c.kind) << c.file;
}

// A history made by git with edits of every kind a line diff can stumble over (blocks moved,
// lines repeated, whitespace changed, "\r\n" endings, a last line without "\n"), renames (with and
// without an edit, on a side branch and on main) and merges (both sides editing, conflicts
// resolved either way), under commit times that are sometimes equal or go backwards. Every file's
// blame is compared with git's at several commits.
class BlameHistory : public ::testing::Test {
protected:
    using Lines = std::vector<std::string>;  // each with its own ending

    // Gives 0 to n - 1; n must not be zero. Each call advances rng_, so adding, dropping or
    // reordering calls changes the history that follows.
    std::uint32_t pick(std::uint32_t n) { return static_cast<std::uint32_t>(rng_() % n); }

    std::string random_line() {
        // Few distinct texts, so that repeated lines are everywhere.
        static const char* texts[] = {"{", "}", "", "return x;", "x = x + 1;", "  indented", "call(a, b);",
                                      "// note", "if (x) {", "else"};
        if (pick(3) == 0) return "unique " + std::to_string(++unique_);
        return texts[pick(std::size(texts))];
    }

    // Keeps the endings, so joining the parts gives the text back. "a\r\nb" becomes "a\r\n" and
    // "b": for the second part no newline is found, and nl is set to the last byte, 3. Empty text
    // gives no lines.
    static Lines split(const std::string& text) {
        Lines lines;
        size_t start = 0;
        while (start < text.size()) {
            size_t nl = text.find('\n', start);
            if (nl == std::string::npos) nl = text.size() - 1;
            lines.push_back(text.substr(start, nl - start + 1));
            start = nl + 1;
        }
        return lines;
    }

    // Binary mode keeps "\r\n" as it is on platforms that would translate it.
    Lines read(const std::string& rel) {
        std::ifstream in(repo_->path() / rel, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return split(ss.str());
    }

    void write(const std::string& rel, const Lines& lines) {
        std::string text;
        for (const auto& l : lines) text += l;
        repo_->write(rel, text);
    }

    std::vector<std::string> tracked() { return test::split(repo_->git({"ls-files"}), '\n'); }

    // One random change of the file's lines.
    void edit(Lines& lines) {
        // New lines follow the ending of the first line, so a "\r\n" file keeps its style.
        const std::string ending = !lines.empty() && lines[0].ends_with("\r\n") ? "\r\n" : "\n";
        auto fresh = [&] { return random_line() + ending; };
        const std::uint32_t n = static_cast<std::uint32_t>(lines.size());
        // Below 8 lines the only edit is an insertion. The other cases rely on this: pick(n - 2)
        // and pick(n - len) need a positive argument.
        switch (n < 8 ? 1 : pick(8)) {
            case 0: lines[pick(n)] = fresh(); break;
            case 1: {
                const std::uint32_t at = pick(n + 1), count = 1 + pick(4);
                for (std::uint32_t i = 0; i < count; ++i) lines.insert(lines.begin() + at, fresh());
                break;
            }
            case 2: {
                const std::uint32_t at = pick(n - 2);
                // Removes one or two lines but not the last. With n = 8, at is 5 at most and the
                // erased range ends before index 7.
                lines.erase(lines.begin() + at, lines.begin() + at + 1 + pick(2));
                break;
            }
            case 3: {  // a block moved
                // The block has 2 to 4 lines and stops short of the last one: with n = 8 and len =
                // 4, from is at most 3.
                const std::uint32_t len = 2 + pick(3), from = pick(n - len);
                Lines block(lines.begin() + from, lines.begin() + from + len);
                lines.erase(lines.begin() + from, lines.begin() + from + len);
                // Picked after the erase, from the shortened size. It can equal from, which leaves
                // the file unchanged.
                const std::uint32_t to = pick(static_cast<std::uint32_t>(lines.size()) + 1);
                lines.insert(lines.begin() + to, block.begin(), block.end());
                break;
            }
            case 4: {  // a line repeated next to itself
                const std::uint32_t at = pick(n);
                std::string copy = lines[at];
                // The copy goes before the original, so a copied last line without a newline needs
                // an ending or the two would run together.
                if (!copy.ends_with('\n')) copy += ending;
                lines.insert(lines.begin() + at, copy);
                break;
            }
            case 5: {  // whitespace only
                std::string& l = lines[pick(n)];
                // Index just after the text, so a space never lands between "\r" and "\n". For a
                // blank line nothing is found, and npos + 1 wraps to 0.
                const size_t body = l.find_last_not_of("\r\n") + 1;
                l.insert(pick(2) ? body : 0, pick(2) ? " " : "\t");
                break;
            }
            case 6: {  // the last line loses or gets its "\n"
                std::string& last = lines.back();
                // Takes off "\r\n" as a whole. A blank last line becomes an empty string and
                // disappears when the file is written.
                if (last.ends_with('\n')) last.erase(last.find_last_not_of("\r\n") + 1);
                else last += ending;
                break;
            }
            default: {  // a line moved to the other end of the file
                std::string l = lines[pick(n - 1)];
                // Searches by value, so among equal lines the first is removed, which need not be
                // the one picked.
                lines.erase(std::find(lines.begin(), lines.end(), l));
                // The line goes to the front or just before the last line, so a last line without
                // a newline stays last.
                if (pick(2)) lines.insert(lines.begin(), l);
                else lines.insert(lines.end() - 1, l);
                break;
            }
        }
    }

    // The file is written before the next round reads, so picking the same file twice adds the
    // second changes to the first.
    void edit_some() {
        std::vector<std::string> files = tracked();
        for (std::uint32_t k = 1 + pick(2); k > 0; --k) {
            const std::string file = files[pick(static_cast<std::uint32_t>(files.size()))];
            Lines lines = read(file);
            for (std::uint32_t e = 1 + pick(3); e > 0; --e) edit(lines);
            write(file, lines);
        }
    }

    void rename_one(bool with_edit) {
        std::vector<std::string> files = tracked();
        const std::string file = files[pick(static_cast<std::uint32_t>(files.size()))];
        // The counter makes the new name unique, as in "src/file1.txt" to "moved/r12_file1.txt".
        // Without it, two files could meet at one name.
        const std::string to = (pick(2) ? "moved/" : "") + std::string("r") + std::to_string(++unique_) + "_" +
                               file.substr(file.rfind('/') + 1);
        fs::create_directories(repo_->path() / "moved");
        repo_->git({"mv", file, to});
        if (with_edit) {
            Lines lines = read(to);
            // git recognises an edited rename by similarity. One edit can change too much of a
            // very short file, so those are only moved.
            if (lines.size() > 10) {
                edit(lines);
                write(to, lines);
            }
        }
        ++renames_;
    }

    void commit(const std::string& message) {
        // Mostly forward, sometimes the same second, now and then back in time.
        const std::uint32_t r = pick(10);
        // One commit in ten repeats the previous time and one goes back 500 seconds, more than
        // eight normal steps, so a commit can be older than its parent.
        clock_ += r == 0 ? 0 : r == 1 ? -500 : 60;
        const std::string date = "@" + std::to_string(clock_) + " +0000";
        ScopedVar committer("GIT_COMMITTER_DATE", date), author("GIT_AUTHOR_DATE", date);
        repo_->git({"add", "-A"});
        // Edits can cancel out, for example a block moved to where it was; without --allow-empty
        // that commit would fail.
        repo_->git({"commit", "-q", "--allow-empty", "-m", message});
    }

    void merge(const std::string& branch) {
        const std::string date = "@" + std::to_string(clock_ += 60) + " +0000";
        ScopedVar committer("GIT_COMMITTER_DATE", date), author("GIT_AUTHOR_DATE", date);
        const std::vector<std::string> how[] = {{}, {"-X", "ours"}, {"-X", "theirs"}};
        // main may have no commits of its own since the branch began. --no-ff still makes a merge
        // commit then, where git would otherwise just move main forward.
        std::vector<std::string> args{"merge", "-q", "--no-ff", "--no-edit"};
        const auto& extra = how[pick(3)];
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(branch);
        // git_result is used because a nonzero exit is an expected outcome here.
        if (repo_->git_result(args).exit_code != 0) {
            // A conflict: its markers are committed as they are.
            repo_->git({"add", "-A"});
            // Finishes the merge in progress with the message git prepared, so the commit still
            // gets both parents.
            repo_->git({"commit", "-q", "--no-edit"});
        }
        ++merges_;
    }

    void SetUp() override {
        repo_.emplace(dir_.path() / "history");
        // Eight files of 25 to 46 lines; number 3 uses "\r\n", number 5 lacks the final newline,
        // and odd numbers go under src/.
        for (int f = 0; f < 8; ++f) {
            const std::string ending = f == 3 ? "\r\n" : "\n";
            Lines lines;
            for (int i = 0; i < 25 + f * 3; ++i) lines.push_back(random_line() + ending);
            if (f == 5) lines.back().pop_back();  // no final newline
            write((f % 2 ? "src/" : "") + std::string("file") + std::to_string(f) + ".txt", lines);
        }
        // Large enough for the diff to cut a common tail of whole kilobytes first.
        Lines large;
        for (int i = 0; i < 400; ++i) large.push_back(random_line() + "\n");
        write("large.txt", large);
        commit("start");
        for (int step = 0; step < 70; ++step) {
            // Out of 14 values, two make a side branch and merge it, two rename, one adds a file
            // and nine edit.
            const std::uint32_t r = pick(14);
            if (r < 2) {
                const std::string branch = "side" + std::to_string(step);
                repo_->git({"checkout", "-q", "-b", branch});
                for (std::uint32_t k = 1 + pick(3); k > 0; --k) {
                    if (pick(3) == 0) rename_one(pick(2));
                    else edit_some();
                    commit("on " + branch);
                }
                repo_->git({"checkout", "-q", "main"});
                for (std::uint32_t k = pick(3); k > 0; --k) {
                    edit_some();
                    commit("main beside " + branch);
                }
                merge(branch);
            } else if (r < 4) {
                // 2 is a pure rename, 3 a rename with an edit in the same commit.
                rename_one(r == 3);
                commit("rename");
            } else if (r == 4) {
                // Two lines only, so the first edits of such a file are insertions.
                write("new" + std::to_string(step) + ".txt", {random_line() + "\n", random_line() + "\n"});
                commit("add");
            } else {
                edit_some();
                commit("edit");
            }
        }
    }

    TempDir dir_{"qm-blame-history"};
    std::optional<GitRepo> repo_;
    // A fixed seed, so that a failure comes back on the next run.
    std::mt19937 rng_{20261218};
    std::int64_t clock_ = 1700000000;
    // Shared by line texts and file names, and only ever counted up, so no number is used twice.
    int unique_ = 0;
    int renames_ = 0, merges_ = 0;
};

TEST_F(BlameHistory, EveryLineMatchesGit) {
    // Guards against a history too tame to test anything. A new seed or a changed order of pick
    // calls can make these counts fall short.
    ASSERT_GE(renames_, 4);
    ASSERT_GE(merges_, 4);
    const std::string path = repo_->path().string();
    // Two commits back, the second parent of the last merge, and a merge itself.
    std::vector<std::string> revs{"HEAD", "HEAD~2"};
    const std::string last_merge = repo_->git({"rev-list", "-1", "--merges", "HEAD"});
    // Cuts the output to the 40 digits of the id, without the newline after it.
    revs.push_back(last_merge.substr(0, 40));
    revs.push_back(last_merge.substr(0, 40) + "^2");
    std::size_t compared = 0;
    for (const std::string& rev : revs) {
        // Lists the files as that revision had them, since renames give the same file other names
        // at other commits.
        for (const std::string& file : test::split(repo_->git({"ls-tree", "-r", "--name-only", rev}), '\n')) {
            const auto want = git_origins(*repo_, rev, file);
            const auto got = blame_origins(path, file, rev);
            // Must stop the test on a mismatch, because the loop below indexes got by the length
            // of want.
            ASSERT_EQ(got.size(), want.size()) << file << " at " << rev;
            for (size_t i = 0; i < want.size(); ++i) {
                EXPECT_EQ(got[i], want[i]) << file << " at " << rev << ", line " << i + 1;
            }
            compared += want.size();
        }
    }
    // Makes sure that the loops really compared lines and did not pass over empty lists.
    EXPECT_GT(compared, 500u);
}

// A line added to a long run of equal lines: which of them counts as the new one depends on how the
// diff is prepared (a common tail of whole kilobytes is cut first, as git does), and on the indent
// heuristic. Each case is one commit after another, every one compared with git.
TEST(BlameAlignment, EqualLinesFollowGit) {
    TempDir dir("qm-blame-align");
    GitRepo repo(dir.path() / "align");
    std::string unique;
    for (int i = 0; i < 60; ++i) unique += "unique line " + std::to_string(i) + "\n";
    auto run = [](const std::string& line, int n) {
        std::string text;
        for (int i = 0; i < n; ++i) text += line;
        return text;
    };
    // The first row ends in 1200 bytes of "x\n", so its first step has a common tail of over a
    // kilobyte. In the third row "tail" gains a newline, so the first two versions differ in their
    // last byte and share no tail.
    const std::vector<std::string> versions[] = {
        {unique + run("x\n", 600), unique + run("x\n", 601), unique + run("x\n", 599) + "end\n"},
        {run("  }\n", 300) + unique, run("  }\n", 150) + "\n" + run("  }\n", 151) + unique, run("  }\n", 290) + unique},
        {unique + run("\n", 700) + "tail", unique + run("\n", 702) + "tail\n", unique + run("\r\n", 702) + "tail\n"},
    };
    int n = 0;
    for (const auto& steps : versions) {
        // One file per row keeps the histories apart.
        const std::string file = "f" + std::to_string(n++) + ".txt";
        for (const std::string& text : steps) {
            repo.commit_file(file, text, "step");
            // Compared after each commit, while HEAD is still that step.
            EXPECT_EQ(blame_origins(repo.path().string(), file, std::nullopt), git_origins(repo, "HEAD", file)) << file;
        }
    }
}

}  // namespace
}  // namespace qm::git
