#include "features/indexer/commands/indexer_commands.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/call/args.hpp"
#include "core/call/record_answer.hpp"
#include "features/indexer/indexer.hpp"
#include "features/indexer/worker_pool.hpp"
#include "core/platform/runtime.hpp"

namespace qm::commands_repo_indexer {

ipc::Answer repo_indexer_refresh_now(ipc::Call& call) {
    auto repos = ipc::Args(call).repos("repos");
    return indexer::indexer_refresh(repos);
}

ipc::Answer repo_indexer_snapshot(ipc::Call&) { return ipc::record_answer(indexer::indexer_metadata_snapshot()); }

ipc::Answer repo_indexer_stats(ipc::Call&) { return ipc::record_answer(indexer::indexer_stats()); }

ipc::Answer repo_indexer_cache_clear(ipc::Call&) {
    rt::spawn_blocking([] { indexer::indexer_cache_clear(); }).get();
    return nullptr;
}

ipc::Answer repo_indexer_worker_pool_set(ipc::Call& call) {
    auto n = ipc::Args(call).req<std::uint64_t>("n");
    indexer::worker_pool_resize(n);
    return indexer::worker_pool_max();
}

}  // namespace qm::commands_repo_indexer
