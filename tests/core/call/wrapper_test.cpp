#include "core/call/wrapper.hpp"

#include <gtest/gtest.h>

#include "capture.hpp"
#include "core/call/sanitize.hpp"
#include "core/error/app_error.hpp"

namespace qm::ipc {
namespace {

using test::capture_call;

ipc::Answer returns_null(Call&) { return nullptr; }
ipc::Answer returns_object(Call&) { return Json{{"a", 1}}; }
ipc::Answer throws_app_error(Call&) {
    throw AppError::git("cannot read https://user:secret@example.com/org/repo.git at /home/me/work/repo");
}
ipc::Answer throws_failure(Call&) { throw CommandFailure("Shell extension is Windows-only at /home/x/y"); }
ipc::Answer throws_arg_error(Call&) { throw ArgError("invalid args `x` for command `c`: command c missing required key x"); }
ipc::Answer throws_std(Call&) { throw std::runtime_error("open /home/me/.config/quillmoor/config.toml failed badly"); }
ipc::Answer throws_int(Call&) { throw 42; }
ipc::Answer throws_value(Call&) { throw ValueFailure(Json{{"error", "not a valid .ipynb document: at /home/x/a"}}); }
ipc::Answer answers_then_throws(Call& call) {
    call.reply->resolve("early");
    throw std::runtime_error("later failure");
}
ipc::Answer drops_reply(Call& call) {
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

}  // namespace
}  // namespace qm::ipc
