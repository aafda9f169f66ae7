#include "core/call/wire.hpp"

#include <gtest/gtest.h>

namespace qm::call {
namespace {

class Last : public Responder {
public:
    void deliver(const WireAnswer& answer) override { last = answer; }
    WireAnswer last;
};

WireAnswer answer_of(const std::function<void(Reply&)>& act) {
    auto responder = std::make_shared<Last>();
    {
        Reply reply("cmd", responder);
        act(reply);
    }
    return responder->last;
}

TEST(Wire, WritesResultsAndReportsWhatCannotBeWritten) {
    EXPECT_EQ(to_wire(nullptr).value(), "null");
    EXPECT_EQ(to_wire(Json{{"b", 1}, {"a", "x"}}).value(), R"({"a":"x","b":1})");

    Json bad = Json{{"name", std::string("ab\xff")}};
    auto written = to_wire(bad);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error(), "invalid UTF-8 byte at index 2: 0xFF");

    // A result that cannot be written becomes a failure with the writer's message.
    auto answer = answer_of([&](Reply& r) { r.resolve(bad); });
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json, R"("invalid UTF-8 byte at index 2: 0xFF")");

    auto good = answer_of([](Reply& r) { r.resolve("direct"); });
    EXPECT_TRUE(good.ok);
    EXPECT_EQ(good.json, R"("direct")");

    // Text a record writer produced goes out as it is, keys in their written order.
    auto raw = answer_of([](Reply& r) { r.resolve(Answer::raw(R"({"b":1,"a":2})")); });
    EXPECT_TRUE(raw.ok);
    EXPECT_EQ(raw.json, R"({"b":1,"a":2})");
}

TEST(Wire, FailureTextsAlwaysGoOut) {
    auto answer = answer_of([](Reply& r) { r.reject(std::string("git error: bad \xff byte")); });
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json, "\"git error: bad \xef\xbf\xbd byte\"");
    EXPECT_EQ(failure_answer("Command x not found").json, R"("Command x not found")");

    // A reply dropped unanswered still answers once.
    auto dropped = answer_of([](Reply&) {});
    EXPECT_FALSE(dropped.ok);
    EXPECT_EQ(dropped.json, R"("Command cmd ended without an answer")");
}

}  // namespace
}  // namespace qm::call
