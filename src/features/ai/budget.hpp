#pragma once
// The token and spending budget every AI request passes: hard limits on tokens since the program
// started, per UTC day and per repository per UTC day, a hard limit on estimated dollars per UTC
// day, and two soft limits that only warn. Day rows live in "budget.toml"; the session counter
// lives in memory only.
//
// A request reserves its estimate when it is let through and gives the reservation back when it
// is recorded or abandoned, all under one lock, so requests running at the same time are judged
// against each other's estimates too and cannot together pass a hard limit.
//
// A "budget.toml" that does not read is set aside and the budget refuses every request until
// the limits are set again: the limits it held are unknown, and writing over it would silently
// start the day's usage from zero. The refusal outlives the process: while a set-aside copy
// stands beside a missing "budget.toml", a new start refuses too instead of writing the
// built-in limits.
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "features/ai/budget_records.hpp"
#include "features/ai/cost_ledger.hpp"

namespace qm::ai {

struct SessionUsage {
    std::uint64_t tokens = 0;
    double usd = 0.0;
    std::uint64_t calls = 0;

    bool operator==(const SessionUsage&) const = default;
};

constexpr auto record_fields(const SessionUsage*) {
    using namespace records;
    using R = SessionUsage;
    return record<R>("SessionUsage", req("tokens", &R::tokens), req("usd", &R::usd), req("calls", &R::calls));
}

struct BudgetDecision {
    enum class Kind { Allow, Warn, Block };
    Kind kind = Kind::Allow;
    std::string text;  // empty for Allow

    bool operator==(const BudgetDecision&) const = default;
};

struct BudgetStatus {
    BudgetLimits limits;
    DailyUsage today;
    SessionUsage session;
    std::string date;
    std::uint64_t remaining_tokens_today = 0;  // 0 when today's use is above the hard limit
    double remaining_usd_today = 0.0;          // negative when today's spending is above it
    bool soft_breached_tokens = false;
    bool soft_breached_usd = false;
};

constexpr auto record_fields(const BudgetStatus*) {
    using namespace records;
    using R = BudgetStatus;
    return record<R>("BudgetStatus", req("limits", &R::limits), req("today", &R::today), req("session", &R::session),
                     req("date", &R::date), req("remaining_tokens_today", &R::remaining_tokens_today),
                     req("remaining_usd_today", &R::remaining_usd_today),
                     req("soft_breached_tokens", &R::soft_breached_tokens),
                     req("soft_breached_usd", &R::soft_breached_usd));
}

class Budget;

// What a request let through holds of the budget until it is recorded or abandoned. Move-only;
// one that goes out of scope unrecorded gives its estimate back.
class BudgetTicket {
public:
    BudgetTicket() = default;
    BudgetTicket(BudgetTicket&& other) noexcept;
    BudgetTicket& operator=(BudgetTicket&& other) noexcept;
    BudgetTicket(const BudgetTicket&) = delete;
    BudgetTicket& operator=(const BudgetTicket&) = delete;
    ~BudgetTicket();

    bool held() const { return budget_ != nullptr; }

private:
    friend class Budget;
    Budget* budget_ = nullptr;
    std::uint64_t tokens_ = 0;
    double usd_ = 0.0;
    std::optional<std::string> repo_;
};

struct BudgetReservation {
    BudgetDecision decision;
    BudgetTicket ticket;  // held unless the decision is Block
};

class Budget {
public:
    explicit Budget(std::filesystem::path file, WallClock clock = &std::chrono::system_clock::now);
    Budget(const Budget&) = delete;
    Budget& operator=(const Budget&) = delete;

    // Reads the file into the budget; a missing file is created with the built-in limits and
    // no day rows, unless a set-aside copy stands beside it (then the budget refuses). A file that does not read is set aside and the budget refuses requests (see
    // the top of this file). Throws AppError Io (or the folder's error); the budget is unchanged.
    void load();

    // The decision for a request of the given estimates, judged against what is recorded and
    // reserved now. Changes nothing and reads no file.
    BudgetDecision check(std::uint32_t prompt_tokens,
                         std::uint32_t completion_tokens,
                         const std::optional<std::string>& repo,
                         double estimated_usd);

    // check() and, unless it blocks, the estimate held for the request, in one step.
    BudgetReservation reserve(std::uint32_t prompt_tokens,
                              std::uint32_t completion_tokens,
                              const std::optional<std::string>& repo,
                              double estimated_usd);

    // Counts a successful request into today's row and the session, gives back its
    // reservation (when it holds one) and writes the newest copy of the file. Never throws: a
    // failed write is logged as "ai budget persist failed: {}" and the counts stay in memory.
    void record(BudgetTicket& ticket, std::uint32_t tokens, double usd);
    void record_usage(std::uint32_t tokens, const std::optional<std::string>& repo, double usd);
    // Gives back a reservation without counting anything (a failed or abandoned request).
    void release(BudgetTicket& ticket);

    // Loads the file on first use; throws its AppError (Io) when it cannot be read.
    BudgetStatus status();
    // Why every request is refused while the limits are unknown (see the top of this file);
    // nothing when they are known. Loads the file on first use, throwing as status() does.
    std::optional<std::string> refusal();

    // Puts new limits in place and writes them with the day rows (also over a file that did not
    // read, which ends the refusal). Throws AppError; the new limits stay in memory then.
    void set_limits(const BudgetLimits& limits);
    void reset_session();

    const std::filesystem::path& file() const { return file_; }

private:
    friend class BudgetTicket;

    // Loads the file on first use and judges the estimate (the refusal when limits are unknown).
    BudgetDecision check_locked(std::uint64_t estimate,
                                const std::optional<std::string>& repo,
                                double estimated_usd);
    void release_locked(BudgetTicket& ticket);
    void record_locked(std::uint32_t tokens, const std::optional<std::string>& repo, double usd);
    void load_locked();
    // Loads the file on first use; false (and the refusal in `refused`) when it cannot be read.
    bool ensure_loaded_locked(BudgetDecision* refused);
    void set_aside_locked(const std::string& why);

    std::filesystem::path file_;
    WallClock clock_;
    std::mutex lock_;
    bool loaded_ = false;
    BudgetFile state_;  // the last copy read or written, with what the process added since
    SessionUsage session_;
    std::optional<std::string> refusal_;  // set while the file's limits are unknown
    // Estimates of requests let through and not yet recorded.
    std::uint64_t reserved_tokens_ = 0;
    double reserved_usd_ = 0.0;
    std::map<std::string, std::uint64_t> reserved_repo_tokens_;
};

// The process-wide budget on "budget.toml" in the AI data folder (one per folder, see ai_store;
// throws AppError like ai_data_dir).
Budget& budget();

}  // namespace qm::ai
