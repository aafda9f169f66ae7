#include "git/replay.hpp"

#include <set>
#include <string_view>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "git/runner.hpp"

namespace qm::git {
namespace {

using Odb = Handle<git_odb, &git_odb_free>;

std::string where(git_repository* repo) {
    const char* workdir = git_repository_workdir(repo);
    return workdir ? workdir : git_repository_path(repo);
}

std::string tree_of(git_repository* repo, const std::string& commit) {
    git_oid id{};
    check(git_oid_fromstr(&id, commit.c_str()));
    Commit c;
    check(git_commit_lookup(out(c), repo, &id));
    return oid_hex(git_commit_tree_id(c.get()));
}

// `git merge-tree --write-tree` of two commits whose only merge base is the base wanted.
std::optional<std::string> merge_commits(git_repository* repo, const std::string& ours, const std::string& theirs) {
    const GitOutput merge = run_git(where(repo), {"merge-tree", "--write-tree", "--no-messages", ours, theirs});
    if (merge.exit_code == 1) return std::nullopt;
    if (merge.exit_code != 0) {
        const std::string said(utf8::trim_white_space(merge.stderr));
        throw AppError::git(said.empty() ? "git merge-tree failed" : said);
    }
    std::string tree(utf8::trim_white_space(merge.stdout));
    if (const std::size_t nl = tree.find('\n'); nl != std::string::npos) tree.resize(nl);
    return tree;
}

}  // namespace

std::string write_commit(git_repository* repo, const std::string& tree, const std::vector<std::string>& parents,
                         const std::string& author, const std::string& committer, const std::string& message) {
    std::string text = "tree " + tree + "\n";
    for (const std::string& p : parents) text += "parent " + p + "\n";
    text += "author " + author + "\ncommitter " + committer + "\n\n" + message;
    Odb odb;
    check(git_repository_odb(out(odb), repo));
    git_oid id{};
    check(git_odb_write(&id, odb.get(), text.data(), text.size(), GIT_OBJECT_COMMIT));
    return oid_hex(&id);
}

std::string scratch_commit(git_repository* repo, const std::string& tree, const std::vector<std::string>& parents,
                           const std::string& message) {
    const std::string who = "stash <stash@localhost> 0 +0000";
    return write_commit(repo, tree, parents, who, who, message + "\n");
}

std::optional<std::string> replay_commit(git_repository* repo, const std::string& commit, const std::string& onto_tree,
                                         ReplayKind kind, unsigned mainline) {
    git_oid id{};
    check(git_oid_fromstr(&id, commit.c_str()));
    Commit c;
    check(git_commit_lookup(out(c), repo, &id));
    if (mainline == 0 || git_commit_parentcount(c.get()) < mainline)
        throw AppError::invalid("the commit has no parent " + std::to_string(mainline));
    const std::string parent = oid_hex(git_commit_parent_id(c.get(), mainline - 1));
    const std::string own_tree = oid_hex(git_commit_tree_id(c.get()));
    const std::string parent_tree = tree_of(repo, parent);
    if (kind == ReplayKind::pick) {
        if (own_tree == parent_tree || own_tree == onto_tree) return onto_tree;
        if (onto_tree == parent_tree) return own_tree;
        // The scratch commit's only merge base with the commit is the parent: the commit's own
        // other parents lie below it or beside it, never above.
        return merge_commits(repo, scratch_commit(repo, onto_tree, {parent}), commit);
    }
    if (own_tree == parent_tree || parent_tree == onto_tree) return onto_tree;
    if (onto_tree == own_tree) return parent_tree;
    return merge_commits(repo, scratch_commit(repo, onto_tree, {commit}), scratch_commit(repo, parent_tree, {commit}));
}

CommitFacts read_commit(git_repository* repo, const std::string& id) {
    git_oid oid{};
    check(git_oid_fromstr(&oid, id.c_str()));
    Commit c;
    check(git_commit_lookup(out(c), repo, &oid));
    CommitFacts facts;
    facts.id = oid_hex(&oid);
    facts.tree = oid_hex(git_commit_tree_id(c.get()));
    for (unsigned i = 0; i < git_commit_parentcount(c.get()); ++i) facts.parents.push_back(oid_hex(git_commit_parent_id(c.get(), i)));
    const std::string_view header = git_commit_raw_header(c.get());
    for (std::size_t at = 0; at < header.size();) {
        std::size_t nl = header.find('\n', at);
        if (nl == std::string_view::npos) nl = header.size();
        const std::string_view line = header.substr(at, nl - at);
        if (line.starts_with("author ") && facts.author.empty()) facts.author = std::string(line.substr(7));
        if (line.starts_with("encoding ")) facts.foreign_encoding = true;
        at = nl + 1;
    }
    std::string_view message = git_commit_message_raw(c.get());
    // The sequencer skips the lines of white space that open a message.
    for (;;) {
        const std::size_t nl = message.find('\n');
        if (nl == std::string_view::npos) break;
        const std::string_view line = message.substr(0, nl);
        if (line.find_first_not_of(" \t\r\v\f") != std::string_view::npos) break;
        message.remove_prefix(nl + 1);
    }
    facts.message = std::string(message);
    return facts;
}

namespace {

// The diff of the trees `a` and `b` (ids), which goes down only into the folders they hold
// differently.
Diff tree_diff(git_repository* repo, const std::string& a, const std::string& b) {
    const auto tree = [&](const std::string& hex) {
        git_oid id{};
        check(git_oid_fromstr(&id, hex.c_str()));
        Tree t;
        check(git_tree_lookup(out(t), repo, &id));
        return t;
    };
    const Tree left = tree(a), right = tree(b);
    Diff diff;
    check(git_diff_tree_to_tree(out(diff), repo, left.get(), right.get(), nullptr));
    return diff;
}

}  // namespace

bool replay_merges_files(git_repository* repo, const CommitFacts& commit, const std::string& onto_tree, ReplayKind kind,
                         unsigned mainline) {
    if (mainline == 0 || commit.parents.size() < mainline) return false;
    const std::string parent_tree = read_commit(repo, commit.parents[mainline - 1]).tree;
    if (commit.tree == parent_tree) return false;
    // A pick merges the commit's change into the onto tree from its parent; a revert the other way.
    const std::string& base = kind == ReplayKind::pick ? parent_tree : commit.tree;
    const std::string& theirs = kind == ReplayKind::pick ? commit.tree : parent_tree;
    if (onto_tree == theirs || onto_tree == base) return false;
    // git's merge reads the attributes only for a path both sides changed (a rename shows as its
    // old path changed), whose contents it merges; every other path is taken whole from one side.
    const auto changed = [&](const std::string& from, const std::string& to) {
        const Diff diff = tree_diff(repo, from, to);
        std::set<std::string> paths;
        for (std::size_t i = 0; i < git_diff_num_deltas(diff.get()); ++i) {
            const git_diff_delta* d = git_diff_get_delta(diff.get(), i);
            if (d->old_file.path) paths.insert(d->old_file.path);
            if (d->new_file.path) paths.insert(d->new_file.path);
        }
        return paths;
    };
    const std::set<std::string> theirs_changed = changed(base, theirs);
    for (const std::string& p : changed(base, onto_tree))
        if (theirs_changed.contains(p)) return true;
    return false;
}

bool same_attribute_files(git_repository* repo, const std::string& a, const std::string& b) {
    if (a == b) return true;
    const Diff diff = tree_diff(repo, a, b);
    const auto attributes = [](const char* path) {
        const std::string_view p = path ? path : "";
        return p == ".gitattributes" || p.ends_with("/.gitattributes");
    };
    for (std::size_t i = 0; i < git_diff_num_deltas(diff.get()); ++i) {
        const git_diff_delta* d = git_diff_get_delta(diff.get(), i);
        if (attributes(d->old_file.path) || attributes(d->new_file.path)) return false;
    }
    return true;
}

std::string clean_message(std::string_view text, bool strip_comments) {
    std::string cleaned;
    std::size_t empties = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t nl = text.find('\n', at);
        const std::size_t end = nl == std::string_view::npos ? text.size() : nl;
        std::string_view line = text.substr(at, end - at);
        at = nl == std::string_view::npos ? text.size() : nl + 1;
        if (strip_comments && !line.empty() && line.front() == '#') continue;
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r' || line.back() == '\n'))
            line.remove_suffix(1);
        if (line.empty()) {
            ++empties;
            continue;
        }
        if (empties > 0 && !cleaned.empty()) cleaned += '\n';
        empties = 0;
        cleaned += line;
        cleaned += '\n';
    }
    return cleaned;
}

std::string first_line(std::string_view message) { return std::string(message.substr(0, message.find('\n'))); }

}  // namespace qm::git
