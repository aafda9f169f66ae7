#pragma once
// One repository held open for a series of small reads: HEAD's short name, whether a reference
// exists, the local branches, the remotes with their URLs and push refspecs, and configuration
// strings. Callers that ask several such questions about the same repository in a row (the push
// gate reading a push argument list, the forge finding its remote) open it once here instead of
// once per question.
//
// Every read is blocking (run it on the blocking pool) and answers "absent" rather than failing:
// a read that libgit2 cannot do counts as nothing there. Only opening can fail.
//
//   if (auto repo = git::RepoReader::open_if_repository(path)) {
//       std::optional<std::string> branch = repo->head_shorthand();
//       ...
//   }
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qm::git {

// Why a remote's URL could not be given.
enum class RemoteUrlProblem {
    no_such_remote,  // no remote of that name is configured (or it cannot be read)
    no_url,          // the remote has no URL, or one that is not UTF-8
};

class RepoReader {
public:
    // Opens the repository at exactly `path`, as git::open_repo does. Throws AppError
    // RepoNotFound (nothing there) or Git.
    static RepoReader open(const std::string& path);
    // The same, with nothing instead of an error.
    static std::optional<RepoReader> open_if_repository(const std::string& path);

    RepoReader(RepoReader&&) noexcept;
    RepoReader& operator=(RepoReader&&) noexcept;
    ~RepoReader();

    // The short name of the reference HEAD points to ("HEAD" when detached); none when HEAD is
    // unborn or missing or the name is not UTF-8.
    std::optional<std::string> head_shorthand() const;

    // Whether the reference with this full name ("refs/heads/main") exists.
    bool reference_exists(const std::string& full_name) const;

    // The local branches' short names in the library's listing order; names that are not UTF-8
    // are left out, and the listing stops at the first branch that cannot be read.
    std::vector<std::string> local_branch_names() const;

    // Whether a remote of this name is configured.
    bool has_remote(const std::string& name) const;

    // The fetch URL of the remote `name`.
    std::expected<std::string, RemoteUrlProblem> remote_url(const std::string& name) const;

    // The push refspecs configured for the remote `name` ("remote.NAME.push"), in order; empty
    // when there are none or no such remote. Refspecs that are not UTF-8 are left out.
    std::vector<std::string> push_refspecs(const std::string& remote) const;

    // The full id of the object `revision` names, read as `git push` reads a source (a tag's
    // own object, not what it points to); none when it names nothing.
    std::optional<std::string> object_id(const std::string& revision) const;

    // The short name of the local branch `revision` names as a whole ("main", "refs/heads/main",
    // or "HEAD" while a branch is checked out); none for anything else.
    std::optional<std::string> local_branch_named(const std::string& revision) const;

    // The value of a configuration variable ("branch.main.remote") from a snapshot of the
    // repository's configuration (all levels); none when it is unset or not UTF-8.
    std::optional<std::string> config_string(const std::string& name) const;

private:
    struct Open;
    explicit RepoReader(std::unique_ptr<Open> open);
    std::unique_ptr<Open> open_;
};

}  // namespace qm::git
