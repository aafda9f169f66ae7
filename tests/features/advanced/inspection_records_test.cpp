// The storage inspection results and the voice command list as the command channel writes them.
#include <gtest/gtest.h>

#include "core/records/record.hpp"
#include "features/advanced/inspection_records.hpp"

namespace qm::advanced {
namespace {

using records::to_json;

TEST(InspectionRecords, WrittenForms) {
    struct Case {
        std::string written;
        const char* expected;
    } cases[] = {
        // A pack without an object count keeps its key.
        {to_json(PackMmapStatus{"/r", true, 2, 30, {{"pack-a.pack", 10, 4}, {"pack-b.pack", 20, std::nullopt}}}),
         R"({"repo":"/r","mmap_enabled":true,"pack_count":2,"total_bytes":30,"packs":[)"
         R"({"name":"pack-a.pack","bytes":10,"objects":4},{"name":"pack-b.pack","bytes":20,"objects":null}]})"},
        {to_json(OdbSummary{"/r", 1, 2, 3, 4, 5, {{"ab12", 7}}}),
         R"({"repo":"/r","loose_objects":1,"loose_bytes":2,"packed_objects":3,"packed_bytes":4,"pack_count":5,)"
         R"("sample_loose":[{"sha":"ab12","bytes":7}]})"},
        // The lists stand between the working tree's size and the skipped count, also when empty.
        {to_json(DiskUsageReport{"/r", 10, 2, 4, 6, {}, {}, 0}),
         R"({"path":"/r","total_bytes":10,"total_files":2,"git_dir_bytes":4,"working_tree_bytes":6,)"
         R"("top_dirs":[],"top_extensions":[],"skipped_dirs":0})"},
        {to_json(DiskUsageReport{"/r", 0, 0, 0, 0, {{"src", 5, 1}}, {{".rs", 5, 1}}, 3}),
         R"({"path":"/r","total_bytes":0,"total_files":0,"git_dir_bytes":0,"working_tree_bytes":0,)"
         R"("top_dirs":[{"name":"src","bytes":5,"files":1}],"top_extensions":[{"ext":".rs","bytes":5,"files":1}],)"
         R"("skipped_dirs":3})"},
        {to_json(SubmoduleUrlReport{"/r", 1, {{"lib", "http://h/x", "warning", "Plain HTTP."}}}),
         R"({"repo":"/r","total":1,"warnings":[{"path":"lib","url":"http://h/x","severity":"warning",)"
         R"("reason":"Plain HTTP."}]})"},
        {to_json(VoiceCommand{"fetch", {"fetch all", "get updates"}, "Fetch", "batch_fetch"}),
         R"({"id":"fetch","phrases":["fetch all","get updates"],"label":"Fetch","command":"batch_fetch"})"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.written, c.expected);
}

}  // namespace
}  // namespace qm::advanced
