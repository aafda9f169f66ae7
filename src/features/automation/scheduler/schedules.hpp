#pragma once
// The schedules the front end keeps: listing, creating, changing and deleting them, and checking
// a cron expression with its coming firing times. Refusals are AppError Invalid.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"
#include "features/automation/workflow_records.hpp"

namespace qm::automation {

struct CreateScheduleRequest {
    std::string workflow_id;
    std::string cron;  // stored exactly as given
    bool enabled = true;
};

constexpr auto record_fields(const CreateScheduleRequest*) {
    using namespace records;
    using R = CreateScheduleRequest;
    return record<R>("CreateScheduleRequest", req("workflow_id", &R::workflow_id), req("cron", &R::cron),
                     def("enabled", &R::enabled));
}

// Absent (or null) values stay as they are.
struct UpdateScheduleRequest {
    std::string id;
    std::optional<std::string> cron;
    std::optional<bool> enabled;
    std::optional<std::string> workflow_id;
};

constexpr auto record_fields(const UpdateScheduleRequest*) {
    using namespace records;
    using R = UpdateScheduleRequest;
    return record<R>("UpdateScheduleRequest", req("id", &R::id), def("cron", &R::cron), def("enabled", &R::enabled),
                     def("workflow_id", &R::workflow_id));
}

struct CronValidateResult {
    bool valid = false;
    std::optional<std::string> error;  // the reader's text, without a prefix
    std::vector<std::int64_t> next_fires_ms;
    std::vector<std::string> next_fires_human;  // local "%Y-%m-%d %H:%M:%S"
};

constexpr auto record_fields(const CronValidateResult*) {
    using namespace records;
    using R = CronValidateResult;
    return record<R>("CronValidateResult", req("valid", &R::valid), opt("error", &R::error),
                     req("next_fires_ms", &R::next_fires_ms), req("next_fires_human", &R::next_fires_human));
}

std::vector<Schedule> list_schedules();

// Refuses "bad cron: {}" and "workflow {} not found"; the new schedule carries its next firing
// time (also when disabled).
Schedule create_schedule(const CreateScheduleRequest& request, std::int64_t now_ms);

// The store's change of one schedule: the values given, `next_fire_ts` recomputed from the
// stored expression after `now_ms` (none when it does not parse), `last_error` cleared,
// `last_fired_ts` kept. Nothing when no schedule has that id.
std::optional<Schedule> update_schedule(const std::string& id, const std::optional<std::string>& cron,
                                        std::optional<bool> enabled, const std::optional<std::string>& workflow_id,
                                        std::int64_t now_ms);

// Checks in this order: "bad cron: {}", "workflow {} not found", "schedule {} not found".
Schedule update_schedule_checked(const UpdateScheduleRequest& request, std::int64_t now_ms);

// Up to `count` (5 when absent, at least 1, at most 20) firing times after `now_ms`.
CronValidateResult validate_cron(const std::string& cron, std::optional<std::uint64_t> count, std::int64_t now_ms);

}  // namespace qm::automation
