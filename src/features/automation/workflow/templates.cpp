/*
 * Fills built-in workflow documents with parameter values, or renders a macro's steps as a
 * document, and stores the result as a workflow. Both roads build the full text first, pass it
 * through parse_workflow_yaml, and only then add it to the store, so a refused request stores
 * nothing. A filled template can also gain a schedule that refers to the new workflow's id, which
 * is why the workflow is added first. Time comes in as now_ms, so stamps and the first firing
 * share one clock reading. Playing takes the id of a workflow that is already stored.
 */
#include "features/automation/workflow/templates.hpp"

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "features/automation/scheduler/cron.hpp"
#include "features/automation/store.hpp"
#include "features/automation/workflow/document.hpp"
#include "features/automation/workflow/firing.hpp"

namespace qm::automation {
namespace {

// "${tag_prefix}" is filled in when the template is materialized, while "$(date +%Y%m%d)" has
// round brackets, matches no parameter and is left for the shell to expand at each run. With the
// prefix "weekly-" a run on 22 May 2026 tags weekly-20260522.
constexpr const char* kFridayTag =
    "name: Friday Tag and Push\n"
    "description: Auto-tag HEAD and push every Friday.\n"
    "vars:\n"
    "  repo_path: ${repo_path}\n"
    "  tag_prefix: ${tag_prefix}\n"
    "steps:\n"
    "  - name: tag head\n"
    "    shell: 'git tag ${tag_prefix}$(date +%Y%m%d) HEAD'\n"
    "    cwd: '${repo_path}'\n"
    "  - name: push tag\n"
    "    run: qvx.push\n"
    "    with:\n"
    "      repo_path: '${repo_path}'\n"
    "      args:\n"
    "        - '--tags'\n";

// --prune drops remote-tracking references whose branch is gone from the remote.
constexpr const char* kNightlyFetch =
    "name: Nightly Fetch All\n"
    "description: Keep the local repo in sync overnight.\n"
    "vars:\n"
    "  repo_path: ${repo_path}\n"
    "steps:\n"
    "  - name: fetch all remotes\n"
    "    shell: 'git fetch --all --prune --tags'\n"
    "    cwd: '${repo_path}'\n";

constexpr const char* kPreCommitLint =
    "name: Pre-Commit Lint Gate\n"
    "description: Block commits when the project lint fails.\n"
    "vars:\n"
    "  repo_path: ${repo_path}\n"
    "  lint_cmd: ${lint_cmd}\n"
    "steps:\n"
    "  - name: run lint\n"
    "    shell: '${lint_cmd}'\n"
    "    cwd: '${repo_path}'\n";

// git gc --auto does nothing while the repository has few loose objects and packs, so most of its
// runs can be cheap.
constexpr const char* kWeeklyCleanup =
    "name: Weekly Workspace Cleanup\n"
    "description: Prune dead branches + run gc.\n"
    "vars:\n"
    "  repo_path: ${repo_path}\n"
    "steps:\n"
    "  - name: prune remote refs\n"
    "    shell: 'git remote prune origin'\n"
    "    cwd: '${repo_path}'\n"
    "  - name: gc loose objects\n"
    "    shell: 'git gc --auto'\n"
    "    cwd: '${repo_path}'\n";

constexpr const char* kDeployOnTag =
    "name: Deploy on Tag\n"
    "description: One-shot deploy command runner.\n"
    "vars:\n"
    "  repo_path: ${repo_path}\n"
    "  deploy_cmd: ${deploy_cmd}\n"
    "steps:\n"
    "  - name: run deploy\n"
    "    shell: '${deploy_cmd}'\n"
    "    cwd: '${repo_path}'\n";

// The double quotes inside the YAML apostrophes keep a path with spaces as one shell argument. The
// slash after the source makes rsync copy the folder's contents rather than the folder itself, and
// --delete removes from the destination whatever the source no longer has.
constexpr const char* kBackupRsync =
    "name: Hourly Repo Backup\n"
    "description: Mirror the working tree to a backup folder hourly.\n"
    "vars:\n"
    "  repo_path: ${repo_path}\n"
    "  dest_path: ${dest_path}\n"
    "steps:\n"
    "  - name: rsync mirror\n"
    "    shell: 'rsync -a --delete \"${repo_path}/\" \"${dest_path}/\"'\n";

// The key must stay "repo_path": it is the text the documents above hold between "${" and "}", and
// its ending is what puts the value under the path rule below.
TemplateParam repo_param(const char* help) { return {"repo_path", "Repo path", ".", help}; }

// A value goes into the document as it stands, so it must not be able to change the document's
// structure: no line breaks anywhere, and in a path (which stands inside quotes and in a shell
// line) none of the characters that end or escape a quote or start an expansion.
void check_param_value(const std::string& key, const std::string& value) {
    // This applies to every key, commands included, because a line break could start a new YAML
    // key or step.
    if (value.find_first_of("\r\n") != std::string::npos)
        throw AppError::invalid(fmt::format("parameter `{}` cannot hold a line break", key));
    // The rule goes by the key's ending: repo_path and dest_path are held to it, while lint_cmd
    // and deploy_cmd are shell text and may use these characters. Spaces are accepted in both.
    if (key.ends_with("_path") && value.find_first_of("$`'\"\\") != std::string::npos)
        throw AppError::invalid(
            fmt::format("parameter `{}` is a path and cannot hold $, `, ', \" or \\; choose a folder without them", key));
}

}  // namespace

// Each parameter key needs a matching "${key}" in its document, or the value has no effect. Cron
// fields run minute, hour, day of month, month, weekday: "0 17 * * 5" is Friday 17:00 and "0 * * *
// *" is the start of every hour. A template with nullopt gets no schedule even when one is asked
// for.
std::vector<WorkflowTemplate> workflow_templates() {
    return {
        {"tmpl-friday-tag", "Friday Tag and Push", "Release",
         "Tags HEAD with a timestamp and pushes the tag every Friday at 5pm.",
         {repo_param("Absolute path to the repo whose HEAD will be tagged."),
          {"tag_prefix", "Tag prefix", "weekly-", "Prepended to a yyyymmdd suffix. Example: weekly-20260522."}},
         kFridayTag, "0 17 * * 5"},
        {"tmpl-nightly-fetch", "Nightly Fetch All", "Sync",
         "Runs git fetch on a repo every night at 2am so the morning status is fresh.",
         {repo_param("Absolute path to the repo to fetch.")}, kNightlyFetch, "0 2 * * *"},
        {"tmpl-pre-commit-lint", "Pre-Commit Lint Gate", "Quality",
         "Runs your project's lint command on every commit to catch issues early.",
         {repo_param("Absolute path to the repo."),
          {"lint_cmd", "Lint command", "npm run lint", "Command to invoke (e.g. npm run lint, cargo clippy, ruff)."}},
         kPreCommitLint, std::nullopt},
        {"tmpl-weekly-cleanup", "Weekly Workspace Cleanup", "Maintenance",
         "Prunes merged branches and runs git gc once a week on Sunday at 3am.",
         {repo_param("Absolute path to the repo to clean up.")}, kWeeklyCleanup, "0 3 * * 0"},
        {"tmpl-deploy-on-tag", "Deploy on Tag", "Release",
         "Runs a deploy command. Pair it with a post-commit hook to ship on every tag.",
         {repo_param("Absolute path to the repo."),
          {"deploy_cmd", "Deploy command", "bash scripts/deploy.sh", "Command to run when a deploy is requested."}},
         kDeployOnTag, std::nullopt},
        {"tmpl-backup-rsync", "Hourly Repo Backup", "Maintenance",
         "Rsyncs the working tree to a backup directory every hour.",
         {repo_param("Absolute path to the repo to back up."),
          {"dest_path", "Backup destination", "/tmp/qvx-backup", "Folder that will receive the rsync mirror."}},
         kBackupRsync, "0 * * * *"},
    };
}

MaterializeResult materialize_template(const MaterializeRequest& request, std::int64_t now_ms) {
    // Held in a local because tmpl points into this list until the result is built.
    const auto templates = workflow_templates();
    auto tmpl = std::find_if(templates.begin(), templates.end(),
                             [&](const WorkflowTemplate& t) { return t.id == request.template_id; });
    if (tmpl == templates.end()) throw AppError::invalid(fmt::format("template {} not found", request.template_id));
    std::string yaml = tmpl->yaml;
    // The loop follows the template's parameters, so request keys the template doesn't declare are
    // ignored. Each parameter is replaced once, in declared order: a lint_cmd that contains
    // "${repo_path}" keeps that text, since repo_path has already had its turn.
    for (const TemplateParam& param : tmpl->params) {
        auto given = request.params.find(param.key);
        // An empty value counts as not given, so a cleared form field falls back to the default.
        // Only given values are checked.
        const bool use_given = given != request.params.end() && !given->second.empty();
        if (use_given) check_param_value(param.key, given->second);
        utf8::replace_all(yaml, "${" + param.key + "}", use_given ? given->second : param.default_);
    }
    // The check runs on the filled text, since a value can break a document that was valid with
    // its defaults.
    if (auto parsed = parse_workflow_yaml(yaml); !parsed)
        throw AppError::invalid(fmt::format("template yaml invalid: {}", parsed.error()));

    MaterializeResult result;
    result.workflow = {new_prefixed_id("wf"), tmpl->name, yaml, now_ms, now_ms, {tmpl->category, "template"}};
    add_workflow_def(result.workflow);
    // Asking for a schedule on a template without a cron expression is no error: result.schedule
    // just stays empty.
    if (request.also_schedule && tmpl->default_cron) {
        Schedule schedule;
        schedule.id = new_prefixed_id("sched");
        schedule.workflow_id = result.workflow.id;
        schedule.cron = *tmpl->default_cron;
        schedule.enabled = true;
        // A cron text that does not parse leaves next_fire_ts empty, and the schedule is still
        // stored.
        if (auto expr = parse_cron(schedule.cron)) schedule.next_fire_ts = cron_next_fire(*expr, now_ms);
        add_schedule(schedule);
        result.schedule = std::move(schedule);
    }
    return result;
}

std::string yaml_scalar(std::string_view text) {
    // The leading characters matter only in first place: "- x" is quoted, "a-b" is not. The empty
    // test must come first, because front() on an empty view is undefined.
    const bool quote = text.find_first_of(":'\n") != std::string_view::npos ||
                       (!text.empty() && std::string_view("&*-[{").find(text.front()) != std::string_view::npos);
    if (!quote) return std::string(text);
    std::string out = "'";
    for (char c : text) {
        out += c;
        // Doubling is how YAML writes an apostrophe inside apostrophes: it's becomes 'it''s'.
        if (c == '\'') out += '\'';
    }
    out += '\'';
    return out;
}

// A step labelled build with body make and cwd /src gives "  - name: build", "    shell: make" and
// "    cwd: /src". The four spaces line the keys up with name, which keeps them in the same step.
std::string macro_to_workflow_yaml(const std::string& name, const std::optional<std::string>& description,
                                   const std::vector<MacroStep>& steps) {
    std::string out = fmt::format("name: {}\n", yaml_scalar(name));
    if (description && !description->empty()) out += fmt::format("description: {}\n", yaml_scalar(*description));
    out += "steps:\n";
    for (const MacroStep& step : steps) {
        out += fmt::format("  - name: {}\n", yaml_scalar(step.label));
        // A run step ends here, so a cwd given with it is not written.
        if (step.kind == "run") {
            out += fmt::format("    run: {}\n", yaml_scalar(step.body));
            continue;
        }
        out += fmt::format("    shell: {}\n", yaml_scalar(step.body));
        if (step.cwd && !step.cwd->empty()) out += fmt::format("    cwd: {}\n", yaml_scalar(*step.cwd));
    }
    return out;
}

WorkflowDef save_macro(const SaveMacroRequest& request, std::int64_t now_ms) {
    // Trimming serves only this test: a name of blanks is refused, but an accepted name is stored
    // with its outer spaces.
    if (utf8::trim_white_space(request.name).empty()) throw AppError::invalid("macro name is required");
    if (request.steps.empty()) throw AppError::invalid("macro must have at least one step");
    const std::string yaml = macro_to_workflow_yaml(request.name, request.description, request.steps);
    if (auto parsed = parse_workflow_yaml(yaml); !parsed)
        throw AppError::invalid(fmt::format("generated yaml invalid: {}", parsed.error()));
    WorkflowDef workflow{new_prefixed_id("macro"), request.name, yaml, now_ms, now_ms, {"macro"}};
    add_workflow_def(workflow);
    return workflow;
}

// The id is not checked for the "macro" tag, so a materialized template plays too. Only an absent
// result becomes an error; any other is handed on unchanged.
WorkflowRunResult play_macro(const std::shared_ptr<call::AppHandle>& app, const std::string& workflow_id,
                             const RunOptions& options) {
    auto run = run_workflow_by_id(app, workflow_id, "macro", {}, options);
    if (!run) throw AppError::invalid(fmt::format("workflow {} not found", workflow_id));
    return std::move(*run);
}

}  // namespace qm::automation
