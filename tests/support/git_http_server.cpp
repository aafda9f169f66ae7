/*
 * Serves Git repositories over HTTP by running `git http-backend` once for each authorised GET or
 * POST. A request passes the credential check, is described to the backend as CGI variables, goes
 * through run_cgi with its body as standard input, and comes back through answer_from_cgi as
 * status, headers and content. The constructor binds the port before it starts the listening
 * thread, and the destructor stops and joins that thread while the members the handlers use are
 * still there. The two request counters are atomic because handlers run off the test's own thread.
 */
#include "git_http_server.hpp"

#include <signal.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <httplib.h>

#include "core/platform/base64.hpp"
#include "core/platform/process.hpp"

namespace qm::test {
namespace fs = std::filesystem;
namespace {

// One run of the CGI program through the program's own runner: the whole request body on its
// standard input, both outputs read to the end. `env` is its whole environment ("NAME=value").
std::pair<std::string, std::string> run_cgi(const std::vector<std::string>& env, std::string body) {
    process::Command command;
    command.program = "git";
    command.args = {"http-backend"};
    // The child sees nothing but `env`, so even PATH has to be listed there by the caller.
    command.inherit_env = false;
    for (const auto& entry : env) {
        // Cuts at the first '=' alone, so "QUERY_STRING=service=git-upload-pack" gives the value
        // "service=git-upload-pack".
        std::size_t eq = entry.find('=');
        command.env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    command.input = std::move(body);
    auto ran = process::run(command);
    if (!ran) {
        throw std::runtime_error(std::string("git http-backend could not run: ") + std::strerror(ran.error().code));
    }
    return {std::move(ran->out), std::move(ran->err)};
}

// Turns the CGI output (header lines, a blank line, the body) into the response.
void answer_from_cgi(const std::string& output, httplib::Response& res) {
    // The blank line may end in CRLF or plain LF. For "A: b\r\n\r\nxy", split is 4 and body_at is
    // 8, which leaves "xy" as the body.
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
    // CGI programs leave Status out on success, so 200 stands unless a header replaces it.
    res.status = 200;
    std::size_t at = 0;
    std::string headers = output.substr(0, split);
    while (at <= headers.size()) {
        std::size_t nl = headers.find('\n', at);
        // The last header has no newline after it; taking the end of the text here moves `at` one
        // past the size, which ends the loop.
        if (nl == std::string::npos) nl = headers.size();
        std::string line = headers.substr(at, nl - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        at = nl + 1;
        std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        // atoi stops at the first non-digit: "404 Not Found" gives 404. Status is CGI's own field
        // and is not sent on as a header.
        if (strcasecmp(name.c_str(), "Status") == 0) res.status = std::atoi(value.c_str());
        else if (strcasecmp(name.c_str(), "Content-Type") == 0) content_type = value;
        else res.set_header(name, value);
    }
    res.set_content(output.substr(body_at), content_type);
}

}  // namespace

GitHttpServer::GitHttpServer(fs::path project_root, std::string user, std::string password)
    : root_(std::move(project_root)),
      expected_auth_("Basic " + base64::encode(user + ":" + password)),
      server_(std::make_unique<httplib::Server>()) {
    // A backend that stops reading early must not end the test with SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);

    // The handlers below outlive the constructor, so they hold copies of this lambda and the next
    // one. Git commonly tries without credentials first, so one successful command may also raise
    // refused_.
    auto authorised = [this](const httplib::Request& req, httplib::Response& res) {
        if (req.get_header_value("Authorization") == expected_auth_) return true;
        ++refused_;
        res.status = 401;
        res.set_header("WWW-Authenticate", "Basic realm=\"qm-test\"");
        res.set_content("authentication required", "text/plain");
        return false;
    };
    // REMOTE_USER marks the request as authenticated, which http-backend requires by default
    // before it accepts a push. GIT_HTTP_EXPORT_ALL spares each repository its
    // git-daemon-export-ok file.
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
        // Passes on the protocol version the client asks for, such as "version=2".
        if (req.has_header("Git-Protocol")) env.push_back("HTTP_GIT_PROTOCOL=" + req.get_header_value("Git-Protocol"));
        // The server hands the body on decoded: its length is only known when nothing was decoded
        // and it was not sent in chunks; otherwise the backend reads to the end of its input.
        if (raw_length && req.has_header("Content-Length"))
            env.push_back("CONTENT_LENGTH=" + req.get_header_value("Content-Length"));
        // Variables unset in the test process are skipped, not passed as empty. The two GIT_CONFIG
        // names let the backend follow the test's own Git configuration.
        for (const char* name : {"PATH", "HOME", "GIT_CONFIG_GLOBAL", "GIT_CONFIG_NOSYSTEM"}) {
            if (const char* v = std::getenv(name)) env.push_back(std::string(name) + "=" + v);
        }
        return env;
    };

    server_->Get(".*", [this, authorised, environment](const httplib::Request& req, httplib::Response& res) {
        if (!authorised(req, res)) return;
        // Counted before the backend runs, so a run that fails is counted too.
        ++served_;
        auto [out, err] = run_cgi(environment(req, true), {});
        answer_from_cgi(out, res);
    });
    server_->Post(".*", [this, authorised, environment](const httplib::Request& req, httplib::Response& res,
                                                        const httplib::ContentReader& read_body) {
        if (!authorised(req, res)) {
            // Reads the refused body and drops it; left unread, its bytes could be taken for the
            // next request on a kept-alive connection.
            read_body([](const char*, std::size_t) { return true; });
            return;
        }
        ++served_;
        // A gzip body sent with Content-Length 300 may decode to 900 bytes; passing on 300 would
        // make the backend stop early.
        bool raw = !req.has_header("Content-Encoding") && req.get_header_value("Transfer-Encoding") != "chunked";
        std::string body;
        read_body([&](const char* data, std::size_t size) {
            body.append(data, size);
            return true;  // keep reading: the connection must stay in step
        });
        auto [out, err] = run_cgi(environment(req, raw), std::move(body));
        answer_from_cgi(out, res);
    });

    // The system picks a free port, which is known before the thread starts, so url() is usable
    // once the constructor returns.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("the test Git server could not bind 127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::yield();
}

// The constructor waited until the server was running, so stop() finds a live listener to end.
GitHttpServer::~GitHttpServer() {
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

std::string GitHttpServer::url(const std::string& repo) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + repo;
}

}  // namespace qm::test
