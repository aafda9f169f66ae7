/*
 * Creates, changes and lists stored schedules and previews the fire times of a cron text. The
 * checked entry points validate the cron text and the workflow id before the store is touched, so
 * a rejected request leaves it unchanged. The next fire time is computed from the caller's
 * `now_ms` and stored with the schedule, so it must be recomputed whenever the cron text changes.
 */
#include "features/automation/scheduler/schedules.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "features/automation/scheduler/cron.hpp"
#include "features/automation/store.hpp"

namespace qm::automation {
namespace {

CronExpr checked_cron(const std::string& text) {
    auto expr = parse_cron(text);
    if (!expr) throw AppError::invalid(fmt::format("bad cron: {}", expr.error()));
    return *expr;
}

void require_workflow(const std::string& id) {
    if (!find_workflow_def(id)) throw AppError::invalid(fmt::format("workflow {} not found", id));
}

}  // namespace

std::vector<Schedule> list_schedules() { return automation_store_snapshot().schedules; }

Schedule create_schedule(const CreateScheduleRequest& request, std::int64_t now_ms) {
    const CronExpr expr = checked_cron(request.cron);
    require_workflow(request.workflow_id);
    Schedule schedule;
    schedule.id = new_prefixed_id("sched");
    schedule.workflow_id = request.workflow_id;
    schedule.cron = request.cron;
    schedule.enabled = request.enabled;
    // Computed for a disabled schedule too; empty when nothing is due within the seven days that
    // are searched.
    schedule.next_fire_ts = cron_next_fire(expr, now_ms);
    add_schedule(schedule);
    return schedule;
}

std::optional<Schedule> update_schedule(const std::string& id, const std::optional<std::string>& cron,
                                        std::optional<bool> enabled, const std::optional<std::string>& workflow_id,
                                        std::int64_t now_ms) {
    std::optional<Schedule> changed;
    change_automation_workflows([&](AutomationStore& s) {
        auto it = std::find_if(s.schedules.begin(), s.schedules.end(), [&](const Schedule& x) { return x.id == id; });
        // False reports that nothing was changed; `changed` then stays empty, which
        // update_schedule_checked turns into an error.
        if (it == s.schedules.end()) return false;
        if (cron) it->cron = *cron;
        if (enabled) it->enabled = *enabled;
        if (workflow_id) it->workflow_id = *workflow_id;
        // Parses the text now in the record, which may be the stored one. This function does not
        // reject a bad text: it is kept and the next fire is cleared.
        auto expr = parse_cron(it->cron);
        it->next_fire_ts = expr ? cron_next_fire(*expr, now_ms) : std::nullopt;
        it->last_error.reset();
        changed = *it;
        return true;
    });
    return changed;
}

Schedule update_schedule_checked(const UpdateScheduleRequest& request, std::int64_t now_ms) {
    // Called only for its exception; the parsed result is not needed here.
    if (request.cron) checked_cron(*request.cron);
    if (request.workflow_id) require_workflow(*request.workflow_id);
    auto changed = update_schedule(request.id, request.cron, request.enabled, request.workflow_id, now_ms);
    if (!changed) throw AppError::invalid(fmt::format("schedule {} not found", request.id));
    return *changed;
}

CronValidateResult validate_cron(const std::string& cron, std::optional<std::uint64_t> count, std::int64_t now_ms) {
    // No count means 5, 0 becomes 1 and 100 becomes 20.
    const std::uint64_t wanted = std::clamp<std::uint64_t>(count.value_or(5), 1, 20);
    CronValidateResult result;
    auto expr = parse_cron(cron);
    if (!expr) {
        result.error = expr.error();
        return result;
    }
    result.valid = true;
    std::int64_t from = now_ms;
    while (result.next_fires_ms.size() < wanted) {
        auto next = cron_next_fire(*expr, from);
        // A valid text can end with fewer times than wanted, even none: "0 0 1 * *" finds nothing
        // when the first of the month is over a week away.
        if (!next) break;
        result.next_fires_ms.push_back(*next);
        std::string human = format_local_time(*next, "%Y-%m-%d %H:%M:%S");
        if (!human.empty()) result.next_fires_human.push_back(std::move(human));
        // The search is strictly after its start, so continuing from the last hit cannot return it
        // twice.
        from = *next;
    }
    return result;
}

}  // namespace qm::automation
