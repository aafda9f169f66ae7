// Where walks start: HEAD's commit and its keys, the references listed by name, the starts of a
// walk of all branches.
#include "git/commit_walk.hpp"

#include <algorithm>

#include "core/error/app_error.hpp"
#include "core/platform/digest.hpp"
#include "git/plain_log.hpp"
#include "git/ref_files.hpp"
#include "git/replace_refs.hpp"

namespace qm::git {

std::optional<git_oid> head_commit_id(git_repository* repo) {
    git_oid id;
    int rc = git_reference_name_to_id(&id, repo, "HEAD");
    if (rc == 0) {
        Object target, commit;
        rc = git_object_lookup(out(target), repo, &id, GIT_OBJECT_ANY);
        if (rc == 0) rc = git_object_peel(out(commit), target.get(), GIT_OBJECT_COMMIT);
        if (rc == 0) return *git_object_id(commit.get());
    }
    if (rc == GIT_EUNBORNBRANCH || rc == GIT_ENOTFOUND) return std::nullopt;
    std::string failure = last_error_message(rc);
    if (git_repository_head_unborn(repo) == 1) return std::nullopt;
    throw AppError::git(std::move(failure));
}

namespace {

// HEAD's commit id as hex, with the shallow clone's cut when asked; empty when there is none.
std::string head_key(const std::string& path, bool with_cut) noexcept {
    try {
        // A plain repository's HEAD is read from its files: a report the insights cache holds is
        // then answered without loading the library at all (and a plain repository is never a
        // shallow clone).
        if (const std::optional<PlainRepository> plain = plain_repository(path)) {
            if (!plain->head) return {};
            return digest::lower_hex(std::string_view(reinterpret_cast<const char*>(plain->head->id), sizeof plain->head->id));
        }
        Repository repo = open_repo(path);
        const std::optional<git_oid> head = head_commit_id(repo.get());
        if (!head) return {};
        std::string key = oid_hex(&*head);
        if (with_cut) {
            const ShallowCommits cut = ShallowCommits::of(repo.get());
            if (!cut.empty()) key += " " + cut.identity();
            if (std::string replaced = Replacements::identity_of(repo.get()); !replaced.empty()) key += " " + replaced;
        }
        return key;
    } catch (...) {
    }
    return {};
}

}  // namespace

std::string head_commit_hex(const std::string& path) noexcept { return head_key(path, false); }

std::string head_history_key(const std::string& path) noexcept { return head_key(path, true); }

std::vector<std::pair<std::string, git_oid>> direct_references(git_repository* repo, const char* glob) {
    ReferenceIterator it;
    check(git_reference_iterator_glob_new(out(it), repo, glob));
    std::vector<std::pair<std::string, git_oid>> refs;
    for (;;) {
        git_reference* ref = nullptr;  // owned by the iterator
        int rc = git_reference_next(&ref, it.get());
        if (rc == GIT_ITEROVER) break;
        check(rc);
        if (git_reference_type(ref) == GIT_REFERENCE_DIRECT) {
            if (const git_oid* target = git_reference_target(ref)) refs.emplace_back(git_reference_name(ref), *target);
        }
    }
    std::sort(refs.begin(), refs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return refs;
}

std::vector<std::pair<std::string, git_oid>> direct_references_under(const std::string& common_dir, std::string_view prefix,
                                                                    const std::function<git_repository*()>& repo) {
    if (!common_dir.empty()) {
        if (auto read = read_direct_references(common_dir, prefix)) return std::move(*read);
    }
    const std::string glob = std::string(prefix) + "*";
    return direct_references(repo(), glob.c_str());
}

std::vector<std::pair<std::string, git_oid>> tag_references(git_repository* repo) {
    return direct_references_under(text_or_empty(git_repository_commondir(repo)), "refs/tags/", [repo] { return repo; });
}

std::vector<git_oid> walk_starts(git_repository* repo, bool all_branches) {
    std::vector<git_oid> starts;
    if (const std::optional<git_oid> head = head_commit_id(repo)) starts.push_back(*head);
    if (!all_branches) return starts;
    std::unique_ptr<CommitGraphFile> graph = CommitGraphFile::open(repo);
    // Each tip is read once: nothing worth a cache.
    StoredObjects objects(repo, 0);
    StoredObject object;
    // The commit `id` leads to as stored: itself, or what the annotated tags it names point at.
    auto stored_commit = [&](git_oid id) -> std::optional<git_oid> {
        for (int depth = 0; depth < 16; ++depth) {
            if (!objects.read(id, object)) return std::nullopt;
            if (object.type() == GIT_OBJECT_COMMIT) return id;
            const std::string_view tag = object.bytes();
            if (object.type() != GIT_OBJECT_TAG || !tag.starts_with("object ") || tag.size() < 7 + GIT_OID_HEXSZ) {
                return std::nullopt;
            }
            if (git_oid_fromstrn(&id, tag.data() + 7, GIT_OID_HEXSZ) != 0) return std::nullopt;
        }
        return std::nullopt;
    };
    // The references from their files where they read plainly (a history with thousands of
    // remote-tracking branches spends a good part of a search's start on the library's reading
    // them), else through the library.
    std::string common = git_repository_commondir(repo) ? git_repository_commondir(repo) : "";
    while (common.size() > 1 && common.back() == '/') common.pop_back();
    for (const char* prefix : {"refs/heads/", "refs/remotes/"}) {
        for (const auto& [name, target] : direct_references_under(common, prefix, [repo] { return repo; })) {
            // A commit the commit-graph file holds needs no read to tell what it is, and one read
            // as stored no parse by the library.
            if (graph && graph->find(target) != CommitGraphFile::kMissing) {
                starts.push_back(target);
                continue;
            }
            if (const std::optional<git_oid> commit = stored_commit(target)) {
                starts.push_back(*commit);
                continue;
            }
            git_error_clear();
            // Two statements: a handle owns what libgit2 gave it only once its expression ends.
            Object object, commit;
            int rc = git_object_lookup(out(object), repo, &target, GIT_OBJECT_ANY);
            if (rc == 0) rc = git_object_peel(out(commit), object.get(), GIT_OBJECT_COMMIT);
            if (rc != 0) {
                git_error_clear();
                continue;
            }
            starts.push_back(*git_object_id(commit.get()));
        }
    }
    return starts;
}

}  // namespace qm::git
