/*
 * Reads the files and changed paths of a repository that an add-on may see, within fixed limits,
 * and turns them into text. read_workspace_files checks the patterns and the root, walks the
 * folders through open descriptors, filters each entry and joins the accepted files in path order.
 * read_changed_paths asks Git for changed names and keeps those that pass is_safe_repo_path.
 * HostRepositoryReads offers both behind the RepositoryReads interface and owns the fleet cache,
 * which itself calls back into these functions.
 */
#include "features/addons/sources/repository_reads.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/platform/files.hpp"
#include "core/platform/handle.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"
#include "features/addons/sources/fleet_reads.hpp"
#include "features/discovery/configured_repos.hpp"
#include "git/changed_paths.hpp"

namespace qm::addons {
namespace {

namespace fs = std::filesystem;

SourceReadError err(std::string code, std::string message) { return {std::move(message), std::move(code)}; }

const SourceReadError kTraversal{"The selected repository path is not a direct absolute folder, so QVX refused the read.",
                                 "workspace_root_traversal"};

// Empty segments are kept: "a//b" gives "a", "" and "b", and "a/" ends in "". is_safe_repo_path
// relies on this to refuse such paths. The views point into the argument, which must outlive them.
std::vector<std::string_view> segments(std::string_view text) {
    std::vector<std::string_view> out;
    for (std::size_t start = 0;;) {
        const std::size_t slash = text.find('/', start);
        out.push_back(text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos) return out;
        start = slash + 1;
    }
}

// Matches one path segment, where a star stands for any run of bytes, also an empty one. The
// pattern is cut at its stars: the first piece must start the name, the last must end it, and
// those between must occur in order. Without a star the names must be equal, case included.
bool match_segment(std::string_view pattern, std::string_view name) {
    if (pattern.find('*') == std::string_view::npos) return pattern == name;
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t star = pattern.find('*', start);
        parts.push_back(pattern.substr(start, star == std::string_view::npos ? std::string_view::npos : star - start));
        if (star == std::string_view::npos) break;
        start = star + 1;
    }
    if (!name.starts_with(parts.front())) return false;
    std::size_t pos = parts.front().size();
    // Taking the earliest place for each middle piece leaves the most room for the rest, so no
    // other place has to be tried.
    for (std::size_t i = 1; i + 1 < parts.size(); ++i) {
        const std::size_t found = name.find(parts[i], pos);
        if (found == std::string_view::npos) return false;
        pos = found + parts[i].size();
    }
    const std::string_view last = parts.back();
    // The length test stops the last piece from overlapping what is already matched: "a*a" must
    // not match "a", where the position is 1 and no byte is left.
    return name.size() - pos >= last.size() && name.ends_with(last);
}

bool match(std::span<const std::string_view> pattern, std::span<const std::string_view> path) {
    if (pattern.empty()) return path.empty();
    if (pattern.front() == "**") {
        for (std::size_t skip = 0; skip <= path.size(); ++skip)
            if (match(pattern.subspan(1), path.subspan(skip))) return true;
        return false;
    }
    if (path.empty()) return false;
    return match_segment(pattern.front(), path.front()) && match(pattern.subspan(1), path.subspan(1));
}

bool pattern_ok(std::string_view p) {
    // Two dots in a row are refused anywhere, so "a..b" fails as well as "../a". Of the wildcard
    // signs only the star passes the character test below; "?" and brackets are refused.
    if (p.empty() || p.size() > 240 || p.find("..") != std::string_view::npos || p.front() == '/' ||
        p.find("//") != std::string_view::npos)
        return false;
    for (char c : p)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
              c == '*' || c == '/' || c == '-'))
            return false;
    return true;
}

// Must run before the path is made canonical, since that step resolves ".." away. The comparison
// is by whole part: "/work/../etc" is refused, "/work/a..b" is not.
bool root_path_ok(std::string_view repository) {
    if (repository.empty() || repository.front() != '/') return false;
    for (const auto& part : fs::path(repository))
        if (part == "..") return false;
    return true;
}

}  // namespace

bool match_path_glob(std::string_view pattern, std::string_view path) {
    const auto p = segments(pattern), s = segments(path);
    return match(p, s);
}

bool is_env_secret_file(std::string_view name) {
    const std::string lower = utf8::ascii_lower(name);
    if (name == ".env") return true;
    if (name.starts_with(".env.")) {
        const std::string rest = lower.substr(5);
        // Template files such as ".env.example" may be read, while ".env.local" or
        // ".env.production" counts as a secret.
        return rest != "test" && rest != "dist" && rest != "sample" && rest != "example" && rest != "template";
    }
    // Private keys and credential files, by the names the publication scan refuses.
    for (std::string_view key : {"id_rsa", "id_dsa", "id_ecdsa", "id_ed25519"})
        if (lower.starts_with(key) && !lower.ends_with(".pub")) return true;
    for (std::string_view exact : {".npmrc", ".pgpass", ".netrc", ".git-credentials", "credentials", "credentials.json",
                                   ".pypirc", ".htpasswd"})
        if (lower == exact) return true;
    for (std::string_view suffix : {".pem", ".key", ".p12", ".pfx"})
        if (lower.ends_with(suffix)) return true;
    return false;
}

// Decides whether a changed path may be handed on. The fleet text puts each changed path on a line
// of its own, so a name holding a line break would read as two; control characters are therefore
// refused, as is text that does not decode as UTF-8.
bool is_safe_repo_path(std::string_view path) {
    if (path.empty() || path.size() > 512 || path.find_first_of("\\:") != std::string_view::npos || path.front() == '/' ||
        path.find("//") != std::string_view::npos)
        return false;
    for (std::size_t i = 0; i < path.size();) {
        const auto cp = utf8::decode_at(path, i);
        if (!cp) return false;
        // Covers the controls below 0x20, DEL, and the range 0x80 to 0x9F. The test is on decoded
        // code points, since bytes 0x80 to 0x9F also occur inside ordinary multi-byte characters.
        if (cp->value < 0x20 || (cp->value >= 0x7F && cp->value <= 0x9F)) return false;
        i += cp->length;
    }
    for (auto part : segments(path))
        if (part.empty() || part == "." || part == "..") return false;
    return true;
}

std::expected<WorkspaceReadResult, SourceReadError> read_workspace_files(std::string_view repository,
                                                                        const WorkspaceSource& source,
                                                                        const WorkspaceReadLimits& limits) {
    // One bad pattern refuses the whole read before the disk is touched.
    for (const auto& p : source.include)
        if (!pattern_ok(p))
            return std::unexpected(err("workspace_invalid_pattern",
                                       "This extension asked for a file pattern that can leave the repository. QVX "
                                       "refused the read."));
    if (!root_path_ok(repository)) return std::unexpected(kTraversal);
    std::error_code ec;
    // Links in the path to the root are resolved once here. Below the root no link is followed.
    const fs::path root = fs::canonical(fs::path(repository), ec);
    if (ec) return std::unexpected(err("workspace_root_unavailable", "QVX could not resolve the selected repository folder."));
    if (!fs::is_directory(root, ec))
        return std::unexpected(err("workspace_root_unavailable", "The selected repository is not a folder QVX can read."));

    std::vector<std::string> conditional;
    for (const auto& p : source.include) {
        const std::string first = p.substr(0, p.find('/'));
        if (first == "dist" || first == "build" || first == "target" || first == "coverage") conditional.push_back(first);
    }
    const auto started = std::chrono::steady_clock::now();
    std::size_t entries = 0;
    // Each folder is held open and listed from its own descriptor; what lies in it is looked at
    // and opened relative to that descriptor without following a link, never by the joined name
    // again: a folder swapped for a link while the read runs is never walked or read through.
    struct HeldFolder {
        files::UniqueFd fd;
        std::string rel;  // below the root, "/"-joined; "" for the root itself
        std::size_t level = 0;
    };
    // Each waiting folder holds one open descriptor until it is taken off the stack and its turn
    // ends.
    std::vector<HeldFolder> stack;
    {
        files::UniqueFd top(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!top.valid())
            return std::unexpected(err("workspace_unreadable", "QVX could not list a folder inside the selected repository."));
        stack.push_back({std::move(top), std::string(), 0});
    }
    WorkspaceReadResult out;
    while (!stack.empty()) {
        HeldFolder folder = std::move(stack.back());
        stack.pop_back();
        // The root is level 0. With max_depth 24, folders at level 24 are still listed and deeper
        // ones are left out without an error.
        if (folder.level > limits.max_depth) continue;
        std::vector<std::string> listed;
        {
            // The directory stream takes over the descriptor it is given and closes it, so the
            // listing gets a second one. The folder's own descriptor must stay open for the
            // fstatat and openat calls below.
            const int listing = ::openat(folder.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            platform::Dir dir(listing < 0 ? nullptr : ::fdopendir(listing));
            if (!dir) {
                // A failed fdopendir does not take ownership, so the descriptor has to be closed
                // here.
                if (listing >= 0) ::close(listing);
                return std::unexpected(
                    err("workspace_unreadable", "QVX could not list a folder inside the selected repository."));
            }
            for (;;) {
                // readdir returns null both at the end and on failure. Only a cleared errno tells
                // the two apart.
                errno = 0;
                const dirent* d = ::readdir(dir.get());
                if (d == nullptr) {
                    if (errno != 0)
                        return std::unexpected(
                            err("workspace_unreadable", "QVX could not read an entry inside the selected repository."));
                    break;
                }
                const std::string_view n = d->d_name;
                if (n != "." && n != "..") listed.emplace_back(n);
            }
        }
        // File systems list names in differing orders; sorting makes the walk, and the place where
        // a limit is hit, the same for the same tree.
        std::ranges::sort(listed);
        const int at = folder.fd.get();
        for (const std::string& raw : listed) {
            // Counts everything listed, including links and files that match no pattern. An
            // excluded folder counts as one entry, its content not at all.
            if (++entries > limits.max_entries)
                return std::unexpected(err("workspace_scan_limit",
                                           "The selected repository has too many entries for a bounded extension read."));
            if (std::chrono::steady_clock::now() - started > limits.timeout)
                return std::unexpected(err("workspace_scan_timeout",
                                           "Collecting repository files took too long, so QVX stopped the extension read."));
            struct stat st {};
            // An entry that vanished after the listing is passed over like a link; it does not
            // fail the read.
            if (::fstatat(at, raw.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode)) continue;
            // The repaired name is for comparing and reporting. Opening needs the raw bytes,
            // because a name that is not UTF-8 would no longer be found under its repaired form.
            const std::string name = utf8::lossy(raw);
            const std::string raw_rel = folder.rel.empty() ? raw : folder.rel + "/" + raw;
            if (S_ISDIR(st.st_mode)) {
                // Compared with the folder's own name, so these are skipped at every depth,
                // whatever the patterns ask for.
                static constexpr std::string_view kNever[] = {".git", ".svn", ".hg", "vendor", "node_modules", ".qvx-trash"};
                static constexpr std::string_view kOnlyAsked[] = {"dist", "build", "target", "coverage"};
                if (std::ranges::find(kNever, name) != std::end(kNever)) continue;
                if (std::ranges::find(kOnlyAsked, name) != std::end(kOnlyAsked) &&
                    std::ranges::find(conditional, name) == conditional.end())
                    continue;
                files::UniqueFd sub(::openat(at, raw.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (!sub.valid()) continue;  // no folder stands there any more (a link took its place)
                stack.push_back({std::move(sub), raw_rel, folder.level + 1});
                continue;
            }
            // Pipes, sockets and devices are left out here, before anything tries to open them.
            if (!S_ISREG(st.st_mode)) continue;
            const std::string rel = utf8::lossy(raw_rel);
            if (std::ranges::none_of(source.include, [&](const std::string& p) { return match_path_glob(p, rel); })) continue;
            // Tested after the patterns and before the size, and not added to the skipped list: a
            // withheld file leaves no trace in the result.
            if (is_env_secret_file(name)) continue;
            if (static_cast<std::uint64_t>(st.st_size) > limits.max_file_bytes) {
                out.skipped.push_back({"too-large", rel});
                continue;
            }
            auto opened = files::open_regular_file_at(at, raw.c_str(), O_NOFOLLOW);
            if (!opened) continue;
            auto bytes = files::read_open_file(opened->get(), limits.max_file_bytes);
            // The file may have grown since its size was taken, so the limit is applied again to
            // the bytes really read.
            if (!bytes || bytes->size() > limits.max_file_bytes) continue;
            // A NUL byte is valid UTF-8 but marks the file as binary here.
            if (bytes->find('\0') != std::string::npos || !utf8::is_valid(*bytes)) {
                out.skipped.push_back({"not-text", rel});
                continue;
            }
            // Only accepted files count. Passing this limit or the byte limit fails the whole
            // read, so a caller never gets part of the matching files as if it were all of them.
            if (out.files.size() >= limits.max_files)
                return std::unexpected(err("workspace_file_count_exceeded",
                                           fmt::format("The selected patterns match more than {} files, which is more "
                                                       "files than one extension read may carry.",
                                                       limits.max_files)));
            out.total_bytes += bytes->size();
            if (out.total_bytes > limits.max_total_bytes)
                return std::unexpected(err("workspace_byte_limit_exceeded",
                                           fmt::format("The selected patterns match more than {} KiB of text, which is "
                                                       "more source than one extension read may carry.",
                                                       limits.max_total_bytes / 1024)));
            out.files.push_back({rel, std::move(*bytes)});
        }
    }
    // The fleet read looks for this code and treats it as an empty repository, so renaming it
    // would turn that case into a failure there.
    if (out.files.empty())
        return std::unexpected(err("workspace_no_matching_files",
                                   out.skipped.empty()
                                       ? "No file in the selected repository matches what this analyzer reads."
                                       : "Every file that matches what this analyzer reads is binary or too large, so "
                                         "QVX had nothing to supply."));
    // The stack hands out the last folder pushed first, so files arrive in no path order. The text
    // is built after the sort and therefore has the same order as the list.
    std::ranges::stable_sort(out.files, {}, &WorkspaceFile::path);
    std::ranges::stable_sort(out.skipped, {}, &SkippedFile::path);
    for (const auto& f : out.files) append_file_block(out.text, f.path, f.text);
    out.skipped_files = out.skipped.size();
    return out;
}

std::expected<ChangedReadResult, SourceReadError> read_changed_paths(std::string_view repository,
                                                                    ChangedAgainst against, std::size_t max_paths) {
    if (!root_path_ok(repository)) return std::unexpected(kTraversal);
    const auto paths = against == ChangedAgainst::WorkingTree ? git::working_tree_changed_paths(fs::path(repository))
                                                              : git::upstream_changed_paths(fs::path(repository));
    if (!paths) {
        switch (paths.error()) {
            case git::ChangedPathsFailure::Open:
                // The fleet read skips a repository on this code alone; the other codes end it.
                return std::unexpected(err("changed_repository_unavailable",
                                           "QVX could not open the selected repository as a Git repository."));
            case git::ChangedPathsFailure::Status:
                return std::unexpected(err("changed_status_unavailable",
                                           "QVX could not read the working tree status of the selected repository."));
            case git::ChangedPathsFailure::Head:
                return std::unexpected(err("changed_head_unavailable", "The selected repository has no commit to compare against."));
            case git::ChangedPathsFailure::Upstream:
                return std::unexpected(err("changed_upstream_unavailable", "The current branch has no upstream to compare against."));
            case git::ChangedPathsFailure::Diff:
                return std::unexpected(err("changed_diff_unavailable",
                                           "QVX could not compare the current branch against its upstream."));
        }
    }
    ChangedReadResult out{*paths};
    // std::unique removes only equal neighbours, so the sort has to come first.
    std::ranges::sort(out.paths);
    out.paths.erase(std::unique(out.paths.begin(), out.paths.end()), out.paths.end());
    // Refused names are dropped without an error and before the count, so they do not use up the
    // limit.
    std::erase_if(out.paths, [](const std::string& p) { return !is_safe_repo_path(p); });
    if (out.paths.size() > max_paths)
        return std::unexpected(err("changed_limit_exceeded", "This change touches more files than one extension read may carry."));
    return out;
}

void append_file_block(std::string& text, std::string_view path, std::string_view content) {
    text += "=== ";
    text += path;
    text += " ===\n";
    text += content;
    // Content without a final line break gets one, so the next header starts on its own line: path
    // "a" with text "x" gives "=== a ===", then "x". Empty content gives one blank line.
    if (content.empty() || content.back() != '\n') text += '\n';
}

std::optional<std::string> skipped_files_argument(std::span<const SkippedFile> skipped) {
    if (skipped.empty()) return std::nullopt;
    std::string text;
    // At most 200 files are named, one per line as the reason, a space and the path. With 203
    // skipped files the last line reads "more 3".
    for (std::size_t i = 0; i < skipped.size() && i < 200; ++i) {
        if (i) text += '\n';
        text += skipped[i].reason + " " + skipped[i].path;
    }
    if (skipped.size() > 200) text += fmt::format("\nmore {}", skipped.size() - 200);
    return text;
}

std::optional<std::string> skipped_files_note(std::span<const SkippedFile> skipped) {
    if (skipped.empty()) return std::nullopt;
    const auto not_text = std::ranges::count(skipped, std::string("not-text"), &SkippedFile::reason);
    // Every reason other than "not-text" is counted as too large, which fits the two reasons
    // read_workspace_files gives. A third reason would need its own count here.
    const auto too_large = static_cast<std::ptrdiff_t>(skipped.size()) - not_text;
    std::vector<std::string> parts;
    if (not_text) parts.push_back(not_text == 1 ? "1 file that is not UTF-8 text" : fmt::format("{} files that are not UTF-8 text", not_text));
    if (too_large) parts.push_back(too_large == 1 ? "1 file too large to read" : fmt::format("{} files too large to read", too_large));
    // One binary and three large files read as "QVX left out 1 file that is not UTF-8 text and 3
    // files too large to read from this read."
    return fmt::format("QVX left out {} from this read.", fmt::join(parts, " and "));
}

namespace {

class HostRepositoryReads final : public RepositoryReads {
public:
    std::expected<WorkspaceReadResult, SourceReadError> read_workspace_source(
        const fs::path& repository, const WorkspaceSource& source, const WorkspaceReadLimits& limits) const override {
        return read_workspace_files(repository.native(), source, limits);
    }
    std::expected<ChangedReadResult, SourceReadError> read_changed_source(const fs::path& repository,
                                                                         const ChangedSource& source,
                                                                         std::size_t max_paths) const override {
        return read_changed_paths(repository.native(), source.against, max_paths);
    }
    std::expected<FleetReadResult, SourceReadError> read_fleet_source(std::string_view addon_id,
                                                                     std::string_view command_id,
                                                                     const FleetSource& source) const override {
        std::vector<fs::path> saved;
        // The list is fetched on each call, so a repository added or removed since the last read
        // is noticed, and the cache then drops those that are gone.
        for (auto& path : discovery::list_configured_repos()) saved.emplace_back(std::move(path));
        return fleet_cache_.read(addon_id, command_id, saved, source);
    }
    void forget_fleet_reads(std::string_view addon_id) const override { fleet_cache_.drop_addon(addon_id); }

private:
    // Mutable because the interface's methods are const while a fleet read updates the cache. The
    // cache's own mutex guards it between threads.
    mutable FleetCache fleet_cache_;
};

}  // namespace

std::shared_ptr<const RepositoryReads> host_repository_reads() {
    // One instance serves all callers, so they share one fleet cache and forget_fleet_reads clears
    // what any of them has read. The language makes this first construction happen once, even with
    // several threads.
    static const auto reads = std::make_shared<HostRepositoryReads>();
    return reads;
}

}  // namespace qm::addons
