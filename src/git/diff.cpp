#include "git/diff.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <filesystem>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "git/checkout_form.hpp"
#include "git/revision.hpp"
#include "git/libgit2.hpp"
#include "git/runner.hpp"
#include "git/shallow.hpp"
#include "git/sparse_checkout.hpp"
#include "core/platform/confine.hpp"
#include "core/platform/files.hpp"
#include "core/platform/utf8.hpp"

namespace qm::git {
namespace {
namespace fs = std::filesystem;

using Odb = Handle<git_odb, &git_odb_free>;

void refuse_nul(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) throw AppError::invalid("path holds a NUL character");
}

// The revision as the library should see it: trimmed, "HEAD" when blank.
std::string revision_text(std::string_view revspec) {
    std::string_view trimmed = utf8::trim_white_space(revspec);
    return trimmed.empty() ? std::string("HEAD") : std::string(trimmed);
}

// Git reads a leading "-" as an option, so no revision a user can name starts with one; a commit
// diff refuses such text rather than hand it on where it could be taken for an option.
std::string diff_revision_text(std::string_view revspec) {
    std::string text = revision_text(revspec);
    if (text.starts_with('-')) throw AppError::invalid("a revision must not start with \"-\"");
    return text;
}

Commit resolve_commit(git_repository* repo, const std::string& revision) {
    Object object;
    check(resolve_revision(out(object), repo, revision.c_str()));
    Object peeled;
    check(git_object_peel(out(peeled), object.get(), GIT_OBJECT_COMMIT));
    return take_as<Commit>(peeled);
}

// The library's paths may carry backslashes on some systems; compare and report with "/".
std::string slash_path(const char* path) {
    std::string text = lossy_text(path);
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

// The commit's tree against its first parent's (no parent, or an unreadable one, gives no old
// tree, so every file is added), 3 lines of context, submodule moves left out, then renames and
// copies found with the library's default thresholds.
Diff commit_first_parent_diff(git_repository* repo, const std::string& revision) {
    Commit commit = resolve_commit(repo, revision);
    Tree tree;
    check(git_commit_tree(out(tree), commit.get()));
    Tree old_tree;
    // A shallow clone's cut has no parents: every file is added there, as git shows it.
    if (git_commit_parentcount(commit.get()) > 0 && !is_shallow_commit(commit.get())) {
        Commit parent;
        if (git_commit_parent(out(parent), commit.get(), 0) == 0) {
            if (git_commit_tree(out(old_tree), parent.get()) != 0) old_tree.reset();
        }
    }
    git_diff_options opts = GIT_DIFF_OPTIONS_INIT;
    opts.context_lines = 3;
    opts.flags = GIT_DIFF_IGNORE_SUBMODULES;
    Diff diff;
    check(git_diff_tree_to_tree(out(diff), repo, old_tree.get(), tree.get(), &opts));
    git_diff_find_options find = GIT_DIFF_FIND_OPTIONS_INIT;
    find.flags = GIT_DIFF_FIND_RENAMES | GIT_DIFF_FIND_COPIES;
    check(git_diff_find_similar(diff.get(), &find));
    return diff;
}

// The line end at the end of a diff line's content ("\r\n", "\n" or none).
std::string_view line_end(std::string_view content) {
    if (content.ends_with("\r\n")) return content.substr(content.size() - 2);
    if (content.ends_with('\n')) return content.substr(content.size() - 1);
    return {};
}

struct ContentLines {
    std::string text;
    std::exception_ptr failure;
};

// Keeps the content lines of a printed patch; headers, binary notices and the end-of-file
// markers are left out.
int keep_content_line(const git_diff_delta*, const git_diff_hunk*, const git_diff_line* line, void* payload) {
    auto* lines = static_cast<ContentLines*>(payload);
    try {
        char origin = line->origin;
        if (origin != GIT_DIFF_LINE_CONTEXT && origin != GIT_DIFF_LINE_ADDITION && origin != GIT_DIFF_LINE_DELETION)
            return 0;
        std::string_view content(line->content, line->content_len);
        lines->text += origin;
        // Content that is not UTF-8 is left out, but its line end stays so that the next line
        // does not run into this one.
        if (utf8::is_valid(content))
            lines->text += content;
        else
            lines->text += line_end(content);
        return 0;
    } catch (...) {
        lines->failure = std::current_exception();
        return GIT_EUSER;
    }
}

std::optional<DiffSide> submodule_side(const git_oid* id) {
    return DiffSide{fmt::format("Subproject commit {}\n", oid_hex(id)), false, false};
}

// A blob's version: too large by its header alone when the header can be read, else its bytes;
// none when the blob cannot be loaded.
std::optional<DiffSide> diff_side_from_blob(git_repository* repo, const git_oid* id) {
    Odb odb;
    if (git_repository_odb(out(odb), repo) == 0) {
        size_t size = 0;
        git_object_t type = GIT_OBJECT_INVALID;
        if (git_odb_read_header(&size, &type, odb.get(), id) == 0 && size > kDiffSideMaxBytes)
            return DiffSide{"", false, true};
    }
    Blob blob;
    if (git_blob_lookup(out(blob), repo, id) != 0) return std::nullopt;
    const char* data = static_cast<const char*>(git_blob_rawcontent(blob.get()));
    auto size = static_cast<size_t>(git_blob_rawsize(blob.get()));
    return diff_side_from_bytes(std::string_view(data ? data : "", data ? size : 0));
}

// The work-tree entry `file` as git reads it: every folder from the top opened without following
// a link (a path beyond one is no file of the work tree), the entry itself not followed, and
// nothing of the Git folder. What it holds is what the reader reads through, never the name.
std::optional<confine::Landing> worktree_entry(const std::string& root_text, const std::string& file) {
    if (file.empty() || file.find('\0') != std::string::npos) return std::nullopt;
    auto normalised = confine::normalize_relative(file, {.trim = false, .backslash_separates = false});
    if (!normalised) return std::nullopt;
    auto landed = confine::land_beneath(root_text, *normalised, {.follow_links = false});
    if (!landed || !landed->link_on_way.empty() || landed->escapes || landed->git_folder || !landed->parent_exists ||
        landed->leaf.empty())
        return std::nullopt;
    return std::move(*landed);
}

// The text of the link the landing's leaf is, read through its held folder.
std::optional<std::string> link_text(const confine::Landing& landed) {
    std::string text(4096, '\0');
    const ssize_t n = ::readlinkat(landed.parent.get(), landed.leaf.c_str(), text.data(), text.size());
    if (n < 0 || static_cast<std::size_t>(n) == text.size()) return std::nullopt;
    text.resize(static_cast<std::size_t>(n));
    return text;
}

// The commit a nested repository's HEAD points to; none when it cannot be told.
std::optional<DiffSide> nested_repository_side(const fs::path& folder) {
    ensure_libgit2();
    Repository nested;
    // The library opens no named pipe among the references it reads here and runs no git.
    if (git_repository_open_ext(out(nested), folder.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) != 0)
        return std::nullopt;
    Reference head;
    if (git_repository_head(out(head), nested.get()) != 0) return std::nullopt;
    const git_oid* target = git_reference_target(head.get());
    if (!target) return std::nullopt;
    return submodule_side(target);
}

// The whole of the small regular file `name` beneath the folder `dir`, no link followed on the
// way or at it and nothing waited on; none where there is none such.
std::optional<std::string> small_file_beneath(int dir, std::string_view name) {
    // Judged by its metadata before it is opened, as every reader of references here is: a named
    // pipe opened even without waiting lets a writer waiting on it go on. A file swapped in after
    // the look is still refused by the open beneath, which takes no link and no special file.
    struct stat st {};
    if (::fstatat(dir, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    auto fd = confine::open_file_beneath(dir, name);
    if (!fd) return std::nullopt;
    auto bytes = files::read_open_file(fd->get(), 64 * 1024);
    if (!bytes || bytes->size() > 64 * 1024) return std::nullopt;
    return std::move(*bytes);
}

std::string_view trimmed_line(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
    return text;
}

std::optional<git_oid> object_id_text(std::string_view text) {
    git_oid id;
    if (text.size() != GIT_OID_HEXSZ || git_oid_fromstrn(&id, text.data(), text.size()) != 0) {
        git_error_clear();
        return std::nullopt;
    }
    return id;
}

// How a nested repository's HEAD reads through its Git folder's descriptor.
enum class HeadRead { Found, None, Unusual };

// The commit HEAD names in the Git folder held by `git_dir`: HEAD itself an id, or "ref: NAME"
// followed through the loose reference files and the packed references, every file opened
// beneath the held folder. Unusual for a shape this reader leaves to the library (a Git folder
// whose references live in another, a reference that names one outside "refs/").
HeadRead head_through(int git_dir, git_oid& id) {
    struct stat st {};
    if (::fstatat(git_dir, "commondir", &st, AT_SYMLINK_NOFOLLOW) == 0) return HeadRead::Unusual;
    // What the library takes for a Git folder.
    for (const char* folder : {"objects", "refs"}) {
        if (::fstatat(git_dir, folder, &st, 0) != 0 || !S_ISDIR(st.st_mode)) return HeadRead::None;
    }
    std::optional<std::string> text = small_file_beneath(git_dir, "HEAD");
    if (!text) return HeadRead::None;
    for (int depth = 0; depth < 5; ++depth) {
        std::string_view line = trimmed_line(*text);
        if (!line.starts_with("ref:")) {
            const auto found = object_id_text(line);
            if (!found) return HeadRead::None;
            id = *found;
            return HeadRead::Found;
        }
        line.remove_prefix(4);
        while (line.starts_with(' ')) line.remove_prefix(1);
        const std::string name(line);
        if (!name.starts_with("refs/") || name.find("..") != std::string::npos) return HeadRead::Unusual;
        if ((text = small_file_beneath(git_dir, name))) continue;
        // Not loose: the packed references ("<id> <name>" lines).
        const std::optional<std::string> packed = small_file_beneath(git_dir, "packed-refs");
        if (!packed) return HeadRead::None;
        for (std::size_t at = 0; at < packed->size();) {
            std::size_t end = packed->find('\n', at);
            if (end == std::string::npos) end = packed->size();
            const std::string_view entry = trimmed_line(std::string_view(*packed).substr(at, end - at));
            at = end + 1;
            if (entry.size() > GIT_OID_HEXSZ + 1 && entry[GIT_OID_HEXSZ] == ' ' && entry.substr(GIT_OID_HEXSZ + 1) == name) {
                const auto found = object_id_text(entry.substr(0, GIT_OID_HEXSZ));
                if (!found) return HeadRead::None;
                id = *found;
                return HeadRead::Found;
            }
        }
        return HeadRead::None;  // an unborn branch
    }
    return HeadRead::None;
}

// The commit the nested repository in the folder the walk held names at HEAD, read through that
// folder's descriptor: its `.git` folder, or the folder a `.git` file names ("gitdir: PATH",
// relative to the nested folder). Unusual where the library must be asked by name.
HeadRead nested_head_through(int folder, git_oid& id) {
    files::UniqueFd dot_git(::openat(folder, ".git", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!dot_git.valid()) return errno == ELOOP ? HeadRead::Unusual : HeadRead::None;
    struct stat st {};
    if (::fstat(dot_git.get(), &st) != 0) return HeadRead::None;
    if (S_ISDIR(st.st_mode)) return head_through(dot_git.get(), id);
    if (!S_ISREG(st.st_mode)) return HeadRead::None;
    auto bytes = files::read_open_file(dot_git.get(), 64 * 1024);
    if (!bytes || bytes->size() > 64 * 1024) return HeadRead::None;
    std::string_view line = trimmed_line(std::string_view(*bytes).substr(0, bytes->find('\n')));
    if (!line.starts_with("gitdir: ")) return HeadRead::None;
    const std::string named(line.substr(8));
    // As git follows it: a link on the way is followed; a relative name starts at the nested
    // folder itself, held.
    files::UniqueFd git_dir(::openat(folder, named.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
    if (!git_dir.valid()) return HeadRead::None;
    return head_through(git_dir.get(), id);
}

std::optional<DiffSide> regular_file_side(const confine::Landing& landed) {
    // A FIFO in the work tree is no version of a file, and its open must not wait for a writer.
    auto opened = confine::open_judged_file(landed);
    if (!opened) return std::nullopt;
    const files::UniqueFd fd = std::move(*opened);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return std::nullopt;
    if (static_cast<std::uint64_t>(st.st_size) > kDiffSideMaxBytes) return DiffSide{"", false, true};
    auto bytes = files::read_to_end(fd.get());
    if (!bytes) return std::nullopt;
    return diff_side_from_bytes(*bytes);
}

using FilterList = Handle<git_filter_list, &git_filter_list_free>;

[[noreturn]] void unreadable_in_work_tree(const std::string& path) {
    throw AppError::other(fmt::format("cannot read '{}' in the work tree", path));
}

// A FIFO, a socket or a device at a tracked file's place: git's status calls the file modified,
// but git has no version of it to compare ("cannot hash"), and reading it could wait for ever.
[[noreturn]] void not_a_regular_file(const std::string& path) {
    throw AppError::invalid(fmt::format("{} is not a regular file", path));
}

// The largest work-tree file the library loads to compare (its default max_size); a larger one it
// takes for binary, which shows no lines.
constexpr std::uint64_t kLoadedAtMost = std::uint64_t{512} * 1024 * 1024;

// The patch of one changed file of the index against the work tree, its work-tree version read
// where the path gate judged it (a link's text, a file's bytes converted as the index stores
// them), never by its name again: the library reads the work tree by name, so a folder swapped
// for a link while it compares would show what the link names. None where that side holds no
// file (gone, a nested repository's commit), which the library's own patch then shows; an empty
// patch for a file too large to compare, which shows no lines. The patch holds on to `bytes` and
// `old_blob`, which it compares.
std::optional<Patch> worktree_patch(git_repository* repo, const std::string& workdir, const git_diff_delta* delta,
                     const git_diff_options& opts, std::string& bytes, Blob& old_blob) {
    const std::uint16_t mode = delta->new_file.mode;
    // The library takes what it cannot store for a deleted file.
    if (delta->status == GIT_DELTA_DELETED) {
        const std::string old_path = text_or_empty(delta->old_file.path);
        if (const auto landed = worktree_entry(workdir, old_path); landed && landed->kind == confine::TargetKind::Other)
            not_a_regular_file(old_path);
    }
    if (mode != GIT_FILEMODE_BLOB && mode != GIT_FILEMODE_BLOB_EXECUTABLE && mode != GIT_FILEMODE_LINK)
        return std::nullopt;
    if (delta->old_file.mode == GIT_FILEMODE_COMMIT) return std::nullopt;
    const std::string path = text_or_empty(delta->new_file.path);
    const auto landed = worktree_entry(workdir, path);
    if (!landed) unreadable_in_work_tree(path);
    if (landed->kind == confine::TargetKind::Link) {
        auto text = link_text(*landed);
        if (!text) unreadable_in_work_tree(path);
        bytes = std::move(*text);
    } else {
        auto fd = confine::open_judged_file(*landed);
        struct stat st {};
        if (!fd || ::fstat(fd->get(), &st) != 0) unreadable_in_work_tree(path);
        if (static_cast<std::uint64_t>(st.st_size) > kLoadedAtMost) return Patch();
        auto read = files::read_to_end(fd->get());
        if (!read) unreadable_in_work_tree(path);
        bytes = std::move(*read);
        // A file kept in another character set is compared in the UTF-8 git stores, as git's diff
        // compares it; its line endings are then turned as any file's.
        const char* encoding = nullptr;
        if (git_attr_get(&encoding, repo, GIT_ATTR_CHECK_FILE_THEN_INDEX, path.c_str(), "working-tree-encoding") < 0)
            git_error_clear();
        else if (git_attr_value(encoding) == GIT_ATTR_VALUE_STRING)
            bytes = encoded_file_text(bytes, encoding);
        FilterList filters;
        check(git_filter_list_load(out(filters), repo, nullptr, path.c_str(), GIT_FILTER_TO_ODB, GIT_FILTER_DEFAULT));
        if (filters) {
            git_buf converted = GIT_BUF_INIT;
            const int rc = git_filter_list_apply_to_buffer(&converted, filters.get(), bytes.data(), bytes.size());
            if (rc == 0) bytes.assign(converted.ptr, converted.size);
            git_buf_dispose(&converted);
            check(rc);
        }
    }
    if (delta->old_file.mode != 0 && !git_oid_is_zero(&delta->old_file.id))
        check(git_blob_lookup(out(old_blob), repo, &delta->old_file.id));
    Patch patch;
    check(git_patch_from_blob_and_buffer(out(patch), old_blob.get(), delta->old_file.path, bytes.data(), bytes.size(),
                                         delta->new_file.path, &opts));
    return patch;
}

// A path as git writes it after "+++ ": C-quoted where it holds a character git quotes, and
// followed by a tab where it holds a space.
std::string patch_path(std::string_view text) {
    if (text.ends_with('\t')) text.remove_suffix(1);
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::string(text);
    std::string out;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        if (text[i] != '\\' || i + 2 >= text.size()) {
            out += text[i];
            continue;
        }
        const char e = text[++i];
        if (e >= '0' && e <= '7' && i + 2 < text.size()) {
            out += static_cast<char>(((e - '0') << 6) | ((text[i + 1] - '0') << 3) | (text[i + 2] - '0'));
            i += 2;
            continue;
        }
        switch (e) {
        case 'a': out += '\a'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'v': out += '\v'; break;
        default: out += e;
        }
    }
    return out;
}

// One file's part of a printed patch.
struct PatchedFile {
    std::string shown;                 // the "+++ " text; "" where there is none
    std::string old_id;                // the "index" line's old (abbreviated) id
    bool link = false;                 // its new side is a symbolic link (mode 120000)
    bool binary = false;
    std::vector<std::string_view> hunk_lines;  // from the first "@@" on
};

std::vector<PatchedFile> patched_files(std::string_view patch) {
    std::vector<PatchedFile> files;
    std::size_t at = 0;
    while (at < patch.size()) {
        std::size_t end = patch.find('\n', at);
        if (end == std::string_view::npos) end = patch.size();
        const std::string_view line = patch.substr(at, end - at);
        at = end + 1;
        if (line.starts_with("diff --git ")) {
            files.emplace_back();
            continue;
        }
        if (files.empty()) continue;
        PatchedFile& f = files.back();
        if (!f.hunk_lines.empty() || line.starts_with("@@ ")) {
            f.hunk_lines.push_back(line);
        } else if (line.starts_with("index ")) {
            const std::string_view ids = line.substr(6, line.find(' ', 6) - 6);
            f.old_id = std::string(ids.substr(0, ids.find("..")));
            if (line.ends_with(" 120000")) f.link = true;
        } else if (line == "new file mode 120000" || line == "new mode 120000") {
            f.link = true;
        } else if (line.starts_with("Binary files ")) {
            f.binary = true;
        } else if (line.starts_with("+++ ")) {
            f.shown = std::string(line.substr(4));
        }
    }
    return files;
}

// The lines of the hunk header "@@ -a[,b] +c[,d] @@": the old side's start and count.
std::optional<std::pair<std::size_t, std::size_t>> old_range(std::string_view header) {
    if (!header.starts_with("@@ -")) return std::nullopt;
    header.remove_prefix(4);
    std::size_t start = 0, count = 1, i = 0;
    auto number = [&](std::size_t& into) {
        if (i >= header.size() || header[i] < '0' || header[i] > '9') return false;
        into = 0;
        for (; i < header.size() && header[i] >= '0' && header[i] <= '9'; ++i) into = into * 10 + (header[i] - '0');
        return true;
    };
    if (!number(start)) return std::nullopt;
    if (i < header.size() && header[i] == ',') {
        ++i;
        if (!number(count)) return std::nullopt;
    }
    return std::pair{start, count};
}

// `old` with the hunks applied, as the patch shows its new side; none where they do not fit it.
std::optional<std::string> new_side(std::string_view old, const std::vector<std::string_view>& hunk_lines) {
    std::vector<std::string_view> lines;
    for (std::size_t at = 0; at < old.size();) {
        std::size_t end = old.find('\n', at);
        end = end == std::string_view::npos ? old.size() : end + 1;
        lines.push_back(old.substr(at, end - at));
        at = end;
    }
    std::string out;
    std::size_t next = 0;  // the old line to copy next
    char last = 0;
    for (std::string_view line : hunk_lines) {
        if (line.starts_with("@@ ")) {
            const auto range = old_range(line);
            if (!range) return std::nullopt;
            // A hunk that takes no old line comes after its start line.
            const std::size_t first = range->second == 0 ? range->first : range->first - 1;
            if (first < next || first > lines.size()) return std::nullopt;
            for (; next < first; ++next) out += lines[next];
            last = 0;
            continue;
        }
        const char kind = line.empty() ? ' ' : line.front();
        const std::string_view text = line.empty() ? line : line.substr(1);
        if (kind == '\\') {
            if ((last == ' ' || last == '+') && out.ends_with('\n')) out.pop_back();
            continue;
        }
        if (kind == ' ' || kind == '-') {
            if (next >= lines.size()) return std::nullopt;
            ++next;
        }
        if (kind == ' ' || kind == '+') {
            out += text;
            out += '\n';
        } else if (kind != '-') {
            return std::nullopt;
        }
        last = kind;
    }
    for (; next < lines.size(); ++next) out += lines[next];
    return out;
}

std::string blob_id_of(std::string_view bytes) {
    git_oid id;
    check(git_odb_hash(&id, bytes.data(), bytes.size(), GIT_OBJECT_BLOB));
    return oid_hex(&id);
}

}  // namespace

bool patch_shows_judged_worktree(const std::string& repo_path, std::string_view patch) {
    const std::vector<PatchedFile> files = patched_files(patch);
    if (std::none_of(files.begin(), files.end(), [](const PatchedFile& f) { return !f.hunk_lines.empty(); }))
        return true;
    Repository repo = open_repo(repo_path);
    const std::string workdir = text_or_empty(git_repository_workdir(repo.get()));
    if (workdir.empty()) return false;
    // The names git prints carry a prefix ("b/", or one letter with diff.mnemonicPrefix) unless
    // diff.noprefix is set.
    int no_prefix = 0;
    {
        Config config;
        const int opened = git_repository_config_snapshot(out(config), repo.get());
        if (opened == 0 && git_config_get_bool(&no_prefix, config.get(), "diff.noprefix") != 0) no_prefix = 0;
        git_error_clear();
    }
    for (const PatchedFile& f : files) {
        if (f.binary || f.hunk_lines.empty() || f.shown.empty() || f.shown == "/dev/null") continue;
        std::string path = patch_path(f.shown);
        if (!no_prefix) {
            if (path.size() < 2 || path[1] != '/') return false;
            path.erase(0, 2);
        }
        const auto landed = worktree_entry(workdir, path);
        if (!landed) return false;
        // A submodule's commit is no text of the work tree's.
        if (landed->kind == confine::TargetKind::Directory) continue;
        std::string old;
        if (!f.old_id.empty() && f.old_id.find_first_not_of('0') != std::string::npos) {
            git_oid id;
            Blob blob;
            if (git_oid_fromstrn(&id, f.old_id.data(), f.old_id.size()) != 0 ||
                git_blob_lookup_prefix(out(blob), repo.get(), &id, f.old_id.size()) != 0) {
                git_error_clear();
                return false;
            }
            const char* data = static_cast<const char*>(git_blob_rawcontent(blob.get()));
            old.assign(data ? data : "", data ? static_cast<std::size_t>(git_blob_rawsize(blob.get())) : 0);
        }
        const std::optional<std::string> shown = new_side(old, f.hunk_lines);
        if (!shown) return false;
        if (f.link || landed->kind == confine::TargetKind::Link) {
            const auto text = landed->kind == confine::TargetKind::Link ? link_text(*landed) : std::nullopt;
            if (!text || *text != *shown) return false;
            continue;
        }
        auto fd = confine::open_judged_file(*landed);
        if (!fd) return false;
        auto bytes = files::read_to_end(fd->get());
        if (!bytes) return false;
        // Stored as git's diff stores what it compares: its filters (a driver's clean step too) run.
        RunOptions options;
        options.input = std::move(*bytes);
        const GitOutput stored = run_git(workdir, {"hash-object", "--stdin", "--path", path}, options);
        if (stored.exit_code != 0 || utf8::trim_white_space(stored.stdout) != blob_id_of(*shown)) return false;
    }
    return true;
}

DiffSide diff_side_from_bytes(std::string_view bytes) {
    bool binary = bytes.substr(0, kBinaryProbeBytes).find('\0') != std::string_view::npos;
    bool too_large = bytes.size() > kDiffSideMaxBytes;
    if (binary || too_large) return DiffSide{"", binary, too_large};
    return DiffSide{utf8::lossy(bytes), false, false};
}

std::string repo_file_diff(const std::string& repo_path, const std::string& file, bool staged, PathMatch match) {
    refuse_nul(file);
    Repository repo = open_repo(repo_path);
    git_diff_options opts = GIT_DIFF_OPTIONS_INIT;
    char* pathspec = const_cast<char*>(file.c_str());
    opts.pathspec.strings = &pathspec;
    opts.pathspec.count = 1;
    if (match == PathMatch::literal) opts.flags |= GIT_DIFF_DISABLE_PATHSPEC_MATCH;
    opts.context_lines = 3;

    Diff diff;
    Index index;
    if (staged) {
        // An unborn branch has no tree: the staged file then shows as wholly added.
        Tree head_tree;
        Reference head;
        if (git_repository_head(out(head), repo.get()) == 0) {
            Object peeled;
            if (git_reference_peel(out(peeled), head.get(), GIT_OBJECT_TREE) == 0)
                head_tree = take_as<Tree>(peeled);
        }
        check(git_repository_index(out(index), repo.get()));
        check(git_diff_tree_to_index(out(diff), repo.get(), head_tree.get(), index.get(), &opts));
    } else {
        // The index as git reads it (a file a sparse checkout left out that is there again is
        // compared); without a handle the library reads the repository's index itself.
        if (read_index_as_git(index, repo.get()) != 0) {
            index.reset();
            git_error_clear();
        }
        check(git_diff_index_to_workdir(out(diff), repo.get(), index.get(), &opts));
    }

    ContentLines lines;
    if (staged) {
        int rc = git_diff_print(diff.get(), GIT_DIFF_FORMAT_PATCH, keep_content_line, &lines);
        if (lines.failure) std::rethrow_exception(lines.failure);
        check(rc);
        return std::move(lines.text);
    }
    // The library chose the changed files; what each holds in the work tree is read through the
    // path gate.
    const std::string workdir = text_or_empty(git_repository_workdir(repo.get()));
    const size_t n = git_diff_num_deltas(diff.get());
    for (size_t i = 0; i < n; ++i) {
        std::string bytes;
        Blob old_blob;
        std::optional<Patch> ours =
            worktree_patch(repo.get(), workdir, git_diff_get_delta(diff.get(), i), opts, bytes, old_blob);
        Patch patch;
        if (ours) patch = std::move(*ours);
        else check(git_patch_from_diff(out(patch), diff.get(), i));
        if (!patch) continue;
        int rc = git_patch_print(patch.get(), keep_content_line, &lines);
        if (lines.failure) std::rethrow_exception(lines.failure);
        check(rc);
    }
    return std::move(lines.text);
}

std::vector<CommitFileChange> commit_changed_files(const std::string& repo_path, std::string_view revspec) {
    std::string revision = diff_revision_text(revspec);
    Repository repo = open_repo(repo_path);
    Diff diff = commit_first_parent_diff(repo.get(), revision);

    std::vector<CommitFileChange> changes;
    size_t n = git_diff_num_deltas(diff.get());
    changes.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const git_diff_delta* delta = git_diff_get_delta(diff.get(), i);
        std::string old_path = slash_path(delta->old_file.path);
        std::string new_path = slash_path(delta->new_file.path);

        CommitFileChange change;
        change.status = static_cast<ChangeStatus>(delta->status);
        if (delta->status == GIT_DELTA_DELETED || new_path.empty())
            change.path = old_path;
        else
            change.path = new_path;
        if (!old_path.empty() && old_path != change.path) change.old_path = old_path;

        Patch patch;
        check(git_patch_from_diff(out(patch), diff.get(), i));
        if (patch) {
            size_t additions = 0, deletions = 0;
            check(git_patch_line_stats(nullptr, &additions, &deletions, patch.get()));
            change.additions = static_cast<std::uint32_t>(std::min<size_t>(additions, UINT32_MAX));
            change.deletions = static_cast<std::uint32_t>(std::min<size_t>(deletions, UINT32_MAX));
            // The library makes a patch for binary files too (without lines); only the delta's
            // flag, known once the patch has loaded the content, tells them apart.
            const git_diff_delta* loaded = git_patch_get_delta(patch.get());
            change.binary = loaded && (loaded->flags & GIT_DIFF_FLAG_BINARY) != 0;
        } else {
            change.binary = true;
        }
        changes.push_back(std::move(change));
    }
    return changes;
}

std::string file_diff_at_commit_text(const std::string& repo_path, const std::string& file,
                                     std::string_view revspec) {
    std::string revision = diff_revision_text(revspec);
    Repository repo = open_repo(repo_path);
    Diff diff = commit_first_parent_diff(repo.get(), revision);
    std::string wanted = file;
    std::replace(wanted.begin(), wanted.end(), '\\', '/');

    size_t n = git_diff_num_deltas(diff.get());
    for (size_t i = 0; i < n; ++i) {
        const git_diff_delta* delta = git_diff_get_delta(diff.get(), i);
        if (slash_path(delta->old_file.path) != wanted && slash_path(delta->new_file.path) != wanted) continue;
        Patch patch;
        check(git_patch_from_diff(out(patch), diff.get(), i));
        if (!patch) return "";
        Buf buf;
        check(git_patch_to_buf(buf.get(), patch.get()));
        return utf8::lossy(buf.view());
    }
    return "";
}

std::string read_file_at_revision(const std::string& repo_path, const std::string& file, std::string_view revspec,
                                  std::optional<std::uint64_t> max_bytes) {
    refuse_nul(file);
    std::string revision = revision_text(revspec);
    Repository repo = open_repo(repo_path);
    Commit commit = resolve_commit(repo.get(), revision);
    Tree tree;
    check(git_commit_tree(out(tree), commit.get()));
    TreeEntry entry;
    check(git_tree_entry_bypath(out(entry), tree.get(), file.c_str()));
    if (max_bytes) {
        // The object database's header gives the size without inflating the blob.
        git_odb* odb = nullptr;
        check(git_repository_odb(&odb, repo.get()));
        std::size_t size = 0;
        git_object_t type = GIT_OBJECT_INVALID;
        const int rc = git_odb_read_header(&size, &type, odb, git_tree_entry_id(entry.get()));
        git_odb_free(odb);
        check(rc);
        if (size > *max_bytes) throw AppError::other(fmt::format("the file is larger than {} MiB", *max_bytes / (1024 * 1024)));
    }
    Blob blob;
    check(git_blob_lookup(out(blob), repo.get(), git_tree_entry_id(entry.get())));
    const char* data = static_cast<const char*>(git_blob_rawcontent(blob.get()));
    auto size = static_cast<size_t>(git_blob_rawsize(blob.get()));
    return utf8::lossy(std::string_view(data ? data : "", data ? size : 0));
}

std::optional<DiffSide> diff_side_at_head(const std::string& repo_path, const std::string& file) {
    Repository repo = open_repo(repo_path);
    if (file.find('\0') != std::string::npos) return std::nullopt;
    Reference head;
    if (git_repository_head(out(head), repo.get()) != 0) return std::nullopt;
    Object peeled;
    if (git_reference_peel(out(peeled), head.get(), GIT_OBJECT_TREE) != 0) return std::nullopt;
    const auto* tree = object_as<git_tree>(peeled.get());
    if (!tree) return std::nullopt;
    TreeEntry entry;
    if (git_tree_entry_bypath(out(entry), tree, file.c_str()) != 0) return std::nullopt;
    if (git_tree_entry_filemode(entry.get()) == GIT_FILEMODE_COMMIT) return submodule_side(git_tree_entry_id(entry.get()));
    if (git_tree_entry_type(entry.get()) != GIT_OBJECT_BLOB) return std::nullopt;
    return diff_side_from_blob(repo.get(), git_tree_entry_id(entry.get()));
}

std::optional<DiffSide> diff_side_in_index(const std::string& repo_path, const std::string& file) {
    Repository repo = open_repo(repo_path);
    Index index;
    check(git_repository_index(out(index), repo.get()));
    if (file.find('\0') != std::string::npos) return std::nullopt;
    const git_index_entry* entry = git_index_get_bypath(index.get(), file.c_str(), 0);
    if (!entry) return std::nullopt;
    if (entry->mode == GIT_FILEMODE_COMMIT) return submodule_side(&entry->id);
    return diff_side_from_blob(repo.get(), &entry->id);
}

namespace {

// The work-tree side; with `refuse_special`, what git cannot store standing there is refused.
std::optional<DiffSide> workdir_side(const std::string& repo_path, const std::string& file, bool refuse_special) {
    std::optional<confine::Landing> landed;
    try {
        landed = worktree_entry(repo_path, file);
    } catch (...) {
        return std::nullopt;  // memory exhaustion only
    }
    if (refuse_special && landed && landed->kind == confine::TargetKind::Other) not_a_regular_file(file);
    try {
        if (!landed) return std::nullopt;
        switch (landed->kind) {
        case confine::TargetKind::Directory: {
            // The nested repository read through the folder the walk held: opened by its name, a
            // folder swapped for a link meanwhile would show another repository's commit.
            // Opened from where the walk stood: a name swapped for a link since is refused.
            auto folder_fd = confine::open_judged_folder(*landed);
            if (!folder_fd) return std::nullopt;
            git_oid head;
            switch (nested_head_through(folder_fd->get(), head)) {
            case HeadRead::Found: return submodule_side(&head);
            case HeadRead::None: return std::nullopt;
            case HeadRead::Unusual: break;
            }
            // A shape left to the library, opened by its name: it counts only while that name is
            // still the folder the walk judged.
            const fs::path folder = landed->root / landed->resolved;
            auto side = nested_repository_side(folder);
            struct stat held {}, now {};
            if (!landed->target_dir.valid() || ::fstat(landed->target_dir.get(), &held) != 0 ||
                ::lstat(folder.c_str(), &now) != 0 || held.st_dev != now.st_dev || held.st_ino != now.st_ino)
                return std::nullopt;
            return side;
        }
        case confine::TargetKind::Link: {
            // Git records a link as its target text; following it would show another file.
            auto text = link_text(*landed);
            if (!text) return std::nullopt;
            return diff_side_from_bytes(*text);
        }
        case confine::TargetKind::File:
            return regular_file_side(*landed);
        default:
            return std::nullopt;
        }
    } catch (...) {
        // Only memory exhaustion can get here; the working-tree side reports nothing.
        return std::nullopt;
    }
}

}  // namespace

std::optional<DiffSide> diff_side_in_workdir(const std::string& repo_path, const std::string& file) {
    return workdir_side(repo_path, file, false);
}

std::optional<DiffSide> diff_side_in_workdir_shown(const std::string& repo_path, const std::string& file) {
    return workdir_side(repo_path, file, true);
}

namespace {

std::optional<std::string> blob_bytes(git_repository* repo, const git_oid* id) {
    Blob blob;
    if (git_blob_lookup(out(blob), repo, id) != 0) return std::nullopt;
    const char* data = static_cast<const char*>(git_blob_rawcontent(blob.get()));
    return std::string(data ? data : "", data ? static_cast<size_t>(git_blob_rawsize(blob.get())) : 0);
}

}  // namespace

std::optional<std::string> file_bytes_at_head(const std::string& repo_path, const std::string& file) {
    Repository repo = open_repo(repo_path);
    if (file.find('\0') != std::string::npos) return std::nullopt;
    Reference head;
    if (git_repository_head(out(head), repo.get()) != 0) return std::nullopt;
    Object peeled;
    if (git_reference_peel(out(peeled), head.get(), GIT_OBJECT_TREE) != 0) return std::nullopt;
    TreeEntry entry;
    const auto* tree = object_as<git_tree>(peeled.get());
    if (!tree || git_tree_entry_bypath(out(entry), tree, file.c_str()) != 0) return std::nullopt;
    if (git_tree_entry_type(entry.get()) != GIT_OBJECT_BLOB) return std::nullopt;
    return blob_bytes(repo.get(), git_tree_entry_id(entry.get()));
}

std::optional<std::string> file_bytes_in_index(const std::string& repo_path, const std::string& file) {
    Repository repo = open_repo(repo_path);
    Index index;
    check(git_repository_index(out(index), repo.get()));
    if (file.find('\0') != std::string::npos) return std::nullopt;
    const git_index_entry* entry = git_index_get_bypath(index.get(), file.c_str(), 0);
    if (!entry || entry->mode == GIT_FILEMODE_COMMIT) return std::nullopt;
    return blob_bytes(repo.get(), &entry->id);
}

std::optional<std::string> file_bytes_in_workdir(const std::string& repo_path, const std::string& file) {
    try {
        const auto landed = worktree_entry(repo_path, file);
        if (!landed) return std::nullopt;
        // Git records a link as its target text; following it would show another file.
        if (landed->kind == confine::TargetKind::Link) return link_text(*landed);
        // Through the held folder, without waiting should a FIFO stand at the name.
        auto fd = confine::open_judged_file(*landed);
        if (!fd) return std::nullopt;
        auto bytes = files::read_to_end(fd->get());
        if (!bytes) return std::nullopt;
        return std::string(std::move(*bytes));
    } catch (...) {
        return std::nullopt;  // memory exhaustion only
    }
}

}  // namespace qm::git
