// Runs inside tests/support/with_keyring.sh: destination secrets in a real keyring.
#include <gtest/gtest.h>

#include "core/config/bound_secret.hpp"
#include "core/config/os_store.hpp"
#include "cred_env.hpp"
#include "error_text.hpp"
#include "features/sync/destination_kinds.hpp"
#include "features/sync/sync_config.hpp"

namespace qm::sync {
namespace {
using test::error_of;
using K = DestinationKind;

TEST(DestinationKinds, EveryKindHasItsNamesLevelAndCredentialFlag) {
    struct Row {
        K kind;
        std::string_view wire, stored, display, variant, level;
        bool credential;
    };
    const Row rows[] = {
        {K::local_folder, "local", "local_folder", "Local folder", "LocalFolder", "first_class", false},
        {K::smb_share, "smb", "smb_share", "SMB / CIFS share", "SmbShare", "first_class", false},
        {K::sshfs, "sshfs", "sshfs", "SSHFS", "Sshfs", "limited", false},
        {K::web_dav, "webdav", "web_dav", "WebDAV", "WebDav", "limited", true},
        {K::ftp, "ftp", "ftp", "FTP", "Ftp", "limited", true},
        {K::sftp, "sftp", "sftp", "SFTP", "Sftp", "limited", false},
        {K::aws_s3, "s3", "aws_s3", "Amazon S3", "AwsS3", "first_class", true},
        {K::backblaze_b2, "b2", "backblaze_b2", "Backblaze B2", "BackblazeB2", "first_class", true},
        {K::cloudflare_r2, "r2", "cloudflare_r2", "Cloudflare R2", "CloudflareR2", "first_class", true},
        {K::wasabi, "wasabi", "wasabi", "Wasabi", "Wasabi", "first_class", true},
        {K::azure_blob, "azure_blob", "azure_blob", "Azure Blob Storage", "AzureBlob", "unavailable", true},
        {K::gcp_storage, "gcs", "gcp_storage", "Google Cloud Storage", "GcpStorage", "unavailable", true},
        {K::dropbox, "dropbox", "dropbox", "Dropbox", "Dropbox", "unavailable", true},
        {K::google_drive, "gdrive", "google_drive", "Google Drive", "GoogleDrive", "unavailable", true},
        {K::one_drive, "onedrive", "one_drive", "OneDrive", "OneDrive", "unavailable", true},
        {K::icloud, "icloud", "icloud", "iCloud Drive", "Icloud", "unavailable", true},
        {K::mega, "mega", "mega", "MEGA", "Mega", "unavailable", true},
        {K::p_cloud, "pcloud", "p_cloud", "pCloud", "PCloud", "unavailable", true},
        {K::storj, "storj", "storj", "Storj DCS", "Storj", "unavailable", true},
    };
    ASSERT_EQ(all_destination_kinds().size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE(r.wire);
        EXPECT_EQ(all_destination_kinds()[i], r.kind);
        EXPECT_EQ(kind_wire_name(r.kind), r.wire);
        EXPECT_EQ(kind_stored_name(r.kind), r.stored);
        EXPECT_EQ(kind_display_name(r.kind), r.display);
        EXPECT_EQ(kind_variant_name(r.kind), r.variant);
        EXPECT_EQ(kind_support_level(r.kind), r.level);
        EXPECT_EQ(kind_requires_credential(r.kind), r.credential);
        EXPECT_EQ(kind_is_available(r.kind), r.level != "unavailable");
        EXPECT_EQ(kind_from_wire_name(r.wire), r.kind);
        EXPECT_EQ(kind_from_stored_name(r.stored), r.kind);
    }
    // Names are exact: the other set of names, or another case, names nothing.
    for (std::string_view wrong : {"aws_s3", "S3", "Local", "local_folder", ""})
        EXPECT_EQ(kind_from_wire_name(wrong), std::nullopt) << wrong;
    for (std::string_view wrong : {"s3", "Aws_S3", "webdav", ""})
        EXPECT_EQ(kind_from_stored_name(wrong), std::nullopt) << wrong;
    EXPECT_EQ(kind_not_available(K::storj).text(),
              "Storj DCS is not available yet. Use a local folder, a network share, WebDAV, S3, R2, B2 or Wasabi "
              "instead.");
}

TEST(DestinationKinds, LocatorIsTheKindAndTwelveDigestBytesOfTheUntrimmedId) {
    // SHA-256("") begins e3b0c44298fc1c149afbf4c8; SHA-256("abc") begins ba7816bf8f01cfea414140de.
    EXPECT_EQ(sync_secret_locator(K::aws_s3, ""), "qvx-sync://s3/e3b0c44298fc1c149afbf4c8");
    EXPECT_EQ(sync_secret_locator(K::web_dav, "abc"), "qvx-sync://webdav/ba7816bf8f01cfea414140de");
    EXPECT_NE(sync_secret_locator(K::ftp, "abc "), sync_secret_locator(K::ftp, "abc"));
    EXPECT_NE(restic_password_locator(K::aws_s3, "abc"), sync_secret_locator(K::aws_s3, "abc"));
}

TEST(DestinationKinds, PasswordTypedIntoAnAddressIsRefused) {
    struct Case {
        std::string bucket_or_path;
        std::optional<std::string> endpoint;
        std::optional<std::string> refusal;
    };
    const std::string in_path =
        "destination bucket_or_path must not contain a password; enter it as the "
        "destination's secret";
    const std::string in_endpoint =
        "destination endpoint must not contain a password; enter it as the "
        "destination's secret";
    const Case cases[] = {
        {"https://dav.example/backups", std::nullopt, std::nullopt},
        {"https://alice:hunter2@dav.example/backups", std::nullopt, in_path},
        {"ftp://bob:pw@ftp.example", std::nullopt, in_path},
        {"bob:pw@sftp.example", std::nullopt, in_path},
        {"//bob:pw@fileserver/share", std::nullopt, in_path},
        {"\\\\bob:pw@fileserver\\share", std::nullopt, in_path},
        {"bob@sftp.example", std::nullopt, std::nullopt},    // a user name alone is fine
        {"sftp.example:2222", std::nullopt, std::nullopt},   // a port is no password
        {"/srv/back:ups@2025", std::nullopt, std::nullopt},  // a local path has no user part
        {"https://dav.example/p?q=a:b@c", std::nullopt, std::nullopt},
        {"bucket", std::string("https://key:secret@s3.example"), in_endpoint},
        {"bucket", std::string("https://s3.example"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bucket_or_path);
        DestinationConfig d{"d1", "Backups", K::web_dav, c.bucket_or_path, c.endpoint};
        EXPECT_EQ(validate_destination_config(d), c.refusal);
        SyncConfig config;
        if (c.refusal) {
            EXPECT_EQ(error_of([&] { upsert_destination_config(config, d); }), "invalid argument: " + *c.refusal);
            EXPECT_TRUE(config.destinations.empty());
        }
    }
}

class DestinationSecrets : public ::testing::Test {
protected:
    test::CredEnv env_;
};

TEST_F(DestinationSecrets, StoredSecretIsFoundAgainUnderTheUserLabelAndDefaultLabel) {
    DestinationConfig named{"dav-1", "Dav", K::web_dav, "https://dav.example/b"};
    named.username = "alice";
    store_destination_secret(named, "  pass word  ");  // kept with its spaces
    auto got = read_destination_secret(named);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->secret, "  pass word  ");
    EXPECT_EQ(got->username, "alice");
    EXPECT_EQ(read_destination_secret(named, "someone-else"), std::nullopt);

    // Without a user name the default label files it; an explicit absent label means the same.
    DestinationConfig unnamed{"ftp-1", "Ftp", K::ftp, "ftp.example"};
    store_destination_secret(unnamed.kind, unnamed.id, std::nullopt, "s3cret", destination_server_identity(unnamed));
    auto plain = read_destination_secret(unnamed, std::string_view("quillmoor-sync"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->secret, "s3cret");
    // The item holds the secret byte for byte, and the server it is bound to is kept beside it.
    auto raw = credentials::os_credential_get(sync_secret_locator(K::ftp, "ftp-1"), "quillmoor-sync");
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->password, "s3cret");
    auto bound = credentials::bound_credential_get(sync_secret_locator(K::ftp, "ftp-1"), "quillmoor-sync");
    ASSERT_TRUE(bound);
    EXPECT_EQ(bound->password, credentials::bind_secret("s3cret", destination_server_identity(unnamed)));
}

TEST_F(DestinationSecrets, ChangingTheServerRequiresTheSecretAgain) {
    DestinationConfig d{"s3-1", "Bucket", K::aws_s3, "backups", std::string("https://s3.one.example"), "eu-1"};
    d.username = "AKIDEXAMPLE";
    store_destination_secret(d, "wJalrXUtnFEMI");
    ASSERT_TRUE(read_destination_secret(d));

    // Every change of where the secret would be sent hides it; the display name, prefix and group
    // are not an address.
    auto changed = [&](auto mutate) {
        DestinationConfig c = d;
        mutate(c);
        return read_destination_secret(c).has_value();
    };
    EXPECT_FALSE(changed([](DestinationConfig& c) { c.endpoint = "https://attacker.example"; }));
    EXPECT_FALSE(changed([](DestinationConfig& c) { c.endpoint.reset(); }));
    EXPECT_FALSE(changed([](DestinationConfig& c) { c.region = "us-east-1"; }));
    EXPECT_FALSE(changed([](DestinationConfig& c) { c.bucket_or_path = "other"; }));
    EXPECT_FALSE(changed([](DestinationConfig& c) { c.kind = K::wasabi; }));
    EXPECT_TRUE(changed([](DestinationConfig& c) { c.display_name = "Renamed"; }));
    EXPECT_TRUE(changed([](DestinationConfig& c) { c.prefix = "p/"; }));

    // Entered again for the new server, it answers there and no longer at the old one.
    DestinationConfig moved = d;
    moved.endpoint = "https://s3.two.example";
    store_destination_secret(moved, "second");
    EXPECT_EQ(read_destination_secret(moved)->secret, "second");
    EXPECT_EQ(read_destination_secret(d), std::nullopt);

    // A value filed by hand, without the binding, is not taken either.
    credentials::os_credential_store(sync_secret_locator(d.kind, d.id), "AKIDEXAMPLE", "bare");
    EXPECT_EQ(read_destination_secret(d), std::nullopt);
}

TEST_F(DestinationSecrets, BlankSecretIsRefusedAndRemovalErasesBothSecrets) {
    DestinationConfig d{"r2-1", "R2", K::cloudflare_r2, "bucket", std::string("https://acct.r2.example")};
    for (std::string_view blank : {"", "   ", " \t\n", "\u00a0\u2003"}) {
        EXPECT_EQ(error_of([&] { store_destination_secret(d, blank); }),
                  "invalid argument: destination secret is empty");
        EXPECT_EQ(error_of([&] { store_restic_password(d, blank); }), "invalid argument: destination secret is empty");
    }
    EXPECT_EQ(read_destination_secret(d), std::nullopt);

    store_destination_secret(d, "cloud-key");
    store_restic_password(d, "repo-pass");
    EXPECT_EQ(read_destination_secret(d)->secret, "cloud-key");
    EXPECT_EQ(read_restic_password(d), "repo-pass");

    erase_destination_secrets(d);
    EXPECT_EQ(read_destination_secret(d), std::nullopt);
    EXPECT_EQ(read_restic_password(d), std::nullopt);
    erase_destination_secrets(d);  // nothing left to erase is no error
}

}  // namespace
}  // namespace qm::sync
