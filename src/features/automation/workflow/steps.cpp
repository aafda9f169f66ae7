/*
 * Runs the steps of a parsed workflow in order and logs what they give. run_control_step drives:
 * it judges `if`, unrolls `loop` by calling itself on the nested steps, and hands other steps to
 * run_workflow_step, which picks one action by the fields that are set. Actions report failure as
 * a StepOutcome, and the driver alone decides whether it stops the run. One RunState goes through
 * the whole run, so a variable set by one step is seen by the later ones, and secret values used
 * by shell and HTTP steps gather there for masking.
 */
#include "features/automation/workflow/steps.hpp"

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>

#include "core/call/repo_path.hpp"
#include "core/config/app_config.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/http_client.hpp"
#include "core/platform/process.hpp"
#include "core/platform/runtime.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/url.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/record.hpp"
#include "features/ai/complete.hpp"
#include "features/ai/model_selection.hpp"
#include "features/ai/provider_keys.hpp"
#include "features/automation/workflow/secrets.hpp"
#include "features/discovery/find_repos.hpp"
#include "features/security/gate/push_path.hpp"
#include "git/status.hpp"

namespace qm::automation {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The middle field is the failure flag, hence false for success; the third holds the output or,
// for a failure, the error text.
StepOutcome ok(std::string kind, std::string output) { return {std::move(kind), false, std::move(output)}; }
StepOutcome failed(std::string kind, std::string text) { return {std::move(kind), true, std::move(text)}; }

void wait_for(const RunState& state, std::chrono::milliseconds d) {
    if (state.options.wait) state.options.wait(d);
    else rt::sleep_for(d);
}

// Placeholders of shell lines, environment values and HTTP texts: "${secret:NAME}" takes the
// secret's value (and remembers it, so that nothing the run reports shows it); anything else is
// a variable.
PlaceholderFn secret_aware(RunState& state) {
    // Holds a reference to the state, so the function must not outlive it; in return it sees the
    // variables as they are at the moment of rendering.
    return [&state](std::string_view content) -> std::string {
        if (auto name = secret_placeholder_name(content)) {
            // Throws when the secret is not set, which is why the actions render their texts
            // inside a try block.
            std::string value = resolve_workflow_secret(*name, state.options.secret);
            // Each value is remembered once, however often it is used; an empty one has nothing to
            // mask.
            if (!value.empty() &&
                std::find(state.secret_values.begin(), state.secret_values.end(), value) == state.secret_values.end())
                state.secret_values.push_back(value);
            return value;
        }
        return render_placeholder(content, state.vars);
    };
}

// Picks the largest unit that divides the limit evenly: 600000 ms gives "10 minutes", 60000 "1
// minute", 90000 "90 s" and 1500 "1500 ms".
std::string limit_text(std::chrono::milliseconds limit) {
    if (limit.count() % 60'000 == 0) {
        const auto minutes = limit.count() / 60'000;
        return fmt::format("{} minute{}", minutes, minutes == 1 ? "" : "s");
    }
    if (limit.count() % 1000 == 0) return fmt::format("{} s", limit.count() / 1000);
    return fmt::format("{} ms", limit.count());
}

StepOutcome shell_action(const Step& step, RunState& state) {
    try {
        const PlaceholderFn render = secret_aware(state);
        ShellLine line = shell_line_with_env(*step.shell, render);
        std::optional<std::string> cwd;
        // The directory takes variables only; secrets are resolved in the line and in the
        // environment values.
        if (step.cwd) cwd = interpolate_vars(*step.cwd, state.vars);
        std::vector<std::pair<std::string, std::string>> env;
        for (const auto& [name, value] : step.env) env.emplace_back(name, replace_placeholders(value, render));
        // The line's own variables last: they are what the line refers to.
        for (auto& entry : line.env) env.push_back(std::move(entry));
        return execute_shell_step(line.line, cwd, env, state.options.shell_time_limit);
    } catch (const AppError& e) {
        return failed("shell", e.text());
    } catch (const std::exception& e) {
        return failed("shell", e.what());
    }
}

StepOutcome bulk_status(const Json& args) {
    const state::AppConfig config = state::read_config_file();
    const auto repos = discovery::find_repos(config.roots, config.extra_paths, config.max_depth);
    // `contains` must come first, because reading a missing key of a const JSON object is
    // undefined. A filter that is absent or not a text counts as "all".
    const std::string filter = args.contains("filter") && args["filter"].is_string() ? args["filter"].get<std::string>()
                                                                                     : std::string("all");
    Json list = Json::array();
    for (const auto& repo : repos) {
        git::RepoStatus status;
        try {
            status = git::repo_status_summary(repo.path);
        } catch (const std::exception&) {
            continue;  // a repository whose status cannot be read is left out
        }
        const bool clean = status.dirty.staged + status.dirty.unstaged + status.dirty.untracked == 0;
        // A word that is none of the four keeps every repository, just like "all". A clean
        // repository 2 commits ahead passes "clean" and "ahead" but not "dirty".
        const bool keep = filter == "dirty"    ? !clean
                          : filter == "clean"  ? clean
                          : filter == "ahead"  ? status.ahead > 0
                          : filter == "behind" ? status.behind > 0
                                               : true;
        if (!keep) continue;
        Json entry = Json::object();
        entry["path"] = repo.path;
        entry["name"] = repo.name;
        // The key is present even without a branch name, as null, so the entries all have the same
        // keys.
        entry["branch"] = status.branch ? Json(*status.branch) : Json(nullptr);
        entry["ahead"] = status.ahead;
        entry["behind"] = status.behind;
        entry["dirty"] = !clean;
        list.push_back(std::move(entry));
    }
    return ok("run", records::to_json(list));
}

// "qvx.push": `git push` with the step's arguments through the program's one push path, so the
// push gate and its secret scan judge it as they judge every other push.
StepOutcome push_action(const Json& args) {
    const Json* repo = args.contains("repo_path") ? &args["repo_path"] : nullptr;
    // The arguments are already interpolated, so a path made only of a variable that does not
    // exist arrives as an empty text and is refused here.
    if (!repo || !repo->is_string() || repo->get<std::string>().empty())
        return failed("run", "qvx.push needs `repo_path`: the repository to push");
    const std::string given = repo->get<std::string>();
    // A relative path would depend on the program's current directory, and a NUL would end the
    // path early wherever it is passed on as a C string.
    if (call::has_nul(given) || !fs::path(given).is_absolute())
        return failed("run", fmt::format("qvx.push needs an absolute `repo_path`, not {}", given));
    std::vector<std::string> push{"push"};
    if (args.contains("args")) {
        const Json& list = args["args"];
        // One element that is not a text refuses the whole list before anything is pushed:
        // ["origin", 5] fails rather than pushing with "origin" alone.
        const bool strings = list.is_array() && std::all_of(list.begin(), list.end(), [](const Json& a) {
            return a.is_string() && !call::has_nul(a.get<std::string>());
        });
        if (!strings) return failed("run", "qvx.push takes `args` as a list of texts (the arguments after git push)");
        for (const Json& a : list) push.push_back(a.get<std::string>());
    }
    try {
        git::GitOutput out = security::gated_push(call::canonical_repo_path(given), push);
        // A missing exit code also compares unequal to 0, so it counts as a failure and is shown
        // as -1.
        if (out.exit_code != 0)
            return failed("run", fmt::format("exit {}: {}", out.exit_code.value_or(-1),
                                             out.stderr.empty() ? out.stdout : out.stderr));
        // Git writes much of its push report to stderr, so that is shown when stdout is empty.
        return ok("run", out.stdout.empty() ? out.stderr : out.stdout);
    } catch (const AppError& e) {
        return failed("run", e.text());
    }
}

StepOutcome run_action(const Step& step, RunState& state) {
    const std::string& name = *step.run;
    // Gathering the arguments into one object lets a single interpolate_value call fill in the
    // texts at any depth. It resolves variables, not secrets.
    Json with = Json::object();
    for (const auto& [key, value] : step.with) with[key] = value;
    const Json args = interpolate_value(with, state.vars);
    if (name == "qvx.echo") {
        // Only a text is echoed: the number 5 gives an empty output, while "${n}" with n = 5 has
        // already become the text "5".
        const Json& text = args.contains("text") ? args["text"] : Json(nullptr);
        return ok("run", text.is_string() ? text.get<std::string>() : std::string());
    }
    if (name == "qvx.bulk_status") {
        // Catching AppError here keeps the kind "run" in the log; other exceptions go on to
        // run_workflow_step, which logs them as "step".
        try {
            return bulk_status(args);
        } catch (const AppError& e) {
            return failed("run", e.text());
        }
    }
    if (name == "qvx.push") return push_action(args);
    return failed("run", fmt::format("unknown run-step `{}`. Supported: qvx.bulk_status, qvx.echo, qvx.push", name));
}

// HTTP header names ignore letter case, so a "content-type" given by the step counts as
// "Content-Type".
bool has_header(const std::map<std::string, std::string>& headers, std::string_view name) {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& h) { return utf8::ascii_iequals(h.first, name); });
}

StepOutcome http_action(const Step& step, RunState& state) {
    const HttpStep& web = *step.http;
    try {
        const PlaceholderFn render = secret_aware(state);
        http::Request request;
        request.url = replace_placeholders(web.url, render);
        // The list below holds capitals, so "post" is accepted and sent as "POST".
        request.method = utf8::to_upper(web.method);
        static constexpr std::string_view kMethods[] = {"GET", "POST", "PUT", "PATCH", "DELETE"};
        if (std::find(std::begin(kMethods), std::end(kMethods), request.method) == std::end(kMethods))
            return failed("http", fmt::format("unsupported HTTP method `{}`", request.method));
        // Only web addresses: a workflow must not reach files or other protocols through here.
        auto target = url::request_target(request.url, url::Reach::any, url::UserPart::allowed);
        // This one error gets a sentence of its own; the others are worded to follow "the
        // address".
        if (!target && target.error() == url::kNotHttpAddress)
            return failed("http", "only http:// and https:// addresses can be requested");
        if (!target) return failed("http", fmt::format("the address {}", target.error()));
        // What is requested is the parsed form of the address just checked, not the raw text.
        request.url = target->href();
        request.timeout = 30s;
        request.connect_timeout = 30s;
        request.send_user_agent = false;
        // Placeholders are filled in the values; header names go out as written.
        for (const auto& [name, value] : web.headers) request.headers.push_back({name, replace_placeholders(value, render)});
        if (web.body) {
            // Values are put into the JSON tree before it becomes text, so a quote or line break
            // in a value is escaped and cannot break the body's structure.
            request.body = records::to_json(replace_placeholders_in(*web.body, render));
            // Added only when the step names no content type itself, so its own choice stands and
            // the header is not sent twice.
            if (!has_header(web.headers, "Content-Type")) request.headers.push_back({"Content-Type", "application/json"});
        }
        const http::Response response = http::Client().send(request);
        std::string text = utf8::lossy(response.body);
        // Anything outside 200 to 299 fails the step: 204 succeeds with an empty text, 404 fails
        // with its body cut to 512 characters.
        if (response.status >= 200 && response.status <= 299) return ok("http", std::move(text));
        return failed("http", fmt::format("HTTP {}: {}", response.status, truncate_chars(text, 512)));
    } catch (const AppError& e) {
        return failed("http", e.text());
    } catch (const std::exception& e) {
        return failed("http", e.what());
    }
}

StepOutcome wait_for_event_action(const Step& step, RunState& state) {
    const std::string name = interpolate_vars(*step.wait_for_event, state.vars);
    for (int i = 0; i < 30; ++i) {
        wait_for(state, 1s);
        if (state.app) return ok("wait_for_event", fmt::format("waited for {}", name));
    }
    return failed("wait_for_event", fmt::format("timed out waiting for {}", name));
}

StepOutcome ai_action(const Step& step, RunState& state) {
    const AiStep& ask = *step.ai;
    const auto kind = ai::provider_kind_from_id(ask.provider);
    if (!kind) return failed("ai", fmt::format("unknown provider `{}`", ask.provider));
    ai::CompletionRequest request;
    // A step without a model takes the default of its provider, so the provider must be known
    // first.
    request.model = ask.model ? *ask.model : std::string(ai::provider_default_model(*kind));
    // The system text, when there is one, goes before the user's prompt. Both take variables only.
    if (ask.system) request.messages.push_back({"system", interpolate_vars(*ask.system, state.vars)});
    request.messages.push_back({"user", interpolate_vars(ask.prompt, state.vars)});
    request.max_tokens = 1024;
    request.temperature = 0.2f;
    request.feature = ask.feature;
    if (ask.repo) request.repo = interpolate_vars(*ask.repo, state.vars);
    ai::CompletionCall call;
    call.app = state.app;
    call.provider = *kind;
    call.feature = ask.feature;
    call.repo = request.repo;
    try {
        auto answer = ai::ai_complete(call, request);
        // Failure comes in two forms, an error inside the answer or a thrown AppError, and both
        // end as a failed "ai" step.
        if (!answer) return failed("ai", answer.error().display());
        return ok("ai", std::move(answer->text));
    } catch (const AppError& e) {
        return failed("ai", e.text());
    }
}

}  // namespace

// The step's own name wins. `if` is tested after the actions because it can accompany one: an
// unnamed step with `if` and `shell` is labelled "shell".
std::string step_label(const Step& step) {
    if (step.name) return *step.name;
    if (step.shell) return "shell";
    if (step.run) return *step.run;
    if (step.http) return "http";
    if (step.ai) return "ai";
    if (step.loop) return "loop";
    if (step.if_) return "if";
    if (step.sleep) return "sleep";
    return "step";
}

// Uses the same lookup as ai_action, so an id accepted here does not end there as an unknown
// provider.
bool known_ai_provider(std::string_view id) { return ai::provider_kind_from_id(id).has_value(); }

StepOutcome execute_shell_step(const std::string& line, const std::optional<std::string>& cwd,
                               const std::vector<std::pair<std::string, std::string>>& env,
                               std::chrono::milliseconds time_limit) {
    process::Command command;
    command.program = "sh";
    command.args = {"-c", line};
    // A later pair replaces an earlier one of the same name, which is why shell_action puts the
    // line's own variables last.
    for (const auto& [name, value] : env) command.env[name] = value;
    if (cwd) command.cwd = *cwd;
    command.input = std::string();
    command.timeout = time_limit;
    auto output = process::run(command);
    // Here the process could not be run at all, so there is a system error code but no output; a
    // command that ran and failed is handled further down.
    if (!output) return failed("shell", os_error_text(output.error().code));
    const std::string out = utf8::lossy(output->out);
    const std::string err = utf8::lossy(output->err);
    // Tested before the exit code, so a stopped command is reported as a timeout whatever code it
    // left.
    if (output->timed_out) {
        const std::string& shown = err.empty() ? out : err;
        return failed("shell", fmt::format("timed out after {}; the command and everything it started were stopped{}",
                                           limit_text(time_limit), shown.empty() ? "" : ": " + shown));
    }
    // Success prefers stdout and failure prefers stderr, each falling back on the other when
    // empty: exit code 2 with "no such file" on stderr gives "exit 2: no such file".
    if (output->exit_code == 0) return ok("shell", out.empty() ? err : out);
    return failed("shell", fmt::format("exit {}: {}", output->exit_code.value_or(-1), err.empty() ? out : err));
}

// The order of the tests decides when several fields are set: a step with both `shell` and `run`
// runs only its shell line.
StepOutcome run_workflow_step(const Step& step, RunState& state) {
    try {
        if (step.shell) return shell_action(step, state);
        if (step.run) return run_action(step, state);
        if (step.http) return http_action(step, state);
        if (step.sleep) {
            wait_for(state, std::chrono::seconds(*step.sleep));
            return ok("sleep", fmt::format("slept {}s", *step.sleep));
        }
        if (step.wait_for_event) return wait_for_event_action(step, state);
        if (step.ai) return ai_action(step, state);
        if (!step.steps.empty()) return ok("group", fmt::format("{} nested steps", step.steps.size()));
        return ok("noop", "noop");
    } catch (const std::exception& e) {
        // The last net for exceptions that an action lets through, such as one that is no AppError
        // in run_action or ai_action. Without it the exception would leave run_control_step and
        // the run would have no result.
        return failed("step", e.what());
    }
}

// Tries JSON first, then a comma list, then a variable's name, and else takes the text as a single
// item. So "[1,2]" gives two numbers, "1,2" the texts "1" and "2", and "42" one number.
std::vector<Json> resolve_loop_items(std::string_view text, const WorkflowVars& vars) {
    try {
        Json value = records::from_json<Json>(text);
        if (value.is_array()) return std::vector<Json>(value.begin(), value.end());
        return {std::move(value)};
    } catch (const records::ReadError&) {
    }
    if (text.find(',') != std::string_view::npos) {
        std::vector<Json> items;
        std::size_t start = 0;
        while (true) {
            const std::size_t comma = text.find(',', start);
            // Blanks around an item are dropped but empty items stay: "a, b," gives "a", "b" and
            // an empty text.
            items.emplace_back(std::string(utf8::trim_white_space(text.substr(start, comma == text.npos ? text.npos : comma - start))));
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
        return items;
    }
    // Serves a loop that gives the bare name of a list variable, such as "repos". Written as
    // "${repos}", the list has already become JSON text and was taken by the first branch.
    auto it = vars.find(std::string(utf8::trim_white_space(text)));
    if (it != vars.end() && it->second.is_array()) return std::vector<Json>(it->second.begin(), it->second.end());
    return {Json(std::string(text))};
}

// Answers nothing when the steps came to their end, or the text of the failure that stops the run;
// that text becomes the run's error.
std::optional<std::string> run_control_step(const std::vector<Step>& steps, RunState& state) {
    for (const Step& step : steps) {
        const std::string label = step_label(step);
        // Judged before anything else, so a false condition skips a whole loop as well as a single
        // action. The skip is logged as a success and cannot fail the run.
        if (step.if_) {
            const std::string condition = interpolate_vars(*step.if_, state.vars);
            if (!compare_values(condition)) {
                record_step_result(state.result, state.counter, label, "if", true,
                                   fmt::format("skipped (false): {}", condition), std::nullopt);
                continue;
            }
        }
        if (step.loop) {
            // The items are fixed before the first round, so a nested step that changes the list
            // variable does not alter the rounds. An empty list logs "0 iterations" and runs
            // nothing.
            const auto items = resolve_loop_items(interpolate_vars(*step.loop, state.vars), state.vars);
            const std::string var = step.as ? *step.as : std::string("item");
            record_step_result(state.result, state.counter, label, "loop", true,
                               fmt::format("{} iterations", items.size()), std::nullopt);
            for (const Json& item : items) {
                // Loop variables have no scope of their own: this overwrites a variable of the
                // same name, and the last item stays in it after the loop.
                state.vars[var] = item;
                // A stop inside the loop leaves all levels at once; the continue_on_error that
                // counts is that of the nested step, not of the loop.
                if (auto stop = run_control_step(step.steps, state)) return stop;
            }
            continue;
        }
        StepOutcome outcome = run_workflow_step(step, state);
        if (!outcome.failed) {
            // The variable takes the whole output, while the log entry is cut at 8192 characters.
            // A failed step does not get here, so its variable keeps the earlier value.
            if (step.set) state.vars[*step.set] = Json(outcome.output);
            record_step_result(state.result, state.counter, label, outcome.kind, true, outcome.output, std::nullopt);
            continue;
        }
        record_step_result(state.result, state.counter, label, outcome.kind, false, "", outcome.output);
        // The failure is logged and counted before this test, so going on past it still leaves the
        // run unsuccessful at its end.
        if (!step.continue_on_error) return fmt::format("step '{}' failed: {}", label, outcome.output);
    }
    return std::nullopt;
}

}  // namespace qm::automation
