// The CSV comparison as written: row indexes null on the side a row lacks, the per-cell flags as
// JSON booleans, keys in their fixed order.
#include <gtest/gtest.h>

#include <string>

#include "core/records/record.hpp"
#include "features/insights/csv_diff_records.hpp"

namespace qm::insights {
namespace {

TEST(CsvDiffRecords, WrittenForm) {
    CsvDiffResult result{{"id", "name"},
                         {"id", "name"},
                         {{"same", 0u, 0u, {"1", "a"}, {"1", "a"}, {false, false}},
                          {"added", std::nullopt, 1u, {}, {"2", "b"}, {true, true}},
                          {"removed", 1u, std::nullopt, {"3", "c"}, {}, {true, true}}},
                         1, 1, 0, 1};
    const std::string json =
        R"({"headers_a":["id","name"],"headers_b":["id","name"],"rows":[)"
        R"({"kind":"same","left_index":0,"right_index":0,"cells_a":["1","a"],"cells_b":["1","a"],)"
        R"("cell_changes":[false,false]},)"
        R"({"kind":"added","left_index":null,"right_index":1,"cells_a":[],"cells_b":["2","b"],)"
        R"("cell_changes":[true,true]},)"
        R"({"kind":"removed","left_index":1,"right_index":null,"cells_a":["3","c"],"cells_b":[],)"
        R"("cell_changes":[true,true]}],"added":1,"removed":1,"modified":0,"unchanged":1})";
    EXPECT_EQ(records::to_json(result), json);
    EXPECT_EQ(records::to_json(records::from_json<CsvDiffResult>(json)), json);
    EXPECT_EQ(records::to_json(CsvDiffResult{}),
              R"({"headers_a":[],"headers_b":[],"rows":[],"added":0,"removed":0,"modified":0,"unchanged":0})");
}

}  // namespace
}  // namespace qm::insights
