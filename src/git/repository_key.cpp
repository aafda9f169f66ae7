#include "git/repository_key.hpp"

#include <cstring>

#include "core/call/repo_path.hpp"
#include "core/config/paths.hpp"
#include "git/libgit2.hpp"

namespace qm::git {

std::string repository_key(const std::string& path) {
    const std::string canonical = call::canonical_repo_path(path);
    if (canonical.empty() || call::has_nul(canonical)) return canonical;
    ensure_libgit2();
    // The repository at exactly that folder, as the program runs git there (never searching
    // upwards). Only the folders' names are read, never a reference.
    Repository found;
    if (git_repository_open_ext(out(found), canonical.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) != 0)
        return canonical;
    const char* common = git_repository_commondir(found.get());
    if (!common) return canonical;
    // The common folder opened on its own names the main work tree (core.worktree included), or
    // is a bare repository.
    Repository main;
    if (git_repository_open_ext(out(main), common, GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) != 0)
        return call::canonical_repo_path(common);
    const char* top = git_repository_workdir(main.get());
    return call::canonical_repo_path(top ? top : common);
}

std::optional<std::filesystem::path> repository_cache_file(git_repository* repo, std::string_view folder,
                                                           std::string_view extension) {
    const char* common = git_repository_commondir(repo);
    if (!common) return std::nullopt;
    git_oid name;
    if (git_odb_hash(&name, common, std::strlen(common), GIT_OBJECT_BLOB) < 0) return std::nullopt;
    try {
        return state::app_cache_dir() / folder / (oid_hex(&name) + std::string(extension));
    } catch (const std::exception&) {
        return std::nullopt;  // no cache folder: nothing is saved or read
    }
}

}  // namespace qm::git
