#pragma once
// Opening a repository in a cloud development environment: the addresses that start a Gitpod
// workspace or a GitHub Codespace (built, nothing is asked), and whether a local clone carries a
// dev container definition.
#include <optional>
#include <string>
#include <string_view>

#include "core/records/fields.hpp"
#include "features/forge/multiforge_records.hpp"

namespace qm::forge {

inline constexpr std::string_view kGitpodHost = "gitpod.io";
inline constexpr std::string_view kCodespacesShortHost = "codespaces.new";

struct DevcontainerInfo {
    bool present = false;
    std::optional<std::string> path;
    std::optional<std::string> image;
    std::optional<std::string> name;

    bool operator==(const DevcontainerInfo&) const = default;
};

constexpr auto record_fields(const DevcontainerInfo*) {
    using namespace records;
    using R = DevcontainerInfo;
    return record<R>("DevcontainerInfo", req("present", &R::present), opt("path", &R::path), opt("image", &R::image),
                     opt("name", &R::name));
}

// "https://gitpod.io/#https://{host}/{repo}[/tree/{branch}]", nothing encoded; an account without
// a host stands for GitHub's public host.
std::string gitpod_launch_url(const forge::ForgeAccount& account, std::string_view repo,
                              const std::optional<std::string>& branch);
// GitHub's public host: "https://codespaces.new/{repo}[?ref={branch}]"; any other host:
// "https://{host}/codespaces/new?repo={repo}[&ref={branch}]"; the branch, and on other hosts the
// repository, written as one encoded component.
std::string codespaces_launch_url(const forge::ForgeAccount& account, std::string_view repo,
                                  const std::optional<std::string>& branch);

// The first of ".devcontainer/devcontainer.json", ".devcontainer.json" and
// ".devcontainer/Dockerfile" that exists under `repo_path`, and the top-level "image" and "name"
// texts of a JSON definition (whole-line "//" comments allowed). A definition that is no regular
// file (a link to a FIFO or a device) or is over 1 MiB is found but not read. Never fails; blocks.
DevcontainerInfo detect_devcontainer(std::string_view repo_path);

}  // namespace qm::forge
