// The FTP transport through curl against pyftpdlib, and the SFTP transport through the OpenSSH
// sftp client against sshd, both on 127.0.0.1. The sftp client is reached through a wrapper that
// gives it a configuration of the test's own (-F): the client reads ~/.ssh from the password
// database, not from HOME, so nothing else keeps it off the user's real keys.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "background.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/process.hpp"
#include "features/sync/ftp_transport.hpp"
#include "ports.hpp"
#include "loopback_servers.hpp"
#include "error_text.hpp"
#include "temp_env.hpp"

namespace qm::sync {
namespace {

namespace fs = std::filesystem;

std::unique_ptr<DestinationTransport> open(DestinationConfig d, std::optional<std::string> password) {
    return open_destination_transport(std::move(d), [password](const DestinationConfig&, std::string_view label) {
        if (!password) return std::optional<DestinationSecret>();
        return std::optional<DestinationSecret>(DestinationSecret{std::string(label), *password});
    });
}

// Files named like the transports' temporary files left in the system temporary folder.
int leftover_temp_files() {
    const char* tmp = std::getenv("TMPDIR");
    int n = 0;
    for (const auto& e : fs::directory_iterator(tmp && *tmp ? tmp : "/tmp"))
        if (e.path().filename().string().starts_with("qvx-")) ++n;
    return n;
}

// A password with the characters curl's configuration must escape.
constexpr const char* kFtpPassword = "p\"w\\ x";

class FtpServer : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = std::make_unique<test::FtpLoopback>(dir_.path(), "alice", kFtpPassword);
        tmp_.set("TMPDIR", (dir_.path() / "tmp").string());
        fs::create_directories(dir_.path() / "tmp");
    }
    fs::path root() const { return server_->root(); }
    DestinationConfig dest(std::optional<std::string> prefix = {}) const {
        DestinationConfig d;
        d.id = "ftp-1";
        d.display_name = "FTP";
        d.kind = DestinationKind::ftp;
        d.bucket_or_path = server_->url("/base/");
        d.prefix = std::move(prefix);
        d.username = "alice";
        return d;
    }

    test::TempDir dir_{"qm-ftp"};
    test::TempEnv tmp_;
    std::unique_ptr<test::FtpLoopback> server_;
};

TEST_F(FtpServer, PutGetAndTestWithThePasswordOnlyOnStandardInput) {
    auto t = open(dest("/nightly/"), kFtpPassword);
    EXPECT_FALSE(t->test()) << "the base folder is not there yet";
    fs::create_directories(root() / "base");
    EXPECT_TRUE(t->test());
    const std::string blob("bundle\0\xff data", 13);
    const auto r = t->put("\\repo\\x.bundle", blob);
    EXPECT_EQ(r.key, "\\repo\\x.bundle");
    EXPECT_EQ(r.bytes, 13u);
    EXPECT_EQ(test::read_file(root() / "base" / "nightly" / "repo" / "x.bundle"), blob);
    EXPECT_EQ(t->get("repo/x.bundle"), blob);
    EXPECT_EQ(leftover_temp_files(), 0) << "the upload's temporary file is gone";
    const auto missing = test::error_of([&] { t->get("repo/none"); });
    EXPECT_TRUE(missing.starts_with("The FTP download did not finish: curl: ")) << missing;
}

TEST_F(FtpServer, FolderNamesWithUrlDelimitersKeepTheirOwnPlace) {
    fs::create_directories(root() / "base");
    auto t = open(dest(), kFtpPassword);
    // Two repositories whose names part only after a "#" must not share (and overwrite) one file.
    const std::pair<std::string, std::string> objects[] = {
        {"c#x/bundle/1.bundle", "x"}, {"c#y/bundle/1.bundle", "y"}, {"50%41/a?b.tar", "pct"}, {"my shop/é.tar", "sp"}};
    for (const auto& [key, bytes] : objects) t->put(key, bytes);
    for (const auto& [key, bytes] : objects) {
        SCOPED_TRACE(key);
        EXPECT_EQ(test::read_file(root() / "base" / key), bytes);
        EXPECT_EQ(t->get(key), bytes);
    }
}

TEST_F(FtpServer, CurlGetsItsArgumentsWithoutSecretsAndTheConfigurationOnStandardInput) {
    // A curl that records what it was given before it runs the real one.
    const auto bin = dir_.path() / "bin";
    fs::create_directories(bin);
    const auto log = dir_.path() / "curl.log";
    std::ofstream(bin / "curl") << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> " << log.string()
                                << "; done\necho '--stdin--' >> " << log.string() << "\ncat > " << (dir_.path() / "stdin").string()
                                << "\nexec /usr/bin/curl \"$@\" < " << (dir_.path() / "stdin").string() << "\n";
    fs::permissions(bin / "curl", fs::perms::owner_all);
    tmp_.set("PATH", bin.string() + ":" + std::getenv("PATH"));

    auto t = open(dest(), kFtpPassword);
    t->put("k.bin", "data");
    const std::string args = test::read_file(log);
    EXPECT_TRUE(args.starts_with("-q\n--proto\n=ftp,ftps\n--proto-redir\n=ftp,ftps\n-K\n-\n-sSf\n--ftp-create-dirs\n-T\n"))
        << args;
    EXPECT_EQ(args.find("p\"w"), std::string::npos) << "the password is never an argument";
    EXPECT_EQ(test::read_file(dir_.path() / "stdin"), "user = \"alice:p\\\"w\\\\ x\"\n");
    EXPECT_EQ(test::read_file(root() / "base" / "k.bin"), "data");

    // With no stored password there is no configuration: no "-K" and nothing on standard input.
    fs::remove(log);
    EXPECT_THROW(open(dest(), std::nullopt)->get("k.bin"), AppError);
    const std::string bare = test::read_file(log);
    EXPECT_TRUE(bare.starts_with("-q\n--proto\n=ftp,ftps\n--proto-redir\n=ftp,ftps\n-sSf\n")) << bare;
    EXPECT_EQ(test::read_file(dir_.path() / "stdin"), "");
}

TEST_F(FtpServer, WithoutAStoredPasswordCurlSignsInWithNothing) {
    auto t = open(dest(), std::nullopt);
    EXPECT_FALSE(t->test());
    const auto e = test::error_of([&] { t->put("k", "x"); });
    EXPECT_TRUE(e.starts_with("The FTP upload did not finish: curl: ")) << e;
    EXPECT_FALSE(fs::exists(root() / "base" / "k"));
    EXPECT_EQ(leftover_temp_files(), 0);
}

TEST_F(FtpServer, OtherSchemesAndOptionLikeAddressesAreRefused) {
    test::write_file(dir_.path() / "secret.txt", "do not read");
    auto d = dest();
    d.bucket_or_path = "file://" + dir_.path().string();
    auto t = open(d, kFtpPassword);
    EXPECT_FALSE(t->test());
    const auto e = test::error_of([&] { t->get("secret.txt"); });
    EXPECT_TRUE(e.starts_with("The FTP download did not finish: ")) << e;
    d.bucket_or_path = "-o" + (dir_.path() / "out").string();
    auto bad = open(d, kFtpPassword);
    EXPECT_TRUE(test::error_of([&] { bad->put("k", "x"); }).starts_with("invalid argument: "));
    EXPECT_FALSE(bad->test());
    EXPECT_FALSE(fs::exists(dir_.path() / "out"));
}

// sshd on 127.0.0.1 that lets the current user in with a key made for the test.
class SftpServer : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = std::make_unique<test::SftpLoopback>(dir_.path(), env_);
        env_.set("TMPDIR", (dir_.path() / "tmp").string());
        fs::create_directories(dir_.path() / "tmp");
        fs::create_directories(home() / "backups");
    }
    void write_client_config(const char* identity) { server_->use_identity(identity); }
    static std::string user() { return test::SftpLoopback::user(); }
    static fs::path home() { return test::SftpLoopback::home(); }
    DestinationConfig dest(std::string address) const {
        DestinationConfig d;
        d.id = "sftp-1";
        d.display_name = "SFTP";
        d.kind = DestinationKind::sftp;
        d.bucket_or_path = std::move(address);
        d.username = user();
        return d;
    }
    std::string address(const std::string& path) const { return server_->url(path); }

    test::TempDir dir_{"qm-sftp"};
    test::TempEnv env_;
    std::unique_ptr<test::SftpLoopback> server_;
};

TEST_F(SftpServer, PutCreatesFoldersAndGetReadsBack) {
    const auto remote_root = dir_.path() / "remote";
    auto t = open(dest(address(remote_root.string() + "/")), std::nullopt);
    EXPECT_TRUE(t->test());
    const std::string blob("bundle\0\xff \"quoted\"", 18);
    const auto r = t->put("\\repo one\\2024\\x \"1\".bundle", blob);
    EXPECT_EQ(r.key, "\\repo one\\2024\\x \"1\".bundle");
    EXPECT_EQ(test::read_file(remote_root / "repo one" / "2024" / "x \"1\".bundle"), blob);
    EXPECT_EQ(t->get("repo one/2024/x \"1\".bundle"), blob);
    t->put("repo one/2024/x \"1\".bundle", "again");
    EXPECT_EQ(t->get("repo one/2024/x \"1\".bundle"), "again") << "existing folders do not stop a put";

    const auto e = test::error_of([&] { t->get("repo one/none"); });
    EXPECT_TRUE(e.starts_with("The SFTP download did not finish: ")) << e;
    EXPECT_TRUE(fs::is_empty(dir_.path() / "tmp")) << "no temporary file is left behind";
}

TEST_F(SftpServer, FolderNamesWithGlobCharactersKeepTheirOwnPlace) {
    const auto remote_root = dir_.path() / "remote";
    auto t = open(dest(address(remote_root.string() + "/")), std::nullopt);
    const std::pair<std::string, std::string> objects[] = {
        {"a?c/bundle/1.bundle", "q"}, {"abc/bundle/1.bundle", "plain"}, {"x[1]/b*.tar", "glob"}, {"x1/bz.tar", "other"}};
    for (const auto& [key, bytes] : objects) t->put(key, bytes);
    for (const auto& [key, bytes] : objects) {
        SCOPED_TRACE(key);
        EXPECT_EQ(test::read_file(remote_root / key), bytes);
        EXPECT_EQ(t->get(key), bytes);
    }
}

TEST_F(SftpServer, RefusedKeyAndUnreachableServer) {
    write_client_config("other_id");
    auto t = open(dest(address("/tmp")), std::nullopt);
    const std::string refused =
        "The SFTP server refused the SSH key on this computer. SFTP signs in with your SSH key, so add this "
        "computer's public key to the server.";
    EXPECT_EQ(test::error_of([&] { t->test(); }), refused);
    EXPECT_EQ(test::error_of([&] { t->put("k", "x"); }), refused);
    EXPECT_EQ(test::error_of([&] { t->get("k"); }), refused);
    EXPECT_TRUE(fs::is_empty(dir_.path() / "tmp"));

    server_->stop();
    EXPECT_FALSE(open(dest(address("/tmp")), std::nullopt)->test());
}

TEST_F(SftpServer, OptionLikeNamesNeverReachSftp) {
    auto d = dest("-oProxyCommand=touch " + (dir_.path() / "pwned").string());
    d.username = std::nullopt;
    auto t = open(d, std::nullopt);
    EXPECT_TRUE(test::error_of([&] { t->test(); }).starts_with("invalid argument: "));
    EXPECT_TRUE(test::error_of([&] { t->put("k", "x"); }).starts_with("invalid argument: "));
    EXPECT_FALSE(fs::exists(dir_.path() / "pwned"));
}

}  // namespace
}  // namespace qm::sync
