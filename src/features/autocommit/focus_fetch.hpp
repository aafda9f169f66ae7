#pragma once
// What the fetch on focus keeps between focus changes: when each repository was last fetched
// that way (monotonic clock), in one process-wide map under a lock of its own that is held only
// to look at or set one entry. Entries are never removed. Also the short name the window shows
// for a repository path.
#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace qm::autocommit {

struct FocusFetchThrottle {
    std::mutex lock;
    std::map<std::string, std::chrono::steady_clock::time_point> last_fetch;
};

FocusFetchThrottle& focus_fetch_throttle();

// The path's last component when it is a plain name in valid UTF-8, else the whole path.
std::string path_display_name(const std::string& path);

}  // namespace qm::autocommit
