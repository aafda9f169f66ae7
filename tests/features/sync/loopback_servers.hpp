#pragma once
// The real servers the sync tests store backups on, each on 127.0.0.1 on a free port and ended
// with its object: pyftpdlib (FTP with a user and password), sshd (SFTP as the current user with
// keys made for the test), `rclone serve webdav` and the S3 stub over TLS (s3_stub.py, which
// recomputes every signature). Each keeps its files under the folder it is given.
#include <openssl/pem.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "background.hpp"
#include "core/platform/process.hpp"
#include "files.hpp"
#include "ports.hpp"
#include "server_fixtures.hpp"
#include "temp_env.hpp"
#include "test_ca.hpp"

namespace qm::test {

// pyftpdlib serving `root` to one user with a password, writes allowed.
class FtpLoopback {
public:
    FtpLoopback(const std::filesystem::path& dir, std::string user, std::string password)
        : root_(dir / "ftp-root"), user_(std::move(user)), password_(std::move(password)) {
        std::filesystem::create_directories(root_);
        port_ = free_port();
        process_ = std::make_unique<BackgroundProcess>(
            std::vector<std::string>{"/usr/bin/python3", "-m", "pyftpdlib", "-i", "127.0.0.1", "-p",
                                     std::to_string(port_), "-u", user_, "-P", password_, "-d", root_.string(), "-w"},
            dir / "ftp.out");
        wait_for_port(port_, *process_);
    }
    const std::filesystem::path& root() const { return root_; }
    std::string url(const std::string& path = "/") const { return "ftp://127.0.0.1:" + std::to_string(port_) + path; }
    int port() const { return port_; }
    BackgroundProcess& process() { return *process_; }

private:
    std::filesystem::path root_;
    std::string user_, password_;
    int port_ = 0;
    std::unique_ptr<BackgroundProcess> process_;
};

// sshd that lets the current user in with a key made for the test, and an `sftp` first on PATH
// that reads a client configuration of the test's own (-F): the client finds ~/.ssh through the
// password database, not HOME, so nothing else keeps it off the user's real keys.
class SftpLoopback {
public:
    SftpLoopback(const std::filesystem::path& dir, TempEnv& env) : dir_(dir) {
        // Where sshd started by root keeps its privilege-separated children.
        if (::geteuid() == 0) ::mkdir("/run/sshd", 0755);
        keygen(dir_ / "host_key");
        keygen(dir_ / "id");
        keygen(dir_ / "other_id");
        std::filesystem::copy_file(dir_ / "id.pub", dir_ / "authorized_keys",
                                   std::filesystem::copy_options::overwrite_existing);
        port_ = free_port();
        std::ofstream(dir_ / "sshd_config")
            << "Port " << port_ << "\nListenAddress 127.0.0.1\nHostKey " << (dir_ / "host_key").string()
            << "\nPidFile none\nUsePAM no\nStrictModes no\nAuthorizedKeysFile " << (dir_ / "authorized_keys").string()
            << "\nPasswordAuthentication no\nKbdInteractiveAuthentication no\n"
               "PermitRootLogin prohibit-password\nSubsystem sftp internal-sftp\n";
        process_ = std::make_unique<BackgroundProcess>(
            std::vector<std::string>{"/usr/sbin/sshd", "-D", "-e", "-f", (dir_ / "sshd_config").string()},
            dir_ / "sshd.out");
        wait_for_port(port_, *process_);
        use_identity("id");
        std::filesystem::create_directories(dir_ / "bin");
        std::ofstream(dir_ / "bin" / "sftp") << "#!/bin/sh\nexec /usr/bin/sftp -F " << (dir_ / "ssh_config").string()
                                             << " \"$@\"\n";
        std::filesystem::permissions(dir_ / "bin" / "sftp", std::filesystem::perms::owner_all);
        env.set("PATH", (dir_ / "bin").string() + ":" + std::getenv("PATH"));
    }
    // The client signs in with this key of the test's ("id" is the one the server knows).
    void use_identity(const char* identity) {
        std::ofstream(dir_ / "ssh_config") << "Host *\n  IdentityFile " << (dir_ / identity).string()
                                           << "\n  IdentitiesOnly yes\n  IdentityAgent none\n  UserKnownHostsFile "
                                           << (dir_ / "known_hosts").string()
                                           << "\n  GlobalKnownHostsFile /dev/null\n  StrictHostKeyChecking accept-new\n";
    }
    static std::string user() { return ::getpwuid(::geteuid())->pw_name; }
    // The account's login folder, where relative SFTP paths land.
    static std::filesystem::path home() { return ::getpwuid(::geteuid())->pw_dir; }
    std::string url(const std::string& path) const { return "sftp://127.0.0.1:" + std::to_string(port_) + path; }
    void stop() { process_.reset(); }

private:
    static void keygen(const std::filesystem::path& p) {
        std::error_code ec;
        std::filesystem::remove(p, ec);
        std::filesystem::remove(p.string() + ".pub", ec);
        auto r = process::run({.program = "ssh-keygen", .args = {"-q", "-t", "ed25519", "-N", "", "-f", p.string()}});
        if (!r || !r->success()) throw std::runtime_error("ssh-keygen failed");
    }

    std::filesystem::path dir_;
    int port_ = 0;
    std::unique_ptr<BackgroundProcess> process_;
};

// `rclone serve webdav` over `root` for one user and password.
class DavLoopback {
public:
    DavLoopback(const std::filesystem::path& dir, const std::string& user, const std::string& password)
        : root_(dir / "dav-root") {
        std::filesystem::create_directories(root_);
        port_ = free_port();
        process_ = std::make_unique<BackgroundProcess>(
            std::vector<std::string>{"rclone", "--config", (dir / "rclone.conf").string(), "serve", "webdav", "--addr",
                                     "127.0.0.1:" + std::to_string(port_), "--user", user, "--pass", password,
                                     root_.string()},
            dir / "rclone.out");
        wait_for_port(port_, *process_);
    }
    const std::filesystem::path& root() const { return root_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    std::filesystem::path root_;
    int port_ = 0;
    std::unique_ptr<BackgroundProcess> process_;
};

// The S3 stub over TLS for the given host names (brought to it by the test host map, its
// certificate trusted through the test CA), checking signatures made with `key_id` and `secret`.
// Requests are logged as JSON lines to log().
class S3Loopback {
public:
    S3Loopback(const std::filesystem::path& dir, TempEnv& env, const std::vector<std::string>& hosts,
               const std::string& key_id, const std::string& secret)
        : dir_(dir) {
        TestCa ca;
        auto cert = ca.issue(hosts);
        const auto cert_path = dir / "s3-cert.pem", key_path = dir / "s3-key.pem";
        FILE* f = std::fopen(cert_path.c_str(), "w");
        PEM_write_X509(f, cert.cert.get());
        std::fclose(f);
        f = std::fopen(key_path.c_str(), "w");
        PEM_write_PrivateKey(f, cert.key.get(), nullptr, nullptr, 0, nullptr, nullptr);
        std::fclose(f);
        ca.write_pem(dir / "s3-ca.pem");
        port_ = free_port();
        process_ = std::make_unique<BackgroundProcess>(
            std::vector<std::string>{"/usr/bin/python3", (source_dir() / "tests/features/sync/s3_stub.py").string(),
                                     std::to_string(port_), cert_path.string(), key_path.string(), key_id, secret,
                                     log().string()},
            dir / "s3-stub.out");
        wait_for_port(port_, *process_);
        std::string map;
        for (const auto& h : hosts) map += h + "=127.0.0.1:" + std::to_string(port_) + ",";
        env.set("QVX_TEST_HOST_MAP", map);
        env.set("QVX_TEST_EXTRA_CA", (dir / "s3-ca.pem").string());
    }
    std::filesystem::path log() const { return dir_ / "s3-requests.jsonl"; }

private:
    std::filesystem::path dir_;
    int port_ = 0;
    std::unique_ptr<BackgroundProcess> process_;
};

}  // namespace qm::test
