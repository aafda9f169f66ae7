#include "git/history_index.hpp"

#include <git2.h>

#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include <fmt/format.h>

#include "core/platform/work_ticks.hpp"
#include "git/commit_graph_file.hpp"
#include "git/libgit2.hpp"
#include "git_numstat.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"

namespace fs = std::filesystem;
using qm::git::HistoryReader;
using qm::git::TreeChange;
using qm::test::GitRepo;
using qm::test::TempEnv;
using qm::test::CommandResult;
using qm::test::run_command;

namespace {

// A history that walks through the shapes a tree comparison can get wrong: deep folders with
// untouched siblings, a file that becomes a folder and back, a mode change, a symbolic link that
// replaces a file, a submodule entry, binary and text edits, a missing final line break.
struct ShapedHistory {
    TempEnv env;
    GitRepo repo{env.root() / "r"};
    std::vector<std::string> commits;

    void step(const std::string& message) {
        repo.git({"add", "-A"});
        repo.git({"commit", "-q", "--allow-empty", "-m", message});
        commits.push_back(repo.git({"rev-parse", "HEAD"}).substr(0, 40));
    }

    ShapedHistory() {
        for (int i = 0; i < 30; ++i) repo.write("keep/deep/f" + std::to_string(i) + ".txt", "line\n" + std::to_string(i) + "\n");
        repo.write("a/b/c/leaf.txt", "1\n2\n3\n");
        repo.write("x", "i am a file\n");
        repo.write("mode.sh", "echo hi\n");
        repo.write("tail.txt", "no newline at the end");
        step("root");

        repo.write("a/b/c/leaf.txt", "1\ntwo\n3\n4\n");
        repo.write("a/b/new.txt", "fresh\n");
        fs::remove(env.root() / "r" / "x");
        repo.write("x/inside.txt", "now a folder\n");
        repo.git({"update-index", "--chmod=+x", "mode.sh"});
        repo.git({"commit", "-q", "-m", "chmod staged"});
        commits.push_back(repo.git({"rev-parse", "HEAD"}).substr(0, 40));
        step("file becomes folder");

        repo.write("tail.txt", "no newline at the end\n");
        fs::remove_all(env.root() / "r" / "x");
        repo.write("x", "a file again\n");
        fs::remove(env.root() / "r" / "mode.sh");
        fs::create_symlink("a/b/new.txt", env.root() / "r" / "mode.sh");
        repo.write("bin.dat", std::string("\x00\x01\x02 binary", 10));
        step("link replaces file, binary");

        const std::string other = commits.front();
        repo.git({"update-index", "--add", "--cacheinfo", "160000," + other + ",vendor/sub"});
        repo.git({"commit", "-q", "-m", "submodule entry"});
        commits.push_back(repo.git({"rev-parse", "HEAD"}).substr(0, 40));
        repo.git({"update-index", "--cacheinfo", "160000," + commits[1] + ",vendor/sub"});
        repo.write("bin.dat", std::string("\x00\x03 other", 8));
        repo.write("a/b/c/leaf.txt", "1\ntwo\n");
        step("submodule moves, binary changes");

        fs::remove_all(env.root() / "r" / "a");
        step("folder deleted");
    }
};

// The paths libgit2's own tree-to-tree diff reports (no rename detection).
std::set<std::string> libgit2_paths(const fs::path& repo_path, const std::string& old_rev, const std::string& new_rev) {
    qm::git::Repository repo = qm::git::open_repo(repo_path.string());
    auto tree_of = [&](const std::string& rev) {
        qm::git::Object obj;
        qm::git::check(git_revparse_single(qm::git::out(obj), repo.get(), (rev + "^{tree}").c_str()));
        return obj;
    };
    qm::git::Object a = tree_of(old_rev), b = tree_of(new_rev);
    qm::git::Diff diff;
    qm::git::check(git_diff_tree_to_tree(qm::git::out(diff), repo.get(), reinterpret_cast<git_tree*>(a.get()),
                                         reinterpret_cast<git_tree*>(b.get()), nullptr));
    std::set<std::string> paths;
    for (std::size_t i = 0; i < git_diff_num_deltas(diff.get()); ++i) {
        const git_diff_delta* d = git_diff_get_delta(diff.get(), i);
        paths.insert(d->status == GIT_DELTA_DELETED ? d->old_file.path : d->new_file.path);
    }
    return paths;
}

}  // namespace

TEST(HistoryIndex, TreeComparisonFindsWhatLibgit2DiffFinds) {
    ShapedHistory h;
    for (std::size_t i = 1; i < h.commits.size(); ++i) {
        std::set<std::string> ours;
        for (const TreeChange& c : qm::git::compare_revisions(h.repo.path().string(), h.commits[i - 1], h.commits[i]))
            ours.insert(c.path);
        EXPECT_EQ(ours, libgit2_paths(h.repo.path(), h.commits[i - 1], h.commits[i])) << "commit " << i;
    }
    // The untouched folder of thirty files never shows.
    for (const TreeChange& c : qm::git::compare_revisions(h.repo.path().string(), h.commits[0], h.commits.back()))
        EXPECT_FALSE(c.path.starts_with("keep/")) << c.path;
}

TEST(HistoryIndex, TreeChangesSayWhatHappenedToEachPath) {
    ShapedHistory h;
    auto changes = qm::git::compare_revisions(h.repo.path().string(), h.commits[0], h.commits[2]);
    auto kind_of = [&](const std::string& path) {
        for (const auto& c : changes)
            if (c.path == path) return static_cast<int>(c.kind);
        return -1;
    };
    EXPECT_EQ(kind_of("x"), static_cast<int>(TreeChange::Kind::deleted));
    EXPECT_EQ(kind_of("x/inside.txt"), static_cast<int>(TreeChange::Kind::added));
    EXPECT_EQ(kind_of("a/b/c/leaf.txt"), static_cast<int>(TreeChange::Kind::modified));
    for (const auto& c : changes) {
        if (c.path != "mode.sh") continue;
        EXPECT_EQ(c.old_mode, 0100644u);
        EXPECT_EQ(c.new_mode, 0100755u);
        EXPECT_EQ(c.old_oid, c.new_oid);
    }
    // From nothing: every file of the tree is added.
    EXPECT_EQ(qm::git::compare_revisions(h.repo.path().string(), "", h.commits[0]).size(), 34u);
}

TEST(HistoryIndex, LineCountsEqualGitNumstat) {
    ShapedHistory h;
    const auto expected = qm::test::git_numstat(h.repo);
    const HistoryReader reader = HistoryReader::open(h.repo.path().string());
    ASSERT_EQ(expected.size(), h.commits.size());
    for (const auto& oid : h.commits) {
        qm::test::LineCounts ours;
        for (const auto& f : reader.line_counts(reader.tree_changes(oid))) ours[f.path] = {f.additions, f.deletions};
        EXPECT_EQ(ours, expected.at(oid)) << oid;
    }
}

// A reader numbers each file's lines in a table of that file's own, starts a table afresh once it
// has grown long, and lets the tables of the files diffed longest ago go: a file of more lines
// than a table keeps, more files than the reader keeps tables for, and one blob under two paths
// count as git counts them, read newest first as an index reads them.
TEST(HistoryIndex, LineCountsEqualGitNumstatAcrossTablesStartedAfreshAndGone) {
    TempEnv env;
    GitRepo repo(env.root() / "r");
    std::string big;
    for (int k = 0; k < 20000; ++k) big += fmt::format("line {}\n", k);
    std::string stream;
    auto file = [&](const std::string& path, const std::string& body) {
        stream += fmt::format("M 644 inline {}\ndata {}\n{}\n", path, body.size(), body);
    };
    for (int i = 0; i < 60; ++i) {
        const std::string message = fmt::format("change {}\n", i);
        stream += fmt::format("commit refs/heads/main\ncommitter A <a@example.com> {} +0000\ndata {}\n{}", 1'700'000'000 + i,
                              message.size(), message);
        for (int k = 0; k < 5; ++k) {
            const std::size_t at = big.find(fmt::format("line {}\n", (i * 337 + k * 41) % 20000));
            if (at != std::string::npos) big.insert(at, fmt::format("new {} {}\nline {}\n", i, k, i));
        }
        file("big.txt", big);
        for (int j = 0; j < 6; ++j) {
            const int n = (i * 6 + j) % 200;
            std::string body;
            for (int k = 0; k < 8; ++k) body += fmt::format("p{} {} {}\n", n, k, (k == i % 8) ? i : 0);
            file(fmt::format("p/{}.txt", n), body);
            if (n % 50 == 0) file("copy.txt", body);  // the same blob under a second path
        }
    }
    const CommandResult made = run_command({"git", "fast-import", "--quiet"}, repo.path(), stream);
    ASSERT_EQ(made.exit_code, 0) << made.err;
    const auto expected = qm::test::git_numstat(repo, "main");
    const HistoryReader reader = HistoryReader::open(repo.path().string());
    int compared = 0;
    reader.walk(repo.git({"rev-parse", "main"}).substr(0, 40), std::nullopt, std::nullopt, [&](const std::string& oid) {
        qm::test::LineCounts ours;
        for (const auto& f : reader.line_counts(reader.tree_changes(oid))) ours[f.path] = {f.additions, f.deletions};
        EXPECT_EQ(ours, expected.at(oid)) << oid;
        ++compared;
        return qm::git::WalkControl::next;
    });
    EXPECT_EQ(compared, 60);
}

// Reading and diffing one commit that changes a large file is one long step of an index: it counts
// as work as it goes (at least once per 4 MiB or per 65536 lines of the two versions, whichever
// comes first), not once at its end, so a helper busy with it stays alive. The versions are
// packed whole, neither a delta of the other.
TEST(HistoryIndex, ALargeFilesVersionsCountAsWorkAsTheyAreRead) {
    const auto short_lines = [](int version) {
        std::string t;
        for (int k = 0; k < 1'500'000; ++k) t += fmt::format("l{:07d}\n", k % 7 == 0 ? k + version : k);
        return t;
    };
    const auto long_lines = [](int version) {
        std::string t;
        for (int k = 0; k < 24; ++k) t.append(std::size_t{1} << 20, char('a' + (k + version) % 26)).push_back('\n');
        return t;
    };
    const struct {
        const char* shape;
        std::function<std::string(int version)> text;
    } cases[] = {
        {"a million and a half short lines, every seventh changed", short_lines},
        {"a few lines of a megabyte", long_lines},
    };
    for (const auto& c : cases) {
        TempEnv env;
        GitRepo repo(env.root() / "r");
        const std::string a = c.text(0), b = c.text(1);
        std::string stream;
        for (const std::string* body : {&a, &b})
            stream += fmt::format("commit refs/heads/main\ncommitter A <a@example.com> 1700000000 +0000\ndata 2\nc\n"
                                  "M 644 inline big.txt\ndata {}\n{}\n",
                                  body->size(), *body);
        // Past the threshold no version is made a delta; a few objects are left loose but for
        // the unpack limit.
        const auto made = run_command(
            {"git", "-c", "fastimport.unpackLimit=0", "fast-import", "--quiet", "--big-file-threshold=1m"}, repo.path(), stream);
        ASSERT_EQ(made.exit_code, 0) << made.err;
        ASSERT_FALSE(fs::is_empty(repo.path() / ".git" / "objects" / "pack")) << c.shape;
        const HistoryReader reader = HistoryReader::open(repo.path().string());
        const std::string head = *reader.head_commit();
        const std::uint64_t before = qm::platform::work_ticks();
        const auto counts = reader.line_counts(reader.tree_changes(head));
        const std::uint64_t ticks = qm::platform::work_ticks() - before;
        ASSERT_EQ(counts.size(), 1u) << c.shape;
        EXPECT_GT(counts[0].additions, 0) << c.shape;
        const auto lines = static_cast<std::uint64_t>(std::ranges::count(a, '\n') + std::ranges::count(b, '\n'));
        EXPECT_GE(ticks, std::max<std::uint64_t>((a.size() + b.size()) >> 22, lines >> 16)) << c.shape;
    }
}

// Whether a file counts as binary is git's to say, by its attributes first: "binary" and "-diff"
// make a text file binary, "diff" makes a file with NUL bytes text, a diff driver's "binary"
// setting decides for its files, a symbolic link is never looked up; and the attributes are the
// working tree's (an edit there after the commits counts, as it does for git).
TEST(HistoryIndex, BinaryAsTheAttributesSayAsGitNumstatCounts) {
    TempEnv env;
    GitRepo repo{env.root() / "r"};
    const std::string nul_text = std::string("text\n\0with a NUL\n", 18);
    repo.write(".gitattributes", "*.dat binary\n*.raw -diff\n*.txt diff\n*.cfg diff=settings\nlink* binary\n");
    repo.git({"config", "diff.settings.binary", "true"});
    repo.write("plain.dat", "looks like text\n");
    repo.write("flagged.raw", "looks like text\n");
    repo.write("nul.txt", nul_text);
    repo.write("app.cfg", "key = value\n");
    repo.write("other.bin", nul_text);
    repo.write("notes.md", "one\n");
    fs::create_symlink("notes.md", env.root() / "r" / "link-to-notes");
    repo.git({"add", "-A"});
    repo.git({"commit", "-q", "-m", "first"});
    for (const char* f : {"plain.dat", "flagged.raw", "app.cfg", "notes.md"}) repo.write(f, std::string("changed ") + f + "\n");
    repo.write("nul.txt", nul_text + "more\n");
    repo.write("other.bin", nul_text + "more\n");
    fs::remove(env.root() / "r" / "link-to-notes");
    fs::create_symlink("plain.dat", env.root() / "r" / "link-to-notes");
    repo.git({"add", "-A"});
    repo.git({"commit", "-q", "-m", "second"});
    // Told after the fact, in the working tree only: git's count follows it.
    repo.write(".gitattributes", "*.dat binary\n*.raw -diff\n*.txt diff\n*.cfg diff=settings\n*.md -diff\n");

    const auto expected = qm::test::git_numstat(repo);
    const HistoryReader reader = HistoryReader::open(repo.path().string());
    for (const auto& [oid, counts] : expected) {
        qm::test::LineCounts ours;
        for (const auto& f : reader.line_counts(reader.tree_changes(oid))) ours[f.path] = {f.additions, f.deletions};
        EXPECT_EQ(ours, counts) << oid;
    }
    const std::string second = repo.git({"rev-parse", "HEAD"}).substr(0, 40);
    const qm::test::LineCounts& last = expected.at(second);
    EXPECT_TRUE(last.contains("nul.txt"));
    EXPECT_TRUE(last.contains("link-to-notes"));
    for (const char* f : {"plain.dat", "flagged.raw", "app.cfg", "notes.md", "other.bin"}) EXPECT_FALSE(last.contains(f)) << f;
}

TEST(HistoryIndex, WalkHidesTheMarkAndReadsTags) {
    TempEnv env;
    GitRepo repo(env.root() / "r");
    const std::string first = repo.commit_file("a.txt", "1\n", "one");
    repo.git({"tag", "-a", "v1", "-m", "release"});
    const std::string second = repo.commit_file("a.txt", "2\n", "two");
    const std::string tree = repo.git({"rev-parse", "HEAD^{tree}"}).substr(0, 40);
    repo.git({"tag", "tree-tag", tree});
    repo.git({"tag", "light", second});
    repo.git({"symbolic-ref", "refs/tags/alias", "refs/tags/v1"});
    const HistoryReader reader = HistoryReader::open(repo.path().string());
    ASSERT_EQ(reader.head_commit(), second);
    EXPECT_TRUE(reader.descends_from(second, first));
    EXPECT_FALSE(reader.descends_from(first, second));
    std::vector<std::string> walked;
    reader.walk(second, first, std::nullopt, [&](const std::string& oid) {
        walked.push_back(oid);
        return qm::git::WalkControl::next;
    });
    EXPECT_EQ(walked, std::vector<std::string>{second});
    // A mark the database does not hold hides nothing.
    walked.clear();
    reader.walk(second, std::string(40, 'e'), std::nullopt, [&](const std::string& oid) {
        walked.push_back(oid);
        return qm::git::WalkControl::next;
    });
    EXPECT_EQ(walked.size(), 2u);
    auto tags = reader.tags();
    // The tag of a tree leads to no commit, and a symbolic reference is no tag of its own.
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0].name, "light");
    EXPECT_EQ(tags[0].target_oid, second);
    EXPECT_EQ(tags[0].tagger_time, std::nullopt);
    EXPECT_EQ(tags[1].name, "v1");
    EXPECT_EQ(tags[1].target_oid, first);
    EXPECT_EQ(tags[1].time, reader.header(first)->time);
    EXPECT_EQ(tags[1].tagger_time, std::stoll(repo.git({"for-each-ref", "--format=%(taggerdate:unix)", "refs/tags/v1"})));
}

// A commit's header and changes are read past the library where its text has the usual shape,
// and by the library otherwise: either way they are what the library reads. Texts of both kinds:
// extra header lines (an encoding, a signature on continued lines), a message after blank lines
// or holding a NUL byte, names with spaces around them, a time that is not plain digits, no
// e-mail, a parent that is not there (a shallow edge).
TEST(HistoryIndex, CommitHeadersReadAsTheLibraryReadsThem) {
    TempEnv env;
    GitRepo repo(env.root() / "r");
    const std::string base = repo.commit_file("a.txt", "1\n2\n", "base");
    const std::string tree = repo.git({"rev-parse", "HEAD^{tree}"}).substr(0, 40);
    repo.write("a.txt", "1\ntwo\n3\n");
    repo.git({"add", "a.txt"});
    const std::string tree2 = repo.git({"write-tree"}).substr(0, 40);
    const std::string p = "parent " + base + "\n";
    const std::string who = "A U Thor <a@example.com> 1700000000 +0100\n";
    const std::vector<std::string> texts = {
        "tree " + tree2 + "\n" + p + "author " + who + "committer " + who + "\nplain message\n",
        "tree " + tree2 + "\n" + p + "author " + who + "committer " + who + "encoding ISO-8859-1\n" +
            "gpgsig -----BEGIN-----\n line two\n -----END-----\n\n\n\nafter blank lines\n",
        "tree " + tree2 + "\n" + p + "author   Spaced  Name   <  sp@example.com >  1700000001 +0000\ncommitter " + who +
            "\nmessage" + std::string(1, '\0') + " after a NUL\n",
        "tree " + tree2 + "\n" + p + "author " + who + "committer C <c@example.com> 17e5 +0000\n\nodd time\n",
        "tree " + tree2 + "\n" + p + "author no email here 1700000000 +0000\ncommitter " + who + "\nno email\n",
        "tree " + tree2 + "\nparent " + std::string(40, 'd') + "\nauthor " + who + "committer " + who + "\nshallow edge\n",
        "tree " + tree + "\nauthor " + who + "committer " + who + "no blank line",
    };
    std::vector<std::string> ids;
    for (const std::string& text : texts) {
        const auto made = qm::test::run_command({"git", "hash-object", "-t", "commit", "-w", "--literally", "--stdin"},
                                                repo.path(), text);
        ASSERT_EQ(made.exit_code, 0) << made.err;
        ids.push_back(made.out.substr(0, 40));
    }
    qm::git::Repository lib = qm::git::open_repo(repo.path().string());
    const HistoryReader reader = HistoryReader::open(repo.path().string());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        git_oid id;
        ASSERT_TRUE(qm::git::parse_oid_hex(ids[i], id));
        qm::git::Commit commit;
        const auto header = reader.header(ids[i]);
        if (git_commit_lookup(qm::git::out(commit), lib.get(), &id) != 0) {
            EXPECT_FALSE(header) << i;
            continue;
        }
        ASSERT_TRUE(header) << i;
        // The author as git log shows it, spaces around the name and address kept.
        // (rev-list without a walk: a missing parent stops git log and show.)
        std::string shown = repo.git({"rev-list", "--no-walk", "--format=%an%x1f%ae", ids[i]});
        shown.erase(0, shown.find('\n') + 1);  // "commit ID"
        const std::size_t sep = shown.find('\x1f');
        ASSERT_NE(sep, std::string::npos) << i;
        EXPECT_EQ(header->author_name, shown.substr(0, sep)) << i;
        EXPECT_EQ(header->author_email, shown.substr(sep + 1, shown.find_last_not_of('\n') - sep)) << i;
        EXPECT_EQ(header->message, qm::git::utf8_text(git_commit_message(commit.get()))) << i;
        EXPECT_EQ(header->time, git_commit_time(commit.get())) << i;
        EXPECT_EQ(header->parent_count, git_commit_parentcount(commit.get())) << i;
    }
    // The changes: against the parent where it is there, against nothing at the shallow edge.
    const auto paths = [&](const std::string& oid) {
        std::vector<std::string> out;
        for (const auto& c : reader.tree_changes(oid)) out.push_back(c.path + ":" + std::to_string(static_cast<int>(c.kind)));
        return out;
    };
    EXPECT_EQ(paths(ids[0]), std::vector<std::string>{"a.txt:2"});
    EXPECT_EQ(paths(ids[5]), std::vector<std::string>{"a.txt:0"});
    EXPECT_EQ(reader.line_counts(reader.tree_changes(ids[0])), (std::vector<qm::git::FileLineCounts>{{"a.txt", 2, 1}}));
}

namespace {

// A tangled history made by fast-import on main: merges of two and three parents, a second root,
// committer times that go back and forth along each line of history and, with `ties`, many
// commits of one second. The last commit merges every line still open, so HEAD reaches them all.
void tangled_history(const GitRepo& repo, int count, bool ties, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::set<int> open;  // commits no other has as a parent yet
    std::set<std::int64_t> used;
    std::string stream;
    auto commit = [&](int mark, const std::vector<int>& parents) {
        std::int64_t time = 1'600'000'000 + static_cast<std::int64_t>(random() % (ties ? 40 : 1'000'000)) * 100;
        while (!ties && !used.insert(time).second) ++time;
        if (parents.empty()) stream += "reset refs/heads/main\n";
        stream += fmt::format("commit refs/heads/main\nmark :{}\ncommitter C <c@example.com> {} +0000\ndata 2\nc\n", mark, time);
        for (std::size_t i = 0; i < parents.size(); ++i) stream += fmt::format("{} :{}\n", i == 0 ? "from" : "merge", parents[i]);
        stream += fmt::format("M 644 inline f{}\ndata 2\n{}\n\n", mark % 7, mark % 10);
        for (int p : parents) open.erase(p);
        open.insert(mark);
    };
    for (int mark = 1; mark < count; ++mark) {
        std::vector<int> parents;
        const unsigned shape = random() % 20;
        if (mark > 1 && shape != 0) {
            const int width = shape < 15 ? 1 : shape < 19 ? 2 : 3;
            while (static_cast<int>(parents.size()) < std::min(width, mark - 1)) {
                // Mostly recent commits, sometimes an old one.
                const int back = shape % 3 == 0 ? static_cast<int>(random() % (mark - 1)) : static_cast<int>(random() % std::min(mark - 1, 6));
                const int p = mark - 1 - back;
                if (std::find(parents.begin(), parents.end(), p) == parents.end()) parents.push_back(p);
            }
        }
        commit(mark, parents);
    }
    commit(count, std::vector<int>(open.rbegin(), open.rend()));
    const auto made = run_command({"git", "fast-import", "--quiet"}, repo.path(), stream);
    if (made.exit_code != 0) throw std::runtime_error("fast-import: " + made.err);
}

struct Timed {
    std::string oid;
    std::int64_t time;
    bool operator==(const Timed&) const = default;
};

std::vector<Timed> timed_walk(const HistoryReader& reader, const std::string& head, std::uint32_t limit, qm::git::WalkOrder order,
                              std::optional<std::int64_t> since) {
    std::vector<Timed> seen;
    reader.walk_times(head, limit, order, [&](const std::string& oid, std::int64_t time) {
        seen.push_back({oid, time});
        return qm::git::WalkControl::next;
    }, since);
    return seen;
}

}  // namespace

// The walks by time and in the library's own order hand out exactly what the library's walker
// does, on histories whose dates go against their lines of history, with and without many equal
// times, read from the commits, from a commit-graph file with corrected dates, and from one that
// misses the newest commits. A window leaves out the older commits without changing the others.
TEST(HistoryIndex, TimedWalksGiveTheLibrarysOrders) {
    for (const bool ties : {false, true}) {
        TempEnv env;
        GitRepo made(env.root() / "made");
        tangled_history(made, 400, ties, ties ? 7u : 11u);
        for (const char* graph : {"none", "whole", "older"}) {
            // A clone of its own each: what one walk read is not read again for the next.
            const fs::path at = env.root() / graph;
            ASSERT_EQ(run_command({"git", "clone", "-q", "--local", made.path().string(), at.string()}, env.root()).exit_code, 0);
            const GitRepo repo(at);
            if (std::string_view(graph) != "none") repo.git({"commit-graph", "write", "--reachable"});
            if (std::string_view(graph) == "older") {
                for (int i = 0; i < 5; ++i) {
                    qm::test::CommitDates dates(fmt::format("@{} +0000", 1'600'000'000 + (i % 2 == 0 ? 4'000'000 : 100) + i));
                    repo.git({"commit", "-q", "--allow-empty", "-m", fmt::format("after the graph {}", i)});
                }
            }
            const HistoryReader reader = HistoryReader::open(repo.path().string());
            const std::string head = *reader.head_commit();
            {
                qm::git::Repository lib = qm::git::open_repo(repo.path().string());
                const auto file = qm::git::CommitGraphFile::open(lib.get());
                ASSERT_EQ(file != nullptr, std::string_view(graph) != "none");
                if (file) ASSERT_TRUE(file->has_corrected_dates());
            }
            for (const auto order : {qm::git::WalkOrder::library_default, qm::git::WalkOrder::newest_first}) {
                // The library's own walker, asked directly: unsorted, or sorted by time.
                std::vector<std::string> library;
                {
                    qm::git::Repository lib = qm::git::open_repo(repo.path().string());
                    git_revwalk* walk = nullptr;
                    ASSERT_EQ(git_revwalk_new(&walk, lib.get()), 0);
                    if (order == qm::git::WalkOrder::newest_first) ASSERT_EQ(git_revwalk_sorting(walk, GIT_SORT_TIME), 0);
                    git_oid start, id;
                    ASSERT_EQ(git_oid_fromstr(&start, head.c_str()), 0);
                    ASSERT_EQ(git_revwalk_push(walk, &start), 0);
                    while (git_revwalk_next(&id, walk) == 0) library.push_back(qm::git::oid_hex(&id));
                    git_revwalk_free(walk);
                }
                std::vector<Timed> expected;
                for (const std::string& oid : library) expected.push_back({oid, reader.header(oid)->time});
                ASSERT_GE(expected.size(), 400u);
                std::vector<std::int64_t> times;
                for (const Timed& t : expected) times.push_back(t.time);
                std::ranges::sort(times);
                const auto n = static_cast<std::uint32_t>(expected.size());
                for (const std::uint32_t limit : {1u, 2u, 37u, n / 2, n, n + 10}) {
                    for (const std::optional<std::int64_t> since :
                         {std::optional<std::int64_t>(), std::optional(times[n / 3]), std::optional(times[n - 3]), std::optional(times.back() + 1)}) {
                        std::vector<Timed> want;
                        for (std::uint32_t i = 0; i < std::min(limit, n); ++i)
                            if (!since || expected[i].time >= *since) want.push_back(expected[i]);
                        EXPECT_EQ(timed_walk(reader, head, limit, order, since), want)
                            << "ties " << ties << ", graph " << graph << ", by time " << (order == qm::git::WalkOrder::newest_first)
                            << ", limit " << limit << ", since " << (since ? *since - times.front() : -1);
                    }
                }
            }
        }
    }
}

// A shallow clone's boundary commits have no parents, as git reads them (the library's walk fails
// there): both walks hand out what `git rev-list` lists, also where the objects behind the
// boundary are there.
TEST(HistoryIndex, TimedWalksStopAtAShallowBoundary) {
    TempEnv env;
    GitRepo origin(env.root() / "origin");
    tangled_history(origin, 60, false, 5u);
    const fs::path shallow = env.root() / "shallow";
    ASSERT_EQ(run_command({"git", "clone", "-q", "--depth", "4", "file://" + (env.root() / "origin").string(), shallow.string()}, env.root())
                  .exit_code, 0);
    // A full clone told that one of its commits is a boundary keeps that commit's parents in its
    // objects.
    const fs::path cut = env.root() / "cut";
    ASSERT_EQ(run_command({"git", "clone", "-q", (env.root() / "origin").string(), cut.string()}, env.root()).exit_code, 0);
    const std::string boundary = run_command({"git", "rev-parse", "HEAD~2"}, cut).out.substr(0, 40);
    qm::test::write_file(cut / ".git" / "shallow", boundary + "\n");
    for (const fs::path& path : {shallow, cut}) {
        const std::string listed = run_command({"git", "rev-list", "--format=%ct", "HEAD"}, path).out;
        std::vector<Timed> git_order;
        std::istringstream in(listed);
        for (std::string line, time; std::getline(in, line) && std::getline(in, time);) git_order.push_back({line.substr(7, 40), std::stoll(time)});
        ASSERT_GE(git_order.size(), 3u);
        ASSERT_LT(git_order.size(), 60u);
        std::vector<Timed> by_time = git_order;
        std::ranges::stable_sort(by_time, std::greater<>{}, &Timed::time);
        const HistoryReader reader = HistoryReader::open(path.string());
        const std::string head = *reader.head_commit();
        EXPECT_EQ(timed_walk(reader, head, 5000, qm::git::WalkOrder::library_default, std::nullopt), git_order) << path;
        EXPECT_EQ(timed_walk(reader, head, 5000, qm::git::WalkOrder::newest_first, std::nullopt), by_time) << path;
    }
}
