#include "features/forge/cloud_ide.hpp"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/platform/files.hpp"
#include "core/platform/judged_read.hpp"
#include "core/platform/url.hpp"
#include "core/platform/utf8.hpp"
#include "features/forge/forge_credentials.hpp"
#include "features/forge/forge_request_context.hpp"

namespace qm::forge {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

bool has_branch(const std::optional<std::string>& branch) { return branch && !branch->empty(); }

// A definition is a few hundred bytes; one past this size is not read at all.
constexpr std::uint64_t kDefinitionLimit = 1u << 20;

// The text of `rel` under the repository when it is a regular file of at most kDefinitionLimit
// bytes, valid UTF-8, read where the path gate's walk judged it: a link is followed only while it
// stays in the repository, and a folder swapped for a link since is never read through. A clone
// can hold a link to a FIFO or a device under the definition's name: such a file is not read
// (waiting on it, or reading it without end, would hold the command for good).
std::optional<std::string> read_utf8(const fs::path& root, std::string_view rel) {
    auto bytes = confine::read_judged_beneath(root, rel, kDefinitionLimit);
    if (!bytes || bytes->size() > kDefinitionLimit || !utf8::is_valid(*bytes)) return std::nullopt;
    return std::move(*bytes);
}

// Whole lines whose first non-blank text is "//" become empty lines; nothing else is removed.
std::string without_line_comments(std::string_view text) {
    std::string out;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find('\n', start);
        std::string_view line =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        std::size_t first = line.find_first_not_of(" \t\v\f\r");
        if (first == std::string_view::npos || line.substr(first, 2) != "//") out += line;
        if (end == std::string_view::npos) break;
        out += '\n';
        start = end + 1;
    }
    return out;
}

}  // namespace

std::string gitpod_launch_url(const forge::ForgeAccount& account, std::string_view repo,
                              const std::optional<std::string>& branch) {
    const std::string_view host = account.host.empty() ? forge::kGithubPublicHost : account.host;
    std::string context = fmt::format("https://{}/{}", host, repo);
    if (has_branch(branch)) context += "/tree/" + *branch;
    return fmt::format("https://{}/#{}", kGitpodHost, context);
}

std::string codespaces_launch_url(const forge::ForgeAccount& account, std::string_view repo,
                                  const std::optional<std::string>& branch) {
    std::string url;
    char joiner = '?';
    if (is_public_github_host(account.host)) {
        url = fmt::format("https://{}/{}", kCodespacesShortHost, repo);
    } else {
        url = fmt::format("https://{}/codespaces/new?repo={}", account.host, url::encode_component(repo));
        joiner = '&';
    }
    if (has_branch(branch)) url += fmt::format("{}ref={}", joiner, url::encode_component(*branch));
    return url;
}

DevcontainerInfo detect_devcontainer(std::string_view repo_path) {
    const fs::path root(repo_path);
    for (const std::string_view rel :
         {".devcontainer/devcontainer.json", ".devcontainer.json", ".devcontainer/Dockerfile"}) {
        const fs::path candidate = root / rel;
        std::error_code ec;
        // Follows links: a dangling one is no candidate, a folder of that name is one.
        if (!fs::exists(fs::status(candidate, ec))) continue;
        DevcontainerInfo info;
        info.present = true;
        info.path = utf8::lossy(candidate.native());
        if (candidate.extension() != ".json") return info;
        auto text = read_utf8(root, rel);
        if (!text) return info;
        json definition = json::parse(without_line_comments(*text), nullptr, /*allow_exceptions=*/false);
        if (definition.is_discarded() || !definition.is_object()) return info;
        info.image = json_text(definition, "image");
        info.name = json_text(definition, "name");
        return info;
    }
    return {};
}

}  // namespace qm::forge
