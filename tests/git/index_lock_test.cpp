// The index changed under git's own lock: writers of this process queue, a writer waits for a lock
// another process holds and builds on the index that one left, a lock that stays is reported and
// left alone. What reaches the index is read back with git.
#include "git/index_lock.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <future>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "git/libgit2.hpp"
#include "git/staging.hpp"
#include "git_env.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"
#include "text.hpp"

namespace qm::git {
namespace {
namespace fs = std::filesystem;
using test::GitRepo;
using test::TempDir;

std::set<std::string> index_names(const GitRepo& repo) {
    auto parts = test::split(repo.git({"ls-files", "-z"}), '\0');
    return {parts.begin(), parts.end()};
}

// Writes "{prefix}{i}.txt" for each i below `count`, each name added to `names`.
void write_files(const GitRepo& repo, const std::string& prefix, int count, std::set<std::string>& names) {
    for (int i = 0; i < count; ++i) {
        const std::string name = prefix + std::to_string(i) + ".txt";
        repo.write(name, name + "\n");
        names.insert(name);
    }
}

// Stages the file on a thread of its own; a failure is counted.
std::thread stage_on_a_thread(const std::string& repo, std::string file, std::atomic<int>& failures) {
    return std::thread([&repo, file = std::move(file), &failures] {
        try {
            stage_paths(repo, {file});
        } catch (const AppError&) {
            ++failures;
        }
    });
}

class IndexLockTest : public ::testing::Test {
protected:
    IndexLockTest() : repo_(dir_.path() / "r") { repo_.commit_file("base.txt", "base\n", "base"); }
    fs::path git_dir() const { return repo_.path() / ".git"; }
    std::string path() const { return repo_.path().string(); }

    TempDir dir_{"qm-index-lock"};
    GitRepo repo_;
};

// Threads of one process stage a file each into the same index at once: each one's change reaches
// the index, where reading and writing the index unguarded let the last writer drop the others'.
TEST_F(IndexLockTest, ThreadsStagingAtOnceLoseNothing) {
    constexpr int kThreads = 16;
    std::set<std::string> expected = index_names(repo_);
    write_files(repo_, "f", kThreads, expected);
    const std::string repo = path();
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int i = 0; i < kThreads; ++i) threads.push_back(stage_on_a_thread(repo, "f" + std::to_string(i) + ".txt", failures));
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(index_names(repo_), expected);
    EXPECT_FALSE(fs::exists(git_dir() / "index.lock"));
}

// Stages of this program and `git add` runs of the user's, all at once on one index: git takes
// the same lock (and, as git does when it finds the lock taken, its add is tried again), so every
// file of both sides ends in the index and the index stays whole. Read and written unguarded, the
// program's writes dropped git's entries and failed on git's lock.
TEST_F(IndexLockTest, StagesBesideGitAddsAtTheSameTimeKeepEveryonesChange) {
    constexpr int kEach = 12;
    std::set<std::string> expected = index_names(repo_);
    write_files(repo_, "ours", kEach, expected);
    write_files(repo_, "gits", kEach, expected);
    const std::string repo = path();
    std::atomic<int> failures{0};
    std::vector<int> git_codes(kEach, -1);
    std::vector<std::thread> threads;
    for (int i = 0; i < kEach; ++i) {
        threads.push_back(stage_on_a_thread(repo, "ours" + std::to_string(i) + ".txt", failures));
        threads.emplace_back([&, i] { git_codes[i] = repo_.git_result({"add", "--", "gits" + std::to_string(i) + ".txt"}).exit_code; });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(git_codes, std::vector<int>(kEach, 0));
    EXPECT_EQ(index_names(repo_), expected);
    EXPECT_EQ(repo_.git_result({"fsck", "--no-progress", "--cache"}).exit_code, 0);
    EXPECT_FALSE(fs::exists(git_dir() / "index.lock"));
}

// Another process (a git of the user's) holds the lock and writes a new index with theirs.txt
// staged; a stage started meanwhile waits, then builds on that index: both files are staged.
TEST_F(IndexLockTest, AStageWaitsForAnotherProcesssLockAndKeepsItsChange) {
    repo_.write("theirs.txt", "t\n");
    repo_.write("ours.txt", "o\n");
    const fs::path theirs_index = dir_.path() / "theirs-index";
    fs::copy_file(git_dir() / "index", theirs_index);
    {
        test::TempEnv env;
        env.set("GIT_INDEX_FILE", theirs_index.string());
        repo_.git({"add", "theirs.txt"});
    }
    // As git takes it: made exclusively, the new index written into it, then renamed over the index.
    const fs::path lock = git_dir() / "index.lock";
    {
        const int fd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        const std::string bytes = test::read_file(theirs_index);
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    }
    std::thread their_git([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        fs::rename(lock, git_dir() / "index");
    });
    EXPECT_NO_THROW(stage_paths(path(), {"ours.txt"}));
    their_git.join();
    EXPECT_EQ(index_names(repo_), (std::set<std::string>{"base.txt", "ours.txt", "theirs.txt"}));
}

// A lock that stays (a git that died holding it) ends the wait with a clear failure; the lock is
// not this program's to remove, and the index is as it was.
TEST_F(IndexLockTest, ALockThatStaysIsReportedAndLeftInPlace) {
    const fs::path lock = git_dir() / "index.lock";
    test::write_file(lock, "someone else's");
    const std::string before = test::read_file(git_dir() / "index");
    try {
        (void)IndexLock::of_repository(path(), std::chrono::milliseconds(200));
        ADD_FAILURE() << "the lock was taken";
    } catch (const AppError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Git);
        EXPECT_EQ(e.payload(),
                  "the index is locked: another git process has held index.lock in the Git folder for 200 ms; if no "
                  "git is running in this repository, remove that file and try again");
    }
    EXPECT_EQ(test::read_file(lock), "someone else's");
    EXPECT_EQ(test::read_file(git_dir() / "index"), before);
}

// Something other than a file standing as the index (a named pipe, a folder) is refused as the
// lock is taken, without waiting for a writer at the pipe, and the lock is let go; git's own add
// would wait there for ever. A staging that does wait is let go by opening the pipe's other end.
TEST_F(IndexLockTest, AnIndexThatIsNoFileIsRefusedWithoutWaiting) {
    const fs::path index = git_dir() / "index";
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"not a regular file", [&] { ASSERT_EQ(::mkfifo(index.c_str(), 0644), 0); }},
        {"Is a directory (os error 21)", [&] { fs::create_directory(index); }},
    };
    for (const auto& [words, make] : cases) {
        SCOPED_TRACE(words);
        fs::remove(index);
        make();
        repo_.write("base.txt", "changed\n");
        auto staged = std::async(std::launch::async, [&] { stage_paths(path(), {"base.txt"}); });
        if (staged.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "the staging waits at the index";
            const int end = ::open(index.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (end >= 0) ::close(end);
        }
        try {
            staged.get();
            ADD_FAILURE() << "staged";
        } catch (const AppError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::Io);
            EXPECT_EQ(e.payload(), std::string("the index cannot be read: ") + words);
        }
        EXPECT_FALSE(fs::exists(git_dir() / "index.lock"));
        EXPECT_FALSE(fs::is_regular_file(index));
        fs::remove_all(index);
    }
}

// A lock given up unwritten leaves the index file itself untouched (not rewritten), and a lock
// file left by a writer that was killed while writing ("index.lock.lock") does not block the next.
TEST_F(IndexLockTest, AnUnwrittenLockLeavesTheIndexAndAKilledWritersLeftoverIsCleared) {
    struct stat before {};
    ASSERT_EQ(::stat((git_dir() / "index").c_str(), &before), 0);
    {
        IndexLock lock = IndexLock::of_repository(path());
        EXPECT_EQ(test::read_file(lock.index_file()), test::read_file(git_dir() / "index"));
        lock.commit();
    }
    {
        IndexLock dropped = IndexLock::of_repository(path());
    }
    struct stat after {};
    ASSERT_EQ(::stat((git_dir() / "index").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_FALSE(fs::exists(git_dir() / "index.lock"));

    test::write_file(git_dir() / "index.lock.lock", "");
    repo_.write("new.txt", "n\n");
    EXPECT_NO_THROW(stage_paths(path(), {"new.txt"}));
    EXPECT_TRUE(index_names(repo_).contains("new.txt"));
}

// A repository without an index file yet (nothing was ever staged) is held as an empty index,
// which both the library and git read.
TEST(IndexLock, ARepositoryWithoutAnIndexStartsFromAnEmptyOne) {
    TempDir dir("qm-index-lock");
    GitRepo repo(dir.path() / "fresh");
    ASSERT_FALSE(fs::exists(repo.path() / ".git/index"));
    repo.write("a.txt", "a\n");
    stage_paths(repo.path().string(), {"a.txt"});
    EXPECT_EQ(index_names(repo), std::set<std::string>{"a.txt"});

    TempDir other("qm-index-lock");
    GitRepo by_git(other.path() / "fresh");
    by_git.write("b.txt", "b\n");
    run_git_on_index(by_git.path().string(), {"add", "b.txt"});
    EXPECT_EQ(index_names(by_git), std::set<std::string>{"b.txt"});
}

// A sparse index is held folded as it stands, so that git handed the lock reads it as git's own
// command would (its folders, its cache of trees); the library's read unfolds it in place, which
// counts as no write: the lock committed then leaves the index file as it was, and a change staged
// through the library afterwards lands as ever.
TEST(IndexLock, ASparseIndexIsHeldFoldedUntilTheLibraryReadsIt) {
    TempDir dir("qm-index-lock");
    GitRepo repo(dir.path() / "r");
    repo.write("in/a", "a\n");
    repo.write("out/b", "b\n");
    repo.git({"add", "."});
    repo.git({"commit", "-qm", "base"});
    repo.git({"sparse-checkout", "set", "--cone", "--sparse-index", "in"});
    const fs::path index = repo.path() / ".git/index";
    const std::string folded = test::read_file(index);
    ASSERT_NE(folded.find("sdir"), std::string::npos);
    struct stat before {};
    ASSERT_EQ(::stat(index.c_str(), &before), 0);
    {
        IndexLock lock = IndexLock::of_repository(repo.path().string());
        EXPECT_EQ(test::read_file(lock.index_file()), folded);
        auto listed = [&] {
            return run_git(repo.path().string(), {"ls-files", "--sparse"}, {.index_file = lock.index_file()}).stdout;
        };
        EXPECT_EQ(listed(), "in/a\nout/\n");
        lock.unfold_for_library();
        // The plain index it stands for, which git reads as the same index (folding it again).
        EXPECT_EQ(test::read_file(lock.index_file()).find("sdir"), std::string::npos);
        EXPECT_EQ(listed(), "in/a\nout/\n");
        lock.commit();
    }
    struct stat after {};
    ASSERT_EQ(::stat(index.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(test::read_file(index), folded);
    EXPECT_FALSE(fs::exists(repo.path() / ".git/index.lock"));

    repo.write("in/a", "staged\n");
    stage_paths(repo.path().string(), {"in/a"});
    EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}), "in/a\n");
    EXPECT_EQ(repo.git({"ls-files", "--sparse"}), "in/a\nout/\n");
}

// The lock of an open repository's index tells the sharing core.sharedRepository asks from that
// handle's configuration: a handle opened (and its configuration read) before the value was set,
// changed or removed tells what an open made at the lock does.
TEST_F(IndexLockTest, AnOpenRepositorysLockReadsTheSharingAsItStandsNow) {
    Repository handle = open_repo(path());
    EXPECT_EQ(IndexLock::of_open_repository(handle.get()).sharing(), 0);
    const struct {
        const char* value;  // nullptr: the key removed
        int sharing;
    } cases[] = {{"group", 0660}, {"world", 0664}, {"0640", -0640}, {"umask", 0}, {nullptr, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(removed)");
        if (c.value) {
            repo_.git({"config", "core.sharedRepository", c.value});
        } else {
            repo_.git({"config", "--unset", "core.sharedRepository"});
        }
        EXPECT_EQ(IndexLock::of_open_repository(handle.get()).sharing(), c.sharing);
        EXPECT_EQ(IndexLock::of_git_dir(git_dir().string()).sharing(), c.sharing);
    }
}

}  // namespace
}  // namespace qm::git
