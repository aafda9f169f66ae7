/*
 * Builds the cache file that semantic search reads and records the result in a manifest.
 * build_embeddings_index walks the repository, cuts each readable file into chunks, embeds them in
 * memory, encodes the whole index and replaces the cache, and only then rewrites the manifest.
 * Cache and manifest are locked one after the other, not together. The byte layout written here
 * must stay in step with parse_embeddings_cache, which checks the magic, version and row
 * dimension.
 */
#include "features/ai/semantic/semantic_index.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <optional>
#include <utility>

#include "core/error/app_error.hpp"
#include "core/platform/log.hpp"
#include "core/platform/files.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/record.hpp"
#include "core/records/store.hpp"

namespace qm::ai {

namespace fs = std::filesystem;

namespace {

// Writes the value least significant byte first on every host, as read_cache_u32 expects: 1
// becomes the bytes 01 00 00 00.
void put_u32(std::string& out, std::uint32_t v) {
    if constexpr (std::endian::native == std::endian::big) v = std::byteswap(v);
    char bytes[4];
    std::memcpy(bytes, &v, 4);
    out.append(bytes, 4);
}

void put_f32(std::string& out, float f) { put_u32(out, std::bit_cast<std::uint32_t>(f)); }

std::int64_t now_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The lock is a separate file, "embeddings.db.lock" for "embeddings.db", because the data file
// itself is replaced by a rename and a lock on it would stay with the old file. The caller must
// keep the returned object in scope for the whole read and write it protects.
files::FileLock lock_beside(const fs::path& file) {
    fs::path lock = file;
    lock += ".lock";
    auto held = files::FileLock::acquire(lock);
    if (!held) throw AppError::io_errno(held.error());
    return std::move(*held);
}

// Reads, changes and rewrites the manifest under one lock, so entries added by another refresh in
// between are kept. Failures are logged and not thrown, since the cache is already in place by
// then and can be searched without the manifest.
void update_manifest(const SemanticIndexStatus& status) {
    try {
        const fs::path manifest = embeddings_root_dir() / kManifestFileName;
        files::FileLock held = lock_beside(manifest);
        std::vector<SemanticIndexStatus> entries;
        // A missing or non-UTF-8 manifest counts as empty, so the rewrite then holds the new
        // status alone.
        if (auto text = records::read_store_file(manifest); text && utf8::is_valid(*text))
            entries = records::read_json_lines_text<SemanticIndexStatus>(*text);
        // Removes every entry with the same repository text before adding the new one, which keeps
        // one line per repository and puts the latest refresh last.
        std::erase_if(entries, [&](const SemanticIndexStatus& e) { return e.repo == status.repo; });
        entries.push_back(status);
        std::string content;
        for (const auto& e : entries) content += records::to_json(e) + "\n";
        records::atomic_replace(manifest, content, records::kPrivateFileMode);
    } catch (const std::exception& e) {
        log::logger("quillmoor_lib::ai::semantic").warn("semantic index manifest not updated: {}", e.what());
    }
}

}  // namespace

std::vector<SourceFile> walk_index_files(const fs::path& root) {
    return walk_source_files(root, kIndexFileSizeLimit, kIndexExtensions);
}

void append_file_chunks(EmbeddingsIndex& index, std::uint32_t file_id, std::string_view text) {
    const std::vector<std::string_view> lines = text_lines(text);
    std::string chunk;
    std::uint32_t start = 1;
    for (std::size_t i = 0; i < lines.size() && index.chunks.size() < kMaxIndexChunks; ++i) {
        const auto number = static_cast<std::uint32_t>(i + 1);
        chunk += lines[i];
        chunk += '\n';
        if (number % kChunkLines == 0 || i + 1 == lines.size()) {
            index.chunks.push_back({file_id, start, embed_text_hashed(chunk)});
            chunk.clear();
            start = number + 1;
        }
    }
}

std::string encode_embeddings_cache(const EmbeddingsIndex& index) {
    std::string out;
    // The 20 bytes are the 16-byte header and the file count; each row takes 12 bytes of file id,
    // line and dimension plus 4 per float. The file table is not counted, so the string may still
    // grow.
    out.reserve(std::max<std::size_t>(65536, 20 + index.chunks.size() * (12 + 4 * kEmbeddingDim)));
    out += "QVX1";
    put_u32(out, kCacheVersion);
    put_u32(out, kEmbeddingDim);
    put_u32(out, static_cast<std::uint32_t>(index.chunks.size()));
    for (const IndexChunk& chunk : index.chunks) {
        put_u32(out, chunk.file_id);
        put_u32(out, chunk.line);
        put_u32(out, kEmbeddingDim);
        for (float v : chunk.vector) put_f32(out, v);
    }
    put_u32(out, static_cast<std::uint32_t>(index.files.size()));
    // The map runs in path order while ids follow reading order, so each entry has to carry its
    // id.
    for (const auto& [path, id] : index.files) {
        put_u32(out, id);
        put_u32(out, static_cast<std::uint32_t>(path.size()));
        out += path;
    }
    return out;
}

SemanticIndexStatus build_embeddings_index(std::string_view repo_path) {
    const fs::path root{std::string(repo_path)};
    struct stat st {};
    if (::stat(root.c_str(), &st) != 0) throw AppError::repo_not_found(std::string(repo_path));

    // The whole walk is done before the first file is read.
    EmbeddingsIndex index;
    for (const SourceFile& file : walk_index_files(root)) {
        if (index.chunks.size() >= kMaxIndexChunks) break;
        std::optional<std::string> text = read_source_text(file, kIndexFileSizeLimit);
        // A file that gives no text is skipped before the table is touched, so it uses up no id.
        if (!text) continue;
        std::string rel = utf8::lossy(file.rel);
        std::ranges::replace(rel, '\\', '/');
        // The new id is the table size before the insertion: 0 for the first file, 1 for the
        // second. Names that become equal after the conversion above share the first one's id.
        const auto [it, added] = index.files.try_emplace(std::move(rel), static_cast<std::uint32_t>(index.files.size()));
        append_file_chunks(index, it->second, *text);
    }

    const fs::path cache = embeddings_cache_path(repo_path);
    {
        // The inner scope ends the cache lock before update_manifest takes its own.
        files::FileLock held = lock_beside(cache);
        records::atomic_replace(cache, encode_embeddings_cache(index), records::kPrivateFileMode,
                                records::Flush::rename_only);
    }
    const SemanticIndexStatus status{std::string(repo_path), static_cast<std::uint32_t>(index.chunks.size()),
                                     static_cast<std::uint32_t>(kEmbeddingDim), kCacheVersion, now_seconds()};
    update_manifest(status);
    return status;
}

}  // namespace qm::ai
