// quillmoor-invoke: runs commands through the program's own dispatcher without a window.
//
//   quillmoor-invoke NAME [JSON]   one command; prints its answer as JSON on standard output and
//                                  exits 0, or prints the failure text as a JSON string and exits 1
//   quillmoor-invoke --serve       one request per line on standard input, one answer line each;
//                                  once the input closes, the answers still owed are waited for
//                                  up to a bound (5 minutes, QM_SERVE_SHUTDOWN_SECONDS), then the
//                                  requests abandoned are named on standard error and the exit
//                                  status is 3
//   quillmoor-invoke --serve --bridge
//                                  the same, with the loopback bridge for AI tools listening
//                                  meanwhile (its events and log lines as in the program)
//
// Bad usage or an unreadable JSON argument: a message on standard error and exit status 2.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <future>
#include <map>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/command_table.hpp"
#include "app/dispatcher.hpp"
#include "app/startup.hpp"
#include "headless.hpp"
#include "core/call/call.hpp"
#include "core/call/frame.hpp"
#include "core/call/message.hpp"
#include "core/call/wire.hpp"
#include "core/platform/env.hpp"
#include "core/platform/freed_memory.hpp"
#include "core/platform/log.hpp"
#include "core/platform/mapped_file.hpp"
#include "core/platform/runtime.hpp"
#include "core/platform/termination.hpp"
#include "features/bridge/server/server.hpp"

namespace {

using qm::call::Json;
using qm::invoke::HeadlessApp;
using qm::invoke::LineWriter;

constexpr const char* kUsage =
    "usage: quillmoor-invoke NAME [JSON]\n"
    "       quillmoor-invoke --serve [--bridge]\n";

[[noreturn]] void usage_error(LineWriter& out, const std::string& message) {
    out.write(stderr, "quillmoor-invoke: " + message);
    std::fputs(kUsage, stderr);
    out.flush_and_exit(2);
}

// Hands one call to the dispatcher; a name that is no command is answered here, as the window
// shell does.
void dispatch(const std::string& name, qm::call::Payload args, std::shared_ptr<qm::call::Responder> responder,
              const std::shared_ptr<HeadlessApp>& app) {
    auto reply = std::make_shared<qm::call::Reply>(name, std::move(responder));
    qm::call::Call call{name, std::move(args), reply, app};
    if (!qm::app::dispatch_command(std::move(call))) reply->reject(qm::app::not_found_text(name));
}

// ---- one command ----

// The answer ends the process from the thread that gives it, at once: nothing the command left
// running after it is waited for, as ever, and no other thread has to be woken to write it.
class SingleResponder : public qm::call::Responder {
public:
    explicit SingleResponder(LineWriter& out) : out_(out) {}
    void deliver(const qm::call::WireAnswer& answer) override {
        out_.write(stdout, answer.json);
        out_.flush_and_exit(answer.ok ? 0 : 1);
    }

private:
    LineWriter& out_;
};

[[noreturn]] void run_single(LineWriter& out, const std::string& name, qm::call::Payload args) {
    auto app = std::make_shared<HeadlessApp>(out, stderr);
    // One command and the process ends: only what that command can reach is prepared, and the
    // files it maps are dropped by the exit rather than one by one before the answer; what it
    // frees stays with it for its next allocations.
    qm::app::start_core(app->managed(), name);
    qm::files::keep_mappings_until_exit();
    qm::platform::keep_freed_memory();
    // The command runs on this thread, which has nothing else to do until the answer comes, and
    // so do the blocking jobs it waits for.
    qm::call::BlockingJobsHere jobs_here;
    {
        auto reply = std::make_shared<qm::call::Reply>(name, std::make_shared<SingleResponder>(out));
        qm::call::Call call{name, std::move(args), reply, app};
        if (!qm::app::dispatch_command_here(std::move(call))) reply->reject(qm::app::not_found_text(name));
    }
    // A command that handed its answer to other work: that work answers (or, dropping the reply
    // unanswered, has it answered so), and the answer ends the process.
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
}

// ---- serve mode ----

// How long the driver waits, once its input has closed, for the answers still owed; then it
// names on standard error the requests it abandons and exits, so a job that never ends cannot
// keep the process alive. A long clone or fetch started just before the input closed still has
// time to finish. QM_SERVE_SHUTDOWN_SECONDS sets another bound.
std::chrono::milliseconds shutdown_bound() {
    if (const char* text = std::getenv("QM_SERVE_SHUTDOWN_SECONDS"); text && *text) {
        char* end = nullptr;
        const double seconds = std::strtod(text, &end);
        if (end && *end == '\0' && seconds >= 0 && seconds < 1e7)
            return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    }
    return std::chrono::minutes(5);
}

// The lines of standard input, read on a thread of their own so that waiting for an answer
// never keeps the driver from seeing that its input has closed.
class InputLines {
public:
    InputLines() {
        std::thread([this] {
            std::string line;
            while (std::getline(std::cin, line)) {
                std::lock_guard lock(mutex_);
                lines_.push_back(std::move(line));
                cv_.notify_all();
            }
            std::lock_guard lock(mutex_);
            closed_at_ = std::chrono::steady_clock::now();
            cv_.notify_all();
        }).detach();
    }
    // The next line, or nothing once the input has closed and every line was taken.
    std::optional<std::string> next() {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return !lines_.empty() || closed_at_; });
        if (lines_.empty()) return std::nullopt;
        std::string line = std::move(lines_.front());
        lines_.pop_front();
        return line;
    }
    // When the input closed, once it has.
    std::optional<std::chrono::steady_clock::time_point> closed_at() {
        std::lock_guard lock(mutex_);
        return closed_at_;
    }
    std::size_t unread() {
        std::lock_guard lock(mutex_);
        return lines_.size();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::string> lines_;
    std::optional<std::chrono::steady_clock::time_point> closed_at_;
};

// The answers still owed, each under the words that name its request on standard error.
class Outstanding {
public:
    std::uint64_t begin(std::string label) {
        std::lock_guard lock(mutex_);
        owed_.emplace(++serial_, std::move(label));
        return serial_;
    }
    void done(std::uint64_t serial) {
        {
            std::lock_guard lock(mutex_);
            owed_.erase(serial);
        }
        cv_.notify_all();
    }
    // Waits until that answer (or, with none, every answer) has gone out, or `deadline` passes;
    // true when it has.
    bool wait(std::optional<std::uint64_t> serial, std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(mutex_);
        return cv_.wait_until(lock, deadline, [&] { return serial ? !owed_.contains(*serial) : owed_.empty(); });
    }
    std::vector<std::string> labels() {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (const auto& [serial, label] : owed_) out.push_back(label);
        return out;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::uint64_t serial_ = 0;
    std::map<std::uint64_t, std::string> owed_;
};

// {"ok":true,"value":...} or {"ok":false,"error":"..."}, with "id" when the request had one.
std::string answer_line(const qm::call::WireAnswer& answer, const std::optional<std::string>& id) {
    std::string line = answer.ok ? "{\"ok\":true,\"value\":" : "{\"ok\":false,\"error\":";
    line += answer.json;
    if (id) line += ",\"id\":" + *id;
    line += '}';
    return line;
}

class ServeResponder : public qm::call::Responder {
public:
    ServeResponder(LineWriter& out, Outstanding& outstanding, const std::string& name, std::optional<std::string> id)
        : out_(out), outstanding_(outstanding), id_(std::move(id)),
          serial_(outstanding_.begin(id_ ? name + " (id " + *id_ + ")" : name)) {}
    void deliver(const qm::call::WireAnswer& answer) override {
        try {
            out_.write(stdout, answer_line(answer, id_));
        } catch (...) {
        }
        outstanding_.done(serial_);
    }
    std::uint64_t serial() const { return serial_; }

private:
    LineWriter& out_;
    Outstanding& outstanding_;
    std::optional<std::string> id_;
    std::uint64_t serial_;
};

// Ends the driver after the shutdown bound: names what is abandoned and exits non-zero.
[[noreturn]] void abandon(LineWriter& out, Outstanding& outstanding, InputLines& input) {
    std::string text = "quillmoor-invoke: the input has closed; stopping without the answers of:";
    for (const std::string& label : outstanding.labels()) text += " " + label + ";";
    if (const std::size_t unread = input.unread(); unread > 0)
        text += " and " + std::to_string(unread) + " request line(s) not started;";
    text.pop_back();
    out.write(stderr, text);
    out.flush_and_exit(3);
}

[[noreturn]] void run_serve(LineWriter& out, bool bridge) {
    auto app = std::make_shared<HeadlessApp>(out, stdout);
    qm::app::start_core(app->managed());
    // A process that lives on, as the window: what a pass over many repositories freed goes back
    // to the system, or each pass would leave the next a little more to keep.
    qm::platform::give_back_freed_memory_regularly();
    if (bridge) {
        // As the setup hook starts it: the application handle first, then the task.
        auto state = app->state<qm::bridge::McpStateInner>();
        auto access = app->state<qm::bridge::McpAccessState>();
        {
            std::unique_lock lock(state->lock);
            state->app_handle = app;
        }
        qm::rt::spawn([state, access] { qm::bridge::serve_mcp_bridge(state, access); });
    }
    const auto bound = shutdown_bound();
    Outstanding outstanding;
    InputLines input;
    // Waits for one answer (or all of them) for as long as the input is open, then up to the
    // bound after it closed.
    auto wait_for = [&](std::optional<std::uint64_t> serial) {
        for (;;) {
            const auto closed = input.closed_at();
            const auto deadline = closed ? *closed + bound : std::chrono::steady_clock::now() + std::chrono::seconds(1);
            if (outstanding.wait(serial, deadline)) return;
            if (closed) abandon(out, outstanding, input);
        }
    };
    const std::string not_a_request = "invalid request: expected {\"cmd\":NAME,\"args\":{...}}";
    while (auto next = input.next()) {
        const std::string& line = *next;
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        // Read by the strict reader, as sent: a key given twice is refused, not resolved to one of
        // its values, and nesting past the reader's limit ends the read before anything recurses.
        auto read = qm::call::read_call_message(line);
        // The id, when it was read, goes back with any answer, a refusal included.
        const Json& request = read ? read->fields : read.error().fields;
        std::optional<std::string> id;
        if (request.contains("id")) {
            if (auto text = qm::call::to_wire(request["id"])) id = *text;
        }
        if (!read) {
            const std::string& reason = read.error().reason;
            out.write(stdout,
                      answer_line({false, Json(reason.empty() ? not_a_request : "invalid request: " + reason).dump()}, id));
            continue;
        }
        if (!request.contains("cmd") || !request["cmd"].is_string()) {
            out.write(stdout, answer_line({false, Json(not_a_request).dump()}, id));
            continue;
        }
        std::string name = request["cmd"].get<std::string>();
        qm::call::Payload args = std::move(read->args);
        auto responder = std::make_shared<ServeResponder>(out, outstanding, name, id);
        const std::uint64_t serial = responder->serial();
        dispatch(name, std::move(args), std::move(responder), app);
        if (!id) wait_for(serial);
    }
    wait_for(std::nullopt);
    out.flush_and_exit(0);
}

// A command that is not answered inside the dispatcher's call runs on the main thread (run_single),
// as do the blocking jobs it waits for, and a read of a repository often starts a task beside
// its own (a page of the graph reads the remote-tracking branches so, while it walks): one
// thread is started before the arguments are read and the foundation is prepared, so such a
// command wakes a thread already running instead of waiting for one to be made, which can take a
// millisecond or more on a busy machine. A command answered in the call needs none.
void start_pool_threads_for(std::string_view name) {
    const auto index = qm::app::find_command(name);
    if (!index || qm::app::command_table()[*index].kind == qm::app::CommandKind::Sync) return;
    qm::rt::spawn([] {});
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread: each command names its repository, and a hook or alias that started
    // the driver must not send its git runs to the repository it was itself running in.
    qm::env::forget_inherited_repository();
    static LineWriter out;
    if (argc >= 2 && std::string_view(argv[1]) == "--serve") {
        // Told to end, the driver ends its children and takes its lock files away first. (A single
        // command's run has this done as its first child starts or its first lock is made, so a
        // command that does neither starts no thread for it.)
        qm::termination::end_cleanly_on_signals();
        const bool bridge = argc == 3 && std::string_view(argv[2]) == "--bridge";
        if (argc > 3 || (argc == 3 && !bridge)) usage_error(out, "--serve takes only --bridge");
        // Before any other thread: the requests' threads share a few heaps, as the window's do.
        qm::platform::share_heaps();
        qm::log::init_from_env(qm::log::LogStream::Stderr);
        run_serve(out, bridge);
    }
    if (argc < 2 || argc > 3) usage_error(out, "expected a command name and an optional JSON argument");
    std::string name = argv[1];
    start_pool_threads_for(name);
    qm::call::Payload args;
    if (argc == 3) {
        auto read = qm::call::read_args_text(argv[2]);
        if (!read) {
            const auto& refusal = read.error();
            usage_error(out, refusal.reason.empty() ? "the argument is not valid JSON: " + refusal.reader_text
                                                    : "the argument cannot be read: " + refusal.reason);
        }
        args = std::move(*read);
    }
    qm::log::init_from_env(qm::log::LogStream::Stderr);
    run_single(out, name, std::move(args));
}
