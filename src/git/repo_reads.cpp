/*
 * Answers single questions about one git repository through libgit2, keeping the repository open
 * for as long as the reader lives. Opening comes first and throws or gives nothing on failure; the
 * queries then share that one handle and look up references, remotes or configuration afresh on
 * each call. A failed lookup comes back as an empty value, false or a problem code, without
 * libgit2's reason.
 */
#include "git/repo_reads.hpp"

#include "core/error/app_error.hpp"
#include "git/revision.hpp"
#include "git/libgit2.hpp"

namespace qm::git {

struct RepoReader::Open {
    Repository repo;
};

RepoReader::RepoReader(std::unique_ptr<Open> open) : open_(std::move(open)) {}
// Defaulted here, below the definition of Open, because destroying or replacing a unique_ptr needs
// the complete type.
RepoReader::RepoReader(RepoReader&&) noexcept = default;
RepoReader& RepoReader::operator=(RepoReader&&) noexcept = default;
RepoReader::~RepoReader() = default;

RepoReader RepoReader::open(const std::string& path) {
    return RepoReader(std::make_unique<Open>(Open{open_repo(path)}));
}

// Any AppError from opening counts as no repository; other exceptions pass through.
std::optional<RepoReader> RepoReader::open_if_repository(const std::string& path) {
    try {
        return open(path);
    } catch (const AppError&) {
        return std::nullopt;
    }
}

// None on an unborn branch, where HEAD names a branch without a commit; a detached HEAD gives
// "HEAD".
std::optional<std::string> RepoReader::head_shorthand() const {
    Reference head;
    if (git_repository_head(out(head), open_->repo.get()) != 0) return std::nullopt;
    return utf8_text(git_reference_shorthand(head.get()));
}

bool RepoReader::reference_exists(const std::string& full_name) const {
    Reference ref;
    return git_reference_lookup(out(ref), open_->repo.get(), full_name.c_str()) == 0;
}

std::vector<std::string> RepoReader::local_branch_names() const {
    std::vector<std::string> names;
    BranchIterator it;
    if (git_branch_iterator_new(out(it), open_->repo.get(), GIT_BRANCH_LOCAL) != 0) return names;
    for (;;) {
        Reference ref;
        git_branch_t type;
        // The end of the iteration and an error both stop here, keeping the names gathered so far.
        if (git_branch_next(out(ref), &type, it.get()) != 0) break;
        if (auto name = utf8_text(git_reference_shorthand(ref.get()))) names.push_back(std::move(*name));
    }
    return names;
}

std::optional<std::string> RepoReader::object_id(const std::string& revision) const {
    Object object;
    if (resolve_revision(out(object), open_->repo.get(), revision.c_str()) != 0) return std::nullopt;
    return oid_hex(git_object_id(object.get()));
}

std::optional<std::string> RepoReader::local_branch_named(const std::string& revision) const {
    Reference ref;
    if (git_reference_dwim(out(ref), open_->repo.get(), revision.c_str()) != 0) return std::nullopt;
    std::string name = git_reference_name(ref.get());
    // A symbolic reference is followed one step by name alone, so its target need not exist.
    if (git_reference_type(ref.get()) == GIT_REFERENCE_SYMBOLIC) {
        const char* target = git_reference_symbolic_target(ref.get());
        if (!target) return std::nullopt;
        name = target;
    }
    constexpr std::string_view heads = "refs/heads/";
    // Tags and remote branches end here: "refs/heads/feature/x" gives "feature/x", "refs/tags/v1"
    // gives none.
    if (!name.starts_with(heads)) return std::nullopt;
    return utf8_text(name.c_str() + heads.size());
}

bool RepoReader::has_remote(const std::string& name) const {
    Remote remote;
    return git_remote_lookup(out(remote), open_->repo.get(), name.c_str()) == 0;
}

std::expected<std::string, RemoteUrlProblem> RepoReader::remote_url(const std::string& name) const {
    Remote remote;
    if (git_remote_lookup(out(remote), open_->repo.get(), name.c_str()) < 0)
        return std::unexpected(RemoteUrlProblem::no_such_remote);
    auto url = utf8_text(git_remote_url(remote.get()));
    if (!url) return std::unexpected(RemoteUrlProblem::no_url);
    return std::move(*url);
}

// An empty list can mean an unknown remote as well as one with no push refspecs.
std::vector<std::string> RepoReader::push_refspecs(const std::string& remote_name) const {
    std::vector<std::string> refspecs;
    Remote remote;
    if (git_remote_lookup(out(remote), open_->repo.get(), remote_name.c_str()) != 0) return refspecs;
    StrArray list;
    if (git_remote_get_push_refspecs(list.get(), remote.get()) != 0) return refspecs;
    for (std::size_t i = 0; i < list.array.count; ++i)
        if (auto refspec = utf8_text(list.array.strings[i])) refspecs.push_back(std::move(*refspec));
    return refspecs;
}

std::optional<std::string> RepoReader::config_string(const std::string& name) const {
    Config config;
    // git_config_get_string works only on a snapshot, which also owns the returned text, so
    // `config` must outlive the use of `value`.
    if (git_repository_config_snapshot(out(config), open_->repo.get()) != 0) return std::nullopt;
    const char* value = nullptr;
    if (git_config_get_string(&value, config.get(), name.c_str()) != 0) return std::nullopt;
    return utf8_text(value);
}

}  // namespace qm::git
