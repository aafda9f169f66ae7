#include "features/repo/batch/batch_runner.hpp"

#include <atomic>
#include <cctype>
#include <filesystem>
#include <future>
#include <mutex>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/call/frame.hpp"
#include "core/call/repo_path.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/confine.hpp"
#include "core/platform/files.hpp"
#include "core/platform/walk.hpp"
#include "core/platform/runtime.hpp"
#include "core/records/record.hpp"
#include "features/indexer/worker_pool.hpp"
#include "features/security/gate/push_path.hpp"
#include "features/security/policy_set.hpp"
#include "features/security/secrets/secret_scan.hpp"
#include "git/branches.hpp"
#include "git/file_status.hpp"
#include "git/merge_landing.hpp"
#include "git/raw_git.hpp"
#include "git/repo_reads.hpp"
#include "git/staging.hpp"
#include "git/stash.hpp"
#include "git/status.hpp"
#include "git/index_lock.hpp"

namespace qm::repo_batch {
namespace {
namespace fs = std::filesystem;

std::atomic<bool> batch_stop_flag{false};

// Files larger than this are not read by the secret scan before a commit (the folder scan's limit).
constexpr std::uintmax_t kScanFileLimit = 2 * 1024 * 1024;

git::GitOutput made_output(std::string stdout, std::string command) {
    return git::GitOutput{.stdout = std::move(stdout), .stderr = {}, .exit_code = 0, .command = std::move(command)};
}

std::vector<std::string> split_white_space(std::string_view text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        std::size_t start = i;
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        if (i > start) words.emplace_back(text.substr(start, i - start));
    }
    return words;
}

// ---- push ---------------------------------------------------------------------------------------

git::GitOutput run_push(const std::string& path, const BatchPush& push) {
    if (push.only_ahead && git::repo_status_summary(path).ahead == 0)
        return made_output("(skipped: no commits ahead)", "git push");
    std::vector<std::string> args{"push"};
    if (push.force) args.push_back("--force-with-lease");
    return security::gated_push(path, args);
}

// A push that reaches every branch (--all, --mirror) or deletes refs (--delete) replaces or
// removes more than the user can see from the one branch checked out: each branch it writes is
// judged as a force-push, whatever the remote holds.
bool reaches_broadly(const std::vector<std::string>& args) {
    const security::PushArgs p = security::read_push_args(args);
    return std::any_of(p.selecting.begin(), p.selecting.end(), [](const std::string& option) {
        return option == "--all" || option == "--mirror" || option == "--delete";
    });
}

// ---- custom -------------------------------------------------------------------------------------

std::optional<std::string> repo_alias(const std::string& path, const std::string& word) {
    try {
        if (auto reader = git::RepoReader::open_if_repository(path)) return reader->config_string("alias." + word);
    } catch (...) {
    }
    return std::nullopt;
}

git::GitOutput run_custom(const std::string& path, const BatchCustom& custom) {
    if (custom.args.empty()) throw AppError::invalid("no git command was given");
    const std::string& first = custom.args.front();
    if (first.starts_with('-'))
        throw AppError::invalid("start with the git command itself; options before it are not allowed here");
    std::vector<std::string> args = custom.args;
    if (auto alias = repo_alias(path, first)) {
        std::string_view value = *alias;
        while (!value.empty() && std::isspace(static_cast<unsigned char>(value.front()))) value.remove_prefix(1);
        if (value.starts_with('!'))
            throw AppError::invalid(fmt::format("git {} runs a shell command, which is not allowed here", first));
        args = split_white_space(value);
        args.insert(args.end(), custom.args.begin() + 1, custom.args.end());
    }
    // The raw git command's rules decide what may run: its subcommands and its refused options.
    git::check_raw_git_command(args);
    // As the typed command runs them: a merge, a pick, a revert and a rebase through the writer.
    if (args.front() != "push") return git::run_typed_git(path, args);
    return security::gated_push(path, args, true,
                            reaches_broadly(args) ? security::BranchForce::Always : security::BranchForce::AsGitReports);
}

// ---- commit and push ----------------------------------------------------------------------------

// The paths stage_all_changes stages: every unstaged entry, then every untracked one.
std::vector<std::string> paths_to_stage(const std::string& path) {
    git::FileStatusGroups groups = git::repo_file_statuses(path);
    std::vector<std::string> paths;
    for (const auto* group : {&groups.unstaged, &groups.untracked})
        for (const auto& entry : *group)
            if (!entry.path.empty()) paths.push_back(entry.path);
    return paths;
}

// Scans the file at `rel` below the held work tree: opened in one walk from it that follows no
// link on the way or at the file (git stages a link as a link, never what it leads to) and never
// waits on a FIFO, so a folder swapped for a link since it was looked at is never read through.
void scan_file(int root, const std::string& rel, const std::string& label,
               std::vector<security::SecretFinding>& findings) {
    auto opened = confine::open_file_beneath(root, rel);
    if (!opened) return;
    auto read = files::read_open_file(opened->get(), kScanFileLimit);
    if (!read || read->size() > kScanFileLimit) return;
    const std::string& text = *read;
    if (text.find('\0') != std::string::npos) return;  // binary
    auto found = security::scan_text_for_secrets(label, text);
    findings.insert(findings.end(), found.begin(), found.end());
}

// Reads every file about to be staged (an untracked folder: the files in it) with the secret
// scan. Throws when anything is flagged, naming each finding.
void refuse_flagged_files(const std::string& repo, const std::vector<std::string>& paths) {
    std::vector<security::SecretFinding> findings;
    const fs::path root(repo);
    const files::UniqueFd held(::open(repo.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!held.valid()) throw AppError::io_errno(errno);
    static constexpr std::string_view kSkipped[] = {".git"};
    for (const std::string& rel : paths) {
        fs::path full = root / rel;
        std::error_code ec;
        if (fs::is_directory(fs::symlink_status(full, ec))) {
            // Listed without following a link, each file read from the held work tree as above.
            const std::string base = full.string();
            walk::walk_regular_files(base, {.skipped_names = kSkipped}, [&](const walk::Entry& e) {
                const fs::path inside = fs::path(rel) / std::string(walk::relative_path(base, e));
                scan_file(held.get(), inside.lexically_normal().string(), inside.generic_string(), findings);
                return walk::FileStep::go_on;
            });
        } else {
            scan_file(held.get(), rel, rel, findings);
        }
    }
    if (findings.empty()) return;
    std::vector<std::string> named;
    for (const auto& f : findings) named.push_back(fmt::format("{} line {} ({})", f.file, f.line, f.pattern));
    throw AppError::other(fmt::format("commit blocked: the secret scan flagged {}; nothing was staged",
                                      fmt::join(named, ", ")));
}

git::GitOutput run_commit_push(const std::string& path, const BatchCommitPush& commit) {
    security::CommitPolicyCheck policy = security::check_commit_policy(path);
    if (!policy.allowed)
        throw AppError::other(fmt::format("commit blocked by security policy: {}", fmt::join(policy.reasons, "; ")));

    std::vector<std::string> paths = paths_to_stage(path);
    refuse_flagged_files(path, paths);
    if (!paths.empty()) git::stage_paths(path, paths);

    const git::DirtyCounts dirty = git::repo_status_summary(path).dirty;
    if (dirty.staged == 0 && dirty.unstaged == 0 && dirty.untracked == 0)
        return made_output("(nothing to commit)", "git commit");

    git::GitOutput committed = git::run_git_on_index(path, {"commit", "-m", commit.message});
    if (committed.exit_code != 0) return committed;

    git::GitOutput pushed = security::gated_push(path, {"push"});
    std::string out = committed.stdout;
    while (!out.empty() && std::isspace(static_cast<unsigned char>(out.back()))) out.pop_back();
    pushed.stdout = out + "\n" + pushed.stdout;
    pushed.command = "git commit -m \"...\" && git push";
    return pushed;
}

// ---- the rest -----------------------------------------------------------------------------------

git::GitOutput run_switch(const std::string& path, const BatchSwitchBranch& sw) {
    git::CheckoutResult r = git::checkout_branch(path, sw.branch, sw.create_if_missing);
    std::string out = fmt::format("Switched to {}", r.branch);
    if (r.tracking) out += fmt::format(", made from {} and following it", *r.tracking);
    if (r.stashed)
        out += fmt::format(". Your edits here blocked the switch, so they were set aside in the stash list as: {}",
                           *r.stashed);
    return made_output(std::move(out), "git switch " + r.branch);
}

// One repository's operation as the batch waits for it. The worker-pool permit is taken on the
// operation's job and kept here, so that a batch giving up on the operation gives the permit
// back at once, while git may go on in the background.
struct Attempt {
    std::mutex lock;
    bool given_up = false;
    std::optional<indexer::WorkerPermit> permit;

    void give_up() {
        std::lock_guard guard(lock);
        given_up = true;
        permit.reset();
    }
};

// Gives the permit back when the operation ends, however it ends.
struct AttemptEnd {
    Attempt& attempt;
    ~AttemptEnd() {
        std::lock_guard guard(attempt.lock);
        attempt.permit.reset();
    }
};

BatchProgress progress(std::string_view label, const std::string& path, std::string stage) {
    return BatchProgress{.op = std::string(label),
                         .path = path,
                         .name = git::repo_display_name(path),
                         .stage = std::move(stage)};
}

void send(const BatchEmit& emit, const BatchProgress& p) {
    try {
        emit("batch::progress", records::to_json(p));
    } catch (...) {
        // A failed send does not stop the batch.
    }
}

}  // namespace

std::string_view batch_op_label(const BatchOp& op) {
    static constexpr std::string_view labels[] = {"fetch", "pull",      "push",          "commit+push",
                                                  "stash", "stash-pop", "switch-branch", "custom"};
    return labels[op.index()];
}

void stage_all_changes(const std::string& path) {
    std::vector<std::string> paths = paths_to_stage(path);
    if (!paths.empty()) git::stage_paths(path, paths);
}

git::GitOutput run_batch_op(const std::string& path, const BatchOp& op) {
    // The operating system would read only the part before it: another folder.
    if (call::has_nul(path)) throw AppError::invalid("a path cannot contain a NUL character");
    struct Visitor {
        const std::string& path;
        git::GitOutput operator()(const BatchFetch&) const { return git::run_git(path, {"fetch", "--all", "--prune"}); }
        git::GitOutput operator()(const BatchPull& pull) const {
            std::vector<std::string> args{"pull"};
            if (pull.rebase) args.push_back("--rebase");
            else if (pull.ff_only) args.push_back("--ff-only");
            return git::pull_like_git(path, args);
        }
        git::GitOutput operator()(const BatchPush& push) const { return run_push(path, push); }
        git::GitOutput operator()(const BatchCommitPush& commit) const { return run_commit_push(path, commit); }
        git::GitOutput operator()(const BatchStashPush& stash) const {
            git::auto_stash(path, std::nullopt, stash.include_untracked);
            return made_output("stashed", "git stash push");
        }
        git::GitOutput operator()(const BatchStashPop&) const {
            git::stash_pop(path, 0);
            return made_output("popped", "git stash pop");
        }
        git::GitOutput operator()(const BatchSwitchBranch& sw) const { return run_switch(path, sw); }
        git::GitOutput operator()(const BatchCustom& custom) const { return run_custom(path, custom); }
    };
    return std::visit(Visitor{path}, op);
}

void request_batch_stop() { batch_stop_flag.store(true); }

void run_batch(const BatchOp& op, const std::vector<std::string>& paths, const BatchEmit& emit,
               std::chrono::milliseconds time_limit) {
    const std::string label(batch_op_label(op));
    batch_stop_flag.store(false);

    // One repository whose turn has come: the time limit starts with its "start" event and
    // counts the wait for a worker-pool permit as well as the operation.
    auto run_turn = [&](const std::string& path) {
        if (batch_stop_flag.load()) {
            send(emit, progress(label, path, "skipped"));
            return;
        }
        send(emit, progress(label, path, "start"));
        // The operation runs on a job of its own so that the batch can give up waiting for it;
        // the job owns copies of what it reads.
        auto attempt = std::make_shared<Attempt>();
        std::future<git::GitOutput> job = rt::spawn_blocking([attempt, path, op]() -> git::GitOutput {
            indexer::WorkerPermit permit = indexer::worker_pool_acquire();
            {
                std::lock_guard lock(attempt->lock);
                // Given up while waiting for the permit: the operation must not start late.
                if (attempt->given_up) return {};
                attempt->permit.emplace(std::move(permit));
            }
            AttemptEnd end{*attempt};
            return run_batch_op(path, op);
        });
        BatchProgress end = progress(label, path, "error");
        if (job.wait_for(time_limit) != std::future_status::ready) {
            attempt->give_up();
            end.error = std::string(kBatchTimeoutText);
        } else {
            try {
                git::GitOutput out = job.get();
                end.stage = "done";
                end.stdout = strip_url_credentials(out.stdout);
                end.stderr = strip_url_credentials(out.stderr);
                end.exit_code = out.exit_code;
            } catch (...) {
                try {
                    call::rethrow_job_failure(std::current_exception());
                } catch (const AppError& e) {
                    end.error = strip_url_credentials(e.text());
                }
            }
        }
        send(emit, end);
    };

    // The batch's own turns: as many repositories at once as the pool's maximum when the batch
    // starts, taking their turns in list order. Each running operation holds a pool permit in
    // addition, which it shares with the rest of the program.
    if (!paths.empty()) {
        const std::size_t turns = std::min<std::uint64_t>(std::max<std::uint64_t>(indexer::worker_pool_max(), 1), paths.size());
        std::atomic<std::size_t> next{0};
        auto take_turns = [&] {
            for (std::size_t i; (i = next.fetch_add(1)) < paths.size();) {
                try {
                    run_turn(paths[i]);
                } catch (...) {
                    // Only a failure to start the job gets here; the other repositories go on.
                    BatchProgress failed = progress(label, paths[i], "error");
                    failed.error = "the batch could not start this repository";
                    send(emit, failed);
                }
            }
        };
        std::vector<std::future<void>> helpers;
        try {
            for (std::size_t h = 1; h < turns; ++h) helpers.push_back(rt::spawn_blocking(take_turns));
        } catch (...) {
            // No thread for another helper: the ones started and this thread share the work.
        }
        take_turns();
        for (auto& helper : helpers) helper.wait();
    }
    try {
        emit("batch::done", nlohmann::json(label).dump());
    } catch (...) {
    }
}

}  // namespace qm::repo_batch
