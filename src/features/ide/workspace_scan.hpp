#pragma once
// What every walk of a repository's files shares: the folders it never enters, the literal match
// finder with its ASCII-only case rule, the line splitting and column rule, the excerpt shown for
// a line, the result limits, and the scan that reads the files of a walk on several threads while
// handing their outcomes to the caller in walk order.
#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "core/platform/walk.hpp"

namespace qm::ide {

// The folder names no repository walk enters (compared with the folder's name lower-cased in
// ASCII, at any depth below the root): dependency, build, cache and tool folders, Git's own and
// the IDE's.
inline constexpr std::array<std::string_view, 15> kIgnoredDirs = {
    ".git", "node_modules", "vendor",   "target",        "dist",       "build", "bin", "obj",
    "cache", ".cache",      ".next",    "coverage",      ".pytest_cache", ".qvx-trash", ".qvx"};

// False exactly for a folder below the root whose name is one of kIgnoredDirs; files are never
// filtered and the root is always entered.
bool keep_walk_entry(const walk::Entry& entry);

// The walk every repository scan makes: `root` and everything below it, links never followed,
// folders kIgnoredDirs names neither reported nor entered, down to `max_depth` (no limit when
// negative). Unreadable entries go to `on_failure`. False when a visitor stopped it.
bool walk_workspace(const std::filesystem::path& root, int max_depth, const walk::Visitor& on_entry,
                    const walk::FailureVisitor& on_failure);

// The byte offsets of the exact, non-overlapping, leftmost occurrences of `query` in `text`;
// none for an empty query.
std::vector<std::size_t> find_exact_offsets(std::string_view text, std::string_view query);

// The same with `case_sensitive` false comparing the ASCII letters A to Z as a to z (no other
// case folding).
std::vector<std::size_t> find_match_offsets(std::string_view text, std::string_view query, bool case_sensitive);

// Calls `f(line, number)` for each line of `text`, split at "\n" with a "\r" before it dropped,
// numbered from 1; a final line without "\n" counts, an empty rest after the last "\n" does not.
void for_each_line(std::string_view text, const std::function<void(std::string_view, std::uint32_t)>& f);

// 1 plus the number of characters (not bytes) before `offset` in `line`.
std::uint32_t column_of(std::string_view line, std::size_t offset);

struct LineExcerpt {
    std::string text;
    bool truncated = false;
};

// The line shown for a match at `offset`: the whole line (trailing "\r" removed) up to 500 bytes;
// a longer one as a 500-byte window with the match 166 bytes in (or the line's last 500 bytes),
// cut at character boundaries, with "..." where it was cut.
LineExcerpt line_excerpt(std::string_view line, std::size_t offset);

// A caller's result limit: `value` when given (0 counts as 1, above `ceiling` counts as
// `ceiling`), else `fallback`.
std::uint32_t effective_limit(std::optional<std::uint32_t> value, std::uint32_t fallback = 200,
                              std::uint32_t ceiling = 1000);

// One match found by find_line_matches: its line and where the match stands in it.
struct LineMatch {
    std::uint32_t line_number = 0;
    std::string_view line;  // without its line end
    std::size_t offset = 0;  // in `line`
};

// The matches find_match_offsets gives, line by line (for_each_line), of a whole text, in order,
// at most `cap` of them. A query holding "\n" matches nothing.
std::vector<LineMatch> find_line_matches(std::string_view text, std::string_view query, bool case_sensitive,
                                         std::size_t cap);

// Runs work(i) for every i of [0, count) on a few threads (the caller's among them) and returns
// when all have ended. The threads live as long as the object; `work` must not throw.
class ParallelRunner {
public:
    explicit ParallelRunner(unsigned threads);
    ~ParallelRunner();
    ParallelRunner(const ParallelRunner&) = delete;
    ParallelRunner& operator=(const ParallelRunner&) = delete;

    void run(std::size_t count, const std::function<void(std::size_t)>& work);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// How many threads a scan reads files with: one per core, up to twelve.
unsigned scan_threads();

// One entry of a scan's walk, handed to the caller in walk order.
enum class ScanEntry {
    Failed,      // the walk could not read it
    NotRegular,  // a link, device, pipe or socket
    Regular,     // a regular file, with what `read` made of it
};

// Walks the repository (walk_workspace, no depth limit) and runs `read(path)` for each regular
// file on a few threads; `fold(path, entry, outcome)` then gets every entry but the folders, in
// walk order, on the calling thread (`outcome` set for a regular file). `fold` returning false
// ends the scan: nothing after that entry is folded, and little more is read. `read` must not
// throw; an exception from `fold` ends the scan and reaches the caller.
//
// The walk runs on a thread of its own, the reads on scan_threads() others, and the fold on the
// caller's, all at once: the walk stays a little ahead of the reads, and the reads run at most a
// window ahead of the fold, small at first (so that a search stopped early by its limit reads
// little) and wider as the fold moves on.
template <class Outcome>
void scan_workspace_files(const std::filesystem::path& root, const std::function<Outcome(const std::string&)>& read,
                          const std::function<bool(const std::string&, ScanEntry, Outcome*)>& fold) {
    struct Slot {
        std::string path;
        ScanEntry entry;
        bool ready = false;  // what fold needs is there
        Outcome outcome{};
    };
    // All below is guarded by `lock`. Entries are numbered in walk order; slots[0] is number
    // `folded`, the first one not yet folded (a deque keeps the other slots in place as the walk
    // adds at the back and the fold takes from the front).
    std::mutex lock;
    std::condition_variable readers_wake, fold_wake, walk_wake;
    std::deque<Slot> slots;
    std::size_t folded = 0, walked = 0, claimed = 0;  // entries folded, added by the walk, taken by a reader
    bool walk_done = false, stopping = false, fold_waits = false, walk_waits = false;
    unsigned readers_waiting = 0;
    // How far the reads may run ahead of the fold, and the walk ahead of the reads.
    auto read_limit = [&] { return folded + std::min<std::size_t>(64 + folded, 4096); };
    auto walk_limit = [&] { return read_limit() + 256; };
    auto slot = [&](std::size_t number) -> Slot& { return slots[number - folded]; };

    auto reader = [&] {
        std::unique_lock held(lock);
        for (;;) {
            // Entries that need no reading were made ready by the walk (and may be folded already).
            claimed = std::max(claimed, folded);
            while (claimed < walked && slot(claimed).entry != ScanEntry::Regular) ++claimed;
            if (stopping || (walk_done && claimed >= walked)) return;
            if (claimed >= walked || claimed >= read_limit()) {
                ++readers_waiting;
                readers_wake.wait(held);
                --readers_waiting;
                continue;
            }
            const std::size_t number = claimed++;
            Slot& s = slot(number);  // stays in place: the fold cannot pass it before it is ready
            held.unlock();
            Outcome outcome = read(s.path);
            held.lock();
            s.outcome = std::move(outcome);
            s.ready = true;
            if (number == folded && fold_waits) fold_wake.notify_one();
        }
    };
    auto add = [&](const std::string& path, ScanEntry entry) {
        std::unique_lock held(lock);
        while (!stopping && walked >= walk_limit()) {
            walk_waits = true;
            walk_wake.wait(held);
        }
        walk_waits = false;
        if (stopping) return walk::Visit::Stop;
        slots.push_back(Slot{path, entry, entry != ScanEntry::Regular});
        if (walked++ == folded && fold_waits) fold_wake.notify_one();
        if (entry == ScanEntry::Regular && readers_waiting > 0) readers_wake.notify_one();
        return walk::Visit::Continue;
    };
    auto walker = [&] {
        walk_workspace(
            root, -1,
            [&](const walk::Entry& e) {
                if (e.depth == 0 || e.kind == walk::Kind::Directory) return walk::Visit::Continue;
                return add(e.path, e.kind == walk::Kind::File ? ScanEntry::Regular : ScanEntry::NotRegular);
            },
            [&](const walk::Failure& f) { return add(f.path, ScanEntry::Failed); });
        std::lock_guard held(lock);
        walk_done = true;
        readers_wake.notify_all();
        fold_wake.notify_one();
    };

    // Ends the other threads however the fold ends, an exception from it included.
    struct Threads {
        std::vector<std::thread> running;
        std::function<void()> stop;
        ~Threads() {
            stop();
            for (std::thread& t : running) t.join();
        }
    } threads{{}, [&] {
        std::lock_guard held(lock);
        stopping = true;
        readers_wake.notify_all();
        walk_wake.notify_all();
    }};
    threads.running.emplace_back(walker);
    for (unsigned i = 0; i < scan_threads(); ++i) {
        try {
            threads.running.emplace_back(reader);
        } catch (const std::system_error&) {
            if (threads.running.size() < 2) throw;  // not one reader
            break;                                  // fewer readers do the same work
        }
    }

    for (;;) {
        std::unique_lock held(lock);
        while (!(folded < walked && slots.front().ready) && !(walk_done && folded >= walked)) {
            fold_waits = true;
            fold_wake.wait(held);
        }
        fold_waits = false;
        if (folded >= walked) return;
        Slot s = std::move(slots.front());
        slots.pop_front();
        ++folded;
        // The limits moved on: a waiting reader or the waiting walk may go on.
        if (readers_waiting > 0) readers_wake.notify_one();
        if (walk_waits) walk_wake.notify_one();
        held.unlock();
        if (!fold(s.path, s.entry, s.entry == ScanEntry::Regular ? &s.outcome : nullptr)) return;
    }
}

}  // namespace qm::ide
