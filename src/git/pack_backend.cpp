#include "git/pack_backend.hpp"

#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include <git2/sys/odb_backend.h>

#include "git/pack_reader.hpp"

namespace qm::git {
namespace {

// The library's backend record first, so that the record it hands back is ours.
struct PackBackend {
    git_odb_backend parent;
    std::mutex mutex;  // the library may read through one handle on several threads
    std::unique_ptr<PackReader> packs;
};

int read_object(void** data, size_t* size, git_object_t* type, git_odb_backend* backend, const git_oid* id) {
    auto* self = reinterpret_cast<PackBackend*>(backend);
    std::shared_ptr<const std::string> bytes;
    git_object_t found = GIT_OBJECT_INVALID;
    {
        std::lock_guard lock(self->mutex);
        if (!self->packs->read(*id, bytes, found)) return GIT_ENOTFOUND;
    }
    void* copy = git_odb_backend_data_alloc(backend, bytes->size());
    if (!copy && !bytes->empty()) return -1;
    if (!bytes->empty()) std::memcpy(copy, bytes->data(), bytes->size());
    *data = copy;
    *size = bytes->size();
    *type = found;
    return 0;
}

// The size and type alone: a large blob's are read from its entry's header, not by inflating it.
int read_object_header(size_t* size, git_object_t* type, git_odb_backend* backend, const git_oid* id) {
    auto* self = reinterpret_cast<PackBackend*>(backend);
    std::size_t found_size = 0;
    git_object_t found = GIT_OBJECT_INVALID;
    {
        std::lock_guard lock(self->mutex);
        if (!self->packs->read_header(*id, found_size, found)) return GIT_ENOTFOUND;
    }
    *size = found_size;
    *type = found;
    return 0;
}

void free_backend(git_odb_backend* backend) { delete reinterpret_cast<PackBackend*>(backend); }

// Above the library's own stores (loose objects 1, packs 2).
constexpr int kPriority = 3;

}  // namespace

bool read_packs_first(git_repository* repo) {
    const char* common = git_repository_commondir(repo);
    if (!common) return false;
    auto packs = std::make_unique<PackReader>((std::filesystem::path(common) / "objects").string());
    if (!packs->has_packs()) return false;
    git_odb* odb = nullptr;
    if (git_repository_odb(&odb, repo) != 0) {
        git_error_clear();
        return false;
    }
    auto backend = std::make_unique<PackBackend>();
    bool added = git_odb_init_backend(&backend->parent, GIT_ODB_BACKEND_VERSION) == 0;
    if (added) {
        backend->parent.read = read_object;
        backend->parent.read_header = read_object_header;
        backend->parent.free = free_backend;
        backend->packs = std::move(packs);
        // The object database owns it from here on.
        added = git_odb_add_backend(odb, &backend->parent, kPriority) == 0;
        if (added) backend.release();
    }
    if (!added) git_error_clear();
    git_odb_free(odb);
    return added;
}

}  // namespace qm::git
