// The lines of the semantic index's embeddings.db.
#include <gtest/gtest.h>

#include "core/records/record.hpp"
#include "core/records/store.hpp"
#include "features/ai/semantic_index_records.hpp"

namespace qm::ai {
namespace {

TEST(SemanticIndexRecords, EachLineReadsOneEntryWithItsTexts) {
    auto failure = [](const char* text) -> std::string {
        try {
            records::from_json<CacheMeta>(text);
        } catch (const records::ReadError& e) {
            return e.message();
        }
        return "read";
    };
    struct Case {
        const char* text;
        const char* failure;
    } cases[] = {
        {R"({"built_at":-1,"version":1,"dim":256,"rows":3,"repo":"/r","note":[1]})", "read"},
        {R"({"repo":"/r","rows":3,"dim":256,"version":1})", "missing field `built_at`"},
        {R"({"dim":256,"version":1,"built_at":1})", "missing field `repo`"},
        {R"({"repo":"/r","rows":-1,"dim":256,"version":1,"built_at":1})", "invalid value: integer `-1`, expected u32"},
        {R"({"repo":"/r","rows":4294967296,"dim":256,"version":1,"built_at":1})",
         "invalid value: integer `4294967296`, expected u32"},
        {R"({"repo":"/r","rows":1,"dim":2.5,"version":1,"built_at":1})", "invalid type: floating point `2.5`, expected u32"},
        {R"({"repo":null,"rows":1,"dim":2,"version":1,"built_at":1})", "invalid type: null, expected a string"},
        {R"({"repo":"/r","rows":"1","dim":2,"version":1,"built_at":1})", "invalid type: string \"1\", expected u32"},
        {R"(["/r",1,256,1])", "invalid length 4, expected struct CacheMeta with 5 elements"},
        {R"(["/r",1,256,1,7])", "read"},
        {R"({"repo":"/r","rows":1,"dim":2,"version":1,"built_at":1} {})", "trailing characters"},
    };
    for (const Case& c : cases) EXPECT_EQ(failure(c.text), c.failure) << c.text;

    EXPECT_EQ(records::to_json(CacheMeta{"/r", 3, 256, 1, 9}), R"({"repo":"/r","rows":3,"dim":256,"version":1,"built_at":9})");
    // A refused line is dropped; the others are read in order.
    const auto entries = records::read_json_lines_text<CacheMeta>(
        "  {\"repo\":\"/a\",\"rows\":1,\"dim\":256,\"version\":1,\"built_at\":1}  \r\n\n{\"repo\":\"/b\"}\n"
        "[\"/c\",2,256,1,2]\r\n");
    EXPECT_EQ(entries, (std::vector<CacheMeta>{{"/a", 1, 256, 1, 1}, {"/c", 2, 256, 1, 2}}));
}

}  // namespace
}  // namespace qm::ai
