/*
 * Provides one process-wide throttle, built on the first call and handed out by reference without
 * locking, so callers take its lock around each map access.
 */
#include "features/autocommit/focus_fetch.hpp"

#include <filesystem>

#include "core/platform/utf8.hpp"

namespace qm::autocommit {

FocusFetchThrottle& focus_fetch_throttle() {
    static FocusFetchThrottle throttle;
    return throttle;
}

std::string path_display_name(const std::string& path) {
    const std::filesystem::path p(path);
    const std::string name = p.filename().native();
    if (name.empty() || name == "." || name == ".." || !utf8::is_valid(name)) return path;
    return name;
}

}  // namespace qm::autocommit
