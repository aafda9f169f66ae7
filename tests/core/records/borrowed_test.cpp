// A record declared over Borrowed members writes exactly what the record holding the values
// writes, in every format: views of a locked value may stand in for a copy.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/records/record.hpp"
#include "fixtures.hpp"

namespace qm::records {
namespace {

struct Owned {
    std::uint32_t version = 1;
    std::vector<fixture::Item> items;
    std::map<std::string, std::vector<std::string>> groups;
};

struct View {
    std::uint32_t version = 1;
    Borrowed<std::vector<fixture::Item>> items;
    Borrowed<std::map<std::string, std::vector<std::string>>> groups;
};

template <class T>
constexpr auto shared_fields() {
    return record<T>("Owned", req("version", &T::version), req("items", &T::items), req("groups", &T::groups));
}
constexpr auto record_fields(const Owned*) { return shared_fields<Owned>(); }
constexpr auto record_fields(const View*) { return shared_fields<View>(); }

TEST(Borrowed, WritesWhatTheOwnerWrites) {
    Owned owned{7, {fixture::Item{"a"}, fixture::Item{"b \"quoted\"\n"}}, {{"z", {"1"}}, {"a", {}}}};
    owned.items[1].note = "n";
    View view{owned.version, {&owned.items}, {&owned.groups}};
    for (JsonFormat format : {JsonFormat{}, JsonFormat{.pretty = true}, JsonFormat{.sorted_keys = true}}) {
        SCOPED_TRACE(testing::Message() << "pretty " << format.pretty << " sorted " << format.sorted_keys);
        EXPECT_EQ(to_json(view, format), to_json(owned, format));
    }
    Owned empty;
    EXPECT_EQ(to_json(View{1, {&empty.items}, {&empty.groups}}), R"({"version":1,"items":[],"groups":{}})");
}

}  // namespace
}  // namespace qm::records
