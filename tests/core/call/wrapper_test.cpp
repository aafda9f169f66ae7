#include "core/call/wrapper.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <vector>

#include "capture.hpp"
#include "core/call/pool_answer.hpp"
#include "core/call/sanitize.hpp"
#include "core/error/app_error.hpp"

namespace qm::call {
namespace {

using test::capture_call;

call::Answer returns_null(Call&) { return nullptr; }
call::Answer returns_object(Call&) { return Json{{"a", 1}}; }
call::Answer throws_app_error(Call&) {
    throw AppError::git("cannot read https://user:secret@example.com/org/repo.git at /home/me/work/repo");
}
call::Answer throws_failure(Call&) { throw CommandFailure("Shell extension is Windows-only at /home/x/y"); }
call::Answer throws_arg_error(Call&) { throw ArgError("invalid args `x` for command `c`: command c missing required key x"); }
call::Answer throws_std(Call&) { throw std::runtime_error("open /home/me/.config/quillmoor/config.toml failed badly"); }
call::Answer throws_int(Call&) { throw 42; }
call::Answer throws_value(Call&) { throw ValueFailure(Json{{"error", "not a valid .ipynb document: at /home/x/a"}}); }
call::Answer answers_then_throws(Call& call) {
    call.reply->resolve("early");
    throw std::runtime_error("later failure");
}
call::Answer drops_reply(Call& call) {
    call.reply.reset();
    return "still answered";
}

TEST(Wrapper, EachOutcomeIsAnsweredOnceWithItsText) {
    const std::string app_text =
        AppError::git("cannot read https://user:secret@example.com/org/repo.git at /home/me/work/repo").text();
    const struct {
        BodyFn body;
        bool ok;
        Json value;
    } cases[] = {
        {returns_null, true, nullptr},
        {returns_object, true, Json{{"a", 1}}},
        {throws_app_error, false, Json(sanitize_user_error(app_text))},
        {throws_failure, false, Json("Shell extension is Windows-only at /home/x/y")},
        {throws_arg_error, false, Json("invalid args `x` for command `c`: command c missing required key x")},
        {throws_std, false, Json(sanitize_user_error("open /home/me/.config/quillmoor/config.toml failed badly"))},
        {throws_int, false, Json("Command test_cmd failed")},
        // A failure of its own shape goes out as it stands: an object, not sanitised.
        {throws_value, false, Json{{"error", "not a valid .ipynb document: at /home/x/a"}}},
        {answers_then_throws, true, Json("early")},
        {drops_reply, true, Json("still answered")},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        auto [call, responder] = capture_call("test_cmd", Json::object());
        run_body(call, cases[i].body);
        call.reply.reset();  // releasing the slot afterwards must not add an answer
        auto answers = responder->answers();
        ASSERT_EQ(answers.size(), 1u) << "case " << i;
        EXPECT_EQ(answers[0].ok, cases[i].ok) << "case " << i;
        EXPECT_EQ(answers[0].value, cases[i].value) << "case " << i;
    }
    // The sanitiser really removed the credentials: no secret reaches the caller.
    EXPECT_EQ(Json(sanitize_user_error(app_text)).get<std::string>().find("secret"), std::string::npos);
}

TEST(Wrapper, WrapTakesTheWholeCall) {
    auto [call, responder] = capture_call("test_cmd", Json::object());
    wrap<returns_object>(std::move(call));
    auto answers = responder->answers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].value, Json({{"a", 1}}));
}

TEST(Wrapper, ACallDroppedUnansweredStillAnswersOnce) {
    auto [call, responder] = capture_call("lost_cmd", Json::object());
    { Call gone = std::move(call); }
    auto answers = responder->answers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].ok);
    EXPECT_EQ(answers[0].value, Json("Command lost_cmd ended without an answer"));
}

class WaitingResponder : public Responder {
public:
    void deliver(const WireAnswer& answer) override {
        std::lock_guard lock(mutex_);
        answers_.push_back(answer);
        cv_.notify_all();
    }
    bool answered() {
        std::lock_guard lock(mutex_);
        return !answers_.empty();
    }
    // The first answer, once there is one; a second answer fails the test.
    WireAnswer wait() {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return !answers_.empty(); });
        EXPECT_EQ(answers_.size(), 1u);
        return answers_.front();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<WireAnswer> answers_;
};

// A body that hands its work to the pool: the job's value or failure is the one answer, given
// only when the job ends, and the body's thread is not kept waiting for it.
std::promise<void>* pool_gate = nullptr;
void pool_gate_wait() { pool_gate->get_future().wait(); }
call::Answer hands_value_on(Call& call) {
    return call::answer_on_pool(call, [] {
        pool_gate_wait();
        return Json{{"from", "pool"}};
    });
}
call::Answer hands_failure_on(Call& call) {
    return call::answer_on_pool(call, []() -> int {
        pool_gate_wait();
        throw AppError::invalid("nothing to do");
    });
}

TEST(Wrapper, AJobHandedToThePoolAnswersOnceWhenItEnds) {
    const struct {
        BodyFn body;
        bool ok;
        Json value;
    } cases[] = {
        {hands_value_on, true, Json{{"from", "pool"}}},
        {hands_failure_on, false, Json("invalid argument: nothing to do")},
    };
    for (const auto& c : cases) {
        std::promise<void> gate;
        pool_gate = &gate;
        auto responder = std::make_shared<WaitingResponder>();
        Call call;
        call.name = "pool_cmd";
        call.reply = std::make_shared<Reply>("pool_cmd", responder);
        run_body(call, c.body);
        call.reply.reset();
        EXPECT_FALSE(responder->answered());  // the job still waits at the gate
        gate.set_value();
        const WireAnswer answer = responder->wait();
        EXPECT_EQ(answer.ok, c.ok);
        EXPECT_EQ(Json::parse(answer.json), c.value);
    }
    // The wrapper answers the next body on this thread itself again.
    auto [call, responder] = capture_call("test_cmd", Json::object());
    run_body(call, returns_object);
    EXPECT_EQ(responder->answers().size(), 1u);
}

}  // namespace
}  // namespace qm::call
