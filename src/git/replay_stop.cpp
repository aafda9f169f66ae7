#include "git/replay_stop.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "git/conflict_labels.hpp"
#include "git/runner.hpp"

namespace qm::git {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty()) return;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

MergedTrees unchanged(std::string tree) {
    MergedTrees m;
    m.tree = std::move(tree);
    return m;
}

// Whether `tree` (a tree's id) holds an entry at `path`.
bool tree_has(git_repository* repo, const std::string& tree, const std::string& path) {
    git_oid id{};
    if (git_oid_fromstr(&id, tree.c_str()) != 0) return false;
    Tree t;
    check(git_tree_lookup(out(t), repo, &id));
    TreeEntry entry;
    const int found = git_tree_entry_bypath(out(entry), t.get(), path.c_str());
    if (found == GIT_ENOTFOUND) {
        git_error_clear();
        return false;
    }
    check(found);
    return true;
}

}  // namespace

bool rename_set_aside(git_repository* repo, MergedTrees& merged, const std::vector<MarkerLabel>& sides,
                      const std::vector<std::string>& trees) {
    // The paths set aside: their last component ends in "~<written>". Each takes the side's own
    // name, as git makes it: "<path>~<label>" with the label's slashes flattened, and where that
    // name is a path of one of the trees merged (or of the result, or given to a path set aside
    // before it) the first free of "_0", "_1", ... after it.
    std::map<std::string, std::string> renamed;  // old path -> new path
    std::set<std::string> new_names;
    const auto taken = [&](const std::string& name) {
        if (new_names.contains(name) || tree_has(repo, merged.tree, name)) return true;
        for (const std::string& t : trees)
            if (tree_has(repo, t, name)) return true;
        return false;
    };
    for (const ConflictStage& c : merged.conflicts) {
        if (renamed.contains(c.path)) continue;  // another stage of a path already named
        for (const MarkerLabel& side : sides) {
            const std::string suffix = "~" + side.written;
            const std::size_t at = c.path.find(suffix);
            if (at == std::string::npos) continue;
            if (at + suffix.size() != c.path.size()) return false;  // made unique with a number
            std::string flat = side.label;
            std::replace(flat.begin(), flat.end(), '/', '_');
            const std::string base = c.path.substr(0, at) + "~" + flat;
            std::string name = base;
            for (int n = 0; taken(name); ++n) name = base + "_" + std::to_string(n);
            new_names.insert(name);
            renamed.emplace(c.path, name);
            break;
        }
    }
    if (renamed.empty()) return true;
    // The result's tree with the entries moved to their new names.
    Index index;
    check(git_index_new(out(index)));
    {
        git_oid id{};
        check(git_oid_fromstr(&id, merged.tree.c_str()));
        Tree t;
        check(git_tree_lookup(out(t), repo, &id));
        check(git_index_read_tree(index.get(), t.get()));
    }
    for (const auto& [from, to] : renamed) {
        const git_index_entry* e = git_index_get_bypath(index.get(), from.c_str(), 0);
        if (!e) return false;
        git_index_entry moved = *e;
        moved.path = to.c_str();
        check(git_index_add(index.get(), &moved));
        check(git_index_remove(index.get(), from.c_str(), 0));
    }
    git_oid tree{};
    check(git_index_write_tree_to(&tree, index.get(), repo));
    merged.tree = oid_hex(&tree);
    for (ConflictStage& c : merged.conflicts)
        if (auto it = renamed.find(c.path); it != renamed.end()) c.path = it->second;
    std::stable_sort(merged.conflicts.begin(), merged.conflicts.end(), [](const ConflictStage& a, const ConflictStage& b) {
        return a.path != b.path ? a.path < b.path : a.stage < b.stage;
    });
    // The messages name each path set aside by its new name, before the sides themselves are
    // named; the longer old paths first, so that one ending another is not renamed inside it.
    std::vector<std::pair<std::string, std::string>> by_length(renamed.begin(), renamed.end());
    std::stable_sort(by_length.begin(), by_length.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    for (const auto& [from, to] : by_length) replace_all(merged.messages, from, to);
    return true;
}

StepName step_name(const std::string& workdir, const CommitFacts& commit) {
    const GitOutput run = run_git(workdir, {"rev-parse", "--short", commit.id});
    std::string short_id(utf8::trim_white_space(run.stdout));
    if (run.exit_code != 0 || short_id.empty()) short_id = commit.id.substr(0, 7);
    return {std::move(short_id), first_line(commit.message)};
}

std::optional<MergedTrees> replay_merge(git_repository* repo, const CommitFacts& commit, const std::string& onto_tree,
                                        ReplayKind kind, unsigned mainline, const AttributeFolder* attributes) {
    if (mainline == 0 || commit.parents.size() < mainline)
        throw AppError::invalid("the commit has no parent " + std::to_string(mainline));
    const std::string& parent = commit.parents[mainline - 1];
    const std::string parent_tree = read_commit(repo, parent).tree;
    // Where one side leaves the tree as the base has it, git's merge takes the other side whole
    // and says nothing.
    std::string ours, theirs, base;
    if (kind == ReplayKind::pick) {
        if (commit.tree == parent_tree || commit.tree == onto_tree) return unchanged(onto_tree);
        if (onto_tree == parent_tree) return unchanged(commit.tree);
        // The scratch commit's only merge base with the commit is the parent: the commit's own
        // other parents lie below it or beside it, never above.
        ours = scratch_commit(repo, onto_tree, {parent});
        theirs = commit.id;
        base = parent;
    } else {
        if (commit.tree == parent_tree || parent_tree == onto_tree) return unchanged(onto_tree);
        if (onto_tree == commit.tree) return unchanged(parent_tree);
        ours = scratch_commit(repo, onto_tree, {commit.id});
        theirs = scratch_commit(repo, parent_tree, {commit.id});
        base = commit.id;
    }
    const char* workdir = git_repository_workdir(repo);
    const AttributesFrom from{attributes ? attributes->path : "", git_repository_path(repo)};
    std::expected<MergedTrees, std::string> merge =
        merge_trees(workdir ? workdir : git_repository_path(repo), ours, theirs, {}, false, attributes ? &from : nullptr);
    // Where git's merge dies (markers too wide to be written), git's own command dies alike.
    if (!merge) return std::nullopt;
    MergedTrees merged = std::move(*merge);

    const auto names_a_side = [&](std::string_view text) {
        for (const std::string& id : {ours, theirs, base})
            if (text.find(id) != std::string_view::npos) return true;
        return false;
    };
    if (merged.clean && !names_a_side(merged.messages)) return merged;

    const std::string workdir_text = workdir ? workdir : git_repository_path(repo);
    const StepName name = step_name(workdir_text, commit);
    const std::string commit_side = name.label(), parent_side = name.parent_label();
    const std::string& theirs_label = kind == ReplayKind::pick ? commit_side : parent_side;
    const std::string& base_label = kind == ReplayKind::pick ? parent_side : commit_side;
    std::vector<std::string> paths;
    std::multimap<std::string, git_oid> sides;
    for (const ConflictStage& c : merged.conflicts) {
        if (c.mode == 0160000) continue;  // a submodule holds no markers
        paths.push_back(c.path);
        git_oid id{};
        check(git_oid_fromstr(&id, c.id.c_str()));
        sides.emplace(c.path, id);
    }
    if (!paths.empty()) {
        git_oid tree{};
        check(git_oid_fromstr(&tree, merged.tree.c_str()));
        const std::optional<git_oid> relabelled = relabel_conflicted_tree(
            repo, tree, sides, {{ours, "HEAD"}, {theirs, theirs_label}, {base, base_label, true}}, ours);
        // Markers the relabelling could not tell from a side's own lines are left to git.
        if (!relabelled || markers_still_name(repo, *relabelled, paths, ours)) return std::nullopt;
        merged.tree = oid_hex(&*relabelled);
    }
    // A path git set aside under a side's name ("d~<side>") takes the side's own name.
    if (!rename_set_aside(repo, merged, {{ours, "HEAD"}, {theirs, theirs_label}},
                          {onto_tree, read_commit(repo, theirs).tree, read_commit(repo, base).tree}))
        return std::nullopt;
    replace_all(merged.messages, ours, "HEAD");
    replace_all(merged.messages, theirs, theirs_label);
    replace_all(merged.messages, base, base_label);
    // A side named some other way (abbreviated) is left to git rather than shown by a scratch id.
    if (merged.messages.find(ours.substr(0, 7)) != std::string::npos) return std::nullopt;
    if (kind == ReplayKind::revert && merged.messages.find(theirs.substr(0, 7)) != std::string::npos) return std::nullopt;
    return merged;
}

std::string conflicts_hint(const MergedTrees& merged) {
    // The index orders its paths by their bytes, as std::string compares them.
    std::set<std::string> paths;
    for (const ConflictStage& c : merged.conflicts) paths.insert(c.path);
    std::string text = "\n# Conflicts:\n";
    for (const std::string& p : paths) text += "#\t" + p + "\n";
    return text;
}

}  // namespace qm::git
