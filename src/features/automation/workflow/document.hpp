#pragma once
// The workflow document: a small indentation-based subset of YAML read by a reader of our own
// into a JSON value, then checked against the records below (defaults filled, the first
// mismatch reported). No anchors, tags, YAML-style flow mappings, multiple documents or escape
// sequences; "[" or "{" after a key starts strict inline JSON.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records/fields.hpp"

namespace qm::automation {

// One entry of `on`: read and checked, not acted on.
struct TriggerSpec {
    std::optional<std::string> cron;
    std::optional<std::string> git_event;
    std::optional<std::string> watch;
};

constexpr auto record_fields(const TriggerSpec*) {
    using namespace records;
    using R = TriggerSpec;
    return record<R>("TriggerSpec", def("cron", &R::cron), def("git_event", &R::git_event), def("watch", &R::watch));
}

struct HttpStep {
    std::string url;
    std::string method = "GET";
    std::map<std::string, std::string> headers;
    std::optional<nlohmann::json> body;  // any value; null is none
};

constexpr auto record_fields(const HttpStep*) {
    using namespace records;
    using R = HttpStep;
    return record<R>("HttpStep", req("url", &R::url), def("method", &R::method), def("headers", &R::headers),
                     def("body", &R::body));
}

struct AiStep {
    std::string feature = "automation";
    std::string provider = "openai";
    std::optional<std::string> model;
    std::string prompt;
    std::optional<std::string> system;
    std::optional<std::string> repo;
};

constexpr auto record_fields(const AiStep*) {
    using namespace records;
    using R = AiStep;
    return record<R>("AiStep", def("feature", &R::feature), def("provider", &R::provider), def("model", &R::model),
                     req("prompt", &R::prompt), def("system", &R::system), def("repo", &R::repo));
}

// One step. Every key is optional; what the step does is decided when it runs.
struct Step {
    std::optional<std::string> name;
    std::optional<std::string> if_;  // key "if"
    std::optional<std::string> loop;
    std::optional<std::string> as;
    std::vector<Step> steps;
    std::optional<std::string> shell;
    std::optional<std::string> cwd;
    std::map<std::string, std::string> env;
    std::optional<std::string> run;
    std::map<std::string, nlohmann::json> with;
    std::optional<HttpStep> http;
    std::optional<std::uint64_t> sleep;  // seconds
    std::optional<std::string> wait_for_event;
    std::optional<AiStep> ai;
    std::optional<std::string> set;
    bool continue_on_error = false;
};

constexpr auto record_fields(const Step*) {
    using namespace records;
    using R = Step;
    return record<R>("Step", def("name", &R::name), def("if", &R::if_), def("loop", &R::loop), def("as", &R::as),
                     def("steps", &R::steps), def("shell", &R::shell), def("cwd", &R::cwd), def("env", &R::env),
                     def("run", &R::run), def("with", &R::with), def("http", &R::http), def("sleep", &R::sleep),
                     def("wait_for_event", &R::wait_for_event), def("ai", &R::ai), def("set", &R::set),
                     def("continue_on_error", &R::continue_on_error));
}

struct Workflow {
    std::string name;
    std::optional<std::string> description;
    std::map<std::string, nlohmann::json> vars;
    std::vector<TriggerSpec> on;
    std::vector<Step> steps;
};

constexpr auto record_fields(const Workflow*) {
    using namespace records;
    using R = Workflow;
    return record<R>("Workflow", req("name", &R::name), def("description", &R::description), def("vars", &R::vars),
                     def("on", &R::on), def("steps", &R::steps));
}

// The document as a Workflow, or one error text (the reader's, the record reader's, or
// "workflow.name is required" for a blank name).
std::expected<Workflow, std::string> parse_workflow_yaml(std::string_view text);

// The YAML-subset reader alone: one block at indentation 0 as a JSON value (null for a document
// without content), or the reader's error text.
std::expected<nlohmann::json, std::string> parse_yaml_value(std::string_view text);

// One scalar as the reader sees it: null, boolean, integer, finite float, or string (quotes
// removed, a " #" comment cut). Never fails.
nlohmann::json parse_yaml_scalar(std::string_view text);

}  // namespace qm::automation
