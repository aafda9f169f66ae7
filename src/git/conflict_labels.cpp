#include "git/conflict_labels.hpp"

#include <algorithm>
#include <functional>
#include <optional>
#include <set>

#include "git/runner.hpp"

namespace qm::git {
namespace {

// The name on a marker line of '<', '|' or '>' and a space: at least seven of them, or exactly
// `width` where it is given; empty when the line is not one.
std::string_view marker_name(std::string_view line, std::size_t& name_at, std::size_t width) {
    if (line.empty() || (line[0] != '<' && line[0] != '|' && line[0] != '>')) return {};
    std::size_t n = 0;
    while (n < line.size() && line[n] == line[0]) ++n;
    if ((width == 0 ? n < 7 : n != width) || n >= line.size() || line[n] != ' ') return {};
    name_at = n + 1;
    return line.substr(name_at);
}

bool is_hex(std::string_view s) {
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace

namespace {

// relabel_markers, where `forms` (one to a label) are given, renaming only markers whose name is
// exactly the label's form.
std::string relabel_lines(std::string_view text, const std::vector<MarkerLabel>& labels, std::size_t width,
                          const std::vector<std::string>* forms) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        const std::size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end);
        std::string_view body = line;
        std::string_view ending;
        if (body.ends_with('\n')) {
            body.remove_suffix(1);
            ending = "\n";
            if (body.ends_with('\r')) {
                body.remove_suffix(1);
                ending = "\r\n";
            }
        }
        std::size_t name_at = 0;
        const std::string_view name = marker_name(body, name_at, width);
        const std::string_view token = name.substr(0, std::min(name.find(':'), name.size()));
        const MarkerLabel* hit = nullptr;
        for (std::size_t i = 0; i < labels.size(); ++i) {
            const MarkerLabel& l = labels[i];
            if (l.written.empty() || token.empty()) continue;
            if (forms ? token == (*forms)[i]
                      : token == l.written ||
                            (token.size() >= 7 && is_hex(token) && std::string_view(l.written).starts_with(token))) {
                hit = &l;
                break;
            }
        }
        if (!hit) {
            out.append(line);
            continue;
        }
        out.append(body.substr(0, name_at));
        out.append(hit->label);
        out.append(name.substr(token.size()));
        out.append(ending);
    }
    return out;
}

}  // namespace

std::string relabel_markers(std::string_view text, const std::vector<MarkerLabel>& labels, std::size_t width) {
    return relabel_lines(text, labels, width, nullptr);
}

namespace {

std::string_view blob_text(const Blob& blob) {
    return {static_cast<const char*>(git_blob_rawcontent(blob.get())), static_cast<std::size_t>(git_blob_rawsize(blob.get()))};
}

// The tree with the blobs at `paths` rewritten by `relabel` (the path and its text to the new
// text; a link's target left as it is: git writes no markers there), written to the object
// store; none where `relabel` answers none for a path.
std::optional<git_oid> rewrite_conflicted_tree(
    git_repository* repo, const git_oid& tree_id, const std::vector<std::string>& paths,
    const std::function<std::optional<std::string>(const std::string&, std::string_view)>& relabel) {
    Tree tree;
    check(git_tree_lookup(out(tree), repo, &tree_id));
    std::vector<git_tree_update> updates;
    std::vector<git_oid> ids;
    std::vector<std::string> kept_paths;
    ids.reserve(paths.size());
    kept_paths.reserve(paths.size());
    std::set<std::string> seen;
    for (const std::string& path : paths) {
        if (!seen.insert(path).second) continue;
        TreeEntry entry;
        if (git_tree_entry_bypath(out(entry), tree.get(), path.c_str()) != 0) {
            git_error_clear();
            continue;  // a side git left elsewhere (a file renamed aside for a folder in its way)
        }
        if (git_tree_entry_type(entry.get()) != GIT_OBJECT_BLOB || git_tree_entry_filemode(entry.get()) == GIT_FILEMODE_LINK)
            continue;
        Blob blob;
        check(git_blob_lookup(out(blob), repo, git_tree_entry_id(entry.get())));
        const std::string_view text = blob_text(blob);
        const std::optional<std::string> relabelled = relabel(path, text);
        if (!relabelled) return std::nullopt;
        if (*relabelled == text) continue;
        git_oid id{};
        check(git_blob_create_from_buffer(&id, repo, relabelled->data(), relabelled->size()));
        ids.push_back(id);
        kept_paths.push_back(path);
        git_tree_update u{};
        u.action = GIT_TREE_UPDATE_UPSERT;
        u.filemode = git_tree_entry_filemode(entry.get());
        updates.push_back(u);
    }
    if (updates.empty()) return tree_id;
    for (std::size_t i = 0; i < updates.size(); ++i) {
        updates[i].id = ids[i];
        updates[i].path = kept_paths[i].c_str();
    }
    git_oid result{};
    check(git_tree_create_updated(&result, repo, tree.get(), updates.size(), updates.data()));
    return result;
}

}  // namespace

git_oid relabel_conflicted_tree(git_repository* repo, const git_oid& tree_id, const std::vector<std::string>& paths,
                                const std::vector<MarkerLabel>& labels) {
    return *rewrite_conflicted_tree(repo, tree_id, paths,
                                    [&](const std::string&, std::string_view text) -> std::optional<std::string> {
                                        return relabel_markers(text, labels);
                                    });
}

namespace {

// The run of '<' on the first marker line naming `ours` (alone or before ":<path>"): the width
// the merge wrote this file's markers at; 0 where there is none.
std::size_t ours_marker_width(std::string_view text, std::string_view ours) {
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        std::size_t n = 0;
        while (n < line.size() && line[n] == '<') ++n;
        if (n == 0 || n >= line.size() || line[n] != ' ') continue;
        const std::string_view name = line.substr(n + 1);
        if (name.starts_with(ours) && (name.size() == ours.size() || name[ours.size()] == ':' ||
                                        name.substr(ours.size()) == "\r"))
            return n;
    }
    return 0;
}

}  // namespace

std::size_t narrow_marker_width(std::string_view text, std::string_view ours) {
    const std::size_t n = ours_marker_width(text, ours);
    return n < 7 ? n : 0;
}

std::optional<git_oid> relabel_conflicted_tree(git_repository* repo, const git_oid& tree_id,
                                               const std::multimap<std::string, git_oid>& sides,
                                               const std::vector<MarkerLabel>& labels, std::string_view ours) {
    std::vector<std::string> paths;
    for (const auto& [path, id] : sides)
        if (paths.empty() || paths.back() != path) paths.push_back(path);
    // Each name in the form the merge writes it on its markers: in full, or abbreviated as git
    // abbreviates it; read once, where a side's own line makes it matter.
    std::optional<std::vector<std::string>> written_forms;
    const auto forms = [&]() -> const std::vector<std::string>* {
        if (written_forms) return written_forms->empty() ? nullptr : &*written_forms;
        written_forms.emplace();
        std::vector<std::string> args{"rev-parse", "--short"};
        for (const MarkerLabel& l : labels)
            if (l.abbreviated) args.push_back(l.written);
        std::vector<std::string> shortened;
        if (args.size() > 2) {
            const char* workdir = git_repository_workdir(repo);
            const GitOutput run = run_git(workdir ? workdir : git_repository_path(repo), args);
            if (run.exit_code != 0) return nullptr;
            for (std::string_view rest = run.stdout; !rest.empty();) {
                const std::size_t nl = rest.find('\n');
                shortened.emplace_back(rest.substr(0, nl));
                rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
            }
            if (shortened.size() != args.size() - 2) return nullptr;
        }
        std::size_t next = 0;
        for (const MarkerLabel& l : labels) written_forms->push_back(l.abbreviated ? shortened[next++] : l.written);
        return &*written_forms;
    };
    return rewrite_conflicted_tree(
        repo, tree_id, paths, [&](const std::string& path, std::string_view text) -> std::optional<std::string> {
            const std::size_t width = narrow_marker_width(text, ours);
            const auto [from, to] = sides.equal_range(path);
            std::vector<Blob> blobs;
            bool copied = false;
            for (auto it = from; it != to; ++it) {
                check(git_blob_lookup(out(blobs.emplace_back()), repo, &it->second));
                const std::string_view side_text = blob_text(blobs.back());
                copied = copied || relabel_markers(side_text, labels, width) != side_text;
            }
            if (!copied) return relabel_markers(text, labels, width);
            // A side's own line that reads as a marker naming a side is copied by git's merge as
            // it stands. The merge's own markers are told from it by their width and by the name
            // in the form the merge writes it: a side's full id, or the abbreviation it gives the
            // merge base. A side's line of that very form and width could be either: git's.
            const std::vector<std::string>* names = forms();
            if (!names) return std::nullopt;
            const std::size_t exact = ours_marker_width(text, ours);
            for (const Blob& side : blobs) {
                const std::string_view side_text = blob_text(side);
                if (relabel_lines(side_text, labels, exact, names) != side_text) return std::nullopt;
            }
            return relabel_lines(text, labels, exact, names);
        });
}

bool markers_still_name(git_repository* repo, const git_oid& tree_id, const std::vector<std::string>& paths,
                        std::string_view written) {
    Tree tree;
    check(git_tree_lookup(out(tree), repo, &tree_id));
    for (const std::string& path : paths) {
        TreeEntry entry;
        if (git_tree_entry_bypath(out(entry), tree.get(), path.c_str()) != 0) {
            git_error_clear();
            continue;
        }
        if (git_tree_entry_type(entry.get()) != GIT_OBJECT_BLOB) continue;
        Blob blob;
        check(git_blob_lookup(out(blob), repo, git_tree_entry_id(entry.get())));
        const std::string_view text(static_cast<const char*>(git_blob_rawcontent(blob.get())),
                                    static_cast<std::size_t>(git_blob_rawsize(blob.get())));
        if (text.find(written) != std::string_view::npos) return true;
    }
    return false;
}

}  // namespace qm::git
