#include "features/workspace/recent_action.hpp"

#include <chrono>
#include <exception>

#include "core/error/app_error.hpp"
#include "core/platform/log.hpp"
#include "core/platform/runtime.hpp"
#include "features/workspace/recent_actions.hpp"

namespace qm::workspace {

std::future<void> record_recent_action_async(const std::string& op, const std::string& repo, const std::string& detail) {
    RecentAction action;
    action.ts = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
    action.op = op;
    action.repo = repo;
    action.detail = detail;
    return rt::spawn_blocking([action = std::move(action)]() noexcept {
        auto& log = log::logger("quillmoor_lib::commands");
        try {
            push_recent_action(action);
        } catch (const AppError& e) {
            log.warn("a recent action was not saved: {}", e.text());
        } catch (const std::exception& e) {
            log.warn("a recent action was not saved: {}", e.what());
        } catch (...) {
            log.warn("a recent action was not saved: {}", "unknown failure");
        }
    });
}

}  // namespace qm::workspace
