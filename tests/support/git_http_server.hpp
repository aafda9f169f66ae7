#pragma once
// A smart-HTTP Git server for tests on 127.0.0.1: every request runs `git http-backend` as a CGI
// child, behind HTTP Basic authentication with one user name and password. The repositories are
// the folders under the project root (all exported).
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace qm::test {

class GitHttpServer {
public:
    GitHttpServer(std::filesystem::path project_root, std::string user, std::string password);
    ~GitHttpServer();
    GitHttpServer(const GitHttpServer&) = delete;
    GitHttpServer& operator=(const GitHttpServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:PORT/<repo>".
    std::string url(const std::string& repo) const;
    // "http://127.0.0.1:PORT/": the key Git's credential requests for this server use.
    std::string origin() const { return url(""); }

    // Requests answered 401 (no or wrong credentials), and requests handed to the backend.
    int refused() const { return refused_.load(); }
    int served() const { return served_.load(); }

private:
    std::filesystem::path root_;
    std::string expected_auth_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<int> refused_{0};
    std::atomic<int> served_{0};
};

}  // namespace qm::test
