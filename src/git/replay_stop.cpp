#include "git/replay_stop.hpp"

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

}  // namespace

StepName step_name(const std::string& workdir, const CommitFacts& commit) {
    const GitOutput run = run_git(workdir, {"rev-parse", "--short", commit.id});
    std::string short_id(utf8::trim_white_space(run.stdout));
    if (run.exit_code != 0 || short_id.empty()) short_id = commit.id.substr(0, 7);
    return {std::move(short_id), first_line(commit.message)};
}

std::optional<MergedTrees> replay_merge(git_repository* repo, const CommitFacts& commit, const std::string& onto_tree,
                                        ReplayKind kind, unsigned mainline) {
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
    std::expected<MergedTrees, std::string> merge =
        merge_trees(workdir ? workdir : git_repository_path(repo), ours, theirs);
    if (!merge) throw AppError::git(merge.error());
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
    for (const ConflictStage& c : merged.conflicts) {
        if (c.mode == 0160000) return std::nullopt;
        // A path git set aside under a side's name ("d~<side>"): the scratch commit's id would
        // have to be renamed in the tree as well.
        if (c.path.find(ours.substr(0, 7)) != std::string::npos || c.path.find(theirs.substr(0, 7)) != std::string::npos)
            return std::nullopt;
        paths.push_back(c.path);
    }
    if (!paths.empty()) {
        git_oid tree{};
        check(git_oid_fromstr(&tree, merged.tree.c_str()));
        const git_oid relabelled = relabel_conflicted_tree(
            repo, tree, paths, {{ours, "HEAD"}, {theirs, theirs_label}, {base, base_label}});
        merged.tree = oid_hex(&relabelled);
    }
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
