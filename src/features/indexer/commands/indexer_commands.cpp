/*
 * Thin handlers that read a call's arguments, pass them to the indexer or its worker pool and wrap
 * what comes back as the answer, keeping no state of their own.
 */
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

namespace qm::indexer::commands {

call::Answer repo_indexer_refresh_now(call::Call& call) {
    auto repos = call::Args(call).repos("repos");
    return indexer::indexer_refresh(repos);
}

call::Answer repo_indexer_snapshot(call::Call&) { return call::record_answer(indexer::indexer_metadata_snapshot()); }

call::Answer repo_indexer_stats(call::Call&) { return call::record_answer(indexer::indexer_stats()); }

call::Answer repo_indexer_cache_clear(call::Call&) {
    // The clearing runs through spawn_blocking, and get() waits for it, so null is answered only
    // once it has ended.
    rt::spawn_blocking([] { indexer::indexer_cache_clear(); }).get();
    return nullptr;
}

call::Answer repo_indexer_worker_pool_set(call::Call& call) {
    auto n = call::Args(call).req<std::uint64_t>("n");
    indexer::worker_pool_resize(n);
    // Read back from the pool instead of echoing `n`, so the answer is the pool's own figure.
    return indexer::worker_pool_max();
}

}  // namespace qm::indexer::commands
