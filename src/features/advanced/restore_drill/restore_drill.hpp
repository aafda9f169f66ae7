#pragma once
// The restore drill: proves that a local backup folder can be read back by copying a bounded
// number of its files, in their layout, into a scratch restore folder, and reports what came back.
#include <cstdint>
#include <string>

#include "core/records/fields.hpp"

namespace qm::advanced {

struct RestoreDrillReport {
    std::string destination;
    std::string restored_to;
    std::uint32_t files_restored = 0;
    std::uint64_t bytes_restored = 0;
    std::uint64_t elapsed_ms = 0;
};

constexpr auto record_fields(const RestoreDrillReport*) {
    using namespace records;
    using R = RestoreDrillReport;
    return record<R>("RestoreDrillReport", req("destination", &R::destination), req("restored_to", &R::restored_to),
                     req("files_restored", &R::files_restored), req("bytes_restored", &R::bytes_restored),
                     req("elapsed_ms", &R::elapsed_ms));
}

inline constexpr std::uint32_t kDefaultDrillFiles = 100;

// Copies the regular files of `destination` (walked without following links, in listing order)
// to the same relative places under `restore_to` (created with its parents), at most `max_files`
// (100 for 0) copies; each target is written fresh, whatever stood there (a link included) removed
// first and never followed. Unreadable entries and failed copies only lower the counts.
// Throws AppError: Invalid "destination '{}' does not exist"; Invalid when the two folders, as
// their links resolve, lie inside one another (the drill would copy into what it walks, or over
// the backup); Io when `restore_to` cannot be created.
RestoreDrillReport run_restore_drill(const std::string& destination, const std::string& restore_to,
                                     std::uint32_t max_files);

// run_restore_drill, then the "security" audit entry "restore-drill" {"files_restored",
// "bytes_restored"}.
RestoreDrillReport backup_restore_drill(const std::string& destination, const std::string& restore_to,
                                        std::uint32_t max_files);

}  // namespace qm::advanced
