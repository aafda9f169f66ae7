#include "features/repo/log/commands/log_commands.hpp"

#include <atomic>
#include <cstdint>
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

namespace qm::commands_repo {

call::Answer repo_log(call::Call& call) {
    call::Args args(call);
    auto path = args.repo("path");
    auto limit = args.req<std::uint32_t>("limit");
    return call::record_answer(call::blocking_job([path, limit] { return git::repo_commit_log(path, limit); }));
}

namespace {

// The searches running now that the front end named (`search_id`), each with its stop flag: a
// search started with the id of a running one stops that one first, and a blank query with an
// id only stops it.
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

}  // namespace

call::Answer repo_log_search(call::Call& call) {
    call::Args args(call);
    auto path = args.repo("path");
    auto query = args.req<std::string>("query");
    auto mode = args.req<std::string>("mode");
    auto limit = args.req<std::uint32_t>("limit");
    const bool all = args.opt<bool>("all").value_or(false);
    const std::optional<std::string> id = args.opt<std::string>("search_id");
    if (id && utf8::trim_white_space(query).empty()) named_searches().stop(*id);
    return call::record_answer(call::blocking_job([path, query, mode, limit, all, id, app = call.app] {
        git::LogSearchControl control;
        control.all_branches = all;
        std::shared_ptr<std::atomic<bool>> stop;
        if (id && !utf8::trim_white_space(query).empty()) {
            stop = named_searches().begin(*id);
            control.stop = stop.get();
            if (app) {
                control.progress = [&](std::uint32_t scanned, std::uint32_t matched) {
                    (void)app->emit(kLogSearchProgressEvent,
                                    {{"search_id", *id}, {"path", path}, {"scanned", scanned}, {"matched", matched}});
                };
            }
        }
        struct End {
            const std::optional<std::string>& id;
            const std::shared_ptr<std::atomic<bool>>& stop;
            ~End() {
                if (stop) named_searches().end(*id, stop);
            }
        } end{id, stop};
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

}  // namespace qm::commands_repo
