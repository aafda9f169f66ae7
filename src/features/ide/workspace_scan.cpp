/*
 * Walks a workspace, finds literal text in files' contents and spreads work over threads. The
 * searches yield byte offsets; a search that ignores case runs on folded copies whose bytes line
 * up with the original, so its offsets hold for both. The line, column and excerpt helpers turn
 * offsets into something to show. Threads come in two forms: shared detached readers that take
 * single tasks, and ParallelRunner, which owns its threads and hands out numbered items in rounds.
 */
#include "features/ide/workspace_scan.hpp"

#include "features/ide/literal_finder.hpp"


#include <cstring>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace qm::ide {
namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The nearest character boundary at or before `i`.
std::size_t boundary_before(std::string_view s, std::size_t i) {
    while (i > 0 && i < s.size() && is_continuation(s[i])) --i;
    return i;
}

// The nearest character boundary at or after `i`.
std::size_t boundary_after(std::string_view s, std::size_t i) {
    while (i < s.size() && is_continuation(s[i])) ++i;
    return std::min(i, s.size());
}

std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

}  // namespace

bool keep_walk_entry(const walk::Entry& entry) {
    // An entry at depth 0 is kept whatever its name. The bound of 13 bytes keeps the copy below
    // inside its 16-byte buffer; it also means that a longer name added to kIgnoredDirs would
    // never match unless the bound is raised with it.
    if (entry.depth < 1 || entry.kind != walk::Kind::Directory || entry.name.size() > 13) return true;
    char name[16];
    for (std::size_t i = 0; i < entry.name.size(); ++i) name[i] = ascii_lower(entry.name[i]);
    const std::string_view folded(name, entry.name.size());
    return std::find(kIgnoredDirs.begin(), kIgnoredDirs.end(), folded) == kIgnoredDirs.end();
}

bool walk_workspace(const std::filesystem::path& root, int max_depth, const walk::Visitor& on_entry,
                    const walk::FailureVisitor& on_failure) {
    // An ignored folder is pruned before on_entry is called, so the visitor does not see the
    // folder itself either.
    return walk::walk_tree(
        root.string(), {.max_depth = max_depth},
        [&](const walk::Entry& e) { return keep_walk_entry(e) ? on_entry(e) : walk::Visit::Prune; }, on_failure);
}

std::vector<std::size_t> find_exact_offsets(std::string_view text, std::string_view query) {
    std::vector<std::size_t> out;
    if (query.empty()) return out;
    const LiteralFinder finder(query);
    // The search goes on from the end of each match, so matches do not overlap: "aa" in "aaaa"
    // gives 0 and 2. An empty query would never move on, hence the early return.
    for (std::size_t at = finder.find(text); at != std::string_view::npos; at = finder.find(text, at + query.size()))
        out.push_back(at);
    return out;
}

std::vector<std::size_t> find_match_offsets(std::string_view text, std::string_view query, bool case_sensitive) {
    if (case_sensitive) return find_exact_offsets(text, query);
    // Folding ASCII letters keeps every byte where it was, and any other byte as it is, so the
    // folded texts match exactly where the originals match under the case rule. Both are UTF-8,
    // so a window that matches starts and ends on character boundaries.
    return find_exact_offsets(lowered(text), lowered(query));
}

// A newline ends a line and does not open another: "a\n" is one line, "\n" is one empty line, and
// empty text has none. A "\r" is dropped only before a newline, so it stays on a last line that
// has none.
void for_each_line(std::string_view text, const std::function<void(std::string_view, std::uint32_t)>& f) {
    std::uint32_t number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        f(line, ++number);
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
}

// Counts characters, not bytes, from 1: in "éa" the "a" stands at byte 2 and gets column 2. An
// offset past the end gives the column just after the last character.
std::uint32_t column_of(std::string_view line, std::size_t offset) {
    std::uint32_t chars = 0;
    for (std::size_t i = 0; i < offset && i < line.size(); ++i)
        if (!is_continuation(line[i])) ++chars;
    return chars + 1;
}

LineExcerpt line_excerpt(std::string_view line, std::size_t offset) {
    constexpr std::size_t kWindow = 500, kLead = 166;
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() <= kWindow) return {std::string(line), false};
    // The window opens 166 bytes before the match where there is room. In an ASCII line of 2,000
    // bytes, offset 1,000 gives bytes 834 to 1,334, with dots on both sides.
    std::size_t start = boundary_before(line, offset < kLead + 1 ? 0 : offset - kLead);
    std::size_t end = boundary_after(line, start + kWindow);
    // Near the end the window slides back to keep its size: in an ASCII line of 1,000 bytes,
    // offset 900 would start at 734, but the excerpt becomes bytes 500 to 1,000.
    if (end >= line.size()) {
        end = line.size();
        start = boundary_before(line, line.size() - kWindow);
    }
    std::string out;
    if (start > 0) out += "...";
    out.append(line.substr(start, end - start));
    if (end < line.size()) out += "...";
    return {std::move(out), true};
}

std::uint32_t effective_limit(std::optional<std::uint32_t> value, std::uint32_t fallback, std::uint32_t ceiling) {
    if (!value) return fallback;
    // A given 0 becomes 1; only an absent value takes the fallback, which is not clamped. The
    // ceiling must be at least 1.
    return std::clamp<std::uint32_t>(*value, 1, ceiling);
}

std::vector<LineMatch> find_line_matches(std::string_view text, std::string_view query, bool case_sensitive,
                                         std::size_t cap) {
    std::vector<LineMatch> out;
    if (query.empty() || cap == 0 || query.find('\n') != std::string_view::npos) return out;
    std::string folded_text, folded_query;
    std::string_view hay = text, needle = query;
    if (!case_sensitive) {
        folded_text = lowered(text);
        folded_query = lowered(query);
        hay = folded_text;
        needle = folded_query;
    }
    // The line the last match stood in, kept while the search moves on.
    std::uint32_t number = 1;
    std::size_t line_start = 0, counted_to = 0;
    const LiteralFinder finder(needle);
    std::size_t at = finder.find(hay);
    while (at != std::string_view::npos && out.size() < cap) {
        // Lines passed since the previous match.
        for (const char* nl; (nl = static_cast<const char*>(
                                  std::memchr(text.data() + counted_to, '\n', at - counted_to))) != nullptr;) {
            ++number;
            counted_to = static_cast<std::size_t>(nl - text.data()) + 1;
            line_start = counted_to;
        }
        counted_to = at;
        std::size_t nl = text.find('\n', at);
        std::size_t line_end = nl == std::string_view::npos ? text.size() : nl;
        if (nl != std::string_view::npos && line_end > line_start && text[line_end - 1] == '\r') --line_end;
        if (at + query.size() > line_end) {
            // It runs into the "\r" of a line end, which is not part of the line.
            at = finder.find(hay, at + 1);
            continue;
        }
        // Cut from the original text, not from the folded copy, so the line keeps its capitals.
        out.push_back({number, text.substr(line_start, line_end - line_start), at - line_start});
        at = finder.find(hay, at + query.size());
    }
    return out;
}

// hardware_concurrency may answer 0 when the number is unknown; the lower bound makes that 1.
unsigned scan_threads() { return std::clamp(std::thread::hardware_concurrency(), 1u, 12u); }

namespace {

// The scan readers' threads and the tasks waiting for them.
class ScanReaders {
public:
    explicit ScanReaders(unsigned threads) {
        for (unsigned t = 0; t < threads; ++t) {
            try {
                // The thread holds a bare pointer to this object and is never joined, so the
                // object must live as long as the process.
                std::thread([this] { serve(); }).detach();
            } catch (const std::system_error&) {
                break;  // fewer readers: a scan's own thread still reads
            }
        }
    }

    // A task may wait long behind others, and never starts if no thread could be made, so a caller
    // must not rely on it alone to get its work done.
    void post(std::function<void()> task) {
        {
            std::lock_guard held(lock_);
            tasks_.push_back(std::move(task));
        }
        wake_.notify_one();
    }

private:
    void serve() {
        std::unique_lock held(lock_);
        for (;;) {
            wake_.wait(held, [&] { return !tasks_.empty(); });
            std::function<void()> task = std::move(tasks_.front());
            tasks_.pop_front();
            // The lock is free while the task runs, so others can post and take tasks. A task must
            // not throw: nothing here catches it, and the process would end.
            held.unlock();
            task();
            task = nullptr;  // what it holds goes before the lock is taken again
            held.lock();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
};

}  // namespace

void run_on_scan_readers(std::function<void()> task) {
    // Never freed: its threads wait for work as long as the process lives.
    static ScanReaders* readers = new ScanReaders(scan_threads());
    readers->post(std::move(task));
}

// The lock guards these fields. `next` is the next item to hand out and `finished` counts
// completed ones; they differ while items are running, so a round is over only when `finished`
// reaches `count`.
struct ParallelRunner::State {
    std::mutex lock;
    std::condition_variable wake, done;
    const std::function<void(std::size_t)>* work = nullptr;
    std::size_t count = 0, next = 0, finished = 0;
    std::uint64_t round = 0;
    bool closing = false;
    std::vector<std::thread> threads;

    // Takes and runs items of the current round until none is left.
    void drain(std::unique_lock<std::mutex>& held) {
        while (next < count) {
            std::size_t i = next++;
            // The lock is given up only around the work itself, so no two threads take the same
            // item; drain is entered and left with it held.
            held.unlock();
            (*work)(i);
            held.lock();
            if (++finished == count) done.notify_all();
        }
    }
};

ParallelRunner::ParallelRunner(unsigned threads) : state_(std::make_unique<State>()) {
    State* s = state_.get();
    // Counts from 1 because the thread that calls run works too; with `threads` at 0 or 1 it does
    // everything alone.
    for (unsigned t = 1; t < threads; ++t) {
        try {
            s->threads.emplace_back([s] {
                std::unique_lock held(s->lock);
                std::uint64_t seen = 0;
                for (;;) {
                    // The round number tells a new round from one already served, and the item
                    // check lets a worker that wakes too late go back to sleep.
                    s->wake.wait(held, [&] { return s->closing || (s->round != seen && s->next < s->count); });
                    if (s->closing) return;
                    seen = s->round;
                    s->drain(held);
                }
            });
        } catch (const std::system_error&) {
            break;  // fewer threads: the caller's own still does the work
        }
    }
}

ParallelRunner::~ParallelRunner() {
    {
        std::lock_guard held(state_->lock);
        state_->closing = true;
    }
    state_->wake.notify_all();
    // The threads use the state through a bare pointer, so they must have ended before it is
    // freed.
    for (auto& t : state_->threads) t.join();
}

// Calls must not overlap, and `work` must not call run on the same runner, since the state holds a
// single round.
void ParallelRunner::run(std::size_t count, const std::function<void(std::size_t)>& work) {
    if (count == 0) return;
    State& s = *state_;
    std::unique_lock held(s.lock);
    s.work = &work;
    s.count = count;
    s.next = 0;
    s.finished = 0;
    ++s.round;
    if (count > 1) s.wake.notify_all();
    s.drain(held);
    // drain returns once no item is left to take, but other threads may still be running theirs.
    // Waiting keeps `work`, which is held only by address, alive until its last use.
    s.done.wait(held, [&] { return s.finished == s.count; });
    s.work = nullptr;
    s.count = 0;
}

}  // namespace qm::ide
