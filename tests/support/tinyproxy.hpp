#pragma once
// A tinyproxy (the Debian package's /usr/bin/tinyproxy) of the test's own on 127.0.0.1, with its
// configuration and log in a private folder, ended when the object goes. Its log shows every
// CONNECT it served, so a test can tell that a request went through it. Header-only: link
// qm_test_support.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "background.hpp"
#include "ports.hpp"
#include "temp_env.hpp"

namespace qm::test {

class Tinyproxy {
public:
    // With a user name, only requests that sign in with it and `password` (HTTP Basic) are served.
    explicit Tinyproxy(const std::string& user = {}, const std::string& password = {}) : port_(free_port()) {
        const auto conf = dir_.path() / "tinyproxy.conf";
        write_file(conf, "Port " + std::to_string(port_) + "\nListen 127.0.0.1\nTimeout 30\nLogFile \"" +
                             log_path().string() + "\"\nLogLevel Connect\nMaxClients 20\n" +
                             (user.empty() ? std::string() : "BasicAuth " + user + " " + password + "\n"));
        process_ = std::make_unique<BackgroundProcess>(
            std::vector<std::string>{"/usr/bin/tinyproxy", "-d", "-c", conf.string()}, dir_.path() / "out.txt");
        for (int i = 0; i < 200 && !accepts(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!accepts()) throw std::runtime_error("tinyproxy did not start: " + process_->output());
    }

    int port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::filesystem::path log_path() const { return dir_.path() / "tinyproxy.log"; }
    std::string log() const { return read_file(log_path()); }

private:
    bool accepts() const {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) return false;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port_));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        ::close(fd);
        return ok;
    }

    TempDir dir_{"qm-tinyproxy"};
    int port_;
    std::unique_ptr<BackgroundProcess> process_;
};

}  // namespace qm::test
