#pragma once
// The light check of a workflow text before it is saved (how many steps, whether it uses
// conditions, loops, variables or secrets), and the pipeline templates offered when the store
// holds none. The program stores these texts; it does not run them.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records/fields.hpp"
#include "features/toolbox/automation_records.hpp"

namespace qm::toolbox {

struct WorkflowValidation {
    bool ok = true;
    std::uint32_t step_count = 0;
    bool has_conditions = false;
    bool has_loops = false;
    bool has_variables = false;
    bool uses_secrets = false;
    std::vector<std::string> errors;

    bool operator==(const WorkflowValidation&) const = default;
};

constexpr auto record_fields(const WorkflowValidation*) {
    using namespace records;
    return record<WorkflowValidation>(
        "WorkflowValidation", req("ok", &WorkflowValidation::ok), req("step_count", &WorkflowValidation::step_count),
        req("has_conditions", &WorkflowValidation::has_conditions), req("has_loops", &WorkflowValidation::has_loops),
        req("has_variables", &WorkflowValidation::has_variables), req("uses_secrets", &WorkflowValidation::uses_secrets),
        req("errors", &WorkflowValidation::errors));
}

// A text that begins with "{" or "[" (after white space) as strict JSON; any other text line by
// line: "key: value" sets a text, "key:" opens a list that the following "- item" lines fill.
// Indentation carries no meaning and line mode never fails. The error is the JSON reader's
// message with its position.
std::expected<nlohmann::json, std::string> parse_simple_yaml(std::string_view text);

// What the text holds; never fails (a JSON text that does not parse is answered with ok false
// and its one error).
WorkflowValidation automation_workflow_validate(std::string_view yaml);

// The three built-in templates, offered while the store holds no template of its own.
const std::vector<AutomationWorkflowTemplate>& builtin_pipeline_templates();

}  // namespace qm::toolbox
