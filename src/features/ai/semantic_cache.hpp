#pragma once
// Semantic search over a repository, entirely on this machine: texts become 256-value vectors by
// hashing their words, a per-repository cache file holds the vectors of the repository's chunks,
// and a search ranks the cached chunks by their dot product with the query's vector.
//
// The cache file ("QVX1"), all integers u32 and all floats f32, little-endian:
//   magic "QVX1", version 1, dimension D, row count R,
//   R rows of { file index, 1-based start line, value count N (= D), N floats },
//   file count F, F entries of { file index, path length L, L bytes of path (UTF-8, "/") }.
// Bytes after the file table are not read.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/ai/answers/cited_answer_records.hpp"

namespace qm::ai {

constexpr std::size_t kEmbeddingDim = 256;
using Embedding = std::array<float, kEmbeddingDim>;

// SipHash-1-3 of the bytes under the two 64-bit keys.
std::uint64_t siphash13(std::string_view bytes, std::uint64_t k0 = 0, std::uint64_t k1 = 0);

// "{16 lower-case hex digits}.bin": SipHash-1-3 (zero keys) of the path text's bytes followed by
// one 0xFF byte. The text is taken exactly as given, so "/r" and "/r/" name two caches.
std::string embeddings_cache_file_name(std::string_view repo_path);

// Feature hashing of the text's words (runs of Unicode letters, digits and "_" of at least two
// bytes, lower-cased): FNV-1a 32 of each word picks a component (low 8 bits) and its sign (-1 when
// the hash is odd); the result has length 1, or is all zeros when the text has no word.
Embedding embed_text_hashed(std::string_view text);

// ".qvx" in the home folder (the AI data folder when there is no home), created when it cannot
// be examined. Throws AppError (Io, or the AI data folder's error).
std::filesystem::path embeddings_root_dir();

// The cache file of the repository path text, in "embeddings" of the root (created when it
// cannot be examined). Throws AppError like embeddings_root_dir.
std::filesystem::path embeddings_cache_path(std::string_view repo_path);

// The u32 at `pos` in little-endian order; `pos` moves 4 on. Throws AppError Other
// "truncated cache (u32)" when fewer than 4 bytes remain.
std::uint32_t read_cache_u32(std::string_view bytes, std::size_t& pos);

// One chunk of a cache file.
struct CachedRow {
    std::string file;  // "" when the file table has no entry for the row's index
    std::uint32_t line = 0;
    std::vector<float> values;
};

// The rows of a cache file's bytes, their paths filled from the file table. Throws AppError Other
// with the cache texts ("embeddings cache magic mismatch", "... version mismatch", "... row dim
// mismatch", "truncated cache", "truncated cache (u32)", "truncated cache file table"). A corrupt
// count never reserves more than the remaining bytes can hold.
std::vector<CachedRow> parse_embeddings_cache(std::string_view bytes);

// Dot product in index order in f32; 0 when the row's length is not the query's, and 0 for a
// product that is not a number (so corrupt values rank like no match).
float semantic_score(const Embedding& query, const std::vector<float>& values);

// The indices of the rows by score, highest first, file order kept among equal scores.
std::vector<std::size_t> rank_rows(const Embedding& query, const std::vector<CachedRow>& rows);

// The snippet of a chunk: the lines of `repo`/`file` from `line` (1-based; 0 as 1), at most 25,
// joined with "\n", cut to 400 characters with "..." appended. Empty when the file cannot be
// read as UTF-8 text. Nothing at all when the path would leave the repository: an absolute path,
// a ".." component, or a link that resolves outside it; the search then drops the row.
std::optional<std::string> read_chunk_preview(const std::filesystem::path& repo, std::string_view file,
                                              std::uint32_t line);

// The best chunks of the repository for the query: at most `wanted` hits (0 as 1, at most 50),
// from the first 3 x that many rows by score, each scoring above 0. Reads the cache anew every
// time; blocking. Throws AppError Other "no embeddings cache for this repo" when the cache file
// cannot be examined, the cache texts above, or Io.
std::vector<CodeCitation> semantic_search(std::string_view repo_path, std::string_view query, std::uint32_t wanted);

}  // namespace qm::ai
