#include "features/offline/offline_queue.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <mutex>
#include <shared_mutex>

#include <fmt/format.h>

#include "core/records/shared_store.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/log.hpp"
#include "core/records/store.hpp"
#include "core/config/paths.hpp"

namespace qm::offline {
namespace fs = std::filesystem;
namespace {

using Store = records::SharedStore<OfflineState>;

Store& store() {
    static Store* s = new Store();  // used by detached tasks until the process ends
    return *s;
}

std::mutex& replay_mutex() {
    static auto* m = new std::mutex();  // one replay at a time
    return *m;
}

OfflineState load_or_set_aside() {
    try {
        return offline_queue_load();
    } catch (const AppError& e) {
        // An existing file that cannot be read is set aside, so the next save cannot overwrite
        // operations the user may still want.
        try {
            fs::path path = offline_queue_path();
            std::error_code ec;
            if (fs::exists(path, ec)) records::set_aside_invalid(path, records::ReadError(e.text()));
            else log::logger("quillmoor_lib::offline").warn("offline queue not loaded: {}", e.text());
        } catch (const std::exception& aside) {
            log::logger("quillmoor_lib::offline").error("offline queue not loaded ({}) and not set aside: {}", e.text(),
                                                        aside.what());
        }
    }
    return OfflineState{};
}

// The first load sets a file that cannot be read aside and starts from the defaults; a later one,
// made because another process saved since, throws instead, so that the store keeps the queue it
// has rather than taking the defaults (a file that reads but is damaged is set aside either way).
OfflineState load_newest() { return store().is_loaded() ? offline_queue_load() : load_or_set_aside(); }

// The store as the newest file holds it: loaded again when another process saved since. Without
// a cache folder it stays as its first load (which logged why) left it.
Store& loaded_store() { return store().current_or_first(offline_queue_path, load_or_set_aside, load_newest); }

// Changes the store in place and saves it as one step: the store's turn, the file's cross-process
// lock and the write lock are held from a load of the newest file to the save, so no other save,
// from this process or another, comes in between and none is undone. `change` answers whether it
// changed anything; nothing is saved when it did not. Throws AppError (the folder's, the lock's,
// the save's); a change whose save failed stays in memory.
bool change_queue(const std::function<bool(OfflineState&)>& change) {
    Store& s = store();
    fs::path path = offline_queue_path();
    auto access = s.writing(path, load_newest);
    if (!change(s.value)) return false;
    records::save_json_store(path, s.value);
    return true;
}

bool is_blank(std::string_view text) { return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; }

// The options the program's own pull, push and fetch runs carry.
bool program_option(std::string_view op, std::string_view arg) {
    static constexpr std::array<std::string_view, 3> pull{"--rebase", "--ff-only", "--autostash"};
    static constexpr std::array<std::string_view, 4> push{"-u", "--force-with-lease", "--tags", "--mirror"};
    static constexpr std::array<std::string_view, 2> fetch{"--all", "--prune"};
    auto in = [&](const auto& list) { return std::find(list.begin(), list.end(), arg) != list.end(); };
    if (op == "pull") return in(pull);
    if (op == "push") return in(push);
    if (op == "fetch") {
        if (in(fetch)) return true;
        constexpr std::string_view depth = "--depth=";
        if (arg.starts_with(depth) && arg.size() > depth.size())
            return std::all_of(arg.begin() + depth.size(), arg.end(), [](char c) { return c >= '0' && c <= '9'; });
    }
    return false;
}

// The same held-back run: what the replay wrote back is matched to the queue as it is now.
bool same_entry(const QueuedOp& a, const QueuedOp& b) {
    return a.id == b.id && a.created_ts == b.created_ts && a.repo_path == b.repo_path && a.op == b.op &&
           a.args == b.args;
}

}  // namespace

fs::path offline_queue_path() { return state::app_cache_dir() / "offline_queue.json"; }

OfflineState offline_queue_load() {
    fs::path path = offline_queue_path();
    return records::load_store(
        path,
        [](std::string_view text) { return is_blank(text) ? OfflineState{} : records::from_json<OfflineState>(text); },
        [] { return OfflineState{}; });
}

bool offline_mode_enabled() {
    Store& s = loaded_store();
    std::shared_lock read(s.lock);
    return s.value.enabled;
}

OfflineState offline_queue_snapshot() { return loaded_store().copy(); }

void save_offline_queue() {
    change_queue([](OfflineState&) { return true; });
}

void set_offline_mode(bool enabled) {
    change_queue([&](OfflineState& state) {
        state.enabled = enabled;
        return true;
    });
}

bool append_queued_op(QueuedOp op) {
    return change_queue([&](OfflineState& state) {
        auto& queue = state.queue;
        bool present = std::any_of(queue.begin(), queue.end(), [&](const QueuedOp& q) {
            return q.repo_path == op.repo_path && q.op == op.op && q.args == op.args;
        });
        if (present) return false;
        queue.push_back(std::move(op));
        return true;
    });
}

void remove_queued_op(std::string_view id) {
    change_queue([&](OfflineState& state) {
        std::erase_if(state.queue, [&](const QueuedOp& q) { return q.id == id; });
        return true;
    });
}

std::optional<std::string> replay_refusal(const QueuedOp& op) {
    if ((op.op != "pull" && op.op != "push" && op.op != "fetch") || op.args.empty() || op.args.front() != op.op) {
        return std::string(
            "Only pull, push and fetch are replayed, with the operation first, so this queued entry was not run. "
            "Drop it from the queue.");
    }
    for (size_t i = 1; i < op.args.size(); ++i) {
        const std::string& arg = op.args[i];
        if (arg.starts_with("-") && !program_option(op.op, arg)) {
            return fmt::format(
                "The option {} is not one this program queues, so this {} was not replayed. Drop it from the queue.",
                arg, op.op);
        }
    }
    return std::nullopt;
}

OfflineReplayResult replay_offline_queue(const ReplayRunner& run) {
    std::lock_guard serial(replay_mutex());
    const std::vector<QueuedOp> snapshot = offline_queue_snapshot().queue;

    OfflineReplayResult result;
    result.outputs.reserve(snapshot.size());
    // Per snapshot entry: nothing when it succeeded (it leaves the queue), else its last_error.
    std::vector<std::optional<std::string>> kept_error(snapshot.size());
    for (size_t i = 0; i < snapshot.size(); ++i) {
        const QueuedOp& op = snapshot[i];
        OfflineReplayOutput out{.id = op.id, .repo_path = op.repo_path, .op = op.op};
        std::optional<std::string> failure = replay_refusal(op);
        if (!failure) {
            try {
                ReplayRun r = run(op.repo_path, op.args);
                out.stdout = std::move(r.stdout);
                out.stderr = std::move(r.stderr);
                out.exit_code = r.exit_code;
                out.ok = r.exit_code == 0;
                if (!out.ok) failure = out.stderr;
            } catch (const AppError& e) {
                failure = e.text();
                out.stderr = *failure;
            } catch (const std::exception& e) {
                failure = std::string(e.what());
                out.stderr = *failure;
            }
        } else {
            out.stderr = *failure;
        }
        if (out.ok) ++result.ok;
        else ++result.failed;
        kept_error[i] = failure;
        result.outputs.push_back(std::move(out));
    }
    result.total = result.outputs.size();

    // Matched against the queue as the newest file holds it: other processes may have queued or
    // dropped operations while the replay ran.
    change_queue([&](OfflineState& state) {
        std::vector<QueuedOp> next;
        next.reserve(state.queue.size());
        std::vector<bool> matched(snapshot.size(), false);
        for (QueuedOp& entry : state.queue) {
            size_t i = 0;
            while (i < snapshot.size() && (matched[i] || !same_entry(snapshot[i], entry))) ++i;
            if (i == snapshot.size()) {
                next.push_back(std::move(entry));  // queued while the replay ran
                continue;
            }
            matched[i] = true;
            if (!kept_error[i]) continue;  // replayed successfully
            entry.last_error = kept_error[i];
            next.push_back(std::move(entry));
        }
        state.queue = std::move(next);
        return true;
    });
    return result;
}

void reset_offline_store_for_tests() { store().forget(); }

}  // namespace qm::offline
