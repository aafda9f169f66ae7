#include "features/analytics/history_indexer.hpp"

#include <algorithm>
#include <chrono>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>

#include <fmt/format.h>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/error/app_error.hpp"
#include "core/platform/freed_memory.hpp"
#include "core/platform/helper_process.hpp"
#include "core/platform/log.hpp"
#include "core/platform/utf8.hpp"
#include "features/analytics/store.hpp"
#include "git/history_index.hpp"

namespace qm::analytics {
namespace {

spdlog::logger& lg() { return log::logger("quillmoor_lib::analytics"); }

std::optional<CommitRow> build_row(const git::HistoryReader& reader, const std::string& oid) {
    auto header = reader.header(oid);
    if (!header) return std::nullopt;
    CommitRow row;
    row.oid = header->oid;
    row.author_name = header->author_name.value_or(std::string());
    row.author_email = header->author_email.value_or(std::string());
    row.message = header->message ? std::string(utf8::first_chars(*header->message, kStoredMessageChars)) : std::string();
    row.ts = header->time;
    row.parent_count = header->parent_count;
    row.is_merge = header->parent_count > 1;
    if (row.is_merge) return row;
    for (auto& f : reader.line_counts(reader.tree_changes(oid))) {
        row.additions += f.additions;
        row.deletions += f.deletions;
        row.files.push_back({std::move(f.path), f.additions, f.deletions});
    }
    row.files_changed = static_cast<std::int64_t>(row.files.size());
    return row;
}

// One index of a repository at a time: a second run for the same path (the start-up pass and an
// insight command) waits for the first and then finds the store up to date, instead of walking
// and diffing the same history twice.
class PathLocks {
public:
    std::shared_ptr<std::mutex> of(const std::string& path) {
        std::lock_guard guard(mutex_);
        std::erase_if(locks_, [](const auto& entry) { return entry.second.expired(); });
        if (auto held = locks_[path].lock()) return held;
        auto made = std::make_shared<std::mutex>();
        locks_[path] = made;
        return made;
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::weak_ptr<std::mutex>> locks_;
};

std::vector<TagRow> collect_tag_rows(const git::HistoryReader& reader) {
    std::vector<TagRow> rows;
    for (auto& t : reader.tags()) rows.push_back({std::move(t.name), std::move(t.target_oid), t.time});
    return rows;
}

// Whether the run reads so few commits that a process of its own would cost more than it saves.
bool reads_little(const git::HistoryReader& reader, const std::string& head, const std::optional<std::string>& hide) {
    std::size_t commits = 0;
    reader.walk(head, hide, static_cast<std::uint32_t>(kIndexBatchSize + 1), [&](const std::string&) {
        ++commits;
        return git::WalkControl::next;
    }, git::WalkOrder::library_default);
    return commits <= kIndexBatchSize;
}

// A progress line of the helper ("progress INDEXED SEEN HEAD INITIAL"), handed on as the run
// here would have sent it.
void relay_progress(std::string_view line, const std::string& repo, const SyncProgressSink& progress) {
    auto word = [&]() {
        const std::size_t space = line.find(' ');
        std::string_view w = line.substr(0, space);
        line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
        return std::string(w);
    };
    auto number = [](const std::string& text) -> std::optional<std::uint64_t> {
        if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
        return std::stoull(text);
    };
    if (word() != "progress" || !progress) return;
    const auto indexed = number(word()), seen = number(word());
    const std::string head = word();
    const bool initial = word() == "1";
    if (indexed && seen) progress(AnalyticsSyncProgress{repo, *indexed, *seen, head, initial});
}

std::uint64_t index_in_helper(const std::filesystem::path& program, const std::string& repo,
                              const SyncProgressSink& progress, SyncAsker asker) {
    platform::HelperRun run;
    run.on_line = [&](std::string_view line) { relay_progress(line, repo, progress); };
    if (asker == SyncAsker::view) run.view = repo;
    const std::string written = platform::run_helper(program, {"--", repo}, "the history index", run);
    if (written.empty() || written.find_first_not_of("0123456789") != std::string::npos)
        throw AppError::other(fmt::format("the history index answered what it did not mean to: {}", written));
    return std::stoull(written);
}

// The runs that wait for a write, of every BatchedIndexWrites.
struct WaitingRuns {
    std::mutex lock;
    std::vector<IndexedRun> runs;
    std::size_t commits = 0;
    std::unordered_set<std::string> repos;
};

WaitingRuns& waiting_runs() {
    static auto* w = new WaitingRuns();  // never destroyed: a pass may still run at exit
    return *w;
}

// Writes the waiting runs; under the lock of `w`. A failure loses them and is logged.
void write_waiting(WaitingRuns& w) noexcept {
    if (w.runs.empty()) return;
    try {
        with_analytics_store([&](sqlite::Database& db) { store_write_runs(db, w.runs); });
    } catch (const AppError& e) {
        lg().warn("analytics store write of {} repositories failed: {}", w.runs.size(), e.text());
    } catch (const std::exception& e) {
        lg().warn("analytics store write of {} repositories failed: {}", w.runs.size(), e.what());
    }
    w.runs.clear();
    w.commits = 0;
    w.repos.clear();
}

// Before a run reads where the store stands for `repo`: its writes that still wait go first.
void write_waiting_of(const std::string& repo) {
    WaitingRuns& w = waiting_runs();
    std::lock_guard guard(w.lock);
    if (w.repos.contains(repo)) write_waiting(w);
}

void hand_over(IndexedRun run) {
    WaitingRuns& w = waiting_runs();
    std::lock_guard guard(w.lock);
    w.commits += run.rows.size();
    w.repos.insert(run.repo);
    w.runs.push_back(std::move(run));
    if (w.commits >= BatchedIndexWrites::kBatchedCommits || w.runs.size() >= BatchedIndexWrites::kBatchedRuns)
        write_waiting(w);
}

}  // namespace

BatchedIndexWrites::BatchedIndexWrites() = default;

BatchedIndexWrites::~BatchedIndexWrites() { flush(); }

void BatchedIndexWrites::flush() noexcept {
    WaitingRuns& w = waiting_runs();
    std::lock_guard guard(w.lock);
    write_waiting(w);
}

int run_index_helper(const std::string& repo, std::FILE* out) {
    return platform::answer_helper(out, [&] {
        const std::uint64_t written = analytics_sync_repo(repo, [out](const AnalyticsSyncProgress& p) {
            std::fprintf(out, "progress %llu %llu %s %d\n", static_cast<unsigned long long>(p.indexed),
                         static_cast<unsigned long long>(p.total_seen), p.head_oid.c_str(), p.is_initial ? 1 : 0);
            std::fflush(out);
        });
        return std::to_string(written);
    });
}

git::HistoryReader open_history_reader(const std::string& path) {
    try {
        return git::HistoryReader::open(path);
    } catch (const AppError& e) {
        if (e.kind() == ErrorKind::RepoNotFound) throw AppError::git(fmt::format("could not find repository at '{}'", path));
        throw;
    }
}

std::uint64_t analytics_sync_repo(const std::string& repo, const SyncProgressSink& progress, SyncAsker asker,
                                  BatchedIndexWrites* batched) {
    const auto started = std::chrono::steady_clock::now();
    static PathLocks path_locks;
    const std::shared_ptr<std::mutex> path_lock = path_locks.of(repo);
    std::lock_guard one_at_a_time(*path_lock);
    write_waiting_of(repo);
    std::optional<git::HistoryReader> opened = open_history_reader(repo);
    const git::HistoryReader& reader = *opened;
    const auto head = reader.head_commit();
    if (!head) return 0;
    const LastIndexed mark = store_last_indexed_oid(repo);
    // A shallow clone fetched deeper (or whole) has history the store lacks under the same HEAD,
    // and the commits it was cut at were indexed as roots (every line added): they are read again.
    const std::string history_cut = reader.history_cut();
    const bool cut_moved = history_cut != mark.history_cut;

    if (mark.last_oid && *mark.last_oid == *head && !cut_moved) {
        const auto tags = collect_tag_rows(reader);
        with_analytics_store([&](sqlite::Database& db) { store_replace_tags(db, repo, tags); });
        return 0;
    }

    // HEAD moved on from the mark: only the new commits. Otherwise (a first run, a rewritten or
    // switched history, a mark the object database lost) the whole history of HEAD is walked and
    // compared with what the store holds: what is new is written, what is no longer reachable
    // goes with the first batch.
    const bool forward = !cut_moved && mark.last_oid && reader.has_commit(*mark.last_oid) &&
                         reader.descends_from(*head, *mark.last_oid);
    if (const auto program = platform::history_helper();
        program && !reads_little(reader, *head, forward ? mark.last_oid : std::nullopt) && !analytics_store_in_memory()) {
        opened.reset();  // the helper reads the repository; this process keeps nothing of it
        return index_in_helper(*program, repo, progress, asker);
    }
    std::unordered_set<std::string> stored;
    if (!forward) stored = with_analytics_store([&](sqlite::Database& db) { return store_commit_oids(db, repo); });

    std::vector<CommitRow> batch;
    batch.reserve(kIndexBatchSize);
    std::vector<std::string> drop;
    bool drop_pending = false;
    std::uint64_t written = 0, seen = 0;

    // Batches are written on a thread of their own while the next ones are diffed: the batches
    // made while a write runs wait, and the next write takes all of them in one transaction (a
    // store's indexes take rows far faster many at a time). Batches still go to the store in walk
    // order, and a batch's progress event is sent once it is in the store. Past kMaxWaiting
    // batches the diffing waits for the write.
    constexpr std::size_t kMaxWaiting = 16;
    // A write takes at least this many batches (but the last): every transaction writes each page
    // it changed into the log again, and the keys of a few hundred commits are spread over most
    // pages of the tables' trees.
    constexpr std::size_t kMinWriting = 8;
    struct Waiting {
        std::vector<CommitRow> rows;
        std::optional<AnalyticsSyncProgress> announce;
    };
    std::vector<Waiting> waiting;
    std::future<void> writing;
    std::vector<AnalyticsSyncProgress> announce;  // of the write running
    auto settle = [&] {
        if (writing.valid()) writing.get();
        if (progress) {
            for (const auto& a : announce) {
                try {
                    progress(a);
                } catch (...) {
                }
            }
        }
        announce.clear();
    };
    // `here`: the last write of the run, which nothing is left to overlap with, runs on this
    // thread instead of one of its own.
    auto start_write = [&](bool here) {
        std::vector<CommitRow> rows;
        for (Waiting& w : waiting) {
            if (rows.empty()) rows = std::move(w.rows);
            else std::move(w.rows.begin(), w.rows.end(), std::back_inserter(rows));
            if (w.announce) announce.push_back(std::move(*w.announce));
        }
        waiting.clear();
        const bool with_drop = std::exchange(drop_pending, false);
        auto write = [&repo, &drop, rows = std::move(rows), with_drop] {
            with_analytics_store([&](sqlite::Database& db) {
                store_insert_commits(db, repo, rows, with_drop ? drop : std::vector<std::string>{});
            });
        };
        if (here) write();
        else writing = std::async(std::launch::async, std::move(write));
    };
    auto flush = [&](bool full) {
        std::vector<CommitRow> rows = std::exchange(batch, {});
        batch.reserve(kIndexBatchSize);
        written += rows.size();
        std::optional<AnalyticsSyncProgress> event;
        if (full) event = AnalyticsSyncProgress{repo, written, seen, *head, mark.is_new};
        waiting.push_back({std::move(rows), std::move(event)});
        const bool busy = writing.valid() && writing.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
        if ((busy || (full && waiting.size() < kMinWriting)) && waiting.size() < kMaxWaiting) return;
        settle();
        start_write(!full);
    };

    auto add = [&](std::optional<CommitRow>&& row) {
        if (row) {
            batch.push_back(std::move(*row));
            ++seen;
        }
        if (batch.size() == kIndexBatchSize) flush(true);
    };

    std::vector<std::string> order;  // the walk's ids
    reader.walk(*head, forward ? mark.last_oid : std::nullopt, std::nullopt, [&](const std::string& oid) {
        order.push_back(oid);
        return git::WalkControl::next;
    });
    // The old cut's commits go, with their rows, and are written again below.
    if (cut_moved) {
        const std::string& old_cut = mark.history_cut;
        for (std::size_t at = 0; at < old_cut.size();) {
            const std::size_t end = std::min(old_cut.find('\n', at), old_cut.size());
            std::string oid = old_cut.substr(at, end - at);
            at = end + 1;
            if (stored.erase(oid) > 0) drop.push_back(std::move(oid));
        }
        drop_pending = !drop.empty();
    }
    std::vector<std::string> todo;  // the commits to write, in walk order
    if (forward) {
        todo = std::move(order);
    } else {
        const std::unordered_set<std::string> reachable(order.begin(), order.end());
        for (const auto& oid : stored)
            if (!reachable.contains(oid)) drop.push_back(oid);
        drop_pending = drop_pending || !drop.empty();
        for (auto& oid : order)
            if (!stored.contains(oid)) todo.push_back(std::move(oid));
        std::vector<std::string>().swap(order);
        std::unordered_set<std::string>().swap(stored);
    }

    auto log_run = [&](std::uint64_t written) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        lg().info("analytics sync: {} +{} commits in {}ms (initial={})", repo, written, ms.count(),
                  mark.is_new ? "true" : "false");
    };
    // Less than a batch, in a pass over many repositories: the rows, the mark and the tags go to
    // the store together with those of the runs around it.
    if (batched && todo.size() < kIndexBatchSize) {
        IndexedRun run{repo, {}, std::move(drop), *head, {}};
        run.rows.reserve(todo.size());
        for (const std::string& oid : todo)
            if (auto row = build_row(reader, oid)) run.rows.push_back(std::move(*row));
        run.tags = collect_tag_rows(reader);
        run.history_cut = history_cut;
        const std::uint64_t written = run.rows.size();
        hand_over(std::move(run));
        log_run(written);
        return written;
    }

    const bool bulk = todo.size() > kIndexBatchSize;
    // The larger page cache lasts for this run only, also when it fails.
    struct BulkWrites {
        bool on;
        explicit BulkWrites(bool bulk) : on(bulk) {
            if (on) with_analytics_store([](sqlite::Database& db) { store_bulk_writes(db, true); });
        }
        ~BulkWrites() {
            if (!on) return;
            try {
                with_analytics_store([](sqlite::Database& db) { store_bulk_writes(db, false); });
            } catch (...) {
            }
        }
    } bulk_writes(bulk);
    // The rows are made on this thread alone, with one reader, while the store writes the batches
    // before them: more readers would each read and inflate the same objects again (a thread
    // that diffs a file's version finds it still in hand from the commit before), spending more
    // processor time than the time they save.
    // The walk went through the library, which keeps the pack's index and windows mapped for as
    // long as the repository is open; the rows are read past it, on a fresh handle.
    if (bulk) {
        // The walk's commits and lists are freed by now; handed back before the diffing starts,
        // they do not sit beside the diffing's own memory at its peak.
        opened.reset();
        platform::give_back_freed_memory();
        opened.emplace(open_history_reader(repo));
    }
    for (const std::string& oid : todo) add(build_row(*opened, oid));
    if (!batch.empty() || drop_pending) flush(false);
    settle();
    if (!waiting.empty()) {
        start_write(true);
        settle();
    }

    store_mark_indexed(repo, *head, collect_tag_rows(*opened), history_cut);
    if (bulk) {
        // A history's worth of pages went through the log: the file gets them now, and the log
        // is emptied, so later readers do not have to look through it.
        with_analytics_store([](sqlite::Database& db) { store_checkpoint(db); });
    }
    log_run(written);
    return written;
}

}  // namespace qm::analytics
