// The destination configuration as the destination commands answer it, the engine kind's
// spellings, one upload record's written form, and the cloud-destination request, whose secret
// key is read but never written.
#include <gtest/gtest.h>

#include <string>

#include "core/records/record.hpp"
#include "features/sync/config_records.hpp"
#include "features/sync/manifest_records.hpp"

namespace qm::sync {
namespace {

template <class T>
std::string failure(const char* text) {
    try {
        (void)records::from_json<T>(text);
        return {};
    } catch (const records::ReadError& e) {
        return e.message();
    }
}

TEST(SyncConfigRecords, WrittenFormsAndTheirRoundTrip) {
    EXPECT_EQ(records::to_json(SyncConfig{}), R"({"destinations":[],"groups":[],"repo_bindings":[]})");
    // The bridge's copy is a value with sorted keys: the same three, already in byte order.
    EXPECT_EQ(records::to_json(SyncConfig{}, {.sorted_keys = true}), R"({"destinations":[],"groups":[],"repo_bindings":[]})");

    SyncConfig config;
    config.destinations.push_back({"d1", "NAS", DestinationKind::local_folder, "/mnt/nas", std::nullopt, std::nullopt,
                                   std::nullopt, std::nullopt, "home", true});
    config.groups.push_back({"g1", "Home", {"d1"}});
    config.repo_bindings.push_back({"/r", {"d1"}, EngineKind::bare_mirror, {}, {"wip"}, true});
    const std::string written = records::to_json(config);
    EXPECT_TRUE(written.starts_with(R"({"destinations":[{"id":"d1",)")) << written;
    EXPECT_NE(written.find(R"(],"groups":[{"id":"g1","display_name":"Home","destination_ids":["d1"]}],"repo_bindings":[)"),
              std::string::npos)
        << written;
    EXPECT_EQ(records::from_json<SyncConfig>(written), config);

    ManifestEntry entry{1, "/r", "d1", EngineKind::tarball, "k", 9007199254740993ull, "ab", true, std::nullopt};
    EXPECT_EQ(records::to_json(entry),
              R"({"ts":1,"repo_path":"/r","destination_id":"d1","engine":"tarball","key":"k",)"
              R"("bytes":9007199254740993,"sha256_hex":"ab","ok":true,"error":null})");
    EXPECT_EQ(records::from_json<ManifestEntry>(records::to_json(entry)).bytes, 9007199254740993ull);
}

TEST(SyncConfigRecords, ReadingFailures) {
    struct Case {
        std::string got;
        const char* expected;
    } cases[] = {
        {failure<EngineKind>(R"("bundle")"), ""},
        {failure<EngineKind>(R"({"rsync":null})"), ""},
        {failure<EngineKind>(R"("Bundle")"),
         "unknown variant `Bundle`, expected one of `bundle`, `bare_mirror`, `restic`, `borg`, `rsync`, `tarball`"},
        // an upload line of a newer writer is still read; a repeated key is not
        {failure<ManifestEntry>(R"({"ts":1,"repo_path":"r","destination_id":"d","engine":"borg","key":"k","bytes":0,)"
                                R"("sha256_hex":"","ok":false,"error":"e","attempt":2})"),
         ""},
        {failure<ManifestEntry>(R"({"ts":1,"ts":2})"), "duplicate field `ts`"},
        {failure<ManifestEntry>(R"({"ts":1,"repo_path":"r","destination_id":"d","engine":"lz4"})"),
         "unknown variant `lz4`, expected one of `bundle`, `bare_mirror`, `restic`, `borg`, `rsync`, `tarball`"},
        {failure<SyncConfig>(R"({"groups":[{"id":"g","display_name":"G"}]})"), "missing field `destination_ids`"},
        {failure<AddCloudBackupRequest>(R"({"display_name":"","kind":"s3","bucket":"b","access_key":"AK"})"),
         "missing field `secret_key`"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);

    const auto request = records::from_json<AddCloudBackupRequest>(
        R"({"display_name":"S3","kind":"s3","bucket":"b","access_key":"AK","secret_key":"SK","newer":1})");
    EXPECT_EQ(request.secret_key, "SK");
    EXPECT_EQ(request.region, std::nullopt);
    const std::string echoed = records::to_json(request);
    EXPECT_EQ(echoed.find("SK"), std::string::npos) << echoed;
}

}  // namespace
}  // namespace qm::sync
