// Git's untracked cache as git writes it into the index, read back; when the status walk may
// trust it; and the working-tree scan taking a folder's names from it only while nothing in the
// folder, nor in the ignore files from the top down to it, has changed.
#include "git/untracked_cache.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "git/index_file.hpp"
#include "git/worktree_scan.hpp"
#include "git_env.hpp"
#include "git_repo.hpp"

namespace qm::git {
namespace {
namespace fs = std::filesystem;
using test::GitRepo;
using test::TempDir;

std::string hex(const ObjectId20& id) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (unsigned char c : id) {
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

// A tracked folder with an ignore file and a tracked sub-folder, untracked files and folders
// beside tracked ones, an untracked folder of ignored files only, and a cache git has just
// written for all of it.
void make_cached(const GitRepo& repo) {
    repo.write("a/t.txt", "tracked\n");
    repo.write("a/.gitignore", "ign*\n");
    repo.write("a/deep/kept.txt", "tracked\n");
    repo.write("top.txt", "tracked\n");
    repo.git({"add", "-A"});
    repo.git({"commit", "-q", "-m", "base"});
    repo.write("a/u.txt", "untracked\n");
    repo.write("a/ignored.txt", "ignored\n");
    repo.write("a/new/n.txt", "an untracked folder\n");
    repo.write("a/only-ignored/ign.txt", "ignored\n");
    repo.write("stray.txt", "untracked\n");
    repo.git({"config", "core.untrackedCache", "true"});
    repo.settle_folders();
    repo.git({"status", "--porcelain"});
}

// The id git records for an ignore file it read from the disk: that of its bytes with a newline
// added.
std::string recorded_id(const GitRepo& repo, const fs::path& scratch, const std::string& rel) {
    const fs::path copy = scratch / "with-newline";
    test::write_file(copy, test::read_file(repo.path() / rel) + "\n");
    std::string id = repo.git({"hash-object", "--no-filters", copy.string()});
    while (!id.empty() && id.back() == '\n') id.pop_back();
    return id;
}

IndexListing listing_of(const GitRepo& repo) {
    auto listing = read_index_listing((repo.path() / ".git/index").string());
    if (!listing) throw std::runtime_error("no index listing");
    return std::move(*listing);
}

UntrackedCacheDir* find_dir(UntrackedCache& cache, std::string_view name) {
    for (UntrackedCacheDir& dir : cache.dirs)
        if (dir.name == name) return &dir;
    return nullptr;
}

std::set<std::string> names(const UntrackedCacheDir& dir) { return {dir.untracked.begin(), dir.untracked.end()}; }

TEST(UntrackedCache, ReadsWhatGitWrote) {
    TempDir dir{"qm-untracked-cache"};
    GitRepo repo(dir.path() / "work");
    make_cached(repo);
    const IndexListing listing = listing_of(repo);
    ASSERT_TRUE(listing.untracked_cache);
    auto cache = parse_untracked_cache(listing.untracked_cache_data);
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache->ident, "Location " + repo.path().string() + ", system Linux");
    EXPECT_EQ(cache->dir_flags, untracked_cache_flags(false));
    EXPECT_EQ(cache->exclude_per_dir, ".gitignore");
    EXPECT_EQ(hex(cache->info_exclude_id), recorded_id(repo, dir.path(), ".git/info/exclude"));
    EXPECT_EQ(hex(cache->excludes_file_id), std::string(40, '0'));
    ASSERT_FALSE(cache->dirs.empty());
    const UntrackedCacheDir& top = cache->dirs.front();
    EXPECT_TRUE(top.name.empty());
    EXPECT_TRUE(top.valid);
    EXPECT_FALSE(top.exclude_id);
    EXPECT_EQ(names(top), (std::set<std::string>{"stray.txt"}));
    const UntrackedCacheDir* a = find_dir(*cache, "a");
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->valid);
    EXPECT_FALSE(a->check_only);
    // Neither ignored files nor a folder of nothing else.
    EXPECT_EQ(names(*a), (std::set<std::string>{"u.txt", "new/"}));
    ASSERT_TRUE(a->exclude_id);
    // A tracked ignore file as it stands in the index, the global exclude file as read with a
    // newline added: either is an ignore file that reads the same.
    EXPECT_EQ(hex(*a->exclude_id) + "\n", repo.git({"rev-parse", ":a/.gitignore"}));
    struct stat st {};
    ASSERT_EQ(::lstat((repo.path() / "a").c_str(), &st), 0);
    EXPECT_EQ(a->stat.ino, static_cast<std::uint32_t>(st.st_ino));
    EXPECT_EQ(a->stat.mtime_s, static_cast<std::uint32_t>(st.st_mtim.tv_sec));
    EXPECT_EQ(a->stat.mtime_ns, static_cast<std::uint32_t>(st.st_mtim.tv_nsec));
    // The untracked folder was only looked into.
    const UntrackedCacheDir* inside = find_dir(*cache, "new");
    ASSERT_TRUE(inside);
    EXPECT_TRUE(inside->check_only);
}

// An index comes with the repository, from anyone: cut short or with any byte changed, the
// extension reads as no cache, or as one whose folders all point inside it.
TEST(UntrackedCache, DamagedBytesReadAsNoCacheOrAWholeOne) {
    TempDir dir{"qm-untracked-cache-damaged"};
    GitRepo repo(dir.path() / "work");
    make_cached(repo);
    const IndexListing listing = listing_of(repo);
    const std::string whole(listing.untracked_cache_data);
    auto consistent = [](const std::optional<UntrackedCache>& cache) {
        if (!cache) return true;
        for (const UntrackedCacheDir& d : cache->dirs)
            for (std::uint32_t child : d.dirs)
                if (child >= cache->dirs.size()) return false;
        return true;
    };
    for (std::size_t n = 0; n < whole.size(); ++n) {
        const std::string cut = whole.substr(0, n);
        EXPECT_TRUE(consistent(parse_untracked_cache(cut))) << "cut at " << n;
        std::string flipped = whole;
        flipped[n] = static_cast<char>(flipped[n] ^ 0xff);
        EXPECT_TRUE(consistent(parse_untracked_cache(flipped))) << "byte " << n << " changed";
    }
}

// When the walk may take the cache as git would: only as git made it for this working tree and
// this kind of walk, under the global ignore files as they are, and not when it is turned off.
TEST(UntrackedCache, TrustedOnlyWhereGitWouldTrustIt) {
    TempDir dir{"qm-untracked-cache-trust"};
    struct Case {
        const char* name;
        std::function<void(const GitRepo&)> change;
        bool trusted;
    };
    const std::vector<Case> cases = {
        {"as git wrote it", [](const GitRepo&) {}, true},
        {"the repository's exclude file edited",
         [](const GitRepo& r) { r.write(".git/info/exclude", "*.txt\n"); }, false},
        {"the exclude file removed", [](const GitRepo& r) { fs::remove(r.path() / ".git/info/exclude"); }, false},
        {"an excludes file named in the configuration",
         [](const GitRepo& r) {
             r.write("../user-ignore", "stray*\n");
             r.git({"config", "core.excludesFile", (r.path().parent_path() / "user-ignore").string()});
         },
         false},
        {"turned off in the configuration", [](const GitRepo& r) { r.git({"config", "core.untrackedCache", "false"}); },
         false},
        {"made by a status that lists every untracked file",
         [](const GitRepo& r) {
             r.git({"config", "status.showUntrackedFiles", "all"});
             r.git({"status", "--porcelain"});
         },
         false},
        {"an edit in a folder", [](const GitRepo& r) { r.write("a/u.txt", "edited\n"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GitRepo repo(dir.path() / c.name);
        make_cached(repo);
        c.change(repo);
        const IndexListing listing = listing_of(repo);
        Repository handle = open_repo(repo.path().string());
        EXPECT_EQ(trusted_untracked_cache(handle.get(), repo.path().string() + "/", listing).has_value(), c.trusted);
    }
    {
        SCOPED_TRACE("the repository moved");
        GitRepo repo(dir.path() / "before");
        make_cached(repo);
        fs::rename(dir.path() / "before", dir.path() / "after");
        GitRepo moved(dir.path() / "after");
        const IndexListing listing = listing_of(moved);
        Repository handle = open_repo(moved.path().string());
        EXPECT_FALSE(trusted_untracked_cache(handle.get(), moved.path().string() + "/", listing));
    }
    {
        SCOPED_TRACE("turned off in the environment");
        GitRepo repo(dir.path() / "environment");
        make_cached(repo);
        test::ProcessEnv::env().set("GIT_DISABLE_UNTRACKED_CACHE", "1");
        const IndexListing listing = listing_of(repo);
        Repository handle = open_repo(repo.path().string());
        EXPECT_FALSE(trusted_untracked_cache(handle.get(), repo.path().string() + "/", listing));
        test::ProcessEnv::env().set("GIT_DISABLE_UNTRACKED_CACHE", std::nullopt);
    }
}

// The scan takes a folder's names from the cache while the folder and every ignore file from the
// top down to it are as recorded, and lists the folder itself otherwise. A name planted in the
// cache's record of each folder shows which: it is a candidate only where the record was taken.
TEST(UntrackedCache, TheScanTakesAFolderFromTheCacheOnlyWhileNothingChanged) {
    TempDir dir{"qm-untracked-cache-scan"};
    struct Case {
        const char* name;
        std::function<void(const GitRepo&)> change;
        std::set<std::string> planted_seen;  // of "", "a", "a/deep"
    };
    const std::vector<Case> cases = {
        {"nothing changed", [](const GitRepo&) {}, {"", "a", "a/deep"}},
        {"an edit of a tracked file", [](const GitRepo& r) { r.write("a/t.txt", "edited\n"); }, {"", "a", "a/deep"}},
        {"a file made in a folder", [](const GitRepo& r) { r.write("a/made.txt", "m\n"); }, {"", "a/deep"}},
        {"the ignore file of a folder edited", [](const GitRepo& r) { r.write("a/.gitignore", "other\n"); }, {""}},
        {"an ignore file made at the top", [](const GitRepo& r) { r.write(".gitignore", "!ignored.txt\n"); }, {}},
        {"the ignore file of a folder made a link",
         [](const GitRepo& r) {
             fs::remove(r.path() / "a/.gitignore");
             fs::create_symlink("t.txt", r.path() / "a/.gitignore");
         },
         {""}},
        // Read without waiting for a writer that never comes.
        {"the ignore file of a folder made a pipe",
         [](const GitRepo& r) {
             fs::remove(r.path() / "a/.gitignore");
             ASSERT_EQ(::mkfifo((r.path() / "a/.gitignore").c_str(), 0644), 0);
         },
         {""}},
    };
    static const std::string planted = "planted.txt";
    static const std::string tracked = "t.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GitRepo repo(dir.path() / c.name);
        make_cached(repo);
        c.change(repo);
        const IndexListing listing = listing_of(repo);
        Repository handle = open_repo(repo.path().string());
        const std::string workdir = repo.path().string() + "/";
        auto cache = trusted_untracked_cache(handle.get(), workdir, listing);
        ASSERT_TRUE(cache);
        UntrackedCacheDir* deep = find_dir(*cache, "deep");
        ASSERT_TRUE(deep && deep->valid);
        for (UntrackedCacheDir* d : {&cache->dirs.front(), find_dir(*cache, "a"), deep}) d->untracked.push_back(planted);
        // A name the index holds is never untracked, whatever the cache says.
        find_dir(*cache, "a")->untracked.push_back(tracked);
        for (unsigned threads : {1u, 3u}) {
            const auto candidates = worktree_candidates(workdir, listing, threads, &*cache);
            ASSERT_TRUE(candidates);
            const std::set<std::string> untracked(candidates->untracked.begin(), candidates->untracked.end());
            std::set<std::string> seen;
            for (std::string folder : {"", "a", "a/deep"})
                if (untracked.contains(folder.empty() ? planted : folder + "/" + planted)) seen.insert(folder);
            EXPECT_EQ(seen, c.planted_seen) << threads << " threads";
            EXPECT_FALSE(untracked.contains("a/t.txt"));
            // Found either way: from the cache or from the disk.
            EXPECT_TRUE(untracked.contains("stray.txt"));
            EXPECT_TRUE(untracked.contains("a/u.txt"));
            const std::set<std::string> folders(candidates->folders.begin(), candidates->folders.end());
            EXPECT_TRUE(folders.contains("a/new"));
            // A folder of ignored files only is a candidate only when "a" was listed from disk.
            EXPECT_EQ(folders.contains("a/only-ignored"), !c.planted_seen.contains("a"));
        }
    }
}

}  // namespace
}  // namespace qm::git
