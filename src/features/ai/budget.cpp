/*
 * Judges AI requests against token and dollar limits and counts what they use, in memory and in
 * one file. A request goes through reserve, which decides and holds its estimate, and ends in
 * record or in release, which a dying ticket calls by itself. One mutex guards the limits, day
 * rows, session counts and reservations; the helpers ending in _locked expect it to be held
 * already, because it is not recursive. The file is read on first use, and after a successful
 * write memory takes over the written copy. While a refusal is set, requests are blocked.
 */
#include "features/ai/budget.hpp"

#include <exception>
#include <utility>

#include <fmt/format.h>

#include "core/config/folders.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/log.hpp"
#include "core/records/store.hpp"
#include "core/records/toml_reader.hpp"

#include "features/ai/foundation.hpp"
#include "features/ai/ledger_file.hpp"

namespace qm::ai {

namespace {

auto budget_log() { return log::logger("quillmoor_lib::ai::budget"); }

// Runs twice for one request, once on the copy in memory and once on the newest copy of the file,
// so both must be given the same day key.
void add_usage(BudgetFile& file,
               const std::string& day_key,
               std::uint32_t tokens,
               const std::optional<std::string>& repo,
               double usd) {
    // A day or repository seen for the first time starts from a zeroed entry, which operator[]
    // inserts.
    DailyUsage& today = file.by_day[day_key];
    today.tokens += tokens;
    today.usd += usd;
    today.calls += 1;
    if (repo) today.per_repo_tokens[*repo] += tokens;
}

// Day rows the process counted that the file does not hold (it was set aside or removed).
void keep_missing_days(BudgetFile& into, const BudgetFile& from) {
    // emplace leaves an existing row alone, so a day present on both sides keeps the numbers of
    // `into` and is not added up twice.
    for (const auto& [day, usage] : from.by_day) into.by_day.emplace(day, usage);
}

}  // namespace

// The source loses its budget pointer, so just one of the two tickets gives the estimate back.
// This also matters in reserve: a moved-from ticket destroyed there does not try to take the lock
// again.
BudgetTicket::BudgetTicket(BudgetTicket&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)),
      tokens_(other.tokens_),
      usd_(other.usd_),
      repo_(std::move(other.repo_)) {}

BudgetTicket& BudgetTicket::operator=(BudgetTicket&& other) noexcept {
    if (this != &other) {
        // The estimate this ticket already holds goes back first; overwriting the fields would
        // leave it reserved with no ticket to release it.
        if (budget_) budget_->release(*this);
        budget_ = std::exchange(other.budget_, nullptr);
        tokens_ = other.tokens_;
        usd_ = other.usd_;
        repo_ = std::move(other.repo_);
    }
    return *this;
}

BudgetTicket::~BudgetTicket() {
    // release takes the budget's lock, so a held ticket must not be destroyed while the same
    // thread has that lock, and the budget must outlive the ticket.
    if (budget_) budget_->release(*this);
}

Budget::Budget(std::filesystem::path file, WallClock clock) : file_(std::move(file)), clock_(std::move(clock)) {}

// Sets the refusal even when the file could not be moved, so requests stop in either case. Day
// rows and session counts in memory are left as they are.
void Budget::set_aside_locked(const std::string& why) {
    std::string where;
    try {
        where = records::move_aside_invalid(file_).filename().string();
    } catch (const std::exception& e) {
        where = file_.filename().string();  // it stays where it is; the refusal holds all the same
        budget_log().warn("ai budget: could not set aside {}: {}", file_.string(), e.what());
    }
    // The reader's message goes to the log; the refusal stays one readable sentence.
    refusal_ = fmt::format(
        "AI requests are paused because the AI spending limits could not be read; {} was set aside as {}. Set the "
        "limits again in Settings, AI, AI spending limits.",
        file_.filename().string(), where);
    budget_log().warn("ai budget file unreadable, set aside as {}: {}", where, why);
}

void Budget::load() {
    std::lock_guard guard(lock_);
    load_locked();
}

void Budget::load_locked() {
    state::create_folder_if_absent(file_.parent_path());
    {
        auto held = records::lock_store_file(file_);
        auto text = records::read_store_file(file_);
        if (text) {
            try {
                // Parsed into a local first, so text that fails to read leaves the limits and rows
                // in memory untouched.
                BudgetFile read = records::from_toml_text<BudgetFile>(*text);
                // Must run before the move below, which replaces the rows in memory; days known to
                // this process alone would be lost.
                keep_missing_days(read, state_);
                state_ = std::move(read);
                refusal_.reset();
            } catch (const records::ReadError& e) {
                set_aside_locked(e.what());
            }
            // Also set after a file was set aside: the load is finished, and from then on the
            // refusal does the blocking without another read.
            loaded_ = true;
            return;
        }
    }
    if (refusal_) {  // the damaged copy was set aside: its limits are still unknown
        loaded_ = true;
        return;
    }
    // Set aside by an earlier run and not replaced since: the limits are unknown still, and the
    // built-in ones (with an empty day) would let requests through that the user's own stop.
    if (records::has_set_aside_copy(file_)) {
        refusal_ = fmt::format(
            "AI requests are paused because the AI spending limits could not be read: {} was set aside and nothing "
            "has replaced it. Set the limits again in Settings, AI, AI spending limits.",
            file_.filename().string());
        loaded_ = true;
        return;
    }
    // No file: the built-in limits, written out (with any day the process already counted).
    BudgetFile written = update_ledger_file<BudgetFile>(file_, [&](BudgetFile& newest) {
        keep_missing_days(newest, state_);
    });
    state_ = std::move(written);
    loaded_ = true;
}

// A load that throws leaves loaded_ false, so the next call tries the file again and a passing
// failure does not block requests for good. Callers that go on regardless pass null and get no
// text.
bool Budget::ensure_loaded_locked(BudgetDecision* refused) {
    if (loaded_) return true;
    try {
        load_locked();
        return true;
    } catch (const std::exception& e) {
        // Limits that cannot be read are not limits that do not exist.
        if (refused) {
            refused->kind = BudgetDecision::Kind::Block;
            refused->text = fmt::format(
                "AI requests are paused because the AI spending limits could not be read: {}", e.what());
        }
        return false;
    }
}

// Tests run in the order session tokens, day tokens, day dollars, repository tokens, and the first
// limit passed supplies the text. Reaching a hard limit exactly is allowed: with a session limit
// of 500000 and 480000 used, an estimate of 20000 goes ahead and 20001 is blocked.
BudgetDecision Budget::check_locked(std::uint64_t estimate,
                                    const std::optional<std::string>& repo,
                                    double estimated_usd) {
    using Kind = BudgetDecision::Kind;
    if (BudgetDecision refused; !ensure_loaded_locked(&refused)) return refused;
    if (refusal_) return {Kind::Block, *refusal_};
    const BudgetLimits& limits = state_.limits;
    // A copy that stays all zero when the day has no row yet, so the first request after midnight
    // UTC is judged against an empty day and checking adds no row.
    DailyUsage today;
    if (auto it = state_.by_day.find(utc_day_key(clock_())); it != state_.by_day.end()) today = it->second;
    // What is already spoken for: recorded use and the estimates of requests still running.
    const std::uint64_t session_used = session_.tokens + reserved_tokens_;
    const std::uint64_t day_used = today.tokens + reserved_tokens_;
    const double day_usd = today.usd + reserved_usd_;

    if (session_used + estimate > limits.session_tokens_hard) {
        return {Kind::Block,
                fmt::format("This request would pass the limit of {} AI tokens since the app started ({} used, about "
                            "{} more needed). Raise it in Settings, AI, AI spending limits, or reset the count there.",
                            limits.session_tokens_hard, session_used, estimate)};
    }
    if (day_used + estimate > limits.daily_tokens_hard) {
        return {Kind::Block,
                fmt::format("This request would pass today's limit of {} AI tokens ({} used today). Raise it in "
                            "Settings, AI, AI spending limits.",
                            limits.daily_tokens_hard, day_used)};
    }
    // With a limit of $20.00 and $19.50 recorded or reserved, an estimate of $0.75 makes $20.25
    // and is blocked.
    if (day_usd + estimated_usd > limits.daily_usd_hard) {
        return {Kind::Block,
                fmt::format("This request would pass today's AI spending limit of ${:.2f} (${:.2f} spent today). "
                            "Raise it in Settings, AI, AI spending limits.",
                            limits.daily_usd_hard, day_usd)};
    }
    if (repo) {
        if (auto limit = limits.per_repo_daily_tokens_hard.find(*repo);
            limit != limits.per_repo_daily_tokens_hard.end()) {
            // Recorded and reserved tokens are looked up separately, since a repository's first
            // request of the day may still be running and have no recorded entry.
            std::uint64_t used = 0;
            if (auto it = today.per_repo_tokens.find(*repo); it != today.per_repo_tokens.end()) used = it->second;
            if (auto it = reserved_repo_tokens_.find(*repo); it != reserved_repo_tokens_.end()) used += it->second;
            if (used + estimate > limit->second) {
                return {Kind::Block,
                        fmt::format("This request would pass today's limit of {} AI tokens for the repository {}.",
                                    limit->second, *repo)};
            }
        }
    }
    std::string notes;
    // Both warnings can apply at once and are joined. With 490000 tokens and $4.90 used, an
    // estimate of 20000 tokens and $0.20 passes the soft limits of 500000 and $5.00, and the text
    // names both.
    if (day_used + estimate > limits.daily_tokens_soft) {
        notes = fmt::format("today's warning limit of {} AI tokens is reached", limits.daily_tokens_soft);
    }
    if (day_usd + estimated_usd > limits.daily_usd_soft) {
        if (!notes.empty()) notes += "; ";
        notes += fmt::format("today's warning limit of ${:.2f} is reached", limits.daily_usd_soft);
    }
    if (notes.empty()) return {};
    return {Kind::Warn, std::move(notes)};
}

// Holds nothing, so two callers may both be told yes for the same remaining room; a request that
// will be sent needs reserve.
BudgetDecision Budget::check(std::uint32_t prompt_tokens,
                             std::uint32_t completion_tokens,
                             const std::optional<std::string>& repo,
                             double estimated_usd) {
    std::lock_guard guard(lock_);
    return check_locked(std::uint64_t{prompt_tokens} + completion_tokens, repo, estimated_usd);
}

BudgetReservation Budget::reserve(std::uint32_t prompt_tokens,
                                  std::uint32_t completion_tokens,
                                  const std::optional<std::string>& repo,
                                  double estimated_usd) {
    std::lock_guard guard(lock_);
    BudgetReservation out;
    // Widened before adding, so two large 32-bit counts cannot wrap to a small estimate.
    const std::uint64_t estimate = std::uint64_t{prompt_tokens} + completion_tokens;
    out.decision = check_locked(estimate, repo, estimated_usd);
    // A blocked request leaves with an empty ticket, whose destruction gives nothing back.
    if (out.decision.kind == BudgetDecision::Kind::Block) return out;
    reserved_tokens_ += estimate;
    reserved_usd_ += estimated_usd;
    if (repo) reserved_repo_tokens_[*repo] += estimate;
    out.ticket.budget_ = this;
    out.ticket.tokens_ = estimate;
    out.ticket.usd_ = estimated_usd;
    out.ticket.repo_ = repo;
    return out;
}

void Budget::release_locked(BudgetTicket& ticket) {
    // Makes a second release harmless: the first one clears the pointer, so a recorded ticket that
    // later goes out of scope changes nothing.
    if (ticket.budget_ != this) return;
    ticket.budget_ = nullptr;
    // Capped at what is reserved, because an unsigned total would otherwise wrap to a huge number
    // and block everything.
    reserved_tokens_ -= std::min(reserved_tokens_, ticket.tokens_);
    reserved_usd_ = reserved_tokens_ == 0 ? 0.0 : reserved_usd_ - ticket.usd_;  // no float residue
    if (ticket.repo_) {
        auto it = reserved_repo_tokens_.find(*ticket.repo_);
        if (it != reserved_repo_tokens_.end()) {
            it->second -= std::min(it->second, ticket.tokens_);
            if (it->second == 0) reserved_repo_tokens_.erase(it);
        }
    }
}

void Budget::release(BudgetTicket& ticket) {
    std::lock_guard guard(lock_);
    release_locked(ticket);
}

// Release and count happen under one lock, so no other request is judged in between, when neither
// the estimate nor the real use would be included.
void Budget::record(BudgetTicket& ticket, std::uint32_t tokens, double usd) {
    std::lock_guard guard(lock_);
    const std::optional<std::string> repo = ticket.repo_;
    release_locked(ticket);
    record_locked(tokens, repo, usd);
}

void Budget::record_usage(std::uint32_t tokens, const std::optional<std::string>& repo, double usd) {
    std::lock_guard guard(lock_);
    record_locked(tokens, repo, usd);
}

void Budget::record_locked(std::uint32_t tokens, const std::optional<std::string>& repo, double usd) {
    // Taken once, so memory and file count the request under the same day even if midnight UTC
    // passes during the write.
    const std::string day_key = utc_day_key(clock_());
    // The result is ignored: the request has already been made and is counted in memory even when
    // the file cannot be read.
    ensure_loaded_locked(nullptr);
    add_usage(state_, day_key, tokens, repo, usd);
    session_.tokens += tokens;
    session_.usd += usd;
    session_.calls += 1;
    if (refusal_) {
        // The file's copy is set aside; the counts wait in memory for the limits to be set again.
        budget_log().warn("ai budget persist failed: {}", "the budget file was set aside");
        return;
    }
    try {
        BudgetFile written = update_ledger_file<BudgetFile>(
            file_, [&](BudgetFile& newest) { add_usage(newest, day_key, tokens, repo, usd); });
        // The written copy already includes this request, and its rows win over those in memory,
        // so the request is counted once.
        keep_missing_days(written, state_);
        state_ = std::move(written);
    } catch (const AppError& e) {
        // A file that no longer parses is set aside, which blocks later requests until limits are
        // set. Other failures are just logged, and state_ keeps the count because it is replaced
        // only after a successful write.
        if (e.kind() == ErrorKind::TomlDe) {
            try {
                auto held = records::lock_store_file(file_);
                set_aside_locked(e.payload());
            } catch (const std::exception& lock_error) {
                // Reached when the file lock cannot be had: the refusal must be set all the same,
                // and the log gets both reasons.
                set_aside_locked(e.payload() + "; " + lock_error.what());
            }
        } else {
            budget_log().warn("ai budget persist failed: {}", e.what());
        }
    } catch (const std::exception& e) {
        budget_log().warn("ai budget persist failed: {}", e.what());
    }
}

BudgetStatus Budget::status() {
    std::lock_guard guard(lock_);
    // Limits that could not be read are not shown as the built-in ones: the failure is the answer.
    if (!loaded_) load_locked();
    BudgetStatus out;
    out.limits = state_.limits;
    out.date = utc_day_key(clock_());
    if (auto it = state_.by_day.find(out.date); it != state_.by_day.end()) out.today = it->second;
    out.session = session_;
    // Reservations are left out here; the figures show recorded use. The test avoids unsigned
    // wrap: 2100000 used of 2000000 gives 0, while $21.50 of $20.00 gives -1.50.
    out.remaining_tokens_today =
        out.today.tokens >= out.limits.daily_tokens_hard ? 0 : out.limits.daily_tokens_hard - out.today.tokens;
    out.remaining_usd_today = out.limits.daily_usd_hard - out.today.usd;
    out.soft_breached_tokens = out.today.tokens >= out.limits.daily_tokens_soft;
    out.soft_breached_usd = out.today.usd >= out.limits.daily_usd_soft;
    return out;
}

void Budget::set_limits(const BudgetLimits& limits) {
    std::lock_guard guard(lock_);
    state_.limits = limits;
    // Changes the limits and adds missing days, leaving the rows of the file as they are, so usage
    // written there since the last read survives.
    auto apply = [&](BudgetFile& newest) {
        newest.limits = limits;
        keep_missing_days(newest, state_);
    };
    BudgetFile written;
    try {
        written = update_ledger_file<BudgetFile>(file_, apply);
    } catch (const AppError& e) {
        // Any other error goes to the caller before the refusal is cleared, so a budget that was
        // refusing goes on refusing.
        if (e.kind() != ErrorKind::TomlDe) throw;
        {
            // Kept for the user; the rows this process knows are written in its place.
            auto held = records::lock_store_file(file_);
            set_aside_locked(e.payload());
        }
        // Runs after the block above has let go of its file lock. The same change is applied
        // again, and the day rows now come from memory.
        written = update_ledger_file<BudgetFile>(file_, apply);
    }
    state_ = std::move(written);
    refusal_.reset();
    loaded_ = true;
}

std::optional<std::string> Budget::refusal() {
    std::lock_guard guard(lock_);
    if (!loaded_) load_locked();
    return refusal_;
}

void Budget::reset_session() {
    std::lock_guard guard(lock_);
    // Reservations stay, so requests still running count against the session limit even right
    // after a reset.
    session_ = {};
}

Budget& budget() { return ai_store<Budget>("budget.toml"); }

}  // namespace qm::ai
