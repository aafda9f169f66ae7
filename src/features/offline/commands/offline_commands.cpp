#include "features/offline/commands/offline_commands.hpp"

#include <array>

#include "core/call/args.hpp"
#include "core/call/record_answer.hpp"
#include "features/offline/offline_queue.hpp"
#include "features/security/audit.hpp"
#include "features/security/gate/push_path.hpp"
#include "git/merge_landing.hpp"
#include "git/runner.hpp"

namespace qm::offline::commands {

call::Answer offline_queue_state(call::Call&) { return call::record_answer(offline::offline_queue_snapshot()); }

call::Answer offline_queue_set_enabled(call::Call& call) {
    bool enabled = call::Args(call).req<bool>("enabled");
    offline::set_offline_mode(enabled);
    security::record_security_audit("perf", std::nullopt, "offline-set-enabled", enabled ? "enabled" : "disabled");
    return enabled;
}

call::Answer offline_queue_drop(call::Call& call) {
    auto id = call::Args(call).req<std::string>("id");
    offline::remove_queued_op(id);
    return call::record_answer(offline::offline_queue_snapshot());
}

call::Answer offline_queue_replay(call::Call&) {
    auto result = offline::replay_offline_queue([](const std::string& repo_path, const std::vector<std::string>& args) {
        // A queued push is judged now, as it stands at replay time: the repository may have
        // been locked, or the commits may hold a secret, since it was queued.
        // A queued pull merges through the work tree's writer, without asking the gate again.
        git::GitOutput run = !args.empty() && args.front() == "push"   ? security::gated_push(repo_path, args, false)
                             : !args.empty() && args.front() == "pull" ? git::pull_like_git(repo_path, args, false)
                                                                       : git::spawn_git(repo_path, args);
        return offline::ReplayRun{std::move(run.stdout), std::move(run.stderr), run.exit_code};
    });
    return call::record_answer(result);
}

}  // namespace qm::offline::commands
