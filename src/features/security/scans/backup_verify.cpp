/*
 * Compares an evenly spread sample of the source folder's files with their counterparts under the
 * destination and tallies the results. The whole source is walked before any hashing, because the
 * stride between samples depends on the total number of files. The outcome function then reduces
 * the finished report to one word, using its failure counters alone.
 */
#include "features/security/scans/backup_verify.hpp"

#include <filesystem>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "core/platform/digest.hpp"
#include "core/platform/walk.hpp"

namespace qm::security {
namespace fs = std::filesystem;

namespace {
constexpr std::uint32_t kDefaultSample = 25;
constexpr std::size_t kListCap = 50;
}  // namespace

BackupVerifyReport verify_backup_copy(const std::string& source, const std::string& destination,
                                      std::uint32_t sample_size) {
    std::error_code ec;
    (void)fs::status(source, ec);  // only whether it can be looked at
    if (ec) throw AppError::invalid(fmt::format("source '{}' does not exist", source));
    (void)fs::status(destination, ec);  // only whether it can be looked at
    if (ec)
        throw AppError::invalid(fmt::format("destination '{}' does not exist; mount the backup target first", destination));

    BackupVerifyReport report;
    report.source = source;
    report.destination = destination;
    std::vector<fs::path> kept;
    walk::walk_regular_files(source, {}, [&](const walk::Entry& entry) {
        kept.emplace_back(entry.path);
        return walk::FileStep::go_on;
    });
    if (kept.empty()) return report;
    const std::size_t sample = sample_size == 0 ? kDefaultSample : sample_size;
    // With 110 files and a sample of 25 the step is 4, so indices 0, 4 and so on up to 96 are
    // compared and the sample count ends the loop. With fewer files than the sample the division
    // gives 0; raising it to 1 visits each file once instead of comparing file 0 repeatedly.
    std::size_t step = kept.size() / sample;
    if (step == 0) step = 1;
    for (std::size_t i = 0; i < kept.size() && report.sampled < sample; i += step) {
        const fs::path& file = kept[i];
        fs::path rel = file.lexically_relative(source);
        if (rel.empty()) rel = file;
        const std::string shown = utf8::lossy(rel.string());
        const fs::path copy = fs::path(destination) / rel;
        std::error_code there;
        (void)fs::status(copy, there);  // only whether it can be looked at
        if (there) {
            ++report.missing_at_dest;
            report.mismatches.push_back("missing: " + shown);
        } else {
            auto a = digest::file_sha256(file);
            auto b = digest::file_sha256(copy);
            if (!a || !b) ++report.errors;
            else if (*a == *b) ++report.matched;
            else {
                ++report.mismatched;
                report.mismatches.push_back("mismatch: " + shown);
            }
        }
        ++report.sampled;
    }
    // Trimmed after the loop so that the counters stay complete: 60 missing copies leave
    // missing_at_dest at 60 with 50 lines listed.
    if (report.mismatches.size() > kListCap) report.mismatches.resize(kListCap);
    return report;
}

std::string_view backup_verify_outcome(const BackupVerifyReport& report) {
    return report.mismatched == 0 && report.missing_at_dest == 0 && report.errors == 0 ? "ok" : "mismatch";
}

}  // namespace qm::security
