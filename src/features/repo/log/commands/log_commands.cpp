#include "features/repo/log/commands/log_commands.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "core/platform/utf8.hpp"
#include "git/log.hpp"

namespace qm::repo::commands {

call::Answer repo_log(call::Call& call) {
    call::Args args(call);
    auto path = args.repo("path");
    auto limit = args.req<std::uint32_t>("limit");
    return call::record_answer(call::blocking_job([path, limit] { return git::repo_commit_log(path, limit); }));
}

namespace {

// The searches asked for now that the front end named (`search_id`), each with its stop flag: a
// search started with the id of a running one stops that one first, and a blank query with an
// id only stops it. A search is entered when its call is read, before its job is queued, so a
// stop that comes while the job waits for its turn is not lost; each search has a flag of its
// own and leaves with it, so a stop never outlives the search it was meant for.
class NamedSearches {
public:
    std::shared_ptr<std::atomic<bool>> begin(const std::string& id) {
        auto flag = std::make_shared<std::atomic<bool>>(false);
        std::lock_guard lock(mutex_);
        stop_locked(id);
        running_.emplace(id, flag);
        return flag;
    }
    void stop(const std::string& id) {
        std::lock_guard lock(mutex_);
        stop_locked(id);
    }
    void end(const std::string& id, const std::shared_ptr<std::atomic<bool>>& flag) {
        std::lock_guard lock(mutex_);
        for (auto [at, to] = running_.equal_range(id); at != to; ++at) {
            if (at->second == flag) {
                running_.erase(at);
                return;
            }
        }
    }

private:
    void stop_locked(const std::string& id) {
        for (auto [at, to] = running_.equal_range(id); at != to; ++at) at->second->store(true);
    }

    std::mutex mutex_;
    std::multimap<std::string, std::shared_ptr<std::atomic<bool>>> running_;
};

NamedSearches& named_searches() {
    static NamedSearches searches;
    return searches;
}

// One named search's place among the running ones, from its call to the end of its job.
class NamedSearch {
public:
    explicit NamedSearch(std::string id) : id_(std::move(id)), stop_(named_searches().begin(id_)) {}
    ~NamedSearch() { named_searches().end(id_, stop_); }
    NamedSearch(const NamedSearch&) = delete;
    NamedSearch& operator=(const NamedSearch&) = delete;
    const std::string& id() const { return id_; }
    const std::atomic<bool>* stop() const { return stop_.get(); }

private:
    std::string id_;
    std::shared_ptr<std::atomic<bool>> stop_;
};

std::mutex search_job_hook_mutex;
std::function<void()> search_job_hook;

void run_search_job_hook() {
    std::function<void()> hook;
    {
        std::lock_guard lock(search_job_hook_mutex);
        hook = search_job_hook;
    }
    if (hook) hook();
}

}  // namespace

void set_search_job_start_hook(std::function<void()> hook) {
    std::lock_guard lock(search_job_hook_mutex);
    search_job_hook = std::move(hook);
}

call::Answer repo_log_search(call::Call& call) {
    call::Args args(call);
    auto path = args.repo("path");
    auto query = args.req<std::string>("query");
    auto mode = args.req<std::string>("mode");
    auto limit = args.req<std::uint32_t>("limit");
    const bool all = args.opt<bool>("all").value_or(false);
    const std::optional<std::string> id = args.opt<std::string>("search_id");
    const bool blank = utf8::trim_white_space(query).empty();
    if (id && blank) named_searches().stop(*id);
    // Entered here, not in the job: a stop may come before the pool has started the job.
    std::shared_ptr<const NamedSearch> named;
    if (id && !blank) named = std::make_shared<const NamedSearch>(*id);
    return call::record_answer(call::blocking_job([path, query, mode, limit, all, named, app = call.app] {
        run_search_job_hook();
        git::LogSearchControl control;
        control.all_branches = all;
        if (named) {
            // The search looks at the flag before it scans anything, so a stop that came before
            // the job started ends it at once with nothing scanned.
            control.stop = named->stop();
            if (app) {
                control.progress = [&](std::uint32_t scanned, std::uint32_t matched) {
                    (void)app->emit(kLogSearchProgressEvent, {{"search_id", named->id()},
                                                              {"path", path},
                                                              {"scanned", scanned},
                                                              {"matched", matched}});
                };
            }
        }
        return git::search_commit_log(path, query, mode, limit, control);
    }));
}

call::Answer file_history(call::Call& call) {
    call::Args args(call);
    auto path = args.repo("path");
    auto file = args.path("file");
    auto limit = args.opt<std::uint32_t>("limit").value_or(0);  // 0: the walk's default
    return call::record_answer(call::blocking_job([path, file, limit] { return git::file_history_walk(path, file, limit); }));
}

}  // namespace qm::repo::commands
