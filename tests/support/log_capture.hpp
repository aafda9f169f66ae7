#pragma once
// Collects the log records written while it lives (the writer is installed first if needed).
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <spdlog/sinks/base_sink.h>

#include "core/platform/log.hpp"

namespace qm::test {

struct LogRecord {
    spdlog::level::level_enum level;
    std::string origin;
    std::string message;
};

class LogCapture {
public:
    // `filter`: the level directives (RUST_LOG's form) the writer is set up with meanwhile.
    explicit LogCapture(const char* filter = "info") {
        // The filter of whoever runs the tests must not hide the records under test.
        const char* outer = std::getenv("RUST_LOG");
        std::optional<std::string> saved = outer ? std::optional<std::string>(outer) : std::nullopt;
        ::setenv("RUST_LOG", filter, 1);
        log::init_from_env();
        if (saved) ::setenv("RUST_LOG", saved->c_str(), 1);
        else ::unsetenv("RUST_LOG");
        log::add_sink(sink_);
    }
    ~LogCapture() { log::remove_sink(sink_); }

    std::vector<LogRecord> records() const { return sink_->records(); }

    // The messages at `level`, in order.
    std::vector<std::string> messages(spdlog::level::level_enum level) const {
        std::vector<std::string> out;
        for (const auto& r : records())
            if (r.level == level) out.push_back(r.message);
        return out;
    }

private:
    class Sink : public spdlog::sinks::base_sink<std::mutex> {
    public:
        std::vector<LogRecord> records() {
            std::lock_guard lock(mutex_);
            return records_;
        }

    protected:
        void sink_it_(const spdlog::details::log_msg& msg) override {
            records_.push_back({msg.level, std::string(msg.logger_name.begin(), msg.logger_name.end()),
                                std::string(msg.payload.begin(), msg.payload.end())});
        }
        void flush_() override {}

    private:
        std::vector<LogRecord> records_;
    };

    std::shared_ptr<Sink> sink_ = std::make_shared<Sink>();
};

}  // namespace qm::test
