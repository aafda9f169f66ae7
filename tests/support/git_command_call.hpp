#pragma once
// Calling the command bodies that run git for the user (submodules, large-file storage) and
// reading what they answer: git's output record, or the refusal that comes before git runs.
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "capture.hpp"
#include "core/error/app_error.hpp"

namespace qm::test {

// A successful call's GitOutput; a failing git run is still a successful call.
inline call::Json git_output(const std::string& name, call::BodyFn body, call::Json args) {
    auto answer = call_body(name, body, std::move(args));
    EXPECT_TRUE(answer.ok) << name << ": " << answer.value;
    return answer.value;
}

// The text of the invalid-argument error `f` throws; "(accepted)" when it returns. An error of
// another kind fails the test.
template <class F>
std::string refusal(F&& f) {
    try {
        f();
    } catch (const AppError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Invalid);
        return e.text();
    }
    return "(accepted)";
}

}  // namespace qm::test
