#include "git/locked_index.hpp"

#include <git2/sys/repository.h>

#include "git/index_forms.hpp"

namespace qm::git {

LockedIndex::LockedIndex(git_repository* repo, std::chrono::milliseconds wait)
    : repo_(repo), lock_(IndexLock::of_git_dir(git_repository_path(repo), wait)) {
    check(git_index_open(out(index_), lock_.index_file().c_str()));
    check(git_repository_set_index(repo, index_.get()));
    // As the library's own index of a repository does: file modes, links and letter case as the
    // repository's configuration says.
    check(git_index_set_caps(index_.get(), GIT_INDEX_CAPABILITY_FROM_OWNER));
}

namespace {

// The repository's own index once the held one goes, read as its form needs (git/index_forms.hpp).
void back_to_own_index(git_repository* repo) noexcept {
    git_repository_set_index(repo, nullptr);
    try {
        adopt_index_form(repo);
    } catch (...) {
        git_error_clear();
    }
}

}  // namespace

LockedIndex::~LockedIndex() { back_to_own_index(repo_); }

void LockedIndex::save() { check(git_index_write(index_.get())); }

void LockedIndex::commit() {
    git_repository_set_index(repo_, nullptr);
    lock_.commit();
    back_to_own_index(repo_);
}

}  // namespace qm::git
