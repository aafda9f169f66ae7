/*
 * Joins the matching files and changed paths of all saved repositories into one text, reading
 * again only where a repository's state digest differs from the cached one. FleetCache::read drops
 * cached repositories that are no longer saved, takes each remaining one from the cache or from
 * disk, and adds its files under its label. The result is sorted before it is written, so equal
 * content gives equal text and an equal graph_status. The cache mutex is held for the whole read,
 * disk access included, so a second read or a drop_addon waits for it.
 */
#include "features/addons/sources/fleet_reads.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "core/platform/digest.hpp"
#include "core/platform/files.hpp"
#include "core/platform/judged_read.hpp"
#include "core/platform/utf8.hpp"
#include "features/addons/sources/repository_reads.hpp"
#include "git/changed_paths.hpp"

namespace qm::addons {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kFleetFileLimit = 4000;
constexpr std::uint64_t kFleetByteLimit = 12582912;
constexpr std::size_t kFleetChangedLimit = 4000;
// Equal to max_file_bytes below: a file past this size is left out of the workspace read, so the
// digest needs only its length, not its content.
constexpr std::uintmax_t kDigestFileBytes = 262144;

// One repository may use up the whole fleet allowance of files and bytes by itself; the sums over
// all repositories are checked again in FleetCache::read.
const WorkspaceReadLimits kFleetWorkspaceLimits{.max_files = 4000,
                                                .max_file_bytes = 262144,
                                                .max_total_bytes = 12582912,
                                                .max_entries = 50000,
                                                .max_depth = 24,
                                                .timeout = std::chrono::milliseconds(10000)};

SourceReadError err(std::string code, std::string message) { return {std::move(message), std::move(code)}; }

// The NUL keeps the two ids apart: "a" with "bc" and "ab" with "c" give different keys. drop_addon
// relies on the same layout for its prefix.
std::string outer_key(std::string_view addon_id, std::string_view command_id) {
    std::string key(addon_id);
    key.push_back('\0');
    key += command_id;
    return key;
}

// A changed file as the digest sees it: its content up to the limit, its length past it, or
// "missing". It is opened where the gate's walk from the repository judged it, never by the joined
// name: a link is followed only while it stays in the repository (what lies outside is no state of
// this repository), and a FIFO is never waited on.
void feed_file_state(std::string& fed, const fs::path& repository, std::string_view path) {
    // Git paths are literal names, in which a backslash or a space at either end is an ordinary
    // character.
    auto fd = confine::open_judged_beneath(repository, path, {.trim = false, .backslash_separates = false});
    struct stat st {};
    if (!fd || ::fstat(fd->get(), &st) != 0) {
        fed += "missing";
        return;
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > kDigestFileBytes) {
        // The length goes in as eight bytes, lowest first: 300000 is 0x493E0 and becomes E0 93 04
        // followed by five zero bytes.
        for (int i = 0; i < 8; ++i) fed.push_back(static_cast<char>((size >> (8 * i)) & 0xff));
        return;
    }
    auto bytes = files::read_to_end(fd->get());
    if (!bytes) {
        fed += "missing";
        return;
    }
    fed += *bytes;
}

// Nothing when the repository is to be skipped; a failure ends the fleet read.
std::expected<std::optional<std::string>, SourceReadError> state_digest(const fs::path& repository,
                                                                        const std::string& label,
                                                                        const FleetSource& source) {
    const auto head = git::head_target_bytes(repository);
    // No outer value skips the repository. An outer value without an inner one leaves HEAD out of
    // the digest and the work goes on.
    if (!head) return std::optional<std::string>{};
    std::string fed = label;
    fed += source.against == ChangedAgainst::Upstream ? "upstream" : "working-tree";
    for (const auto& pattern : source.include) {
        fed += pattern;
        fed.push_back('\0');
    }
    if (*head) fed += **head;
    // The working tree is asked whatever the source compares against, because uncommitted edits
    // change file content without moving HEAD.
    auto changed = read_changed_paths(repository.native(), ChangedAgainst::WorkingTree, kFleetChangedLimit);
    if (!changed) {
        if (changed.error().code == "changed_repository_unavailable") return std::optional<std::string>{};
        return std::unexpected(changed.error());
    }
    for (const auto& path : changed->paths) {
        fed += path;
        fed.push_back('\0');
        // A changed file outside the patterns adds its path alone, since its content never reaches
        // the add-on.
        if (std::ranges::any_of(source.include, [&](const std::string& p) { return match_path_glob(p, path); }))
            feed_file_state(fed, repository, path);
    }
    return std::optional<std::string>(digest::sha256_hex(fed));
}

}  // namespace

std::string repository_label(const fs::path& repository) {
    std::error_code ec;
    fs::path canonical = fs::canonical(repository, ec);
    if (ec) canonical = repository;
    // Bytes that are not UTF-8 read as U+FFFD, in the name and in what is hashed alike.
    std::string name = utf8::lossy(canonical.filename().native());
    // The root folder "/" has no file name, for example, and is labelled "repository".
    if (name.empty() || name == "." || name == "..") name = "repository";
    // Hashing the whole path keeps two folders of the same name apart. The first 8 raw bytes
    // become the 16 digits, so /work/app reads as "app#" and those digits.
    const std::string hash = digest::sha256(utf8::lossy(canonical.native()));
    return name + "#" + digest::lower_hex(std::string_view(hash).substr(0, 8));
}

void FleetCache::drop_addon(std::string_view addon_id) {
    std::lock_guard lock(mutex_);
    std::string prefix(addon_id);
    prefix.push_back('\0');
    // The prefix ends in the NUL, so dropping "foo" leaves the entries of "foobar" alone.
    std::erase_if(entries_, [&](const auto& e) { return e.first.starts_with(prefix); });
}

std::expected<FleetReadResult, SourceReadError> FleetCache::read(std::string_view addon_id, std::string_view command_id,
                                                                 std::span<const fs::path> saved,
                                                                 const FleetSource& source) {
    // The count is taken before duplicates are removed, so 33 saved paths are refused even if two
    // are equal.
    if (saved.size() > kFleetRepositoryLimit)
        return std::unexpected(err("fleet_repository_limit_exceeded",
                                   "QVX has more saved repositories than one fleet analysis may read."));
    std::vector<fs::path> repositories(saved.begin(), saved.end());
    std::ranges::sort(repositories);
    repositories.erase(std::unique(repositories.begin(), repositories.end()), repositories.end());

    std::lock_guard lock(mutex_);
    // The first read of a command creates its empty map here. The reference stays valid because
    // the lock is held to the end and std::map does not move its elements.
    auto& cached = entries_[outer_key(addon_id, command_id)];
    FleetReadResult out;
    std::vector<std::string> labels;
    for (const auto& r : repositories) labels.push_back(repository_label(r));
    const std::set<std::string> saved_labels(labels.begin(), labels.end());
    out.evicted += std::erase_if(cached, [&](const auto& e) { return !saved_labels.contains(e.first); });

    std::vector<WorkspaceFile> files;
    std::vector<std::string> changed;
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < repositories.size(); ++i) {
        const fs::path& repository = repositories[i];
        const std::string& label = labels[i];
        auto digest = state_digest(repository, label, source);
        // Repositories refreshed before a failure stay in the cache, so the next call can reuse
        // them.
        if (!digest) return std::unexpected(digest.error());
        if (!*digest) {
            cached.erase(label);
            ++out.evicted;
            continue;
        }
        const FleetCacheEntry* entry = nullptr;
        if (const auto it = cached.find(label); it != cached.end() && it->second.digest == **digest) {
            entry = &it->second;
            ++out.reused;
        } else {
            // The digest was taken before the files are read. If the repository changes in
            // between, the stored digest is the older one, so the next call sees a difference and
            // reads again.
            FleetCacheEntry fresh{**digest, {}, {}, 0};
            auto workspace = read_workspace_files(repository.native(), WorkspaceSource{source.argument, source.include},
                                                  kFleetWorkspaceLimits);
            if (workspace) {
                fresh.files = std::move(workspace->files);
                fresh.byte_count = workspace->total_bytes;
            } else if (workspace.error().code != "workspace_no_matching_files") {
                return std::unexpected(workspace.error());
            }
            auto paths = read_changed_paths(repository.native(), source.against, kFleetChangedLimit);
            if (!paths) return std::unexpected(paths.error());
            for (auto& p : paths->paths)
                if (!p.empty()) fresh.changed.push_back(std::move(p));
            entry = &(cached[label] = std::move(fresh));
            ++out.refreshed;
        }
        // A repository without matching files adds nothing, not even its changed paths, and does
        // not count towards the two that are needed.
        if (entry->files.empty()) continue;
        if (files.size() + entry->files.size() > kFleetFileLimit)
            return std::unexpected(err("fleet_file_count_exceeded",
                                       "The saved repositories contain more matching files than one fleet analysis may "
                                       "read."));
        if (bytes + entry->byte_count > kFleetByteLimit)
            return std::unexpected(err("fleet_byte_limit_exceeded",
                                       "The saved repositories contain more source than one fleet analysis may read."));
        bytes += entry->byte_count;
        for (const auto& p : entry->changed) changed.push_back(label + "/" + p);
        // Texts are copied, not moved, because the entry stays in the cache for later reads.
        for (const auto& f : entry->files) files.push_back({label + "/" + f.path, f.text});
        ++out.repositories;
    }
    if (out.repositories < 2)
        return std::unexpected(err("fleet_repository_count_too_small",
                                   "Fleet impact needs matching source from at least two saved repositories."));
    std::ranges::sort(files, {}, &WorkspaceFile::path);
    std::ranges::sort(changed);
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    for (const auto& f : files) append_file_block(out.input, f.path, f.text);
    out.input += "=== changed ===\n";
    for (const auto& p : changed) out.input += p + "\n";
    // The earlier byte check counts file content only. The header lines and the changed list come
    // on top, so the finished text is measured once more.
    if (out.input.size() > kFleetByteLimit)
        return std::unexpected(err("fleet_byte_limit_exceeded",
                                   "The saved repository bundle is larger than one fleet analysis may read."));
    out.files = files.size();
    out.bytes = bytes;
    out.changed_paths = changed.size();
    out.graph_status = digest::sha256_hex(out.input);
    return out;
}

}  // namespace qm::addons
