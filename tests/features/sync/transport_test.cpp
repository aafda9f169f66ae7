// Opening destinations, the folder transports, and the key, address and batch mapping of the
// network transports (their servers are tested in files of their own).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "core/error/app_error.hpp"
#include "core/platform/http_client.hpp"
#include "features/sync/ftp_transport.hpp"
#include "features/sync/s3_transport.hpp"
#include "features/sync/transport.hpp"
#include "features/sync/webdav_transport.hpp"
#include "error_text.hpp"
#include "temp_env.hpp"

namespace qm::sync {
namespace {

namespace fs = std::filesystem;

// Username, region, endpoint and prefix stay unset, and tests fill in what their case needs. The
// fixed id dest-1 is what receipts and config() are compared with.
DestinationConfig dest(DestinationKind kind, std::string path) {
    DestinationConfig d;
    d.id = "dest-1";
    d.display_name = "D";
    d.kind = kind;
    d.bucket_or_path = std::move(path);
    d.enabled = true;
    return d;
}

// A credential store of the test's own: (locator kind id, label) -> secret; records each read.
struct FakeSecrets {
    std::map<std::string, std::string> secrets;  // label -> secret
    // Filled even when no secret is found, so an empty list means that opening the destination
    // never asked.
    std::vector<std::string> reads;
    // Matches by label alone; the destination's id goes only into the record of reads. The
    // returned function holds this object's address, so the object must outlive it, and secrets
    // added later are found as well.
    SecretLookup lookup() {
        return [this](const DestinationConfig& d, std::string_view label) -> std::optional<DestinationSecret> {
            reads.push_back(d.id + "|" + std::string(label));
            auto it = secrets.find(std::string(label));
            if (it == secrets.end()) return std::nullopt;
            return DestinationSecret{std::string(label), it->second};
        };
    }
};

TEST(FolderTransport, PutAndGetWithNormalisedKeysAndCreatedRoot) {
    test::TempDir tmp;
    // Two levels are missing, so opening has to create the parent folder too.
    const auto root = tmp.path() / "new" / "root";
    FakeSecrets none;
    auto t = open_destination_transport(dest(DestinationKind::local_folder, root.string()), none.lookup());
    EXPECT_TRUE(fs::is_directory(root)) << "opening a local destination creates its folder";
    EXPECT_TRUE(t->test());

    // Backslashes count as separators and leading ones are dropped, so the file lands in repo/2024
    // under the root. The receipt still carries the key as the caller wrote it.
    const auto r = t->put("\\\\repo\\2024\\x.bundle", "payload");
    EXPECT_EQ(r.key, "\\\\repo\\2024\\x.bundle");
    EXPECT_EQ(r.destination_id, "dest-1");
    EXPECT_EQ(r.bytes, 7u);
    EXPECT_EQ(r.sha256_hex, "239f59ed55e737c77147cf55ad0c1b030b6d7ee748a7426952f9b852d5a935e5");
    // The bound has the size of a time in milliseconds; a time in seconds would fail it.
    EXPECT_GT(r.ts, 1700000000000);
    EXPECT_EQ(test::read_file(root / "repo" / "2024" / "x.bundle"), "payload");
    // Other spellings of the key, with extra leading slashes or with backslashes, must reach the
    // same object.
    EXPECT_EQ(t->get("///repo/2024/x.bundle"), "payload");
    EXPECT_EQ(t->put("repo/2024/x.bundle", "second").bytes, 6u);
    EXPECT_EQ(t->get("repo\\2024\\x.bundle"), "second") << "a put replaces the object";
    EXPECT_TRUE(test::error_of([&] { t->get("repo/none"); }).starts_with("io error: ")) << test::error_of([&] { t->get("repo/none"); });
    EXPECT_TRUE(none.reads.empty());
}

TEST(FolderTransport, KeysThatLeaveTheRootAreRefusedBeforeAnyWrite) {
    test::TempDir tmp;
    const auto root = tmp.path() / "root";
    auto t = open_destination_transport(dest(DestinationKind::local_folder, root.string()));
    // The second key enters a, returns to the root and then climbs out of it, so looking at the
    // first part alone would miss it. The third needs backslashes turned into separators before
    // the check. The last two name no object at all.
    for (const char* key : {"../escape", "a/../../escape", "..\\escape", "/", ""}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(test::error_of([&] { t->put(key, "x"); }).starts_with("invalid argument: ")) << test::error_of([&] { t->put(key, "x"); });
        EXPECT_TRUE(test::error_of([&] { t->get(key); }).starts_with("invalid argument: "));
    }
    // With the root one level below tmp, a key that climbed out by one step would have left its
    // file here.
    EXPECT_FALSE(fs::exists(tmp.path() / "escape"));
}

TEST(FolderTransport, TestAndMissingSharesAndMounts) {
    test::TempDir tmp;
    test::write_file(tmp.path() / "file", "x");
    // Opening accepts a path that is a plain file; test() is what reports that it cannot serve as
    // a folder.
    EXPECT_FALSE(open_destination_transport(dest(DestinationKind::local_folder, (tmp.path() / "file").string()))->test());

    // The blanks around the path are trimmed for use, but the messages below quote the path as it
    // was entered.
    const std::string missing = "  " + (tmp.path() / "nomount").string() + " ";
    auto smb = open_destination_transport(dest(DestinationKind::smb_share, missing));
    EXPECT_FALSE(smb->test());
    EXPECT_EQ(test::error_of([&] { smb->put("k", "x"); }),
              "The share '" + missing + "' is not open on this computer. Open or map it first, then copy again.");
    auto sshfs = open_destination_transport(dest(DestinationKind::sshfs, missing));
    EXPECT_EQ(test::error_of([&] { sshfs->put("k", "x"); }),
              "SSHFS mount '" + missing +
                  "' is not reachable. Mount the share first (sshfs user@host:/path /mnt/...).");
    // Unlike a local folder, a missing share or mount point must not be created: the backup would
    // then land on this computer's own disk while seeming to be on the share.
    EXPECT_FALSE(fs::exists(tmp.path() / "nomount"));

    fs::create_directory(tmp.path() / "share");
    // The leading blank is trimmed here as well, or the existing folder would not be found.
    auto ok = open_destination_transport(dest(DestinationKind::smb_share, " " + (tmp.path() / "share").string()));
    EXPECT_TRUE(ok->test());
    ok->put("a/b", "x");
    EXPECT_EQ(test::read_file(tmp.path() / "share" / "a" / "b"), "x");
}

TEST(OpenDestination, RefusalsBeforeAnythingIsOpened) {
    struct Case {
        DestinationConfig d;
        std::string text;
    };
    // Takes the destination by value and returns the changed copy, so each row can set its extra
    // fields in place.
    auto with = [](DestinationConfig d, auto f) {
        f(d);
        return d;
    };
    // Each row fails on one check, and the exact text shows which one. Rows with the user nobody
    // pass the address and user name checks and stop at the missing secret. Where a WebDAV row has
    // x as its path, the address under test is the one in endpoint, which is used first.
    const std::vector<Case> cases = {
        {dest(DestinationKind::smb_share, "  "),
         "invalid argument: SMB destination needs a UNC path (\\\\server\\share) or mount point"},
        {dest(DestinationKind::sshfs, ""), "invalid argument: SSHFS destination needs a local mount point folder"},
        // The example survives the sanitiser: an address with a scheme would be cut out of the text.
        {dest(DestinationKind::web_dav, "nas/dav"),
         "invalid argument: WebDAV destination needs a base URL in endpoint: an https address such as "
         "cloud.example.com/remote.php/dav/files/me"},
        // A folder is never taken from the program's working folder ("~" is not expanded here).
        {dest(DestinationKind::local_folder, "~/backup"),
         "invalid argument: The destination folder is not an absolute path starting with /: edit the destination to "
         "name its full path (~/backup)"},
        {dest(DestinationKind::sshfs, "mnt/share"),
         "invalid argument: The destination folder is not an absolute path starting with /: edit the destination to "
         "name its full path (mnt/share)"},
        {with(dest(DestinationKind::wasabi, "bucket"), [](auto& d) { d.endpoint = "https://s3.wasabisys.com"; d.username = "k"; }),
         "invalid argument: The S3 endpoint is a host name such as s3.wasabisys.com, without the https scheme or a path: "
         "edit the destination's endpoint."},
        {dest(DestinationKind::web_dav, "https://dav.example/"), "invalid argument: WebDAV destination needs a username"},
        {with(dest(DestinationKind::web_dav, "x"), [](auto& d) { d.endpoint = "http://dav.example/"; d.username = "u"; }),
         "invalid argument: WebDAV needs an https address (plain http only to this computer)"},
        {with(dest(DestinationKind::web_dav, "x"), [](auto& d) { d.endpoint = "https://u:pw@dav.example/"; d.username = "u"; }),
         "invalid argument: WebDAV base URL must not carry a user name or password; store the password instead"},
        {with(dest(DestinationKind::web_dav, "https://dav.example"), [](auto& d) { d.username = "nobody"; }),
         "invalid argument: no WebDAV password in keychain. Add it via Settings > Sync destinations."},
        {dest(DestinationKind::aws_s3, "bucket"), "invalid argument: S3 destination needs access_key in username field"},
        {with(dest(DestinationKind::wasabi, "bucket"), [](auto& d) { d.username = "nobody"; }),
         "invalid argument: no secret access key in keychain. Add it via Settings > Sync destinations."},
        {dest(DestinationKind::ftp, "ftp://bob:hunter2@h/x"),
         "invalid argument: destination bucket_or_path must not contain a password; enter it as the destination's secret"},
        {dest(DestinationKind::azure_blob, "c"), "invalid argument: Azure destination needs the account name in username"},
        {with(dest(DestinationKind::azure_blob, "c"), [](auto& d) { d.username = "nobody"; }),
         "invalid argument: no Azure storage account key in keychain"},
    };
    // Stays empty, so a row that gets as far as the secret lookup finds none.
    FakeSecrets secrets;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(test::error_of([&] { open_destination_transport(c.d, secrets.lookup()); }), c.text);
    }
}

TEST(OpenDestination, SecretsAndUnavailableKinds) {
    FakeSecrets secrets;
    secrets.secrets = {{"alice", "s3cret"}, {"bob", "pw"}};

    // The trailing slashes are cut before the key is joined, which gives base/k and not base////k.
    auto dav = dest(DestinationKind::web_dav, "https://dav.example/base///");
    dav.username = "alice";
    auto t = open_destination_transport(dav, secrets.lookup());
    EXPECT_EQ(dynamic_cast<WebDavTransport&>(*t).object_url("k"), "https://dav.example/base/k");

    auto ftp = dest(DestinationKind::ftp, "ftp://h/");
    ftp.username = "bob";
    auto f = open_destination_transport(ftp, secrets.lookup());
    EXPECT_TRUE(dynamic_cast<FtpTransport&>(*f).has_password());
    // A user name of blanks counts as none: the transport then has neither user nor password, and
    // opening still succeeds.
    ftp.username = "   ";
    f = open_destination_transport(ftp, secrets.lookup());
    EXPECT_FALSE(dynamic_cast<FtpTransport&>(*f).user());
    EXPECT_FALSE(dynamic_cast<FtpTransport&>(*f).has_password());

    auto sftp = dest(DestinationKind::sftp, "nas/x");
    sftp.username = "bob";
    // The FTP opening above recorded its own reads, so the list is cleared for the SFTP check to
    // see only its own.
    secrets.reads.clear();
    f = open_destination_transport(sftp, secrets.lookup());
    EXPECT_TRUE(dynamic_cast<FtpTransport&>(*f).is_sftp());
    EXPECT_FALSE(dynamic_cast<FtpTransport&>(*f).has_password());
    EXPECT_TRUE(secrets.reads.empty()) << "SFTP signs in with SSH keys and reads no password";

    // A kind that is not available yet still opens; the refusal comes from test, put and get, with
    // the same text each time.
    auto drop = open_destination_transport(dest(DestinationKind::dropbox, "x"), secrets.lookup());
    const std::string na =
        "Dropbox is not available yet. Use a local folder, a network share, WebDAV, S3, R2, B2 or Wasabi instead.";
    EXPECT_EQ(test::error_of([&] { drop->test(); }), na);
    EXPECT_EQ(test::error_of([&] { drop->put("k", "x"); }), na);
    EXPECT_EQ(test::error_of([&] { drop->get("k"); }), na);
    auto az = dest(DestinationKind::azure_blob, "c");
    // Azure checks for an account name and a stored key before it opens, so both are supplied here
    // to reach the later refusal.
    az.username = "alice";
    auto azt = open_destination_transport(az, secrets.lookup());
    EXPECT_EQ(azt->config().id, "dest-1");
    EXPECT_EQ(test::error_of([&] { azt->test(); }),
              "Azure Blob Storage is not available yet. Use a local folder, a network share, WebDAV, S3, R2, B2 or "
              "Wasabi instead.");
}

TEST(S3Addressing, EndpointsRegionsAndPaths) {
    struct Case {
        DestinationKind kind;
        std::optional<std::string> region, endpoint;
        std::string host, want_region;
    };
    // An unset region takes the kind's default, while an empty one stays empty, as the row with
    // port 9000 shows. A provider's own endpoint gets the bucket in front unless it already starts
    // with it, so bk.acct is not doubled. A custom host is used as given, even one that is just
    // the bucket's name.
    const std::vector<Case> cases = {
        {DestinationKind::aws_s3, {}, {}, "bk.s3.us-east-1.amazonaws.com", "us-east-1"},
        {DestinationKind::backblaze_b2, {}, {}, "bk.s3.us-west-002.backblazeb2.com", "us-west-002"},
        {DestinationKind::cloudflare_r2, {}, {}, "bk.r2.cloudflarestorage.com", "auto"},
        {DestinationKind::wasabi, "eu-central-1", {}, "bk.s3.eu-central-1.wasabisys.com", "eu-central-1"},
        {DestinationKind::aws_s3, "", "bk.minio.local:9000", "bk.minio.local:9000", ""},
        // R2's account endpoint, as the destination form offers it, gets the bucket in front.
        {DestinationKind::cloudflare_r2, {}, "acct.r2.cloudflarestorage.com", "bk.acct.r2.cloudflarestorage.com", "auto"},
        {DestinationKind::cloudflare_r2, {}, "bk.acct.r2.cloudflarestorage.com", "bk.acct.r2.cloudflarestorage.com", "auto"},
        // A preset's regional host gets the bucket in front of it, as R2's account host does.
        {DestinationKind::wasabi, "us-east-2", "s3.us-east-2.wasabisys.com", "bk.s3.us-east-2.wasabisys.com", "us-east-2"},
        {DestinationKind::aws_s3, {}, "bk", "bk", "us-east-1"},
    };
    for (const auto& c : cases) {
        auto d = dest(c.kind, "bk");
        d.region = c.region;
        d.endpoint = c.endpoint;
        EXPECT_EQ(s3_endpoint_for(d), std::make_pair(c.host, c.want_region));
    }
    auto d = dest(DestinationKind::aws_s3, "bk");
    // The path starts after the host, which already names the bucket. Separators stay as slashes,
    // while blank, plus and percent become %20, %2B and %25.
    EXPECT_EQ(s3_object_path(d, "\\repo\\a b+c%.bundle"), "/repo/a%20b%2Bc%25.bundle");
    // A prefix of slashes trims to nothing and must not add empty parts to the path.
    d.prefix = "///";
    EXPECT_EQ(s3_object_path(d, "/x~y_z-1.tar"), "/x~y_z-1.tar");
    d.prefix = "/nightly/";
    // Escaping works on bytes: the letter is two bytes in UTF-8, C3 and A9, and each gets its own
    // escape in upper-case hex.
    EXPECT_EQ(s3_object_path(d, "r/\xc3\xa9"), "/nightly/r/%C3%A9");
}

TEST(ObjectRequests, TransfersEndWhenTheyStallNotAfterAFixedTime) {
    // PUT and GET carry whole backups, so a fixed limit would cut off large ones: 1000 MB at 5 MB
    // per second take 200 seconds, past the 120 allowed to the other methods. They are bounded by
    // a stall time instead, with a total of zero.
    struct Case {
        const char* method;
        std::chrono::milliseconds total;
        std::chrono::seconds stall;
    } cases[] = {
        {"PUT", std::chrono::milliseconds(0), std::chrono::seconds(60)},
        {"GET", std::chrono::milliseconds(0), std::chrono::seconds(60)},
        {"HEAD", std::chrono::seconds(120), std::chrono::seconds(0)},
        {"PROPFIND", std::chrono::seconds(120), std::chrono::seconds(0)},
        {"MKCOL", std::chrono::seconds(120), std::chrono::seconds(0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        http::Request req;
        // The method must be set before the limits are applied, since they are chosen by it.
        req.method = c.method;
        set_object_request_limits(req);
        EXPECT_EQ(req.timeout, c.total);
        EXPECT_EQ(req.stall_timeout, c.stall);
        // The speed floor matters only together with a stall time, so the rows without one leave
        // it unchecked.
        if (c.stall.count() > 0) {
            EXPECT_EQ(req.stall_below_bytes_per_second, 1024);
        }
        EXPECT_FALSE(req.send_user_agent);
    }
}

TEST(FtpMapping, ObjectUrlsAndCredentialConfig) {
    auto d = dest(DestinationKind::ftp, "ftp://h/base//");
    EXPECT_EQ(ftp_object_url(d, "\\repo\\x.bundle"), "ftp://h/base/repo/x.bundle");
    // The prefix goes between base and key with its outer slashes trimmed; a lone slash, as set
    // below, counts as no prefix.
    d.prefix = "/nightly/";
    EXPECT_EQ(ftp_object_url(d, "\\repo\\x.bundle"), "ftp://h/base/nightly/repo/x.bundle");
    d.prefix = "/";
    EXPECT_EQ(ftp_object_url(d, "repo/x.bundle"), "ftp://h/base/repo/x.bundle");
    // Left as they are, # would begin a fragment and ? a query, and the server would be asked for
    // a shorter name.
    EXPECT_EQ(ftp_object_url(d, "my shop#1/a?b%.tar"), "ftp://h/base/my%20shop%231/a%3Fb%25.tar");

    // In a quoted curl config value, backslash and double quote need a backslash in front; without
    // it the quote inside the password would end the value early.
    EXPECT_EQ(curl_credentials_config("u\\1", "p\"w\\"), "user = \"u\\\\1:p\\\"w\\\\\"\n");
    // Both user and password are needed; with either missing no config is made at all.
    EXPECT_FALSE(curl_credentials_config("u", std::nullopt));
    EXPECT_FALSE(curl_credentials_config(std::nullopt, "p"));
    // The config is read line by line, so a line break inside a password would start a second
    // option. It is refused instead of escaped, and so is a carriage return in the user name.
    EXPECT_TRUE(test::error_of([] { curl_credentials_config("u", "p\nuser = \"x:y\""); }).starts_with("invalid argument: "));
    EXPECT_TRUE(test::error_of([] { curl_credentials_config("u\r", "p"); }).starts_with("invalid argument: "));
}

TEST(SftpMapping, AddressesTakenApart) {
    struct Case {
        std::string address;
        std::optional<std::string> username;
        std::string login, base_dir;
        std::optional<std::string> port;
    };
    // The address splits at the first slash. A port is taken off only when digits follow the
    // colon, so nas:ssh and nas: stay whole. A path under ~/ becomes relative, while a lone ~ is
    // kept as the literal /~. A username in the config replaces the one in the address unless it
    // is blank.
    const std::vector<Case> cases = {
        {"backup@nas:2222/srv/backups/", {}, "backup@nas", "/srv/backups", "2222"},
        {" sftp://backup@nas:2222/srv/backups/ ", {}, "backup@nas", "/srv/backups", "2222"},
        {"nas", {}, "nas", "", {}},
        {"nas:ssh/x", {}, "nas:ssh", "/x", {}},
        {"nas:", {}, "nas:", "", {}},
        {"a@b@nas", {}, "a@b@nas", "", {}},
        {"nas/~/backups", {}, "nas", "backups", {}},
        {"nas/~", {}, "nas", "/~", {}},
        {"nas/", {}, "nas", "", {}},
        {"other@nas/x", "backup", "backup@nas", "/x", {}},
        {"other@nas/x", "  ", "other@nas", "/x", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        auto d = dest(DestinationKind::sftp, c.address);
        d.username = c.username;
        EXPECT_EQ(parse_sftp_address(d), (SftpTarget{c.login, c.base_dir, c.port}));
    }
    // The first three lack a server name. The others begin the login or the host with a dash,
    // which a command-line program could take for an option.
    for (const char* bad : {"sftp://", "backup@", ":22", "-oProxyCommand=x", "-oProxyCommand=x@nas", "backup@-nas"}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(test::error_of([&] { parse_sftp_address(dest(DestinationKind::sftp, bad)); }).starts_with("invalid argument: "));
    }
    auto d = dest(DestinationKind::sftp, "nas");
    // The user name field becomes part of the login too, so it has to pass the same check as the
    // address.
    d.username = "-oProxyCommand=touch /tmp/x";
    EXPECT_TRUE(test::error_of([&] { parse_sftp_address(d); }).starts_with("invalid argument: "));
    EXPECT_EQ(test::error_of([] { parse_sftp_address(dest(DestinationKind::sftp, "backup@")); }),
              "invalid argument: The SFTP address needs a server name, like sftp://backup@nas.example.com/srv/backups.");
}

TEST(SftpMapping, BatchLinesAndQuoting) {
    EXPECT_EQ(sftp_upload_batch("/t/f", "x.bundle"), "put \"/t/f\" \"x.bundle\"\n");
    // Parents are made from the top down, since mkdir creates one level at a time. The leading
    // dash tells sftp to go on when the command fails, as it does for a folder that already
    // exists.
    EXPECT_EQ(sftp_upload_batch("/t/f", "/a/b/c"), "-mkdir \"/a\"\n-mkdir \"/a/b\"\nput \"/t/f\" \"/a/b/c\"\n");
    // The empty part between the slashes gives no mkdir of its own, while the put line keeps the
    // key as written.
    EXPECT_EQ(sftp_upload_batch("/t/f", "a//b/c"), "-mkdir \"a\"\n-mkdir \"a/b\"\nput \"/t/f\" \"a//b/c\"\n");
    // A quote inside the path is escaped, but a backslash becomes a slash and so cannot act as an
    // escape.
    EXPECT_EQ(sftp_quote_path("a\"b\\c"), "\"a\\\"b/c\"");
    // Each line of a batch is a command, so a key with a line break would add one of its own.
    EXPECT_TRUE(test::error_of([] { sftp_upload_batch("/t/f", "a\nput /etc/passwd x"); }).starts_with("invalid argument: "));

    const SftpTarget t{"nas", "/srv", {}};
    auto d = dest(DestinationKind::sftp, "nas/srv");
    EXPECT_EQ(sftp_object_path(t, d, "\\repo\\x"), "/srv/repo/x");
    d.prefix = "/n/";
    // The base folder comes from the target passed in, not from the address in d, which still says
    // nas/srv. With an empty base the path stays relative: n/x, without a leading slash.
    EXPECT_EQ(sftp_object_path(SftpTarget{"nas", "", {}}, d, "x"), "n/x");
}

}  // namespace
}  // namespace qm::sync
