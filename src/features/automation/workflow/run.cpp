/*
 * Parses a workflow document, runs its steps over one RunState and turns the outcome into a result
 * and a stored record. The state carries the variables, the log and the secret values met on the
 * way; the step code fills it, and run_workflow_yaml reads it once the steps have ended. The order
 * at the end matters: the variables are copied into the result, the result is masked, and the
 * record is built from the masked result. The text cutting and the step logging defined here are
 * used by the step code too.
 */
#include "features/automation/workflow/run.hpp"

#include <chrono>

#include <fmt/format.h>

#include "core/platform/log.hpp"
#include "core/platform/time_text.hpp"
#include "core/platform/utf8.hpp"
#include "features/ai/redaction.hpp"
#include "features/automation/store.hpp"
#include "features/automation/workflow/document.hpp"
#include "features/automation/workflow/secrets.hpp"
#include "features/automation/workflow/steps.hpp"

namespace qm::automation {
namespace {

using Json = nlohmann::json;

std::int64_t nanos_of_second() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    // Before the epoch the remainder below would be negative and put an extra minus sign into the
    // run id.
    if (since.count() < 0) return 0;
    return std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() % 1'000'000'000;
}

// Recurses because a variable can be a list or an object with texts at any depth; numbers,
// booleans and null come back as they are.
Json masked(const Json& value, const std::vector<std::string>& secrets) {
    if (value.is_string()) return Json(mask_secret_values(value.get<std::string>(), secrets));
    if (value.is_array()) {
        Json out = Json::array();
        for (const auto& item : value) out.push_back(masked(item, secrets));
        return out;
    }
    if (value.is_object()) {
        Json out = Json::object();
        for (auto it = value.begin(); it != value.end(); ++it) out[it.key()] = masked(it.value(), secrets);
        return out;
    }
    return value;
}

// Nothing the run reports, to the window or to the store, shows a secret it used.
void mask_result(WorkflowRunResult& result, const std::vector<std::string>& secrets) {
    // Without a used secret the passes below would change nothing, so the copying of each variable
    // is spared.
    if (secrets.empty()) return;
    for (auto& entry : result.log) {
        entry.output = mask_secret_values(std::move(entry.output), secrets);
        if (entry.error) entry.error = mask_secret_values(std::move(*entry.error), secrets);
    }
    for (auto& [name, value] : result.vars) value = masked(value, secrets);
    if (result.error) result.error = mask_secret_values(std::move(*result.error), secrets);
}

// A failed save ends here as a warning: the steps have already had their effects, and an exception
// would cost the caller the result.
void append_record(const RunRecord& record) {
    try {
        append_run_record(record);
    } catch (const std::exception& e) {
        log::logger("quillmoor_lib::automation").warn("workflow run not recorded: {}", e.what());
    }
}

}  // namespace

std::string truncate_chars(std::string_view text, std::size_t limit) {
    std::size_t count = 0, i = 0;
    while (i < text.size()) {
        // Tested before the next character is taken, so a text of exactly `limit` characters
        // leaves the loop uncut. With limit 2, "abc" gives "ab" and the marker, while "ab" stays
        // "ab".
        if (count == limit) return std::string(text.substr(0, i)) + "\n[... truncated]";
        const std::size_t len = utf8::sequence_length(reinterpret_cast<const unsigned char*>(text.data()) + i,
                                                      text.size() - i);
        // A length of 0 must still move on by one byte, or the loop would never end.
        i += len == 0 ? 1 : len;
        ++count;
    }
    return std::string(text);
}

// Also called for a skipped `if` and for the head of a loop, so steps_ok counts log entries, not
// just actions.
void record_step_result(WorkflowRunResult& result, std::uint32_t& counter, const std::string& name,
                        const std::string& kind, bool success, std::string_view output,
                        const std::optional<std::string>& error) {
    ++counter;
    (success ? result.steps_ok : result.steps_failed) += 1;
    result.log.push_back({counter, name, kind, success, truncate_chars(output, 8192),
                          error ? std::optional(truncate_chars(*error, 4096)) : std::nullopt});
}

std::optional<std::string> stored_error_text(const std::optional<std::string>& error) {
    if (!error) return std::nullopt;
    // Redaction comes before the cut: a secret lying across character 4096 would otherwise be left
    // as a fragment that may no longer look like one.
    return truncate_chars(ai::redact_secrets(*error).first, 4096);
}

RunRecord run_record_from_result(const WorkflowRunResult& result, const std::string& workflow_id,
                                 const std::string& workflow_name, const std::string& trigger) {
    RunRecord record;
    record.id = result.run_id;
    record.workflow_id = workflow_id;
    record.workflow_name = workflow_name;
    record.started_ts = result.started_ts;
    record.finished_ts = result.finished_ts;
    record.trigger = trigger;
    record.success = result.success;
    // Each log entry raises exactly one of the two counters, so 3 succeeded and 1 failed give 4,
    // the length of the log.
    record.step_count = result.steps_ok + result.steps_failed;
    record.steps_ok = result.steps_ok;
    record.steps_failed = result.steps_failed;
    record.error = stored_error_text(result.error);
    return record;
}

WorkflowRunResult run_workflow_yaml(const std::shared_ptr<call::AppHandle>& app, const std::string& workflow_id,
                                    std::string_view yaml, const std::string& trigger, const WorkflowVars& payload,
                                    const RunOptions& options) {
    RunState state;
    state.app = app;
    state.options = options;
    WorkflowRunResult& result = state.result;
    result.started_ts = time_text::unix_now_ms();
    result.run_id = fmt::format("run-{}-{}", result.started_ts, nanos_of_second());

    auto workflow = parse_workflow_yaml(yaml);
    if (!workflow) {
        // `success` keeps its default of false here, and no step has run, so there is nothing to
        // mask.
        result.error = fmt::format("parse error: {}", workflow.error());
        result.finished_ts = time_text::unix_now_ms();
        append_record(run_record_from_result(result, workflow_id, "(unparsed)", trigger));
        return result;
    }
    result.workflow_name = workflow->name;
    state.vars = workflow->vars;
    for (const auto& [name, value] : payload) state.vars[name] = value;

    if (auto stop = run_control_step(workflow->steps, state)) {
        result.error = std::move(*stop);
        result.success = false;
    } else {
        // Reaching the end is not enough: a step that failed with continue_on_error set leaves
        // steps_failed at 1, so the run is unsuccessful although `error` stays empty.
        result.success = result.steps_failed == 0;
    }
    result.finished_ts = time_text::unix_now_ms();
    result.vars = state.vars;
    // The secret values are known only after the steps have run, and the result must be masked
    // before it is recorded or returned.
    mask_result(result, state.secret_values);
    append_record(run_record_from_result(result, workflow_id, result.workflow_name, trigger));
    return result;
}

}  // namespace qm::automation
