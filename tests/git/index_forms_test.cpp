// The index formats git writes today, made by git itself: version 4 with the untracked cache
// (`feature.manyFiles`), an index without its trailing hash (`index.skipHash`, written by git 2.40
// and later: here the hash of git's own index is zeroed, as such a git writes it), a split index
// (`update-index --split-index`, with replaced, deleted and added entries in the split file), and
// all of them at once. Status, the changed files, staging, unstaging, discarding and a commit
// each answer what git answers, and git reads every index the program writes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "git/index_file.hpp"
#include "git/index_forms.hpp"
#include "git/index_lock.hpp"
#include "git/locked_index.hpp"
#include "git/staging.hpp"
#include "git/status.hpp"
#include "git_env.hpp"
#include "git_porcelain.hpp"
#include "git_repo.hpp"
#include "text.hpp"

namespace qm::git {
namespace {
namespace fs = std::filesystem;
using test::GitRepo;
using test::split;
using test::TempDir;
using test::trimmed;

// What git writes with index.skipHash: the same index, its last 20 bytes zero. The file keeps
// its times: git trusts an entry whose stat data matches only when the index is newer than the
// file, so an index made to look newer than git wrote it would hide an edit made in the second
// its entry was recorded (git compares whole seconds), and git's answer would be the wrong one.
void drop_hash(const fs::path& index) {
    struct stat before {};
    ASSERT_EQ(::stat(index.c_str(), &before), 0);
    std::string bytes = test::read_file(index);
    ASSERT_GT(bytes.size(), 32u);
    bytes.replace(bytes.size() - 20, 20, std::string(20, '\0'));
    test::write_file(index, bytes);
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, index.c_str(), times, 0), 0);
}

bool has_extension(const fs::path& index, const std::string& tag) {
    const std::string bytes = test::read_file(index);
    return bytes.find(tag) != std::string::npos;
}

struct Form {
    const char* name;
    bool many_files;
    bool split;
    bool skip_hash;
};

class IndexForms : public ::testing::TestWithParam<Form> {
protected:
    void SetUp() override {
        const Form& form = GetParam();
        if (form.many_files) repo_.git({"config", "feature.manyFiles", "true"});
        for (int i = 0; i < 60; ++i) repo_.write(fmt::format("{}/f{:02}.txt", i % 2 ? "a" : "b", i), fmt::format("file {}\n", i));
        repo_.git({"add", "."});
        repo_.git({"commit", "-q", "-m", "files"});
        if (form.many_files) repo_.git({"status", "-s"});  // writes the untracked cache
        if (form.split) {
            repo_.git({"update-index", "--split-index"});
            // Changes the split file keeps: a replaced entry, a deleted one, an added one.
            repo_.write("a/f01.txt", "changed and staged\n");
            repo_.git({"add", "a/f01.txt"});
            repo_.git({"rm", "-q", "b/f02.txt"});
            repo_.write("c/new.txt", "new and staged\n");
            repo_.git({"add", "c/new.txt"});
            ASSERT_TRUE(has_extension(index(), "link"));
        } else {
            repo_.write("a/f01.txt", "changed and staged\n");
            repo_.git({"add", "a/f01.txt"});
        }
        if (form.skip_hash) {
            repo_.git({"config", "index.skipHash", "true"});
            drop_hash(index());
        }
        // And in the working tree: an edit not staged, a deletion, an untracked file.
        repo_.write("a/f03.txt", "edited\n");
        fs::remove(repo_.path() / "b/f04.txt");
        repo_.write("untracked.txt", "?\n");
    }

    fs::path index() const { return repo_.path() / ".git/index"; }
    std::string path() const { return repo_.path().string(); }

    // The program's status against git's, and the summary's counts against git's list. In the
    // skip-hash form, the index is first written as such a git would write it again.
    void expect_status_matches_git(const std::string& when) {
        SCOPED_TRACE(when);
        if (GetParam().skip_hash) drop_hash(index());
        const auto git = test::porcelain_status(repo_);
        EXPECT_EQ(test::engine_status(path()), git);
        std::uint32_t staged = 0, unstaged = 0, untracked = 0;
        for (const auto& [p, xy] : git) {
            if (xy == "??") ++untracked;
            else {
                staged += xy[0] != '.';
                unstaged += xy[1] != '.';
            }
        }
        const RepoStatus status = repo_status_summary(path());
        EXPECT_EQ(status.dirty.staged, staged);
        EXPECT_EQ(status.dirty.unstaged, unstaged);
        EXPECT_EQ(status.dirty.untracked, untracked);
        // git reads the index as it stands, and agrees on every entry.
        std::vector<std::string> listed;
        for (const auto& line : split(trimmed(repo_.git({"ls-files", "--stage"})), '\n')) listed.push_back(line);
        std::vector<std::string> ours;
        const std::optional<IndexFile> file = IndexFile::open(index().string());
        ASSERT_TRUE(file);
        for (std::size_t i = 0; i < file->size(); ++i) {
            const auto e = file->entry(i);
            ASSERT_TRUE(e);
            ours.push_back(fmt::format("{:o} {}", e->mode, e->path));
        }
        std::vector<std::string> theirs;
        for (const auto& l : listed) theirs.push_back(l.substr(0, 6) + " " + l.substr(l.find('\t') + 1));
        EXPECT_EQ(ours, theirs);
        const std::optional<IndexListing> listing = read_index_listing(index().string());
        ASSERT_TRUE(listing);
        std::vector<std::string> paths(listing->paths.begin(), listing->paths.end());
        EXPECT_EQ(paths, split(trimmed(repo_.git({"ls-files"})), '\n'));
    }

    // git's status would otherwise write the index it read again, hash and all.
    test::ScopedVar no_optional_writes_{"GIT_OPTIONAL_LOCKS", "0"};
    TempDir dir_{"qm-index-forms"};
    GitRepo repo_{dir_.path() / "repo"};
};

TEST_P(IndexForms, StatusStageDiscardAndCommitMatchGit) {
    expect_status_matches_git("as git left it");

    // Staging an edit, a deletion and a new file; git sees exactly what was staged.
    stage_paths(path(), {"a/f03.txt", "b/f04.txt", "untracked.txt"});
    // What the program wrote is an index git reads whole, its hash checked.
    EXPECT_EQ(repo_.git_result({"fsck", "--no-dangling", "--no-progress"}).exit_code, 0);
    // A split index stays split, as git's add goes on with it.
    EXPECT_EQ(has_extension(index(), "link"), GetParam().split);
    expect_status_matches_git("after staging");
    EXPECT_EQ(trimmed(repo_.git({"rev-parse", ":a/f03.txt"})), trimmed(repo_.git({"hash-object", "a/f03.txt"})));
    EXPECT_EQ(repo_.git_result({"rev-parse", "--verify", "-q", ":b/f04.txt"}).exit_code, 1);

    // Unstaging and discarding put back what HEAD and the index hold.
    unstage_paths(path(), {"a/f03.txt"});
    repo_.write("b/f06.txt", "to be thrown away\n");
    discard_paths(path(), {"b/f06.txt"});
    EXPECT_EQ(test::read_file(repo_.path() / "b/f06.txt"), repo_.git({"show", ":b/f06.txt"}));
    expect_status_matches_git("after unstaging and discarding");

    // A commit through the held index, as the commit command makes it.
    const GitOutput run = run_git_on_index(path(), {"commit", "-q", "-m", "on top"});
    EXPECT_EQ(run.exit_code, 0) << run.stderr;
    EXPECT_EQ(trimmed(repo_.git({"log", "-1", "--format=%s"})), "on top");
    expect_status_matches_git("after the commit");
}

INSTANTIATE_TEST_SUITE_P(GitFormats, IndexForms,
                         ::testing::Values(Form{"plain", false, false, false}, Form{"manyFiles", true, false, false},
                                           Form{"skipHash", true, false, true}, Form{"split", false, true, false},
                                           Form{"split_manyFiles_skipHash", true, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The plain index a split one stands for holds exactly git's entries, extension by extension
// what git keeps, and the library reads it whole.
TEST(IndexFormsBytes, SplitIndexMergesAsGitMergesIt) {
    TempDir dir("qm-index-split");
    GitRepo repo(dir.path() / "repo");
    for (int i = 0; i < 40; ++i) repo.write(fmt::format("d/{:02}.txt", i), fmt::format("{}\n", i));
    repo.git({"add", "."});
    repo.git({"commit", "-q", "-m", "files"});
    repo.git({"update-index", "--split-index"});
    repo.write("d/05.txt", "five\n");
    repo.git({"add", "d/05.txt"});
    repo.git({"rm", "-q", "--cached", "d/07.txt"});
    repo.write("d/40.txt", "forty\n");
    repo.write("0-first.txt", "first\n");
    repo.git({"add", "d/40.txt", "0-first.txt"});
    const fs::path index = repo.path() / ".git/index";
    ASSERT_TRUE(has_extension(index, "link"));
    const std::shared_ptr<const std::string> plain = library_index_bytes(index.string());
    ASSERT_TRUE(plain);
    // git itself reads the plain index as the same index.
    const fs::path copy = dir.path() / "plain-index";
    test::write_file(copy, *plain);
    // Entry by entry, stat data included (but git's flags in memory, which tell where an entry of
    // a split index came from).
    auto listed = [&] {
        std::string text = repo.git({"ls-files", "--stage", "--debug"});
        std::string kept;
        for (const std::string& line : split(text, '\n'))
            kept += line.substr(0, line.find("\tflags:")) + "\n";
        return kept;
    };
    std::string from_plain;
    {
        test::ScopedVar index_file("GIT_INDEX_FILE", copy.string());
        from_plain = listed();
    }
    EXPECT_EQ(from_plain, listed());
    EXPECT_EQ(plain->find("link"), std::string::npos);
    // A plain index needs nothing of this.
    repo.git({"update-index", "--no-split-index"});
    EXPECT_FALSE(library_index_bytes(index.string()));
}

// A handle whose held index was put in place, then split by git before the held index goes: the
// handle reads the index git wrote as git reads it, not the one it put in place, nor the split
// file alone.
TEST(IndexFormsBytes, AnIndexGitWritesAfterAHeldIndexIsPutInPlaceIsReadInItsForm) {
    TempDir dir("qm-index-after-held");
    GitRepo repo(dir.path() / "repo");
    for (int i = 0; i < 20; ++i) repo.write(fmt::format("d/{:02}.txt", i), fmt::format("{}\n", i));
    repo.git({"add", "."});
    repo.git({"commit", "-q", "-m", "files"});
    Repository handle = open_repo(repo.path().string());
    {
        LockedIndex held(handle.get());
        repo.write("d/03.txt", "three\n");
        check(git_index_add_bypath(held.get(), "d/03.txt"));
        held.write();
        repo.git({"update-index", "--split-index"});
        repo.write("d/20.txt", "twenty\n");
        repo.git({"add", "d/20.txt"});
        repo.git({"rm", "-q", "--cached", "d/07.txt"});
        ASSERT_TRUE(has_extension(repo.path() / ".git/index", "link"));
    }
    Index index;
    check(git_repository_index(out(index), handle.get()));
    std::string ours;
    for (std::size_t i = 0, n = git_index_entrycount(index.get()); i < n; ++i) {
        const git_index_entry* e = git_index_get_byindex(index.get(), i);
        ours += fmt::format("{:06o} {} {}\t{}\n", e->mode, oid_hex(&e->id), git_index_entry_stage(e), e->path);
    }
    EXPECT_EQ(ours, repo.git({"ls-files", "--stage"}));
}

// The index rewritten by `change`, its hash made again as git would have written it.
void rewrite_index(const fs::path& index, const std::function<void(std::string&)>& change) {
    std::string bytes = test::read_file(index);
    bytes.resize(bytes.size() - 20);
    change(bytes);
    const std::string hex = trimmed(test::run_command({"sha1sum"}, {}, bytes).out).substr(0, 40);
    for (std::size_t i = 0; i < 40; i += 2) bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    test::write_file(index, bytes);
}

// An extension's place in the index's bytes: the header's start.
std::size_t extension_at(const std::string& bytes, const std::string& tag) {
    const std::size_t at = bytes.rfind(tag);
    EXPECT_NE(at, std::string::npos) << tag;
    return at;
}

// Indexes git reads whole although a part of them is damaged: a cache tree that does not read
// (git reads the index as one without), and a split index whose bitmap counts fewer bits than it
// sets (git takes every set bit). The status and the changed files are git's, never the library's
// refusal.
TEST(IndexFormsBytes, DamagedExtensionsAreReadAsGitReadsThem) {
    const struct {
        const char* name;
        bool split;
        std::function<void(std::string&)> damage;
    } cases[] = {
        {"a cache tree whose count is no number", false,
         [](std::string& b) { b[extension_at(b, "TREE") + 9] = 'x'; }},
        {"a cache tree naming more subtrees than it holds", false,
         [](std::string& b) {
             const std::size_t at = extension_at(b, "TREE") + 8;
             const std::size_t space = b.find(' ', at);
             b[space + 1] = '9';
         }},
        {"a cache tree with bytes after its last tree", false,
         [](std::string& b) {
             const std::size_t at = extension_at(b, "TREE");
             const auto size = static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 6]) << 8 |
                                                          static_cast<unsigned char>(b[at + 7]));
             b.insert(at + 8 + size, "junk");
             b[at + 6] = static_cast<char>((size + 4) >> 8);
             b[at + 7] = static_cast<char>(size + 4);
         }},
        {"a split index whose bitmaps say they hold no bits", true,
         [](std::string& b) {
             const std::size_t deletes = extension_at(b, "link") + 8 + 20;
             for (int i = 0; i < 4; ++i) b[deletes + i] = 0;
             const std::size_t words = (static_cast<unsigned char>(b[deletes + 6]) << 8) | static_cast<unsigned char>(b[deletes + 7]);
             const std::size_t replaces = deletes + 8 + 8 * words + 4;
             for (int i = 0; i < 4; ++i) b[replaces + i] = 0;
         }},
        {"a split index with a damaged cache tree", true, [](std::string& b) { b[extension_at(b, "TREE") + 9] = 'x'; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("qm-index-damaged");
        GitRepo repo(dir.path() / "repo");
        for (int i = 0; i < 12; ++i) repo.write(fmt::format("d/{:02}.txt", i), fmt::format("{}\n", i));
        repo.git({"add", "."});
        repo.git({"commit", "-q", "-m", "files"});
        if (c.split) repo.git({"update-index", "--split-index"});
        repo.write("d/05.txt", "five\n");
        repo.git({"add", "d/05.txt"});
        repo.git({"rm", "-q", "--cached", "d/07.txt"});
        repo.write("e/new.txt", "new\n");
        repo.git({"add", "e/new.txt"});
        repo.git({"write-tree"});  // a cache tree for the index as it is
        repo.write("d/01.txt", "edited\n");
        const fs::path index = repo.path() / ".git/index";
        ASSERT_TRUE(has_extension(index, "TREE"));
        ASSERT_EQ(has_extension(index, "link"), c.split);
        rewrite_index(index, c.damage);
        test::ScopedVar no_optional_writes("GIT_OPTIONAL_LOCKS", "0");
        const auto git = test::porcelain_status(repo);
        ASSERT_EQ(git.size(), 5u);  // d/07.txt both deleted and untracked
        EXPECT_EQ(test::engine_status(repo.path().string()), git);
        const RepoStatus status = repo_status_summary(repo.path().string());
        EXPECT_EQ(status.dirty.staged, 3u);
        EXPECT_EQ(status.dirty.unstaged, 1u);
        EXPECT_EQ(status.dirty.untracked, 1u);
    }
}

}  // namespace
}  // namespace qm::git
