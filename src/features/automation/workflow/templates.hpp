#pragma once
// Two short roads to a stored workflow: the six built-in templates (a document with named
// parameters, optionally with a schedule on the template's cron expression) and macros (a named
// list of shell or built-in run steps rendered as a document and tagged "macro"); and playing
// any stored workflow at once. Refusals are AppError Invalid.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/call/call.hpp"
#include "core/records/fields.hpp"
#include "features/automation/workflow/run_result.hpp"
#include "features/automation/workflow_records.hpp"

namespace qm::automation {

struct TemplateParam {
    std::string key;  // the name inside "${" and "}" in the template's document
    std::string label;
    std::string default_;  // key "default": used when the request gives none or an empty one
    std::string help;
};

constexpr auto record_fields(const TemplateParam*) {
    using namespace records;
    using R = TemplateParam;
    return record<R>("TemplateParam", req("key", &R::key), req("label", &R::label), req("default", &R::default_),
                     req("help", &R::help));
}

struct WorkflowTemplate {
    std::string id;
    std::string name;
    std::string category;  // "Release", "Sync", "Quality" or "Maintenance"
    std::string description;
    std::vector<TemplateParam> params;
    std::string yaml;
    std::optional<std::string> default_cron;
};

constexpr auto record_fields(const WorkflowTemplate*) {
    using namespace records;
    using R = WorkflowTemplate;
    return record<R>("WorkflowTemplate", req("id", &R::id), req("name", &R::name), req("category", &R::category),
                     req("description", &R::description), req("params", &R::params), req("yaml", &R::yaml),
                     opt("default_cron", &R::default_cron));
}

struct MaterializeRequest {
    std::string template_id;
    std::map<std::string, std::string> params;
    bool also_schedule = false;
};

constexpr auto record_fields(const MaterializeRequest*) {
    using namespace records;
    using R = MaterializeRequest;
    return record<R>("MaterializeRequest", req("template_id", &R::template_id), req("params", &R::params),
                     def("also_schedule", &R::also_schedule));
}

struct MaterializeResult {
    WorkflowDef workflow;
    std::optional<Schedule> schedule;
};

constexpr auto record_fields(const MaterializeResult*) {
    using namespace records;
    using R = MaterializeResult;
    return record<R>("MaterializeResult", req("workflow", &R::workflow), opt("schedule", &R::schedule));
}

struct MacroStep {
    std::string kind;  // "run": a built-in run step; anything else: a shell step
    std::string label;
    std::string body;  // the run-step name or the shell command line
    std::optional<std::string> cwd;
};

constexpr auto record_fields(const MacroStep*) {
    using namespace records;
    using R = MacroStep;
    return record<R>("MacroStep", req("kind", &R::kind), req("label", &R::label), req("body", &R::body),
                     opt("cwd", &R::cwd));
}

struct SaveMacroRequest {
    std::string name;
    std::optional<std::string> description;
    std::vector<MacroStep> steps;
};

constexpr auto record_fields(const SaveMacroRequest*) {
    using namespace records;
    using R = SaveMacroRequest;
    return record<R>("SaveMacroRequest", req("name", &R::name), opt("description", &R::description),
                     req("steps", &R::steps));
}

// The six templates, in their fixed order.
std::vector<WorkflowTemplate> workflow_templates();

// Fills the template's parameters (a request value that is empty takes the default), checks the
// document, stores the workflow (tags: the category, "template") and, when asked and the
// template has a cron expression, a schedule on it. Refuses "template {} not found", a value with
// a line break, a path value holding $, `, ', " or \, and "template yaml invalid: {}".
MaterializeResult materialize_template(const MaterializeRequest& request, std::int64_t now_ms);

// One YAML scalar: quoted with apostrophes (inner ones doubled) when it holds ":", "'" or a line
// feed, or begins with "&", "*", "-", "[" or "{"; otherwise unchanged.
std::string yaml_scalar(std::string_view text);

std::string macro_to_workflow_yaml(const std::string& name, const std::optional<std::string>& description,
                                   const std::vector<MacroStep>& steps);

// Refuses "macro name is required", "macro must have at least one step" and
// "generated yaml invalid: {}"; stores the workflow tagged "macro".
WorkflowDef save_macro(const SaveMacroRequest& request, std::int64_t now_ms);

// One run of the stored workflow under the trigger "macro"; refuses "workflow {} not found".
WorkflowRunResult play_macro(const std::shared_ptr<call::AppHandle>& app, const std::string& workflow_id,
                             const RunOptions& options = {});

}  // namespace qm::automation
