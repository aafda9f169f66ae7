#pragma once
// A plain TCP client for HTTP tests that need bytes exactly as written: pipelined requests, bare
// heads, chunked bodies, and whether the server kept or closed the connection.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::test {

struct RawReply {
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    std::string header(std::string_view name) const {
        for (const auto& [k, v] : headers) {
            if (k.size() != name.size()) continue;
            bool same = true;
            for (std::size_t i = 0; i < k.size(); ++i)
                if (std::tolower(static_cast<unsigned char>(k[i])) != std::tolower(static_cast<unsigned char>(name[i]))) same = false;
            if (same) return v;
        }
        return {};
    }
};

class RawClient {
public:
    explicit RawClient(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~RawClient() {
        if (fd_ >= 0) ::close(fd_);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return connected_; }

    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    // The next reply (its body by Content-Length; none for the reply to a HEAD request), or
    // nothing when the connection ended or the time ran out first.
    std::optional<RawReply> reply(std::chrono::milliseconds wait = std::chrono::seconds(10), bool to_head = false) {
        std::size_t end;
        while ((end = in_.find("\r\n\r\n")) == std::string::npos)
            if (!fill(wait)) return std::nullopt;
        RawReply r;
        std::string_view head(in_.data(), end);
        const auto first = head.find("\r\n");
        const std::string_view status_line = head.substr(0, first);
        if (status_line.size() < 12) return std::nullopt;
        r.status = std::stoi(std::string(status_line.substr(9, 3)));
        std::string_view rest = first == std::string_view::npos ? std::string_view{} : head.substr(first + 2);
        while (!rest.empty()) {
            const auto nl = rest.find("\r\n");
            const std::string_view line = rest.substr(0, nl);
            const auto colon = line.find(':');
            std::string value(line.substr(colon + 1));
            while (!value.empty() && value.front() == ' ') value.erase(0, 1);
            r.headers.emplace_back(std::string(line.substr(0, colon)), value);
            rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 2);
        }
        in_.erase(0, end + 4);
        const std::string length = r.header("Content-Length");
        const std::size_t n = length.empty() || to_head ? 0 : std::stoul(length);
        while (in_.size() < n)
            if (!fill(wait)) return std::nullopt;
        r.body = in_.substr(0, n);
        in_.erase(0, n);
        return r;
    }

    // Whether the server ended the connection (reads hit end of file) within the time.
    bool closed_by_server(std::chrono::milliseconds wait = std::chrono::seconds(10)) {
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
            char buf[4096];
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) return true;
            in_.append(buf, static_cast<std::size_t>(n));
        }
    }

    // Bytes received and not yet taken by reply().
    const std::string& pending() const { return in_; }
    // Waits for at least one more byte; false at end of file or time-out.
    bool fill(std::chrono::milliseconds wait = std::chrono::seconds(10)) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
        char buf[65536];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) return false;
        in_.append(buf, static_cast<std::size_t>(n));
        return true;
    }

private:
    int fd_;
    bool connected_ = false;
    std::string in_;
};

}  // namespace qm::test
