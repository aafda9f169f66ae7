#include "git/index_file.hpp"

#include "git/libgit2.hpp"

namespace qm::git {

struct IndexFile::Loaded {
    Index index;
};

IndexFile::IndexFile(std::unique_ptr<Loaded> loaded) : loaded_(std::move(loaded)) {}
IndexFile::IndexFile(IndexFile&&) noexcept = default;
IndexFile& IndexFile::operator=(IndexFile&&) noexcept = default;
IndexFile::~IndexFile() = default;

std::optional<IndexFile> IndexFile::open(const std::string& index_path) {
    ensure_libgit2();
    auto loaded = std::make_unique<Loaded>();
    if (git_index_open(out(loaded->index), index_path.c_str()) < 0) {
        git_error_clear();
        return std::nullopt;
    }
    return IndexFile(std::move(loaded));
}

std::size_t IndexFile::size() const { return git_index_entrycount(loaded_->index.get()); }

std::optional<IndexFileEntry> IndexFile::entry(std::size_t i) const {
    const git_index_entry* e = git_index_get_byindex(loaded_->index.get(), i);
    if (!e || !e->path) return std::nullopt;
    IndexFileEntry entry;
    entry.path = e->path;
    entry.mode = e->mode;
    entry.stage = static_cast<std::uint32_t>(git_index_entry_stage(e));
    entry.file_size = e->file_size;
    entry.mtime_secs = e->mtime.seconds;
    entry.mtime_nanos = e->mtime.nanoseconds;
    return entry;
}

}  // namespace qm::git
