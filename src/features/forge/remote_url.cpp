#include "features/forge/remote_url.hpp"

#include <charconv>

#include <fmt/format.h>

#include "core/platform/text_case.hpp"
#include "core/platform/url.hpp"
#include "core/platform/utf8.hpp"

namespace qm::forge {
namespace {

struct Parts {
    std::string host;
    std::optional<std::uint16_t> port;
    std::string path;
};

// A port as the SSH form writes it: decimal 0..65535, an optional leading "+".
std::optional<std::uint16_t> ssh_port(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

std::optional<Parts> split_remote(std::string_view text) {
    if (text.starts_with("git@")) {
        std::string_view rest = text.substr(4);
        auto colon = rest.find(':');
        if (colon == std::string_view::npos) return std::nullopt;
        return Parts{std::string(rest.substr(0, colon)), std::nullopt, std::string(rest.substr(colon + 1))};
    }
    if (text.starts_with("ssh://git@")) {
        std::string_view rest = text.substr(10);
        auto slash = rest.find('/');
        if (slash == std::string_view::npos) return std::nullopt;
        std::string_view authority = rest.substr(0, slash);
        Parts parts{std::string(authority), std::nullopt, std::string(rest.substr(slash + 1))};
        auto colon = authority.rfind(':');
        if (colon != std::string_view::npos) {
            if (auto port = ssh_port(authority.substr(colon + 1))) {
                parts.host = std::string(authority.substr(0, colon));
                parts.port = port;
            }
        }
        return parts;
    }
    auto parsed = url::parse(text);
    if (!parsed || !parsed->host || parsed->host->empty()) return std::nullopt;
    std::string_view path = parsed->path;
    while (path.starts_with('/')) path.remove_prefix(1);
    return Parts{*parsed->host, parsed->port, std::string(path)};
}

std::string_view before_colon(std::string_view s) { return s.substr(0, s.find(':')); }

RemoteForgeKind classify(std::string_view host, const std::vector<std::string>& gitlab_hosts) {
    const std::string hl = utf8::to_lower(host);
    const std::string_view hn = before_colon(hl);
    if (hl.find(kGithubHost) != std::string::npos) return RemoteForgeKind::git_hub;
    if (hl.find(kGitlabHost) != std::string::npos) return RemoteForgeKind::git_lab;
    for (const auto& entry : gitlab_hosts) {
        // Entries written by older versions or by hand may carry blanks or capitals.
        const std::string cl = utf8::to_lower(utf8::trim_white_space(entry));
        if (cl == hl || cl == hn || before_colon(cl) == hn) return RemoteForgeKind::git_lab;
    }
    return RemoteForgeKind::unknown;
}

}  // namespace

std::optional<RemoteForgeInfo> parse_remote_url(std::string_view url, const std::vector<std::string>& gitlab_hosts) {
    std::string_view text = utf8::trim_white_space(url);
    while (text.ends_with('/')) text.remove_suffix(1);
    auto parts = split_remote(text);
    if (!parts) return std::nullopt;

    std::string_view project = parts->path;
    while (project.ends_with(".git")) project.remove_suffix(4);
    while (project.starts_with('/')) project.remove_prefix(1);

    RemoteForgeInfo info;
    info.kind = classify(parts->host, gitlab_hosts);
    info.host = parts->host;
    if (parts->port && !(*parts->port == 443 && info.kind == RemoteForgeKind::git_hub))
        info.host += fmt::format(":{}", *parts->port);
    info.project_path = std::string(project);
    info.base_url = info.kind == RemoteForgeKind::git_hub ? std::string(kGithubApiBase) : "https://" + info.host;
    info.web_url = fmt::format("https://{}/{}", info.host, info.project_path);
    return info;
}

}  // namespace qm::forge
