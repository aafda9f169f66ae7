// A rules text read as TOML into its root record: only the rules' number counts.
#include <gtest/gtest.h>

#include "core/records/toml_reader.hpp"
#include "features/automation/rules_text_records.hpp"

namespace qm::automation {
namespace {

TEST(RulesTextRecords, RulesOfAnyKindAreCounted) {
    struct Case {
        const char* text;
        std::size_t count;
    } cases[] = {
        {"", 0},
        {"title = \"x\"\n", 0},
        {"rules = [1, \"two\", [3], { four = 4 }]\n", 4},
        {"[[rules]]\nname = \"a\"\n[[rules]]\nname = \"b\"\n", 2},
    };
    for (const auto& c : cases) EXPECT_EQ(records::from_toml_text<YamlRoot>(c.text).rules.size(), c.count) << c.text;
}

TEST(RulesTextRecords, ANonArrayOrRepeatedRulesFailsTheRead) {
    for (const char* text : {"[rules]\na = 1\n", "rules = 3\n", "rules = []\nrules = []\n", "rules:\n  - a\n"})
        EXPECT_ANY_THROW((void)records::from_toml_text<YamlRoot>(text)) << text;
}

}  // namespace
}  // namespace qm::automation
