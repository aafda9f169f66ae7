#pragma once
// The reads of a user's repositories that host services do on an add-on's behalf, once its
// gate has allowed them: files of the selected repository (workspace source), its changed paths
// (changed source) and the saved repositories (fleet source). Each ends with its result or with
// a failure code and sentence, never with a cut result. The program's reads are
// sources/repository_reads.hpp's.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "features/addons/contribution_records.hpp"

namespace qm::addons {

// Why a read stopped: a code of its family ("workspace_...", "changed_...", "fleet_...") for the
// audit log and a sentence for the user.
struct SourceReadError {
    std::string message;
    std::string code;
};

struct WorkspaceReadLimits {
    std::size_t max_files = 4000;
    std::size_t max_file_bytes = 524288;
    std::size_t max_total_bytes = 12582912;
    std::size_t max_entries = 100000;
    std::size_t max_depth = 24;
    std::chrono::milliseconds timeout{5000};
};

struct WorkspaceFile {
    std::string path;  // repository-relative, "/"-separated
    std::string text;
};

// A matching file the read could not supply: "not-text" (a NUL byte, or not UTF-8) or
// "too-large".
struct SkippedFile {
    std::string reason;
    std::string path;
};

struct WorkspaceReadResult {
    std::vector<WorkspaceFile> files;  // ascending byte order of path
    std::uint64_t total_bytes = 0;
    std::uint64_t skipped_files = 0;  // binary or oversized
    std::string text;                 // every file as "=== path ===", a line feed and its content
    std::vector<SkippedFile> skipped;  // ascending byte order of path
};

struct ChangedReadResult {
    std::vector<std::string> paths;  // sorted, unique, safe repository-relative paths
};

inline constexpr std::size_t kChangedPathLimit = 2000;

struct FleetReadResult {
    std::string input;  // what the command's fleet argument receives
    std::uint64_t repositories = 0;
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
    std::uint64_t changed_paths = 0;
    std::uint64_t refreshed = 0;
    std::uint64_t reused = 0;
    std::uint64_t evicted = 0;
    std::string graph_status;
};

class RepositoryReads {
public:
    virtual ~RepositoryReads() = default;
    virtual std::expected<WorkspaceReadResult, SourceReadError> read_workspace_source(
        const std::filesystem::path& repository, const WorkspaceSource& source, const WorkspaceReadLimits& limits) const = 0;
    virtual std::expected<ChangedReadResult, SourceReadError> read_changed_source(
        const std::filesystem::path& repository, const ChangedSource& source, std::size_t max_paths) const = 0;
    virtual std::expected<FleetReadResult, SourceReadError> read_fleet_source(std::string_view addon_id,
                                                                              std::string_view command_id,
                                                                              const FleetSource& source) const = 0;
    // Forgets what the fleet reads of the add-on's commands keep between invocations.
    virtual void forget_fleet_reads(std::string_view /*addon_id*/) const {}
};

// Reads of a build without repository readers for add-ons: each fails with the code
// "workspace_unavailable", "changed_unavailable" or "fleet_unavailable".
std::shared_ptr<const RepositoryReads> unavailable_repository_reads();

}  // namespace qm::addons
