#include "core/call/frame.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "capture.hpp"
#include "core/error/app_error.hpp"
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

}  // namespace
}  // namespace qm::call
