#include "git/shared_objects.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <git2/sys/odb_backend.h>

#include "core/platform/files.hpp"
#include "git/shared_repository.hpp"

namespace qm::git {
namespace {

// The library's backend record first, so that the record it hands back is ours.
struct SharedLoose {
    git_odb_backend parent;
    git_odb_backend* loose = nullptr;  // the library's loose store of the same folder, ours to free
    std::string objects;
    int sharing = 0;
};

int fail(const std::string& what) {
    git_error_set_str(GIT_ERROR_OS, what.c_str());
    return -1;
}

// The library writes the object through its loose store; then the folder of objects it made
// and the file it made get git's modes. The folders are reached through held descriptors, none
// followed where it is a link: a folder of objects that was a link before is git's to follow
// (its file is written through it as git writes it) but its file keeps the mode it was made with.
int write_object(git_odb_backend* backend, const git_oid* id, const void* data, size_t size, git_object_t type) {
    auto* self = reinterpret_cast<SharedLoose*>(backend);
    char hex[GIT_OID_HEXSZ + 1] = {};
    git_oid_tostr(hex, sizeof hex, id);
    const std::string fan(hex, 2);
    const char* name = hex + 2;
    files::UniqueFd objects(::open(self->objects.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!objects.valid()) return fail(fmt::format("cannot open {}: {}", self->objects, std::strerror(errno)));
    struct stat st {};
    const bool fan_there = ::fstatat(objects.get(), fan.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (const int rc = self->loose->write(self->loose, id, data, size, type); rc < 0) return rc;
    files::UniqueFd folder(::openat(objects.get(), fan.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid()) {
        if (fan_there && (errno == ELOOP || errno == ENOTDIR)) return 0;
        return fail(fmt::format("cannot open {}/{}: {}", self->objects, fan, std::strerror(errno)));
    }
    if (!fan_there && !share_folder_as_git_does(folder.get(), self->sharing))
        return fail(fmt::format("unable to set permission to '{}/{}': {}", self->objects, fan, std::strerror(errno)));
    files::UniqueFd file(::openat(folder.get(), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid() || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        !share_as_git_does(file.get(), self->sharing))
        return fail(fmt::format("unable to set permission to '{}/{}/{}': {}", self->objects, fan, name,
                                std::strerror(errno)));
    return 0;
}

void free_backend(git_odb_backend* backend) {
    auto* self = reinterpret_cast<SharedLoose*>(backend);
    if (self->loose) self->loose->free(self->loose);
    delete self;
}

// Above the library's own stores (loose objects 1, packs 2), which the writes reach first in
// that order; reads pass it by, as it reads nothing.
constexpr int kPriority = 4;

}  // namespace

bool write_objects_shared(git_repository* repo, int sharing) {
    if (sharing == 0) return false;
    const char* common = git_repository_commondir(repo);
    if (!common) return false;
    git_odb* odb = nullptr;
    if (git_repository_odb(&odb, repo) != 0) {
        git_error_clear();
        return false;
    }
    auto backend = std::make_unique<SharedLoose>();
    backend->objects = (std::filesystem::path(common) / "objects").string();
    backend->sharing = sharing;
    // The library's own loose store syncs each object file where core.fsyncObjectFiles asks it;
    // the one this store writes through does as much.
    int fsync_objects = 0;
    git_config* config = nullptr;
    if (git_repository_config_snapshot(&config, repo) == 0) {
        if (git_config_get_bool(&fsync_objects, config, "core.fsyncObjectFiles") != 0) fsync_objects = 0;
        git_config_free(config);
    }
    git_error_clear();
    bool added = git_odb_init_backend(&backend->parent, GIT_ODB_BACKEND_VERSION) == 0 &&
                 git_odb_backend_loose(&backend->loose, backend->objects.c_str(), -1, fsync_objects, 0, 0) == 0;
    if (added) {
        backend->parent.write = write_object;
        backend->parent.free = free_backend;
        // The object database owns it from here on.
        added = git_odb_add_backend(odb, &backend->parent, kPriority) == 0;
        if (added) backend.release();
    }
    if (!added) {
        if (backend && backend->loose) backend->loose->free(backend->loose);
        git_error_clear();
    }
    git_odb_free(odb);
    return added;
}

}  // namespace qm::git
