#pragma once
// Which folders a bridge client may name. A repository must be one the user tracks: a Git
// working tree inside a configured root or extra path, within the configured depth. Every route
// takes the repositories of its body through here before it touches anything, and then works on
// the canonical path it got back, never on the text the client sent: a link swapped after the
// check cannot redirect the work. A folder that does not exist yet (a clone or init destination)
// must lie in a tracked folder and be missing or empty.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "features/bridge/routes/replies.hpp"

namespace qm::state {
struct AppConfig;
}

namespace qm::bridge {

// A repository the user tracks, as a route works on it.
struct TrackedRepo {
    std::string path;     // canonical: links resolved, no "." or ".." parts, no trailing "/"
    std::string as_sent;  // the client's text, for the audit ring

    bool operator==(const TrackedRepo&) const = default;
};

inline constexpr std::string_view kUntrackedRepoText = "That folder is not one of the repositories Quillmoor tracks.";

// HTTP 403 {"error": kUntrackedRepoText, "ok": false}: the same whatever failed, never naming the
// path.
BridgeReply mcp_untracked_repo_reply();

// The repository `path` names when it is a Git working tree (its ".git" folder or file present)
// whose canonical path lies under a root or an extra path of config.toml, at most `max_depth`
// folders below it. The configuration is read on every call; an unreadable one refuses all.
std::expected<TrackedRepo, BridgeReply> resolve_tracked_repo_path(const std::string& path);
// The same against a configuration already read.
std::expected<TrackedRepo, BridgeReply> resolve_tracked_repo_path(const std::string& path,
                                                                  const state::AppConfig& config);

// A folder to be created (clone or init): a relative text is taken from the home folder; its
// parent must exist and resolve under a root or extra path (the new folder within the depth),
// its last name must be a plain name ("." and ".." are not), and the folder must be missing or
// empty. Answers the absolute path to create, the parent canonical.
std::expected<std::filesystem::path, BridgeReply> resolve_new_repo_folder(const std::string& path);

// Whether a clone or submodule source names a folder on this machine (a path, "file://", no
// host) rather than a remote.
bool is_local_source(std::string_view url);
// A local source must be a tracked repository (so a client cannot copy any folder into a
// repository it then reads); a remote passes.
std::expected<void, BridgeReply> confine_local_source(const std::string& url);

// Folders no setting may add as a repository folder: "/", the home folder and every folder
// above it (they would make every file of the user's readable through the bridge).
bool is_too_broad_folder(const std::string& path);

// ---- the repositories of a body ----

// The keys that name a repository in a body record: a text under "path", "repo" or
// "repo_path", or every element of a list under "paths", "repos" or "included_repos".
inline constexpr std::string_view kRepoTextKeys[] = {"path", "repo", "repo_path"};
inline constexpr std::string_view kRepoListKeys[] = {"paths", "repos", "included_repos"};

namespace confinement_detail {

template <class T>
inline constexpr bool is_text = std::is_same_v<T, std::string> || std::is_same_v<T, std::optional<std::string>>;
template <class T>
inline constexpr bool is_text_list =
    std::is_same_v<T, std::vector<std::string>> || std::is_same_v<T, std::optional<std::vector<std::string>>>;

inline bool listed(std::string_view key, const auto& keys) {
    for (std::string_view k : keys)
        if (k == key) return true;
    return false;
}

inline void add(std::vector<std::string>& out, const std::string& s) { out.push_back(s); }
inline void add(std::vector<std::string>& out, const std::optional<std::string>& s) {
    if (s) out.push_back(*s);
}
inline void add(std::vector<std::string>& out, const std::vector<std::string>& v) { out.insert(out.end(), v.begin(), v.end()); }
inline void add(std::vector<std::string>& out, const std::optional<std::vector<std::string>>& v) {
    if (v) add(out, *v);
}

}  // namespace confinement_detail

// The texts of a body record that name repositories, in field order (found through the
// record's field table).
template <class Body>
std::vector<std::string> body_repo_texts(const Body& body) {
    std::vector<std::string> out;
    std::apply(
        [&](const auto&... field) {
            (
                [&] {
                    using M = typename std::decay_t<decltype(field)>::member_type;
                    if constexpr (confinement_detail::is_text<M>) {
                        if (confinement_detail::listed(field.key, kRepoTextKeys)) confinement_detail::add(out, body.*field.member);
                    } else if constexpr (confinement_detail::is_text_list<M>) {
                        if (confinement_detail::listed(field.key, kRepoListKeys)) confinement_detail::add(out, body.*field.member);
                    }
                }(),
                ...);
        },
        record_fields(static_cast<const Body*>(nullptr)).fields);
    return out;
}

// Every repository of the list, or the refusal when any one is not tracked.
std::expected<std::vector<TrackedRepo>, BridgeReply> confine_repos(const std::vector<std::string>& texts);

}  // namespace qm::bridge
