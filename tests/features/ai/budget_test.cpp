// The budget: the exact warn and block texts, the UTC day boundary, concurrent requests that
// cannot together pass a hard limit, a damaged file that refuses requests instead of starting
// the day from zero, and file modes.
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/records/store.hpp"
#include "features/ai/budget.hpp"
#include "features/ai/ledger_file.hpp"
#include "files.hpp"
#include "log_capture.hpp"
#include "temp_env.hpp"

namespace qm::ai {
namespace {

using namespace std::chrono;
namespace fs = std::filesystem;
using Kind = BudgetDecision::Kind;

// 2026-03-09T23:59:59Z, the last second of its UTC day.
const system_clock::time_point kLastSecond = system_clock::from_time_t(1773100799);

// The time sits behind a shared pointer, so a test can move it after the clock function was handed
// to a Budget. The lambda holds its own copy of the pointer, which is why TestClock{}.fn() may be
// called on a temporary.
struct TestClock {
    std::shared_ptr<std::atomic<system_clock::time_point>> at =
        std::make_shared<std::atomic<system_clock::time_point>>(kLastSecond);
    WallClock fn() const {
        return [at = at] { return at->load(); };
    }
};

BudgetLimits roomy() {
    BudgetLimits limits;
    limits.session_tokens_hard = 100000000;
    limits.daily_tokens_hard = 100000000;
    limits.daily_tokens_soft = 100000000;
    return limits;
}

// Each case records some usage, asks about one more request and compares the whole decision, kind
// and text together.
TEST(Budget, DecisionTextsAreExact) {
    struct Case {
        const char* name;
        BudgetLimits limits;
        // Usage already recorded: the tokens, the dollars and the repository they were spent in.
        std::uint32_t used_tokens;
        double used_usd;
        std::optional<std::string> used_repo;
        // The request being asked about: its two token estimates are added together, so 500 and
        // 501 weigh 1001 against the limits.
        std::uint32_t prompt, completion;
        std::optional<std::string> repo;
        double cost;
        // An empty value here stands for a request let through with no text.
        BudgetDecision want;
    };
    BudgetLimits per_repo = roomy();
    per_repo.per_repo_daily_tokens_hard = {{"/r/a", 100}};
    BudgetLimits soft_defaults;  // the default soft limits, hard ones out of the way
    soft_defaults.session_tokens_hard = 100000000;
    // With 900 tokens used, the soft limit of 10 is long passed, so this shows that a block hides
    // the warning.
    BudgetLimits day_hard = roomy();
    day_hard.daily_tokens_hard = 1000;
    day_hard.daily_tokens_soft = 10;
    // Limits are compared with usage plus estimate, and a sum equal to the limit passes: 499000 +
    // 500 + 500 is exactly 500000 and goes through, one token more is blocked. The first case also
    // lands exactly on the default daily soft limit and gives no warning, while 400000 + 100001
    // does. In dollars, 19.5 + 0.6 passes 20.00. The repository limit of 100 applies to /r/a
    // alone: 80 + 21 is blocked there, but not for /r/b or for a request without a repository.
    const Case cases[] = {
        {"session at the limit passes", BudgetLimits{}, 499000, 0, {}, 500, 500, {}, 0, {}},
        {"session one over", BudgetLimits{}, 499000, 0, {}, 500, 501, {}, 0,
         {Kind::Block,
          "This request would pass the limit of 500000 AI tokens since the app started (499000 used, about 1001 "
          "more needed). Raise it in Settings, AI, AI spending limits, or reset the count there."}},
        {"day tokens, soft passed too: blocked, no warning", day_hard, 900, 0, {}, 50, 51, {}, 0,
         {Kind::Block,
          "This request would pass today's limit of 1000 AI tokens (900 used today). Raise it in Settings, AI, AI "
          "spending limits."}},
        {"day spending", roomy(), 10, 19.5, {}, 1, 1, {}, 0.6,
         {Kind::Block,
          "This request would pass today's AI spending limit of $20.00 ($19.50 spent today). Raise it in Settings, "
          "AI, AI spending limits."}},
        {"listed repository", per_repo, 80, 0, std::string("/r/a"), 10, 11, std::string("/r/a"), 0,
         {Kind::Block, "This request would pass today's limit of 100 AI tokens for the repository /r/a."}},
        {"repository at its limit passes", per_repo, 80, 0, std::string("/r/a"), 10, 10, std::string("/r/a"), 0, {}},
        {"unlisted repository", per_repo, 80, 0, std::string("/r/a"), 10, 11, std::string("/r/b"), 0, {}},
        {"no repository", per_repo, 80, 0, std::string("/r/a"), 10, 11, {}, 0, {}},
        {"both soft limits", soft_defaults, 400000, 4.99, {}, 100000, 1, {}, 0.02,
         {Kind::Warn, "today's warning limit of 500000 AI tokens is reached; today's warning limit of $5.00 is reached"}},
        {"dollar warning alone", roomy(), 1, 5.0, {}, 1, 1, {}, 0.01,
         {Kind::Warn, "today's warning limit of $5.00 is reached"}},
    };
    for (const auto& c : cases) {
        // A fresh folder and Budget for every case, so no usage or limits carry over to the next.
        test::TempDir dir;
        Budget budget(dir.path() / "budget.toml", TestClock{}.fn());
        budget.set_limits(c.limits);
        budget.record_usage(c.used_tokens, c.used_repo, c.used_usd);
        EXPECT_EQ(budget.check(c.prompt, c.completion, c.repo, c.cost), c.want) << c.name;
        // The check reserves nothing.
        EXPECT_EQ(budget.status().today.tokens, c.used_tokens) << c.name;
    }
}

TEST(Budget, NewUtcDayStartsFromZeroWhileTheSessionGoesOn) {
    test::TempDir dir;
    TestClock clock;
    const fs::path file = dir.path() / "budget.toml";
    Budget budget(file, clock.fn());
    BudgetLimits limits = roomy();
    limits.daily_tokens_hard = 1000;
    budget.set_limits(limits);
    budget.record_usage(990, std::string("/r"), 1.25);
    // 990 + 5 + 6 is 1001, one token over the day's limit of 1000.
    EXPECT_EQ(budget.check(5, 6, {}, 0).kind, Kind::Block);

    // One second on it is midnight UTC. Nothing is recorded in between, so the next check has to
    // notice the new day from the clock alone.
    clock.at->store(kLastSecond + seconds(1));
    EXPECT_EQ(budget.check(5, 6, {}, 0).kind, Kind::Allow);
    BudgetStatus st = budget.status();
    EXPECT_EQ(st.date, "2026-03-10");
    EXPECT_EQ(st.today, DailyUsage{});
    // The session is not tied to a date, so it keeps the 990 tokens although today's usage is
    // empty again.
    EXPECT_EQ(st.session, (SessionUsage{990, 1.25, 1}));
    EXPECT_EQ(st.remaining_tokens_today, 1000u);

    // Usage without a repository counts for the day but adds no entry to the per-repository map,
    // as the comparison with an empty map below shows.
    budget.record_usage(10, std::nullopt, 0.5);
    // Read while the Budget is still alive: the usage has to be in the file by the time
    // record_usage returns.
    BudgetFile on_disk = read_ledger_file<BudgetFile>(file);
    EXPECT_EQ(on_disk.limits, limits);
    // Yesterday's entry must survive the first write of the new day. This stops the test before
    // at() could throw on a missing date.
    ASSERT_EQ(on_disk.by_day.size(), 2u);
    EXPECT_EQ(on_disk.by_day.at("2026-03-09"), (DailyUsage{990, 1.25, 1, {{"/r", 990}}}));
    EXPECT_EQ(on_disk.by_day.at("2026-03-10"), (DailyUsage{10, 0.5, 1, {}}));
    // 990 + 10 tokens, 1.25 + 0.5 dollars and two calls, summed across both days.
    EXPECT_EQ(budget.status().session, (SessionUsage{1000, 1.75, 2}));

    // A budget opened afresh (a restart) reads the day back; its session starts at zero.
    Budget restarted(file, clock.fn());
    // Only the day under the clock's date is taken as today; the 990 tokens of the day before stay
    // out of it.
    EXPECT_EQ(restarted.status().today, on_disk.by_day.at("2026-03-10"));
    EXPECT_EQ(restarted.status().session, SessionUsage{});
}

TEST(Budget, StatusClampsRemainingTokensAndComparesSoftLimitsInclusively) {
    test::TempDir dir;
    Budget budget(dir.path() / "budget.toml", TestClock{}.fn());
    BudgetLimits limits = roomy();
    limits.daily_tokens_soft = 300;
    limits.daily_tokens_hard = 400;
    limits.daily_usd_soft = 1.0;
    limits.daily_usd_hard = 1.5;
    budget.set_limits(limits);
    // Lands exactly on both soft limits, 300 tokens and 1.0 dollar, which status already reports
    // as breached.
    budget.record_usage(300, std::nullopt, 1.0);
    BudgetStatus st = budget.status();
    EXPECT_EQ(st.remaining_tokens_today, 100u);
    EXPECT_TRUE(st.soft_breached_tokens);
    EXPECT_TRUE(st.soft_breached_usd);

    budget.record_usage(250, std::nullopt, 1.0);  // more than estimated: usage passes the hard limit
    st = budget.status();
    // 550 tokens are used against a limit of 400. The count is unsigned, so a plain subtraction
    // would wrap to a huge number; it stops at 0 instead.
    EXPECT_EQ(st.remaining_tokens_today, 0u);
    // Dollars are signed and not clamped: 1.5 - 2.0 shows the overspending as -0.5.
    EXPECT_DOUBLE_EQ(st.remaining_usd_today, -0.5);
}

// Each attempt reserves 60 + 40 = 100 tokens, so a limit of 10000 has room for exactly 100 of the
// 320 attempts made by 8 threads.
TEST(Budget, ConcurrentRequestsNeverPassAHardLimit) {
    test::TempDir dir;
    const fs::path file = dir.path() / "budget.toml";
    Budget budget(file);
    BudgetLimits limits = roomy();
    limits.daily_tokens_hard = 10000;
    budget.set_limits(limits);
    std::atomic<int> let_through{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 40; ++i) {
                // The reservation has to decide and hold the tokens in one step. With a separate
                // check and record, several threads could see the same free room and pass the
                // limit together.
                BudgetReservation r = budget.reserve(60, 40, std::nullopt, 0.0);
                if (r.decision.kind == Kind::Block) continue;
                ++let_through;
                // Lets other threads run while this one holds its reservation, the moment in which
                // an overrun would happen.
                std::this_thread::yield();  // the provider call
                // The actual usage equals the estimate, so recording turns held tokens into used
                // ones without changing the total; that keeps the expected count exact.
                budget.record(r.ticket, 100, 0.0);
                // Once recorded, the ticket holds nothing, so its destructor has nothing left to
                // give back.
                EXPECT_FALSE(r.ticket.held());
            }
        });
    }
    for (auto& th : threads) th.join();
    // Exactly 100, not merely at most 100: no room is lost either, since no let-through request is
    // abandoned.
    EXPECT_EQ(let_through.load(), 100);
    EXPECT_EQ(budget.status().today.tokens, 10000u);
    // The file has to show every call too; writes overtaking each other would leave a lower count.
    EXPECT_EQ(read_ledger_file<BudgetFile>(file).by_day.begin()->second.calls, 100u);
}

TEST(Budget, AbandonedReservationIsGivenBack) {
    test::TempDir dir;
    Budget budget(dir.path() / "budget.toml");
    BudgetLimits limits = roomy();
    limits.session_tokens_hard = 1000;
    budget.set_limits(limits);
    {
        // The block around this reservation is the point: the ticket gives its 900 tokens back
        // when it goes out of scope unrecorded.
        BudgetReservation held = budget.reserve(500, 400, std::string("/r"), 0.0);
        ASSERT_TRUE(held.ticket.held());
        // 900 held + 101 is 1001, over the session limit of 1000, although nothing has been
        // recorded yet.
        EXPECT_EQ(budget.reserve(50, 51, std::nullopt, 0.0).decision.kind, Kind::Block);
        // 900 + 100 is exactly the limit, which passes.
        EXPECT_EQ(budget.check(50, 50, std::nullopt, 0.0).kind, Kind::Allow);
    }  // the request failed: nothing counted, nothing held
    // Asks for the full 1000 tokens, which fits only if all 900 came back. Its own ticket is a
    // temporary and ends with this statement.
    EXPECT_EQ(budget.reserve(500, 500, std::nullopt, 0.0).decision.kind, Kind::Allow);
    // Neither abandoned reservation shows up in the session, not even as a call.
    EXPECT_EQ(budget.status().session, SessionUsage{});
}

// Well-formed TOML whose value has the wrong type: it parses, and is refused when the limit is
// read as a number.
const char* const kDamaged = "[limits]\ndaily_tokens_hard = \"lots\"\n";

TEST(Budget, DamagedFileRefusesRequestsAndIsSetAside) {
    test::TempDir dir;
    const fs::path file = dir.path() / "budget.toml";
    test::write_file(file, kDamaged);
    Budget budget(file, TestClock{}.fn());
    // The Budget is already constructed here, so the warning found below was logged by one of the
    // later calls.
    test::LogCapture log;
    BudgetDecision d = budget.check(1, 1, std::nullopt, 0.0);
    EXPECT_EQ(d.kind, Kind::Block);
    EXPECT_EQ(d.text,
              "AI requests are paused because the AI spending limits could not be read; budget.toml was set aside as "
              "budget.toml.invalid. Set the limits again in Settings, AI, AI spending limits.");
    // The damaged file is moved, not copied: the name is free again and the old content stays in
    // the copy beside it.
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(records::has_set_aside_copy(file));
    // Reserving refuses with the very same decision, text included, so both entry points keep to
    // the refusal.
    EXPECT_EQ(budget.reserve(1, 1, std::nullopt, 0.0).decision, d);
    EXPECT_FALSE(log.messages(spdlog::level::warn).empty());

    // A request that was already under way is counted in memory, not written over a fresh file.
    budget.record_usage(7, std::nullopt, 0.0);
    EXPECT_FALSE(fs::exists(file));
    // Setting the limits ends the refusal and writes what the process counted.
    budget.set_limits(BudgetLimits{});
    EXPECT_EQ(budget.check(1, 1, std::nullopt, 0.0).kind, Kind::Allow);
    // The 7 tokens counted during the refusal are in the file, so setting the limits does not
    // restart the day from zero.
    EXPECT_EQ(read_ledger_file<BudgetFile>(file).by_day.at("2026-03-09").tokens, 7u);
}

// The refusal outlives the process: a start after the damaged file was set aside writes no
// built-in limits and no empty day, and stays refused until the user sets the limits again.
TEST(Budget, ASetAsideFileKeepsRefusingAcrossRestartsUntilTheLimitsAreSet) {
    test::TempDir dir;
    const fs::path file = dir.path() / "budget.toml";
    test::write_file(file, kDamaged);
    // The Budget is a temporary that ends with this statement and plays the process that first
    // meets the damaged file.
    EXPECT_EQ(Budget(file, TestClock{}.fn()).check(1, 1, std::nullopt, 0.0).kind, Kind::Block);
    ASSERT_TRUE(records::has_set_aside_copy(file));

    // Two starts, because the first refused start must not leave anything behind that would let
    // the second one through.
    for (int start = 0; start < 2; ++start) {
        Budget again(file, TestClock{}.fn());
        const BudgetDecision d = again.check(1, 1, std::nullopt, 0.0);
        EXPECT_EQ(d.kind, Kind::Block);
        // The wording differs from the first refusal: this process never saw the damaged file,
        // only the copy and the empty place beside it.
        EXPECT_EQ(d.text,
                  "AI requests are paused because the AI spending limits could not be read: budget.toml was set aside "
                  "and nothing has replaced it. Set the limits again in Settings, AI, AI spending limits.");
        EXPECT_EQ(again.refusal(), d.text);
        // Recording is the call that would normally write the file, so it must hold back while the
        // refusal lasts.
        again.record_usage(3, std::nullopt, 0.0);
        EXPECT_FALSE(fs::exists(file)) << "no built-in limits written in its place";
    }

    Budget fixing(file, TestClock{}.fn());
    BudgetLimits lower;
    lower.daily_tokens_hard = 10;
    fixing.set_limits(lower);
    EXPECT_EQ(fixing.refusal(), std::nullopt);
    // The estimate of 2 fits under the new limit of 10, so an allowed request shows that the
    // refusal has ended.
    EXPECT_EQ(fixing.check(1, 1, std::nullopt, 0.0).kind, Kind::Allow);
    // The next start reads the limits set: the copy set aside still stands beside them.
    Budget later(file, TestClock{}.fn());
    EXPECT_EQ(later.check(1, 1, std::nullopt, 0.0).kind, Kind::Allow);
    // The limit read is 10 and not the default of 2000000, so it did come from the file.
    EXPECT_EQ(later.status().limits.daily_tokens_hard, 10u);
}

TEST(Budget, FileDamagedWhileRunningKeepsTheDaysUsage) {
    test::TempDir dir;
    const fs::path file = dir.path() / "budget.toml";
    Budget budget(file, TestClock{}.fn());
    budget.record_usage(700, std::nullopt, 0.25);
    // The file is overwritten behind the back of a Budget that already holds 700 tokens for the
    // day.
    test::write_file(file, kDamaged);
    test::LogCapture log;
    budget.record_usage(5, std::nullopt, 0.0);
    EXPECT_EQ(budget.check(1, 1, std::nullopt, 0.0).kind, Kind::Block);
    EXPECT_TRUE(records::has_set_aside_copy(file));
    // 700 + 5: the count in memory survives the loss of the file, and the usage recorded after the
    // damage is added to it.
    EXPECT_EQ(budget.status().today.tokens, 705u);
    budget.set_limits(BudgetLimits{});
    // Setting the limits writes the kept day back whole: both calls, the 0.25 dollars, and no
    // repositories since none was named.
    EXPECT_EQ(read_ledger_file<BudgetFile>(file).by_day.at("2026-03-09"), (DailyUsage{705, 0.25, 2, {}}));
}

TEST(Budget, MissingFileIsWrittenWithDefaultsPrivately) {
    test::TempDir dir;
    // Under this mask ordinary creation gives 0755 folders and 0644 files, so the tighter modes
    // below must be set on purpose. The mask belongs to the whole process and is put back
    // afterwards.
    const mode_t old_mask = ::umask(022);
    // Two levels of folders are missing, and both have to be created private, not just the last
    // one.
    const fs::path file = dir.path() / "a" / "ai" / "budget.toml";
    Budget budget(file);
    budget.load();
    EXPECT_EQ(read_ledger_file<BudgetFile>(file), BudgetFile{});
    EXPECT_EQ(test::expect_mode_of(dir.path() / "a"), 0700);
    EXPECT_EQ(test::expect_mode_of(file.parent_path()), 0700);
    EXPECT_EQ(test::expect_mode_of(file), 0600);
    budget.record_usage(3, std::nullopt, 0.0);
    // Checked again after an update, since a file that is replaced on writing could come back with
    // looser modes.
    EXPECT_EQ(test::expect_mode_of(file), 0600);
    ::umask(old_mask);

    // Only the limits given: the others keep their defaults.
    test::write_file(file, "[limits]\ndaily_usd_hard = 50.0\n");
    Budget other(file);
    BudgetLimits want;
    want.daily_usd_hard = 50.0;
    EXPECT_EQ(other.status().limits, want);
    EXPECT_EQ(other.status().today, DailyUsage{});
}

}  // namespace
}  // namespace qm::ai
