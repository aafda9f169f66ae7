#include "features/offline/offline_gate.hpp"

#include <chrono>

#include "features/offline/offline_queue.hpp"
#include "git/status.hpp"
#include "core/platform/uuid.hpp"

namespace qm::offline {
bool queue_if_offline(const std::string& repo_path, const std::string& op, const std::vector<std::string>& args,
                      const std::function<void()>& before_hold) {
    if (!offline::offline_mode_enabled()) return false;
    if (before_hold) before_hold();
    offline::QueuedOp entry;
    entry.id = uuid::new_v4_simple();
    entry.created_ts =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    entry.repo_path = repo_path;
    entry.repo_name = git::last_path_name(repo_path).value_or(repo_path);
    entry.op = op;
    entry.args = args;
    offline::append_queued_op(std::move(entry));
    return true;
}

}  // namespace qm::offline
