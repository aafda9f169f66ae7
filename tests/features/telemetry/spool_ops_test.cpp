// The spool's operations as delivery uses them: enqueue, due batches, delivered, dropped and
// failed events, the retry schedule, the status sentence, and what survives a damaged file or a
// process killed mid-write.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "core/records/record.hpp"
#include "features/telemetry/spool.hpp"
#include "features/telemetry/time_text.hpp"
#include "files.hpp"
#include "temp_env.hpp"

namespace qm::telemetry {
namespace {
namespace fs = std::filesystem;
using test::names_in;
using test::TempEnv;
using test::write_file;

// Only the id differs between events, and the spool tells a repeated event from a new one by it.
SecurityEventPayload payload(const std::string& id) {
    return {1, id, "app_integrity_failed", "critical", "3.0.3", "local", "linux", "hostile_origin", "mcp_loopback",
            "2024-05-01T10:00:00Z"};
}

class SpoolOps : public ::testing::Test {
protected:
    fs::path dir() { return env_.data_home() / "quillmoor" / "security" / "event-spool"; }
    SpoolState state() { return read_security_event_spool(security_event_spool_paths()); }
    // Makes an event due at `at` (Unix seconds) by rewriting the state.
    void due_at(const std::string& id, std::int64_t at) {
        // Works on a copy read from disk and saves it as a further generation, so the state file's
        // number goes up with each call. An id that isn't queued changes no time but still causes
        // a write.
        SpoolState s = state();
        for (auto& e : s.events)
            if (e.payload.event_id == id) e.next_attempt_at = at;
        write_security_event_spool_state(dir(), s);
    }
    TempEnv env_;
};

TEST_F(SpoolOps, EnqueueWritesOneGenerationPerNewEventAndDropsTheOldestWhenFull) {
    EXPECT_EQ(security_event_spool_status_text().summary, "Security event delivery is up to date.");
    EXPECT_TRUE(names_in(dir()).empty());
    enqueue_security_event(payload("a"));
    EXPECT_EQ(names_in(dir()), std::vector<std::string>{"state-1.json"});
    // The directory listing proves that no write took place: a second one would have left a
    // state-2.json.
    enqueue_security_event(payload("a"));  // already queued: nothing written
    EXPECT_EQ(names_in(dir()), std::vector<std::string>{"state-1.json"});

    SpoolState s = state();
    // The state already holds "a", so e1 to e255 fill it to exactly 256. Adding "newest" then
    // pushes out "a", which leaves e1 at the front and an overflow count of 1.
    for (int i = 1; i < 256; ++i) s.events.push_back(SpoolEntry{payload("e" + std::to_string(i)), 0, 0});
    write_security_event_spool_state(dir(), s);
    enqueue_security_event(payload("newest"));
    s = state();
    ASSERT_EQ(s.events.size(), 256u);
    EXPECT_EQ(s.events.front().payload.event_id, "e1");
    EXPECT_EQ(s.events.back().payload.event_id, "newest");
    EXPECT_EQ(s.overflow_dropped_total, 1u);
    EXPECT_TRUE(security_event_spool_check("newest"));
    EXPECT_FALSE(security_event_spool_check("a"));
}

TEST_F(SpoolOps, ABatchHoldsAtMostTenDueEventsInQueueOrder) {
    for (int i = 0; i < 14; ++i) enqueue_security_event(payload("e" + std::to_string(i)));
    // With e0 due only in 100 seconds, the batch starts at e1 and its ten places end at e10; e11
    // to e13 are due as well but have to wait.
    due_at("e0", unix_now() + 100);
    auto batch = take_security_event_batch();
    ASSERT_EQ(batch.size(), 10u);
    EXPECT_EQ(batch.front().event_id, "e1");
    EXPECT_EQ(batch.back().event_id, "e10");
}

TEST_F(SpoolOps, FailuresBackOffWithAStableJitterAndDeliveryClearsTheError) {
    enqueue_security_event(payload("ev"));
    // The base doubles with each attempt, and the jitter adds at most a quarter of it in whole
    // seconds: 5 gives 5 to 6, 10 gives 10 to 12, 20 gives 20 to 25.
    std::int64_t bases[] = {5, 10, 20, 40};
    for (std::uint32_t attempt = 1; attempt <= 4; ++attempt) {
        // Taken ahead of the call, so that together with the clock read afterwards it brackets the
        // moment the spool used, even if the second changes in between.
        std::int64_t before = unix_now();
        ASSERT_TRUE(mark_security_events_failed("ev", "QVX security event upload returned HTTP 503."));
        SpoolEntry e = state().events.at(0);
        EXPECT_EQ(e.attempts, attempt);
        std::int64_t delay = security_event_retry_delay("ev", attempt);
        // Asking twice must give the same number: the jitter depends on the id and the attempt,
        // which is what lets the test work out the stored time.
        EXPECT_EQ(delay, security_event_retry_delay("ev", attempt));
        EXPECT_GE(delay, bases[attempt - 1]);
        EXPECT_LE(delay, bases[attempt - 1] + bases[attempt - 1] / 4);
        EXPECT_GE(e.next_attempt_at, before + delay);
        EXPECT_LE(e.next_attempt_at, unix_now() + delay);
    }
    // Doubling 5 ten times would give 5120, so by attempt 11 the base has stopped at 3600. The
    // jitter is bounded more tightly here too, by 300 rather than by a quarter, which would be
    // 900.
    EXPECT_GE(security_event_retry_delay("ev", 11), 3600);
    EXPECT_LE(security_event_retry_delay("ev", 11), 3900);
    EXPECT_TRUE(take_security_event_batch().empty());  // not due yet

    auto status = security_event_spool_status_text();
    EXPECT_EQ(status.pending, 1u);
    EXPECT_EQ(status.retrying, 1u);
    EXPECT_TRUE(status.next_retry_at);
    EXPECT_EQ(status.summary, "1 security event(s) are stored. Last delivery error: QVX security event upload "
                              "returned HTTP 503.");
    // Without a text the last error stays.
    ASSERT_TRUE(mark_security_events_failed("ev", std::nullopt));
    EXPECT_EQ(state().last_error, "QVX security event upload returned HTTP 503.");

    // An id that isn't queued answers false and must not set a delivery time, as nothing was
    // delivered.
    EXPECT_FALSE(mark_security_events_delivered("other"));
    EXPECT_FALSE(state().last_delivery_at);
    EXPECT_TRUE(mark_security_events_delivered("ev"));
    SpoolState s = state();
    EXPECT_TRUE(s.events.empty());
    EXPECT_FALSE(s.last_error);
    ASSERT_TRUE(s.last_delivery_at);
    // The length of a time such as 2024-05-01T10:00:00Z, in whole seconds.
    EXPECT_EQ(s.last_delivery_at->size(), 20u);
    EXPECT_EQ(security_event_spool_status_text().summary, "Security event delivery is up to date.");
}

TEST_F(SpoolOps, DroppedEventsAreCountedAndNeverReportedAsUpToDate) {
    enqueue_security_event(payload("old"));
    enqueue_security_event(payload("refused"));
    EXPECT_TRUE(mark_security_events_dropped("old"));
    EXPECT_TRUE(mark_security_events_dropped("refused"));
    // The event left the queue with the first call, so the repeat finds nothing and the total
    // below stays at 2.
    EXPECT_FALSE(mark_security_events_dropped("refused"));
    SpoolState s = state();
    EXPECT_EQ(s.undelivered_dropped_total, 2u);
    EXPECT_FALSE(s.last_delivery_at);  // nothing reached the service
    auto status = security_event_spool_status_text();
    EXPECT_EQ(status.pending, 0u);
    EXPECT_EQ(status.undelivered_dropped_total, 2u);
    EXPECT_EQ(status.summary, "0 security event(s) are stored for authenticated delivery. 2 event(s) were dropped "
                              "without delivery because they were too old or the service refused them.");
}

TEST_F(SpoolOps, TheNextDelayFollowsTheEarliestEventWithinFiveAndThreeHundredSeconds) {
    // With nothing queued the upper limit applies.
    EXPECT_EQ(security_event_next_delay(), 300);
    enqueue_security_event(payload("ev"));
    // A new event is due at once, and the wait is raised to the lower limit of 5 instead of being
    // zero or negative.
    EXPECT_EQ(security_event_next_delay(), 5);  // overdue
    due_at("ev", unix_now() + 2);
    EXPECT_EQ(security_event_next_delay(), 5);
    due_at("ev", unix_now() + 1000);
    EXPECT_EQ(security_event_next_delay(), 300);
    // The due time is fixed once, because the clock runs on between the calls. If two seconds
    // pass, the last check asks for at least 58, and 58 to 60 all pass.
    const std::int64_t due = unix_now() + 60;
    due_at("ev", due);
    const std::int64_t delay = security_event_next_delay();
    EXPECT_LE(delay, 60);
    EXPECT_GE(delay, due - unix_now());  // the seconds left, however long the calls took
}

TEST_F(SpoolOps, ADamagedGenerationIsSetAsideAndTheSpoolGoesOn) {
    fs::create_directories(dir());
    // JSON cut off in the middle, as the only generation, so there is no earlier one to fall back
    // on.
    write_file(dir() / "state-3.json", "{\"contract_version\":1,\"gener");
    auto status = security_event_spool_status_text();
    EXPECT_TRUE(status.available);
    EXPECT_EQ(status.pending, 0u);
    EXPECT_EQ(names_in(dir()), std::vector<std::string>{"state-3.json.damaged"});

    // The renamed file no longer counts as a generation, so it neither blocks the new write nor is
    // removed by it.
    enqueue_security_event(payload("after"));
    EXPECT_EQ(take_security_event_batch().size(), 1u);
    EXPECT_TRUE(fs::exists(dir() / "state-3.json.damaged"));
}

TEST_F(SpoolOps, AnUnreadableSpoolReportsTheUnavailableStatus) {
    fs::create_directories(dir().parent_path());
    // A plain file at the directory's path means the spool can't be read at all. The status call
    // has to turn that into a sentence and not let the error out.
    write_file(dir(), "a file where the folder belongs");
    auto status = security_event_spool_status_text();
    EXPECT_FALSE(status.available);
    EXPECT_EQ(status.summary,
              "Security event delivery status is temporarily unavailable. Local Git remains fully usable.");
}

// A process killed at any point of a write, the temporary file written and not yet renamed
// included, leaves every event whose enqueue had returned.
TEST_F(SpoolOps, AKillDuringAWriteLosesNoEarlierEvent) {
    // The fixed seed repeats the same pauses in each run; where in a write the kill lands still
    // depends on the machine.
    std::mt19937 rng(20);
    std::size_t confirmed_total = 0;
    for (int round = 0; round < 6; ++round) {
        fs::remove_all(dir());
        int pipe_fds[2];
        ASSERT_EQ(::pipe(pipe_fds), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipe_fds[0]);
            // The child enqueues until it is killed. It leaves only through _exit, so the copied
            // test runner never goes on to run its own exit handlers or later tests.
            for (int i = 0;; ++i) {
                std::string id = "r" + std::to_string(round) + "-" + std::to_string(i);
                try {
                    enqueue_security_event(payload(id));
                } catch (...) {
                    ::_exit(3);
                }
                id += "\n";
                // Sent only after the enqueue has returned, so a line in the pipe means a
                // confirmed event. An event whose write was cut short never gets its line, and the
                // test claims nothing about it.
                if (::write(pipe_fds[1], id.data(), id.size()) < 0) ::_exit(4);
            }
        }
        ::close(pipe_fds[1]);
        // The kill comes at a random point after the first event was confirmed, however slow the
        // disk is today.
        std::string got;
        char buf[4096];
        // Reads until one whole line is there. A result of 0 means the child has ended; it can
        // only come because the parent closed its own writing end above.
        for (ssize_t n; got.find('\n') == std::string::npos && (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;)
            got.append(buf, n);
        ::usleep(std::uniform_int_distribution<int>(0, 40000)(rng));
        ::kill(child, SIGKILL);
        int wstatus = 0;
        ASSERT_EQ(::waitpid(child, &wstatus, 0), child);
        // The child must have died from the signal. An exit code of 3 means that an enqueue threw,
        // 4 that the pipe couldn't be written.
        ASSERT_TRUE(WIFSIGNALED(wstatus)) << "child ended by itself: " << WEXITSTATUS(wstatus);
        // Lines sent before the kill stay in the pipe after the child's death, and they count as
        // confirmed too.
        for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) got.append(buf, n);
        ::close(pipe_fds[0]);
        std::vector<std::string> confirmed;  // in the order they were enqueued
        for (std::size_t at = 0, nl; (nl = got.find('\n', at)) != std::string::npos; at = nl + 1)
            confirmed.push_back(got.substr(at, nl - at));
        confirmed_total += confirmed.size();

        // Runs after waitpid, since recovery removes the temporary files of processes that are
        // gone and a child not yet reaped still has its process id.
        recover_security_event_spool();
        for (const auto& name : names_in(dir())) EXPECT_FALSE(name.starts_with(".")) << name;  // swept
        SpoolState s = state();
        // Events leave from the front, so the overflow total is also the index of the first
        // confirmed event that must still be there: with 300 confirmed and 44 dropped, the check
        // starts at index 44.
        std::set<std::string> stored;
        for (const auto& e : s.events) stored.insert(e.payload.event_id);
        // The oldest may have been pushed out by the capacity rule; those are counted.
        for (std::size_t k = s.overflow_dropped_total; k < confirmed.size(); ++k)
            EXPECT_TRUE(stored.count(confirmed[k])) << "round " << round << " lost " << confirmed[k];
    }
    // Without a confirmed event the rounds would have checked nothing and passed all the same.
    EXPECT_GT(confirmed_total, 0u);
}

}  // namespace
}  // namespace qm::telemetry
