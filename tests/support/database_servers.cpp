/*
 * Starts PostgreSQL and MariaDB for tests and runs SQL on them through their command-line clients.
 * Each constructor writes the TLS files, creates a data directory, starts the server and returns
 * once it takes connections, so the two accessors at the end hand out a server that is ready. The
 * set-up tools and the clients go through one helper that turns failure into an exception, while
 * mariadbd itself runs as a background process.
 */
#include "database_servers.hpp"

#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "background.hpp"
#include "core/platform/process.hpp"
#include "ports.hpp"
#include "temp_env.hpp"
#include "test_ca.hpp"

namespace qm::test {

namespace {

namespace fs = std::filesystem;

const std::string kPgBin = "/usr/lib/postgresql/15/bin/";

std::string run_or_throw(const std::vector<std::string>& argv, const std::string& what,
                         std::optional<std::string> input = std::nullopt) {
    process::Command c;
    c.program = argv.front();
    c.args.assign(argv.begin() + 1, argv.end());
    c.input = std::move(input);
    c.timeout = std::chrono::seconds(60);
    c.env["LC_ALL"] = "C.UTF-8";
    const auto out = process::run(c);
    // An absent exit code, as after death by a signal, compares unequal to 0 and so counts as
    // failure.
    if (!out || out->exit_code != 0)
        throw std::runtime_error(what + " failed: " + (out ? out->err + out->out : std::string("could not start")));
    return out->out;
}

// Sends nothing after connecting, so true means the port is listening, not that a login would
// work.
bool accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// The authority and the server certificate it signs, as PEM files in `dir`.
void write_tls_files(const fs::path& dir) {
    TestCa ca;
    ca.write_pem(dir / "ca.pem");
    write_pem_files(ca.issue({"localhost"}), dir / "server.crt", dir / "server.key");
    // PostgreSQL refuses a key file of its own user that group or others can read.
    fs::permissions(dir / "server.key", fs::perms::owner_read | fs::perms::owner_write);
}

class Postgres final : public DatabaseServer {
public:
    Postgres() {
        root_ = dir_.path();
        port_ = free_port();
        const bool as_root = ::geteuid() == 0;
        // The server refuses to run as root: it runs as the postgres user, which owns its folder.
        const auto as_server = [&](std::vector<std::string> argv) {
            if (as_root) argv.insert(argv.begin(), {"/usr/sbin/runuser", "-u", "postgres", "--"});
            return argv;
        };
        fs::create_directories(root_ / "socket");
        write_tls_files(root_);
        if (as_root) {
            const passwd* pw = ::getpwnam("postgres");
            if (!pw) throw std::runtime_error("no postgres user");
            // The data folder is not in this list because initdb creates it below, already running
            // as postgres.
            for (const auto& p : {root_, root_ / "socket", root_ / "server.key", root_ / "server.crt", root_ / "ca.pem"})
                if (::chown(p.c_str(), pw->pw_uid, pw->pw_gid) != 0) throw std::runtime_error("chown " + p.string());
        }
        const fs::path data = root_ / "data";
        // Trust on the local socket lets sql() log in without a password, while TCP clients must
        // give one.
        run_or_throw(as_server({kPgBin + "initdb", "-D", data.string(), "-U", "postgres", "--auth-local=trust",
                                "--auth-host=scram-sha-256", "--encoding=UTF8", "--no-sync"}),
                     "initdb");
        std::string conf = "listen_addresses = '127.0.0.1'\nport = " + std::to_string(port_) +
                           "\nunix_socket_directories = '" + (root_ / "socket").string() +
                           "'\nssl = on\nssl_cert_file = '" + (root_ / "server.crt").string() + "'\nssl_key_file = '" +
                           (root_ / "server.key").string() +
                           "'\nfsync = off\nsynchronous_commit = off\nfull_page_writes = off\nshared_buffers = 16MB\n"
                           "max_connections = 40\n";
        // The settings come on standard input and are appended as the server's user; "sh" fills
        // $0, so the path is $1. PostgreSQL takes the last value of a repeated setting, so these
        // win over what initdb wrote.
        run_or_throw(as_server({"/bin/sh", "-c", "cat >> \"$1\"", "sh", (data / "postgresql.conf").string()}),
                     "configure", conf);
        // With -w, pg_ctl waits for the server to be ready, for 30 seconds at most, which stays
        // below the 60 that run_or_throw allows.
        run_or_throw(as_server({kPgBin + "pg_ctl", "-D", data.string(), "-l", (root_ / "server.log").string(), "-w",
                                "-t", "30", "start"}),
                     "pg_ctl start");
        stop_ = as_server({kPgBin + "pg_ctl", "-D", data.string(), "-m", "immediate", "-w", "stop"});
    }
    // This body runs before dir_ is destroyed, so the server is told to stop while its folder
    // still exists. The result is ignored, since a destructor must not throw.
    ~Postgres() override {
        process::Command c;
        c.program = stop_.front();
        c.args.assign(stop_.begin() + 1, stop_.end());
        c.timeout = std::chrono::seconds(30);
        (void)process::run(c);
    }

    // ON_ERROR_STOP makes psql exit non-zero at the first failed statement, which becomes the
    // exception; without it psql would carry on and exit 0.
    std::string sql(const std::string& statements, const std::string& database) const override {
        return run_or_throw({"psql", "-X", "-q", "-A", "-t", "-F", "\t", "-v", "ON_ERROR_STOP=1", "-h",
                             (root_ / "socket").string(), "-p", std::to_string(port_), "-U", "postgres", "-d", database,
                             "-f", "-"},
                            "psql", statements);
    }

private:
    TempDir dir_{"qm-postgres"};
    std::vector<std::string> stop_;
};

class Mariadb final : public DatabaseServer {
public:
    Mariadb() {
        root_ = dir_.path();
        port_ = free_port();
        write_tls_files(root_);
        const fs::path data = root_ / "data";
        std::vector<std::string> install = {"mariadb-install-db", "--no-defaults", "--datadir=" + data.string(),
                                            "--auth-root-authentication-method=normal", "--skip-test-db"};
        if (::geteuid() == 0) install.push_back("--user=root");
        run_or_throw(install, "mariadb-install-db");
        std::vector<std::string> argv = {"/usr/sbin/mariadbd", "--no-defaults", "--datadir=" + data.string(),
                                         "--socket=" + socket().string(), "--port=" + std::to_string(port_),
                                         "--bind-address=127.0.0.1", "--pid-file=" + (root_ / "mariadbd.pid").string(),
                                         "--log-error=" + (root_ / "error.log").string(),
                                         "--ssl-cert=" + (root_ / "server.crt").string(),
                                         "--ssl-key=" + (root_ / "server.key").string(),
                                         "--ssl-ca=" + (root_ / "ca.pem").string(), "--skip-log-bin",
                                         "--innodb-buffer-pool-size=16M", "--innodb-log-file-size=8M",
                                         "--skip-name-resolve"};
        if (::geteuid() == 0) argv.push_back("--user=root");
        server_ = std::make_unique<BackgroundProcess>(argv, root_ / "out.txt");
        // Up to 1500 rounds of 20 ms, about 30 seconds, for both the port and the socket file,
        // because sql() connects through the socket.
        for (int i = 0; i < 1500 && !(accepts(port_) && fs::exists(socket())); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!accepts(port_)) throw std::runtime_error("mariadbd did not start: " + read_file(root_ / "error.log"));
    }

    // An empty name selects the mysql schema, so users and databases can be created before a test
    // has its own.
    std::string sql(const std::string& statements, const std::string& database) const override {
        return run_or_throw({"mariadb", "--no-defaults", "-S", socket().string(), "-u", "root", "-N", "-B",
                             database.empty() ? "mysql" : database},
                            "mariadb", statements);
    }

private:
    fs::path socket() const { return root_ / "mariadb.sock"; }

    TempDir dir_{"qm-mariadb"};
    // Declared after dir_ so that it is destroyed first, which ends the server before its folder
    // goes.
    std::unique_ptr<BackgroundProcess> server_;
};

}  // namespace

// The static is built on the first call and destroyed at exit; if its constructor throws, the next
// call tries again.
DatabaseServer& postgres_server() {
    static Postgres server;
    return server;
}

DatabaseServer& mariadb_server() {
    static Mariadb server;
    return server;
}

}  // namespace qm::test
