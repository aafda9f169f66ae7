#include "features/settings/commands/config_commands.hpp"

#include <sys/stat.h>

#include <algorithm>

#include <fmt/format.h>

#include "core/call/args.hpp"
#include "core/call/record_answer.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "core/config/app_config.hpp"
#include "core/config/paths.hpp"

namespace qm::commands_settings {
namespace {

// Path components as the comparison counts them: the root, then the named parts; a "." counts
// only as the first component of a relative path.
std::vector<std::string_view> components(std::string_view p) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    if (!p.empty() && p.front() == '/') {
        out.push_back("/");
        while (i < p.size() && p[i] == '/') ++i;
    } else if (p == "." || p.starts_with("./")) {
        out.push_back(".");
        i = 1;
    }
    while (i < p.size()) {
        std::size_t slash = p.find('/', i);
        if (slash == std::string_view::npos) slash = p.size();
        std::string_view part = p.substr(i, slash - i);
        if (!part.empty() && part != ".") out.push_back(part);
        i = slash + 1;
    }
    return out;
}

}  // namespace

bool same_path(std::string_view a, std::string_view b) { return a == b || components(a) == components(b); }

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
    auto extra = ipc::Args(call).abs_path("extra");
    auto lock = state::lock_config_file();
    state::AppConfig cfg = state::read_config_file();
    struct stat st {};
    if (::stat(extra.c_str(), &st) != 0)
        throw AppError::invalid(fmt::format("path does not exist: {}", utf8::lossy(extra)));
    bool present = std::any_of(cfg.extra_paths.begin(), cfg.extra_paths.end(),
                               [&](const std::string& p) { return same_path(p, extra); });
    if (present) return ipc::record_answer(cfg);
    cfg.extra_paths.push_back(extra);
    state::write_config_file(cfg);
    return ipc::record_answer(cfg);
}

ipc::Answer remove_path(ipc::Call& call) {
    // Any spelling, so that an entry an older build stored relative can still be removed.
    auto extra = ipc::Args(call).path("extra");
    auto lock = state::lock_config_file();
    state::AppConfig cfg = state::read_config_file();
    std::erase_if(cfg.extra_paths, [&](const std::string& p) { return same_path(p, extra); });
    state::write_config_file(cfg);
    return ipc::record_answer(cfg);
}

}  // namespace qm::commands_settings
