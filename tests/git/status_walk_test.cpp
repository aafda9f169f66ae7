#include "git/status_walk.hpp"

#include <unistd.h>

#include <functional>
#include <limits>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "git_env.hpp"
#include "git_repo.hpp"

namespace qm::git {
namespace {
namespace fs = std::filesystem;
using test::GitRepo;
using test::TempDir;

// Lines that differ from file to file, so a rename pairs with its own source only.
std::string text_of(const std::string& name, int lines = 12) {
    std::string s;
    for (int i = 0; i < lines; ++i) s += "line " + std::to_string(i) + " of " + name + "\n";
    return s;
}

// A tracked tree spread over several top-level folders, one of them much heavier than the rest
// (whose folders the scan spreads over threads), with files at the top level too.
void make_base(const GitRepo& repo) {
    repo.commit_file(".gitignore", "*.log\nbuild/\n", "ignore");
    std::vector<std::string> files = {"top.txt", "README", "b[1]*.txt", "a/one.txt", "a/two.txt", "m/x.txt",
                                      "z/last.txt", "conf/c.txt", "link-target/t.txt", "gone/g1.txt", "gone/g2.txt",
                                      "swap/s.txt"};
    for (int d = 0; d < 4; ++d)
        for (int f = 0; f < 8; ++f) files.push_back("src/d" + std::to_string(d) + "/f" + std::to_string(f) + ".txt");
    for (int f = 0; f < 6; ++f) files.push_back("src/direct" + std::to_string(f) + ".txt");
    for (const auto& f : files) repo.write(f, text_of(f));
    repo.git({"add", "-A"});
    repo.git({"commit", "-q", "-m", "base"});
}

void remove(const GitRepo& repo, const std::string& rel) { fs::remove_all(repo.path() / rel); }

void move(const GitRepo& repo, const std::string& from, const std::string& to) {
    fs::create_directories((repo.path() / to).parent_path());
    fs::rename(repo.path() / from, repo.path() / to);
}

void conflict(const GitRepo& repo) {
    repo.git({"switch", "-q", "-c", "other"});
    repo.commit_file("conf/c.txt", "theirs\n", "theirs");
    repo.commit_file("top.txt", "theirs top\n", "theirs top");
    repo.git({"switch", "-q", "main"});
    repo.commit_file("conf/c.txt", "ours\n", "ours");
    repo.commit_file("top.txt", "ours top\n", "ours top");
    EXPECT_NE(repo.git_result({"merge", "other"}).exit_code, 0);
}

// Untracked files and ignored ones in settled folders, and git's untracked cache of them.
void cache_untracked(const GitRepo& r) {
    r.git({"config", "core.untrackedCache", "true"});
    r.write("newdir/a.txt", "a\n");
    r.write("src/d0/trace.log", "t\n");
    r.write("only-ignored/x.log", "x\n");
    r.write("src/d1/new.txt", "n\n");
    r.settle_folders();
    r.git({"status", "--porcelain"});
}

// A submodule at mods/inner, committed, from a repository of its own beside the work tree; then
// `change` done to it.
void with_submodule(const GitRepo& r, const std::function<void(const GitRepo& inner)>& change) {
    GitRepo source(r.path().parent_path() / "inner-source");
    source.commit_file("inside.txt", "inside\n", "inside");
    source.commit_file("second.txt", "second\n", "second");
    r.git({"-c", "protocol.file.allow=always", "submodule", "--quiet", "add", source.path().string(), "mods/inner"});
    r.git({"commit", "-q", "-m", "a submodule"});
    change(GitRepo(r.path() / "mods/inner"));
}

struct Case {
    const char* name;
    std::function<void(const GitRepo&)> change;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"clean", [](const GitRepo&) {}},
        {"renames across folders",
         [](const GitRepo& r) {
             move(r, "a/one.txt", "z/moved-one.txt");              // exact, between two sets
             move(r, "src/d0/f1.txt", "src/d3/f1-moved.txt");      // exact, inside the heavy folder
             move(r, "m/x.txt", "top-moved.txt");                  // to the top level
             move(r, "src/direct2.txt", "a/renamed-edited.txt");   // similar, not equal
             r.write("a/renamed-edited.txt", text_of("src/direct2.txt") + "one more line\n");
         }},
        {"staged renames and edits",
         [](const GitRepo& r) {
             r.git({"mv", "a/two.txt", "src/d2/two.txt"});
             r.git({"mv", "src/d1/f0.txt", "z/f0.txt"});
             r.write("src/d1/f0-copy.txt", text_of("src/d1/f0.txt"));
             r.write("README", "staged edit\n");
             r.git({"add", "README", "src/d1/f0-copy.txt"});
             r.write("README", "then edited again\n");
             r.write("src/d2/two.txt", text_of("a/two.txt") + "edited after the move\n");
         }},
        {"staged changes moved again in the working tree",
         [](const GitRepo& r) {
             r.write("a/one.txt", text_of("a/one.txt") + "staged line\n");
             r.git({"add", "a/one.txt"});
             move(r, "a/one.txt", "src/d0/one-moved.txt");
             r.git({"mv", "src/direct3.txt", "m/direct3.txt"});
             move(r, "m/direct3.txt", "0-first.txt");
             r.git({"mv", "z/last.txt", "z/renamed-last.txt"});
             r.write("z/renamed-last.txt", text_of("z/last.txt") + "edited\n");
         }},
        {"untracked folders and ignored files",
         [](const GitRepo& r) {
             r.write("newdir/a.txt", "a\n");
             r.write("newdir/deep/b.txt", "b\n");
             r.write("only-ignored/x.log", "x\n");
             r.write("build/out.bin", "o\n");
             r.write("src/d1/fresh/new.txt", "n\n");
             r.write("src/stray.txt", "s\n");
             r.write("src/d0/trace.log", "t\n");
             r.write("stray-top.txt", "s\n");
             r.write("c*?[x].txt", "wild\n");
             r.write(".gitignore", "*.log\nbuild/\nsrc/d2/\n");  // a tracked folder ignored after all
             r.write("src/d2/untracked-in-ignored.txt", "i\n");
             r.write("m/empty-dir-sibling.txt", "e\n");
             fs::create_directories(r.path() / "empty-dir");
         }},
        {"top-level files",
         [](const GitRepo& r) {
             r.write("top.txt", "edited\n");
             remove(r, "README");
             r.write("b[1]*.txt", "edited wildcard name\n");
             ::chmod((r.path() / "z/last.txt").c_str(), 0755);
         }},
        {"conflicts", [](const GitRepo& r) { conflict(r); }},
        {"conflicts with other changes",
         [](const GitRepo& r) {
             conflict(r);
             r.write("src/d3/f7.txt", "edited\n");
             move(r, "a/one.txt", "src/one.txt");
             r.write("newdir/n.txt", "n\n");
         }},
        {"deletions and type changes",
         [](const GitRepo& r) {
             remove(r, "gone");                                 // a whole tracked folder
             remove(r, "src/d2");                               // a whole folder inside the heavy one
             remove(r, "swap/s.txt");
             r.write("swap/s.txt/inside.txt", "file became a folder\n");
             remove(r, "link-target");
             fs::create_symlink("src/d3", r.path() / "link-target");  // a folder became a link
             remove(r, "src/d1/f3.txt");
             fs::create_symlink("f2.txt", r.path() / "src/d1/f3.txt");  // a file became a link
             r.git({"rm", "-q", "--cached", "src/d0/f5.txt"});
         }},
        {"staged deletions of whole folders",
         [](const GitRepo& r) {
             r.git({"rm", "-r", "-q", "src/d1", "gone", "README"});
             r.write("gone", "a file where the folder was\n");
         }},
        {"unborn branch with a full index", [](const GitRepo& r) { r.git({"update-ref", "-d", "HEAD"}); }},
        // The index's cache-tree stays whole for a newer tree than HEAD's: every folder HEAD
        // lacks or holds otherwise has to be compared, the rest passed over.
        {"HEAD moved back under a whole cache-tree",
         [](const GitRepo& r) {
             r.write("src/d1/f2.txt", "edited and committed\n");
             remove(r, "gone/g1.txt");
             r.write("fresh/deep/x.txt", "x\n");
             remove(r, "src/d3/f7.txt");
             r.write("src/d3/f7.txt/now-a-folder.txt", "f\n");
             r.git({"add", "-A"});
             r.git({"commit", "-q", "-m", "later"});
             r.git({"reset", "-q", "--soft", "HEAD~1"});
             r.write("a/one.txt", "and a working-tree edit\n");
         }},
        {"intent to add",
         [](const GitRepo& r) {
             r.write("src/d0/planned.txt", "p\n");
             r.write("later.txt", "l\n");
             r.git({"add", "-N", "src/d0/planned.txt", "later.txt"});
             r.write("src/d2/f1.txt", "staged\n");
             r.git({"add", "src/d2/f1.txt"});
         }},
        // Git keeps the cache of untracked folders in the index; the walk takes a folder's names
        // from it while the folder and the ignore files above it are as recorded, and must not be
        // misled by it where they are not.
        {"untracked cache",
         [](const GitRepo& r) {
             r.git({"config", "core.untrackedCache", "true"});
             r.git({"update-index", "--untracked-cache"});
             r.write("newdir/a.txt", "a\n");
             r.write("src/d1/new.txt", "n\n");
             r.git({"status", "--porcelain"});
             r.write("newdir/b.txt", "b\n");
             r.write("src/d1/f0.txt", "edited\n");
             r.git({"mv", "a/one.txt", "src/one.txt"});
             r.git({"status", "--porcelain"});
             remove(r, "src/d1/new.txt");
             r.write("z/added-after.txt", "z\n");
         }},
        // No folder changes, only what the rules say of the names in them.
        {"untracked cache, then an ignore file above changed",
         [](const GitRepo& r) {
             cache_untracked(r);
             r.write(".gitignore", "build/\n");
         }},
        {"untracked cache, then the repository's exclude file changed",
         [](const GitRepo& r) {
             cache_untracked(r);
             r.write(".git/info/exclude", "newdir/\n");
         }},
        {"untracked cache, then folders emptied, filled and staged",
         [](const GitRepo& r) {
             r.git({"config", "core.untrackedCache", "true"});
             r.write("newdir/a.txt", "a\n");
             r.write("src/d1/new.txt", "n\n");
             r.write("src/d2/staged-later.txt", "s\n");
             r.write("z/kept.txt", "k\n");
             r.settle_folders();
             r.git({"status", "--porcelain"});
             remove(r, "newdir/a.txt");
             r.write("src/d3/fresh.txt", "f\n");
             r.git({"add", "src/d2/staged-later.txt"});
             r.write("a/.gitignore", "*\n");
         }},
        {"index version 4 with staged changes",
         [](const GitRepo& r) {
             r.git({"update-index", "--index-version", "4"});
             r.write("src/d0/f0.txt", "staged\n");
             r.git({"add", "src/d0/f0.txt"});
             r.git({"rm", "-q", "--cached", "m/x.txt"});
         }},
        {"the heavy folder gone from disk", [](const GitRepo& r) { remove(r, "src"); }},
        // A submodule's folder is compared through its own repository: as committed, with
        // another commit checked out, with changed, staged or untracked files, with what its
        // settings say to leave out, not checked out, or gone.
        {"submodule as committed",
         [](const GitRepo& r) {
             with_submodule(r, [](const GitRepo&) {});
             r.write("top.txt", "edited beside it\n");
         }},
        {"submodule at another commit",
         [](const GitRepo& r) { with_submodule(r, [](const GitRepo& inner) { inner.git({"checkout", "-q", "HEAD~1"}); }); }},
        {"submodule with an edited file and an untracked one",
         [](const GitRepo& r) {
             with_submodule(r, [](const GitRepo& inner) {
                 inner.write("inside.txt", "edited\n");
                 inner.write("stray.txt", "s\n");
             });
             r.write("src/d0/f0.txt", "edited beside it\n");
         }},
        {"submodule with a staged file",
         [](const GitRepo& r) {
             with_submodule(r, [](const GitRepo& inner) {
                 inner.write("staged.txt", "s\n");
                 inner.git({"add", "staged.txt"});
             });
         }},
        {"submodule with only untracked files, its setting leaving them out",
         [](const GitRepo& r) {
             with_submodule(r, [&r](const GitRepo& inner) {
                 inner.write("stray.txt", "s\n");
                 r.git({"config", "-f", ".gitmodules", "submodule.mods/inner.ignore", "untracked"});
             });
         }},
        {"submodule edited, its setting leaving everything out",
         [](const GitRepo& r) {
             with_submodule(r, [&r](const GitRepo& inner) {
                 inner.write("inside.txt", "edited\n");
                 inner.git({"checkout", "-q", "--detach", "HEAD~1"});
                 r.git({"config", "submodule.mods/inner.ignore", "all"});
             });
             r.write("top.txt", "edited beside it\n");
         }},
        {"submodule not checked out",
         [](const GitRepo& r) {
             with_submodule(r, [&r](const GitRepo&) {
                 r.git({"submodule", "--quiet", "deinit", "-f", "mods/inner"});
             });
             r.write("top.txt", "edited beside it\n");
         }},
        {"submodule folder gone",
         [](const GitRepo& r) {
             with_submodule(r, [&r](const GitRepo&) {
                 r.git({"submodule", "--quiet", "deinit", "-f", "mods/inner"});
                 remove(r, "mods/inner");
             });
         }},
        {"folders turned into a file and a link",
         [](const GitRepo& r) {
             remove(r, "m");
             r.write("m", "a file where a folder was\n");
             remove(r, "conf");
             fs::create_directory_symlink(r.path() / "a", r.path() / "conf");
             move(r, "z/last.txt", "z/last.txt.dir/last.txt");
             r.write("src/d3/f2.txt", text_of("src/d3/f2.txt").replace(0, 4, "LINE"));  // same size
         }},
    };
    return all;
}

std::string describe(const git_diff_delta* d) {
    if (!d) return "-";
    std::ostringstream s;
    char old_id[GIT_OID_HEXSZ + 1], new_id[GIT_OID_HEXSZ + 1];
    git_oid_tostr(old_id, sizeof old_id, &d->old_file.id);
    git_oid_tostr(new_id, sizeof new_id, &d->new_file.id);
    s << d->status << ' ' << d->old_file.path << ' ' << std::oct << d->old_file.mode << ' ' << old_id << " -> "
      << d->new_file.path << ' ' << d->new_file.mode << std::dec << ' ' << new_id;
    return s.str();
}

std::vector<std::string> describe(const StatusWalk& walk) {
    std::vector<std::string> lines;
    for (const auto& e : walk.entries())
        lines.push_back(std::to_string(e.status) + " | " + describe(e.head_to_index) + " | " +
                        describe(e.index_to_workdir));
    return lines;
}

class StatusWalkSplit : public ::testing::TestWithParam<Case> {
protected:
    TempDir dir_{"qm-status-walk"};
};

// Whatever the number of threads, the walk (our scan, then libgit2 on what it names) gives exactly
// libgit2's own status list: the same entries in the same order, with the same paths, modes, ids
// and flags.
TEST_P(StatusWalkSplit, EqualsOneWalk) {
    GitRepo repo(dir_.path() / "work");
    make_base(repo);
    GetParam().change(repo);
    const std::string path = repo.path().string();
    Repository handle = open_repo(path);

    struct Options {
        git_status_show_t show;
        unsigned flags;
    };
    const unsigned renames = GIT_STATUS_OPT_RENAMES_HEAD_TO_INDEX | GIT_STATUS_OPT_RENAMES_INDEX_TO_WORKDIR;
    const std::vector<Options> options = {
        {GIT_STATUS_SHOW_WORKDIR_ONLY, GIT_STATUS_OPT_INCLUDE_UNTRACKED | renames},
        {GIT_STATUS_SHOW_INDEX_AND_WORKDIR, GIT_STATUS_OPT_INCLUDE_UNTRACKED | renames},
        {GIT_STATUS_SHOW_INDEX_AND_WORKDIR,
         GIT_STATUS_OPT_INCLUDE_UNTRACKED | GIT_STATUS_OPT_RECURSE_UNTRACKED_DIRS | renames},
        {GIT_STATUS_SHOW_INDEX_AND_WORKDIR, GIT_STATUS_OPT_INCLUDE_UNTRACKED},
    };
    bool changed = false;
    for (const auto& o : options) {
        auto whole = describe(
            walk_status(path, handle.get(), o.show, o.flags, StatusWalkOptions{.library_only = true}));
        changed = changed || !whole.empty();
        for (unsigned threads : {1u, 2u, 3u, 7u}) {
            auto ours = describe(walk_status(path, handle.get(), o.show, o.flags, StatusWalkOptions{.threads = threads}));
            EXPECT_EQ(ours, whole) << "show " << o.show << ", flags " << o.flags << ", " << threads << " threads";
        }
        // The way of a large index: the library's read of it alongside the scan, and its
        // comparisons through a handle of the walk's own, whose objects come from our reader.
        auto large = describe(walk_status(path, handle.get(), o.show, o.flags, StatusWalkOptions{.threads = 3, .as_large = true}));
        EXPECT_EQ(large, whole) << "show " << o.show << ", flags " << o.flags << ", as a large index";
    }
    EXPECT_EQ(changed, std::string(GetParam().name) != "clean") << "the case changes nothing";
    // Once the objects are in a pack, the large index's way reads them through our own reader.
    repo.git({"repack", "-adq"});
    Repository packed = open_repo(path);
    for (const auto& o : options) {
        auto whole = describe(walk_status(path, packed.get(), o.show, o.flags, StatusWalkOptions{.library_only = true}));
        auto large = describe(walk_status(path, packed.get(), o.show, o.flags, StatusWalkOptions{.threads = 3, .as_large = true}));
        EXPECT_EQ(large, whole) << "show " << o.show << ", flags " << o.flags << ", as a large index, packed";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StatusWalkSplit, ::testing::ValuesIn(cases()),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             for (char& c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

// A folder of many files is scanned in shares on several threads: changes in its later shares,
// a name it lacks, and the folder gone or turned into a file (which every share meets) give
// libgit2's own list all the same.
TEST(StatusWalkShares, AWideFolderSplitOverThreadsEqualsOneWalk) {
    TempDir dir{"qm-status-walk-wide"};
    const std::vector<std::pair<const char*, std::function<void(const GitRepo&)>>> changes = {
        {"changes in later shares",
         [](const GitRepo& r) {
             r.write("wide/f300.txt", "edited\n");
             remove(r, "wide/f601.txt");
             r.write("wide/zz-new.txt", "untracked\n");
             r.write("wide/f999.txt", "staged edit\n");
             r.git({"add", "wide/f999.txt"});
         }},
        {"folder gone", [](const GitRepo& r) { remove(r, "wide"); }},
        {"folder turned into a file",
         [](const GitRepo& r) {
             remove(r, "wide");
             r.write("wide", "a file now\n");
         }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        GitRepo repo(dir.path() / name);
        for (int f = 0; f < 1000; ++f) repo.write("wide/f" + std::to_string(f) + ".txt", text_of(std::to_string(f), 2));
        repo.write("top.txt", "top\n");
        repo.git({"add", "-A"});
        repo.git({"commit", "-q", "-m", "wide"});
        change(repo);
        const std::string path = repo.path().string();
        Repository handle = open_repo(path);
        const unsigned flags = GIT_STATUS_OPT_INCLUDE_UNTRACKED | GIT_STATUS_OPT_RENAMES_HEAD_TO_INDEX |
                               GIT_STATUS_OPT_RENAMES_INDEX_TO_WORKDIR;
        auto whole = describe(walk_status(path, handle.get(), GIT_STATUS_SHOW_INDEX_AND_WORKDIR, flags,
                                          StatusWalkOptions{.library_only = true}));
        EXPECT_FALSE(whole.empty());
        for (unsigned threads : {1u, 3u, 0u}) {
            auto ours = describe(walk_status(path, handle.get(), GIT_STATUS_SHOW_INDEX_AND_WORKDIR, flags,
                                             StatusWalkOptions{.threads = threads}));
            EXPECT_EQ(ours, whole) << threads << " threads";
        }
    }
}

// An empty repository has nothing to scan and still gives libgit2's answer.
TEST(StatusWalkEmpty, NothingToSplit) {
    TempDir dir{"qm-status-walk-empty"};
    GitRepo repo(dir.path() / "work");
    Repository handle = open_repo(repo.path().string());
    auto walk = walk_status(repo.path().string(), handle.get(), GIT_STATUS_SHOW_INDEX_AND_WORKDIR,
                            GIT_STATUS_OPT_INCLUDE_UNTRACKED, StatusWalkOptions{.threads = 4});
    EXPECT_TRUE(walk.entries().empty());
}

}  // namespace
}  // namespace qm::git
