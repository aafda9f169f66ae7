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

// Runs `task` on one of the scan readers' threads: scan_threads() of them, made at the first call
// and kept for the life of the process, so that a scan makes no thread of its own. Tasks run in
// the order given as threads come free; `task` must not throw.
void run_on_scan_readers(std::function<void()> task);

// Walks the repository (walk_workspace, no depth limit) and runs `read(path)` for each regular
// file on a few threads; `fold(path, entry, outcome)` then gets every entry but the folders, in
// walk order, on the calling thread (`outcome` set for a regular file). `fold` returning false
// ends the scan: nothing after that entry is folded, and little more is read. `read` must not
// throw; an exception from `fold` ends the scan and reaches the caller.
//
// The walk runs on a thread of its own, the reads on the scan readers, the fold on the calling
// thread (which reads the next entry itself when no reader took it yet), all at once: the walk a
// little ahead of the reads, the reads at most a window ahead of the fold, small at first (so that
// a search stopped early by its limit reads little) and wider as the fold moves on.
template <class Outcome>
void scan_workspace_files(const std::filesystem::path& root, const std::function<Outcome(const std::string&)>& read,
                          const std::function<bool(const std::string&, ScanEntry, Outcome*)>& fold) {
    struct Slot {
        std::string path;
        ScanEntry entry;
        bool ready = false;  // what fold needs is there
        Outcome outcome{};
    };
    // Shared with the reader tasks, which may start after the scan has ended (they then find it
    // stopping and touch nothing else). All is guarded by `lock`. Entries are numbered in walk
    // order; slots[0] is number `folded`, the first one not yet folded (a deque keeps the other
    // slots in place as the walk adds at the back and the fold takes from the front).
    struct State {
        std::mutex lock;
        std::condition_variable readers_wake, fold_wake, drained;
        std::deque<Slot> slots;
        std::size_t folded = 0, walked = 0, claimed = 0;  // entries folded, added by the walk, taken to read
        unsigned reading = 0, readers_waiting = 0;         // runs being read; reader tasks waiting
        bool walk_done = false, stopping = false, fold_waits = false;
        const std::function<Outcome(const std::string&)>* read = nullptr;  // only while not stopping

        std::size_t read_limit() const { return folded + std::min<std::size_t>(64 + folded, 4096); }
        Slot& slot(std::size_t number) { return slots[number - folded]; }

        // Claims up to `most` regular files next in walk order, reads them unlocked and stores
        // what came of them. False when nothing could be claimed now.
        bool read_some(std::unique_lock<std::mutex>& held, std::size_t most) {
            constexpr std::size_t kRun = 8;
            std::array<Slot*, kRun> run{};
            std::array<std::size_t, kRun> numbers{};
            std::size_t taken = 0;
            claimed = std::max(claimed, folded);  // what needs no reading may be folded already
            while (taken < std::min(most, kRun) && claimed < walked && claimed < read_limit()) {
                Slot& s = slot(claimed);
                if (s.entry == ScanEntry::Regular) {
                    run[taken] = &s;  // stays in place: the fold cannot pass it before it is ready
                    numbers[taken++] = claimed;
                }
                ++claimed;
            }
            if (taken == 0) return false;
            ++reading;
            const auto& reader = *read;  // lives until no run is being read
            held.unlock();
            std::array<Outcome, kRun> outcomes{};
            for (std::size_t i = 0; i < taken; ++i) outcomes[i] = reader(run[i]->path);
            held.lock();
            bool front = false;
            for (std::size_t i = 0; i < taken; ++i) {
                run[i]->outcome = std::move(outcomes[i]);
                run[i]->ready = true;
                front = front || numbers[i] == folded;
            }
            if (front && fold_waits) fold_wake.notify_one();
            if (--reading == 0 && stopping) drained.notify_all();
            return true;
        }
    };
    auto state = std::make_shared<State>();
    State& st = *state;
    st.read = &read;
    for (unsigned i = 0; i < scan_threads(); ++i)
        run_on_scan_readers([state] {
            State& s = *state;
            std::unique_lock held(s.lock);
            for (;;) {
                if (s.stopping) return;
                if (s.read_some(held, 8)) continue;
                if (s.walk_done && s.claimed >= s.walked) return;
                ++s.readers_waiting;
                s.readers_wake.wait(held);
                --s.readers_waiting;
            }
        });

    // The walk runs on a thread of its own, a little ahead of the reads, and hands its entries
    // over a few dozen at a time, so that readers are woken once for several files.
    std::condition_variable walk_wake;
    bool walk_waits = false;
    std::vector<Slot> pending;
    auto hand_over = [&] {
        std::unique_lock held(st.lock);
        while (!st.stopping && st.walked >= st.read_limit() + 256) {
            walk_waits = true;
            walk_wake.wait(held);
            walk_waits = false;
        }
        if (st.stopping) return false;
        std::size_t regular = 0;
        for (Slot& s : pending) {
            regular += s.entry == ScanEntry::Regular;
            st.slots.push_back(std::move(s));
        }
        const bool front = st.walked == st.folded;
        st.walked += pending.size();
        pending.clear();
        if (front && st.fold_waits) st.fold_wake.notify_one();
        if (st.readers_waiting > 0) {
            if (regular > 8) st.readers_wake.notify_all();
            else if (regular > 0) st.readers_wake.notify_one();
        }
        return true;
    };
    auto add = [&](const std::string& path, ScanEntry entry) {
        pending.push_back(Slot{path, entry, entry != ScanEntry::Regular});
        // Few at first, so that a search stopped early by its limit waits for little.
        if (pending.size() >= (st.walked < 64 ? 8u : 32u) && !hand_over()) return walk::Visit::Stop;
        return walk::Visit::Continue;
    };
    auto walk = [&] {
        walk_workspace(
            root, -1,
            [&](const walk::Entry& e) {
                if (e.depth == 0 || e.kind == walk::Kind::Directory) return walk::Visit::Continue;
                return add(e.path, e.kind == walk::Kind::File ? ScanEntry::Regular : ScanEntry::NotRegular);
            },
            [&](const walk::Failure& f) { return add(f.path, ScanEntry::Failed); });
        if (!pending.empty() && !hand_over()) return;
        std::lock_guard held(st.lock);
        st.walk_done = true;
        st.readers_wake.notify_all();
        st.fold_wake.notify_one();
    };
    // Stops the walk and every read however the fold ends, an exception from it included: no
    // read may still be under way once the scan returns, as `read` and what it holds go with it.
    struct Ending {
        State& st;
        std::condition_variable& walk_wake;
        std::thread walker;
        ~Ending() {
            std::unique_lock held(st.lock);
            st.stopping = true;
            st.read = nullptr;
            st.readers_wake.notify_all();
            walk_wake.notify_all();
            st.drained.wait(held, [&] { return st.reading == 0; });
            held.unlock();
            if (walker.joinable()) walker.join();
        }
    } ending{st, walk_wake, std::thread(walk)};

    std::unique_lock held(st.lock);
    for (;;) {
        if (st.folded < st.walked && st.slots.front().ready) {
            const bool window_full = st.claimed >= st.read_limit();
            Slot s = std::move(st.slots.front());
            st.slots.pop_front();
            ++st.folded;
            // The window moved on: a reader waiting for it, or the waiting walk, may go on.
            if (window_full && st.readers_waiting > 0) st.readers_wake.notify_one();
            if (walk_waits) walk_wake.notify_one();
            held.unlock();
            if (!fold(s.path, s.entry, s.entry == ScanEntry::Regular ? &s.outcome : nullptr)) return;
            held.lock();
            continue;
        }
        if (st.walk_done && st.folded >= st.walked) return;
        // The next entry nobody took yet (the readers busy with other scans, say): read it here.
        if (st.folded < st.walked && st.claimed <= st.folded && st.read_some(held, 1)) continue;
        st.fold_waits = true;
        st.fold_wake.wait(held);
        st.fold_waits = false;
    }
}

}  // namespace qm::ide
