#include "git/blame.hpp"

#include "core/error/app_error.hpp"
#include "git/libgit2.hpp"
#include "core/platform/utf8.hpp"

namespace qm::git {
namespace {

Commit newest_commit(git_repository* repo, const std::optional<std::string>& revspec) {
    std::string_view trimmed = revspec ? utf8::trim_white_space(*revspec) : std::string_view();
    std::string revision = trimmed.empty() ? std::string("HEAD") : std::string(trimmed);
    Object object;
    check(git_revparse_single(out(object), repo, revision.c_str()));
    Object peeled;
    check(git_object_peel(out(peeled), object.get(), GIT_OBJECT_COMMIT));
    return Commit(reinterpret_cast<git_commit*>(peeled.release()));
}

// The file's text in the commit, split at "\n"; the empty piece after a final "\n" is dropped.
std::vector<std::string> blamed_lines(git_repository* repo, const git_commit* commit, const std::string& file) {
    Tree tree;
    check(git_commit_tree(out(tree), commit));
    TreeEntry entry;
    check(git_tree_entry_bypath(out(entry), tree.get(), file.c_str()));
    Blob blob;
    check(git_blob_lookup(out(blob), repo, git_tree_entry_id(entry.get())));
    const char* data = static_cast<const char*>(git_blob_rawcontent(blob.get()));
    auto size = static_cast<size_t>(git_blob_rawsize(blob.get()));
    std::string text = utf8::lossy(std::string_view(data ? data : "", data ? size : 0));

    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        if (nl == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

}  // namespace

std::vector<BlameLine> blame_file(const std::string& repo_path, const std::string& file,
                                  const std::optional<std::string>& revspec) {
    if (file.find('\0') != std::string::npos) throw AppError::invalid("path holds a NUL character");
    Repository repo = open_repo(repo_path);

    git_blame_options opts = GIT_BLAME_OPTIONS_INIT;
    opts.flags = GIT_BLAME_TRACK_COPIES_SAME_COMMIT_MOVES | GIT_BLAME_TRACK_COPIES_SAME_COMMIT_COPIES;
    Commit newest = newest_commit(repo.get(), revspec);
    opts.newest_commit = *git_commit_id(newest.get());

    Blame blame;
    check(git_blame_file(out(blame), repo.get(), file.c_str(), &opts));
    std::vector<std::string> lines = blamed_lines(repo.get(), newest.get(), file);

    std::vector<BlameLine> result;
    result.reserve(lines.size());
    for (size_t n = 1; n <= lines.size(); ++n) {
        const git_blame_hunk* hunk = git_blame_get_hunk_byline(blame.get(), n);
        if (!hunk) continue;
        BlameLine line;
        line.line_number = static_cast<std::uint32_t>(n);
        line.commit_oid = oid_hex(&hunk->final_commit_id);
        line.commit_short_oid = short_oid(line.commit_oid);
        Commit commit;
        if (git_commit_lookup(out(commit), repo.get(), &hunk->final_commit_id) == 0) {
            if (const git_signature* author = git_commit_author(commit.get())) {
                line.author_name = text_or_empty(author->name);
                line.author_email = text_or_empty(author->email);
            }
            line.summary = text_or_empty(git_commit_summary(commit.get()));
            line.timestamp = static_cast<std::int64_t>(git_commit_time(commit.get()));
        } else if (const git_signature* signature = hunk->final_signature) {
            line.author_name = text_or_empty(signature->name);
            line.author_email = text_or_empty(signature->email);
        }
        line.content = std::move(lines[n - 1]);
        result.push_back(std::move(line));
    }
    return result;
}

}  // namespace qm::git
