#pragma once
// The cost ledger: per UTC day, the calls, tokens and estimated dollars of successful AI
// requests, by provider, repository and feature, with the day's total, kept in "cost.toml".
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "features/ai/usage_records.hpp"

namespace qm::ai {

using WallClock = std::function<std::chrono::system_clock::time_point()>;

// "%Y-%m-%d" of the time in UTC: the key of the ledgers' per-day rows.
std::string utc_day_key(std::chrono::system_clock::time_point when);

class CostLedger {
public:
    explicit CostLedger(std::filesystem::path file, WallClock clock = &std::chrono::system_clock::now);

    // Adds one call, its tokens and its cost to today's rows of the provider, of the repository
    // and of the feature (each only when given and not empty) and to the day's total, in the
    // newest copy of the file. Never throws: a failure is logged as "ai cost persist failed: {}"
    // and the call is not counted; a damaged file is left as it is.
    void record(std::string_view provider,
                const std::optional<std::string>& repo,
                const std::optional<std::string>& feature,
                double usd,
                std::uint32_t tokens);

    // The whole ledger as the file holds it; empty when there is none. Throws AppError (Io,
    // TomlDe for a damaged file).
    CostFile read() const;
    // One day of it; nothing when the day has no calls.
    std::optional<DailyCost> day(const std::string& day_key) const;
    std::optional<DailyCost> today() const;

    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
    WallClock clock_;
    std::mutex lock_;
};

// The process-wide ledger on "cost.toml" in the AI data folder (one per folder, see ai_store;
// throws AppError like ai_data_dir).
CostLedger& cost_ledger();

// cost_ledger().record(...); never throws, also when the AI data folder cannot be had.
void cost_record(std::string_view provider,
                 const std::optional<std::string>& repo,
                 const std::optional<std::string>& feature,
                 double usd,
                 std::uint32_t tokens);

}  // namespace qm::ai
