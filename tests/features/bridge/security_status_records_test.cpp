// The bridge's security status as the front end receives it: the pending action nested or null,
// the approval expiry text or null, keys always present in their fixed order.
#include <gtest/gtest.h>

#include <string>

#include "core/records/record.hpp"
#include "features/bridge/security_status_records.hpp"

namespace qm::bridge {
namespace {

// Each case builds a status by hand, compares its JSON with a fixed text, then reads that text
// back and writes it again, so reading and writing are held to the same bytes. The first case is a
// default status, where absent values become null and the empty list becomes [].
TEST(SecurityStatusRecords, WrittenForms) {
    struct Case {
        const char* name;
        // The second case fills this by position, so its values must follow the record's field
        // order.
        McpSecurityStatus status;
        std::string json;
    } cases[] = {
        {"no token issued yet", {},
         R"({"authenticated":false,"browser_access":false,"generation":0,"approval_expires_at":null,)"
         R"("pending_action":null,"smoke_mode":false,"address":null,"tokens":[]})"},
        {"approval live and a request waiting",
         {true, false, 18446744073709551615ull, "2026-12-16T20:41:00.125+00:00",
          McpPendingAction{"a1", "Delete branch \"old\"", {{"name", "old"}, {"force", "true"}}}, true, "127.0.0.1:28765",
          {{"write", "x-qvx-capability", "mcp-session-write", {{"protocol", "qvx-sec"}, {"user", "quillmoor"}}}}},
         R"({"authenticated":true,"browser_access":false,"generation":18446744073709551615,)"
         R"("approval_expires_at":"2026-12-16T20:41:00.125+00:00",)"
         R"("pending_action":{"id":"a1","summary":"Delete branch \"old\"","details":[{"name":"name","value":"old"},)"
         R"({"name":"force","value":"true"}]},"smoke_mode":true,"address":"127.0.0.1:28765",)"
         R"("tokens":[{"access":"write","header":"x-qvx-capability","vault_item":"mcp-session-write",)"
         R"("keyring_attributes":[{"name":"protocol","value":"qvx-sec"},{"name":"user","value":"quillmoor"}]}]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(records::to_json(c.status), c.json);
        // The generation 18446744073709551615 is the largest unsigned 64-bit value; read through a
        // double it would be rounded and the text would no longer match.
        EXPECT_EQ(records::to_json(records::from_json<McpSecurityStatus>(c.json)), c.json);
    }
}

}  // namespace
}  // namespace qm::bridge
