#pragma once
// The paths each commit changed against its first parent (against the empty tree for a root
// commit), kept between searches in a file of the program's cache folder, one file per
// repository. A commit's id fixes its tree and its parents' ids, so what it changed can never
// differ from what was kept for it: a rewritten history has new ids, and entries of commits no
// branch reaches any more are only dropped to keep the file small (keep_only). The file is a
// cache: one that is missing, damaged or from another version reads as empty and is replaced by
// the next save, and two searches saving at once lose at most the other's additions.
//
// What is kept is what compare_stored_trees reports: every path that differs, submodules
// included. Only comparisons that read every tree they needed are kept (add's caller makes sure).
//
// Part of the Git engine: includes <git2.h> through git/libgit2.hpp. Not thread-safe, but for
// one thing: what load() read (paths(), find()) may be read on one thread while another adds, so a
// search can keep what its threads found while they go on reading what was kept.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "git/libgit2.hpp"
#include "git/tree_lookup.hpp"

namespace qm::git {

class CommitPaths {
public:
    CommitPaths() = default;

    // What the file kept for the repository holds; empty when there is none or it does not read.
    // A file name cannot be made (no cache folder): empty, and save() writes nothing.
    static CommitPaths load(git_repository* repo);
    // The same for the file at `file` (for tests and for load()).
    static CommitPaths load_file(const std::filesystem::path& file);

    // The distinct paths the commits read from the file changed; find() answers places in this
    // list.
    const std::vector<std::string>& paths() const { return paths_; }

    // The places in paths() of what `commit` changed; nothing when the file did not keep the
    // commit (what add() keeps is for the next save).
    std::optional<std::span<const std::uint32_t>> find(const git_oid& commit) const;

    // Keeps what `commit` changed (`changed`: each path followed by a NUL byte, as no path holds
    // one) for the next save; a commit the file kept is passed over, and one added twice is saved
    // once. Changes nothing paths() and find() read.
    void add(const git_oid& commit, std::string_view changed);

    // The next save keeps only the commits `reachable` says yes to. It is asked then, and must
    // live until that save.
    void keep_only(std::function<bool(const git_oid&)> reachable);

    // Writes the file when something was added or dropped since the load; failures are silent
    // (the next search compares trees again). The file replaces the old one in one step.
    void save();

    // The commits kept: read from the file or added (each add counted).
    std::size_t size() const { return commits_.size() + added_.size(); }

private:
    struct Span {
        std::uint32_t begin = 0;
        std::uint32_t count = 0;
    };
    // Paths looked up by their text without a copy of it.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
    };
    // The place of an added commit's path: below paths().size() one the file held, else one
    // added (added_paths_[place - paths().size()]).
    std::uint32_t place_of(std::string_view path);
    const std::string& path_at(std::uint32_t place) const {
        return place < paths_.size() ? paths_[place] : added_paths_[place - paths_.size()];
    }

    std::filesystem::path file_;
    // As read from the file; never changed after.
    std::vector<std::string> paths_;
    std::vector<std::uint32_t> places_of_commits_;
    std::unordered_map<git_oid, Span, OidHash, OidEqual> commits_;
    // Added since.
    std::deque<std::string> added_paths_;  // a deque: places_ holds views of them
    std::unordered_map<std::string_view, std::uint32_t, TextHash, std::equal_to<>> places_;  // of every path; built on the first add
    std::vector<std::uint32_t> added_places_;
    // In the order added: a list, as most searches add each commit once and the file is written
    // once, and a list is made and freed in one piece.
    std::vector<std::pair<git_oid, Span>> added_;
    std::function<bool(const git_oid&)> keep_;
    bool changed_ = false;
};

// The file load() reads for the repository: in the cache folder, named after the repository's
// common folder (so the worktrees of one repository share it). Nothing when there is no cache
// folder.
std::optional<std::filesystem::path> commit_paths_file(git_repository* repo);

}  // namespace qm::git
