#pragma once
// Calling a command through the dispatcher as the front end does, and reading its answer
// exactly as it goes out: success or failure, and the JSON text.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/dispatcher.hpp"
#include "ipc/call.hpp"

namespace qm::test {

using Ordered = nlohmann::ordered_json;

struct Wire {
    bool ok = false;
    std::string text;
    Ordered value() const { return Ordered::parse(text); }
};

class WireWaiter : public ipc::Responder {
public:
    void deliver(const ipc::WireAnswer& answer) override {
        {
            std::lock_guard lock(mutex_);
            answer_ = Wire{answer.ok, answer.json};
        }
        cv_.notify_all();
    }
    Wire wait() {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return answer_.has_value(); });
        return *answer_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::optional<Wire> answer_;
};

inline Wire call(const std::string& name, ipc::Json args) {
    auto waiter = std::make_shared<WireWaiter>();
    auto reply = std::make_shared<ipc::Reply>(name, waiter);
    EXPECT_TRUE(app::dispatch_command(ipc::Call{name, ipc::Payload(std::move(args)), reply, nullptr}));
    return waiter->wait();
}

// A successful call's value.
inline Ordered result(const std::string& name, ipc::Json args) {
    Wire w = call(name, std::move(args));
    EXPECT_TRUE(w.ok) << name << ": " << w.text;
    return w.value();
}

// A failed call's text.
inline std::string failure(const std::string& name, ipc::Json args) {
    Wire w = call(name, std::move(args));
    EXPECT_FALSE(w.ok) << name << ": " << w.text;
    if (!w.ok) return w.value().get<std::string>();
    return {};
}

inline std::vector<std::string> keys_of(const Ordered& object) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : object.items()) keys.push_back(k);
    return keys;
}

}  // namespace qm::test
