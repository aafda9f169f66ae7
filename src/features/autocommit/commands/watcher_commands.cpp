#include "features/autocommit/commands/watcher_commands.hpp"

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "core/error/app_error.hpp"
#include "features/autocommit/identity.hpp"
#include "features/autocommit/pass.hpp"
#include "features/autocommit/policy.hpp"
#include "features/autocommit/push.hpp"
#include "features/autocommit/reply_records.hpp"
#include "features/autocommit/result_records.hpp"
#include "features/autocommit/runtime.hpp"
#include "features/autocommit/stage_rules.hpp"
#include "features/autocommit/state.hpp"
#include "features/autocommit/watchers.hpp"

namespace qm::commands_commit_automation {
using namespace autocommit;

ipc::Answer autocommit_watcher_start(ipc::Call& call) {
    const std::string repo = ipc::Args(call).repo("repo");
    commands::blocking_job([repo] {
        LoadedPolicy loaded = load_autocommit_policy(repo);
        if (loaded.error)
            throw AppError::other(
                "The automatic rules for this repository could not be read. Save them again on the Automate screen.");
        if (!loaded.policy.commit_on_save)
            throw AppError::invalid("Turn on \"Commit when files are saved\" first, then watch this repository.");
        if (loaded.policy.commit_message_provider == "none")
            throw AppError::invalid(
                "Messages are set to \"I write every message\", so nothing would be committed. Pick a fixed or AI "
                "message first.");
        start_autocommit_watcher(autocommit_runtime(), repo, loaded.policy.debounce_ms);
        update_autocommit_state([&](AutoCommitWatchEntry& s) { set_repo_listed(s.watched, repo, true); });
    });
    return {};
}

ipc::Answer autocommit_watcher_stop(ipc::Call& call) {
    const std::string repo = ipc::Args(call).repo("repo");
    commands::blocking_job([repo] {
        stop_autocommit_watcher(*autocommit_runtime(), repo);
        update_autocommit_state([&](AutoCommitWatchEntry& s) { set_repo_listed(s.watched, repo, false); });
    });
    return {};
}

ipc::Answer autocommit_watcher_status(ipc::Call& call) {
    const std::string repo = ipc::Args(call).repo("repo");
    return ipc::record_answer(commands::blocking_job([repo] {
        AutoCommitWatcherStatus status;
        status.repo = repo;
        {
            auto runtime = autocommit_runtime();
            std::lock_guard lock(runtime->watchers_lock);
            status.running = runtime->watchers.contains(repo);
        }
        LoadedPolicy loaded = load_autocommit_policy(repo);
        status.policy = std::move(loaded.policy);
        status.policy_error = std::move(loaded.error);
        status.settings_approved = are_policy_settings_approved(repo, status.policy);
        return status;
    }));
}

ipc::Answer autocommit_policy_load(ipc::Call& call) {
    const std::string repo = ipc::Args(call).repo("repo");
    return ipc::record_answer(commands::blocking_job([repo] {
        LoadedPolicy loaded = autocommit_policy_with_state(repo);
        return PolicyLoadResult{std::move(loaded.policy), std::move(loaded.error)};
    }));
}

ipc::Answer autocommit_match_rule(ipc::Call& call) {
    ipc::Args args(call);
    const auto path = args.path("relPath");
    const auto pattern = args.req<std::string>("pattern");
    return autocommit_glob_match(path, pattern);
}

ipc::Answer autocommit_push_cancel(ipc::Call& call) {
    const std::string repo = ipc::Args(call).repo("repo");
    return cancel_pending_push(*autocommit_runtime(), repo);
}

namespace {

// The policy file's settings, once they were saved on this computer: who commits and who signs
// reach outside the repository, so a file that came with a pull decides neither, by a pass or
// by these commands.
AutoCommitPolicy approved_policy(const std::string& repo) {
    AutoCommitPolicy policy = load_autocommit_policy(repo).policy;
    if (!are_policy_settings_approved(repo, policy)) throw AppError::other(kIdentityNotApproved);
    return policy;
}

}  // namespace

ipc::Answer autocommit_identity_apply(ipc::Call& call) {
    const std::string repo = ipc::Args(call).repo("repo");
    try {
        return ipc::record_answer(commands::blocking_job([repo] {
            auto applied = apply_autocommit_identity(repo, approved_policy(repo));
            if (!applied) return AppliedIdentity{};
            return AppliedIdentity{applied->first, applied->second};
        }));
    } catch (const AppError& e) {
        // Shown as Git's runner put it: the text names what could not be run.
        throw ipc::CommandFailure(e.text());
    }
}

ipc::Answer autocommit_signing_apply(ipc::Call& call) {
    const std::string repo = ipc::Args(call).repo("repo");
    try {
        return commands::blocking_job([repo] { return apply_autocommit_signing(repo, approved_policy(repo)); });
    } catch (const AppError& e) {
        throw ipc::CommandFailure(e.text());
    }
}

}  // namespace qm::commands_commit_automation
