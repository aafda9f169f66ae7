// The "req" records of the organisation-repository and pipeline-job commands, read from the JSON
// the front end sends.
#include <gtest/gtest.h>

#include <string>

#include "core/records/record.hpp"
#include "features/forge/tool_request_records.hpp"

namespace qm::forge {
namespace {

// The reader's message, "" when the text reads.
template <class T>
std::string read_error(const char* text) {
    // The record is thrown away, as only the error matters. Exceptions other than ReadError pass
    // through and fail the test.
    try {
        (void)records::from_json<T>(text);
        return {};
    } catch (const records::ReadError& e) {
        return e.message();
    }
}

TEST(ForgeRequestRecords, ReadOrFailWithTheReadersMessage) {
    // Unknown keys such as "extra" are ignored.
    EXPECT_EQ(records::from_json<OrgsReposReq>(R"({"account_id":"a","org":"acme","extra":[1]})"),
              (OrgsReposReq{"a", "acme"}));
    // An array is read by position, in the order of the fields.
    EXPECT_EQ(records::from_json<OrgsReposReq>(R"(["a","acme"])"), (OrgsReposReq{"a", "acme"}));
    EXPECT_EQ(records::from_json<PipelineJobsReq>(R"({"repo_path":"/r","pipeline_id":"42"})"),
              (PipelineJobsReq{"/r", "42"}));

    // With both fields missing, the message names account_id, the first one. Keys are matched with
    // their case, so "Account_id" does not count. Numbers are not turned into strings: 42 is
    // refused where "42" reads.
    struct Case {
        std::string got;
        const char* expected;
    } cases[] = {
        {read_error<OrgsReposReq>(R"({"org":"acme"})"), "missing field `account_id`"},
        {read_error<OrgsReposReq>(R"({})"), "missing field `account_id`"},
        {read_error<OrgsReposReq>(R"({"Account_id":"a","org":"acme"})"), "missing field `account_id`"},
        {read_error<OrgsReposReq>(R"({"account_id":"a","org":7})"), "invalid type: integer `7`, expected a string"},
        {read_error<PipelineJobsReq>(R"({"repo_path":"/r","pipeline_id":42})"),
         "invalid type: integer `42`, expected a string"},
        {read_error<PipelineJobsReq>(R"({"pipeline_id":"1"})"), "missing field `repo_path`"},
    };
    // The messages were already collected when the array was built, so this only compares them.
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

}  // namespace
}  // namespace qm::forge
