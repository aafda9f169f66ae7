#include "features/settings/commands/config_commands.hpp"

#include "core/call/args.hpp"
#include "core/call/record_answer.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "core/config/app_config.hpp"
#include "core/config/paths.hpp"
#include "core/records/changed_fields.hpp"
#include "features/settings/extra_paths.hpp"

namespace qm::settings::commands {

call::Answer load_config(call::Call&) { return call::record_answer(state::read_config_file()); }

call::Answer save_config(call::Call& call) {
    const call::Args args(call);
    auto cfg = args.req<state::AppConfig>("cfg");
    args.abs_paths_in("cfg", cfg.roots);
    args.abs_paths_in("cfg", cfg.extra_paths);
    // The record as the caller read it: then only what it changed since is saved, onto the file as
    // it is now, so that a key another process (the bridge, a headless run) saved meanwhile stays.
    auto base = args.opt<state::AppConfig>("base");
    auto lock = state::lock_config_file();
    state::AppConfig stored = state::read_config_file();
    if (base) {
        state::AppConfig merged = stored;
        records::apply_changed_fields(merged, *base, cfg);
        cfg = std::move(merged);
    }
    // The host lists belong to the forge-host commands; tokens sent here never reach the store.
    cfg.gitlab_hosts = std::move(stored.gitlab_hosts);
    cfg.forge_hosts = std::move(stored.forge_hosts);
    state::write_config_file(cfg);
    return nullptr;
}

call::Answer config_path(call::Call&) { return utf8::lossy(state::config_file_path().string()); }

call::Answer dismiss_first_run(call::Call&) {
    auto lock = state::lock_config_file();
    state::AppConfig cfg = state::read_config_file();
    cfg.first_run_dismissed = true;
    state::write_config_file(cfg);
    return call::record_answer(cfg);
}

call::Answer add_path(call::Call& call) {
    return call::record_answer(settings::add_extra_path(call::Args(call).abs_path("extra")));
}

call::Answer remove_path(call::Call& call) {
    // Any spelling, so that an entry an older build stored relative can still be removed.
    return call::record_answer(settings::remove_extra_path(call::Args(call).path("extra")));
}

}  // namespace qm::settings::commands
