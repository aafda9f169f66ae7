#include "git/branches.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string_view>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "git/branch_upstream.hpp"
#include "git/libgit2.hpp"
#include "git/pack_reader.hpp"
#include "git/plain_log.hpp"
#include "git/ref_files.hpp"
#include "git/status.hpp"

namespace qm::git {
namespace {

// The short name of the reference HEAD resolves to, when it is UTF-8.
std::optional<std::string> head_name(git_repository* repo) {
    Reference head;
    if (git_repository_head(out(head), repo) != 0) return std::nullopt;
    return utf8_text(git_reference_shorthand(head.get()));
}

struct Tip {
    std::optional<std::string> summary;
    std::optional<std::int64_t> time;
};

Tip tip_of(git_repository* repo, const git_oid* target) {
    Tip tip;
    if (!target) return tip;
    Commit commit;
    if (git_commit_lookup(out(commit), repo, target) != 0) return tip;
    tip.summary = text_or_empty(git_commit_summary(commit.get()));
    tip.time = static_cast<std::int64_t>(git_commit_time(commit.get()));
    return tip;
}

// The tips of a branch list, read from the packs where they are: a list of many branches looks up
// a commit for each, far apart in a large pack, which the library reads through windows it maps
// and unmaps again. A commit the packs do not hold, or whose text the plain reader might read
// otherwise, goes to the library.
class TipReader {
public:
    explicit TipReader(git_repository* repo)
        : repo_(repo), packs_((std::filesystem::path(git_repository_commondir(repo)) / "objects").string(), false) {}

    // The tip of a branch that points at `target`; none for a symbolic one.
    Tip operator()(const git_oid* target) {
        if (!target) return {};
        std::shared_ptr<const std::string> bytes;
        git_object_t type = GIT_OBJECT_INVALID;
        if (packs_.read(*target, bytes, type) && type == GIT_OBJECT_COMMIT) {
            if (std::optional<CommitInfo> info = plain_commit_info(*bytes, *target))
                return Tip{std::move(info->summary), info->timestamp};
        }
        return tip_of(repo_, target);
    }

private:
    git_repository* repo_;
    PackReader packs_;
};

int kind_rank(RefKind kind) {
    switch (kind) {
        case RefKind::head: return 0;
        case RefKind::branch: return 1;
        case RefKind::tag: return 2;
        case RefKind::remote: return 3;
    }
    return 4;
}

}  // namespace

// ---- The branch list from the reference files ------------------------------------------------
//
// The library's branch iterator reads every packed reference, the tags too, into tables, and its
// upstream of a branch looks the remote up, which rewrites the remote's URLs by the
// configuration's patterns: a list of a few branches in a clone of a thousand tags spent most of
// its time there. The branches are read from the files instead (git/ref_files.hpp), and each
// upstream from the branch's and the remote's settings. Whatever reads in a way the library might
// take otherwise goes to the library: the whole list when the files or HEAD do, one branch's
// upstream when its settings do.

namespace {

std::optional<BranchRefs> branch_refs(const std::string& common_dir, std::string_view prefix) {
    BranchRefs refs;
    auto direct = read_direct_references(common_dir, prefix, &refs.symbolic);
    if (!direct) return std::nullopt;
    refs.direct = std::move(*direct);
    return refs;
}

// What the library's repository_head says of HEAD, as a short name: none for an unborn branch,
// "HEAD" when detached. Unknown (the outer nothing) when HEAD names anything but a branch found
// directly, or does not read as a plain file.
std::optional<std::optional<std::string>> head_from_file(git_repository* repo, const BranchRefs& heads,
                                                         const BranchRefs& remotes) {
    std::string text;
    const std::string file = std::string(git_repository_path(repo)) + "HEAD";
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < 4096;
    if (regular) {
        char bytes[4096];
        const ssize_t n = ::read(fd, bytes, sizeof bytes);
        if (n > 0) text.assign(bytes, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (text.empty()) return std::nullopt;
    std::string_view line(text);
    if (line.ends_with('\n')) line.remove_suffix(1);
    git_oid id;
    if (line.size() == GIT_OID_HEXSZ && parse_oid_hex(line, id)) return std::optional<std::string>("HEAD");
    if (!line.starts_with("ref: ")) return std::nullopt;
    line.remove_prefix(5);
    if (line.find_first_of(" \t\r\n") != std::string_view::npos) return std::nullopt;
    const git_oid* target = nullptr;
    for (const auto& [prefix, refs] : {std::pair{kHeads, &heads}, std::pair{kRemotes, &remotes}}) {
        if (!line.starts_with(prefix)) continue;
        if (!refs->find(line, target)) return std::optional<std::string>();  // unborn
        if (!target) return std::nullopt;  // HEAD names a symbolic branch: resolved further
        return utf8_text(std::string(line.substr(prefix.size())).c_str());
    }
    return std::nullopt;
}

std::optional<BranchList> branch_list_from_files(git_repository* repo) {
    std::string common_dir = git_repository_commondir(repo);
    while (common_dir.size() > 1 && common_dir.back() == '/') common_dir.pop_back();
    const std::optional<BranchRefs> heads = branch_refs(common_dir, kHeads);
    const std::optional<BranchRefs> remotes = heads ? branch_refs(common_dir, kRemotes) : std::nullopt;
    if (!remotes) return std::nullopt;
    const auto from_file = head_from_file(repo, *heads, *remotes);
    std::optional<std::string> head = from_file ? *from_file : head_name(repo);
    // A detached HEAD is named "HEAD", as a branch of that name would be: it is none of them.
    if (head && *head == "HEAD" && git_repository_head_detached(repo) == 1) head.reset();
    Config config;
    if (git_repository_config_snapshot(out(config), repo) != 0) {
        git_error_clear();
        return std::nullopt;
    }
    TipReader tips(repo);
    UpstreamReader upstreams(repo, config.get());
    BranchList list;
    auto add = [&](std::string_view full, const git_oid* target, bool remote) {
        if (!refname_is_valid(full)) return;  // git lists no such reference
        std::optional<std::string> name = utf8_text(std::string(full.substr(remote ? kRemotes.size() : kHeads.size())).c_str());
        if (!name || name->empty()) return;
        BranchInfo info;
        info.name = std::move(*name);
        info.is_remote = remote;
        info.is_head = head && *head == info.name;
        Tip tip = tips(target);
        info.last_commit_summary = std::move(tip.summary);
        info.last_commit_timestamp = tip.time;
        if (!remote) upstreams.read_upstream(std::string(full), target, *heads, *remotes, info);
        (remote ? list.remote : list.local).push_back(std::move(info));
    };
    for (const auto& [full, target] : heads->direct) add(full, &target, false);
    for (const std::string& full : heads->symbolic) add(full, nullptr, false);
    for (const auto& [full, target] : remotes->direct) add(full, &target, true);
    for (const std::string& full : remotes->symbolic) add(full, nullptr, true);
    return list;
}

BranchList library_branch_list(git_repository* repo) {
    std::optional<std::string> head = head_name(repo);
    if (head && *head == "HEAD" && git_repository_head_detached(repo) == 1) head.reset();

    BranchList list;
    TipReader tips(repo);
    UpstreamReader upstreams(repo, nullptr);
    BranchIterator it;
    check(git_branch_iterator_new(out(it), repo, GIT_BRANCH_ALL));
    for (;;) {
        Reference ref;
        git_branch_t type;
        int rc = git_branch_next(out(ref), &type, it.get());
        if (rc == GIT_ITEROVER) break;
        check(rc);
        if (!refname_is_valid(git_reference_name(ref.get()))) continue;
        const char* raw_name = nullptr;
        check(git_branch_name(&raw_name, ref.get()));
        std::optional<std::string> name = utf8_text(raw_name);
        if (!name || name->empty()) continue;

        BranchInfo info;
        info.name = std::move(*name);
        info.is_remote = type == GIT_BRANCH_REMOTE;
        info.is_head = head && *head == info.name;
        Tip tip = tips(git_reference_target(ref.get()));
        info.last_commit_summary = std::move(tip.summary);
        info.last_commit_timestamp = tip.time;

        if (!info.is_remote) upstreams.library_upstream(ref.get(), info);
        (info.is_remote ? list.remote : list.local).push_back(std::move(info));
    }
    return list;
}

BranchList sorted_branches(BranchList list);

}  // namespace

BranchList repo_branch_list(const std::string& path) {
    Repository repo = open_repo(path);
    std::optional<BranchList> read = branch_list_from_files(repo.get());
    return sorted_branches(read ? std::move(*read) : library_branch_list(repo.get()));
}

BranchList repo_branch_list_through_library(const std::string& path) {
    Repository repo = open_repo(path);
    return sorted_branches(library_branch_list(repo.get()));
}

namespace {

BranchList sorted_branches(BranchList list) {
    std::stable_sort(list.local.begin(), list.local.end(), [](const BranchInfo& a, const BranchInfo& b) {
        if (a.is_head != b.is_head) return a.is_head;
        return a.name < b.name;
    });
    std::stable_sort(list.remote.begin(), list.remote.end(),
                     [](const BranchInfo& a, const BranchInfo& b) { return a.name < b.name; });
    return list;
}

}  // namespace

RepoBranches branches_for_repos(const std::string& path) {
    RepoBranches record;
    record.path = path;
    record.name = repo_display_name(path);
    try {
        record.branches = repo_branch_list(path);
    } catch (const AppError& e) {
        record.branches = {};
        record.error = e.text();
    }
    return record;
}

RefMap repo_ref_list(const std::string& path) {
    Repository repo = open_repo(path);
    std::optional<std::string> head_target;
    {
        Reference head;
        if (git_repository_head(out(head), repo.get()) == 0) {
            if (const git_oid* target = git_reference_target(head.get())) head_target = oid_hex(target);
        }
    }
    const std::optional<std::string> head = head_name(repo.get());

    RefMap map;
    if (head_target) map[*head_target].push_back(RefInfo{"HEAD", RefKind::head, true});

    ReferenceIterator it;
    check(git_reference_iterator_new(out(it), repo.get()));
    constexpr std::string_view kHeads = "refs/heads/", kTags = "refs/tags/", kRemotes = "refs/remotes/";
    for (;;) {
        Reference ref;
        int rc = git_reference_next(out(ref), it.get());
        if (rc == GIT_ITEROVER) break;
        if (rc != 0) continue;  // an unreadable reference is passed over
        const git_oid* target = git_reference_target(ref.get());
        if (!target) continue;
        std::optional<std::string> full = utf8_text(git_reference_name(ref.get()));
        if (!full || full->empty()) continue;

        RefInfo info;
        std::string_view name = *full;
        if (name.starts_with(kHeads)) {
            info.kind = RefKind::branch;
            info.name = std::string(name.substr(kHeads.size()));
            info.is_head = head && *head == info.name;
        } else if (name.starts_with(kTags)) {
            info.kind = RefKind::tag;
            info.name = std::string(name.substr(kTags.size()));
        } else if (name.starts_with(kRemotes)) {
            std::string_view rest = name.substr(kRemotes.size());
            if (rest.ends_with("/HEAD")) continue;
            info.kind = RefKind::remote;
            info.name = std::string(rest);
        } else {
            continue;  // notes, the stash and other references name no branch or tag
        }
        map[oid_hex(target)].push_back(std::move(info));
    }

    for (auto& [oid, refs] : map) {
        std::stable_sort(refs.begin(), refs.end(), [](const RefInfo& a, const RefInfo& b) {
            int ra = kind_rank(a.kind), rb = kind_rank(b.kind);
            if (ra != rb) return ra < rb;
            return a.name < b.name;
        });
    }
    return map;
}

}  // namespace qm::git
