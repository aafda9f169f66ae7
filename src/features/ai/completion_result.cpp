/*
 * Words an AiError for display and decides whether the routed completion may go on to a fallback
 * provider.
 */
#include "features/ai/completion_result.hpp"

#include <fmt/format.h>

namespace qm::ai {

std::string AiError::display() const {
    switch (kind) {
        case Kind::MissingKey: return fmt::format("missing api key for provider {}", text);
        case Kind::Http: return fmt::format("HTTP {}: {}", status, text);
        case Kind::Transport: return fmt::format("transport error: {}", text);
        case Kind::Decode: return fmt::format("response decode error: {}", text);
        case Kind::Budget: return fmt::format("budget exceeded: {}", text);
        case Kind::Other: break;
    }
    return text;
}

bool AiError::retryable() const {
    if (kind == Kind::Transport) return true;
    // The status counts only for Http: 429 and 503 go on to the next provider, while 404 ends the
    // attempt.
    return kind == Kind::Http && (status == 429 || (status >= 500 && status <= 599));
}

}  // namespace qm::ai
