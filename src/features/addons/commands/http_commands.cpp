/*
 * Keeps an add-on's HTTP environments and secrets, and runs requests for its commands. A run
 * checks the add-on and command, builds the request from a bundle and an environment, checks the
 * target and the access, and only then fills in secrets and sends. The exchange is next added to
 * the add-on's stored history and audited, and a summary goes to the add-on command as an
 * argument. Registry steps lock one by one, so no registry lock taken here spans the exchange.
 */
#include "features/addons/commands/http_commands.hpp"

#include <algorithm>

#include "core/call/pool_answer.hpp"
#include "core/error/app_error.hpp"
#include "features/addons/commands/host_access.hpp"
#include "features/addons/gates/gates.hpp"
#include "features/addons/host/source_preparation.hpp"
#include "features/addons/invoke/invocation.hpp"
#include "features/addons/registry/approvals.hpp"
#include "features/addons/state/extension_state.hpp"
#include "features/addons/stores/http_environments.hpp"
#include "features/addons/stores/store_access.hpp"
#include "features/addons/workbench/http_exchange.hpp"
#include "features/addons/workbench_request_records.hpp"
#include "features/addons/workbench_store.hpp"
#include "features/bridge/port.hpp"

namespace qm::addons::commands {

namespace {

using addons::AddonRegistryEntry;
using addons::NamedValue;
using addons::RegistryCore;

// Owns all the values of one call, so the whole run can be moved into the pool job.
struct HttpRun {
    std::string addon_id;
    std::string command_id;
    std::vector<NamedValue> arguments;
    std::optional<std::string> repository_path;
    addons::HttpRunRequest run;
};

// The first argument named "bundle", when it holds text.
const std::string& request_bundle(const std::vector<NamedValue>& arguments) {
    const auto it = std::ranges::find(arguments, std::string_view("bundle"), &NamedValue::name);
    // A "bundle" that holds something other than text is refused like a missing one; a later
    // argument of the same name is not tried.
    if (it == arguments.end() || !it->value.as_text()) throw AppError::invalid("The HTTP command has no source bundle.");
    // The reference points into `arguments` and is good only until that vector changes; the caller
    // copies the text.
    return *it->value.as_text();
}

// The exchange and, after it, the history: a failed exchange is audited and leaves the history
// as it was. Runs of one add-on take the history in turn, so that no exchange is lost to another
// run that read the history before it.
addons::CommandResult execute_http_run(addons::ExtensionHost& host, HttpRun r) {
    // This copy of the entry serves the whole run, so the later checks and audits all speak of the
    // same registered state.
    const AddonRegistryEntry entry =
        host.with_registry([&](RegistryCore& core) { return addons::require_runnable_addon(core, r.addon_id); });
    const auto& commands = entry.manifest.commands;
    const auto command = std::ranges::find(commands, r.command_id, &addons::CommandContribution::id);
    if (command == commands.end() || !command->http_source)
        throw AppError::invalid("command does not declare an HTTP source");
    // Carries two names used further down: the key of the stored history and the argument that
    // receives the summary.
    const addons::HttpSource source = *command->http_source;

    // The request bundle may be the workspace read itself (a command whose source is the
    // repository's request files); only the prepared arguments are kept.
    r.arguments = addons::prepare_workspace_source(host, entry, r.command_id, std::move(r.arguments), r.repository_path).arguments;
    const std::string bundle = request_bundle(r.arguments);
    // Checked again as it is read: a store changed outside the program must not bring a line
    // break into a request, where it would end one header and start another.
    const auto environment = addons::validate_http_environment(
        addons::find_http_environment(host, r.addon_id, r.run.environment_name));
    // Parsing gets the variables with their values but the secrets by name only; the request then
    // lists the secrets it refers to.
    auto request = addons::parse_http_request(bundle, r.run.request_name, environment.variables,
                                                  environment.secretNames);
    // Read once, so the target check and the guard during the exchange work with the same port.
    const std::uint16_t bridge = bridge::bridge_port();
    addons::check_http_target(request, bridge);
    // The host is known only after parsing. This check stands before the secrets are read, so a
    // refused host costs no secret lookup.
    host.with_registry(
        [&](RegistryCore& core) { addons::require_http_request_access(core, entry, r.command_id, request.host); });

    // Only secrets the request refers to are read; a name listed twice still gives one entry in
    // the map.
    std::map<std::string, std::string> secrets;
    for (const auto& name : request.referenced_secrets)
        secrets[name] = addons::require_secret_value(name, addons::read_http_secret(r.addon_id, environment.name, name));
    addons::substitute_http_secrets(request, secrets);
    // The request now holds the values, so the map's copies are dropped before the exchange rather
    // than kept through it.
    secrets.clear();

    addons::CapturedResponse captured;
    try {
        captured = addons::send_http_exchange(request, {.guarded_port = bridge});
    } catch (const AppError&) {
        // The audit is given the host but not the error's text; the caller gets the original
        // exception from the rethrow.
        host.with_registry(
            [&](RegistryCore& core) { addons::audit_http_request_failure(core, entry, r.command_id, request.host); });
        throw;
    }
    addons::HttpExchange exchange{request.request_name, environment.name, captured.status, captured.bytes,
                                      captured.sha256, captured.elapsed_ms};

    const auto dir = addons::extension_state_dir(host);
    // Both are filled inside the locked step and used after it, so they are declared outside.
    std::string summary;
    std::uint64_t written = 0;
    addons::with_extension_state_lock(dir, r.addon_id, [&] {
        auto history = addons::decode_http_history(addons::read_extension_state(dir, r.addon_id, source.history_key));
        // The earlier exchange must be found before the new one is pushed. If the last run gave
        // 200 and this one 500, the summary sets 500 against 200; after the push, the new exchange
        // could be compared with itself.
        summary = addons::describe_http_exchange(
            exchange, addons::find_previous_exchange(history, exchange.requestName, exchange.environmentName));
        addons::push_http_exchange(history, exchange);
        written = addons::write_extension_state(dir, r.addon_id, source.history_key,
                                                addons::encode_http_history(history));
    });
    // Runs after the state lock is released, so the registry lock is not taken inside it here. It
    // also precedes the add-on's command, so the exchange is on record even if that command fails.
    host.with_registry([&](RegistryCore& core) {
        addons::audit_http_request(core, entry, r.command_id, request.host, exchange.status, exchange.responseBytes,
                                   written);
    });

    // Any value the caller sent under the source's name is removed first: with the name "result",
    // the arguments bundle, result=x become bundle, result=<the summary>.
    std::erase_if(r.arguments, [&](const NamedValue& v) { return v.name == source.argument; });
    r.arguments.push_back(NamedValue{source.argument, addons::FieldValue::text(std::move(summary))});
    return addons::invoke_addon_command(host, r.addon_id, r.command_id, std::move(r.arguments),
                                        std::move(r.repository_path));
}

}  // namespace

call::Answer addon_http_environment_list(call::Call& call) {
    const auto t = read_workbench_target(call::Args(call));
    auto host = extension_host(call);
    return answer_from_pool([host, t] { return addons::host_http_environment_list(*host, t.addon_id, t.command_id); });
}

call::Answer addon_http_environment_save(call::Call& call) {
    const call::Args args(call);
    const auto t = read_workbench_target(args);
    auto input = args.req<addons::HttpEnvironmentInput>("input");
    auto host = extension_host(call);
    return answer_from_pool(
        [host, t, input] { return addons::host_http_environment_save(*host, t.addon_id, t.command_id, input); });
}

call::Answer addon_http_environment_delete(call::Call& call) {
    const call::Args args(call);
    const auto t = read_workbench_target(args);
    const auto name = args.req<std::string>("environmentName");
    auto host = extension_host(call);
    // Nothing comes back from the deletion, so the reply is null.
    return answer_from_pool(
        [host, t, name] { addons::host_http_environment_delete(*host, t.addon_id, t.command_id, name); });
}

call::Answer addon_http_secret_set(call::Call& call) {
    const call::Args args(call);
    const auto t = read_workbench_target(args);
    const auto environment = args.req<std::string>("environmentName");
    const auto secret = args.req<std::string>("secretName");
    const auto value = args.req<std::string>("value");
    auto host = extension_host(call);
    // The secret's value goes into the job by copy, and the reply is null, so it is not sent back.
    return answer_from_pool([host, t, environment, secret, value] {
        addons::host_http_secret_set(*host, t.addon_id, t.command_id, environment, secret, value);
    });
}

call::Answer addon_http_secret_remove(call::Call& call) {
    const call::Args args(call);
    const auto t = read_workbench_target(args);
    const auto environment = args.req<std::string>("environmentName");
    const auto secret = args.req<std::string>("secretName");
    auto host = extension_host(call);
    return answer_from_pool([host, t, environment, secret] {
        addons::host_http_secret_remove(*host, t.addon_id, t.command_id, environment, secret);
    });
}

call::Answer addon_http_execute(call::Call& call) {
    const call::Args args(call);
    HttpRun run;
    run.addon_id = args.req<std::string>("addonId");
    run.command_id = args.req<std::string>("commandId");
    run.arguments = args.req<std::vector<NamedValue>>("arguments");
    run.repository_path = args.opt<std::string>("repositoryPath");
    run.run = args.req<addons::HttpRunRequest>("run");
    auto host = extension_host(call);
    // `mutable` lets the job move `run` out of its capture instead of copying it; the capture is
    // spent afterwards, so the job is good for one run.
    return call::answer_on_pool(call, [host, run = std::move(run)]() mutable {
        return execute_http_run(*host, std::move(run));
    });
}

}  // namespace qm::addons::commands
