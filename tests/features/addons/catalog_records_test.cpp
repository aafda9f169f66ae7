// The signed add-on catalog and the workbench stores as they are read back: the catalog refuses
// every key it does not know, at every level; the workbench store envelopes skip them while the
// profile and environment inside still refuse them.
#include <gtest/gtest.h>

#include <string>

#include "core/records/record.hpp"
#include "features/addons/catalog_records.hpp"
#include "features/addons/workbench_records.hpp"

namespace qm::addons {
namespace {

// An empty result means the text was accepted as a T; anything else is the reader's message. Only
// ReadError is caught, so another kind of exception reaches the test framework as a failure
// instead of passing for a refusal.
template <class T>
std::string failure(const std::string& text) {
    try {
        (void)records::from_json<T>(text);
        return {};
    } catch (const records::ReadError& e) {
        return e.message();
    }
}

// A catalog with one entry of one version; `version_extra` goes into the version object and
// `source` replaces its source.
std::string catalog(const std::string& version_extra = "",
                    const std::string& source = R"({"revision":"0123456789abcdef0123456789abcdef01234567",)"
                                                R"("url":"https://example.test/r"})") {
    // Both arguments are pasted in as raw JSON. version_extra must start with a comma because it
    // follows the last member of the version object, and source must be a complete JSON value.
    return R"({"audience":"public","entries":[{"name":"N","publisher":"P","slug":"s","summary":"S",)"
           R"("versions":[{"capabilities":[{"configuration":null,"name":"workspace.read"}],)"
           R"("compatibility":{"maximum_qvx_version":"4.0.0","minimum_qvx_version":"3.0.0"},)"
           R"("package_request_target":"/t","package_sha256":"d","published_at":"t","source":)" +
           source + R"(,"version":"1.0.0")" + version_extra +
           R"(}],"visibility":"public"}],"generated_at":"t","schema":"qvx.extension.catalog",)"
           R"("schema_version":"1.0","sequence":7})";
}

TEST(CatalogRecords, TheCatalogRefusesWhatItDoesNotKnow) {
    const auto payload = records::from_json<CatalogPayload>(catalog());
    EXPECT_EQ(payload.sequence, 7u);
    // The text has no revocations key, so its absence reads as an empty list and not as a missing
    // field.
    EXPECT_TRUE(payload.revocations.empty());
    ASSERT_EQ(payload.entries.size(), 1u);
    // The source path is optional too: left out, it is nullopt and not an empty string.
    EXPECT_EQ(payload.entries[0].versions.at(0).source.path, std::nullopt);

    // The data member holds an object that is no catalog at all, yet the envelope accepts it.
    // Strictness at this level covers the envelope and its signature; the payload is checked when
    // it is read as a CatalogPayload.
    const std::string signed_wire =
        R"({"data":{"any":"thing"},"signature":{"algorithm":"Ed25519","key_id":"k","payload_sha256":"p",)"
        R"("public_key":"pk","signature":"sig"}})";
    // Each got is computed while the array is built, so all the parsing is done before the first
    // comparison. The note case cuts the closing brace off signed_wire and appends a member with a
    // new brace, which makes the unknown key a sibling of data and signature. The rotation case
    // also lacks its schema keys, but the message names the bad -1: a wrong value is reported
    // where it is met, before absent fields are looked for.
    struct Case {
        std::string got;
        const char* expected;
    } cases[] = {
        {failure<CatalogPayload>(catalog(R"(,"yanked":true)")),
         "unknown field `yanked`, expected one of `capabilities`, `compatibility`, `package_request_target`, "
         "`package_sha256`, `published_at`, `source`, `version`"},
        {failure<CatalogPayload>(catalog("", R"({"url":"https://example.test/r"})")), "missing field `revision`"},
        {failure<CatalogPayload>(R"({"audience":"public"})"), "missing field `entries`"},
        {failure<CatalogPayload>(R"({"audience":"public","entries":[],"generated_at":"t","schema":"s",)"
                                 R"("schema_version":1,"sequence":1})"),
         "invalid type: integer `1`, expected a string"},
        {failure<SignedCatalogWire>(signed_wire), ""},
        {failure<SignedCatalogWire>(signed_wire.substr(0, signed_wire.size() - 1) + R"(,"note":1})"),
         "unknown field `note`, expected `data` or `signature`"},
        {failure<SignedCatalogWire>(R"({"data":{},"signature":{"algorithm":"Ed25519","key_id":"k","payload_sha256":"p",)"
                                    R"("public_key":"pk","signature":"s","alg":"x"}})"),
         "unknown field `alg`, expected one of `algorithm`, `key_id`, `payload_sha256`, `public_key`, `signature`"},
        {failure<WebsiteCatalogRevocation>(R"({"addon_id":"a","effective_at":"t","reason":"r","reason_code":"c",)"
                                           R"("version":null})"),
         ""},
        {failure<SignedCatalogTrustRotation>(R"({"data":{"catalog_identity":"c","next_trust_identity":"n",)"
                                             R"("previous_trust_identity":"p","reset_sequence_to":-1}})"),
         "invalid value: integer `-1`, expected u64"},
        {failure<TrustedCatalogReportReceipt>(R"({"reportId":"r","submittedAt":"t","status":"ok"})"),
         "unknown field `status`, expected `reportId` or `submittedAt`"},
        // the entry's access terms are accepted as part of the signed document
        {failure<WebsiteCatalogEntry>(R"({"access":{"kind":"free"},"name":"N","publisher":"P","slug":"s",)"
                                      R"("summary":"S","versions":[],"visibility":"private"})"),
         ""},
    };
    // EXPECT lets the loop go on after a mismatch, so one run shows every case that differs.
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

// Strictness depends on the type and not on the depth. The profile store skips its version key,
// yet a password key inside a profile is refused; a history skips the unknown diff even inside an
// exchange.
TEST(WorkbenchRecords, StoresSkipUnknownKeysTheirEntriesRefuseThem) {
    // The number cases sit just past or well past the u16 maximum of 65535: port 65536 and status
    // 70000. Driver names match by exact case, so SQLite is refused where sqlite is accepted. The
    // exchange with status 70000 lacks other fields as well, and the range error is still the one
    // reported.
    struct Case {
        std::string got;
        const char* expected;
    } cases[] = {
        {failure<StoredDatabaseProfiles>(R"({"profiles":[{"name":"db","driver":"sqlite","sqlitePath":"a.db",)"
                                         R"("tls":false}],"version":2})"),
         ""},
        {failure<StoredDatabaseProfiles>(R"({"profiles":[{"name":"db","driver":"sqlite","tls":false,"password":"x"}]})"),
         "unknown field `password`, expected one of `name`, `driver`, `host`, `port`, `database`, `username`, "
         "`sqlitePath`, `tls`"},
        {failure<DatabaseProfileInput>(R"({"name":"db","driver":"SQLite","tls":false})"),
         "unknown variant `SQLite`, expected one of `postgresql`, `mysql`, `sqlite`"},
        {failure<DatabaseProfileInput>(R"({"name":"db","driver":"mysql","port":65536,"tls":true})"),
         "invalid value: integer `65536`, expected u16"},
        {failure<StoredHttpEnvironments>(R"({"environments":[{"name":"dev","variables":{"A":"1"},"secretNames":["T"]}]})"),
         ""},
        {failure<StoredHttpEnvironments>(R"({"environments":[{"name":"dev","variables":{},"secrets":{}}]})"),
         "unknown field `secrets`, expected one of `name`, `variables`, `secretNames`"},
        {failure<HttpHistory>(R"({"exchanges":[{"requestName":"r","environmentName":"e","status":200,)"
                              R"("responseBytes":1,"responseSha256":"h","elapsedMs":5,"diff":"x"}]})"),
         ""},
        {failure<HttpHistory>(R"({"exchanges":[{"requestName":"r","environmentName":"e","status":70000}]})"),
         "invalid value: integer `70000`, expected u16"},
        {failure<HttpHistory>(R"({})"), "missing field `exchanges`"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);

    // The variables are given as B then A and come out as A then B, so they are written in key
    // order. The record's own members keep the order name, variables, secretNames, which is not
    // alphabetical.
    const HttpEnvironmentInput env{"dev", {{"B", "2"}, {"A", "1"}}, {"TOKEN"}};
    EXPECT_EQ(records::to_json(env), R"({"name":"dev","variables":{"A":"1","B":"2"},"secretNames":["TOKEN"]})");
    // The braces nest as the history, its list of exchanges, and one exchange filled by position.
    // The numbers 404, 10 and 12 all differ, so a field written or read under another's name would
    // break the equality.
    const HttpHistory history{{{"r", "e", 404, 10, "h", 12}}};
    EXPECT_EQ(records::from_json<HttpHistory>(records::to_json(history)), history);
}

}  // namespace
}  // namespace qm::addons
