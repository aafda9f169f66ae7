#include "features/settings/commands/config_commands.hpp"

#include "core/call/args.hpp"
#include "core/call/record_answer.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "core/config/app_config.hpp"
#include "core/config/paths.hpp"
#include "features/settings/extra_paths.hpp"

namespace qm::commands_settings {

ipc::Answer load_config(ipc::Call&) { return ipc::record_answer(state::read_config_file()); }

ipc::Answer save_config(ipc::Call& call) {
    const ipc::Args args(call);
    auto cfg = args.req<state::AppConfig>("cfg");
    args.abs_paths_in("cfg", cfg.roots);
    args.abs_paths_in("cfg", cfg.extra_paths);
    auto lock = state::lock_config_file();
    state::AppConfig stored = state::read_config_file();
    // The host lists belong to the forge-host commands; tokens sent here never reach the store.
    cfg.gitlab_hosts = std::move(stored.gitlab_hosts);
    cfg.forge_hosts = std::move(stored.forge_hosts);
    state::write_config_file(cfg);
    return nullptr;
}

ipc::Answer config_path(ipc::Call&) { return utf8::lossy(state::config_file_path().string()); }

ipc::Answer dismiss_first_run(ipc::Call&) {
    auto lock = state::lock_config_file();
    state::AppConfig cfg = state::read_config_file();
    cfg.first_run_dismissed = true;
    state::write_config_file(cfg);
    return ipc::record_answer(cfg);
}

ipc::Answer add_path(ipc::Call& call) {
    return ipc::record_answer(settings::add_extra_path(ipc::Args(call).abs_path("extra")));
}

ipc::Answer remove_path(ipc::Call& call) {
    // Any spelling, so that an entry an older build stored relative can still be removed.
    return ipc::record_answer(settings::remove_extra_path(ipc::Args(call).path("extra")));
}

}  // namespace qm::commands_settings
