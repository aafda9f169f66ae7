// The dependency and identity replies of the security commands: written key order, null for
// what is absent, and the texts with which their readers refuse bad input.
#include <gtest/gtest.h>

#include <string>

#include "core/records/record.hpp"
#include "features/security/commands/guardrail_commands.hpp"
#include "features/security/dependency_records.hpp"

namespace qm::security {
namespace {

// Turns a read into its error text so that tables can compare it. An empty string means the text
// was accepted. An exception other than ReadError is not caught and fails the test.
template <class T>
std::string failure(const char* text) {
    try {
        (void)records::from_json<T>(text);
        return {};
    } catch (const records::ReadError& e) {
        return e.what();
    }
}

TEST(DependencyRecords, WrittenInDeclarationOrderWithNullForWhatIsAbsent) {
    // Whole texts are compared, so key order, nulls and number forms are fixed together. The
    // elapsed time 18446744073709551615 is the largest unsigned 64-bit value. It must come out
    // digit for digit, which a detour through a double would not give.
    struct Case {
        std::string written;
        const char* expected;
    } cases[] = {
        {records::to_json(VulnScanResult{}),
         R"({"findings":[],"queried":0,"degraded":false,"degraded_reason":null,"elapsed_ms":0})"},
        {records::to_json(VulnScanResult{{{"serde", "1.0.0", "crates.io", "RUSTSEC-1", "s", "HIGH"}},
                                         3, true, "offline", 18446744073709551615ull}),
         R"({"findings":[{"package":"serde","version":"1.0.0","ecosystem":"crates.io","vuln_id":"RUSTSEC-1",)"
         R"("summary":"s","severity":"HIGH"}],"queried":3,"degraded":true,"degraded_reason":"offline",)"
         R"("elapsed_ms":18446744073709551615})"},
        {records::to_json(SbomComponent{"left-pad", "1.3.0", "npm", "package-lock.json"}),
         R"({"name":"left-pad","version":"1.3.0","ecosystem":"npm","source":"package-lock.json"})"},
        {records::to_json(ScaFinding{"trivy", "openssl", std::nullopt, "CVE-1", "LOW", "t"}),
         R"({"source":"trivy","package":"openssl","version":null,"vuln_id":"CVE-1","severity":"LOW","title":"t"})"},
        {records::to_json(CommitIdentity{std::nullopt, "a@b", "global"}),
         R"({"name":null,"email":"a@b","source":"global"})"},
        {records::to_json(SshKeyInfo{"/k/id_ed25519", "ed25519", std::nullopt, "SHA256:x", std::nullopt, true, false}),
         R"({"path":"/k/id_ed25519","kind":"ed25519","bits":null,"fingerprint":"SHA256:x","comment":null,)"
         R"("in_agent":true,"has_passphrase":false})"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.written, c.expected);

    // What is written reads back the same.
    const VulnScanResult scan{{{"p", "v", "e", "i", "s", "x"}}, 1, false, std::nullopt, 5};
    // The absent degraded_reason is written as null and has to come back as absent, not as an
    // empty string, for the two records to be equal.
    EXPECT_EQ(records::from_json<VulnScanResult>(records::to_json(scan)), scan);
    // Fills the optional fields the other way round from the table above: bits and comment are
    // present, the fingerprint is absent.
    const SshKeyInfo key{"/k", "rsa", 4096, std::nullopt, "me", false, true};
    EXPECT_EQ(records::from_json<SshKeyInfo>(records::to_json(key)), key);
}

TEST(DependencyRecords, ReadingFailures) {
    // The column is part of the contract. A missing field is noticed at the closing brace, so the
    // 45-character first text reports column 45. A bad value is reported at its last character:
    // 4294967296, one more than an unsigned 32-bit number holds, ends at column 35. A repeated key
    // is refused at the end of the key, before its value is read. Optional fields may be left out,
    // as degraded_reason is in the first two texts without being named in the error.
    struct Case {
        std::string got;
        const char* expected;
    } cases[] = {
        {failure<VulnScanResult>(R"({"queried":1,"degraded":false,"elapsed_ms":0})"),
         "missing field `findings` at line 1 column 45"},
        {failure<VulnScanResult>(R"({"findings":[],"queried":4294967296,"degraded":false,"elapsed_ms":0})"),
         "invalid value: integer `4294967296`, expected u32 at line 1 column 35"},
        {failure<ScaFinding>(R"({"source":"s","package":"p","version":3,"vuln_id":"i","severity":"x","title":"t"})"),
         "invalid type: integer `3`, expected a string at line 1 column 39"},
        {failure<CommitIdentity>(R"({"name":"n","source":"local","source":"global"})"),
         "duplicate field `source` at line 1 column 37"},
        // an identity without name or email still names its source
        {failure<CommitIdentity>(R"({"source":"none"})"), ""},
        {failure<CommitIdentity>(R"({"name":null})"), "missing field `source` at line 1 column 13"},
        {failure<SshKeyInfo>(R"({"path":"p","kind":"k","bits":-1,"in_agent":false,"has_passphrase":false})"),
         "invalid value: integer `-1`, expected u32 at line 1 column 32"},
        // the push-protection view the user edits ignores keys it does not know
        {failure<security::commands::PushProtectionView>(
             R"({"repo":"r","confirm_before_push":true,"block_push_to_main":false,"force_push_requires_confirm":false,)"
             R"("block_force_push_to_protected":false,"scan_on_pre_commit":false,"read_only":false,)"
             R"("require_signed_commits":false,"effective_protected_branches":["main"],)"
             R"("global_block_force_push":false,"newer_key":{"x":1}})"),
         ""},
    };
    // An empty expected text stands for a successful read, as with the identity that has just a
    // source and the view with an extra key.
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

}  // namespace
}  // namespace qm::security
