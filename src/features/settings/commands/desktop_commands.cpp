/*
 * Turns a call into work of the settings functions: a command reads its arguments, hands them on
 * and answers null, a plain value or a record. Errors that come back as values are thrown as
 * AppError here. The git work of startup_checks and git_global_identity_set runs through
 * rt::spawn_blocking, and the command waits for its end before it answers.
 */
#include "features/settings/commands/desktop_commands.hpp"

#include <array>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/runtime.hpp"
#include "features/settings/autostart.hpp"
#include "features/settings/desktop_launch.hpp"
#include "features/settings/shell_extension_records.hpp"
#include "features/settings/startup_checks.hpp"

namespace qm::settings::commands {

call::Answer startup_checks(call::Call&) {
    settings::StartupChecks checks;
    try {
        // get() waits for the job and rethrows what it threw, so the catch below covers the job
        // itself as well as its start.
        checks = rt::spawn_blocking([] { return settings::collect_startup_checks(); }).get();
    } catch (...) {
        // The checks report problems only as nulls, never as an error.
        checks = {};
    }
    return call::record_answer(checks);
}

call::Answer git_global_identity_set(call::Call& call) {
    call::Args args(call);
    auto name = args.req_controls_judged<std::string>("name", {""});
    auto email = args.req_controls_judged<std::string>("email", {""});
    // Both values are checked before the job starts, so a refused email leaves user.name unwritten
    // too.
    auto identity = settings::validate_global_identity(name, email);
    std::future<void> job = rt::spawn_blocking([identity] { settings::write_global_identity(identity); });
    try {
        job.get();
    } catch (const AppError&) {
        // An AppError already says which value was not saved and passes unchanged; anything else
        // gets the general sentence below.
        throw;
    } catch (...) {
        throw AppError::other("Git did not finish saving your name and email.");
    }
    return nullptr;
}

call::Answer autostart_set(call::Call& call) {
    bool enabled = call::Args(call).req<bool>("enabled");
    if (auto done = settings::autostart_set_enabled(enabled); !done) throw AppError::other(done.error());
    return nullptr;
}

call::Answer autostart_status(call::Call&) {
    auto status = settings::autostart_status_read();
    if (!status) throw AppError::other(status.error());
    return *status;
}

call::Answer open_in_shell(call::Call& call) {
    auto path = call::Args(call).abs_path("path");
    settings::open_terminal_in(path);
    return nullptr;
}

call::Answer reveal_repo_file(call::Call& call) {
    call::Args args(call);
    auto path = args.abs_path("path");
    // Resolved against `path` only inside the job, by reveal_in_file_manager.
    auto file = args.path("file");
    call::blocking_job([path, file] { settings::reveal_in_file_manager(path, file); });
    return nullptr;
}

call::Answer shell_ext_status(call::Call&) { return call::record_answer(settings::ShellExtensionStatus{}); }

call::Answer shell_ext_install(call::Call&) { throw AppError::other("Shell extension is Windows-only"); }

call::Answer shell_ext_uninstall(call::Call&) { throw AppError::other("Shell extension is Windows-only"); }

}  // namespace qm::settings::commands
