/*
 * Holds at most one waiting push per repository and, once a push succeeds, may go on to a pull
 * request. Scheduling puts an entry with a fresh id in the runtime's pending_pushes and spawns a
 * task; the task waits, takes its own entry back out under pushes_lock, and only then pushes. That
 * id decides whether a task whose wait has run out may still push, so the map is read and changed
 * only under the lock. Branches already tried for a pull request are kept in the watch list file
 * and so outlast the process.
 */
#include "features/autocommit/push.hpp"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "core/config/app_config.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/log.hpp"
#include "core/platform/runtime.hpp"
#include "core/platform/utf8.hpp"
#include "core/platform/uuid.hpp"
#include "features/ai/pr/pr_description.hpp"
#include "features/autocommit/events.hpp"
#include "features/autocommit/policy.hpp"
#include "features/autocommit/state.hpp"
#include "features/forge/forge_hosts.hpp"
#include "features/forge/merge_requests.hpp"
#include "features/forge/remote_url.hpp"
#include "features/security/gate/push_gate.hpp"
#include "features/security/gate/push_path.hpp"
#include "features/security/policy_set.hpp"
#include "git/runner.hpp"

namespace qm::autocommit {
namespace {

auto& logger() { return log::logger("quillmoor_lib::autocommit"); }

// The last line of a text, line ends removed; none when it has no line.
std::optional<std::string> last_line(std::string_view text) {
    while (text.ends_with('\n') || text.ends_with('\r')) text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    // For "hint\nrejected\r\n" the loop above leaves "hint\nrejected", the newline is found at 4,
    // and "rejected" is returned.
    std::size_t nl = text.rfind('\n');
    return std::string(nl == std::string_view::npos ? text : text.substr(nl + 1));
}

std::string trimmed(std::string_view text) { return std::string(utf8::trim_white_space(text)); }

// Without a newline, find gives npos and substr keeps the whole text, so an unterminated single
// line works too.
std::string first_line_trimmed(std::string_view text) { return trimmed(text.substr(0, text.find('\n'))); }

// Checks and pushes the current branch, or throws the failure's AppError.
void push_current_branch(const std::string& repo) {
    // Looked up after the delay, not when the push was scheduled: a checkout during the wait
    // changes which branch is pushed.
    std::string branch;
    try {
        branch = current_branch_name(repo);
    } catch (const AppError&) {
    }
    if (branch.empty()) throw AppError::invalid("detached HEAD");
    // A name Git could read as an option or a refspec is never pushed.
    if (!security::is_plain_ref_name(branch))
        throw AppError::invalid("auto-push skipped: " + branch + " is not a plain branch name, push it yourself");

    const std::vector<std::string> protected_branches = security::effective_protected_branches(repo);
    if (std::find(protected_branches.begin(), protected_branches.end(), branch) != protected_branches.end())
        throw AppError::invalid("auto-push skipped: " + branch + " is a protected branch, push it yourself");

    // The push path judges the push with the gate before anything reaches the remote.
    git::GitOutput out = security::gated_push(repo, {"push", "-u", "origin", branch});
    // A non-zero exit arrives here as a value, so it is turned into the AppError that the task
    // reports as "autocommit::push_failed". Only the last line of stderr goes into that text.
    if (out.exit_code != 0)
        throw AppError::other("auto-push failed: " + last_line(out.stderr).value_or("git push failed"));
    logger().info("autocommit push {}: {}", repo, last_line(out.stdout).value_or(""));
}

// Expects the branch to be on the remote already, so it runs after a successful push. The
// conditions before the attempt end it silently: policy off or not approved, no branch name, head
// equal to base, or a branch already recorded.
void open_pull_request(AutoCommitRuntime& runtime, const std::string& repo) {
    AutoCommitPolicy policy = load_autocommit_policy(repo).policy;
    // Read again after the push: a change that arrived meanwhile is used only once saved here.
    if (!policy.auto_open_pr || !are_policy_settings_approved(repo, policy)) return;
    std::string head;
    try {
        head = current_branch_name(repo);
    } catch (const AppError&) {
    }
    if (head.empty()) return;

    std::string default_base = "main";
    try {
        std::string ref = first_line_trimmed(
            git::run_git(repo, {"symbolic-ref", "--quiet", "refs/remotes/origin/HEAD"}).stdout);
        std::size_t slash = ref.rfind('/');
        default_base = slash == std::string::npos ? ref : ref.substr(slash + 1);
    } catch (const AppError&) {
    }
    const std::string base = policy.pr_base_branch ? *policy.pr_base_branch : default_base;
    if (head == base) return;

    // Once per branch: recorded before the attempt, so a failed one is not repeated.
    const std::string key = repo + "::" + head;
    const auto opened = load_autocommit_state().pr_opened;
    if (std::find(opened.begin(), opened.end(), key) != opened.end()) return;
    // For repository "/work/app" and branch "fix" the key is "/work/app::fix". It stays recorded
    // whatever happens below, a missing token included.
    record_pr_opened(key);

    try {
        state::AppConfig config = state::read_config_file();
        const std::string url = trimmed(git::run_git(repo, {"remote", "get-url", "origin"}).stdout);
        auto target = forge::parse_remote_url(url, config.gitlab_hosts);
        // This throw and the one for a missing token only leave the block: the catch at its end
        // drops them, so their texts are neither logged nor sent as events.
        if (!target) throw AppError::other("could not detect forge for auto-open-PR");
        std::optional<std::string> token;
        try {
            token = forge::forge_host_token_get(config, target->host);
        } catch (const AppError&) {
        }
        if (!token) throw AppError::other("no token configured for forge");
        // The subject alone, in UTF-8: no signature check the user's log would show before it.
        const std::string title = trimmed(git::run_git(repo, {"log", "--no-show-signature", "-1", "--pretty=%s"},
                                                       {.config = {{"i18n.logOutputEncoding", "UTF-8"}}})
                                              .stdout);

        // Without a provider chosen for this repository no diff leaves the computer.
        std::string body = fixed_pr_body(head, base);
        if (policy.ai_provider && !policy.ai_provider->empty()) {
            // The body is assigned only once a description has come back, so an AppError here
            // keeps the fixed text and the request is still created. Another kind of exception
            // ends the whole attempt in the outer catch.
            try {
                body = ai::generate_pr_description(runtime.app_handle(), repo, base, head, *policy.ai_provider,
                                                   policy.ai_model, ai::kAutoPrScreenshotHints)
                           .body;
            } catch (const AppError&) {
            }
        }
        forge::MergeRequest created = forge::forge_create_merge_request(*token, head, base, title, body, *target, false);
        (void)emit_autocommit_event(runtime, "autocommit::pr_opened",
                                    call::Json{{"repo", repo},
                                              {"branch", head},
                                              {"target", base},
                                              {"number", created.number},
                                              {"url", created.web_url}});
    } catch (const AppError&) {
        // The push succeeded; a pull request that could not be opened is not reported.
    } catch (const std::exception&) {
    }
}

}  // namespace

std::string fixed_pr_body(const std::string& head, const std::string& base) {
    return fmt::format("Auto-opened by Quillmoor.\n\nBranch: {}\nBase: {}", head, base);
}

void schedule_auto_push(const std::shared_ptr<AutoCommitRuntime>& runtime, const std::string& repo,
                        std::uint32_t delay_ms) {
    (void)cancel_pending_push(*runtime, repo);
    // The signal is shared by the map entry and the task, so waking it through the entry ends the
    // task's wait. The id tells this push from a later one of the same repository.
    PendingPush push{uuid::new_v4(), std::make_shared<timing::WakeSignal>()};
    {
        std::lock_guard lock(runtime->pushes_lock);
        runtime->pending_pushes[repo] = push;
    }
    // Spawned after the entry is stored: with a delay of 0 the task could otherwise look for its
    // entry before it exists, and return as if superseded. The captures are copies, so the task
    // keeps the runtime and the signal alive itself.
    rt::spawn([runtime, repo, push, delay_ms] { autocommit_push_task(runtime, repo, push.id, delay_ms, push.cancel); });
    (void)emit_autocommit_event(*runtime, "autocommit::push_scheduled",
                                call::Json{{"repo", repo}, {"id", push.id}, {"delay_ms", delay_ms}});
}

bool cancel_pending_push(AutoCommitRuntime& runtime, const std::string& repo) {
    std::shared_ptr<timing::WakeSignal> cancel;
    {
        std::lock_guard lock(runtime.pushes_lock);
        auto it = runtime.pending_pushes.find(repo);
        // A task removes its entry before it starts to push, so false also covers a push already
        // under way, which can no longer be cancelled here.
        if (it == runtime.pending_pushes.end()) return false;
        cancel = it->second.cancel;
        runtime.pending_pushes.erase(it);
    }
    // Woken after the lock is released, because the woken task takes the same lock next. The local
    // pointer keeps the signal alive although its entry is gone.
    cancel->wake();
    return true;
}

void autocommit_push_task(const std::shared_ptr<AutoCommitRuntime>& runtime, const std::string& repo,
                          const std::string& id, std::uint32_t delay_ms,
                          const std::shared_ptr<timing::WakeSignal>& cancel) {
    const bool elapsed = runtime->clock->wait_for(std::chrono::milliseconds(delay_ms), cancel);
    {
        std::lock_guard lock(runtime->pushes_lock);
        auto it = runtime->pending_pushes.find(repo);
        // If push A was replaced by push B, A's task finds B's id here, leaves that entry alone
        // and does not push. Finding and erasing under one lock means that either a cancel removes
        // the entry first, or the task claims it and pushes.
        const bool ours = it != runtime->pending_pushes.end() && it->second.id == id;
        if (ours) runtime->pending_pushes.erase(it);
        if (elapsed && !ours) return;  // cancelled meanwhile, or superseded by a newer push
    }
    // The event carries this task's own id, so a listener can tell the replaced push from the new
    // one.
    if (!elapsed) {
        (void)emit_autocommit_event(*runtime, "autocommit::push_canceled", call::Json{{"repo", repo}, {"id", id}});
        return;
    }
    try {
        push_current_branch(repo);
    } catch (const AppError& e) {
        (void)emit_autocommit_event(*runtime, "autocommit::push_failed", call::Json{{"repo", repo}, {"error", e.text()}});
        return;
    }
    (void)emit_autocommit_event(*runtime, "autocommit::pushed", call::Json{{"repo", repo}});
    open_pull_request(*runtime, repo);
}

void record_pr_opened(const std::string& key) {
    // The change may be applied twice, but each time to a freshly loaded copy, so one call adds
    // the key once to the saved list.
    update_autocommit_state([&](AutoCommitWatchEntry& state) {
        state.pr_opened.push_back(key);
        // New keys go to the back, so the oldest are at the front: with 501 entries, 501 - 500 = 1
        // is erased there.
        if (state.pr_opened.size() > kPrOpenedKept)
            state.pr_opened.erase(state.pr_opened.begin(),
                                  state.pr_opened.begin() +
                                      static_cast<std::ptrdiff_t>(state.pr_opened.size() - kPrOpenedKept));
    });
}

}  // namespace qm::autocommit
