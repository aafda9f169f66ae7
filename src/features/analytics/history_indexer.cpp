#include "features/analytics/history_indexer.hpp"

#include <algorithm>
#include <chrono>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/error/app_error.hpp"
#include "core/platform/log.hpp"
#include "core/platform/utf8.hpp"
#include "core/platform/work_rounds.hpp"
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

}  // namespace

git::HistoryReader open_history_reader(const std::string& path) {
    try {
        return git::HistoryReader::open(path);
    } catch (const AppError& e) {
        if (e.kind() == ErrorKind::RepoNotFound) throw AppError::git(fmt::format("could not find repository at '{}'", path));
        throw;
    }
}

std::uint64_t analytics_sync_repo(const std::string& repo, const SyncProgressSink& progress) {
    const auto started = std::chrono::steady_clock::now();
    static PathLocks path_locks;
    const std::shared_ptr<std::mutex> path_lock = path_locks.of(repo);
    std::lock_guard one_at_a_time(*path_lock);
    const git::HistoryReader reader = open_history_reader(repo);
    const auto head = reader.head_commit();
    if (!head) return 0;
    const LastIndexed mark = store_last_indexed_oid(repo);

    if (mark.last_oid && *mark.last_oid == *head) {
        const auto tags = collect_tag_rows(reader);
        with_analytics_store([&](sqlite::Database& db) { store_replace_tags(db, repo, tags); });
        return 0;
    }

    // HEAD moved on from the mark: only the new commits. Otherwise (a first run, a rewritten or
    // switched history, a mark the object database lost) the whole history of HEAD is walked and
    // compared with what the store holds: what is new is written, what is no longer reachable
    // goes with the first batch.
    const bool forward = mark.last_oid && reader.has_commit(*mark.last_oid) && reader.descends_from(*head, *mark.last_oid);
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
    auto start_write = [&] {
        std::vector<CommitRow> rows;
        for (Waiting& w : waiting) {
            if (rows.empty()) rows = std::move(w.rows);
            else std::move(w.rows.begin(), w.rows.end(), std::back_inserter(rows));
            if (w.announce) announce.push_back(std::move(*w.announce));
        }
        waiting.clear();
        const bool with_drop = std::exchange(drop_pending, false);
        writing = std::async(std::launch::async, [&repo, &drop, rows = std::move(rows), with_drop] {
            with_analytics_store([&](sqlite::Database& db) {
                store_insert_commits(db, repo, rows, with_drop ? drop : std::vector<std::string>{});
            });
        });
    };
    auto flush = [&](bool full) {
        std::vector<CommitRow> rows = std::exchange(batch, {});
        batch.reserve(kIndexBatchSize);
        written += rows.size();
        std::optional<AnalyticsSyncProgress> event;
        if (full) event = AnalyticsSyncProgress{repo, written, seen, *head, mark.is_new};
        waiting.push_back({std::move(rows), std::move(event)});
        const bool busy = writing.valid() && writing.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
        if (busy && waiting.size() < kMaxWaiting) return;
        settle();
        start_write();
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
    std::vector<std::string> todo;  // the commits to write, in walk order
    if (forward) {
        todo = std::move(order);
    } else {
        const std::unordered_set<std::string> reachable(order.begin(), order.end());
        for (const auto& oid : stored)
            if (!reachable.contains(oid)) drop.push_back(oid);
        drop_pending = !drop.empty();
        for (auto& oid : order)
            if (!stored.contains(oid)) todo.push_back(std::move(oid));
    }

    // Rows are made a batch at a time, on a few threads with a reader each when there is more
    // than one batch (a short run of new commits stays on this thread), and written in walk order.
    std::unique_ptr<platform::WorkRounds<git::HistoryReader>> helpers;
    if (todo.size() > kIndexBatchSize) {
        const unsigned threads = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u);
        helpers = std::make_unique<platform::WorkRounds<git::HistoryReader>>(
            threads, [&repo] { return std::make_unique<git::HistoryReader>(open_history_reader(repo)); });
    }
    std::vector<std::optional<CommitRow>> rows;
    for (std::size_t from = 0; from < todo.size(); from += kIndexBatchSize) {
        const std::size_t n = std::min(kIndexBatchSize, todo.size() - from);
        rows.assign(n, std::nullopt);
        if (!helpers) {
            for (std::size_t i = 0; i < n; ++i) rows[i] = build_row(reader, todo[from + i]);
        } else {
            helpers->run(n, [&](git::HistoryReader& own, std::size_t i) { rows[i] = build_row(own, todo[from + i]); });
        }
        for (auto& row : rows) add(std::move(row));
    }
    if (!batch.empty() || drop_pending) flush(false);
    settle();
    if (!waiting.empty()) {
        start_write();
        settle();
    }

    store_mark_indexed(repo, *head, collect_tag_rows(reader));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    lg().info("analytics sync: {} +{} commits in {}ms (initial={})", repo, written, ms.count(),
              mark.is_new ? "true" : "false");
    return written;
}

}  // namespace qm::analytics
