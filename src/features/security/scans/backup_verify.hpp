#pragma once
// Backup verification: an evenly spread sample of a folder's regular files compared by SHA-256
// with the files at the same relative paths under a backup folder. Reads only.
#include <cstdint>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::security {

struct BackupVerifyReport {
    std::string source;
    std::string destination;
    std::uint32_t sampled = 0;
    std::uint32_t matched = 0;
    std::uint32_t mismatched = 0;
    std::uint32_t missing_at_dest = 0;
    std::uint32_t errors = 0;
    std::vector<std::string> mismatches;  // "missing: {}" and "mismatch: {}", at most 50

    bool operator==(const BackupVerifyReport&) const = default;
};

constexpr auto record_fields(const BackupVerifyReport*) {
    using namespace records;
    using R = BackupVerifyReport;
    return record<R>("BackupVerifyReport", req("source", &R::source), req("destination", &R::destination),
                     req("sampled", &R::sampled), req("matched", &R::matched), req("mismatched", &R::mismatched),
                     req("missing_at_dest", &R::missing_at_dest), req("errors", &R::errors),
                     req("mismatches", &R::mismatches));
}

// `sample_size` 0 samples 25 files. Throws AppError Invalid "source '{}' does not exist" and
// "destination '{}' does not exist; mount the backup target first".
BackupVerifyReport verify_backup_copy(const std::string& source, const std::string& destination,
                                      std::uint32_t sample_size);

// The audit outcome of a verification: "ok" only when every sampled file was read on both sides
// and matched; a copy that could not be read proves nothing, so it counts against the backup.
std::string_view backup_verify_outcome(const BackupVerifyReport& report);

}  // namespace qm::security
