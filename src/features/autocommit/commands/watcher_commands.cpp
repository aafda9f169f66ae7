/*
 * Answers the calls that start, stop and inspect a repository's watcher, read its policy, and
 * apply its identity and signing. Most handlers read `repo` from the call and then do the file,
 * state or Git work inside blocking_job; the pattern test and the push cancel answer directly.
 * Starting and stopping change both the saved watch list and the shared runtime, and both write
 * the list first. Identity and signing take their settings from approved_policy, so an unapproved
 * policy writes nothing to Git's configuration.
 */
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

namespace qm::autocommit::commands {
using namespace autocommit;

// The three checks throw before anything is written, so a refused start leaves the watch list and
// the running watchers as they were.
call::Answer autocommit_watcher_start(call::Call& call) {
    const std::string repo = call::Args(call).repo("repo");
    call::blocking_job([repo] {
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
        // Saved before the watcher says it started: what the window shows is already kept.
        update_autocommit_state([&](AutoCommitWatchEntry& s) { set_repo_listed(s.watched, repo, true); });
        start_autocommit_watcher(autocommit_runtime(), repo, loaded.policy.debounce_ms);
    });
    return {};
}

call::Answer autocommit_watcher_stop(call::Call& call) {
    const std::string repo = call::Args(call).repo("repo");
    call::blocking_job([repo] {
        // Comes before the stop: if this update throws, the stop is not reached, and the
        // repository is not left listed with its watcher gone.
        update_autocommit_state([&](AutoCommitWatchEntry& s) { set_repo_listed(s.watched, repo, false); });
        stop_autocommit_watcher(*autocommit_runtime(), repo);
    });
    return {};
}

call::Answer autocommit_watcher_status(call::Call& call) {
    const std::string repo = call::Args(call).repo("repo");
    return call::record_answer(call::blocking_job([repo] {
        AutoCommitWatcherStatus status;
        status.repo = repo;
        {
            auto runtime = autocommit_runtime();
            // Held for the lookup alone. The block ends before the policy is loaded, so reading
            // the file does not keep other users of the watcher map waiting.
            std::lock_guard lock(runtime->watchers_lock);
            status.running = runtime->watchers.contains(repo);
        }
        LoadedPolicy loaded = load_autocommit_policy(repo);
        status.policy = std::move(loaded.policy);
        status.policy_error = std::move(loaded.error);
        // Asks about status.policy because loaded.policy was moved from above and no longer holds
        // the settings.
        status.settings_approved = are_policy_settings_approved(repo, status.policy);
        return status;
    }));
}

call::Answer autocommit_policy_load(call::Call& call) {
    const std::string repo = call::Args(call).repo("repo");
    return call::record_answer(call::blocking_job([repo] {
        // An unreadable policy is still an answer here, with the reason in the second field, where
        // autocommit_watcher_start turns a read error into a refusal.
        LoadedPolicy loaded = autocommit_policy_with_state(repo);
        return PolicyLoadResult{std::move(loaded.policy), std::move(loaded.error)};
    }));
}

call::Answer autocommit_match_rule(call::Call& call) {
    call::Args args(call);
    const auto path = args.path("relPath");
    const auto pattern = args.req<std::string>("pattern");
    return autocommit_glob_match(path, pattern);
}

call::Answer autocommit_push_cancel(call::Call& call) {
    const std::string repo = call::Args(call).repo("repo");
    return cancel_pending_push(*autocommit_runtime(), repo);
}

namespace {

// The policy file's settings, once they were saved on this computer: who commits and who signs
// reach outside the repository, so a file that came with a pull decides neither, by a pass or
// by these commands.
AutoCommitPolicy approved_policy(const std::string& repo) {
    // The copy that is checked is the copy returned, so a file changed between the check and its
    // use cannot slip in other settings.
    AutoCommitPolicy policy = load_autocommit_policy(repo).policy;
    if (!are_policy_settings_approved(repo, policy)) throw AppError::other(kIdentityNotApproved);
    return policy;
}

}  // namespace

call::Answer autocommit_identity_apply(call::Call& call) {
    const std::string repo = call::Args(call).repo("repo");
    try {
        return call::record_answer(call::blocking_job([repo] {
            auto applied = apply_autocommit_identity(repo, approved_policy(repo));
            // Nothing to apply gives the empty record. With only a name set, such as " Ann ", the
            // pair is "Ann" and "", so the email comes back as empty text and not as null.
            if (!applied) return AppliedIdentity{};
            return AppliedIdentity{applied->first, applied->second};
        }));
    } catch (const AppError& e) {
        // Shown as Git's runner put it: the text names what could not be run.
        throw call::CommandFailure(e.text());
    }
}

call::Answer autocommit_signing_apply(call::Call& call) {
    const std::string repo = call::Args(call).repo("repo");
    try {
        return call::blocking_job([repo] { return apply_autocommit_signing(repo, approved_policy(repo)); });
    } catch (const AppError& e) {
        // The refusal thrown by approved_policy leaves this way too. The argument is read outside
        // the try, so an error about `repo` itself is not converted.
        throw call::CommandFailure(e.text());
    }
}

}  // namespace qm::autocommit::commands
