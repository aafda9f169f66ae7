#include "git_http_server.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <httplib.h>

extern char** environ;

namespace qm::test {
namespace fs = std::filesystem;
namespace {

std::string base64(std::string_view in) {
    static constexpr char kTable[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8) |
                     static_cast<unsigned char>(in[i + 2]);
        out += {kTable[v >> 18], kTable[(v >> 12) & 63], kTable[(v >> 6) & 63], kTable[v & 63]};
    }
    if (i + 1 == in.size()) {
        unsigned v = static_cast<unsigned char>(in[i]) << 16;
        out += {kTable[v >> 18], kTable[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == in.size()) {
        unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8);
        out += {kTable[v >> 18], kTable[(v >> 12) & 63], kTable[(v >> 6) & 63], '='};
    }
    return out;
}

// Reads a descriptor to its end on a thread of its own, so that the child never blocks on a full
// pipe while the request body is still being written to it.
class Drain {
public:
    explicit Drain(int fd) : thread_([this, fd] {
        char buf[65536];
        for (;;) {
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            data_.append(buf, static_cast<std::size_t>(n));
        }
        ::close(fd);
    }) {}
    std::string take() {
        if (thread_.joinable()) thread_.join();
        return std::move(data_);
    }
    ~Drain() {
        if (thread_.joinable()) thread_.join();
    }

private:
    std::string data_;
    std::thread thread_;
};

// One run of the CGI program: its standard input takes the request body as it arrives.
class CgiRun {
public:
    explicit CgiRun(const std::vector<std::string>& env) {
        int in[2], out[2], err[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        std::vector<char*> envp;
        for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        char* argv[] = {const_cast<char*>("git"), const_cast<char*>("http-backend"), nullptr};
        int rc = posix_spawnp(&pid_, "git", &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        stdin_ = in[1];
        out_ = std::make_unique<Drain>(out[0]);
        err_ = std::make_unique<Drain>(err[0]);
        if (rc != 0) {
            pid_ = -1;
            close_input();
            throw std::runtime_error(std::string("git http-backend could not start: ") + std::strerror(rc));
        }
    }
    ~CgiRun() {
        close_input();
        if (pid_ > 0) {
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }

    // False once the child stopped reading.
    bool write(const char* data, std::size_t size) {
        while (size > 0 && stdin_ >= 0) {
            ssize_t n = ::write(stdin_, data, size);
            if (n < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return stdin_ >= 0;
    }
    void close_input() {
        if (stdin_ >= 0) ::close(stdin_);
        stdin_ = -1;
    }
    // Ends the input and waits for the whole output.
    std::pair<std::string, std::string> finish() {
        close_input();
        return {out_->take(), err_->take()};
    }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    std::unique_ptr<Drain> out_;
    std::unique_ptr<Drain> err_;
};

// Turns the CGI output (header lines, a blank line, the body) into the response.
void answer_from_cgi(const std::string& output, httplib::Response& res) {
    std::size_t split = output.find("\r\n\r\n");
    std::size_t body_at = split == std::string::npos ? std::string::npos : split + 4;
    if (split == std::string::npos) {
        split = output.find("\n\n");
        body_at = split == std::string::npos ? std::string::npos : split + 2;
    }
    if (split == std::string::npos) {
        res.status = 502;
        res.set_content("the CGI program sent no header", "text/plain");
        return;
    }
    std::string content_type = "application/octet-stream";
    res.status = 200;
    std::size_t at = 0;
    std::string headers = output.substr(0, split);
    while (at <= headers.size()) {
        std::size_t nl = headers.find('\n', at);
        if (nl == std::string::npos) nl = headers.size();
        std::string line = headers.substr(at, nl - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        at = nl + 1;
        std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        if (strcasecmp(name.c_str(), "Status") == 0) res.status = std::atoi(value.c_str());
        else if (strcasecmp(name.c_str(), "Content-Type") == 0) content_type = value;
        else res.set_header(name, value);
    }
    res.set_content(output.substr(body_at), content_type);
}

}  // namespace

GitHttpServer::GitHttpServer(fs::path project_root, std::string user, std::string password)
    : root_(std::move(project_root)),
      expected_auth_("Basic " + base64(user + ":" + password)),
      server_(std::make_unique<httplib::Server>()) {
    // A backend that stops reading early must not end the test with SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);

    auto authorised = [this](const httplib::Request& req, httplib::Response& res) {
        if (req.get_header_value("Authorization") == expected_auth_) return true;
        ++refused_;
        res.status = 401;
        res.set_header("WWW-Authenticate", "Basic realm=\"qm-test\"");
        res.set_content("authentication required", "text/plain");
        return false;
    };
    auto environment = [this, user](const httplib::Request& req, bool raw_length) {
        std::vector<std::string> env = {
            "GATEWAY_INTERFACE=CGI/1.1",
            "SERVER_PROTOCOL=HTTP/1.1",
            "REQUEST_METHOD=" + req.method,
            "PATH_INFO=" + req.path,
            "QUERY_STRING=" + (req.target.find('?') == std::string::npos ? std::string()
                                                                        : req.target.substr(req.target.find('?') + 1)),
            "REMOTE_USER=" + user,
            "REMOTE_ADDR=" + req.remote_addr,
            "GIT_PROJECT_ROOT=" + root_.string(),
            "GIT_HTTP_EXPORT_ALL=1",
        };
        if (req.has_header("Content-Type")) env.push_back("CONTENT_TYPE=" + req.get_header_value("Content-Type"));
        if (req.has_header("Git-Protocol")) env.push_back("HTTP_GIT_PROTOCOL=" + req.get_header_value("Git-Protocol"));
        // The server hands the body on decoded: its length is only known when nothing was decoded
        // and it was not sent in chunks; otherwise the backend reads to the end of its input.
        if (raw_length && req.has_header("Content-Length"))
            env.push_back("CONTENT_LENGTH=" + req.get_header_value("Content-Length"));
        for (const char* name : {"PATH", "HOME", "GIT_CONFIG_GLOBAL", "GIT_CONFIG_NOSYSTEM"}) {
            if (const char* v = std::getenv(name)) env.push_back(std::string(name) + "=" + v);
        }
        return env;
    };

    server_->Get(".*", [this, authorised, environment](const httplib::Request& req, httplib::Response& res) {
        if (!authorised(req, res)) return;
        ++served_;
        CgiRun cgi(environment(req, true));
        auto [out, err] = cgi.finish();
        answer_from_cgi(out, res);
    });
    server_->Post(".*", [this, authorised, environment](const httplib::Request& req, httplib::Response& res,
                                                        const httplib::ContentReader& read_body) {
        if (!authorised(req, res)) {
            read_body([](const char*, std::size_t) { return true; });
            return;
        }
        ++served_;
        bool raw = !req.has_header("Content-Encoding") && req.get_header_value("Transfer-Encoding") != "chunked";
        CgiRun cgi(environment(req, raw));
        read_body([&](const char* data, std::size_t size) {
            cgi.write(data, size);
            return true;  // keep reading: the connection must stay in step
        });
        auto [out, err] = cgi.finish();
        answer_from_cgi(out, res);
    });

    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("the test Git server could not bind 127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::yield();
}

GitHttpServer::~GitHttpServer() {
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

std::string GitHttpServer::url(const std::string& repo) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + repo;
}

}  // namespace qm::test
