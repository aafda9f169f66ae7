#include "git/branches.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string_view>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "git/filter_drivers.hpp"
#include "git/commit_walk.hpp"
#include "git/libgit2.hpp"
#include "git/verify_path.hpp"
#include "git/pack_reader.hpp"
#include "git/plain_log.hpp"
#include "git/locked_index.hpp"
#include "git/stash_through_git.hpp"
#include "git/runner.hpp"
#include "git/status.hpp"
#include "git/ref_files.hpp"
#include "git/remote_list.hpp"

namespace qm::git {
namespace {

bool reference_exists(git_repository* repo, const std::string& name) {
    Reference ref;
    return git_reference_lookup(out(ref), repo, name.c_str()) == 0;
}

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

std::uint32_t to_u32(size_t n) { return n > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(n); }

int kind_rank(RefKind kind) {
    switch (kind) {
        case RefKind::head: return 0;
        case RefKind::branch: return 1;
        case RefKind::tag: return 2;
        case RefKind::remote: return 3;
    }
    return 4;
}

std::vector<std::string> remote_names(git_repository* repo, bool& readable) {
    std::vector<std::string> names;
    auto listed = list_remotes(repo);
    readable = listed.has_value();
    if (!readable) return names;
    for (const auto& raw : *listed) {
        if (auto name = utf8_text(raw.c_str())) names.push_back(std::move(*name));
    }
    return names;
}

struct SwitchFailure {
    int klass = 0;        // the library's error class
    std::string message;  // the library's message
};

// The checkout's notice of each file in the way of the switch, kept as a path list.
int note_conflict(git_checkout_notify_t, const char* path, const git_diff_file*, const git_diff_file*,
                  const git_diff_file*, void* payload) {
    if (!path) return 0;
    try {
        static_cast<std::vector<std::string>*>(payload)->emplace_back(path);
        return 0;
    } catch (...) {
        return -1;  // nothing may leave a C callback; the checkout then fails
    }
}

// The library takes a file under a filter driver for an edit whenever it has to read the file
// (its time or size differ from the index's record, or the record is as new as the index), since
// what is on disk never equals the stored form. True when every file in the way is such a file
// and Git's clean step gives back the index's blob: nothing real is in the way.
bool only_unchanged_filtered_files(git_repository* repo, const std::string& workdir,
                                   const std::vector<std::string>& conflicts) {
    if (conflicts.empty()) return false;
    Index index;
    check(git_repository_index(out(index), repo));
    FilterFiles filters(repo);
    std::vector<git_oid> stored;
    for (const auto& file : conflicts) {
        const git_index_entry* entry = git_index_get_bypath(index.get(), file.c_str(), 0);
        if (!entry || !filters.applies(file)) return false;
        stored.push_back(entry->id);
    }
    auto ids = stored_ids_through_git(workdir, conflicts);
    if (!ids) return false;
    for (std::size_t i = 0; i < stored.size(); ++i)
        if (!git_oid_equal(&stored[i], &(*ids)[i])) return false;
    return true;
}

// Git's two-tree switch from HEAD's tree (the empty tree on an unborn branch) to `refname`: the
// index and the working tree follow, each file written through its filter driver's smudge step,
// and local changes are carried over or refused as by the library. Git's refusal is returned.
std::optional<SwitchFailure> switch_tree_through_git(git_repository* repo, const std::string& workdir,
                                                     const std::string& refname, const IndexLock& index) {
    std::string from = "4b825dc642cb6eb9a060e54bf8d69288fbee4904";  // Git's empty tree
    Object head_tree;
    if (git_revparse_single(out(head_tree), repo, "HEAD^{tree}") == 0) from = oid_hex(git_object_id(head_tree.get()));
    git_error_clear();
    // read-tree trusts the index's record of each file's time and size, which may be stale.
    refresh_index_through_git(workdir, index);
    GitOutput run = run_git(workdir, {"read-tree", "-m", "-u", from, refname}, {.index_file = index.index_file()});
    if (run.exit_code == 0) return std::nullopt;
    std::string_view why = utf8::trim_white_space(run.stderr);
    return SwitchFailure{0, std::string(why.empty() ? "git read-tree failed" : why)};
}

// The branch's tree is checked out with the safe strategy (nothing with local changes is
// overwritten: the library refuses the whole checkout first) and HEAD then points at it.
// A refused checkout is returned and leaves HEAD where it was; other failures throw Git.
//
// In a repository with filter drivers (`filtered`: its working tree) the library only plans the
// switch, finding what is in the way, and Git writes it: the library would leave the stored form
// of such files on disk (a large file's pointer).
std::optional<SwitchFailure> try_switch(const std::string& path, const std::string& local,
                                        const std::optional<std::string>& filtered) {
    Repository repo = open_repo(path);
    const std::string refname = "refs/heads/" + local;
    Object target;
    check(git_revparse_single(out(target), repo.get(), refname.c_str()));
    // From the files in the way to the switched index: no other writer's change may be lost.
    LockedIndex index(repo.get());
    git_checkout_options options;
    check(git_checkout_options_init(&options, GIT_CHECKOUT_OPTIONS_VERSION));
    options.checkout_strategy = GIT_CHECKOUT_SAFE;
    std::vector<std::string> conflicts;
    if (filtered) {
        options.checkout_strategy |= GIT_CHECKOUT_DRY_RUN;
        options.notify_flags = GIT_CHECKOUT_NOTIFY_CONFLICT;
        options.notify_cb = &note_conflict;
        options.notify_payload = &conflicts;
    }
    int rc = git_checkout_tree(repo.get(), target.get(), &options);
    if (rc < 0) {
        const git_error* error = git_error_last();
        SwitchFailure failure{error ? error->klass : 0, last_error_message(rc)};
        if (!filtered || !only_unchanged_filtered_files(repo.get(), *filtered, conflicts)) return failure;
    }
    if (filtered) {
        if (auto refused = switch_tree_through_git(repo.get(), *filtered, refname, index.lock())) return refused;
    }
    index.commit();
    check(git_repository_set_head(repo.get(), refname.c_str()));
    return std::nullopt;
}

// The working tree of the repository when its attributes, or the top-level attribute file of the
// branch `local` switches to, name a filter driver.
std::optional<std::string> filtered_workdir(const std::string& path, const std::string& local) {
    Repository repo = open_repo(path);
    const char* workdir = git_repository_workdir(repo.get());
    if (!workdir) return std::nullopt;
    if (FilterFiles(repo.get()).used_in_repository()) return std::string(workdir);
    Object target;
    if (git_revparse_single(out(target), repo.get(), ("refs/heads/" + local + "^{tree}").c_str()) < 0) {
        git_error_clear();
        return std::nullopt;
    }
    git_tree* tree = object_as<git_tree>(target.get());
    if (!tree || !tree_attributes_mention_filter(repo.get(), tree)) return std::nullopt;
    return std::string(workdir);
}

std::string utc_minute_now() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M UTC", &tm);
    return buf;
}

// HEAD's commit, peeled, into `commit`; the library's failure code (below 0) when there is none.
int head_commit(git_repository* repo, Object& commit) {
    Object head;
    int rc = git_revparse_single(out(head), repo, "HEAD");
    if (rc == 0) rc = git_object_peel(out(commit), head.get(), GIT_OBJECT_COMMIT);
    return rc;
}

// Where a switch to a branch name leads, worked out before anything is made.
struct SwitchPlan {
    enum class Kind {
        existing_local,  // the local branch exists: check it out as it is
        from_remote,     // a local branch is to be made from (or found for) `tracking`
        missing,         // nothing of that name
    };
    Kind kind = Kind::missing;
    std::string local;                    // the local branch to check out
    std::optional<std::string> tracking;  // "remote/branch" for from_remote
};

// For a bare name: origin's branch of that name, else the one remote that has it ("remote/name");
// none when no remote has it or two or more do.
std::optional<std::string> remote_branch_for_bare_name(git_repository* repo, const std::string& name,
                                                       const std::vector<std::string>& remotes) {
    const std::string candidate = "origin/" + name;
    bool has_origin = std::find(remotes.begin(), remotes.end(), "origin") != remotes.end();
    if (has_origin && remote_tracking_branch_exists(repo, candidate)) return candidate;
    std::vector<std::string> found;
    for (const std::string& remote : remotes) {
        std::string qualified = remote + "/" + name;
        if (remote_tracking_branch_exists(repo, qualified)) found.push_back(std::move(qualified));
    }
    if (found.size() == 1) return std::move(found.front());
    return std::nullopt;
}

// An existing local branch `name`; else a remote-tracking branch: `name` spelled out as
// "remote/branch", else the one a bare name finds. Remotes that cannot be listed count as none.
SwitchPlan plan_switch(git_repository* repo, const std::string& name) {
    SwitchPlan plan{SwitchPlan::Kind::missing, name, std::nullopt};
    if (reference_exists(repo, "refs/heads/" + name)) {
        plan.kind = SwitchPlan::Kind::existing_local;
        return plan;
    }
    bool readable = false;
    std::vector<std::string> remotes = remote_names(repo, readable);
    if (!readable) return plan;
    for (const std::string& remote : remotes) {
        std::string prefix = remote + "/";
        if (name.size() > prefix.size() && name.starts_with(prefix) && reference_exists(repo, "refs/remotes/" + name)) {
            plan.kind = SwitchPlan::Kind::from_remote;
            plan.local = name.substr(prefix.size());
            plan.tracking = name;
            return plan;
        }
    }
    if (auto tracking = remote_branch_for_bare_name(repo, name, remotes)) {
        plan.kind = SwitchPlan::Kind::from_remote;
        plan.tracking = std::move(tracking);
    }
    return plan;
}

// Makes the local branch `local` at the remote-tracking branch `tracking` and sets it to follow
// that one. Makes nothing and returns false when a local branch of that name exists already: it
// keeps the upstream it has.
bool make_tracking_branch(git_repository* repo, const std::string& local, const std::string& tracking) {
    if (reference_exists(repo, "refs/heads/" + local)) return false;
    Reference remote_ref;
    check(git_reference_lookup(out(remote_ref), repo, ("refs/remotes/" + tracking).c_str()));
    Object peeled;
    check(git_reference_peel(out(peeled), remote_ref.get(), GIT_OBJECT_COMMIT));
    Reference created;
    check(git_branch_create(out(created), repo, local.c_str(), require_as<git_commit>(peeled.get()), 0));
    check(git_branch_set_upstream(created.get(), tracking.c_str()));
    return true;
}

// Makes the branch `name` at HEAD's commit for a switch to a branch that does not exist yet.
void make_branch_at_head_for_switch(git_repository* repo, const std::string& name) {
    Object commit;
    int rc = head_commit(repo, commit);
    if (rc < 0) throw AppError::other("cannot create branch from HEAD: " + last_error_message(rc));
    Reference created;
    check(git_branch_create(out(created), repo, name.c_str(), require_as<git_commit>(commit.get()), 0));
}

// Whether a refused switch was refused because local edits are in the way.
// A branch whose tree holds a path Git refuses (a spelling of ".git" on NTFS or HFS+) is not
// switched to, whatever the platform, as Git refuses it: before anything is set aside.
void refuse_invalid_paths(const std::string& path, const std::string& local) {
    Repository repo = open_repo(path);
    Object target;
    check(git_revparse_single(out(target), repo.get(), ("refs/heads/" + local + "^{tree}").c_str()));
    git_tree* tree = object_as<git_tree>(target.get());
    if (!tree) return;
    if (std::string bad = first_invalid_path(tree); !bad.empty())
        throw AppError::git(fmt::format("invalid path '{}'", bad));
}

bool blocked_by_edits(const SwitchFailure& failure) {
    return failure.klass == GIT_ERROR_CHECKOUT || failure.message.find("conflicts prevent checkout") != std::string::npos;
}

// Saves every local edit, untracked files included, as a stash with `message`. In a repository
// with filter drivers (`filtered`: its working tree) Git does it: it stores a file under a driver
// in its cleaned form and writes the files back through the smudge step, where libgit2 would
// store a large file's content and leave its pointer on disk.
// Throws Other "auto-stash failed: {}".
void stash_edits(const std::string& path, const std::string& message, const std::optional<std::string>& filtered) {
    if (filtered) {
        GitOutput run = run_git_on_index(*filtered, {"stash", "push", "--include-untracked", "-m", message});
        if (run.exit_code != 0)
            throw AppError::other("auto-stash failed: " + std::string(utf8::trim_white_space(run.stderr)));
        return;
    }
    Repository repo = open_repo(path);
    if (index_holds_submodules(repo.get())) {
        try {
            stash_through_git(path, message, true);
        } catch (const AppError& e) {
            throw AppError::other("auto-stash failed: " + e.text());
        }
        return;
    }
    Signature signature;
    check(git_signature_default(out(signature), repo.get()));
    git_oid stash_id;
    LockedIndex index(repo.get());
    int saved = git_stash_save(&stash_id, repo.get(), signature.get(), message.c_str(), GIT_STASH_INCLUDE_UNTRACKED);
    if (saved < 0) throw AppError::other("auto-stash failed: " + last_error_message(saved));
    index.commit();
}

// Switches to the local branch `local`. When local edits block it, they go to the stash list
// under a message that says why, and stay there: they are not applied again on the new branch,
// where they may not fit; the caller tells the user where they are. Then the switch is tried once
// more. Gives the stash message when edits were set aside.
std::optional<std::string> switch_setting_edits_aside(const std::string& path, const std::string& local) {
    refuse_invalid_paths(path, local);
    const std::optional<std::string> filtered = filtered_workdir(path, local);
    std::optional<SwitchFailure> failure = try_switch(path, local, filtered);
    if (!failure) return std::nullopt;
    if (!blocked_by_edits(*failure)) throw AppError::git(failure->message);

    const std::string message = fmt::format("Set aside before switching to {} ({})", local, utc_minute_now());
    stash_edits(path, message, filtered);
    failure = try_switch(path, local, filtered);
    if (failure) {
        throw AppError::other(fmt::format(
            "The switch still failed after your edits were set aside ({}). They are safe in the stash list as: {}",
            failure->message, message));
    }
    return message;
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

constexpr std::string_view kHeads = "refs/heads/", kRemotes = "refs/remotes/";

// The references of one kind: the direct ones with their targets, the symbolic ones without.
struct BranchRefs {
    std::vector<std::pair<std::string, git_oid>> direct;
    std::vector<std::string> symbolic;

    // Whether `name` is one of them; `target` is then its target, or null for a symbolic one.
    bool find(std::string_view name, const git_oid*& target) const {
        auto it = std::lower_bound(direct.begin(), direct.end(), name,
                                   [](const auto& ref, std::string_view n) { return ref.first < n; });
        if (it != direct.end() && it->first == name) {
            target = &it->second;
            return true;
        }
        target = nullptr;
        return std::binary_search(symbolic.begin(), symbolic.end(), name);
    }
};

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

std::optional<std::string> config_text(git_config* config, const std::string& key) {
    git_buf value = GIT_BUF_INIT;
    std::optional<std::string> text;
    if (git_config_get_string_buf(&value, config, key.c_str()) == 0) text.emplace(value.ptr, value.size);
    else git_error_clear();
    git_buf_dispose(&value);
    return text;
}

// A fetch refspec as git reads it for mapping a name: "+"? src ":" dst, or "^" src for a negative
// one (which only keeps names from being fetched: git maps no upstream through it). One "*" on
// each side or none on either; a refspec without a destination maps nothing. Nothing for one this
// reader does not know.
struct PlainRefspec {
    std::string src, dst;
    bool pattern = false;
    bool negative = false;
};

std::optional<PlainRefspec> plain_refspec(std::string_view text) {
    PlainRefspec mapping;
    if (text.starts_with('^')) {
        text.remove_prefix(1);
        if (text.find(':') != std::string_view::npos || !text.starts_with("refs/")) return std::nullopt;
        mapping.src = std::string(text);
        mapping.negative = true;
    } else {
        if (text.starts_with('+')) text.remove_prefix(1);
        const std::size_t colon = text.find(':');
        if (colon == std::string_view::npos) return PlainRefspec{};  // no destination
        if (text.find(':', colon + 1) != std::string_view::npos) return std::nullopt;
        mapping.src = std::string(text.substr(0, colon));
        mapping.dst = std::string(text.substr(colon + 1));
        if (!mapping.dst.starts_with("refs/")) return std::nullopt;
    }
    if (!mapping.src.starts_with("refs/")) return std::nullopt;
    for (const std::string* side : {&mapping.src, &mapping.dst})
        if (side->find_first_of("?[\\^") != std::string::npos) return std::nullopt;
    const auto stars = [](const std::string& t) { return std::count(t.begin(), t.end(), '*'); };
    if (stars(mapping.src) > 1 || (!mapping.negative && stars(mapping.src) != stars(mapping.dst))) return std::nullopt;
    mapping.pattern = stars(mapping.src) == 1;
    return mapping;
}

// What the starred `pattern` gives for `name` through `to` (also starred, or empty for a match
// alone); nothing when the pattern does not take the name.
std::optional<std::string> through_pattern(const std::string& pattern, std::string_view name, const std::string& to) {
    const std::size_t star = pattern.find('*');
    const std::string_view before(pattern.data(), star), after(pattern.data() + star + 1, pattern.size() - star - 1);
    if (name.size() < before.size() + after.size() || !name.starts_with(before) || !name.ends_with(after))
        return std::nullopt;
    const std::size_t at = to.find('*');
    if (at == std::string::npos) return to;
    return to.substr(0, at) + std::string(name.substr(before.size(), name.size() - before.size() - after.size())) +
           to.substr(at + 1);
}

// The first value of the setting `key` as git reads a setting given more than once: the system's
// file first, the repository's last, each file in its order.
std::optional<std::string> first_config_text(git_config* config, const std::string& key) {
    std::vector<std::pair<int, std::string>> values;
    auto each = [](const git_config_entry* entry, void* payload) -> int {
        static_cast<std::vector<std::pair<int, std::string>>*>(payload)->emplace_back(entry->level, entry->value);
        return 0;
    };
    if (git_config_get_multivar_foreach(config, key.c_str(), nullptr, each, &values) != 0) git_error_clear();
    if (values.empty()) return std::nullopt;
    std::stable_sort(values.begin(), values.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return std::move(values.front().second);
}

// The reference a merge name of the repository's own (remote ".") stands for, as git finds a name
// it is given: the one reference the name spells by git's rules (a symbolic one followed), or the
// name as it is when it spells none, or more than one.
std::string own_merge_target(git_repository* repo, const std::string& merge) {
    static constexpr std::string_view kRules[] = {"", "refs/", "refs/tags/", "refs/heads/", "refs/remotes/"};
    std::vector<std::string> found;
    auto look = [&](const std::string& candidate) {
        // Each lookup in a statement of its own: a handle owns what the library stored only once
        // its expression has ended.
        Reference ref, resolved;
        int rc = git_reference_lookup(out(ref), repo, candidate.c_str());
        if (rc == 0) rc = git_reference_resolve(out(resolved), ref.get());
        if (rc != 0) {
            git_error_clear();
            return;
        }
        found.emplace_back(git_reference_name(resolved.get()));
    };
    for (std::string_view rule : kRules) look(std::string(rule) + merge);
    look("refs/remotes/" + merge + "/HEAD");
    return found.size() == 1 ? found.front() : merge;
}

// The name the upstream of the local branch `branch` has, as git finds it: the first merge ref of
// its remote mapped through the first of the remote's fetch refspecs that takes it (a negative one
// passed over); nothing when it has none. Unknown (the outer nothing) when the settings
// read in a way left to the library.
std::optional<std::optional<std::string>> upstream_name(git_repository* repo, git_config* config, const std::string& branch) {
    const std::optional<std::string> remote = config_text(config, "branch." + branch + ".remote");
    const std::optional<std::string> merge = first_config_text(config, "branch." + branch + ".merge");
    if (!remote || !merge || remote->empty() || merge->empty()) return std::optional<std::string>();
    if (*remote == ".") return std::optional<std::string>(own_merge_target(repo, *merge));
    // A name the library might refuse as a remote's is its to judge.
    const bool plain_name = std::all_of(remote->begin(), remote->end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    });
    if (!plain_name || remote->front() == '.' || remote->back() == '.' || remote->find("..") != std::string::npos ||
        remote->ends_with(".lock"))
        return std::nullopt;
    // A remote without settings has no fetch refspec: nothing maps the merge ref.
    std::vector<std::string> refspecs;
    auto each = [](const git_config_entry* entry, void* payload) -> int {
        static_cast<std::vector<std::string>*>(payload)->emplace_back(entry->value);
        return 0;
    };
    if (git_config_get_multivar_foreach(config, ("remote." + *remote + ".fetch").c_str(), nullptr, each, &refspecs) != 0)
        git_error_clear();
    // Every one is read before any is used: one this reader does not know is the library's to
    // judge, wherever it stands.
    std::vector<PlainRefspec> plain;
    for (const std::string& text : refspecs) {
        std::optional<PlainRefspec> mapping = plain_refspec(text);
        if (!mapping) return std::nullopt;
        plain.push_back(std::move(*mapping));
    }
    for (const PlainRefspec& mapping : plain) {
        if (mapping.negative || mapping.dst.empty()) continue;
        if (!mapping.pattern) {
            if (mapping.src == *merge) return std::optional<std::string>(mapping.dst);
            continue;
        }
        if (std::optional<std::string> mapped = through_pattern(mapping.src, *merge, mapping.dst)) return mapped;
    }
    return std::optional<std::string>();
}

// How far the branch is ahead of and behind its upstream; a history that cannot be read leaves the
// counts at 0/0, as does a symbolic branch or upstream.
void count_ahead_behind(git_repository* repo, const git_oid* local, const git_oid* upstream, BranchInfo& info) {
    if (!local || !upstream) return;
    try {
        const auto [ahead, behind] = ahead_behind(repo, *local, *upstream);
        info.ahead = to_u32(ahead);
        info.behind = to_u32(behind);
    } catch (const AppError&) {
        git_error_clear();
    }
}

// The upstream of the local branch `ref` as the library finds it.
void library_upstream(git_repository* repo, const git_reference* ref, BranchInfo& info) {
    Reference upstream;
    if (git_branch_upstream(out(upstream), ref) != 0) {
        git_error_clear();
        return;
    }
    const char* upstream_name = nullptr;
    if (git_branch_name(&upstream_name, upstream.get()) == 0) info.upstream = utf8_text(upstream_name);
    else git_error_clear();
    count_ahead_behind(repo, git_reference_target(ref), git_reference_target(upstream.get()), info);
}

// The upstream of the local branch `full` (pointing at `target`, null when symbolic).
void read_upstream(git_repository* repo, git_config* config, const std::string& full, const git_oid* target,
                   const BranchRefs& heads, const BranchRefs& remotes, BranchInfo& info) {
    const std::optional<std::optional<std::string>> name = upstream_name(repo, config, full.substr(kHeads.size()));
    const git_oid* upstream_target = nullptr;
    bool found = false;
    std::string_view shorthand;
    if (name && *name) {
        const std::string& upstream = **name;
        for (const auto& [prefix, refs] : {std::pair{kHeads, &heads}, std::pair{kRemotes, &remotes}}) {
            if (!upstream.starts_with(prefix)) continue;
            found = refs->find(upstream, upstream_target);
            shorthand = std::string_view(upstream).substr(prefix.size());
            if (!found) return;  // no such branch: no upstream
            break;
        }
    } else if (name) {
        return;  // none
    }
    if (!found && name && *name && (**name).starts_with("refs/")) {
        // An upstream that is no branch (a tag, say), named as git shortens it.
        const std::string& upstream = **name;
        Reference ref;
        Object peeled;
        int rc = git_reference_lookup(out(ref), repo, upstream.c_str());
        if (rc == 0) rc = git_reference_peel(out(peeled), ref.get(), GIT_OBJECT_COMMIT);
        if (rc != 0) {
            git_error_clear();
            return;
        }
        const std::string_view tags = "refs/tags/";
        info.upstream = utf8_text(upstream.c_str() + (upstream.starts_with(tags) ? tags.size() : 5));
        count_ahead_behind(repo, target, git_object_id(peeled.get()), info);
        return;
    }
    if (!found) {
        // Settings this reader leaves to the library.
        Reference ref;
        if (git_reference_lookup(out(ref), repo, full.c_str()) == 0) library_upstream(repo, ref.get(), info);
        else git_error_clear();
        return;
    }
    info.upstream = utf8_text(std::string(shorthand).c_str());
    count_ahead_behind(repo, target, upstream_target, info);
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
        if (!remote) read_upstream(repo, config.get(), std::string(full), target, *heads, *remotes, info);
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

        if (!info.is_remote) library_upstream(repo, ref.get(), info);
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

CheckoutResult checkout_branch(const std::string& path, const std::string& name, bool create_if_missing) {
    // The library would read the name only up to the NUL: another branch than the one asked for.
    if (name.find('\0') != std::string::npos) throw AppError::invalid("a branch name cannot contain a NUL character");
    SwitchPlan plan;
    {
        // Closed again before the switch, which opens the repository afresh.
        Repository repo = open_repo(path);
        plan = plan_switch(repo.get(), name);
        switch (plan.kind) {
            case SwitchPlan::Kind::existing_local:
                break;
            case SwitchPlan::Kind::from_remote:
                if (!make_tracking_branch(repo.get(), plan.local, *plan.tracking)) plan.tracking.reset();
                break;
            case SwitchPlan::Kind::missing:
                if (!create_if_missing) throw AppError::invalid(fmt::format("branch '{}' does not exist", name));
                make_branch_at_head_for_switch(repo.get(), name);
                break;
        }
    }
    std::optional<std::string> stashed = switch_setting_edits_aside(path, plan.local);
    return CheckoutResult{plan.local, plan.tracking, std::move(stashed)};
}

bool remote_tracking_branch_exists(git_repository* repo, std::string_view short_name) {
    if (short_name.find('\0') != std::string_view::npos) return false;
    return reference_exists(repo, "refs/remotes/" + std::string(short_name));
}

void create_branch_at_head_body(const std::string& path, const std::string& name) {
    Repository repo = open_repo(path);
    Object commit;
    int rc = head_commit(repo.get(), commit);
    if (rc < 0) throw AppError::other("cannot resolve HEAD commit: " + last_error_message(rc));
    Reference created;
    check(git_branch_create(out(created), repo.get(), name.c_str(), require_as<git_commit>(commit.get()), 0));
}

void reset_branch_to_upstream(const std::string& path, const std::string& branch) {
    const RepoStatus status = repo_status_summary(path);
    if (status.detached || !status.branch || *status.branch != branch)
        throw AppError::invalid(fmt::format("{} is not the branch checked out, so it was not reset", branch));
    const auto& dirty = status.dirty;
    if (static_cast<std::uint64_t>(dirty.staged) + dirty.unstaged + dirty.conflicted != 0)
        throw AppError::invalid(
            "This folder has edits that are not committed. Commit or set them aside first, so the reset cannot "
            "erase them.");
    const std::string target = "origin/" + branch;
    GitOutput run = run_git_on_index(path, {"reset", "--hard", target});
    if (run.exit_code != 0) throw AppError::other(fmt::format("reset --hard {} failed: {}", target, run.stderr));
}

}  // namespace qm::git
