#pragma once
// A local branch's upstream in the branch list and in the status summary, read from the branch's
// and the remote's settings where they read plainly (else through the library), with its
// ahead/behind counts.
//
// Part of the Git engine: includes <git2.h> through git/libgit2.hpp.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "git/commit_walk.hpp"
#include "git/libgit2.hpp"
#include "git/model/refs.hpp"
#include "git/refspec_map.hpp"

namespace qm::git {

inline constexpr std::string_view kHeads = "refs/heads/", kRemotes = "refs/remotes/";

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

// The value of `key` in `config`; none when it is not set or does not read.
std::optional<std::string> config_text(git_config* config, const std::string& key);

// What the local branches of one list share while their upstreams are read: one ahead/behind
// counter, and each remote's fetch mappings once read (a branch list of thousands of branches
// tracks a handful of remotes; the library lists every setting to find one remote's mappings).
class UpstreamReader {
public:
    // `config` (a snapshot of the repository's settings) must outlive the reader; null reads
    // every upstream through the library.
    UpstreamReader(git_repository* repo, git_config* config) : repo_(repo), config_(config), counts_(repo) {}

    // The name the upstream of the local branch `branch` has, as git finds it: the first merge
    // ref of its remote (one of this repository's own, remote ".", as git spells it out) mapped
    // through the first of the remote's fetch refspecs that takes it, a negative one or one
    // without a destination passed over; nothing when it has none. Unknown (the outer nothing)
    // when the settings read in a way left to the library.
    std::optional<std::optional<std::string>> upstream_name(const std::string& branch);

    // The upstream of the local branch `ref` as the library finds it.
    void library_upstream(const git_reference* ref, BranchInfo& info);

    // The upstream of the local branch `full` (pointing at `target`, null when symbolic).
    void read_upstream(const std::string& full, const git_oid* target, const BranchRefs& heads,
                       const BranchRefs& remotes, BranchInfo& info);

    // The same, each reference looked up by its name: for the one branch of a status summary,
    // where reading every branch costs more.
    void read_upstream(const std::string& full, const git_oid* target, BranchInfo& info);

private:
    // Whether the branch or remote-tracking reference `name` exists; `target` is then its target,
    // or null for a symbolic one.
    using FindRef = std::function<bool(const std::string& name, const git_oid*& target)>;
    void read_upstream_with(const std::string& full, const git_oid* target, const FindRef& find, BranchInfo& info);

    // The plain fetch mappings of `remote`; none when one of them is left to the library.
    const std::optional<std::vector<PlainRefspec>>& fetch_mappings(const std::string& remote);
    void count_ahead_behind(const git_oid* local, const git_oid* upstream, BranchInfo& info);

    git_repository* repo_;
    git_config* config_;
    AheadBehind counts_;
    std::map<std::string, std::optional<std::vector<PlainRefspec>>, std::less<>> mappings_;
};

}  // namespace qm::git
