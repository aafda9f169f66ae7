/*
 * Checks how results become JSON text. to_wire gives the text or an error, and wire_answer turns
 * either into an ok flag with JSON that can be sent.
 */
#include "ipc/wire.hpp"

#include <gtest/gtest.h>

namespace qm::ipc {
namespace {

TEST(Wire, WritesResultsAndReportsWhatCannotBeWritten) {
    EXPECT_EQ(to_wire(nullptr).value(), "null");
    // Keys come out sorted, whatever order they were given in.
    EXPECT_EQ(to_wire(Json{{"b", 1}, {"a", "x"}}).value(), R"({"a":"x","b":1})");

    Json bad = Json{{"name", std::string("ab\xff")}};
    auto written = to_wire(bad);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error(), "invalid UTF-8 byte at index 2: 0xFF");

    // A result that cannot be written becomes a failure with the writer's message.
    auto answer = wire_answer(true, bad);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json, R"("invalid UTF-8 byte at index 2: 0xFF")");

    auto good = wire_answer(true, Json("direct"));
    EXPECT_TRUE(good.ok);
    EXPECT_EQ(good.json, R"("direct")");
}

TEST(Wire, FailureTextsAlwaysGoOut) {
    // Unlike a result, a failure text with a bad byte is still written: the byte becomes U+FFFD,
    // the three bytes EF BF BD.
    auto answer = wire_answer(false, Json(std::string("git error: bad \xff byte")));
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json, "\"git error: bad \xef\xbf\xbd byte\"");
    EXPECT_EQ(wire_answer(false, Json("Command x not found")).json, R"("Command x not found")");
}

}  // namespace
}  // namespace qm::ipc
