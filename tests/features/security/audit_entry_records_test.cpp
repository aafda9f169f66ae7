// One line of the security audit trail: what it may hold and the texts it fails with.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/records/record.hpp"
#include "features/security/audit.hpp"

namespace qm::security {
namespace {

std::string read_failure(const std::string& text) {
    try {
        records::from_json<SecurityAuditEntry>(text);
    } catch (const records::ReadError& e) {
        return e.message();
    }
    return "read";
}

TEST(SecurityAuditEntryRecord, ReadsOneLineWithItsTexts) {
    const auto full = records::from_json<SecurityAuditEntry>(
        R"({"ts":-1,"day":"1999-01-01","kind":"perf","repo":"/r","actor":"quillmoor","action":"offline-set-enabled",)"
        R"("outcome":"enabled","detail":{"b":[1,2.5,{"z":null,"a":"x"}],"a":{"a":1,"a":2}},"extra":0})");
    EXPECT_EQ(full.ts, -1);
    EXPECT_EQ(full.repo, "/r");
    ASSERT_TRUE(full.detail);
    EXPECT_EQ(full.detail->dump(), R"({"a":{"a":2},"b":[1,2.5,{"a":"x","z":null}]})");
    EXPECT_TRUE((*full.detail)["b"][0].is_number_integer());
    EXPECT_TRUE((*full.detail)["b"][1].is_number_float());
    const auto bare = records::from_json<SecurityAuditEntry>(
        R"({"ts":1,"day":"d","kind":"k","actor":"a","action":"x","outcome":"o"})");
    EXPECT_EQ(bare.repo, std::nullopt);
    EXPECT_EQ(bare.detail, std::nullopt);
    EXPECT_EQ(records::from_json<SecurityAuditEntry>(
                  R"({"ts":1,"day":"d","kind":"k","actor":"a","action":"x","outcome":"o","detail":3})")
                  .detail,
              nlohmann::ordered_json(3));

    struct Case {
        const char* text;
        const char* failure;
    } cases[] = {
        {R"({"ts":1,"day":"d","kind":"k","action":"x"})", "missing field `actor`"},
        {R"({"ts":null,"day":"d","kind":"k","actor":"a","action":"x","outcome":"o"})", "invalid type: null, expected i64"},
        {R"({"ts":1.0,"day":"d","kind":"k","actor":"a","action":"x","outcome":"o"})",
         "invalid type: floating point `1.0`, expected i64"},
        {R"({"ts":1e3,"day":"d","kind":"k","actor":"a","action":"x","outcome":"o"})",
         "invalid type: floating point `1000.0`, expected i64"},
        {R"({"ts":1,"day":"d","kind":"k","actor":"a","action":"x","outcome":null})", "invalid type: null, expected a string"},
        {R"([1,"d","k",null,"a","x","o"])", "invalid length 7, expected struct SecurityAuditEntry with 8 elements"},
        {R"([1,"d","k",null,"a","x","o",null])", "read"},
    };
    for (const Case& c : cases) EXPECT_EQ(read_failure(c.text), c.failure) << c.text;
}

}  // namespace
}  // namespace qm::security
