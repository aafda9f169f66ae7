/*
 * Finds the user's home, configuration, data and cache folders from the environment, with the
 * account entry as the last source for the home folder. The three XDG lookups share one helper;
 * nothing is created or checked on disk.
 */
#include "core/platform/dirs.hpp"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "core/platform/env.hpp"

namespace qm::dirs {
namespace {

std::optional<std::filesystem::path> xdg(const char* var, const char* fallback) {
    if (auto v = env::get(var)) {
        std::filesystem::path p(*v);
        // A relative value such as "conf" is ignored like an unset one, so the result does not
        // hang on the working directory.
        if (p.is_absolute()) return p;
    }
    auto home = home_dir();
    if (!home) return std::nullopt;
    return *home / fallback;
}

}  // namespace

std::optional<std::filesystem::path> home_dir() {
    if (auto h = env::get("HOME"); h && !h->empty()) return std::filesystem::path(*h);
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd pw{};
    passwd* result = nullptr;
    // A user without an entry gives 0 with a null result, hence both tests; the strings live in
    // buf, so the path is copied out before it goes.
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir &&
        result->pw_dir[0] != '\0') {
        return std::filesystem::path(result->pw_dir);
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> config_dir() { return xdg("XDG_CONFIG_HOME", ".config"); }

std::optional<std::filesystem::path> data_dir() { return xdg("XDG_DATA_HOME", ".local/share"); }

std::optional<std::filesystem::path> cache_dir() { return xdg("XDG_CACHE_HOME", ".cache"); }

}  // namespace qm::dirs
