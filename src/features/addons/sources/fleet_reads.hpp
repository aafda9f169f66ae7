#pragma once
// The read of every saved repository for one add-on command at once: each repository's matching
// files and changed paths, prefixed with its label, in one text. A cache per add-on command keeps
// each repository's last read with a digest of its state (HEAD, the changed paths and the content
// of the changed matching files), so a repository whose state did not change is not read again.
// The cache lives in memory only and has a lock of its own; a read never holds the registry lock.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "features/addons/contribution_records.hpp"
#include "features/addons/registry/repository_reads.hpp"

namespace qm::addons {

inline constexpr std::size_t kFleetRepositoryLimit = 32;

struct FleetCacheEntry {
    std::string digest;
    std::vector<WorkspaceFile> files;   // paths not yet prefixed
    std::vector<std::string> changed;   // not yet prefixed
    std::uint64_t byte_count = 0;
};

class FleetCache {
public:
    // Runs the read with the cache locked.
    std::expected<FleetReadResult, SourceReadError> read(std::string_view addon_id, std::string_view command_id,
                                                         std::span<const std::filesystem::path> saved,
                                                         const FleetSource& source);
    // Forgets every command's reads of the add-on.
    void drop_addon(std::string_view addon_id);

private:
    std::mutex mutex_;
    // add-on id, NUL, command id -> repository label -> its last read
    std::map<std::string, std::map<std::string, FleetCacheEntry>> entries_;
};

// The repository's name, "#" and 16 hexadecimal digits of its canonical path's SHA-256.
std::string repository_label(const std::filesystem::path& repository);

}  // namespace qm::addons
