// Opening destinations with the secrets filed in the real credential store (a private keyring):
// each kind finds its own secret, and a secret entered for one server is not handed to another.
#include <gtest/gtest.h>

#include "cred_env.hpp"
#include "error_text.hpp"
#include "features/sync/ftp_transport.hpp"
#include "features/sync/s3_transport.hpp"
#include "features/sync/transport.hpp"
#include "features/sync/webdav_transport.hpp"

namespace qm::sync {
namespace {

// Leaves endpoint unset, so the server follows from the path or the kind until a test sets one.
DestinationConfig dest(DestinationKind kind, std::string id, std::string path, std::optional<std::string> user) {
    DestinationConfig d;
    d.id = std::move(id);
    d.display_name = "D";
    d.kind = kind;
    d.bucket_or_path = std::move(path);
    d.username = std::move(user);
    return d;
}

class StoredSecrets : public ::testing::Test {
protected:
    // Built anew with the fixture for each test, and in place before the first secret is filed.
    test::CredEnv env_;
};

TEST_F(StoredSecrets, EachKindOpensWithTheSecretFiledForIt) {
    auto s3 = dest(DestinationKind::aws_s3, "s3-1", "bk", "AKID");
    auto dav = dest(DestinationKind::web_dav, "webdav-1", "https://dav.example/files/", "alice");
    auto ftp = dest(DestinationKind::ftp, "ftp-1", "ftp://nas.example/backups", "bob");
    store_destination_secret(s3, "secret-key");
    store_destination_secret(dav, "dav-pw");
    store_destination_secret(ftp, "ftp-pw");

    // The opened transport is a temporary that ends with this statement, so the cast pointer is
    // compared at once and not kept.
    EXPECT_NE(dynamic_cast<S3Transport*>(open_destination_transport(s3).get()), nullptr);
    EXPECT_NE(dynamic_cast<WebDavTransport*>(open_destination_transport(dav).get()), nullptr);
    auto f = open_destination_transport(ftp);
    EXPECT_TRUE(dynamic_cast<FtpTransport&>(*f).has_password());

    // Another destination of the same kind has its own locator.
    auto other = dest(DestinationKind::aws_s3, "s3-2", "bk", "AKID");
    // Only the id differs from s3-1; the same access key and bucket do not make its secret
    // available here.
    EXPECT_EQ(test::error_of([&] { open_destination_transport(other); }),
              "invalid argument: no secret access key in keychain. Add it via Settings > Sync destinations.");
}

TEST_F(StoredSecrets, ASecretIsNotSentToAServerItWasNotEnteredFor) {
    auto s3 = dest(DestinationKind::aws_s3, "s3-1", "bk", "AKID");
    store_destination_secret(s3, "secret-key");
    // Id and user stay the same; the changed host alone makes the filed secret unavailable.
    s3.endpoint = "bk.attacker.example";
    EXPECT_EQ(test::error_of([&] { open_destination_transport(s3); }),
              "invalid argument: no secret access key in keychain. Add it via Settings > Sync destinations.");

    auto dav = dest(DestinationKind::web_dav, "webdav-1", "https://dav.example/files", "alice");
    store_destination_secret(dav, "dav-pw");
    // endpoint takes precedence over the address in bucket_or_path, so setting it moves the
    // destination to another server.
    dav.endpoint = "https://elsewhere.example/files";
    EXPECT_EQ(test::error_of([&] { open_destination_transport(dav); }),
              "invalid argument: no WebDAV password in keychain. Add it via Settings > Sync destinations.");

    auto ftp = dest(DestinationKind::ftp, "ftp-1", "ftp://nas.example/backups", "bob");
    store_destination_secret(ftp, "ftp-pw");
    // FTP names its server in bucket_or_path. It also opens without a password, so the mismatch
    // shows in has_password() and not as an error.
    ftp.bucket_or_path = "ftp://elsewhere.example/backups";
    auto f = open_destination_transport(ftp);
    EXPECT_FALSE(dynamic_cast<FtpTransport&>(*f).has_password());
}

}  // namespace
}  // namespace qm::sync
