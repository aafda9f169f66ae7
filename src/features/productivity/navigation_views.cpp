/*
 * Sorts dropped text into remote addresses and folders, merges the recent actions of two stores,
 * and opens repository windows. classify_drop goes line by line and hands what looks remote to
 * parse_remote, which leaves the path after the host to split_path. recall_unified collects first,
 * then filters, sorts and cuts, in that order. open_repo_window derives label, page and title from
 * the path alone and changes the stored window state once a window was focused or created, so a
 * failed creation leaves that state as it was.
 */
#include "features/productivity/navigation_views.hpp"

#include <algorithm>
#include <system_error>

#include <filesystem>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "features/productivity/navigation_store.hpp"
#include "features/productivity/repo_notes.hpp"
#include "features/workspace/store.hpp"

namespace qm::productivity {
namespace fs = std::filesystem;
namespace {

constexpr std::uint64_t kWindowHashBasis = 0x14650fb0739d0383ULL;

bool is_remote(std::string_view line) {
    for (std::string_view scheme : {"http://", "https://", "git://", "ssh://"})
        if (line.starts_with(scheme)) return true;
    return line.find("git@") != std::string_view::npos;
}

// Fills owner, repo and suggested_folder from the part after the host. "/team/sub/tool.git/" gives
// owner "sub" and repo "tool": the slashes go first so that ".git" is found at the end, and groups
// above the last one are dropped. A single component leaves the owner null; an empty path gives an
// empty repo, not a null one.
void split_path(std::string_view path, ParsedRemote& out) {
    while (path.starts_with('/')) path.remove_prefix(1);
    while (path.ends_with('/')) path.remove_suffix(1);
    if (path.ends_with(".git")) path.remove_suffix(4);
    std::size_t last = path.rfind('/');
    if (last == std::string_view::npos) {
        out.repo = std::string(path);
    } else {
        std::string_view before = path.substr(0, last);
        std::size_t prev = before.rfind('/');
        out.owner = std::string(prev == std::string_view::npos ? before : before.substr(prev + 1));
        out.repo = std::string(path.substr(last + 1));
    }
    out.suggested_folder = out.repo;
}

}  // namespace

ParsedRemote parse_remote(std::string_view text) {
    text = utf8::trim_white_space(text);
    ParsedRemote out{std::string(text), std::nullopt, std::nullopt, std::nullopt, std::nullopt, "unknown"};
    if (text.starts_with("git@") && text.substr(4).find(':') != std::string_view::npos) {
        std::string_view rest = text.substr(4);
        std::size_t colon = rest.find(':');
        out.host = std::string(rest.substr(0, colon));
        out.kind = "ssh";
        split_path(rest.substr(colon + 1), out);
        return out;
    }
    static constexpr std::pair<std::string_view, std::string_view> kSchemes[] = {
        {"https://", "https"}, {"http://", "https"}, {"ssh://", "ssh"}, {"git://", "git"}};
    for (const auto& [scheme, kind] : kSchemes) {
        if (!text.starts_with(scheme)) continue;
        std::string_view rest = text.substr(scheme.size());
        if (std::size_t at = rest.find('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
        std::size_t slash = rest.find('/');
        out.host = std::string(rest.substr(0, slash));
        out.kind = std::string(kind);
        split_path(slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1), out);
        return out;
    }
    return out;
}

DropClassification classify_drop(std::string_view payload) {
    DropClassification out;
    for (std::size_t from = 0; from <= payload.size();) {
        std::size_t nl = payload.find('\n', from);
        std::size_t end = nl == std::string_view::npos ? payload.size() : nl;
        // White space at both ends goes, a carriage return before the break with it.
        std::string_view line = utf8::trim_white_space(payload.substr(from, end - from));
        from = end + 1;
        if (line.empty()) continue;
        if (is_remote(line)) {
            out.urls.emplace_back(line);
            out.parsed.push_back(parse_remote(line));
            continue;
        }
        // With the error code a missing or unreadable path counts as no folder instead of
        // throwing. status follows links, so a link to a directory is a folder too.
        std::error_code ec;
        if (fs::is_directory(fs::status(fs::path(std::string(line)), ec))) out.folders.emplace_back(line);
    }
    const std::size_t items = out.urls.size() + out.folders.size();
    // The count spans both lists, so one address and one folder together are "multi".
    out.kind = items == 0 ? "unknown" : items > 1 ? "multi" : out.urls.empty() ? "folder" : "url";
    return out;
}

std::vector<RecallEntry> recall_unified(const std::optional<std::string>& repo, std::optional<std::uint64_t> limit) {
    std::vector<RecallEntry> out;
    {
        auto read = workspace::read_workspace_store();
        for (const auto& a : read.store.recent_actions)
            out.push_back({a.ts, "workspace", a.op, a.op, a.repo, a.detail});
    }
    for (const auto& a : productivity_store_snapshot().recent_actions)
        out.push_back({a.ts, "productivity", a.kind, a.summary, a.repo_path, std::nullopt});
    // Filtering before the cut makes the limit count this repository's actions alone. An entry
    // without a repository differs from the given one and goes too.
    if (repo) std::erase_if(out, [&](const RecallEntry& e) { return e.repo != repo; });
    std::stable_sort(out.begin(), out.end(), [](const RecallEntry& a, const RecallEntry& b) { return a.ts > b.ts; });
    const std::uint64_t keep = limit ? std::clamp<std::uint64_t>(*limit, 1, 200) : 25;
    if (out.size() > keep) out.resize(keep);
    return out;
}

// focus_window finds a window by this label, so a path must give the same one on every call. The
// bytes are hashed as they stand: "/a/b" and "/a/b/" get different labels.
std::string repo_window_label(std::string_view path) { return "repo-" + hash_hex(fnv1a64(path, kWindowHashBasis)); }

std::string repo_window_page(std::string_view path) {
    std::string out = "index.html?repo=";
    // "/a b" becomes "%2Fa%20b". The unsigned type makes a byte above 0x7F a positive number of
    // two hex digits.
    for (unsigned char c : path) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~';
        if (keep) out += static_cast<char>(c);
        else out += fmt::format("%{:02X}", c);
    }
    return out;
}

std::string repo_window_title(std::string_view path) {
    // The last component once trailing "/" and "." components are dropped.
    std::string_view rest = path;
    // Dropping one ending can bare another, hence the loop: "/srv/tool/./" loses "/" and then
    // "/.", which leaves "/srv/tool".
    for (;;) {
        while (rest.ends_with('/')) rest.remove_suffix(1);
        if (rest == ".") rest = {};
        else if (rest.ends_with("/.")) rest.remove_suffix(2);
        else break;
    }
    std::size_t slash = rest.rfind('/');
    std::string_view name = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
    if (name.empty() || name == "..") name = path;
    return fmt::format("QVX - {}", name);
}

std::string open_repo_window(RepoWindowShell& shell, const std::string& path) {
    const std::string label = repo_window_label(path);
    if (!shell.focus_window(label)) {
        if (auto failure = shell.create_window(label, repo_window_page(path), repo_window_title(path)))
            throw AppError::other(fmt::format("window build failed: {}", *failure));
    }
    // The search runs inside the change, on the list as it is stored now, so a path that another
    // call has just added is not added twice.
    change_productivity_window([&](WindowState& w) {
        if (std::find(w.multi_window_open.begin(), w.multi_window_open.end(), path) == w.multi_window_open.end())
            w.multi_window_open.push_back(path);
        w.last_main_repo = path;
    });
    return label;
}

}  // namespace qm::productivity
