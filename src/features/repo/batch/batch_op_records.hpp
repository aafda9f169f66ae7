#pragma once
// The one Git operation a batch applies to many repositories, as batch_run reads it under "op"
// and the bridge's /run_batch reads it from its body: an object whose `kind` names the operation
// (or an array whose first element does), with the operation's fields, all required. Also the
// test both runners apply to a custom operation to tell the push gate whether it forces.
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::repo_batch {

struct BatchFetch {
    bool operator==(const BatchFetch&) const = default;
};

struct BatchPull {
    bool rebase = false;
    bool ff_only = false;

    bool operator==(const BatchPull&) const = default;
};

constexpr auto record_fields(const BatchPull*) {
    using namespace records;
    return record<BatchPull>("BatchPull", req("rebase", &BatchPull::rebase), req("ff_only", &BatchPull::ff_only));
}

struct BatchPush {
    bool force = false;       // guarded by a lease on the remote branch's last known state
    bool only_ahead = false;  // repositories with nothing to push are reported as skipped

    bool operator==(const BatchPush&) const = default;
};

constexpr auto record_fields(const BatchPush*) {
    using namespace records;
    return record<BatchPush>("BatchPush", req("force", &BatchPush::force), req("only_ahead", &BatchPush::only_ahead));
}

struct BatchCommitPush {
    std::string message;

    bool operator==(const BatchCommitPush&) const = default;
};

constexpr auto record_fields(const BatchCommitPush*) {
    using namespace records;
    return record<BatchCommitPush>("BatchCommitPush", req("message", &BatchCommitPush::message));
}

struct BatchStashPush {
    bool include_untracked = false;

    bool operator==(const BatchStashPush&) const = default;
};

constexpr auto record_fields(const BatchStashPush*) {
    using namespace records;
    return record<BatchStashPush>("BatchStashPush", req("include_untracked", &BatchStashPush::include_untracked));
}

struct BatchStashPop {
    bool operator==(const BatchStashPop&) const = default;
};

struct BatchSwitchBranch {
    std::string branch;
    bool create_if_missing = false;

    bool operator==(const BatchSwitchBranch&) const = default;
};

constexpr auto record_fields(const BatchSwitchBranch*) {
    using namespace records;
    return record<BatchSwitchBranch>("BatchSwitchBranch",
                                     req("branch", &BatchSwitchBranch::branch),
                                     req("create_if_missing", &BatchSwitchBranch::create_if_missing));
}

// The subcommand first, without the name of the git executable.
struct BatchCustom {
    std::vector<std::string> args;

    bool operator==(const BatchCustom&) const = default;
};

constexpr auto record_fields(const BatchCustom*) {
    using namespace records;
    return record<BatchCustom>("BatchCustom", req("args", &BatchCustom::args));
}

using BatchOp = std::variant<BatchFetch, BatchPull, BatchPush, BatchCommitPush, BatchStashPush, BatchStashPop,
                             BatchSwitchBranch, BatchCustom>;

constexpr auto tagged_variants(const BatchOp*) {
    return records::tagged<BatchOp>("BatchOp", "kind", {
                                                           {"fetch", "Fetch"},
                                                           {"pull", "Pull"},
                                                           {"push", "Push"},
                                                           {"commit_push", "CommitPush"},
                                                           {"stash_push", "StashPush"},
                                                           {"stash_pop", "StashPop"},
                                                           {"switch_branch", "SwitchBranch"},
                                                           {"custom", "Custom"},
                                                       });
}

// Whether a custom operation is a forced push: its first argument is exactly "push" and a later
// one is "--mirror" or "-f", begins with "--force" or is a forced refspec ("+..."). Only exact
// forms count ("--mirrored" and "-fu" do not); empty arguments are passed over. Any other
// operation answers false: the push operation carries its own `force`.
inline bool is_forced_custom_push(const BatchOp& op) {
    const auto* custom = std::get_if<BatchCustom>(&op);
    if (custom == nullptr || custom->args.empty() || custom->args.front() != "push") return false;
    for (std::size_t i = 1; i < custom->args.size(); ++i) {
        std::string_view arg = custom->args[i];
        if (arg.empty()) continue;
        if (arg == "--mirror" || arg == "-f" || arg.starts_with("--force") || arg.starts_with('+')) return true;
    }
    return false;
}

}  // namespace qm::repo_batch
