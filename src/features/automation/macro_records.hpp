#pragma once
// The result of playing a macro (`workflow_macro_play`): one log line per step and the variables
// the run ended with. Written only, keys in declaration order, an absent optional value as null.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records/fields.hpp"

namespace qm::automation {

struct MacroStepLog {
    std::uint32_t idx = 0;
    std::string name;
    std::string kind;
    bool success = false;
    std::string output;
    std::optional<std::string> error;
};

constexpr auto record_fields(const MacroStepLog*) {
    using namespace records;
    using R = MacroStepLog;
    return record<R>("MacroStepLog", req("idx", &R::idx), req("name", &R::name), req("kind", &R::kind),
                     req("success", &R::success), req("output", &R::output), opt("error", &R::error));
}

struct MacroPlayResult {
    std::string run_id;
    std::string workflow_name;
    std::int64_t started_ts = 0;
    std::int64_t finished_ts = 0;
    bool success = false;
    std::uint32_t steps_ok = 0;
    std::uint32_t steps_failed = 0;
    std::vector<MacroStepLog> log;
    std::map<std::string, nlohmann::json> vars;  // any JSON value per variable
    std::optional<std::string> error;
};

constexpr auto record_fields(const MacroPlayResult*) {
    using namespace records;
    using R = MacroPlayResult;
    return record<R>("MacroPlayResult", req("run_id", &R::run_id), req("workflow_name", &R::workflow_name),
                     req("started_ts", &R::started_ts), req("finished_ts", &R::finished_ts),
                     req("success", &R::success), req("steps_ok", &R::steps_ok),
                     req("steps_failed", &R::steps_failed), req("log", &R::log), req("vars", &R::vars),
                     opt("error", &R::error));
}

}  // namespace qm::automation
