/*
 * Runs passes of a repository index over real Git repositories in a temporary folder and checks
 * what they return, what stays in memory and what lands in metadata.json. A pass takes a list of
 * paths and returns how many it read; a path whose stored fingerprint still matches is skipped, so
 * these counts show what was read again. The index is process-wide state behind free functions and
 * is loaded from the file after a reset, so a reset in the middle of a test stands for a new
 * process. Later tests share the file between threads and processes, count its saves, and feed the
 * JSON reader good and bad texts directly.
 */
#include "features/indexer/indexer.hpp"

#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <ctime>
#include <thread>

#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "git_repo.hpp"
#include "log_capture.hpp"
#include "features/indexer/worker_pool.hpp"
#include "core/records/read_error.hpp"
#include "core/records/record.hpp"
#include "core/records/store.hpp"
#include "temp_env.hpp"
#include "child_processes.hpp"

namespace qm::indexer {
namespace {
namespace fs = std::filesystem;
using test::GitRepo;

// Each test gets its own program data folder and its own folder for repositories. The helpers
// build the same path strings the index uses as keys, so an entry can be looked up by a
// repository's short name.
class ChangeIndex : public ::testing::Test {
protected:
    // The index outlives a test object, so it is reset on both sides: entries left by an earlier
    // test would change the counts of this one.
    void SetUp() override { reset_indexer_for_tests(); }
    void TearDown() override { reset_indexer_for_tests(); }

    fs::path cache_file() const { return env_.program_data_dir() / "cache" / "metadata.json"; }
    // Must run before the index is first looked at after a reset, because that look is what loads
    // the file.
    void write_cache(const std::string& text) const {
        fs::create_directories(cache_file().parent_path());
        test::write_file(cache_file(), text);
    }
    std::string path_of(const std::string& name) const { return (dir_.path() / name).string(); }
    // A repository with one commit.
    GitRepo repo(const std::string& name) const {
        // The name goes into the commit summary, so an entry mixed up with another repository's
        // shows in the summary.
        GitRepo r(dir_.path() / name);
        r.commit_file("a.txt", "one\n", "first of " + name);
        return r;
    }
    // Returns a copy, since the snapshot is a temporary. A path that is not indexed makes at()
    // throw, which fails the test.
    static RepoMetadata entry(const std::string& path) { return indexer_metadata_snapshot().repos.at(path); }

    test::TempEnv env_;
    test::TempDir dir_{"qm-index"};
};

TEST_F(ChangeIndex, FirstPassIndexesEveryRepositoryWithItsStatus) {
    GitRepo clean = repo("clean");
    GitRepo dirty = repo("dirty");
    // Three different kinds of change, one file each: an edited tracked file, an untracked file
    // and a staged new file. They add up to the dirty count of 3 expected below.
    dirty.write("a.txt", "changed\n");
    dirty.write("new.txt", "x");
    dirty.write("staged.txt", "s");
    dirty.git({"add", "staged.txt"});
    std::string oid = clean.git({"rev-parse", "HEAD"});
    // Git ends its output with a newline, which the stored id does not have.
    oid.erase(oid.find_last_not_of('\n') + 1);

    // Taken before the pass, so the times that the pass records can be equal to it but not
    // smaller.
    const std::int64_t before = std::time(nullptr);
    EXPECT_EQ(indexer_refresh({path_of("clean"), path_of("dirty")}), 2u);

    MetadataCache index = indexer_metadata_snapshot();
    EXPECT_EQ(index.schema_version, 1u);
    EXPECT_GE(index.last_full_pass_ts, before);
    ASSERT_EQ(index.repos.size(), 2u);

    RepoMetadata c = index.repos.at(path_of("clean"));
    EXPECT_EQ(c.path, path_of("clean"));
    EXPECT_EQ(c.name, "clean");
    EXPECT_EQ(c.branch, "main");
    EXPECT_EQ(c.ahead, 0u);
    EXPECT_EQ(c.behind, 0u);
    EXPECT_EQ(c.dirty, 0u);
    EXPECT_EQ(c.last_commit_oid, oid);
    EXPECT_EQ(c.last_commit_summary, "first of clean");
    ASSERT_TRUE(c.last_commit_ts.has_value());
    // The commit was made shortly before the clock was read, so its time may lie a little below;
    // five seconds leave room for a slow machine.
    EXPECT_NEAR(static_cast<double>(*c.last_commit_ts), static_cast<double>(before), 5);
    EXPECT_GE(c.indexed_at, before);
    // This fingerprint is computed after the pass, so the check also shows that reading the status
    // moved nothing the fingerprint covers. Otherwise the next pass would read the repository
    // again for no reason.
    EXPECT_EQ(c.fingerprint, git_fingerprint(path_of("clean")));

    EXPECT_EQ(index.repos.at(path_of("dirty")).dirty, 3u);  // unstaged, untracked, staged

    // The file holds the same index, compact, fields in order.
    std::string text = test::read_file(cache_file());
    EXPECT_EQ(records::from_json<MetadataCache>(text), index);
    EXPECT_TRUE(text.starts_with(R"({"schema_version":1,"repos":{)")) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_NE(text.find(R"(,"last_full_pass_ts":)"), std::string::npos);
    std::size_t at = 0;
    // Each search starts at the previous hit, so a key found solely before that point counts as
    // missing. The last four names belong to the nested fingerprint object, which closes the
    // entry.
    for (const char* key : {"path", "name", "branch", "ahead", "behind", "dirty", "last_commit_oid", "last_commit_summary",
                            "last_commit_ts", "indexed_at", "fingerprint", "head_secs", "index_secs", "refs_secs"}) {
        at = text.find("\"" + std::string(key) + "\":", at);
        ASSERT_NE(at, std::string::npos) << key << " out of order in " << text;
    }
}

// The point of the index: only what changed is read again, and every kind of change is seen.
TEST_F(ChangeIndex, LaterPassesReadOnlyTheRepositoriesThatChanged) {
    GitRepo upstream = repo("upstream");
    GitRepo committed = repo("committed");
    GitRepo fetched = repo("fetched");
    fetched.git({"remote", "add", "origin", upstream.path().string()});
    fetched.git({"fetch", "-q", "origin"});
    // Ahead and behind are counted against the tracked branch, so without this line the entry
    // would have nothing to be behind of.
    fetched.git({"branch", "-q", "--set-upstream-to=origin/main"});
    GitRepo switched = repo("switched");
    switched.git({"branch", "side"});
    GitRepo edited = repo("edited");
    GitRepo untouched = repo("untouched");
    const std::vector<std::string> all = {path_of("committed"), path_of("fetched"), path_of("switched"),
                                          path_of("edited"), path_of("untouched")};

    // With an empty index every path is new, so all five are read. This pass also stores the
    // fingerprints that the later ones compare with.
    ASSERT_EQ(indexer_refresh(all), 5u);
    const MetadataCache first = indexer_metadata_snapshot();
    EXPECT_EQ(indexer_refresh(all), 0u);  // nothing happened: nothing is read

    committed.commit_file("b.txt", "two\n", "second");
    // Upstream is not in the list, so its commit adds nothing to the count by itself; it reaches
    // the index through the fetch on the next line.
    upstream.commit_file("u.txt", "u\n", "upstream second");
    fetched.git({"fetch", "-q", "origin"});
    // The new branch starts at the current commit, so the files and the commit stay the same and
    // the branch name is what differs.
    switched.git({"checkout", "-q", "-b", "topic"});
    // Same length as the old content "one\n", so the size of the file gives no hint of the edit.
    edited.write("a.txt", "two\n");
    EXPECT_EQ(indexer_refresh(all), 4u);

    EXPECT_EQ(entry(path_of("committed")).last_commit_summary, "second");
    // The upstream's history is its own: behind by both of its commits now, by one before.
    EXPECT_EQ(first.repos.at(path_of("fetched")).behind, 1u);
    EXPECT_EQ(entry(path_of("fetched")).behind, 2u);
    EXPECT_EQ(entry(path_of("switched")).branch, "topic");
    EXPECT_EQ(entry(path_of("edited")).dirty, 1u);
    // The untouched repository's entry is the one of the first pass.
    EXPECT_EQ(entry(path_of("untouched")), first.repos.at(path_of("untouched")));

    // The second reading stored the new fingerprints. Had it kept the old ones, the same four
    // repositories would be read again on every pass.
    EXPECT_EQ(indexer_refresh(all), 0u);
}

// Files changed outside the program touch nothing in the Git folder; the next pass must still
// read each such repository, and only those.
TEST_F(ChangeIndex, WorkingTreeChangesAreReadOnTheNextPass) {
    GitRepo added = repo("added");
    GitRepo nested = repo("nested");
    GitRepo deleted = repo("deleted");
    GitRepo filled = repo("filled");
    // Made before the first pass, so that the file put in it later changes an already known folder
    // instead of adding a new one.
    fs::create_directories(filled.path() / "later");
    GitRepo untouched = repo("untouched");
    const std::vector<std::string> all = {path_of("added"), path_of("nested"), path_of("deleted"), path_of("filled"),
                                          path_of("untouched")};
    ASSERT_EQ(indexer_refresh(all), 5u);
    EXPECT_EQ(entry(path_of("filled")).dirty, 0u);  // an empty folder is no change

    added.write("new.txt", "x");
    // Two new folders deep, yet the dirty count below is 1: Git reports an untracked folder as one
    // item, whatever it holds.
    nested.write("brand/new/n.txt", "x");
    fs::remove(deleted.path() / "a.txt");
    test::write_file(filled.path() / "later/f.txt", "x");
    // Four of the five, because "untouched" must be skipped even though its neighbours changed.
    EXPECT_EQ(indexer_refresh(all), 4u);
    for (const char* name : {"added", "nested", "deleted", "filled"}) EXPECT_EQ(entry(path_of(name)).dirty, 1u) << name;
    EXPECT_EQ(indexer_refresh(all), 0u);
}

TEST_F(ChangeIndex, EmptyListStillEndsAPassAndAPathTwiceCountsOnce) {
    EXPECT_EQ(indexer_refresh({}), 0u);
    EXPECT_NE(indexer_metadata_snapshot().last_full_pass_ts, 0);
    // The first 40 characters end inside the key "last_full_pass_ts", just before the time, which
    // differs from run to run.
    EXPECT_EQ(test::read_file(cache_file()).substr(0, 40), R"({"schema_version":1,"repos":{},"last_ful)");

    repo("twice");
    // A count of 1 shows that the list is reduced to distinct paths before reading; reading both
    // copies would give 2.
    EXPECT_EQ(indexer_refresh({path_of("twice"), path_of("twice")}), 1u);
}

TEST_F(ChangeIndex, FolderThatIsNoRepositoryIsIndexedOnceWithEmptyStatus) {
    fs::create_directories(dir_.path() / "plain");
    // A path that holds no Git data still gets an entry and counts as read, with the status fields
    // left empty.
    EXPECT_EQ(indexer_refresh({path_of("plain")}), 1u);
    RepoMetadata e = entry(path_of("plain"));
    EXPECT_EQ(e.name, "plain");
    EXPECT_EQ(e.branch, std::nullopt);
    EXPECT_EQ(e.last_commit_oid, std::nullopt);
    EXPECT_EQ(e.last_commit_summary, std::nullopt);
    EXPECT_EQ(e.last_commit_ts, std::nullopt);
    EXPECT_EQ(e.dirty, 0u);
    EXPECT_TRUE(e.fingerprint.unknown());
    // Within one process an unknown fingerprint compares equal to the one stored, so the folder is
    // not read on each pass.
    EXPECT_EQ(indexer_refresh({path_of("plain")}), 0u);

    // An unknown fingerprint is not taken from the file, so the next process looks again.
    reset_indexer_for_tests();
    EXPECT_EQ(indexer_refresh({path_of("plain")}), 1u);
}

TEST_F(ChangeIndex, NameIsTheLastComponentOrTheWholePath) {
    repo("named");
    // The entry is keyed by the path exactly as given, trailing slash included, while the name is
    // still "named". The root has no last component, so its name is the path itself.
    const std::string trailing = path_of("named") + "/";
    EXPECT_EQ(indexer_refresh({trailing, "/"}), 2u);
    EXPECT_EQ(entry(trailing).name, "named");
    EXPECT_EQ(entry(trailing).path, trailing);
    EXPECT_EQ(entry("/").name, "/");
}

TEST_F(ChangeIndex, NextProcessStartsFromTheFileAndRereadsNothingUnchanged) {
    repo("kept");
    repo("changed");
    ASSERT_EQ(indexer_refresh({path_of("kept"), path_of("changed")}), 2u);
    const MetadataCache saved = indexer_metadata_snapshot();

    reset_indexer_for_tests();
    // This first look after the reset loads the file, so equality here means that saving and
    // loading lose nothing, times included.
    EXPECT_EQ(indexer_metadata_snapshot(), saved);
    // Both fingerprints came back from the file as known ones; that is what lets the next pass
    // skip "kept" and read just "changed".
    EXPECT_EQ(indexer_stats().fingerprints_in_memory, 2u);
    GitRepo(dir_.path() / "changed").commit_file("b.txt", "b", "second");
    EXPECT_EQ(indexer_refresh({path_of("kept"), path_of("changed")}), 1u);
}

TEST_F(ChangeIndex, FileEntriesWithoutFingerprintAreIndexedAgainAndSchemaVersionIsKept) {
    repo("old");
    repo("other");
    const std::string old_path = path_of("old");
    // An entry with neither a fingerprint nor the optional branch and commit fields. The version 7
    // and the pass time 9 are values a pass here would not produce, so finding them proves they
    // came from the file.
    write_cache(R"({"schema_version":7,"repos":{")" + old_path + R"(":{"path":")" + old_path +
                R"(","name":"old","ahead":0,"behind":0,"dirty":0,"indexed_at":5}},"last_full_pass_ts":9})");
    MetadataCache loaded = indexer_metadata_snapshot();
    EXPECT_EQ(loaded.schema_version, 7u);
    EXPECT_EQ(loaded.last_full_pass_ts, 9);
    EXPECT_TRUE(loaded.repos.at(old_path).fingerprint.unknown());
    // The entry is loaded but its unknown fingerprint is not counted, so the pass below reads the
    // repository although it is already in the index.
    EXPECT_EQ(indexer_stats().fingerprints_in_memory, 0u);

    EXPECT_EQ(indexer_refresh({old_path}), 1u);
    EXPECT_EQ(indexer_metadata_snapshot().schema_version, 7u);

    reset_indexer_for_tests();
    // Version 0 is the exception to keeping the number: loading leaves it at 0, and the next pass
    // raises it to 1, whereas 7 stayed 7 above.
    write_cache(R"({"schema_version":0,"repos":{},"last_full_pass_ts":0})");
    EXPECT_EQ(indexer_metadata_snapshot().schema_version, 0u);
    EXPECT_EQ(indexer_refresh({path_of("other")}), 1u);
    EXPECT_EQ(indexer_metadata_snapshot().schema_version, 1u);
}

TEST_F(ChangeIndex, MissingBlankOrDamagedFileGivesAnEmptyIndex) {
    struct Case {
        const char* name;
        std::optional<std::string> text;  // none: no file
        // Beginnings of the expected messages, in the order they are logged. The parser's own
        // wording follows them and is not compared.
        std::vector<std::string> warnings;
    };
    // The first two cases are ordinary empty starts and must stay silent. The two JSON errors give
    // two warnings each, one from the parse and one from the load; bytes that are not UTF-8 are
    // refused before parsing and give one.
    const Case cases[] = {
        {"no file", std::nullopt, {}},
        {"blank", " \n\t ", {}},
        {"broken JSON",
         "{\"schema_version\":1,",
         {"metadata cache parse failed (resetting): ", "metadata cache load failed, starting empty: metadata cache parse failed: "}},
        {"missing field",
         R"({"schema_version":1,"repos":{}})",
         {"metadata cache parse failed (resetting): ", "metadata cache load failed, starting empty: metadata cache parse failed: "}},
        {"not UTF-8",
         "{\"schema_version\":1,\"repos\":{\"/r\xff\":1}}",
         {"metadata cache load failed, starting empty: stream did not contain valid UTF-8"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_indexer_for_tests();
        // Removes the whole folder, so a ".invalid" copy left by the previous case cannot satisfy
        // the check of this one.
        fs::remove_all(cache_file().parent_path());
        if (c.text) write_cache(*c.text);
        // Has to exist before the next line, since the snapshot triggers the load that logs the
        // warnings.
        test::LogCapture log("warn");
        EXPECT_EQ(indexer_metadata_snapshot(), MetadataCache{});
        std::vector<std::string> warnings;
        for (const auto& r : log.records())
            if (r.level == spdlog::level::warn && r.message.starts_with("metadata cache")) warnings.push_back(r.message);
        // Stops here on a mismatch, because the loop below uses one index for both lists.
        ASSERT_EQ(warnings.size(), c.warnings.size());
        for (std::size_t i = 0; i < warnings.size(); ++i) EXPECT_TRUE(warnings[i].starts_with(c.warnings[i])) << warnings[i];
        if (!c.warnings.empty()) {
            // The damaged file is kept aside once instead of being overwritten by the next save.
            EXPECT_EQ(test::read_file(cache_file().string() + ".invalid"), *c.text);
            // The file was moved away, not copied, so the next process finds no file and does not
            // warn a second time.
            EXPECT_FALSE(fs::exists(cache_file()));
        } else if (c.text) {
            EXPECT_EQ(test::read_file(cache_file()), *c.text);  // the load writes nothing
        }
    }
}

TEST_F(ChangeIndex, ClearForgetsTheFingerprintsAndTheFileButNotTheEntries) {
    repo("a");
    repo("b");
    ASSERT_EQ(indexer_refresh({path_of("a"), path_of("b")}), 2u);
    IndexerStats stats = indexer_stats();
    EXPECT_EQ(stats.indexed_repo_count, 2u);
    EXPECT_EQ(stats.fingerprints_in_memory, 2u);
    EXPECT_EQ(stats.cache_path, cache_file().string());
    EXPECT_EQ(stats.cache_file_bytes, fs::file_size(cache_file()));
    EXPECT_EQ(stats.worker_pool_max, worker_pool_max());

    // Afterwards the entries can still be shown, but no fingerprint vouches for them, so the pass
    // further down reads both repositories again although nothing in them changed.
    indexer_cache_clear();
    EXPECT_FALSE(fs::exists(cache_file()));
    stats = indexer_stats();
    EXPECT_EQ(stats.indexed_repo_count, 2u);
    EXPECT_EQ(stats.cache_file_bytes, 0u);
    EXPECT_EQ(stats.fingerprints_in_memory, 0u);
    EXPECT_EQ(indexer_metadata_snapshot().repos.size(), 2u);

    indexer_cache_clear();  // no file: nothing to delete, no error
    EXPECT_EQ(indexer_refresh({path_of("a"), path_of("b")}), 2u);
    EXPECT_TRUE(fs::exists(cache_file()));
}

TEST_F(ChangeIndex, FailedSaveFailsThePassAndItsRepositoriesAreIndexedAgainLater) {
    repo("first");
    repo("second");
    // Reading the repositories still works; the pass breaks at its last step, when the finished
    // file cannot take the place of a folder.
    fs::create_directories(cache_file());  // a folder where the file belongs: every save fails
    EXPECT_THROW(indexer_refresh({path_of("first"), path_of("second")}), AppError);
    MetadataCache index = indexer_metadata_snapshot();
    EXPECT_EQ(index.repos.size(), 2u);  // the entries stay in memory, but the pass did not complete
    EXPECT_EQ(index.last_full_pass_ts, 0);
    // Fingerprints count once they are saved. Keeping them after a failed save would make the next
    // pass skip both repositories, and the file would go without their entries.
    EXPECT_EQ(indexer_stats().fingerprints_in_memory, 0u);

    // fs::remove deletes a folder only if it is empty and throws otherwise, so this also shows
    // that the failed save left nothing inside it.
    fs::remove(cache_file());
    EXPECT_EQ(indexer_refresh({path_of("first"), path_of("second")}), 2u);
    EXPECT_NE(indexer_metadata_snapshot().last_full_pass_ts, 0);
}

TEST_F(ChangeIndex, ConcurrentPassesLeaveAWholeIndexAndFile) {
    std::vector<std::string> paths;
    for (int i = 0; i < 6; ++i) {
        repo("c" + std::to_string(i));
        paths.push_back(path_of("c" + std::to_string(i)));
    }
    std::vector<std::thread> passes;
    // The four return values are ignored because timing decides which pass reads what. The test
    // judges the end state: six entries, file and memory equal, and nothing left to read.
    for (int t = 0; t < 4; ++t) passes.emplace_back([&] { indexer_refresh(paths); });
    for (auto& t : passes) t.join();
    MetadataCache index = indexer_metadata_snapshot();
    EXPECT_EQ(index.repos.size(), 6u);
    EXPECT_EQ(records::from_json<MetadataCache>(test::read_file(cache_file())), index);
    EXPECT_EQ(indexer_refresh(paths), 0u);
}

// Counts the saves of metadata.json: each one renames a finished temporary file over it.
class SaveCounter {
public:
    // Watches the folder, not the file: a watch on a file follows its inode, and each save puts a
    // new inode in its place. The folder has to exist before it can be watched, hence the
    // create_directories.
    explicit SaveCounter(const fs::path& file) : name_(file.filename().string()) {
        fs::create_directories(file.parent_path());
        // Non-blocking, so that reading an empty queue fails at once instead of waiting for the
        // next event; saves() relies on this to end its loop.
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        // A rename onto the name arrives as IN_MOVED_TO. IN_CLOSE_WRITE is watched as well, so a
        // save that wrote straight into the file would be counted too.
        if (fd_ < 0 || ::inotify_add_watch(fd_, file.parent_path().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0)
            ADD_FAILURE() << "no inotify watch on " << file.parent_path();
    }
    ~SaveCounter() {
        if (fd_ >= 0) ::close(fd_);
    }
    // The saves since the last call.
    int saves() {
        int count = 0;
        // Room for 64 events with the longest possible name. The kernel refuses a read whose
        // buffer cannot hold the next event, and the alignment lets the bytes be viewed as
        // inotify_event.
        alignas(inotify_event) char buffer[64 * (sizeof(inotify_event) + NAME_MAX + 1)];
        // Reads until the queue is empty, so each call starts counting from zero for the next one.
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                // Events of the temporary file carry its own name and are passed over, so one save
                // counts as one. The name is present only when len is above zero.
                if (event->len > 0 && name_ == event->name && (event->mask & (IN_MOVED_TO | IN_CLOSE_WRITE))) ++count;
                // Events vary in size: len covers the name and its padding, so this step lands on
                // the start of the next event.
                at += sizeof(inotify_event) + event->len;
            }
        }
        return count;
    }

private:
    std::string name_;
    int fd_ = -1;
};

// However many repositories a pass reads, it writes the file once (and a pass that reads none
// still records its end).
TEST_F(ChangeIndex, PassSavesTheFileOnce) {
    std::vector<std::string> paths;
    for (int i = 0; i < 12; ++i) {
        repo("s" + std::to_string(i));
        paths.push_back(path_of("s" + std::to_string(i)));
    }
    // Created before the first pass, because inotify reports just what happens after the watch is
    // set.
    SaveCounter counter(cache_file());
    ASSERT_EQ(indexer_refresh(paths), 12u);
    EXPECT_EQ(counter.saves(), 1);
    const MetadataCache saved = records::from_json<MetadataCache>(test::read_file(cache_file()));
    EXPECT_EQ(saved.repos.size(), 12u);
    EXPECT_EQ(saved, indexer_metadata_snapshot());

    GitRepo(path_of("s3")).commit_file("b.txt", "b", "second");
    GitRepo(path_of("s7")).write("a.txt", "edited\n");
    EXPECT_EQ(indexer_refresh(paths), 2u);
    EXPECT_EQ(counter.saves(), 1);
    // No repository is read here, yet the next line expects one save: the end time of the pass has
    // to reach the file as well.
    EXPECT_EQ(indexer_refresh(paths), 0u);
    EXPECT_EQ(counter.saves(), 1);
}

// Repositories read side by side give the entries one read at a time gives, whatever each holds,
// and one that cannot be read costs the others nothing.
TEST_F(ChangeIndex, ParallelReadsGiveTheSerialEntries) {
    GitRepo upstream = repo("upstream");
    GitRepo tracking(dir_.path() / "tracking");
    tracking.git({"remote", "add", "origin", upstream.path().string()});
    tracking.git({"fetch", "-q", "origin"});
    // Puts the still commitless main on upstream's first commit, so both share a history. One more
    // commit on each side then gives 1 ahead and 1 behind.
    tracking.git({"checkout", "-q", "-B", "main", "--track", "origin/main"});
    upstream.commit_file("u.txt", "u\n", "upstream second");
    tracking.git({"fetch", "-q", "origin"});
    tracking.commit_file("t.txt", "t\n", "ahead");
    GitRepo dirty = repo("dirty");
    dirty.write("a.txt", "changed\n");
    // Together with the edited a.txt this makes a dirty count of 2, the untracked folder being one
    // item.
    dirty.write("untracked/u.txt", "u");
    GitRepo detached = repo("detached");
    detached.commit_file("b.txt", "b\n", "second");
    // HEAD is on no branch and one commit back, so the summary must be that of the first commit,
    // not of the newest one.
    detached.git({"checkout", "-q", "--detach", "HEAD~1"});
    GitRepo unborn(dir_.path() / "unborn");
    fs::create_directories(dir_.path() / "plain");
    // The awkward cases: a repository without commits, a folder without Git data and a path that
    // does not exist. With the nine plain repositories below they make 16 paths.
    std::vector<std::string> paths = {path_of("upstream"), path_of("tracking"), path_of("dirty"), path_of("detached"),
                                      path_of("unborn"),   path_of("plain"),    path_of("missing")};
    for (int i = 0; i < 9; ++i) {
        GitRepo more = repo("more" + std::to_string(i));
        // Odd numbers get an untracked file, so neighbours differ in status and an entry given to
        // the wrong path would show.
        if (i % 2) more.write("n.txt", std::string(static_cast<std::size_t>(i), 'x'));
        paths.push_back(path_of("more" + std::to_string(i)));
    }

    // Runs one first pass with the given number of workers. Without the reset and the removal of
    // the file, the second run would find the first run's fingerprints and skip repositories, so
    // it would not read all 16.
    auto pass_with = [&](std::uint64_t workers) {
        reset_indexer_for_tests();
        fs::remove(cache_file());
        worker_pool_resize(workers);
        EXPECT_EQ(indexer_refresh(paths), paths.size()) << workers << " at once";
        MetadataCache index = indexer_metadata_snapshot();
        // The times of the two runs may differ, so they are cleared before the comparison;
        // everything else must match.
        for (auto& [path, entry] : index.repos) entry.indexed_at = 0;
        index.last_full_pass_ts = 0;
        return index;
    };
    const MetadataCache serial = pass_with(1);
    const MetadataCache parallel = pass_with(8);
    // The pool size is process-wide, so it goes back to its normal value before other tests run.
    reset_worker_pool_for_tests();
    EXPECT_EQ(parallel, serial);
    ASSERT_EQ(serial.repos.size(), paths.size());
    EXPECT_EQ(serial.repos.at(path_of("tracking")).ahead, 1u);
    EXPECT_EQ(serial.repos.at(path_of("tracking")).behind, 1u);
    EXPECT_EQ(serial.repos.at(path_of("dirty")).dirty, 2u);
    EXPECT_EQ(serial.repos.at(path_of("detached")).last_commit_summary, "first of detached");
    EXPECT_EQ(serial.repos.at(path_of("missing")).branch, std::nullopt);
}

// Another process saves while a pass reads: the pass merges its entries into that save instead of
// writing over it.
TEST_F(ChangeIndex, EntriesSavedByAnotherProcessDuringAPassAreKept) {
    repo("before");
    ASSERT_EQ(indexer_refresh({path_of("before")}), 1u);
    repo("during1");
    repo("during2");

    // The pass gets past its first look at the index, then waits for the one permit held here.
    worker_pool_resize(1);
    // With a pool of one, holding this permit stops the pass before it reads a repository, which
    // fixes the moment at which the other save happens.
    std::optional<WorkerPermit> permit(worker_pool_acquire());
    std::uint64_t indexed = 0;
    std::thread pass([&] { indexed = indexer_refresh({path_of("before"), path_of("during1"), path_of("during2")}); });
    // Waits up to 10 seconds (2000 times 5 ms) for the pass to queue for the permit. If it does
    // not get there, the loop still ends and the next check reports it.
    for (int i = 0; i < 2000 && worker_pool_waiting() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(worker_pool_waiting(), 1u);

    // What another process's save does: under the file's lock, the newest file with its entry.
    {
        // Held for the read and the replacement together, so no other save can slip in between. It
        // is released at the end of the block, before the pass goes on to its own save.
        auto lock = records::lock_store_file(cache_file());
        MetadataCache theirs = records::from_json<MetadataCache>(test::read_file(cache_file()));
        RepoMetadata foreign;
        foreign.path = "/elsewhere/theirs";
        foreign.name = "theirs";
        // Any known fingerprint will do, as this path is not in the list of the pass; it makes the
        // entry count in the statistics below.
        foreign.fingerprint = GitFingerprint{.head_secs = 1, .index_secs = 2, .refs_secs = 3, .stat_digest = 4};
        theirs.repos.emplace(foreign.path, foreign);
        records::atomic_replace(cache_file(), records::to_json(theirs));
    }
    // Must come before the join: the pass is waiting for this permit, and joining first would wait
    // forever.
    permit.reset();
    pass.join();
    reset_worker_pool_for_tests();

    // "before" was unchanged and is not read again, which leaves the two new repositories.
    EXPECT_EQ(indexed, 2u);
    const MetadataCache saved = records::from_json<MetadataCache>(test::read_file(cache_file()));
    // One from the earlier pass, two from this one and one from the other process.
    EXPECT_EQ(saved.repos.size(), 4u);
    EXPECT_TRUE(saved.repos.contains("/elsewhere/theirs"));
    EXPECT_TRUE(saved.repos.contains(path_of("during2")));
    EXPECT_EQ(indexer_metadata_snapshot(), saved);
    EXPECT_EQ(indexer_stats().fingerprints_in_memory, 4u);
}

// Processes that each hold the index in memory and store entries at the same time: every entry
// is in the file at the end, and this process reads them all, with their fingerprints, so that
// it does not index again what the others indexed.
TEST_F(ChangeIndex, EntriesFromSeveralProcessesAreAllKept) {
    EXPECT_TRUE(indexer_metadata_snapshot().repos.empty());  // loaded first, as in a running window
    constexpr int kProcesses = 6;
    constexpr int kEntries = 15;
    int ok = test::run_in_children(kProcesses, [](int p) {
        for (int i = 0; i < kEntries; ++i) {
            RepoMetadata e;
            // The process number is part of the path, so no two processes store the same key and a
            // lost entry cannot hide behind another: /p0/0 up to /p5/14, 90 in all.
            e.path = "/p" + std::to_string(p) + "/" + std::to_string(i);
            e.name = std::to_string(i);
            e.fingerprint = GitFingerprint{.head_secs = 1, .index_secs = 2, .refs_secs = 3, .stat_digest = 4};
            // Each call adds one entry to the shared file. A process that wrote back just its own
            // view would drop what the others had added since.
            indexer_metadata_upsert(e);
        }
    });
    ASSERT_EQ(ok, kProcesses);
    constexpr std::size_t all = kProcesses * kEntries;
    MetadataCache saved = records::from_json<MetadataCache>(test::read_file(cache_file()));
    EXPECT_EQ(saved.repos.size(), all);
    // This process loaded an empty index before the children ran, so it has to notice that the
    // file changed and read it again.
    EXPECT_EQ(indexer_metadata_snapshot(), saved) << "the other processes' saves are read";
    EXPECT_EQ(indexer_stats().fingerprints_in_memory, all);

    // A pass here goes on top of theirs.
    repo("here");
    EXPECT_EQ(indexer_refresh({path_of("here")}), 1u);
    saved = records::from_json<MetadataCache>(test::read_file(cache_file()));
    // The pass adds its entry to the 90 that are there, giving 91, instead of saving the single
    // one it read.
    EXPECT_EQ(saved.repos.size(), all + 1);
    EXPECT_NE(saved.last_full_pass_ts, 0);
}

// The reading rules of metadata.json, which the index starts from.
TEST(MetadataCacheReader, ReadsAndRefuses) {
    // Left without its closing brace, so that each case can add fields before closing the entry.
    const std::string entry_head = R"({"path":"/r","name":"r","ahead":1,"behind":2,"dirty":3,"indexed_at":4)";
    auto cache = [](const std::string& repos) {
        return R"({"schema_version":1,"repos":{)" + repos + R"(},"last_full_pass_ts":0})";
    };
    struct Good {
        const char* name;
        std::string text;
        std::function<void(const MetadataCache&)> check;
    };
    // Texts that must be read, each with a check of the value that matters: absent and null
    // optional fields, limits, unknown keys and repeated keys.
    const Good good[] = {
        {"empty", cache(""), [](const MetadataCache& m) { EXPECT_TRUE(m.repos.empty()); }},
        {"no fingerprint", cache(R"("/r":)" + entry_head + "}"),
         [](const MetadataCache& m) { EXPECT_TRUE(m.repos.at("/r").fingerprint.unknown()); }},
        {"nulls", cache(R"("/r":)" + entry_head + R"(,"branch":null,"last_commit_oid":null,"last_commit_summary":null,"last_commit_ts":null})"),
         [](const MetadataCache& m) {
             const RepoMetadata& e = m.repos.at("/r");
             EXPECT_FALSE(e.branch || e.last_commit_oid || e.last_commit_summary || e.last_commit_ts);
             EXPECT_EQ(e.ahead, 1u);
             EXPECT_EQ(e.behind, 2u);
         }},
        {"fingerprint as array", cache(R"("/r":)" + entry_head + R"(,"fingerprint":[5,6,7]})"),
         [](const MetadataCache& m) {
             // An array fills the fields by position. With three numbers the digest is not given
             // and must equal its default, as in the value compared here.
             EXPECT_EQ(m.repos.at("/r").fingerprint, (GitFingerprint{.head_secs = 5, .index_secs = 6, .refs_secs = 7}));
         }},
        {"largest dirty", cache(R"("/r":{"path":"/r","name":"r","ahead":0,"behind":0,"dirty":4294967295,"indexed_at":0})"),
         [](const MetadataCache& m) { EXPECT_EQ(m.repos.at("/r").dirty, 4294967295u); }},
        {"unknown key", cache(R"("/r":)" + entry_head + R"(,"colour":"red"})"),
         [](const MetadataCache& m) { EXPECT_EQ(m.repos.at("/r").indexed_at, 4); }},
        {"same path twice", cache(R"("/r":)" + entry_head + R"(},"/r":{"path":"/r","name":"later","ahead":0,"behind":0,"dirty":0,"indexed_at":0})"),
         [](const MetadataCache& m) {
             ASSERT_EQ(m.repos.size(), 1u);
             // A repeated key does not add a second entry or fail the reading: the last one
             // replaces the earlier.
             EXPECT_EQ(m.repos.at("/r").name, "later");
         }},
    };
    for (const Good& g : good) {
        SCOPED_TRACE(g.name);
        try {
            g.check(records::from_json<MetadataCache>(g.text));
        } catch (const records::ReadError& e) {
            // Reported here instead of leaving the test, so that the remaining cases still run.
            ADD_FAILURE() << e.what();
        }
    }

    struct Bad {
        const char* name;
        std::string text;
        const char* names;  // a text the error must hold
    };
    // Each text is close to one that is read. A fingerprint may be absent but not null, and an
    // array of two is too short where three is enough; whole-number fields refuse negative, too
    // large and fractional values.
    const Bad bad[] = {
        {"no last pass", R"({"schema_version":1,"repos":{}})", "last_full_pass_ts"},
        {"no indexed_at", cache(R"("/r":{"path":"/r","name":"r","ahead":0,"behind":0,"dirty":0})"), "indexed_at"},
        {"fingerprint of two", cache(R"("/r":)" + entry_head + R"(,"fingerprint":[5,6]})"), "invalid length"},
        {"fingerprint null", cache(R"("/r":)" + entry_head + R"(,"fingerprint":null})"), "invalid type"},
        {"negative dirty", cache(R"("/r":{"path":"/r","name":"r","ahead":0,"behind":0,"dirty":-1,"indexed_at":0})"), ""},
        {"dirty too large", cache(R"("/r":{"path":"/r","name":"r","ahead":0,"behind":0,"dirty":4294967296,"indexed_at":0})"), ""},
        {"fraction", cache(R"("/r":{"path":"/r","name":"r","ahead":0,"behind":0,"dirty":0,"indexed_at":1.5})"), ""},
        {"null name", cache(R"("/r":{"path":"/r","name":null,"ahead":0,"behind":0,"dirty":0,"indexed_at":0})"), "invalid type"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        try {
            records::from_json<MetadataCache>(b.text);
            // Reached when the text was accepted, since a refusal jumps straight to the handler.
            ADD_FAILURE() << "read";
        } catch (const records::ReadError& e) {
            EXPECT_NE(std::string(e.what()).find(b.names), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace qm::indexer
