#pragma once
// Add-on commands called through the dispatcher for a test application that keeps an add-on
// host: the answer as it goes out, the value of a call that must succeed, the text of one that
// must fail (each a test failure otherwise).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dispatch_call.hpp"
#include "recording_app.hpp"

namespace qm::test {

struct AddonCommandCalls {
    std::shared_ptr<RecordingApp> app = std::make_shared<RecordingApp>();

    BasicWire<nlohmann::ordered_json> call(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
        return start_call<nlohmann::ordered_json>(name, std::move(args), app)->wait();
    }
    nlohmann::ordered_json ok(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
        auto w = call(name, std::move(args));
        EXPECT_TRUE(w.ok) << name << ": " << w.text;
        return w.ok ? w.value() : nlohmann::ordered_json();
    }
    std::string failure(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
        auto w = call(name, std::move(args));
        EXPECT_FALSE(w.ok) << name << ": " << w.text;
        return w.ok ? std::string() : w.value().get<std::string>();
    }
};

}  // namespace qm::test
