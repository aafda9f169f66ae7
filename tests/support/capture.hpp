#pragma once
// A responder that records every answer it is given, for tests of the answering contract, and a
// command body run on a call whose one answer it records.
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "core/call/call.hpp"
#include "core/call/wrapper.hpp"

namespace qm::test {

class CaptureResponder : public call::Responder {
public:
    struct Answer {
        bool ok;
        call::Json value;
    };
    void deliver(const call::WireAnswer& answer) override {
        std::lock_guard lock(mutex_);
        answers_.push_back({answer.ok, call::Json::parse(answer.json)});
    }
    std::vector<Answer> answers() const {
        std::lock_guard lock(mutex_);
        return answers_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Answer> answers_;
};

// A call of `name` with `payload` whose answers land in the returned responder.
inline std::pair<call::Call, std::shared_ptr<CaptureResponder>> capture_call(std::string name, call::Payload payload) {
    auto responder = std::make_shared<CaptureResponder>();
    call::Call call;
    call.name = name;
    call.payload = std::move(payload);
    call.reply = std::make_shared<call::Reply>(std::move(name), responder);
    return {std::move(call), responder};
}

// Runs a command body on a call of `name` with `args`, as the dispatcher would; its one answer.
inline CaptureResponder::Answer call_body(const std::string& name, call::BodyFn body, call::Json args) {
    auto [c, responder] = capture_call(name, call::Payload(std::move(args)));
    call::run_body(c, body);
    auto answers = responder->answers();
    EXPECT_EQ(answers.size(), 1u);
    return answers.at(0);
}

}  // namespace qm::test
