#pragma once
// The change-index commands, with the worker pool's size: an indexing pass, the whole index, its
// figures, forgetting the remembered fingerprints, and resizing the pool.
#include <span>

#include "core/call/wrapper.hpp"

namespace qm::indexer::commands {

// `repos` (list of paths); indexes those that changed and answers how many it indexed.
call::Answer repo_indexer_refresh_now(call::Call& call);
// No arguments; the in-memory MetadataCache.
call::Answer repo_indexer_snapshot(call::Call& call);
// No arguments; the IndexerStats.
call::Answer repo_indexer_stats(call::Call& call);
// No arguments; deletes metadata.json and forgets the fingerprints; answers null.
call::Answer repo_indexer_cache_clear(call::Call& call);
// `n` (unsigned integer); resizes the worker pool and answers the maximum recorded after it.
call::Answer repo_indexer_worker_pool_set(call::Call& call);

}  // namespace qm::indexer::commands
