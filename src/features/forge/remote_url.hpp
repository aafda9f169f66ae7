#pragma once
// Which forge hosts a repository, read from a remote URL.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::forge {

// The public services the program knows by name, and GitHub's API root.
inline constexpr std::string_view kGithubHost = "github.com";
inline constexpr std::string_view kGitlabHost = "gitlab.com";
inline constexpr std::string_view kGithubApiBase = "https://api.github.com";

enum class RemoteForgeKind { git_lab, git_hub, unknown };

constexpr auto keyword_spellings(const RemoteForgeKind*) {
    return records::keyword<RemoteForgeKind>("RemoteForgeKind", {
                                                                    {RemoteForgeKind::git_lab, "git_lab"},
                                                                    {RemoteForgeKind::git_hub, "git_hub"},
                                                                    {RemoteForgeKind::unknown, "unknown"},
                                                                });
}

struct RemoteForgeInfo {
    std::string host;          // as parsed, with ":PORT" when a port is kept
    std::string base_url;      // the API root: GitHub's fixed one, else "https://" + host
    std::string project_path;  // owner/repo, group/subgroup/project (no leading "/", no ".git")
    std::string web_url;       // "https://{host}/{project_path}"
    RemoteForgeKind kind = RemoteForgeKind::unknown;

    bool operator==(const RemoteForgeInfo&) const = default;
};

// Written with `kind` first.
constexpr auto record_fields(const RemoteForgeInfo*) {
    using namespace records;
    return record<RemoteForgeInfo>("RemoteForgeInfo",
                                   req("kind", &RemoteForgeInfo::kind),
                                   req("host", &RemoteForgeInfo::host),
                                   req("base_url", &RemoteForgeInfo::base_url),
                                   req("project_path", &RemoteForgeInfo::project_path),
                                   req("web_url", &RemoteForgeInfo::web_url));
}

// Parses a remote URL: "git@HOST:PATH", "ssh://git@HOST[:PORT]/PATH" or any URL with a host
// (user information ignored). GitHub and GitLab are known by their public host names appearing
// anywhere in the host; other GitLab servers by `gitlab_hosts` (compared in lower case, with or
// without their ports). Every port is kept in `host` except 443 on GitHub. Nothing when the URL
// has none of these forms.
std::optional<RemoteForgeInfo> parse_remote_url(std::string_view url, const std::vector<std::string>& gitlab_hosts);

}  // namespace qm::forge
