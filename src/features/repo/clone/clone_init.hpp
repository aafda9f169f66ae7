#pragma once
// Making a new repository on disk: cloning a remote one into a folder, and creating an empty one.
// Both prepare the folders themselves, run `git` through the runner, and answer with the new
// repository's real path. The window's commands and the bridge's routes both call these.
#include <optional>
#include <string>

#include "core/records/fields.hpp"

namespace qm::repo {

// The request of git_clone (argument `req`).
struct CloneRequest {
    std::string url;
    std::string destination;
    std::optional<std::string> branch;  // to check out; none (or blank) for the remote's default
    bool shallow = false;               // only the newest commit

    bool operator==(const CloneRequest&) const = default;
};

constexpr auto record_fields(const CloneRequest*) {
    using namespace records;
    return record<CloneRequest>("CloneRequest",
                                req("url", &CloneRequest::url),
                                req("destination", &CloneRequest::destination),
                                opt("branch", &CloneRequest::branch),
                                def("shallow", &CloneRequest::shallow));
}

// The request of git_init (argument `req`).
struct InitRequest {
    std::string destination;
    std::optional<std::string> initial_branch;  // none (or blank) for "main"

    bool operator==(const InitRequest&) const = default;
};

constexpr auto record_fields(const InitRequest*) {
    using namespace records;
    return record<InitRequest>("InitRequest",
                               req("destination", &InitRequest::destination),
                               opt("initial_branch", &InitRequest::initial_branch));
}

// The answer of both commands.
struct RepoPathResult {
    std::string path;

    bool operator==(const RepoPathResult&) const = default;
};

constexpr auto record_fields(const RepoPathResult*) {
    using namespace records;
    return record<RepoPathResult>("RepoPathResult", req("path", &RepoPathResult::path));
}

// Clones the request's address into its destination and returns the new working tree's real
// path. Texts are trimmed first; the address, destination and branch must not start with "-".
// A relative destination is taken from the home folder (for the folders made, git and the
// answer alike). Blocks until Git
// ends. Throws AppError Other with the message the user sees ("Clone URL is required",
// "git clone failed (exit Some(128)): ...", ...).
std::string clone_repository(const CloneRequest& request);

// Creates an empty repository (first branch the request's, else "main") in the destination,
// making the folders it needs, and returns its real path. Refuses a destination that already
// holds ".git". Throws AppError Other like clone_repository.
std::string init_repository(const InitRequest& request);

}  // namespace qm::repo
