#include "features/workspace/recent_action.hpp"

#include <chrono>
#include <deque>
#include <exception>
#include <mutex>

#include "core/error/app_error.hpp"
#include "core/platform/log.hpp"
#include "core/platform/runtime.hpp"
#include "features/workspace/recent_actions.hpp"

namespace qm::workspace {
namespace {

// The notes stamped and not yet written, in the order they were stamped. The pool runs the jobs
// in no set order, so no job writes its own note: each writes every note waiting, oldest first,
// holding `writing` throughout, and the store takes them in the order the actions finished.
struct Pending {
    std::mutex queue;
    std::deque<RecentAction> notes;
    std::mutex writing;
};

// Never destroyed: a pool job may still be writing while the process exits.
Pending& pending() {
    static Pending* p = new Pending;
    return *p;
}

void save_or_warn(const RecentAction& action) noexcept {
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
}

}  // namespace

std::future<void> record_recent_action_async(const std::string& op, const std::string& repo, const std::string& detail) {
    RecentAction action;
    action.op = op;
    action.repo = repo;
    action.detail = detail;
    Pending& p = pending();
    {
        // Stamped where it is queued, so that the times rise in the order of the list.
        std::lock_guard lock(p.queue);
        action.ts = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
        p.notes.push_back(std::move(action));
    }
    // Once this job ends its note is written: by itself, or by a job before it that held
    // `writing` and found it waiting.
    return rt::spawn_blocking([&p]() noexcept {
        std::lock_guard writing(p.writing);
        for (;;) {
            RecentAction next;
            {
                std::lock_guard lock(p.queue);
                if (p.notes.empty()) return;
                next = std::move(p.notes.front());
                p.notes.pop_front();
            }
            save_or_warn(next);
        }
    });
}

}  // namespace qm::workspace
