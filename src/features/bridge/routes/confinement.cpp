#include "features/bridge/routes/confinement.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>

#include "core/config/app_config.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/dirs.hpp"
#include "core/platform/utf8.hpp"

namespace qm::bridge {
namespace fs = std::filesystem;
namespace {

// The real path of an existing file or folder (links resolved); nothing when it cannot be had.
std::optional<fs::path> real_path(const std::string& text) {
    if (text.empty() || text.find('\0') != std::string::npos) return std::nullopt;
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(text.c_str(), nullptr), &std::free);
    if (!real) return std::nullopt;
    return fs::path(real.get());
}

// How many folders `path` lies below `root`, component by component (/a/b holds /a/b and
// /a/b/c, not /a/bc); nothing when it is not below.
std::optional<std::size_t> depth_below(const fs::path& root, const fs::path& path) {
    auto r = root.begin();
    auto p = path.begin();
    for (; r != root.end(); ++r, ++p) {
        if (r->empty()) continue;  // a trailing separator of the root
        if (p == path.end() || *r != *p) return std::nullopt;
    }
    std::size_t depth = 0;
    for (; p != path.end(); ++p)
        if (!p->empty()) ++depth;
    return depth;
}

// Whether a canonical path lies in a configured folder within the depth.
bool within_tracked_folders(const fs::path& canonical, const state::AppConfig& config) {
    for (const auto* list : {&config.roots, &config.extra_paths}) {
        for (const std::string& entry : *list) {
            auto root = real_path(entry);
            if (!root) continue;  // a configured folder that is gone is skipped
            auto depth = depth_below(*root, canonical);
            if (depth && *depth <= config.max_depth) return true;
        }
    }
    return false;
}

std::optional<state::AppConfig> load_config() {
    try {
        return state::read_config_file();
    } catch (...) {
        return std::nullopt;
    }
}

bool is_empty_folder(const fs::path& path) {
    std::unique_ptr<DIR, decltype(&::closedir)> dir(::opendir(path.c_str()), &::closedir);
    if (!dir) return false;
    while (dirent* e = ::readdir(dir.get())) {
        const std::string_view name = e->d_name;
        if (name != "." && name != "..") return false;
    }
    return true;
}

}  // namespace

BridgeReply mcp_untracked_repo_reply() {
    return BridgeReply{403, nlohmann::json{{"error", std::string(kUntrackedRepoText)}, {"ok", false}}};
}

std::expected<TrackedRepo, BridgeReply> resolve_tracked_repo_path(const std::string& path,
                                                                  const state::AppConfig& config) {
    auto canonical = real_path(path);
    if (!canonical || !utf8::is_valid(canonical->native())) return std::unexpected(mcp_untracked_repo_reply());
    struct stat st {};
    if (::stat((*canonical / ".git").c_str(), &st) != 0) return std::unexpected(mcp_untracked_repo_reply());
    if (!within_tracked_folders(*canonical, config)) return std::unexpected(mcp_untracked_repo_reply());
    return TrackedRepo{canonical->native(), path};
}

std::expected<TrackedRepo, BridgeReply> resolve_tracked_repo_path(const std::string& path) {
    auto config = load_config();
    if (!config) return std::unexpected(mcp_untracked_repo_reply());
    return resolve_tracked_repo_path(path, *config);
}

std::expected<std::vector<TrackedRepo>, BridgeReply> confine_repos(const std::vector<std::string>& texts) {
    std::vector<TrackedRepo> out;
    if (texts.empty()) return out;
    auto config = load_config();
    if (!config) return std::unexpected(mcp_untracked_repo_reply());
    for (const std::string& text : texts) {
        auto repo = resolve_tracked_repo_path(text, *config);
        if (!repo) return std::unexpected(repo.error());
        out.push_back(std::move(*repo));
    }
    return out;
}

std::expected<fs::path, BridgeReply> resolve_new_repo_folder(const std::string& text) {
    if (text.empty() || text.find('\0') != std::string::npos || !utf8::is_valid(text))
        return std::unexpected(mcp_untracked_repo_reply());
    fs::path path(text);
    if (path.is_relative()) {
        auto home = dirs::home_dir();
        if (!home) return std::unexpected(mcp_untracked_repo_reply());
        path = *home / path;
    }
    // The last name as written: "x/" names x, "x/." or "x/.." no new folder at all.
    std::string whole = path.native();
    while (whole.size() > 1 && whole.back() == '/') whole.pop_back();
    const fs::path trimmed(whole);
    const std::string name = trimmed.filename().native();
    if (name.empty() || name == "." || name == "..") return std::unexpected(mcp_untracked_repo_reply());
    auto parent = real_path(trimmed.parent_path().native());
    if (!parent) return std::unexpected(mcp_untracked_repo_reply());
    const fs::path target = *parent / name;
    auto config = load_config();
    if (!config || !within_tracked_folders(target, *config)) return std::unexpected(mcp_untracked_repo_reply());
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0) {
        // Only an empty folder of its own may be filled (never through a link).
        if (!S_ISDIR(st.st_mode) || !is_empty_folder(target)) return std::unexpected(mcp_untracked_repo_reply());
    } else if (errno != ENOENT) {
        return std::unexpected(mcp_untracked_repo_reply());
    }
    return target;
}

bool is_local_source(std::string_view url) {
    if (url.starts_with("file:")) return true;
    if (url.find("://") != std::string_view::npos) return false;
    // "host:path" is Git's SSH form, unless a "/" comes before the colon (then it is a path).
    const auto colon = url.find(':');
    if (colon != std::string_view::npos && url.substr(0, colon).find('/') == std::string_view::npos) return false;
    return true;
}

std::expected<void, BridgeReply> confine_local_source(const std::string& url) {
    if (!is_local_source(url)) return {};
    std::string path = url;
    if (path.starts_with("file://")) {
        path = path.substr(7);
        // "file://localhost/x" and "file:///x" name /x; another host is no local folder.
        if (path.starts_with("localhost/")) path = path.substr(9);
        if (!path.starts_with('/')) return std::unexpected(mcp_untracked_repo_reply());
    } else if (path.starts_with("file:")) {
        path = path.substr(5);
    }
    auto repo = resolve_tracked_repo_path(path);
    if (!repo) return std::unexpected(repo.error());
    return {};
}

bool is_too_broad_folder(const std::string& path) {
    auto canonical = real_path(path);
    const fs::path p = canonical ? *canonical : fs::path(path).lexically_normal();
    if (p == p.root_path()) return true;
    auto home = dirs::home_dir();
    if (!home) return false;
    const fs::path h = real_path(home->native()).value_or(home->lexically_normal());
    auto depth = depth_below(p, h);  // p holds the home folder
    return depth.has_value();
}

}  // namespace qm::bridge
