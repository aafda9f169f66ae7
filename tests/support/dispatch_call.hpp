#pragma once
// Calling a command through the dispatcher as the front end does, and reading its answer exactly
// as it goes out: success or failure, and the JSON text. For tests that link qm_app.
//
// `J` is the JSON type an answer is read into: nlohmann::ordered_json where the order of the
// written keys matters to the test, nlohmann::json otherwise.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/dispatcher.hpp"
#include "core/call/call.hpp"

namespace qm::test {

// One answer as it goes out.
template <class J = nlohmann::json>
struct BasicWire {
    bool ok = false;
    std::string text;
    J value() const { return J::parse(text); }
};

// Holds the one answer of a call, delivered on whichever thread the command finishes.
template <class J = nlohmann::json>
class AnswerWaiter : public call::Responder {
public:
    void deliver(const call::WireAnswer& answer) override {
        {
            std::lock_guard lock(mutex_);
            answer_ = BasicWire<J>{answer.ok, answer.json};
        }
        cv_.notify_all();
    }
    // Whether the answer has come.
    bool done() {
        std::lock_guard lock(mutex_);
        return answer_.has_value();
    }
    BasicWire<J> wait() {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return answer_.has_value(); });
        return *answer_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::optional<BasicWire<J>> answer_;
};

// Starts a call and hands back where its answer will arrive, so that several calls can run at
// once. Only the dispatcher keeps the reply: a command that drops it answers at once.
// With `app`, the command may send events to it.
template <class J = nlohmann::json>
std::shared_ptr<AnswerWaiter<J>> start_call(const std::string& name, call::Json args,
                                            std::shared_ptr<call::AppHandle> app = nullptr) {
    auto waiter = std::make_shared<AnswerWaiter<J>>();
    auto reply = std::make_shared<call::Reply>(name, waiter);
    EXPECT_TRUE(app::dispatch_command(call::Call{name, call::Payload(std::move(args)), std::move(reply), std::move(app)}));
    return waiter;
}

// A call and its answer.
template <class J = nlohmann::json>
BasicWire<J> dispatch_call(const std::string& name, call::Json args) {
    return start_call<J>(name, std::move(args))->wait();
}

// A call that should succeed: its value.
template <class J = nlohmann::json>
J call_result(const std::string& name, call::Json args) {
    BasicWire<J> w = dispatch_call<J>(name, std::move(args));
    EXPECT_TRUE(w.ok) << name << ": " << w.text;
    return w.value();
}

// A call that should fail: its text ("" when it succeeded after all).
inline std::string call_failure(const std::string& name, call::Json args) {
    BasicWire<> w = dispatch_call(name, std::move(args));
    EXPECT_FALSE(w.ok) << name << ": " << w.text;
    return w.ok ? std::string() : w.value().get<std::string>();
}

}  // namespace qm::test
