/*
 * Does database work on behalf of one add-on command: keeps profiles and passwords, runs read-only
 * queries, exports rows to a CSV file and hands a schema to the add-on for analysis. The handlers
 * read their arguments first and pass copies, with a shared host pointer, to a pool job. A query,
 * export or inspection confirms the add-on, finds the profile, checks access for that profile's
 * driver and only then looks up the password. Each registry step takes the lock by itself, so none
 * taken here is held while a database answers. The audit uses the copy of the registry entry made
 * at the start.
 */
#include "features/addons/commands/database_commands.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/call/pool_answer.hpp"
#include "core/error/app_error.hpp"
#include "features/addons/commands/host_access.hpp"
#include "features/addons/database_schema_records.hpp"
#include "features/addons/gates/gates.hpp"
#include "features/addons/host/source_preparation.hpp"
#include "features/addons/invoke/invocation.hpp"
#include "features/addons/registry/approvals.hpp"
#include "features/addons/stores/database_profiles.hpp"
#include "features/addons/workbench/database_run.hpp"
#include "features/addons/workbench/schema_inspect.hpp"

namespace qm::addons::commands {

namespace {

using addons::AddonAuditAction;
using addons::AddonAuditOutcome;
using addons::AddonRegistryEntry;
using addons::ExtensionHost;
using addons::RegistryCore;
using addons::DatabaseDriver;
using addons::DatabaseProfileInput;

// The add-on's entry as it stands now; the later checks and the audit use this copy.
AddonRegistryEntry runnable(ExtensionHost& host, const std::string& addon_id) {
    return host.with_registry([&](RegistryCore& core) { return addons::require_runnable_addon(core, addon_id); });
}

// Needs the driver, so it can run only after the profile is found. Nothing is returned: a refusal
// can reach the caller only as an exception.
void require_access(ExtensionHost& host, const AddonRegistryEntry& entry, const std::string& command_id,
                    DatabaseDriver driver, AddonAuditAction action) {
    host.with_registry([&](RegistryCore& core) {
        addons::require_database_export_access(core, entry, command_id, driver, action);
    });
}

// Takes the registry lock itself, so the callers use it outside their other registry steps.
void audit(ExtensionHost& host, const AddonRegistryEntry& entry, const std::string& command_id, AddonAuditAction action,
           AddonAuditOutcome outcome, const std::string& message) {
    host.with_registry(
        [&](RegistryCore& core) { addons::audit_addon_action(core, entry, command_id, action, outcome, message); });
}

// The profile the run names, the gates passed for it, and its password.
struct Prepared {
    AddonRegistryEntry entry;
    DatabaseProfileInput profile;
    // May be empty; that is not refused here but passed on to the run as it is.
    std::optional<std::string> password;
};

// The order matters: the access check needs the driver from the profile, and the password comes
// last so that a request refused by an earlier step ends before any password is looked up.
Prepared prepare(ExtensionHost& host, const WorkbenchTarget& t, const std::string& profile_name, AddonAuditAction action) {
    Prepared p{runnable(host, t.addon_id), {}, {}};
    p.profile = addons::find_database_profile(host, t.addon_id, profile_name);
    require_access(host, p.entry, t.command_id, p.profile.driver, action);
    p.password = addons::database_password_entry(t.addon_id, p.profile);
    return p;
}

addons::DatabaseQueryResult database_query(ExtensionHost& host, const WorkbenchTarget& t,
                                               const std::optional<std::string>& repository,
                                               addons::DatabaseRunRequest run) {
    // Stands outside the try block, so a refused request is not audited below as a failed query.
    // It also reads `run.profile_name` before `run` is moved away.
    const Prepared p = prepare(host, t, run.profile_name, AddonAuditAction::DatabaseQuery);
    addons::DatabaseQueryResult result;
    try {
        result = addons::run_database_request(std::move(run), p.profile, p.password, repository);
    } catch (const AppError&) {
        // The audit gets a fixed text, not the database's own error; the caller still receives the
        // original exception through the rethrow.
        audit(host, p.entry, t.command_id, AddonAuditAction::DatabaseQuery, AddonAuditOutcome::Failed, "read-only query failed");
        throw;
    }
    audit(host, p.entry, t.command_id, AddonAuditAction::DatabaseQuery, AddonAuditOutcome::Success,
          fmt::format("returned {} rows and {} bytes with bounded read-only execution", result.row_count, result.bytes));
    return result;
}

// An absolute path to a file whose name ends in ".csv" after a stem, in a folder that exists.
void check_export_destination(const std::string& destination) {
    // One message serves all the refusals below, so a new check should fit its wording or bring
    // its own.
    const auto refuse = [] { return AppError::invalid("Choose an absolute .csv destination in an existing directory."); };
    // The empty test comes first because `front()` on an empty string is undefined.
    if (destination.empty() || destination.front() != '/') throw refuse();
    // The views point into `destination`, which outlives them, so no part is copied.
    std::vector<std::string_view> parts;
    std::string_view rest = destination;
    // Splits at slashes and drops empty and "." parts: "/tmp//out/./a.csv" gives "tmp", "out",
    // "a.csv". A ".." is kept, and the file system resolves it in the directory test below.
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        if (!part.empty() && part != ".") parts.push_back(part);
        // Without a further slash the rest becomes empty, which ends the loop after the last part.
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    // "/" leaves no parts at all, and a final ".." names a directory, so neither can be a file to
    // write.
    if (parts.empty() || parts.back() == "..") throw refuse();
    const std::string_view name = parts.back();
    // The last dot decides: "a.b.csv" passes with the stem "a.b". ".csv" is refused because its
    // dot is at 0, and "a.CSV" because the comparison is case-sensitive.
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || name.substr(dot + 1) != "csv") throw refuse();
    // Rebuilt from all parts but the last: "/tmp/out/a.csv" gives "/tmp/out/", and "/a.csv" gives
    // "/".
    std::string parent = "/";
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) parent.append(parts[i]).append("/");
    // With an error code the directory test returns false instead of throwing, so a folder that
    // cannot be examined ends in the same refusal as a missing one.
    std::error_code ec;
    if (!std::filesystem::is_directory(parent, ec)) throw refuse();
}

// The destination is checked before anything else, so a bad path costs no registry step, password
// lookup or connection.
addons::DatabaseExportResult database_export(ExtensionHost& host, const WorkbenchTarget& t,
                                                 const std::optional<std::string>& repository,
                                                 addons::DatabaseExportRequest request) {
    check_export_destination(request.destination_path);
    const Prepared p = prepare(host, t, request.run.profile_name, AddonAuditAction::DatabaseExport);
    const auto result = addons::run_database_request(std::move(request.run), p.profile, p.password, repository);
    // The query has finished by now, so a failed run leaves a file already at the destination as
    // it was.
    const auto written = addons::write_database_csv(request.destination_path, result);
    // The counts are those of the file written, not of the query result.
    audit(host, p.entry, t.command_id, AddonAuditAction::DatabaseExport, AddonAuditOutcome::Success,
          fmt::format("exported {} rows and {} bytes", written.rows, written.bytes));
    return written;
}

// Takes the same steps as `prepare`, but by itself, because the command's declared database source
// is checked between the entry and the profile. The schema then travels to the add-on as one of
// the command's arguments, and the reply holds both the schema and the analysis.
addons::DatabaseInspection database_inspect(ExtensionHost& host, const WorkbenchTarget& t,
                                                std::vector<addons::NamedValue> arguments,
                                                const std::optional<std::string>& repository,
                                                const std::string& profile_name) {
    const AddonRegistryEntry entry = runnable(host, t.addon_id);
    const auto& commands = entry.manifest.commands;
    const auto command = std::ranges::find(commands, t.command_id, &addons::CommandContribution::id);
    // The end test must come first, since an unknown command id leaves nothing to dereference. An
    // unknown command and one without a database source get the same message.
    if (command == commands.end() || !command->database_source)
        throw AppError::invalid("command does not declare a database source");
    const std::string argument = command->database_source->argument;
    const DatabaseProfileInput profile = addons::find_database_profile(host, t.addon_id, profile_name);
    require_access(host, entry, t.command_id, profile.driver, AddonAuditAction::DatabaseSchema);
    const auto password = addons::database_password_entry(t.addon_id, profile);

    // Declared outside the try block because the argument, the audit count and the reply below all
    // use it.
    addons::DatabaseSchema schema;
    try {
        // SQLite is read from a file worked out from the profile and the repository and gets no
        // password; the other drivers go to a server with it.
        schema = profile.driver == DatabaseDriver::sqlite
                     ? addons::sqlite_schema_inspect(profile.name, addons::sqlite_profile_file(profile, repository))
                     : addons::server_schema_inspect(profile, password);
    } catch (const AppError&) {
        audit(host, entry, t.command_id, AddonAuditAction::DatabaseSchema, AddonAuditOutcome::Failed,
              "schema inspection failed");
        throw;
    }
    // A command that also reads the workspace gets that read first; only its arguments are kept.
    arguments = addons::prepare_workspace_source(host, entry, t.command_id, std::move(arguments), repository).arguments;
    // The schema goes last, under the source's name; a value the caller sent under that name
    // never reaches the add-on.
    std::erase_if(arguments, [&](const addons::NamedValue& v) { return v.name == argument; });
    // With a source argument named "schema", the arguments schema=x, depth=2 become depth=2,
    // schema=<the encoded schema>: one value under that name, in last place.
    arguments.push_back({argument, addons::FieldValue::text(addons::encode_database_schema(schema))});
    auto analysis = addons::invoke_addon_command(host, t.addon_id, t.command_id, std::move(arguments), repository);
    // Written after the add-on's command has returned, so a success entry means that the
    // inspection and the analysis both came back.
    audit(host, entry, t.command_id, AddonAuditAction::DatabaseSchema, AddonAuditOutcome::Success,
          fmt::format("inspected {} schema objects", schema.tables.size()));
    // The audit above has read the table count already; after this move `schema` can no longer be
    // relied on.
    return {std::move(schema), std::move(analysis)};
}

}  // namespace

call::Answer addon_database_profile_list(call::Call& call) {
    const auto t = read_workbench_target(call::Args(call));
    auto host = extension_host(call);
    return answer_from_pool([host, t] { return addons::host_database_profile_list(*host, t.addon_id, t.command_id); });
}

call::Answer addon_database_profile_save(call::Call& call) {
    const call::Args args(call);
    const auto t = read_workbench_target(args);
    auto input = args.req_controls_judged<addons::DatabaseProfileInput>("input", {"host", "database", "username", "sqlitePath"});
    auto host = extension_host(call);
    return answer_from_pool([host, t, input] { return addons::host_database_profile_save(*host, t.addon_id, t.command_id, input); });
}

call::Answer addon_database_profile_delete(call::Call& call) {
    const call::Args args(call);
    const auto t = read_workbench_target(args);
    const auto name = args.req<std::string>("profileName");
    auto host = extension_host(call);
    // The job returns nothing, so `answer_from_pool` replies null once it has run.
    return answer_from_pool([host, t, name] { addons::host_database_profile_delete(*host, t.addon_id, t.command_id, name); });
}

call::Answer addon_database_password_set(call::Call& call) {
    const call::Args args(call);
    const auto t = read_workbench_target(args);
    const auto name = args.req<std::string>("profileName");
    const auto password = args.req<std::string>("password");
    auto host = extension_host(call);
    // The password is copied into the job, and the job returns nothing, so the reply has no value
    // that could carry it.
    return answer_from_pool([host, t, name, password] {
        addons::host_database_password_set(*host, t.addon_id, t.command_id, name, password);
    });
}

call::Answer addon_database_password_remove(call::Call& call) {
    const call::Args args(call);
    const auto t = read_workbench_target(args);
    const auto name = args.req<std::string>("profileName");
    auto host = extension_host(call);
    return answer_from_pool([host, t, name] { addons::host_database_password_remove(*host, t.addon_id, t.command_id, name); });
}

// The three runs answer from the blocking pool: a connection, a statement and a cancel that the
// server does not take may each wait seconds, and hold up no other command meanwhile.
call::Answer addon_database_query(call::Call& call) {
    const call::Args args(call);
    const auto t = read_workbench_target(args);
    const auto repository = args.opt<std::string>("repositoryPath");
    auto run = args.req<addons::DatabaseRunRequest>("run");
    auto host = extension_host(call);
    // The captured `run` is const inside this lambda; `database_query` takes it by value and so
    // has a copy of its own to move from.
    return call::answer_on_pool(call, [host, t, repository, run] { return database_query(*host, t, repository, run); });
}

call::Answer addon_database_export(call::Call& call) {
    const call::Args args(call);
    const auto t = read_workbench_target(args);
    const auto repository = args.opt<std::string>("repositoryPath");
    auto request = args.req<addons::DatabaseExportRequest>("request");
    auto host = extension_host(call);
    // The destination is checked inside the job, so the directory lookup also stays off the thread
    // that took the call.
    return call::answer_on_pool(call,
                                    [host, t, repository, request] { return database_export(*host, t, repository, request); });
}

call::Answer addon_database_inspect(call::Call& call) {
    const call::Args args(call);
    const auto t = read_workbench_target(args);
    auto arguments = args.req<std::vector<addons::NamedValue>>("arguments");
    const auto repository = args.opt<std::string>("repositoryPath");
    const auto profile_name = args.req<std::string>("profileName");
    auto host = extension_host(call);
    // Captures copies, since `call` and the locals here need not outlast the job;
    // `database_inspect` then changes its own copy of the arguments.
    return call::answer_on_pool(call, [host, t, arguments, repository, profile_name] {
        return database_inspect(*host, t, arguments, repository, profile_name);
    });
}

}  // namespace qm::addons::commands
