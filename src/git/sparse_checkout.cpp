/*
 * Decides which paths a sparse checkout takes in, and which index entries count as left out of the
 * work tree. Pattern lines are parsed into a list that is searched from last to first; a path no
 * pattern decides takes the answer of its nearest decided parent folder, and folder answers are
 * cached. The index side works on skip-worktree bits: it clears them for files that are present,
 * or takes the working-tree changes of skipped files out of a status list. Which of these applies
 * depends on settings where the work tree's own configuration wins over the repository's.
 */
#include "git/sparse_checkout.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>
#include <optional>
#include <string_view>

#include "core/platform/files.hpp"

namespace qm::git {

namespace {

// A setting as git reads it for this work tree: `git sparse-checkout` writes its settings to the
// work tree's own configuration ("config.worktree", read when extensions.worktreeConfig is on),
// which the library (1.5) does not read; it wins over the repository's.
std::optional<bool> worktree_setting(git_repository* repo, const char* key) {
    // Gives none for a key that is not set or not a boolean, which is different from false: the
    // caller overrides one source with another only where the second has a value. A null config
    // gives none too, so a failed snapshot needs no branch of its own.
    auto setting = [](git_config* config, const char* key) -> std::optional<bool> {
        int value = 0;
        if (!config || git_config_get_bool(&value, config, key) != 0) {
            git_error_clear();
            return std::nullopt;
        }
        return value != 0;
    };
    Config config;
    // Two statements: the handle owns the snapshot only once the first one ends.
    const bool configured = git_repository_config_snapshot(out(config), repo) == 0;
    if (!configured) git_error_clear();
    std::optional<bool> on = setting(config.get(), key);
    // The switch itself is looked up in the repository's configuration, not in the file it turns
    // on.
    if (setting(config.get(), "extensions.worktreeConfig").value_or(false)) {
        const char* git_dir = git_repository_path(repo);
        // git_repository_path ends in "/", and for a linked work tree it is that tree's own git
        // folder, so the name is simply appended.
        const std::string own = std::string(git_dir ? git_dir : "") + "config.worktree";
        struct stat st {};
        Config worktree;
        if (git_dir && ::stat(own.c_str(), &st) == 0 && git_config_open_ondisk(out(worktree), own.c_str()) == 0) {
            // A false set here overrides a true from the repository; a key absent here leaves the
            // earlier value.
            if (const std::optional<bool> there = setting(worktree.get(), key)) on = there;
        }
        git_error_clear();
    }
    return on;
}

}  // namespace

// True where a skip-worktree bit on a file that is present should not count: sparse checkout is on
// and the configuration does not say that such files are to be expected.
bool clears_present_files(git_repository* repo) {
    return sparse_checkout_on(repo) && !worktree_setting(repo, "sparse.expectFilesOutsideOfPatterns").value_or(false);
}


namespace {

// The bytes that make a pattern a wildcard pattern.
bool glob_special(unsigned char c) { return c == '*' || c == '?' || c == '[' || c == '\\'; }

std::size_t literal_length(std::string_view p) {
    std::size_t n = 0;
    while (n < p.size() && !glob_special(static_cast<unsigned char>(p[n]))) ++n;
    return n;
}

// Taking unsigned char keeps bytes above 127 in the range std::tolower accepts; a plain char could
// be negative there.
unsigned char folded(unsigned char c, bool fold) { return fold ? static_cast<unsigned char>(std::tolower(c)) : c; }

// NoMatch lets an enclosing star try its next position. AbortAll says no later position can help,
// because the text ran out or a class is broken. AbortToStarStar says a star that may not cross
// "/" met one, so just a star that may cross it can go on.
enum class Wild { Match, NoMatch, AbortAll, AbortToStarStar };

// A bracket class at `p` (just after its "["), against `t`: whether it matches, and where the
// pattern goes on (npos for a class left open, which matches nothing).
bool class_matches(std::string_view pat, std::size_t& p, unsigned char t, bool fold, bool& open) {
    // On a normal return `p` stands on the closing "]", which the caller's loop step then passes.
    // When `open` is set the return value means nothing and the caller gives up the whole match.
    open = false;
    bool negated = false;
    if (p < pat.size() && (pat[p] == '!' || pat[p] == '^')) {
        negated = true;
        ++p;
    }
    bool matched = false;
    unsigned char prev = 0;
    // A "]" in first place is a member, not the end: "[]a]" matches "]" or "a". The same holds
    // after a negation mark, which is already skipped here.
    bool first = true;
    for (;;) {
        if (p >= pat.size()) {
            open = true;
            return false;
        }
        unsigned char c = static_cast<unsigned char>(pat[p]);
        if (c == ']' && !first) break;
        first = false;
        if (c == '\\') {
            if (++p >= pat.size()) {
                open = true;
                return false;
            }
            c = static_cast<unsigned char>(pat[p]);
            if (t == c) matched = true;
        } else if (c == '-' && prev && p + 1 < pat.size() && pat[p + 1] != ']') {
            // `prev` is the low end and the next byte the high one: in "[a-c]" the "-" is reached
            // with `prev` 'a' and `hi` 'c', so 'b' matches. A "-" in first place or just before
            // "]" misses this branch and stands for itself.
            ++p;
            unsigned char hi = static_cast<unsigned char>(pat[p]);
            if (hi == '\\') {
                if (++p >= pat.size()) {
                    open = true;
                    return false;
                }
                hi = static_cast<unsigned char>(pat[p]);
            }
            if (t <= hi && t >= prev) matched = true;
            if (fold && std::islower(t)) {
                const unsigned char up = static_cast<unsigned char>(std::toupper(t));
                if (up <= hi && up >= prev) matched = true;
            }
            c = 0;  // a range is no start of another
        } else if (c == '[' && p + 1 < pat.size() && pat[p + 1] == ':') {
            const std::size_t end = pat.find(":]", p + 2);
            if (end == std::string_view::npos) {
                // With no ":]" ahead the "[" is an ordinary member, and the bytes after it are
                // read as members in the next rounds.
                if (t == '[') matched = true;
            } else {
                const std::string_view name = pat.substr(p + 2, end - p - 2);
                const int ct = t;
                const bool is = name == "alnum"   ? std::isalnum(ct) != 0
                                : name == "alpha" ? std::isalpha(ct) != 0
                                : name == "blank" ? (t == ' ' || t == '\t')
                                : name == "cntrl" ? std::iscntrl(ct) != 0
                                : name == "digit" ? std::isdigit(ct) != 0
                                : name == "graph" ? std::isgraph(ct) != 0
                                : name == "lower" ? (std::islower(ct) != 0 || (fold && std::isupper(ct)))
                                : name == "print" ? std::isprint(ct) != 0
                                : name == "punct" ? std::ispunct(ct) != 0
                                : name == "space" ? std::isspace(ct) != 0
                                : name == "upper" ? (std::isupper(ct) != 0 || (fold && std::islower(ct)))
                                : name == "xdigit" ? std::isxdigit(ct) != 0
                                                   : false;
                // `is` is false both for an unknown name and for a known class that does not hold
                // the byte, so the name is checked on its own. A class added to one list has to be
                // added to the other.
                if (name != "alnum" && name != "alpha" && name != "blank" && name != "cntrl" && name != "digit" &&
                    name != "graph" && name != "lower" && name != "print" && name != "punct" && name != "space" &&
                    name != "upper" && name != "xdigit") {
                    open = true;  // a class git does not know matches nothing
                    return false;
                }
                if (is) matched = true;
                // Leaves `p` on the "]" of ":]", and the step below passes it. Clearing `c` keeps
                // a following "-" from taking the class as the low end of a range.
                p = end + 1;
                c = 0;
            }
        } else if (folded(t, fold) == folded(c, fold)) {
            matched = true;
        }
        prev = c;
        ++p;
    }
    return matched != negated;
}

// git's wildcard match: "*" and "?" never match a "/" when `pathname`, "**" between slashes
// matches any number of folders, "\\" takes the next byte as it is, "[...]" a class.
Wild wild(std::string_view pat, std::size_t p, std::string_view text, std::size_t t, bool pathname, bool fold) {
    // Each round matches one pattern item against one text byte, then steps both. Stars recurse on
    // the rest of the pattern with the same views and new positions, so the byte before a star can
    // still be looked at.
    for (; p < pat.size(); ++p, ++t) {
        // With the text used up, just a star can still match, by taking nothing. Any other item
        // ends the search for enclosing stars too, since their later positions leave even less
        // text.
        if (t >= text.size() && pat[p] != '*') return Wild::AbortAll;
        const unsigned char tc = t < text.size() ? static_cast<unsigned char>(text[t]) : 0;
        unsigned char pc = static_cast<unsigned char>(pat[p]);
        switch (pc) {
            case '\\':
                // A backslash at the end of the pattern has nothing to take literally, so it fails
                // the match.
                if (++p >= pat.size()) return Wild::NoMatch;
                pc = static_cast<unsigned char>(pat[p]);
                [[fallthrough]];
            default:
                if (folded(tc, fold) != folded(pc, fold)) return Wild::NoMatch;
                continue;
            case '?':
                if (pathname && tc == '/') return Wild::NoMatch;
                continue;
            case '[': {
                if (pathname && tc == '/') return Wild::NoMatch;
                ++p;
                bool open = false;
                const bool m = class_matches(pat, p, tc, fold, open);
                if (open) return Wild::AbortAll;
                if (!m) return Wild::NoMatch;
                continue;
            }
            case '*': {
                // Whether this star may run over a "/".
                bool match_slash;
                if (p + 1 < pat.size() && pat[p + 1] == '*') {
                    const std::size_t start = p;
                    while (p + 1 < pat.size() && pat[p + 1] == '*') ++p;
                    ++p;  // past the stars
                    const bool after_slash = start == 0 || pat[start - 1] == '/';
                    const bool before_slash =
                        p >= pat.size() || pat[p] == '/' || (pat[p] == '\\' && p + 1 < pat.size() && pat[p + 1] == '/');
                    if (after_slash && before_slash) {
                        if (p < pat.size() && pat[p] == '/' && wild(pat, p + 1, text, t, pathname, fold) == Wild::Match)
                            return Wild::Match;
                        match_slash = true;
                    } else {
                        match_slash = !pathname;
                    }
                } else {
                    ++p;
                    match_slash = !pathname;
                }
                if (p >= pat.size()) {
                    // A star at the end takes the rest of the text, but a single one fails if a
                    // "/" is left: "*" matches "a.c" and not "src/a.c" under `pathname`.
                    if (!match_slash && text.find('/', t) != std::string_view::npos) return Wild::NoMatch;
                    return Wild::Match;
                }
                if (!match_slash && pat[p] == '/') {
                    const std::size_t slash = text.find('/', t);
                    if (slash == std::string_view::npos) return Wild::NoMatch;
                    t = slash;
                    break;  // the slash is taken by the loop's step
                }
                // Tries the rest of the pattern at each position from here, the first being the
                // star that takes nothing.
                for (;; ++t) {
                    if (t >= text.size()) break;
                    const Wild m = wild(pat, p, text, t, pathname, fold);
                    if (m != Wild::NoMatch) {
                        // A match or AbortAll is final. AbortToStarStar comes from a star further
                        // on; a star that may cross "/" ignores it and moves on, while any other
                        // hands it up.
                        if (!match_slash || m != Wild::AbortToStarStar) return m;
                    } else if (!match_slash && text[t] == '/') {
                        return Wild::AbortToStarStar;
                    }
                }
                return Wild::AbortAll;
            }
        }
    }
    // The match covers the whole text: bytes left over after the pattern ends are a failure.
    return t >= text.size() ? Wild::Match : Wild::NoMatch;
}

bool wild_match(std::string_view pat, std::string_view text, bool pathname, bool fold) {
    return wild(pat, 0, text, 0, pathname, fold) == Wild::Match;
}

bool same_bytes(std::string_view a, std::string_view b, bool fold) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (folded(static_cast<unsigned char>(a[i]), fold) != folded(static_cast<unsigned char>(b[i]), fold)) return false;
    return true;
}

// Trailing spaces go unless a backslash keeps them.
std::string_view trimmed_line(std::string_view line) {
    std::size_t end = line.size();
    while (end > 0 && line[end - 1] == ' ') {
        // An odd run of backslashes before the space escapes it, so it stays. An even run is made
        // of escaped backslashes, and the space goes.
        std::size_t backslashes = 0;
        for (std::size_t i = end - 1; i > 0 && line[i - 1] == '\\'; --i) ++backslashes;
        if (backslashes % 2 == 1) break;
        --end;
    }
    return line.substr(0, end);
}

// Reads the configuration as the library sees it, without the work tree's own file that
// worktree_setting adds. A missing or malformed value counts as false.
bool config_true(git_repository* repo, const char* key) {
    Config config;
    int value = 0;
    // Two statements: the handle owns the snapshot only once the first one ends.
    const bool configured = git_repository_config_snapshot(out(config), repo) == 0;
    if (!configured || git_config_get_bool(&value, config.get(), key) != 0) value = 0;
    git_error_clear();
    return value != 0;
}

}  // namespace

SparsePatterns SparsePatterns::parse(std::string_view text, bool ignore_case) {
    SparsePatterns sp;
    sp.ignore_case_ = ignore_case;
    // A UTF-8 byte order mark would otherwise become part of the first pattern.
    if (text.starts_with("\xef\xbb\xbf")) text.remove_prefix(3);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();  // a last line without its newline
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Done before the test for an empty line, so a blank line with a CRLF ending is skipped as
        // well.
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        line = trimmed_line(line);
        Pattern pat;
        if (line.starts_with('!')) {
            pat.negative = true;
            line.remove_prefix(1);
        }
        if (line.ends_with('/')) {
            pat.folder_only = true;
            line.remove_suffix(1);
        }
        // Judged after the closing "/" is gone and with a leading one still there: "docs/" has no
        // slash and matches a folder of that name at any depth, while "/docs/" keeps its first
        // slash and is tied to the top.
        pat.no_slash = line.find('/') == std::string_view::npos;
        pat.literal = literal_length(line);
        pat.text = std::string(line);
        // A lone "!" is dropped here. A lone "/" stays with an empty text; it has no slash and a
        // literal length of 0, so match compares it as plain bytes and never asks for its first
        // byte.
        if (pat.text.empty() && !pat.folder_only) continue;
        sp.patterns_.push_back(std::move(pat));
    }
    return sp;
}

// None means there are no patterns to apply: sparse checkout is off, or the pattern file cannot be
// read. An empty file is different: it gives a list that takes in nothing.
std::optional<SparsePatterns> SparsePatterns::of(git_repository* repo) {
    if (!sparse_checkout_on(repo)) return std::nullopt;
    const char* git_dir = git_repository_path(repo);
    if (!git_dir) return std::nullopt;
    auto text = files::read_file(std::string(git_dir) + "info/sparse-checkout");
    if (!text) return std::nullopt;
    return parse(*text, config_true(repo, "core.ignorecase"));
}

SparsePatterns::Answer SparsePatterns::match(std::string_view path, bool is_folder) const {
    const std::size_t slash = path.rfind('/');
    const std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
    for (auto it = patterns_.rbegin(); it != patterns_.rend(); ++it) {
        const Pattern& pat = *it;
        if (pat.folder_only && !is_folder) continue;
        std::string_view pattern = pat.text;
        bool hit;
        if (pat.no_slash) {
            if (pat.literal == pattern.size()) {
                hit = same_bytes(pattern, base, ignore_case_);
            } else if (pattern.front() == '*' && literal_length(pattern.substr(1)) == pattern.size() - 1) {
                // A star followed by plain text is a comparison of endings: "*.txt" compares the
                // last 4 bytes of the name, without running the matcher.
                hit = pattern.size() - 1 <= base.size() &&
                      same_bytes(pattern.substr(1), base.substr(base.size() - (pattern.size() - 1)), ignore_case_);
            } else {
                // `base` holds no "/", so whether stars may cross one makes no difference here.
                hit = wild_match(pattern, base, false, ignore_case_);
            }
        } else {
            std::size_t literal = pat.literal;
            if (pattern.front() == '/') {
                pattern.remove_prefix(1);
                literal = literal > 0 ? literal - 1 : 0;
            }
            std::string_view name = path;
            hit = true;
            if (literal > 0) {
                if (literal > name.size() || !same_bytes(pattern.substr(0, literal), name.substr(0, literal), ignore_case_)) {
                    hit = false;
                } else {
                    pattern.remove_prefix(literal);
                    name.remove_prefix(literal);
                    if (pattern.empty() && name.empty()) {
                        return pat.negative ? Answer::Outside : Answer::Inside;
                    }
                }
            }
            // Matches what is left after the literal part. For "/src" against "src/a" the pattern
            // is empty and "/a" remains, so there is no hit: files below a matched folder get
            // their answer through folder_answer.
            if (hit) hit = wild_match(pattern, name, true, ignore_case_);
        }
        if (hit) return pat.negative ? Answer::Outside : Answer::Inside;
    }
    return Answer::Undecided;
}

// Works up to the top folder, which is Outside, so the result is never Undecided. A folder's own
// match wins over its parent's answer. Although const, this fills `folders_`, so calls on one
// object from several threads need a lock.
SparsePatterns::Answer SparsePatterns::folder_answer(std::string_view folder) const {
    if (folder.empty()) return Answer::Outside;  // what no pattern takes in stays out
    if (auto it = folders_.find(std::string(folder)); it != folders_.end()) return it->second;
    const std::size_t slash = folder.rfind('/');
    const Answer above = folder_answer(slash == std::string_view::npos ? std::string_view() : folder.substr(0, slash));
    Answer own = match(folder, true);
    if (own == Answer::Undecided) own = above;
    folders_.emplace(std::string(folder), own);
    return own;
}

bool SparsePatterns::includes(std::string_view path, bool is_submodule) const {
    const std::size_t slash = path.rfind('/');
    // A submodule is matched as a folder, so a pattern such as "vendor/" can take it in.
    Answer answer = match(path, is_submodule);
    if (answer == Answer::Undecided)
        answer = folder_answer(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash));
    return answer == Answer::Inside;
}

bool sparse_checkout_on(git_repository* repo) {
    return worktree_setting(repo, "core.sparseCheckout").value_or(false);
}

bool sparse_index_on(git_repository* repo) { return worktree_setting(repo, "index.sparse").value_or(false); }

// Clears the skip-worktree bit on entries whose file is present, where clears_present_files says
// so. This changes the index in memory and writes nothing to disk.
void unskip_present_files(git_repository* repo, git_index* index) {
    const char* workdir = git_repository_workdir(repo);
    if (!workdir || !index) return;
    const std::string root = workdir;
    std::optional<bool> clears;  // the configuration is read only where some entry has the bit
    std::string missing;         // a folder found missing, with its "/": nothing below it is there
    const size_t n = git_index_entrycount(index);
    for (size_t i = 0; i < n; ++i) {
        const git_index_entry* entry = git_index_get_byindex(index, i);
        if (!entry || !entry->path || !(entry->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE)) continue;
        if (!clears) clears = clears_present_files(repo);
        // The setting holds for the whole repository, so the first marked entry settles it for the
        // rest.
        if (!*clears) return;
        const std::string_view path = entry->path;
        // The index is sorted by path, so what lies below one folder comes together and one
        // remembered prefix is enough. Its closing "/" keeps "src/" from covering "src2/a".
        if (!missing.empty() && path.starts_with(missing)) continue;
        struct stat st {};
        // lstat does not follow links, so a symbolic link whose target is gone still counts as
        // present.
        if (::lstat((root + entry->path).c_str(), &st) != 0) {
            // Most left-out files are in left-out folders: one look tells for all of a folder's.
            const size_t slash = path.rfind('/');
            if (slash != std::string_view::npos) {
                std::string folder = root;
                folder.append(path.substr(0, slash));
                if (::lstat(folder.c_str(), &st) != 0) missing = std::string(path.substr(0, slash + 1));
            }
            continue;
        }
        // The bit is the entry's alone (no part of the index's order or of any key), so it is
        // cleared where the index keeps it, as git clears it in memory; an index written later
        // from this one has the bit cleared, as git writes it. git_index_add would copy the entry
        // instead, but it refuses one whose blob a partial clone has not fetched, which is just
        // where the left-out files' blobs are missing.
        const_cast<git_index_entry*>(entry)->flags_extended &= static_cast<uint16_t>(~GIT_INDEX_ENTRY_SKIP_WORKTREE);
    }
}

// The bits are cleared after the read because reading the file again brings them back. The read is
// not forced, so an index unchanged on disk is not loaded again. A nonzero return is libgit2's
// code, with its error left for the caller.
int read_index_as_git(Index& index, git_repository* repo) {
    if (const int rc = git_repository_index(out(index), repo); rc != 0) return rc;
    if (const int rc = git_index_read(index.get(), false); rc != 0) return rc;
    unskip_present_files(repo, index.get());
    return 0;
}

// With `sparse` false the bit alone decides; with it true the file must be missing too. `workdir`
// has to end in "/", since the path is appended directly. Only stage 0 is looked up, so a
// conflicted path is never skipped.
bool worktree_skipped(git_index* index, const char* path, const std::string& workdir, bool sparse) {
    const git_index_entry* entry = git_index_get_bypath(index, path, 0);
    if (!entry || !(entry->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE)) return false;
    if (!sparse) return true;
    struct stat st {};
    return ::lstat((workdir + path).c_str(), &st) != 0;
}

// Edits `entries` in place. Deltas made here live in `made`, which must outlive the entries that
// point into it; a deque keeps its elements in place as more are added at the end, where a vector
// could move them.
void leave_out_skipped_worktree(git_repository* repo, std::vector<git_status_entry>& entries,
                                std::deque<git_diff_delta>& made) {
    // Most lists hold no working-tree change at all: no index is looked at then.
    constexpr unsigned kWorktree = GIT_STATUS_WT_MODIFIED | GIT_STATUS_WT_DELETED | GIT_STATUS_WT_TYPECHANGE |
                                   GIT_STATUS_WT_RENAMED | GIT_STATUS_WT_UNREADABLE;
    const bool any = std::any_of(entries.begin(), entries.end(), [](const git_status_entry& e) {
        return (e.status & kWorktree) && e.index_to_workdir && e.index_to_workdir->old_file.path;
    });
    const char* workdir = git_repository_workdir(repo);
    if (!any || !workdir) return;
    Index index;
    // Without an index nothing can be told to be skipped, so the list stays as it was.
    if (git_repository_index(out(index), repo) != 0) {
        git_error_clear();
        return;
    }
    auto marked = [&](const git_status_entry& e) {
        if (!(e.status & kWorktree) || !e.index_to_workdir || !e.index_to_workdir->old_file.path) return false;
        const git_index_entry* entry = git_index_get_bypath(index.get(), e.index_to_workdir->old_file.path, 0);
        return entry && (entry->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE);
    };
    // The configuration is read only where some changed entry has the bit.
    if (std::none_of(entries.begin(), entries.end(), marked)) return;
    const bool sparse = clears_present_files(repo);
    const std::string root = workdir;
    std::erase_if(entries, [&](git_status_entry& e) {
        if (!marked(e)) return false;
        // A rename's source is an index entry too; a missing skip-worktree file is no source.
        if (!worktree_skipped(index.get(), e.index_to_workdir->old_file.path, root, sparse)) return false;
        if (e.status & GIT_STATUS_WT_RENAMED) {
            // What was paired with the missing file is a new file of its own.
            git_diff_delta& untracked = made.emplace_back(*e.index_to_workdir);
            untracked.status = GIT_DELTA_UNTRACKED;
            untracked.similarity = 0;
            // Both sides now name the file that is present, and the old id is zeroed because the
            // index holds no entry for it. The work is done on a copy, as the delta in the status
            // list is not ours to change.
            untracked.old_file = untracked.new_file;
            untracked.old_file.id = git_oid{};
            // Staged bits stay: an entry both modified in the index and renamed in the work tree
            // becomes modified in the index and new in the work tree.
            e.status = static_cast<git_status_t>((e.status & ~kWorktree) | GIT_STATUS_WT_NEW);
            e.index_to_workdir = &untracked;
            return false;
        }
        e.status = static_cast<git_status_t>(e.status & ~kWorktree);
        e.index_to_workdir = nullptr;
        // Dropped only when nothing staged is left: a lone work-tree deletion goes, while one that
        // is also modified in the index stays with that change alone.
        return e.status == GIT_STATUS_CURRENT;
    });
}

}  // namespace qm::git
