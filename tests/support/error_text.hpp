#pragma once
// The AppError a call throws, for comparing with the expected one: its text alone, or the whole
// error (kind and text).
#include <functional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/error/app_error.hpp"

namespace qm::test {

// The error's text, or `none` when the call returns.
inline std::string error_of(const std::function<void()>& f, std::string_view none = "no error") {
    try {
        f();
    } catch (const AppError& e) {
        return e.text();
    }
    return std::string(none);
}

// The error itself; a test failure when the call returns.
inline AppError app_error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const AppError& e) {
        return e;
    }
    ADD_FAILURE() << "no AppError was thrown";
    return AppError::other("<none>");
}

}  // namespace qm::test
