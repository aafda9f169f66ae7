#pragma once
// Commands run as the front end runs them, through the headless driver of this build
// (quillmoor-invoke) in a process of its own: every run loads the program's stores afresh, as a
// restart would. A test that uses it depends on the quillmoor-invoke target.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "git_repo.hpp"
#include "temp_env.hpp"
#include "text.hpp"

namespace qm::test {

inline std::filesystem::path invoke_program() { return build_dir() / "bin" / "quillmoor-invoke"; }

// The driver run with `args`, `input` on its standard input.
inline CommandResult run_invoke(std::vector<std::string> args, const std::string& input = {}) {
    args.insert(args.begin(), invoke_program().string());
    return run_command(args, {}, input);
}

// One command's answer: the driver's exit status (0 answered, 1 failed) and the JSON it printed,
// read as `J` (nlohmann::ordered_json keeps the written order of keys).
template <class J = nlohmann::ordered_json>
struct Invoked {
    int exit_code;
    J value;
};

// One command with JSON arguments. Any exit status but 0 and 1 fails the test (the driver did
// not answer); nothing printed reads as null.
template <class J = nlohmann::ordered_json>
Invoked<J> invoke(const std::string& name, const J& args = J::object()) {
    auto r = run_invoke({name, args.dump()});
    EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 1) << name << ": " << r.err;
    return {r.exit_code, r.out.empty() ? J() : J::parse(r.out)};
}

// One command's answer kept as the exact text printed, without the final line ends.
struct InvokedText {
    int exit_code;
    std::string text;
    nlohmann::ordered_json value() const {
        return text.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json::parse(text);
    }
};

// invoke() for tests of the bytes written.
inline InvokedText invoke_text(const std::string& name, const nlohmann::ordered_json& args) {
    auto r = run_invoke({name, args.dump()});
    EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 1) << name << ": " << r.err;
    return {r.exit_code, chomp(std::move(r.out))};
}

// A private HOME and XDG folders for commands run through the driver, and the path of a work
// folder under them (canonical, not made yet).
class InvokeTest : public ::testing::Test {
protected:
    void SetUp() override { base_ = std::filesystem::canonical(env_.root()) / "work"; }

    // The answer of a command that must succeed.
    nlohmann::ordered_json ok(const std::string& name, const nlohmann::ordered_json& args = nlohmann::ordered_json::object()) {
        auto got = invoke(name, args);
        EXPECT_EQ(got.exit_code, 0) << name << ": " << got.value;
        return got.value;
    }
    // The error text of a command that must fail.
    std::string failure(const std::string& name, const nlohmann::ordered_json& args) {
        auto got = invoke(name, args);
        EXPECT_EQ(got.exit_code, 1) << name << ": " << got.value;
        return got.value.is_string() ? got.value.get<std::string>() : got.value.dump();
    }

    TempEnv env_;
    std::filesystem::path base_;
};

}  // namespace qm::test
