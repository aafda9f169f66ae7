/*
 * Holds a repository's kept commits in two sets of flat lists, one filled by loading the file and
 * one by adding. A path is known everywhere by its place, a number that runs through the loaded
 * paths first and on into the added ones. Lookups read the loaded set alone, while saving merges
 * both sets, drops what is no longer wanted and numbers the paths afresh.
 */
#include "git/commit_paths.hpp"

#include "git/replace_refs.hpp"

#include <algorithm>
#include <cstring>

#include "core/config/folders.hpp"
#include "core/platform/files.hpp"
#include "core/records/store.hpp"
#include "git/repository_key.hpp"

namespace qm::git {
namespace {

// The file: this line, then the path count and each path (its length and bytes), then the commit
// count and each commit (its 20 id bytes, its path count and the places of its paths), every
// number 4 bytes, least significant first.
constexpr std::string_view kMagic = "quillmoor commit paths 1\n";

// Shifts rather than a copy of the integer, so the bytes are the same on any machine: 300 is
// written as 2C 01 00 00.
void put(std::string& out, std::uint32_t n) {
    const char b[4] = {static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                       static_cast<char>(n >> 24)};
    out.append(b, 4);
}

// A read past the end clears `ok`, which no later read sets again, and gives 0 or an empty view. A
// caller may so make several reads and check once, but must check before it trusts a value.
struct Reader {
    std::string_view rest;
    bool ok = true;

    std::uint32_t number() {
        if (rest.size() < 4) return ok = false, 0;
        const auto* b = reinterpret_cast<const unsigned char*>(rest.data());
        rest.remove_prefix(4);
        return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
    }
    std::string_view bytes(std::size_t n) {
        if (rest.size() < n) return ok = false, std::string_view();
        const std::string_view b = rest.substr(0, n);
        rest.remove_prefix(n);
        return b;
    }
};

}  // namespace

std::optional<std::filesystem::path> commit_paths_file(git_repository* repo) {
    // A replaced commit is read as another, under its own id: what a saved account says of it
    // may be the original's.
    if (Replacements::of(repo)) return std::nullopt;
    return repository_cache_file(repo, "commit-paths", ".bin");
}

CommitPaths CommitPaths::load(git_repository* repo) {
    const std::optional<std::filesystem::path> file = commit_paths_file(repo);
    // Without a file name `file_` stays empty, which makes save() return at once.
    return file ? load_file(*file) : CommitPaths();
}

CommitPaths CommitPaths::load_file(const std::filesystem::path& file) {
    // `kept` stays empty but knows its file, so a failure at any point below returns a usable
    // cache that the next save can write. `read` is returned only once the whole file has parsed.
    CommitPaths kept;
    kept.file_ = file;
    const auto text = files::read_file(file, O_NOFOLLOW);
    if (!text || !std::string_view(*text).starts_with(kMagic)) return kept;
    Reader r{std::string_view(*text).substr(kMagic.size())};
    CommitPaths read;
    read.file_ = file;
    const std::uint32_t path_count = r.number();
    // Every count is checked against what is left, so a damaged count reserves nothing huge.
    if (!r.ok || path_count > r.rest.size() / 4) return kept;
    read.paths_.reserve(path_count);
    for (std::uint32_t i = 0; i < path_count && r.ok; ++i) {
        const std::uint32_t n = r.number();
        // Copied into a string of its own, as the view points into `text`, which ends with this
        // function.
        read.paths_.emplace_back(r.bytes(n));
    }
    const std::uint32_t commit_count = r.number();
    // A commit takes at least 24 bytes (id and path count), so with 100 bytes left a count above 4
    // is refused.
    if (!r.ok || commit_count > r.rest.size() / (GIT_OID_RAWSZ + 4)) return kept;
    read.commits_.reserve(commit_count);
    for (std::uint32_t i = 0; i < commit_count && r.ok; ++i) {
        git_oid id;
        const std::string_view raw = r.bytes(GIT_OID_RAWSZ);
        if (!r.ok) break;
        std::memcpy(id.id, raw.data(), GIT_OID_RAWSZ);
        const std::uint32_t n = r.number();
        if (!r.ok || n > r.rest.size() / 4) return kept;
        Span span{static_cast<std::uint32_t>(read.places_of_commits_.size()), n};
        for (std::uint32_t k = 0; k < n; ++k) {
            const std::uint32_t place = r.number();
            // find() hands these places out as indices into paths(), so one out of range makes the
            // whole file unusable.
            if (place >= path_count) return kept;
            read.places_of_commits_.push_back(place);
        }
        read.commits_.emplace(id, span);
    }
    if (!r.ok || !r.rest.empty()) return kept;
    return read;
}

// An empty span means the commit is kept and changed nothing; nullopt means it is not known here.
// The span points into this object's own list and must not outlive it.
std::optional<std::span<const std::uint32_t>> CommitPaths::find(const git_oid& commit) const {
    const auto it = commits_.find(commit);
    if (it == commits_.end()) return std::nullopt;
    return std::span(places_of_commits_).subspan(it->second.begin, it->second.count);
}

std::uint32_t CommitPaths::place_of(std::string_view path) {
    if (places_.empty() && !paths_.empty()) {
        places_.reserve(paths_.size());
        for (std::uint32_t i = 0; i < paths_.size(); ++i) places_.emplace(paths_[i], i);
    }
    if (const auto it = places_.find(path); it != places_.end()) return it->second;
    const auto place = static_cast<std::uint32_t>(paths_.size() + added_paths_.size());
    // The key must be a view of the stored copy, not of `path`, which belongs to the caller's
    // buffer. With 3 loaded and 2 added paths, the next new one gets place 5.
    places_.emplace(added_paths_.emplace_back(path), place);
    return place;
}

void CommitPaths::add(const git_oid& commit, std::string_view changed) {
    if (commits_.contains(commit)) return;
    Span span{static_cast<std::uint32_t>(added_places_.size()), 0};
    while (!changed.empty()) {
        // For "a", NUL, "b/c", NUL the first round takes 1 byte and drops 2, the second takes 3
        // and drops 4. The two min calls let a last path without its NUL end at the end of the
        // text.
        const std::size_t end = std::min(changed.find('\0'), changed.size());
        added_places_.push_back(place_of(changed.substr(0, end)));
        ++span.count;
        changed.remove_prefix(std::min(end + 1, changed.size()));
    }
    added_.emplace_back(commit, span);
    changed_ = true;
}

void CommitPaths::keep_only(std::function<bool(const git_oid&)> reachable) {
    // Only loaded commits need asking here, since add() has already marked the cache as changed;
    // one to drop is enough to make a save worthwhile.
    for (const auto& [id, span] : commits_) {
        if (!reachable(id)) {
            changed_ = true;
            break;
        }
    }
    keep_ = std::move(reachable);
}

void CommitPaths::save() {
    if (!changed_ || file_.empty()) return;
    try {
        // Only the paths the kept commits changed, renumbered.
        std::vector<std::uint32_t> renumbered(paths_.size() + added_paths_.size(), ~std::uint32_t{0});
        // New place to old one, the reverse of `renumbered`. Places 7, 2, 7 are written as 0, 1, 0
        // and leave `order` as 7, 2.
        std::vector<std::uint32_t> order;
        // Collected apart because the paths come first in the file, and which are needed is known
        // only after the last commit.
        std::string commits;
        std::uint32_t commit_count = 0;
        auto write = [&](const git_oid& id, std::span<const std::uint32_t> places) {
            if (keep_ && !keep_(id)) return;
            ++commit_count;
            commits.append(reinterpret_cast<const char*>(id.id), GIT_OID_RAWSZ);
            put(commits, static_cast<std::uint32_t>(places.size()));
            for (const std::uint32_t p : places) {
                std::uint32_t& place = renumbered[p];
                if (place == ~std::uint32_t{0}) {
                    place = static_cast<std::uint32_t>(order.size());
                    order.push_back(p);
                }
                put(commits, place);
            }
        };
        for (const auto& [id, span] : commits_) write(id, std::span(places_of_commits_).subspan(span.begin, span.count));
        // The added commits by id, each once.
        std::vector<std::uint32_t> by_id(added_.size());
        for (std::uint32_t i = 0; i < by_id.size(); ++i) by_id[i] = i;
        // Sorting brings equal ids together for the check below; being stable, it lets the entry
        // added first win.
        std::stable_sort(by_id.begin(), by_id.end(), [&](std::uint32_t a, std::uint32_t b) {
            return std::memcmp(added_[a].first.id, added_[b].first.id, GIT_OID_RAWSZ) < 0;
        });
        for (std::size_t k = 0; k < by_id.size(); ++k) {
            const auto& [id, span] = added_[by_id[k]];
            if (k > 0 && same_oid(added_[by_id[k - 1]].first, id)) continue;
            write(id, std::span(added_places_).subspan(span.begin, span.count));
        }
        std::string out(kMagic);
        put(out, static_cast<std::uint32_t>(order.size()));
        for (const std::uint32_t p : order) {
            const std::string& path = path_at(p);
            put(out, static_cast<std::uint32_t>(path.size()));
            out += path;
        }
        put(out, commit_count);
        out += commits;
        state::create_folder_all(file_.parent_path());
        // A cache: nothing is lost when a crash takes the newest version.
        records::atomic_replace(file_, out, records::kPrivateFileMode, records::Flush::rename_only);
        // Not reached after an exception, so a later save tries again.
        changed_ = false;
    } catch (...) {
    }
}

}  // namespace qm::git
