/*
 * Runs the Git commands behind repacking, sparse checkout and the measured fetches, and shapes
 * their output into records. Arguments are built and checked first, the repository folder is
 * checked before Git starts, and Git itself is started through run_repo_git. A failed
 * sparse-checkout command throws, while a failed repack or fetch is answered with its exit code
 * and error output. Sparse-checkout changes end by reading the state back from disk.
 */
#include "features/advanced/maintenance/maintenance_runs.hpp"

#include <chrono>

#include <nlohmann/json.hpp>

#include "core/error/app_error.hpp"
#include "core/platform/files.hpp"
#include "core/platform/utf8.hpp"
#include "features/advanced/bandwidth.hpp"
#include "features/advanced/maintenance/preferences.hpp"
#include "features/advanced/maintenance/repo_git.hpp"
#include "features/advanced/maintenance/storage.hpp"
#include "features/security/audit.hpp"
#include "git/history_samples.hpp"

namespace qm::advanced {
namespace {

using Clock = std::chrono::steady_clock;

// Needs the steady clock, as a change of the system time during a run would distort the duration.
std::int64_t elapsed_ms(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Gives "/w/app/.git" for both "/w/app" and "/w/app/".
std::string git_dir_of(const std::string& repo) { return repo + (repo.ends_with('/') ? ".git" : "/.git"); }

// Git reads a leading "-" as an option, whatever the value was meant to be.
void refuse_option_like(std::string_view what, std::string_view value) {
    // Looks at the first character alone: "--all" is refused, "feature-x" and an empty value pass.
    // A caller that trims must do so beforehand, or " -x" would pass here and become "-x" later.
    if (value.starts_with('-')) throw AppError::invalid(fmt::format("{} may not begin with \"-\"", what));
}

// A sparse-checkout subcommand; Git's error output in `failure` when it does not end with 0.
void run_sparse(const std::string& repo, const std::vector<std::string>& args, std::string_view failure) {
    require_git_folder(repo);
    git::GitOutput out = run_repo_git(repo, args);
    // An exit code that is absent also differs from 0, so a Git that did not exit normally throws
    // too.
    if (out.exit_code != 0) throw AppError::other(fmt::format("{}{}", failure, out.stderr));
}

// One measured fetch: git runs (through the offline gate), the transfer goes to the bandwidth
// history (a failed save of it is ignored), the run is answered as it went.
GitRunResult measured_fetch(const std::string& repo, std::vector<std::string> args, const std::string& label) {
    const auto start = Clock::now();
    git::GitOutput out = run_repo_git(repo, args);
    const std::int64_t duration = elapsed_ms(start);
    try {
        // Has to read the output before it is moved into the result below. The duration was taken
        // earlier, so saving the history does not lengthen it.
        advanced::parse_transfer_stats(repo, label, out, duration);
    } catch (const AppError&) {
    }
    // The runner asks Git for its progress, or Git would print no sizes into a pipe.
    args.insert(args.begin() + 1, "--progress");
    // The args now show the inserted flag: "fetch origin --prune" is reported as "fetch --progress
    // origin --prune". The insertion needs at least the subcommand in the list.
    return GitRunResult{.repo = repo,
                        .args = std::move(args),
                        .exit_code = out.exit_code,
                        .stdout = std::move(out.stdout),
                        .stderr = std::move(out.stderr),
                        .duration_ms = duration};
}

// "origin" replaces an absent remote only; an empty string is kept as given.
std::string remote_or_origin(const std::optional<std::string>& remote) {
    std::string name = remote.value_or("origin");
    refuse_option_like("remote", name);
    return name;
}

}  // namespace

RepackResult repo_repack(const std::string& repo, bool aggressive) {
    // Started before the folder check, so duration_ms covers both size walks and the audit entry
    // as well as Git's own run.
    const auto start = Clock::now();
    require_git_folder(repo);
    const std::string git_dir = git_dir_of(repo);
    const std::uint64_t before = dir_total_bytes(git_dir);
    // The aggressive form also deletes unreachable objects at once, without Git's usual grace
    // period. The --auto form does nothing while the repository is below Git's thresholds, so
    // equal sizes before and after are a normal result.
    const std::vector<std::string> args =
        aggressive ? std::vector<std::string>{"gc", "--aggressive", "--prune=now"} : std::vector<std::string>{"gc", "--auto"};
    git::GitOutput out = run_repo_git(repo, args);
    const std::uint64_t after = dir_total_bytes(git_dir);
    security::record_security_audit("perf", repo, "repo-pack", out.exit_code == 0 ? "ok" : "failed",
                                    nlohmann::ordered_json{{"before", before}, {"after", after}, {"aggressive", aggressive}});
    return RepackResult{.repo = repo,
                        .exit_code = out.exit_code,
                        .stdout = std::move(out.stdout),
                        .stderr = std::move(out.stderr),
                        .duration_ms = elapsed_ms(start),
                        .size_before = before,
                        .size_after = after};
}

SparseCheckoutReply read_sparse_status(const std::string& repo) {
    SparseCheckoutReply status{.repo = repo};
    status.enabled = git_config_effective_get(repo, "core.sparseCheckout") == "true";
    // Each work tree has patterns of its own, in its own Git folder (a linked work tree's ".git"
    // is a file that names that folder).
    std::string git_dir;
    try {
        git_dir = git::git_folder(repo);
    } catch (const AppError&) {
        // The enabled flag read above is still answered, with no patterns.
        return status;
    }
    // No separator is added, so this relies on git_folder returning a path that ends in a slash.
    auto text = files::read_file(git_dir + "info/sparse-checkout");
    if (!text || !utf8::is_valid(*text)) return status;
    std::string_view rest = *text;
    while (!rest.empty()) {
        // A last line without a newline is still read: end is then npos, substr takes the
        // remainder and rest becomes empty, which ends the loop. "docs/\n\n# x\nsrc" yields
        // "docs/" and "src".
        const std::size_t end = rest.find('\n');
        std::string_view line = utf8::trim_white_space(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        status.patterns.emplace_back(line);
    }
    return status;
}

SparseCheckoutReply sparse_checkout_enable(const std::string& repo, bool cone_mode) {
    run_sparse(repo, {"sparse-checkout", "init", cone_mode ? "--cone" : "--no-cone"}, "sparse-checkout init failed: ");
    security::record_security_audit("perf", repo, "sparse-enable", "ok", nlohmann::ordered_json{{"cone_mode", cone_mode}});
    return read_sparse_status(repo);
}

SparseCheckoutReply sparse_checkout_set_patterns(const std::string& repo, const std::vector<std::string>& patterns) {
    std::vector<std::string> args = {"sparse-checkout", "set"};
    // All patterns are checked before Git runs, so one refused pattern leaves the repository's
    // sparse checkout unchanged. The list " src ", "", "docs" becomes "sparse-checkout set src
    // docs".
    for (const std::string& given : patterns) {
        std::string_view pattern = utf8::trim_white_space(given);
        if (pattern.empty()) continue;
        refuse_option_like("a sparse-checkout pattern", pattern);
        args.emplace_back(pattern);
    }
    run_sparse(repo, args, "sparse-checkout set failed: ");
    security::record_security_audit("perf", repo, "sparse-set-patterns", "ok",
                                    nlohmann::ordered_json{{"count", patterns.size()}});
    return read_sparse_status(repo);
}

SparseCheckoutReply sparse_checkout_disable(const std::string& repo) {
    // Git keeps the patterns file when it disables sparse checkout, so the reply can list patterns
    // while enabled is false.
    run_sparse(repo, {"sparse-checkout", "disable"}, "sparse-checkout disable failed: ");
    return read_sparse_status(repo);
}

GitRunResult shallow_fetch_run(const std::string& repo, const std::optional<std::string>& remote) {
    const ShallowFetchPref pref = shallow_fetch_load();
    if (!pref.enabled) throw AppError::invalid("shallow-fetch default is disabled; toggle it on first");
    std::string name = remote_or_origin(remote);
    require_git_folder(repo);
    // Git rejects a depth of 0, which is also the default of an unset preference, so 0 fetches one
    // commit deep; a stored 5 gives "--depth=5".
    const std::uint32_t depth = pref.depth == 0 ? 1 : pref.depth;
    return measured_fetch(repo, {"fetch", std::move(name), fmt::format("--depth={}", depth), "--prune"}, "fetch-shallow");
}

GitRunResult incremental_fetch(const std::string& repo, const std::optional<std::string>& remote,
                               const std::optional<std::string>& refspec_filter) {
    std::vector<std::string> args = {"fetch", remote_or_origin(remote)};
    if (refspec_filter) {
        // A blank filter adds nothing, leaving the remote's configured refspecs in force. A given
        // one must follow the remote, because Git takes the first plain argument as the
        // repository.
        std::string_view refspec = utf8::trim_white_space(*refspec_filter);
        refuse_option_like("refspecFilter", refspec);
        if (!refspec.empty()) args.emplace_back(refspec);
    }
    args.emplace_back("--prune");
    require_git_folder(repo);
    return measured_fetch(repo, std::move(args), "fetch");
}

}  // namespace qm::advanced
