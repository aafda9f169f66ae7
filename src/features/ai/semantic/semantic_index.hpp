#pragma once
// The index by meaning of one repository: its code files cut into chunks of 25 lines, each turned
// into the local hashed embedding (no provider, no network) and written into the repository's
// cache file, then its status recorded as one line of the manifest of all indexed repositories.
// The index is rebuilt whole on every refresh.
//
// A refresh never leaves a half-written file for a search to read: the cache and the manifest are
// written to unique siblings and renamed into place, the cache under a lock of its own per
// repository and the manifest under its lock, so two refreshes at once lose no manifest line.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "features/ai/assist/repo_source_files.hpp"
#include "features/ai/semantic_cache.hpp"
#include "features/ai/semantic_index_records.hpp"

namespace qm::ai {

// The status a refresh answers and the manifest holds, one per repository path text.
using SemanticIndexStatus = CacheMeta;

inline constexpr std::uint64_t kIndexFileSizeLimit = 262144;
inline constexpr std::uint32_t kChunkLines = 25;
inline constexpr std::size_t kMaxIndexChunks = 20000;
inline constexpr std::uint32_t kCacheVersion = 1;
inline constexpr std::string_view kManifestFileName = "embeddings.db";

// The files the index reads below `root`: the code extensions, at most kIndexFileSizeLimit bytes,
// build and dependency folders and hidden ones (".github" apart) passed over, links followed only
// inside the repository and every folder entered once.
std::vector<SourceFile> walk_index_files(const std::filesystem::path& root);

struct IndexChunk {
    std::uint32_t file_id = 0;
    std::uint32_t line = 0;  // the chunk's first line, 1-based
    Embedding vector{};
};

// The rows and the file table of an index; file ids count from 0 in the order files were read.
struct EmbeddingsIndex {
    std::vector<IndexChunk> chunks;
    std::map<std::string, std::uint32_t> files;  // relative path -> id, in byte order
};

// Appends the chunks of one file's text (25 lines each, the last one shorter) until the index
// holds kMaxIndexChunks; a text without lines adds none.
void append_file_chunks(EmbeddingsIndex& index, std::uint32_t file_id, std::string_view text);

// The cache file's bytes: "QVX1", version, dim, row count, the rows, then the file table.
std::string encode_embeddings_cache(const EmbeddingsIndex& index);

// Builds, writes and records the index of the repository at `repo_path` (the text names the
// cache). Throws AppError RepoNotFound when the path does not exist, Io when the cache cannot be
// written; a manifest that cannot be read or written is passed over. Blocking.
SemanticIndexStatus build_embeddings_index(std::string_view repo_path);

}  // namespace qm::ai
