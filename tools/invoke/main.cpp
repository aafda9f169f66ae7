// quillmoor-invoke: runs commands through the program's own dispatcher without a window.
//
//   quillmoor-invoke NAME [JSON]   one command; prints its answer as JSON on standard output and
//                                  exits 0, or prints the failure text as a JSON string and exits 1
//   quillmoor-invoke --serve       one request per line on standard input, one answer line each
//   quillmoor-invoke --serve --bridge
//                                  the same, with the loopback bridge for AI tools listening
//                                  meanwhile (its events and log lines as in the program)
//
// Bad usage or an unreadable JSON argument: a message on standard error and exit status 2.
#include <condition_variable>
#include <cstdio>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>

#include "app/command_table.hpp"
#include "app/dispatcher.hpp"
#include "app/startup.hpp"
#include "headless.hpp"
#include "core/call/call.hpp"
#include "core/call/message.hpp"
#include "core/call/wire.hpp"
#include "core/platform/log.hpp"
#include "core/platform/mapped_file.hpp"
#include "core/platform/runtime.hpp"
#include "features/bridge/server/server.hpp"
#include "git/libgit2.hpp"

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

class SingleResponder : public qm::call::Responder {
public:
    void deliver(const qm::call::WireAnswer& answer) override { answer_.set_value(answer); }
    std::future<qm::call::WireAnswer> answer() { return answer_.get_future(); }

private:
    std::promise<qm::call::WireAnswer> answer_;
};

[[noreturn]] void run_single(LineWriter& out, const std::string& name, qm::call::Payload args) {
    auto app = std::make_shared<HeadlessApp>(out, stderr);
    // One command and the process ends: only what that command can reach is prepared, and the
    // files it maps are dropped by the exit rather than one by one before the answer; what it
    // frees stays with it for its next allocations.
    qm::app::start_core(app->managed(), name);
    qm::files::keep_mappings_until_exit();
    qm::git::keep_freed_memory();
    auto responder = std::make_shared<SingleResponder>();
    auto answer = responder->answer();
    dispatch(name, std::move(args), std::move(responder), app);
    auto result = answer.get();
    out.write(stdout, result.json);
    out.flush_and_exit(result.ok ? 0 : 1);
}

// ---- serve mode ----

// Counts the answers still owed; a request without an id is waited for on its own.
class Outstanding {
public:
    void begin() {
        std::lock_guard lock(mutex_);
        ++count_;
    }
    void done(const std::shared_ptr<bool>& flag) {
        {
            std::lock_guard lock(mutex_);
            --count_;
            *flag = true;
        }
        cv_.notify_all();
    }
    void wait_for(const std::shared_ptr<bool>& flag) {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return *flag; });
    }
    void wait_all() {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return count_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    size_t count_ = 0;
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
    ServeResponder(LineWriter& out, Outstanding& outstanding, std::optional<std::string> id)
        : out_(out), outstanding_(outstanding), id_(std::move(id)), done_(std::make_shared<bool>(false)) {
        outstanding_.begin();
    }
    void deliver(const qm::call::WireAnswer& answer) override {
        try {
            out_.write(stdout, answer_line(answer, id_));
        } catch (...) {
        }
        outstanding_.done(done_);
    }
    std::shared_ptr<bool> done_flag() const { return done_; }

private:
    LineWriter& out_;
    Outstanding& outstanding_;
    std::optional<std::string> id_;
    std::shared_ptr<bool> done_;
};

[[noreturn]] void run_serve(LineWriter& out, bool bridge) {
    auto app = std::make_shared<HeadlessApp>(out, stdout);
    qm::app::start_core(app->managed());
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
    Outstanding outstanding;
    std::string line;
    const std::string not_a_request = "invalid request: expected {\"cmd\":NAME,\"args\":{...}}";
    while (std::getline(std::cin, line)) {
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
        auto responder = std::make_shared<ServeResponder>(out, outstanding, id);
        auto done = responder->done_flag();
        dispatch(name, std::move(args), std::move(responder), app);
        if (!id) outstanding.wait_for(done);
    }
    outstanding.wait_all();
    out.flush_and_exit(0);
}

// A command that is not answered inside the dispatcher's call runs as a task of the pool, most
// then hand their work to a second one, and a read of a repository often starts a third beside
// it (a page of the graph reads the remote-tracking branches so, while it walks): three threads
// are started before the arguments are read and the foundation is prepared, so the command
// wakes threads already running instead of waiting for each to be made, which can take a
// millisecond or more on a busy machine. A command answered in the call needs none.
void start_pool_threads_for(std::string_view name) {
    const auto index = qm::app::find_command(name);
    if (!index || qm::app::command_table()[*index].kind == qm::app::CommandKind::Sync) return;
    for (int i = 0; i < 3; ++i) qm::rt::spawn([] {});
}

}  // namespace

int main(int argc, char** argv) {
    static LineWriter out;
    if (argc >= 2 && std::string_view(argv[1]) == "--serve") {
        const bool bridge = argc == 3 && std::string_view(argv[2]) == "--bridge";
        if (argc > 3 || (argc == 3 && !bridge)) usage_error(out, "--serve takes only --bridge");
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
