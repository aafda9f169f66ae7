#include "features/security/gate/push_gate.hpp"

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/error/app_error.hpp"
#include "git/push_target.hpp"
#include "git/repo_reads.hpp"
#include "core/platform/runtime.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/record.hpp"
#include "features/security/audit.hpp"
#include "features/security/enforce/enforce.hpp"
#include "features/security/policy_set.hpp"

namespace qm::security {
namespace {

constexpr std::string_view kPolicyRefusal = "push blocked by security policy: ";
constexpr std::string_view kEnforcementRefusal = "push blocked by team enforcement: ";
constexpr std::chrono::seconds kConfirmationLifetime{120};

// ---- confirmations ----------------------------------------------------------------------------

struct PushConfirmation {
    std::string repo;
    std::optional<std::string> branch;
    bool force = false;
    std::chrono::steady_clock::time_point granted;
};

std::mutex confirmations_lock;
std::vector<PushConfirmation> confirmations;  // in grant order

// Drops the entries granted 120 or more whole seconds ago; the caller holds the lock.
void prune_confirmations(std::chrono::steady_clock::time_point now) {
    std::erase_if(confirmations, [&](const PushConfirmation& c) {
        return std::chrono::duration_cast<std::chrono::seconds>(now - c.granted) >= kConfirmationLifetime;
    });
}

// ---- reading a push argument list ---------------------------------------------------------------

struct ParsedPush {
    std::optional<std::string> remote;
    std::vector<std::string> refspecs;
    bool force = false;
    bool every_branch = false;  // --all, --branches, --mirror, --prune
    bool remove = false;        // --delete
    bool tags = false;
};

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

ParsedPush parse_push_args(const std::vector<std::string>& args) {
    ParsedPush p;
    std::vector<std::string> positional;
    std::size_t i = !args.empty() && args[0] == "push" ? 1 : 0;
    bool options_done = false;
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (options_done || a.empty() || a[0] != '-' || a == "-") {
            positional.push_back(a);
            continue;
        }
        if (a == "--" || a == "--end-of-options") {
            options_done = true;
        } else if (starts_with(a, "--force")) {
            p.force = true;
        } else if (a == "--delete") {
            p.remove = true;
        } else if (a == "--all" || a == "--branches" || a == "--mirror" || a == "--prune") {
            p.every_branch = true;
        } else if (a == "--tags") {
            p.tags = true;
        } else if (starts_with(a, "--repo=")) {
            p.remote = a.substr(7);
        } else if (a == "--repo") {
            if (i + 1 < args.size()) p.remote = args[++i];
        } else if (a == "--push-option" || a == "--receive-pack" || a == "--exec") {
            ++i;  // their value
        } else if (starts_with(a, "--")) {
            // Other long options do not change what is written.
        } else {
            // A cluster of short options.
            for (std::size_t k = 1; k < a.size(); ++k) {
                char c = a[k];
                if (c == 'f') p.force = true;
                else if (c == 'd') p.remove = true;
                else if (c == 'o') {
                    if (k + 1 == a.size()) ++i;  // the value is the next argument
                    break;
                }
            }
        }
    }
    if (!positional.empty()) {
        if (!p.remote) p.remote = positional.front();
        else p.refspecs.push_back(positional.front());
        p.refspecs.insert(p.refspecs.end(), positional.begin() + 1, positional.end());
    }
    return p;
}

class TargetBuilder {
public:
    TargetBuilder(const std::string& repo, const std::optional<git::RepoReader>& reader, std::optional<std::string> remote)
        : repo_(repo), reader_(reader), remote_(std::move(remote)) {}

    void add(std::optional<std::string> branch, bool force, std::optional<OutgoingRange> outgoing) {
        for (auto& t : targets_) {
            if (t.branch == branch && t.outgoing == outgoing) {
                t.force = t.force || force;
                return;
            }
        }
        targets_.push_back(PushTarget{std::move(branch), force, std::move(outgoing)});
    }

    // Every branch the push may write: the local ones and the protected ones.
    void add_every_branch(bool force) {
        std::set<std::string> names;
        if (reader_) {
            for (auto& b : reader_->local_branch_names()) names.insert(b);
        }
        try {
            for (auto& b : effective_protected_branches(repo_)) names.insert(b);
        } catch (const AppError&) {
            // The evaluation of the targets reports the damaged policy file.
        }
        for (const auto& name : names) add(name, force, range_for("refs/heads/" + name, name));
        if (names.empty()) add(std::nullopt, force, std::nullopt);
    }

    void add_refspec(std::string_view refspec, bool force, bool remove) {
        if (!refspec.empty() && refspec.front() == '+') {
            force = true;
            refspec.remove_prefix(1);
        }
        std::string src, dst;
        if (remove) {
            dst = std::string(refspec);
        } else if (auto colon = refspec.rfind(':'); colon != std::string_view::npos) {
            src = std::string(refspec.substr(0, colon));
            dst = std::string(refspec.substr(colon + 1));
            if (src.empty()) remove = true;  // ":name" deletes the remote ref
        } else {
            src = dst = std::string(refspec);
            if (src == "HEAD" || src == "@") dst = current_branch().value_or("HEAD");
        }
        if (remove) force = true;
        if (src.find('*') != std::string::npos || dst.find('*') != std::string::npos) {
            add_every_branch(force);
            return;
        }
        if (dst.empty()) dst = src;
        std::optional<std::string> branch = destination_branch(dst, src);
        std::optional<OutgoingRange> outgoing;
        if (!remove) outgoing = range_for(local_revision(src), branch);
        add(std::move(branch), force, std::move(outgoing));
    }

    // A push without refspecs: the remote's configured push refspecs, else the checked-out
    // branch and, when it differs, the branch its upstream names.
    void add_implicit(bool force) {
        std::optional<std::string> current = current_branch();
        std::string remote = remote_.value_or("");
        if (remote.empty() && current && reader_)
            remote = reader_->config_string("branch." + *current + ".remote").value_or("origin");
        if (remote.empty()) remote = "origin";
        if (!remote_) remote_ = remote;
        if (reader_) {
            auto refspecs = reader_->push_refspecs(remote);
            if (!refspecs.empty()) {
                for (const auto& s : refspecs) add_refspec(s, force, false);
                return;
            }
        }
        if (!current) {
            add(std::nullopt, force, std::nullopt);
            return;
        }
        add(*current, force, range_for(local_revision(*current), *current));
        if (reader_) {
            auto merge = reader_->config_string("branch." + *current + ".merge");
            if (merge && starts_with(*merge, "refs/heads/")) {
                std::string upstream_branch = merge->substr(11);
                if (upstream_branch != *current)
                    add(upstream_branch, force, range_for(local_revision(*current), upstream_branch));
            }
        }
    }

    std::vector<PushTarget> take() {
        if (targets_.empty()) targets_.push_back(PushTarget{std::nullopt, false, std::nullopt});
        return std::move(targets_);
    }

private:
    std::optional<std::string> current_branch() {
        if (!reader_) return std::nullopt;
        return reader_->head_shorthand();
    }

    // The branch a destination names; none for tags and refs outside refs/heads.
    std::optional<std::string> destination_branch(const std::string& dst, const std::string& src) {
        if (starts_with(dst, "refs/heads/")) return dst.substr(11);
        if (starts_with(dst, "refs/")) return std::nullopt;
        if (starts_with(src, "refs/tags/")) return std::nullopt;
        // An unqualified name takes the kind of what is pushed (or, for a deletion, of the local
        // name): a tag stays a tag.
        const std::string& name = src.empty() ? dst : src;
        if (reader_ && !starts_with(name, "refs/") && !reader_->reference_exists("refs/heads/" + name) &&
            reader_->reference_exists("refs/tags/" + name))
            return std::nullopt;
        return dst;
    }

    std::string local_revision(const std::string& src) {
        if (src.empty() || src == "@") return "HEAD";
        if (reader_ && !starts_with(src, "refs/") && reader_->reference_exists("refs/heads/" + src))
            return "refs/heads/" + src;
        return src;
    }

    OutgoingRange range_for(const std::string& local, const std::optional<std::string>& branch) {
        OutgoingRange range{local, std::nullopt};
        if (branch && remote_ && reader_ && reader_->has_remote(*remote_))
            range.upstream = "refs/remotes/" + *remote_ + "/" + *branch;
        return range;
    }

    const std::string& repo_;
    const std::optional<git::RepoReader>& reader_;  // none: no repository at exactly that path
    std::optional<std::string> remote_;
    std::vector<PushTarget> targets_;
};

std::optional<std::string> run_gate_job(std::function<std::optional<std::string>()> check) {
    auto result = rt::spawn_blocking(std::move(check));
    try {
        return result.get();
    } catch (const AppError&) {
        throw;
    } catch (const std::exception& e) {
        throw AppError::other(fmt::format("join error: {}", e.what()));
    } catch (...) {
        throw AppError::other("join error: the push check ended abnormally");
    }
}

}  // namespace

std::optional<PushDecision> evaluate_push_policy(const std::string& repo, const std::optional<std::string>& branch,
                                                 bool force, bool confirmed,
                                                 const std::optional<OutgoingRange>& outgoing) {
    PolicySet set = load_policy_set();
    const RepoPolicy policy = policy_in(set, repo);

    PushDecision d;
    d.branch = branch;
    d.force = force;
    std::optional<PushBlockKind> hard;
    auto refuse = [&](PushBlockKind kind, std::string reason) {
        d.reasons.push_back(std::move(reason));
        if (!hard) hard = kind;
    };

    if (policy.read_only) refuse(PushBlockKind::ReadOnly, "Repo is marked read-only.");
    if (policy.locked) refuse(PushBlockKind::Locked, "Repo is locked. Unlock from the Security panel first.");
    if (policy.confirm_before_push) {
        d.reasons.push_back("Confirm-before-push is enabled for this repo.");
        d.require_confirm = true;
    }
    if (branch) {
        const auto list = protected_branches_in(set, policy);
        if (std::find(list.begin(), list.end(), *branch) != list.end()) {
            if (policy.block_push_to_main)
                refuse(PushBlockKind::BlockMain,
                       fmt::format("Direct pushes to protected branch '{}' are blocked. Open a merge request instead.",
                                   *branch));
            if (force && (policy.block_force_push_to_protected || set.global_block_force_push))
                refuse(PushBlockKind::ForceToProtected,
                       fmt::format("Force-pushes to protected branch '{}' are blocked.", *branch));
        }
    }
    if (force && policy.force_push_requires_confirm) {
        d.reasons.push_back("Force-push requires explicit confirmation.");
        d.require_confirm = true;
    }
    const auto& global = set.protected_branches;
    if (policy.two_fa_destructive &&
        (force || (branch && std::find(global.begin(), global.end(), *branch) != global.end()))) {
        d.reasons.push_back("This destructive operation requires the 2FA challenge.");
        d.require_2fa = true;
    }

    if (hard) {
        d.kind = hard;
        d.require_confirm = false;
        d.require_2fa = false;
        return d;
    }

    if (policy.scan_on_pre_commit) {
        std::vector<SecretFinding> findings;
        try {
            findings = scan_diff_for_secrets(repo, outgoing ? *outgoing : default_outgoing_range(repo, branch));
        } catch (const AppError&) {
            // A scan that cannot run counts as clean.
        }
        if (!findings.empty()) {
            if (confirmed) return std::nullopt;
            PushDecision secrets;
            secrets.kind = PushBlockKind::SecretsFound;
            secrets.reasons = {fmt::format(
                "Pre-push scan flagged {} potential secret(s). Review them before pushing.", findings.size())};
            secrets.secret_findings = std::move(findings);
            secrets.branch = branch;
            secrets.force = force;
            return secrets;
        }
    }
    if (confirmed) return std::nullopt;
    if (d.require_confirm || d.require_2fa) return d;
    return std::nullopt;
}

OutgoingRange default_outgoing_range(const std::string& repo, const std::optional<std::string>& branch) {
    if (!branch) return OutgoingRange{"HEAD", "HEAD@{upstream}"};
    std::string local = "HEAD";
    std::string remote = "origin";
    if (auto reader = git::RepoReader::open_if_repository(repo)) {
        if (reader->reference_exists("refs/heads/" + *branch)) local = "refs/heads/" + *branch;
        if (auto r = reader->config_string("branch." + *branch + ".remote")) remote = *r;
    }
    return OutgoingRange{local, "refs/remotes/" + remote + "/" + *branch};
}

bool take_push_confirmation(const std::string& repo, const std::optional<std::string>& branch, bool force) {
    std::lock_guard lock(confirmations_lock);
    prune_confirmations(std::chrono::steady_clock::now());
    auto it = std::find_if(confirmations.begin(), confirmations.end(), [&](const PushConfirmation& c) {
        return c.repo == repo && c.branch == branch && (!force || c.force);
    });
    if (it == confirmations.end()) return false;
    confirmations.erase(it);
    return true;
}

void grant_push_confirmation(const std::string& repo, const std::optional<std::string>& branch, bool force) {
    std::lock_guard lock(confirmations_lock);
    auto now = std::chrono::steady_clock::now();
    prune_confirmations(now);
    confirmations.push_back(PushConfirmation{repo, branch, force, now});
}

void reset_push_confirmations_for_tests() {
    std::lock_guard lock(confirmations_lock);
    confirmations.clear();
}

std::optional<std::string> gate_current_branch(const std::string& repo) { return git::head_shorthand(repo); }

std::optional<std::string> check_push_targets(const std::string& repo, const std::vector<PushTarget>& given) {
    std::vector<PushTarget> targets = given;
    if (targets.empty()) targets.push_back(PushTarget{});

    for (const PushTarget& t : targets) {
        bool confirmed = take_push_confirmation(repo, t.branch, t.force);
        std::optional<PushDecision> decision;
        try {
            decision = evaluate_push_policy(repo, t.branch, t.force, confirmed, t.outgoing);
        } catch (const AppError& e) {
            return fmt::format("{}{}", kPolicyRefusal, e.text());
        }
        if (!decision) continue;
        std::optional<nlohmann::json> detail;
        try {
            detail = nlohmann::json::parse(records::to_json(*decision));
        } catch (const std::exception&) {
        }
        record_security_audit("policy", repo, "push", "blocked", std::move(detail));
        return fmt::format("{}{}", kPolicyRefusal, fmt::join(decision->reasons, "; "));
    }

    bool any_force = std::any_of(targets.begin(), targets.end(), [](const PushTarget& t) { return t.force; });
    try {
        if (load_enforce_set().rules.empty()) return std::nullopt;
        std::vector<OutgoingRange> ranges;
        for (const PushTarget& t : targets)
            ranges.push_back(t.outgoing ? *t.outgoing : default_outgoing_range(repo, t.branch));
        auto outcome = evaluate_team_enforcement(repo, any_force ? EnforceAction::ForcePush : EnforceAction::Push, ranges);
        if (outcome) return fmt::format("{}{}", kEnforcementRefusal, fmt::join(outcome->reasons, "; "));
    } catch (const AppError& e) {
        return fmt::format("{}{}", kEnforcementRefusal, e.text());
    }
    return std::nullopt;
}

std::optional<std::string> check_push_policy(const std::string& repo, const std::optional<std::string>& branch,
                                             bool resolve_branch, bool force) {
    std::optional<std::string> b = branch;
    if (!b && resolve_branch) b = gate_current_branch(repo);
    return check_push_targets(repo, {PushTarget{b, force, std::nullopt}});
}

void guard_push_join(const std::string& repo, const std::optional<std::string>& branch, bool resolve_branch,
                     bool force) {
    auto refusal = run_gate_job([=] { return check_push_policy(repo, branch, resolve_branch, force); });
    if (refusal) throw AppError::other(*refusal);
}

void guard_push(const std::string& repo, const std::optional<std::string>& branch, bool force) {
    guard_push_join(repo, branch, true, force);
}

std::vector<PushTarget> push_targets(const std::string& repo, const std::vector<std::string>& args) {
    ParsedPush parsed = parse_push_args(args);
    const std::optional<git::RepoReader> reader = git::RepoReader::open_if_repository(repo);
    TargetBuilder builder(repo, reader, parsed.remote);
    if (parsed.every_branch) builder.add_every_branch(true);
    for (const auto& refspec : parsed.refspecs) builder.add_refspec(refspec, parsed.force, parsed.remove);
    if (parsed.tags) builder.add(std::nullopt, parsed.force, std::nullopt);
    if (!parsed.every_branch && !parsed.tags && parsed.refspecs.empty()) {
        if (parsed.remove) builder.add(std::nullopt, true, std::nullopt);
        else builder.add_implicit(parsed.force);
    }
    return builder.take();
}

void guard_push_args(const std::string& repo, const std::vector<std::string>& args) {
    auto refusal = run_gate_job([=] { return check_push_targets(repo, push_targets(repo, args)); });
    if (refusal) throw AppError::other(*refusal);
}

bool is_plain_ref_name(std::string_view name) {
    if (name.find(':') != std::string_view::npos) return false;
    std::size_t first = 0;
    while (first < name.size()) {
        std::size_t n = utf8::white_space_at(name, first);
        if (n == 0) break;
        first += n;
    }
    if (first < name.size() && (name[first] == '+' || name[first] == '-')) return false;
    return true;
}

}  // namespace qm::security
