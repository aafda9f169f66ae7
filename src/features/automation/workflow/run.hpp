#pragma once
// The one runner of workflow documents: schedule and watcher firings, macro play and the
// smart-workflow triggers all run a workflow through run_workflow_yaml. A run never fails as a
// call: every failure, a document that does not parse included, is inside the result, and every
// run leaves one RunRecord at the front of the store's run log.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/call/call.hpp"
#include "features/automation/workflow/interpolate.hpp"
#include "features/automation/workflow/run_result.hpp"
#include "features/automation/workflow_records.hpp"

namespace qm::automation {

// Runs the document: variables start as its `vars` with the payload's entries over them, the
// steps run in order, the result is returned and its RunRecord appended (a failed save is
// ignored). `app` is handed to the steps (the event wait passes only with one). Blocks until the
// run ends; call it from a task of its own.
WorkflowRunResult run_workflow_yaml(const std::shared_ptr<call::AppHandle>& app, const std::string& workflow_id,
                                    std::string_view yaml, const std::string& trigger, const WorkflowVars& payload,
                                    const RunOptions& options = {});

// The record a finished run leaves in the store.
RunRecord run_record_from_result(const WorkflowRunResult& result, const std::string& workflow_id,
                                 const std::string& workflow_name, const std::string& trigger);

// A run's error as the store keeps it (run log, schedules, watchers): secret-looking texts
// redacted, at most 4096 characters.
std::optional<std::string> stored_error_text(const std::optional<std::string>& error);

}  // namespace qm::automation
