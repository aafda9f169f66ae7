#pragma once
// Navigation helpers that change no store of their own: sorting what the user dropped onto the
// application into remote addresses and local folders, one list of recent actions from the
// workspace and navigation stores, and the repository windows (their label, page and title, and
// the window state that remembers them).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::productivity {

// ---- drop classification ----

struct ParsedRemote {
    std::string raw;
    std::optional<std::string> host;
    std::optional<std::string> owner;
    std::optional<std::string> repo;
    std::optional<std::string> suggested_folder;
    std::string kind;  // "ssh", "https", "git" or "unknown"

    bool operator==(const ParsedRemote&) const = default;
};

constexpr auto record_fields(const ParsedRemote*) {
    using namespace records;
    using R = ParsedRemote;
    return record<R>("ParsedRemote", req("raw", &R::raw), opt("host", &R::host), opt("owner", &R::owner),
                     opt("repo", &R::repo), opt("suggested_folder", &R::suggested_folder), req("kind", &R::kind));
}

struct DropClassification {
    std::string kind;  // "unknown", "url", "folder" or "multi"
    std::vector<std::string> urls;
    std::vector<std::string> folders;
    std::vector<ParsedRemote> parsed;

    bool operator==(const DropClassification&) const = default;
};

constexpr auto record_fields(const DropClassification*) {
    using namespace records;
    using R = DropClassification;
    return record<R>("DropClassification", req("kind", &R::kind), req("urls", &R::urls),
                     req("folders", &R::folders), req("parsed", &R::parsed));
}

// The loopback bridge's request body for the same classification.
struct DropDetectBody {
    std::string payload;

    bool operator==(const DropDetectBody&) const = default;
};

constexpr auto record_fields(const DropDetectBody*) {
    using namespace records;
    return record<DropDetectBody>("DropDetectBody", req("payload", &DropDetectBody::payload));
}

// Host, owner and repository name of a remote address; kind "unknown" with null parts when the
// text has none of the known forms. Credentials before "@" never reach a field but `raw`.
ParsedRemote parse_remote(std::string_view text);

// One item per line: addresses to `urls` and `parsed`, existing directories to `folders`,
// anything else dropped.
DropClassification classify_drop(std::string_view payload);

// ---- unified recall ----

struct RecallEntry {
    std::int64_t ts = 0;
    std::string source;  // "workspace" or "productivity"
    std::string kind;
    std::string summary;
    std::optional<std::string> repo;
    std::optional<std::string> detail;

    bool operator==(const RecallEntry&) const = default;
};

constexpr auto record_fields(const RecallEntry*) {
    using namespace records;
    using R = RecallEntry;
    return record<R>("RecallEntry", req("ts", &R::ts), req("source", &R::source), req("kind", &R::kind),
                     req("summary", &R::summary), opt("repo", &R::repo), opt("detail", &R::detail));
}

// The recent actions of both stores, newest first (ties: workspace store first), only those of
// `repo` when it is given, at most `limit` (25 without one; 0 counts as 1, more than 200 as 200).
std::vector<RecallEntry> recall_unified(const std::optional<std::string>& repo, std::optional<std::uint64_t> limit);

// ---- repository windows ----

// "repo-" and the 64-bit hash of the path (FNV-1a from 0x14650fb0739d0383) in 16 hex digits.
std::string repo_window_label(std::string_view path);
// "index.html?repo=" and the path percent-encoded byte by byte (unreserved bytes kept).
std::string repo_window_page(std::string_view path);
// "QVX - " and the path's last name ("/" and "." components at the end ignored); the whole path
// when it has none.
std::string repo_window_title(std::string_view path);

// What the window shell offers for repository windows; it registers one at start-up.
class RepoWindowShell {
public:
    virtual ~RepoWindowShell() = default;
    // Asks the window with `label` to take the focus; false when there is no such window.
    virtual bool focus_window(const std::string& label) = 0;
    // Creates a web-view window; an error text when it could not be made.
    virtual std::optional<std::string> create_window(const std::string& label, const std::string& page,
                                                     const std::string& title) = 0;
};

inline constexpr int kRepoWindowWidth = 1100;
inline constexpr int kRepoWindowHeight = 760;
inline constexpr int kRepoWindowMinWidth = 720;
inline constexpr int kRepoWindowMinHeight = 480;

// Focuses the path's window or creates it, then remembers the path in the window state (once in
// `multi_window_open`, and as `last_main_repo`). Returns the label. Throws AppError Other
// "window build failed: {}", or the navigation store's save error (the window stays open).
std::string open_repo_window(RepoWindowShell& shell, const std::string& path);

}  // namespace qm::productivity
