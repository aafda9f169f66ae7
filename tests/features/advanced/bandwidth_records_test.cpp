// The bandwidth history's records: what bandwidth.json may hold and how it is written.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/records/record.hpp"
#include "features/advanced/bandwidth_history.hpp"

namespace qm::advanced {
namespace {

// Reads bandwidth samples and the history around them from JSON text, in object and array form,
// and compares results or failure texts. The variants are made by with, which alters one key of a
// complete base document, so a failure can be traced to that key. read_failure reduces a read to a
// text that a table can hold. A last step writes a history back out and checks its exact text.
template <class T>
std::string read_failure(const std::string& text) {
    try {
        records::from_json<T>(text);
    } catch (const records::ReadError& e) {
        return e.message();
    }
    return "read";
}

// Holds the five fields of the history because the reader does not fill in missing ones; the cases
// below take keys away from it.
constexpr const char* kEmpty =
    R"({"samples":[],"total_bytes_received":0,"total_bytes_sent":0,"total_ops":0,"low_power_mode":false})";
constexpr const char* kSample =
    R"({"ts":1,"repo_path":"/r","repo_name":"r","op":"push","bytes_received":2,"bytes_sent":3,"duration_ms":4,"exit_code":128})";

// Returns the base with one key replaced, or removed when the value is empty. The value is parsed
// as JSON, so a string needs its own quotes. The result can be passed in again through c_str(), as
// the temporary lives until the end of the full expression.
std::string with(const char* base, const char* key, const char* value) {
    nlohmann::ordered_json doc = nlohmann::ordered_json::parse(base);
    if (*value) doc[key] = nlohmann::ordered_json::parse(value);
    else doc.erase(key);
    return doc.dump();
}

TEST(BandwidthRecords, ReadWithTheirTexts) {
    EXPECT_EQ(records::from_json<BandwidthHistory>(kEmpty), BandwidthHistory{});
    EXPECT_EQ(records::from_json<BandwidthSample>(kSample), (BandwidthSample{1, "/r", "r", "push", 2, 3, 4, 128}));
    EXPECT_EQ(records::from_json<BandwidthSample>(R"([1,"/r","r","push",2,3,4,128])"),
              records::from_json<BandwidthSample>(kSample));
    // 18446744073709551615 is 2^64 - 1, the largest u64. One more, in the cases below, no longer
    // fits an integer, is parsed as a floating point number and is refused as such.
    EXPECT_EQ(records::from_json<BandwidthHistory>(with(kEmpty, "total_bytes_received", "18446744073709551615"))
                  .total_bytes_received,
              18446744073709551615ull);
    // Reading sets no limit at this length: all 600 samples must come back.
    std::string many = "[";
    for (int i = 0; i < 600; ++i) many += (i ? "," : "") + std::string(kSample);
    EXPECT_EQ(records::from_json<BandwidthHistory>(with(kEmpty, "samples", (many + "]").c_str())).samples.size(), 600u);

    struct Case {
        std::string text;
        // A plain function pointer lets cases for both record types share one table.
        std::string (*read)(const std::string&);
        const char* failure;
    } cases[] = {
        {with(kEmpty, "total_ops", ""), read_failure<BandwidthHistory>, "missing field `total_ops`"},
        {with(with(kEmpty, "total_bytes_sent", "").c_str(), "low_power_mode", ""), read_failure<BandwidthHistory>,
         "missing field `total_bytes_sent`"},
        {with(kEmpty, "total_bytes_received", "18446744073709551616"), read_failure<BandwidthHistory>,
         "invalid type: floating point `1.8446744073709552e19`, expected u64"},
        {with(kEmpty, "total_ops", "-1"), read_failure<BandwidthHistory>, "invalid value: integer `-1`, expected u64"},
        {with(kEmpty, "low_power_mode", "null"), read_failure<BandwidthHistory>, "invalid type: null, expected a boolean"},
        {with(kSample, "exit_code", ""), read_failure<BandwidthSample>, "read"},
        {with(kSample, "exit_code", "2147483648"), read_failure<BandwidthSample>,
         "invalid value: integer `2147483648`, expected i32"},
        {with(kSample, "duration_ms", "1.5"), read_failure<BandwidthSample>,
         "invalid type: floating point `1.5`, expected i64"},
        {R"([1,"/r","r","fetch",2,3,4])", read_failure<BandwidthSample>,
         "invalid length 7, expected struct BandwidthSample with 8 elements"},
        {with(kEmpty, "samples", R"([{"ts":1}])"), read_failure<BandwidthHistory>, "missing field `repo_path`"},
    };
    // With two fields missing, the earlier one in the record is named. A missing exit_code is fine
    // in an object, but the array form needs its eight elements, so leaving off the last one
    // fails. 2147483648 is one past the largest i32.
    for (const Case& c : cases) EXPECT_EQ(c.read(c.text), c.failure) << c.text;

    BandwidthHistory h;
    // An absent exit code is written as null rather than left out.
    h.samples.push_back({5, "/r", "r", "fetch", 1, 2, 3, std::nullopt});
    // The totals are written as they stand and are not worked out from the samples: the byte
    // totals stay 0 beside a sample with bytes 1 and 2.
    h.total_ops = 1;
    EXPECT_EQ(records::to_json(h),
              R"({"samples":[{"ts":5,"repo_path":"/r","repo_name":"r","op":"fetch","bytes_received":1,"bytes_sent":2,)"
              R"("duration_ms":3,"exit_code":null}],"total_bytes_received":0,"total_bytes_sent":0,"total_ops":1,)"
              R"("low_power_mode":false})");
}

}  // namespace
}  // namespace qm::advanced
