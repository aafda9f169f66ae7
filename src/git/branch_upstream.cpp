#include "git/branch_upstream.hpp"

#include <algorithm>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "git/commit_walk.hpp"
#include "git/ref_files.hpp"
#include "git/refspec_map.hpp"

namespace qm::git {
namespace {

std::uint32_t to_u32(size_t n) { return n > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(n); }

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

}  // namespace

// How far the branch is ahead of and behind its upstream; a history that cannot be read leaves the
// counts at 0/0, as does a symbolic branch or upstream.
void UpstreamReader::count_ahead_behind(const git_oid* local, const git_oid* upstream, BranchInfo& info) {
    if (!local || !upstream) return;
    try {
        const auto [ahead, behind] = counts_(*local, *upstream);
        info.ahead = to_u32(ahead);
        info.behind = to_u32(behind);
    } catch (const AppError&) {
        git_error_clear();
    }
}

std::optional<std::string> config_text(git_config* config, const std::string& key) {
    git_buf value = GIT_BUF_INIT;
    std::optional<std::string> text;
    if (git_config_get_string_buf(&value, config, key.c_str()) == 0) text.emplace(value.ptr, value.size);
    else git_error_clear();
    git_buf_dispose(&value);
    return text;
}

// The name the upstream of the local branch `branch` has, as git finds it: the first merge ref of
// its remote mapped through the first of the remote's fetch refspecs that takes it (a negative one
// passed over); nothing when it has none. Unknown (the outer nothing) when the settings read in a
// way left to the library.
std::optional<std::optional<std::string>> UpstreamReader::upstream_name(const std::string& branch) {
    git_config* config = config_;
    const std::optional<std::string> remote = config_text(config, "branch." + branch + ".remote");
    const std::optional<std::string> merge = first_config_text(config, "branch." + branch + ".merge");
    if (!remote || !merge || remote->empty() || merge->empty()) return std::optional<std::string>();
    if (*remote == ".") return std::optional<std::string>(own_merge_target(repo_, *merge));
    // A name the library might refuse as a remote's is its to judge.
    const bool plain_name = std::all_of(remote->begin(), remote->end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    });
    if (!plain_name || remote->front() == '.' || remote->back() == '.' || remote->find("..") != std::string::npos ||
        remote->ends_with(".lock"))
        return std::nullopt;
    // A remote without settings has no fetch refspec: nothing maps the merge ref.
    const std::optional<std::vector<PlainRefspec>>& plain = fetch_mappings(*remote);
    if (!plain) return std::nullopt;
    return map_through_refspecs(*plain, *merge);
}

const std::optional<std::vector<PlainRefspec>>& UpstreamReader::fetch_mappings(const std::string& remote) {
    if (auto kept = mappings_.find(remote); kept != mappings_.end()) return kept->second;
    std::optional<std::vector<PlainRefspec>>& plain = mappings_[remote];
    std::vector<std::string> refspecs;
    auto each = [](const git_config_entry* entry, void* payload) -> int {
        static_cast<std::vector<std::string>*>(payload)->emplace_back(entry->value);
        return 0;
    };
    if (git_config_get_multivar_foreach(config_, ("remote." + remote + ".fetch").c_str(), nullptr, each, &refspecs) != 0)
        git_error_clear();
    // Every one is read before any is used: one this reader does not know is the library's to
    // judge, wherever it stands.
    std::vector<PlainRefspec> found;
    for (const std::string& text : refspecs) {
        std::optional<PlainRefspec> mapping = plain_refspec(text);
        if (!mapping) return plain;
        found.push_back(std::move(*mapping));
    }
    plain = std::move(found);
    return plain;
}

void UpstreamReader::library_upstream(const git_reference* ref, BranchInfo& info) {
    Reference upstream;
    if (git_branch_upstream(out(upstream), ref) != 0) {
        git_error_clear();
        return;
    }
    const char* upstream_name = nullptr;
    if (git_branch_name(&upstream_name, upstream.get()) == 0) info.upstream = utf8_text(upstream_name);
    else git_error_clear();
    count_ahead_behind(git_reference_target(ref), git_reference_target(upstream.get()), info);
}

void UpstreamReader::read_upstream(const std::string& full, const git_oid* target, const BranchRefs& heads,
                                   const BranchRefs& remotes, BranchInfo& info) {
    read_upstream_with(full, target, [&](const std::string& name, const git_oid*& found) {
        return (name.starts_with(kHeads) ? heads : remotes).find(name, found);
    }, info);
}

void UpstreamReader::read_upstream(const std::string& full, const git_oid* target, BranchInfo& info) {
    git_oid kept{};
    read_upstream_with(full, target, [&](const std::string& name, const git_oid*& found) {
        found = nullptr;
        Reference ref;
        if (git_reference_lookup(out(ref), repo_, name.c_str()) != 0) {
            git_error_clear();
            return false;
        }
        if (const git_oid* id = git_reference_target(ref.get())) {
            kept = *id;
            found = &kept;
        }
        return true;
    }, info);
}

void UpstreamReader::read_upstream_with(const std::string& full, const git_oid* target, const FindRef& find,
                                        BranchInfo& info) {
    const std::optional<std::optional<std::string>> name =
        config_ ? upstream_name(full.substr(kHeads.size())) : std::nullopt;
    const git_oid* upstream_target = nullptr;
    bool found = false;
    std::string_view shorthand;
    if (name && *name) {
        const std::string& upstream = **name;
        // A reference of a name git refuses is none to git, whatever file stands there: gone.
        if (!refname_is_valid(upstream)) return;
        for (const std::string_view prefix : {kHeads, kRemotes}) {
            if (!upstream.starts_with(prefix)) continue;
            found = find(upstream, upstream_target);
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
        int rc = git_reference_lookup(out(ref), repo_, upstream.c_str());
        if (rc == 0) rc = git_reference_peel(out(peeled), ref.get(), GIT_OBJECT_COMMIT);
        if (rc != 0) {
            git_error_clear();
            return;
        }
        const std::string_view tags = "refs/tags/";
        info.upstream = utf8_text(upstream.c_str() + (upstream.starts_with(tags) ? tags.size() : 5));
        count_ahead_behind(target, git_object_id(peeled.get()), info);
        return;
    }
    if (!found) {
        // Settings this reader leaves to the library.
        Reference ref;
        if (git_reference_lookup(out(ref), repo_, full.c_str()) == 0) library_upstream(ref.get(), info);
        else git_error_clear();
        return;
    }
    info.upstream = utf8_text(std::string(shorthand).c_str());
    count_ahead_behind(target, upstream_target, info);
}

}  // namespace qm::git
