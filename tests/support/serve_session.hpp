#pragma once
// One headless driver process in serve mode, talked to line by line: a test sends a request,
// reads its answer, acts on it (plays the browser, changes a fake server) and sends the next one
// to the same process, whose process-wide state (pending sign-ins, polling state) lives on.
// Lines that are not answers (events, notifications) are kept apart for the test to read.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "invoke.hpp"

extern char** environ;

namespace qm::test {

class ServeSession {
public:
    using Json = nlohmann::ordered_json;

    ServeSession() {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        const std::string program = invoke_program().string();
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--serve"), nullptr};
        const int rc = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        to_ = in[1];
        from_ = out[0];
        if (rc != 0) throw std::runtime_error("cannot start " + program);
    }
    ~ServeSession() { finish(); }
    ServeSession(const ServeSession&) = delete;
    ServeSession& operator=(const ServeSession&) = delete;

    // Sends one request and waits for its answer line: {"ok":...,"value"|"error":...}.
    Json call(const std::string& cmd, const Json& args = Json::object(),
              std::chrono::seconds limit = std::chrono::seconds(60)) {
        send(cmd, args);
        return next_answer(limit);
    }
    // Sends one request without waiting.
    void send(const std::string& cmd, const Json& args = Json::object()) { write_line(Json{{"cmd", cmd}, {"args", args}}); }
    // Sends one request with an id: the driver starts it at once, beside the others in flight,
    // and its answer line carries the id.
    void send(const std::string& cmd, const Json& args, const Json& id) {
        write_line(Json{{"cmd", cmd}, {"args", args}, {"id", id}});
    }
    // The next answer line; other lines go to others(). Throws when none comes within `limit`.
    Json next_answer(std::chrono::seconds limit = std::chrono::seconds(60)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            Json line = Json::parse(read_line(deadline));
            if (line.contains("ok")) return line;
            others_.push_back(std::move(line));
        }
    }
    // The event and notification lines read so far, in order.
    const std::vector<Json>& others() const { return others_; }

    // Closes the driver's input and waits for it to end; its exit status.
    int finish() {
        if (pid_ <= 0) return status_;
        if (to_ >= 0) ::close(to_);
        to_ = -1;
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        if (from_ >= 0) ::close(from_);
        from_ = -1;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return status_;
    }

private:
    void write_line(const Json& request) {
        const std::string line = request.dump() + "\n";
        if (::write(to_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            throw std::runtime_error("driver input closed");
    }

    std::string read_line(std::chrono::steady_clock::time_point deadline) {
        for (;;) {
            if (auto at = buffer_.find('\n'); at != std::string::npos) {
                std::string line = buffer_.substr(0, at);
                buffer_.erase(0, at + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) throw std::runtime_error("no answer from the driver in time");
            pollfd p{from_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char chunk[4096];
            const ssize_t n = ::read(from_, chunk, sizeof chunk);
            if (n <= 0) throw std::runtime_error("the driver ended: " + buffer_);
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    pid_t pid_ = -1;
    int to_ = -1;
    int from_ = -1;
    int status_ = -1;
    std::string buffer_;
    std::vector<Json> others_;
};

}  // namespace qm::test
