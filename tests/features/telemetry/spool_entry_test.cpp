/*
 * Compares the text that write_json appends for a spool entry with literal JSON. One sample
 * payload and its hand-written JSON serve as the pair, and the tests vary the entry around them:
 * ordinary values, the ends of the number ranges, and a payload that can't be written.
 */
#include "features/telemetry/spool_entry.hpp"

#include "core/error/app_error.hpp"

using qm::telemetry::SecurityEventPayload;
using qm::telemetry::SpoolEntry;

namespace {

SecurityEventPayload sample_payload() {
    SecurityEventPayload p;
    p.contract_version = 1;
    p.event_id = "e-1";
    p.event = "vault_unlock_failed";
    p.severity = "high";
    p.app_version = "3.0.3";
    p.build = "release";
    p.platform = "linux";
    // A quote, a backslash and a newline, so the expected text shows each of them escaped.
    p.reason_code = "say \"hi\"\\\n";
    p.endpoint_family = "desktop";
    p.occurred_at = "2026-03-01T10:00:00Z";
    return p;
}

const char* kSamplePayloadJson =
    R"({"contract_version":1,"event_id":"e-1","event":"vault_unlock_failed","severity":"high",)"
    R"("app_version":"3.0.3","build":"release","platform":"linux","reason_code":"say \"hi\"\\\n",)"
    R"("endpoint_family":"desktop","occurred_at":"2026-03-01T10:00:00Z"})";

}  // namespace

TEST(SpoolEntryJson, CompactMembersInOrder) {
    SpoolEntry entry{sample_payload(), 3, -5};
    std::string out = "prefix:";
    qm::telemetry::write_json(entry, out);
    EXPECT_EQ(out, std::string("prefix:{\"payload\":") + kSamplePayloadJson + ",\"attempts\":3,\"next_attempt_at\":-5}");
}

TEST(SpoolEntryJson, ExtremeNumbers) {
    // The largest unsigned 32-bit number and the smallest signed 64-bit one, whose digits can't be
    // had by negating a positive value of the same type.
    SpoolEntry entry{sample_payload(), 4294967295u, INT64_MIN};
    entry.payload.contract_version = 255;
    std::string out;
    qm::telemetry::write_json(entry, out);
    EXPECT_NE(out.find("\"contract_version\":255,"), std::string::npos);
    EXPECT_TRUE(out.ends_with(",\"attempts\":4294967295,\"next_attempt_at\":-9223372036854775808}")) << out;
}

TEST(SpoolEntryJson, PayloadFailureIsPassedOnAndLeavesTheBufferAlone) {
    SpoolEntry entry{sample_payload(), 0, 0};
    // The byte 0xff never occurs in UTF-8, so this string has no JSON form.
    entry.payload.event_id = "bad \xff byte";
    std::string out = "kept";
    try {
        qm::telemetry::write_json(entry, out);
        ADD_FAILURE() << "no error";
    } catch (const qm::AppError& e) {
        EXPECT_EQ(e.kind(), qm::ErrorKind::Json);
    }
    EXPECT_EQ(out, "kept");
}
