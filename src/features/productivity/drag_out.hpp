#pragma once
// Web addresses from Git remote addresses: the browser address of a repository's remote (for
// dragging a repository out of the window) and the fork pages of a list of clone addresses.
// Nothing here contacts a forge. Every address given back has its user information (user names,
// tokens) removed first: these addresses are shown, copied and stored.
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::productivity {

struct ForkPlanRow {
    std::string upstream;
    std::string provider;  // "github", "gitlab", "gitea", "bitbucket" or "custom"
    std::string fork_url;

    bool operator==(const ForkPlanRow&) const = default;
};

constexpr auto record_fields(const ForkPlanRow*) {
    using namespace records;
    using R = ForkPlanRow;
    return record<R>("ForkPlanRow", req("upstream", &R::upstream), req("provider", &R::provider),
                     req("fork_url", &R::fork_url));
}

// The forge kind word of an address, by the host names it contains (case ignored).
std::string forge_kind_from_url(std::string_view url);

// A remote address as a browser address: credentials removed, the scp-like "git@host:path" form
// made "https://host/path", and the ".git" suffix dropped.
std::string web_url_of_remote(std::string_view remote_url);

// The web address of the remote "origin" (else the first remote by name) of the repository at
// exactly `repo_path`, also stored as the last drag-out address. Throws AppError: Other
// "open repo: {}", "find remote: {}", Invalid "remote has no url", or the store's save error.
std::string drag_out_url(const std::string& repo_path);

// One row per non-blank address, in order.
std::vector<ForkPlanRow> multi_fork_plan(const std::vector<std::string>& urls);

}  // namespace qm::productivity
