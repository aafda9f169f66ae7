#pragma once
// The application as the headless driver presents it: no window, events and notifications
// written as JSON lines, every line written whole.
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "core/call/call.hpp"

namespace qm::invoke {

// Writes whole lines to the program's outputs under one lock, so lines from several threads
// never interleave.
class LineWriter {
public:
    void write(std::FILE* stream, std::string_view line);
    // Flushes every output and ends the process with `code` at once; holds the lock meanwhile
    // so no line is cut in half.
    [[noreturn]] void flush_and_exit(int code);

private:
    std::mutex mutex_;
};

class HeadlessApp : public call::AppHandle {
public:
    // Events and notifications go to `stream` (standard output in serve mode, else standard error).
    HeadlessApp(LineWriter& writer, std::FILE* stream) : writer_(writer), stream_(stream) {}

    bool emit(std::string_view event, const call::Json& payload) override;
    bool emit_json(std::string_view event, const std::string& payload_json) override;
    std::optional<std::string> notify(std::string_view title, std::string_view body) override;
    void show_main_window() override {}
    bool main_window_exists() override { return false; }
    bool main_window_focused() override { return false; }
    void request_exit(int code) override { writer_.flush_and_exit(code); }
    call::ManagedState& managed() override { return managed_; }

private:
    LineWriter& writer_;
    std::FILE* stream_;
    call::ManagedState managed_;
};

}  // namespace qm::invoke
