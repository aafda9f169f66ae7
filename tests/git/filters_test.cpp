// Repositories whose attributes name a filter driver: staging, unstaging, discarding, switching
// branches and every status reader must agree with git, which runs the driver's clean and smudge
// steps, while libgit2 runs none. Each case is checked against `git status --porcelain=v2` after
// our own reads (git's status refreshes the index, which would hide a wrong verdict of ours).
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "git/branches.hpp"
#include "git/editor_repo.hpp"
#include "git/file_status.hpp"
#include "git/filter_drivers.hpp"
#include "git/lfs_status.hpp"
#include "git/libgit2.hpp"
#include "git/staging.hpp"
#include "git/status.hpp"
#include "git/status_walk.hpp"
#include "git/worktree_writer.hpp"
#include "git_env.hpp"
#include "git_porcelain.hpp"
#include "git_repo.hpp"
#include "merge_watch.hpp"
#include "text.hpp"

namespace qm::git {
namespace {
namespace fs = std::filesystem;
using test::GitRepo;
using test::read_file;
using test::TempDir;

std::multimap<std::string, std::string> git_status(const GitRepo& repo) { return test::porcelain_status(repo); }

using Status = std::multimap<std::string, std::string>;

// The same view built from the changed-files list.
Status our_status(const std::string& path) { return test::engine_status(path); }

void set_mtime_ahead(const fs::path& file) {
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(10));
}

// A repository with a filter driver of two small shell commands: what Git stores has "C:" in
// front of every line, what the working tree holds has not.
struct FilterRepo {
    TempDir dir{"qm-filters"};
    GitRepo repo{dir.path() / "work"};

    FilterRepo() {
        repo.git({"config", "filter.mark.clean", "sed 's/^/C:/'"});
        repo.git({"config", "filter.mark.smudge", "sed 's/^C://'"});
        repo.commit_file(".gitattributes", "*.mark filter=mark\n", "attributes");
    }
    std::string path() const { return repo.path().string(); }
    // What the index holds for a path.
    std::string stored(const std::string& rel) const { return repo.git({"cat-file", "-p", ":" + rel}); }
    std::string on_disk(const std::string& rel) const { return read_file(repo.path() / rel); }
};

TEST(Filters, StagingStoresWhatTheCleanStepGives) {
    FilterRepo fx;
    fx.repo.commit_file("tracked.mark", "base\n", "base");
    fx.repo.commit_file("gone.mark", "gone\n", "more");
    fx.repo.write("new.mark", "hello\n");
    fx.repo.write("tracked.mark", "edited\n");
    fx.repo.write("plain.txt", "plain\n");
    fs::remove(fx.repo.path() / "gone.mark");

    stage_paths(fx.path(), {"new.mark", "tracked.mark", "plain.txt", "gone.mark"});
    EXPECT_EQ(fx.stored("new.mark"), "C:hello\n");
    EXPECT_EQ(fx.stored("tracked.mark"), "C:edited\n");
    EXPECT_EQ(fx.stored("plain.txt"), "plain\n");
    EXPECT_EQ(our_status(fx.path()),
              (Status{{"gone.mark", "D."}, {"new.mark", "A."}, {"plain.txt", "A."}, {"tracked.mark", "M."}}));
    EXPECT_EQ(git_status(fx.repo), our_status(fx.path()));
}

TEST(Filters, StagingKeepsItsRefusalsWhenAFilterIsInUse) {
    FilterRepo fx;
    fx.repo.write("new.mark", "hello\n");
    fx.repo.write("dir/inner.mark", "inner\n");
    const std::string index_before = read_file(fx.repo.path() / ".git/index");
    const struct {
        const char* name;
        std::vector<std::string> files;
        ErrorKind kind;
        std::string text;
    } cases[] = {
        {"a path neither on disk nor tracked", {"new.mark", "missing.mark"}, ErrorKind::Invalid,
         "invalid argument: cannot stage 'missing.mark': file does not exist and is not tracked"},
        {"a folder", {"new.mark", "dir"}, ErrorKind::Git, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            stage_paths(fx.path(), c.files);
            ADD_FAILURE() << "no error";
        } catch (const AppError& e) {
            EXPECT_EQ(e.kind(), c.kind) << e.text();
            if (!c.text.empty()) {
                EXPECT_EQ(e.text(), c.text);
            }
        }
        EXPECT_EQ(read_file(fx.repo.path() / ".git/index"), index_before) << "nothing is staged";
    }
}

TEST(Filters, DiscardWritesWhatTheSmudgeStepGives) {
    FilterRepo fx;
    fx.repo.commit_file("a.mark", "committed\n", "base");
    fx.repo.commit_file("b.mark", "committed b\n", "more");
    fx.repo.write("a.mark", "edited\n");
    fx.repo.write("b.mark", "staged b\n");
    fx.repo.git({"add", "b.mark"});
    fx.repo.write("b.mark", "edited again\n");

    discard_paths(fx.path(), {"a.mark", "b.mark"});
    EXPECT_EQ(fx.on_disk("a.mark"), "committed\n");
    EXPECT_EQ(fx.on_disk("b.mark"), "staged b\n");
    EXPECT_EQ(our_status(fx.path()), (Status{{"b.mark", "M."}}));
    EXPECT_EQ(git_status(fx.repo), our_status(fx.path()));
}

TEST(Filters, UnstagingLeavesAnUnchangedFileClean) {
    FilterRepo fx;
    fx.repo.commit_file("kept.mark", "kept\n", "base");
    fx.repo.commit_file("edited.mark", "base\n", "more");
    fx.repo.git({"rm", "-q", "--cached", "kept.mark"});
    fx.repo.write("edited.mark", "edited\n");
    fx.repo.git({"add", "edited.mark"});

    unstage_paths(fx.path(), {"kept.mark", "edited.mark"});
    EXPECT_EQ(fx.stored("kept.mark"), "C:kept\n");
    EXPECT_EQ(our_status(fx.path()), (Status{{"edited.mark", ".M"}}));
    EXPECT_EQ(repo_status_summary(fx.path()).dirty, (DirtyCounts{0, 1, 0, 0}));
    EXPECT_EQ(git_status(fx.repo), our_status(fx.path()));
}

TEST(Filters, ATouchedFileWithTheSameContentIsNotModified) {
    FilterRepo fx;
    for (const char* f : {"touched.mark", "edited.mark", "mode.mark", "plain.txt"})
        fx.repo.commit_file(f, std::string(f) + "\n", f);
    for (const char* f : {"touched.mark", "edited.mark", "mode.mark", "plain.txt"})
        set_mtime_ahead(fx.repo.path() / f);
    fx.repo.write("edited.mark", "other text\n");
    set_mtime_ahead(fx.repo.path() / "edited.mark");
    ::chmod((fx.repo.path() / "mode.mark").c_str(), 0755);

    const Status want{{"edited.mark", ".M"}, {"mode.mark", ".M"}};
    EXPECT_EQ(our_status(fx.path()), want);
    EXPECT_EQ(repo_status_summary(fx.path()).dirty, (DirtyCounts{0, 2, 0, 0}));
    EXPECT_EQ(path_status_flags(fx.path(), "touched.mark"), 0u);
    EXPECT_EQ(path_status_flags(fx.path(), "edited.mark"), status_flag::wt_modified);
    {
        // The walk's scan over threads comes to the same verdict.
        Repository handle = open_repo(fx.path());
        StatusWalk walk = walk_status(fx.path(), handle.get(), GIT_STATUS_SHOW_INDEX_AND_WORKDIR,
                                      GIT_STATUS_OPT_INCLUDE_UNTRACKED | GIT_STATUS_OPT_RECURSE_UNTRACKED_DIRS,
                                      StatusWalkOptions{.threads = 2});
        std::vector<std::string> paths;
        for (const auto& e : walk.entries()) paths.push_back(e.index_to_workdir->new_file.path);
        EXPECT_EQ(paths, (std::vector<std::string>{"edited.mark", "mode.mark"}));
    }
    EXPECT_EQ(git_status(fx.repo), want);
}

TEST(Filters, SwitchingBranchesWritesWhatTheSmudgeStepGives) {
    FilterRepo fx;
    fx.repo.commit_file("a.mark", "on main\n", "main");
    fx.repo.git({"switch", "-q", "-c", "other"});
    fx.repo.commit_file("a.mark", "on other\n", "other");
    fx.repo.commit_file("new.mark", "only on other\n", "new");
    fx.repo.git({"switch", "-q", "main"});
    set_mtime_ahead(fx.repo.path() / "a.mark");  // unchanged, only touched: no edit to set aside

    CheckoutResult switched = checkout_branch(fx.path(), "other", false);
    EXPECT_EQ(switched.stashed, std::nullopt);
    EXPECT_EQ(fx.on_disk("a.mark"), "on other\n");
    EXPECT_EQ(fx.on_disk("new.mark"), "only on other\n");
    EXPECT_EQ(our_status(fx.path()), Status{});
    EXPECT_EQ(git_status(fx.repo), Status{});

    // An edit in the way is set aside in its stored form and the switch goes through.
    fx.repo.write("a.mark", "edited on other\n");
    CheckoutResult back = checkout_branch(fx.path(), "main", false);
    ASSERT_TRUE(back.stashed);
    EXPECT_EQ(fx.on_disk("a.mark"), "on main\n");
    EXPECT_FALSE(fs::exists(fx.repo.path() / "new.mark"));
    EXPECT_EQ(fx.repo.git({"show", "stash@{0}:a.mark"}), "C:edited on other\n");
    EXPECT_EQ(our_status(fx.path()), Status{});
    EXPECT_EQ(git_status(fx.repo), Status{});
}

TEST(Filters, SwitchingToABranchThatBringsTheFilterWritesWhatTheSmudgeStepGives) {
    TempDir dir{"qm-filters"};
    GitRepo repo(dir.path() / "work");
    repo.git({"config", "filter.mark.clean", "sed 's/^/C:/'"});
    repo.git({"config", "filter.mark.smudge", "sed 's/^C://'"});
    repo.commit_file("readme.txt", "r\n", "base");
    repo.git({"switch", "-q", "-c", "with-filter"});
    repo.write(".gitattributes", "*.mark filter=mark\n");
    repo.write("a.mark", "working form\n");
    repo.git({"add", "."});
    repo.git({"commit", "-q", "-m", "filtered file"});
    repo.git({"switch", "-q", "main"});
    ASSERT_FALSE(fs::exists(repo.path() / "a.mark"));

    checkout_branch(repo.path().string(), "with-filter", false);
    EXPECT_EQ(read_file(repo.path() / "a.mark"), "working form\n");
    EXPECT_EQ(our_status(repo.path().string()), Status{});
    EXPECT_EQ(git_status(repo), Status{});
}

// The writer has git convert the files only git converts (here a working-tree-encoding, a filter
// driver's smudge step, ident keywords) through one `git cat-file --batch --filters` child, a
// path git's batch input cannot carry (white space in front) through one of its own, and a new
// child once it has put an attribute file, which a running git would not read again: each file as
// git's checkout writes it on an identical copy.
TEST(WorktreeWriterThroughGit, WritesWhatGitsCheckoutWritesThroughOneChild) {
    TempDir dir{"qm-writer-git"};
    GitRepo repo(dir.path() / "work");
    repo.git({"config", "filter.up.smudge", "tr a-z A-Z"});
    repo.git({"config", "filter.up.clean", "tr A-Z a-z"});
    repo.write(".gitattributes", "*.le working-tree-encoding=UTF-16LE\n*.up filter=up\n*.id ident\n");
    const std::vector<std::string> paths = {"b.le", " lead.le", "new\nline.le", "sub/a.le", "tab\tin.up", "x.id",
                                            "c.le"};
    for (const std::string& p : paths) {
        if (p.ends_with(".le")) repo.write(p, std::string("c\0a\0f\0\xe9\0\n\0", 10));
        else if (p.ends_with(".up")) repo.write(p, "UPPER\n");
        else repo.write(p, "one $Id$\ntwo $Id$\n");
    }
    repo.git({"add", "."});
    repo.git({"commit", "-q", "-m", "files"});
    const fs::path by_git = dir.path() / "by-git";
    ASSERT_EQ(test::run_command({"cp", "-a", repo.path().string(), by_git.string()}).exit_code, 0);
    for (const fs::path& top : {repo.path(), by_git})
        for (const std::string& p : paths) fs::remove(top / p);
    // git writes them all, then c.le again under attributes that name another character set.
    const std::string latin = "*.le working-tree-encoding=ISO-8859-1\n*.up filter=up\n*.id ident\n";
    ASSERT_EQ(test::run_command({"git", "checkout", "--", "."}, by_git).exit_code, 0);
    fs::remove(by_git / "c.le");
    test::write_file(by_git / ".gitattributes", latin);
    ASSERT_EQ(test::run_command({"git", "checkout", "--", "c.le"}, by_git).exit_code, 0);

    std::string calls;
    {
        const test::MergeWatch watch("cat-file");
        Repository r = open_repo(repo.path().string());
        Index index;
        ASSERT_EQ(git_repository_index(out(index), r.get()), 0);
        WorktreeWriter writer(r.get());
        for (const std::string& p : paths) {
            if (p == "c.le") writer.put(".gitattributes", latin, GIT_FILEMODE_BLOB);
            const git_index_entry* e = git_index_get_bypath(index.get(), p.c_str(), 0);
            ASSERT_NE(e, nullptr) << p;
            writer.write(*e);
        }
        calls = watch.calls();
    }
    for (const std::string& p : paths) EXPECT_EQ(read_file(repo.path() / p), read_file(by_git / p)) << p;
    std::size_t batches = 0, alone = 0;
    for (const std::string& line : test::split(calls, '\n')) {
        batches += line == "cat-file -z --batch --filters";
        alone += line.starts_with("cat-file --filters --path= lead.le ");
    }
    EXPECT_EQ(batches, 2u) << calls;
    EXPECT_EQ(alone, 1u) << calls;
}

// Every place Git reads attributes from can put a file under a filter; a place left unread would
// send that file down libgit2's road again.
// Files with the `ident` attribute and more than one keyword (one of them another system's, which
// git keeps as it is): a switch writes, a discard writes and staging stores them as git does on an
// identical copy, every keyword expanded or collapsed, the file, the index and the status alike.
TEST(Ident, EveryKeywordIsWrittenAndStoredAsGitConvertsIt) {
    TempDir dir{"qm-ident"};
    const fs::path start = dir.path() / "start";
    GitRepo base(start);
    base.commit_file(".gitattributes", "*.id ident\n", "attributes");
    base.commit_file("a.id", "one $Id$\ntwo $Id$\nthree $Id: by another system $\n", "main");
    base.git({"switch", "-q", "-c", "other"});
    base.commit_file("a.id", "other $Id$\n$Id$ again\n", "other");
    base.git({"switch", "-q", "main"});
    const struct Case {
        const char* name;
        std::function<void(const GitRepo&)> before;  // on both copies
        std::vector<std::string> git;
        std::function<void(const std::string&)> program;
    } cases[] = {
        {"switch", nullptr, {"switch", "-q", "other"}, [](const std::string& p) { checkout_branch(p, "other", false); }},
        {"discard", [](const GitRepo& r) { r.write("a.id", "edited\n"); }, {"restore", "--", "a.id"},
         [](const std::string& p) { discard_paths(p, {"a.id"}); }},
        {"stage",
         [](const GitRepo& r) { r.write("a.id", "x $Id: 0123456789 $\ny $Id: abc $\nz $Id: by someone $\n$Id$\n"); },
         {"add", "--", "a.id"}, [](const std::string& p) { stage_paths(p, {"a.id"}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GitRepo by_git(dir.path() / (std::string(c.name) + "-git"), GitRepo::Existing{});
        const GitRepo by_program(dir.path() / (std::string(c.name) + "-program"), GitRepo::Existing{});
        for (const GitRepo* r : {&by_git, &by_program}) {
            ASSERT_EQ(test::run_command({"cp", "-a", start.string(), r->path().string()}).exit_code, 0);
            if (c.before) c.before(*r);
        }
        by_git.git(c.git);
        c.program(by_program.path().string());
        EXPECT_EQ(read_file(by_program.path() / "a.id"), read_file(by_git.path() / "a.id"));
        EXPECT_EQ(by_program.git({"ls-files", "-s"}), by_git.git({"ls-files", "-s"}));
        EXPECT_EQ(by_program.git({"status", "--porcelain"}), by_git.git({"status", "--porcelain"}));
    }
}

TEST(FilterFiles, FindFiltersWhereverGitReadsAttributes) {
    struct Case {
        const char* name;
        std::function<void(const GitRepo&, const fs::path& outside)> setup;
        std::map<std::string, bool> applies;
        bool used;
    };
    const std::vector<Case> cases = {
        {"no attributes", [](const GitRepo&, const fs::path&) {}, {{"a.mark", false}}, false},
        {"attributes without a filter",
         [](const GitRepo& r, const fs::path&) { r.write(".gitattributes", "*.mark text diff\n"); },
         {{"a.mark", false}}, false},
        {"the top-level file",
         [](const GitRepo& r, const fs::path&) { r.write(".gitattributes", "*.mark filter=mark\n"); },
         {{"a.mark", true}, {"deep/er/b.mark", true}, {"a.txt", false}}, true},
        {"a tracked folder's file",
         [](const GitRepo& r, const fs::path&) {
             r.commit_file("sub/.gitattributes", "*.mark filter=mark\n", "attributes");
         },
         {{"sub/a.mark", true}, {"sub/inner/b.mark", true}, {"a.mark", false}}, true},
        {"a folder's file taking the filter back",
         [](const GitRepo& r, const fs::path&) {
             r.write(".gitattributes", "*.mark filter=mark\n");
             r.write("sub/.gitattributes", "*.mark -filter\n");
         },
         {{"a.mark", true}, {"sub/a.mark", false}}, true},
        {"a filter attribute without a driver's name",
         [](const GitRepo& r, const fs::path&) { r.write(".gitattributes", "*.mark filter\nx filter=\n"); },
         {{"a.mark", false}}, true},
        {"a macro",
         [](const GitRepo& r, const fs::path&) { r.write(".gitattributes", "[attr]big filter=mark\n*.mark big\n"); },
         {{"a.mark", true}, {"a.txt", false}}, true},
        {"info/attributes",
         [](const GitRepo& r, const fs::path&) { r.write(".git/info/attributes", "*.mark filter=mark\n"); },
         {{"a.mark", true}}, true},
        {"core.attributesFile",
         [](const GitRepo& r, const fs::path& outside) {
             test::write_file(outside / "attributes", "*.mark filter=mark\n");
             r.git({"config", "core.attributesFile", (outside / "attributes").string()});
         },
         {{"a.mark", true}}, true},
        // git does not follow a link at a work tree's own attributes file ("unable to access"),
        // wherever it leads; a user's file outside every work tree is followed.
        {"a work tree's file that is a link",
         [](const GitRepo& r, const fs::path& outside) {
             test::write_file(outside / "dotfiles/attributes", "*.mark filter=mark\n");
             fs::create_symlink(outside / "dotfiles/attributes", r.path() / ".gitattributes");
             r.write("rules", "*.mark filter=mark\n");
             fs::create_directories(r.path() / "sub");
             fs::create_symlink("../rules", r.path() / "sub" / ".gitattributes");
             EXPECT_EQ(r.git({"check-attr", "filter", "a.mark", "sub/b.mark"}),
                       "a.mark: filter: unspecified\nsub/b.mark: filter: unspecified\n");
         },
         {{"a.mark", false}, {"sub/b.mark", false}}, false},
        {"a user's file named like one, through a link",
         [](const GitRepo& r, const fs::path& outside) {
             test::write_file(outside / "dotfiles/attributes", "*.mark filter=mark\n");
             fs::create_directories(outside / "home");
             fs::create_symlink(outside / "dotfiles/attributes", outside / "home/.gitattributes");
             r.git({"config", "core.attributesFile", (outside / "home/.gitattributes").string()});
             EXPECT_EQ(r.git({"check-attr", "filter", "a.mark"}), "a.mark: filter: mark\n");
         },
         {{"a.mark", true}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir{"qm-filter-files"};
        GitRepo repo(dir.path() / "work");
        repo.commit_file("base.txt", "b\n", "base");
        c.setup(repo, dir.path());
        Repository handle = open_repo(repo.path().string());
        FilterFiles filters(handle.get());
        for (const auto& [path, want] : c.applies) EXPECT_EQ(filters.applies(path), want) << path;
        EXPECT_EQ(filters.used_in_repository(), c.used);
    }

    // The user's file where core.attributesFile is not set: under XDG_CONFIG_HOME, which the
    // library reads once per process, so the test's own folder is used.
    TempDir dir{"qm-filter-files"};
    GitRepo repo(dir.path() / "work");
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    ASSERT_NE(xdg, nullptr);
    const fs::path user_file = fs::path(xdg) / "git/attributes";
    ASSERT_FALSE(fs::exists(user_file));
    test::write_file(user_file, "*.mark filter=mark\n");
    {
        Repository handle = open_repo(repo.path().string());
        FilterFiles filters(handle.get());
        EXPECT_TRUE(filters.applies("a.mark"));
        EXPECT_TRUE(filters.used_in_repository());
    }
    fs::remove(user_file);
}

// Reads that meet no file under a filter must stay as fast as without one: they start no `git`.
TEST(Filters, StatusReadsStartGitOnlyForFilesUnderAFilter) {
    const struct {
        const char* name;
        std::string attributes;
    } cases[] = {
        {"no attributes", ""},
        {"attributes without a filter", "*.txt text\n"},
        {"a filter for other files", "*.mark filter=mark\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir{"qm-filters"};
        GitRepo repo(dir.path() / "work");
        if (!c.attributes.empty()) repo.commit_file(".gitattributes", c.attributes, "attributes");
        repo.commit_file("a.txt", "a\n", "a");
        repo.commit_file("b.txt", "b\n", "b");
        repo.write("a.txt", "edited\n");
        set_mtime_ahead(repo.path() / "b.txt");

        test::FakeGit fake("exit 1\n");
        const std::string path = repo.path().string();
        EXPECT_EQ(repo_file_statuses(path).unstaged.size(), 1u);
        EXPECT_EQ(repo_status_summary(path).dirty.unstaged, 1u);
        EXPECT_EQ(path_status_flags(path, "a.txt"), status_flag::wt_modified);
        EXPECT_EQ(fake.calls(), std::vector<std::string>{});
    }
}

// ---- Git's large-file storage, which works locally without a server ------------------------

bool lfs_installed() { return test::run_command({"git", "lfs", "version"}).exit_code == 0; }

std::string binary_text(char seed, size_t size) {
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>(seed + i * 7);
    return text;
}

// What the working file holds, named: the binary texts would flood a failure message.
std::string held(const fs::path& file, const std::map<std::string, std::string>& known) {
    const std::string text = read_file(file);
    for (const auto& [name, content] : known)
        if (text == content) return name;
    return is_lfs_pointer(text) ? "a pointer" : "something else";
}

TEST(FiltersLfs, StageDiscardSwitchAndStatusKeepPointersInGitAndContentOnDisk) {
    if (!lfs_installed()) GTEST_SKIP() << "git-lfs is not installed";
    TempDir dir{"qm-lfs"};
    GitRepo repo(dir.path() / "work");
    const std::string path = repo.path().string();
    repo.git({"lfs", "install", "--local"});
    repo.git({"lfs", "track", "*.bin"});
    repo.commit_file("readme.txt", "r\n", "base");
    const std::string first = binary_text('a', 4096), second = binary_text('b', 5000);
    const std::map<std::string, std::string> known{{"first", first}, {"second", second}};
    const fs::path big = repo.path() / "big.bin";
    repo.write("big.bin", first);

    stage_paths(path, {".gitattributes", "big.bin"});
    auto pointer = is_lfs_pointer(repo.git({"cat-file", "-p", ":big.bin"}));
    ASSERT_TRUE(pointer) << "the index holds the pointer, not the content";
    EXPECT_EQ(pointer->size, first.size());
    EXPECT_EQ(git_status(repo), (Status{{".gitattributes", "A."}, {"big.bin", "A."}}));
    repo.git({"commit", "-q", "-m", "large file"});
    EXPECT_NE(repo.git({"lfs", "ls-files"}).find("big.bin"), std::string::npos);

    // Touched: not modified. Edited, then discarded: the content comes back, not the pointer.
    set_mtime_ahead(big);
    EXPECT_EQ(our_status(path), Status{});
    repo.write("big.bin", second);
    EXPECT_EQ(our_status(path), (Status{{"big.bin", ".M"}}));
    discard_paths(path, {"big.bin"});
    EXPECT_EQ(held(big, known), "first");
    EXPECT_EQ(our_status(path), Status{});
    EXPECT_EQ(git_status(repo), Status{});

    // Another branch with other content: switching writes the content from the local store.
    repo.git({"switch", "-q", "-c", "other"});
    repo.write("big.bin", second);
    repo.git({"commit", "-q", "-am", "second content"});
    repo.git({"switch", "-q", "main"});
    ASSERT_EQ(held(big, known), "first");
    checkout_branch(path, "other", false);
    EXPECT_EQ(held(big, known), "second");
    EXPECT_EQ(our_status(path), Status{});
    EXPECT_EQ(git_status(repo), Status{});
    // "*": the working file holds the object's content.
    EXPECT_NE(repo.git({"lfs", "ls-files"}).find(" * big.bin"), std::string::npos) << repo.git({"lfs", "ls-files"});
}

}  // namespace
}  // namespace qm::git
