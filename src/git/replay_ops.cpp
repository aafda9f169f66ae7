#include "git/replay_ops.hpp"
#include "git/ref_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <utility>
#include <variant>
#include <string_view>

#include <git2/sys/index.h>

#include "core/error/app_error.hpp"
#include "core/platform/confine.hpp"
#include "core/platform/files.hpp"
#include "core/platform/process.hpp"
#include "core/platform/utf8.hpp"
#include "git/branch_switch.hpp"
#include "git/conflict_labels.hpp"
#include "git/filter_drivers.hpp"
#include "git/index_lock.hpp"
#include "git/locked_index.hpp"
#include "git/merge_landing.hpp"
#include "git/replay_stop.hpp"
#include "git/rerere.hpp"
#include "git/sparse_checkout.hpp"
#include "git/submodule.hpp"
#include "git/stash.hpp"
#include "git/tree_move.hpp"
#include "git/worktree_writer.hpp"

namespace qm::git {
namespace {

using ConfigIterator = Handle<git_config_iterator, &git_config_iterator_free>;

// The operation is left to git's own command; nothing was written.
struct ToGit {};

std::string trimmed(const std::string& text) { return std::string(utf8::trim_white_space(text)); }

GitOutput answer(const std::string& label, int code, std::string out, std::string err) {
    GitOutput o;
    o.stdout = std::move(out);
    o.stderr = std::move(err);
    o.exit_code = code;
    o.command = label;
    return o;
}

// A `git` child whose one-line answer is needed; none when it fails.
std::optional<std::string> git_line(const std::string& workdir, const std::vector<std::string>& args,
                                    const RunOptions& options = {}) {
    const GitOutput run = run_git(workdir, args, options);
    if (run.exit_code != 0) return std::nullopt;
    return trimmed(run.stdout);
}

bool operation_in_progress(git_repository* repo) {
    const std::string dir = git_repository_path(repo);
    for (const char* name : {"MERGE_HEAD", "CHERRY_PICK_HEAD", "REVERT_HEAD", "sequencer", "rebase-merge", "rebase-apply"}) {
        struct stat st {};
        if (::lstat((dir + name).c_str(), &st) == 0) return true;
    }
    return false;
}

// Whether the repository's index holds a skip-worktree bit (true where it cannot be read).
bool index_holds_skip_bits(git_repository* repo) {
    Index index;
    if (git_repository_index(out(index), repo) != 0) {
        git_error_clear();
        return true;
    }
    const std::size_t n = git_index_entrycount(index.get());
    for (std::size_t i = 0; i < n; ++i) {
        const git_index_entry* e = git_index_get_byindex(index.get(), i);
        if (e && (e->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE)) return true;
    }
    return false;
}

// Configuration under which git's command does more than, or other than, what is built here.
// With `sparse_ok`, a sparse checkout is not such: the caller lands only what the work tree's
// writer applies the patterns to as git does; switched on without its patterns file git applies
// none, which shows only where the index holds skip-worktree bits.
// `recurse_ok`: submodule.recurse read as on, or a value of it read as no boolean, is the
// caller's to weigh (no_submodule_in_reach, submodule_recurse_readable).
bool configured_otherwise(git_repository* repo, bool sparse_ok = false, bool recurse_ok = false) {
    Config config;
    if (git_repository_config_snapshot(out(config), repo) != 0) {
        git_error_clear();
        return true;
    }
    // The work tree's own configuration counts, where `git sparse-checkout` turns it on.
    if (sparse_checkout_on(repo) &&
        (!sparse_ok || (!SparsePatterns::of(repo) && index_holds_skip_bits(repo))))
        return true;
    // git reads each value of these and dies on one it cannot read: any value but one plainly
    // off, in any entry, is git's.
    for (const char* key : {"submodule.recurse", "commit.gpgSign"}) {
        git_config_iterator* it = nullptr;
        if (git_config_multivar_iterator_new(&it, config.get(), key, nullptr) != 0) {
            git_error_clear();
            continue;
        }
        bool off = true;
        const bool recursing = recurse_ok && std::string_view(key) == "submodule.recurse";
        for (git_config_entry* entry = nullptr; off && git_config_next(&entry, it) == 0;) {
            int value = 0;
            if (recursing && entry->value && git_config_parse_bool(&value, entry->value) != 0) {
                git_error_clear();
                continue;
            }
            std::string v = entry->value ? entry->value : "true";
            for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            off = v.empty() || v == "false" || v == "no" || v == "off" || v.find_first_not_of('0') == std::string::npos ||
                  (recursing && (v == "true" || v == "yes" || v == "on" || v == "1"));
        }
        git_config_iterator_free(it);
        git_error_clear();
        if (!off) return true;
    }
    for (const char* key : {"i18n.commitEncoding", "core.commentChar", "commit.cleanup", "core.hooksPath"}) {
        git_config_entry* entry = nullptr;
        if (git_config_get_entry(&entry, config.get(), key) == 0) {
            git_config_entry_free(entry);
            return true;
        }
        git_error_clear();
    }
    return false;
}

bool is_full_id(const std::string& text) {
    return text.size() == 40 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Whether submodule.recurse reads as on (configured_otherwise, given `recurse_ok`, passed it
// only where each value reads as a boolean).
bool submodule_recurse_on(git_repository* repo) {
    Config config;
    int value = 0;
    const int read = git_repository_config_snapshot(out(config), repo);
    if (read != 0 || git_config_get_bool(&value, config.get(), "submodule.recurse") != 0) git_error_clear();
    return value != 0;
}

// Whether the configuration can be read and each value of submodule.recurse reads as a boolean.
// A value that does not is left to git: the commands its steps run that read it (the skip's
// `git reset --merge`) die on it.
bool submodule_recurse_readable(git_repository* repo) {
    Config config;
    if (git_repository_config_snapshot(out(config), repo) != 0) {
        git_error_clear();
        return false;
    }
    git_config_iterator* it = nullptr;
    if (git_config_multivar_iterator_new(&it, config.get(), "submodule.recurse", nullptr) == 0) {
        bool readable = true;
        for (git_config_entry* entry = nullptr; readable && git_config_next(&entry, it) == 0;) {
            int value = 0;
            readable = !entry->value || git_config_parse_bool(&value, entry->value) == 0;
        }
        git_config_iterator_free(it);
        if (!readable) {
            git_error_clear();
            return false;
        }
    }
    git_error_clear();
    return true;
}

// Where a value of submodule.recurse reads as no boolean, git's `reset --merge` dies as it reads
// its settings, before writing anything (as it would on any other setting it cannot read before
// it): its words, as that reset asked to read its settings says them, for it does that before it
// refuses an option it has not. None where every value reads as one, or where that reset reads
// its settings after all.
std::optional<std::string> reset_dies_on_its_settings(git_repository* repo, const std::string& workdir) {
    if (submodule_recurse_readable(repo)) return std::nullopt;
    const GitOutput read = run_git(workdir, {"reset", "--settings-read-before-options"});
    if (read.exit_code != 128 || utf8::trim_white_space(read.stderr).empty()) return std::nullopt;
    return read.stderr;
}

// Whether git's steps over `commits` (full ids, each with its parents) do with submodule.recurse
// what they do without it: it is off, or no submodule lies within their reach (in HEAD, the
// index, the work tree's .gitmodules or any of them). False for a commit that cannot be read,
// and for a value git dies on (one that reads as no boolean, in any entry).
bool recursion_changes_nothing(git_repository* repo, const std::string& workdir, const std::vector<std::string>& commits) {
    if (!submodule_recurse_readable(repo)) return false;
    if (!submodule_recurse_on(repo)) return true;
    std::vector<std::string> reach;
    for (const std::string& id : commits) {
        if (!is_full_id(id)) return false;
        try {
            const CommitFacts facts = read_commit(repo, id);
            reach.push_back(facts.id);
            reach.insert(reach.end(), facts.parents.begin(), facts.parents.end());
        } catch (const AppError&) {
            return false;
        }
    }
    return no_submodule_in_reach(workdir, reach);
}

// The merge.conflictStyle settings as git's merge reads them before it merges anything: in
// git's own order (its system, global, repository and work tree files and its command line, with
// their includes, as `git config` reads them), the first it does not take kills it (anything but
// merge, diff3 and zdiff3, exactly so spelt, or a setting without a value).
struct ConflictStyles {
    bool known = true;
    // git's words as it dies on that setting; none where the settings could not be read.
    std::optional<std::string> dies;
};

ConflictStyles conflict_styles(const std::string& workdir) {
    ConflictStyles styles;
    const GitOutput listed = run_git(workdir, {"config", "--null", "--get-regexp", "^merge\\.conflictstyle$"});
    if (listed.exit_code == 1 && listed.stdout.empty()) return styles;  // not set at all
    if (listed.exit_code != 0) {
        styles.known = false;
        return styles;
    }
    // Each setting is its key, then a newline and its value where it has one, ended by a NUL.
    std::string_view rest = listed.stdout;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\0');
        if (end == std::string_view::npos) {
            styles.known = false;
            return styles;
        }
        const std::string_view entry = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        const std::size_t nl = entry.find('\n');
        if (nl == std::string_view::npos) {
            styles.known = false;
            styles.dies = "fatal: 'merge.conflictstyle' is not a boolean\n";
            return styles;
        }
        const std::string_view style = entry.substr(nl + 1);
        if (style != "merge" && style != "diff3" && style != "zdiff3") {
            styles.known = false;
            styles.dies = "fatal: unknown style '" + std::string(style) + "' given for 'merge.conflictstyle'\n";
            return styles;
        }
    }
    return styles;
}

// Hooks git would run on the way (the commit hooks, and a rebase's own), where git finds them
// (core.hooksPath heeded, from the work tree's own configuration too): git's command runs them.
bool hooks_present(git_repository* repo) {
    const char* workdir = git_repository_workdir(repo);
    return hook_stands(workdir ? workdir : git_repository_path(repo), {},
                       {"pre-rebase", "post-rewrite", "post-checkout", "post-commit", "prepare-commit-msg",
                        "commit-msg", "pre-commit", "reference-transaction", "post-index-change"});
}

std::set<std::string> nul_set(const std::string& text) {
    std::set<std::string> names;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\0', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) names.insert(text.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// The paths that differ between two trees, renames not followed.
void changed_paths(git_repository* repo, const std::string& a, const std::string& b, std::set<std::string>& into) {
    if (a == b) return;
    git_oid ia{}, ib{};
    check(git_oid_fromstr(&ia, a.c_str()));
    check(git_oid_fromstr(&ib, b.c_str()));
    Tree ta, tb;
    check(git_tree_lookup(out(ta), repo, &ia));
    check(git_tree_lookup(out(tb), repo, &ib));
    Diff diff;
    check(git_diff_tree_to_tree(out(diff), repo, ta.get(), tb.get(), nullptr));
    for (std::size_t i = 0; i < git_diff_num_deltas(diff.get()); ++i) {
        const git_diff_delta* d = git_diff_get_delta(diff.get(), i);
        if (d->old_file.path) into.insert(d->old_file.path);
        if (d->new_file.path) into.insert(d->new_file.path);
    }
}

// A path that a tree names twice (a link and a folder "h", say): git's index holds one entry of a
// path, so git's commit of a step whose merge makes such a tree records another tree than the
// merge made (the link dropped, the folder alone kept), and a sparse index another again.
struct NamedTwice {
    std::string path;  // from the top of the tree
    std::string what;  // "a link and a folder", as the two entries are
};

std::string entry_kind(const git_tree_entry* e) {
    switch (git_tree_entry_filemode(e)) {
    case GIT_FILEMODE_TREE: return "a folder";
    case GIT_FILEMODE_LINK: return "a link";
    case GIT_FILEMODE_COMMIT: return "a submodule";
    default: return "a file";
    }
}

// Each path `after` names twice in a folder that differs from `before` (none: every folder),
// under `prefix`. Only the folders a step changed are read, `before` being a tree already checked
// or the index's own.
void named_twice_since(git_repository* repo, const git_oid* before, const git_oid& after, const std::string& prefix,
                       std::vector<NamedTwice>& into) {
    if (before && git_oid_equal(before, &after)) return;
    Tree now, then;
    check(git_tree_lookup(out(now), repo, &after));
    if (before) check(git_tree_lookup(out(then), repo, before));
    std::map<std::string_view, const git_tree_entry*> names;
    const std::size_t count = git_tree_entrycount(now.get());
    for (std::size_t i = 0; i < count; ++i) {
        const git_tree_entry* e = git_tree_entry_byindex(now.get(), i);
        const auto [at, first] = names.emplace(git_tree_entry_name(e), e);
        // Entries are sorted as git sorts them (a folder's name as though "/" followed it), so the
        // pair need not sit side by side; a third of the name is told of no more.
        if (!first && at->second)
            into.push_back({prefix + git_tree_entry_name(e), entry_kind(at->second) + " and " + entry_kind(e)});
        if (!first) at->second = nullptr;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const git_tree_entry* e = git_tree_entry_byindex(now.get(), i);
        if (git_tree_entry_type(e) != GIT_OBJECT_TREE) continue;
        const git_tree_entry* old = then.get() ? git_tree_entry_byname(then.get(), git_tree_entry_name(e)) : nullptr;
        const bool old_folder = old && git_tree_entry_type(old) == GIT_OBJECT_TREE;
        named_twice_since(repo, old_folder ? git_tree_entry_id(old) : nullptr, *git_tree_entry_id(e),
                          prefix + git_tree_entry_name(e) + "/", into);
    }
}

std::vector<NamedTwice> named_twice_since(git_repository* repo, const std::string& before, const std::string& after) {
    git_oid b{}, a{};
    check(git_oid_fromstr(&b, before.c_str()));
    check(git_oid_fromstr(&a, after.c_str()));
    std::vector<NamedTwice> found;
    named_twice_since(repo, &b, a, "", found);
    return found;
}

// Each path the whole of `tree` names twice.
std::vector<NamedTwice> named_twice_in(git_repository* repo, const std::string& tree) {
    git_oid id{};
    check(git_oid_fromstr(&id, tree.c_str()));
    std::vector<NamedTwice> found;
    named_twice_since(repo, nullptr, id, "", found);
    return found;
}

// What becomes of a step whose merge makes a tree naming a path twice: git's own where each such
// path lies in a folder the sparse index holds whole (git's index keeps that folder as the tree
// has it, pair and all, and commits the merge's tree), else refused before anything of the step
// is written, in these words, rather than committed without one of the two.
struct TwiceRefusal {
    std::string words;  // "would name ...": what the caller's sentence ends with
};
std::variant<std::monostate, ToGit, TwiceRefusal> judge_named_twice(git_repository* repo, const std::string& workdir,
                                                                   const std::string& before, const std::string& after) {
    const std::vector<NamedTwice> found = named_twice_since(repo, before, after);
    // A tree the step lands on (a rebase's onto) may name a path twice itself: where the step's
    // merge writes that folder anew it keeps one of the two, and its commit would drop the other,
    // a change the step never made. git's own rebase stops before such a step, its index already
    // short of one of them.
    std::vector<NamedTwice> dropped;
    for (NamedTwice& t : named_twice_since(repo, after, before))
        if (std::none_of(found.begin(), found.end(), [&](const NamedTwice& f) { return f.path == t.path; }))
            dropped.push_back(std::move(t));
    if (found.empty() && dropped.empty()) return std::monostate{};
    std::vector<std::string> whole;  // the index's folders left whole ("out/"), where it is sparse
    if (SparsePatterns::of(repo) && sparse_index_on(repo)) {
        const GitOutput listed = run_git(workdir, {"ls-files", "--sparse", "-z", "--", ":(top)"});
        if (listed.exit_code != 0) return ToGit{};
        for (const std::string_view entry : nul_set(listed.stdout))
            if (entry.ends_with('/')) whole.emplace_back(entry);
    }
    const auto kept_whole = [&](const NamedTwice& t) {
        return std::any_of(whole.begin(), whole.end(), [&](const std::string& folder) { return t.path.starts_with(folder); });
    };
    for (const NamedTwice& t : found)
        if (!kept_whole(t))
            return TwiceRefusal{"would name '" + t.path + "' twice, as " + t.what +
                                ", which the index cannot hold, so that its commit would drop one of them"};
    for (const NamedTwice& t : dropped)
        if (!kept_whole(t))
            return TwiceRefusal{"would drop one of the two entries the tree it lands on names '" + t.path + "', " +
                                t.what + ", which the index cannot hold"};
    return ToGit{};
}

// Whether a path some step changes holds a local edit or an untracked file: git, stepping one
// commit at a time, would stop in the middle where a single move from the first tree to the
// last does not see it.
bool steps_touch_local_changes(git_repository* repo, LockedIndex& index, const std::vector<std::string>& trees) {
    std::set<std::string> touched;
    for (std::size_t i = 1; i < trees.size(); ++i) changed_paths(repo, trees[i - 1], trees[i], touched);
    if (touched.empty()) return false;
    const std::string workdir = git_repository_workdir(repo);
    const GitOutput edited = run_git(workdir, {"diff-files", "--name-only", "-z"}, {.index_file = index.lock().index_file()});
    if (edited.exit_code != 0) return true;
    const std::set<std::string> dirty = nul_set(edited.stdout);
    WorktreeWriter look(repo);
    for (const std::string& p : touched) {
        if (dirty.contains(p)) return true;
        if (git_index_get_bypath(index.get(), p.c_str(), 0)) continue;
        const WorktreeWriter::Found f = look.look(p);
        if (f.kind == WorktreeWriter::Kind::Missing) continue;
        // A folder holding tracked files alone where a step puts a file: the files are judged one
        // by one. Anything else in it is git's to refuse.
        const std::function<bool(const std::string&)> only_tracked = [&](const std::string& folder) {
            const std::vector<std::string> names = look.names_in(folder);
            for (const std::string& n : names) {
                const std::string inside = folder + "/" + n;
                if (git_index_get_bypath(index.get(), inside.c_str(), 0)) continue;
                if (look.look(inside).kind != WorktreeWriter::Kind::Folder || !only_tracked(inside)) return false;
            }
            return !names.empty();
        };
        if (f.kind == WorktreeWriter::Kind::Folder && only_tracked(p)) continue;
        return true;
    }
    return false;
}

bool has_unmerged(git_index* index) { return git_index_has_conflicts(index) != 0; }

// What an index keeps to undo the resolutions added to it: each path's three stages.
struct HeldUndo {
    std::string path;
    std::array<std::uint32_t, 3> modes{};
    std::array<git_oid, 3> ids{};
};
std::vector<HeldUndo> resolve_undo_held(git_index* index) {
    std::vector<HeldUndo> kept;
    for (std::size_t i = 0, n = git_index_reuc_entrycount(index); i < n; ++i)
        if (const git_index_reuc_entry* e = git_index_reuc_get_byindex(index, i))
            kept.push_back({e->path, {e->mode[0], e->mode[1], e->mode[2]}, {e->oid[0], e->oid[1], e->oid[2]}});
    return kept;
}

// `kept` (resolve_undo_held's, read from an index since written anew) put back in the held index,
// saved to the lock.
void put_resolve_undo_back(LockedIndex& index, const std::vector<HeldUndo>& kept) {
    if (kept.empty()) return;
    for (const HeldUndo& e : kept)
        check(git_index_reuc_add(index.get(), e.path.c_str(), static_cast<int>(e.modes[0]), &e.ids[0],
                                 static_cast<int>(e.modes[1]), &e.ids[1], static_cast<int>(e.modes[2]), &e.ids[2]));
    index.save();
}

// Whether the index's skip-worktree bits are the sparse checkout's patterns exactly, and no file
// the patterns leave out is there. With `written_out`, a file outside the patterns that is there
// (tracked without its bit, as a stop's conflict written out and resolved, or back under its bit)
// is allowed too and named there, and so is an entry inside them left out without its file.
bool patterns_hold(git_repository* repo, git_index* index, const SparsePatterns& patterns,
                   std::set<std::string>* written_out = nullptr) {
    std::optional<WorktreeWriter> look;
    for (std::size_t i = 0, n = git_index_entrycount(index); i < n; ++i) {
        const git_index_entry* e = git_index_get_byindex(index, i);
        if (!e) continue;
        const bool skipped = (e->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE) != 0;
        const bool outside = !patterns.includes(e->path, e->mode == GIT_FILEMODE_COMMIT);
        if (written_out && skipped != outside && e->mode != GIT_FILEMODE_COMMIT && git_index_entry_stage(e) == 0) {
            if (!look) look.emplace(repo);
            const WorktreeWriter::Found f = look->look(e->path);
            if (!f.blocked_at.empty()) return false;
            if (outside) {
                if (f.kind != WorktreeWriter::Kind::File) return false;
                written_out->insert(e->path);
            } else if (f.kind != WorktreeWriter::Kind::Missing) {
                return false;
            }
            continue;
        }
        if (written_out && skipped && outside && e->mode != GIT_FILEMODE_COMMIT) {
            if (!look) look.emplace(repo);
            const WorktreeWriter::Found f = look->look(e->path);
            if (!f.blocked_at.empty()) return false;
            if (f.kind == WorktreeWriter::Kind::Missing) continue;
            if (f.kind != WorktreeWriter::Kind::File) return false;
            written_out->insert(e->path);
            continue;
        }
        if (skipped != outside) return false;
        if (!skipped) continue;
        if (!look) look.emplace(repo);
        const WorktreeWriter::Found f = look->look(e->path);
        if (f.kind != WorktreeWriter::Kind::Missing || !f.blocked_at.empty()) return false;
    }
    return true;
}

// git's checkouts make an entry anew, without the file's times, where its blob or mode changes on
// the way; an entry left out keeps what the index had only where every tree the steps pass through
// (`trees`, the first the one the index stood at) holds it alike. No write refreshes those entries,
// so the ones left out are set here as git's steps leave them; the caller saves the index.
void forget_times_passed_through(git_repository* repo, git_index* index, const std::vector<std::string>& trees) {
    if (trees.size() < 2) return;
    std::vector<Tree> held;
    for (const std::string& t : trees) {
        git_oid id{};
        Tree tree;
        if (git_oid_fromstr(&id, t.c_str()) != 0 || git_tree_lookup(out(tree), repo, &id) != 0) {
            git_error_clear();
            return;
        }
        held.push_back(std::move(tree));
    }
    for (std::size_t i = 0, n = git_index_entrycount(index); i < n; ++i) {
        auto* e = const_cast<git_index_entry*>(git_index_get_byindex(index, i));
        if (!e || !(e->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE) || git_index_entry_stage(e) != 0) continue;
        std::optional<std::pair<git_oid, git_filemode_t>> first;
        bool alike = true;
        for (std::size_t k = 0; k < held.size() && alike; ++k) {
            TreeEntry found;
            std::pair<git_oid, git_filemode_t> now{};
            if (git_tree_entry_bypath(out(found), held[k].get(), e->path) == 0) {
                now = {*git_tree_entry_id(found.get()), git_tree_entry_filemode(found.get())};
            } else {
                git_error_clear();
                alike = false;
                break;
            }
            if (!first) first = now;
            else alike = git_oid_equal(&first->first, &now.first) && first->second == now.second;
        }
        if (alike) continue;
        e->ctime = {};
        e->mtime = {};
        e->dev = e->ino = e->uid = e->gid = 0;
        e->file_size = 0;
    }
}

struct Head {
    std::string commit, tree;
    std::optional<std::string> branch;  // "refs/heads/x" when HEAD names a branch
};

std::optional<Head> read_head(git_repository* repo) {
    Reference head;
    if (git_reference_lookup(out(head), repo, "HEAD") != 0) {
        git_error_clear();
        return std::nullopt;
    }
    Head h;
    if (git_reference_type(head.get()) == GIT_REFERENCE_SYMBOLIC) {
        const std::string target = git_reference_symbolic_target(head.get());
        if (!target.starts_with("refs/heads/")) return std::nullopt;
        h.branch = target;
    }
    Object commit;
    if (git_revparse_single(out(commit), repo, "HEAD^{commit}") != 0) {
        git_error_clear();
        return std::nullopt;  // unborn
    }
    h.commit = oid_hex(git_object_id(commit.get()));
    h.tree = oid_hex(git_commit_tree_id(object_as<git_commit>(commit.get())));
    return h;
}

std::string short_name(const Head& h) { return h.branch ? h.branch->substr(11) : "detached HEAD"; }

// The full ids of the revisions, each a commit; none when one does not name exactly one commit.
std::optional<std::vector<std::string>> resolve_commits(const std::string& workdir, const std::vector<std::string>& revs) {
    std::vector<std::string> args{"rev-parse", "--end-of-options"};
    for (const std::string& r : revs) {
        if (r.empty() || r.starts_with('-') || r.starts_with('^') || r.find("..") != std::string::npos) return std::nullopt;
        args.push_back(r + "^{commit}");
    }
    const GitOutput run = run_git(workdir, args);
    if (run.exit_code != 0) return std::nullopt;
    std::vector<std::string> ids;
    std::string_view rest = run.stdout;
    while (!rest.empty()) {
        const std::size_t nl = rest.find('\n');
        const std::string_view line = rest.substr(0, nl);
        // rev-parse without --verify echoes the end of its options.
        if (!line.empty() && line != "--end-of-options") ids.emplace_back(line);
        if (nl == std::string_view::npos) break;
        rest.remove_prefix(nl + 1);
    }
    if (ids.size() != revs.size()) return std::nullopt;
    return ids;
}

// Whether the message ends in a block of trailers, after which git adds a line without a blank
// one before it.
bool ends_in_trailers(const std::string& workdir, const std::string& message) {
    const GitOutput run = run_git(workdir, {"interpret-trailers", "--parse", "--no-divider"}, {.input = message});
    return run.exit_code == 0 && !utf8::trim_white_space(run.stdout).empty();
}

void update_ref(const std::string& workdir, const std::vector<std::string>& args) {
    std::vector<std::string> full{"update-ref"};
    full.insert(full.end(), args.begin(), args.end());
    const GitOutput run = run_git(workdir, full);
    if (run.exit_code != 0) {
        const std::string said = trimmed(run.stderr);
        throw AppError::git(said.empty() ? "git update-ref failed" : said);
    }
}

void write_git_file(git_repository* repo, const char* name, const std::string& text) {
    const std::string file = std::string(git_repository_path(repo)) + name;
    // What stands there and is no regular file (a named pipe a clone planted, whose open for
    // writing would wait for a reader for ever) is refused, never written into; the open does
    // not wait either, should one be put there after the look.
    struct stat st {};
    if (::lstat(file.c_str(), &st) == 0)
        if (const char* kind = special_file_kind(st.st_mode))
            throw AppError::git(fmt::format("{} is not a regular file but {}, so it is not written; remove it.", file, kind))
                .keep(file);
    if (auto written = files::write_file(file, text, 0644, O_NOFOLLOW | O_NONBLOCK); !written)
        throw AppError::io_errno(written.error());
}

// "Name <email>" of an ident line.
std::string_view who(std::string_view ident) { return ident.substr(0, ident.find('>') + 1); }

// The lines git prints for a commit its cherry-pick or revert made: "[branch abbrev] subject",
// the author where it is not the committer, the author's date (unless `show_date` is false), and
// the change's short summary.
std::string commit_summary(const std::string& workdir, const std::string& branch,
                           const std::string& id, const std::string& author, const std::string& committer,
                           bool show_date = true, bool merge = false) {
    std::string format = "format:%h] %s";
    if (who(author) != who(committer)) format += "%n Author: %an <%ae>";
    if (show_date) format += "%n Date: %ad";
    // A merge's summary has no change summary under it.
    const GitOutput show =
        merge ? run_git(workdir, {"show", "--date=default", "-s", "--format=" + format, id, "--"})
              : run_git(workdir, {"show", "--date=default", "-M", "--shortstat", "--summary", "--format=" + format, id, "--"});
    if (show.exit_code != 0) return "[" + branch + " " + id.substr(0, 7) + "]\n";
    std::string text = "[" + branch + " " + show.stdout;
    if (!text.ends_with('\n')) text += '\n';
    return text;
}

// ---- cherry-pick and revert --------------------------------------------------------------------

std::string action_name(ReplayKind kind) { return kind == ReplayKind::pick ? "cherry-pick" : "revert"; }

// Whether git's command would record or replay conflict resolutions (rerere) when a step stops.
bool rerere_would_run(git_repository* repo) { return rerere_enabled(repo); }

// The abbreviated ids git's sequencer writes for the commits, in their order; none when git
// cannot give them.
std::optional<std::vector<std::string>> short_ids(const std::string& workdir, const std::vector<CommitFacts>& commits,
                                                  std::size_t from) {
    std::vector<std::string> args{"rev-parse", "--short"};
    for (std::size_t i = from; i < commits.size(); ++i) args.push_back(commits[i].id);
    const GitOutput run = run_git(workdir, args);
    if (run.exit_code != 0) return std::nullopt;
    std::vector<std::string> ids;
    std::string_view rest = run.stdout;
    while (!rest.empty()) {
        const std::size_t nl = rest.find('\n');
        if (nl > 0) ids.emplace_back(rest.substr(0, nl));
        if (nl == std::string_view::npos) break;
        rest.remove_prefix(nl + 1);
    }
    if (ids.size() != commits.size() - from) return std::nullopt;
    return ids;
}

// What git's sequencer keeps of a sequence that stopped, so that `--continue`, `--skip` and
// `--abort` carry on: the HEAD it started from, the steps left (the stopped one first), the
// options it was given, and the HEAD it stopped at (abort-safety).
void write_sequencer(git_repository* repo, const std::string& start, const std::string& stopped_at,
                     const std::string& todo, const std::string& opts) {
    const std::string dir = std::string(git_repository_path(repo)) + "sequencer";
    if (::mkdir(dir.c_str(), 0777) != 0) throw AppError::io_errno(errno);
    write_git_file(repo, "sequencer/head", start + "\n");
    write_git_file(repo, "sequencer/todo", todo);
    if (!opts.empty()) write_git_file(repo, "sequencer/opts", opts);
    write_git_file(repo, "sequencer/abort-safety", stopped_at + "\n");
}

// The to-do git's sequencer writes for the steps from `from` on: each command, the commit's
// abbreviated id (`shorts`, from that step on, where git could give them) and its subject.
std::string sequencer_todo(ReplayKind kind, const std::vector<CommitFacts>& commits, std::size_t from,
                           const std::optional<std::vector<std::string>>& shorts) {
    std::string todo;
    for (std::size_t i = from; i < commits.size(); ++i) {
        const std::string abbrev = shorts ? (*shorts)[i - from] : commits[i].id.substr(0, 7);
        todo += (kind == ReplayKind::pick ? "pick " : "revert ") + abbrev + " " + first_line(commits[i].message) + "\n";
    }
    return todo;
}

// The options git's sequencer keeps of the request (none: no file).
std::string sequencer_opts(const PickRequest& req) {
    std::string opts;
    if (req.no_edit) opts += "\tedit = false\n";
    if (req.allow_empty || req.keep_redundant) opts += "\tallow-empty = true\n";
    if (req.keep_redundant) opts += "\tkeep-redundant-commits = true\n";
    if (req.record_origin) opts += "\trecord-origin = true\n";
    if (req.mainline) opts += "\tmainline = " + std::to_string(req.mainline) + "\n";
    if (!opts.empty()) opts = "[options]\n" + opts;
    return opts;
}

// A state file of an operation other than the sequence being carried on.
bool stop_state_present(git_repository* repo) {
    const std::string dir = git_repository_path(repo);
    for (const char* name : {"MERGE_HEAD", "CHERRY_PICK_HEAD", "REVERT_HEAD", "rebase-merge", "rebase-apply"}) {
        struct stat st {};
        if (::lstat((dir + name).c_str(), &st) == 0) return true;
    }
    return false;
}

// git's advice after a step that stopped on conflicts.
std::string stop_hint(const PickRequest& req) {
    if (req.no_commit)
        return "hint: after resolving the conflicts, mark the corrected paths\n"
               "hint: with 'git add <paths>' or 'git rm <paths>'\n";
    const std::string action = action_name(req.kind);
    return "hint: After resolving the conflicts, mark them with\n"
           "hint: \"git add/rm <pathspec>\", then run\n"
           "hint: \"git " + action + " --continue\".\n"
           "hint: You can instead skip this commit with \"git " + action + " --skip\".\n"
           "hint: To abort and get back to the state before \"git " + action + "\",\n"
           "hint: run \"git " + action + " --abort\".\n";
}

// What git's commit says when a cherry-pick's step leaves nothing to commit (the advice goes
// only with CHERRY_PICK_HEAD: a revert's commit refuses with its status alone).
std::string empty_step_advice(ReplayKind kind) {
    if (kind != ReplayKind::pick) return "";
    return "The previous cherry-pick is now empty, possibly due to conflict resolution.\n"
           "If you wish to commit it anyway, use:\n"
           "\n"
           "    git commit --allow-empty\n"
           "\n"
           "Otherwise, please use 'git cherry-pick --skip'\n";
}

// The status git's commit prints when it finds nothing to commit: the long status of the
// repository as it stands once the stop's files are written (the step in progress, local edits,
// untracked files, the branch's upstream).
std::string nothing_to_commit_status(const std::string& workdir) {
    return run_git(workdir, {"status", "--long"}).stdout;
}

// Whether git's commit --amend, refusing a commit that would be empty, prints what git's status
// prints but for the amend's own lines (refused_amend_status): not under a status setting (a
// comment prefix on each line, the stash's summary after the last), a verbose commit's diff, or
// colours forced on, which that status would not match line for line.
bool amend_status_as_status(git_repository* repo) {
    Config config;
    if (git_repository_config_snapshot(out(config), repo) != 0) {
        git_error_clear();
        return false;
    }
    {
        ConfigIterator it;
        if (git_config_iterator_glob_new(out(it), config.get(), "^status\\.") == 0) {
            git_config_entry* listed = nullptr;
            if (git_config_next(&listed, it.get()) == 0) return false;
        }
        git_error_clear();
    }
    git_config_entry* entry = nullptr;
    if (git_config_get_entry(&entry, config.get(), "commit.verbose") == 0) {
        git_config_entry_free(entry);
        return false;
    }
    git_error_clear();
    for (const char* key : {"color.ui", "color.status"}) {
        if (git_config_get_entry(&entry, config.get(), key) != 0) {
            git_error_clear();
            continue;
        }
        std::string v = entry->value ? entry->value : "";
        git_config_entry_free(entry);
        for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (v == "always") return false;
    }
    return true;
}

// What git's commit --amend prints on its standard output where it refuses to amend a rebase's
// commit as it would be empty: the long status, read before the rebase's amend file is written,
// without the hints on amending an amend leaves out, and "No changes" in place of its last line.
std::string refused_amend_status(const std::string& workdir) {
    std::string text = run_git(workdir, {"status", "--long"}).stdout;
    static constexpr std::string_view amend_hints =
        "  (use \"git commit --amend\" to amend the current commit)\n"
        "  (use \"git rebase --continue\" once you are satisfied with your changes)\n";
    // A path in the status never holds a bare line end, so the first is the hints' own.
    if (const std::size_t at = text.find(amend_hints); at != std::string::npos) text.erase(at, amend_hints.size());
    if (!text.empty() && text.back() == '\n') text.pop_back();
    const std::size_t last = text.rfind('\n');
    text.erase(last == std::string::npos ? 0 : last + 1);
    return text + "No changes\n";
}

// What git's commit says on its error output where it refuses such an amend, and the rebase's
// words after it as it stops to let the commit be amended.
std::string refused_amend_advice() {
    return "You asked to amend the most recent commit, but doing so would make\n"
           "it empty. You can repeat your command with --allow-empty, or you can\n"
           "remove the commit entirely with \"git reset HEAD^\".\n"
           "You can amend the commit now, with\n\n  git commit --amend \n\n"
           "Once you are satisfied with your changes, run\n\n  git rebase --continue\n";
}

// A sequence carried on after its stopped step was committed or dropped: the HEAD the sequence
// started from (kept for its abort) and what was said on the way there.
struct Carry {
    std::string start;
    std::string said, warned;  // on the standard output, and on the standard error
    // The to-do as the stopped sequence left it, and where the line of each commit carried on
    // begins in it.
    std::string todo;
    std::vector<std::size_t> offsets;
    // The stopped step's commit, made in objects but not yet landed: where the to-do names its
    // commits through what that commit moves (HEAD, the branch, their reflogs), git has read them
    // before it, so the picks start from it as HEAD and land it (its ref, its state taken away)
    // only once nothing is left to git. Unset, the step is landed already.
    std::optional<Head> head;
    std::function<void(git_repository*, Carry&)> land_step;
};

std::variant<GitOutput, ToGit> pick(const std::string& path, const PickRequest& req, const std::string& label,
                                    Carry* carry = nullptr) {
    Repository repo = open_repo(path);
    const char* workdir_text = git_repository_workdir(repo.get());
    if (!workdir_text || req.commits.empty()) return ToGit{};
    const std::string workdir = workdir_text;
    // Carrying on, the sequencer's folder stays until the last step is made.
    // A step not yet landed still has its own state; its caller found no other.
    const bool in_progress = carry ? !carry->land_step && stop_state_present(repo.get()) : operation_in_progress(repo.get());
    const bool sequence = carry || req.commits.size() > 1;
    // Picks and reverts are landed in a sparse checkout too, cleanly or on conflicts git's way
    // (sparse_conflicts_landable).
    const std::optional<SparsePatterns> patterns = SparsePatterns::of(repo.get());
    const bool sparse = patterns.has_value();
    if (in_progress || configured_otherwise(repo.get(), true, true) || hooks_present(repo.get())) return ToGit{};
    // Several commits without a commit each: the index and message git leaves are its own.
    if (req.commits.size() > 1 && req.no_commit) return ToGit{};
    const std::optional<Head> head = carry && carry->head ? carry->head : read_head(repo.get());
    if (!head) return ToGit{};
    const auto ids = resolve_commits(workdir, req.commits);
    if (!ids) return ToGit{};
    // git's walk takes a commit named twice once.
    if (std::set<std::string>(ids->begin(), ids->end()).size() != ids->size()) return ToGit{};
    std::vector<CommitFacts> commits;
    for (const std::string& id : *ids) {
        CommitFacts facts = read_commit(repo.get(), id);
        const std::size_t parents = facts.parents.size();
        // A merge without -m, -m without a merge, a root commit: git's own words.
        if (parents == 0 || (parents > 1) != (req.mainline != 0) || req.mainline > parents) return ToGit{};
        if (facts.foreign_encoding) return ToGit{};
        commits.push_back(std::move(facts));
    }
    // git's sequencer reads no submodule.recurse: its merges and commits leave each submodule's
    // repository as it stands (a submodule whose recorded commit moves shows as changed), and
    // so does the writer's. A value that reads as no boolean kills none of git's steps, but the
    // writer's own read of the trees (git's read-tree) dies on it.
    if (!submodule_recurse_readable(repo.get())) return ToGit{};
    const unsigned mainline = req.mainline ? req.mainline : 1;

    std::optional<std::string> committer, author_now;
    committer = git_line(workdir, {"var", "GIT_COMMITTER_IDENT"});
    if (!committer) return ToGit{};
    if (req.kind == ReplayKind::revert) {
        author_now = git_line(workdir, {"var", "GIT_AUTHOR_IDENT"});
        if (!author_now) return ToGit{};
    }

    // The index's tree needs no fresh file times: the move below refreshes them before it
    // judges the work tree.
    LockedIndex index(repo.get());
    check(git_index_read(index.get(), 1));
    if (has_unmerged(index.get())) return ToGit{};
    std::optional<std::string> index_tree;
    {
        git_oid id{};
        if (git_index_write_tree(&id, index.get()) != 0) {
            git_error_clear();
            return ToGit{};
        }
        index_tree = oid_hex(&id);
    }
    const std::string action = action_name(req.kind);
    // The tree the index's cache holds can be HEAD's where its entries are not: HEAD naming a path
    // twice, a link and a folder of one name, of which the index holds one. git's step compares
    // the entries with HEAD, as its diff does, and refuses. (A continue's HEAD is the stopped
    // step's commit, made from the index.)
    bool staged = *index_tree != head->tree;
    if (!req.no_commit && !staged && !carry) {
        const int differs = run_git(workdir, {"diff-index", "--cached", "--quiet", head->commit, "--"},
                                    {.index_file = index.lock().index_file()})
                                .exit_code.value_or(-1);
        if (differs != 0 && differs != 1) return ToGit{};
        staged = differs == 1;
    }
    if (!req.no_commit && staged) {
        if (sequence) return ToGit{};
        return answer(label, 128, "",
                      "error: your local changes would be overwritten by " + action +
                          ".\nhint: commit your changes or stash them to proceed.\nfatal: " + action + " failed\n");
    }
    // git's merge of the first step dies on a conflict style it does not take, before it writes
    // anything for a single commit. A sequence has written its folder by then, its to-do from that
    // step on; carried on, the stopped step is committed (or reset away) and the to-do rewritten
    // from the next, abort-safety left as the stop wrote it, since git dies before it moves it.
    if (ConflictStyles styles = conflict_styles(workdir); !styles.known) {
        if (!styles.dies) return ToGit{};
        const std::string dies = std::move(*styles.dies);
        if (!sequence) return answer(label, 128, "", dies);
        if (carry) {
            if (carry->offsets.size() != commits.size()) return ToGit{};
            if (carry->land_step) {
                carry->land_step(repo.get(), *carry);
                carry->land_step = nullptr;
            }
            write_git_file(repo.get(), "sequencer/todo", carry->todo.substr(carry->offsets.front()));
            return answer(label, 128, carry->said, carry->warned + dies);
        }
        write_sequencer(repo.get(), head->commit, head->commit,
                        sequencer_todo(req.kind, commits, 0, short_ids(workdir, commits, 0)), sequencer_opts(req));
        return answer(label, 128, "", dies);
    }

    // Every commit replayed in objects, and made, before anything is written; a step that
    // conflicts ends the sequence there, as git stops there.
    const std::string start_tree = req.no_commit ? *index_tree : head->tree;
    std::vector<std::string> trees{start_tree};
    std::string tip = head->commit;
    struct Made {
        std::string id, message, author, merge_messages;
    };
    std::vector<Made> made;
    std::string last_message, last_merge_messages;
    struct Stop {
        std::size_t step = 0;
        MergedTrees merged;
        std::string message;
        bool empty = false;  // merged cleanly, bringing nothing: git's commit refuses it
        // Refused before anything of it is written (its merge names a path twice): the sequence
        // is left as git leaves a step it refuses so, the steps before it committed.
        std::optional<std::string> refused;
    };
    std::optional<Stop> stop;
    // git's merge here reads the .gitattributes of the work tree as it stands; git's own picks read
    // those of the tree each step starts from, written to the work tree by the step before. A
    // continue's or skip's work tree is checked once against the tree the picks start from. A step
    // from a tree holding others merges by that tree's own, written out in a folder of their own,
    // where the work tree holds the start's and no others beside them (so that each step landed
    // leaves it holding its tree's), outside a sparse checkout, whose files git may read from the
    // index instead.
    std::optional<bool> attributes_as_start, no_other_attributes;
    const auto held_as_start = [&] {
        if (!attributes_as_start) {
            const GitOutput held = run_git(workdir, {"diff-index", "--name-only", start_tree, "--", ":(glob,top)**/.gitattributes"});
            attributes_as_start = held.exit_code == 0 && held.stdout.empty();
        }
        return *attributes_as_start;
    };
    const auto none_beside = [&] {
        if (!no_other_attributes) {
            const GitOutput others = run_git(workdir, {"ls-files", "-z", "--others", "--", ":(glob,top)**/.gitattributes"});
            no_other_attributes = others.exit_code == 0 && others.stdout.empty();
        }
        return *no_other_attributes;
    };
    for (std::size_t i = 0; i < commits.size(); ++i) {
        const CommitFacts& c = commits[i];
        std::unique_ptr<AttributeFolder> attributes;
        if (replay_merges_files(repo.get(), c, trees.back(), req.kind, mainline)) {
            if (same_attribute_files(repo.get(), start_tree, trees.back())) {
                if (carry && !held_as_start()) return ToGit{};
            } else if (sparse || !held_as_start() || !none_beside() ||
                       !(attributes = attribute_folder(repo.get(), trees.back()))) {
                return ToGit{};
            }
        }
        std::optional<MergedTrees> merged = replay_merge(repo.get(), c, trees.back(), req.kind, mainline, attributes.get());
        if (!merged) return ToGit{};
        std::string message;
        std::string author;
        if (req.kind == ReplayKind::pick) {
            message = c.message;
            author = c.author;
            if (req.record_origin) {
                if (!message.empty() && !message.ends_with('\n')) message += '\n';
                if (!ends_in_trailers(workdir, message)) message += '\n';
                message += "(cherry picked from commit " + c.id + ")\n";
            }
        } else {
            message = "Revert \"" + first_line(c.message) + "\"\n\nThis reverts commit " + c.id;
            if (c.parents.size() > 1) message += ", reversing\nchanges made to " + c.parents[mainline - 1];
            message += ".\n";
            author = *author_now;
        }
        if (!merged->clean) {
            stop = Stop{i, std::move(*merged), std::move(message)};
            break;
        }
        // A step that brings nothing is committed empty only where asked for; else git's commit
        // refuses it and the sequence stops there. Without a commit it merely changes nothing.
        if (merged->tree == trees.back() && !req.no_commit) {
            const bool started_empty = c.tree == read_commit(repo.get(), c.parents[0]).tree;
            if (!(req.keep_redundant || (req.allow_empty && started_empty))) {
                stop = Stop{i, std::move(*merged), std::move(message), true};
                break;
            }
        }
        // The index cannot hold a tree naming a path twice: git's commit of it would drop one of
        // the two. Without a commit, git's index drops one all the same.
        auto twice = judge_named_twice(repo.get(), workdir, trees.back(), merged->tree);
        if (std::holds_alternative<ToGit>(twice)) return ToGit{};
        if (auto* refused = std::get_if<TwiceRefusal>(&twice)) {
            const auto shorts = short_ids(workdir, commits, i);
            std::string words = "error: cannot " + action + " " + (shorts ? shorts->front() : c.id.substr(0, 7)) +
                                " (" + first_line(c.message) + "): its merge " + refused->words + "\n";
            if (!sequence) return answer(label, 128, "", words + "hint: nothing was written\nfatal: " + action + " failed\n");
            stop = Stop{i, std::move(*merged), std::move(message), false, std::move(words)};
            break;
        }
        last_message = message;
        last_merge_messages = merged->messages;
        trees.push_back(merged->tree);
        if (!req.no_commit) {
            const std::string committed = req.record_origin ? clean_message(message, false) : message;
            tip = write_commit(repo.get(), merged->tree, {tip}, author, *committer, committed);
            made.push_back({tip, committed, author, merged->messages});
        }
    }
    // A sequence refused at a step is never handed to git, whose commit of that step would drop a
    // path: where the steps before it are not the writer's to land, nothing is written at all.
    const auto git_or_refused = [&]() -> std::variant<GitOutput, ToGit> {
        if (!stop || !stop->refused) return ToGit{};
        return answer(label, 128, "", *stop->refused + "hint: nothing was written\nfatal: " + action + " failed\n");
    };
    // git moves the work tree step by step, each step saying again what the patterns left as it
    // is; the one move here says it once. A sequence is the writer's where there is nothing to
    // say: every entry's bit as the patterns have it, and no file where one is left out, but for
    // files outside the patterns that hold what the index records (a file an earlier stop wrote
    // out, or one back under its bit) and entries inside them left out: the first step's checkout
    // takes the ones away and writes the others without a word, as git's does.
    std::set<std::string> written_out;
    if (sequence && sparse && !patterns_hold(repo.get(), index.get(), *patterns, &written_out)) return git_or_refused();
    if (!written_out.empty()) {
        // git reads a file back under its bit as tracked (the held index alone changes here).
        unskip_present_files(repo.get(), index.get());
        index.save();
        refresh_index_through_git(workdir, index.lock());
        check(git_index_read(index.get(), 1));
        std::vector<std::string> args{"diff-files", "--quiet", "--"};
        args.insert(args.end(), written_out.begin(), written_out.end());
        if (run_git(workdir, args, {.index_file = index.lock().index_file()}).exit_code != 0) return git_or_refused();
    }
    // A conflict in a sparse checkout that is not written as git writes it is git's. A file
    // written out earlier that conflicts again is written out again only where a clean step's
    // checkout took it away first: the checkout of the step that conflicts leaves it missing.
    const bool fold = sparse && sparse_index_on(repo.get());
    if (stop && !stop->empty && !stop->refused && sparse &&
        !sparse_conflicts_landable(repo.get(), index.get(), *patterns, stop->merged,
                                   stop->step > 0 ? &written_out : nullptr))
        return ToGit{};
    const bool conflicted = stop && !stop->empty && !stop->refused;
    // What git's rerere records of the conflicts, or replays into them.
    std::optional<RerereStop> rerere;
    if (conflicted) {
        // Its caller takes over the stop.
        if (std::getenv("GIT_CHERRY_PICK_HELP")) return ToGit{};
        // Records an earlier stop left in MERGE_RR are carried by git's rerere into this one's: the
        // resolved ones' resolutions recorded, the rest recorded again.
        if (rerere_would_run(repo.get())) {
            if (const std::optional<std::string> folder = rerere_folder_refused(repo.get(), stop->merged))
                return answer(label, 128, "", "fatal: " + *folder + "; nothing was written\n");
            if (!(rerere = plan_rerere_stop(repo.get(), stop->merged, index.get()))) return ToGit{};
        }
        trees.push_back(stop->merged.tree);
    }
    if (sequence && steps_touch_local_changes(repo.get(), index, trees)) return git_or_refused();

    std::string warned;  // of paths a sparse checkout's patterns left as they are
    // A resolution replayed lands in the file (and with rerere.autoUpdate in the index); AUTO_MERGE
    // keeps the merge's own result.
    const std::optional<MergedTrees> landing =
        conflicted ? std::optional(rerere ? with_resolutions(repo.get(), stop->merged, *rerere) : stop->merged)
                   : std::nullopt;
    // git's merge reads the trees into an index of its own, which keeps nothing of what the index
    // kept to undo earlier resolutions; its rerere's staging records the conflicts it resolves.
    if (landing) check(git_index_reuc_clear(index.get()));
    const std::optional<TreeMoveRefusal> refused =
        landing ? land_merge_result(repo.get(), index, start_tree, *landing, true, &warned)
                : move_work_tree(repo.get(), index, start_tree, trees.back(), "merge", &warned);
    if (refused) {
        if (!refused->blocked || sequence) return git_or_refused();
        return answer(label, 128, "", refusal_words(*refused, "merge") + "fatal: " + action + " failed\n");
    }
    if (landing) resolve_undo_of_replayed(index, stop->merged, *landing);
    if (carry && carry->land_step) {
        carry->land_step(repo.get(), *carry);
        carry->land_step = nullptr;
    }

    std::string said, err = warned;
    try {
        if (req.no_commit && !stop) {
            said = last_merge_messages;
            write_git_file(repo.get(), "MERGE_MSG", last_message);
            // git's revert without a commit still names the commit it took back.
            if (req.kind == ReplayKind::revert) write_git_file(repo.get(), "REVERT_HEAD", commits.front().id + "\n");
        } else {
            // git's commit of a step takes the message left by an earlier one away.
            if (!made.empty() && (!stop || stop->refused)) ::unlink((std::string(git_repository_path(repo.get())) + "MERGE_MSG").c_str());
            std::string before = head->commit;
            for (const Made& m : made) {
                update_ref(workdir, {"-m", action + ": " + first_line(m.message), "HEAD", m.id, before});
                before = m.id;
                said += m.merge_messages + commit_summary(workdir, short_name(*head), m.id, m.author, *committer);
            }
        }
        if (stop) {
            const CommitFacts& c = commits[stop->step];
            if (!stop->refused) said += stop->merged.messages;
            const auto shorts = short_ids(workdir, commits, stop->step);
            const std::string short_id = shorts ? shorts->front() : c.id.substr(0, 7);
            if (stop->refused) {
                // Nothing of the step written: no state of its own, the to-do from it on.
                err = warned + *stop->refused +
                      "hint: nothing of it was written; skip it with \"git " + action + " --skip\" or give up the " +
                      action + " with \"git " + action + " --abort\"\nfatal: " + action + " failed\n";
            } else if (stop->empty) {
                // The step merged cleanly: a pick still names its commit for the commit that
                // refuses it, a revert names none.
                err = empty_step_advice(req.kind);
                if (req.kind == ReplayKind::pick) write_git_file(repo.get(), "CHERRY_PICK_HEAD", c.id + "\n");
                write_git_file(repo.get(), "MERGE_MSG", stop->message);
            } else {
                err = warned + "error: could not " + std::string(req.kind == ReplayKind::pick ? "apply " : "revert ") +
                      short_id + "... " + first_line(c.message) + "\n" + stop_hint(req);
                if (!req.no_commit || req.kind == ReplayKind::revert)
                    write_git_file(repo.get(), req.kind == ReplayKind::pick ? "CHERRY_PICK_HEAD" : "REVERT_HEAD",
                                   c.id + "\n");
                write_git_file(repo.get(), "MERGE_MSG", stop->message + conflicts_hint(stop->merged));
                if (rerere) err += record_rerere_stop(repo.get(), *rerere);
            }
            if (sequence) {
                std::string todo = sequencer_todo(req.kind, commits, stop->step, shorts);
                const std::string opts = sequencer_opts(req);
                if (carry) {
                    // The options and the start stay as the sequence was begun; the to-do is
                    // kept from the stopped step's line on, as it was written.
                    if (carry->offsets.size() == commits.size())
                        todo = carry->todo.substr(carry->offsets[stop->step]);
                    write_git_file(repo.get(), "sequencer/todo", todo);
                    write_git_file(repo.get(), "sequencer/abort-safety",
                                   (made.empty() ? head->commit : made.back().id) + "\n");
                } else {
                    write_sequencer(repo.get(), head->commit, made.empty() ? head->commit : made.back().id, todo, opts);
                }
            }
        }
        // The merge's result, as git's merge leaves it (with the markers where it conflicted). A
        // step refused before any was made merged nothing to leave.
        if (!stop || !stop->refused || !made.empty()) write_git_file(repo.get(), "AUTO_MERGE", trees.back() + "\n");
    } catch (...) {
        index.commit();  // the files are written: the index records them
        throw;
    }
    if (conflicted && fold) fold_sparse_index_around_conflicts(workdir, *patterns, index.lock());
    index.commit();
    if (carry && !stop) {
        std::error_code ec;
        std::filesystem::remove_all(std::string(git_repository_path(repo.get())) + "sequencer", ec);
        if (ec) throw AppError::io_errno(ec.value());
    }
    // git's commit of the step found nothing to commit and showed the status it left.
    if (stop && stop->empty) said += nothing_to_commit_status(workdir);
    return answer(label, stop ? (stop->refused ? 128 : 1) : 0, carry ? carry->said + said : said,
                  carry ? carry->warned + err : err);
}

// ---- abort of a stopped cherry-pick or revert ------------------------------------------------------

bool in_git_dir(git_repository* repo, const char* name) {
    struct stat st {};
    return ::lstat((std::string(git_repository_path(repo)) + name).c_str(), &st) == 0;
}

// The first line of a small file of git's state; none when it is missing or not a regular file.
std::optional<std::string> state_line(git_repository* repo, const char* name) {
    auto text = files::read_regular_file(std::string(git_repository_path(repo)) + name, 1 << 20, O_NOFOLLOW);
    if (!text) return std::nullopt;
    return std::string(utf8::trim_white_space(text->substr(0, text->find('\n'))));
}

// The submodules git's `reset --merge` back to `target` moves as an abort runs it with
// submodule.recurse on, where the writer moves them as git does: each as a hard reset moves it
// (submodule_resets, the stop's conflicts beside it let stand), its record the same in HEAD and
// the index, and the target's too or, where the reset changes it, the submodule's HEAD at that
// record, and nothing standing at a path its move brings in, nor anything but a folder above one
// (git's trial of the move, unlike the hard reset's, refuses an ignored file there too). None
// where the abort is git's, as where a value of submodule.recurse reads as no boolean.
std::optional<std::vector<SubmoduleReset>> abort_submodule_resets(git_repository* repo, const std::string& workdir,
                                                                  const std::string& target) {
    const GitOutput recurse = run_git(workdir, {"config", "--type=bool", "--get-all", "submodule.recurse"});
    if (recurse.exit_code != 0 && recurse.exit_code != 1) return std::nullopt;
    std::optional<std::vector<SubmoduleReset>> resets = submodule_resets(repo, target, true);
    if (!resets) return std::nullopt;
    for (const SubmoduleReset& r : *resets) {
        // A record HEAD and the index share that the reset changes (a step committed since the
        // sequence began moved it) git tries twice before the move: from the submodule's HEAD to
        // that record, then from there to the target's, on its index as it stands. Where its HEAD
        // is at that record both pass as the move does; elsewhere those trials, not the
        // submodule's HEAD, judge its files, and that is git's, as is any other change of it.
        std::vector<std::string> records;
        for (const std::string& place : {"HEAD:" + r.path, ":0:" + r.path}) {
            const GitOutput recorded = run_git(workdir, {"rev-parse", "-q", "--verify", "--end-of-options", place});
            if (recorded.exit_code != 0) return std::nullopt;
            records.emplace_back(utf8::trim_white_space(recorded.stdout));
        }
        if (records[0] != records[1] || (records[0] != r.to && records[0] != r.from)) return std::nullopt;
        if (r.from == r.to) continue;
        const std::string at = workdir + r.path;
        const GitOutput added = run_git(at, {"diff-tree", "-r", "-z", "--name-only", "--no-renames", "--diff-filter=A",
                                             "--end-of-options", r.from, r.to});
        if (added.exit_code != 0) return std::nullopt;
        for (const std::string& p : nul_set(added.stdout)) {
            struct stat st {};
            if (::lstat((at + "/" + p).c_str(), &st) == 0) return std::nullopt;
            for (std::size_t slash = p.find('/'); slash != std::string::npos; slash = p.find('/', slash + 1))
                if (::lstat((at + "/" + p.substr(0, slash)).c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return std::nullopt;
        }
    }
    return resets;
}

// Holds, in `held`, the submodules git's `reset --merge` back to `target` moves with
// submodule.recurse on where one lies within `reach` (commits, with their parents, beside HEAD,
// the index and the work tree's `.gitmodules`); with none there it holds nothing. False, nothing
// written, where that reset is git's.
bool hold_reset_merge_submodules(git_repository* repo, const std::string& workdir, const std::vector<std::string>& reach,
                                 const std::string& target, std::optional<HeldSubmoduleResets>& held) {
    if (recursion_changes_nothing(repo, workdir, reach)) return true;
    const std::optional<std::vector<SubmoduleReset>> submodules = abort_submodule_resets(repo, workdir, target);
    if (!submodules) return false;
    held.emplace(workdir, *submodules);
    return held->fit();
}

// `git cherry-pick --abort` / `git revert --abort`: git's `reset --merge` back to where the
// stop began (the sequencer's head for several commits, HEAD for one), then the state of the
// stop removed. What git would not rewind (HEAD moved since the stop: git only warns and drops
// the state), a stop of the other kind, a sparse work tree without its patterns or, with
// submodule.recurse on, a submodule within the reset's reach that abort_submodule_resets leaves
// to git: git's command.
// With `skip`, `--skip` of a single commit's stop, which git carries out as that abort; the skip
// of a step of several goes on to the next steps (pick_carry_on).
std::variant<GitOutput, ToGit> pick_abort(const std::string& path, ReplayKind kind, const std::string& label,
                                          bool skip = false) {
    Repository repo = open_repo(path);
    const char* workdir_text = git_repository_workdir(repo.get());
    if (!workdir_text) return ToGit{};
    const std::string workdir = workdir_text;
    const char* own = kind == ReplayKind::pick ? "CHERRY_PICK_HEAD" : "REVERT_HEAD";
    const char* other = kind == ReplayKind::pick ? "REVERT_HEAD" : "CHERRY_PICK_HEAD";
    for (const char* name : {other, "MERGE_HEAD", "rebase-merge", "rebase-apply", "MERGE_AUTOSTASH"})
        if (in_git_dir(repo.get(), name)) return ToGit{};
    {
        Config config;
        if (git_repository_config_snapshot(out(config), repo.get()) != 0) return ToGit{};
        // A sparse checkout's reset keeps what is left out so, as git's does; without its patterns
        // file git applies none.
        if (sparse_checkout_on(repo.get()) && !SparsePatterns::of(repo.get())) return ToGit{};
    }
    const std::optional<Head> head = read_head(repo.get());
    if (!head) return ToGit{};
    const bool sequence = in_git_dir(repo.get(), "sequencer");
    if (skip && (sequence || !in_git_dir(repo.get(), own))) return ToGit{};
    std::string target;
    if (sequence) {
        const std::optional<std::string> start = state_line(repo.get(), "sequencer/head");
        const std::optional<std::string> safety = state_line(repo.get(), "sequencer/abort-safety");
        const std::optional<std::string> next = state_line(repo.get(), "sequencer/todo");
        if (!start || !is_full_id(*start) || !safety || *safety != head->commit) return ToGit{};
        if (!next || !next->starts_with(kind == ReplayKind::pick ? "pick " : "revert ")) return ToGit{};
        target = *start;
    } else {
        if (!in_git_dir(repo.get(), own)) return ToGit{};
        target = head->commit;
    }
    // git's reset with submodule.recurse on moves the submodules in its reach (HEAD, the index,
    // where it goes) too, each as its hard reset moves it, even where the record stays: with none
    // there it does what it does without it. Where it dies on its settings, nothing is written.
    std::optional<HeldSubmoduleResets> held_submodules;
    const std::optional<std::string> reset_dies = reset_dies_on_its_settings(repo.get(), workdir);
    if (!reset_dies && !submodule_recurse_readable(repo.get())) return ToGit{};
    if (!reset_dies && !hold_reset_merge_submodules(repo.get(), workdir, {target}, target, held_submodules))
        return ToGit{};

    std::string refusal = reset_dies.value_or("");
    switch (reset_dies ? ResetMerge::refused : reset_merge_through_writer(repo.get(), target, target, refusal, true)) {
    case ResetMerge::left_to_git: return ToGit{};
    case ResetMerge::refused:
        // With several commits, or a skip, the sequencer's own failure follows git's reset's words.
        if (skip) refusal += "error: failed to skip the commit\n";
        if (sequence || skip) refusal += "fatal: " + action_name(kind) + " failed\n";
        return answer(label, 128, "", refusal);
    case ResetMerge::done: break;
    }
    if (held_submodules) held_submodules->carry_out();
    update_ref(workdir, {"-m", "updating ORIG_HEAD", "ORIG_HEAD", head->commit});
    update_ref(workdir, {"-m", "reset: moving to " + target, "HEAD", target});
    const std::string git_dir = git_repository_path(repo.get());
    for (const char* name : {"CHERRY_PICK_HEAD", "REVERT_HEAD", "MERGE_MSG", "MERGE_MODE", "MERGE_RR", "AUTO_MERGE", "SQUASH_MSG"})
        ::unlink((git_dir + name).c_str());
    if (sequence) {
        std::error_code ec;
        std::filesystem::remove_all(git_dir + "sequencer", ec);
        if (ec) throw AppError::io_errno(ec.value());
    }
    return answer(label, 0, "", "");
}

// ---- continue and skip of a stopped cherry-pick or revert ----------------------------------------

// What the sequencer's folder holds of a sequence that stopped: the HEAD it began from, the
// commits of its to-do (the stopped one first) and the options it was given.
struct Sequence {
    std::string start;
    std::vector<std::string> steps;
    std::vector<std::string> ids;  // the commit each step names, as git read the names
    // The to-do as it is in the file, and where each step's line begins in it: a later stop
    // keeps the to-do from its own line on byte for byte, as git's sequencer keeps it.
    std::string todo;
    std::vector<std::size_t> offsets;
    std::vector<std::string> names;  // every commit the to-do names, as written
    std::string warned;              // what git says as it reads them, in the order it reads them
    // What git says before it gives up reading the to-do at a name (a reflog entry past the log's
    // end), its last words too: the whole answer, nothing else done.
    std::optional<std::string> dies;
    PickRequest options;
    // A line git's sequencer reads but will not carry out in a sequence of this kind (a blank
    // line, a comment, a step of the other kind, any other command of its to-do: exec, edit,
    // break, drop, ...): its continue refuses before anything is written, its skip once the
    // stopped step is reset away.
    bool foreign_line = false;
    // git's complaints about a to-do it cannot read at all (an unknown command, a command missing
    // its arguments or given some it takes none of, a commit it cannot find, a fold with no step
    // before it), the to-do named last: refused as a foreign line is, in these words.
    std::optional<std::string> unusable;
};

// git's refusal of a to-do holding a line other than a step of the sequence's kind.
GitOutput foreign_todo_refusal(const Sequence& seq, ReplayKind kind, const std::string& label) {
    if (seq.unusable) return answer(label, 128, "", *seq.unusable + "fatal: " + action_name(kind) + " failed\n");
    return answer(label, 128, "",
                  seq.warned + (kind == ReplayKind::pick
                                    ? "error: cannot cherry-pick during a revert.\nfatal: cherry-pick failed\n"
                                    : "error: cannot revert during a cherry-pick.\nfatal: revert failed\n"));
}

// One of git's error reports: it cuts the text to what its buffer of 4096 bytes holds beside
// "error: " and the line feed, and shows a control character other than a tab or a line feed
// as '?'.
std::string git_error_line(std::string text) {
    constexpr std::size_t kRoom = 4096 - 7 - 1;
    if (text.size() > kRoom) text.resize(kRoom);
    for (char& ch : text)
        if ((static_cast<unsigned char>(ch) < 0x20 && ch != '\t' && ch != '\n') || ch == 0x7f) ch = '?';
    return "error: " + text + "\n";
}

// The to-do line's step as git's sequencer reads it: the command (its word, or its one-letter
// form followed by a blank or the line's end; "pick" and "revert" are the steps of a sequence,
// any other a line git reads and then refuses in one) followed by a blank, then for a command that
// takes a commit the commit's name up to the next blank or line feed (after fixup's or merge's -C
// or -c; a merge without them takes a label). A carriage return ending the line is not part of
// it, but for a name, which runs on up to the line feed and holds it.
struct TodoStep {
    std::string verb, name;
    bool names_commit = false;
};
enum class TodoLine { read, invalid };
// `text` is the to-do as git reads it (up to a NUL), `bol` where the line begins and `eol` where
// it ends before its line feed and a carriage return before that. git quotes the rest of the
// whole to-do for a bare command's arguments.
TodoLine todo_step(std::string_view text, std::size_t bol, std::size_t eol, TodoStep& step, std::string& said) {
    step = {};
    while (bol < eol && (text[bol] == ' ' || text[bol] == '\t')) ++bol;
    if (bol == eol || text[bol] == '\r' || text[bol] == '#') return TodoLine::read;
    struct Command {
        std::string_view word;
        char letter;
        enum { commit, text, bare, merge } takes;
    };
    static constexpr Command commands[] = {
        {"pick", 'p', Command::commit},     {"revert", 0, Command::commit},   {"edit", 'e', Command::commit},
        {"reword", 'r', Command::commit},   {"fixup", 'f', Command::commit},  {"squash", 's', Command::commit},
        {"exec", 'x', Command::text},       {"break", 'b', Command::bare},    {"label", 'l', Command::text},
        {"reset", 't', Command::text},      {"merge", 'm', Command::merge},   {"update-ref", 'u', Command::text},
        {"noop", 0, Command::bare},         {"drop", 'd', Command::commit},
    };
    const std::string_view line = text.substr(0, eol);
    const Command* found = nullptr;
    for (const Command& c : commands) {
        if (line.substr(bol).starts_with(c.word)) {
            bol += c.word.size();  // the word needs nothing after it
        } else if (c.letter && bol < eol && text[bol] == c.letter) {
            const char after = bol + 1 < text.size() ? text[bol + 1] : '\0';
            if (after != ' ' && after != '\t' && after != '\n' && after != '\r' && after != '\0') continue;
            bol += 1;
        } else {
            continue;
        }
        found = &c;
        break;
    }
    if (!found) return TodoLine::invalid;
    step.verb = found->word;
    const std::size_t padding = std::min(text.find_first_not_of(" \t", bol), text.size()) - bol;
    bol += padding;
    if (found->takes == Command::bare) {
        if (bol >= eol) return TodoLine::read;
        said += git_error_line(step.verb + " does not accept arguments: '" + std::string(text.substr(bol)) + "'");
        return TodoLine::invalid;
    }
    if (padding == 0) {
        said += git_error_line("missing arguments for " + step.verb);
        return TodoLine::invalid;
    }
    if (found->takes == Command::text) return TodoLine::read;
    if (step.verb == "fixup" || step.verb == "merge") {
        if (text.substr(bol).starts_with("-C") || text.substr(bol).starts_with("-c")) {
            bol += 2;
            bol = std::min(text.find_first_not_of(" \t", bol), text.size());
        } else if (step.verb == "merge") {
            return TodoLine::read;  // a label to merge, not a commit
        }
    }
    const std::size_t end = std::min(text.find_first_of(" \t\n", bol), text.size());
    step.name = std::string(text.substr(bol, end - bol));
    step.names_commit = true;
    return TodoLine::read;
}

std::vector<std::string> text_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t nl = text.find('\n', at);
        if (nl == std::string::npos) nl = text.size();
        lines.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    return lines;
}

// What git's sequencer makes of each commit name of a to-do: a commit (a tag of one too), or a
// name it cannot read, with its complaint ("" where it has none: a full id of no object), and
// what git says as it reads the name (a refname that is ambiguous, the candidates of an
// abbreviated id several objects share), each time a line names it.
struct NameReading {
    bool commit = false;
    std::string complaint;
    std::string id;    // the commit's, tags peeled
    std::string said;  // git's warnings, and its error with hints, as it read the name
    std::string dies;  // git's last words, where it gives up reading the to-do at the name
};

// What git says of a name whose reading it warns about or cannot settle, as git's revision
// reader says it for the sequencer and for `rev-parse --verify` alike: a refname that is
// ambiguous (with its advice for one of 40 hex digits), a reflog date before the log begins, an
// abbreviated id that several objects share with its candidates. False for anything else it
// might say.
bool known_reading_words(std::string_view said) {
    static constexpr std::string_view advice[] = {
        "Git normally never creates a ref that ends with 40 hex characters",
        "because it will be ignored when you just specify 40-hex. These refs",
        "may be created by mistake. For example,",
        "",
        "  git switch -c $br $(git rev-parse ...)",
        "where \"$br\" is somehow empty and a 40-hex ref is created. Please",
        "examine these refs and maybe delete them. Turn this message off by",
        "running \"git config advice.objectNameWarning false\"",
    };
    bool candidates = false;  // within an ambiguous id's hints
    while (!said.empty()) {
        const std::size_t nl = said.find('\n');
        if (nl == std::string_view::npos) return false;
        const std::string_view line = said.substr(0, nl);
        said.remove_prefix(nl + 1);
        if ((line.starts_with("warning: refname '") && line.ends_with("' is ambiguous.")) ||
            (line.starts_with("warning: log for '") && line.find("' only goes back to ") != std::string_view::npos)) {
            candidates = false;
        } else if (line.starts_with("error: short object ID ") && line.ends_with(" is ambiguous")) {
            candidates = true;
        } else if (candidates && line.starts_with("hint: ")) {
        } else if (std::find(std::begin(advice), std::end(advice), line) == std::end(advice)) {
            return false;
        }
    }
    return true;
}

// One name read on its own as git's sequencer reads it: the object it names (none where git finds
// none) and what git says on the way; nullopt where git would say anything else.
struct AloneReading {
    std::optional<std::string> id;
    std::string said;
    std::string dies;  // git's last words where it gives up on the name altogether
};
std::optional<AloneReading> read_name_alone(const std::string& workdir, const std::string& name) {
    const GitOutput run = run_git(workdir, {"rev-parse", "--verify", "--end-of-options", name});
    AloneReading r;
    if (run.exit_code == 0) {
        const std::string id = run.stdout.substr(0, run.stdout.find('\n'));
        if (!is_full_id(id) || run.stdout != id + "\n" || !known_reading_words(run.stderr)) return std::nullopt;
        r.id = id;
        r.said = run.stderr;
        return r;
    }
    // A reflog entry past the log's end: git's reader dies, whoever asked.
    static const std::regex past_the_end("fatal: log for '[^\n]*' only has [0-9]+ entries\n");
    if (run.exit_code == 128 && std::regex_match(run.stderr, past_the_end)) {
        r.dies = run.stderr;
        return r;
    }
    constexpr std::string_view none = "fatal: Needed a single revision\n";
    if (run.exit_code != 128 || !run.stderr.ends_with(none)) return std::nullopt;
    r.said = run.stderr.substr(0, run.stderr.size() - none.size());
    if (!known_reading_words(r.said)) return std::nullopt;
    return r;
}

// Every name read as git reads it, with one `git cat-file` for all; a name read otherwise than a
// batch reads it (one that holds a carriage return and may name a path, a search or a reflog
// entry; one of 40 hex digits, which a ref may share; every name, where the batch met a name git
// warns about or an abbreviated id several objects share) is read on its own. None where git
// would read one otherwise than this follows (a name git dies on, a warning not known here).
std::optional<std::map<std::string, NameReading>> read_commit_names(const std::string& workdir,
                                                                      const std::vector<std::string>& names) {
    std::map<std::string, NameReading> read;
    std::vector<std::string> asked, alone;
    for (const std::string& n : names) {
        if (read.contains(n)) continue;
        if (n.empty()) {
            read[n] = {false, "could not parse ''"};
        } else if (n.find('\r') != std::string::npos) {
            // No ref holds a carriage return, nor is one a count after '~' or '^'; a path or a
            // search after ':' or in '^{/...}', or what '@{' names, might hold one.
            if (n.find(':') != std::string::npos || n.find("@{") != std::string::npos ||
                n.find("^{") != std::string::npos) {
                read[n] = {};
                alone.push_back(n);
            } else {
                read[n] = {false, "could not parse '" + n + "'"};
            }
        } else {
            read[n] = {};
            (n.size() == 40 && n.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos ? alone : asked)
                .push_back(n);
        }
    }
    // What each name names: "<id> <type>" or "<name> missing", as the batch answers.
    std::map<std::string, std::string> found;
    const auto check = [&](const std::vector<std::string>& asking) -> std::optional<std::vector<std::string>> {
        std::string input;
        for (const std::string& n : asking) input += n + "\n";
        const GitOutput run =
            run_git(workdir, {"cat-file", "--batch-check=%(objectname) %(objecttype)"}, {.input = input});
        // git says something of a name, or gives up on one: each is read on its own, to tell
        // whose words they are.
        if (run.exit_code != 0 || !run.stderr.empty()) return std::vector<std::string>{};
        std::vector<std::string> lines = text_lines(run.stdout);
        if (lines.size() != asking.size()) return std::nullopt;
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i] == asking[i] + " ambiguous") return std::vector<std::string>{};
        return lines;
    };
    if (!asked.empty()) {
        const auto named = check(asked);
        if (!named) return std::nullopt;
        if (named->empty()) alone.insert(alone.end(), asked.begin(), asked.end());
        else
            for (std::size_t i = 0; i < asked.size(); ++i) found[asked[i]] = (*named)[i];
    }
    if (!alone.empty()) {
        std::vector<std::string> ids, of;
        for (const std::string& n : alone) {
            const std::optional<AloneReading> r = read_name_alone(workdir, n);
            if (!r) return std::nullopt;
            read[n].said = r->said;
            read[n].dies = r->dies;
            if (!r->id) {
                found[n] = n + " missing";
                continue;
            }
            ids.push_back(*r->id);
            of.push_back(n);
        }
        if (!ids.empty()) {
            const auto typed = check(ids);
            if (!typed || typed->empty()) return std::nullopt;
            for (std::size_t i = 0; i < ids.size(); ++i)
                found[of[i]] = (*typed)[i].ends_with(" missing") ? of[i] + " missing" : (*typed)[i];
        }
    }
    // What each tag among them names (git peels tags down to what they hold): a name with a ':'
    // names a path, which a '^{}' after it would only lengthen.
    std::vector<std::string> tags;
    for (const auto& [n, what] : found)
        if (what.ends_with(" tag")) tags.push_back(what.substr(0, what.find(' ')) + "^{}");
    std::optional<std::vector<std::string>> peeled_tags;
    if (!tags.empty() && (!(peeled_tags = check(tags)) || peeled_tags->empty())) return std::nullopt;
    std::size_t t = 0;
    for (const auto& [n, what] : found) {
        NameReading& r = read[n];
        if (what == n + " missing") {
            // A full id is taken as it is, and its missing object then found no commit, silently.
            const bool full = n.size() == 40 && n.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
            r.complaint = full ? "" : "could not parse '" + n + "'";
            continue;
        }
        const std::string& peeled = what.ends_with(" tag") ? (*peeled_tags)[t++] : what;
        const std::size_t blank = peeled.find(' ');
        if (blank != 40 || !is_full_id(peeled.substr(0, 40))) return std::nullopt;  // no object
        const std::string type = peeled.substr(blank + 1);
        if (type == "commit") {
            r.commit = true;
            r.id = peeled.substr(0, 40);
        } else if (type == "tree" || type == "blob") {
            r.complaint = "object " + peeled.substr(0, 40) + " is a " + type + ", not a commit";
        } else {
            return std::nullopt;
        }
    }
    return read;
}

// How git names the sequencer's to-do in its complaints: by its path from the top of the work
// tree for the work tree's own `.git` folder (a link to a folder elsewhere too, which git finds
// there as it finds a folder), else by the real path of the Git folder a `.git` file points to
// (a linked work tree's, or one kept apart, named through links too: git resolves them); none
// where the work tree has no `.git` naming the folder the program found.
std::optional<std::string> todo_named(git_repository* repo) {
    const std::string dir = git_repository_path(repo);
    const std::string workdir = git_repository_workdir(repo);
    if (dir == workdir + ".git/") return ".git/sequencer/todo";
    struct stat st {};
    if (::lstat((workdir + ".git").c_str(), &st) != 0) return std::nullopt;
    const auto real = confine::real_path(dir);
    if (!real) return std::nullopt;
    if (S_ISLNK(st.st_mode)) {
        const auto through = confine::real_path(workdir + ".git");
        if (!through || *through != *real) return std::nullopt;
        return ".git/sequencer/todo";
    }
    if (!S_ISREG(st.st_mode)) return std::nullopt;
    // The `.git` file must name this folder, however it spells it.
    const auto text = files::read_regular_file(workdir + ".git", 1 << 16, O_NOFOLLOW);
    if (!text || !text->starts_with("gitdir: ")) return std::nullopt;
    std::string named = text->substr(8, text->find('\n') - 8);
    if (named.ends_with('\r')) named.pop_back();
    if (named.empty()) return std::nullopt;
    if (named[0] != '/') named = workdir + named;
    const auto target = confine::real_path(named);
    if (!target || *target != *real) return std::nullopt;
    return real->string() + "/sequencer/todo";
}

// None where the folder holds what git's sequencer would read otherwise than the picks built
// here do: a name git reads otherwise than read_commit_names follows, another option.
std::optional<Sequence> read_sequence(git_repository* repo, ReplayKind kind) {
    Sequence seq;
    seq.options.kind = kind;
    const std::optional<std::string> start = state_line(repo, "sequencer/head");
    if (!start || !is_full_id(*start)) return std::nullopt;
    seq.start = *start;
    const std::string dir = git_repository_path(repo);
    const char* workdir = git_repository_workdir(repo);
    if (!workdir) return std::nullopt;
    const auto todo = files::read_regular_file(dir + "sequencer/todo", 1 << 20, O_NOFOLLOW);
    if (!todo) return std::nullopt;
    seq.todo = *todo;
    // git reads its to-do as a string: a NUL ends it there, the bytes after it kept in the file.
    const std::string_view text = std::string_view(*todo).substr(0, todo->find('\0'));
    struct Line {
        std::size_t bol, eol;
        TodoLine read;
        TodoStep step;
        std::string said;
    };
    std::vector<Line> lines;
    std::vector<std::string> names;
    for (std::size_t p = 0; p < text.size();) {
        const std::size_t nl = std::min(text.find('\n', p), text.size());
        std::size_t eol = nl;
        if (eol > p && text[eol - 1] == '\r') --eol;
        Line l{p, eol, TodoLine::read, {}, {}};
        l.read = todo_step(text, p, eol, l.step, l.said);
        if (l.read == TodoLine::read && l.step.names_commit) names.push_back(l.step.name);
        lines.push_back(std::move(l));
        p = nl < text.size() ? nl + 1 : nl;
    }
    const auto readings = read_commit_names(workdir, names);
    if (!readings) return std::nullopt;
    seq.names = names;

    const std::string verb = kind == ReplayKind::pick ? "pick" : "revert";
    std::string said;                // git's complaints about the lines it cannot read
    bool invalid = false;
    bool fixup_okay = false;         // a fold needs a step before it that makes a commit
    for (std::size_t i = 0; i < lines.size(); ++i) {
        Line& l = lines[i];
        said += l.said;
        if (l.read == TodoLine::read && l.step.names_commit) {
            const NameReading& r = readings->at(l.step.name);
            said += r.said;
            seq.warned += r.said;
            if (!r.dies.empty()) {
                seq.dies = said + r.dies;
                return seq;
            }
            if (!r.commit) {
                if (!r.complaint.empty()) said += git_error_line(r.complaint);
                l.read = TodoLine::invalid;
            }
        }
        if (l.read == TodoLine::invalid) {
            said += git_error_line("invalid line " + std::to_string(i + 1) + ": " +
                                   std::string(text.substr(l.bol, l.eol - l.bol)));
            invalid = true;
            continue;  // read as a comment from here on
        }
        const TodoStep& step = l.step;
        if (step.verb == "fixup" || step.verb == "squash") {
            // git stops reading at once, the lines below unread.
            if (!fixup_okay) {
                said += git_error_line("cannot '" + step.verb + "' without a previous commit");
                invalid = true;
                break;
            }
        } else if (step.verb != "" && step.verb != "noop" && step.verb != "drop") {
            fixup_okay = true;
        }
        if (step.verb != verb) seq.foreign_line = true;
        if (step.verb == verb) {
            seq.steps.push_back(step.name);
            seq.ids.push_back(readings->at(step.name).id);
            seq.offsets.push_back(l.bol);
        }
    }
    if (invalid) {
        const std::optional<std::string> named = todo_named(repo);
        if (!named) return std::nullopt;
        seq.unusable = said + git_error_line("unusable instruction sheet: '" + *named + "'");
    } else if (!seq.foreign_line && seq.steps.empty()) {
        return std::nullopt;
    }
    struct stat st {};
    if (::lstat((dir + "sequencer/opts").c_str(), &st) == 0) {
        const auto opts = files::read_regular_file(dir + "sequencer/opts", 1 << 20, O_NOFOLLOW);
        if (!opts) return std::nullopt;
        for (const std::string& line : text_lines(*opts)) {
            if (line == "[options]") continue;
            if (line == "\tedit = false") seq.options.no_edit = true;
            else if (line == "\tallow-empty = true" && kind == ReplayKind::pick) seq.options.allow_empty = true;
            else if (line == "\tkeep-redundant-commits = true" && kind == ReplayKind::pick) seq.options.keep_redundant = true;
            else if (line == "\trecord-origin = true" && kind == ReplayKind::pick) seq.options.record_origin = true;
            else if (line == "\tmainline = 1") seq.options.mainline = 1;
            else return std::nullopt;
        }
    }
    return seq;
}

// The message git's commit gives when the index still holds unmerged paths, the paths first.
GitOutput unmerged_refusal(git_index* index, const std::string& label) {
    std::string listed, last;
    for (std::size_t i = 0; i < git_index_entrycount(index); ++i) {
        const git_index_entry* e = git_index_get_byindex(index, i);
        if (GIT_INDEX_ENTRY_STAGE(e) == 0 || (!last.empty() && last == e->path)) continue;
        last = e->path;
        listed += "U\t" + last + "\n";
    }
    return answer(label, 128, listed,
                  "error: Committing is not possible because you have unmerged files.\n"
                  "hint: Fix them up in the work tree, and then use 'git add/rm <file>'\n"
                  "hint: as appropriate to mark resolution and make a commit.\n"
                  "fatal: Exiting because of an unresolved conflict.\n");
}

// Whether the names commit the same commits once the stopped step is committed: git's continue
// reads them before it commits, so a name read through HEAD or its branch (or a reflog, or a search
// of the messages) may name another commit once the commit is made, which git's own continue
// taking over from a later step would then read.
bool named_alike_after_the_commit(const std::vector<std::string>& names, const Head& head) {
    for (const std::string& n : names) {
        if (n.find("HEAD") != std::string::npos || n.find_first_of("@:{") != std::string::npos) return false;
        const std::string ref = n.substr(0, n.find_first_of("~^"));
        if (head.branch && (ref == *head.branch || "refs/" + ref == *head.branch || "refs/heads/" + ref == *head.branch))
            return false;
    }
    return true;
}

// Whether the names read the same once a skip's reset is made: git's skip reads the to-do after
// it, when ORIG_HEAD, HEAD's reflog and the index are what the reset left.
bool named_alike_after_the_reset(const std::vector<std::string>& names) {
    for (const std::string& n : names)
        if (n.find("ORIG_HEAD") != std::string::npos || n.find('@') != std::string::npos || n.starts_with(':'))
            return false;
    return true;
}

// `git cherry-pick --continue` / `git revert --continue` (or, with `skip`, the `--skip` of a step
// of several): the stopped step committed from the index as git's commit makes it (the message
// as left in MERGE_MSG without its comment lines, a pick's author taken from the picked commit),
// or dropped with git's `reset --merge`, and then the to-do's remaining steps picked as a
// sequence picks them, each the commit its name read at the moment git reads it: a continue's
// before the stopped step is committed, a skip's after its reset. A stop git's own command must
// carry on (hooks, rerere records not matched, an empty commit, a to-do or options not built
// here) is left to it with nothing written.
std::variant<GitOutput, ToGit> pick_carry_on(const std::string& path, ReplayKind kind, const std::string& label,
                                             bool skip) {
    const std::string action = action_name(kind);
    std::optional<Sequence> seq;
    std::string said, warned;
    // The stopped step's commit, landed once the picks after it leave nothing to git (where the
    // to-do names commits through what it moves), else at once.
    std::optional<Head> committed;
    std::function<void(git_repository*, Carry&)> land_step;
    {
        Repository repo = open_repo(path);
        const char* workdir_text = git_repository_workdir(repo.get());
        if (!workdir_text) return ToGit{};
        const std::string workdir = workdir_text;
        const char* own = kind == ReplayKind::pick ? "CHERRY_PICK_HEAD" : "REVERT_HEAD";
        const char* other = kind == ReplayKind::pick ? "REVERT_HEAD" : "CHERRY_PICK_HEAD";
        for (const char* name : {other, "MERGE_HEAD", "rebase-merge", "rebase-apply", "MERGE_AUTOSTASH"})
            if (in_git_dir(repo.get(), name)) return ToGit{};
        // In a sparse checkout the skip's reset and the steps after keep the patterns as git's do.
        if (configured_otherwise(repo.get(), true, true) || hooks_present(repo.get())) return ToGit{};
        const std::optional<Head> head = read_head(repo.get());
        if (!head) return ToGit{};
        const bool sequence = in_git_dir(repo.get(), "sequencer");
        const bool stopped = in_git_dir(repo.get(), own);
        if (!sequence && (skip || !stopped)) return ToGit{};
        if (sequence && !(seq = read_sequence(repo.get(), kind))) return ToGit{};
        // git's commit and the steps after read no submodule.recurse, but its skip first runs
        // `git reset --merge HEAD`, which does: with it on, that reset checks out again each
        // submodule in its reach (HEAD, the index, the stopped step's commit and its parent) as
        // the abort's reset does, held from here until it is carried out. A value that reads as
        // no boolean kills that reset as it starts, and the writer's own read of the trees where
        // it carries on.
        std::optional<HeldSubmoduleResets> held_submodules;
        const std::optional<std::string> reset_dies =
            skip ? reset_dies_on_its_settings(repo.get(), workdir) : std::nullopt;
        if (!reset_dies && !submodule_recurse_readable(repo.get())) return ToGit{};
        if (skip) {
            std::vector<std::string> reach{head->commit};
            if (stopped) {
                const std::optional<std::string> picked = state_line(repo.get(), own);
                if (!picked || !is_full_id(*picked)) return ToGit{};
                reach.push_back(*picked);
            }
            if (!reset_dies && !hold_reset_merge_submodules(repo.get(), workdir, reach, head->commit, held_submodules))
                return ToGit{};
        }
        if (seq && seq->dies && !skip) return answer(label, 128, "", *seq->dies);
        // git's skip resets the stopped step away before it refuses such a to-do (below).
        if (seq && (seq->foreign_line || seq->unusable) && !skip) return foreign_todo_refusal(*seq, kind, label);
        // What git says as it reads the names comes first.
        if (seq) warned = seq->warned;
        const std::string git_dir = git_repository_path(repo.get());
        // The step committed (or reset away) takes its state with it; a step with no state of
        // its own left (committed by hand, or a revert that brought nothing) is passed over with
        // its message and merge result left where they lie, as git's sequencer leaves them.
        const auto drop_state = [git_dir](bool keep_records) {
            for (const char* name : {"CHERRY_PICK_HEAD", "REVERT_HEAD", "MERGE_MSG", "MERGE_MODE", "MERGE_RR", "AUTO_MERGE", "SQUASH_MSG"})
                if (!(keep_records && std::string_view(name) == "MERGE_RR")) ::unlink((git_dir + name).c_str());
        };

        bool nothing_to_commit = false;
        if (skip) {
            // git rewinds only a stop HEAD has not left. A step that stopped with nothing to
            // commit may have left no CHERRY_PICK_HEAD or REVERT_HEAD (a revert's never does):
            // git's skip still drops it.
            const std::optional<std::string> safety = state_line(repo.get(), "sequencer/abort-safety");
            if (!safety || *safety != head->commit) return ToGit{};
            std::string refusal = reset_dies.value_or("");
            switch (reset_dies ? ResetMerge::refused
                               : reset_merge_through_writer(repo.get(), head->commit, head->commit, refusal, true)) {
            case ResetMerge::left_to_git: return ToGit{};
            case ResetMerge::refused:
                return answer(label, 128, "", refusal + "error: failed to skip the commit\nfatal: " + action + " failed\n");
            case ResetMerge::done: break;
            }
            if (held_submodules) {
                held_submodules->carry_out();
                held_submodules.reset();  // each submodule's index let go before the steps after
            }
            update_ref(workdir, {"-m", "updating ORIG_HEAD", "ORIG_HEAD", head->commit});
            update_ref(workdir, {"-m", "reset: moving to " + head->commit, "HEAD", head->commit});
            drop_state(false);
            // git reads the to-do only now: a name through ORIG_HEAD, a reflog or the index
            // reads what the reset left. Where the program cannot read it so, git's continue
            // goes on from here as git's skip goes on past its reset.
            if (!named_alike_after_the_reset(seq->names)) {
                if (!(seq = read_sequence(repo.get(), kind))) {
                    GitOutput by_git = run_git(path, {action, "--continue"});
                    by_git.command = label;
                    return by_git;
                }
                warned = seq->warned;
            }
            if (seq->dies) return answer(label, 128, "", *seq->dies);
        } else {
            LockedIndex index(repo.get());
            check(git_index_read(index.get(), 1));
            if (stopped && has_unmerged(index.get())) return unmerged_refusal(index.get(), label);
            git_oid tree_id{};
            if (git_index_write_tree(&tree_id, index.get()) != 0) {
                git_error_clear();
                return ToGit{};
            }
            const std::string tree = oid_hex(&tree_id);
            // Nothing left to commit: git's commit refuses (below, once the index is let go), or
            // the step was committed or dropped by hand and the sequence goes on.
            if (tree == head->tree) {
                nothing_to_commit = stopped;
            } else {
                if (!stopped) return ToGit{};
                const std::optional<std::string> picked = state_line(repo.get(), own);
                const auto merge_msg = files::read_regular_file(git_dir + "MERGE_MSG", 1 << 24, O_NOFOLLOW);
                if (!picked || !is_full_id(*picked) || !merge_msg) return ToGit{};
                const std::string message = clean_message(*merge_msg, true);
                if (trimmed(message).empty()) return ToGit{};
                const std::optional<std::string> committer = git_line(workdir, {"var", "GIT_COMMITTER_IDENT"});
                std::optional<std::string> author;
                if (kind == ReplayKind::pick) author = read_commit(repo.get(), *picked).author;
                else author = git_line(workdir, {"var", "GIT_AUTHOR_IDENT"});
                if (!committer || !author) return ToGit{};
                // git's commit records the resolutions of the paths rerere remembered at the stop.
                std::optional<RerereCommit> resolutions;
                if (rerere_would_run(repo.get()) && !(resolutions = plan_rerere_commit(repo.get(), index.get(), true)))
                    return ToGit{};
                std::optional<std::string> counted;
                if (resolutions && !(counted = counted_tree(repo.get(), head->tree, tree, *resolutions)))
                    return ToGit{};
                // Records kept in MERGE_RR (a file added with its markers) go into the next stop
                // of a sequence, which carries them as git's rerere carries them.
                const std::string id = write_commit(repo.get(), tree, {head->commit}, *author, *committer, message);
                const std::string entry = kind == ReplayKind::pick ? "commit (cherry-pick): " : "commit: ";
                // git's commit shows the author's date only where the author came from another commit.
                std::string summary =
                    commit_summary(workdir, short_name(*head), id, *author, *committer, kind == ReplayKind::pick);
                if (counted && *counted != tree) summary = recounted_summary(repo.get(), summary, head->tree, *counted);
                land_step = [workdir, entry, message, id, old = head->commit, resolutions, summary,
                             drop_state](git_repository* r, Carry& carried) {
                    update_ref(workdir, {"-m", entry + first_line(message), "HEAD", id, old});
                    if (resolutions) carried.warned += record_rerere_commit(r, *resolutions);
                    carried.said = summary + carried.said;
                    drop_state(resolutions.has_value());
                };
                committed = Head{id, tree, head->branch};
            }
        }
        // git's commit refuses as at the stop, the stop left as it is.
        if (nothing_to_commit) return answer(label, 1, nothing_to_commit_status(workdir), empty_step_advice(kind));
        // Names read through what the commit moves are read as they were: the picks start
        // from the commit before it is landed. Else it is landed now.
        const bool deferred = committed && seq && seq->steps.size() > 1 &&
                              !named_alike_after_the_commit({seq->steps.begin() + 1, seq->steps.end()}, *head);
        if (land_step && !deferred) {
            Carry landed;
            landed.warned = warned;
            land_step(repo.get(), landed);
            said = landed.said;
            warned = landed.warned;
            land_step = nullptr;
        }
        // The step is reset away; the to-do, left as it is, refuses to go on.
        if (seq && (seq->foreign_line || seq->unusable)) return foreign_todo_refusal(*seq, kind, label);
        if (!sequence) return answer(label, 0, said, warned);
        if (seq->steps.size() == 1) {
            std::error_code ec;
            std::filesystem::remove_all(git_dir + "sequencer", ec);
            if (ec) throw AppError::io_errno(ec.value());
            return answer(label, 0, said, warned);
        }
    }
    PickRequest rest = seq->options;
    rest.commits.assign(seq->ids.begin() + 1, seq->ids.end());
    Carry carry{seq->start, said, warned, seq->todo, {seq->offsets.begin() + 1, seq->offsets.end()}, {}, {}};
    if (land_step) {
        carry.head = committed;
        carry.land_step = land_step;
    }
    auto done = pick(path, rest, label, &carry);
    if (std::get_if<GitOutput>(&done)) return done;
    // Not landed: git's own continue carries the stop on from where it was, nothing written.
    if (carry.land_step) return ToGit{};
    // The step is behind us; git's own command goes on from the next, as it goes on after a
    // step committed by hand: records kept in MERGE_RR (a file added with its markers) go into
    // a later stop as git's rerere carries them.
    // It reads the names again, saying again what it says of them.
    GitOutput by_git = run_git(path, {action, "--continue"});
    by_git.stdout = said + by_git.stdout;
    by_git.stderr = warned.substr(seq->warned.size()) + by_git.stderr;
    by_git.command = label;
    return by_git;
}

// ---- rebase ------------------------------------------------------------------------------------

struct Step {
    std::string action;   // pick, reword, squash, fixup, or drop (a to-do line left uncommented)
    CommitFacts commit;
    std::string reword;
    std::string summary;  // the to-do line's text after the commit's id
    std::string command;  // an exec line's shell command, as the line holds it
    std::string flag;     // a fixup's "-C" (the message of its own commit taken) or "-c" (and edited)
    // The label a label, reset or merge line names (a merge's commit is `commit`), or the ref an
    // update-ref line names.
    std::string name;
    // The to-do line as git moves it to done, with the comment and blank lines before it (each a
    // line of git's to-do of its own), and on the last step those after it; empty for the line
    // todo_line writes.
    std::string line, trailer;
    // A merge line without -C: git makes the merge's message itself (`summary` holds it), and no
    // commit of the to-do is behind it.
    bool own_message = false;
};

bool folds_in(std::string_view action) { return action == "squash" || action == "fixup"; }

std::string todo_line(const Step& t) {
    if (!t.line.empty()) return t.line;
    return t.action + " " + t.commit.id + (t.summary.empty() ? "" : " " + t.summary) + "\n";
}

struct Move {
    std::string id, reflog;
};

// git's message while a chain of squash and fixup steps is made: the commits' messages one after
// the other under git's comment lines, those of fixups commented out.
std::string commented(std::string_view body) {
    std::string text;
    for (std::size_t at = 0; at < body.size();) {
        std::size_t nl = body.find('\n', at);
        const std::size_t end = nl == std::string_view::npos ? body.size() : nl + 1;
        const std::string_view line = body.substr(at, end - at);
        text += (line.front() == '\n' || line.front() == '\t') ? "#" : "# ";
        text += line;
        at = end;
    }
    if (!text.empty() && !text.ends_with('\n')) text += '\n';
    return text;
}

// What git writes to clear its progress line: an escape sequence, or on a terminal known to be
// dumb a line's width of spaces (the width git assumes when its output is no terminal).
std::string clear_line() {
    const char* term = std::getenv("TERM");
    if (term && *term && std::string_view(term) != "dumb") return "\r\033[K";
    int columns = 80;
    if (const char* c = std::getenv("COLUMNS"); c && std::atoi(c) > 0) columns = std::atoi(c);
    return "\r" + std::string(static_cast<std::size_t>(columns), ' ') + "\r";
}

std::string ordinal_first() { return "This is the 1st commit message:"; }

// A commit's subject as git's to-do list shows it: the lines of its first paragraph, each
// without its trailing white space, joined by spaces.
std::string todo_subject(std::string_view message) {
    std::string subject;
    for (std::size_t at = 0; at < message.size();) {
        std::size_t nl = message.find('\n', at);
        if (nl == std::string_view::npos) nl = message.size();
        std::string_view line = message.substr(at, nl - at);
        at = nl + 1;
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.remove_suffix(1);
        if (line.empty()) break;
        if (!subject.empty()) subject += ' ';
        subject += line;
    }
    return subject;
}

constexpr std::string_view kResolveHints =
    "hint: Resolve all conflicts manually, mark them as resolved with\n"
    "hint: \"git add/rm <conflicted_files>\", then run \"git rebase --continue\".\n"
    "hint: You can instead skip this commit: run \"git rebase --skip\".\n"
    "hint: To abort and get back to the state before \"git rebase\", run \"git rebase --abort\".\n";

constexpr std::string_view kTodoHelp =
    "#\n"
    "# Commands:\n"
    "# p, pick <commit> = use commit\n"
    "# r, reword <commit> = use commit, but edit the commit message\n"
    "# e, edit <commit> = use commit, but stop for amending\n"
    "# s, squash <commit> = use commit, but meld into previous commit\n"
    "# f, fixup [-C | -c] <commit> = like \"squash\" but keep only the previous\n"
    "#                    commit's log message, unless -C is used, in which case\n"
    "#                    keep only this commit's message; -c is same as -C but\n"
    "#                    opens the editor\n"
    "# x, exec <command> = run command (the rest of the line) using shell\n"
    "# b, break = stop here (continue rebase later with 'git rebase --continue')\n"
    "# d, drop <commit> = remove commit\n"
    "# l, label <label> = label current HEAD with a name\n"
    "# t, reset <label> = reset HEAD to a label\n"
    "# m, merge [-C <commit> | -c <commit>] <label> [# <oneline>]\n"
    "#         create a merge commit using the original merge commit's\n"
    "#         message (or the oneline, if no original merge commit was\n"
    "#         specified); use -c <commit> to reword the commit message\n"
    "# u, update-ref <ref> = track a placeholder for the <ref> to be updated\n"
    "#                       to this position in the new commits. The <ref> is\n"
    "#                       updated at the end of the rebase\n"
    "#\n"
    "# These lines can be re-ordered; they are executed from top to bottom.\n"
    "#\n"
    "# If you remove a line here THAT COMMIT WILL BE LOST.\n"
    "#\n"
    "# However, if you remove everything, the rebase will be aborted.\n"
    "#\n";

// The to-do list git makes of upstream...head before its editor sees it: a pick of each commit
// not already upstream, oldest first. A commit that starts empty is never taken for one upstream
// (an empty commit there gives it the same patch), and its line is marked "# empty".
std::optional<std::string> generated_todo(git_repository* repo, const std::string& workdir, const std::string& upstream,
                                          const std::string& head) {
    const GitOutput list = run_git(workdir, {"rev-list", "--reverse", "--topo-order", "--right-only", "--cherry-mark",
                                             "--no-merges", upstream + "..." + head});
    if (list.exit_code != 0) return std::nullopt;
    std::string text;
    std::string_view rest = list.stdout;
    while (!rest.empty()) {
        const std::size_t nl = rest.find('\n');
        const std::string_view line = rest.substr(0, nl);
        if (line.size() > 1) {
            const std::string id(line.substr(1));
            const CommitFacts facts = read_commit(repo, id);
            const bool starts_empty =
                facts.parents.size() == 1 && facts.tree == read_commit(repo, facts.parents[0]).tree;
            if (line[0] != '=' || starts_empty)
                text += "pick " + id + " " + todo_subject(facts.message) + (starts_empty ? " # empty\n" : "\n");
        }
        if (nl == std::string_view::npos) break;
        rest.remove_prefix(nl + 1);
    }
    return text;
}

// "# Rebase <upstream>..<head> onto <onto> (<n> commands)" from the three abbreviated ids.
std::string range_line(const std::vector<std::string>& ids, std::size_t count) {
    return "# Rebase " + ids.at(0) + ".." + ids.at(1) + " onto " + ids.at(2) + " (" + std::to_string(count) +
           (count == 1 ? " command)\n" : " commands)\n");
}

// Where a run of to-do steps stands and what it has made, in objects until the end decides what is
// written: the tip and the trees passed through, HEAD's moves with git's reflog entries, the
// squash and fixup chain being folded, and what git's state folder would record of it all.
struct StepRun {
    std::string tip, tip_tree;
    // Whether git's merge knows the conflict style: where it does not, git's rebase dies at the
    // first step it merges, its state as it stands then, and `styles_death` holds its words (none
    // where they are git's to find).
    bool styles_known = true;
    std::string styles_death;
    // The stop is git's death at a pick's, a reword's, an edit's, a squash's or a fixup's merge:
    // the line moved to done and its author-script written, nothing merged (a squash or fixup
    // wrote its chain's files first).
    bool died = false;
    // SQUASH_MSG stands from an earlier stop, and no commit of git's commit command (which takes
    // it away) was made since.
    bool squash_msg_left = false;
    // The stopped step ends its chain with nothing in message-fixup: before its merge git copied
    // the chain's messages to SQUASH_MSG for its commit's editor and took MERGE_MSG away.
    bool squash_msg_copied = false;
    // The tree the work tree holds while the steps are worked out, whose .gitattributes git's merge
    // reads here; git's own rebase reads those of the step's tree, which it has checked out. A
    // step from a tree holding others merges by that tree's own, written out in a folder of their
    // own, where the work tree holds no others beside this tree's (untracked ones, ignored ones),
    // outside a sparse checkout, whose files git may read from the index instead; unset until
    // looked at.
    std::string attributes_tree;
    std::optional<bool> attributes_alone;
    std::vector<std::string> trees;
    std::vector<Move> moves;
    // What AUTO_MERGE holds at the end: each merge's result, and none once a step was committed
    // by git's commit command (a reword, a chain's last step holding a squash), which removes it;
    // unset while no step merged.
    std::optional<std::string> auto_merge;
    // git's progress and the lines it prints for the commits it drops, and on its standard output
    // what the commits made by git's commit command print.
    std::string progress, out;
    // rewritten-list, and rewritten-pending: the commits of a chain not yet ended, each to be
    // recorded against the commit the chain ends in.
    std::string rewritten, pending;
    // The chain of squash and fixup steps being made: the messages so far under git's comment
    // lines, how many, whether a squash is among them, and the steps of current-fixups.
    std::string chain_text, current_fixups;
    int chain_count = 0;
    // A fixup taking its own message (-C or -c) is in the chain: a second one skips the messages
    // kept before it.
    bool chain_flagged = false;
    bool chain_squash = false;
    // A continue committed a step of a chain its editor was to open on (a squash, a -c in it),
    // and the chain after it starts with a fixup taking its own message: git commits that new
    // chain at its end through its editor, as a squash's, never with the fixup's message as is.
    bool editor_carried_over = false;
    // message-squash and message-fixup as the state folder holds them (git leaves both behind
    // when a continue commits a chain's stopped step).
    std::optional<std::string> message_squash, message_fixup;
    std::optional<std::size_t> stopped;  // the step whose change conflicts, or an edit made
    bool edited = false;                 // the stop is an edit's, its commit made, not a conflict
    // The stop is a reword's moved on to its commit that starts empty: git's amend of it refuses
    // a commit that would be empty, and the rebase stops there as for an edit, with exit status 1.
    bool amend_refused = false;
    bool broke = false;                  // the stop is a break's
    // A skip dropped the only step of a chain: git leaves current-fixups behind empty until a
    // chain starts again or the rebase ends.
    bool fixups_left_empty = false;
    bool stop_on_empty = false;  // a pick made empty stops (else the steps are left to git)
    bool quiet = false;          // no progress line for each step
    bool verbose = false;        // each progress line ended by a line break
    bool signoff = false;        // each pick signed off, none moved on to where it sits
    // The run of a rebase keeping merges: a pick of an empty commit makes an empty commit, a pick
    // whose parent HEAD is fast-forwards to it, as git's rebase keeping merges does.
    bool keep_merges = false;
    bool emptied = false;        // the stop is a pick's made empty, not a conflict
    // A merge line whose merge conflicts when made anew: its result, the markers labelled as
    // git's sequencer labels them ("HEAD" and the label's ref).
    std::optional<MergedTrees> merge_stop;
    std::string merge_theirs;  // the commit that merge merged in: MERGE_HEAD
    // REBASE_HEAD as the last step leaves it: git's commit command names there the squash that
    // ends a chain, and each later line takes it away.
    std::optional<std::string> rebase_head;
    // What a merge line's reflog entry starts with: the action the last pick, reword, edit,
    // squash or fixup line set (git keeps it for the lines after), else the rebase's own.
    std::string reflog_env;
    // Labels as the run sees them (name -> commit): those placed by its label lines, in the order
    // placed (each a refs/rewritten/ ref once the run's end is written), and those read from the
    // refs an earlier part of the rebase left.
    std::map<std::string, std::string> labels;
    std::vector<std::string> placed;
    // The refs git's update-refs file tracks, and where the run's update-ref lines set them. A
    // continue's update-ref of a ref the file does not list moves nothing (the file is git's list
    // as the rebase's start or an edit of its to-do made it).
    std::set<std::string> tracked_refs;
    std::map<std::string, std::string> ref_updates;
    bool untracked_refs_pass = false;
    // A rebase started here moves on to a merge whose parents are HEAD and the label's commit,
    // and passes over a merge of a commit HEAD holds already, as git's sequencer does.
    bool merges_pass_over = false;
    // What MERGE_MSG holds after such a merge was passed over: git writes the merge's message
    // before it finds there is nothing to merge, and only a later pick takes it away.
    std::optional<std::string> merge_msg_left;
    // A line refused before anything of it is written, in these words: its clean merge makes a
    // tree naming a path twice, which git's commit of it would record without one of the two, or
    // a plan's reword would lose the message the plan gives it.
    std::optional<std::string> refused;
};

// Whether the line's merge, onto the run's tip, makes a tree the index can hold: a tree naming a
// path twice is refused (the run's `refused` says so) or, in a folder a sparse index holds whole,
// git's. True where the line goes on.
bool tree_holdable(git_repository* repo, const std::string& workdir, const Step& s, const std::string& tree,
                   StepRun& run) {
    auto twice = judge_named_twice(repo, workdir, run.tip_tree, tree);
    if (std::holds_alternative<ToGit>(twice)) return false;
    if (auto* refused = std::get_if<TwiceRefusal>(&twice)) {
        std::string what = "the merge of the label '" + s.name + "'";
        if (s.action != "merge") {
            const std::optional<std::string> abbrev = git_line(workdir, {"rev-parse", "--short", s.commit.id});
            what = "the merge of " + s.action + " " + abbrev.value_or(s.commit.id) + " (" +
                   first_line(s.commit.message) + ")";
        }
        run.refused = "error: cannot rebase: " + what + " " + refused->words + "\n";
        return false;
    }
    return true;
}

// git's record of a step carried out: the commit waits in rewritten-pending while a squash or
// fixup follows, and every commit waiting is recorded against the tip once the chain ends.
void record_rewritten(StepRun& run, const std::string& id, const Step* next) {
    run.pending += id + "\n";
    if (next && folds_in(next->action)) return;
    std::string_view rest = run.pending;
    while (!rest.empty()) {
        const std::size_t nl = rest.find('\n');
        run.rewritten += std::string(rest.substr(0, nl)) + " " + run.tip + "\n";
        rest.remove_prefix(nl + 1);
    }
    run.pending.clear();
}

// Whether a line (its newline too) is blank as git's subject of a message ends at one: spaces,
// tabs and carriage returns alone.
bool blank_line(std::string_view line) { return line.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// What a squash, or a fixup taking its own message, adds of its commit's message to the chain's:
// the message, its subject (the lines up to the first blank one) commented out where it names
// the commit folded into rather than the change: always after "amend!", and after "squash!" or
// "fixup!" where a squash takes part (this step, or one earlier in the chain). `rest` is the
// message after the subject, the blank lines that open it skipped: what a fixup -C keeps of it.
std::string folded_message(const Step& s, bool squash_seen, std::string& rest) {
    const std::string& body = s.commit.message;
    const auto line_end = [&](std::size_t at) {
        const std::size_t nl = body.find('\n', at);
        return nl == std::string::npos ? body.size() : nl + 1;
    };
    const auto blank_at = [&](std::size_t at) { return blank_line(std::string_view(body).substr(at, line_end(at) - at)); };
    std::size_t subject = 0;
    if (body.starts_with("amend!") ||
        ((s.action == "squash" || squash_seen) && (body.starts_with("squash!") || body.starts_with("fixup!"))))
        while (subject < body.size() && !blank_at(subject)) subject = line_end(subject);
    std::size_t after = subject;
    while (after < body.size() && blank_at(after)) after = line_end(after);
    rest = body.substr(after);
    return commented(std::string_view(body).substr(0, subject)) + body.substr(subject);
}

// A message the chain kept, skipped once a fixup takes its own message in its place: commented out
// as a fixup's, but for the comment lines that open it, which git copies as they stand.
std::string skipped_later(std::string_view message) {
    std::size_t lead = 0;
    while (lead < message.size() && message[lead] == '#') {
        const std::size_t nl = message.find('\n', lead);
        lead = nl == std::string_view::npos ? message.size() : nl + 1;
    }
    return std::string(message.substr(0, lead)) + commented(message.substr(lead));
}

// The chain's messages once a fixup takes its own message in a chain without a squash: each
// message kept so far skipped, its header saying so, as git rewrites them. git finds the headers
// line by line, the first message's and then each numbered one in turn, so a commit's own line
// reading as the next header is taken for one here too.
std::string skip_kept_messages(std::string_view text) {
    std::string kept_header = "# This is the 1st commit message:\n";
    std::string skipped_header = "# The 1st commit message will be skipped:\n";
    int number = 1;
    const auto next_headers = [&] {
        ++number;
        kept_header = "# This is the commit message #" + std::to_string(number) + ":\n";
        skipped_header = "# The commit message #" + std::to_string(number) + " will be skipped:\n";
    };
    std::string out;
    bool skipping = false;  // the message being copied is one kept so far, to be skipped
    const auto copy = [&](std::size_t from, std::size_t to) {
        const std::string_view part = text.substr(from, to - from);
        if (!skipping) {
            out += part;
            return;
        }
        // Commenting ends the text on a whole line.
        out += skipped_later(part);
        if (!out.empty() && !out.ends_with('\n')) out += '\n';
    };
    std::size_t start = 0;
    for (std::size_t at = 0; at != std::string_view::npos;) {
        // The blank line before a header stays before the header.
        const std::size_t blank = at > start + 1 && text[at - 2] == '\n' ? 1 : 0;
        if (text.substr(at).starts_with(kept_header)) {
            copy(start, at - blank);
            if (blank) out += '\n';
            out += skipped_header;
            at += kept_header.size();
            if (at < text.size() && text[at] == '\n') out += '\n', ++at;
            start = at;
            skipping = true;
            next_headers();
        } else if (text.substr(at).starts_with(skipped_header)) {
            copy(start, at - blank);
            start = at - blank;
            at += skipped_header.size();
            skipping = false;
            next_headers();
        } else {
            at = text.find('\n', at);
            if (at != std::string_view::npos) ++at;
        }
    }
    copy(start, text.size());
    return out;
}

// message-fixup as git leaves it after a fixup taking its own commit's message: with -C that
// message (its subject left out where the chain comments it out), which a chain ending in fixups
// alone is committed with as it is; with -c, once a squash took part, or after a -c (no
// message-fixup left beside the chain's messages), none: the editor opens on the chain's messages.
void fixup_message_of(StepRun& run, const Step& s, bool squash_seen, const std::string& kept) {
    if (s.flag == "-C" && !squash_seen && (run.message_fixup || !run.message_squash)) run.message_fixup = kept;
    else run.message_fixup.reset();
}

// The chain's messages with the squash or fixup step `s` added, as git adds them before it
// merges the step (so a stop on its conflict finds them written).
bool extend_chain(git_repository* repo, StepRun& run, const Step& s) {
    const bool squash_seen = run.chain_count != 0 && (run.current_fixups.starts_with("squash") ||
                                                      run.current_fixups.find("\nsquash") != std::string::npos);
    std::string own_kept;
    const std::string folded = folded_message(s, squash_seen, own_kept);
    if (!s.flag.empty() && run.chain_flagged) {
        // Another fixup taking its own commit's message in a chain this run folds: where no squash
        // is in the chain, the messages kept so far are skipped, then its own message added as a
        // squash's is.
        if (run.chain_count == 0) return false;
        const std::string text = squash_seen ? run.chain_text : skip_kept_messages(run.chain_text);
        if (!text.starts_with("# This is a combination of ")) return false;
        ++run.chain_count;
        run.chain_text = "# This is a combination of " + std::to_string(run.chain_count) + " commits." +
                         text.substr(text.find('\n')) + "\n# This is the commit message #" +
                         std::to_string(run.chain_count) + ":\n\n" + folded;
        // An editor opened on the chain once (a squash, a -c) opens on it at its end.
        if (s.flag == "-c") run.chain_squash = true;
        run.current_fixups += "\nfixup " + s.commit.id;
        fixup_message_of(run, s, squash_seen, own_kept);
        run.message_squash = run.chain_text;
        return true;
    }
    if (!s.flag.empty()) run.chain_flagged = true;
    if (!s.flag.empty() && run.chain_count != 0) {
        // A fixup taking its own commit's message further down a chain: its message added as a
        // squash's is. After fixups alone, whose messages are commented out already, git
        // comments out the first one too.
        ++run.chain_count;
        const std::string header = "# This is a combination of " + std::to_string(run.chain_count) + " commits.";
        if (run.chain_squash) {
            run.chain_text = header + run.chain_text.substr(run.chain_text.find('\n'));
        } else {
            if (!run.chain_text.starts_with("# This is a combination of ")) return false;
            run.chain_text = skip_kept_messages(header + run.chain_text.substr(run.chain_text.find('\n')));
            run.chain_squash = s.flag == "-c";
        }
        run.chain_text += "\n# This is the commit message #" + std::to_string(run.chain_count) + ":\n\n" + folded;
        run.current_fixups += "\nfixup " + s.commit.id;
        fixup_message_of(run, s, squash_seen, own_kept);
        run.message_squash = run.chain_text;
        return true;
    }
    if (!s.flag.empty()) {
        // A fixup taking its own commit's message, as the first fold of its chain: the message
        // before it commented out, its own kept.
        const CommitFacts tip_facts = read_commit(repo, run.tip);
        run.chain_text = "# This is a combination of 2 commits.\n# The 1st commit message will be skipped:\n\n" +
                         commented(tip_facts.message) + "\n# This is the commit message #2:\n\n" + folded;
        run.chain_count = 2;
        run.chain_squash = s.flag == "-c" || run.editor_carried_over;
        run.current_fixups = "fixup " + s.commit.id;
        fixup_message_of(run, s, squash_seen, own_kept);
        if (run.editor_carried_over) run.message_fixup.reset();
        run.editor_carried_over = false;
        run.message_squash = run.chain_text;
        return true;
    }
    if (run.chain_count == 0) {
        const CommitFacts tip_facts = read_commit(repo, run.tip);
        run.chain_text = "# This is a combination of 2 commits.\n# " + ordinal_first() + "\n\n" + tip_facts.message;
        run.chain_count = 2;
        run.current_fixups.clear();
        run.fixups_left_empty = false;
        if (s.action == "fixup") run.message_fixup = tip_facts.message;
    } else {
        ++run.chain_count;
        // git replaces the first line only where it is a comment: a chain that a skip left holding
        // a commit's raw text gets the header in front of it.
        const std::string header = "# This is a combination of " + std::to_string(run.chain_count) + " commits.";
        run.chain_text = run.chain_text.starts_with('#') ? header + run.chain_text.substr(run.chain_text.find('\n'))
                                                         : header + run.chain_text;
    }
    if (s.action == "squash") {
        run.chain_squash = true;
        run.message_fixup.reset();
        run.chain_text += "\n# This is the commit message #" + std::to_string(run.chain_count) + ":\n\n" + folded;
    } else {
        run.chain_text += "\n# The commit message #" + std::to_string(run.chain_count) + " will be skipped:\n\n" +
                          commented(s.commit.message);
    }
    run.current_fixups += (run.current_fixups.empty() ? "" : "\n") + s.action + " " + s.commit.id;
    run.message_squash = run.chain_text;
    return true;
}

// Whether the tree (its folders too) holds two entries of one name, as a hostile tree holding a
// link and a folder under one name does; true where git cannot list it.
bool names_a_path_twice(const std::string& workdir, const std::string& tree) {
    const GitOutput listed = run_git(workdir, {"ls-tree", "-r", "-t", "-z", "--full-tree", tree});
    if (listed.exit_code != 0) return true;
    std::set<std::string_view> seen;
    std::string_view rest = listed.stdout;
    while (!rest.empty()) {
        const std::size_t nul = rest.find('\0');
        const std::string_view entry = rest.substr(0, nul);
        rest.remove_prefix(nul == std::string_view::npos ? rest.size() : nul + 1);
        const std::size_t tab = entry.find('\t');
        if (tab != std::string_view::npos && !seen.insert(entry.substr(tab + 1)).second) return true;
    }
    return false;
}

// A label as the program takes one from a to-do line: letters, digits, '-', '_' and inner dots,
// a name git uses as it is under refs/rewritten/.
bool plain_label(std::string_view name) {
    if (name.empty() || name.front() == '-' || name.front() == '.' || name.back() == '.' ||
        name.find("..") != std::string_view::npos || name.ends_with(".lock"))
        return false;
    for (const char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') return false;
    return true;
}

// The commit a label names: one the run placed, else the refs/rewritten/ ref an earlier part of
// the rebase left; none where there is no such label.
std::optional<std::string> label_at(const std::string& workdir, StepRun& run, const std::string& name) {
    if (const auto l = run.labels.find(name); l != run.labels.end()) return l->second;
    if (!plain_label(name)) return std::nullopt;
    std::optional<std::string> id = git_line(workdir, {"rev-parse", "-q", "--verify", "refs/rewritten/" + name + "^{commit}"});
    if (id) run.labels[name] = *id;
    return id;
}

// The stop of a merge line whose merge of `ours` and `theirs` (the commit label `name` names)
// conflicted as `merged`, kept in run.merge_stop for the stop to land. The conflicts a pick's stop
// lands are landed here too: in a file's or a link's content, a file added on both sides (modes
// that differ too), deleted against an edit, a rename against a deletion, two renames of one file,
// and a path against a folder or an entry of another type, set aside under "<path>~HEAD" or
// "<path>~refs_rewritten_<label>" (a link in conflict keeps HEAD's target and lands as a link); and
// a file merged as binary (HEAD's content kept), a submodule (its stages, git's advice after the
// messages) and a file added in a folder renamed on the other side (at the renamed folder's path).
// diff3 and zdiff3 show the base as git's merge shows it (labelled by its short id, or as the
// merged common ancestors where several merge bases were merged first, as git's merge merges
// them); a style git does not know is git's before the merge is made (StepRun::styles_known).
// False where git's own command must stop there: a conflict of another kind, or, on more than two
// merge bases or two whose merge conflicts, a path set aside under a name whose last part a base's
// tree holds at the start of one of its names (git numbers such a name against the merged bases'
// paths, worked out here only as a clean merge of two bases).
bool conflicted_merge_line(git_repository* repo, const std::string& workdir, const std::string& name,
                           const std::string& ours, const std::string& theirs, MergedTrees merged, StepRun& run) {
    if (merged.conflicts.empty()) return false;
    for (const std::string& line : text_lines(merged.messages)) {
        // git's advice on submodules in conflict ends the messages.
        if (line == "Recursive merging with submodules currently only supports trivial cases.") break;
        static constexpr std::string_view kLanded[] = {
            "Auto-merging ",
            "CONFLICT (content): Merge conflict in ",
            "CONFLICT (add/add): Merge conflict in ",
            "CONFLICT (modify/delete): ",
            "CONFLICT (rename/delete): ",
            "CONFLICT (rename/rename): ",
            "CONFLICT (file/directory): ",
            "CONFLICT (distinct types): ",
            "CONFLICT (file location): ",
            "CONFLICT (submodule): Merge conflict in ",
            "Failed to merge submodule ",
            "warning: Cannot merge binary files: ",
        };
        if (std::none_of(std::begin(kLanded), std::end(kLanded), [&](std::string_view k) { return line.starts_with(k); }))
            return false;
    }
    // Paths that hold no markers: a submodule, and a file merged as binary, which keeps HEAD's
    // content whatever it holds.
    std::set<std::string> unmarked;
    for (std::size_t i = 0; i < merged.kinds.size(); ++i)
        if (merged.kinds[i] == "CONFLICT (binary)")
            for (const std::string& p : merged.message_paths[i]) unmarked.insert(p);
    for (const ConflictStage& c : merged.conflicts) {
        const std::uint32_t type = c.mode & 0170000;
        if (type == 0160000) unmarked.insert(c.path);
        else if (type != 0100000 && type != 0120000) return false;
    }
    const std::string theirs_name = "refs/rewritten/" + name;
    const std::vector<MarkerLabel> sides{{ours, "HEAD"}, {theirs, theirs_name}};
    const GitOutput bases = run_git(workdir, {"merge-base", "--all", ours, theirs});
    if (bases.exit_code != 0) return false;
    const std::vector<std::string> base_ids = text_lines(bases.stdout);
    if (base_ids.empty()) return false;
    std::vector<std::string> trees{read_commit(repo, ours).tree, read_commit(repo, theirs).tree};
    // Two bases git merges into one first: where that merge is clean its tree, the same whichever
    // way round they are merged, is the base whose paths git numbers a name set aside against.
    std::optional<std::string> merged_bases;
    if (base_ids.size() == 2) {
        const auto inner = merge_trees(workdir, base_ids[0], base_ids[1]);
        if (inner && inner->clean) merged_bases = inner->tree;
    }
    if (base_ids.size() == 1) {
        trees.push_back(read_commit(repo, base_ids.front()).tree);
    } else if (merged_bases) {
        trees.push_back(*merged_bases);
    } else {
        // The merged bases hold the paths of the bases, moved by renames or folders renamed
        // (their last part kept), and paths set aside under the inner merge's own names: none
        // of them can take a name set aside here unless a base holds its last part.
        std::vector<std::string> leaves;
        for (const ConflictStage& c : merged.conflicts)
            for (const MarkerLabel& side : sides) {
                const std::size_t at = c.path.find("~" + side.written);
                if (at == std::string::npos) continue;
                std::string flat = side.label;
                std::replace(flat.begin(), flat.end(), '/', '_');
                const std::size_t slash = c.path.rfind('/', at);
                const std::size_t from = slash == std::string::npos ? 0 : slash + 1;
                leaves.push_back(c.path.substr(from, at - from) + "~" + flat);
            }
        for (const std::string& base : base_ids) {
            if (leaves.empty()) break;
            const GitOutput listed = run_git(workdir, {"ls-tree", "-r", "-t", "-z", "--name-only", base});
            if (listed.exit_code != 0) return false;
            for (std::string_view rest = listed.stdout; !rest.empty();) {
                const std::size_t nul = rest.find('\0');
                std::string_view entry = rest.substr(0, nul);
                rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
                if (const std::size_t slash = entry.rfind('/'); slash != std::string_view::npos) entry.remove_prefix(slash + 1);
                for (const std::string& leaf : leaves)
                    if (entry.starts_with(leaf)) return false;
            }
        }
    }
    if (!rename_set_aside(repo, merged, sides, trees)) return false;
    // The messages name the sides as the merge line names them.
    for (const MarkerLabel& side : sides)
        for (std::size_t at = 0; (at = merged.messages.find(side.written, at)) != std::string::npos; at += side.label.size())
            merged.messages.replace(at, side.written.size(), side.label);
    std::vector<std::string> paths;
    std::multimap<std::string, git_oid> staged;
    for (const ConflictStage& c : merged.conflicts) {
        if (unmarked.contains(c.path)) continue;
        if (paths.empty() || paths.back() != c.path) paths.push_back(c.path);
        git_oid id{};
        check(git_oid_fromstr(&id, c.id.c_str()));
        staged.emplace(c.path, id);
    }
    git_oid tree{};
    check(git_oid_fromstr(&tree, merged.tree.c_str()));
    // Markers narrower than seven named at their own width; where a side's own line could be
    // taken for one, git's.
    const std::optional<git_oid> relabelled = relabel_conflicted_tree(repo, tree, staged, sides, ours);
    if (!relabelled || markers_still_name(repo, *relabelled, paths, ours)) return false;
    merged.tree = oid_hex(&*relabelled);
    run.merge_stop = std::move(merged);
    run.merge_theirs = theirs;
    return true;
}

// A label, reset, merge or update-ref line carried out in objects as git's sequencer carries it
// out: a label remembers HEAD (a ref under refs/rewritten/ once the run's end is written), a
// reset moves HEAD to a label (a reflog entry where it moves), a merge -C is made anew from HEAD
// and the label's commit with the original's message and author, its entry in the reflog under
// the action the last pick set, the merge's messages on the output, and an update-ref line marks
// where its ref goes at the end; a merge that conflicts as conflicted_merge_line lands it sets
// run.merge_stop for the run to stop there as git's stops. False where git's own command must carry it out: a label
// placed before, a label git does not know, a ref the run does not track (outside a continue)
// or of a name git would not take, a merge git would fast-forward, whose branch is already in
// HEAD, that follows a reset that moved nothing, that conflicts otherwise, or whose message git's commit
// would clean.
bool carry_out_line(git_repository* repo, const std::string& workdir, const Step& s, const std::string& reflog_action,
                    const std::string& committer, StepRun& run) {
    if (s.action == "label") {
        if (!plain_label(s.name) || label_at(workdir, run, s.name)) return false;
        run.labels[s.name] = run.tip;
        run.placed.push_back(s.name);
        return true;
    }
    if (s.action == "update-ref") {
        if (!run.tracked_refs.contains(s.name)) {
            if (!run.untracked_refs_pass) return false;
            // A name git's parse of the line would take otherwise is git's.
            return run_git(workdir, {"check-ref-format", s.name}).exit_code == 0;
        }
        run.ref_updates[s.name] = run.tip;
        return true;
    }
    std::optional<std::string> target = label_at(workdir, run, s.name);
    // A reset to a commit outside the rebase names it by its short id, as git reads it where no
    // label of that name was placed.
    if (!target && s.action == "reset" && !s.commit.id.empty() && s.commit.id.starts_with(s.name)) target = s.commit.id;
    if (!target) return false;
    if (s.action == "reset") {
        if (*target != run.tip) {
            run.tip = *target;
            run.tip_tree = read_commit(repo, run.tip).tree;
            run.trees.push_back(run.tip_tree);
            run.moves.push_back({run.tip, reflog_action + " (reset): '" + s.name + "'"});
            // A merge line after it (before the next pick) takes the reset's action for its
            // reflog entry.
            run.reflog_env = reflog_action + " (reset): '" + s.name + "'";
        } else {
            // What git's reflog says for a merge after a reset that moves nothing is not worked
            // out here: such a merge is left to git.
            run.reflog_env.clear();
        }
        return true;
    }
    const CommitFacts& original = s.commit;
    if (run.merges_pass_over && !s.own_message && original.parents.size() == 2) {
        if (original.parents == std::vector<std::string>{run.tip, *target}) {
            // Both sides are where they were: git moves on to the merge itself.
            if (run.merge_msg_left) return false;
            run.tip = original.id;
            run.tip_tree = original.tree;
            run.trees.push_back(run.tip_tree);
            run.moves.push_back({run.tip, "rebase: fast-forward"});
            return true;
        }
        const int in_head = run_git(workdir, {"merge-base", "--is-ancestor", *target, run.tip}).exit_code.value_or(-1);
        if (in_head != 0 && in_head != 1) return false;
        if (in_head == 0) {
            // Nothing to merge: HEAD stays, with the merge's message left behind.
            run.merge_msg_left = original.message;
            return true;
        }
    }
    if (run.merge_msg_left) return false;
    // A merge before any pick takes the reflog action the rebase started with: not worked out here.
    if (run.reflog_env.empty()) return false;
    if (!s.own_message &&
        (original.parents.size() != 2 || original.parents == std::vector<std::string>{run.tip, *target}))
        return false;
    if (run_git(workdir, {"merge-base", "--is-ancestor", *target, run.tip}).exit_code != 1) return false;
    if (!run.styles_known) {
        // git's merge dies as it starts, once the line wrote the merge's message, MERGE_HEAD and
        // MERGE_MODE: nothing merged, and the attributes not read.
        if (run.styles_death.empty() || run.chain_count != 0 || run.message_squash || run.message_fixup ||
            run.fixups_left_empty)
            return false;
        run.died = true;
        run.merge_theirs = *target;
        return true;
    }
    // git merges with the attributes of the work tree it has moved to HEAD; the merge here reads
    // those of the work tree as it stands, which must hold HEAD's .gitattributes for the two to
    // merge alike (a `-merge` or `binary` path, a merge driver).
    const GitOutput attributes =
        run_git(workdir, {"diff-index", "--name-only", run.tip, "--", ":(glob,top)**/.gitattributes"});
    if (attributes.exit_code != 0 || !attributes.stdout.empty()) return false;
    auto merged = merge_trees(workdir, run.tip, *target);
    if (!merged && merged.error().starts_with("fatal: Out of memory")) {
        // git's merge dies (markers too wide for it to write): git's rebase dies there with the
        // line in its done list, and its continue passes it over, the merge lost. Refused before
        // anything is written.
        run.refused = "error: cannot rebase: git's merge of the label '" + s.name +
                      "' dies, as git's rebase would die there: " + merged.error() + "\n";
        return false;
    }
    if (!merged || (merged->clean && !tree_holdable(repo, workdir, s, merged->tree, run))) return false;
    if (s.own_message) {
        // git commits the merge under the message it made, by the user, then its editor amends it
        // (both in the reflog), and its commit command says so. On conflicts it stops as on a
        // merge -C, the message its own.
        if (!merged->clean) return conflicted_merge_line(repo, workdir, s.name, run.tip, *target, std::move(*merged), run);
        const std::optional<std::string> author = git_line(workdir, {"var", "GIT_AUTHOR_IDENT"});
        if (!author) return false;
        const std::string first = write_commit(repo, merged->tree, {run.tip, *target}, *author, committer, s.summary);
        run.moves.push_back({first, run.reflog_env + ": " + s.summary});
        run.tip = write_commit(repo, merged->tree, {run.tip, *target}, *author, committer, clean_message(s.summary, true));
        run.tip_tree = merged->tree;
        run.trees.push_back(run.tip_tree);
        run.moves.push_back({run.tip, run.reflog_env + ": " + s.summary});
        run.out += merged->messages + commit_summary(workdir, "detached HEAD", run.tip, *author, committer, true, true);
        run.squash_msg_left = false;
        return true;
    }
    for (const std::string& l : text_lines(original.message))
        if (l.starts_with('#')) return false;
    if (clean_message(original.message, false) != original.message) return false;
    if (!merged->clean) {
        // The merge stops for its conflicts as git's stops, its markers and messages naming HEAD
        // and the label's ref (conflicted_merge_line says which). A merge to be reworded stops as
        // one that is not: its editor opens only on the continue's commit.
        return conflicted_merge_line(repo, workdir, s.name, run.tip, *target, std::move(*merged), run);
    }
    run.tip = write_commit(repo, merged->tree, {run.tip, *target}, original.author, committer, original.message);
    run.tip_tree = merged->tree;
    run.trees.push_back(run.tip_tree);
    run.moves.push_back({run.tip, run.reflog_env + ": " + first_line(original.message)});
    run.out += merged->messages;  // "Auto-merging <path>", on git's standard output
    // A merge to be reworded is committed by git's commit, through an editor that keeps the
    // message as it is: the same commit, which its commit command names.
    if (s.flag == "-c") {
        run.out += commit_summary(workdir, "detached HEAD", run.tip, original.author, committer, true, true);
        run.squash_msg_left = false;
    }
    return true;
}

// The steps from `first` on, carried out in objects as git's sequencer carries them out: picks,
// rewords (the plan's message, or the commit's own as an editor that keeps it leaves it), edits,
// squash and fixup chains (a fixup -C or -c ending one with its own commit's message), drops,
// the label, reset, merge and update-ref lines of a rebase keeping merges or tracking refs
// (carry_out_line), and picks and edits of a commit HEAD is the parent of, moved on to without a
// commit. Step i is
// numbered `offset` + i + 1 of `total`. Ends at the first step whose change (or a merge line's
// merge, run.merge_stop) conflicts, at an edit
// once its commit is made or moved on to (run.stopped, run.edited), at a break or an exec
// (run.broke), or after the last; false where git's own command must carry the steps out.
bool carry_out_steps(git_repository* repo, const std::string& workdir, const std::vector<Step>& steps, std::size_t first,
                     std::size_t offset, std::size_t total, bool interactive, const std::string& reflog_action,
                     const std::string& committer, StepRun& run) {
    // Whether a squash or fixup comes after step i: git looks past the drops for it, so a chain
    // goes on across them.
    const auto fold_follows = [&](std::size_t i) {
        for (std::size_t j = i + 1; j < steps.size(); ++j)
            if (steps[j].action != "drop") return folds_in(steps[j].action);
        return false;
    };
    for (std::size_t i = first; i < steps.size(); ++i) {
        const Step& s = steps[i];
        const Step* next = i + 1 < steps.size() ? &steps[i + 1] : nullptr;
        if (!run.quiet)
            run.progress += "Rebasing (" + std::to_string(offset + i + 1) + "/" + std::to_string(total) + ")" +
                            (run.verbose ? "\n" : "\r");
        const bool folds = folds_in(s.action);
        run.rebase_head.reset();
        if (s.action == "break" || s.action == "exec") {
            // Both stop the run with the steps before them made and written: a break for the
            // user, an exec for its command, which sees the work tree as the line finds it. A
            // chain before one ended at its last step; a squash or fixup after one starts anew,
            // folding into the commit HEAD is on when the rebase goes on.
            if (run.chain_count != 0) return false;
            run.stopped = i;
            run.broke = true;
            return true;
        }
        if (s.action == "label" || s.action == "reset" || s.action == "merge" || s.action == "update-ref") {
            // git takes AUTO_MERGE away as it starts each line; these leave none of their own.
            run.auto_merge = "";
            if (!carry_out_line(repo, workdir, s, reflog_action, committer, run)) return false;
            if (run.died) {
                run.stopped = i;
                return true;
            }
            if (s.action == "merge" && !s.own_message) record_rewritten(run, s.commit.id, next);
            if (run.merge_stop) {
                // git records the merge against HEAD as it stands before it stops for the
                // conflicts.
                run.stopped = i;
                return true;
            }
            continue;
        }
        if (s.action == "drop") continue;
        // git's reflog action from here on, which a merge line's entry takes.
        run.reflog_env = reflog_action + " (" + s.action + ")";
        if (folds && offset + i == 0) return false;  // nothing to fold into: git's words
        const bool starts_empty = s.commit.tree == read_commit(repo, s.commit.parents[0]).tree;
        // What a pick after a merge passed over leaves of that merge's MERGE_MSG is worked out
        // for a pick that commits its change alone.
        if (run.merge_msg_left && (folds || s.action != "pick" || starts_empty || s.commit.parents[0] == run.tip))
            return false;
        if (!folds && s.commit.parents[0] == run.tip && !run.signoff) {
            // git moves HEAD on to a pick's, an edit's or a reword's own commit where HEAD is its
            // parent, whatever name its reflog entries go by (the move is always "rebase:
            // fast-forward"); a reword's it then amends in place with the message its editor
            // kept. A commit that starts empty is moved on to so too, but git's amend of a
            // reword's refuses it as it would be empty, and the rebase stops there to let it be
            // amended. A rebase keeping merges moves on to a pick's commit so too, an empty one as
            // any other.
            const bool kept_pick = run.keep_merges && !interactive && s.action == "pick";
            if ((s.action != "pick" && s.action != "edit" && s.action != "reword") || (!interactive && !kept_pick))
                return false;
            // Another message the plan gives such a reword would never reach the commit: git's
            // amend refuses it before its editor opens, the stop keeps the commit's own message,
            // and the continue on a clean index takes the commit as it is. The rebase is refused
            // before anything is written, the plan (and its message) left to the user.
            if (starts_empty && s.action == "reword" && !s.reword.empty() &&
                clean_message(s.reword, true) != clean_message(s.commit.message, true)) {
                const std::optional<std::string> abbrev = git_line(workdir, {"rev-parse", "--short", s.commit.id});
                run.refused = "error: cannot reword " + abbrev.value_or(s.commit.id) + " (" +
                              first_line(s.commit.message) +
                              "): it starts empty and HEAD is its parent, so its amend would refuse it as empty "
                              "before the plan's message is taken, and that message would be lost\n"
                              "hint: mark it edit and give it the message with \"git commit --amend --allow-empty\"\n";
                return false;
            }
            // The refusal's words hold git's long status, read from git's status.
            if (starts_empty && s.action == "reword" &&
                (!amend_status_as_status(repo) || names_a_path_twice(workdir, s.commit.tree)))
                return false;
            run.tip = s.commit.id;
            run.tip_tree = s.commit.tree;
            run.trees.push_back(run.tip_tree);
            run.moves.push_back({run.tip, "rebase: fast-forward"});
            if (s.action == "edit" || (starts_empty && s.action == "reword")) {
                run.stopped = i;
                run.edited = true;
                run.amend_refused = s.action == "reword";
                return true;
            }
            if (s.action == "reword") {
                // git's commit --amend commits the index its checkout left: where the tree names a
                // path twice (a link and a folder of one name), that index is not the tree.
                if (names_a_path_twice(workdir, s.commit.tree)) return false;
                // git's commit --amend: the commit's tree, parents and author, the committer now.
                // Where that is the very commit (nothing changed, the same second), HEAD does not
                // move and the reflog gains nothing, as git's ref update leaves it.
                const std::string message = clean_message(s.reword.empty() ? s.commit.message : s.reword, true);
                if (message.empty()) return false;
                run.tip = write_commit(repo, s.commit.tree, s.commit.parents, s.commit.author, committer, message);
                run.moves.push_back({run.tip, reflog_action + " (reword): " + first_line(message)});
                run.auto_merge = "";
                run.out += commit_summary(workdir, "detached HEAD", run.tip, s.commit.author, committer, true);
                run.squash_msg_left = false;
            }
            record_rewritten(run, s.commit.id, next);
            continue;
        }
        // Every step from here on goes through git's merge, an empty one too. Where git dies there,
        // a squash or fixup has written its chain's files first, as it writes them before a merge
        // that conflicts.
        if (!run.styles_known) {
            if (run.styles_death.empty()) return false;
            if (folds) {
                if (!extend_chain(repo, run, s)) return false;
                run.squash_msg_copied = !fold_follows(i) && !run.message_fixup;
            } else if (run.chain_count != 0 || run.message_squash || run.message_fixup || run.fixups_left_empty) {
                return false;
            }
            run.stopped = i;
            run.died = true;
            return true;
        }
        // A commit that starts empty picked onto a tree naming a path twice: the program's empty
        // commit would keep the pair, but git's rebase never gets that far, its checkout of the
        // tree leaving an index short of one of the two (git stops on the index, or dies picking).
        // Stopping as git stops would have the writer write that path: refused before it starts.
        if (starts_empty) {
            const std::vector<NamedTwice> twice = named_twice_in(repo, run.tip_tree);
            if (!twice.empty()) {
                const std::optional<std::string> abbrev = git_line(workdir, {"rev-parse", "--short", s.commit.id});
                run.refused = "error: cannot rebase: " + s.action + " " + abbrev.value_or(s.commit.id) + " (" +
                              first_line(s.commit.message) + ") starts empty on a tree naming '" + twice.front().path +
                              "' twice, as " + twice.front().what +
                              ", which the index cannot hold, so that git's rebase would stop with one of them left "
                              "out of its index\n";
                return false;
            }
        }
        if (starts_empty && !interactive) {
            // git keeps a commit that was empty from the start: picked as an empty commit, its
            // merge's result (the tree as it stands) left in AUTO_MERGE as any pick's. A plan's
            // steps of one go on below, as any other's.
            if (s.action != "pick" || run.signoff) return false;
            run.tip = write_commit(repo, run.tip_tree, {run.tip}, s.commit.author, committer, s.commit.message);
            run.moves.push_back({run.tip, reflog_action + " (pick): " + first_line(s.commit.message)});
            run.auto_merge = run.tip_tree;
            record_rewritten(run, s.commit.id, next);
            continue;
        }
        std::unique_ptr<AttributeFolder> attributes;
        if (!run.attributes_tree.empty() && !same_attribute_files(repo, run.attributes_tree, run.tip_tree) &&
            replay_merges_files(repo, s.commit, run.tip_tree, ReplayKind::pick)) {
            if (!run.attributes_alone) {
                const GitOutput others =
                    run_git(workdir, {"ls-files", "-z", "--others", "--", ":(glob,top)**/.gitattributes"});
                const GitOutput sparse = run_git(workdir, {"config", "--bool", "core.sparseCheckout"});
                run.attributes_alone = others.exit_code == 0 && others.stdout.empty() && sparse.exit_code == 1;
            }
            if (!*run.attributes_alone || !(attributes = attribute_folder(repo, run.tip_tree))) return false;
        } else if (run.attributes_tree.empty() && replay_merges_files(repo, s.commit, run.tip_tree, ReplayKind::pick)) {
            return false;
        }
        std::optional<std::string> tree;
        try {
            tree = replay_commit(repo, s.commit.id, run.tip_tree, ReplayKind::pick, 1, attributes.get());
        } catch (const AppError& e) {
            if (e.kind() != ErrorKind::Git) return false;
            // git's merge dies (markers too wide for it to write): git's rebase dies there with
            // the step written to its done list, and its continue passes the step over, its
            // change lost. Refused before anything is written.
            const std::optional<std::string> abbrev = git_line(workdir, {"rev-parse", "--short", s.commit.id});
            run.refused = "error: cannot rebase: git's merge of " + s.action + " " + abbrev.value_or(s.commit.id) + " (" +
                          first_line(s.commit.message) + ") dies, as git's rebase would die there: " + e.payload() + "\n";
            return false;
        }
        if (folds && !extend_chain(repo, run, s)) return false;
        if (!tree) {
            run.stopped = i;
            run.squash_msg_copied = folds && !fold_follows(i) && !run.message_fixup;
            return true;
        }
        if (!tree_holdable(repo, workdir, s, *tree, run)) return false;
        if (run.merge_msg_left) {
            if (*tree == run.tip_tree) return false;
            run.merge_msg_left.reset();  // git's commit of the pick takes it away
        }
        const bool edit = s.action == "edit";
        run.auto_merge = *tree;
        if (starts_empty) {
            // git lets the commit of a step whose commit was empty from the start be empty: a
            // pick, reword or edit makes an empty commit, a squash or fixup amends whatever the
            // chain's tree is, never stopping as for a step made empty.
        } else if (*tree == run.tip_tree && interactive && folds) {
            // A squash or fixup made empty still amends: git's commit compares the tree with the
            // parent of the commit it amends. Where the chain undid everything, git's own stop.
            const CommitFacts tip_facts = read_commit(repo, run.tip);
            if (tip_facts.parents.size() != 1 || read_commit(repo, tip_facts.parents[0]).tree == *tree) return false;
        } else if (*tree == run.tip_tree) {
            if (interactive) {
                // An interactive rebase stops on a pick, reword or edit made empty, as git's
                // commit refuses it (an edit does not stop for amending then).
                if (!run.stop_on_empty || (s.action != "pick" && s.action != "reword" && s.action != "edit"))
                    return false;
                run.stopped = i;
                run.emptied = true;
                return true;
            }
            // Already upstream in effect: dropped.
            run.progress += "dropping " + s.commit.id + " " + first_line(s.commit.message) +
                            " -- patch contents already upstream\n";
            record_rewritten(run, s.commit.id, next);
            continue;
        }
        const bool next_folds = fold_follows(i);
        std::string message, author;
        std::vector<std::string> parents;
        bool by_commit_command = false;  // git's commit command makes it, and prints its summary
        if (folds) {
            const CommitFacts tip_facts = read_commit(repo, run.tip);
            if (!next_folds) {
                // Fixups alone keep the first commit's message (message-fixup); once a squash or a
                // fixup taking its own message joined the chain, the chain's messages cleaned.
                message = run.chain_squash || !run.message_fixup ? clean_message(run.chain_text, true) : *run.message_fixup;
                if (run.chain_squash) run.auto_merge = "", by_commit_command = true, run.rebase_head = s.commit.id;
                if (message.empty()) return false;
                run.chain_count = 0;
                run.chain_flagged = false;
                run.chain_squash = false;
                run.current_fixups.clear();
                run.message_squash.reset();
                run.message_fixup.reset();
            } else {
                message = run.chain_text;
            }
            author = tip_facts.author;
            parents = tip_facts.parents;
        } else {
            if (s.action == "reword") {
                // git picks the commit as it is, then amends it with the message its editor kept.
                const std::string picked = write_commit(repo, *tree, {run.tip}, s.commit.author, committer, s.commit.message);
                run.moves.push_back({picked, reflog_action + " (reword): " + first_line(s.commit.message)});
                message = clean_message(s.reword.empty() ? s.commit.message : s.reword, true);
                run.auto_merge = "";
                by_commit_command = true;
                if (message.empty()) return false;
            } else if (run.signoff) {
                const std::optional<std::string> signed_text = signed_off_as_picked(workdir, s.commit.message);
                if (!signed_text) return false;
                message = *signed_text;
            } else {
                message = s.commit.message;
            }
            author = s.commit.author;
            parents = {run.tip};
        }
        run.tip = write_commit(repo, *tree, parents, author, committer, message);
        run.tip_tree = *tree;
        run.trees.push_back(run.tip_tree);
        run.moves.push_back({run.tip, reflog_action + " (" + s.action + "): " + first_line(message)});
        if (by_commit_command) {
            run.out += commit_summary(workdir, "detached HEAD", run.tip, author, committer, true);
            run.squash_msg_left = false;
        }
        if (edit) {
            // Stopped for amending: git records the commit once the rebase goes on.
            run.stopped = i;
            run.edited = true;
            return true;
        }
        record_rewritten(run, s.commit.id, next);
    }
    return true;
}

// The merge of a pick that conflicts, labelled as git's rebase labels it: "HEAD" for the side
// being built, "<abbrev> (<subject>)" for the commit, "parent of ..." for the base on a diff3
// marker and in a deletion's message. This is the one place a conflicted step is prepared for
// landing: conflicts in a file's or a link's content, add/add, modify/delete, a rename against a
// deletion, two renames of one file, a submodule (its stages, git's advice after the messages),
// and a file (or link) against a folder or an entry of another type, set aside as "<path>~HEAD"
// or "<path>~<abbrev> (<subject>)" (a link in conflict lands as a link, never followed). None
// where git's messages would name the sides in other ways: git lands those itself.
std::optional<MergedTrees> conflicted_pick(git_repository* repo, const std::string& workdir, const CommitFacts& commit,
                                           const std::string& onto_tree, const std::string& abbrev,
                                           const std::string& subject, const AttributeFolder* attributes) {
    const std::string ours = scratch_commit(repo, onto_tree, {commit.parents[0]});
    const AttributesFrom from{attributes ? attributes->path : "", git_repository_path(repo)};
    std::expected<MergedTrees, std::string> merged =
        merge_trees(workdir, ours, commit.id, {}, false, attributes ? &from : nullptr);
    if (!merged || merged->clean || merged->conflicts.empty()) return std::nullopt;
    std::string_view messages = merged->messages;
    while (!messages.empty()) {
        const std::size_t nl = messages.find('\n');
        const std::string_view line = messages.substr(0, nl);
        // git's advice on submodules in conflict ends the messages.
        if (line == "Recursive merging with submodules currently only supports trivial cases.") break;
        if (line.starts_with("Failed to merge submodule ") || line.starts_with("CONFLICT (submodule): Merge conflict in ")) {
            if (nl == std::string_view::npos) break;
            messages.remove_prefix(nl + 1);
            continue;
        }
        if (!line.starts_with("Auto-merging ") && !line.starts_with("CONFLICT (content): Merge conflict in ") &&
            !line.starts_with("CONFLICT (add/add): Merge conflict in ") && !line.starts_with("CONFLICT (modify/delete): ") &&
            !line.starts_with("CONFLICT (rename/delete): ") && !line.starts_with("CONFLICT (rename/rename): ") &&
            !line.starts_with("CONFLICT (file/directory): ") &&
            !line.starts_with("CONFLICT (distinct types): "))
            return std::nullopt;
        if (nl == std::string_view::npos) break;
        messages.remove_prefix(nl + 1);
    }
    std::vector<std::string> paths;
    std::multimap<std::string, git_oid> sides;
    for (const ConflictStage& c : merged->conflicts) {
        // A link in conflict is landed as a link (the writer never follows one); a submodule
        // keeps its folder and holds no markers.
        if (c.mode == 0160000) continue;
        if ((c.mode & 0170000) != 0100000 && (c.mode & 0170000) != 0120000) return std::nullopt;
        if (paths.empty() || paths.back() != c.path) paths.push_back(c.path);
        git_oid id{};
        check(git_oid_fromstr(&id, c.id.c_str()));
        sides.emplace(c.path, id);
    }
    const std::string label = abbrev + " (" + subject + ")";
    git_oid tree{};
    check(git_oid_fromstr(&tree, merged->tree.c_str()));
    const std::optional<git_oid> relabelled = relabel_conflicted_tree(
        repo, tree, sides, {{ours, "HEAD"}, {commit.id, label}, {commit.parents[0], "parent of " + label, true}}, ours);
    // Markers the relabelling could not tell from a side's own lines are left to git.
    if (!relabelled || markers_still_name(repo, *relabelled, paths, ours)) return std::nullopt;
    merged->tree = oid_hex(&*relabelled);
    // A path set aside under a side's name ("d~<side>", a file against a folder) takes the side's
    // own name.
    if (!rename_set_aside(repo, *merged, {{ours, "HEAD"}, {commit.id, label}},
                          {onto_tree, commit.tree, read_commit(repo, commit.parents[0]).tree}))
        return std::nullopt;
    // A deletion's message names the sides as the merge was given them.
    for (const auto& [written, name] : {std::pair<std::string, std::string>{ours, "HEAD"}, {commit.id, label}})
        for (std::size_t at = 0; (at = merged->messages.find(written, at)) != std::string::npos; at += name.size())
            merged->messages.replace(at, written.size(), name);
    return std::move(*merged);
}

// What a rebase stopped on a conflict leaves in its state folder.
struct RebaseStop {
    // A new state folder, every file written; else a continue's stop, which replaces in the folder
    // there the files a step changes and keeps the rest as they were.
    bool fresh = true;
    std::string head_name, onto, orig_head;
    bool interactive = false;
    std::string generated, range_line;  // the list git made at the start, and its summary line
    std::string done, todo;             // the to-do lines carried out (the stopped one last) and left
    std::size_t msgnum = 0, end = 0;
    std::string rewritten, pending;     // rewritten-list and rewritten-pending
    // A squash or fixup that stopped: the commit it amends, the chain's steps, and its messages.
    std::optional<std::string> amend, current_fixups;
    std::optional<std::string> message_squash, message_fixup;
    std::string message;                // the message file: the one the continue commits with
    std::optional<std::string> merge_msg;  // none for an edit's stop
    bool cherry_pick = false;           // CHERRY_PICK_HEAD names the commit: a pick made empty
    std::optional<std::string> merge_head;  // a merge line's stop: the commit it merges in
    // A merge line without -C: no commit of the to-do stopped, and the merge is the user's.
    bool own_merge = false;
    CommitFacts commit;                 // the commit that stopped
    // git's merge of the step died: its line is done and its author-script written, the files of
    // a stop (its message, stopped-sha, REBASE_HEAD, the merge's) never made.
    bool died = false;
    // SQUASH_MSG, for a chain ending there whose messages git's editor is to be handed.
    std::optional<std::string> squash_msg;
};

// A value as git's author-script quotes it: in single quotes, a quote or "!" taken out of them.
std::string sq_quote(std::string_view value) {
    std::string quoted = "'";
    for (const char c : value) {
        if (c == '\'' || c == '!') {
            quoted += "'\\";
            quoted += c;
            quoted += "'";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

// A file of the state folder, created through the folder's own descriptor (held since the folder
// was made or opened), never through a name or a link placed since; one there already is
// replaced.
void write_state_file(int dir, const char* name, std::string_view text) {
    if (::unlinkat(dir, name, 0) != 0 && errno != ENOENT) throw AppError::io_errno(errno);
    files::UniqueFd fd(::openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd.valid()) throw AppError::io_errno(errno);
    if (auto written = files::write_all(fd.get(), text); !written) throw AppError::io_errno(written.error());
    if (fd.close() != 0) throw AppError::io_errno(errno);
}

// A file of the state folder present with `text`, or absent.
void put_state_file(int dir, const char* name, const std::optional<std::string>& text) {
    if (text) write_state_file(dir, name, *text);
    else if (::unlinkat(dir, name, 0) != 0 && errno != ENOENT) throw AppError::io_errno(errno);
}

// The "patch" git's sequencer writes for a stopped pick: the commit's diff against its parent
// without descending into folders, so only the changes of the top level's files, links and
// submodules show (a file turned into a folder shows as the file's deletion alone).
std::string stop_patch(const std::string& workdir, const CommitFacts& commit) {
    if (commit.parents.empty()) return {};
    // name -> "mode id" of its file, link or submodule, and of its folder, before and after: a
    // hostile tree may hold a folder and another entry under one name.
    struct Sides {
        std::string entry[2], folder[2];
    };
    std::map<std::string, Sides> sides;
    bool listed = true;
    for (int side = 0; side < 2; ++side) {
        const GitOutput top = run_git(workdir, {"ls-tree", "-z", side == 0 ? commit.parents[0] : commit.id});
        if (top.exit_code != 0) listed = false;
        std::string_view rest = top.stdout;
        while (!rest.empty()) {
            const std::size_t nul = rest.find('\0');
            const std::string_view entry = rest.substr(0, nul);
            rest.remove_prefix(nul == std::string_view::npos ? rest.size() : nul + 1);
            const std::size_t tab = entry.find('\t');
            if (tab == std::string_view::npos) continue;
            std::string what(entry.substr(0, tab));
            Sides& named = sides[std::string(entry.substr(tab + 1))];
            (what.starts_with("040000 ") ? named.folder : named.entry)[side] = std::move(what);
        }
    }
    if (!listed) return {};
    std::vector<std::string> args{"diff-tree", "-p", "--no-commit-id", commit.id, "--"};
    bool any = false;
    for (const auto& [name, both] : sides) {
        if (both.entry[0] == both.entry[1] && both.folder[0] == both.folder[1]) continue;
        if (both.entry[0].empty() && both.entry[1].empty()) continue;  // folders alone do not show
        if (!both.folder[0].empty() || !both.folder[1].empty()) args.push_back(":(exclude,top,literal)" + name + "/");
        if (both.entry[0] != both.entry[1]) {
            args.push_back(":(top,literal)" + name);
            any = true;
        }
    }
    if (!any) return {};
    const GitOutput patch = run_git(workdir, args);
    return patch.exit_code == 0 ? patch.stdout : std::string();
}

// The files of the state folder (held as `dir`) and of the Git folder as git's sequencer leaves
// them when a step conflicts.
void write_rebase_stop(git_repository* repo, const std::string& workdir, int dir, const RebaseStop& stop,
                       const std::string& auto_merge) {
    if (stop.fresh) {
        write_state_file(dir, "head-name", stop.head_name + "\n");
        write_state_file(dir, "onto", stop.onto + "\n");
        write_state_file(dir, "orig-head", stop.orig_head + "\n");
        write_state_file(dir, "interactive", "");
        if (!stop.interactive) write_state_file(dir, "drop_redundant_commits", "");
        write_state_file(dir, "no-reschedule-failed-exec", "");
        write_state_file(dir, "git-rebase-todo.backup", stop.generated + "\n" + stop.range_line + std::string(kTodoHelp));
    }
    write_state_file(dir, "end", std::to_string(stop.end) + "\n");
    write_state_file(dir, "msgnum", std::to_string(stop.msgnum) + "\n");
    write_state_file(dir, "done", stop.done);
    write_state_file(dir, "git-rebase-todo", stop.todo);
    put_state_file(dir, "rewritten-list", stop.rewritten.empty() ? std::nullopt : std::optional(stop.rewritten));
    put_state_file(dir, "rewritten-pending", stop.pending.empty() ? std::nullopt : std::optional(stop.pending));
    put_state_file(dir, "amend", stop.amend ? std::optional(*stop.amend + "\n") : std::nullopt);
    put_state_file(dir, "current-fixups", stop.current_fixups);
    put_state_file(dir, "message-squash", stop.message_squash);
    put_state_file(dir, "message-fixup", stop.message_fixup);
    // git takes the message away as it starts each line.
    put_state_file(dir, "message", stop.died ? std::nullopt : std::optional(stop.message));
    {
        // "Name <email> 1700000000 +0000": a merge line without -C is the user's.
        std::string user;
        if (stop.own_merge) {
            const std::optional<std::string> ident = git_line(workdir, {"var", "GIT_AUTHOR_IDENT"});
            if (!ident) throw AppError::git("no author for the merge");
            user = *ident;
        }
        const std::string& a = stop.own_merge ? user : stop.commit.author;
        const std::size_t lt = a.find(" <"), gt = a.find('>', lt == std::string::npos ? 0 : lt);
        if (lt == std::string::npos || gt == std::string::npos) throw AppError::git("a commit without an author");
        const std::string date = gt + 2 <= a.size() ? a.substr(gt + 2) : "";
        write_state_file(dir, "author-script",
                         "GIT_AUTHOR_NAME=" + sq_quote(a.substr(0, lt)) + "\nGIT_AUTHOR_EMAIL=" +
                             sq_quote(a.substr(lt + 2, gt - lt - 2)) + "\nGIT_AUTHOR_DATE=" + sq_quote("@" + date) + "\n");
    }
    if (stop.squash_msg) {
        // git replaces SQUASH_MSG, never writing through what stands there.
        ::unlink((std::string(git_repository_path(repo)) + "SQUASH_MSG").c_str());
        write_git_file(repo, "SQUASH_MSG", *stop.squash_msg);
    }
    if (stop.died) {
        // git dies in the step's merge, once the line's start took away what the stop before it
        // left (AUTO_MERGE, REBASE_HEAD, stopped-sha; its patch stays).
        put_state_file(dir, "stopped-sha", std::nullopt);
        ::unlink((std::string(git_repository_path(repo)) + "AUTO_MERGE").c_str());
        if (stop.squash_msg) {
            ::unlink((std::string(git_repository_path(repo)) + "MERGE_MSG").c_str());
        } else if (stop.merge_head) {
            // A merge line writes these before its merge starts, MERGE_HEAD without a line end.
            write_git_file(repo, "MERGE_MSG", stop.merge_msg.value_or(""));
            write_git_file(repo, "MERGE_HEAD", *stop.merge_head);
            write_git_file(repo, "MERGE_MODE", "no-ff");
        } else if (stop.merge_msg) {
            // A merge passed over before the step left its message.
            write_git_file(repo, "MERGE_MSG", *stop.merge_msg);
        } else if (!stop.fresh) {
            // A continue's commit of the stopped step, or a skip's reset, took the stop's MERGE_MSG away.
            ::unlink((std::string(git_repository_path(repo)) + "MERGE_MSG").c_str());
        }
        if (git_line(workdir, {"rev-parse", "-q", "--verify", "REBASE_HEAD"}))
            update_ref(workdir, {"--no-deref", "-d", "REBASE_HEAD"});
        return;
    }
    // git writes no patch for a merge commit; a merge line without -C stops on no commit, its
    // patch file left as an earlier stop left it.
    if (!stop.own_merge) {
        write_state_file(dir, "patch", stop.merge_head ? std::string() : stop_patch(workdir, stop.commit));
        write_state_file(dir, "stopped-sha", stop.commit.id + "\n");
    } else {
        put_state_file(dir, "stopped-sha", std::nullopt);
    }

    if (stop.merge_msg) write_git_file(repo, "MERGE_MSG", *stop.merge_msg);
    else ::unlink((std::string(git_repository_path(repo)) + "MERGE_MSG").c_str());
    // A stop where nothing was merged since git last took AUTO_MERGE away (an edit fast-forwarded
    // to its commit) has none.
    if (auto_merge.empty()) ::unlink((std::string(git_repository_path(repo)) + "AUTO_MERGE").c_str());
    else write_git_file(repo, "AUTO_MERGE", auto_merge + "\n");
    if (!stop.own_merge) update_ref(workdir, {"--no-deref", "REBASE_HEAD", stop.commit.id});
    else if (git_line(workdir, {"rev-parse", "-q", "--verify", "REBASE_HEAD"}))
        update_ref(workdir, {"--no-deref", "-d", "REBASE_HEAD"});
    if (stop.cherry_pick) update_ref(workdir, {"--no-deref", "CHERRY_PICK_HEAD", stop.commit.id});
    if (stop.merge_head) {
        // As git's sequencer writes them for a merge line, without a line end.
        write_git_file(repo, "MERGE_HEAD", *stop.merge_head);
        write_git_file(repo, "MERGE_MODE", "no-ff");
    }
}

// The step a rebase stopped on, made ready for its stop: its abbreviated id and, for a conflict
// (not an edit's stop, whose commit lands as it is), its merge prepared for landing. None where
// git must land it.
struct StoppedStep {
    std::string abbrev;
    std::optional<MergedTrees> merged;
};
std::optional<StoppedStep> stopped_step(git_repository* repo, const std::string& workdir, const Step& s, const StepRun& run) {
    if (s.own_message && run.merge_stop) return StoppedStep{"", run.merge_stop};
    std::optional<std::string> abbrev = git_line(workdir, {"rev-parse", "--short", s.commit.id});
    if (!abbrev) return std::nullopt;
    StoppedStep stopped{std::move(*abbrev), std::nullopt};
    if (run.merge_stop) {
        stopped.merged = run.merge_stop;
    } else if (!run.edited && !run.emptied) {
        // Merged by the attributes of the tree it starts from, as its step was.
        std::unique_ptr<AttributeFolder> attributes;
        if (!run.attributes_tree.empty() && !same_attribute_files(repo, run.attributes_tree, run.tip_tree) &&
            !(attributes = attribute_folder(repo, run.tip_tree)))
            return std::nullopt;
        stopped.merged = conflicted_pick(repo, workdir, s.commit, run.tip_tree, stopped.abbrev,
                                         first_line(s.commit.message), attributes.get());
        if (!stopped.merged) return std::nullopt;
    }
    return stopped;
}

// The stop's files for step `at` of `steps` (numbered `offset` + at + 1) that conflicted as
// `merged`, after `run` carried out the steps before it: done and the to-do as git splits them,
// and for a squash or fixup git's chain files, its message and MERGE_MSG the chain's messages.
void fill_stop(RebaseStop& stop, const std::vector<Step>& steps, std::size_t at, std::size_t offset, const StepRun& run,
               const MergedTrees* merged) {
    const Step& s = steps[at];
    for (std::size_t i = 0; i <= at; ++i) stop.done += todo_line(steps[i]);
    stop.todo = s.trailer;
    for (std::size_t i = at + 1; i < steps.size(); ++i) stop.todo += todo_line(steps[i]) + steps[i].trailer;
    stop.msgnum = offset + at + 1;
    stop.rewritten = run.rewritten;
    stop.pending = run.pending;
    stop.message_squash = run.message_squash;
    stop.message_fixup = run.message_fixup;
    stop.commit = s.commit;
    stop.died = run.died;
    if (run.squash_msg_copied) stop.squash_msg = run.message_squash;
    if (run.died) {
        // A merge line's death leaves the merge's message and MERGE_HEAD as the merge starts; a
        // squash's or fixup's its chain's files.
        if (folds_in(s.action)) stop.current_fixups = run.current_fixups;
        if (s.action == "merge") {
            stop.merge_msg = s.own_message ? s.summary : s.commit.message;
            stop.merge_head = run.merge_theirs;
            stop.own_merge = s.own_message;
        }
        // A pick dying after a merge passed over leaves that merge's message where it was.
        if (run.merge_msg_left) stop.merge_msg = *run.merge_msg_left;
        return;
    }
    if (run.fixups_left_empty) stop.current_fixups = "";
    if (run.merge_stop) {
        // A merge line's conflicts: MERGE_MSG holds the merge's message as it is, MERGE_HEAD the
        // commit merged in, and git's commit makes the merge on the continue.
        stop.message = s.own_message ? s.summary : s.commit.message + "\n";
        stop.merge_msg = s.own_message ? s.summary : s.commit.message;
        stop.merge_head = run.merge_theirs;
        stop.own_merge = s.own_message;
    } else if (run.emptied) {
        // A pick made empty: git's commit refused it, its message and CHERRY_PICK_HEAD kept.
        stop.message = s.commit.message + "\n";
        stop.merge_msg = s.commit.message;
        stop.cherry_pick = true;
    } else if (!merged) {
        // An edit's commit made: git stops to let it be amended.
        stop.amend = run.tip;
        stop.message = s.commit.message + "\n";
    } else if (folds_in(s.action)) {
        stop.amend = run.tip;
        stop.current_fixups = run.current_fixups;
        stop.message = run.chain_text;
        stop.merge_msg = run.chain_text;
    } else {
        // A reword keeps the plan's message where git's editor would find it on the continue.
        stop.message = (s.action == "reword" && !s.reword.empty() ? s.reword : s.commit.message) + "\n";
        stop.merge_msg = s.commit.message + "\n# Conflicts:\n";
        std::set<std::string> listed;
        for (const ConflictStage& c : merged->conflicts)
            if (listed.insert(c.path).second) *stop.merge_msg += "#\t" + c.path + "\n";
    }
}

// What git's words name a merge line by: the line after its commit (or, without -C, after the
// command), from the label on.
std::string merge_line_words(const Step& s) {
    std::string_view l = s.line;
    if (l.ends_with('\n')) l.remove_suffix(1);
    if (const std::size_t nl = l.rfind('\n'); nl != std::string_view::npos) l.remove_prefix(nl + 1);
    const auto skip_blanks = [&] {
        while (!l.empty() && (l.front() == ' ' || l.front() == '\t')) l.remove_prefix(1);
    };
    const auto skip_word = [&] {
        skip_blanks();
        l.remove_prefix(std::min(l.size(), l.find_first_of(" \t")));
        skip_blanks();
    };
    skip_word();  // merge
    if (!s.own_message) {
        skip_word();  // -C
        skip_word();  // the commit
    }
    return std::string(l);
}

// git's words for an edit's stop: its exit status is 0.
std::string stopped_for_amending(const std::string& abbrev, const Step& s) {
    return clear_line() + "Stopped at " + abbrev + "...  " + s.summary +
           "\nYou can amend the commit now, with\n\n  git commit --amend \n\n"
           "Once you are satisfied with your changes, run\n\n  git rebase --continue\n";
}

// What git's commit says, in a rebase, of a pick made empty.
std::string now_empty_advice() {
    return "The previous cherry-pick is now empty, possibly due to conflict resolution.\n"
           "If you wish to commit it anyway, use:\n"
           "\n"
           "    git commit --allow-empty\n"
           "\n"
           "Otherwise, please use 'git rebase --skip'\n";
}

// git's words for a step that stopped on its conflict; what rerere said of it (`remembered`)
// comes between the hints and the last line.
std::string could_not_apply(const std::string& abbrev, const Step& s, const std::string& remembered = "") {
    return "error: could not apply " + abbrev + "... " + first_line(s.commit.message) + "\n" + std::string(kResolveHints) +
           remembered + "Could not apply " + abbrev + "... " + s.summary + "\n";
}

// What git's rebase --stat prints of what changed upstream: the diffstat and summary, renames
// found, from the one merge base of `head` and `onto` (from the empty tree where there are
// several or none) to `onto`. None where git cannot tell.
std::optional<std::string> upstream_diffstat(const std::string& workdir, const std::string& onto, const std::string& head,
                                             bool headed) {
    const GitOutput bases = run_git(workdir, {"merge-base", "--all", onto, head});
    if (bases.exit_code != 0 && (bases.exit_code != 1 || !bases.stdout.empty())) return std::nullopt;
    const std::vector<std::string> listed = text_lines(bases.stdout);
    std::string from = listed.size() == 1 ? listed.front() : std::string();
    // Verbose, git names the two ends first.
    const std::string heading =
        !headed ? std::string() : from.empty() ? "Changes to " + onto + ":\n" : "Changes from " + from + " to " + onto + ":\n";
    if (from.empty()) {
        const std::optional<std::string> empty = git_line(workdir, {"hash-object", "-t", "tree", "/dev/null"});
        if (!empty) return std::nullopt;
        from = *empty;
    }
    const GitOutput stat = run_git(workdir, {"diff-tree", "--stat", "--summary", "-M", from, onto, "--"});
    if (stat.exit_code != 0) return std::nullopt;
    return heading + stat.stdout;
}

// The diffstat git's sequencer prints as a verbose rebase ends, of what it changed from `from`
// to `to`: its tree diff looks into no folder, so the files at the top alone are counted, no
// rename found. None where a file there became a folder or the other way round (the folder's
// files would count here), or where git cannot tell.
std::optional<std::string> closing_diffstat(const std::string& workdir, const std::string& from, const std::string& to) {
    const GitOutput top = run_git(workdir, {"diff-tree", "-z", from, to, "--"});
    if (top.exit_code != 0) return std::nullopt;
    std::map<std::string, std::pair<bool, bool>> kinds;  // a folder's entry, another's, under each name
    std::vector<std::string> files;
    std::string_view rest = top.stdout;
    while (!rest.empty()) {
        // ":<mode> <mode> <id> <id> <status>\0<path>\0"
        const std::size_t head_end = rest.find('\0');
        if (head_end == std::string_view::npos || !rest.starts_with(':')) return std::nullopt;
        const std::string_view head = rest.substr(0, head_end);
        rest.remove_prefix(head_end + 1);
        const std::size_t path_end = rest.find('\0');
        if (path_end == std::string_view::npos) return std::nullopt;
        const std::string path(rest.substr(0, path_end));
        rest.remove_prefix(path_end + 1);
        const bool folder = head.substr(1, 6) == "040000" || head.substr(8, 6) == "040000";
        const bool other = (head.substr(1, 6) != "040000" && head.substr(1, 6) != "000000") ||
                           (head.substr(8, 6) != "040000" && head.substr(8, 6) != "000000");
        auto& [has_folder, has_other] = kinds[path];
        has_folder = has_folder || folder;
        has_other = has_other || other;
        if (!folder) files.push_back(path);
    }
    for (const auto& [path, kind] : kinds)
        if (kind.first && kind.second) return std::nullopt;
    if (files.empty()) return std::string();
    std::vector<std::string> args{"diff-tree", "--stat", from, to, "--"};
    for (const std::string& f : files) args.push_back(":(literal)" + f);
    const GitOutput stat = run_git(workdir, args);
    if (stat.exit_code != 0) return std::nullopt;
    return stat.stdout;
}

// The rebase of rebase_through_writer; `aside` tells what it set aside, for the caller to bring
// back once the index lock is gone.
// ---- a rebase that keeps merges ----------------------------------------------------------------

// One line of the to-do git's --rebase-merges writes: "label <name>", "reset <name>", a pick, or
// "merge -C <commit> <name>" recreating a merge of the commit labelled <name> into HEAD.
struct KeptLine {
    enum class Kind { label, reset, pick, merge } kind;
    std::string name;  // the label a label, reset or merge line names
    Step step;         // a pick's step, a merge's original commit
    // What git writes before the line where a group starts: a blank line, and in the list it
    // keeps as the backup "# Branch <label>" under it for a branch merged in; and after a reset
    // to a label other than onto, the labelled commit's subject; after a pick of an empty commit,
    // "empty".
    std::string group, branch, comment;
};

// The label git gives a merge's second parent from the merge's subject: the branch named between
// the first two quotes of "Merge ...", what follows " from " in "Merge pull request ...", else
// the whole subject, made a name of as git makes one. Empty where nothing of a name is left: git
// then names the commit "rev-<short id>".
std::string merge_label(std::string_view subject) {
    std::string label;
    if (subject.starts_with("Merge ")) {
        const std::string_view rest = subject.substr(6);
        const std::size_t q1 = rest.find('\'');
        const std::size_t q2 = q1 == std::string_view::npos ? q1 : rest.find('\'', q1 + 1);
        if (q2 != std::string_view::npos) label = rest.substr(q1 + 1, q2 - q1 - 1);
        else if (subject.starts_with("Merge pull request ") && subject.find(" from ") != std::string_view::npos)
            label = subject.substr(subject.find(" from ") + 6);
        else label = subject;
    } else {
        label = subject;
    }
    // git keeps letters, digits and bytes past ASCII, and turns each run of anything else into one
    // dash, none leading.
    std::string clean;
    for (const char c : label) {
        if ((static_cast<unsigned char>(c) & 0x80) || std::isalnum(static_cast<unsigned char>(c))) clean += c;
        else if (!clean.empty() && clean.back() != '-') clean += '-';
    }
    return clean;
}

// A label that reads as a whole object id: git numbers it as if it were taken, so that a to-do
// line naming it cannot be read as the commit.
bool full_object_id(std::string_view label) {
    return label.size() == 40 && label.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

// git's to-do for `rebase --rebase-merges` of the commits of upstream...head: each branch
// merged in, then the line the merges sit on, walked back from its tip to where it leaves the
// commits moved ("reset onto" where that is the fork, or a label placed on the way), the tips
// labelled for their merges and the commits two lines grew from as "branch-point". `blank` is
// told how many lines git leaves blank between the groups, which its progress counts. A commit
// already upstream has no pick, as in git's to-do, its label placed where it stood. A commit that
// is empty keeps its pick, marked "# empty" as git marks it. A branch that grew from a commit
// older than the fork starts with a reset to that commit's short id, its subject after it, or with
// `cousins` (--rebase-merges=rebase-cousins) with a reset to onto, rebased as the others are.
// Labels are told apart as git tells them, case and all. None where git would write something this does
// not (nothing but commits already upstream, a root, an octopus, a merge of a commit outside the
// range, a branch that grew from a commit upstream past the fork).
std::optional<std::vector<KeptLine>> kept_merges_todo(git_repository* repo, const std::string& workdir,
                                                      const std::string& upstream, const std::string& head,
                                                      bool cousins, std::size_t& blank) {
    const GitOutput list = run_git(workdir, {"rev-list", "--reverse", "--topo-order", "--right-only", "--cherry-mark",
                                             upstream + "..." + head, "--"});
    const std::optional<std::string> fork = git_line(workdir, {"merge-base", "--all", upstream, head});
    if (list.exit_code != 0 || !fork || fork->find('\n') != std::string::npos) return std::nullopt;
    std::vector<CommitFacts> commits;
    std::set<std::string> interesting;
    // Commits already upstream ('='): git leaves their picks out and keeps their place in the
    // walk, a label placed where one would have been.
    std::set<std::string> upstream_already;
    for (const std::string& line : text_lines(list.stdout)) {
        if (line.size() < 2 || (line[0] != '+' && line[0] != '=')) return std::nullopt;
        commits.push_back(read_commit(repo, line.substr(1)));
        const CommitFacts& c = commits.back();
        if (c.parents.empty() || c.parents.size() > 2 || c.foreign_encoding) return std::nullopt;
        // An empty commit is never taken for one already upstream (every empty commit has the
        // same patch id): git picks it.
        if (line[0] == '=' && !(c.parents.size() == 1 && c.tree == read_commit(repo, c.parents[0]).tree))
            upstream_already.insert(c.id);
        interesting.insert(c.id);
    }
    std::map<std::string, std::string> label_of;  // commit -> label
    // A label taken already, or one that reads as a whole object id, is numbered as git numbers
    // it ("-2", "-3", ...). git tells labels apart by case, whatever core.ignoreCase says.
    std::set<std::string> taken{"onto"};
    auto give = [&](const std::string& id, std::string label) {
        if (label_of.contains(id)) return;
        const std::string stem = label;
        for (int i = 2; taken.contains(label) || full_object_id(label); ++i) label = stem + "-" + std::to_string(i);
        taken.insert(label);
        label_of[id] = label;
    };
    std::map<std::string, const CommitFacts*> by_id;
    std::vector<std::string> tips;
    for (const CommitFacts& c : commits) {
        by_id[c.id] = &c;
        if (c.parents.size() != 2) continue;
        if (!interesting.contains(c.parents[1])) return std::nullopt;
        std::string label = merge_label(first_line(c.message));
        if (label.empty()) {
            const std::optional<std::string> abbrev = git_line(workdir, {"rev-parse", "--short", c.parents[1]});
            if (!abbrev) return std::nullopt;
            label = "rev-" + *abbrev;
        }
        give(c.parents[1], label);
        tips.push_back(c.parents[1]);
    }
    std::set<std::string> child_seen;
    for (const CommitFacts& c : commits)
        for (const std::string& p : c.parents)
            if (interesting.contains(p) && !child_seen.insert(p).second) give(p, "branch-point");
    tips.push_back(commits.back().id);

    std::vector<KeptLine> todo{{KeptLine::Kind::label, "onto", {}}};
    std::set<std::string> shown;
    blank = 0;
    for (const std::string& tip : tips) {
        if (shown.contains(tip)) continue;
        ++blank;
        std::vector<const CommitFacts*> chain;
        std::string at = tip;
        while (interesting.contains(at) && !shown.contains(at)) {
            chain.insert(chain.begin(), by_id[at]);
            at = by_id[at]->parents[0];
        }
        if (auto l = label_of.find(at); l != label_of.end()) {
            todo.push_back({KeptLine::Kind::reset, l->second, {}, "", "", todo_subject(by_id[at]->message)});
        } else if (at == *fork && !interesting.contains(at)) {
            todo.push_back({KeptLine::Kind::reset, "onto", {}});
        } else if (!interesting.contains(at) &&
                   run_git(workdir, {"merge-base", "--is-ancestor", at, *fork}).exit_code == 0) {
            // A branch that grew from an older commit: git resets to it by its short id, or
            // rebasing cousins, to onto.
            if (cousins) {
                todo.push_back({KeptLine::Kind::reset, "onto", {}});
            } else {
                const std::optional<std::string> abbrev = git_line(workdir, {"rev-parse", "--short", at});
                if (!abbrev || taken.contains(*abbrev)) return std::nullopt;
                KeptLine reset{KeptLine::Kind::reset, *abbrev, {}, "", "", todo_subject(read_commit(repo, at).message)};
                reset.step.commit.id = at;
                todo.push_back(std::move(reset));
            }
        } else {
            return std::nullopt;
        }
        todo.back().group = "\n";
        if (auto l = label_of.find(tip); l != label_of.end() && tip != commits.back().id) todo.back().branch = l->second;
        for (const CommitFacts* c : chain) {
            Step s{"pick", *c, "", todo_subject(c->message)};
            if (c->parents.size() == 2) todo.push_back({KeptLine::Kind::merge, label_of[c->parents[1]], std::move(s)});
            else if (!upstream_already.contains(c->id)) {
                const bool empty = c->tree == read_commit(repo, c->parents[0]).tree;
                todo.push_back({KeptLine::Kind::pick, "", std::move(s), "", "", empty ? "empty" : ""});
            }
            if (auto l = label_of.find(c->id); l != label_of.end()) todo.push_back({KeptLine::Kind::label, l->second, {}});
            shown.insert(c->id);
        }
    }
    return todo;
}

// The kept-merges to-do as the steps carry_out_steps carries out, each with its line as git's
// to-do holds it (the blank line before a group kept with the group's first line); `listed` is
// told the list as git's backup keeps it (each branch's group headed "# Branch <label>") and
// `commands` how many commands it holds.
std::vector<Step> kept_steps(const std::vector<KeptLine>& todo, std::string& listed, std::size_t& commands) {
    std::vector<Step> steps;
    listed.clear();
    for (const KeptLine& k : todo) {
        Step s = k.step;
        switch (k.kind) {
        case KeptLine::Kind::label:
            s.action = "label";
            s.name = k.name;
            s.line = "label " + k.name + "\n";
            break;
        case KeptLine::Kind::reset:
            s.action = "reset";
            s.name = k.name;
            s.line = "reset " + k.name + (k.comment.empty() ? "" : " # " + k.comment) + "\n";
            break;
        case KeptLine::Kind::pick:
            s.line = "pick " + s.commit.id + " " + s.summary + (k.comment.empty() ? "" : " # " + k.comment) + "\n";
            break;
        case KeptLine::Kind::merge:
            s.action = "merge";
            s.name = k.name;
            s.line = "merge -C " + s.commit.id + " " + k.name + " # " + s.summary + "\n";
            break;
        }
        listed += k.group + (k.branch.empty() ? "" : "# Branch " + k.branch + "\n") + s.line;
        s.line = k.group + s.line;
        steps.push_back(std::move(s));
    }
    commands = todo.size();
    return steps;
}

std::variant<GitOutput, ToGit> rebase(const std::string& path, const RebaseRequest& req, const std::string& label,
                                      std::optional<SetAside>& aside) {
    Repository repo = open_repo(path);
    const char* workdir_text = git_repository_workdir(repo.get());
    if (!workdir_text) return ToGit{};
    const std::string workdir = workdir_text;
    if (req.upstream.empty() || req.upstream.starts_with('-')) return ToGit{};
    if (req.onto && (req.onto->empty() || req.onto->starts_with('-'))) return ToGit{};
    if (operation_in_progress(repo.get()) || configured_otherwise(repo.get(), true, true) || hooks_present(repo.get()))
        return ToGit{};
    if (!submodule_recurse_readable(repo.get())) return ToGit{};
    // In a sparse checkout the one move below applies the patterns as each of git's steps does.
    const std::optional<SparsePatterns> patterns = SparsePatterns::of(repo.get());
    // rebase.autoStash alone changes nothing while the work tree is clean; git sets changes aside.
    bool autostash = req.autostash;
    {
        Config config;
        if (git_repository_config_snapshot(out(config), repo.get()) != 0) return ToGit{};
        ConfigIterator it;
        if (git_config_iterator_glob_new(out(it), config.get(), "^rebase\\.") == 0) {
            git_config_entry* entry = nullptr;
            while (git_config_next(&entry, it.get()) == 0) {
                int on = 0;
                if (std::string_view(entry->name) != "rebase.autostash" || git_config_parse_bool(&on, entry->value) != 0)
                    return ToGit{};
                autostash = autostash || on != 0;
            }
        }
        git_error_clear();
    }
    const std::optional<Head> head = read_head(repo.get());
    if (!head) return ToGit{};
    const std::string onto_name = req.onto.value_or(req.upstream);
    const auto resolved = resolve_commits(workdir, {req.upstream, onto_name});
    if (!resolved) return ToGit{};
    const std::string upstream = (*resolved)[0], onto = (*resolved)[1];
    // git's rebase reads no submodule.recurse: its checkout of the new base, its picks and the
    // apply of the changes set aside leave each submodule's repository as it stands, and so does
    // the writer's. git's pull does read it: it refuses to rebase local commits that change a
    // submodule, and updates the submodules after, so a pull's rebase with submodules in its
    // reach (HEAD, the index, the new base, the commits rebased or their parents) is git's, but
    // where the pull has found nothing of that to do (pull_submodules_settled).
    if (!submodule_recurse_readable(repo.get())) return ToGit{};
    if (req.reflog_action.starts_with("pull") && submodule_recurse_on(repo.get()) && !req.pull_submodules_settled) {
        const GitOutput listed =
            run_git(workdir, {"rev-list", "--end-of-options", upstream + ".." + head->commit, "--"});
        if (listed.exit_code != 0) return ToGit{};
        std::vector<std::string> reach = text_lines(listed.stdout);
        reach.insert(reach.end(), {onto, upstream});
        if (!recursion_changes_nothing(repo.get(), workdir, reach)) return ToGit{};
    }
    const std::optional<std::string> committer = git_line(workdir, {"var", "GIT_COMMITTER_IDENT"});
    if (!committer) return ToGit{};

    // The lock is taken again after local changes are set aside: git resets on its own.
    std::optional<LockedIndex> locked(std::in_place, repo.get());
    LockedIndex* index = &*locked;
    const std::string held = index->lock().index_file();
    refresh_index_through_git(workdir, index->lock());
    check(git_index_read(index->get(), 1));
    if (has_unmerged(index->get())) return ToGit{};
    // git's steps would each say again what the patterns left as it is; the writer's one move
    // lands a rebase where there is nothing to say: every entry's bit as the patterns have it, and
    // no file where one is left out, but for a file left out that is back (git reads it as
    // tracked, and its checkout of the new base takes it away while it holds what the index
    // records) and an entry the patterns take in that is left out (written by that checkout).
    std::set<std::string> written_out;
    if (patterns && !patterns_hold(repo.get(), index->get(), *patterns, &written_out)) return ToGit{};
    if (!written_out.empty()) {
        // git's index keeps the file's times only where its entry is the same on the new base;
        // elsewhere the rebase is git's.
        std::vector<std::string> args{"ls-tree", "-z", "--full-tree", "", "--"};
        args.insert(args.end(), written_out.begin(), written_out.end());
        args[3] = head->commit;
        const GitOutput here = run_git(workdir, args);
        args[3] = onto;
        const GitOutput there = run_git(workdir, args);
        if (here.exit_code != 0 || there.exit_code != 0 || here.stdout != there.stdout) return ToGit{};
        unskip_present_files(repo.get(), index->get());
        index->save();
        refresh_index_through_git(workdir, index->lock());
        check(git_index_read(index->get(), 1));
    }
    bool set_aside_first = false;  // local changes to set aside before the work tree moves
    {
        const GitOutput unstaged = run_git(workdir, {"diff-files", "--quiet", "--ignore-submodules"}, {.index_file = held});
        const GitOutput staged =
            run_git(workdir, {"diff-index", "--cached", "--quiet", "--ignore-submodules", "HEAD", "--"}, {.index_file = held});
        if (unstaged.exit_code != 0 && unstaged.exit_code != 1) return ToGit{};
        if (staged.exit_code != 0 && staged.exit_code != 1) return ToGit{};
        std::string err;
        if (unstaged.exit_code == 1) err += "error: cannot rebase: You have unstaged changes.\n";
        if (staged.exit_code == 1)
            err += unstaged.exit_code == 1 ? "error: additionally, your index contains uncommitted changes.\n"
                                           : "error: cannot rebase: Your index contains uncommitted changes.\n";
        if (!err.empty() && !autostash) {
            // git refreshes the index and writes it before it looks for local changes, so its
            // refusal leaves the index refreshed, a file left out that is back recorded without its
            // bit: so does this one (the refresh writes only what it changed).
            unskip_present_files(repo.get(), index->get());
            index->save();
            index->commit();
            return answer(label, 1, "", err + "error: Please commit or stash them.\n");
        }
        set_aside_first = !err.empty();
        // Changes set aside in a sparse checkout are the writer's where git's hard reset leaves
        // the entries left out as the writer's does. In a sparse index, bringing them back where
        // they conflict is git's stash's: the whole rebase is git's there.
        if (set_aside_first && patterns &&
            (sparse_index_on(repo.get()) || !set_aside_in_sparse_landable(repo.get(), *index, head->commit, *patterns)))
            return ToGit{};
    }
    // Where git finds the branch already on its new base (onto the only merge base of HEAD with
    // onto and with upstream) with no merge since, it leaves it, or fast-forwards it: git's own
    // command. With a merge in between, git rebases it all the same.
    // Signing off, git's rebase says so and rebases it all the same.
    if ((req.signoff || req.verbose) && (req.plan || req.keep_merges)) return ToGit{};
    std::string forced;
    if (!req.plan) {
        const std::optional<std::string> base = git_line(workdir, {"merge-base", "--all", onto, head->commit});
        if (!base) return ToGit{};
        if (*base == onto) {
            const std::optional<std::string> from = git_line(workdir, {"merge-base", "--all", upstream, head->commit});
            if (!from) return ToGit{};
            if (*from == onto) {
                const GitOutput merges =
                    run_git(workdir, {"rev-list", "--min-parents=2", "-n", "1", onto + ".." + head->commit, "--"});
                if (merges.exit_code != 0) return ToGit{};
                if (merges.stdout.empty() && !req.signoff) return ToGit{};
                if (merges.stdout.empty() && !req.quiet) {
                    std::string name = head->branch.value_or("");
                    if (name.starts_with("refs/heads/")) name.erase(0, 11);
                    forced = head->branch ? "Current branch " + name + " is up to date, rebase forced.\n"
                                          : std::string("HEAD is up to date, rebase forced.\n");
                }
            }
        }
    }

    std::vector<Step> steps;
    std::string warnings;
    bool skipped = false;  // a commit passed over as already upstream
    if (req.plan) {
        std::vector<std::string> revs;
        for (const RebaseStepPlan& s : *req.plan) {
            if (s.action != "pick" && s.action != "reword" && s.action != "edit" && s.action != "squash" &&
                s.action != "fixup" && s.action != "drop")
                return ToGit{};
            revs.push_back(s.commit);
        }
        const auto ids = resolve_commits(workdir, revs);
        if (!ids) return ToGit{};
        for (std::size_t i = 0; i < req.plan->size(); ++i) {
            const RebaseStepPlan& s = (*req.plan)[i];
            if (s.action != "drop") steps.push_back({s.action, read_commit(repo.get(), (*ids)[i]), s.message, s.summary});
        }
        if (steps.empty()) return ToGit{};  // git refuses a list with nothing to do
    } else {
        const GitOutput list = run_git(workdir, {"rev-list", "--reverse", "--topo-order", "--right-only", "--cherry-mark",
                                                 "--no-merges", upstream + "..." + head->commit});
        if (list.exit_code != 0) return ToGit{};
        std::string_view rest = list.stdout;
        while (!rest.empty()) {
            const std::size_t nl = rest.find('\n');
            const std::string_view line = rest.substr(0, nl);
            if (line.size() > 1) {
                CommitFacts facts = read_commit(repo.get(), std::string(line.substr(1)));
                const bool starts_empty =
                    facts.parents.size() == 1 && facts.tree == read_commit(repo.get(), facts.parents[0]).tree;
                // A commit that starts empty is picked as any other, even where an empty commit
                // upstream gives it the same patch: git passes over only commits that change
                // something already upstream.
                if (line[0] == '=' && !starts_empty) {
                    // Quiet, git names none of them, but its hints below stay.
                    if (!req.quiet)
                        warnings += "warning: skipped previously applied commit " + std::string(line.substr(1, 7)) + "\n";
                    skipped = true;
                } else {
                    std::string summary = todo_subject(facts.message);
                    // git's list marks a commit that starts empty.
                    if (starts_empty) summary += " # empty";
                    steps.push_back({"pick", std::move(facts), "", std::move(summary)});
                }
            }
            if (nl == std::string_view::npos) break;
            rest.remove_prefix(nl + 1);
        }
        if (skipped) {
            Config config;
            int advice = 1;
            // An out() handle is filled when its statement ends.
            const bool read = git_repository_config_snapshot(out(config), repo.get()) == 0;
            if (!read || git_config_get_bool(&advice, config.get(), "advice.skippedCherryPicks") != 0) advice = 1;
            git_error_clear();
            if (advice)
                warnings += "hint: use --reapply-cherry-picks to include skipped commits\n"
                            "hint: Disable this message with \"git config advice.skippedCherryPicks false\"\n";
        }
    }
    for (const Step& s : steps)
        if (s.commit.parents.size() != 1 || s.commit.foreign_encoding) return ToGit{};
    std::optional<std::vector<KeptLine>> kept;  // the to-do of a rebase keeping merges
    std::size_t kept_blank = 0;
    if (req.keep_merges) {
        if (req.plan) return ToGit{};
        kept = kept_merges_todo(repo.get(), workdir, upstream, head->commit, req.rebase_cousins, kept_blank);
        if (!kept) return ToGit{};
    }

    // The leading picks that already sit on the new base are kept as they are.
    std::size_t first = 0;
    StepRun run;
    {
        ConflictStyles styles = conflict_styles(workdir);
        run.styles_known = styles.known;
        run.styles_death = styles.dies.value_or("");
    }
    // A plan stops on a step made empty as git's interactive rebase does; without one such a
    // step is dropped as already upstream.
    run.stop_on_empty = req.plan.has_value();
    run.quiet = req.quiet;
    run.verbose = req.verbose;
    run.signoff = req.signoff;
    run.keep_merges = req.keep_merges;
    run.merges_pass_over = req.keep_merges;
    run.tip = onto;
    while (!req.signoff && first < steps.size() && steps[first].action == "pick" &&
           steps[first].commit.parents[0] == run.tip) {
        run.tip = steps[first].commit.id;
        ++first;
    }
    // The last pick kept where it sits waits in rewritten-pending where a squash or fixup folds
    // into it next, as git records it when it passes the kept picks over.
    if (first != 0 && first < steps.size() && folds_in(steps[first].action)) run.pending = run.tip + "\n";
    const std::string start = run.tip;
    run.tip_tree = read_commit(repo.get(), run.tip).tree;
    run.trees = {head->tree, run.tip_tree};
    run.attributes_tree = head->tree;
    if (set_aside_first) {
        // git's rebase sets the changes aside before it merges; here they are still in the work
        // tree, and an edited .gitattributes there is read by the merge.
        const GitOutput edited =
            run_git(workdir, {"diff-index", "--name-only", head->commit, "--", ":(glob,top)**/.gitattributes"});
        if (edited.exit_code != 0 || !edited.stdout.empty()) run.attributes_tree.clear();
    }
    // A line whose merge makes a tree naming a path twice, or a reword that would lose the plan's
    // message, refuses the rebase before it starts.
    const auto refused_rebase = [&] {
        return answer(label, 1, "", *run.refused + "hint: nothing was written: the rebase has not started\n");
    };
    std::string kept_listed;  // the kept-merges to-do as git's backup holds it
    std::size_t kept_commands = 0;
    if (kept) {
        if (first != 0) return ToGit{};
        steps = kept_steps(*kept, kept_listed, kept_commands);
        // git's progress counts the blank lines between the to-do's groups in its total. Left to
        // git: a pick that would be dropped as already upstream, or stops other than on a pick's
        // or a merge line's conflict in its content.
        if (!carry_out_steps(repo.get(), workdir, steps, 0, 0, kept_commands + kept_blank, false, req.reflog_action,
                             *committer, run) ||
            run.broke || run.progress.find("dropping ") != std::string::npos ||
            (run.stopped && ((steps[*run.stopped].action != "pick" && !run.merge_stop && !run.died) || run.emptied))) {
            if (run.refused) return refused_rebase();
            return ToGit{};
        }
    } else if (!carry_out_steps(repo.get(), workdir, steps, first, 0, steps.size(), req.plan.has_value(),
                                req.reflog_action, *committer, run) ||
               run.broke) {
        if (run.refused) return refused_rebase();
        return ToGit{};
    }
    // A stop whose rerere would write a conflict's records through a link in rr-cache, or fail
    // to write them there, is refused before the changes are set aside.
    if (run.stopped && !run.died && rerere_would_run(repo.get()) && rerere_cache_holds_other_than_folders(repo.get())) {
        const std::optional<StoppedStep> ready = stopped_step(repo.get(), workdir, steps[*run.stopped], run);
        if (!ready) return ToGit{};
        if (ready->merged)
            if (const std::optional<std::string> folder = rerere_folder_refused(repo.get(), *ready->merged))
                return answer(label, 128, "", "fatal: " + *folder + "; nothing was written\n");
    }
    // git's diffstat of what came upstream, worked out before anything is written.
    std::string upstream_stat;
    if (req.stat) {
        const std::optional<std::string> stat = upstream_diffstat(workdir, onto, head->commit, req.verbose);
        if (!stat) return ToGit{};
        upstream_stat = *stat;
    }
    std::string created;  // "Created autostash: ..." comes before git's other words
    if (set_aside_first) {
        if (auto failed = set_aside(repo.get(), locked, head->commit, {}, aside, created))
            return answer(label, 128, created, *failed);
        index = &*locked;
    }
    // Then the diffstat, before the steps' own words.
    created += forced + upstream_stat;
    if (steps_touch_local_changes(repo.get(), *index, run.trees)) return ToGit{};
    // A quiet rebase or one signing off that stops leaves its state saying so, for git's continue
    // to go on so.
    if (run.stopped && (req.quiet || req.verbose || req.signoff)) return ToGit{};
    if (run.stopped) {
        // The steps before the conflict are committed, the conflicted one lands with its markers
        // and stages, and the rebase's state is left as git's own stop leaves it, so that git's
        // `rebase --continue`, `--skip` and `--abort` carry on from here.
        // An edit's stop lands its commit as it is and leaves it to be amended.
        const Step& s = steps[*run.stopped];
        // Where git's merge died, nothing was merged: the work tree moves as to an edit's commit.
        std::optional<StoppedStep> ready = run.died ? std::optional(StoppedStep{}) : stopped_step(repo.get(), workdir, s, run);
        if (!ready) return ToGit{};
        const std::string& abbrev = ready->abbrev;
        const std::optional<MergedTrees>& merged = ready->merged;
        // What git's rerere records of the conflicts, or replays into them, with the records a
        // stop left behind carried into this one's.
        std::optional<RerereStop> rerere;
        if (merged && rerere_would_run(repo.get()) && !(rerere = plan_rerere_stop(repo.get(), *merged, index->get())))
            return ToGit{};
        // A conflict in a sparse checkout that is not written as git writes it is git's.
        const bool fold = patterns && sparse_index_on(repo.get());
        if (merged && patterns && !sparse_conflicts_landable(repo.get(), index->get(), *patterns, *merged, &written_out))
            return ToGit{};
        RebaseStop stop;
        stop.head_name = head->branch.value_or("detached HEAD");
        stop.onto = onto;
        stop.orig_head = head->commit;
        stop.interactive = req.plan.has_value();
        stop.end = kept ? kept_commands + kept_blank : steps.size();
        fill_stop(stop, steps, *run.stopped, 0, run, merged ? &*merged : nullptr);
        if (req.plan) {
            std::optional<std::string> generated = generated_todo(repo.get(), workdir, upstream, head->commit);
            if (!generated) return ToGit{};
            stop.generated = std::move(*generated);
        } else if (kept) {
            stop.generated = kept_listed;
        } else {
            for (const Step& t : steps) stop.generated += todo_line(t);
        }
        std::vector<std::string> shorts;
        for (const std::string& id : {upstream, head->commit, onto}) {
            const std::optional<std::string> one = git_line(workdir, {"rev-parse", "--short", id});
            if (!one) return ToGit{};
            shorts.push_back(*one);
        }
        stop.range_line = range_line(
            shorts, kept ? kept_commands
                         : static_cast<std::size_t>(std::count(stop.generated.begin(), stop.generated.end(), '\n')));

        const std::string state = std::string(git_repository_path(repo.get())) + "rebase-merge";
        if (::mkdir(state.c_str(), 0777) != 0) return ToGit{};
        files::UniqueFd state_fd(::open(state.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!state_fd.valid()) {
            ::rmdir(state.c_str());
            return ToGit{};
        }
        // Until the work tree is written, no trace of a rebase in progress is left behind.
        std::optional<TreeMoveRefusal> refused;
        try {
            // A resolution replayed lands in the file (and with rerere.autoUpdate in the index);
            // AUTO_MERGE keeps the merge's own result.
            if (!merged) {
                refused = move_work_tree(repo.get(), *index, head->tree, run.tip_tree, "checkout");
            } else {
                const MergedTrees landing = rerere ? with_resolutions(repo.get(), *merged, *rerere) : *merged;
                check(git_index_reuc_clear(index->get()));  // as a pick's stop: see there
                refused = land_merge_result(repo.get(), *index, head->tree, landing);
                if (!refused) resolve_undo_of_replayed(*index, *merged, landing);
            }
        } catch (...) {
            ::rmdir(state.c_str());
            throw;
        }
        if (refused) {
            ::rmdir(state.c_str());
            return ToGit{};
        }
        if (patterns) {
            forget_times_passed_through(repo.get(), index->get(), run.trees);
            index->save();
        }
        refresh_index_through_git(workdir, index->lock());
        if (merged && fold) fold_sparse_index_around_conflicts(workdir, *patterns, index->lock());
        index->commit();
        update_ref(workdir, {"ORIG_HEAD", head->commit});
        update_ref(workdir, {"--no-deref", "-m", req.reflog_action + " (start): checkout " + onto_name, "HEAD", start});
        for (const Move& m : run.moves) update_ref(workdir, {"--no-deref", "-m", m.reflog, "HEAD", m.id});
        // git's sequencer writes the amend file once its commit has refused the amend.
        const std::optional<std::string> amend_after = run.amend_refused ? std::exchange(stop.amend, std::nullopt) : std::nullopt;
        write_rebase_stop(repo.get(), workdir, state_fd.get(), stop, merged ? merged->tree : run.auto_merge.value_or(""));
        if (!run.placed.empty()) {
            // The labels placed so far, as git's label lines leave them for the rest of the to-do.
            std::string listed;
            for (const std::string& name : run.placed) {
                update_ref(workdir, {"refs/rewritten/" + name, run.labels.at(name)});
                listed += "refs/rewritten/" + name + "\n";
            }
            write_state_file(state_fd.get(), "refs-to-delete", listed);
        }
        if (run.died) return answer(label, 128, created + run.out, warnings + run.progress + run.styles_death);
        if (run.amend_refused) {
            const std::string status = refused_amend_status(workdir);
            write_state_file(state_fd.get(), "amend", *amend_after + "\n");
            return answer(label, 1, created + run.out + status, warnings + run.progress + refused_amend_advice());
        }
        if (run.emptied)
            return answer(label, 1, created + run.out,
                          warnings + run.progress + now_empty_advice() + nothing_to_commit_status(workdir) +
                              "Could not apply " + abbrev + "... " + s.summary + "\n");
        if (!merged) return answer(label, 0, created + run.out, warnings + run.progress + stopped_for_amending(abbrev, s));
        // rerere's words of the stop come before git's last line.
        const std::string remembered = rerere ? record_rerere_stop(repo.get(), *rerere) : std::string();
        if (run.merge_stop)
            return answer(label, 1, created + run.out + merged->messages,
                          warnings + run.progress + remembered + "Could not apply " + abbrev + "... " +
                              merge_line_words(s) + "\n");
        return answer(label, 1, created + run.out + merged->messages,
                      warnings + run.progress + could_not_apply(abbrev, s, remembered));
    }
    std::string closing_stat;
    if (req.verbose) {
        const std::optional<std::string> stat = closing_diffstat(workdir, head->commit, run.tip);
        if (!stat) return ToGit{};
        closing_stat = *stat;
    }
    if (move_work_tree(repo.get(), *index, head->tree, run.tip_tree, "checkout")) return ToGit{};
    if (patterns) {
        forget_times_passed_through(repo.get(), index->get(), run.trees);
        index->save();
    }

    try {
        update_ref(workdir, {"ORIG_HEAD", head->commit});
        update_ref(workdir, {"--no-deref", "-m", req.reflog_action + " (start): checkout " + onto_name, "HEAD", start});
        for (const Move& m : run.moves) update_ref(workdir, {"--no-deref", "-m", m.reflog, "HEAD", m.id});
        if (run.rebase_head) update_ref(workdir, {"--no-deref", "REBASE_HEAD", *run.rebase_head});
        // A detached HEAD stays where the last step left it; a branch takes the result, and HEAD
        // names it again.
        if (head->branch) {
            const std::string& branch = *head->branch;
            update_ref(workdir, {"-m", req.reflog_action + " (finish): " + branch + " onto " + onto, branch, run.tip, head->commit});
            const GitOutput back =
                run_git(workdir, {"symbolic-ref", "-m", req.reflog_action + " (finish): returning to " + branch, "HEAD", branch});
            if (back.exit_code != 0) throw AppError::git(trimmed(back.stderr));
        }
        if (run.auto_merge && !run.auto_merge->empty()) {
            write_git_file(repo.get(), "AUTO_MERGE", *run.auto_merge + "\n");
        } else if (run.auto_merge) {
            const std::string file = std::string(git_repository_path(repo.get())) + "AUTO_MERGE";
            ::unlink(file.c_str());
        }
        if (run.merge_msg_left) write_git_file(repo.get(), "MERGE_MSG", *run.merge_msg_left);
    } catch (...) {
        index->commit();
        throw;
    }
    index->commit();
    // As git's rebase ends: the housekeeping git runs when enough loose objects have piled up.
    (void)run_git(workdir, {"maintenance", "run", "--auto", "--quiet"});
    // git's progress: a line for each to-do item from the first it carried out (those kept where
    // they sit are done before it starts), each ended by a carriage return, the last one cleared
    // before the closing words. A dropped step is a comment in the list git is given. Quiet,
    // there are neither progress nor closing words.
    // Verbose, each progress line is a line of its own, and the closing diffstat ends the output.
    if (req.quiet) return answer(label, 0, created + run.out, warnings + run.progress);
    if (req.verbose)
        return answer(label, 0, created + run.out + closing_stat,
                      warnings + run.progress + "Successfully rebased and updated " + head->branch.value_or("detached HEAD") + ".\n");
    return answer(label, 0, created + run.out, warnings + run.progress + clear_line() + "Successfully rebased and updated " +
                                    head->branch.value_or("detached HEAD") + ".\n");
}

// ---- rebase --abort ----------------------------------------------------------------------------

std::optional<std::string> state_line(const std::string& dir, const char* name) {
    auto text = files::read_regular_file(dir + name, 4096, O_NOFOLLOW);
    if (!text) return std::nullopt;
    return trimmed(*text);
}

// `reset --hard <target>` in a stopped rebase, the work tree written by the one writer: every
// tracked file, the conflicted ones included, goes back to the target commit whatever it holds
// now. In a sparse checkout the patterns go as git's reset takes them there: an entry left out
// stays so (its bit kept, no file), one new to the index outside them comes in left out, and a
// conflicted path outside them, which the stop wrote out, gets the target's content in its file
// and no bit (the next step's checkout takes it away again). False, with nothing written, where
// git's own reset must run (skip-worktree bits set by hand, a sparse checkout without its patterns
// file, a submodule in a sparse checkout, an untracked file where the target has one, a file
// outside the patterns that is tracked without its bit, a file or link standing where a folder of
// an entry left out belongs that the patterns now take in; such an entry otherwise gets its file
// back without the bit). git's warnings of what it leaves standing go on `said`; without it, a
// reset git would warn in is git's.
bool reset_hard_in_rebase(git_repository* repo, const std::string& target, std::string* said) {
    const std::optional<SparsePatterns> patterns = SparsePatterns::of(repo);
    LockedIndex index(repo);
    IndexReset reset;
    try {
        if (!read_index_reset(repo, index, target, reset, patterns.has_value())) return false;
    } catch (const AppError&) {
        return false;  // git's own reset says what is wrong
    }
    std::vector<const IndexReset::Entry*> writes;
    std::set<std::string> kept;
    {
        WorktreeWriter look(repo);
        for (IndexReset::Entry& e : reset.after) {
            kept.insert(e.path);
            if (patterns) {
                if (e.entry.mode == GIT_FILEMODE_COMMIT) return false;
                const bool outside = !patterns->includes(e.path);
                auto* held = const_cast<git_index_entry*>(git_index_get_bypath(index.get(), e.path.c_str(), 0));
                if (!held) return false;
                if (outside && !reset.unmerged.contains(e.path)) {
                    const bool is_new = !reset.before.contains(e.path);
                    if (!reset.skipped.contains(e.path) && !is_new) return false;
                    const WorktreeWriter::Found f = look.look(e.path);
                    if (f.kind != WorktreeWriter::Kind::Missing || !f.blocked_at.empty()) return false;
                    held->flags_extended |= GIT_INDEX_ENTRY_SKIP_WORKTREE;
                    e.entry.flags_extended |= GIT_INDEX_ENTRY_SKIP_WORKTREE;
                    continue;
                }
                held->flags_extended &= ~GIT_INDEX_ENTRY_SKIP_WORKTREE;
                e.entry.flags_extended &= ~GIT_INDEX_ENTRY_SKIP_WORKTREE;
                // An entry left out that the patterns now take in gets its file back, as git's
                // reset writes it; something standing where one of its folders belongs is git's.
                if (reset.skipped.contains(e.path)) {
                    if (!look.look(e.path).blocked_at.empty()) return false;
                    writes.push_back(&e);
                    continue;
                }
            }
            if (reset.unchanged(e) && !reset.stale.contains(e.path)) continue;
            // An untracked file where the original commit has one: git's reset refuses it.
            if (!reset.before.contains(e.path) && !reset.unmerged.contains(e.path)) {
                const WorktreeWriter::Found f = look.look(e.path);
                // A folder holding tracked files alone goes with them; anything else in it is left
                // to git's reset.
                const std::function<bool(const std::string&)> only_tracked = [&](const std::string& folder) {
                    const std::vector<std::string> names = look.names_in(folder);
                    for (const std::string& n : names) {
                        const std::string p = folder + "/" + n;
                        if (reset.before.contains(p) || reset.unmerged.contains(p)) continue;
                        if (look.look(p).kind != WorktreeWriter::Kind::Folder || !only_tracked(p)) return false;
                    }
                    return !names.empty();
                };
                if (f.kind != WorktreeWriter::Kind::Missing &&
                    !(f.kind == WorktreeWriter::Kind::Folder && only_tracked(e.path)))
                    return false;
            }
            writes.push_back(&e);
        }
    }
    std::vector<std::string> removals;
    // The folders of submodules the target takes away: git's reset removes one where it is empty
    // (the folders above it too, where that leaves them empty). Whatever else stands there it
    // leaves as it is: a folder holding anything, or a file or link at the path, with a warning
    // (rmdir's own reason), and anything but a folder above the path without a word.
    std::vector<std::string> submodule_folders;
    std::string warned;
    {
        WorktreeWriter look(repo);
        for (const auto& [p, was] : reset.before) {
            if (kept.contains(p) || reset.skipped.contains(p)) continue;
            if (was.mode != GIT_FILEMODE_COMMIT) {
                removals.push_back(p);
                continue;
            }
            const WorktreeWriter::Found f = look.look(p);
            if (!f.blocked_at.empty()) continue;
            if (f.kind == WorktreeWriter::Kind::Missing) {
                removals.push_back(p);  // the folders above it still go where empty
                continue;
            }
            if (f.kind == WorktreeWriter::Kind::Folder && !f.holds_anything) {
                submodule_folders.push_back(p);
                continue;
            }
            if (!said) return false;
            if (f.kind == WorktreeWriter::Kind::Folder)
                warned += "warning: unable to rmdir '" + p + "': Directory not empty\n";
            else if (f.kind == WorktreeWriter::Kind::File || f.kind == WorktreeWriter::Kind::Link)
                warned += "warning: unable to rmdir '" + p + "': Not a directory\n";
            else
                return false;
        }
    }
    for (const std::string& p : reset.unmerged)
        if (!kept.contains(p) && !reset.before.contains(p)) removals.push_back(p);
    write_index_reset(repo, index, removals, std::move(writes));
    WorktreeWriter writer(repo);
    for (const std::string& p : submodule_folders) writer.remove(p, true);
    if (said) *said += warned;
    return true;
}

// The to-do line a rebase's state folder (`state`, ending in "/") last carried out, without the
// blanks before it; none where done cannot be read or holds no line.
std::optional<std::string> last_done_line(const std::string& state) {
    const auto done = files::read_regular_file(state + "done", 1 << 20, O_NOFOLLOW);
    if (!done || !done->ends_with('\n')) return std::nullopt;
    std::string_view d(*done);
    d.remove_suffix(1);
    const std::size_t nl = d.rfind('\n');
    std::string_view last = d.substr(nl == std::string_view::npos ? 0 : nl + 1);
    while (!last.empty() && (last.front() == ' ' || last.front() == '\t')) last.remove_prefix(1);
    if (last.empty()) return std::nullopt;
    return std::string(last);
}

// Whether the rebase stopped on a merge line ("merge" or "m" and its arguments).
bool stopped_on_merge_line(const std::string& state) {
    const std::optional<std::string> last = last_done_line(state);
    return last && (last->starts_with("merge ") || last->starts_with("m "));
}

std::variant<GitOutput, ToGit> abort_rebase(const std::string& path, const std::string& label) {
    Repository repo = open_repo(path);
    const char* workdir_text = git_repository_workdir(repo.get());
    if (!workdir_text) return ToGit{};
    const std::string workdir = workdir_text;
    const std::string git_dir = git_repository_path(repo.get());
    // The folder itself, never through a link standing in its place (a trailing "/" would follow one).
    const std::string state_dir = git_dir + "rebase-merge";
    const std::string state = state_dir + "/";
    struct stat st {};
    if (::lstat(state_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ToGit{};  // git says there is none
    for (const char* name : {"rebase-apply", "sequencer", "MERGE_AUTOSTASH"})
        if (::lstat((git_dir + name).c_str(), &st) == 0) return ToGit{};
    // A merge in progress is the rebase's own only where its last line carried out is a merge
    // line that stopped on its conflicts; the reset below takes it away with the rest.
    if (::lstat((git_dir + "MERGE_HEAD").c_str(), &st) == 0 && !stopped_on_merge_line(state)) return ToGit{};
    // In a sparse checkout the reset applies the patterns as git's does (reset_hard_in_rebase).
    if (configured_otherwise(repo.get(), true, true) || hooks_present(repo.get())) return ToGit{};
    if (!submodule_recurse_readable(repo.get())) return ToGit{};
    // Changes set aside at the start: the stash commit named there comes back once the work tree
    // is reset, as git's abort applies it back.
    std::optional<std::string> stashed;
    if (::lstat((state + "autostash").c_str(), &st) == 0) {
        stashed = state_line(state, "autostash");
        if (!stashed || !is_full_id(*stashed)) return ToGit{};
        const auto named = resolve_commits(workdir, {*stashed});
        if (!named || (*named)[0] != *stashed) return ToGit{};
        // In a sparse checkout git's abort that brings changes back leaves a conflicted file its
        // stop wrote outside the patterns out again, where the writer's would leave it written
        // out: git's.
        if (SparsePatterns::of(repo.get())) return ToGit{};
    }
    // git's abort drops the records of conflicts never resolved before it resets.
    const std::optional<RerereClear> cleared = plan_rerere_clear(repo.get());
    if (!cleared) return ToGit{};
    const std::optional<std::string> head_name = state_line(state, "head-name");
    const std::optional<std::string> orig_text = state_line(state, "orig-head");
    const bool detached = head_name && *head_name == "detached HEAD";
    if (!head_name || !orig_text || (!detached && !head_name->starts_with("refs/heads/"))) return ToGit{};
    const auto orig = resolve_commits(workdir, {*orig_text});
    if (!orig || (*orig)[0] != *orig_text) return ToGit{};
    const std::string& orig_head = *orig_text;
    // git's abort resets in its own process, which reads no submodule.recurse: it leaves the
    // submodules as it leaves them without it. The changes it brings back are applied by git's
    // stash, whose moves of submodules in reach (HEAD, the index, the commit it goes back to, the
    // changes) with submodule.recurse on are git's.
    if (stashed && !recursion_changes_nothing(repo.get(), workdir, {orig_head, *stashed})) return ToGit{};
    // The labels' refs a rebase keeping merges placed go with its state, as git's abort takes them.
    std::vector<std::string> labels_placed;
    if (::lstat((state + "refs-to-delete").c_str(), &st) == 0) {
        const auto listed = files::read_regular_file(state + "refs-to-delete", 1 << 20, O_NOFOLLOW);
        if (!listed || (!listed->empty() && !listed->ends_with('\n'))) return ToGit{};
        for (const std::string& r : text_lines(*listed)) {
            if (!r.starts_with("refs/rewritten/") || !plain_label(std::string_view(r).substr(15))) return ToGit{};
            labels_placed.push_back(r);
        }
    }

    std::string reset_said;  // git's reset warns of a submodule's folder it cannot take away
    if (!reset_hard_in_rebase(repo.get(), orig_head, &reset_said)) return ToGit{};
    clear_rerere(repo.get(), *cleared);

    // The branch back where it was (git moves it only if something moved it meanwhile), HEAD
    // naming it again, and the rebase's state gone.
    if (detached) {
        update_ref(workdir, {"--no-deref", "-m", "rebase (abort): returning to " + orig_head, "HEAD", orig_head});
    } else {
        const std::string message = "rebase (abort): returning to " + *head_name;
        const std::optional<std::string> branch_now = git_line(workdir, {"rev-parse", "-q", "--verify", *head_name});
        if (!branch_now || *branch_now != orig_head) update_ref(workdir, {"-m", message, *head_name, orig_head});
        const GitOutput back = run_git(workdir, {"symbolic-ref", "-m", message, "HEAD", *head_name});
        if (back.exit_code != 0) throw AppError::git(trimmed(back.stderr));
    }
    for (const char* name : {"MERGE_HEAD", "MERGE_RR", "MERGE_MSG", "MERGE_MODE", "AUTO_MERGE", "SQUASH_MSG",
                             "CHERRY_PICK_HEAD", "REVERT_HEAD"})
        ::unlink((git_dir + name).c_str());
    if (::lstat((git_dir + "REBASE_HEAD").c_str(), &st) == 0) update_ref(workdir, {"--no-deref", "-d", "REBASE_HEAD"});
    for (const std::string& r : labels_placed) update_ref(workdir, {"-d", r});
    // The set-aside changes go back on the commit they were taken from (the index lock is free
    // again): "Applied autostash.", or where something now in the way keeps them from applying,
    // kept in refs/stash with git's three lines. The state goes after, as git removes it.
    std::string words;
    if (stashed) {
        try {
            words = bring_back_set_aside(workdir, *stashed);
        } catch (...) {
            // Kept in the stash list rather than lost with the state.
            (void)run_git(workdir, {"stash", "store", "-m", "autostash", "-q", *stashed});
            std::error_code ignored;
            std::filesystem::remove_all(state_dir, ignored);
            throw;
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(state_dir, ec);
    if (ec) throw AppError::io_errno(ec.value());
    (void)run_git(workdir, {"maintenance", "run", "--auto", "--no-quiet"});
    return answer(label, 0, "", reset_said + words);
}


// ---- rebase --continue and --skip ---------------------------------------------------------------

// A value of git's author-script, quoted as sq_quote quotes it; none for any other form.
std::optional<std::string> sq_unquote(std::string_view text) {
    std::string value;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] != '\'') return std::nullopt;
        const std::size_t close = text.find('\'', at + 1);
        if (close == std::string_view::npos) return std::nullopt;
        value += text.substr(at + 1, close - at - 1);
        at = close + 1;
        if (at == text.size()) break;
        if (text[at] != '\\' || at + 1 >= text.size()) return std::nullopt;
        value += text[at + 1];
        at += 2;
    }
    return value;
}

// The author ident "Name <email> <seconds> <zone>" of an author-script as git's sequencer writes
// it (the three lines, in this order); none for anything else.
std::optional<std::string> author_from_script(std::string_view script) {
    std::vector<std::string> values;
    for (const char* key : {"GIT_AUTHOR_NAME=", "GIT_AUTHOR_EMAIL=", "GIT_AUTHOR_DATE="}) {
        const std::size_t nl = script.find('\n');
        if (nl == std::string_view::npos) return std::nullopt;
        const std::string_view line = script.substr(0, nl);
        script.remove_prefix(nl + 1);
        if (!line.starts_with(key)) return std::nullopt;
        std::optional<std::string> value = sq_unquote(line.substr(std::string_view(key).size()));
        if (!value || value->find('\n') != std::string::npos) return std::nullopt;
        values.push_back(std::move(*value));
    }
    if (!script.empty() || !values[2].starts_with('@')) return std::nullopt;
    const std::string date = values[2].substr(1);
    const std::size_t space = date.find(' ');
    if (space == std::string::npos || space == 0 || date.find_first_not_of("0123456789") != space) return std::nullopt;
    const std::string zone = date.substr(space + 1);
    if (zone.size() != 5 || (zone[0] != '+' && zone[0] != '-') || zone.find_first_not_of("0123456789", 1) != std::string::npos)
        return std::nullopt;
    if (values[0].find_first_of("<>") != std::string::npos || values[1].find_first_of("<>") != std::string::npos)
        return std::nullopt;
    return values[0] + " <" + values[1] + "> " + date;
}

// What an exec line's command did: its exit status (none where it did not end by itself) and
// what it wrote.
struct ExecRun {
    int status = 1;
    std::string out, err;
};

// An exec line's command as git's sequencer runs it: by the shell, in the work tree's top, with
// the environment git would hand it when the program runs git here (git's own variables added:
// its exec path first on PATH and as GIT_EXEC_PATH, GIT_PREFIX empty, and the advice it keeps in
// GIT_CHERRY_PICK_HELP), its output passed on. The command is the user's own to-do line.
ExecRun run_exec_line(const std::string& workdir, const std::string& command) {
    const std::optional<std::string> exec_path = git_line(workdir, {"--exec-path"});
    if (!exec_path) throw AppError::git("git's exec path could not be read");
    process::Command cmd;
    // A lone word without the shell's special characters is started as a program, as git starts
    // it; anything else by the shell.
    const bool direct = command.find_first_of("|&;<>()$`\\\"' \t\n*?[#~=%") == std::string::npos;
    if (direct) {
        cmd.program = command.find('/') == std::string::npos || command.starts_with('/') ? command : workdir + command;
    } else {
        cmd.program = "/bin/sh";
        cmd.args = {"-c", command};
    }
    cmd.cwd = workdir;
    cmd.env = git_run_env(workdir);
    const char* path = std::getenv("PATH");
    cmd.env["PATH"] = *exec_path + ":" + (path ? path : "/usr/local/bin:/usr/bin:/bin");
    cmd.env["GIT_EXEC_PATH"] = *exec_path;
    cmd.env["GIT_PREFIX"] = "";
    cmd.env["GIT_CHERRY_PICK_HELP"] =
        "Resolve all conflicts manually, mark them as resolved with\n"
        "\"git add/rm <conflicted_files>\", then run \"git rebase --continue\".\n"
        "You can instead skip this commit: run \"git rebase --skip\".\n"
        "To abort and get back to the state before \"git rebase\", run \"git rebase --abort\".";
    auto run = process::run(cmd);
    ExecRun ran;
    if (!run && direct) {
        ran.err = "error: cannot run " + command + ": " + std::strerror(run.error().code) + "\n";
        return ran;
    }
    if (!run) throw AppError::io_errno(run.error().code);
    ran.status = run->exit_code.value_or(1);
    ran.out = utf8::lossy(run->out);
    ran.err = utf8::lossy(run->err);
    return ran;
}

// What git's check for a clean work tree says after an exec (the index refreshed and written
// first, as git's check does): empty where nothing is left unstaged or uncommitted.
std::optional<std::string> unclean_after_exec(git_repository* repo, const std::string& workdir) {
    {
        LockedIndex index(repo);
        refresh_index_through_git(workdir, index.lock());
        index.commit();
    }
    const GitOutput unstaged = run_git(workdir, {"diff-files", "--quiet", "--ignore-submodules"});
    const GitOutput staged = run_git(workdir, {"diff-index", "--cached", "--quiet", "--ignore-submodules", "HEAD", "--"});
    if ((unstaged.exit_code != 0 && unstaged.exit_code != 1) || (staged.exit_code != 0 && staged.exit_code != 1))
        return std::nullopt;
    std::string err;
    if (unstaged.exit_code == 1) err += "error: cannot rebase: You have unstaged changes.\n";
    if (staged.exit_code == 1)
        err += unstaged.exit_code == 1 ? "error: additionally, your index contains uncommitted changes.\n"
                                       : "error: cannot rebase: Your index contains uncommitted changes.\n";
    return err;
}

// `git rebase --continue` (or with `skip`, `--skip`) of a rebase stopped on a step that
// conflicted or on an edit, git's stop or the program's: the resolved index committed as git's
// sequencer commits it (a pick or reword: the state's message, author-script's author, committer
// now; a squash or fixup: the commit it folds into amended with the chain's message; an edit:
// its commit amended if the index differs from it; a step resolved to nothing passed over), or
// with `skip` a pick's step dropped by a hard reset to HEAD and a squash's or fixup's taken out of
// its chain; then the rest of the to-do carried out by the
// same steps a rebase starts with, stopping again as they stop, or the rebase finished as git
// finishes it (the labels' refs a rebase keeping merges placed taken away, the refs its
// update-refs file tracks moved, each as git moves it). Labels placed on the way, and the tracked
// refs' new places, are written where the run stops again, as git writes them at their lines.
// Everything past the reset is decided in objects before a file is written, so that
// whatever is left to git (lines it does not take, state this does not know) finds the rebase as
// it was. An exec line ends the call once its command has run: `go_on` tells that it succeeded
// and left the work tree clean, so the caller carries on with the rest as git does. A skip's
// reset puts git's warnings of what it leaves standing on `reset_said`, for the caller to put
// before whatever is said after it (the program's words or git's).
std::variant<GitOutput, ToGit> continue_rebase(const std::string& path, bool skip, const std::string& label,
                                               bool& go_on, std::string& reset_said) {
    Repository repo = open_repo(path);
    const char* workdir_text = git_repository_workdir(repo.get());
    if (!workdir_text) return ToGit{};
    const std::string workdir = workdir_text;
    const std::string git_dir = git_repository_path(repo.get());
    const std::string state_dir = git_dir + "rebase-merge";
    const std::string state = state_dir + "/";
    struct stat st {};
    if (::lstat(state_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ToGit{};
    for (const char* name : {"rebase-apply", "sequencer", "MERGE_AUTOSTASH", "REVERT_HEAD"})
        if (::lstat((git_dir + name).c_str(), &st) == 0) return ToGit{};
    // MERGE_HEAD beside the state: a merge line that stopped on its conflicts (checked below
    // against the line done last).
    const bool merging = ::lstat((git_dir + "MERGE_HEAD").c_str(), &st) == 0;
    // CHERRY_PICK_HEAD beside the state: a pick that stopped as made empty.
    const bool emptied = ::lstat((git_dir + "CHERRY_PICK_HEAD").c_str(), &st) == 0;
    if (configured_otherwise(repo.get(), true, true) || hooks_present(repo.get())) return ToGit{};
    if (!submodule_recurse_readable(repo.get())) return ToGit{};
    const std::optional<SparsePatterns> patterns = SparsePatterns::of(repo.get());
    // git's rerere keeps MERGE_RR (emptied by the commit of the resolved step) where the rebase
    // goes on; its skip drops the stop's records.
    const bool remembering = rerere_would_run(repo.get());
    {
        Config config;
        if (git_repository_config_snapshot(out(config), repo.get()) != 0) return ToGit{};
        ConfigIterator it;
        if (git_config_iterator_glob_new(out(it), config.get(), "^rebase\\.") == 0) {
            git_config_entry* entry = nullptr;
            // rebase.autoStash speaks only of a rebase's start: the state's autostash file says
            // what a continue brings back.
            while (git_config_next(&entry, it.get()) == 0)
                if (std::string_view(entry->name) != "rebase.autostash") return ToGit{};
        }
        git_error_clear();
    }
    // Only the files a stop on a conflicting step leaves (with a squash's or fixup's chain files,
    // the messages git leaves behind once it committed such a step, and the changes set aside at
    // the start): any other (strategies, signing, update-refs) is git's to carry on from.
    {
        static const std::set<std::string> known{
            "head-name", "onto", "orig-head", "interactive", "drop_redundant_commits", "no-reschedule-failed-exec",
            "git-rebase-todo.backup", "end", "msgnum", "done", "git-rebase-todo", "rewritten-list", "message",
            "author-script", "patch", "stopped-sha", "rewritten-pending", "amend", "current-fixups", "message-squash",
            "message-fixup", "autostash", "refs-to-delete", "update-refs"};
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(state_dir, ec))
            if (!known.contains(e.path().filename().string()) || !e.is_regular_file() || e.is_symlink()) return ToGit{};
        if (ec) return ToGit{};
    }
    auto state_text = [&](const char* name) -> std::optional<std::string> {
        auto text = files::read_regular_file(state + name, 1 << 20, O_NOFOLLOW);
        if (!text) return std::nullopt;
        return std::move(*text);
    };
    // A file the stop may leave out: absent, or read whole (false where it cannot be read).
    auto optional_text = [&](const char* name, std::optional<std::string>& into) {
        if (::lstat((state + name).c_str(), &st) != 0) return errno == ENOENT;
        into = state_text(name);
        return into.has_value();
    };
    const std::optional<std::string> head_name = state_line(state, "head-name");
    const std::optional<std::string> onto = state_line(state, "onto");
    const std::optional<std::string> orig_head = state_line(state, "orig-head");
    const std::optional<std::string> stopped_sha = state_line(state, "stopped-sha");
    const std::optional<std::string> msgnum_text = state_line(state, "msgnum");
    const std::optional<std::string> end_text = state_line(state, "end");
    const std::optional<std::string> done = state_text("done");
    const std::optional<std::string> todo = state_text("git-rebase-todo");
    const std::optional<std::string> message_text = state_text("message");
    const std::optional<std::string> script = state_text("author-script");
    if (!head_name || !onto || !orig_head || !msgnum_text || !end_text || !done || !todo) return ToGit{};
    std::optional<std::string> amend, current_fixups, message_squash, message_fixup, rewritten, pending, autostash;
    if (!optional_text("autostash", autostash)) return ToGit{};
    if (autostash) {
        // The changes set aside at the start, brought back by the caller once the rebase ends.
        const std::string id = trimmed(*autostash);
        if (!is_full_id(id)) return ToGit{};
        const auto named = resolve_commits(workdir, {id});
        if (!named || (*named)[0] != id) return ToGit{};
    }
    // The labels' refs the rebase placed, which go at its end, and the refs its update-ref lines
    // move there: "<ref>\n<where it was>\n<where it goes, or zeros>\n" each.
    std::optional<std::string> to_delete, ref_file;
    if (!optional_text("refs-to-delete", to_delete) || !optional_text("update-refs", ref_file)) return ToGit{};
    std::vector<std::string> labels_placed;
    if (to_delete) {
        if (!to_delete->empty() && !to_delete->ends_with('\n')) return ToGit{};
        for (const std::string& r : text_lines(*to_delete)) {
            if (!r.starts_with("refs/rewritten/") || !plain_label(std::string_view(r).substr(15))) return ToGit{};
            labels_placed.push_back(r);
        }
    }
    struct TrackedRef {
        std::string name, before, after;
    };
    std::vector<TrackedRef> tracked;
    if (ref_file) {
        const std::vector<std::string> lines = text_lines(*ref_file);
        if (lines.size() % 3 != 0 || (!ref_file->empty() && !ref_file->ends_with('\n'))) return ToGit{};
        for (std::size_t i = 0; i < lines.size(); i += 3) {
            if (!lines[i].starts_with("refs/") || !is_full_id(lines[i + 1]) || !is_full_id(lines[i + 2])) return ToGit{};
            tracked.push_back({lines[i], lines[i + 1], lines[i + 2]});
        }
    }
    if (!optional_text("amend", amend) || !optional_text("current-fixups", current_fixups) ||
        !optional_text("message-squash", message_squash) || !optional_text("message-fixup", message_fixup) ||
        !optional_text("rewritten-list", rewritten) || !optional_text("rewritten-pending", pending))
        return ToGit{};
    const bool detached = *head_name == "detached HEAD";
    if (!detached && !head_name->starts_with("refs/heads/")) return ToGit{};
    const bool interactive = ::lstat((state + "drop_redundant_commits").c_str(), &st) != 0;
    const std::size_t msgnum = std::strtoul(msgnum_text->c_str(), nullptr, 10);
    if (msgnum == 0 || std::strtoul(end_text->c_str(), nullptr, 10) < msgnum) return ToGit{};
    {
        // git counts the lines carried out from done, and takes the total anew from the to-do.
        std::size_t carried = 0;
        std::string_view rest = *done;
        while (!rest.empty()) {
            const std::size_t nl = rest.find('\n');
            std::string_view line = rest.substr(0, nl);
            rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
            while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
            if (!line.empty() && line.front() != '#') ++carried;
        }
        if (carried != msgnum) return ToGit{};
    }
    const std::optional<Head> head = read_head(repo.get());
    if (!head || head->branch) return ToGit{};  // a stop leaves HEAD detached
    const std::optional<std::string> rebase_head = git_line(workdir, {"rev-parse", "-q", "--verify", "REBASE_HEAD"});
    {
        const auto ids = resolve_commits(workdir, {*onto, *orig_head});
        if (!ids || (*ids)[0] != *onto || (*ids)[1] != *orig_head) return ToGit{};
    }
    // The stopped step: a pick or reword of the stopped commit, a squash or fixup of it that
    // amends HEAD, the last of the chain's steps, an edit, or a break (nothing of a step left).
    bool folded = false, edited = false, broke = false, fixups_left_empty = false;
    // A merge line's stop resolved to HEAD's own tree, whose MERGE_MODE git's continue leaves
    // behind.
    bool merge_mode_kept = false;
    // A merge line's stop: the commit its merge merged in, which the continue's merge takes as
    // its second parent.
    std::optional<std::string> merge_head;
    if (emptied && !stopped_sha) return ToGit{};
    {
        std::string_view d = *done;
        if (!d.ends_with('\n')) return ToGit{};
        d.remove_suffix(1);
        std::string_view last = d.substr(d.rfind('\n') == std::string_view::npos ? 0 : d.rfind('\n') + 1);
        while (!last.empty() && (last.front() == ' ' || last.front() == '\t')) last.remove_prefix(1);
        const std::string_view action = last.substr(0, last.find(' '));
        // An exec's line left done like a break's: its command ran (and failed, or left changes).
        broke = last == "break" || last == "b" || ((action == "exec" || action == "x") && last.size() > action.size());
        // An empty current-fixups is what a skipped chain's only step leaves: no chain.
        if (current_fixups && current_fixups->empty()) {
            current_fixups.reset();
            fixups_left_empty = true;
        }
        const bool merge_line = action == "merge" || action == "m";
        // A merge line without -C stops on no commit of the to-do: no stopped-sha, no REBASE_HEAD.
        std::string_view merged_args = merge_line ? last.substr(action.size()) : std::string_view();
        while (!merged_args.empty() && (merged_args.front() == ' ' || merged_args.front() == '\t'))
            merged_args.remove_prefix(1);
        const bool own_line = merge_line && !merged_args.empty() && !merged_args.starts_with('-');
        // "merge -C <the stopped commit> <label>", or "-c" for a merge to be reworded: git's stop
        // is the same for both, and so is its continue with an editor that keeps the message.
        const auto names_stopped = [&](std::string_view line) {
            const std::string_view rest = line.substr(action.size());
            return stopped_sha &&
                   (rest.starts_with(" -C " + *stopped_sha + " ") || rest.starts_with(" -c " + *stopped_sha + " "));
        };
        const bool own_merge = merging && own_line && !stopped_sha;
        // A merge line's stop the user committed (`git commit`) or gave up (`git merge --abort`,
        // a reset) by hand: MERGE_HEAD gone, the stop's own files left.
        const bool merge_settled =
            !merging && merge_line &&
            (own_line ? !stopped_sha && !rebase_head
                      : stopped_sha && rebase_head && *rebase_head == *stopped_sha && names_stopped(last));
        if (merging != merge_line && !merge_settled) return ToGit{};
        // git's stop on a merge line wrote MERGE_HEAD (the merged commit, by its whole id) and
        // MERGE_MODE "no-ff"; anything else is a state the continue does not read.
        const auto stopped_merge_head = [&]() -> std::optional<std::string> {
            const auto head_file = files::read_regular_file(git_dir + "MERGE_HEAD", 4096, O_NOFOLLOW);
            const auto mode_file = files::read_regular_file(git_dir + "MERGE_MODE", 4096, O_NOFOLLOW);
            if (!head_file || !mode_file || trimmed(*mode_file) != "no-ff") return std::nullopt;
            const std::string id = trimmed(*head_file);
            const auto named = resolve_commits(workdir, {id});
            if (!is_full_id(id) || !named || (*named)[0] != id) return std::nullopt;
            return id;
        };
        if (broke) {
            if (stopped_sha || rebase_head || amend || current_fixups || ::lstat((state + "message").c_str(), &st) == 0 ||
                ::lstat((state + "author-script").c_str(), &st) == 0)
                return ToGit{};
        } else if (own_merge) {
            if (rebase_head || !message_text || !script || amend || current_fixups || emptied) return ToGit{};
            merge_head = stopped_merge_head();
            if (!merge_head) return ToGit{};
        } else if (merge_settled) {
            // Committed or given up by hand: what is staged since is committed on HEAD as a
            // resolved pick is.
            if (!message_text || !script || amend || current_fixups || emptied) return ToGit{};
        } else if (!stopped_sha || !message_text || !script || !rebase_head || *rebase_head != *stopped_sha) {
            return ToGit{};
        } else if (merging) {
            // "merge -C <the stopped commit> <label>": git's stop wrote MERGE_HEAD (the label's
            // commit) and MERGE_MODE "no-ff". With rerere on, the commit of the resolved merge
            // records the resolutions of MERGE_RR and a skip drops them, as for a pick's stop.
            if (amend || current_fixups || emptied || !names_stopped(last)) return ToGit{};
            merge_head = stopped_merge_head();
            if (!merge_head) return ToGit{};
        } else if (action == "squash" || action == "s" || action == "fixup" || action == "f") {
            const std::string step = std::string(action.size() == 1 ? (action == "s" ? "squash" : "fixup") : action) + " " +
                                     *stopped_sha;
            if (!amend || trimmed(*amend) != head->commit || !current_fixups ||
                !(*current_fixups == step || current_fixups->ends_with("\n" + step)))
                return ToGit{};
            folded = true;
        } else if (action == "pick" || action == "p" || action == "reword" || action == "r" || action == "edit" ||
                   action == "e") {
            // A reword moved on to its commit and stopped there as its amend failed leaves an
            // amend file as an edit's stop does, and git's continue reads the two alike.
            const bool reword = action == "reword" || action == "r";
            const bool edit = action == "edit" || action == "e" || (reword && amend && trimmed(*amend) == *stopped_sha);
            if (current_fixups || (amend && !edit)) return ToGit{};
            // Stopped as made empty: CHERRY_PICK_HEAD names the step, and an edit has no amend.
            if (emptied) {
                const std::optional<std::string> picked =
                    git_line(workdir, {"rev-parse", "-q", "--verify", "CHERRY_PICK_HEAD"});
                if (!picked || *picked != *stopped_sha || amend) return ToGit{};
            }
            // An edit stopped to be amended (an amend file), or on its conflict (none).
            edited = edit && amend.has_value();
            if (edited && !is_full_id(trimmed(*amend))) return ToGit{};
        } else {
            return ToGit{};
        }
    }
    // An edit's skip keeps its commit and a break has no step to drop: both carry on from HEAD
    // once the work tree is reset to it. A chain's skipped step is taken out of the chain below.
    // The steps left, as the to-do holds them: picks, rewords, edits, squashes, fixups (with -C or
    // -c too), drops, breaks and execs.
    std::vector<Step> steps;
    bool comments_only = false;
    {
        if (!todo->empty() && !todo->ends_with('\n')) return ToGit{};
        std::vector<std::string> revs;
        std::string lead;
        std::string_view rest = *todo;
        while (!rest.empty()) {
            const std::size_t nl = rest.find('\n');
            const std::string_view raw = rest.substr(0, nl + 1);
            rest.remove_prefix(nl + 1);
            std::string_view line = raw.substr(0, raw.size() - 1);
            while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
            if (line.empty() || line.front() == '#') {
                lead += raw;
                continue;
            }
            std::size_t sp = line.find(' ');
            if (line == "break" || line == "b") {
                Step step;
                step.action = "break";
                step.line = lead + std::string(raw);
                lead.clear();
                steps.push_back(std::move(step));
                continue;
            }
            if (line.starts_with("exec ") || line.starts_with("x ")) {
                // The rest of the line after the blanks is the command, run by a shell.
                std::string_view command = line.substr(line.find(' ') + 1);
                while (!command.empty() && (command.front() == ' ' || command.front() == '\t')) command.remove_prefix(1);
                if (command.empty() || command.find('\r') != std::string_view::npos) return ToGit{};
                Step step;
                step.action = "exec";
                step.command = std::string(command);
                step.line = lead + std::string(raw);
                lead.clear();
                steps.push_back(std::move(step));
                continue;
            }
            static const std::map<std::string, std::string, std::less<>> line_names{
                {"l", "label"}, {"label", "label"}, {"t", "reset"}, {"reset", "reset"},
                {"m", "merge"}, {"merge", "merge"}, {"u", "update-ref"}, {"update-ref", "update-ref"}};
            if (const auto named = line_names.find(line.substr(0, sp)); named != line_names.end()) {
                // "label <name>", "reset <name>", "merge [-C | -c <commit>] <name>" and
                // "update-ref <ref>", each with at most a comment after; a merge of several is git's.
                if (sp == std::string_view::npos) return ToGit{};
                std::string_view args = line.substr(sp + 1);
                const auto skip_blanks = [&] {
                    while (!args.empty() && (args.front() == ' ' || args.front() == '\t')) args.remove_prefix(1);
                };
                skip_blanks();
                Step step;
                step.action = named->second;
                if (step.action == "merge") {
                    // git's words at its stop name the line's text after the commit.
                    if (raw.find('\r') != std::string_view::npos) return ToGit{};
                    if (args.starts_with("-C ") || args.starts_with("-c ")) {
                        // -c: the original's message, through git's editor.
                        step.flag = std::string(args.substr(0, 2));
                        args.remove_prefix(3);
                        skip_blanks();
                        const std::size_t end_of = args.find_first_of(" \t");
                        if (end_of == std::string_view::npos || args.starts_with('-')) return ToGit{};
                        revs.emplace_back(args.substr(0, end_of));
                        args.remove_prefix(end_of);
                        skip_blanks();
                    } else {
                        // "merge <label>", or after it blanks, a "#" and blanks before the
                        // oneline: the oneline (as it stands, blanks at its end too) is the
                        // merge's message, else "Merge branch '<label>'".
                        if (args.starts_with('-')) return ToGit{};
                        const std::size_t end_of = args.find_first_of(" \t");
                        const std::string_view name = args.substr(0, end_of);
                        std::string_view after = end_of == std::string_view::npos ? "" : args.substr(end_of);
                        const auto skip_leading = [](std::string_view& text) {
                            while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
                        };
                        skip_leading(after);
                        if (!after.empty()) {
                            // A "#" run into the text is a line git cannot parse (it reschedules
                            // it in its words): git's.
                            if (after.front() != '#' || (after.size() > 1 && after[1] != ' ' && after[1] != '\t'))
                                return ToGit{};
                            after.remove_prefix(1);
                            skip_leading(after);
                        }
                        if (after.empty()) {
                            step.summary = "Merge branch '" + std::string(name) + "'";
                        } else {
                            // A oneline starting with "#" is taken away whole by the clean-up of
                            // git's editor, whose amend then gives up half-way: git's.
                            if (after.front() == '#') return ToGit{};
                            step.summary = std::string(after);
                        }
                        step.own_message = true;
                    }
                }
                const std::size_t end_of = args.find_first_of(" \t");
                step.name = std::string(args.substr(0, end_of));
                args.remove_prefix(end_of == std::string_view::npos ? args.size() : end_of);
                skip_blanks();
                if (step.name.empty() || step.name.starts_with('-') || step.name.find('\r') != std::string::npos ||
                    (!args.empty() && !args.starts_with('#')))
                    return ToGit{};
                if (step.action == "update-ref" ? !step.name.starts_with("refs/") : !plain_label(step.name)) return ToGit{};
                step.line = lead + std::string(raw);
                lead.clear();
                steps.push_back(std::move(step));
                continue;
            }
            if (sp == std::string_view::npos) return ToGit{};
            std::string action(line.substr(0, sp));
            static const std::map<std::string, std::string> names{
                {"p", "pick"}, {"r", "reword"}, {"e", "edit"}, {"s", "squash"}, {"f", "fixup"}, {"d", "drop"}};
            if (const auto n = names.find(action); n != names.end()) action = n->second;
            if (action != "pick" && action != "reword" && action != "edit" && action != "squash" && action != "fixup" &&
                action != "drop")
                return ToGit{};
            line.remove_prefix(sp + 1);
            while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
            std::string flag;
            if (action == "fixup" && (line.starts_with("-C ") || line.starts_with("-c "))) {
                flag = std::string(line.substr(0, 2));
                line.remove_prefix(3);
                while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
            }
            if (line.starts_with('-')) return ToGit{};
            sp = line.find(' ');
            revs.emplace_back(line.substr(0, sp));
            Step step;
            step.action = std::move(action);
            step.flag = std::move(flag);
            step.summary = sp == std::string_view::npos ? "" : std::string(line.substr(sp + 1));
            step.line = lead + std::string(raw);
            lead.clear();
            steps.push_back(std::move(step));
        }
        // Comment lines alone carry nothing out, but git starts each as a line: the stop's
        // REBASE_HEAD and AUTO_MERGE go before it finishes.
        comments_only = steps.empty() && !lead.empty();
        if (!steps.empty()) steps.back().trailer = lead;
        if (!revs.empty()) {
            const auto ids = resolve_commits(workdir, revs);
            if (!ids) return ToGit{};
            std::size_t next_id = 0;
            for (Step& step : steps) {
                if (step.action == "break" || step.action == "exec" || step.action == "label" || step.action == "reset" ||
                    step.action == "update-ref" || step.own_message)
                    continue;
                step.commit = read_commit(repo.get(), (*ids)[next_id++]);
                if (step.commit.parents.size() != (step.action == "merge" ? 2u : 1u) || step.commit.foreign_encoding)
                    return ToGit{};
            }
        }
    }
    // git's continue and skip read no submodule.recurse: the skip's reset, the commit and the
    // steps after leave each submodule's repository as it stands, and so does the writer's.
    if (!submodule_recurse_readable(repo.get())) return ToGit{};
    const std::size_t end = msgnum + steps.size();
    const std::optional<std::string> committer = git_line(workdir, {"var", "GIT_COMMITTER_IDENT"});
    if (!committer) return ToGit{};

    std::string out_text;
    std::optional<RerereCommit> resolutions;  // recorded once the step's commit is written
    // The resolutions recorded, git's words for them first on the error output.
    const auto remember = [&](StepRun& r) {
        if (resolutions) r.progress.insert(0, record_rerere_commit(repo.get(), *resolutions));
    };
    bool dropped_fold = false;  // a chain's step resolved to nothing
    StepRun run;
    // MERGE_RR stays, emptied, where git's rerere is on; SQUASH_MSG where no commit of git's commit
    // command took it away.
    const auto unlink_merge_state = [&](std::initializer_list<const char*> names) {
        for (const char* name : names)
            if ((!remembering || std::string_view(name) != "MERGE_RR") &&
                (!merge_mode_kept || std::string_view(name) != "MERGE_MODE") &&
                (!run.squash_msg_left || std::string_view(name) != "SQUASH_MSG"))
                ::unlink((git_dir + name).c_str());
    };
    {
        ConflictStyles styles = conflict_styles(workdir);
        run.styles_known = styles.known;
        run.styles_death = styles.dies.value_or("");
    }
    run.stop_on_empty = true;
    run.reflog_env = "rebase";
    for (const TrackedRef& r : tracked) run.tracked_refs.insert(r.name);
    run.untracked_refs_pass = true;
    run.fixups_left_empty = fixups_left_empty;
    run.tip = head->commit;
    run.tip_tree = head->tree;
    run.attributes_tree = head->tree;  // a skip resets the work tree to it first
    run.rewritten = rewritten.value_or("");
    run.pending = pending.value_or("");
    run.message_squash = message_squash;
    run.message_fixup = message_fixup;
    if (skip) {
        // git's skip drops the records of conflicts never resolved, then resets.
        const std::optional<RerereClear> cleared = plan_rerere_clear(repo.get());
        if (!cleared) return ToGit{};
        if (!reset_hard_in_rebase(repo.get(), head->commit, &reset_said)) return ToGit{};
        clear_rerere(repo.get(), *cleared);
        for (const char* name : {"MERGE_HEAD", "MERGE_MSG", "MERGE_RR", "MERGE_MODE", "AUTO_MERGE", "SQUASH_MSG"})
            ::unlink((git_dir + name).c_str());
        if (emptied) update_ref(workdir, {"--no-deref", "-d", "CHERRY_PICK_HEAD"});
    }
    // git's continue takes a stop's CHERRY_PICK_HEAD away as it finds the index clean.
    auto drop_cherry_pick = [&] {
        if (!skip && emptied) update_ref(workdir, {"--no-deref", "-d", "CHERRY_PICK_HEAD"});
    };
    LockedIndex index(repo.get());
    const std::string& held = index.lock().index_file();
    refresh_index_through_git(workdir, index.lock());
    check(git_index_read(index.get(), 1));
    if (!skip) {
        // An edit left out of the index refuses as a conflict left unresolved does.
        const GitOutput unstaged =
            run_git(workdir, {"diff-files", "--quiet", "--ignore-submodules"}, {.index_file = held});
        if (unstaged.exit_code != 0 && unstaged.exit_code != 1) return ToGit{};
        if (has_unmerged(index.get()) || unstaged.exit_code == 1) {
            // git's refresh names each unmerged path once, then refuses.
            std::string said;
            std::set<std::string> named;
            for (std::size_t i = 0, n = git_index_entrycount(index.get()); i < n; ++i) {
                const git_index_entry* e = git_index_get_byindex(index.get(), i);
                if (e && git_index_entry_stage(e) != 0 && named.insert(e->path).second) said += std::string(e->path) + ": needs merge\n";
            }
            return answer(label, 1,
                          said + "You must edit all merge conflicts and then\nmark them as resolved using git add\n", "");
        }
        const std::optional<std::string> tree = git_line(workdir, {"write-tree"}, {.index_file = held});
        if (!tree) return ToGit{};
        run.attributes_tree = *tree;  // the work tree holds what is staged, nothing left out
        const std::string message = message_text ? clean_message(*message_text, true) : "";
        if (broke) {
            // git's commit of what is staged at a break finds no author-script (each line takes the
            // stop's away) and refuses, nothing changed; it names the file as seen from the top.
            if (*tree != head->tree) {
                // In a linked work tree git names the folder its .git file points to.
                std::string named = ".git/";
                if (git_dir != workdir + ".git/") {
                    const auto link = files::read_regular_file(workdir + ".git", 4096, O_NOFOLLOW);
                    if (!link || !link->starts_with("gitdir: ")) return ToGit{};
                    named = trimmed(link->substr(8)) + "/";
                    if (!named.starts_with('/') || named != git_dir) return ToGit{};
                }
                return answer(label, 1, "",
                              "error: could not open '" + named +
                                  "rebase-merge/author-script' for reading: No such file or "
                                  "directory\n"
                              "error: you have staged changes in your working tree\n"
                              "If these changes are meant to be squashed into the previous commit, run:\n\n"
                              "  git commit --amend \n\n"
                              "If they are meant to go into a new commit, run:\n\n"
                              "  git commit \n\n"
                              "In both cases, once you're done, continue with:\n\n"
                              "  git rebase --continue\n\n"
                              "error: could not commit staged changes.\n");
            }
        } else if (merge_head && *tree == head->tree) {
            // A merge resolved to HEAD's own tree git passes over without a commit: MERGE_HEAD
            // and MERGE_MSG go, MERGE_MODE and AUTO_MERGE stay until a later line takes them away.
            merge_mode_kept = true;
            if (auto kept = files::read_regular_file(git_dir + "AUTO_MERGE", 4096, O_NOFOLLOW))
                run.auto_merge = trimmed(*kept);
        } else if (merge_head && message.empty()) {
            // An emptied message: git's commit gives up, nothing changed but the total of steps,
            // which git's continue has counted anew from the to-do by then.
            files::UniqueFd state_fd(::open(state_dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!state_fd.valid()) return ToGit{};
            write_state_file(state_fd.get(), "end", std::to_string(end) + "\n");
            return answer(label, 1, "",
                          "Aborting commit due to empty commit message.\nerror: could not commit staged changes.\n");
        } else if (merge_head) {
            // git's commit of the merge: HEAD and MERGE_HEAD its parents, the author the stopped
            // merge's, the message file as its editor leaves it.
            const std::optional<std::string> author = author_from_script(*script);
            if (!author) return ToGit{};
            run.tip = write_commit(repo.get(), *tree, {head->commit, *merge_head}, *author, *committer, message);
            out_text = commit_summary(workdir, "detached HEAD", run.tip, *author, *committer, false, true);
        } else if (edited && *tree == head->tree) {
            // Nothing staged since the edit's stop (or its commit amended by hand): git carries on
            // without a commit, and AUTO_MERGE stays until a later line takes it away.
            if (auto kept = files::read_regular_file(git_dir + "AUTO_MERGE", 4096, O_NOFOLLOW))
                run.auto_merge = trimmed(*kept);
        } else if (edited && head->commit != trimmed(*amend)) {
            // Changes staged on top of a commit made since the edit's stop: git refuses to guess
            // which commit they belong to.
            return answer(label, 1, "",
                          "error: \nYou have uncommitted changes in your working tree. Please, commit them\n"
                          "first and then run 'git rebase --continue' again.\n");
        } else if (*tree == head->tree && folded) {
            // A chain's step resolved to nothing: git's commit finds the index clean and takes the
            // step out of the chain as its skip does.
            dropped_fold = true;
        } else if (*tree == head->tree) {
            // A pick or reword resolved to nothing: git's continue finds the index clean and goes
            // on without a commit, AUTO_MERGE left until a later line takes it away.
            if (auto kept = files::read_regular_file(git_dir + "AUTO_MERGE", 4096, O_NOFOLLOW))
                run.auto_merge = trimmed(*kept);
        } else if (message.empty()) {
            // An empty message git's editor refuses.
            return ToGit{};
        } else if (folded || edited) {
            // git's commit amends the commit the chain folds into (or the edit stopped on): its
            // author and parents kept, the message as its editor leaves the chain's or the edit's.
            const CommitFacts amended = read_commit(repo.get(), head->commit);
            run.tip = write_commit(repo.get(), *tree, amended.parents, amended.author, *committer, message);
            out_text = commit_summary(workdir, "detached HEAD", run.tip, amended.author, *committer, true);
        } else {
            // A pick or reword resolved; or changes staged after a merge line's stop was committed
            // or given up by hand, which git's continue commits on HEAD the same way.
            const std::optional<std::string> author = author_from_script(*script);
            if (!author) return ToGit{};
            run.tip = write_commit(repo.get(), *tree, {head->commit}, *author, *committer, message);
            // git's commit shows the date of an author it takes from CHERRY_PICK_HEAD.
            out_text = commit_summary(workdir, "detached HEAD", run.tip, *author, *committer, emptied);
        }
        if (run.tip != head->commit) {
            run.tip_tree = *tree;
            run.moves.push_back({run.tip, "rebase (continue): " + first_line(message)});
        }
        // git's commit of the resolved step records the resolutions of the paths rerere
        // remembered at the stop (a file added with its markers keeps its record). Where nothing
        // is committed, git's rerere does not run: the records wait in MERGE_RR for the next stop,
        // which carries them into its own, or stay there once the rebase ends.
        if (remembering && run.tip != head->commit && !(resolutions = plan_rerere_commit(repo.get(), index.get())))
            return ToGit{};
    }
    // What the index keeps to undo the resolutions added at the stop: git's commit of the step
    // keeps it, and so do the lines after that read no tree into the index; the first that does
    // (a pick's or merge's merge, a reset) drops it, as a skip's reset has.
    const std::vector<HeldUndo> undo_held = skip ? std::vector<HeldUndo>{} : resolve_undo_held(index.get());
    const auto undo_kept_through = [&](std::size_t upto) {
        return std::none_of(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(upto), [](const Step& t) {
            return t.action != "exec" && t.action != "break" && t.action != "label" && t.action != "update-ref" &&
                   t.action != "drop";
        });
    };
    // In a sparse checkout the rest is the writer's where git's steps have nothing to say of the
    // patterns: every entry's bit as they have it, no file where one is left out, but for the
    // files the stop wrote out beside them, resolved and added as they stand. git's next checkout
    // takes those away again without a word, and where no step checks out before the end or a
    // stop they stay as they are.
    bool keep_written_out = false;
    std::set<std::string> written_out;
    if (patterns) {
        std::optional<WorktreeWriter> look;
        for (std::size_t i = 0, n = git_index_entrycount(index.get()); i < n; ++i) {
            const git_index_entry* e = git_index_get_byindex(index.get(), i);
            if (!e) continue;
            if (git_index_entry_stage(e) != 0 || e->mode == GIT_FILEMODE_COMMIT) return ToGit{};
            const bool skipped = (e->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE) != 0;
            const bool outside = !patterns->includes(e->path);
            if (skipped && !outside) return ToGit{};
            if (!outside) continue;
            if (!look) look.emplace(repo.get());
            const WorktreeWriter::Found f = look->look(e->path);
            if (!f.blocked_at.empty()) return ToGit{};
            if (skipped != (f.kind == WorktreeWriter::Kind::Missing)) return ToGit{};
            if (!skipped) {
                if (f.kind != WorktreeWriter::Kind::File) return ToGit{};
                written_out.insert(e->path);
            }
        }
        if (!written_out.empty()) {
            // Added as they stand (nothing is left unstaged), or reset by a skip.
            const auto next = std::find_if(steps.begin(), steps.end(), [](const Step& t) { return t.action != "drop"; });
            if (next == steps.end() || next->action == "break" || next->action == "exec") {
                // Nothing checks out before the end or the stop.
                keep_written_out = true;
            } else if (next->action != "pick" && next->action != "reword" && next->action != "edit" &&
                       !folds_in(next->action)) {
                return ToGit{};
            }
        }
    }
    if ((skip && folded) || dropped_fold) {
        // The skipped step leaves the chain as git takes it out: its line gone from current-fixups;
        // where it was the chain's last step but others remain, the commit folded so far amended
        // with its message cleaned (git opens the editor on it where a squash remains); where a
        // fold follows, the chain goes on from HEAD's raw commit text, as git writes it into
        // message-squash.
        std::string fixups = *current_fixups;
        if (fixups.ends_with('\n')) fixups.pop_back();
        if (fixups.ends_with('\r')) fixups.pop_back();
        const std::size_t count = static_cast<std::size_t>(std::count(fixups.begin(), fixups.end(), '\n'));
        const std::size_t cut = fixups.rfind('\n');
        const std::string kept = cut == std::string::npos ? "" : fixups.substr(0, cut + 1);
        const bool squash_kept = kept.starts_with("squash ") || kept.find("\nsquash ") != std::string::npos;
        // git looks at the to-do's very next line: a comment there is no fold.
        const bool next_folds = !steps.empty() && folds_in(steps.front().action) &&
                                steps.front().line.find('\n') + 1 == steps.front().line.size() &&
                                !steps.front().line.starts_with('#');
        if (count > 0 && !next_folds) {
            const CommitFacts amended = read_commit(repo.get(), head->commit);
            const std::string message = clean_message(amended.message, true);
            if (message.empty() && squash_kept) return ToGit{};  // git's editor refuses an empty message
            run.tip = write_commit(repo.get(), head->tree, amended.parents, amended.author, *committer, message);
            if (squash_kept) out_text = commit_summary(workdir, "detached HEAD", run.tip, amended.author, *committer, true);
            // git names a skip's commit as its continue's.
            run.moves.push_back({run.tip, "rebase (continue): " + first_line(message)});
            run.message_squash.reset();
            run.message_fixup.reset();
            run.auto_merge.reset();
        } else {
            // Not committed: a continue leaves AUTO_MERGE as the stop left it (a skip's reset took it).
            if (!skip)
                if (auto kept = files::read_regular_file(git_dir + "AUTO_MERGE", 4096, O_NOFOLLOW))
                    run.auto_merge = trimmed(*kept);
            run.fixups_left_empty = kept.empty();
            if (next_folds) {
                const GitOutput raw = run_git(workdir, {"cat-file", "commit", head->commit});
                if (raw.exit_code != 0) return ToGit{};
                run.message_squash = raw.stdout;
                if (count > 0) {
                    run.chain_text = raw.stdout;
                    run.chain_count = static_cast<int>(count) + 1;
                    run.chain_squash = squash_kept || !message_fixup;
                    run.current_fixups = kept;
                }
            }
        }
    }
    // A chain still going on past the stop (its step skipped or resolved to nothing): whether a
    // fixup taking its own message is in it, read from done's lines back to the step the chain
    // folds into. Where the continue committed the stopped step, a fold after it starts a chain
    // of its own on that commit, as git's does.
    std::size_t new_chain_end = 0;  // the steps up to here fold into the new chain of editor_carried_over
    if (current_fixups) {
        const bool goes_on = (skip && folded) || dropped_fold;
        bool flagged = false, edited_chain = false;  // edited_chain: a squash or a -c in it
        std::string_view d = *done;
        while (!d.empty()) {
            if (d.back() == '\n') d.remove_suffix(1);
            const std::size_t nl = d.rfind('\n');
            std::string_view line = d.substr(nl == std::string_view::npos ? 0 : nl + 1);
            d = d.substr(0, nl == std::string_view::npos ? 0 : nl + 1);
            while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
            if (line.empty() || line.front() == '#') continue;
            const std::string_view word = line.substr(0, line.find(' '));
            if (word == "drop" || word == "d") continue;
            if (word != "fixup" && word != "f" && word != "squash" && word != "s") break;
            std::string_view rest = line.substr(word.size());
            while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
            if (rest.starts_with("-C ") || rest.starts_with("-c ")) flagged = true;
            if (word == "squash" || word == "s" || rest.starts_with("-c ")) edited_chain = true;
        }
        if (goes_on) {
            // The chain's only step taken out leaves no fold in it: a fixup taking its own
            // message after it is the first fold of the chain, as git's is.
            run.chain_flagged = flagged && !run.fixups_left_empty;
        } else if (edited_chain) {
            // The chain after the committed step is a new one on HEAD. Where it starts with a
            // fixup taking its own message, git's editor opens on it at its end; its stops, and a
            // fixup taking its own message after a plain fixup or a squash, are not worked out
            // here: git's own.
            bool first = true;
            for (std::size_t j = 0; j < steps.size(); ++j) {
                const Step& next = steps[j];
                if (next.action == "drop") continue;
                if (!folds_in(next.action)) break;
                if (first && !next.flag.empty()) run.editor_carried_over = true;
                else if (!next.flag.empty() && !run.editor_carried_over) return ToGit{};
                first = false;
                new_chain_end = j + 1;
            }
            if (!run.editor_carried_over) new_chain_end = 0;
        }
    }
    // The step committed (or dropped) is recorded against what HEAD now is; a chain starts over.
    // (A merge line without -C rewrote no commit of the to-do.)
    if (!broke && stopped_sha) record_rewritten(run, *stopped_sha, steps.empty() ? nullptr : &steps.front());
    const std::string from_tree = run.tip_tree;
    run.trees = {from_tree};
    // Every commit the continue made was git's commit command's, which takes SQUASH_MSG away; where
    // it made none (a step resolved to nothing, an edit carried on as it is), a stop's SQUASH_MSG
    // stays until a later one does.
    run.squash_msg_left = !skip && run.tip == head->commit && ::lstat((git_dir + "SQUASH_MSG").c_str(), &st) == 0;
    if (!carry_out_steps(repo.get(), workdir, steps, 0, msgnum, end, interactive, "rebase", *committer, run)) {
        // Nothing of the lines from the stop on is written (a skip's reset is made): the rebase
        // stays stopped, for its to-do to be edited or the rebase aborted.
        if (run.refused)
            return answer(label, 1, "",
                          *run.refused + "hint: nothing of it was written; leave the line out with \"git rebase "
                                         "--edit-todo\", then continue, or abort with \"git rebase --abort\"\n");
        return ToGit{};
    }
    if (run.stopped && *run.stopped < new_chain_end) return ToGit{};
    if (steps_touch_local_changes(repo.get(), index, run.trees)) return ToGit{};
    // Where the tracked refs stand once the run's update-ref lines moved them.
    for (TrackedRef& r : tracked)
        if (const auto moved = run.ref_updates.find(r.name); moved != run.ref_updates.end()) r.after = moved->second;
    if (!run.stopped) {
        // At the end git moves each tracked ref from where it was: one whose line never ran, or
        // that moved meanwhile, is git's to handle.
        for (const TrackedRef& r : tracked) {
            if (r.after.find_first_not_of('0') == std::string::npos) return ToGit{};
            const std::optional<std::string> now = git_line(workdir, {"rev-parse", "-q", "--verify", r.name});
            if (!now || *now != r.before) return ToGit{};
        }
    }
    // A stop leaves the labels placed so far as git's label lines leave them (refs under
    // refs/rewritten/, listed to go at the end) and the tracked refs' new places in update-refs.
    const auto write_labels = [&](int dir) {
        std::string listed = to_delete.value_or("");
        for (const std::string& name : run.placed) {
            update_ref(workdir, {"refs/rewritten/" + name, run.labels.at(name)});
            listed += "refs/rewritten/" + name + "\n";
        }
        if (!run.placed.empty()) write_state_file(dir, "refs-to-delete", listed);
        if (!run.ref_updates.empty()) {
            std::string text;
            for (const TrackedRef& r : tracked) text += r.name + "\n" + r.before + "\n" + r.after + "\n";
            write_state_file(dir, "update-refs", text);
        }
    };
    if (run.broke) {
        // A break: the steps before it committed, and git's state as it is when it starts the
        // break's line, the stopped step's files gone.
        const std::optional<std::string> abbrev = git_line(workdir, {"rev-parse", "--short", run.tip});
        if (!abbrev) return ToGit{};
        std::string done_now = *done, todo_now = steps[*run.stopped].trailer;
        for (std::size_t i = 0; i <= *run.stopped; ++i) done_now += todo_line(steps[i]);
        for (std::size_t i = *run.stopped + 1; i < steps.size(); ++i) todo_now += todo_line(steps[i]) + steps[i].trailer;
        files::UniqueFd state_fd(::open(state_dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!state_fd.valid()) return ToGit{};
        if (move_work_tree(repo.get(), index, from_tree, run.tip_tree, "checkout", nullptr, !keep_written_out))
            return ToGit{};
        if (undo_kept_through(*run.stopped)) put_resolve_undo_back(index, undo_held);
        index.commit();
        drop_cherry_pick();
        for (const Move& m : run.moves) update_ref(workdir, {"--no-deref", "-m", m.reflog, "HEAD", m.id});
        remember(run);
        unlink_merge_state({"MERGE_HEAD", "MERGE_MSG", "MERGE_RR", "MERGE_MODE", "SQUASH_MSG", "AUTO_MERGE"});
        const int dir = state_fd.get();
        write_labels(dir);
        write_state_file(dir, "end", std::to_string(end) + "\n");
        write_state_file(dir, "msgnum", std::to_string(msgnum + *run.stopped + 1) + "\n");
        write_state_file(dir, "done", done_now);
        write_state_file(dir, "git-rebase-todo", todo_now);
        put_state_file(dir, "rewritten-list", run.rewritten.empty() ? std::nullopt : std::optional(run.rewritten));
        put_state_file(dir, "rewritten-pending", run.pending.empty() ? std::nullopt : std::optional(run.pending));
        put_state_file(dir, "message-squash", run.message_squash);
        put_state_file(dir, "message-fixup", run.message_fixup);
        for (const char* name : {"message", "author-script", "stopped-sha", "amend"}) put_state_file(dir, name, std::nullopt);
        put_state_file(dir, "current-fixups", run.fixups_left_empty ? std::optional<std::string>("") : std::nullopt);
        if (::lstat((git_dir + "REBASE_HEAD").c_str(), &st) == 0) update_ref(workdir, {"--no-deref", "-d", "REBASE_HEAD"});
        const Step& s = steps[*run.stopped];
        if (s.action != "exec")
            return answer(label, 0, out_text + run.out,
                          run.progress + clear_line() + "Stopped at " + *abbrev + " (" +
                              first_line(read_commit(repo.get(), run.tip).message) + ")\n");
        // The exec's line is done before its command runs; a failure, or changes it leaves,
        // stop the rebase there with git's words and exit status, the line not put back.
        std::string out = out_text + run.out, err = run.progress + clear_line() + "Executing: " + s.command + "\n";
        const ExecRun ran = run_exec_line(workdir, s.command);
        out += ran.out;
        err += ran.err;
        const std::optional<std::string> unclean = unclean_after_exec(repo.get(), workdir);
        if (!unclean) throw AppError::git("the work tree could not be checked after an exec");
        err += *unclean;
        if (ran.status != 0)
            return answer(label, 1, out,
                          err + "warning: execution failed: " + s.command + "\n" +
                              (unclean->empty() ? "" : "and made changes to the index and/or the working tree\n") +
                              "You can fix the problem, and then run\n\n  git rebase --continue\n\n\n");
        if (!unclean->empty())
            return answer(label, 1, out,
                          err + "warning: execution succeeded: " + s.command +
                              "\nbut left changes to the index and/or the working tree\n"
                              "Commit or stash your changes, and then run\n\n  git rebase --continue\n\n\n");
        go_on = true;
        return answer(label, 0, out, err);
    }
    if (run.stopped) {
        // Stopped again: the steps before committed, the conflicted one landed as the first stop
        // lands it, and the state folder's files a step changes replaced in the folder there.
        const Step& s = steps[*run.stopped];
        std::optional<StoppedStep> ready = run.died ? std::optional(StoppedStep{}) : stopped_step(repo.get(), workdir, s, run);
        if (!ready) return ToGit{};
        const std::string& abbrev = ready->abbrev;
        const std::optional<MergedTrees>& merged = ready->merged;
        // The records of the new stop, taken with what the continue's commit is about to record:
        // a conflict it resolves is replayed here, and a file it takes with its markers in is
        // recorded again.
        std::optional<RerereStop> rerere;
        if (merged && remembering)
            if (const std::optional<std::string> folder = rerere_folder_refused(repo.get(), *merged))
                return answer(label, 128, "", "fatal: " + *folder + "; nothing was written\n");
        if (merged && remembering &&
            !(rerere = plan_rerere_stop(repo.get(), *merged, index.get(), resolutions ? &*resolutions : nullptr)))
            return ToGit{};
        // A conflict in a sparse checkout that is not written as git writes it is git's.
        // A file written out before that conflicts again: see pick's.
        const bool checked_out = std::any_of(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(*run.stopped),
                                             [](const Step& t) {
                                                 return t.action == "pick" || t.action == "reword" ||
                                                        t.action == "edit" || folds_in(t.action);
                                             });
        const bool fold = patterns && sparse_index_on(repo.get());
        if (merged && patterns &&
            !sparse_conflicts_landable(repo.get(), index.get(), *patterns, *merged, checked_out ? &written_out : nullptr))
            return ToGit{};
        RebaseStop stop;
        stop.fresh = false;
        stop.end = end;
        stop.done = *done;
        fill_stop(stop, steps, *run.stopped, msgnum, run, merged ? &*merged : nullptr);
        files::UniqueFd state_fd(::open(state_dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!state_fd.valid()) return ToGit{};
        if (!merged) {
            if (move_work_tree(repo.get(), index, from_tree, run.tip_tree, "checkout")) return ToGit{};
            // git's merge that dies on the conflict style reads no tree into the index first.
            if (run.died && undo_kept_through(*run.stopped)) put_resolve_undo_back(index, undo_held);
        } else {
            const MergedTrees landing = rerere ? with_resolutions(repo.get(), *merged, *rerere) : *merged;
            check(git_index_reuc_clear(index.get()));  // as a pick's stop: see there
            if (land_merge_result(repo.get(), index, from_tree, landing)) return ToGit{};
            resolve_undo_of_replayed(index, *merged, landing);
        }
        if (patterns) {
            forget_times_passed_through(repo.get(), index.get(), run.trees);
            index.save();
        }
        refresh_index_through_git(workdir, index.lock());
        if (merged && fold) fold_sparse_index_around_conflicts(workdir, *patterns, index.lock());
        index.commit();
        drop_cherry_pick();
        for (const Move& m : run.moves) update_ref(workdir, {"--no-deref", "-m", m.reflog, "HEAD", m.id});
        remember(run);
        unlink_merge_state({"MERGE_HEAD", "MERGE_RR", "MERGE_MODE", "SQUASH_MSG"});
        write_labels(state_fd.get());
        const std::optional<std::string> amend_after = run.amend_refused ? std::exchange(stop.amend, std::nullopt) : std::nullopt;
        write_rebase_stop(repo.get(), workdir, state_fd.get(), stop, merged ? merged->tree : run.auto_merge.value_or(""));
        if (run.died) return answer(label, 128, out_text + run.out, run.progress + run.styles_death);
        if (run.amend_refused) {
            const std::string status = refused_amend_status(workdir);
            write_state_file(state_fd.get(), "amend", *amend_after + "\n");
            return answer(label, 1, out_text + run.out + status, run.progress + refused_amend_advice());
        }
        if (run.emptied)
            return answer(label, 1, out_text + run.out,
                          run.progress + now_empty_advice() + nothing_to_commit_status(workdir) + "Could not apply " +
                              abbrev + "... " + s.summary + "\n");
        if (!merged) return answer(label, 0, out_text + run.out, run.progress + stopped_for_amending(abbrev, s));
        // rerere's words of the stop come before git's last line.
        const std::string remembered = rerere ? record_rerere_stop(repo.get(), *rerere) : std::string();
        if (run.merge_stop)
            return answer(label, 1, out_text + run.out + merged->messages,
                          run.progress + remembered +
                              (s.own_message ? "Could not merge " : "Could not apply " + abbrev + "... ") +
                              merge_line_words(s) + "\n");
        return answer(label, 1, out_text + run.out + merged->messages, run.progress + could_not_apply(abbrev, s, remembered));
    }
    if (move_work_tree(repo.get(), index, from_tree, run.tip_tree, "checkout", nullptr, !keep_written_out))
        return ToGit{};
    if (patterns) {
        forget_times_passed_through(repo.get(), index.get(), run.trees);
        index.save();
    }
    if (undo_kept_through(steps.size())) put_resolve_undo_back(index, undo_held);
    std::string refs_said;  // the tracked refs moved, one a line
    try {
        drop_cherry_pick();
        for (const Move& m : run.moves) update_ref(workdir, {"--no-deref", "-m", m.reflog, "HEAD", m.id});
        if (!detached) {
            const std::string& branch = *head_name;
            update_ref(workdir, {"-m", "rebase (finish): " + branch + " onto " + *onto, branch, run.tip});
            const GitOutput back =
                run_git(workdir, {"symbolic-ref", "-m", "rebase (finish): returning to " + branch, "HEAD", branch});
            if (back.exit_code != 0) throw AppError::git(trimmed(back.stderr));
        }
        // The labels' refs go, and each tracked ref moves to where its update-ref line set it.
        for (const std::string& r : labels_placed) update_ref(workdir, {"-d", r});
        for (const TrackedRef& r : tracked) {
            update_ref(workdir, {"-m", "rewritten during rebase", r.name, r.after, r.before});
            refs_said += "\t" + r.name + "\n";
        }
        remember(run);
        unlink_merge_state({"MERGE_HEAD", "MERGE_MSG", "MERGE_RR", "MERGE_MODE", "SQUASH_MSG"});
        // git's commit of the resolved step, and its reset of a skipped one, take AUTO_MERGE
        // away; each step after leaves its merge's result there.
        if (!run.auto_merge || run.auto_merge->empty() || comments_only) ::unlink((git_dir + "AUTO_MERGE").c_str());
        else write_git_file(repo.get(), "AUTO_MERGE", *run.auto_merge + "\n");
        // git takes the stop's REBASE_HEAD away as it starts a line of the to-do (a comment
        // too): with none left, it stays.
        if (run.rebase_head) update_ref(workdir, {"--no-deref", "REBASE_HEAD", *run.rebase_head});
        else if ((!steps.empty() || comments_only) && ::lstat((git_dir + "REBASE_HEAD").c_str(), &st) == 0)
            update_ref(workdir, {"--no-deref", "-d", "REBASE_HEAD"});
    } catch (...) {
        index.commit();
        throw;
    }
    index.commit();
    std::error_code ec;
    std::filesystem::remove_all(state_dir, ec);
    if (ec) throw AppError::io_errno(ec.value());
    (void)run_git(workdir, {"maintenance", "run", "--auto", "--quiet"});
    return answer(label, 0, out_text + run.out,
                  run.progress + clear_line() + "Successfully rebased and updated " + *head_name + ".\n" +
                      (refs_said.empty() ? "" : "Updated the following refs with --update-refs:\n" + refs_said));
}

}  // namespace

std::optional<GitOutput> rebase_continue_through_writer(const std::string& path, bool skip) {
    // Changes set aside when the rebase began come back once it finishes, after the index lock
    // is gone, before git's closing words (as git's rebase brings them back); a stop keeps them.
    std::string state;
    std::optional<std::string> stashed;
    {
        Repository repo = open_repo(path);
        state = std::string(git_repository_path(repo.get())) + "rebase-merge";
        if (auto text = files::read_regular_file(state + "/autostash", 4096, O_NOFOLLOW)) stashed = trimmed(*text);
    }
    const std::string label = skip ? "git rebase --skip" : "git rebase --continue";
    std::optional<GitOutput> said;
    bool finished_by_git = false;
    for (;;) {
        bool go_on = false;
        std::string reset_said;
        auto done = continue_rebase(path, skip && !said, label, go_on, reset_said);
        GitOutput* o = std::get_if<GitOutput>(&done);
        if (!o && !said && reset_said.empty()) return std::nullopt;
        if (!o && !said) {
            // The skip's reset is made, warning of a submodule's folder it left; git's own skip
            // goes on from there, finding nothing left to warn of: its words follow the warning.
            GitOutput by_git = run_git(path, {"rebase", "--skip"});
            by_git.stderr.insert(0, reset_said);
            by_git.command = label;
            return by_git;
        }
        if (o) o->stderr.insert(0, reset_said);
        // Past an exec that ran, the rest is git's own continue's where the writer leaves it, its
        // words after the exec's as one git run would say them (and git brings back what it set
        // aside itself).
        finished_by_git = !o;
        GitOutput next = o ? std::move(*o) : run_git(path, {"rebase", "--continue"});
        if (!said) {
            said = std::move(next);
        } else {
            said->stdout += next.stdout;
            said->stderr += next.stderr;
            said->exit_code = next.exit_code;
        }
        said->command = label;
        if (!o || !go_on) break;
    }
    struct stat st {};
    if (stashed && !finished_by_git && ::lstat(state.c_str(), &st) != 0) {
        std::string words;
        try {
            words = bring_back_set_aside(path, *stashed);
        } catch (...) {
            // Kept in the stash list rather than lost with the state.
            (void)run_git(path, {"stash", "store", "-m", "autostash", "-q", *stashed});
            throw;
        }
        const std::size_t closing = said->stderr.rfind(clear_line());
        said->stderr.insert(closing == std::string::npos ? said->stderr.size() : closing, words);
    }
    return said;
}

std::optional<GitOutput> rebase_abort_through_writer(const std::string& path) {
    auto done = abort_rebase(path, "git rebase --abort");
    if (auto* o = std::get_if<GitOutput>(&done)) return std::move(*o);
    return std::nullopt;
}

std::optional<GitOutput> pick_through_writer(const std::string& path, const PickRequest& request, const std::string& label) {
    auto done = pick(path, request, label);
    if (auto* o = std::get_if<GitOutput>(&done)) return std::move(*o);
    return std::nullopt;
}

std::optional<GitOutput> pick_abort_through_writer(const std::string& path, ReplayKind kind) {
    auto done = pick_abort(path, kind, command_label({action_name(kind), "--abort"}));
    if (auto* o = std::get_if<GitOutput>(&done)) return std::move(*o);
    return std::nullopt;
}

std::optional<GitOutput> pick_continue_through_writer(const std::string& path, ReplayKind kind) {
    auto done = pick_carry_on(path, kind, command_label({action_name(kind), "--continue"}), false);
    if (auto* o = std::get_if<GitOutput>(&done)) return std::move(*o);
    return std::nullopt;
}

std::optional<GitOutput> pick_skip_through_writer(const std::string& path, ReplayKind kind) {
    const std::string label = command_label({action_name(kind), "--skip"});
    auto done = pick_abort(path, kind, label, true);
    if (std::get_if<ToGit>(&done)) done = pick_carry_on(path, kind, label, true);
    if (auto* o = std::get_if<GitOutput>(&done)) return std::move(*o);
    return std::nullopt;
}

std::optional<GitOutput> rebase_through_writer(const std::string& path, const RebaseRequest& request,
                                               const std::string& label) {
    std::optional<SetAside> aside;
    std::variant<GitOutput, ToGit> done;
    try {
        done = rebase(path, request, label, aside);
    } catch (...) {
        // A write that failed after the changes were set aside: they go back (or into the stash
        // list) before the error goes on.
        if (aside) {
            try {
                (void)bring_back_set_aside(path, aside->id);
            } catch (...) {
            }
        }
        throw;
    }
    auto* o = std::get_if<GitOutput>(&done);
    if (!aside) return o ? std::optional<GitOutput>(std::move(*o)) : std::nullopt;
    if (!o) {
        // Left to git once the changes were set aside: they go back first, staged as they were,
        // and git's own rebase sets them aside again.
        (void)apply_set_aside(path, aside->id, true);
        return std::nullopt;
    }
    const std::string state = std::string(git_repository_path(open_repo(path).get())) + "rebase-merge";
    struct stat st {};
    if (::lstat(state.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        // Stopped (on a conflict, or at an edit with status 0): the id waits in the state for git's (or the program's) continue or abort.
        if (auto w = files::write_file(state + "/autostash", aside->id + "\n", 0666, O_NOFOLLOW | O_EXCL); !w) {
            // Kept in the stash list rather than lost with the id.
            (void)run_git(path, {"stash", "store", "-m", "autostash", "-q", aside->id});
            throw AppError::io_errno(w.error());
        }
        return std::move(*o);
    }
    // Brought back before git's closing words, as git's rebase brings it back.
    const std::string words = bring_back_set_aside(path, aside->id);
    // Before the closing words where there are any: after the last progress line, cleared, or
    // a verbose one's line.
    std::size_t closing = o->stderr.rfind(clear_line());
    if (closing == std::string::npos) {
        const std::size_t said = o->stderr.rfind("Successfully rebased and updated ");
        if (said != std::string::npos && (said == 0 || o->stderr[said - 1] == '\n')) closing = said;
    }
    o->stderr.insert(closing == std::string::npos ? o->stderr.size() : closing, words);
    return std::move(*o);
}

std::optional<GitOutput> raw_replay_through_writer(const std::string& path, const std::vector<std::string>& args) {
    if (args.empty()) return std::nullopt;
    const std::string label = command_label(args);
    const std::string& sub = args.front();
    if (sub == "cherry-pick" || sub == "revert") {
        PickRequest req;
        req.kind = sub == "revert" ? ReplayKind::revert : ReplayKind::pick;
        if (args.size() == 2 && args[1] == "--abort") return pick_abort_through_writer(path, req.kind);
        if (args.size() == 2 && args[1] == "--skip") return pick_skip_through_writer(path, req.kind);
        const bool carry_on = std::find(args.begin() + 1, args.end(), "--continue") != args.end();
        if (carry_on && (args.size() == 2 || (args.size() == 3 && (args[1] == "--no-edit" || args[2] == "--no-edit"))))
            return pick_continue_through_writer(path, req.kind);
        for (std::size_t i = 1; i < args.size(); ++i) {
            const std::string& a = args[i];
            if (a == "-n" || a == "--no-commit") req.no_commit = true;
            else if (a == "-x" && req.kind == ReplayKind::pick) req.record_origin = true;
            else if (a == "--no-edit") req.no_edit = true;
            else if (a == "--allow-empty" && req.kind == ReplayKind::pick) req.allow_empty = true;
            else if (a == "--keep-redundant-commits" && req.kind == ReplayKind::pick) req.keep_redundant = true;
            else if (a == "-m1" || a == "--mainline=1") req.mainline = 1;
            else if ((a == "-m" || a == "--mainline") && i + 1 < args.size() && args[i + 1] == "1") {
                req.mainline = 1;
                ++i;
            } else if (a.starts_with('-')) return std::nullopt;
            else req.commits.push_back(a);
        }
        if (req.commits.empty()) return std::nullopt;
        return pick_through_writer(path, req, label);
    }
    if (sub == "rebase") {
        if (args.size() == 2 && args[1] == "--abort") return rebase_abort_through_writer(path);
        if (args.size() == 2 && (args[1] == "--continue" || args[1] == "--skip"))
            return rebase_continue_through_writer(path, args[1] == "--skip");
        RebaseRequest req;
        std::vector<std::string> positional;
        for (std::size_t i = 1; i < args.size(); ++i) {
            const std::string& a = args[i];
            if (a == "--onto" && i + 1 < args.size()) req.onto = args[++i];
            else if (a.starts_with("--onto=")) req.onto = a.substr(7);
            // What a rebase without a plan does anyway: a step made empty dropped, a commit that
            // starts empty kept (which git's own command carries out).
            else if (a == "--empty=drop" || a == "--keep-empty") continue;
            else if (a == "-r" || a == "--rebase-merges" || a == "--rebase-merges=no-rebase-cousins") req.keep_merges = true;
            else if (a == "--rebase-merges=rebase-cousins") req.keep_merges = req.rebase_cousins = true;
            else if (a.starts_with('-')) return std::nullopt;
            else positional.push_back(a);
        }
        if (positional.size() != 1) return std::nullopt;
        req.upstream = positional[0];
        return rebase_through_writer(path, req, label);
    }
    return std::nullopt;
}

}  // namespace qm::git
