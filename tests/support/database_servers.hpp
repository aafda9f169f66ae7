#pragma once
// Real database servers for a test binary, each started once in a temporary folder of its own
// and stopped when the binary ends: PostgreSQL 15 (initdb, then pg_ctl, as the postgres user when
// the test runs as root, since the server refuses root) and MariaDB (mariadb-install-db, then
// mariadbd without any option file). Both listen on 127.0.0.1 on a free port, keep their
// socket in the private folder, and offer TLS with a certificate for "localhost" (not for 127.0.0.1)
// from a test authority made at start. The superuser reaches them through the socket with the
// server's own command-line client, which is how tests set up users, schemas and rows.
#include <filesystem>
#include <memory>
#include <string>

namespace qm::test {

class DatabaseServer {
public:
    virtual ~DatabaseServer() = default;
    int port() const { return port_; }
    // The authority that signed the server's certificate, as a PEM file.
    std::filesystem::path ca_file() const { return root_ / "ca.pem"; }
    const std::filesystem::path& root() const { return root_; }
    // Runs the statements as the superuser in `database`; the rows printed unaligned without
    // headers (fields separated by a tab, one row a line). Throws std::runtime_error on failure.
    virtual std::string sql(const std::string& statements, const std::string& database) const = 0;

protected:
    std::filesystem::path root_;
    int port_ = 0;
};

// The PostgreSQL server of this test binary (started on first use).
DatabaseServer& postgres_server();
// The MariaDB server of this test binary (started on first use).
DatabaseServer& mariadb_server();

}  // namespace qm::test
