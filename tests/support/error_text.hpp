#pragma once
// The text of the AppError a call throws, for comparing with the expected one.
#include <functional>
#include <string>

#include "core/error/app_error.hpp"

namespace qm::test {

// The error's text, or "no error" when the call returns.
inline std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const AppError& e) {
        return e.text();
    }
    return "no error";
}

}  // namespace qm::test
