// Backup destinations and their kinds as read and written on both roads, run reports and the
// dashboard rows.
#include <gtest/gtest.h>

#include "core/records/record.hpp"
#include "core/records/toml_reader.hpp"
#include "core/records/toml_writer.hpp"
#include "features/sync/run_report_records.hpp"

namespace qm::sync {
namespace {

using records::to_json;

// The same writer with the member names sorted. Without that option the members come in the
// record's own order, so the tests below compare both texts.
std::string bridge(const auto& v) { return to_json(v, {.sorted_keys = true}); }

// A text that reads well gives a message of its own, so a case that expected a refusal fails with
// words that say what happened.
template <class T>
std::string failure(const char* text) {
    try {
        (void)records::from_json<T>(text);
        return "read without error";
    } catch (const records::ReadError& e) {
        return e.message();
    }
}

// The names follow the word "expected" in the refusal, so this list has to keep the reader's order
// and spelling. A new kind changes it.
constexpr const char* kKinds =
    "one of `local_folder`, `smb_share`, `sshfs`, `web_dav`, `ftp`, `sftp`, `aws_s3`, `backblaze_b2`, "
    "`cloudflare_r2`, `wasabi`, `azure_blob`, `gcp_storage`, `dropbox`, `google_drive`, `one_drive`, `icloud`, "
    "`mega`, `p_cloud`, `storj`";

TEST(RunReportRecords, EveryDestinationKindReadsBackAndOnlyItsStoredNames) {
    // The walk goes by number from 0 up to storj. It reaches each kind only while the values have
    // no gaps and storj is the last of them, so a kind added behind it needs a new bound here.
    for (int i = 0; i <= static_cast<int>(DestinationKind::storj); ++i) {
        const auto kind = static_cast<DestinationKind>(i);
        const std::string written = to_json(kind);
        EXPECT_EQ(records::from_json<DestinationKind>(written), kind) << written;
    }
    EXPECT_EQ(to_json(DestinationKind::p_cloud), R"("p_cloud")");
    // Each text is a JSON string with its quotes, while the message shows the bare name. Taking
    // length minus 2 characters from position 1 strips them, so the four characters of "S3" in
    // quotes become S3. The last case shows that capitals matter.
    for (const char* bad : {R"("S3")", R"("s3")", R"("local")", R"("Local_Folder")"})
        EXPECT_EQ(failure<DestinationKind>(bad),
                  fmt::format("unknown variant `{}`, expected {}", std::string_view(bad).substr(1, strlen(bad) - 2),
                              kKinds));
}

// A missing required member is named. A second `id` is refused even though both values are well
// formed, so neither the first nor the last one wins silently.
TEST(RunReportRecords, DestinationRefuses) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {R"({"display_name":"D","kind":"ftp","bucket_or_path":"h"})", "missing field `id`"},
        {R"({"id":"d","display_name":"D","bucket_or_path":"h"})", "missing field `kind`"},
        {R"({"id":"d","display_name":"D","kind":"ftp","bucket_or_path":"h","enabled":"yes"})",
         "invalid type: string \"yes\", expected a boolean"},
        {R"({"id":"d","display_name":"D","kind":"ftp","bucket_or_path":"h","id":"e"})", "duplicate field `id`"},
    };
    for (const auto& c : cases) EXPECT_EQ(failure<DestinationConfig>(c.text), c.expected) << c.text;
}

TEST(RunReportRecords, DestinationOnEveryRoad) {
    // The values go by member order, so a member moved or put in between shifts them. The three
    // absent ones are endpoint, region and group, which both JSON texts below write as null.
    DestinationConfig d{"d1", "NAS", DestinationKind::smb_share, "//nas/b", std::nullopt, std::nullopt, "q/",
                        "amy", std::nullopt, true};
    EXPECT_EQ(to_json(d),
              R"({"id":"d1","display_name":"NAS","kind":"smb_share","bucket_or_path":"//nas/b","endpoint":null,)"
              R"("region":null,"prefix":"q/","username":"amy","group":null,"enabled":true})");
    EXPECT_EQ(bridge(d),
              R"({"bucket_or_path":"//nas/b","display_name":"NAS","enabled":true,"endpoint":null,"group":null,)"
              R"("id":"d1","kind":"smb_share","prefix":"q/","region":null,"username":"amy"})");
    EXPECT_EQ(records::from_json<DestinationConfig>(to_json(d)), d);
    // Absent optional members are left out of sync.toml and read back as absent; enabled defaults
    // to off.
    const std::string toml = records::to_toml(d);
    EXPECT_EQ(toml.find("endpoint"), std::string::npos) << toml;
    EXPECT_EQ(records::from_toml_text<DestinationConfig>(toml), d);
    // The members come in another order and with an unknown one among them. Only the four required
    // ones are given, so the comparison below also ties the reader's defaults to those of the
    // struct.
    auto minimal = records::from_json<DestinationConfig>(
        R"({"kind":"aws_s3","bucket_or_path":"b","id":"s","display_name":"S","extra":1})");
    EXPECT_EQ(minimal, (DestinationConfig{"s", "S", DestinationKind::aws_s3, "b"}));
}

TEST(RunReportRecords, RunReportAndRows) {
    // The kind here is the plain text "local", a name that the test above refuses as a
    // DestinationKind. The two sets of names must not be mixed up.
    SyncRunReport report{"/r", EngineKind::bare_mirror,
                         {{"d1", "local", "Disk", true, 10, "k", "ab", 5, std::nullopt}}, 1, 0};
    EXPECT_EQ(to_json(report),
              R"({"repo_path":"/r","engine":"bare_mirror","outcomes":[{"destination_id":"d1","destination_kind":)"
              R"("local","destination_display":"Disk","ok":true,"bytes":10,"key":"k","sha256_hex":"ab","when":5,)"
              R"("error":null}],"ok_count":1,"error_count":0})");
    // Sorting reaches into nested records: the members of the outcome are in order too, not just
    // those of the report.
    EXPECT_EQ(bridge(report),
              R"({"engine":"bare_mirror","error_count":0,"ok_count":1,"outcomes":[{"bytes":10,"destination_display":)"
              R"("Disk","destination_id":"d1","destination_kind":"local","error":null,"key":"k","ok":true,)"
              R"("sha256_hex":"ab","when":5}],"repo_path":"/r"})");
    // A target row carries the whole mirror record, its counts as unsigned 64-bit numbers and a
    // whole-number success rate.
    MirrorConfig mirror;
    mirror.id = "origin-backup";
    mirror.repo_path = "/r";
    mirror.remote_url = "https://git.example/r.git";
    MirrorTargetRow target{mirror, 7, false, "timeout", 2, 1, 50, true};
    // Replaces the 2 given above with 1099511627776, which does not fit in 32 bits. The shift
    // needs the ull suffix, since a plain int is too narrow for it. The success rate stays at the
    // 50 given by hand.
    target.run_count = 1ull << 40;
    MirrorRepoRow row{"/r", 1, 1, std::nullopt, std::nullopt, 50, {target}};
    // The mirror's part is spliced in from its own writer, so this checks how the record is
    // embedded and not which members a mirror has.
    EXPECT_EQ(to_json(row),
              R"({"repo_path":"/r","target_count":1,"enabled_count":1,"last_run_ms":null,"last_ok":null,)"
              R"("success_rate_pct":50,"targets":[{"mirror":)" +
                  to_json(mirror) +
                  R"(,"last_run_ms":7,"last_ok":false,"last_error":"timeout","run_count":1099511627776,)"
                  R"("failure_count":1,"success_rate_pct":50,"stale":true}]})");
    EXPECT_EQ(to_json(RestoreCandidate{1, "/r", "d1", "local", "Disk", EngineKind::tarball, "k", 3, "ff", false}),
              R"({"ts":1,"repo_path":"/r","destination_id":"d1","destination_kind":"local",)"
              R"("destination_display":"Disk","engine":"tarball","key":"k","bytes":3,"sha256_hex":"ff",)"
              R"("destination_reachable":false})");
}

}  // namespace
}  // namespace qm::sync
