// The package store's and the runtime's small files: a package's signature bundle, an add-on's
// package state and a runtime session, read from and written to real files in a test folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/platform/uuid.hpp"
#include "core/records/record.hpp"
#include "core/records/store.hpp"
#include "features/addons/package_records.hpp"
#include "read_failure.hpp"
#include "temp_env.hpp"

namespace qm::addons {
namespace {

using test::json_read_failure;

// The two digests differ so that a reader or writer that swapped packageDigest and contentDigest
// would fail the comparisons below; one value used for both would hide it.
const std::string kDigestA(64, 'a');
const std::string kDigestB(64, 'b');

// Each row pairs a JSON text with the reader of one record type and the exact outcome: "read" when
// the text is accepted, otherwise the whole error message. Since messages are compared in full,
// adding, renaming or reordering a field of a record also changes the "expected one of" rows.
TEST(PackageRecords, EachRecordRefusesUnknownRepeatedAndMistypedKeys) {
    // A complete bundle that later rows vary: cutting its last character removes the closing brace
    // so that a fourth key can be added, and appending " x" leaves text after a finished value.
    const std::string bundle = R"({"algorithm":"ed25519","keyId":"k1","signature":")" + std::string(86, 'A') + "\"}";
    // Left without its closing brace on purpose, so that each row can append either "}" or further
    // keys. It omits signerKeyId and catalogSequence; the rows that use it show that both may be
    // absent or null, while a missing manifestPath is an error.
    const std::string record = R"({"addonId":"com.example.tool","version":"1.2.0","packageDigest":")" + kDigestA +
                               R"(","contentDigest":")" + kDigestB + R"(","trust":"signed","manifestPath":"/p/addon.toml")";
    struct Case {
        std::string text;
        // A plain function pointer lets one table hold readers of four different record types,
        // because every instantiation of json_read_failure used here has the same signature.
        std::string (*read)(std::string_view);
        // The numeric rows mark the edges of an unsigned 64-bit field. 18446744073709551615 is the
        // largest value and is read; one more no longer fits an integer, is taken as the floating
        // point 1.8446744073709552e19 and fails as a wrong type, whereas -1 is an integer and
        // fails as a wrong value. The array rows show that a record may also come as a list in
        // field order: too few elements give an invalid length, one too many gives trailing
        // characters.
        std::string failure;
    } cases[] = {
        {bundle, json_read_failure<SignatureBundle>, "read"},
        {bundle.substr(0, bundle.size() - 1) + R"(,"comment":"x"})", json_read_failure<SignatureBundle>,
         "unknown field `comment`, expected one of `algorithm`, `keyId`, `signature`"},
        {R"({"algorithm":"ed25519","algorithm":"ed25519"})", json_read_failure<SignatureBundle>,
         "duplicate field `algorithm`"},
        {R"({"algorithm":"ed25519","keyId":"k1"})", json_read_failure<SignatureBundle>, "missing field `signature`"},
        {R"(["ed25519","k1"])", json_read_failure<SignatureBundle>,
         "invalid length 2, expected struct SignatureBundle with 3 elements"},
        {R"(["ed25519","k1","s","x"])", json_read_failure<SignatureBundle>, "trailing characters"},
        {R"({"algorithm":1})", json_read_failure<SignatureBundle>, "invalid type: integer `1`, expected a string"},
        {R"("ed25519")", json_read_failure<SignatureBundle>, "invalid type: string \"ed25519\", expected struct SignatureBundle"},
        {bundle + " x", json_read_failure<SignatureBundle>, "trailing characters"},

        {record + "}", json_read_failure<InstalledPackageRecord>, "read"},
        {record + R"(,"signerKeyId":null,"catalogSequence":null})", json_read_failure<InstalledPackageRecord>, "read"},
        {record + R"(,"catalogSequence":18446744073709551615})", json_read_failure<InstalledPackageRecord>, "read"},
        {record + R"(,"catalogSequence":-1})", json_read_failure<InstalledPackageRecord>,
         "invalid value: integer `-1`, expected u64"},
        {record + R"(,"catalogSequence":1.5})", json_read_failure<InstalledPackageRecord>,
         "invalid type: floating point `1.5`, expected u64"},
        {record + R"(,"catalogSequence":18446744073709551616})", json_read_failure<InstalledPackageRecord>,
         "invalid type: floating point `1.8446744073709552e19`, expected u64"},
        {record + R"(,"signerKeyId":7})", json_read_failure<InstalledPackageRecord>,
         "invalid type: integer `7`, expected a string"},
        {record + R"(,"origin":"x"})", json_read_failure<InstalledPackageRecord>,
         "unknown field `origin`, expected one of `addonId`, `version`, `packageDigest`, `contentDigest`, `trust`, "
         "`signerKeyId`, `catalogSequence`, `manifestPath`"},
        {R"({"addonId":"a","version":"1","packageDigest":"p","contentDigest":"c","trust":"Signed"})",
         json_read_failure<InstalledPackageRecord>, "unknown variant `Signed`, expected `signed` or `developerUnsigned`"},
        {R"({"addonId":"a","version":"1","packageDigest":"p","contentDigest":"c","trust":{"developerUnsigned":null},)"
         R"("manifestPath":"m"})",
         json_read_failure<InstalledPackageRecord>, "read"},
        {R"({"addonId":"a","version":"1","packageDigest":"p","contentDigest":"c","trust":"signed"})",
         json_read_failure<InstalledPackageRecord>, "missing field `manifestPath`"},

        {"{}", json_read_failure<PackageSlot>, "read"},
        {R"({"active":null,"rollback":null})", json_read_failure<PackageSlot>, "read"},
        {R"({"active":null,"pending":null})", json_read_failure<PackageSlot>,
         "unknown field `pending`, expected `active` or `rollback`"},
        {R"({"active":null,"active":null})", json_read_failure<PackageSlot>, "duplicate field `active`"},
        {R"({"active":{}})", json_read_failure<PackageSlot>, "missing field `addonId`"},
        {R"([null])", json_read_failure<PackageSlot>, "invalid length 1, expected struct PackageSlot with 2 elements"},

        {R"({"sessionId":"0F8FAD5B-D9CB-469F-A165-70867728950E","addonId":"a","startedAt":"t"})",
         json_read_failure<RuntimeSessionRecord>, "read"},
        {R"({"sessionId":"0f8fad5bd9cb469fa16570867728950e","addonId":"a","startedAt":"t"})",
         json_read_failure<RuntimeSessionRecord>, "read"},
        {R"({"sessionId":"abc","addonId":"a","startedAt":"t"})", json_read_failure<RuntimeSessionRecord>,
         "invalid value: string \"abc\", expected a formatted UUID string"},
        {R"({"sessionId":" 0f8fad5b-d9cb-469f-a165-70867728950e","addonId":"a","startedAt":"t"})",
         json_read_failure<RuntimeSessionRecord>,
         "invalid value: string \" 0f8fad5b-d9cb-469f-a165-70867728950e\", expected a formatted UUID string"},
        {R"({"sessionId":5})", json_read_failure<RuntimeSessionRecord>,
         "invalid type: integer `5`, expected a formatted UUID string"},
        {R"({"sessionId":"0f8fad5b-d9cb-469f-a165-70867728950e","addonId":"a"})", json_read_failure<RuntimeSessionRecord>,
         "missing field `startedAt`"},
        {R"({"sessionId":"0f8fad5b-d9cb-469f-a165-70867728950e","addonId":"a","startedAt":"t","pid":1})",
         json_read_failure<RuntimeSessionRecord>,
         "unknown field `pid`, expected one of `sessionId`, `addonId`, `startedAt`"},
    };
    // All rows share this line, so the streamed text is what tells which one failed. EXPECT rather
    // than ASSERT lets the remaining rows run after a mismatch.
    for (const auto& c : cases) EXPECT_EQ(c.read(c.text), c.failure) << c.text;
}

// Checks both directions separately: the written text against a literal, then the parsed file
// against the original value. A round trip alone would miss a change of key names or layout made
// in writer and reader together, which would leave files already on disk unreadable.
TEST(PackageRecords, FilesWrittenIndentedAndReadBack) {
    test::TempEnv env;
    const auto dir = env.root() / "packages" / "state";
    std::filesystem::create_directories(dir);

    // An unsigned developer package in the active slot, a signed one kept for rollback.
    const InstalledPackageRecord developer{"com.example.tool", "1.3.0", kDigestA, kDigestB,
                                           PackageTrust::DeveloperUnsigned, std::nullopt, std::nullopt,
                                           "/x/installed/com.example.tool/1.3.0/addon.toml"};
    // The counterpart of the developer record: the digests are swapped, and both optional fields
    // are set where the other has neither, so one slot covers the present and the absent form of
    // each.
    const InstalledPackageRecord signed_one{"com.example.tool", "1.2.0", kDigestB, kDigestA, PackageTrust::Signed,
                                            "release-2025", 42, "/x/installed/com.example.tool/1.2.0/addon.toml"};
    // The members are filled by position: the first is the active package, the second the one kept
    // for rollback.
    const PackageSlot slot{developer, signed_one};
    const std::string text = write_package_slot(slot);
    // The two absent optionals are written differently: signerKeyId appears as null, while
    // catalogSequence is left out altogether. Key order, the two-space indentation and the lack of
    // a final newline are part of the comparison too.
    EXPECT_EQ(text, "{\n"
                    "  \"active\": {\n"
                    "    \"addonId\": \"com.example.tool\",\n"
                    "    \"version\": \"1.3.0\",\n"
                    "    \"packageDigest\": \"" + kDigestA + "\",\n"
                    "    \"contentDigest\": \"" + kDigestB + "\",\n"
                    "    \"trust\": \"developerUnsigned\",\n"
                    "    \"signerKeyId\": null,\n"
                    "    \"manifestPath\": \"/x/installed/com.example.tool/1.3.0/addon.toml\"\n"
                    "  },\n"
                    "  \"rollback\": {\n"
                    "    \"addonId\": \"com.example.tool\",\n"
                    "    \"version\": \"1.2.0\",\n"
                    "    \"packageDigest\": \"" + kDigestB + "\",\n"
                    "    \"contentDigest\": \"" + kDigestA + "\",\n"
                    "    \"trust\": \"signed\",\n"
                    "    \"signerKeyId\": \"release-2025\",\n"
                    "    \"catalogSequence\": 42,\n"
                    "    \"manifestPath\": \"/x/installed/com.example.tool/1.2.0/addon.toml\"\n"
                    "  }\n"
                    "}");
    records::atomic_replace(dir / "com.example.tool.json", text);
    // The dereference relies on the write just above; it is the stored file, not the string in
    // memory, that is parsed and compared here.
    EXPECT_EQ(parse_package_slot(*records::read_store_file(dir / "com.example.tool.json")), slot);
    // An empty object reads as a slot with neither package, and writing it back names both keys
    // with null instead of omitting them.
    EXPECT_EQ(write_package_slot(parse_package_slot("{}")), "{\n  \"active\": null,\n  \"rollback\": null\n}");

    // A session: its id lower-case in the file whatever spelling it was read in.
    const auto id = uuid::new_v4_bytes();
    // The session holds its id as bytes, not as text, so the spelling it was read in cannot
    // survive into the file; the writer always starts from the same 16 bytes.
    const RuntimeSessionRecord session{id, "com.example.tool", "2025-01-31T12:00:00.000Z"};
    const std::string journal = write_runtime_session_record(session);
    EXPECT_EQ(journal, "{\n  \"sessionId\": \"" + uuid::format(id) +
                           "\",\n  \"addonId\": \"com.example.tool\",\n  \"startedAt\": \"2025-01-31T12:00:00.000Z\"\n}");
    // The file is named after the formatted id, and the read below has to build the same name to
    // find it.
    records::atomic_replace(dir / (uuid::format(id) + ".json"), journal);
    EXPECT_EQ(parse_runtime_session_record(*records::read_store_file(dir / (uuid::format(id) + ".json"))), session);
    std::string upper = uuid::format(id);
    // Only the hex letters change: 'a' is 97 and 97 - 32 is 65, 'A'. Digits and hyphens pass
    // through, so the result is the same UUID in upper case.
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'f' ? c - 32 : c);
    // Compares the parsed bytes with the original id, which shows that case plays no part in the
    // value.
    EXPECT_EQ(parse_runtime_session_record(R"({"sessionId":")" + upper + R"(","addonId":"a","startedAt":"t"})").session_id,
              id);

    // Parsing checks the shape and not the content: a one-letter key id and signature are
    // accepted, so decoding and verifying a signature is not this reader's work. The parentheses
    // around the expected value keep the macro from splitting it at the commas inside the braces.
    EXPECT_EQ(parse_signature_bundle(R"({"algorithm":"ed25519","keyId":"k","signature":"s"})"),
              (SignatureBundle{"ed25519", "k", "s"}));
}

}  // namespace
}  // namespace qm::addons
