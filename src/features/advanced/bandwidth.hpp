#pragma once
// Transfer statistics: how many bytes one finished `git` network run moved, read from what it
// printed, added to the bandwidth history (features/advanced/bandwidth_history.hpp) as one sample.
#include <cstdint>
#include <string>
#include <string_view>

#include "git/runner.hpp"

namespace qm::advanced {

struct TransferSizes {
    std::uint64_t received = 0;
    std::uint64_t sent = 0;

    bool operator==(const TransferSizes&) const = default;
};

// The sizes in a run's printed text:
// - received: the largest "<number> <B|KiB|MiB|GiB>" followed by "|" or "," (the total in the
//   progress line of received objects; the transfer rate after it is followed by "/" and does not
//   count), fraction dropped, saturating at the largest value; 0 when there is none;
// - sent: the number after the first "Total bytes sent:"; 0 when there is none or it does not fit.
TransferSizes measure_transfer(std::string_view text);

// Measures the run (its standard output, a line feed, its standard error), adds the sizes and one
// operation to the history's totals, appends the sample (the oldest samples leave beyond 500) and
// saves the history. `op` is "fetch" or "fetch-shallow". Throws the save's AppError; the sample
// stays in memory.
void parse_transfer_stats(const std::string& repo_path, const std::string& op, const git::GitOutput& output,
                          std::int64_t duration_ms);

}  // namespace qm::advanced
