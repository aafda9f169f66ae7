/*
 * Surveys how a repository uses LFS, and builds argument lists for `git lfs` runs without starting
 * them. lfs_status_scan first looks for signs of use in the attributes file, the object store and
 * the pre-push hook, then sums the store, then walks HEAD's tree, filling one LfsStatus as it
 * goes, so an early return hands back what was gathered so far. The walk's visitor shares a Tally
 * with the scan, which turns it into the sorted extension list only after the walk has ended. The
 * argument builders refuse bad values by throwing, while the scan turns its failures into a
 * smaller result.
 */
#include "git/lfs_status.hpp"

#include <fcntl.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <system_error>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "git/libgit2.hpp"
#include "core/platform/files.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"

namespace qm::git {
namespace {
namespace fs = std::filesystem;

using Odb = Handle<git_odb, &git_odb_free>;

constexpr std::string_view kPointerVersionLine = "version https://git-lfs.github.com/spec/v1";

bool is_blank(std::string_view text) { return utf8::trim_white_space(text).empty(); }

// A value with no "--" before it would be read as an option.
void refuse_option_like(const std::string& value, std::string_view key) {
    if (!value.empty() && value.front() == '-') throw AppError::invalid(fmt::format("the {} cannot start with -", key));
}

// The reference the caller named, or `fallback` when it named none.
std::string ref_or(const std::optional<std::string>& ref_spec, const char* fallback) {
    if (!ref_spec || is_blank(*ref_spec)) return fallback;
    refuse_option_like(*ref_spec, "ref_spec");
    return *ref_spec;
}

// `verb` serves both as the `git lfs` subcommand and as the first word of the blank-pattern error.
std::vector<std::string> pattern_args(const char* verb, const std::string& pattern) {
    if (is_blank(pattern)) throw AppError::invalid(std::string(verb) + " pattern is empty");
    refuse_option_like(pattern, "pattern");
    return {"lfs", verb, pattern};
}

// Lines split at "\n", a "\r" before it dropped, no empty piece after a final "\n".
std::vector<std::string_view> split_lines(std::string_view text) {
    // The pieces are views into `text`, so the caller keeps that text alive while it uses them.
    // Empty lines in the middle are kept: "a\r\n\nb" gives "a", "" and "b".
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return lines;
}

// The first run of non-white-space characters.
std::string_view first_word(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        size_t ws = utf8::white_space_at(text, i);
        if (ws == 0) break;
        i += ws;
    }
    size_t end = i;
    while (end < text.size() && utf8::white_space_at(text, end) == 0) {
        auto cp = utf8::decode_at(text, end);
        // A byte that does not decode counts as one character, so the loop moves forward on
        // malformed text too.
        end += cp ? cp->length : 1;
    }
    return text.substr(i, end - i);
}

// A regular file's text (links followed); a FIFO or a device in the work tree is unreadable here,
// never waited on.
std::optional<std::string> read_utf8_file(const fs::path& path) {
    auto text = files::read_file(path);
    if (!text || !utf8::is_valid(*text)) return std::nullopt;
    return std::move(*text);
}

std::vector<std::string> gitattributes_patterns(const fs::path& workdir) {
    std::vector<std::string> patterns;
    // As git reads a work tree's attributes: a link standing at the name is not followed.
    auto text = files::read_file(workdir / ".gitattributes", O_NOFOLLOW);
    // Text that is not UTF-8 is turned into a failed read, so the one test below covers both cases
    // and the survey goes on with no patterns.
    if (text && !utf8::is_valid(*text)) text = std::unexpected(EILSEQ);
    if (!text) return patterns;
    for (std::string_view raw : split_lines(*text)) {
        std::string_view line = utf8::trim_white_space(raw);
        if (line.empty() || line.front() == '#') continue;
        if (line.find("filter=lfs") == std::string_view::npos) continue;
        // Copied out of the view, because the file's text goes away when this function returns.
        // For "*.psd filter=lfs -text" the word is "*.psd".
        std::string word(first_word(line));
        if (std::find(patterns.begin(), patterns.end(), word) == patterns.end()) patterns.push_back(std::move(word));
    }
    return patterns;
}

bool is_dir(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool path_exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

bool hook_calls_lfs(const fs::path& git_dir) {
    auto text = read_utf8_file(git_dir / "hooks" / "pre-push");
    return text && (text->find("git lfs pre-push") != std::string::npos || text->find("lfs hook") != std::string::npos);
}

// Adds to the counters in `status` without resetting them. The calls report through error codes
// instead of throwing, so a walk that fails midway keeps what it had counted.
void count_store(const fs::path& store, LfsStatus& status) {
    if (!is_dir(store)) return;
    std::error_code ec;
    fs::recursive_directory_iterator it(store, fs::directory_options::skip_permission_denied, ec);
    if (ec) return;
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::error_code entry_ec;
        // The entry's own status, not its target's: a symbolic link in the store is not counted,
        // even when it leads to a regular file.
        auto st = it->symlink_status(entry_ec);
        if (entry_ec || !fs::is_regular_file(st)) continue;
        auto size = it->file_size(entry_ec);
        // A file whose size cannot be read, for instance one removed since the status call, is
        // left out of both counters, so they describe the same set of files.
        if (entry_ec) continue;
        ++status.object_count;
        status.total_size_bytes += size;
    }
}

// What the tree walk shares with the scan.
struct Tally {
    // Both handles are borrowed: lfs_status_scan owns them and keeps them open for the whole walk.
    git_repository* repo = nullptr;
    git_odb* odb = nullptr;
    fs::path store;
    std::uint64_t blobs = 0;
    bool stopped = false;  // the blob cap was reached
    // Ordered by key, which later settles the order of extensions with equal sizes.
    std::map<std::string, LfsExtStat> extensions;
    std::uint64_t missing = 0;
};

// The tree walk's visitor: tallies the pointer files of HEAD's tree.
int lfs_pointer_tally(const char*, const git_tree_entry* entry, void* payload) {
    auto* t = static_cast<Tally*>(payload);
    // A negative return ends git_tree_walk and 0 goes on to the next entry. `stopped` lets the
    // scan tell an ending at the cap from a failure of the library, as both come back negative.
    if (t->stopped) return -1;
    if (git_tree_entry_type(entry) != GIT_OBJECT_BLOB) return 0;
    // Counted before any other test, so skipped blobs use up the cap too. With a cap of 49999, the
    // 49999th blob is still examined and the 50000th ends the walk; a tree of exactly 49999 blobs
    // finishes normally.
    if (++t->blobs > kLfsScanBlobCap) {
        t->stopped = true;
        return -1;
    }
    auto name = utf8_text(git_tree_entry_name(entry));
    if (!name) return 0;
    const git_oid* id = git_tree_entry_id(entry);
    // The size comes from the object header, so a large file's content is never loaded.
    size_t size = 0;
    git_object_t type = GIT_OBJECT_INVALID;
    if (git_odb_read_header(&size, &type, t->odb, id) < 0) {
        // An object that cannot be read costs only its own entry; the library's error is cleared
        // so that it does not linger for later code on this thread.
        git_error_clear();
        return 0;
    }
    if (size > kLfsPointerMaxBytes) return 0;
    Blob blob;
    if (git_blob_lookup(out(blob), t->repo, id) < 0) {
        git_error_clear();
        return 0;
    }
    const char* data = static_cast<const char*>(git_blob_rawcontent(blob.get()));
    auto length = static_cast<size_t>(git_blob_rawsize(blob.get()));
    auto pointer = is_lfs_pointer(std::string_view(data ? data : "", data ? length : 0));
    if (!pointer) return 0;
    std::string key = lfs_extension_key(*name);
    LfsExtStat& stat = t->extensions[key];
    stat.ext = key;
    ++stat.count;
    // The size the pointer states, not that of the small blob holding it: a 130-byte pointer
    // saying "size 5000000" adds 5000000. The tally is per path, so the same pointer under two
    // names counts twice, here and in `missing`.
    stat.size_bytes += pointer->size;
    if (!path_exists(lfs_object_path(t->store, pointer->oid))) ++t->missing;
    return 0;
}

std::optional<std::uint64_t> parse_size(std::string_view text) {
    // std::from_chars accepts no plus sign, so one is dropped first: "+12" gives 12, while "++12"
    // gives nothing.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be digits that fit in 64 bits: "12 kB" stops short of the end, "-1" does
    // not parse as unsigned, and a larger number reports out of range.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A prefix of `text` of up to `n` bytes that does not split a character; nothing when the cut
// would fall inside one or the text is too short.
std::string_view char_slice(std::string_view text, size_t from, size_t to) {
    // Callers pass `from` no greater than `to`, so this one test keeps both positions inside the
    // text.
    if (to > text.size()) return {};
    auto boundary = [&](size_t i) {
        // A UTF-8 continuation byte has the form 10xxxxxx, so a cut in front of one would split a
        // character. The end of the text is tested first, since there is no byte to read there.
        return i == 0 || i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    };
    if (!boundary(from) || !boundary(to)) return {};
    return text.substr(from, to - from);
}

}  // namespace

std::optional<LfsPointer> is_lfs_pointer(std::string_view blob) {
    if (blob.size() < kPointerVersionLine.size() || blob.substr(0, kPointerVersionLine.size()) != kPointerVersionLine)
        return std::nullopt;
    if (!utf8::is_valid(blob)) return std::nullopt;
    std::optional<std::string> oid;
    std::optional<std::optional<std::uint64_t>> size;  // the last size line's value, valid or not
    for (std::string_view line : split_lines(blob)) {
        if (line.size() >= 11 && line.starts_with("oid sha256:")) {
            oid = std::string(utf8::trim_white_space(line.substr(11)));
        } else if (line.size() >= 5 && line.starts_with("size ")) {
            // A line that does not parse still sets the outer optional, with an empty value
            // inside, and so replaces an earlier good one: "size 12" followed by "size x" makes
            // the blob no pointer.
            size = parse_size(utf8::trim_white_space(line.substr(5)));
        }
    }
    if (!oid || !size || !*size) return std::nullopt;
    return LfsPointer{std::move(*oid), **size};
}

std::string lfs_extension_key(std::string_view name) {
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == name.size()) return "(no ext)";
    return utf8::to_lower(name.substr(dot));
}

fs::path lfs_object_path(const fs::path& store, std::string_view oid) {
    // The oid "abcd12" is looked for at store/ab/cd/abcd12. An empty part adds no folder level, so
    // "ab" gives store/ab/ab.
    return store / std::string(char_slice(oid, 0, 2)) / std::string(char_slice(oid, 2, 4)) / std::string(oid);
}

std::string validate_lfs_patterns(const std::vector<std::string>& patterns) {
    // Views into the caller's strings, valid because `patterns` outlives this call. For example "
    // *.psd ", "" and "*.zip" become "*.psd,*.zip".
    std::vector<std::string_view> kept;
    for (const auto& p : patterns) {
        std::string_view trimmed = utf8::trim_white_space(p);
        if (!trimmed.empty()) kept.push_back(trimmed);
    }
    if (kept.empty()) throw AppError::invalid("no patterns provided");
    for (std::string_view p : kept) {
        // The comma separates patterns in the joined value, so one inside a pattern would turn it
        // into two.
        if (p.find(',') != std::string_view::npos)
            throw AppError::invalid(fmt::format("pattern '{}' contains a comma; pass patterns separately", p));
    }
    return fmt::format("{}", fmt::join(kept, ","));
}

LfsStatus lfs_status_scan(const std::string& path) {
    LfsStatus status;
    // Declared before the other library handles, so it is destroyed last and the tree and object
    // database are released while the repository is still open.
    Repository repo;
    try {
        repo = open_repo(path);
    } catch (const AppError&) {
        return status;
    }
    const char* workdir = git_repository_workdir(repo.get());
    if (!workdir) return status;
    const fs::path git_dir = git_repository_path(repo.get());
    const fs::path store = git_dir / "lfs" / "objects";

    std::vector<std::string> patterns = gitattributes_patterns(workdir);
    // The hook file is read only when neither patterns nor a store were found, as either one
    // already settles the answer.
    if (patterns.empty() && !is_dir(store) && !hook_calls_lfs(git_dir)) return status;
    status.enabled = true;
    status.patterns = std::move(patterns);
    count_store(store, status);

    Object head_tree;
    // The suffix peels HEAD's commit to its tree. This fails when HEAD has no commit yet, and the
    // patterns and store totals found above are still returned.
    if (git_revparse_single(out(head_tree), repo.get(), "HEAD^{tree}") < 0) {
        git_error_clear();
        return status;
    }
    Odb odb;
    if (git_repository_odb(out(odb), repo.get()) < 0) {
        git_error_clear();
        return status;
    }
    Tally tally{repo.get(), odb.get(), store};
    git_tree* tree = object_as<git_tree>(head_tree.get());
    if (!tree) return status;
    int rc = git_tree_walk(tree, GIT_TREEWALK_PRE, &lfs_pointer_tally, &tally);
    // `rc` already holds the outcome, so the library's error can be cleared for success, cap and
    // failure alike.
    git_error_clear();
    // A walk that ended at the blob cap still reports what it counted up to the cap; only a
    // failure of the library itself drops the tallies.
    if (rc < 0 && !tally.stopped) return status;

    status.missing_objects = tally.missing;
    std::vector<LfsExtStat> stats;
    stats.reserve(tally.extensions.size());
    for (auto& [key, stat] : tally.extensions) stats.push_back(std::move(stat));
    // The sort is stable and its input comes in key order, so equal sizes stay alphabetical:
    // ".png" and ".psd" at 100 bytes each keep that order. This makes the cut to the top five the
    // same on each run.
    std::stable_sort(stats.begin(), stats.end(),
                     [](const LfsExtStat& a, const LfsExtStat& b) { return a.size_bytes > b.size_bytes; });
    // Guarded because resize would otherwise pad a shorter list with empty entries.
    if (stats.size() > kLfsTopExtensions) stats.resize(kLfsTopExtensions);
    status.top_extensions = std::move(stats);
    return status;
}

std::vector<std::string> lfs_track_args(const std::string& pattern) { return pattern_args("track", pattern); }

std::vector<std::string> lfs_untrack_args(const std::string& pattern) { return pattern_args("untrack", pattern); }

std::vector<std::string> lfs_fetch_args(const std::optional<std::string>& ref_spec) {
    return {"lfs", "fetch", ref_or(ref_spec, "origin")};
}

std::vector<std::string> lfs_prune_args(bool dry_run) {
    std::vector<std::string> args{"lfs", "prune"};
    if (dry_run) args.push_back("--dry-run");
    return args;
}

std::vector<std::string> lfs_migrate_args(const std::string& mode, const std::vector<std::string>& patterns,
                                          const std::optional<std::string>& ref_spec) {
    // The patterns travel inside the one --include= argument, so none of them can be taken for
    // an option; only the reference stands on its own.
    std::string include = "--include=" + git::validate_lfs_patterns(patterns);
    // Checked after the patterns, so when both are bad the caller is told about the patterns.
    std::string ref = ref_or(ref_spec, "HEAD");
    return {"lfs", "migrate", mode, std::move(include), std::move(ref)};
}

}  // namespace qm::git
