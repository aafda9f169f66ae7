/*
 * Edits the `extra_paths` list of the settings file, comparing paths by their components instead
 * of their spelling. Adding and removing both take the file lock before they read, change the
 * record in memory, and answer it. The lock object lives until the function returns, so the write
 * happens under it.
 */
#include "features/settings/extra_paths.hpp"

#include <sys/stat.h>

#include <algorithm>

#include <fmt/format.h>

#include "core/config/paths.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"

namespace qm::settings {
namespace {

// Path components as the comparison counts them: the root, then the named parts; a "." counts
// only as the first component of a relative path.
std::vector<std::string_view> components(std::string_view p) {
    // The parts are views into `p` and must not outlive it. "//a/./b/" gives "/", "a", "b"; "./a"
    // gives ".", "a" and so differs from "a".
    std::vector<std::string_view> out;
    std::size_t i = 0;
    if (!p.empty() && p.front() == '/') {
        out.push_back("/");
        while (i < p.size() && p[i] == '/') ++i;
    } else if (p == "." || p.starts_with("./")) {
        out.push_back(".");
        // Steps over the dot only; the separator after it yields an empty part, which the loop
        // drops.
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

state::AppConfig add_extra_path(const std::string& extra) {
    auto lock = state::lock_config_file();
    state::AppConfig cfg = state::read_config_file();
    struct stat st {};
    if (::stat(extra.c_str(), &st) != 0)
        throw AppError::invalid(fmt::format("path does not exist: {}", utf8::lossy(extra)));
    bool present = std::any_of(cfg.extra_paths.begin(), cfg.extra_paths.end(),
                               [&](const std::string& p) { return same_path(p, extra); });
    // The stored spelling stays and the file is not rewritten.
    if (present) return cfg;
    cfg.extra_paths.push_back(extra);
    state::write_config_file(cfg);
    return cfg;
}

state::AppConfig remove_extra_path(const std::string& extra) {
    auto lock = state::lock_config_file();
    state::AppConfig cfg = state::read_config_file();
    // `extra` is not looked up on disk, so a folder that no longer exists can still be removed.
    std::erase_if(cfg.extra_paths, [&](const std::string& p) { return same_path(p, extra); });
    state::write_config_file(cfg);
    return cfg;
}

}  // namespace qm::settings
