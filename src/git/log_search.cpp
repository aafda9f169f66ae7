// The search over a repository's history (search_commit_log in git/log.hpp).
//
// Each commit is judged by its stored bytes first: its message, its author line and its id are
// looked at as they are, and the paths it changed against its first parent are looked up in the
// list kept from earlier searches (git/commit_paths.hpp), else found by a comparison of stored
// trees. These quick tests may say yes where the exact ones would not (a message that is not
// UTF-8, a submodule's move, a name cut at a NUL byte), never no where they would say yes; a
// commit they pass is then judged exactly through libgit2, which is what decides. So most commits
// cost a read of the commit, and the trees are read only for commits no earlier search compared:
// their paths are then kept for the next search.
//
// The walk is git's (git/commit_walk.hpp). Past the first batch of commits, batches are judged on
// a few threads, each with a repository handle of its own, and taken in walk order, so the result
// is the one a single thread would give.
#include "git/log.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <system_error>
#include <thread>

#include "core/error/app_error.hpp"
#include "core/platform/freed_memory.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"
#include "git/commit_paths.hpp"
#include "git/commit_walk.hpp"
#include "git/libgit2.hpp"
#include "git/shallow.hpp"
#include "git/tree_lookup.hpp"

namespace qm::git {
namespace {

// ---- The exact tests, on the library's parse of the commit ----

bool lower_contains(const char* text, const std::string& lowered_query) {
    if (lowered_query.empty()) return false;
    return utf8::ascii_lower(text_or_empty(text)).find(lowered_query) != std::string::npos;
}

bool commit_message_matches(git_commit* commit, const std::string& q) {
    return lower_contains(git_commit_summary(commit), q) || lower_contains(git_commit_message(commit), q);
}

bool commit_author_matches(const git_commit* commit, const std::string& q) {
    const ShownPerson author = commit_author_as_git_logs(commit);
    auto contains = [&](const std::optional<std::string>& text) {
        return !q.empty() && text && utf8::ascii_lower(*text).find(q) != std::string::npos;
    };
    return contains(author.name) || contains(author.email);
}

// Whether a path changed by the commit against its first parent (the empty tree for a root
// commit) contains the query. Submodule pointer moves are not looked at.
bool commit_touches_path(git_repository* repo, const git_commit* commit, const std::string& q) {
    if (q.empty()) return false;
    Tree tree;
    if (git_commit_tree(out(tree), commit) != 0) return false;
    Tree parent_tree;
    if (git_commit_parentcount(commit) > 0 && !is_shallow_commit(commit)) {
        Commit parent;
        if (git_commit_parent(out(parent), commit, 0) == 0) {
            if (git_commit_tree(out(parent_tree), parent.get()) != 0) parent_tree.reset();
        }
    }
    git_diff_options opts = GIT_DIFF_OPTIONS_INIT;
    opts.flags |= GIT_DIFF_IGNORE_SUBMODULES;
    Diff diff;
    if (git_diff_tree_to_tree(out(diff), repo, parent_tree.get(), tree.get(), &opts) != 0) return false;
    const size_t n = git_diff_num_deltas(diff.get());
    for (size_t i = 0; i < n; ++i) {
        const git_diff_delta* d = git_diff_get_delta(diff.get(), i);
        if (!d) continue;
        if (lower_contains(d->new_file.path, q) || lower_contains(d->old_file.path, q)) return true;
    }
    return false;
}

// ---- The quick tests, on the stored bytes ----

// Whether `text` holds the lower-cased `q`, ASCII letters compared without case.
bool holds(std::string_view text, const std::string& q) {
    if (q.empty() || text.size() < q.size()) return false;
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; };
    const unsigned char first = static_cast<unsigned char>(q[0]);
    const unsigned char upper_first = first >= 'a' && first <= 'z' ? static_cast<unsigned char>(first - 32) : first;
    for (std::size_t i = 0; i + q.size() <= text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c != first && c != upper_first) continue;
        std::size_t k = 1;
        while (k < q.size() && lower(static_cast<unsigned char>(text[i + k])) == static_cast<unsigned char>(q[k])) ++k;
        if (k == q.size()) return true;
    }
    return false;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The first paragraph of a message with each run of white space that holds a line break turned
// into one space (the library's summary, without its trimming: enough to be searched).
std::string first_paragraph(std::string_view message) {
    std::string out;
    std::size_t i = 0;
    while (i < message.size() && message[i] == '\n') ++i;
    for (; i < message.size(); ++i) {
        const char c = message[i];
        if (c == '\n') {
            std::size_t j = i + 1;
            while (j < message.size() && is_space(message[j]) && message[j] != '\n') ++j;
            if (j >= message.size() || message[j] == '\n') break;
            out.push_back(' ');
            i = j - 1;
            continue;
        }
        out.push_back(c);
    }
    return out;
}

// A commit as stored: its last author line (after "author ") and its message (after the header).
struct StoredCommit {
    std::string_view author;
    std::string_view message;
};

StoredCommit split_commit(std::string_view bytes) {
    StoredCommit c;
    while (!bytes.empty()) {
        const std::size_t end = std::min(bytes.find('\n'), bytes.size());
        const std::string_view line = bytes.substr(0, end);
        bytes.remove_prefix(std::min(end + 1, bytes.size()));
        if (line.empty()) {
            c.message = bytes;
            break;
        }
        // The last of repeated lines, the one git log shows.
        if (line.starts_with("author ")) c.author = line.substr(7);
    }
    return c;
}

// What one search looks for.
struct Query {
    LogSearchMode mode;
    std::string lowered;
    bool has_space = false;  // then the summary's squashed white space may matter
    // Of the kept paths (CommitPaths::paths()), which hold the query.
    std::vector<char> kept_path_holds;
};

// Whether a commit's stored bytes hold the query in the message or the author line, as far as
// the mode looks at them.
bool stored_texts_hold(std::string_view bytes, const Query& q) {
    const StoredCommit stored = split_commit(bytes);
    if (q.mode != LogSearchMode::author) {
        if (holds(stored.message, q.lowered)) return true;
        if (q.has_space && holds(first_paragraph(stored.message), q.lowered)) return true;
    }
    return q.mode != LogSearchMode::message && holds(stored.author, q.lowered);
}

// What the walk's own read of a commit told of its texts.
enum class TextsSeen : char { unknown, no, yes };

// One commit to judge: its id, tree and first parent's tree (none for a root commit, or when the
// parent could not be read), what its texts were seen to hold, and the paths it changed when
// they are kept.
struct Candidate {
    git_oid id;
    git_oid tree;
    std::optional<git_oid> parent_tree;
    TextsSeen texts = TextsSeen::unknown;
    std::optional<std::span<const std::uint32_t>> kept;
    // Whether the paths found by comparing trees are to be kept: the comparison is then made
    // whole. Not when the first parent could not be read (that comparison is with the empty tree
    // only for want of the parent).
    bool keep = false;
};

// What judging a commit gives: the matching commit's CommitInfo, and the paths it changed when
// the candidate asked for them to be kept and every tree was read.
struct Judgement {
    std::optional<CommitInfo> found;
    std::optional<std::string> changed;  // each path followed by a NUL byte
};

// What each judging thread's reader keeps of the trees it rebuilt from the pack's chains of
// deltas. Memory used again costs less than fresh memory (each new page is a fault, and on many
// threads the faults wait for each other): with a dozen threads, a cache of this size applies a
// few more deltas than one half as large again, and is as fast with a third less memory.
constexpr std::size_t kJudgeCacheBudget = std::size_t{32} << 20;
// What a judging thread of a first search allocates, about (of a history of 4,000 commits on a
// dozen threads, some ten MiB each, a few more): its heap grows so far at once.
constexpr std::size_t kJudgeHeap = std::size_t{12} << 20;

// A thread's means of judging commits.
class Judge {
public:
    explicit Judge(const std::string& path) : own_(open_repo(path)), repo_(own_.get()), objects_(repo_, kJudgeCacheBudget) {
        // Made on the judging thread: its heap takes at once what its reads will ask of it.
        platform::grow_thread_heap(kJudgeHeap);
    }
    // On the caller's thread, with the caller's handle.
    explicit Judge(git_repository* repo) : repo_(repo), objects_(repo, kJudgeCacheBudget) {}

    // The matching commit's CommitInfo (nothing when it does not match or cannot be read), and
    // the paths to keep.
    Judgement judge(const Candidate& c, const Query& q) {
        Judgement j;
        if (!quick(c, q, j)) return j;
        Commit commit;
        if (git_commit_lookup(out(commit), repo_, &c.id) != 0) {
            git_error_clear();
            return j;
        }
        if (exact(commit.get(), q)) j.found = commit_info(commit.get());
        return j;
    }

private:
    bool quick(const Candidate& c, const Query& q, Judgement& j) {
        const bool texts = q.mode == LogSearchMode::message || q.mode == LogSearchMode::author || q.mode == LogSearchMode::all;
        if (q.mode == LogSearchMode::oid || q.mode == LogSearchMode::all) {
            if (oid_hex(&c.id).starts_with(q.lowered)) return true;
            if (q.mode == LogSearchMode::oid) return false;
        }
        if (texts) {
            if (c.texts == TextsSeen::yes) return true;
            if (c.texts == TextsSeen::unknown) {
                if (!objects_.read(c.id, object_) || object_.type() != GIT_OBJECT_COMMIT) return false;
                if (stored_texts_hold(object_.bytes(), q)) return true;
            }
            if (q.mode != LogSearchMode::all) return false;
        }
        // The paths the commit changed against its first parent: as kept, else as far as the
        // first that holds the query (all of them when they are to be kept).
        if (c.kept) {
            return std::any_of(c.kept->begin(), c.kept->end(),
                               [&](std::uint32_t p) { return p < q.kept_path_holds.size() && q.kept_path_holds[p] != 0; });
        }
        bool found = false;
        std::string changed;
        bool every_tree_read = false;
        compare_stored_trees(
            objects_, c.parent_tree ? &*c.parent_tree : nullptr, &c.tree,
            [&](std::string_view path, const TreeSide&, const TreeSide&) {
                if (!found) found = holds(path, q.lowered);
                if (c.keep) {
                    changed.append(path);
                    changed.push_back('\0');
                }
                return c.keep || !found;
            },
            &every_tree_read);
        if (c.keep && every_tree_read) j.changed = std::move(changed);
        return found;
    }

    bool exact(git_commit* commit, const Query& q) {
        const std::string& s = q.lowered;
        switch (q.mode) {
            case LogSearchMode::message: return commit_message_matches(commit, s);
            case LogSearchMode::author: return commit_author_matches(commit, s);
            case LogSearchMode::file: return commit_touches_path(repo_, commit, s);
            case LogSearchMode::oid: return oid_hex(git_commit_id(commit)).starts_with(s);
            case LogSearchMode::all:
                return commit_message_matches(commit, s) || commit_author_matches(commit, s) ||
                       oid_hex(git_commit_id(commit)).starts_with(s) || commit_touches_path(repo_, commit, s);
        }
        return false;
    }

    Repository own_;
    git_repository* repo_;
    StoredObjects objects_;
    StoredObject object_;
};

// A history no longer than the first batch is judged on the calling thread, starting no thread;
// a longer one on a few threads while the calling thread walks on.
constexpr std::size_t kFirstBatch = 256;
constexpr std::size_t kBatch = 256;
// Batches grow to this: a thread that takes a batch far from its last one rebuilds the trees it
// needs from the pack's chains of deltas, so long runs of commits cost less per commit.
constexpr std::size_t kLargestBatch = 2048;

// Comparing trees is most of a first search's work and each thread's share of it is its own, so
// most of the processors help (the walk and the keeping of what is found take one each); a search
// of texts alone has less to give each thread than a thread costs to start.
unsigned search_threads(bool compares_trees) {
    const unsigned n = std::thread::hardware_concurrency();
    return compares_trees ? std::clamp(n * 4 / 5, 1u, 12u) : std::clamp(n * 2 / 3, 1u, 8u);
}

// Batches of commits judged on a few threads, each thread with a Judge of its own, while the
// calling thread walks on and takes the judged batches back in the order it gave them. A thread
// judges a batch from its start on (its commits follow each other, so a commit's first parent is
// mostly the next one, its trees still in that thread's reader); a thread that finds no batch
// waiting helps with what is left of one begun, a run of commits at a time, so the last batches of
// a history are not left to one thread each. At most a few batches wait or are judged at once, so
// a search that reaches its limit has judged little past it.
class JudgingLine {
public:
    struct Batch {
        std::vector<Candidate> candidates;
        std::vector<Judgement> found;
        std::exception_ptr failure;
        bool done = false;
        std::size_t next = 0;    // the first commit no thread has begun
        std::size_t judged = 0;  // commits judged
    };

    JudgingLine(const std::string& path, const Query& q, unsigned threads) : path_(path), q_(q) {
        // A thread that cannot be started leaves its share to the others, or, with none at all,
        // to the caller (take() then judges each batch itself).
        try {
            for (unsigned t = 0; t < threads; ++t) threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
        }
    }
    JudgingLine(const JudgingLine&) = delete;
    JudgingLine& operator=(const JudgingLine&) = delete;
    ~JudgingLine() {
        cancelled_.store(true);
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
        }
        wake_.notify_all();
        for (auto& t : threads_) t.join();
    }

    // How many batches may be given and not yet taken back.
    std::size_t room() const { return std::max<std::size_t>(threads_.size() * 2, 1); }
    std::size_t given() const { return batches_.size(); }

    void give(std::vector<Candidate> candidates) {
        auto batch = std::make_unique<Batch>();
        batch->candidates = std::move(candidates);
        batch->found.resize(batch->candidates.size());
        batch->done = batch->candidates.empty();
        {
            std::lock_guard lock(mutex_);
            if (!threads_.empty() && !batch->done) waiting_.push_back(batch.get());
            batches_.push_back(std::move(batch));
        }
        wake_.notify_one();
    }

    // The oldest batch given, once judged; rethrows what judging it threw.
    std::unique_ptr<Batch> take() {
        if (threads_.empty()) {
            Batch& batch = *batches_.front();
            judge(batch, 0, batch.candidates.size(), own_);
        }
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return batches_.front()->done; });
        std::unique_ptr<Batch> batch = std::move(batches_.front());
        batches_.pop_front();
        lock.unlock();
        if (batch->failure) std::rethrow_exception(batch->failure);
        return batch;
    }

private:
    // The commits a helping thread takes at a time: enough for the trees of one to serve the next
    // (a thread that begins a run elsewhere rebuilds the trees it needs from their chains of
    // deltas, so fewer, longer runs rebuild less).
    static constexpr std::size_t kRun = 128;

    void work() {
        std::unique_ptr<Judge> judge;
        Batch* batch = nullptr;  // the one this thread judges from its start
        for (;;) {
            Batch* part = nullptr;
            std::size_t from = 0, to = 0;
            {
                std::unique_lock lock(mutex_);
                // Its batch is looked for among those begun, not looked at: once every run of it
                // is handed out, the last one judged may end it and the caller free it.
                if (batch && std::find(begun_.begin(), begun_.end(), batch) == begun_.end()) batch = nullptr;
                if (!batch) {
                    wake_.wait(lock, [&] { return closing_ || !waiting_.empty() || !begun_.empty(); });
                    if (closing_) return;
                    if (!waiting_.empty()) {
                        batch = waiting_.front();
                        waiting_.pop_front();
                        begun_.push_back(batch);
                        // Threads with nothing to do may help with it.
                        wake_.notify_all();
                    }
                }
                // Its own batch a run at a time too, so that helpers can take the rest.
                part = batch ? batch : begun_.front();
                from = part->next;
                to = std::min(from + (part == batch ? kRun * 4 : kRun), part->candidates.size());
                part->next = to;
                if (to == part->candidates.size()) begun_.erase(std::find(begun_.begin(), begun_.end(), part));
            }
            this->judge(*part, from, to, judge);
        }
    }

    // Judges the commits [from, to) of the batch; the last run judged marks it done.
    void judge(Batch& batch, std::size_t from, std::size_t to, std::unique_ptr<Judge>& judge) {
        std::exception_ptr failure;
        try {
            if (!judge) judge = std::make_unique<Judge>(path_);
            for (std::size_t i = from; i < to && !cancelled_.load(std::memory_order_relaxed); ++i) {
                batch.found[i] = judge->judge(batch.candidates[i], q_);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        bool done = false;
        {
            std::lock_guard lock(mutex_);
            if (failure && !batch.failure) batch.failure = failure;
            batch.judged += to - from;
            done = batch.done = batch.judged == batch.candidates.size();
        }
        if (done) done_.notify_all();
    }

    const std::string path_;
    const Query& q_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::deque<std::unique_ptr<Batch>> batches_;  // given, not yet taken back, in order
    std::deque<Batch*> waiting_;                  // given, no thread has taken them yet
    std::deque<Batch*> begun_;                    // taken, with commits no thread has begun
    bool closing_ = false;
    std::atomic<bool> cancelled_{false};
    std::unique_ptr<Judge> own_;  // the caller's, when no thread could be started
    std::vector<std::thread> threads_;  // last: they go first
};

// Keeps what the judged batches found of each commit's changed paths on a thread of its own, so
// the calling thread walks on meanwhile. The batches come in walk order and are freed here too.
// Without a thread, each batch is kept as it comes.
class Keeper {
public:
    using Batch = JudgingLine::Batch;

    explicit Keeper(CommitPaths& kept) : kept_(kept) {
        try {
            thread_ = std::thread([this] { work(); });
        } catch (const std::system_error&) {
        }
    }
    Keeper(const Keeper&) = delete;
    Keeper& operator=(const Keeper&) = delete;
    ~Keeper() { finish(); }

    void give(std::unique_ptr<Batch> batch) {
        if (!thread_.joinable()) return keep(*batch);
        {
            std::lock_guard lock(mutex_);
            waiting_.push_back(std::move(batch));
        }
        wake_.notify_one();
    }

    // Keeps what was given.
    void finish() {
        if (thread_.joinable()) {
            {
                std::lock_guard lock(mutex_);
                closing_ = true;
            }
            wake_.notify_one();
            thread_.join();
        }
    }

private:
    void work() {
        for (;;) {
            std::unique_ptr<Batch> batch;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return closing_ || !waiting_.empty(); });
                if (waiting_.empty()) return;
                batch = std::move(waiting_.front());
                waiting_.pop_front();
            }
            keep(*batch);
        }
    }

    void keep(const Batch& batch) {
        for (std::size_t i = 0; i < batch.candidates.size(); ++i) {
            if (i < batch.found.size() && batch.found[i].changed) kept_.add(batch.candidates[i].id, *batch.found[i].changed);
        }
    }

    CommitPaths& kept_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::unique_ptr<Batch>> waiting_;
    bool closing_ = false;
    std::thread thread_;
};

}  // namespace

LogSearchMode log_search_mode(std::string_view mode_text) {
    const std::string m = utf8::ascii_lower(mode_text);
    if (m == "msg" || m == "message") return LogSearchMode::message;
    if (m == "author") return LogSearchMode::author;
    if (m == "file" || m == "path" || m == "pickaxe") return LogSearchMode::file;
    if (m == "oid" || m == "sha" || m == "hash") return LogSearchMode::oid;
    return LogSearchMode::all;
}

LogSearchResult search_commit_log(const std::string& path, std::string_view query, std::string_view mode_text,
                                  std::uint32_t limit, const LogSearchControl& control) {
    LogSearchResult result;
    result.mode = log_search_mode(mode_text);
    result.query = std::string(utf8::trim_white_space(query));
    result.limit = limit == 0 ? kLogSearchDefaultLimit : limit;
    if (result.query.empty()) return result;
    Query q{result.mode, utf8::ascii_lower(result.query)};
    q.has_space = std::any_of(q.lowered.begin(), q.lowered.end(), is_space);

    Repository repo = open_repo(path);
    const std::vector<git_oid> starts = walk_starts(repo.get(), control.all_branches);
    if (starts.empty()) return result;
    // The texts are looked at as the walk reads each commit, so that no commit is read twice.
    const bool by_texts = q.mode == LogSearchMode::message || q.mode == LogSearchMode::author || q.mode == LogSearchMode::all;
    std::vector<TextsSeen> texts_seen;
    CommitWalk::Seen see;
    if (by_texts) {
        see = [&](std::uint32_t n, std::string_view bytes) {
            if (texts_seen.size() <= n) texts_seen.resize(std::max<std::size_t>(n + 1, texts_seen.size() * 2), TextsSeen::unknown);
            texts_seen[n] = stored_texts_hold(bytes, q) ? TextsSeen::yes : TextsSeen::no;
        };
    }
    // A damaged part of the history does not hide the rest of it.
    CommitWalk walk(repo.get(), starts, CommitWalk::Unreadable::skip, see, CommitWalk::Reads::commits_only);

    // The paths kept from earlier searches, and which of them hold the query.
    const bool by_paths = q.mode == LogSearchMode::file || q.mode == LogSearchMode::all;
    CommitPaths kept;
    if (by_paths) {
        kept = CommitPaths::load(repo.get());
        q.kept_path_holds.reserve(kept.paths().size());
        for (const std::string& p : kept.paths()) q.kept_path_holds.push_back(holds(p, q.lowered) ? 1 : 0);
    }

    // The next commits of the walk as candidates, no further than the cap. With `read_texts`, the
    // texts of those the walk took from the commit-graph file and whose trees the threads are to
    // compare are read here: comparing costs the threads far more than the walk costs this thread.
    StoredObject stored;
    std::uint32_t taken = 0;  // from the walk
    bool walk_ended = false;
    auto next_batch = [&](std::size_t want, bool read_texts) {
        std::vector<Candidate> batch;
        want = std::min<std::size_t>(want, kLogSearchScanCap - taken);
        batch.reserve(want);
        while (batch.size() < want) {
            const std::optional<std::uint32_t> n = walk.next();
            if (!n) {
                walk_ended = true;
                break;
            }
            const auto parents = walk.parents(*n);
            Candidate c{walk[*n].id, walk[*n].tree, std::nullopt};
            if (*n < texts_seen.size()) c.texts = texts_seen[*n];
            if (!parents.empty() && walk[parents[0]].parsed) c.parent_tree = walk[parents[0]].tree;
            if (by_paths && (parents.empty() || c.parent_tree)) {
                // What was kept is against the first parent: of no use while it cannot be read.
                // Nor where a shallow clone's history is cut: there the commit is compared with
                // the empty tree only until more history is fetched.
                if (!walk.is_shallow(*n)) {
                    c.kept = kept.find(c.id);
                    c.keep = !c.kept;
                }
            }
            if (read_texts && c.keep && by_texts && c.texts == TextsSeen::unknown && walk.objects().read(c.id, stored) &&
                stored.type() == GIT_OBJECT_COMMIT) {
                c.texts = stored_texts_hold(stored.bytes(), q) ? TextsSeen::yes : TextsSeen::no;
            }
            batch.push_back(c);
        }
        taken += static_cast<std::uint32_t>(batch.size());
        return batch;
    };
    auto walk_done = [&] { return walk_ended || taken >= kLogSearchScanCap; };

    std::uint32_t reported = 0;
    bool ended = false;
    // What the judged batches found to keep is kept on a thread of its own.
    std::optional<Keeper> keeper;
    if (by_paths) keeper.emplace(kept);
    // Takes a judged batch in walk order: the search ends at the commit that reaches the limit.
    auto take = [&](std::unique_ptr<JudgingLine::Batch> judged) {
        const std::vector<Candidate>& batch = judged->candidates;
        std::vector<Judgement>& found = judged->found;
        for (std::size_t i = 0; i < batch.size() && !ended; ++i) {
            ++result.scanned;
            if (!found[i].found) continue;
            result.commits.push_back(std::move(*found[i].found));
            if (result.commits.size() >= result.limit) {
                // There may be more: the walk was not finished.
                result.truncated = true;
                ended = true;
            }
        }
        if (keeper) keeper->give(std::move(judged));
        if (!ended && control.progress && result.scanned >= reported + kLogSearchProgressStep) {
            reported = result.scanned;
            control.progress(result.scanned, static_cast<std::uint32_t>(result.commits.size()));
        }
    };
    auto stopped = [&] { return control.stop && control.stop->load(); };

    std::unique_ptr<JudgingLine> line;
    std::size_t batch_size = kBatch;
    // Gives the threads the next batches of the walk, up to `most` waiting or being judged.
    auto give = [&](std::size_t most) {
        if (walk_done()) return;
        if (!line) line = std::make_unique<JudgingLine>(path, q, search_threads(by_paths));
        while (!walk_done() && line->given() < std::min(most, line->room())) {
            // While the threads have more than enough to do, this thread takes some of their work.
            std::vector<Candidate> batch = next_batch(batch_size, line->given() >= line->room() / 2);
            batch_size = std::min(batch_size * 2, kLargestBatch);
            if (!batch.empty()) line->give(std::move(batch));
        }
    };
    if (stopped()) {
        result.truncated = true;
        ended = true;
    } else {
        // A history that ends within the first batch is judged on this thread; a longer one on
        // the threads, the first batch first, while this thread walks on.
        std::vector<Candidate> first = next_batch(kFirstBatch, false);
        if (walk_done()) {
            auto batch = std::make_unique<JudgingLine::Batch>();
            batch->candidates = std::move(first);
            Judge own(repo.get());
            batch->found.resize(batch->candidates.size());
            for (std::size_t i = 0; i < batch->candidates.size(); ++i) batch->found[i] = own.judge(batch->candidates[i], q);
            take(std::move(batch));
        } else {
            line = std::make_unique<JudgingLine>(path, q, search_threads(by_paths));
            line->give(std::move(first));
        }
    }
    while (!ended) {
        if (stopped()) {
            result.truncated = true;
            break;
        }
        give(std::numeric_limits<std::size_t>::max());
        if (!line || line->given() == 0) break;
        take(line->take());
    }
    // Whatever is still being judged is left unfinished.
    line.reset();
    if (!ended && !result.truncated && taken >= kLogSearchScanCap) {
        // At the cap: truncated only when the history goes on.
        result.truncated = walk.next().has_value();
    }
    if (keeper) {
        keeper->finish();
        // A walk of every branch to its end reached every commit worth keeping.
        if (control.all_branches && !result.truncated && walk.unreadable() == 0) {
            kept.keep_only([&walk](const git_oid& id) { return walk.has_read(id); });
        }
        kept.save();
    }
    result.matched = static_cast<std::uint32_t>(result.commits.size());
    return result;
}

}  // namespace qm::git
