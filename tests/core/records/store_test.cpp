/*
 * Tests the file layer under the stores, with real files in temporary folders. Saves go through an
 * atomic replace, loads fall back to defaults and set damaged files aside, appends add one JSON
 * line at a time, and a lock file beside the store makes users take turns. The tests check the
 * returned value and also what is left in the folder, since stray or missing names are how a
 * broken step would show. Some of them change state of the whole process (umask, file-size limit,
 * a signal handler) and put it back before they end.
 */
#include "core/records/store.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <regex>
#include <thread>

#include "core/error/app_error.hpp"
#include "fixtures.hpp"
#include "log_capture.hpp"
#include "temp_env.hpp"
#include "files.hpp"

namespace qm::records {
namespace {

namespace fs = std::filesystem;
using test::mode_of;
using test::names_in;
using test::read_file;
using test::TempDir;
using test::write_file;

TEST(AtomicReplace, WritesTheWholeFileWithItsModeAndLeavesNothingBehind) {
    TempDir dir;
    fs::path file = dir.path() / "store.json";
    // The mask belongs to the whole process, so the old one is kept and put back below. With 077 a
    // plain create asking for 0644 would end up as 0600, which is what makes the 0644 check
    // further down meaningful.
    mode_t old_mask = ::umask(077);
    atomic_replace(file, "first");
    EXPECT_EQ(read_file(file), "first");
    EXPECT_EQ(mode_of(file), 0600u);

    atomic_replace(file, "second, longer", 0644);  // the mode asked, whatever the mask
    EXPECT_EQ(read_file(file), "second, longer");
    EXPECT_EQ(mode_of(file), 0644u);
    // Empty text is a valid content, not a request to do nothing. The mode comes from this call's
    // default and not from the file being replaced, so it goes from 0644 back to 0600.
    atomic_replace(file, "");
    EXPECT_EQ(read_file(file), "");
    EXPECT_EQ(mode_of(file), 0600u);
    ::umask(old_mask);
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"store.json"}));
}

TEST(AtomicReplace, AFailedWriteKeepsTheOldContent) {
    TempDir dir;
    fs::path file = dir.path() / "store.json";
    atomic_replace(file, "old content");

    // A file-size limit makes the write itself fail half way.
    auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit{};
    ::getrlimit(RLIMIT_FSIZE, &old_limit);
    // Copying the old limit keeps its hard maximum. Only the soft limit is lowered, so an
    // unprivileged process can raise it again afterwards.
    rlimit small = old_limit;
    small.rlim_cur = 1024;
    ::setrlimit(RLIMIT_FSIZE, &small);
    try {
        // 4096 bytes against a limit of 1024: the write cannot finish. With SIGXFSZ ignored the
        // system reports error 27 (EFBIG) instead of killing the test process.
        atomic_replace(file, std::string(4096, 'x'));
        ADD_FAILURE() << "the write succeeded";
    } catch (const AppError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Io);
        EXPECT_EQ(e.text(), "io error: File too large (os error 27)");
    }
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    ::signal(SIGXFSZ, old_handler);

    EXPECT_EQ(read_file(file), "old content");
    // The partly written temporary file must be gone too, not only the old content kept.
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"store.json"}));

    // A folder that does not exist.
    EXPECT_THROW(atomic_replace(dir.path() / "missing" / "store.json", "x"), AppError);
}

// One appended record. `n` counts up within a thread, and the payload can be worked out from
// `thread`, so a reader can check both the order and the wholeness of a line.
struct Line {
    int thread = 0;
    int n = 0;
    std::string payload;
};
// The pointer is never read; its type alone picks this overload for Line.
constexpr auto record_fields(const Line*) {
    using namespace qm::records;
    return record<Line>("Line", req("thread", &Line::thread), req("n", &Line::n), req("payload", &Line::payload));
}

TEST(JsonLines, ConcurrentAppendsNeverInterleave) {
    TempDir dir;
    fs::path file = dir.path() / "audit.jsonl";
    constexpr int kThreads = 8;
    constexpr int kLines = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // `t` is captured by value because the loop goes on changing it while the threads run. The
        // rest may be captured by reference, as it outlives the join below.
        threads.emplace_back([&, t] {
            // Lines longer than a pipe buffer: only a single append write keeps them whole.
            std::string payload(5000 + t, static_cast<char>('a' + t));
            for (int n = 0; n < kLines; ++n) append_json_line(file, Line{t, n, payload});
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(mode_of(file), 0600u);

    std::string text = read_file(file);
    // The payloads hold letters only, so line breaks come from the appends alone: 8 * 300 = 2400.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kThreads * kLines);
    auto lines = read_json_lines<Line>(file);
    // A damaged line would be skipped by the reader without an error, so the number of parsed
    // lines has to be checked as well as the line breaks.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
    std::vector<int> next(kThreads, 0);
    for (const auto& l : lines) {
        // Rebuilds the payload from the thread number: thread 2 must have 5002 times 'c'. A line
        // mixed from two threads would differ in length or letters.
        ASSERT_EQ(l.payload, std::string(5000 + l.thread, static_cast<char>('a' + l.thread)));
        EXPECT_EQ(l.n, next[l.thread]++);  // each thread's lines in its own order
    }
}

TEST(JsonLines, DamagedAndBlankLinesAreSkipped) {
    std::string text =
        "{\"thread\":1,\"n\":1,\"payload\":\"a\"}\r\n"
        "\n"
        "   \t\r\n"
        "{\"thread\":2,\"n\":2,\"payl\n"  // cut short
        "not json\n"
        "{\"thread\":\"3\",\"n\":3,\"payload\":\"c\"}\n"  // wrong type
        "{\"thread\":4,\"n\":4,\"payload\":\"d\"}";       // no final line break
    // Of the seven lines only the first and the last survive: one ends in a carriage return and
    // line feed, the other has no line break at all. Bad lines between them do not stop the
    // reading.
    auto lines = read_json_lines_text<Line>(text);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].thread, 1);
    EXPECT_EQ(lines[1].thread, 4);

    TempDir dir;
    EXPECT_TRUE(read_json_lines<Line>(dir.path() / "none.jsonl").empty());
}

// Loads an Item through load_store. The id "defaults" marks the fallback, so a test can tell from
// the result whether the file was used.
fixture::Item load(const fs::path& file) {
    return load_store(
        file, [](std::string_view text) { return from_json<fixture::Item>(text); },
        [] { return fixture::Item{"defaults"}; });
}

TEST(LoadStore, MissingGivesDefaultsAndDamagedIsMovedAsideOnce) {
    TempDir dir;
    fs::path file = dir.path() / "items.json";
    fs::path aside = dir.path() / "items.json.invalid";
    EXPECT_EQ(load(file).id, "defaults");
    EXPECT_FALSE(fs::exists(file));  // loading creates nothing

    write_file(file, R"({"id":"kept","count":2})");
    EXPECT_EQ(load(file).id, "kept");

    // Takes the plain ".invalid" name beforehand, so the move below has to find another one.
    write_file(aside, "an older damaged copy");
    write_file(file, R"({"id":"x","count":"two"})");
    test::LogCapture logs;
    EXPECT_EQ(load(file).id, "defaults");
    EXPECT_FALSE(fs::exists(file));
    // The older copy is never replaced: this one gets a name of its own.
    EXPECT_EQ(read_file(aside), "an older damaged copy");
    // names[1] is the new copy when names are listed in order: "items.json.invalid" is the
    // beginning of the longer name and so sorts before it.
    std::vector<std::string> names = names_in(dir.path());
    ASSERT_EQ(names.size(), 2u);
    fs::path own = dir.path() / names[1];
    EXPECT_TRUE(names[1].starts_with("items.json.invalid-")) << names[1];
    EXPECT_EQ(read_file(own), R"({"id":"x","count":"two"})");
    auto warnings = logs.messages(spdlog::level::warn);
    ASSERT_EQ(warnings.size(), 1u);
    // Column 23 is the closing quote of "two", the last character of the value that has the wrong
    // type.
    EXPECT_NE(warnings[0].find("invalid type: string \"two\", expected u32 at line 1 column 23"), std::string::npos)
        << warnings[0];
    EXPECT_NE(warnings[0].find(own.string()), std::string::npos) << "the log names where the copy went";

    // The next load finds no file: defaults, without a second move or warning.
    EXPECT_EQ(load(file).id, "defaults");
    EXPECT_EQ(read_file(own), R"({"id":"x","count":"two"})");
    EXPECT_EQ(logs.messages(spdlog::level::warn).size(), 1u);
}

// Every file set aside keeps its content under a name no later one takes: "<name>.invalid" first,
// then the UTC time, then the time and a count.
TEST(MoveAsideInvalid, NoCopyIsEverReplaced) {
    TempDir dir;
    fs::path file = dir.path() / "state.json";
    // The count at the end is optional. Five quick moves can fall within the same second, and then
    // the time alone does not tell the copies apart.
    const std::regex stamped(R"(state\.json\.invalid-\d{8}T\d{6}Z(-\d+)?)");
    std::map<std::string, std::string> kept;  // name, content
    for (int i = 0; i < 5; ++i) {
        std::string content = "damaged " + std::to_string(i);
        write_file(file, content);
        fs::path aside = move_aside_invalid(file);
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(aside.parent_path(), dir.path());
        std::string name = aside.filename().string();
        if (i == 0) EXPECT_EQ(name, "state.json.invalid");
        else EXPECT_TRUE(std::regex_match(name, stamped)) << name;
        // Checked before the map is written: a repeated name would overwrite its entry there and
        // hide that an earlier copy was lost.
        EXPECT_FALSE(kept.contains(name)) << name;
        kept[name] = content;
        EXPECT_TRUE(has_set_aside_copy(file));
    }
    for (const auto& [name, content] : kept) EXPECT_EQ(read_file(dir.path() / name), content) << name;
    EXPECT_EQ(names_in(dir.path()).size(), kept.size());

    // A folder standing at a name is passed over as well.
    fs::path other = dir.path() / "other.json";
    // The plain name is taken by a folder this time, so the file must go elsewhere and the folder
    // must stay a folder.
    fs::create_directory(dir.path() / "other.json.invalid");
    write_file(other, "x");
    EXPECT_NE(move_aside_invalid(other).filename(), "other.json.invalid");
    EXPECT_TRUE(fs::is_directory(dir.path() / "other.json.invalid"));

    // Only copies of that very file count.
    EXPECT_FALSE(has_set_aside_copy(dir.path() / "state"));
    EXPECT_FALSE(has_set_aside_copy(dir.path() / "none.json"));
    // Starts with "none.json.invalid" but goes on without the dash that begins a time, so matching
    // by prefix alone would wrongly count it.
    write_file(dir.path() / "none.json.invalidated", "");
    EXPECT_FALSE(has_set_aside_copy(dir.path() / "none.json"));
    EXPECT_THROW(move_aside_invalid(dir.path() / "missing.json"), AppError);
}

TEST(InterruptedSaves, OnlyTheTemporaryNamesOfASaveAreRecognised) {
    // A recognised name is a dot, the file's name, ".tmp-", the process id, a number and a
    // lower-case hex number. The file's name may itself contain ".tmp-": in ".a.tmp-b.tmp-99-1-ff"
    // the last one counts, giving 99. Ids that are zero, negative or too large for a pid_t are
    // refused.
    const std::vector<std::pair<std::string, std::optional<pid_t>>> cases = {
        {".config.toml.tmp-4242-0-18c9f3a2b", 4242},
        {".workspace.json.tmp-7-15-0", 7},
        {".a.tmp-b.tmp-99-1-ff", 99},
        {"config.toml.tmp-4242-0-1a", std::nullopt},    // no leading dot
        {".tmp-4242-0-1a", std::nullopt},               // no file name
        {".x.tmp-4242-0-1A", std::nullopt},             // the hex is lower case
        {".x.tmp-4242-0-", std::nullopt},
        {".x.tmp-42a-0-1", std::nullopt},
        {".x.tmp-0-0-1", std::nullopt},
        {".x.tmp--1-0-1", std::nullopt},
        {".x.tmp-4242-0", std::nullopt},
        {".x.tmp-99999999999999999999-0-1", std::nullopt},
        {"config.toml", std::nullopt},
        {"config.toml.invalid", std::nullopt},
        {"config.toml.lock", std::nullopt},
    };
    for (const auto& [name, pid] : cases) EXPECT_EQ(interrupted_save_writer(name), pid) << name;
}

// What a save killed between writing and renaming leaves is removed once its process is gone;
// a save still running, and everything that is not such a leftover, stays.
TEST(InterruptedSaves, LeftoversOfProcessesThatAreGoneAreSwept) {
    TempDir dir;
    pid_t gone = ::fork();
    // _exit ends the child at once, without running the exit handlers or flushing the buffers it
    // inherited from the test program.
    if (gone == 0) ::_exit(0);
    ASSERT_GT(gone, 0);
    // The child must be waited for: until then it remains as a zombie, and its id still counts as
    // an existing process.
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const std::string me = std::to_string(::getpid());
    const std::string dead = std::to_string(gone);
    // The parent is a process that is certainly not this one and is normally still running, so it
    // stands for another live writer.
    const std::string parent = std::to_string(::getppid());

    // Creates a leftover with its folders and, if asked, moves its modification time into the
    // past, so that age can be tested without waiting.
    auto make = [&](const fs::path& rel, std::int64_t age_seconds = 0) {
        fs::path p = dir.path() / rel;
        fs::create_directories(p.parent_path());
        write_file(p, "partial");
        if (age_seconds > 0) {
            auto when = fs::last_write_time(p) - std::chrono::seconds(age_seconds);
            fs::last_write_time(p, when);
        }
        return p;
    };
    // Each row gives a path, its age and whether the sweep must remove it. Files directly in the
    // root, in "cache" and in "a/b" are reached; "a/b/c" is one level too deep. The row with the
    // parent's id and an age of three days shows that age alone can condemn a leftover whose
    // process is alive.
    const struct {
        fs::path name;
        std::int64_t age_seconds;
        bool removed;
    } cases[] = {
        {".config.toml.tmp-" + dead + "-0-1f", 0, true},
        {"cache/.offline_queue.json.tmp-" + dead + "-3-abc", 0, true},
        {"a/b/.deep.json.tmp-" + dead + "-1-2", 0, true},
        {"a/b/c/.too.deep.json.tmp-" + dead + "-1-2", 0, false},  // below the depth looked at
        {".mine.json.tmp-" + me + "-0-1", 0, false},                 // this process may be writing it
        {".running.json.tmp-" + parent + "-0-1", 0, false},          // a live process's save
        {".stale.json.tmp-" + parent + "-0-1", 3 * 24 * 60 * 60, true},  // too old to be its own
        {"config.toml", 0, false},
        {"config.toml.lock", 0, false},
        {"config.toml.invalid", 3 * 24 * 60 * 60, false},
        {".notes.tmp-" + dead + "-0-xyz", 0, false},
        {"notes.tmp-" + dead + "-0-1", 0, false},
    };
    for (const auto& c : cases) make(c.name, c.age_seconds);
    // A link to a folder elsewhere is not followed.
    TempDir elsewhere;
    // This name would be removed if the sweep went through the link, as its process is gone.
    write_file(elsewhere.path() / (".x.json.tmp-" + dead + "-0-1"), "partial");
    fs::create_directory_symlink(elsewhere.path(), dir.path() / "link");

    std::vector<fs::path> removed = sweep_interrupted_saves(dir.path());
    for (const auto& c : cases) {
        EXPECT_EQ(!fs::exists(dir.path() / c.name), c.removed) << c.name;
        EXPECT_EQ(std::count(removed.begin(), removed.end(), dir.path() / c.name), c.removed ? 1 : 0) << c.name;
    }
    // Four rows are marked as removed; the total also catches a path reported from outside the
    // table, such as one reached through the link.
    EXPECT_EQ(removed.size(), 4u);
    EXPECT_TRUE(fs::exists(elsewhere.path() / (".x.json.tmp-" + dead + "-0-1")));
    EXPECT_TRUE(sweep_interrupted_saves(dir.path() / "missing").empty());
}

TEST(StoreLock, TheLockFileSitsBesideTheStore) {
    TempDir dir;
    fs::path file = dir.path() / "tally.json";
    EXPECT_EQ(store_lock_path(file), dir.path() / "tally.json.lock");
    {
        files::FileLock held = lock_store_file(file);
        EXPECT_TRUE(held.held());
        EXPECT_EQ(mode_of(store_lock_path(file), 0777), 0600u);
        // Another acquisition waits until this one lets go, in this process too.
        std::atomic<bool> taken{false};
        // The second lock is taken on another thread because the call blocks; on this thread it
        // would wait for a lock that only this thread can release.
        std::thread other([&] {
            files::FileLock second = lock_store_file(file);
            taken = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(taken.load());
        // Assigning an empty lock releases the held one. This must come before the join, or both
        // threads would wait for each other forever.
        held = files::FileLock();
        other.join();
        EXPECT_TRUE(taken.load());
    }
    EXPECT_THROW(lock_store_file(dir.path() / "missing" / "tally.json"), AppError);
}

TEST(LoadStore, AnUnreadableFileIsAnErrorNotAMissingOne) {
    TempDir dir;
    fs::path file = dir.path() / "items.json";
    // On Linux a folder can be opened for reading, but reading from it fails with error 21
    // (EISDIR).
    fs::create_directory(file);  // something that exists but cannot be read as a file
    try {
        (void)load(file);
        ADD_FAILURE() << "defaults returned";
    } catch (const AppError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Io);
        EXPECT_EQ(e.text(), "io error: Is a directory (os error 21)");
    }
    // Only content that was read and found damaged is set aside. What could not be read stays
    // where it is, under its own name.
    EXPECT_TRUE(fs::is_directory(file));
    EXPECT_FALSE(fs::exists(dir.path() / "items.json.invalid"));
}

}  // namespace
}  // namespace qm::records
