#pragma once
// An application handle for tests of code that talks to the running application: it records
// the events, notifications and window requests it gets, from any thread.
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/call/call.hpp"

namespace qm::test {

class RecordingApp : public call::AppHandle {
public:
    struct Notification {
        std::string title, body;
        bool operator==(const Notification&) const = default;
    };

    bool emit(std::string_view event, const call::Json& payload) override {
        record(std::string(event), [&] { events_.emplace_back(std::string(event), payload); });
        return true;
    }
    std::optional<std::string> notify(std::string_view title, std::string_view body) override {
        if (notify_failure) return notify_failure;
        record("notify", [&] { notifications_.push_back({std::string(title), std::string(body)}); });
        return std::nullopt;
    }
    void show_main_window() override {
        record("show", [&] { requests_.push_back("show"); });
    }
    bool main_window_exists() override { return window_exists; }
    // Set, every notification fails with this text, as on a desktop without a notification service.
    std::optional<std::string> notify_failure;
    bool main_window_focused() override { return window_focused; }
    void request_exit(int code) override {
        record("exit " + std::to_string(code), [&] { requests_.push_back("exit " + std::to_string(code)); });
    }
    void request_quit() override {
        record("quit", [&] { requests_.push_back("quit"); });
    }
    call::ManagedState& managed() override { return state_; }

    std::vector<std::pair<std::string, call::Json>> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }
    // The names of the events, in order.
    std::vector<std::string> event_names() {
        std::vector<std::string> names;
        for (auto& [name, payload] : events()) names.push_back(name);
        return names;
    }
    std::vector<Notification> notifications() {
        std::lock_guard lock(mutex_);
        return notifications_;
    }
    // "show" for each show_main_window, "exit N" for each request_exit, "quit" for each
    // request_quit, in order (and in order
    // with the events: see log()).
    std::vector<std::string> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // Everything in the order it came: event names, "notify", "show", "exit N", "quit".
    std::vector<std::string> log() {
        std::lock_guard lock(mutex_);
        return log_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        events_.clear();
        notifications_.clear();
        requests_.clear();
        log_.clear();
    }

    bool window_exists = true;
    bool window_focused = false;

private:
    template <class F>
    void record(std::string entry, F&& f) {
        {
            std::lock_guard lock(mutex_);
            f();
            log_.push_back(std::move(entry));
        }
    }

    std::mutex mutex_;
    std::vector<std::pair<std::string, call::Json>> events_;
    std::vector<Notification> notifications_;
    std::vector<std::string> requests_;
    std::vector<std::string> log_;
    call::ManagedState state_;
};

}  // namespace qm::test
