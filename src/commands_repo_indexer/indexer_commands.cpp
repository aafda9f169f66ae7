/*
 * Exposes the repository indexer and its worker pool as commands, each handler passing its
 * arguments on and answering with the result.
 */
#include "commands_repo_indexer/indexer_commands.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "perf/indexer.hpp"
#include "perf/worker_pool.hpp"
#include "platform/runtime.hpp"

namespace qm::commands_repo_indexer {

ipc::Answer repo_indexer_refresh_now(ipc::Call& call) {
    auto repos = ipc::Args(call).req<std::vector<std::string>>("repos");
    return perf::indexer_refresh(repos);
}

ipc::Answer repo_indexer_snapshot(ipc::Call&) { return ipc::record_answer(perf::indexer_metadata_snapshot()); }

ipc::Answer repo_indexer_stats(ipc::Call&) { return ipc::record_answer(perf::indexer_stats()); }

ipc::Answer repo_indexer_cache_clear(ipc::Call&) {
    // Clearing runs on the blocking pool, but get() waits for it: the answer goes out after the
    // cache is cleared, and an exception from the job surfaces here instead of being lost.
    rt::spawn_blocking([] { perf::indexer_cache_clear(); }).get();
    return nullptr;
}

ipc::Answer repo_indexer_worker_pool_set(ipc::Call& call) {
    auto n = ipc::Args(call).req<std::uint64_t>("n");
    perf::worker_pool_resize(n);
    // Answers with the limit the pool reports after the resize rather than echoing n, so the
    // caller sees the value in force.
    return perf::worker_pool_max();
}

namespace {

constexpr std::array kBindings{
    ipc::CommandBinding{"repo_indexer_refresh_now", &ipc::wrap<repo_indexer_refresh_now>},
    ipc::CommandBinding{"repo_indexer_snapshot", &ipc::wrap<repo_indexer_snapshot>},
    ipc::CommandBinding{"repo_indexer_stats", &ipc::wrap<repo_indexer_stats>},
    ipc::CommandBinding{"repo_indexer_cache_clear", &ipc::wrap<repo_indexer_cache_clear>},
    ipc::CommandBinding{"repo_indexer_worker_pool_set", &ipc::wrap<repo_indexer_worker_pool_set>},
};

}  // namespace

std::span<const ipc::CommandBinding> bindings() { return kBindings; }

}  // namespace qm::commands_repo_indexer
