/*
 * Keeps the daily cost ledger by rewriting its file for each recorded call and reading it afresh
 * for each query, so no totals are held in memory. The UTC day key links the two sides: record
 * files a call under the key that today later looks up. Callers on the completion path use
 * cost_record, which swallows failures so that accounting cannot fail a finished request.
 */
#include "features/ai/cost_ledger.hpp"

#include <ctime>
#include <exception>

#include "core/platform/log.hpp"

#include "features/ai/foundation.hpp"
#include "features/ai/ledger_file.hpp"

namespace qm::ai {

std::string utc_day_key(std::chrono::system_clock::time_point when) {
    std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
    // Fills the caller's own tm, so threads do not share a static buffer as they would with
    // gmtime.
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

CostLedger::CostLedger(std::filesystem::path file, WallClock clock) : file_(std::move(file)), clock_(std::move(clock)) {}

namespace {

void add(CostRow& row, double usd, std::uint32_t tokens) {
    row.calls += 1;
    row.tokens += tokens;
    row.usd += usd;
}

}  // namespace

void CostLedger::record(std::string_view provider,
                        const std::optional<std::string>& repo,
                        const std::optional<std::string>& feature,
                        double usd,
                        std::uint32_t tokens) {
    try {
        const std::string day_key = utc_day_key(clock_());
        // Held over the whole read, change and write; otherwise two threads could start from the
        // same copy and one call would be lost.
        std::lock_guard guard(lock_);
        update_ledger_file<CostFile>(file_, [&](CostFile& ledger) {
            DailyCost& today = ledger.by_day[day_key];
            add(today.by_provider[std::string(provider)], usd, tokens);
            // The repository and feature rows can add up to less than the total: of two calls at
            // 0.02, one without a repository, by_repo holds 0.02 and the total 0.04.
            if (repo && !repo->empty()) add(today.by_repo[*repo], usd, tokens);
            if (feature && !feature->empty()) add(today.by_feature[*feature], usd, tokens);
            add(today.total, usd, tokens);
        });
    } catch (const std::exception& e) {
        log::logger("quillmoor_lib::ai::cost").warn("ai cost persist failed: {}", e.what());
    }
}

CostFile CostLedger::read() const { return read_ledger_file<CostFile>(file_); }

std::optional<DailyCost> CostLedger::day(const std::string& day_key) const {
    CostFile ledger = read();
    auto it = ledger.by_day.find(day_key);
    if (it == ledger.by_day.end()) return std::nullopt;
    return it->second;
}

std::optional<DailyCost> CostLedger::today() const { return day(utc_day_key(clock_())); }

CostLedger& cost_ledger() { return ai_store<CostLedger>("cost.toml"); }

void cost_record(std::string_view provider,
                 const std::optional<std::string>& repo,
                 const std::optional<std::string>& feature,
                 double usd,
                 std::uint32_t tokens) {
    // record catches its own failures; this catch is for cost_ledger(), which can throw before
    // record is entered.
    try {
        cost_ledger().record(provider, repo, feature, usd, tokens);
    } catch (const std::exception& e) {
        log::logger("quillmoor_lib::ai::cost").warn("ai cost persist failed: {}", e.what());
    }
}

}  // namespace qm::ai
