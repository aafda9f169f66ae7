#include "core/call/frame.hpp"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "capture.hpp"
#include "core/error/app_error.hpp"
#include "core/call/pool_answer.hpp"
#include "core/call/wrapper.hpp"

namespace qm::call {
namespace {

// What a call answers when its body runs `job` as a blocking job.
test::CaptureResponder::Answer answer_of(call::BodyFn body) {
    return test::call_body("repo_files", body, call::Json::object());
}

TEST(Frame, ABlockingJobsValueAndAppErrorPassUnchanged) {
    EXPECT_EQ(blocking_job([] { return std::string("done"); }), "done");
    try {
        blocking_job([]() -> int { throw AppError::repo_not_found("/w/x"); });
        ADD_FAILURE();
    } catch (const AppError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::RepoNotFound);
        EXPECT_EQ(e.text(), "repo not found at /w/x");
    }
}

TEST(Frame, AJobThatEndsAbnormallyIsAJoinError) {
    struct NotAnException {};
    const std::pair<call::BodyFn, std::string> cases[] = {
        {[](call::Call&) -> call::Answer {
             return blocking_job([]() -> int { throw std::logic_error("vector index out of range"); });
         },
         "join error: vector index out of range"},
        {[](call::Call&) -> call::Answer { return blocking_job([]() -> int { throw NotAnException{}; }); },
         "join error: the job ended abnormally"},
    };
    for (const auto& [body, text] : cases) {
        auto answer = answer_of(body);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.value, text);
    }
    // The pool is unharmed: the next job runs.
    EXPECT_EQ(blocking_job([] { return 7; }), 7);
}

// A thread that waits for its jobs with nothing else to do runs them itself: its job's value and
// failures reach it in the words the pool's give, and the pool takes jobs again once it stops.
TEST(Frame, JobsRunOnTheirOwnThreadAreAnsweredAsFromThePool) {
    struct NotAnException {};
    const auto failure_of = [](const std::function<void()>& ask) -> std::string {
        try {
            ask();
        } catch (const AppError& e) {
            return std::to_string(static_cast<int>(e.kind())) + ": " + e.text();
        }
        return "no failure";
    };
    for (const bool here : {false, true}) {
        SCOPED_TRACE(here ? "run here" : "on the pool");
        std::optional<BlockingJobsHere> jobs_here;
        if (here) jobs_here.emplace();
        EXPECT_EQ(blocking_jobs_here(), here);
        const auto caller = std::this_thread::get_id();
        EXPECT_EQ(blocking_job([caller] { return std::this_thread::get_id() == caller; }), here);
        blocking_job([] {});  // a job of no value
        const std::pair<std::function<void()>, std::string> cases[] = {
            {[] { blocking_job([]() -> int { throw AppError::repo_not_found("/w/x"); }); },
             failure_of([] { throw AppError::repo_not_found("/w/x"); })},
            {[] { blocking_job([]() -> int { throw std::logic_error("vector index out of range"); }); },
             failure_of([] { throw AppError::other("join error: vector index out of range"); })},
            {[] { blocking_job([]() -> int { throw NotAnException{}; }); },
             failure_of([] { throw AppError::other("join error: the job ended abnormally"); })},
            {[] { named_blocking_job("repo_stage", []() -> int { throw std::logic_error("bad"); }); },
             failure_of([] { throw AppError::other("repo_stage join error: bad"); })},
        };
        for (const auto& [ask, words] : cases) EXPECT_EQ(failure_of(ask), words);
    }
    EXPECT_FALSE(blocking_jobs_here());
    const auto caller = std::this_thread::get_id();
    EXPECT_FALSE(blocking_job([caller] { return std::this_thread::get_id() == caller; }));
}

TEST(Frame, AtMostFourStatusJobsRunAtOnceAndAllAnswer) {
    std::mutex m;
    std::condition_variable cv;
    int running = 0, most = 0, finished = 0;
    bool open = false;
    std::vector<std::thread> callers;
    for (int i = 0; i < 6; ++i) {
        callers.emplace_back([&, i] {
            int got = status_job([&, i] {
                std::unique_lock lock(m);
                most = std::max(most, ++running);
                cv.notify_all();
                cv.wait(lock, [&] { return open; });
                --running;
                return i;
            });
            std::lock_guard lock(m);
            finished += got >= 0;
            cv.notify_all();
        });
    }
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return running == 4; });
        open = true;
        cv.notify_all();
        cv.wait(lock, [&] { return finished == 6; });
    }
    for (auto& t : callers) t.join();
    EXPECT_EQ(most, 4);
}

// A status read waits for its turn in the status workers' queue, not on a thread of its own:
// the body hands the reply on and returns at once, at most four jobs run, and each call is
// answered by its job, its failures in the words blocking_job's callers answer.
TEST(Frame, StatusCallsAreAnsweredByTheStatusWorkersAndWaitOnNoThread) {
    std::mutex m;
    std::condition_variable cv;
    int running = 0, most = 0;
    bool open = false;
    static std::function<int()> job;  // what each call's job runs (the body is a plain function)
    job = [&] {
        std::unique_lock lock(m);
        most = std::max(most, ++running);
        cv.notify_all();
        cv.wait(lock, [&] { return open; });
        --running;
        return 7;
    };
    std::vector<std::shared_ptr<test::CaptureResponder>> responders;
    for (int i = 0; i < 12; ++i) {
        auto [c, responder] = test::capture_call("repo_status", call::Payload(call::Json::object()));
        // On this thread: were a waiting call to hold its thread, the fifth would never return.
        run_body(c, [](call::Call& call) -> call::Answer { return answer_status_job(call, [] { return job(); }); });
        responders.push_back(responder);
    }
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return running == 4; });
        for (const auto& r : responders) EXPECT_TRUE(r->answers().empty());
        open = true;
        cv.notify_all();
    }
    for (const auto& r : responders) {
        while (r->answers().empty()) std::this_thread::yield();
        ASSERT_EQ(r->answers().size(), 1u);
        EXPECT_TRUE(r->answers()[0].ok);
        EXPECT_EQ(r->answers()[0].value, 7);
    }
    EXPECT_EQ(most, 4);

    struct NotAnException {};
    const std::pair<call::BodyFn, std::string> failures[] = {
        {[](call::Call& call) -> call::Answer {
             return answer_status_job(call, []() -> int { throw AppError::repo_not_found("/w/x"); });
         },
         "repo not found at /w/x"},
        {[](call::Call& call) -> call::Answer {
             return answer_status_job(call, []() -> int { throw std::logic_error("vector index out of range"); });
         },
         "join error: vector index out of range"},
        {[](call::Call& call) -> call::Answer { return answer_status_job(call, []() -> int { throw NotAnException{}; }); },
         "join error: the job ended abnormally"},
    };
    for (const auto& [body, text] : failures) {
        auto [c, responder] = test::capture_call("repo_status", call::Payload(call::Json::object()));
        run_body(c, body);
        while (responder->answers().empty()) std::this_thread::yield();
        EXPECT_FALSE(responder->answers()[0].ok);
        EXPECT_EQ(responder->answers()[0].value, text);
    }
}

// The lull after a pass of status reads: not before the reads asked for have ended.
TEST(Frame, TheStatusLullComesOnceTheReadsAskedForHaveEnded) {
    std::atomic<int> order{0};
    int job_ended = -1, lull_seen = -1;
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    post_status_job([&, opened] {
        opened.wait();
        job_ended = order++;
    });
    std::thread waiter([&] {
        wait_for_status_lull(std::chrono::milliseconds(0), std::chrono::hours(1));
        lull_seen = order++;
    });
    gate.set_value();
    waiter.join();
    EXPECT_LT(job_ended, lull_seen);
    EXPECT_EQ(job_ended, 0);
    // With nothing read for the quiet asked for, the wait ends at its limit.
    wait_for_status_lull(std::chrono::hours(1), std::chrono::milliseconds(0));
}

}  // namespace
}  // namespace qm::call
